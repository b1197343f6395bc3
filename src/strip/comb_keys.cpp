// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/comb_keys.h"

#include <cstdlib>

namespace qz {

CombKeySet combKeySet(std::span<const int> keys) {
    CombKeySet set{};
    for (const int k : keys) {
        if (k >= 0 && k < 128)
            set[static_cast<std::size_t>(k)] = true;
    }
    return set;
}

KeyWeights keyWeights(std::span<const StripNote> notes) {
    KeyWeights weights{};
    for (const StripNote& n : notes) weights[n.key] += n.role == NoteRole::Melody ? 2 : 1;
    return weights;
}

std::int64_t transpositionScore(const KeyWeights& weights, const CombKeySet& comb, int t) {
    std::int64_t score = 0;
    for (int key = 0; key < 128; ++key) {
        const int k = key + t;
        if (k >= 0 && k < 128 && comb[static_cast<std::size_t>(k)])
            score += weights[static_cast<std::size_t>(key)];
    }
    return score;
}

int bestTransposition(std::span<const StripNote> notes, const CombKeySet& comb, int largest) {
    // Weights per key first, so that trying every transposition costs 128 steps each whatever
    // the song's length. Tried from the smallest |t| up, the rising one first: only a higher
    // score displaces the one found, so a tie keeps the earlier.
    const KeyWeights weights = keyWeights(notes);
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
    const int pitchClass = ((k % 12) + 12) % 12;
    std::optional<int> best;
    for (const int c : ascendingKeys) {
        if (((c % 12) + 12) % 12 != pitchClass)
            continue;
        if (!best || std::abs(c - k) <= std::abs(*best - k))
            best = c;  // ascending, so an equal distance later is the higher key
    }
    return best;
}

}  // namespace qz
