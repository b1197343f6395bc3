// SPDX-License-Identifier: GPL-3.0-or-later
#include "cylinder/tune_notes.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace qz {

namespace {

// % in C++ can return a negative value for a negative key, so 12 is added before a second %: -1
// becomes 11.
int pitchClassOf(int key) {
    return ((key % 12) + 12) % 12;
}

// The index is range-checked and the track checked for null before its role is read.
bool trackHasRole(const midiSong& song, std::int32_t index, TrackRole role) {
    return index >= 0 && index < song.trackListCount() && song.track(index) != nullptr &&
           roleOf(*song.track(index)) == role;
}

}  // namespace

const char* tuneRoleName(TuneRole role) {
    switch (role) {
        case TuneRole::Melody:
            return "melody";
        case TuneRole::Bass:
            return "bass";
        case TuneRole::Other:
            break;
    }
    return "other";
}

std::vector<TuneNote> tuneNotesOf(const midiSong& song, const midiTrack& playList,
                                  const SongRoles& roles) {
    // A track named in roles counts only when its own role matches, so a mismatched choice leaves
    // its notes Other.
    const bool melodyTrack = trackHasRole(song, roles.melodyTrack, TrackRole::Melody);
    const bool bassTrack = trackHasRole(song, roles.bassTrack, TrackRole::Bass);
    std::vector<TuneNote> notes;
    for (int i = 0; i < playList.count(); ++i) {
        const anyEvent* e = playList.item(i);
        // Only note-on events become notes, but listIndex keeps i, their place in the full play
        // list including skipped events.
        if (e == nullptr || e->kind() != kNoteOn)
            continue;
        const auto& on = static_cast<const NoteOnEvent&>(*e);
        TuneNote n;
        n.tick = on.tick;
        n.duration = on.duration;
        n.sourceTrack = on.sourceTrack;
        n.listIndex = i;
        n.key = on.key;
        n.channel = static_cast<std::uint8_t>(channel(on));
        n.velocity = on.velocity;
        // Melody is tested first, so a track named as both melody and bass gives melody.
        if (melodyTrack && on.sourceTrack == roles.melodyTrack)
            n.role = TuneRole::Melody;
        else if (bassTrack && on.sourceTrack == roles.bassTrack)
            n.role = TuneRole::Bass;
        notes.push_back(n);
    }
    // With no melody track the top line decides, and markTopLine can turn a bass note into melody
    // when it is the highest key at its tick.
    if (!melodyTrack)
        markTopLine(notes);
    return notes;
}

void markTopLine(std::vector<TuneNote>& notes) {
    std::map<std::int32_t, int> top;  // tick -> highest key off the drum channel
    for (const TuneNote& n : notes) {
        if (n.channel == kDrumChannel)
            continue;
        // try_emplace stores the first key seen at a tick; later notes at that tick only raise it.
        auto [it, added] = top.try_emplace(n.tick, n.key);
        if (!added)
            it->second = std::max(it->second, int{n.key});
    }
    for (TuneNote& n : notes) {
        // at() finds every tick here, because the first loop inserted the tick of every note off
        // the drum channel.
        if (n.channel != kDrumChannel && top.at(n.tick) == n.key)
            n.role = TuneRole::Melody;
    }
}

CombKeySet combKeySet(std::span<const int> keys) {
    CombKeySet set{};
    for (const int k : keys) {
        // Keys outside 0 to 127 are ignored, and a repeated key just sets the same entry again.
        if (k >= 0 && k < 128)
            set[static_cast<std::size_t>(k)] = true;
    }
    return set;
}

KeyWeights keyWeights(std::span<const TuneNote> notes) {
    KeyWeights weights{};
    // Melody notes count double, so three melody notes and one other note on a key weigh 7.
    for (const TuneNote& n : notes) weights[n.key] += n.role == TuneRole::Melody ? 2 : 1;
    return weights;
}

std::int64_t transpositionScore(const KeyWeights& weights, const CombKeySet& comb, int t) {
    std::int64_t score = 0;
    for (int key = 0; key < 128; ++key) {
        // Shifted keys that land outside 0 to 127 add nothing; if key 60 weighs 3 and the comb has
        // key 62, t = 2 adds 3.
        const int k = key + t;
        if (k >= 0 && k < 128 && comb[static_cast<std::size_t>(k)])
            score += weights[static_cast<std::size_t>(key)];
    }
    return score;
}

int bestTransposition(std::span<const TuneNote> notes, const CombKeySet& comb, int largest) {
    // Tried from the smallest |t| up, the rising one first: only a higher score displaces the one
    // found, so a tie keeps the earlier.
    const KeyWeights weights = keyWeights(notes);
    // When largest is 0 or less, the loop never runs and t = 0 is returned.
    int best = 0;
    std::int64_t bestScore = transpositionScore(weights, comb, 0);
    for (int size = 1; size <= largest; ++size) {
        for (const int t : {size, -size}) {
            if (const std::int64_t s = transpositionScore(weights, comb, t); s > bestScore) {
                best = t;
                bestScore = s;
            }
        }
    }
    return best;
}

std::optional<int> foldOntoComb(int k, std::span<const int> ascendingKeys) {
    std::optional<int> best;
    // Only comb keys of k's pitch class compete; k = 64 with comb keys 52 and 76 finds both 12
    // away and keeps 76, the later one.
    for (const int c : ascendingKeys) {
        if (pitchClassOf(c) != pitchClassOf(k))
            continue;
        if (!best || std::abs(c - k) <= std::abs(*best - k))
            best = c;  // ascending, so an equal distance later is the higher key
    }
    return best;
}

}  // namespace qz
