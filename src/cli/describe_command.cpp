// SPDX-License-Identifier: GPL-3.0-or-later
#include <ostream>

#include "cli/commands.h"
#include "cli/file_errors.h"
#include "cli/song_listing.h"
#include "cli/text_output.h"

namespace qz::cli {

// A song that cannot be read prints "error" with status 1; otherwise its listing is flushed to out
// and 0 is returned.
int describeCommand(const Args& args, std::ostream& out) {
    return reportingFileErrors(out, [&] {
        TextOutput text(out);
        listSong(args.file(), text);
        text.flush();
        return 0;
    });
}

}  // namespace qz::cli
