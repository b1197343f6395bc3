// SPDX-License-Identifier: GPL-3.0-or-later
// The printed drum's mesh: closed and manifold, its volume, and every pin where its note says.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "cylinder/cylinder_solid.h"
#include "strip/mechanism.h"

namespace qz {
namespace {

const Comb& comb18() {
    return builtInCombs().front();
}

/// Every edge must be used once in each direction: then the surface is closed, manifold and
/// consistently turned.
void expectClosedAndManifold(const Mesh& mesh) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (const auto& t : mesh.triangles) {
        for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
    }
    int wrong = 0;
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto n = mesh.normal(i);
        ASSERT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << i;
    }
}

double polygonArea(double radius, int sides) {
    return sides / 2.0 * radius * radius * std::sin(2 * std::numbers::pi / sides);
}

TEST(CylinderSolid, ABareDrumIsItsPrismLessTheAxleHole) {
    const Mesh mesh = cylinderSolid(comb18(), {}, 355);
    expectClosedAndManifold(mesh);
    const double expected =
        (polygonArea(6.5, kRingSegments) - polygonArea(1.0, 60)) * comb18().length;
    EXPECT_NEAR(mesh.volume(), expected, expected * 1e-9);

    Comb solid = comb18();
    solid.axle = 0;
    const Mesh whole = cylinderSolid(solid, {}, 0);
    expectClosedAndManifold(whole);
    EXPECT_NEAR(whole.volume(), polygonArea(6.5, kRingSegments) * 20, 1e-6);
}

TEST(CylinderSolid, PinsStandAtTheirAnglesAndTeeth) {
    // Pins of one tooth as close as recover allows, pins beside the rings' start, on the first
    // and last teeth.
    const std::vector<PinPlace> pins{{0, 0},    {0, 11.25},   {5, 90},  {5, 101.25},
                                     {17, 300}, {17, 348.75}, {8, 200}, {9, 200}};
    const Mesh mesh = cylinderSolid(comb18(), pins, 354.375);
    expectClosedAndManifold(mesh);
    const double bare = cylinderSolid(comb18(), {}, 354.375).volume();
    const double pin = 0.6 * 0.6 * 0.8;
    EXPECT_NEAR(mesh.volume() - bare, pins.size() * pin, pins.size() * pin * 0.05);

    // Each pin's top: the four vertices at 0.8 mm above the drum, centred on its angle and
    // its tooth's z.
    const double reach = 6.5 + 0.8;
    for (const PinPlace& p : pins) {
        const double a = p.angle * std::numbers::pi / 180;
        int found = 0;
        for (const auto& v : mesh.vertices) {
            const double along = v[0] * std::cos(a) + v[1] * std::sin(a);
            const double across = -v[0] * std::sin(a) + v[1] * std::cos(a);
            if (std::abs(along - reach) < 1e-9 && std::abs(across) <= 0.3 + 1e-9 &&
                std::abs(v[2] - comb18().toothZ(p.tooth)) <= 0.3 + 1e-9)
                ++found;
        }
        EXPECT_EQ(found, 4) << p.tooth << " at " << p.angle;
    }
}

TEST(CylinderSolid, PinsOfOneToothThatWouldMeetAreRefused) {
    const std::vector<PinPlace> pins{{3, 10}, {3, 14}};
    EXPECT_THROW(cylinderSolid(comb18(), pins, 354), StripError);
}

}  // namespace
}  // namespace qz
