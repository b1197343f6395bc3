// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/spring.h"

namespace qz {
namespace {

// Tests the clockwork spring and the two functions tied to it. StepSpring returns the strength
// that StrengthTable holds at SpringIndex and advances the index, stopping at 127, where the
// strength is 0. WindSpring moves the index back. tempoForStrength turns a strength into a tempo,
// and springInterval turns a position into an interval.
TEST(Spring, RunsDownAlongTheCurveAndStaysSpent) {
    // The curve written out, so that a wrong entry in the spring's own table shows.
    const int curve[127] = {
        109, 109, 109, 108, 108, 108, 107, 107, 107, 107, 107, 106, 106, 106, 105, 105,  //
        99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  98,  98,  98,  98,  98,  98,   //
        95,  95,  95,  95,  94,  94,  94,  94,  94,  94,  93,  93,  93,  93,  93,  93,   //
        90,  90,  90,  90,  90,  90,  90,  89,  89,  88,  88,  87,  87,  86,  86,  86,   //
        81,  81,  81,  80,  80,  80,  79,  79,  79,  79,  78,  78,  78,  78,  77,  77,   //
        70,  70,  70,  70,  70,  69,  69,  68,  68,  67,  67,  66,  66,  65,  65,  64,   //
        54,  54,  53,  52,  51,  51,  50,  50,  49,  49,  48,  48,  47,  47,  46,  46,   //
        39,  38,  37,  35,  33,  32,  30,  27,  23,  22,  22,  21,  10,  10,  10,
    };
    Clockwork spring;
    EXPECT_EQ(spring.StrengthTable[127], 0);
    // Step i returns curve[i], so the first step reads index 0 and every step moves on by one.
    for (int i = 0; i < 127; ++i) ASSERT_EQ(spring.StepSpring(), curve[i]) << i;
    // Past the end the index stays at 127 and each step gives 0.
    EXPECT_EQ(spring.StepSpring(), 0);
    EXPECT_EQ(spring.StepSpring(), 0);
    EXPECT_EQ(spring.SpringIndex, 127);
}

TEST(Spring, WindingGoesBackSixteenButNotPastFullyWound) {
    Clockwork spring;
    spring.SpringIndex = 127;
    spring.WindSpring();
    EXPECT_EQ(spring.SpringIndex, 111);
    // From 111 the step reads curve[111], which is 46, then moves to 112.
    EXPECT_EQ(spring.StepSpring(), 46);
    EXPECT_EQ(spring.SpringIndex, 112);
    spring.SpringIndex = 10;
    spring.WindSpring();
    // Winding from 10 stops at 0 instead of going below it.
    EXPECT_EQ(spring.SpringIndex, 0);
}

TEST(Spring, StrengthScalesTheBaseTempo) {
    // The tempo is base * 100 / strength, truncated: 500000 * 100 / 109 = 458715.6 gives 458715,
    // and 500000 * 100 / 50 gives 1000000.
    EXPECT_EQ(tempoForStrength(500000, 109), 458715);
    EXPECT_EQ(tempoForStrength(500000, 50), 1000000);
    EXPECT_EQ(tempoForStrength(500000, 10), 5000000);
    // The result is not capped.
    EXPECT_EQ(tempoForStrength(2000000, 10), 20000000);  // beyond what the sequencer accepts
}

TEST(Spring, IntervalPerPosition) {
    const int expected[] = {500, 800, 1000, 2000, 5000};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(springInterval(p), expected[p]);
    // Positions outside 0 to 4 take the nearest end of the table.
    EXPECT_EQ(springInterval(-1), 500);
    EXPECT_EQ(springInterval(9), 5000);
}

}  // namespace
}  // namespace qz
