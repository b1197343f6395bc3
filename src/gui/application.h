// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop player as a whole: the playback engine that outlives every window, and the windows,
// created in their fixed order at start-up.
//
// Errors in the window layer: every error a user must know is shown once, through the message
// function (gui/messages.h), centred on the window it belongs to, a full stop added when missing;
// nothing a user must know goes only to standard error. The windows catch what the core raises
// (a song that cannot be read, a file that cannot be written) and show playback's results with
// their texts (a device that does not open). The one exception is an end by a signal, when no one
// may be left to read a box: what could not be saved then goes to standard error.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/settings_file.h"
#include "gui/window_thread.h"
#include "playback/midi_device.h"
#include "playback/output_catalog.h"
#include "playback/sequencer.h"
#include "playback/timer_service.h"
#include "vocab/event_log.h"

namespace qz::gui {

class BoxSettings;
class Sounds;
class TJBox;
class TLogWindow;
class TMainform;
class TMidiDevice;
class TOption;
class TSpring;
class TVersion;

/// The timer thread, the output connection and the sequencer: created before the first window
/// and gone after the last, so that no window outlives what it plays through.
struct PlaybackEngine {
    PlaybackEngine(std::unique_ptr<OutputCatalog> outputs, QObject* context)
        : messages(context), device(std::move(outputs)) {}

    /// Stops the sequencer, which silences every channel, and closes the output: the one place
    /// where playback ends, before any window goes.
    void shutDown() {
        sequencer.Stop();
        device.CloseDevice();
    }

    TimerService timers;
    WindowMessageSink messages;
    MidiDevice device;
    Sequencer sequencer{device, timers, messages};
};

struct StartupOptions {
    SettingsPlace settings;
    /// The MIDI outputs; the machine's own unless a test gives others.
    std::function<std::unique_ptr<OutputCatalog>()> outputs;
};

class Application final : public QObject {
    Q_OBJECT
  public:
    /// Creates the windows in their order: main window, device window (which opens the remembered
    /// output, showing itself when that fails), option dialog, log window, spring, about window,
    /// jukebox. Errors escape to the caller.
    explicit Application(StartupOptions options);
    /// Shuts the playback engine down, then lets the windows go.
    ~Application() override;

    /// How End tells what it could not save.
    enum class EndMode {
        Interactive,  // in a message box on the music box, and the program ends once it is read
        Quietly,      // on standard error: a signal ends the program, and no one may see a box
    };
    /// End: stops the music and silences the output, writes the settings files End writes
    /// ("qzplr.prf", "device.prf", "box.prf"), hides the music box and ends the event loop; the
    /// output closes with the application. The option dialog and the jukebox write theirs when
    /// they close. A second End while the first waits for its message ends at once.
    void end(EndMode mode = EndMode::Interactive);

    /// Shows the main window; with files from the command line, plays or queues them.
    void start(const QStringList& files);
    /// Files given to the program (by its command line or by a second start): one song plays as
    /// the Play button plays it; more files, a folder or a list file go to the jukebox. A folder
    /// or list that brings nothing to play is told.
    void open(const QStringList& files);
    /// Brings the music box to the front, out of the task bar when it was minimised.
    void raise();

    TMainform& Mainform() { return *mainform_; }
    TMidiDevice& DeviceWindow() { return *midiDevice_; }
    TOption& Option() { return *option_; }
    TLogWindow& LogWindow() { return *logWindow_; }
    TSpring& Spring() { return *spring_; }
    TVersion& Version() { return *version_; }
    TJBox& JBox() { return *jbox_; }
    Sounds& sounds() { return *sounds_; }
    BoxSettings& box() { return *box_; }
    PlaybackEngine& engine() { return *engine_; }
    const SettingsPlace& settings() const { return settings_; }
    /// What reading a song repairs; the log window shows it.
    EventLog& eventLog() { return eventLog_; }

  private:
    void quit();
    /// The music box's keys (Space, Ctrl+O, W, Ctrl+Q) work from every window.
    void shareKeysOfTheBox();
    /// Tells when the mechanism "box.prf" names cannot be found.
    void tellMissingMechanism();

    SettingsPlace settings_;
    std::unique_ptr<PlaybackEngine> engine_;
    // Before the windows: the song logs into it until the main window has gone.
    EventLog eventLog_;
    std::unique_ptr<Sounds> sounds_;
    // In creation order; destroyed the other way round.
    std::unique_ptr<TMainform> mainform_;
    std::unique_ptr<BoxSettings> box_;  // keeps the main window's place: goes before it
    std::unique_ptr<TMidiDevice> midiDevice_;
    std::unique_ptr<TOption> option_;
    std::unique_ptr<TLogWindow> logWindow_;
    std::unique_ptr<TSpring> spring_;
    std::unique_ptr<TVersion> version_;
    std::unique_ptr<TJBox> jbox_;
    bool ending_ = false;
};

/// The settings place of this run: the working directory and the program's settings folder.
SettingsPlace defaultSettingsPlace();

}  // namespace qz::gui
