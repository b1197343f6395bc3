// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// --comb, --transpose and --turn: the cylinder movement that cylinder, play and render fit a song
// to.

#include <optional>

#include "cli/cli_args.h"
#include "cylinder/cylinder_fit.h"
#include "strip/strip_fit.h"

namespace qz::cli {

/// --transpose auto|N (-36 to 36) and --turn SECONDS. Raises UsageError for anything else.
CylinderOptions cylinderOptions(const Args& args);

/// The comb --comb names, with the turn of --turn and the transposition of --transpose; none
/// without --comb. Raises StripError for a comb there is none of, a damaged profile or a turn the
/// comb cannot take.
std::optional<CylinderBox> cylinderBoxOption(const Args& args);

/// What play and render fit the song to: a paper strip (--box), a drum (--comb) or neither.
struct PlayedMechanism {
    std::optional<PaperStripBox> paperStrip;
    std::optional<CylinderBox> cylinder;
};
/// Raises UsageError for --box with --comb, or an option of one given without it; StripError
/// as `paperStripOption` and `cylinderBoxOption` do.
PlayedMechanism playedMechanismOption(const Args& args);

}  // namespace qz::cli
