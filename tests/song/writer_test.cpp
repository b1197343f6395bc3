// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "song/atomic_file.h"
#include "song/smf_reader.h"
#include "song/smf_writer.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using test::Bytes;
using test::bytes;
using test::smf;

// Reads the given bytes as a song, writes it back and returns what was written. A negative
// resetFlags keeps the flags found while loading. Any value of zero or more replaces them before
// writing, as kResetGs | kResetXg does in the cases below.
Bytes rewrite(const Bytes& file, int resetFlags = -1) {
    midiSong song;
    loadFromMemory(song, file, "in.mid");
    if (resetFlags >= 0) song.resetFlags = resetFlags;
    ByteSink out;
    song.write(out);
    return out;
}

// Each case is a file read and written again; the expected bytes are the whole written file.
TEST(Writer, WrittenBytes) {
    // One round trip: the name is printed on failure, in is the file read, resetFlags goes to
    // rewrite, and out is the whole file expected back.
    struct Case {
        const char* name;
        Bytes in;
        int resetFlags;
        Bytes out;
    };
    const Case cases[] = {
        {"GM system-on comes back first in the first chunk",
         smf(1, 96, {"00 90 3C 64 10 3C 00 00 F0 05 7E 7F 09 01 F7 00 FF 2F 00"}), -1,
         smf(1, 96, {"00 F0 05 7E 7F 09 01 F7 00 90 3C 64 10 3C 00 00 FF 2F 00"})},
        {"GS wins over XG",
         smf(1, 96, {"00 FF 2F 00"}), kResetGs | kResetXg,
         smf(1, 96, {"00 F0 0A 41 10 42 12 40 00 7F 00 41 F7 00 FF 2F 00"})},
        {"XG alone",
         smf(1, 96, {"00 FF 2F 00"}), kResetXg,
         smf(1, 96, {"00 F0 08 43 10 4C 00 00 7E 00 F7 00 FF 2F 00"})},
        {"running status, broken by a meta event",
         smf(1, 96, {"00 B0 07 64 00 0A 40 00 FF 01 01 41 00 B0 5B 28 00 FF 2F 00"}), -1,
         smf(1, 96, {"00 B0 07 64 00 0A 40 00 FF 01 01 41 00 B0 5B 28 00 FF 2F 00"})},
        {"a damaged key byte with its top bit set keeps its status so that it reads back",
         smf(1, 96, {"00 90 3C 64 10 3C 00 00 90 99 64 10 80 99 00 00 FF 2F 00"}), -1,
         smf(1, 96, {"00 90 3C 64 10 90 99 64 00 3C 00 10 90 99 00 00 FF 2F 00"})},
        {"a note of no duration keeps its note-off at the same tick",
         smf(1, 96, {"00 90 3C 64 00 80 3C 40 00 FF 2F 00"}), -1,
         smf(1, 96, {"00 90 3C 64 00 3C 00 00 FF 2F 00"})},
        {"the end of track follows the last event, not the silence after it",
         smf(1, 96, {"00 C0 05 83 60 FF 2F 00"}), -1,
         smf(1, 96, {"00 C0 05 00 FF 2F 00"})},
        {"format 0 merges the split tracks with the first name only",
         smf(0, 96, {"00 FF 03 01 41 00 C1 05 00 90 3C 64 10 91 3E 64 10 80 3C 00 00 81 3E 00 00 FF 2F 00"}), -1,
         smf(0, 96, {"00 FF 03 01 41 00 C1 05 00 90 3C 64 10 91 3E 64 10 90 3C 00 00 91 3E 00 00 FF 2F 00"})},
    };
    // Both sides go through test::hex, so a failing case prints the two files in the same form.
    for (const Case& c : cases) EXPECT_EQ(test::hex(rewrite(c.in, c.resetFlags)), test::hex(c.out)) << c.name;
}

// A second track name is added at tick 0 to track 1 of a format 0 song. The output equals the
// input file, so only the first name reaches the single chunk.
TEST(Writer, FormatZeroDropsLaterTrackNames) {
    midiSong song;
    loadFromMemory(song, smf(0, 96, {"00 FF 03 01 41 00 90 3C 64 10 3C 00 00 FF 2F 00"}), "in.mid");
    auto* name = new trackNameEvent(0);
    name->setText("B");
    song.track(1)->insertEvent(name, true, false);
    ByteSink out;
    song.write(out);
    EXPECT_EQ(out, smf(0, 96, {"00 FF 03 01 41 00 90 3C 64 10 3C 00 00 FF 2F 00"}));
}

// A note-on at tick 0 and its note-off at delta 0x10 load as one note. After writing, that note is
// the single event counted, and it carries a duration of 16.
TEST(Writer, WritingLeavesTracksResolvedWithNothingToRollBack) {
    midiSong song;
    loadFromMemory(song, smf(1, 96, {"00 90 3C 64 10 80 3C 40 00 FF 2F 00"}), "in.mid");
    midiTrack& t = *song.track(0);
    // A journal entry and a removed event are planted so the test can show that writing empties
    // both lists.
    t.journal.push_back("@,QZnt");
    t.removedEvents.push_back(new NoteOnEvent(0, 0));
    ByteSink out;
    song.write(out);
    EXPECT_TRUE(t.resolved);
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(static_cast<NoteOnEvent*>(t.item(0))->duration, 16);
    EXPECT_TRUE(t.journal.empty());
    EXPECT_TRUE(t.removedEvents.empty());
}

// A flat snapshot of one event, used to compare a song before and after a round trip. Events that
// are not note-ons keep -1 for key, velocity and duration.
struct NoteView {
    std::int32_t tick;
    int status, key, velocity;
    std::int32_t duration;
    bool overlapsSameKey = false;  // its duration may come back paired differently
    // Tick, status, key and velocity must always match. Duration may differ only when the note
    // this is called on is flagged as overlapping, and the corpus test calls it on the note from
    // before writing.
    bool sameEvent(const NoteView& o) const {
        return tick == o.tick && status == o.status && key == o.key && velocity == o.velocity &&
               (duration == o.duration || overlapsSameKey);
    }
};

/// Marks the notes that overlap another note of their channel and key.
void markOverlaps(std::vector<NoteView>& list) {
    // Notes are grouped per channel and key: slot = channel * 128 + key, so channel 2, key 60 is
    // slot 316. Events with key -1 are left out.
    std::map<int, std::vector<NoteView*>> byKey;
    for (auto& v : list) {
        if (v.key >= 0) byKey[(v.status & 0x0F) * 128 + v.key].push_back(&v);
    }
    for (auto& [slot, notes] : byKey) {
        // reach is the furthest end tick seen so far in this slot, and reacher is the note that
        // ends there. It is 64-bit so that tick + duration cannot overflow a 32-bit value.
        std::int64_t reach = -1;
        NoteView* reacher = nullptr;
        for (NoteView* n : notes) {
            // The comparison is <=, so touching counts as overlapping. A note at tick 0 lasting 16
            // and a note at tick 16 are both flagged.
            if (n->tick <= reach) {
                n->overlapsSameKey = true;
                reacher->overlapsSameKey = true;
            }
            // reach only moves forward, so a short note inside a long one leaves the long note as
            // reacher for the notes that follow.
            if (std::int64_t{n->tick} + n->duration > reach) {
                reach = std::int64_t{n->tick} + n->duration;
                reacher = n;
            }
        }
    }
}

// Builds one NoteView list per track, in each track's event order, and flags same-key overlaps
// within each track.
std::vector<std::vector<NoteView>> eventsOf(const midiSong& song) {
    std::vector<std::vector<NoteView>> tracks;
    for (const auto& t : song.tracks) {
        auto& list = tracks.emplace_back();
        for (const anyEvent* e : t->events) {
            NoteView v{e->tick, e->status, -1, -1, -1};
            if (e->kind() == kNoteOn) {
                const auto* n = static_cast<const NoteOnEvent*>(e);
                v = {e->tick, e->status, n->key, n->velocity, n->duration};
            }
            list.push_back(v);
        }
        markOverlaps(list);
    }
    return tracks;
}

// Writing and reading again gives back the same song, for every readable file of the corpus.
TEST(Writer, CorpusRoundTrip) {
    // Counts only the files that were loaded, written and read back. Files that are skipped do not
    // count.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_CORPUS_DIR)) {
        // .md files are skipped, and so is any file whose load throws MidiReadError.
        if (entry.path().extension() == ".md") continue;
        midiSong original;
        try {
            load(original, entry.path().string());
        } catch (const MidiReadError&) {
            continue;
        }
        // A format 0 file of several chunks is merged into the one chunk its format allows.
        if (original.format == 0 && original.trackCount > 1) continue;
        const auto before = eventsOf(original);
        ByteSink bytes;
        original.write(bytes);
        midiSong again;
        loadFromMemory(again, bytes, "again.mid");
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(again.format, original.format) << name;
        EXPECT_EQ(again.division, original.division) << name;
        EXPECT_EQ(again.resetFlags, original.resetFlags) << name;
        const auto after = eventsOf(again);
        // ASSERT ends the test on a size mismatch, because the loops below index both lists by the
        // same position.
        ASSERT_EQ(after.size(), before.size()) << name;
        for (std::size_t t = 0; t < after.size(); ++t) {
            ASSERT_EQ(after[t].size(), before[t].size()) << name << " track " << t;
            for (std::size_t i = 0; i < after[t].size(); ++i) {
                const NoteView& a = after[t][i];
                const NoteView& b = before[t][i];
                EXPECT_TRUE(b.sameEvent(a)) << name << " track " << t << " event " << i << ": tick " << a.tick << "/" << b.tick
                                    << " key " << a.key << "/" << b.key << " dur " << a.duration << "/" << b.duration;
            }
        }
    }
    // At least 31 files must make the round trip, so a corpus that mostly fails to load cannot
    // pass unnoticed.
    EXPECT_GT(files, 30);
}

// A write replaces the file each time. Writing into a missing folder throws FileWriteError, and so
// does writing into a folder without write permission. After the failures the old 2-byte file is
// still there and is the folder's only entry.
TEST(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    const test::TempFolder temp;
    const std::filesystem::path folder = temp.folder("out");
    const auto target = (folder / "song.mid").string();
    writeFileAtomically(target, bytes("01 02 03"));
    EXPECT_EQ(std::filesystem::file_size(target), 3u);
    writeFileAtomically(target, bytes("04 05"));
    EXPECT_EQ(std::filesystem::file_size(target), 2u);
    EXPECT_THROW(writeFileAtomically((folder / "missing" / "x.mid").string(), bytes("01")), FileWriteError);
    // A process running as root ignores permission bits, so the read-only case is checked only for
    // other users.
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_THROW(writeFileAtomically(target, bytes("09")), FileWriteError);
        // Write access is given back to the folder once the failure has been seen.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(std::filesystem::file_size(target), 2u);
    // Exactly one entry means only song.mid remains, with no temporary file left behind by any of
    // the failed writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST(AtomicFile, NamesUpToTheLongestAFolderTakesAreWritten) {
    const test::TempFolder folder;
    for (const std::size_t length : {249u, 250u, 254u, 255u}) {
        // The name is length - 4 copies of 'n' plus ".mid", so its total size is exactly length.
        // For example, 255 gives 251 n's and the extension.
        const std::string name = std::string(length - 4, 'n') + ".mid";
        const std::string target = folder.path() + name;
        writeFileAtomically(target, bytes("01 02"));
        writeFileAtomically(target, bytes("03 04 05"));  // and replaced
        EXPECT_EQ(std::filesystem::file_size(target), 3u) << length;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << length;
        // Removing the file lets the next length's check for exactly one entry hold.
        std::filesystem::remove(target);
    }
}

}  // namespace
}  // namespace qz
