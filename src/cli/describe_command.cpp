#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/file_errors.h"
#include "song/smf_reader.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"

namespace qz::cli {

namespace {

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFFu);
    return text;
}

void printSong(const midiSong& song, std::ostream& out) {
    out << "song format=" << song.format << " trackCount=" << song.trackCount
        << " division=" << song.division << " resetFlags=" << song.resetFlags
        << " lastTick=" << song.lastTick << " firstNoteTick=" << song.firstNoteTick
        << " title=" << song.title() << '\n';
}

void printTrack(int index, const midiTrack& t, std::ostream& out) {
    out << "track " << index << " number=" << t.number << " name=" << t.name
        << " channels=" << hex4(t.channels) << " endTick=" << t.endTick
        << " firstNoteTick=" << t.firstNoteTick << " events=" << t.count() << '\n';
    for (const anyEvent* e : t.events) {
        if (e != nullptr)
            out << "event " << e->tick << ' ' << TimeStampText(*e) << e->Describe() << '\n';
    }
}

}  // namespace

int describeCommand(const Args& args, std::ostream& out) {
    return reportingFileErrors(out, [&] {
        midiSong song;
        EventLog log;
        song.log = &log;
        load(song, args.file());
        printSong(song, out);
        for (const std::string& message : log.messages()) out << "log " << message << '\n';
        for (int i = 0; i < song.trackListCount(); ++i) printTrack(i, *song.track(i), out);
        return 0;
    });
}

}  // namespace qz::cli
