// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace qz {

/// The music box's clockwork: a fixed curve of strengths from fully wound to spent. A strength
/// of 100 plays the song at its own tempo, more plays faster, less slower, 0 stops it.
class Clockwork {
  public:
    static constexpr int kSpent = 127;
    static constexpr int kWindSteps = 16;

    Clockwork();

    void ResetSpring() { SpringIndex = 0; }
    /// The strength at the current position, moving on by one; 0 (and no move) once spent.
    std::int32_t StepSpring();
    /// Winds back by 16 positions, not past fully wound.
    void WindSpring();

    std::array<std::int32_t, 128> StrengthTable;
    std::int32_t SpringIndex = 0;
};

/// Milliseconds between two run-down steps for the option dialog's "Spring" position (0 "Poor"
/// to 4 "Long Life"); positions out of range count as the nearest end.
int springInterval(int position);

/// The tempo (microseconds per quarter note) at which a song of `baseTempo` plays with the
/// spring at strength s (above 0).
std::int32_t tempoForStrength(std::int32_t baseTempo, std::int32_t strength);

}  // namespace qz
