// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arrange/arrangement_options.h"
#include "cli/cli_args.h"

namespace qz::cli {

/// The options one Play reads for a size, as selecting that size in the option dialog sets them:
/// its folding limits (unless --low/--high give others) and Reduce Track from --reduce.
ArrangementOptions arrangementOptions(int size, const Args& args);

/// The single size of --size (default 2, "Little").
int sizeOption(const Args& args);

}  // namespace qz::cli
