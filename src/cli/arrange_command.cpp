// SPDX-License-Identifier: GPL-3.0-or-later
#include <climits>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/setup_sequence.h"
#include "arrange/track_roles.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/text_output.h"
#include "song/smf_reader.h"

namespace qz::cli {

namespace {

// Each comma-separated item must be a size from kMicro to kMonster. The trailing-comma check is
// needed because getline yields no empty last item: "1,3" gives {1,3}, while "1," would otherwise
// pass as {1}. An empty middle item, as in "1,,3", fails in parseInteger. The empty test comes
// first, so back() is never read on empty text.
std::vector<int> parseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        sizes.push_back(parseInteger(item, kMicro, kMonster, "--size"));
    if (sizes.empty() || text.back() == ',')
        throw UsageError{"--size: expected sizes 0 to 5 separated by commas"};
    return sizes;
}

// Any event that is not a program change is formatted as a control change. The channel prints as
// one hex digit, so channel 10 (counted from 0) gives "BA 7 100" for controller 7, value 100.
std::string setupLine(const anyEvent& e) {
    char text[64];
    const int ch = channel(e);
    if (e.kind() == kProgramChange) {
        std::snprintf(text, sizeof text, "setup %d C%X %d", e.tick, ch,
                      static_cast<const ProgramChangeEvent&>(e).program);
    } else {
        const auto& cc = static_cast<const ControlChangeEvent&>(e);
        std::snprintf(text, sizeof text, "setup %d B%X %d %d", e.tick, ch, cc.controller, cc.value);
    }
    return text;
}

/// What a Play's set-up pass sends for this size; the events are discarded as after that pass.
std::vector<std::string> setupPass(midiTrack& playList, const SongRoles& roles, int size) {
    buildSetup(playList, roles.channelRoles, size);
    std::vector<std::string> lines;
    for (const anyEvent* e : playList.events) lines.push_back(setupLine(*e));
    // Emptying the list here means that what arrange then adds is all the list holds for this
    // size.
    playList.deleteAllEvents();
    return lines;
}

// The channel line always has 16 entries, -1 for a channel no track has as its primary one.
void printRoles(const SongRoles& roles, TextOutput& out) {
    out << "roles bass=" << roles.bassTrack << " melody=" << roles.melodyTrack
        << " busiest=" << roles.busiestTrack;
    out.endLine();
    out << "channelRoles";
    for (const std::int32_t r : roles.channelRoles) out << ' ' << r;
    out.endLine();
}

void printTrack(int index, const midiTrack& t, TextOutput& out) {
    out << "track " << index << " role=" << t.role << " noteCount=" << t.noteCount
        << " minKey=" << t.minKey << " maxKey=" << t.maxKey << " averageKey=" << t.averageKey
        << " keyVariance=" << t.keyVariance << " averageDuration=" << t.averageDuration
        << " durationVariance=" << t.durationVariance << " melodyScore=" << t.melodyScore
        << " sameTickCount=" << t.sameTickCount << " averageVelocity=" << t.averageVelocity
        << " program=" << t.firstProgram() << " primary=" << t.primaryChannel();
    out.endLine();
}

void printNote(const anyEvent& e, TextOutput& out) {
    // Every play-list event is read as a note-on here. Key and velocity are widened to
    // std::int32_t so that they print as numbers rather than as characters.
    const auto& note = static_cast<const NoteOnEvent&>(e);
    out << "note " << note.tick << ' ' << channel(note) << ' ' << std::int32_t{note.key} << ' '
        << std::int32_t{note.velocity} << ' ' << note.duration << ' ' << note.sourceTrack;
    out.endLine();
}

}  // namespace

// The options are checked before the file is loaded, so wrong usage is reported without reading
// it. --low and --high are parsed here only for that check; arrangementOptions reads them again
// for each size.
int arrangeCommand(const Args& args, std::ostream& out) {
    const std::vector<int> sizes = parseSizes(args.value("--size").value_or("2"));
    roleChoicesOption(args);  // wrong usage before the file is read
    if (const auto low = args.value("--low"))
        parseInteger(*low, INT_MIN, INT_MAX, "--low");
    if (const auto high = args.value("--high"))
        parseInteger(*high, INT_MIN, INT_MAX, "--high");

    midiSong song;
    try {
        load(song, args.file());
    } catch (const MidiReadError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    const RoleChoices choices = roleChoicesOption(args);
    // The track count is known only after loading, so this check of the role choices comes here
    // rather than with the other checks above.
    checkRoleChoices(choices, song.trackListCount());
    const SongRoles roles = applyRoleChoices(song, classifyTracks(song), choices);

    PlayListOwner owner(song);
    midiTrack& playList = owner.list();
    std::vector<std::string> setup;
    // Sizes are arranged in the order given, on one play list. `setup` is replaced on each pass,
    // so only the last size's setup lines and notes are printed.
    for (const int size : sizes) {
        playList.releaseOwnedEvents();
        setup = setupPass(playList, roles, size);
        arrange(song, playList, arrangementOptions(size, args));
    }

    TextOutput text(out);
    printRoles(roles, text);
    for (int i = 0; i < song.trackListCount(); ++i) printTrack(i, *song.track(i), text);
    for (const std::string& line : setup) {
        text << line;
        text.endLine();
    }
    // baseTempo works from the ticks that classification recorded in `roles`, so the tempo line
    // does not depend on which sizes were arranged.
    text << "tempo " << baseTempo(song, roles);
    text.endLine();
    for (const anyEvent* e : playList.events) printNote(*e, text);
    text.flush();
    return 0;
}

}  // namespace qz::cli
