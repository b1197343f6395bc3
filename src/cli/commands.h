// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of qazmir-cli.
//
// Errors on the command line: what a command cannot do prints `error <message>` on standard
// output, the message as the core raised it or as playback's result words it, and gives exit
// status 1; wrong usage prints the usage text on standard error and gives 2; a signal that stops
// a command gives 128 + its number. Warnings go to standard error and change no status. Nothing
// else is printed about an error, and no exception leaves a command but `UsageError`.

#include <iosfwd>

#include "cli/cli_args.h"

namespace qz::cli {

// Each command writes its output to `out` and returns the process exit status.
int describeCommand(const Args& args, std::ostream& out);
int writeCommand(const Args& args, std::ostream& out);
int arrangeCommand(const Args& args, std::ostream& out);
int exportCommand(const Args& args, std::ostream& out);
int devicesCommand(const Args& args, std::ostream& out);
int playCommand(const Args& args, std::ostream& out);
int renderCommand(const Args& args, std::ostream& out);
int listCommand(const Args& args, std::ostream& out);
int scanCommand(const Args& args, std::ostream& out);
int jukeboxCommand(const Args& args, std::ostream& out);
int boxesCommand(const Args& args, std::ostream& out);
int stripCommand(const Args& args, std::ostream& out);
int combsCommand(const Args& args, std::ostream& out);
int cylinderCommand(const Args& args, std::ostream& out);

}  // namespace qz::cli
