#include <ostream>

#include "arrange/arrangement.h"
#include "arrange/arrangement_export.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "song/atomic_file.h"
#include "song/smf_reader.h"

namespace qz::cli {

int exportCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target)
        throw UsageError{"export needs -o OUT"};
    const ArrangementOptions options = arrangementOptions(sizeOption(args), args);

    midiSong song;
    try {
        load(song, args.file());
        const SongRoles roles = classifyTracks(song);
        PlayListOwner owner(song);
        writeFileAtomically(*target, exportArrangement(song, owner.list(), roles, options));
    } catch (const MidiReadError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    } catch (const FileWriteError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace qz::cli
