#include <ostream>

#include "arrange/arrangement.h"
#include "arrange/arrangement_export.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/file_errors.h"
#include "song/atomic_file.h"
#include "song/smf_reader.h"

namespace qz::cli {

int exportCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target)
        throw UsageError{"export needs -o OUT"};
    const ArrangementOptions options = arrangementOptions(sizeOption(args), args);

    return reportingFileErrors(out, [&] {
        midiSong song;
        load(song, args.file());
        const SongRoles roles = classifyTracks(song);
        PlayListOwner owner(song);
        writeFileAtomically(*target, exportArrangement(song, owner.list(), roles, options));
        return 0;
    });
}

}  // namespace qz::cli
