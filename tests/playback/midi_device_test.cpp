// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/midi_device.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "playback/rtmidi_output.h"
#include "playback/synth_engine.h"
#include "playback/synth_output.h"
#include "playback_support.h"

namespace qz {
namespace {

using test::bytes;
using test::CaptureRig;
using Messages = std::vector<std::vector<std::uint8_t>>;

// Technology codes 1 to 5 each add a word after the name and one blank. Any other code, such as 0,
// 6 or -1, leaves just the name and the blank.
TEST(DeviceList, LineIsTheNameOneBlankAndTheTechnologyWord) {
    const std::vector<std::pair<int, std::string>> cases{
        {1, "Port MIDI Port"},   {2, "Port Synth"}, {3, "Port SQ Synth"}, {4, "Port FM Synth"},
        {5, "Port MIDI Mapper"}, {0, "Port "},      {6, "Port "},         {-1, "Port "}};
    for (const auto& [technology, line] : cases) {
        EXPECT_EQ(deviceListLine({"Port", technology}), line) << technology;
    }
}

/// A backend with fixed ports, to see how the list numbers the ports of several backends.
class FixedBackend : public MidiBackend {
  public:
    explicit FixedBackend(std::vector<MidiPortInfo> ports) : ports_(std::move(ports)) {}
    std::vector<MidiPortInfo> ports() override { return ports_; }
    OpenResult open(int port) override {
        opened.push_back(port);
        return {kMidiPortFailed, nullptr};
    }
    std::vector<int> opened;

  private:
    std::vector<MidiPortInfo> ports_;
};

TEST(DeviceList, NumbersThePortsOfEveryBackendAfterTheDefaultRouting) {
    auto first = std::make_unique<FixedBackend>(std::vector<MidiPortInfo>{{"Synth A", 2}});
    auto second = std::make_unique<FixedBackend>(std::vector<MidiPortInfo>{{"P1", 1}, {"P2", 1}});
    FixedBackend* a = first.get();
    FixedBackend* b = second.get();
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::move(first));
    backends.push_back(std::make_unique<FixedBackend>(std::vector<MidiPortInfo>{}));
    backends.push_back(std::move(second));
    MidiDevice device(std::make_unique<OutputCatalog>(std::move(backends)));

    const DeviceList list = device.FillDeviceList();
    EXPECT_EQ(list.lines,
              (std::vector<std::string>{"Default MIDI output MIDI Mapper", "Synth A Synth",
                                        "P1 MIDI Port", "P2 MIDI Port"}));
    EXPECT_EQ(list.selected, 0);

    // Id n maps to list line n + 1. Id -1 (the default routing) reached a's port 0, like id 0. Ids
    // 1 and 2 reached b's ports 0 and 1, because the empty backend takes no numbers.
    for (int id : {-1, 0, 1, 2}) device.OpenDevice(id);
    EXPECT_EQ(a->opened, (std::vector<int>{0, 0}));
    EXPECT_EQ(b->opened, (std::vector<int>{0, 1}));
    // Id 3 is past the last port, and -2 is below the default routing; both are refused.
    EXPECT_EQ(device.OpenDevice(3).code, kMidiBadDeviceId);
    EXPECT_EQ(device.OpenDevice(-2).code, kMidiBadDeviceId);
}

// The rig opens id 0 in its constructor, and selected is DeviceId() + 1, here 1.
TEST(MidiDevice, FailedOpenReturnsTheTextAndLeavesNoDeviceOpen) {
    CaptureRig rig;
    ASSERT_TRUE(rig.device.isOpen());
    EXPECT_EQ(rig.device.DeviceId(), 0);
    EXPECT_EQ(rig.device.FillDeviceList().selected, 1);

    // The failed open closes the device that was open, yet DeviceId() still reports the previous
    // id 0.
    const DeviceResult failed = rig.device.OpenDevice(7);
    EXPECT_EQ(failed.code, kMidiBadDeviceId);
    EXPECT_EQ(failed.text, midiErrorText(kMidiBadDeviceId));
    EXPECT_FALSE(rig.device.isOpen());
    EXPECT_EQ(rig.device.DeviceId(), 0);
    // The caller decides where the text goes: none is posted anywhere meanwhile.
    EXPECT_TRUE(rig.sink.messages().empty());
    EXPECT_EQ(rig.device.sendShort(0x90), kMidiNotOpen);

    const DeviceResult opened = rig.device.OpenDevice(-1);
    EXPECT_TRUE(opened.ok());
    EXPECT_TRUE(opened.text.empty());
    EXPECT_EQ(rig.device.DeviceId(), -1);
    // Closing twice succeeds both times, and DeviceId() keeps the last opened id after closing.
    EXPECT_TRUE(rig.device.CloseDevice().ok());
    EXPECT_TRUE(rig.device.CloseDevice().ok());
    EXPECT_EQ(rig.device.DeviceId(), -1);
}

// For channel 5 and program 10, the high bank message comes first, then the low bank, then the
// program change. A bank given as -1 is simply left out, and the call returns 0.
TEST(MidiDevice, SelectBankProgramLeavesOutTheBanksGivenAsMinusOne) {
    struct Case {
        int bankHigh;
        int bankLow;
        Messages expected;
    };
    const std::vector<Case> cases{
        {0, 0, {bytes("B5 00 00"), bytes("B5 20 00"), bytes("C5 0A")}},
        {-1, 3, {bytes("B5 20 03"), bytes("C5 0A")}},
        {2, -1, {bytes("B5 00 02"), bytes("C5 0A")}},
        {-1, -1, {bytes("C5 0A")}},
    };
    for (const Case& c : cases) {
        CaptureRig rig;
        EXPECT_EQ(rig.device.SelectBankProgram(5, c.bankHigh, c.bankLow, 10), 0);
        EXPECT_EQ(rig.sentBytes(), c.expected) << c.bankHigh << " " << c.bankLow;
    }
    CaptureRig rig;
    // The channel goes into the low four bits of the status byte: 0x90 | 9 gives 99, with key 36
    // as 24 and velocity 100 as 64 in hex.
    EXPECT_EQ(rig.device.NoteOn(9, 36, 100), 0);
    EXPECT_EQ(rig.sentBytes(), Messages{bytes("99 24 64")});
}

// Every known code, and the unknown 12345, must give non-empty text of at most 255 characters.
TEST(MidiErrorText, EveryCodeHasAShortText) {
    for (int code : std::initializer_list<int>{
             kMidiOk, kMidiBadDeviceId, kMidiNotOpen, kMidiNoSoundFont, kMidiNoAudioOutput,
             kMidiSynthFailed, kMidiPortFailed, kMidiSendFailed, 12345}) {
        const std::string text = midiErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_LE(text.size(), 255u);
    }
    EXPECT_NE(midiErrorText(kMidiNoSoundFont).find("fluid-soundfont-gm"), std::string::npos);
}

// Neither path exists, yet the synth still lists its one port. Only open reports kMidiNoSoundFont.
TEST(BuiltInSynth, WithoutSoundFontOpenFailsAtOnceWithItsText) {
    SynthConfig config;
    config.soundFonts = {"/nonexistent/GM.sf2", std::string(QZ_FIXTURE_DIR) + "/no-such.sf2"};
    SynthBackend synth(config);
    EXPECT_EQ(synth.ports().size(), 1u);
    EXPECT_EQ(synth.open(0).code, kMidiNoSoundFont);
}

// The second check needs a sound font installed in one of the standard places on the test machine.
TEST(BuiltInSynth, NotASoundFontIsNotTaken) {
    // A readable file that is no SoundFont is passed over like a missing one.
    EXPECT_EQ(findSoundFont({std::string(QZ_CORPUS_DIR) + "/MANIFEST.md"}), "");
    EXPECT_NE(findSoundFont(standardSoundFonts()), "");
}

// Only the pulseaudio driver is allowed, pointed at a socket path that does not exist. The failure
// comes back through MidiDevice with the code's own text, and no device is left open.
TEST(BuiltInSynth, WithoutAudioOutputOpenFailsWithItsText) {
    SynthConfig config = defaultSynthConfig();
    config.audioDrivers = {"pulseaudio"};
    config.pulseServer = "unix:/nonexistent/pulse/native";
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::make_unique<SynthBackend>(config));
    MidiDevice device(std::make_unique<OutputCatalog>(std::move(backends)));
    const DeviceResult failed = device.OpenDevice(0);
    EXPECT_EQ(failed.code, kMidiNoAudioOutput);
    EXPECT_EQ(failed.text, midiErrorText(kMidiNoAudioOutput));
    EXPECT_FALSE(device.isOpen());
}

TEST(RtMidiPorts, AbsentAlsaSequencerListsNoPortsAndRefusesOpen) {
    // The test only means something without a sequencer device, so it is skipped where one exists.
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    RtMidiBackend alsa(RtMidiSystem::Alsa);
    EXPECT_TRUE(alsa.ports().empty());
    EXPECT_EQ(alsa.open(0).code, kMidiPortFailed);
}

}  // namespace
}  // namespace qz
