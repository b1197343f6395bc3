#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include "gui/gui_fixture.h"
#include "gui/jukebox_window.h"
#include "gui/main_window.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

/// A short song of two notes, named by its first track, that plays for a second.
qz::test::Bytes shortSong(const std::string& name) {
    std::string hex;
    for (const unsigned char c : name) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", c);
        hex += byte;
    }
    char length[4];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(name.size()));
    return qz::test::smf(
        1, 480,
        {"00 FF 03 " + std::string(length) + " " + hex + " 00 FF 51 03 07 A1 20 00 FF 2F 00",
         "00 C0 00 00 90 48 64 83 60 80 48 40 00 90 4A 64 83 60 80 4A 40 00 FF 2F 00"});
}

/// Sends a real drop of `paths` to `target` at its centre.
void drop(QWidget* target, const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    const QPointF at = QPointF(target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    delete data;
}

}  // namespace

class JukeboxWindowTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    JukeboxWindowTest() : GuiFixture("qz-jukebox-window-test") {}

  private:
    TJBox& jbox() { return app->JBox(); }

    QString songFile(const std::string& name) {
        const fs::path path = working / (name + ".mid");
        writeFile(path, shortSong(name));
        return QString::fromStdString(path.string());
    }

    QStringList entries() {
        QStringList result;
        for (const std::string& e : jbox().jukebox().queue().texts())
            result << QString::fromStdString(e);
        return result;
    }

  private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void panelHoldsEveryButtonAtItsPlace() {
        start();
        TJBox& window = jbox();
        QCOMPARE(window.windowTitle(), QStringLiteral("JukeBox"));
        const std::pair<QAbstractButton*, std::pair<QString, QRect>> buttons[] = {
            {window.ButtonAdd, {"Add", {8, 16, 75, 25}}},
            {window.ButtonRemove, {"Remove", {8, 48, 75, 25}}},
            {window.SpeedButton1, {"", {16, 80, 23, 22}}},
            {window.SpeedButton2, {"", {48, 80, 23, 22}}},
            {window.Shuffle, {"Shuffle", {8, 112, 75, 25}}},
            {window.ButtonLoad, {"Load List", {8, 144, 75, 17}}},
            {window.ButtonSave, {"Save List", {8, 160, 75, 17}}},
            {window.PlayJuke, {"Start", {8, 192, 75, 25}}},
            {window.ButtonSkip, {"Skip", {8, 216, 75, 25}}},
            {window.ButtonClose, {"Close", {8, 272, 75, 25}}},
        };
        for (const auto& [button, expected] : buttons) {
            QCOMPARE(button->geometry(), expected.second);
            if (!expected.first.isEmpty())
                QCOMPARE(button->text(), expected.first);
        }
        QCOMPARE(window.SpeedButton1->defaultAction(), window.ActionDown);
        QCOMPARE(window.SpeedButton2->defaultAction(), window.ActionUp);
        QCOMPARE(window.ActionPlayJuke->text(), QStringLiteral("Juke Box"));
        // An empty queue, nothing playing.
        QVERIFY(window.ButtonAdd->isEnabled());
        QVERIFY(window.ButtonSave->isEnabled());
        QVERIFY(window.PlayJuke->isEnabled());
        QVERIFY(window.ButtonLoad->isEnabled());
        for (QAbstractButton* off : {static_cast<QAbstractButton*>(window.ButtonRemove),
                                     static_cast<QAbstractButton*>(window.Shuffle),
                                     static_cast<QAbstractButton*>(window.ButtonSkip)}) {
            QVERIFY(!off->isEnabled());
        }
        QVERIFY(!window.ActionUp->isEnabled());
        QVERIFY(!window.ActionDown->isEnabled());
    }

    void upDownAndRemoveFollowTheFocus_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::newRow("head") << 0 << false << false;
        QTest::newRow("second") << 1 << false << true;
        QTest::newRow("third") << 2 << true << true;
        QTest::newRow("last") << 3 << true << false;
    }

    void upDownAndRemoveFollowTheFocus() {
        QFETCH(int, focus);
        QFETCH(bool, up);
        QFETCH(bool, down);
        start();
        TJBox& window = jbox();
        window.addFiles({"/m/a.mid", "/m/b.mid", "/m/c.mid", "/m/d.mid"});
        window.ListBox1->setCurrentIndex(window.model->index(focus));
        QCOMPARE(window.ActionUp->isEnabled(), up);
        QCOMPARE(window.ActionDown->isEnabled(), down);
        QVERIFY(window.ActionRemove->isEnabled());
        if (up) {
            QTest::mouseClick(window.SpeedButton2, Qt::LeftButton);
            QCOMPARE(window.jukebox().queue().focused(), focus - 1);
            QCOMPARE(window.ListBox1->currentIndex().row(), focus - 1);
        }
        window.ButtonRemove->click();
        QCOMPARE(window.jukebox().queue().count(), 3u);
    }

    void sortAndShuffleFromTheWindow() {
        start();
        TJBox& window = jbox();
        window.addFiles({"b.mid", "B.mid", "a.mid"});
        window.Sort1->trigger();
        QCOMPARE(entries(), (QStringList{"B.mid", "a.mid", "b.mid"}));
        window.ButtonRemove->setEnabled(false);
        window.ListBox1->selectAll();
        window.ButtonRemove->click();
        QVERIFY(entries().isEmpty());
        window.addFiles({"only.mid"});
        window.Shuffle->click();
        QCOMPARE(entries(), QStringList{"only.mid"});
    }

    void dropsReportTheCountOfTheLastPath_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("added");
        QTest::newRow("folder") << QStringList{"songs"} << "2Files add" << 2;
        QTest::newRow("three files")
            << QStringList{"songs/x.mid", "songs/y.MID", "other/w.mid"} << "1Files add" << 3;
        QTest::newRow("folder then text")
            << QStringList{"songs", "songs/z.txt"} << "0Files add" << 2;
        QTest::newRow("folder named like a song") << QStringList{"other"} << "2Files add" << 2;
        QTest::newRow("a .midi file") << QStringList{"other/v.midi"} << "0Files add" << 0;
    }

    void dropsReportTheCountOfTheLastPath() {
        QFETCH(QStringList, paths);
        QFETCH(QString, report);
        QFETCH(int, added);
        fs::create_directories(working / "songs");
        fs::create_directories(working / "other" / "inner.mid");
        for (const char* name : {"songs/x.mid", "songs/y.MID", "songs/z.txt", "other/w.mid",
                                 "other/v.midi", "other/inner.mid/u.mid"}) {
            writeFile(working / name, "");
        }
        start();
        jbox().show();
        QStringList absolute;
        for (const QString& p : paths)
            absolute << QString::fromStdString((working / p.toStdString()).string());
        drop(jbox().ListBox1->parentWidget(), absolute);
        QCOMPARE(jbox().StatusBar1->currentMessage(), report);
        QCOMPARE(static_cast<int>(jbox().queueCount()), added);
    }

    void dropOnTheMainWindowShowsTheJukeboxOnlyWhenTheLastPathAdded() {
        fs::create_directories(working / "full");
        fs::create_directories(working / "empty");
        writeFile(working / "full" / "a.mid", "");
        start();
        drop(&app->Mainform(), {QString::fromStdString((working / "full").string()),
                                QString::fromStdString((working / "empty").string())});
        QCOMPARE(jbox().queueCount(), 1u);
        QVERIFY(!jbox().isVisible());
        drop(&app->Mainform(), {QString::fromStdString((working / "full").string())});
        QCOMPARE(jbox().queueCount(), 2u);
        QVERIFY(jbox().isVisible());
    }

    void queuePlaysThroughAndEndsEmpty() {
        start();
        TJBox& window = jbox();
        window.addFiles({songFile("first"), songFile("second")});
        window.show();
        QTest::mouseClick(window.PlayJuke, Qt::LeftButton);
        // Loaded at once, played a second later.
        QCOMPARE(app->Mainform().SongName->text(), QStringLiteral("first"));
        QVERIFY(!app->Mainform().player().isPlaying());
        QVERIFY(window.Timer1.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusBar1->currentMessage(),
                                  QStringLiteral("Playing first.mid <first>"), 5000);
        QVERIFY(!window.PlayJuke->isEnabled());
        QVERIFY(window.ButtonSkip->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusBar1->currentMessage(),
                                  QStringLiteral("Playing second.mid <second>"), 10000);
        QCOMPARE(window.queueCount(), 1u);
        QVERIFY(!window.ButtonSkip->isEnabled());  // one entry left
        QTRY_COMPARE_WITH_TIMEOUT(window.queueCount(), 0u, 10000);
        QVERIFY(window.StatusBar1->currentMessage().isEmpty());
        QVERIFY(window.PlayJuke->isEnabled());
        QCOMPARE(noteOns().size(), 4u);
    }

    void unreadableEntriesAreDroppedWithOneMessageEach() {
        start();
        writeFile(working / "broken.mid", "MThd");
        jbox().addFiles({QString::fromStdString((working / "missing.mid").string()),
                         QString::fromStdString((working / "broken.mid").string())});
        jbox().PlayJuke->click();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(jbox().queueCount(), 0u);
        QVERIFY(!jbox().Timer1.isActive());
        jbox().PlayJuke->click();  // an empty queue: nothing, no message
        QCOMPARE(messages.size(), 2);
    }

    void listsLoadAndSave() {
        start();
        const fs::path list = working / "evening.qzl";
        writeFile(list, "C:\\a.mid\r\nC:\\a.mid\r\nreadme.txt\r\nC:\\b.MID\r\nC:\\a.mid\r\n");
        jbox().addFiles({"/old.mid"});
        jbox().loadList(QString::fromStdString(list.string()));
        QCOMPARE(entries(), (QStringList{"C:\\a.mid", "C:\\b.MID", "C:\\a.mid"}));
        jbox().saveList(QString::fromStdString((working / "copy.qzl").string()));
        QCOMPARE(readFile(working / "copy.qzl"),
                 std::string("C:\\a.mid\r\nC:\\b.MID\r\nC:\\a.mid\r\n"));
        jbox().loadList(QString::fromStdString((working / "none.qzl").string()));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains("none.qzl"));
        QCOMPARE(entries().size(), 3);
    }

    void remembersItsPlaceAtEveryClose() {
        writeFile(working / "juke.prf",
                  "0000\r\n100\r\n200\r\n500\r\n300\r\n/music\r\n/music/a.mid\r\n");
        start();
        QCOMPARE(jbox().pos(), QPoint(200, 100));
        QCOMPARE(jbox().size(), QSize(500, 300));
        jbox().show();
        jbox().ButtonClose->click();
        QVERIFY(!jbox().isVisible());
        const std::string written = readFile(settingsDir / "juke.prf");
        QCOMPARE(QString::fromStdString(written).count("\r\n"), 7);
        QVERIFY(QString::fromStdString(written).endsWith("\r\n/music\r\n/music/a.mid\r\n"));
    }

    void commandLineQueuesAFolderAndStarts() {
        fs::create_directories(working / "album");
        writeFile(working / "album" / "b.mid", shortSong("b"));
        writeFile(working / "album" / "A.mid", shortSong("A"));
        start({QString::fromStdString((working / "album").string())});
        QVERIFY(jbox().isVisible());
        QCOMPARE(entries().size(), 2);
        QVERIFY(entries().front().endsWith("A.mid"));
        QVERIFY(jbox().Timer1.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(app->Mainform().player().isPlaying(), 5000);
    }
};

QTEST_MAIN(JukeboxWindowTest)
#include "jukebox_window_test.moc"
