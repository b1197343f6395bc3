// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the reader, then describes, writes and re-reads what it accepted.

#include <cstddef>
#include <cstdint>
#include <span>

#include "song/smf_reader.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::midiSong song;
    qz::EventLog log;
    song.log = &log;
    try {
        qz::loadFromMemory(song, std::span(data, size), "fuzz.mid");
    } catch (const qz::MidiReadError&) {
        return 0;
    }
    for (const auto& t : song.tracks) {
        for (const qz::anyEvent* e : t->events) (void)(qz::TimeStampText(*e) + e->Describe());
    }
    qz::ByteSink written;
    song.write(written);
    qz::midiSong again;
    qz::loadFromMemory(again, written, "again.mid");
    return 0;
}
