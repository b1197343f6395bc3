// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small single-stroke font for engraving: each letter a few open polylines that a laser or a
// drag knife follows once, where an outline font would be cut twice round every stroke. Capitals,
// digits and common signs on a grid 4 wide and 6 high; lower case is written as capitals, and
// anything else as a question mark.

#include <array>
#include <string_view>
#include <vector>

namespace qz {

using StrokePoint = std::array<double, 2>;
using Stroke = std::vector<StrokePoint>;

/// The strokes of `text` in millimetres, letters `height` high, its baseline's left end at
/// (x, y), y growing downwards (as on a page) and the text running towards +x.
std::vector<Stroke> strokeText(std::string_view text, double x, double y, double height);

/// How long `text` is at `height`.
double strokeTextWidth(std::string_view text, double height);

}  // namespace qz
