#include "song/song.h"

#include <algorithm>
#include <filesystem>

namespace qz {

namespace {

// Bound on the measure table: a file whose delta times run towards the end of the tick range with
// tiny measures would otherwise ask for gigabytes. Ticks past the last entry count on in beats.
constexpr std::size_t kMaxMeasureStarts = std::size_t{1} << 20;


void setBytes(sysexEvent& e, std::initializer_list<std::uint8_t> bytes) { e.bytes = bytes; }

}  // namespace

void TimeSignatureList::push_back(timeBeatEvent* e) {
    const std::int32_t previous = runningMaxTick_.empty() ? INT32_MIN : runningMaxTick_.back();
    events_.push_back(e);
    runningMaxTick_.push_back(std::max(previous, e->tick));
}

void TimeSignatureList::clear() {
    events_.clear();
    runningMaxTick_.clear();
}

timeBeatEvent* TimeSignatureList::lastAtOrBefore(std::int32_t t) const {
    // Walking the list stops at the first entry later than t, i.e. at the first place where the
    // running maximum exceeds t.
    const auto stop = std::upper_bound(runningMaxTick_.begin(), runningMaxTick_.end(), t);
    const auto passed = stop - runningMaxTick_.begin();
    return passed == 0 ? nullptr : events_[static_cast<std::size_t>(passed - 1)];
}

std::int64_t TimeSignatureList::nextChangeAfter(std::int64_t t) const {
    const auto next = std::upper_bound(runningMaxTick_.begin(), runningMaxTick_.end(), t);
    return next == runningMaxTick_.end() ? INT64_MAX : *next;
}

midiSong::midiSong() : gmSystemOn(0, 0xF0, 0), xgSystemOn(0, 0xF0, 0), gsReset(0, 0xF0, 0) {
    setBytes(gmSystemOn, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
    setBytes(xgSystemOn, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    setBytes(gsReset, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
}

midiSong::~midiSong() { clearTracks(); }

void midiSong::clearTracks() {
    for (auto& t : tracks) {
        for (anyEvent* e : t->removedEvents) delete e;
        t->removedEvents.clear();
        t->deleteAllEvents();
    }
    tracks.clear();
    firstTrack = nullptr;
}

MeterAt midiSong::timeSignatureAt(std::int32_t t) const {
    MeterAt m{4, division};
    if (const timeBeatEvent* ts = timeSignatures.lastAtOrBefore(t)) {
        if (ts->numerator() > 0 && ts->denominator() > 0) {
            m.beatsPerMeasure = ts->numerator();
            m.ticksPerBeat = division * 4 / ts->denominator();
        }
    }
    return m;
}

void midiSong::buildMeasureTable() {
    measureStarts.clear();
    std::int64_t t = 0;
    measureStarts.push_back(0);
    while (t <= lastTick && measureStarts.size() < kMaxMeasureStarts) {
        const MeterAt m = timeSignatureAt(static_cast<std::int32_t>(t));
        // A measure of no ticks (division 0, or a beat note shorter than a tick) would never end
        // the table; it counts as one tick.
        const std::int64_t length = std::max<std::int64_t>(std::int64_t{m.beatsPerMeasure} * m.ticksPerBeat, 1);
        // The meter holds until the next time signature takes over.
        const std::int64_t meterEnds = timeSignatures.nextChangeAfter(t);
        do {
            t += length;
            measureStarts.push_back(static_cast<std::int32_t>(std::min<std::int64_t>(t, INT32_MAX)));
        } while (t <= lastTick && t < meterEnds && measureStarts.size() < kMaxMeasureStarts);
    }
    measureStarts.push_back(measureStarts.back());
}

MeasurePosition midiSong::tickToMeasure(std::int32_t t) const {
    const auto passed = std::upper_bound(measureStarts.begin(), measureStarts.end(), t) - measureStarts.begin();
    const auto i = static_cast<std::int32_t>(passed - 1);
    const MeterAt m = timeSignatureAt(t);
    // A beat of no ticks cannot divide; such a song counts its time in single ticks.
    const std::int32_t q = std::max<std::int32_t>(m.ticksPerBeat, 1);
    if (i >= 0) {
        return {i, (t - measureStarts[static_cast<std::size_t>(i)]) / q, t % q};
    }
    const std::int64_t measureLength = std::int64_t{q} * m.beatsPerMeasure;
    return {static_cast<std::int32_t>(t / measureLength), static_cast<std::int32_t>((t % measureLength) / q),
            t % q};
}

void midiSong::setMeasurePosition(anyEvent& e) const {
    const MeasurePosition m = tickToMeasure(e.tick);
    e.measure = m.measure;
    e.beat = m.beat;
    e.beatTick = m.beatTick;
}

std::int32_t midiSong::tempoAt(std::int32_t t) {
    tempoNow = 500000;
    if (tracks.empty()) return tempoNow;
    for (const anyEvent* e : tracks.front()->events) {
        if (e == nullptr) continue;
        if (e->tick > t) break;
        if (e->kind() == kTempo) tempoNow = static_cast<const TempoEvent*>(e)->tempo();
    }
    return tempoNow;
}

std::string midiSong::title() const {
    if (!tracks.empty() && tracks.front()->name != "Track0") return tracks.front()->name;
    return std::filesystem::path(path).stem().string();
}

midiTrack* midiSong::trackOfEvent(const anyEvent* e) const {
    for (const auto& t : tracks) {
        if (std::find(t->events.begin(), t->events.end(), e) != t->events.end()) return t.get();
    }
    return nullptr;
}

}  // namespace qz
