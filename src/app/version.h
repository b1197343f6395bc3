// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace qz::app {

/// This build's version, as the package and the metainfo give it: the release (0.1.0), or the
/// release followed by the commits since it and the commit (0.1.0+5.g1a2b3c4).
std::string_view programVersion();

}  // namespace qz::app
