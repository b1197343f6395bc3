// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "song/log_sink.h"
#include "song/smf_reader.h"
#include "support/smf_bytes.h"

namespace qz {
namespace {

using test::Bytes;
using test::bytes;
using test::smf;

// Keeps each reported note's address in report order, so tests can match reports to track items.
struct RecordingLog : LogSink {
    void noteOffNotFound(const anyEvent& note) override { notes.push_back(&note); }
    std::vector<const anyEvent*> notes;
};

// Loads the bytes as if they came from that path; when no log is passed the song's log stays null.
std::unique_ptr<midiSong> read(const Bytes& file, RecordingLog* log = nullptr) {
    auto song = std::make_unique<midiSong>();
    song->log = log;
    loadFromMemory(*song, file, "/music/song.mid");
    return song;
}

// Returns the reader's error message, or "read" when loading succeeds, so failure cases compare
// directly against the message constants.
std::string readFailure(const Bytes& file) {
    midiSong song;
    try {
        loadFromMemory(song, file, "x.mid");
    } catch (const MidiReadError& e) {
        return e.what();
    }
    return "read";
}

// Track 0 holds a name and, at delta 83 60 (3 × 128 + 96 = 480), a text event; track 1 has a tempo
// at 480 and a note from 480 to 576. The tempo moves into track 0 after its same-tick text event
// and takes source track 0. The note-off folds into the note as a duration of 96, and end-of-track
// markers are not kept as items.
TEST(Reader, TempoChangeOutsideTheFirstTrackMovesThereAfterItsTick) {
    auto song = read(smf(1, 480, {"00 FF 03 01 41  83 60 FF 01 01 78  00 FF 2F 00",
                                  "83 60 FF 51 03 07 A1 20  00 90 3C 64  60 80 3C 40  00 FF 2F 00"}));
    ASSERT_EQ(song->trackListCount(), 2);
    const midiTrack& first = *song->track(0);
    ASSERT_EQ(first.count(), 3);
    EXPECT_EQ(first.item(1)->kind(), kMeta);
    EXPECT_EQ(first.item(2)->kind(), kTempo);
    EXPECT_EQ(first.item(2)->tick, 480);
    EXPECT_EQ(first.item(2)->sourceTrack, 0);
    const midiTrack& second = *song->track(1);
    ASSERT_EQ(second.count(), 1);
    EXPECT_EQ(second.item(0)->kind(), kNoteOn);
    EXPECT_EQ(second.item(0)->sourceTrack, 1);
    EXPECT_EQ(static_cast<NoteOnEvent*>(second.item(0))->duration, 96);
    EXPECT_EQ(song->tempoAt(480), 500000);
    EXPECT_EQ(song->title(), "A");
}

// The first two sysex messages become reset flags and leave the track. The third stays with index
// 2, so indexes count the removed messages, and it keeps its body after the length byte.
TEST(Reader, ResetMessagesBecomeFlagsAndStillCountAsSysex) {
    auto song = read(smf(1, 96, {"00 F0 05 7E 7F 09 01 F7  00 F0 0A 41 10 42 12 40 00 7F 00 41 F7"
                                 "  00 F0 03 43 12 F7  00 FF 2F 00"}));
    EXPECT_EQ(song->resetFlags, kResetGm | kResetGs);
    ASSERT_EQ(song->track(0)->count(), 1);
    const auto* left = static_cast<sysexEvent*>(song->track(0)->item(0));
    EXPECT_EQ(left->index, 2);
    EXPECT_EQ(left->bytes, bytes("43 12 F7"));
}

TEST(Reader, SecondCopyrightIsAppendedToTheFirst) {
    auto song = read(smf(1, 96, {"00 FF 02 01 41 00 FF 2F 00", "00 FF 02 01 42 00 FF 2F 00"}));
    ASSERT_NE(song->copyrightNotice, nullptr);
    EXPECT_EQ(song->copyrightNotice->text(), "A B");
    EXPECT_EQ(song->copyrightNotice, song->track(0)->item(0));
    EXPECT_EQ(song->track(1)->count(), 1);
}

// After the text meta, 01 01 42 reuses FF as running status and makes a second text event, shown
// as codes. After the note, 3C 00 reuses 90 and ends the note 16 ticks later.
TEST(Reader, RunningStatusContinuesAnyLastStatusIncludingMeta) {
    auto song = read(smf(1, 96, {"00 FF 01 01 41  00 01 01 42  00 90 3C 64  10 3C 00  00 FF 2F 00"}));
    const midiTrack& t = *song->track(0);
    ASSERT_EQ(t.count(), 3);
    EXPECT_EQ(static_cast<metaEvent*>(t.item(1))->text(), "66 ");
    EXPECT_EQ(static_cast<NoteOnEvent*>(t.item(2))->duration, 16);
}

// F8 has no data and F2 carries two bytes; both are skipped. The note-on's running status survives
// them, so 3C 00 ends the note at 0x60.
TEST(Reader, SystemMessagesInsideATrackAreSkippedWithTheirData) {
    auto song = read(smf(1, 96, {"00 F8  00 90 3C 64  00 F2 01 02  60 3C 00  00 FF 2F 00"}));
    const midiTrack& t = *song->track(0);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(static_cast<NoteOnEvent*>(t.item(0))->duration, 0x60);
}

// The single chunk splits into one track for non-channel events and one per channel, 17 in all.
// Channel 0's note goes to track 1 (mask 0x0001) and channel 9's to track 10 (mask 0x0200, bit 9).
// The song's last tick is the sum of the deltas, 0x60 + 0x10 = 0x70.
TEST(Reader, FormatZeroIsSplitIntoOneTrackPerChannel) {
    auto song = read(smf(0, 96, {"00 FF 03 01 41  00 90 3C 64  00 99 24 64  60 80 3C 40  00 89 24 40  10 FF 2F 00"}));
    ASSERT_EQ(song->trackListCount(), 17);
    const midiTrack& first = *song->track(0);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(first.channels, 0);
    EXPECT_EQ(first.endTick, 0);
    EXPECT_EQ(song->track(1)->count(), 1);
    EXPECT_EQ(song->track(1)->channels, 0x0001);
    EXPECT_EQ(song->track(10)->count(), 1);
    EXPECT_EQ(song->track(10)->channels, 0x0200);
    EXPECT_EQ(song->track(10)->name, "Track10");
    EXPECT_EQ(song->track(10)->firstNoteTick, -1);
    // Channels that have no events still get an empty track.
    for (int i : {2, 3, 9, 11, 16}) EXPECT_EQ(song->track(i)->count(), 0) << i;
    EXPECT_EQ(song->lastTick, 0x70);
}

// There are two note-ons of key 60, at 0 and 480, and no note-off. The first stops one tick before
// the re-strike (479), the second runs to the end at 960 (480), and both are reported.
TEST(Reader, UnpairedNotesAreRepairedAndReported) {
    RecordingLog log;
    auto song = read(smf(1, 480, {"00 90 3C 64  83 60 90 3C 64  83 60 FF 2F 00"}), &log);
    const midiTrack& t = *song->track(0);
    ASSERT_EQ(t.count(), 2);
    EXPECT_EQ(static_cast<NoteOnEvent*>(t.item(0))->duration, 479);
    EXPECT_EQ(static_cast<NoteOnEvent*>(t.item(1))->duration, 480);
    ASSERT_EQ(log.notes.size(), 2u);
    EXPECT_EQ(log.notes[0], t.item(0));
}

TEST(Reader, DamagedFilesFailWithTheirMessage) {
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // A well-formed file from which the truncated case is cut.
    const Bytes good = smf(1, 96, {"00 90 3C 64 10 80 3C 40 00 FF 2F 00"});
    // Dropping the last five bytes cuts the track inside an event.
    Bytes truncated(good.begin(), good.end() - 5);
    Bytes headerLength8 = bytes("4D 54 68 64 00 00 00 08 00 01 00 01 00 60 00 00");
    Bytes format2 = smf(2, 96, {"00 FF 2F 00"});
    Bytes missingTrack = smf(1, 96, {"00 FF 2F 00"});
    // The low byte of the header's track count becomes 2 while only one chunk follows.
    missingTrack[11] = 2;
    // A negative delta is a five-byte quantity that reaches the sign bit. Two deltas of 0x7FFFFFFF
    // overflow the tick sum. Running status needs an earlier status, so a first event without one
    // breaks the chunk.
    const Case cases[] = {
        {"empty file", {}, kMessageNoHeader},
        {"not a MIDI file", bytes("52 49 46 46 00 00 00 06 00 00 00 01 00 60"), kMessageNoHeader},
        {"header cut short", bytes("4D 54 68 64 00 00"), kMessageHeaderLength},
        {"header length 8", headerLength8, kMessageHeaderLength},
        {"format 2", format2, kMessageFormat2},
        {"fewer chunks than the header says", missingTrack, kMessageNoTrack},
        {"bytes after the end of track", smf(1, 96, {"00 FF 2F 00 00", "00 FF 2F 00"}), kMessageNoTrack},
        {"running status at the start", smf(1, 96, {"00 3C 64 00 FF 2F 00"}), kMessageChunkBroken},
        {"negative delta time", smf(1, 96, {"8F FF FF FF 7F FF 2F 00"}), kMessageBroken},
        {"ticks beyond the int32 range",
         smf(1, 96, {"87 FF FF FF 7F FF 01 00  87 FF FF FF 7F FF 2F 00"}), kMessageBroken},
        {"truncated mid-event", truncated, kMessageBroken},
        {"no end of track", smf(1, 96, {"00 90 3C 64 10 80 3C 40"}), kMessageBroken},
        {"endless quantity", smf(1, 96, {"FF FF FF FF FF FF FF FF"}), kMessageBroken},
        {"meta longer than the file", smf(1, 96, {"00 FF 01 7F 41"}), kMessageBroken},
        {"sysex longer than the file", smf(1, 96, {"00 F0 20 43"}), kMessageBroken},
        {"note cut after its key", smf(1, 96, {"00 90 3C"}), kMessageBroken},
    };
    // Each case is checked by its exact message, not just by the fact that it throws.
    for (const Case& c : cases) EXPECT_EQ(readFailure(c.file), c.message) << c.name;
}

TEST(Reader, FailedLoadLeavesNothingThatReferstoDiscardedEvents) {
    midiSong song;
    loadFromMemory(song, smf(1, 96, {"00 FF 58 04 03 02 18 08 00 FF 02 01 41 00 FF 2F 00"}), "good.mid");
    ASSERT_EQ(song.timeSignatures.size(), 1u);
    const Bytes bad = smf(1, 96, {"00 F0 05 7E 7F 09 01 F7 00 FF 02 01 41 00 FF 2F 00", "00 FF 58 04 06 03 18 08 00 FF 02 01 42 00 90"});
    EXPECT_THROW(loadFromMemory(song, bad, "bad.mid"), MidiReadError);
    EXPECT_EQ(song.trackListCount(), 0);
    EXPECT_EQ(song.firstTrack, nullptr);
    EXPECT_TRUE(song.timeSignatures.empty());
    EXPECT_EQ(song.copyrightNotice, nullptr);
    EXPECT_EQ(song.resetFlags, 0);
    EXPECT_EQ(song.path, "");
}

TEST(Reader, FilesThatCannotBeReadAreNamed) {
    // Both a path that does not exist and a directory have to fail with a message that contains
    // the path.
    for (const std::string& path : {std::string("/nonexistent/folder/tune.mid"), std::filesystem::temp_directory_path().string()}) {
        midiSong song;
        try {
            load(song, path);
            // Reaching this line means load did not throw.
            FAIL() << "loaded " << path;
        } catch (const MidiReadError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(Reader, NegativeLengthsReadAsNoData) {
    // The length 8F FF FF FF 7F reads as 0xFFFFFFFF, which is -1 as a 32-bit value, for both the
    // meta and the sysex event; each ends up with no data.
    auto song = read(smf(1, 96, {"00 FF 01 8F FF FF FF 7F  00 F0 8F FF FF FF 7F  00 FF 2F 00"}));
    const midiTrack& t = *song->track(0);
    ASSERT_EQ(t.count(), 2);
    EXPECT_EQ(static_cast<metaEvent*>(t.item(0))->length, -1);
    EXPECT_EQ(static_cast<metaEvent*>(t.item(0))->dataSize(), 0u);
    EXPECT_TRUE(static_cast<sysexEvent*>(t.item(1))->bytes.empty());
    ByteSink written;
    song->write(written);  // written as empty, so that the file reads back
    midiSong again;
    EXPECT_NO_THROW(loadFromMemory(again, written, "again.mid"));
}

TEST(Reader, FormatZeroOfSeveralChunksSplitsIntoTheNewTracks) {
    // Two format-0 chunks give 18 tracks: tracks 0 and 1 hold the chunks, then channel tracks
    // numbered 1 to 16 fill tracks 2 to 17.
    auto song = read(smf(0, 96, {"00 90 3C 64 10 80 3C 40 00 FF 2F 00", "00 91 3E 64 10 81 3E 40 00 FF 2F 00"}));
    ASSERT_EQ(song->trackListCount(), 18);
    EXPECT_EQ(song->track(1)->count(), 1);  // the second chunk keeps its own events
    EXPECT_EQ(song->track(2)->number, 1);
    EXPECT_EQ(song->track(2)->count(), 1);  // channel 1's notes of the first chunk
    EXPECT_EQ(song->track(2)->channels, 0x0001);
    EXPECT_EQ(song->track(17)->number, 16);
}

TEST(Reader, TrackChunkAloneBecomesTheOnlyTrack) {
    midiSong song;
    song.resetFlags = kResetXg;
    // The chunk is loaded without a file header. The reset flag set beforehand has to survive, and
    // the last tick, 16, comes from the note's end.
    const Bytes chunk = test::trackChunk("00 90 3C 64 10 3C 00 00 FF 2F 00");
    loadTrackChunk(song, chunk);
    ASSERT_EQ(song.trackListCount(), 17);  // a new song is format 0, so it is split by channel
    EXPECT_EQ(song.firstTrack, song.track(0));
    EXPECT_EQ(song.track(1)->count(), 1);
    EXPECT_EQ(song.resetFlags, kResetXg);
    EXPECT_EQ(song.lastTick, 16);
}

// Every file of the corpus reads or fails with one of the reader's own messages; the damaged
// ones whose damage sits where a track is needed fail, the others play what they hold.
TEST(Reader, CorpusFilesReadOrFailCleanly) {
    // Maps corpus file names to the message each one has to fail with; every other file has to
    // read.
    const std::map<std::string, std::string> expectedFailures = {
        {"bad-trunc-mid.mid", kMessageBroken},
        {"bad-hdr-only.mid", kMessageNoTrack},
        {"bad-no-eot.mid", kMessageBroken},
    };
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_CORPUS_DIR)) {
        const std::string name = entry.path().filename().string();
        // The manifest is not a MIDI file.
        if (name == "MANIFEST.md") continue;
        ++files;
        midiSong song;
        const auto failure = expectedFailures.find(name);
        try {
            load(song, entry.path().string());
            // Reaching this line for a listed file means its damage went unnoticed.
            EXPECT_EQ(failure, expectedFailures.end()) << name << " read although damaged";
            EXPECT_GT(song.trackListCount(), 0) << name;
            EXPECT_EQ(song.path, entry.path().string());
        } catch (const MidiReadError& e) {
            // An unlisted file that throws stops the test and shows the reader's message.
            ASSERT_NE(failure, expectedFailures.end()) << name << ": " << e.what();
            EXPECT_EQ(e.what(), failure->second) << name;
        }
    }
    // Guards against an empty or wrong corpus folder passing with no files checked.
    EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace qz
