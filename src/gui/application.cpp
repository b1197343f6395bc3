#include "gui/application.h"

#include <QCoreApplication>
#include <QDir>

#include "gui/about_window.h"
#include "gui/device_window.h"
#include "gui/jukebox_window.h"
#include "gui/log_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "gui/sounds.h"
#include "gui/spring_window.h"
#include "jukebox/given_paths.h"
#include "playback/synth_output.h"

// The pictures and sounds live in the static window library, whose resources are only registered
// when asked for by name.
static void registerResources() {
    Q_INIT_RESOURCE(qazmir);
}

namespace qz::gui {

SettingsPlace defaultSettingsPlace() {
    const std::filesystem::path programDir = QCoreApplication::applicationDirPath().toStdString();
    return SettingsPlace(QDir::currentPath().toStdString(),
                         SettingsPlace::settingsDirFor(programDir));
}

Application::Application(StartupOptions options) : settings_(std::move(options.settings)) {
    registerResources();
    engine_ = std::make_unique<PlaybackEngine>(
        options.outputs ? options.outputs() : makeSystemOutputCatalog(defaultSynthConfig()), this);
    sounds_ = std::make_unique<Sounds>();
    mainform_ = std::make_unique<TMainform>(engine_->sequencer, settings_, *sounds_);
    midiDevice_ = std::make_unique<TMidiDevice>(engine_->device, engine_->sequencer, settings_);
    midiDevice_->openRememberedDevice();
    option_ = std::make_unique<TOption>(settings_);
    midiDevice_->setOption(option_.get());
    logWindow_ = std::make_unique<TLogWindow>();
    spring_ = std::make_unique<TSpring>(mainform_->player().Spring());
    version_ = std::make_unique<TVersion>();
    jbox_ = std::make_unique<TJBox>(
        *mainform_, settings_, [engine = engine_.get()] { return engine->timers.timeGetTime(); },
        [option = option_.get()] { return option->playOptions(); });
    mainform_->setPeers(
        {midiDevice_.get(), option_.get(), logWindow_.get(), version_.get(), jbox_.get()});
}

Application::~Application() = default;

void Application::start(const QStringList& files) {
    mainform_->show();
    open(files);
}

void Application::open(const QStringList& files) {
    if (files.isEmpty())
        return;
    // One song plays as the Play button plays it; a path that leads nowhere goes the same way, so
    // that its load says what is wrong. Anything more goes to the jukebox.
    if (files.size() == 1) {
        const PathMeaning meaning = meaningOf(files.front().toStdString());
        if (meaning == PathMeaning::Song || meaning == PathMeaning::Missing) {
            mainform_->loadAndPlay(files.front());
            return;
        }
    }
    if (jbox_->queueAndStart(files) == 0 && jbox_->queueCount() == 0) {
        QStringList quoted;
        for (const QString& file : files) quoted << QLatin1Char('"') + file + QLatin1Char('"');
        showMessage(jbox_.get(),
                    QStringLiteral("No MIDI files in %1.").arg(quoted.join(QStringLiteral(", "))));
    }
}

void Application::raise() {
    TMainform& main = *mainform_;
    main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
    main.show();
    main.raise();
    main.activateWindow();
}

}  // namespace qz::gui
