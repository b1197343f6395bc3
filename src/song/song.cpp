// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

/// How many entries of the sorted list are not greater than t, counting on from `from`, which
/// must not pass t. Nearby answers are stepped to, far ones searched for.
std::size_t countNotGreater(const std::vector<std::int32_t>& sorted, std::int32_t t,
                            std::size_t from) {
    constexpr std::size_t kSteps = 8;
    for (std::size_t step = 0; step < kSteps; ++step, ++from) {
        if (from == sorted.size() || sorted[from] > t)
            return from;
    }
    const auto begin = sorted.begin() + static_cast<std::ptrdiff_t>(from);
    return static_cast<std::size_t>(std::upper_bound(begin, sorted.end(), t) - sorted.begin());
}

}  // namespace

std::size_t TimeSignatureList::passedBy(std::int32_t t, std::size_t from) const {
    // Walking the list stops at the first entry later than t, i.e. at the first place where the
    // running maximum exceeds t.
    return countNotGreater(runningMaxTick_, t, from);
}

timeBeatEvent* TimeSignatureList::lastAtOrBefore(std::int32_t t) const {
    const std::size_t passed = passedBy(t);
    return passed == 0 ? nullptr : events_[passed - 1];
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
    eventPool.release();
}

MeterAt midiSong::meterOf(std::size_t signaturesPassed) const {
    MeterAt m{4, division};
    if (signaturesPassed == 0)
        return m;
    const timeBeatEvent* ts = timeSignatures[signaturesPassed - 1];
    if (ts->numerator() > 0 && ts->denominator() > 0) {
        m.beatsPerMeasure = ts->numerator();
        m.ticksPerBeat = division * 4 / ts->denominator();
    }
    return m;
}

MeterAt midiSong::timeSignatureAt(std::int32_t t) const {
    return meterOf(timeSignatures.passedBy(t));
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
    return positionOf(t, countNotGreater(measureStarts, t, 0), timeSignatureAt(t));
}

MeasurePosition midiSong::positionOf(std::int32_t t, std::size_t measuresPassed,
                                     const MeterAt& m) const {
    const auto i = static_cast<std::int32_t>(measuresPassed) - 1;
    // A beat of no ticks cannot divide; such a song counts its time in single ticks.
    const std::int32_t q = std::max<std::int32_t>(m.ticksPerBeat, 1);
    if (i >= 0) {
        return {i, (t - measureStarts[static_cast<std::size_t>(i)]) / q, t % q};
    }
    const std::int64_t measureLength = std::int64_t{q} * m.beatsPerMeasure;
    return {static_cast<std::int32_t>(t / measureLength), static_cast<std::int32_t>((t % measureLength) / q),
            t % q};
}

namespace {

void storePosition(anyEvent& e, const MeasurePosition& m) {
    e.measure = m.measure;
    e.beat = m.beat;
    e.beatTick = m.beatTick;
}

}  // namespace

void midiSong::setMeasurePosition(anyEvent& e) const {
    storePosition(e, tickToMeasure(e.tick));
}

MeasurePosition MeasureCursor::at(std::int32_t t) {
    if (t < from_ || t >= until_)
        moveTo(t);
    return song_.positionOf(t, measuresPassed_, meter_);
}

void MeasureCursor::moveTo(std::int32_t t) {
    if (t < from_) {
        measuresPassed_ = 0;
        signaturesPassed_ = 0;
    }
    const std::vector<std::int32_t>& starts = song_.measureStarts;
    const TimeSignatureList& signatures = song_.timeSignatures;
    measuresPassed_ = countNotGreater(starts, t, measuresPassed_);
    signaturesPassed_ = signatures.passedBy(t, signaturesPassed_);
    meter_ = song_.meterOf(signaturesPassed_);
    from_ = INT64_MIN;
    until_ = INT64_MAX;
    if (measuresPassed_ > 0)
        from_ = starts[measuresPassed_ - 1];
    if (measuresPassed_ < starts.size())
        until_ = starts[measuresPassed_];
    if (signaturesPassed_ > 0)
        from_ = std::max<std::int64_t>(from_, signatures.runningMaxTick(signaturesPassed_ - 1));
    if (signaturesPassed_ < signatures.size()) {
        until_ = std::min<std::int64_t>(until_, signatures.runningMaxTick(signaturesPassed_));
    }
}

void MeasureCursor::setMeasurePosition(anyEvent& e) {
    storePosition(e, at(e.tick));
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

std::string songTitle(const std::string* firstTrackName, const std::string& path) {
    if (firstTrackName != nullptr && *firstTrackName != "Track0") return *firstTrackName;
    return std::filesystem::path(path).stem().string();
}

std::string midiSong::title() const {
    return songTitle(tracks.empty() ? nullptr : &tracks.front()->name, path);
}

midiTrack* midiSong::trackOfEvent(const anyEvent* e) const {
    for (const auto& t : tracks) {
        if (std::find(t->events.begin(), t->events.end(), e) != t->events.end()) return t.get();
    }
    return nullptr;
}

}  // namespace qz
