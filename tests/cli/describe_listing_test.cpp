// SPDX-License-Identifier: GPL-3.0-or-later
// The describe listing, printed track by track as each is read, against the same listing printed
// from the song loaded whole: byte for byte, errors included.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/song_listing.h"
#include "cli/text_output.h"
#include "song/read_error.h"
#include "song/smf_reader.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"
#include "vocab/text_format.h"

namespace {

using qz::test::smf;

/// The listing as printed from a song loaded whole: the song line, the log, then every track.
std::string listedFromLoadedSong(const std::string& path) {
    std::ostringstream text;
    try {
        qz::midiSong song;
        qz::EventLog log;
        song.log = &log;
        qz::load(song, path);
        text << "song format=" << song.format << " trackCount=" << song.trackCount
             << " division=" << song.division << " resetFlags=" << song.resetFlags
             << " lastTick=" << song.lastTick << " firstNoteTick=" << song.firstNoteTick
             << " title=" << song.title() << '\n';
        for (const std::string& m : log.messages()) text << "log " << m << '\n';
        for (int i = 0; i < song.trackListCount(); ++i) {
            const qz::midiTrack& t = *song.track(i);
            qz::TextBuffer channels;
            qz::appendHex(channels, t.channels, 4, '0');
            text << "track " << i << " number=" << t.number << " name=" << t.name
                 << " channels=" << channels.view() << " endTick=" << t.endTick
                 << " firstNoteTick=" << t.firstNoteTick << " events=" << t.count() << '\n';
            for (const qz::anyEvent* e : t.events) {
                if (e != nullptr)
                    text << "event " << e->tick << ' ' << qz::TimeStampText(*e) << e->Describe()
                         << '\n';
            }
        }
    } catch (const qz::MidiReadError& e) {
        text << "error " << e.what() << '\n';
    }
    return text.str();
}

std::string listedTrackByTrack(const std::string& path) {
    std::ostringstream text;
    try {
        qz::cli::TextOutput out(text);
        qz::cli::listSong(path, out);
    } catch (const qz::MidiReadError& e) {
        text << "error " << e.what() << '\n';
    }
    return text.str();
}

TEST(DescribeListing, SameAsTheLoadedSongForEveryCorpusFile) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_CORPUS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".mid" && ext != ".kar")
            continue;
        ++files;
        const std::string path = entry.path().string();
        EXPECT_EQ(listedTrackByTrack(path), listedFromLoadedSong(path)) << path;
    }
    EXPECT_GT(files, 10);
}

TEST(DescribeListing, SameAsTheLoadedSongWhereLaterTracksShapeEarlierOnes) {
    const qz::test::TempFolder folder;
    auto file = [&](const std::string& name, const qz::test::Bytes& b) {
        return folder.file(name, std::string(b.begin(), b.end()));
    };
    const std::vector<std::string> files = {
        // Tempo changes, time signatures and copyright lines in later tracks; notes without a
        // note-off logged between them; a reset message in the last track.
        file("later.mid",
             smf(1, 96,
                 {"00 FF 03 04 53 6F 6E 67 00 FF 58 04 03 02 18 08 00 FF 51 03 07 A1 20 "
                  "00 FF 02 01 41 00 FF 2F 00",
                  "00 FF 03 04 4C 65 61 64 00 90 3C 64 60 FF 51 03 09 27 C0 00 90 3E 50 "
                  "60 80 3E 40 00 FF 02 01 42 60 FF 58 04 02 02 18 08 60 90 40 64 60 FF 2F 00",
                  "00 FF 51 03 06 1A 80 00 F0 05 7E 7F 09 01 F7 83 00 FF 58 04 06 03 18 08 "
                  "10 91 30 64 00 FF 02 01 43 81 48 FF 2F 00"})),
        // No name for the first track, whose title is then the file's; the only signature later.
        file("unnamed.mid",
             smf(1, 96,
                 {"00 FF 51 03 07 A1 20 00 FF 2F 00",
                  "00 FF 58 04 05 02 18 08 00 90 3C 64 60 90 3C 60 83 00 80 3C 40 00 FF 2F 00"})),
        // One chunk split by channel.
        file("format0.mid",
             smf(0, 96,
                 {"00 FF 03 02 46 30 00 C0 05 00 90 3C 64 00 91 40 64 60 80 3C 40 "
                  "00 81 40 40 00 FF 51 03 07 A1 20 00 FF 2F 00"})),
        // Damaged only in its last track, after a track with a signature and a lone note.
        file("broken-late.mid",
             smf(1, 96,
                 {"00 FF 58 04 03 02 18 08 00 90 3C 64 00 FF 2F 00", "00 90 3C 64 60 80 3C"})),
    };
    for (const std::string& path : files) {
        const std::string whole = listedFromLoadedSong(path);
        EXPECT_EQ(listedTrackByTrack(path), whole) << path;
    }
    // The fixtures show what they are meant to.
    const std::string later = listedFromLoadedSong(files[0]);
    EXPECT_NE(later.find("log NOTE OFF NOT Found"), std::string::npos) << later;
    EXPECT_NE(later.find("resetFlags=1"), std::string::npos) << later;
    EXPECT_NE(later.find("A B C"), std::string::npos) << later;
    EXPECT_NE(listedFromLoadedSong(files[1]).find("title=unnamed"), std::string::npos);
    EXPECT_EQ(listedFromLoadedSong(files[3]), "error Data may have been broken.\n");
}

}  // namespace
