// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include "arrange/track_roles.h"

namespace qz {

namespace {

// The melody score of a track without notes. `melodyPass` also starts from this value and keeps
// only strictly lower scores, so a track without notes never becomes the melody.
constexpr std::int32_t kNoNotesScore = 10'000'000;

// Score terms are kept well inside 64 bits, so that their sum cannot overflow however odd the
// track; the score is brought into 32 bits only at the end.
constexpr std::int64_t kTermCap = std::int64_t{1} << 59;

std::int32_t saturatedInt32(std::int64_t v) {
    // Clamps to the 32-bit range instead of wrapping.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

/// Exact for every deviation of two 32-bit values but the very largest, which saturate.
std::int64_t square(std::int64_t x) {
    constexpr std::int64_t kLargestSquarable = 3037000499;  // floor(sqrt(INT64_MAX))
    const std::int64_t magnitude = x < 0 ? -x : x;
    // A square that would not fit saturates to the 64-bit maximum instead of overflowing.
    return magnitude > kLargestSquarable ? std::numeric_limits<std::int64_t>::max() : x * x;
}

/// The truncated mean of non-negative terms, kept as quotient and remainder by the count: a
/// duration deviation squared needs up to 62 bits, so a plain sum of many would overflow.
class TruncatedMean {
  public:
    // The count must be positive because every `add` divides by it. `scoreTrack` returns early for
    // a track without notes, so `computeVariances` never builds one with zero.
    explicit TruncatedMean(std::int64_t count) : count_(count) {}
    void add(std::int64_t term) {
        quotient_ += term / count_;
        remainder_ += term % count_;
        // Carries whole counts out of the remainder, so the remainder stays below the count after
        // each add. Example with count 3: adding 4 gives quotient 1 and remainder 1; adding 5 then
        // gives 2 and 3, which carries to 3 and 0, matching 9 / 3.
        if (remainder_ >= count_) {
            quotient_ += remainder_ / count_;
            remainder_ %= count_;
        }
    }
    std::int64_t value() const { return quotient_; }

  private:
    std::int64_t count_;
    std::int64_t quotient_ = 0;
    std::int64_t remainder_ = 0;
};

/// A division of 0 would leave every tick measure undefined; such a song counts in single ticks,
/// as its time conversion does.
std::int64_t ticksPerQuarter(const midiSong& song) {
    return std::max<std::int64_t>(song.division, 1);
}

/// value × 100 / division / division with the two truncating divisions, without overflow:
/// floor(floor(x / q) / q) is floor(x / q²).
std::int32_t scaledByDivisionSquared(std::int64_t value, std::int64_t division) {
    // Example: division 96 and value 18432 give divisor 9216, whole 2 and remainder 0, so the
    // result is 200, the same as 18432 × 100 / 96 / 96.
    const std::int64_t divisor = division * division;
    const std::int64_t whole = value / divisor;
    // Multiplying `whole` by 100 past this point would overflow 32 bits, so the result saturates
    // early.
    if (whole > std::numeric_limits<std::int32_t>::max() / 100)
        return std::numeric_limits<std::int32_t>::max();
    return saturatedInt32(whole * 100 + (value % divisor) * 100 / divisor);
}

void collectNoteSums(midiTrack& t) {
    t.noteCount = 0;
    t.maxKey = 0;
    // Starts above every key and below every key. A track without notes keeps 128 and 0.
    t.minKey = 128;
    t.sameTickCount = 0;
    std::int64_t keySum = 0;
    std::int64_t durationSum = 0;
    std::int64_t velocitySum = 0;
    std::int32_t previousTick = -1;
    for (const anyEvent* e : t.events) {
        if (e == nullptr)
            continue;
        t.endTick = std::max(t.endTick, e->tick);
        if (e->kind() != kNoteOn)
            continue;
        const auto& note = static_cast<const NoteOnEvent&>(*e);
        if (t.firstNoteTick == -1)
            t.firstNoteTick = note.tick;
        t.minKey = std::min<std::int32_t>(t.minKey, note.key);
        t.maxKey = std::max<std::int32_t>(t.maxKey, note.key);
        // Counts each note that shares the tick of the note before it. A three-note chord on one
        // tick adds 2. The first note never counts, because `previousTick` starts at -1.
        if (note.tick == previousTick)
            ++t.sameTickCount;
        previousTick = note.tick;
        keySum += note.key;
        durationSum += note.duration;
        velocitySum += note.velocity;
        ++t.noteCount;
    }
    // The averages are truncated, and they are 0 for a track without notes; `bassPass` and
    // `computeVariances` rely on that 0.
    t.averageKey = t.noteCount > 0 ? saturatedInt32(keySum / t.noteCount) : 0;
    t.averageDuration = t.noteCount > 0 ? saturatedInt32(durationSum / t.noteCount) : 0;
    t.averageVelocity = t.noteCount > 0 ? saturatedInt32(velocitySum / t.noteCount) : 0;
}

void computeVariances(midiTrack& t, const midiSong& song) {
    // Needs the averages and a positive `noteCount` from `collectNoteSums` to have been computed
    // first.
    TruncatedMean keys(t.noteCount);
    TruncatedMean durations(t.noteCount);
    for (const anyEvent* e : t.events) {
        if (e == nullptr || e->kind() != kNoteOn)
            continue;
        const auto& note = static_cast<const NoteOnEvent&>(*e);
        keys.add(square(std::int64_t{note.key} - t.averageKey));
        durations.add(square(std::int64_t{note.duration} - t.averageDuration));
    }
    t.keyVariance = saturatedInt32(keys.value());
    // The duration variance is expressed in hundredths of a squared quarter note, so it does not
    // depend on the song's division.
    t.durationVariance = scaledByDivisionSquared(durations.value(), ticksPerQuarter(song));
}

std::int64_t coverageTerm(const midiTrack& t, const midiSong& song) {
    // The track's span runs from its first note to its last event and is taken as a percentage of
    // the song's span.
    const std::int64_t span = std::int64_t{t.endTick} - t.firstNoteTick;
    const std::int64_t songSpan = std::int64_t{song.lastTick} - song.firstNoteTick;
    // A song without length is covered whole by each of its tracks.
    const std::int64_t c = songSpan > 0 ? span * 100 / songSpan : 100;
    // Lower is better: spans of 80-90 per cent cost nothing, spans outside that band cost the
    // square of the distance from it, and below 60 per cent the cost jumps by 50 more. For
    // example, 95 per cent costs 25 and 50 per cent costs 6400.
    if (c > 90)
        return square(c - 90);
    if (c >= 80)
        return 0;
    if (c >= 60)
        return square(80 - c);
    return square(80 - c + 50);
}

std::int64_t spacingTerm(const midiTrack& t, const midiSong& song) {
    const std::int64_t span = std::int64_t{t.endTick} - t.firstNoteTick;
    // `d` is the average span per note in hundredths of a quarter note. With division 480, a span
    // of 4800 ticks and 20 notes, d is 1000 / 20 = 50, which costs (100 − 50)² = 2500.
    const std::int64_t d = span * 100 / ticksPerQuarter(song) / t.noteCount;
    if (d > 150)
        return std::min((d - 150) * 10, kTermCap);
    if (d < 80)
        return square(100 - d);
    return 0;
}

// A lower score means more melody-like. Quiet tracks, overly flat or jumpy pitches (key variance
// below 10 or above 20), steady durations, average keys outside 60-74 and chords each add to the
// score.
std::int64_t melodyScoreOf(const midiTrack& t, const midiSong& song) {
    std::int64_t score = coverageTerm(t, song);
    score += (127 - std::int64_t{t.averageVelocity}) * 10;
    score += spacingTerm(t, song);
    const std::int64_t v = t.keyVariance;
    if (v < 10)
        score += 1000 / (v + 1);
    if (v > 20)
        score += square(v);
    const std::int64_t w = t.durationVariance;
    if (w < 50)
        score += square(50 - w);
    const std::int64_t k = t.averageKey;
    if (k > 74)
        score += k - 74;
    if (k < 60)
        score += square(60 - k);
    score += std::int64_t{t.sameTickCount} * 10;
    return score;
}

std::string upperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

/// A track named for the melody is trusted more than its notes.
std::int64_t applyNameOverride(std::int64_t score, const std::string& name) {
    const std::string upper = upperCase(name);
    // The exact name "MELODY" (in any case) wins outright. The checks run from strongest to
    // weakest because "MELODY" also contains "MEL". "Melody 2" divides the score by 10 and "Mel
    // lead" divides it by 2.
    if (upper == "MELODY")
        return 0;
    if (upper.find("MELODY") != std::string::npos)
        return score / 10;
    if (upper.find("MEL") != std::string::npos)
        return score / 2;
    return score;
}

void scoreTrack(midiTrack& t, const midiSong& song) {
    // The variances are cleared so that a track without notes does not keep values from an earlier
    // classification.
    t.keyVariance = 0;
    t.durationVariance = 0;
    if (t.noteCount == 0) {
        t.melodyScore = kNoNotesScore;
        return;
    }
    computeVariances(t, song);
    t.melodyScore = saturatedInt32(applyNameOverride(melodyScoreOf(t, song), t.name));
}

bool hasPrimaryChannel(const midiTrack& t) {
    // The code treats 255 as "no primary channel".
    return t.primaryChannel() != 255;
}

void setChannelRole(SongRoles& roles, const midiTrack& t, TrackRole role) {
    if (hasPrimaryChannel(t))
        roles.channelRoles[static_cast<std::size_t>(t.primaryChannel())] =
            static_cast<std::int32_t>(role);
}

/// Every track takes part in no role yet; the lowest positive average key of the ordinary tracks
/// is the bass.
void bassPass(midiSong& song, SongRoles& roles) {
    std::int32_t lowest = 128;
    for (int k = 0; k < song.trackListCount(); ++k) {
        midiTrack& t = *song.track(k);
        // Every track is reset to Other here, excluded ones included, before the special roles are
        // handed out.
        setRole(t, TrackRole::Other);
        if (isExcludedTrack(t))
            continue;
        setChannelRole(roles, t, TrackRole::Other);
        // `averageKey > 0` keeps tracks without notes out. Because of the strict `<`, the first of
        // several equally low tracks wins.
        if (!isDrumTrack(t) && t.averageKey > 0 && t.averageKey < lowest) {
            lowest = t.averageKey;
            roles.bassTrack = k;
        }
    }
}

void busiestPass(const midiSong& song, SongRoles& roles) {
    std::int32_t most = 0;
    for (int k = 0; k < song.trackListCount(); ++k) {
        const midiTrack& t = *song.track(k);
        if (isDrumTrack(t) || k == roles.bassTrack || isExcludedTrack(t))
            continue;
        // Because of the strict `>`, the earliest of several equally busy tracks wins, and a track
        // must have at least one note.
        if (t.noteCount > most) {
            most = t.noteCount;
            roles.busiestTrack = k;
        }
    }
}

void melodyPass(const midiSong& song, SongRoles& roles) {
    std::int32_t lowest = kNoNotesScore;
    for (int k = 0; k < song.trackListCount(); ++k) {
        const midiTrack& t = *song.track(k);
        // Skips the tracks already chosen as bass or busiest, so the melody is a third track.
        if (isDrumTrack(t) || k == roles.bassTrack || k == roles.busiestTrack || isExcludedTrack(t))
            continue;
        if (t.melodyScore < lowest) {
            lowest = t.melodyScore;
            roles.melodyTrack = k;
        }
    }
}

/// Later assignments win where tracks or channels coincide.
void assignRole(midiSong& song, SongRoles& roles, std::int32_t index, TrackRole role) {
    // Indices outside the track list are ignored.
    if (index < 0 || index >= song.trackListCount())
        return;
    midiTrack& t = *song.track(index);
    setRole(t, role);
    setChannelRole(roles, t, role);
}

std::int32_t firstNoteTickOf(const midiSong& song, std::int32_t index) {
    if (index < 0 || index >= song.trackListCount())
        return -1;
    return song.track(index)->firstNoteTick;
}

std::int32_t firstNoteTickOfSong(const midiSong& song) {
    std::int32_t first = -1;
    for (const auto& t : song.tracks) {
        // Takes the earliest first note of any track, or -1 when no track has a note.
        if (t->firstNoteTick >= 0 && (first == -1 || t->firstNoteTick < first))
            first = t->firstNoteTick;
    }
    return first;
}

SongRoles assignRoles(midiSong& song) {
    SongRoles roles;
    const auto channelCarrying = std::count_if(song.tracks.begin(), song.tracks.end(),
                                               [](const auto& t) { return hasPrimaryChannel(*t); });
    // With three or fewer channel-carrying tracks, every track is a SmallSong and no special role
    // is chosen.
    if (channelCarrying <= 3) {
        for (auto& t : song.tracks) setRole(*t, TrackRole::SmallSong);
        return roles;
    }
    // All three indices start at 1. A pass that finds no candidate leaves its index at 1.
    roles.bassTrack = roles.melodyTrack = roles.busiestTrack = 1;
    bassPass(song, roles);
    busiestPass(song, roles);
    melodyPass(song, roles);
    // When all three indices coincide, nothing was told apart, so no track gets a special role.
    if (roles.melodyTrack == roles.bassTrack && roles.bassTrack == roles.busiestTrack)
        return roles;
    // Melody is assigned after bass and busiest after melody, so on a shared channel the busiest
    // role is the one that stays.
    assignRole(song, roles, roles.bassTrack, TrackRole::Bass);
    assignRole(song, roles, roles.melodyTrack, TrackRole::Melody);
    assignRole(song, roles, roles.busiestTrack, TrackRole::Busiest);
    return roles;
}

}  // namespace

void computeTrackStatistics(midiSong& song) {
    for (auto& t : song.tracks) collectNoteSums(*t);
    for (auto& t : song.tracks) scoreTrack(*t, song);
}

SongRoles classifyTracks(midiSong& song) {
    computeTrackStatistics(song);
    SongRoles roles = assignRoles(song);
    roles.melodyFirstNoteTick = firstNoteTickOf(song, roles.melodyTrack);
    roles.songFirstNoteTick = firstNoteTickOfSong(song);
    for (const auto& t : song.tracks) {
        // Records each track's classified role and first note tick so that `applyRoleChoices` can
        // start over from them each time.
        roles.classifiedTrackRoles.push_back(t->role);
        roles.trackFirstNoteTicks.push_back(t->firstNoteTick);
    }
    return roles;
}

SongRoles applyRoleChoices(midiSong& song, const SongRoles& classified,
                           const RoleChoices& choices) {
    SongRoles roles = classified;
    const int tracks = song.trackListCount();
    // Restores the classified roles first, so choices from an earlier call do not pile up.
    for (int k = 0; k < tracks && static_cast<std::size_t>(k) < classified.classifiedTrackRoles.size();
         ++k)
        song.track(k)->role = classified.classifiedTrackRoles[static_cast<std::size_t>(k)];
    bool melodyChosen = false;
    // Choices apply in order, so a later choice for the same track overrides an earlier one.
    // Indices outside the song are skipped.
    for (const RoleChoice& c : choices) {
        if (c.track < 0 || c.track >= tracks)
            continue;
        midiTrack& t = *song.track(c.track);
        TrackRole role = TrackRole::Other;
        switch (c.role) {
            case ChosenRole::Melody:
                role = TrackRole::Melody;
                roles.melodyTrack = c.track;
                melodyChosen = true;
                break;
            case ChosenRole::Bass:
                role = TrackRole::Bass;
                roles.bassTrack = c.track;
                break;
            case ChosenRole::Busiest:
                role = TrackRole::Busiest;
                roles.busiestTrack = c.track;
                break;
            case ChosenRole::Other:
            case ChosenRole::Off:
                break;
        }
        setRole(t, role);
        if (hasPrimaryChannel(t)) {
            roles.channelRoles[static_cast<std::size_t>(t.primaryChannel())] =
                c.role == ChosenRole::Off ? -1 : static_cast<std::int32_t>(role);
        }
    }
    // The melody's first note tick changes only when a melody was chosen. It uses the recorded
    // tick when one exists for that track.
    if (melodyChosen) {
        const auto melody = static_cast<std::size_t>(roles.melodyTrack);
        roles.melodyFirstNoteTick = melody < roles.trackFirstNoteTicks.size()
                                        ? roles.trackFirstNoteTicks[melody]
                                        : song.track(roles.melodyTrack)->firstNoteTick;
    }
    return roles;
}

std::optional<RoleChoice> choiceOutsideSong(const midiSong& song, const RoleChoices& choices) {
    for (const RoleChoice& c : choices) {
        // Returns the first such choice; `applyRoleChoices` skips these silently.
        if (c.track < 0 || c.track >= song.trackListCount())
            return c;
    }
    return std::nullopt;
}

std::int32_t baseTempo(midiSong& song, const SongRoles& roles) {
    // Uses the melody's first note when there is one, otherwise the song's first note.
    const std::int32_t tick = roles.melodyFirstNoteTick >= 0 ? roles.melodyFirstNoteTick : roles.songFirstNoteTick;
    // Tick -1 lies before every tempo change: a song without notes plays at the default tempo.
    return song.tempoAt(tick);
}

}  // namespace qz
