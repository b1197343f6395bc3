// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/song_listing.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "song/smf_reader.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"
#include "vocab/text_format.h"

namespace qz::cli {

namespace {

// One line of the song's header fields; it is printed after the reader has been constructed over
// the file.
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

/// "event <tick> " in one piece: half a million of them make up a large song's listing.
void appendEventPrefix(TextBuffer& text, std::int32_t tick) {
    constexpr std::string_view kWord = "event ";
    // Room for 18 bytes: six for the word, up to eleven for an int32 ("-2147483648") and one for
    // the space. Tick 480 gives "event 480 " and commits 10.
    char* const begin = text.room(kWord.size() + 12);
    std::memcpy(begin, kWord.data(), kWord.size());
    char* end = std::to_chars(begin + kWord.size(), begin + kWord.size() + 11, tick).ptr;
    *end++ = ' ';
    text.commit(static_cast<std::size_t>(end - begin));
}

void printTrack(int index, const midiTrack& t, TextOutput& out) {
    out << "track " << index << " number=" << t.number << " name=" << t.name << " channels=";
    // The channel mask is printed as four hex digits, padded with zeros.
    appendHex(out.text(), t.channels, 4, '0');
    out << " endTick=" << t.endTick << " firstNoteTick=" << t.firstNoteTick
        << " events=" << t.count();
    out.endLine();
    for (const anyEvent* e : t.events) {
        // Empty slots in the event list are skipped.
        if (e == nullptr)
            continue;
        appendEventPrefix(out.text(), e->tick);
        appendTimeStamp(out.text(), *e);
        e->describeTo(out.text());
        out.endLine();
    }
}

}  // namespace

void listSong(const std::string& path, TextOutput& out) {
    midiSong song;
    EventLog log;
    // The log is attached before the reader is made, so what reading repairs is in it when
    // printLog runs.
    song.log = &log;
    TrackByTrackReader reader(song, path);
    printSong(song, reader.title(), out);
    printLog(log, out);
    // Tracks are fetched and printed in index order.
    for (int i = 0; i < reader.trackListCount(); ++i) printTrack(i, reader.track(i), out);
}

}  // namespace qz::cli
