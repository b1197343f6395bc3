#include <ostream>

#include "cli/commands.h"
#include "song/atomic_file.h"
#include "song/smf_reader.h"

namespace qz::cli {

int writeCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target) throw UsageError{"write needs -o OUT"};
    midiSong song;
    try {
        load(song, args.file());
        ByteSink bytes;
        song.write(bytes);
        writeFileAtomically(*target, bytes);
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
