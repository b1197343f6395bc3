// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <ostream>

#include "arrange/arrangement.h"
#include "arrange/arrangement_export.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/file_errors.h"
#include "cli/output.h"
#include "song/smf_reader.h"

namespace qz::cli {

namespace {

// True when any non-null event is a note-on; an empty list gives false.
bool hasNotes(const midiTrack& list) {
    return std::any_of(list.events.begin(), list.events.end(),
                       [](const anyEvent* e) { return e != nullptr && e->kind() == kNoteOn; });
}

}  // namespace

// -o and the options are checked before the song is loaded, so wrong usage gives status 2 with no
// file read.
int exportCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target)
        throw UsageError{"export needs -o OUT"};
    ArrangementOptions options = arrangementOptions(sizeOption(args), args);
    addPerformanceOptions(options, args);

    return reportingFileErrors(out, [&] {
        midiSong song;
        load(song, args.file());
        checkRoleChoices(options.roleChoices, song.trackListCount());
        const SongRoles roles = applyRoleChoices(song, classifyTracks(song), options.roleChoices);
        PlayListOwner owner(song);
        // --tempo picks BaseTempo for the exported file; without it, None.
        const ExportTempo tempo = args.flag("--tempo") ? ExportTempo::BaseTempo : ExportTempo::None;
        const ByteSink file = exportArrangement(song, owner.list(), roles, options, tempo);
        // The play list is checked after the export; an empty one only warns, and the file is
        // still written.
        if (!hasNotes(owner.list()))
            warnEmptyArrangement(args.file(), options.size);
        return writeOutput(*target, file);
    });
}

}  // namespace qz::cli
