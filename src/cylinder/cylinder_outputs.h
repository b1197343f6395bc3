// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files a cylinder is written as, each made in memory for the caller to save: its listing,
// what it plays, and the drum to print. The solid (`cylinder_solid.h`) is one closed, manifold
// triangle mesh in millimetres: the drum along the z axis from z = 0 to its length, an axle hole
// along the axis, and a pin for tooth i at z = first + i * pitch in the direction (cos a, sin a)
// of its angle a. STL, 3MF and the OpenSCAD source describe that same solid.

#include <string>

#include "cylinder/cylinder_fit.h"
#include "song/events.h"

namespace qz {

/// The header `angle_deg,tooth,key,status,source_key,role,tick`, then one row per note in placing
/// order: the angle with three decimals, the tooth (-1 off the comb), the comb key it took or
/// would have taken, status, its own key, role, tick.
std::string cylinderCsv(const CylinderFit& fit);

/// What one turn of the drum plays, as a format 0 Standard MIDI File at the fit's division: a
/// set-tempo of the base tempo, the set-up events of every channel that has a role, every pin as
/// its note at its comb key plus `sounds`, and the turn's end.
ByteSink cylinderMidi(const Cylinder& cylinder);

/// Binary STL of the solid: an 80-byte header, the count, and each facet with its unit normal.
ByteSink cylinderStl(const CylinderFit& fit);
/// The solid as a 3MF package (one mesh object in millimetres, one build item). Raises
/// `StripError` when the 3MF library fails.
ByteSink cylinder3mf(const CylinderFit& fit, const std::string& title);
/// An OpenSCAD source that builds the same solid from its parts (drum, pins, axle hole), with
/// the comb's measures at the top to edit.
std::string cylinderScad(const CylinderFit& fit, const std::string& title);

}  // namespace qz
