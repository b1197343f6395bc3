// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two choices that bring a tune onto any comb, a strip's or a printed drum's: the
// transposition that lands the most of it on the comb's keys, and the fold of a key onto the comb
// key of its pitch class.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "strip/strip_fit.h"

namespace qz {

/// The comb's keys as a set, for scoring transpositions.
using CombKeySet = std::array<bool, 128>;
CombKeySet combKeySet(std::span<const int> keys);

/// What the notes of each key weigh when transposing: 2 for a melody note, 1 for any other.
using KeyWeights = std::array<std::int64_t, 128>;
KeyWeights keyWeights(std::span<const StripNote> notes);

/// The sum of the weights of the notes whose key + t is a comb key.
std::int64_t transpositionScore(const KeyWeights& weights, const CombKeySet& comb, int t);

/// The t from -largest to largest with the highest score; a tie goes to the smaller |t|, then to
/// t above 0.
int bestTransposition(std::span<const StripNote> notes, const CombKeySet& comb, int largest);

/// The comb key of k's pitch class nearest to k (the higher of two as near); none when the comb
/// has no key of that pitch class. `ascendingKeys` holds each comb key once.
std::optional<int> foldOntoComb(int k, std::span<const int> ascendingKeys);

}  // namespace qz
