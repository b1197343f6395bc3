#include <gtest/gtest.h>

#include "app/spring.h"

namespace qz {
namespace {

TEST(Spring, RunsDownAlongTheCurveAndStaysSpent) {
    Clockwork spring;
    for (int i = 0; i < 127; ++i) ASSERT_EQ(spring.StepSpring(), spring.StrengthTable[i]) << i;
    EXPECT_EQ(spring.StepSpring(), 0);
    EXPECT_EQ(spring.StepSpring(), 0);
    EXPECT_EQ(spring.SpringIndex, 127);
}

TEST(Spring, WindingGoesBackSixteenButNotPastFullyWound) {
    Clockwork spring;
    spring.SpringIndex = 127;
    spring.WindSpring();
    EXPECT_EQ(spring.SpringIndex, 111);
    EXPECT_EQ(spring.StepSpring(), 46);
    EXPECT_EQ(spring.SpringIndex, 112);
    spring.SpringIndex = 10;
    spring.WindSpring();
    EXPECT_EQ(spring.SpringIndex, 0);
}

TEST(Spring, StrengthScalesTheBaseTempo) {
    EXPECT_EQ(tempoForStrength(500000, 109), 458715);
    EXPECT_EQ(tempoForStrength(500000, 50), 1000000);
    EXPECT_EQ(tempoForStrength(500000, 10), 5000000);
    EXPECT_EQ(tempoForStrength(2000000, 10), 20000000);  // beyond what the sequencer accepts
}

TEST(Spring, IntervalPerPosition) {
    const int expected[] = {500, 800, 1000, 2000, 5000};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(springInterval(p), expected[p]);
    EXPECT_EQ(springInterval(-1), 500);
    EXPECT_EQ(springInterval(9), 5000);
}

}  // namespace
}  // namespace qz
