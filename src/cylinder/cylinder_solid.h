// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drum to print, as one closed, manifold triangle mesh built so by construction: no mesh
// boolean is needed. The drum's outer surface is a stack of rings round the z axis; between two
// rings a band of triangles joins them vertex to vertex. Each tooth has a band as wide as a pin,
// whose two rings share their vertices: every pin's four corners are vertices of both, so the band
// is a row of quads with an opening where each pin stands, and the pin's walls are joined to the
// opening's edges. The ends close the drum round the axle hole. Every edge thus belongs to
// exactly two triangles, and every vertex is computed once, so that a slicer needs no repair.
//
// A pin is a square prism as wide as the comb's pin diameter, standing from the drum's surface to
// `height` above it in the direction (cos a, sin a) of its angle a, centred on its tooth's z.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cylinder/comb.h"
#include "cylinder/cylinder_fit.h"

namespace qz {

struct Mesh {
    std::vector<std::array<double, 3>> vertices;  // millimetres
    /// Vertex indices, counter-clockwise seen from outside.
    std::vector<std::array<std::uint32_t, 3>> triangles;

    /// The enclosed volume in cubic millimetres.
    double volume() const;
    /// The unit normal of triangle i, pointing out of the solid.
    std::array<double, 3> normal(std::size_t i) const;
};

/// Where a pin stands: its tooth and its angle in degrees.
struct PinPlace {
    int tooth = 0;
    double angle = 0;
};

/// The pins of a fit, in placing order.
std::vector<PinPlace> pinPlaces(const CylinderFit& fit);

/// Around the drum, outside the pins, this many vertices a ring: a facet spans 2 degrees.
inline constexpr int kRingSegments = 180;

/// The drum of `comb` with `pins`, which must keep the comb's rules: on its teeth, and no two of
/// one tooth closer than the pin's own width (as a fit with `recover` leaves them). `seamAngle`
/// (degrees) is an angle no pin reaches, where each ring starts.
Mesh cylinderSolid(const Comb& comb, std::span<const PinPlace> pins, double seamAngle);

/// The solid of a fit, its rings starting in the middle of the seam.
Mesh cylinderSolid(const CylinderFit& fit);

}  // namespace qz
