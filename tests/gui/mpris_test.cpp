// SPDX-License-Identifier: GPL-3.0-or-later
// MPRIS on a private session bus: what the desktop's media controls and playerctl see and do. The
// calls come from a second connection of the test's own and are answered by the player's event
// loop, which the test keeps running while it waits.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <cstdlib>

#include "gui/box_settings.h"
#include "gui/gui_fixture.h"
#include "gui/jukebox_window.h"
#include "gui/mpris.h"
#include "gui/single_instance.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

// Two songs from the test corpus, whose directory the build passes in as QZ_CORPUS_DIR.
const QString kTwinkle = QStringLiteral(QZ_CORPUS_DIR "/mma-twinkle.mid");
const QString kLavender = QStringLiteral(QZ_CORPUS_DIR "/pb-lavenders-blue.mid");
// The MPRIS root and player interface names, used to get properties and call methods.
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

}  // namespace

class MprisTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    MprisTest() : GuiFixture("qz-mpris-test") {}

  private:
    // Replaced in initTestCase by a second session-bus connection, so every call reaches the
    // player from another bus name.
    QDBusConnection client{QStringLiteral("none")};
    // Holds each PropertiesChanged map for the player interface, in arrival order; init clears it.
    QList<QVariantMap> changes;
    // Holds the positions sent by the Seeked signal, in microseconds as MPRIS uses them.
    QList<qlonglong> seeked;

    // Builds a call to the given interface and member on the player's service and object path.
    QDBusMessage method(const QString& interface, const QString& name) {
        return QDBusMessage::createMethodCall(kMprisService, kMprisPath, interface, name);
    }

    // The call is asynchronous so that QTRY_VERIFY keeps events flowing while it waits. A blocking
    // call here would halt the very loop that has to answer it.
    void call(const QDBusMessage& message, QDBusMessage& reply) {
        QDBusPendingCall pending = client.asyncCall(message);
        QTRY_VERIFY(pending.isFinished());
        reply = pending.reply();
    }

    // Properties.Get answers with the value wrapped in a D-Bus variant, which is unwrapped into
    // value. A failed reply fails the test here.
    void get(const QString& interface, const QString& name, QVariant& value) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kMprisService, kMprisPath, "org.freedesktop.DBus.Properties", "Get");
        message << interface << name;
        QDBusMessage reply;
        call(message, reply);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        value = reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Calls a player method and requires an ordinary reply, not an error.
    void invoke(const QString& name, const QVariantList& arguments = {}) {
        QDBusMessage message = method(kPlayer, name);
        message.setArguments(arguments);
        QDBusMessage reply;
        call(message, reply);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

    QString status() {
        QVariant value;
        get(kPlayer, "PlaybackStatus", value);
        return value.toString();
    }

    // Returns true when any announcement so far carried key. An invalid value accepts whatever was
    // carried; otherwise the carried value must be equal.
    bool announced(const QString& key, const QVariant& value) const {
        for (const QVariantMap& change : changes) {
            if (change.contains(key) && (!value.isValid() || change.value(key) == value))
                return true;
        }
        return false;
    }

  private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList&) {
        // Announcements from other interfaces are ignored.
        if (interface == kPlayer)
            changes << changed;
    }

    void onSeeked(qlonglong position) { seeked << position; }

    // The whole test is skipped when no session bus is given; main sets one from the test servers'
    // file.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus (run through ctest)");
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                               QStringLiteral("mpris-test-client"));
        QVERIFY(client.isConnected());
    }

    // Every case starts a fresh application, offers it on the bus and listens for its property
    // changes.
    void init() {
        setUp();
        changes.clear();
        start();
        QVERIFY(offerOnSessionBus(*app));
        QVERIFY(client.connect(kMprisService, kMprisPath, "org.freedesktop.DBus.Properties",
                               "PropertiesChanged", this,
                               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    }

    // Removes the service name and both objects so the next case's offer can register them again.
    void cleanup() {
        client.disconnect(kMprisService, kMprisPath, "org.freedesktop.DBus.Properties",
                          "PropertiesChanged", this,
                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        QDBusConnection::sessionBus().unregisterService(kMprisService);
        QDBusConnection::sessionBus().unregisterObject(kMprisPath);
        QDBusConnection::sessionBus().unregisterObject("/org/qazmir/Qazmir");
        tearDown();
    }

    void rootSaysWhoItIsAndRaises() {
        QVariant value;
        get(kRoot, "Identity", value);
        QCOMPARE(value.toString(), QStringLiteral("Qazmir"));
        get(kRoot, "DesktopEntry", value);
        QCOMPARE(value.toString(), QStringLiteral("org.qazmir.Qazmir"));
        get(kRoot, "SupportedUriSchemes", value);
        QCOMPARE(value.toStringList(), QStringList{"file"});
        get(kRoot, "SupportedMimeTypes", value);
        QVERIFY(value.toStringList().contains("audio/midi"));
        get(kRoot, "CanQuit", value);
        QVERIFY(value.toBool());
        // The window is hidden first, so Raise has something to show.
        app->Mainform().hide();
        QDBusMessage reply;
        call(method(kRoot, "Raise"), reply);
        QVERIFY(app->Mainform().isVisible());
    }

    void playStopAndWhatTheyAnnounce() {
        QVariant value;
        get(kPlayer, "CanPlay", value);
        QVERIFY(!value.toBool());  // nothing loaded
        get(kPlayer, "Metadata", value);
        QCOMPARE(
            qdbus_cast<QVariantMap>(value).value("mpris:trackid").value<QDBusObjectPath>().path(),
            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

        // LoadByName returns 0 when the song loads.
        QCOMPARE(app->Mainform().LoadByName(kTwinkle), 0);
        // Loading the song announces new metadata.
        QTRY_VERIFY(announced("Metadata", {}));
        get(kPlayer, "Metadata", value);
        const QVariantMap metadata = qdbus_cast<QVariantMap>(value);
        QCOMPARE(metadata.value("xesam:title").toString(),
                 QString::fromStdString(app->Mainform().player().Song().title()));
        QCOMPARE(metadata.value("xesam:url").toString(), QUrl::fromLocalFile(kTwinkle).toString());
        QVERIFY(metadata.value("mpris:length").toLongLong() > 10'000'000);  // the song is 46 s long
        QVERIFY(metadata.value("mpris:trackid")
                    .value<QDBusObjectPath>()
                    .path()
                    .startsWith("/org/qazmir/Qazmir/track/"));

        // Play answers with Playing at once, before the announcement arrives.
        invoke("Play");
        QCOMPARE(status(), QStringLiteral("Playing"));
        QTRY_VERIFY(announced("PlaybackStatus", QStringLiteral("Playing")));
        get(kPlayer, "CanPause", value);
        QVERIFY(value.toBool());
        get(kPlayer, "Rate", value);
        // The rate is 1.0 now, with bounds of 0.10 and 1.09.
        QCOMPARE(value.toDouble(), 1.0);
        get(kPlayer, "MinimumRate", value);
        QCOMPARE(value.toDouble(), 0.10);
        get(kPlayer, "MaximumRate", value);
        QCOMPARE(value.toDouble(), 1.09);

        QTRY_VERIFY(!app->Mainform().player().isSettingUp());  // the song itself plays
        invoke("Pause");  // a music box stops
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QTRY_VERIFY(announced("PlaybackStatus", QStringLiteral("Stopped")));
        // Play after a stop plays from the top, as the box's Play does.
        invoke("PlayPause");
        QCOMPARE(status(), QStringLiteral("Playing"));
        // Play after a stop starts over with setup instead of resuming where it stopped.
        QVERIFY(app->Mainform().player().isSettingUp());
        QVERIFY(!app->Mainform().player().WoundWhileStopped());
        invoke("Stop");
        QCOMPARE(status(), QStringLiteral("Stopped"));
        get(kPlayer, "CanGoPrevious", value);
        QVERIFY(!value.toBool());
    }

    void seekAndSetPositionMoveWhatPlaysAndSaySo() {
        // Seeked is subscribed to only in this case and unsubscribed at its end.
        QVERIFY(client.connect(kMprisService, kMprisPath, kPlayer, "Seeked", this,
                               SLOT(onSeeked(qlonglong))));
        seeked.clear();
        QVariant value;
        QCOMPARE(app->Mainform().LoadByName(kTwinkle), 0);
        get(kPlayer, "CanSeek", value);
        QVERIFY(!value.toBool());  // stopped: nothing to move within
        invoke("Play");
        // CanSeek turns true only once the song itself plays after setup, and the change is
        // announced.
        QTRY_VERIFY(!app->Mainform().player().isSettingUp());
        get(kPlayer, "CanSeek", value);
        QVERIFY(value.toBool());
        QTRY_VERIFY(announced("CanSeek", true));
        get(kPlayer, "Metadata", value);
        // Takes the current track id, which SetPosition must be given.
        const auto track = qdbus_cast<QVariantMap>(value).value("mpris:trackid");
        const auto position = [&] {
            QVariant at;
            get(kPlayer, "Position", at);
            return at.toLongLong();
        };

        // 20 s in microseconds; the reported position is the first group at or after it, within
        // one second.
        invoke("SetPosition", {track, qlonglong{20'000'000}});
        QTRY_COMPARE(seeked.size(), 1);
        // The first group at or after 20 s, and the song goes on from there.
        QVERIFY2(seeked[0] >= 20'000'000 && seeked[0] < 21'000'000, QByteArray::number(seeked[0]));
        QVERIFY(position() >= seeked[0]);

        // Seek is relative, so 5 s back from about 20 s lands between 15 and 17 s.
        invoke("Seek", {qlonglong{-5'000'000}});
        QTRY_COMPARE(seeked.size(), 2);
        QVERIFY2(seeked[1] >= 15'000'000 && seeked[1] < 17'000'000, QByteArray::number(seeked[1]));

        // Another song's id, or a place outside the song, changes nothing.
        invoke("SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/qazmir/Qazmir/track/0")),
                               qlonglong{1'000'000}});
        invoke("SetPosition", {track, qlonglong{-1}});
        invoke("Seek", {qlonglong{-100'000'000}});  // before the start: the start
        QTRY_COMPARE(seeked.size(), 3);
        QVERIFY(seeked[2] < 1'000'000);
        QCOMPARE(status(), QStringLiteral("Playing"));
        invoke("Stop");
        client.disconnect(kMprisService, kMprisPath, kPlayer, "Seeked", this,
                          SLOT(onSeeked(qlonglong)));
    }

    void aLoadedSongCanPlayAndPauseWhetherItPlaysOrNot() {
        QCOMPARE(app->Mainform().LoadByName(kTwinkle), 0);
        QVariant canPlay;
        QVariant canPause;
        // After each of these commands a loaded song still offers both Play and Pause.
        for (const char* command : {"Play", "Pause", "Play", "Stop"}) {
            invoke(command);
            get(kPlayer, "CanPlay", canPlay);
            get(kPlayer, "CanPause", canPause);
            QVERIFY2(canPlay.toBool() && canPause.toBool(), command);
        }
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }

    void theSongsUrlIsPercentEncoded() {
        // The folder and file names include a space, a # and the two UTF-8 bytes of an accented
        // letter, each of which must be percent-encoded in xesam:url.
        const fs::path file = working / "My Songs" / "twinkle #1 \xC3\xA9.mid";
        fs::create_directories(file.parent_path());
        fs::copy_file(kTwinkle.toStdString(), file);
        QCOMPARE(app->Mainform().LoadByName(QString::fromStdString(file.string())), 0);
        QVariant value;
        get(kPlayer, "Metadata", value);
        // A space becomes %20, # becomes %23, and each UTF-8 byte becomes its own %XX.
        QCOMPARE(qdbus_cast<QVariantMap>(value).value("xesam:url").toString(),
                 "file://" + QString::fromStdString(working.string()) +
                     "/My%20Songs/twinkle%20%231%20%C3%A9.mid");
    }

    // A fraction of 1 maps to a whole percent: 0.337 rounds to 34, and values outside 0 to 1 are
    // clamped to 0 or 100.
    void volumeIsTheBoxsVolume_data() {
        QTest::addColumn<double>("set");
        QTest::addColumn<int>("percent");
        QTest::newRow("a quarter") << 0.25 << 25;
        QTest::newRow("rounded to a whole percent") << 0.337 << 34;
        QTest::newRow("silence") << 0.0 << 0;
        QTest::newRow("below silence") << -0.5 << 0;
        QTest::newRow("beyond full") << 1.7 << 100;
    }

    void volumeIsTheBoxsVolume() {
        QFETCH(double, set);
        QFETCH(int, percent);
        QVariant value;
        get(kPlayer, "Volume", value);
        // The volume starts full on every row, because init starts a fresh application.
        QCOMPARE(value.toDouble(), 1.0);
        app->box().setVolume(60);  // so that every row changes it
        QDBusMessage message = QDBusMessage::createMethodCall(
            kMprisService, kMprisPath, "org.freedesktop.DBus.Properties", "Set");
        // Set takes the new value wrapped in a D-Bus variant.
        message << kPlayer << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(set));
        QDBusMessage reply;
        call(message, reply);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(app->box().volume(), percent);
        // The engine's device gets the same percentage as the box.
        QCOMPARE(app->engine().device.volume(), percent);
        get(kPlayer, "Volume", value);
        QCOMPARE(value.toDouble(), percent / 100.0);
        // The announced value is the stored percentage, not the value that was sent.
        QTRY_VERIFY(announced("Volume", percent / 100.0));
    }

    void openUriPlaysAFileAndAnnouncesTheSong() {
        // A file URI is loaded and played at once.
        invoke("OpenUri", {QUrl::fromLocalFile(kLavender).toString()});
        QCOMPARE(status(), QStringLiteral("Playing"));
        QTRY_VERIFY(announced("Metadata", {}));
        QVariant value;
        get(kPlayer, "Metadata", value);
        QCOMPARE(qdbus_cast<QVariantMap>(value).value("xesam:title").toString(),
                 QStringLiteral("Lavender's Blue"));
    }

    void openUriRefusesWhatItCannotPlay_data() {
        QTest::addColumn<QString>("uri");
        // The rows cover a non-file scheme, a missing file, a folder with no songs and a string
        // that is not a URI.
        QTest::newRow("not a file") << "https://example.org/song.mid";
        QTest::newRow("missing file") << QUrl::fromLocalFile("/nowhere/song.mid").toString();
        QTest::newRow("folder without songs")
            << QUrl::fromLocalFile(QString::fromStdString(working.string())).toString();
        QTest::newRow("not a URI") << "::";
    }

    void openUriRefusesWhatItCannotPlay() {
        QFETCH(QString, uri);
        QDBusMessage message = method(kPlayer, "OpenUri");
        message << uri;
        QDBusMessage reply;
        call(message, reply);
        // Each row must give an error reply and leave the player stopped.
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }

    void nextSkipsToTheJukeboxsNextSong() {
        QVariant value;
        get(kPlayer, "CanGoNext", value);
        // There is no next song while the jukebox is empty.
        QVERIFY(!value.toBool());
        app->JBox().addFiles({kTwinkle, kLavender});
        app->JBox().PlayJuke->click();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 5000);
        QTRY_VERIFY(announced("CanGoNext", true));
        // Next drops the playing song and loads the next one, leaving one entry queued.
        invoke("Next");
        QCOMPARE(app->JBox().queueCount(), 1u);
        QCOMPARE(app->Mainform().SongName->text(), QStringLiteral("Lavender's Blue"));
    }

    void pauseBetweenTheJukeboxsSongsStopsTheQueue() {
        app->JBox().addFiles({kTwinkle, kLavender, kTwinkle});
        app->JBox().PlayJuke->click();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 5000);
        invoke("Next");  // the next song waits a moment before it starts
        QVERIFY(app->JBox().host().startPending());
        QCOMPARE(status(), QStringLiteral("Playing"));
        invoke("Play");  // already playing: nothing changes
        QVERIFY(app->JBox().host().startPending());
        // Pause during that wait cancels the pending start and leaves nothing playing.
        invoke("Pause");
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!app->JBox().host().startPending());
        QVERIFY(!app->Mainform().player().isPlaying());
        QTRY_VERIFY(announced("PlaybackStatus", QStringLiteral("Stopped")));
    }

    void handOverQueuesAndPlays() {
        // The application's own interface, on a separate object path; Open is given one file and
        // play must start.
        QDBusMessage message = QDBusMessage::createMethodCall(kMprisService, "/org/qazmir/Qazmir",
                                                              "org.qazmir.Qazmir", "Open");
        message << QStringList{kTwinkle};
        QDBusMessage reply;
        call(message, reply);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Playing"));
    }

    void quitEndsAsEndDoes() {
        QDBusMessage reply;
        // Quit hides the main window and writes qzplr.prf to the settings directory.
        call(method(kRoot, "Quit"), reply);
        QVERIFY(!app->Mainform().isVisible());
        QVERIFY(fs::exists(settingsDir / "qzplr.prf"));
    }
};

// The file has its own main instead of QTEST_MAIN, so the bus address can be set before the
// application and the tests start.
int main(int argc, char** argv) {
    // The bus of the test servers, when ctest has started them.
    if (const char* file = std::getenv("QZ_TEST_SERVERS_ENV")) {
        QFile env(QString::fromLocal8Bit(file));
        if (env.open(QIODevice::ReadOnly)) {
            // Each line of the file is checked. The one naming the bus gives the value after its
            // 25-character prefix.
            for (const QByteArray& line : env.readAll().split('\n')) {
                if (line.startsWith("DBUS_SESSION_BUS_ADDRESS="))
                    qputenv("DBUS_SESSION_BUS_ADDRESS", line.mid(25));
            }
        }
    }
    // The application is created after the address is set, so initTestCase's check sees it.
    QApplication app(argc, argv);
    MprisTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mpris_test.moc"
