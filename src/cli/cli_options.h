// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arrange/arrangement_options.h"
#include "cli/cli_args.h"

namespace qz::cli {

/// The options one Play reads for a size, as selecting that size in the option dialog sets them:
/// its folding limits (unless --low/--high give others), Reduce Track from --reduce and the
/// roles of --roles.
ArrangementOptions arrangementOptions(int size, const Args& args);

/// --roles T=ROLE[,T=ROLE...]: the listener's roles, in the order given; none without it.
/// Raises UsageError for a malformed pair or an unknown role.
RoleChoices roleChoicesOption(const Args& args);

/// Raises UsageError when a choice names a track the song does not have.
void checkRoleChoices(const RoleChoices& choices, int trackCount);

/// --transpose N (-12 to 12) and --speed PERCENT (25 to 200) of play, render and export, put into
/// `options`.
void addPerformanceOptions(ArrangementOptions& options, const Args& args);

/// The single size of --size (default 2, "Little").
int sizeOption(const Args& args);

}  // namespace qz::cli
