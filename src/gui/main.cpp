// qazmir: the desktop music box.

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <exception>

#include "gui/application.h"
#include "gui/messages.h"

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
    QApplication::setApplicationVersion(QStringLiteral(QZ_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qazmir.svg")));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays MIDI files as a wind-up music box would."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A MIDI file to play."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    try {
        qz::gui::Application qazmir({qz::gui::defaultSettingsPlace(), {}});
        qazmir.start(filesOf(parser));
        return QApplication::exec();
    } catch (const std::exception& e) {
        // An error during start-up ends the program once the user has read it.
        qz::gui::showMessage(nullptr, QString::fromStdString(e.what()),
                             [] { QApplication::exit(1); });
        QApplication::exec();
        return 1;
    }
}
