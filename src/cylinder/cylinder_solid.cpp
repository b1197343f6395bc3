// SPDX-License-Identifier: GPL-3.0-or-later
#include "cylinder/cylinder_solid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "strip/mechanism.h"

namespace qz {

namespace {

using Point = std::array<double, 3>;

// One full turn in radians; ring angles u lie in [0, kTurn).
constexpr double kTurn = 2 * std::numbers::pi;
/// Around the axle a facet spans 6 degrees: the hole is small.
constexpr int kAxleSegments = 60;

Point minus(const Point& a, const Point& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// One vertex of a ring, and the pin corner it is, if any.
struct RingVertex {
    // Measured from start_, so u = 0 is the seam where every ring begins.
    double u = 0;  // radians, from the ring's start
    // Index into mesh_.vertices; the bands and pin walls refer to this vertex only by its index.
    std::uint32_t index = 0;
    int pin = -1;           // the pin whose corner it is
    bool pinStart = false;  // the corner where the pin's opening begins, going round
};
using Ring = std::vector<RingVertex>;

// Used once per solid: build() moves mesh_ out, so a second call would start from an empty mesh.
class SolidBuilder {
  public:
    // halfPin_ = asin(pin / 2r) places a pin's foot corners where r·sin(halfPin_) equals pin / 2,
    // so the corners on the circle lie exactly on the pin's flat side walls; a 1 mm pin on a 20 mm
    // drum gives asin(0.05), about 2.87° each side.
    SolidBuilder(const Comb& comb, std::span<const PinPlace> pins, double seamAngle)
        : comb_(comb),
          pins_(pins),
          radius_(comb.diameter / 2),
          start_(seamAngle * std::numbers::pi / 180),
          halfPin_(std::asin(comb.pin / 2 / radius_)) {}

    // Rings are made in the order they are stacked: the bottom at z = 0, then a lower and an upper
    // ring for each tooth at its z ± pin/2, then the top at length. Each zip joins the last ring
    // made to the next one, the tooth band joins a tooth's own two rings, and the ends are closed
    // last.
    Mesh build() {
        const std::vector<double> base = evenlyRound(kRingSegments);
        std::vector<Ring> rings;
        // The end rings carry no pins, only the even angles.
        rings.push_back(ringAt(0, radius_, base, {}));
        for (int tooth = 0; tooth < comb_.teeth(); ++tooth) {
            const std::vector<int> pins = pinsOf(tooth);
            const std::vector<double> angles = withCorners(base, pins);
            const double z = comb_.toothZ(tooth);
            // Both rings of a tooth are made from one angle list, so vertex i of lower sits
            // directly below vertex i of upper, which toothBand and pinWalls rely on.
            Ring lower = ringAt(z - comb_.pin / 2, radius_, angles, pins);
            Ring upper = ringAt(z + comb_.pin / 2, radius_, angles, pins);
            zip(rings.back(), lower, Facing::Outward);
            toothBand(lower, upper);
            for (std::size_t i = 0; i < lower.size(); ++i) {
                // Each pin gets its walls once, from the ring vertex tagged as its start corner.
                if (lower[i].pinStart)
                    pinWalls(lower[i].pin, lower, upper, i);
            }
            rings.push_back(std::move(lower));
            rings.push_back(std::move(upper));
        }
        Ring top = ringAt(comb_.length, radius_, base, {});
        zip(rings.back(), top, Facing::Outward);
        closeEnds(rings.front(), top);
        return std::move(mesh_);
    }

  private:
    enum class Facing { Outward, Inward, Down, Up };

    // Angles k·2π/segments for k from 0 to segments - 1; 180 segments give 2° steps starting at 0.
    std::vector<double> evenlyRound(int segments) const {
        std::vector<double> angles;
        for (int k = 0; k < segments; ++k) angles.push_back(kTurn * k / segments);
        return angles;
    }

    /// A pin's angle from the rings' start, in [0, 2 pi).
    double pinU(int pin) const {
        // fmod keeps the sign of its first argument, so a negative remainder is moved up by a full
        // turn; with the seam at 350°, a pin at 10° gets u = 20° in radians.
        const double u = pins_[static_cast<std::size_t>(pin)].angle * std::numbers::pi / 180;
        const double from = std::fmod(u - start_, kTurn);
        return from < 0 ? from + kTurn : from;
    }

    /// The pins of a tooth, by angle; raises when two of them overlap or one crosses the
    /// rings' start.
    std::vector<int> pinsOf(int tooth) const {
        // Only this tooth's pins, as indices into pins_, which the rings use to tag corners.
        std::vector<int> pins;
        for (std::size_t i = 0; i < pins_.size(); ++i) {
            if (pins_[i].tooth == tooth)
                pins.push_back(static_cast<int>(i));
        }
        std::sort(pins.begin(), pins.end(), [this](int a, int b) { return pinU(a) < pinU(b); });
        // Each foot [u - halfPin_, u + halfPin_] must start strictly after the previous foot's
        // end. reached begins at 0, so the first foot cannot touch the seam, and the last must end
        // before a full turn; with halfPin_ = 0.05, pins at 0.30 and 0.38 rad throw because 0.33 ≤
        // 0.35.
        double reached = 0;
        for (const int p : pins) {
            if (pinU(p) - halfPin_ <= reached || pinU(p) + halfPin_ >= kTurn)
                throw StripError("Two pins of one tooth would meet on the drum.");
            reached = pinU(p) + halfPin_;
        }
        return pins;
    }

    /// The ring's angles: the even ones outside the pins (the start always kept) and each pin's
    /// two corners. Even angles close to a corner go, so that no facet is a sliver.
    std::vector<double> withCorners(const std::vector<double>& base,
                                    const std::vector<int>& pins) const {
        // keepOff is a quarter of a 2° facet (0.5°). An even angle within halfPin_ + keepOff of a
        // pin's centre is dropped, so none lies inside a foot or close beside its corners.
        const double keepOff = kTurn / kRingSegments / 4;
        std::vector<double> angles;
        for (const double u : base) {
            const bool nearPin = std::any_of(pins.begin(), pins.end(), [&](int p) {
                return std::abs(u - pinU(p)) < halfPin_ + keepOff;
            });
            // u = 0 is always kept, so every ring starts at the seam, which zip needs to line
            // rings up.
            if (u == 0 || !nearPin)
                angles.push_back(u);
        }
        for (const int p : pins) {
            // The corners are stored with the same expressions ringAt later compares with ==, so
            // the exact equality there finds them.
            angles.push_back(pinU(p) - halfPin_);
            angles.push_back(pinU(p) + halfPin_);
        }
        // Sorting puts each pin's two corners next to each other, with no even angle between them.
        std::sort(angles.begin(), angles.end());
        return angles;
    }

    // Creates fresh vertices for every angle at angle start_ + u and height z, and tags a pin's
    // start and end corners so the tooth band can leave the opening and pinWalls can find it.
    Ring ringAt(double z, double r, const std::vector<double>& angles,
                const std::vector<int>& pins) {
        Ring ring;
        for (const double u : angles) {
            RingVertex v;
            v.u = u;
            const double a = start_ + u;
            v.index = vertex({r * std::cos(a), r * std::sin(a), z});
            for (const int p : pins) {
                if (u == pinU(p) - halfPin_) {
                    v.pin = p;
                    v.pinStart = true;
                } else if (u == pinU(p) + halfPin_) {
                    v.pin = p;
                }
            }
            ring.push_back(v);
        }
        return ring;
    }

    // Appends with no check for duplicates, so each point has to be made once and reused by its
    // index for the mesh to stay closed.
    std::uint32_t vertex(const Point& p) {
        mesh_.vertices.push_back(p);
        return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
    }

    const Point& at(std::uint32_t i) const { return mesh_.vertices[i]; }

    /// Adds the triangle turned so that its normal points along `toward`.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Point& toward) {
        // Right-hand-rule normal of a→b→c; if it points against `toward`, swapping b and c
        // reverses the winding so the triangle reads counter-clockwise from that side.
        const Point n = cross(minus(at(b), at(a)), minus(at(c), at(a)));
        if (dot(n, toward) < 0)
            std::swap(b, c);
        mesh_.triangles.push_back({a, b, c});
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Facing facing) {
        const Point& pa = at(a);
        const Point& pb = at(b);
        const Point& pc = at(c);
        // The centroid projected to z = 0 is the radial direction from the axis: outward for the
        // drum, reversed for the axle hole's wall.
        const Point middle{(pa[0] + pb[0] + pc[0]) / 3, (pa[1] + pb[1] + pc[1]) / 3, 0};
        switch (facing) {
            case Facing::Outward:
                return triangle(a, b, c, middle);
            case Facing::Inward:
                return triangle(a, b, c, Point{-middle[0], -middle[1], 0});
            case Facing::Down:
                return triangle(a, b, c, Point{0, 0, -1});
            case Facing::Up:
                break;
        }
        triangle(a, b, c, Point{0, 0, 1});
    }

    // Splits along the a–c diagonal; a, b, c, d must go round the quad in order, and both halves
    // are turned toward the same side.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
              const Point& toward) {
        triangle(a, b, c, toward);
        triangle(a, c, d, toward);
    }

    /// Joins two rings of any angles by triangles, walking round both at once.
    void zip(const Ring& a, const Ring& b, Facing facing) {
        // Merges the two rings by angle, like merging two sorted lists: each step adds a triangle
        // with an edge on one ring and its apex on the other, advancing whichever ring's next
        // vertex comes first, n + m triangles in all. An index past the end wraps to vertex 0 with
        // u + 2π, which closes the loop; on a tie the `<=` advances ring a.
        const std::size_t n = a.size();
        const std::size_t m = b.size();
        const auto u = [](const Ring& r, std::size_t i) {
            return i < r.size() ? r[i].u : r[i - r.size()].u + kTurn;
        };
        const auto index = [](const Ring& r, std::size_t i) { return r[i % r.size()].index; };
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n || j < m) {
            const bool advanceA = j == m || (i < n && u(a, i + 1) <= u(b, j + 1));
            if (advanceA) {
                triangle(index(a, i), index(a, i + 1), index(b, j), facing);
                ++i;
            } else {
                triangle(index(a, i), index(b, j + 1), index(b, j), facing);
                ++j;
            }
        }
    }

    /// The band of a tooth: its rings have the same angles, so it is a row of quads, with an
    /// opening from each pin's start corner to its end corner.
    void toothBand(const Ring& lower, const Ring& upper) {
        // Rings of one tooth share their angle list, so each step is a quad between neighbours.
        // The step after a pin's start corner would span that pin's foot, so it is skipped and
        // left open for the pin.
        const std::size_t n = lower.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (lower[i].pinStart)
                continue;
            const std::size_t k = (i + 1) % n;
            // The quad faces the radial direction at its middle angle; for the last quad, which
            // wraps to vertex 0, a full turn is added so the middle is not taken across the seam.
            const double a = start_ + (lower[i].u + (k == 0 ? kTurn : lower[k].u)) / 2;
            quad(lower[i].index, lower[k].index, upper[k].index, upper[i].index,
                 Point{std::cos(a), std::sin(a), 0});
        }
    }

    /// A pin standing in the opening that starts at `lower[i]`: four walls joined to the
    /// opening's edges and its top.
    void pinWalls(int pin, const Ring& lower, const Ring& upper, std::size_t i) {
        // k is the vertex after the start corner, which is that pin's end corner. out points
        // radially at the pin's centre and side runs along the tangent toward increasing angle.
        const std::size_t k = (i + 1) % lower.size();
        const double a = start_ + pinU(pin);
        const Point out{std::cos(a), std::sin(a), 0};
        const Point side{-std::sin(a), std::cos(a), 0};
        const double reach = radius_ + comb_.height;
        const double half = comb_.pin / 2;
        const auto topCorner = [&](double s, double z) {
            return vertex(
                {reach * out[0] + s * half * side[0], reach * out[1] + s * half * side[1], z});
        };
        // The top corners take their heights from the band's own vertices, so the walls meet the
        // opening's edges exactly.
        const double zLow = at(lower[i].index)[2];
        const double zHigh = at(upper[i].index)[2];
        const std::uint32_t b1 = lower[i].index;
        const std::uint32_t b2 = lower[k].index;
        const std::uint32_t b3 = upper[k].index;
        const std::uint32_t b4 = upper[i].index;
        const std::uint32_t t1 = topCorner(-1, zLow);
        const std::uint32_t t2 = topCorner(1, zLow);
        const std::uint32_t t3 = topCorner(1, zHigh);
        const std::uint32_t t4 = topCorner(-1, zHigh);
        // Walls at the start side, the end side, below and above, then the outer cap; each quad's
        // base edge is one edge of the opening, so every edge is shared by exactly two triangles.
        quad(b1, b4, t4, t1, Point{-side[0], -side[1], 0});
        quad(b2, t2, t3, b3, side);
        quad(b1, t1, t2, b2, Point{0, 0, -1});
        quad(b4, b3, t3, t4, Point{0, 0, 1});
        quad(t1, t4, t3, t2, out);
    }

    /// The drum's two ends, round the axle hole or whole.
    void closeEnds(const Ring& bottom, const Ring& top) {
        // With no axle, each end is a fan of triangles from a point on the axis to every edge of
        // its ring.
        if (comb_.axle <= 0) {
            const std::uint32_t low = vertex({0, 0, 0});
            const std::uint32_t high = vertex({0, 0, comb_.length});
            for (std::size_t i = 0; i < bottom.size(); ++i) {
                triangle(low, bottom[i].index, bottom[(i + 1) % bottom.size()].index, Facing::Down);
            }
            for (std::size_t i = 0; i < top.size(); ++i)
                triangle(high, top[i].index, top[(i + 1) % top.size()].index, Facing::Up);
            return;
        }
        const std::vector<double> round = evenlyRound(kAxleSegments);
        // The hole rings use 60 segments at radius axle/2 and start at start_ like the others, so
        // zip can pair them with the outer rings from u = 0.
        const Ring holeBottom = ringAt(0, comb_.axle / 2, round, {});
        const Ring holeTop = ringAt(comb_.length, comb_.axle / 2, round, {});
        zip(holeBottom, bottom, Facing::Down);
        zip(top, holeTop, Facing::Up);
        zip(holeBottom, holeTop, Facing::Inward);
    }

    const Comb& comb_;
    std::span<const PinPlace> pins_;
    double radius_;
    double start_;    // radians: where every ring starts
    double halfPin_;  // radians: half the angle a pin's foot spans
    Mesh mesh_;
};

}  // namespace

// By the divergence theorem each triangle adds the signed volume of the tetrahedron it forms with
// the origin, six times dot(a, b × c); with outward winding the sum is the enclosed volume.
double Mesh::volume() const {
    double sum = 0;
    for (const auto& t : triangles)
        sum += dot(vertices[t[0]], cross(vertices[t[1]], vertices[t[2]]));
    return sum / 6;
}

std::array<double, 3> Mesh::normal(std::size_t i) const {
    const auto& t = triangles[i];
    const Point n =
        cross(minus(vertices[t[1]], vertices[t[0]]), minus(vertices[t[2]], vertices[t[0]]));
    const double length = std::sqrt(dot(n, n));
    return {n[0] / length, n[1] / length, n[2] / length};
}

// Keeps only the notes whose status is a pin, in the fit's own order, as tooth and angle.
std::vector<PinPlace> pinPlaces(const CylinderFit& fit) {
    std::vector<PinPlace> pins;
    for (const PinNote& n : fit.notes) {
        if (isPin(n.status))
            pins.push_back({n.tooth, n.angle});
    }
    return pins;
}

Mesh cylinderSolid(const Comb& comb, std::span<const PinPlace> pins, double seamAngle) {
    return SolidBuilder(comb, pins, seamAngle).build();
}

Mesh cylinderSolid(const CylinderFit& fit) {
    const std::vector<PinPlace> pins = pinPlaces(fit);
    // The rings start at 360° minus half of the span degreesIn gives for recover; if that span
    // were 30°, the rings would start at 345°.
    const double seamMiddle = 360.0 - fit.comb.degreesIn(fit.comb.recover) / 2;
    return cylinderSolid(fit.comb, pins, seamMiddle);
}

}  // namespace qz
