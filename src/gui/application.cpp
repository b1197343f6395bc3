// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidgetAction>

#include <iostream>

#include "gui/about_window.h"
#include "gui/box_settings.h"
#include "gui/device_window.h"
#include "gui/jukebox_window.h"
#include "gui/log_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "gui/program_keys.h"
#include "gui/song_choices.h"
#include "gui/sounds.h"
#include "gui/spring_window.h"
#include "gui/tracks_window.h"
#include "jukebox/given_paths.h"
#include "playback/synth_output.h"
#include "cylinder/comb.h"
#include "strip/mechanism.h"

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
    mainform_->player().setLog(&eventLog_);
    mainform_->setEnd([this] { end(); });
    // Read before the output opens, so that it opens at the volume of the last run.
    box_ = std::make_unique<BoxSettings>(settings_, engine_->device, *mainform_);
    sounds_->setVolume(box_->volume());
    connect(box_.get(), &BoxSettings::volumeChanged, sounds_.get(), &Sounds::setVolume);
    mainform_->PopupMenu1->addSeparator();
    mainform_->PopupMenu1->addAction(box_->makeVolumeAction(mainform_->PopupMenu1));
    midiDevice_ = std::make_unique<TMidiDevice>(engine_->device, settings_);
    // The output opens while the box is being shown; a Play meanwhile waits for it.
    mainform_->player().setOutputOpening(true);
    connect(midiDevice_.get(), &TMidiDevice::rememberedDeviceOpened, mainform_.get(),
            [main = mainform_.get()] { main->player().setOutputOpening(false); });
    midiDevice_->openRememberedDevice();
    option_ = std::make_unique<TOption>(settings_);
    std::vector<Comb> combs;
    for (CombList::Entry& e : listCombs(userCombFolder()).combs) combs.push_back(std::move(e.comb));
    option_->setMechanisms(listMechanisms(userBoxFolder()), combs, box_->mechanism());
    connect(option_.get(), &TOption::mechanismChosen, box_.get(),
            [box = box_.get()](const QString& name) { box->setMechanism(name.toStdString()); });
    tellMissingMechanism();
    keepSongChoices(*mainform_, *option_, settings_);
    midiDevice_->setOption(option_.get());
    logWindow_ = std::make_unique<TLogWindow>(eventLog_);
    spring_ = std::make_unique<TSpring>(mainform_->player().Spring());
    version_ = std::make_unique<TVersion>();
    jbox_ = std::make_unique<TJBox>(
        *mainform_, settings_, [engine = engine_.get()] { return engine->timers.timeGetTime(); },
        [option = option_.get()] { return option->playOptions(); });
    mainform_->setPeers(
        {midiDevice_.get(), option_.get(), logWindow_.get(), version_.get(), jbox_.get()});
    addTracksWindow(*mainform_, *option_);
    shareKeysOfTheBox();
}

void Application::tellMissingMechanism() {
    const QString kept = QString::fromStdString(box_->mechanism());
    if (kept.isEmpty() || kept == option_->chosenMechanismName())
        return;
    // The name stays in "box.prf" until the user chooses another: the profile may come back.
    showMessage(mainform_.get(),
                QStringLiteral("The music box's mechanism \"%1\" is not there (qazmir-cli boxes "
                               "lists those there are): the cylinder plays instead")
                    .arg(kept));
}

void Application::shareKeysOfTheBox() {
    const QList<QAction*> keys = mainform_->programKeys();
    shareProgramKeys(*jbox_, keys, SpaceKey::Plays);
    shareProgramKeys(*midiDevice_, keys, SpaceKey::Plays);
    shareProgramKeys(*logWindow_, keys, SpaceKey::Plays);
    shareProgramKeys(*option_, keys, SpaceKey::TogglesButtons);
}

Application::~Application() {
    // The output may still be opening on its own thread; it must not open after the shut-down.
    midiDevice_->waitForOpen();
    engine_->shutDown();
}

void Application::end(EndMode mode) {
    if (ending_) {
        quit();
        return;
    }
    ending_ = true;
    // Stopping silences every channel. The output itself closes with the application, once the
    // box has gone: the built-in synthesizer takes a while to let go of the sound server.
    mainform_->StopClick();
    QStringList problems;
    const auto collect = [&problems](const QString& problem) { problems << problem; };
    mainform_->writeSettings(collect);
    midiDevice_->writeSettings(collect);
    box_->writeSettings(collect);
    if (problems.isEmpty()) {
        quit();
    } else if (mode == EndMode::Quietly) {
        for (const QString& problem : problems)
            std::cerr << "qazmir: " << problem.toStdString() << '\n';
        quit();
    } else {
        showMessage(mainform_.get(), problems.join(QStringLiteral("\n\n")), [this] { quit(); });
    }
}

void Application::quit() {
    mainform_->hide();
    // Queued on the music box, so that an application a test has already let go is not ended.
    QMetaObject::invokeMethod(
        mainform_.get(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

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
