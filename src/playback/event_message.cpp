// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/event_message.h"

#include "playback/midi_output.h"
#include "song/events.h"

namespace qz {

namespace {

// Turns a song event into what sending it amounts to, choosing first by status byte and then by
// the event's dynamic type. Channel messages become packed short messages through shortOf. System
// exclusive becomes one byte vector led by its status byte. A set-tempo meta event becomes a tempo
// value. When the dynamic type does not match the status, the result is the default message of
// kind Nothing, the same as for statuses that are not handled.
EventMessage shortOf(std::uint8_t status, int data1, int data2 = 0) {
    EventMessage m;
    m.kind = EventMessage::Short;
    m.shortMessage = packShortMessage(status, static_cast<std::uint8_t>(data1),
                                      static_cast<std::uint8_t>(data2));
    return m;
}

EventMessage channelMessage(const anyEvent& e) {
    // The mask keeps the message type and drops the channel, e.g. 0x93 and 0x9F both select 0x90.
    switch (e.status & 0xF0) {
        case 0x80:
        case 0x90:
            // Note off and note on are both read as NoteOnEvent; an event of any other type falls
            // through to Nothing.
            if (const auto* note = dynamic_cast<const NoteOnEvent*>(&e)) {
                return shortOf(e.status, note->key, note->velocity);
            }
            break;
        case 0xB0:
            if (const auto* cc = dynamic_cast<const ControlChangeEvent*>(&e)) {
                return shortOf(e.status, cc->controller, cc->value);
            }
            break;
        case 0xC0:
            if (const auto* pc = dynamic_cast<const ProgramChangeEvent*>(&e)) {
                return shortOf(e.status, pc->program);
            }
            break;
        case 0xE0:
            // The 14-bit value is split into two seven-bit bytes, e.g. 8192 (0x2000) gives low
            // 0x00 and high 0x40.
            if (const auto* bend = dynamic_cast<const PitchBendEvent*>(&e)) {
                return shortOf(e.status, bend->bend & 0x7F, (bend->bend >> 7) & 0x7F);
            }
            break;
        default:
            break;
    }
    return {};
}

}  // namespace

EventMessage eventMessage(const anyEvent& e) {
    if (e.status < 0xF0)
        return channelMessage(e);
    if (e.status == 0xF0 || e.status == 0xF7) {
        EventMessage m;
        // A 0xF0 or 0xF7 status on an event that is not a sysexEvent returns kind Nothing with
        // empty bytes.
        if (const auto* sysex = dynamic_cast<const sysexEvent*>(&e)) {
            m.kind = EventMessage::Sysex;
            m.bytes.reserve(sysex->bytes.size() + 1);
            m.bytes.push_back(e.status);
            m.bytes.insert(m.bytes.end(), sysex->bytes.begin(), sysex->bytes.end());
        }
        return m;
    }
    if (e.status == 0xFF) {
        const auto* meta = dynamic_cast<const metaEvent*>(&e);
        // Meta type 0x51 is the standard MIDI set-tempo event; every other meta event sends
        // nothing.
        if (meta == nullptr || meta->metaType != 0x51)
            return {};
        EventMessage m;
        m.kind = EventMessage::Tempo;
        const auto* tempo = dynamic_cast<const TempoEvent*>(meta);
        // A set-tempo meta event that is not a TempoEvent plays at 500000 microseconds per quarter
        // note, which is 120 beats a minute.
        m.tempo = tempo != nullptr ? tempo->tempo() : 500000;
        return m;
    }
    return {};
}

}  // namespace qz
