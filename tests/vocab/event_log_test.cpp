// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/event_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "song/events.h"
#include "song/smf_reader.h"
#include "song/song.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using TimePoint = std::chrono::system_clock::time_point;

/// 12 May 2000 at the given local time. The tests run in the C library's default "C" locale,
/// whose short date is mm/dd/yy and long time hh:mm:ss.
TimePoint localTime(int hour, int minute, int second) {
    // Fields are zeroed first so none is left indeterminate. tm_year counts from 1900, so 100 is
    // 2000, and tm_mon counts from 0, so 4 is May.
    std::tm t{};
    t.tm_year = 100;
    t.tm_mon = 4;
    t.tm_mday = 12;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A value of -1 lets mktime decide whether daylight saving applies, so the instant shows the
    // requested wall-clock time in the local zone.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

EventLog logAt(TimePoint when) {
    // The clock callable always returns the same instant, so every stamp the log writes can be
    // known in advance.
    return EventLog([when] { return when; });
}

TEST(LogDateTimeText, DateAndTimeExceptAtExactlyMidnight) {
    EXPECT_EQ(logDateTimeText(localTime(13, 45, 10)), "05/12/00 13:45:10");
    // At exactly midnight only the date is printed.
    EXPECT_EQ(logDateTimeText(localTime(0, 0, 0)), "05/12/00");
    // One millisecond past midnight brings the time back even though it prints as 00:00:00. The
    // midnight case is therefore decided on the full time point, not on the printed seconds.
    EXPECT_EQ(logDateTimeText(localTime(0, 0, 0) + 1ms), "05/12/00 00:00:00");
    EXPECT_EQ(logDateTimeText(localTime(0, 0, 1)), "05/12/00 00:00:01");
    EXPECT_EQ(logDateTimeText(localTime(23, 59, 59)), "05/12/00 23:59:59");
}

TEST(EventLog, LinesJoinStampAndMessageWithAColonAndKeepTheMessageApart) {
    EventLog log = logAt(localTime(13, 45, 10));
    log.AddLine("first");
    log.AddLine("");
    log.AddLine("third: with a colon");
    // The stamp and the message are joined by a single colon, even for an empty message. Colons
    // inside the message are kept as they are.
    EXPECT_THAT(log.lines(), ElementsAre("05/12/00 13:45:10:first", "05/12/00 13:45:10:",
                                         "05/12/00 13:45:10:third: with a colon"));
    // messages() gives back each text without its stamp, in the order it was added.
    EXPECT_THAT(log.messages(), ElementsAre("first", "", "third: with a colon"));
}

TEST(EventLog, ClearLogRemovesEveryLineAndLoggingGoesOnAfterwards) {
    EventLog log = logAt(localTime(0, 0, 0));
    log.AddLine("old");
    log.AddLine("older");
    log.ClearLog();
    EXPECT_TRUE(log.lines().empty());
    log.AddLine("new");
    // The clock is set to midnight, so the stamp is the bare date, followed by the colon.
    EXPECT_THAT(log.lines(), ElementsAre("05/12/00:new"));
}

TEST(EventLog, ANoteWithoutNoteOffIsLoggedBeforeTheLogIsShown) {
    EventLog log = logAt(localTime(13, 45, 10));
    std::vector<std::size_t> linesWhenShown;
    // The callback records how many lines exist when it runs. A recorded count of 1 proves the
    // line was added before the log was shown.
    log.setShowLog([&] { linesWhenShown.push_back(log.lines().size()); });
    NoteOnEvent note(0, 0);
    note.key = 60;
    note.velocity = 100;
    note.duration = 480;
    note.measure = 2;
    note.beat = 1;
    log.noteOffNotFound(note);
    EXPECT_THAT(log.lines(),
                ElementsAre("05/12/00 13:45:10:NOTE OFF NOT Found. Duration adjusted.003:02:000 "
                            "Chn = 01 Note ON:Key 060[ C 4] Vel = 100 Dur = 0480"));
    EXPECT_THAT(linesWhenShown, ElementsAre(1u));
}

TEST(EventLog, WorksWithoutAnOwnerToShowIt) {
    EventLog log;
    // No show callback is set, and the call must still log. A default note is all zeros, so it
    // prints as 001:01:000, channel 01, and, with velocity 0, as Note OFF(Vel = 0).
    log.noteOffNotFound(NoteOnEvent(0, 0));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.messages()[0],
              "NOTE OFF NOT Found. Duration adjusted.001:01:000 Chn = 01 Note OFF(Vel = 0):Key "
              "000[ C-1]");
}

// Reading a file reports every note without note-off in the order the pairing meets them, each
// with its musical position in the file's own meter.
TEST(EventLog, ReadingASongLogsItsUnpairedNotesInOrder) {
    // Division 480 and 3/8 time: beats of 240 ticks, measures of 720. Two notes start at ticks
    // 970 and 980 and never end; the track ends at tick 1000.
    const std::vector<std::uint8_t> file = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,    0x01, 0xE0, 'M',
        'T',  'r',  'k',  0,    0,    0,    22,   0x00, 0xFF, 0x58, 0x04, 0x03, 0x03, 0x18, 0x08,
        0x87, 0x4A, 0x90, 0x3C, 0x64, 0x0A, 0x91, 0x3E, 0x50, 0x14, 0xFF, 0x2F, 0x00,
    };
    EventLog log = logAt(localTime(13, 45, 10));
    int shown = 0;
    log.setShowLog([&] { ++shown; });
    midiSong song;
    // The loader reports unpaired notes through this pointer.
    song.log = &log;
    loadFromMemory(song, file, "unpaired.mid");
    // Tick 970 is one 720-tick measure plus 250 ticks, which is one 240-tick beat plus 10, so it
    // prints 002:02:010. The duration runs up to the track end: 1000 - 970 = 30. The second note,
    // at tick 980, gives 002:02:020 and 20.
    EXPECT_THAT(log.messages(), ElementsAre("NOTE OFF NOT Found. Duration adjusted.002:02:010 "
                                            "Chn = 01 Note ON:Key 060[ C 4] Vel = 100 Dur = 0030",
                                            "NOTE OFF NOT Found. Duration adjusted.002:02:020 "
                                            "Chn = 02 Note ON:Key 062[ D 4] Vel = 080 Dur = 0020"));
    // The log is shown once for each unpaired note.
    EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace qz
