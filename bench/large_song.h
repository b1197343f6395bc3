// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A large Standard MIDI File of the shape that a long orchestral sequence has: a conductor track
// with tempo changes, markers and signatures, and fifteen instrument tracks of notes, controllers
// and pitch bends, written with running status as sequencers write them. By default it holds
// 989,048 events in 16 tracks and 3.1 MB, the size of the file that users measured the player
// against; `make_large_song` writes it to disk for whole-process measurements.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qz::bench {

using SongBytes = std::vector<std::uint8_t>;

inline constexpr std::int64_t kLargeSongEvents = 989'048;

namespace large_song {

struct Message {
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;  // status byte first
};

inline void appendVarLen(SongBytes& out, std::uint32_t v) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

inline void appendBigEndian(SongBytes& out, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// A track chunk of the messages in tick order (the order within a tick kept), channel messages
/// with running status, ended by an end-of-track event.
inline SongBytes chunk(std::vector<Message> messages) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message& a, const Message& b) { return a.tick < b.tick; });
    SongBytes events;
    std::uint32_t last = 0;
    std::uint8_t running = 0;
    for (const Message& m : messages) {
        appendVarLen(events, m.tick - last);
        last = m.tick;
        const std::uint8_t status = m.bytes.front();
        const bool channelMessage = status < 0xF0;
        if (!channelMessage || status != running)
            events.push_back(status);
        running = channelMessage ? status : 0;
        events.insert(events.end(), m.bytes.begin() + 1, m.bytes.end());
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    SongBytes out{'M', 'T', 'r', 'k'};
    appendBigEndian(out, static_cast<std::uint32_t>(events.size()), 4);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

inline Message meta(std::uint32_t tick, std::uint8_t type, std::vector<std::uint8_t> data) {
    Message m{tick, {0xFF, type, static_cast<std::uint8_t>(data.size())}};
    m.bytes.insert(m.bytes.end(), data.begin(), data.end());
    return m;
}

inline std::vector<std::uint8_t> textBytes(const char* text) {
    std::vector<std::uint8_t> out;
    for (const char* c = text; *c != 0; ++c) out.push_back(static_cast<std::uint8_t>(*c));
    return out;
}

constexpr std::uint32_t kStep = 24;  // a sixteenth note at 96 ticks per quarter
constexpr int kDivision = 96;

/// The conductor: names, signatures, a tempo change every two measures and a marker every eight,
/// up to `endTick`. Returns its messages.
inline std::vector<Message> conductor(std::uint32_t endTick) {
    std::vector<Message> m{meta(0, 0x03, textBytes("Large song")),
                           meta(0, 0x02, textBytes("(c) Qazmir benchmark")),
                           meta(0, 0x58, {4, 2, 24, 8}), meta(0, 0x59, {0, 0})};
    const std::uint32_t measure = 16 * kStep;
    for (std::uint32_t t = 0, n = 0; t < endTick; t += 2 * measure, ++n) {
        const std::uint32_t tempo = 500000 + (n % 9) * 12000;
        m.push_back(
            meta(t, 0x51,
                 {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                  static_cast<std::uint8_t>(tempo)}));
        if (n % 4 == 0)
            m.push_back(meta(t, 0x06, textBytes("Section")));
    }
    return m;
}

/// An instrument on `channel` that plays one note a step on average (sixteenths, chords of four on
/// the beat, or drums), with an expression change every sixteen notes and, on every second
/// channel, a pitch-bend sweep on every thirty-second note. Stops at `budget` messages exactly.
inline std::vector<Message> instrument(int channel, std::int64_t budget) {
    const auto ch = static_cast<std::uint8_t>(channel);
    const auto on = static_cast<std::uint8_t>(0x90 | ch);
    // A quarter of the instruments end notes with note-off messages, the rest with note-ons of
    // velocity 0, which keep the running status.
    const bool noteOffMessages = channel % 4 == 1;
    const auto off = static_cast<std::uint8_t>(noteOffMessages ? 0x80 | ch : on);
    const auto cc = static_cast<std::uint8_t>(0xB0 | ch);
    const auto bend = static_cast<std::uint8_t>(0xE0 | ch);
    const char* names[] = {"Flute",    "Oboe",  "Clarinet", "Bassoon", "Horn",     "Trumpet",
                           "Trombone", "Tuba",  "Timpani",  "Drums",   "Violin I", "Violin II",
                           "Viola",    "Cello", "Bass",     "Harp"};
    std::vector<Message> m{
        meta(0, 0x03, textBytes(names[channel])),
        {0, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(channel * 5)}},
        {0, {cc, 7, 100}},
        {0, {cc, 10, static_cast<std::uint8_t>(channel * 8)}}};
    auto full = [&] { return static_cast<std::int64_t>(m.size()) >= budget; };
    const int style = channel == 9 ? 2 : channel % 3;  // 0 sixteenths, 1 chords, 2 drums
    std::int64_t note = 0;
    for (std::uint32_t step = 0; !full(); ++step) {
        const std::uint32_t tick = step * kStep;
        std::vector<int> keys;
        std::uint32_t length = kStep - 4;
        if (style == 0) {
            keys = {48 + channel + static_cast<int>((step * 5) % 24)};
        } else if (style == 1) {
            if (step % 4 != 0)
                continue;
            const int root = 40 + channel + static_cast<int>((step / 4 * 7) % 12);
            keys = {root, root + 4, root + 7, root + 12};
            length = 4 * kStep - 6;
        } else {
            keys = {step % 2 == 0 ? 36 : 42};
            length = 6;
        }
        for (const int key : keys) {
            if (static_cast<std::int64_t>(m.size()) + 2 > budget)
                break;
            const auto k = static_cast<std::uint8_t>(key);
            m.push_back({tick, {on, k, static_cast<std::uint8_t>(64 + (note * 11) % 60)}});
            m.push_back(
                {tick + length, {off, k, noteOffMessages ? std::uint8_t{64} : std::uint8_t{0}}});
            ++note;
            if (note % 16 == 0 && !full())
                m.push_back({tick, {cc, 11, static_cast<std::uint8_t>(80 + note % 40)}});
            if (channel % 2 == 0 && style != 2 && note % 32 == 0) {
                for (std::uint32_t b = 1; b <= 4 && !full(); ++b) {
                    const std::uint32_t value = b == 4 ? 8192 : 8192 + b * 700;
                    m.push_back({tick + b * (length / 5),
                                 {bend, static_cast<std::uint8_t>(value & 0x7F),
                                  static_cast<std::uint8_t>(value >> 7)}});
                }
            }
        }
        // A lone slot left over is filled with a controller, so the count comes out exact.
        if (static_cast<std::int64_t>(m.size()) + 1 == budget)
            m.push_back({tick, {cc, 11, 100}});
    }
    return m;
}

}  // namespace large_song

/// The whole file: a conductor and fifteen instruments, `events` events in all (end-of-track
/// events not counted).
inline SongBytes largeSong(std::int64_t events = kLargeSongEvents) {
    using namespace large_song;
    constexpr int kInstruments = 15;
    // The conductor runs about as long as the instruments, which play about two events a step.
    const auto estimatedEnd = static_cast<std::uint32_t>(events / kInstruments / 2 * kStep);
    std::vector<Message> conductorMessages = conductor(estimatedEnd);
    const std::int64_t rest = events - static_cast<std::int64_t>(conductorMessages.size());
    SongBytes file{'M', 'T', 'h', 'd'};
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, 1 + kInstruments, 2);
    appendBigEndian(file, kDivision, 2);
    const SongBytes first = chunk(std::move(conductorMessages));
    file.insert(file.end(), first.begin(), first.end());
    for (int i = 0; i < kInstruments; ++i) {
        const std::int64_t budget = rest / kInstruments + (i < rest % kInstruments ? 1 : 0);
        const SongBytes track = chunk(instrument(i, budget));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

}  // namespace qz::bench
