#pragma once

// The desktop player as a whole: the playback engine that outlives every window, and the windows,
// created in their fixed order at start-up.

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

namespace qz::gui {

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
        : messages(context), device(std::move(outputs), messages) {}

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
    ~Application() override;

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
    PlaybackEngine& engine() { return *engine_; }
    const SettingsPlace& settings() const { return settings_; }

  private:
    SettingsPlace settings_;
    std::unique_ptr<PlaybackEngine> engine_;
    std::unique_ptr<Sounds> sounds_;
    // In creation order; destroyed the other way round.
    std::unique_ptr<TMainform> mainform_;
    std::unique_ptr<TMidiDevice> midiDevice_;
    std::unique_ptr<TOption> option_;
    std::unique_ptr<TLogWindow> logWindow_;
    std::unique_ptr<TSpring> spring_;
    std::unique_ptr<TVersion> version_;
    std::unique_ptr<TJBox> jbox_;
};

/// The settings place of this run: the working directory and the program's settings folder.
SettingsPlace defaultSettingsPlace();

}  // namespace qz::gui
