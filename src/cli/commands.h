#pragma once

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

}  // namespace qz::cli
