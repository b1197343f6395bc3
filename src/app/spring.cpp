// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/spring.h"

#include <algorithm>

namespace qz {

namespace {

// Only the first sixteen entries lie above 100: a freshly wound box plays up to 9 % fast.
constexpr std::array<std::int32_t, 128> kStrengthCurve = {
    109, 109, 109, 108, 108, 108, 107, 107, 107, 107, 107, 106, 106, 106, 105, 105,  //
    99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  98,  98,  98,  98,  98,  98,   //
    95,  95,  95,  95,  94,  94,  94,  94,  94,  94,  93,  93,  93,  93,  93,  93,   //
    90,  90,  90,  90,  90,  90,  90,  89,  89,  88,  88,  87,  87,  86,  86,  86,   //
    81,  81,  81,  80,  80,  80,  79,  79,  79,  79,  78,  78,  78,  78,  77,  77,   //
    70,  70,  70,  70,  70,  69,  69,  68,  68,  67,  67,  66,  66,  65,  65,  64,   //
    54,  54,  53,  52,  51,  51,  50,  50,  49,  49,  48,  48,  47,  47,  46,  46,   //
    39,  38,  37,  35,  33,  32,  30,  27,  23,  22,  22,  21,  10,  10,  10,  0,
};

constexpr std::array<int, 5> kIntervals = {500, 800, 1000, 2000, 5000};

}  // namespace

Clockwork::Clockwork() : StrengthTable(kStrengthCurve) {}

std::int32_t Clockwork::StepSpring() {
    // Positions 0 to 126 are read and advanced; at kSpent the index stays put.
    if (SpringIndex >= kSpent)
        return 0;
    return StrengthTable[static_cast<std::size_t>(SpringIndex++)];
}

void Clockwork::WindSpring() {
    // From position 20 a wind reaches 4; from 10 it stops at 0, fully wound.
    SpringIndex = std::max(SpringIndex - kWindSteps, 0);
}

int springInterval(int position) {
    // Position 7 counts as 4 (5000 ms) and -1 as 0 (500 ms).
    return kIntervals[static_cast<std::size_t>(
        std::clamp(position, 0, static_cast<int>(kIntervals.size()) - 1))];
}

std::int32_t tempoForStrength(std::int32_t baseTempo, std::int32_t strength) {
    // Computed in 64 bits so large tempos cannot overflow: base 500000 at strength 50 gives
    // 1000000, at 109 gives 458715. Strength must be above 0.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{baseTempo} * 100 / strength, INT32_MAX));
}

}  // namespace qz
