// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/offline_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "playback/synth_engine.h"
#include "playback_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using test::TestList;

/// A small arranged song: the music box sound, then single notes with rests long enough for each
/// to die away before the next, so that every onset shows in the sound.
void arrangedFixture(TestList& song) {
    song.program(0, 0, 10);
    song.control(0, 0, 91, 0);
    song.control(0, 0, 93, 0);
    const int keys[] = {72, 76, 79, 84, 79, 76};
    for (int i = 0; i < 6; ++i) song.note(i * 1440, 0, keys[i], 110, 120);
}

fs::path tempPath(const std::string& name) {
    // The process id in the name keeps test processes that run at the same time from writing the
    // same file.
    return fs::temp_directory_path() / ("qz-render-" + std::to_string(getpid()) + "-" + name);
}

TEST(Render, OnsetsFallOnTheDueTimesOfTheNotes) {
    TestList song;
    arrangedFixture(song);
    const auto groups = scheduleGroups(song.list, 500000);  // 1440 ticks: 1.5 s
    const fs::path out = tempPath("onsets.wav");
    const RenderResult result =
        renderWav(groups, {findSoundFont(standardSoundFonts()), 44100}, out);
    ASSERT_TRUE(result.ok()) << result.error;
    const test::WavData wav = test::readWav(out);
    fs::remove(out);
    EXPECT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, 44100);
    // Counted in interleaved samples: the frame of the last group's due time, cut down by integer
    // division, plus the decay tail, times two channels. For example, a last group due at
    // 1,000,001 µs gives 44100 frames before the tail.
    const std::int64_t expectedFrames =
        (groups.back().dueMicros * 44100 / 1000000 + kRenderDecaySeconds * 44100) * 2;
    EXPECT_EQ(static_cast<std::int64_t>(wav.samples.size()), expectedFrames);

    std::vector<std::int64_t> noteDue;
    for (const auto& g : groups) {
        for (const anyEvent* e : g.events) {
            if (e->kind() == kNoteOn)
                noteDue.push_back(g.dueMicros);
        }
    }
    const auto onsets = test::findOnsets(wav.samples, 2, 44100, 2, 400, 44100 / 10);
    ASSERT_EQ(onsets.size(), noteDue.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        // Turns a frame index into microseconds: frame 66150 gives 1,500,000 µs, the second note's
        // due time. The 2000 µs tolerance is about 88 frames.
        const std::int64_t onsetMicros = onsets[i] * 1000000 / 44100;
        EXPECT_NEAR(onsetMicros, noteDue[i], 2000) << "note " << i;
    }
}

/// The loudness (RMS of both channels) of a stretch of the rendered sound.
double loudness(const test::WavData& wav, double fromSeconds, double seconds) {
    // Samples are interleaved left and right, so frame n starts at sample 2n: 0.25 s at 44100 Hz
    // is frame 11025, which is sample 22050.
    const auto first = static_cast<std::size_t>(fromSeconds * wav.sampleRate) * 2;
    const auto count = static_cast<std::size_t>(seconds * wav.sampleRate) * 2;
    double sum = 0;
    // The loop stops at the end of the file, but the divisor stays `count`. A stretch that runs
    // past the end is therefore measured as if the missing samples were silent.
    for (std::size_t i = first; i < first + count && i < wav.samples.size(); ++i)
        sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

TEST(Render, ANoteStruckAgainAsItEndsRingsAsTheFirstDid) {
    // "C C": the first note ends where the second begins. Were the first note's note-off sent
    // after the second note-on, it would silence the note just struck.
    TestList song;
    song.program(0, 0, 10);
    song.control(0, 0, 91, 0);
    song.control(0, 0, 93, 0);
    // Each note lasts 480 ticks, or 0.5 s. The checks at 0.25 s and 0.75 s fall in the middle of
    // each note, well clear of the shared boundary at 0.5 s.
    song.note(0, 0, 72, 110, 480);
    song.note(480, 0, 72, 110, 480);
    const auto groups = scheduleGroups(song.list, 500000);  // 480 ticks: 0.5 s
    const fs::path out = tempPath("restrike.wav");
    const RenderResult result = renderWav(groups, {findSoundFont(standardSoundFonts()), 44100}, out);
    ASSERT_TRUE(result.ok()) << result.error;
    const test::WavData wav = test::readWav(out);
    fs::remove(out);
    const double first = loudness(wav, 0.25, 0.05);
    const double second = loudness(wav, 0.75, 0.05);
    ASSERT_GT(first, 100.0) << "the first note is not heard";
    // The ratio of the two levels in decibels must lie within 3 dB of zero. A second note half as
    // loud as the first gives about -6 dB and fails.
    EXPECT_NEAR(20 * std::log10(second / first), 0.0, 3.0) << "first " << first << ", second " << second;
}

TEST(Render, BadInputGivesAnErrorAndLeavesNoFile) {
    TestList song;
    arrangedFixture(song);
    const auto groups = scheduleGroups(song.list, 500000);
    const std::string soundFont = findSoundFont(standardSoundFonts());
    struct Case {
        const char* name;
        RenderOptions options;
        fs::path path;
    };
    // Each case breaks one input on its own: the sample rate, a missing SoundFont path, a file
    // that exists but is not a SoundFont, and an output folder that does not exist.
    const std::vector<Case> cases{
        {"sample rate too low", {soundFont, 4000}, tempPath("rate.wav")},
        {"no SoundFont", {"/nonexistent/GM.sf2", 44100}, tempPath("sf.wav")},
        {"not a SoundFont",
         {std::string(QZ_CORPUS_DIR) + "/MANIFEST.md", 44100},
         tempPath("nsf.wav")},
        {"folder missing", {soundFont, 44100}, tempPath("missing") / "out.wav"},
    };
    for (const Case& c : cases) {
        const RenderResult result = renderWav(groups, c.options, c.path);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(fs::exists(c.path)) << c.name;
        // A sibling path with ".part" appended must not exist either, so a failed render leaves
        // neither the output file nor that partial file behind.
        EXPECT_FALSE(fs::exists(c.path.string() + ".part")) << c.name;
    }
}

}  // namespace
}  // namespace qz
