// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include <optional>
#include <utility>

#include "gui/gui_fixture.h"
#include "gui/jukebox_queue_model.h"
#include "gui/jukebox_window.h"
#include "gui/main_window.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

/// A short song of two notes, named by its first track, that plays for a second.
qz::test::Bytes shortSong(const std::string& name) {
    // Each byte of the name becomes two upper-case hex digits and a space, so "ab" gives "61 62 ".
    // That is the form in which the track strings passed to smf are written.
    std::string hex;
    for (const unsigned char c : name) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", c);
        hex += byte;
    }
    // The buffer holds two hex digits and the terminator. The name's byte count goes into the
    // first track, just ahead of the name's bytes.
    char length[4];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(name.size()));
    // The first track holds the name and timing, the second holds the notes. The song's own title
    // is therefore the name given, which the title tests read back.
    return qz::test::smf(
        1, 480,
        {"00 FF 03 " + std::string(length) + " " + hex + " 00 FF 51 03 07 A1 20 00 FF 2F 00",
         "00 C0 00 00 90 48 64 83 60 80 48 40 00 90 4A 64 83 60 80 4A 40 00 FF 2F 00"});
}

/// Sends a real drop of `paths` to `target` at its centre.
void drop(QWidget* target, const QStringList& paths) {
    // The MIME data lives on the heap. It is deleted at the end, after both events have been
    // handled, because sendEvent delivers them synchronously.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    // This is the centre in the target's own coordinates. Both events use it, so the drop lands
    // where the drag entered.
    const QPointF at = QPointF(target->rect().center());
    // The enter event goes first, as in a real drag, so the target can accept the drag before it
    // sees the drop.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    delete data;
}

}  // namespace

// Each private slot is a Qt Test case, and init and cleanup run around every one. So each case
// starts from a fresh fixture and calls start itself.
class JukeboxWindowTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    JukeboxWindowTest() : GuiFixture("qz-jukebox-window-test") {}

  private:
    // Returns the application's jukebox window; every case here reaches it only after start().
    TJBox& jbox() { return app->JBox(); }

    // Writes a playable two-note song titled name to working/name.mid and returns its path.
    // Calling it again with the same name rewrites the same file.
    QString songFile(const std::string& name) {
        const fs::path path = working / (name + ".mid");
        writeFile(path, shortSong(name));
        return QString::fromStdString(path.string());
    }

    // Returns the queue's texts as the jukebox keeps them, not as the list view draws them. So
    // order checks do not depend on titles that are read later.
    QStringList entries() {
        QStringList result;
        for (const std::string& e : jbox().jukebox().queue().texts())
            result << QString::fromStdString(e);
        return result;
    }

  private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Checks the layout, the arrow buttons' icons, and which controls are enabled when the queue
    // is empty.
    void panelHoldsEveryButtonAtItsPlace() {
        start();
        TJBox& window = jbox();
        QCOMPARE(window.windowTitle(), QStringLiteral("JukeBox"));
        // Pairs each button with its expected text and its designed rectangle. An empty text skips
        // the text and clipping checks, as for the two arrow buttons.
        const std::pair<QAbstractButton*, std::pair<QString, QRect>> buttons[] = {
            {window.ButtonAdd, {"Add", {8, 16, 75, 25}}},
            {window.ButtonRemove, {"Remove", {8, 48, 75, 25}}},
            {window.SpeedButton1, {"", {16, 80, 23, 22}}},
            {window.SpeedButton2, {"", {48, 80, 23, 22}}},
            {window.Shuffle, {"Shuffle", {8, 112, 75, 25}}},
            {window.ButtonLoad, {"Load List", {8, 144, 75, 17}}},
            {window.ButtonSave, {"Save List", {8, 161, 75, 17}}},
            {window.PlayJuke, {"Start", {8, 192, 75, 25}}},
            {window.ButtonSkip, {"Skip", {8, 218, 75, 25}}},
            {window.ButtonClose, {"Close", {8, 272, 75, 25}}},
        };
        // Each control at its designed place, made larger only where its text needs the room, and
        // none closer to the one above than designed.
        std::optional<std::pair<QRect, QRect>> above;  // the row above: where it is, as designed
        // The x position must match exactly, while y, width and height may only grow from the
        // design.
        for (const auto& [button, expected] : buttons) {
            const QRect at = button->geometry();
            QCOMPARE(at.x(), expected.second.x());
            QVERIFY(at.y() >= expected.second.y());
            QVERIFY(at.width() >= expected.second.width());
            QVERIFY(at.height() >= expected.second.height());
            // The gap to the row above may not shrink. Start is designed at 8,192,75,25, so its
            // bottom is 216, and Skip is designed at y 218: the gap is 2. Skip's top must
            // therefore lie at least 2 below Start's actual bottom. SpeedButton2 sits beside
            // SpeedButton1 at y 80, so it has no gap to check.
            if (above && button != window.SpeedButton2) {  // the arrows share a row
                QVERIFY2(at.top() - above->first.bottom() >=
                             expected.second.top() - above->second.bottom(),
                         qPrintable(expected.first));
            }
            // Keeps this row's pair for the next button, SpeedButton2 included, so Shuffle is
            // measured from the arrow row.
            above = {at, expected.second};
            // Every button's right edge must lie inside the panel, which is taken to be PlayJuke's
            // parent.
            QVERIFY(at.right() < window.PlayJuke->parentWidget()->width());
            if (!expected.first.isEmpty()) {
                QCOMPARE(button->text(), expected.first);
                const QFontMetrics metrics(button->font());
                // The text needs more than 4 pixels of spare width and 2 of spare height. The Load
                // List button, 17 high, passes only with a font at most 15 pixels tall.
                QVERIFY2(metrics.horizontalAdvance(button->text()) < at.width() - 4 &&
                             metrics.height() <= at.height() - 2,
                         qPrintable(expected.first + " is clipped"));
            }
        }
        // The arrows show their pictures, also once their actions have changed.
        QCOMPARE(window.SpeedButton1->defaultAction(), window.ActionDown);
        QCOMPARE(window.SpeedButton2->defaultAction(), window.ActionUp);
        // A three-entry queue with row 1 current enables ActionDown. The queue is then emptied
        // directly and queueChanged is called, which changes both actions' state; the icons must
        // survive that.
        window.addFiles({"/m/a.mid", "/m/b.mid", "/m/c.mid"});
        window.ListBox1->setCurrentIndex(window.model->index(1));
        QVERIFY(window.ActionDown->isEnabled());
        window.jukebox().queue().replace({});
        window.queueChanged();
        for (QToolButton* arrow : {window.SpeedButton1, window.SpeedButton2}) {
            QVERIFY(!arrow->icon().isNull());
            QCOMPARE(arrow->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        QCOMPARE(window.ActionPlayJuke->text(), QStringLiteral("Juke Box"));
        // An empty queue, nothing playing: nothing to start.
        QVERIFY(window.ButtonAdd->isEnabled());
        QVERIFY(window.ButtonSave->isEnabled());
        // Start is off because the queue is empty and nothing plays, while Add, Save and Load stay
        // on.
        QVERIFY(!window.PlayJuke->isEnabled());
        QVERIFY(window.ButtonLoad->isEnabled());
        for (QAbstractButton* off : {static_cast<QAbstractButton*>(window.ButtonRemove),
                                     static_cast<QAbstractButton*>(window.Shuffle),
                                     static_cast<QAbstractButton*>(window.ButtonSkip)}) {
            QVERIFY(!off->isEnabled());
        }
        QVERIFY(!window.ActionUp->isEnabled());
        QVERIFY(!window.ActionDown->isEnabled());
    }

    // Each row gives the focused row of four entries and the expected Up and Down states. Row 0
    // gets neither, row 1 only Down, row 2 both, and row 3 only Up.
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
        // Remove is on whichever row has the focus, row 0 included.
        QVERIFY(window.ActionRemove->isEnabled());
        if (up) {
            // SpeedButton2 carries ActionUp. The focused entry moves one place up, and both the
            // queue's focus and the view's current row follow it.
            QTest::mouseClick(window.SpeedButton2, Qt::LeftButton);
            QCOMPARE(window.jukebox().queue().focused(), focus - 1);
            QCOMPARE(window.ListBox1->currentIndex().row(), focus - 1);
        }
        // Whichever entry is focused, exactly one of the four is removed.
        window.ButtonRemove->click();
        QCOMPARE(window.jukebox().queue().count(), 3u);
    }

    void sortAndShuffleFromTheWindow() {
        start();
        TJBox& window = jbox();
        window.addFiles({"b.mid", "B.mid", "a.mid"});
        window.Sort1->trigger();
        // Sorting compares bytes, so upper-case B comes before a and b.
        QCOMPARE(entries(), (QStringList{"B.mid", "a.mid", "b.mid"}));
        // click() on a disabled button does nothing. The removal below therefore happens only if
        // selecting every entry turns Remove back on.
        window.ButtonRemove->setEnabled(false);
        window.ListBox1->selectAll();
        window.ButtonRemove->click();
        QVERIFY(entries().isEmpty());
        window.addFiles({"only.mid"});
        // Shuffling a one-entry queue must leave that entry in place.
        window.Shuffle->click();
        QCOMPARE(entries(), QStringList{"only.mid"});
    }

    // The status line counts only what the last dropped path added, while added is the queue's
    // total. For "folder then text", songs gives x.mid and y.MID but not z.txt, then z.txt dropped
    // alone gives 1: the report says 1 and the total is 3.
    void dropsReportTheCountOfTheLastPath_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("added");
        QTest::newRow("folder") << QStringList{"songs"} << "2Files add" << 2;
        QTest::newRow("three files")
            << QStringList{"songs/x.mid", "songs/y.MID", "other/w.mid"} << "1Files add" << 3;
        // A file dropped by itself is taken whatever its name; a folder gives its MIDI files.
        QTest::newRow("folder then text")
            << QStringList{"songs", "songs/z.txt"} << "1Files add" << 3;
        // other holds w.mid, v.midi and a folder inner.mid with u.mid inside, which together give
        // three entries.
        QTest::newRow("folder named like a song") << QStringList{"other"} << "3Files add" << 3;
        QTest::newRow("a .midi file") << QStringList{"other/v.midi"} << "1Files add" << 1;
        // The list's three lines give two entries, because notes.txt is left out.
        QTest::newRow("a list file") << QStringList{"set.qzl"} << "2Files add" << 2;
        QTest::newRow("gone") << QStringList{"gone.mid"} << "0Files add" << 0;
    }

    void dropsReportTheCountOfTheLastPath() {
        QFETCH(QStringList, paths);
        QFETCH(QString, report);
        QFETCH(int, added);
        fs::create_directories(working / "songs");
        // Creates a directory whose name ends in .mid, so a folder named like a song is among the
        // drop sources.
        fs::create_directories(working / "other" / "inner.mid");
        for (const char* name : {"songs/x.mid", "songs/y.MID", "songs/z.txt", "other/w.mid",
                                 "other/v.midi", "other/inner.mid/u.mid"}) {
            // Empty files are enough, since these cases queue paths without reading their
            // contents.
            writeFile(working / name, "");
        }
        // Lines end in CR LF, the same format listsLoadAndSave expects saveList to write.
        writeFile(working / "set.qzl", "/m/a.mid\r\nnotes.txt\r\n/m/b.mid\r\n");
        start();
        jbox().show();
        QStringList absolute;
        for (const QString& p : paths)
            absolute << QString::fromStdString((working / p.toStdString()).string());
        // The drop goes to the list's parent widget.
        drop(jbox().ListBox1->parentWidget(), absolute);
        QCOMPARE(jbox().StatusBar1->currentMessage(), report);
        QCOMPARE(static_cast<int>(jbox().queueCount()), added);
    }

    void dropOnTheMainWindowShowsTheJukeboxOnlyWhenTheLastPathAdded() {
        fs::create_directories(working / "full");
        fs::create_directories(working / "empty");
        writeFile(working / "full" / "a.mid", "");
        start();
        // full adds one file and empty, the last path, adds none. The jukebox therefore stays
        // hidden although the queue grew to 1.
        drop(&app->Mainform(), {QString::fromStdString((working / "full").string()),
                                QString::fromStdString((working / "empty").string())});
        QCOMPARE(jbox().queueCount(), 1u);
        QVERIFY(!jbox().isVisible());
        // This time the last path adds a file, so the total becomes 2 and the window appears.
        drop(&app->Mainform(), {QString::fromStdString((working / "full").string())});
        QCOMPARE(jbox().queueCount(), 2u);
        QVERIFY(jbox().isVisible());
    }

    void queuePlaysThroughShowingWhereItIs() {
        start();
        TJBox& window = jbox();
        window.addFiles({songFile("first"), songFile("second")});
        window.show();
        // Start loads the head at once but delays play by a second, leaving a pending start.
        QTest::mouseClick(window.PlayJuke, Qt::LeftButton);
        // Loaded at once, played a second later; the status line says so meanwhile.
        QCOMPARE(app->Mainform().SongName->text(), QStringLiteral("first"));
        QVERIFY(!app->Mainform().player().isPlaying());
        QVERIFY(window.host().startPending());
        QCOMPARE(window.StatusBar1->currentMessage(), QStringLiteral("Next: first in 1 s"));
        // During the wait the head is marked as playing and shown bold. It carries its file name
        // in FileNameRole and its full path as tooltip.
        const QModelIndex head = window.model->index(0);
        QVERIFY(head.data(QueueModel::PlayingRole).toBool());
        QVERIFY(head.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!window.model->index(1).data(QueueModel::PlayingRole).toBool());
        QCOMPARE(head.data(QueueModel::FileNameRole).toString(), QStringLiteral("first.mid"));
        QCOMPARE(head.data(Qt::ToolTipRole).toString(),
                 QString::fromStdString((working / "first.mid").string()));

        // From here every text the line shows is noted, with whether the head is marked then: as
        // the window is painted, once the event that changed them has been handled.
        QStringList shownTexts;
        // Holds one flag per noted text: whether row 0 was marked playing when that text was
        // shown.
        QList<bool> headMarked;
        bool noting = false;
        QObject noter;  // the connections end with the test
        // messageChanged can fire more than once while one event is handled. exchange lets only
        // the first signal schedule a note, and the queued call reads the line after that event
        // has settled.
        connect(window.StatusBar1, &QStatusBar::messageChanged, &noter, [&] {
            if (std::exchange(noting, true))
                return;
            QMetaObject::invokeMethod(
                &noter,
                [&] {
                    noting = false;
                    const QString text = window.StatusBar1->currentMessage();
                    // Equal texts in a row count as one, so a message set again unchanged is not
                    // noted twice.
                    if (!shownTexts.isEmpty() && shownTexts.back() == text)
                        return;
                    shownTexts << text;
                    headMarked << (window.queueCount() > 0 &&
                                   window.model->index(0).data(QueueModel::PlayingRole).toBool());
                },
                Qt::QueuedConnection);
        });
        // Allows up to 20 seconds for both songs, each about a second long, plus the wait before
        // each.
        QTRY_VERIFY_WITH_TIMEOUT(window.queueCount() == 0 && !app->Mainform().player().isPlaying(),
                                 20000);
        // Between the songs the line never goes blank, and at the end it says so.
        QCOMPARE(shownTexts, (QStringList{"Playing first.mid <first>", "Next: second in 1 s",
                                          "Playing second.mid <second>", "End of queue"}));
        // The head stays marked through both songs and the wait between them. It is no longer
        // marked once the queue has run out.
        QCOMPARE(headMarked, (QList<bool>{true, true, true, false}));
        QVERIFY(!window.PlayJuke->isEnabled());  // the queue has run out
        QVERIFY(!window.ButtonSkip->isEnabled());
        // Two songs of two notes each give four note-ons.
        QCOMPARE(noteOns().size(), 4u);
    }

    void theEntryThatPlaysIsKeptInView() {
        start();
        TJBox& window = jbox();
        // Three hundred entries for one file, enough that row 0 and row 250 cannot both be in
        // view.
        window.addFiles(QStringList(300, songFile("tune")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The user has gone down the list to an entry of their own.
        window.ListBox1->setCurrentIndex(window.model->index(250));
        // The viewport rectangle, in the same coordinates that visualRect uses, captured while row
        // 250 is in view.
        const QRect shown = window.ListBox1->viewport()->rect();
        QVERIFY(!shown.intersects(window.ListBox1->visualRect(window.model->index(0))));
        window.PlayJuke->click();
        QVERIFY(window.model->index(0).data(QueueModel::PlayingRole).toBool());
        // Starting play scrolls the list back to the head.
        QVERIFY(shown.intersects(window.ListBox1->visualRect(window.model->index(0))));
    }

    void entriesShowTheirSongsTitlesOnceRead() {
        start();
        TJBox& window = jbox();
        // The title comes from the song's first track, as shortSong writes it.
        const QString titled = songFile("Evening Waltz");
        const fs::path untitled = working / "plain name.kar";
        // This is not a MIDI file, so no title can be read and the entry shows its file name
        // without the extension.
        writeFile(untitled, "not a MIDI file");
        window.addFiles({titled, QString::fromStdString(untitled.string())});
        window.show();
        // Titles are filled in later, so the check retries until the text changes.
        QTRY_COMPARE(window.model->index(0).data().toString(), QStringLiteral("Evening Waltz"));
        QCOMPARE(window.model->index(0).data(QueueModel::FileNameRole).toString(),
                 QStringLiteral("Evening Waltz.mid"));
        QTRY_COMPARE(window.model->index(1).data().toString(), QStringLiteral("plain name"));
        // Showing a title does not mark the entry as playing.
        QVERIFY(!window.model->index(0).data(QueueModel::PlayingRole).toBool());
    }

    void spaceInTheGapStopsTheQueue() {
        start();
        TJBox& window = jbox();
        TMainform& main = app->Mainform();
        window.addFiles({songFile("first"), songFile("second"), songFile("third")});
        window.PlayJuke->click();
        // Start leaves the first song pending, not playing.
        QVERIFY(window.host().startPending());
        // In the wait the box counts as playing: Stop is offered, Play is not, and Space stops.
        QVERIFY(main.ActionStop->isEnabled());
        QVERIFY(!main.ActionPlay->isEnabled());
        QTest::keyClick(&main, Qt::Key_Space);
        QVERIFY(!window.host().startPending());
        QVERIFY(!main.player().isPlaying());
        QVERIFY(main.ActionPlay->isEnabled());
        QVERIFY(!main.ActionStop->isEnabled());
        // Stopping during the wait removes nothing from the queue.
        QCOMPARE(window.queueCount(), 3u);

        // Space in the wait before the second song, pressed as the wait begins however busy the
        // machine: the first played once, the second does not start and stays queued.
        window.PlayJuke->click();
        bool pressed = false;
        QObject presser;  // the connection ends with the test
        // The press happens the first time a start is pending with two entries left: the first
        // song has been played and taken off, and the second waits. exchange limits it to one
        // press.
        connect(&window, &TJBox::stateChanged, &presser, [&] {
            if (window.host().startPending() && window.queueCount() == 2 &&
                !std::exchange(pressed, true)) {
                QTest::keyClick(&main, Qt::Key_Space);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            pressed && !window.host().startPending() && !main.player().isPlaying(), 20000);
        // Only the first song's two notes were played.
        QCOMPARE(noteOns().size(), 2u);
        QVERIFY(!main.ActionStop->isEnabled());
        // A stop clears the status line rather than leaving the Next text.
        QCOMPARE(window.StatusBar1->currentMessage(), QString());
        QVERIFY(!window.model->index(0).data(QueueModel::PlayingRole).toBool());
        // The second song stays at the head, ready for the next Start.
        QVERIFY(entries().front().endsWith("second.mid"));
        QVERIFY(window.PlayJuke->isEnabled());
    }

    void unreadableEntriesAreDroppedWithOneMessageEach() {
        start();
        // The file is only a four-byte header tag, too short for the reader, while missing.mid
        // does not exist at all.
        writeFile(working / "broken.mid", "MThd");
        jbox().addFiles({QString::fromStdString((working / "missing.mid").string()),
                         QString::fromStdString((working / "broken.mid").string())});
        jbox().PlayJuke->click();
        // Both entries fail at the first Start, each with one message, and both leave the queue.
        QCOMPARE(messages.size(), 2);
        // Each names its file: the reader's own message need not.
        QVERIFY2(messages[0].startsWith("missing.mid: "), qPrintable(messages[0]));
        QCOMPARE(messages[1], QStringLiteral("broken.mid: Invalid header length."));
        QCOMPARE(jbox().queueCount(), 0u);
        QVERIFY(!jbox().host().startPending());
        jbox().PlayJuke->click();  // an empty queue: nothing, no message
        QCOMPARE(messages.size(), 2);
    }

    void listsLoadAndSave() {
        start();
        const fs::path list = working / "evening.qzl";
        // The two equal first lines give one entry and readme.txt is skipped. The later C:\a.mid,
        // which comes after b.MID, stays.
        writeFile(list, "C:\\a.mid\r\nC:\\a.mid\r\nreadme.txt\r\nC:\\b.MID\r\nC:\\a.mid\r\n");
        jbox().addFiles({"/old.mid"});
        // Loading replaces the queue, so /old.mid is gone afterwards.
        jbox().loadList(QString::fromStdString(list.string()));
        QCOMPARE(entries(), (QStringList{"C:\\a.mid", "C:\\b.MID", "C:\\a.mid"}));
        jbox().saveList(QString::fromStdString((working / "copy.qzl").string()));
        QCOMPARE(readFile(working / "copy.qzl"),
                 std::string("C:\\a.mid\r\nC:\\b.MID\r\nC:\\a.mid\r\n"));
        // A list that is not there gives one message naming it and leaves the queue as it was.
        jbox().loadList(QString::fromStdString((working / "none.qzl").string()));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains("none.qzl"));
        QCOMPARE(entries().size(), 3);
    }

    void remembersItsPlaceAtEveryClose() {
        // The file has seven CR LF lines. The checks below read the second line as y, the third as
        // x, and then width and height.
        writeFile(working / "juke.prf",
                  "0000\r\n100\r\n200\r\n500\r\n300\r\n/music\r\n/music/a.mid\r\n");
        start();
        QCOMPARE(jbox().pos(), QPoint(200, 100));
        QCOMPARE(jbox().size(), QSize(500, 300));
        jbox().show();
        // Close hides the window and writes its settings file. It has seven lines, and the last
        // two, folder and file, come back as they were read.
        jbox().ButtonClose->click();
        QVERIFY(!jbox().isVisible());
        const std::string written = readFile(settingsDir / "juke.prf");
        QCOMPARE(QString::fromStdString(written).count("\r\n"), 7);
        QVERIFY(QString::fromStdString(written).endsWith("\r\n/music\r\n/music/a.mid\r\n"));
    }

    void commandLineQueuesAFolderAndStarts() {
        fs::create_directories(working / "album");
        writeFile(working / "album" / "b.mid", shortSong("b"));
        // A.mid is written after b.mid yet is queued first, so the folder's entries are ordered by
        // name, not by creation.
        writeFile(working / "album" / "A.mid", shortSong("A"));
        // A folder given on the command line opens the jukebox, queues its songs and leaves the
        // first one pending.
        start({QString::fromStdString((working / "album").string())});
        QVERIFY(jbox().isVisible());
        QCOMPARE(entries().size(), 2);
        QVERIFY(entries().front().endsWith("A.mid"));
        QVERIFY(jbox().host().startPending());
        QTRY_VERIFY_WITH_TIMEOUT(app->Mainform().player().isPlaying(), 5000);
    }

    void commandLineTakesFilesOfAnyNameAndTellsOfAFolderWithoutSongs() {
        // The names end in .kar and .midi; named on the command line, both are still queued.
        writeFile(working / "a.kar", shortSong("a"));
        writeFile(working / "b.midi", shortSong("b"));
        fs::create_directories(working / "empty");
        start({QString::fromStdString((working / "a.kar").string()),
               QString::fromStdString((working / "b.midi").string())});
        QCOMPARE(entries().size(), 2);
        QVERIFY(jbox().host().startPending());
        QVERIFY(messages.isEmpty());
        app->open({QString::fromStdString((working / "empty").string())});
        QCOMPARE(messages.size(), 0);  // the queue has songs: the folder only adds none
        // Once play is stopped and the queue emptied, the same folder now yields a message.
        jbox().host().stopPressed();
        jbox().jukebox().queue().replace({});
        app->open({QString::fromStdString((working / "empty").string())});
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().startsWith("No MIDI files in"));
    }
};

QTEST_MAIN(JukeboxWindowTest)
#include "jukebox_window_test.moc"
