// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/song_listing.h"

#include "song/smf_reader.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"
#include "vocab/text_format.h"

namespace qz::cli {

namespace {

void printSong(const midiSong& song, const std::string& title, TextOutput& out) {
    out << "song format=" << song.format << " trackCount=" << song.trackCount
        << " division=" << song.division << " resetFlags=" << song.resetFlags
        << " lastTick=" << song.lastTick << " firstNoteTick=" << song.firstNoteTick
        << " title=" << title;
    out.endLine();
}

void printLog(const EventLog& log, TextOutput& out) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        out << "log " << log.message(i);
        out.endLine();
    }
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

void listSong(const std::string& path, TextOutput& out) {
    midiSong song;
    EventLog log;
    song.log = &log;
    TrackByTrackReader reader(song, path);
    printSong(song, reader.title(), out);
    printLog(log, out);
    for (int i = 0; i < reader.trackListCount(); ++i) printTrack(i, reader.track(i), out);
}

}  // namespace qz::cli
