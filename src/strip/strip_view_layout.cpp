// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/strip_view_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qz {

namespace {

// Turns an arrangement's report, or a paper strip's fit, into the notes a view draws and the lanes
// it draws them on. Each builder fills `laneKeys` first, because `lanePosition` reads them for
// every note it places, then appends the notes in any order, then hands the layout to `finish`.
// `finish` sorts the notes by tick, which `between` and `noteNear` need for their binary searches,
// and sets the end tick and the lane span. `arrangementLayout` picks the paper-strip builder when
// a fit exists and the cylinder builder otherwise. Notes left out keep their place in the picture
// with a fate of dropped and a short reason.
ShownFate shownFateOf(NoteFate fate) {
    switch (fate) {
        case NoteFate::Kept:
            return ShownFate::Kept;
        case NoteFate::Folded:
            return ShownFate::Folded;
        default:
            return ShownFate::Dropped;
    }
}

const char* detailOf(NoteFate fate) {
    switch (fate) {
        case NoteFate::Kept:
            return "";
        case NoteFate::Folded:
            return "folded by octaves into the comb";
        case NoteFate::DroppedByTrack:
            return "its track is not arranged at this size";
        case NoteFate::DroppedByChord:
            return "chord thinned";
    }
    return "";
}

// Only the strip's statuses can give Moved. OffComb, Merged, TooClose and any status not listed
// all show as Dropped.
ShownFate shownFateOf(NoteStatus status) {
    switch (status) {
        case NoteStatus::OnComb:
            return ShownFate::Kept;
        case NoteStatus::Folded:
            return ShownFate::Folded;
        case NoteStatus::Moved:
            return ShownFate::Moved;
        default:
            return ShownFate::Dropped;
    }
}

const char* detailOf(NoteStatus status) {
    switch (status) {
        case NoteStatus::OnComb:
            return "";
        case NoteStatus::Folded:
            return "folded by octaves onto the comb";
        case NoteStatus::Moved:
            return "moved to another line: its own held a hole too close";
        case NoteStatus::OffComb:
            return "the comb has no key of its pitch class";
        case NoteStatus::Merged:
            return "merged: its tooth sounds already";
        case NoteStatus::TooClose:
            return "no line had room for it";
    }
    return "";
}

// The sort is stable, so notes on the same tick keep the order they were added in: a paper strip's
// fitted notes come before the arrangement's dropped ones. The span starts from lanes 0 to lanes()
// - 1, so every lane shows even where no note lies on it. Notes off the comb widen the span below
// 0 or above the top lane.
void finish(StripViewLayout& layout) {
    std::stable_sort(layout.notes.begin(), layout.notes.end(),
                     [](const ShownNote& a, const ShownNote& b) { return a.tick < b.tick; });
    // The notes are sorted by now, so the back one has the largest tick. A last note at tick 960
    // gives an end tick of 961.
    layout.endTick = layout.notes.empty() ? 0 : layout.notes.back().tick + 1;
    layout.lowestLane = 0;
    layout.highestLane = std::max(0, layout.lanes() - 1);
    for (const ShownNote& n : layout.notes) {
        layout.lowestLane = std::min(layout.lowestLane, n.lane);
        layout.highestLane = std::max(layout.highestLane, n.lane);
    }
}

}  // namespace

const char* shownFateName(ShownFate fate) {
    switch (fate) {
        case ShownFate::Kept:
            return "kept";
        case ShownFate::Folded:
            return "folded";
        case ShownFate::Moved:
            return "moved";
        case ShownFate::Dropped:
            return "dropped";
    }
    return "";
}

// Relies on `laneKeys` ascending. For keys {60, 62, 67} the lanes are 3.5 semitones apart on
// average. Key 53 gives -7 / 3.5 = -2, key 74 gives 2 + 7 / 3.5 = 4, and key 64 lies between 62
// and 67 at 1 + 2 / 5 = 1.4. With a single lane the spacing is taken as one semitone.
double StripViewLayout::lanePosition(int key) const {
    if (laneKeys.empty())
        return 0;
    // Past the outer lanes, keys go on at the lanes' mean spacing, so that what lies far off the
    // comb shows how far.
    const int low = laneKeys.front();
    const int high = laneKeys.back();
    const double semitonesPerLane =
        lanes() > 1 ? static_cast<double>(high - low) / (lanes() - 1) : 1;
    if (key <= low)
        return (key - low) / semitonesPerLane;
    if (key >= high)
        return lanes() - 1 + (key - high) / semitonesPerLane;
    // Here low < key < high, so `above` is neither the first nor the past-the-end key, and `above
    // - 1` is valid.
    const auto above = std::lower_bound(laneKeys.begin(), laneKeys.end(), key);
    const auto lane = static_cast<double>(above - laneKeys.begin());
    if (*above == key)
        return lane;
    const int below = *(above - 1);
    return lane - 1 + static_cast<double>(key - below) / (*above - below);
}

// Both ends are inclusive. The result is a half-open range [first, last) of indices. It depends on
// `finish` having sorted the notes by tick.
std::pair<std::size_t, std::size_t> StripViewLayout::between(double from, double to) const {
    const auto first = std::lower_bound(notes.begin(), notes.end(), from,
                                        [](const ShownNote& n, double t) { return n.tick < t; });
    const auto last = std::upper_bound(first, notes.end(), to,
                                       [](double t, const ShownNote& n) { return t < n.tick; });
    return {static_cast<std::size_t>(first - notes.begin()),
            static_cast<std::size_t>(last - notes.begin())};
}

const ShownNote* StripViewLayout::noteNear(double tick, double lane, double tickSlack,
                                           double laneSlack) const {
    const auto [first, last] = between(tick - tickSlack, tick + tickSlack);
    const ShownNote* best = nullptr;
    double bestDistance = 0;
    for (std::size_t i = first; i < last; ++i) {
        const ShownNote& n = notes[i];
        const double dl = std::abs(n.lane - lane);
        if (dl > laneSlack)
            continue;
        // Normalised, so that both slacks weigh alike; a dropped note yields to a placed one.
        double distance = std::hypot((n.tick - tick) / tickSlack, dl / laneSlack);
        if (n.fate == ShownFate::Dropped)
            distance += 0.25;
        if (best == nullptr || distance < bestDistance) {
            best = &n;
            bestDistance = distance;
        }
    }
    return best;
}

// Counts are indexed by the enum's value, so `kShownFates` must match the four enumerators of
// `ShownFate`.
std::vector<std::int64_t> StripViewLayout::countByFate() const {
    std::vector<std::int64_t> counts(kShownFates, 0);
    for (const ShownNote& n : notes) ++counts[static_cast<std::size_t>(n.fate)];
    return counts;
}

// A table of 128 flags gives one lane per key that some kept note plays. Repeated keys collapse
// into one lane, and the lanes come out strictly ascending. The mask keeps each index within
// 0..127.
StripViewLayout cylinderLayout(const ArrangementReport& report) {
    StripViewLayout layout;
    std::vector<bool> played(128, false);
    for (const FatedNote& n : report.notes) {
        if (!isDropped(n.fate))
            played[n.key & 0x7F] = true;
    }
    for (int key = 0; key < 128; ++key) {
        if (played[static_cast<std::size_t>(key)])
            layout.laneKeys.push_back(key);
    }
    layout.notes.reserve(report.notes.size());
    for (const FatedNote& n : report.notes) {
        // A note left out shows at the pitch the song gives it.
        const int shownKey = isDropped(n.fate) ? n.ownKey : n.key;
        layout.notes.push_back({n.tick, n.duration, layout.lanePosition(shownKey), n.track,
                                static_cast<std::uint8_t>(shownKey), n.ownKey, shownFateOf(n.fate),
                                detailOf(n.fate)});
    }
    finish(layout);
    return layout;
}

// Lanes are the mechanism's keys. The serial map keeps the first note for a repeated serial. A
// fitted note whose `listIndex` has no serial, or whose serial is unknown, has no source and takes
// its own key from the fitted note.
StripViewLayout paperStripLayout(const StripFit& fit, const std::vector<std::int32_t>& serials,
                                 const ArrangementReport& report) {
    StripViewLayout layout;
    layout.paperStrip = true;
    layout.laneKeys = fit.mechanism.keys;
    std::unordered_map<std::int32_t, const FatedNote*> bySerial;
    bySerial.reserve(report.notes.size());
    for (const FatedNote& n : report.notes) bySerial.emplace(n.serial, &n);
    layout.notes.reserve(fit.notes.size() + report.notes.size());
    for (const FittedNote& f : fit.notes) {
        const auto index = static_cast<std::size_t>(f.note.listIndex);
        const auto arranged =
            index < serials.size() ? bySerial.find(serials[index]) : bySerial.end();
        const FatedNote* source = arranged != bySerial.end() ? arranged->second : nullptr;
        // Folded means what the strip's report and listing mean by it: the comb's octave folding
        // moved the note. What the cylinder's folding did before is not the strip's doing.
        const ShownFate fate = shownFateOf(f.status);
        const char* detail = detailOf(f.status);
        // A placed note sits exactly on its line. One that is unplaced, or on line -1, sits where
        // its key falls among the lanes.
        const double lane = f.line >= 0 && isPlaced(f.status) ? f.line : layout.lanePosition(f.key);
        const std::uint8_t ownKey = source != nullptr ? source->ownKey : f.note.key;
        layout.notes.push_back(
            {f.note.tick, f.note.duration, lane, static_cast<std::int16_t>(f.note.sourceTrack),
             static_cast<std::uint8_t>(std::clamp<int>(f.key, 0, 127)), ownKey, fate, detail});
    }
    // What the arrangement left out never reached the fit: it shows at its own pitch, moved into
    // the comb's key as the strip is.
    for (const FatedNote& n : report.notes) {
        // Notes the arrangement dropped never reached the fit, so they are shifted by the strip's
        // transposition here: own key 70 with transpose -5 shows at key 65. The shifted key is
        // clamped to 0..127 only for its stored byte; the lane position uses it unclamped.
        if (!isDropped(n.fate))
            continue;
        const int key = n.ownKey + fit.transpose;
        layout.notes.push_back({n.tick, n.duration, layout.lanePosition(key), n.track,
                                static_cast<std::uint8_t>(std::clamp(key, 0, 127)), n.ownKey,
                                ShownFate::Dropped, detailOf(n.fate)});
    }
    finish(layout);
    return layout;
}

StripViewLayout arrangementLayout(const ArrangementReport& report,
                                  const std::optional<StripFit>& fit,
                                  const std::vector<std::int32_t>& serials) {
    return fit ? paperStripLayout(*fit, serials, report) : cylinderLayout(report);
}

}  // namespace qz
