// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/song_render.h"

#include "arrange/setup_sequence.h"
#include "arrange/track_roles.h"
#include "song/smf_reader.h"

namespace qz {

namespace {

// The play flow lets the reset settle for 100 ms, as the render does.
constexpr std::int64_t kResetSettleMicros = 100'000;
// The play flow sends every set-up pass at once, whatever tempo the spring left behind.
constexpr std::int32_t kSetupTempo = 0;

void append(std::vector<TimedGroup>& all, std::vector<TimedGroup> more) {
    all.insert(all.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

}  // namespace

SongRender::SongRender(const std::string& midiPath, const ArrangementOptions& options,
                       const RenderOptions& render,
                       const std::optional<PaperStripBox>& paperStrip,
                       const std::optional<CylinderBox>& cylinder) {
    load(song_, midiPath);
    if (paperStrip)
        checkCanLayOut(song_);
    if (cylinder)
        checkCanPin(song_);
    const SongRoles roles = applyRoleChoices(song_, classifyTracks(song_), options.roleChoices);

    groups_.push_back(TimedGroup{0, {&song_.gmSystemOn}});
    buildSetup(setup_.list, roles.channelRoles, options.size);
    append(groups_, scheduleGroups(setup_.list, kSetupTempo, kResetSettleMicros));

    midiTrack& playList = playList_.list();
    arrange(song_, playList, paperStrip ? stripArrangement(options) : options);
    if (paperStrip)
        replaceWithStripNotes(playList, roles, *paperStrip);
    else if (cylinder)
        replaceWithCylinderNotes(song_, playList, roles, options, *cylinder);
    silent_ = playList.events.empty();
    // The play flow starts the arrangement as soon as the set-up pass has gone out.
    append(groups_,
           scheduleGroups(playList, tempoAtSpeed(baseTempo(song_, roles), options.speedPercent),
                          groups_.back().dueMicros));
    wav_.emplace(groups_, render);
}

}  // namespace qz
