// SPDX-License-Identifier: GPL-3.0-or-later
#include <ostream>

#include "cli/commands.h"
#include "cli/file_errors.h"
#include "cli/output.h"
#include "song/smf_reader.h"

namespace qz::cli {

// The whole song is written into memory, then handed to writeOutput in one piece; errors from
// loading or writing go through reportingFileErrors.
int writeCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target)
        throw UsageError{"write needs -o OUT"};
    return reportingFileErrors(out, [&] {
        midiSong song;
        load(song, args.file());
        ByteSink bytes;
        song.write(bytes);
        return writeOutput(*target, bytes);
    });
}

}  // namespace qz::cli
