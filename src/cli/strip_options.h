// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// --box, --transpose and --mm-per-beat: the paper-strip box that strip, play and render fit a
// song to.

#include <optional>

#include "cli/cli_args.h"
#include "strip/strip_fit.h"

namespace qz::cli {

/// --transpose auto|N (-36 to 36) and --mm-per-beat auto|X (4 to 40), "auto" by default. Raises
/// UsageError for anything else.
FitOptions fitOptions(const Args& args);

/// The box --box names, fitted as --transpose and --mm-per-beat say; none without --box, where
/// those two are wrong usage. Raises StripError for a box there is none of or a damaged profile.
std::optional<PaperStripBox> paperStripOption(const Args& args);

}  // namespace qz::cli
