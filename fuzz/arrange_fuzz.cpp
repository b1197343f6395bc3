// SPDX-License-Identifier: GPL-3.0-or-later
// Arranges whatever the reader accepts, at two sizes in turn, and checks that the second
// arrangement equals a single arrangement of a freshly read song (Play after Play is repeatable).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/arrangement_export.h"
#include "arrange/track_roles.h"
#include "song/smf_reader.h"

namespace {

using NoteRow = std::tuple<std::int32_t, int, int, int, std::int32_t, std::int32_t>;

// Treats every event of the list as a NoteOnEvent and flattens it to a tuple, so that two lists
// compare field by field with ==.
std::vector<NoteRow> rows(const qz::midiTrack& list) {
    std::vector<NoteRow> out;
    for (const qz::anyEvent* e : list.events) {
        const auto* n = static_cast<const qz::NoteOnEvent*>(e);
        out.emplace_back(n->tick, n->status, n->key, n->velocity, n->duration, n->sourceTrack);
    }
    return out;
}

qz::ArrangementOptions optionsFor(int size, bool reduce) {
    qz::ArrangementOptions options;
    options.selectSize(size);
    options.reduceTrack = reduce;
    return options;
}

}  // namespace

// The control byte 0x8B (139) gives first size 139 % 6 = 1, second size (139 / 6) % 6 = 23 % 6 =
// 5, and reduce on, since its top bit is set; the rest of the input is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int first = data[0] % 6;
    const int second = (data[0] / 6) % 6;
    const bool reduce = (data[0] & 0x80) != 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);

    qz::midiSong song;
    try {
        // Only inputs the reader rejects with MidiReadError are skipped.
        qz::loadFromMemory(song, file, "fuzz.mid");
    } catch (const qz::MidiReadError&) {
        return 0;
    }
    const qz::SongRoles roles = qz::classifyTracks(song);
    qz::PlayListOwner playList(song);
    qz::arrange(song, playList.list(), optionsFor(first, reduce));
    playList.list().releaseOwnedEvents();
    qz::arrange(song, playList.list(), optionsFor(second, reduce));

    qz::midiSong fresh;
    // Not guarded, because the same bytes were just accepted.
    qz::loadFromMemory(fresh, file, "fuzz.mid");
    // Its result is unused, but the fresh song goes through the same steps as the first.
    std::ignore = qz::classifyTracks(fresh);
    qz::PlayListOwner freshList(fresh);
    qz::arrange(fresh, freshList.list(), optionsFor(second, reduce));
    // Any difference aborts, which the fuzzer reports as a crash.
    if (rows(playList.list()) != rows(freshList.list())) std::abort();

    playList.list().releaseOwnedEvents();
    std::ignore = qz::exportArrangement(song, playList.list(), roles, optionsFor(second, reduce));
    return 0;
}
