#include "app/song_render.h"

#include <vector>

#include "arrange/arrangement.h"
#include "arrange/track_roles.h"
#include "song/smf_reader.h"

namespace qz {

namespace {

// The play flow lets the reset settle for 100 ms and notices the end of the set-up pass within
// 50 ms; the render leaves the same gaps.
constexpr std::int64_t kResetSettleMicros = 100'000;
constexpr std::int64_t kSetupPollMicros = 50'000;
// A fresh player's sequencer has no tempo before Play sets the base tempo, so it sends the whole
// set-up pass at once.
constexpr std::int32_t kSetupTempo = 0;

void append(std::vector<TimedGroup>& all, std::vector<TimedGroup> more) {
    all.insert(all.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

}  // namespace

RenderResult renderSong(const std::string& midiPath, const ArrangementOptions& options,
                        const RenderOptions& render, const std::string& wavPath) {
    midiSong song;
    load(song, midiPath);
    const SongRoles roles = classifyTracks(song);

    std::vector<TimedGroup> groups;
    groups.push_back(TimedGroup{0, {&song.gmSystemOn}});

    midiTrack setup(&song, 0);
    buildSetup(setup, roles.channelRoles, options.size);
    append(groups, scheduleGroups(setup, kSetupTempo, kResetSettleMicros));

    PlayListOwner playList(song);
    arrange(song, playList.list(), options);
    append(groups, scheduleGroups(playList.list(), baseTempo(song, roles),
                                  groups.back().dueMicros + kSetupPollMicros));

    RenderResult result = renderWav(groups, render, wavPath);
    setup.deleteAllEvents();
    return result;
}

}  // namespace qz
