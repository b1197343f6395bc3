// SPDX-License-Identifier: GPL-3.0-or-later
// qazmir: the desktop music box.

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <exception>

#include "gui/about_window.h"
#include "gui/application.h"
#include "gui/end_signals.h"
#include "gui/messages.h"
#include "gui/single_instance.h"

namespace {

/// Errors that escape a handler while the program runs are shown, and the program goes on.
class QazmirApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            qz::gui::showMessage(nullptr, QString::fromStdString(e.what()));
        }
        return false;
    }
};

QStringList filesOf(const QCommandLineParser& parser) {
    QStringList files;
    for (const QString& argument : parser.positionalArguments())
        files << QFileInfo(argument).absoluteFilePath();
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    QazmirApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qazmir"));
    QApplication::setApplicationVersion(qz::gui::versionString());
    // Under Wayland the compositor finds the menu entry, and so the icon for the task bar, by this
    // name: without it the window would be known by the program's file name alone.
    QApplication::setDesktopFileName(QStringLiteral("org.qazmir.Qazmir"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qazmir.svg")));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays MIDI files as a wind-up music box would."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A MIDI file to play."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    const QStringList files = filesOf(parser);
    // A second music box hands its files to the first and ends.
    if (qz::gui::handOverToRunningInstance(files))
        return 0;
    try {
        qz::gui::Application qazmir({qz::gui::defaultSettingsPlace(), {}});
        // A desktop session that ends, Ctrl+C or a closed terminal end the music box as End does.
        const qz::gui::EndSignals endSignals(
            [&qazmir](int) { qazmir.end(qz::gui::Application::EndMode::Quietly); });
        // Started at the same moment as another: the other one has the name now.
        if (!qz::gui::offerOnSessionBus(qazmir) && qz::gui::handOverToRunningInstance(files))
            return 0;
        qazmir.start(files);
        return QApplication::exec();
    } catch (const std::exception& e) {
        // An error during start-up ends the program once the user has read it.
        qz::gui::showMessage(nullptr, QString::fromStdString(e.what()),
                             [] { QApplication::exit(1); });
        QApplication::exec();
        return 1;
    }
}
