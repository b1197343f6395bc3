// SPDX-License-Identifier: GPL-3.0-or-later
#include <ostream>

#include "cli/commands.h"
#include "cli/file_errors.h"
#include "cli/text_output.h"
#include "song/smf_reader.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"
#include "vocab/text_format.h"

namespace qz::cli {

namespace {

void printSong(const midiSong& song, TextOutput& out) {
    out << "song format=" << song.format << " trackCount=" << song.trackCount
        << " division=" << song.division << " resetFlags=" << song.resetFlags
        << " lastTick=" << song.lastTick << " firstNoteTick=" << song.firstNoteTick
        << " title=" << song.title();
    out.endLine();
}

void printTrack(int index, const midiTrack& t, TextOutput& out) {
    out << "track " << index << " number=" << t.number << " name=" << t.name << " channels=";
    appendHex(out.text(), t.channels, 4, '0');
    out << " endTick=" << t.endTick << " firstNoteTick=" << t.firstNoteTick
        << " events=" << t.count();
    out.endLine();
    for (const anyEvent* e : t.events) {
        if (e == nullptr)
            continue;
        out << "event " << e->tick << ' ';
        appendTimeStamp(out.text(), *e);
        e->describeTo(out.text());
        out.endLine();
    }
}

}  // namespace

int describeCommand(const Args& args, std::ostream& out) {
    return reportingFileErrors(out, [&] {
        midiSong song;
        EventLog log;
        song.log = &log;
        load(song, args.file());
        TextOutput text(out);
        printSong(song, text);
        for (std::size_t i = 0; i < log.size(); ++i) {
            text << "log " << log.message(i);
            text.endLine();
        }
        for (int i = 0; i < song.trackListCount(); ++i) printTrack(i, *song.track(i), text);
        text.flush();
        return 0;
    });
}

}  // namespace qz::cli
