// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/settings_file.h"
#include "app/version.h"
#include "arrange/arrangement.h"
#include "gui/about_window.h"
#include "gui/application.h"
#include "gui/box_works.h"
#include "gui/device_window.h"
#include "gui/gui_fixture.h"
#include "gui/image_button.h"
#include "gui/jukebox_window.h"
#include "gui/log_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/cylinder_export.h"
#include "gui/music_box_export.h"
#include "gui/option_dialog.h"
#include "gui/sounds.h"
#include "gui/strip_export.h"
#include "gui/strip_view_window.h"
#include "playback/capture_output.h"
#include "playback/midi_output.h"
#include "song/smf_reader.h"
#include "strip/mechanism.h"
#include "support/smf_bytes.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

// The corpus song most tests load; LoadByName answers 0 for it, and once it is loaded Play and
// Rewind become available.
const QString kTwinkle = QStringLiteral(QZ_CORPUS_DIR "/mma-twinkle.mid");

/// Six quavers in D major: off the C-major comb of the 15-note strip until transposed.
qz::test::Bytes tuneInD() {
    // Written to disk by the tests that need a tune for the 15-note strip, the printable cylinder
    // comb and the long song name.
    return qz::test::smf(0, 96,
                         {"00 90 3E 64 30 80 3E 00 00 90 42 64 30 80 42 00 00 90 45 64 30 80 45 00 "
                          "00 90 4A 64 30 80 4A 00 00 90 45 64 30 80 45 00 00 90 42 64 30 80 42 00 "
                          "00 FF 2F 00"});
}

/// The text of a shown label, button or list that its place cuts off; empty when it fits.
QString clippedText(const QWidget& widget) {
    // How much room the text needs depends on the kind of control; a control of any kind not
    // handled below keeps an empty text and so is never reported as clipped.
    QString text;
    QSize needs;
    // An arrow shows its picture, not its text (the jukebox checks the pictures).
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget);
        tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
        !tool->icon().isNull())
        return {};
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
        needs = label->sizeHint();  // the text with the label's margins
    } else if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        text = button->text();
        const QFontMetrics metrics(button->font());
        const int frame =
            button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        // A push button's need is measured from its font rather than its size hint: a text 80
        // pixels wide with a frame of 2 needs 80 + 2 * 2 + 4 = 88 pixels, and the font's height
        // plus 2.
        needs = {metrics.horizontalAdvance(text) + 2 * frame + 4, metrics.height() + 2};
    } else if (const auto* choice = qobject_cast<const QAbstractButton*>(&widget)) {
        // Reached only by buttons that are not push buttons, such as check boxes, radio buttons
        // and tool buttons that show text.
        text = choice->text();
        needs = choice->sizeHint();  // the indicator, its spacing and the text
    } else if (const auto* list = qobject_cast<const QComboBox*>(&widget)) {
        text = list->currentText();
        needs = list->sizeHint();  // as wide as its longest item
    }
    // A control counts as clipped when either its width or its height falls short of the need; a
    // control with no text is never reported.
    if (text.isEmpty() || (needs.width() <= widget.width() && needs.height() <= widget.height()))
        return {};
    // The report names the text and both sizes, so a failure shows by how many pixels the control
    // missed.
    return QStringLiteral("\"%1\" needs %2 x %3 and has %4 x %5")
        .arg(text)
        .arg(needs.width())
        .arg(needs.height())
        .arg(widget.width())
        .arg(widget.height());
}

/// The controls Tab reaches in `window`, in the order it reaches them.
QList<QWidget*> tabOrder(QWidget& window) {
    QList<QWidget*> order;
    // Follows the focus chain from the window round until it comes back to the window itself,
    // which is the path Tab walks.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        // A spin box's text field takes the focus for it.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr)
            continue;
        // Hidden controls and those whose focus policy lacks the Tab bit are left out, as Tab
        // passes them by.
        if (w->isVisibleTo(&window) && (w->focusPolicy() & Qt::TabFocus) != 0)
            order << w;
    }
    return order;
}

}  // namespace

// The fixture is inherited privately, so its members serve only the slots below; QtTest runs init
// before and cleanup after every test slot, so each test gets a fresh temporary folder and a fresh
// application.
class GuiTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    GuiTest() : GuiFixture("qz-gui-test") {}

  private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void mainWindowStartsIdleWithItsButtonsAndMenu() {
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.windowTitle(), QStringLiteral("Qazmir"));
        // The fixed size and the button places below match the box's picture; the buttons carry no
        // text of their own.
        QCOMPARE(main.size(), QSize(273, 405));
        QVERIFY(main.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!main.SongName->isVisible());
        const std::pair<ImageButton*, QRect> places[] = {
            {main.Openmidibutton, {50, 64, 139, 29}}, {main.PlayButton, {89, 112, 62, 30}},
            {main.RwindButton, {70, 168, 99, 21}},    {main.StopButton, {89, 208, 57, 30}},
            {main.EndButton, {93, 256, 53, 25}},
        };
        for (const auto& [button, geometry] : places) {
            QCOMPARE(button->geometry(), geometry);
            QVERIFY(button->text().isEmpty());
            // Each picture button is known to tooltips and to accessibility by the same name.
            QCOMPARE(button->toolTip(), button->accessibleName());
        }
        QCOMPARE(main.PlayButton->accessibleName(), QStringLiteral("Play"));
        QCOMPARE(main.RwindButton->toolTip(), QStringLiteral("Wind"));
        QVERIFY(main.Load->isEnabled());
        QVERIFY(!main.ActionPlay->isEnabled());
        QVERIFY(!main.ActionStop->isEnabled());
        QVERIFY(!main.Rewind->isEnabled());  // no song for the spring to drive
        QStringList entries;
        for (const QAction* entry : main.PopupMenu1->actions()) {
            if (!entry->isSeparator())
                entries << entry->text();
        }
        // Separators were skipped above, so only the eleven named entries are compared, in menu
        // order.
        QCOMPARE(entries, (QStringList{"Option...", "About...", "MIDI Device...", "JukeBox...",
                                       "Log Window...", "Strip View", "Tracks...",
                                       "Export Music Box...", "Export Strip...",
                                       "Export Cylinder...", "Volume"}));
        QVERIFY(messages.isEmpty());
    }

    void loadShowsTheSongNameCentredAndEnablesPlay() {
        start();
        TMainform& main = app->Mainform();
        // LoadByName answers 0 for a song it read and -1 for one it could not read.
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        QVERIFY(main.SongName->isVisible());
        QCOMPARE(main.SongName->text(), QString::fromStdString(main.player().Song().title()));
        // The name is centred on kSongNameCentre: a name 100 pixels wide starts 50 pixels to the
        // left of it.
        QCOMPARE(main.SongName->x(), TMainform::kSongNameCentre - main.SongName->width() / 2);
        QVERIFY(main.ActionPlay->isEnabled());

        // A file that cannot be read: its name and message with a full stop. The song loaded
        // before stays, named on the box and in the strip view, and plays.
        const fs::path broken = working / "broken.mid";
        // Only the four-byte chunk name with nothing after it, so reading fails on the header.
        writeFile(broken, "MThd");
        const QString shownName = main.SongName->text();
        main.stripView().show();
        const QString viewTitle = main.stripView().windowTitle();
        QVERIFY(viewTitle.endsWith(shownName));
        QCOMPARE(main.LoadByName(QString::fromStdString(broken.string())), -1);
        // The failure reaches the recorder as the file's base name, the reader's reason and a
        // closing full stop.
        QCOMPARE(messages, QStringList{"broken.mid: Invalid header length."});
        QCOMPARE(main.SongName->text(), shownName);
        QCOMPARE(main.stripView().windowTitle(), viewTitle);
        QVERIFY(main.ActionPlay->isEnabled());
        // Play must still start the song loaded before; QTRY waits until its set-up has gone out.
        main.ActionPlay->trigger();
        QTRY_VERIFY(main.player().isPlaying() && !main.player().isSettingUp());
        main.ActionStop->trigger();
    }

    void controlsAreLitOnlyWhenTheyDoSomethingAndTheKeyWinds() {
        start();
        TMainform& main = app->Mainform();
        // No song: nothing to wind, nothing queued to start.
        QVERIFY(!main.Rewind->isEnabled());
        QVERIFY(!app->JBox().PlayJuke->isEnabled());
        // The spring's gauge carries a tooltip; the plain wood at (20,380) has none, and the same
        // point is clicked below as a place that does nothing.
        QVERIFY(main.toolTipAt(BoxWorks::gaugeArea().center()).startsWith("Spring: "));
        QVERIFY(main.toolTipAt(QPoint(20, 380)).isEmpty());
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        QVERIFY(main.Rewind->isEnabled());

        // A click on the winding key winds, as W does; the wood around it does not.
        QSignalSpy winds(main.Rewind, &QAction::triggered);
        // The spy counts triggers of the Rewind action, so a click on the key is proved to reach
        // the same action as the W shortcut.
        QTest::mouseClick(&main, Qt::LeftButton, {}, BoxWorks::kWindingKeyArea.center());
        QCOMPARE(winds.count(), 1);
        QTest::mouseClick(&main, Qt::LeftButton, {}, QPoint(20, 380));
        QCOMPARE(winds.count(), 1);

        // A size changed while the box plays is heard from the next Play, and the dialog says so.
        TOption& option = app->Option();
        // Changed before Play, the size applies at once, so no pending note is shown.
        option.Size->button(1)->click();
        QVERIFY(option.PendingNote->isHidden());
        main.ActionPlay->trigger();
        QTRY_VERIFY(main.player().isPlaying() && !main.player().isSettingUp());
        option.Size->button(3)->click();
        QVERIFY(!option.PendingNote->isHidden());
        main.ActionStop->trigger();
        // Stopping makes the pending size the one in use, so the note is hidden again.
        QVERIFY(option.PendingNote->isHidden());
    }

    void playSetsUpThenPlaysAndStopSilences() {
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        QTest::mouseClick(main.PlayButton, Qt::LeftButton);
        // From the click on, the box counts as playing, though the set-up has not gone out yet.
        QVERIFY(!main.Load->isEnabled());
        QVERIFY(!main.ActionPlay->isEnabled());
        QVERIFY(main.ActionStop->isEnabled());
        // Waits for the first note-on; by then every set-up message is already in the log ahead of
        // it.
        QTRY_VERIFY(!noteOns().empty());
        const auto sent = capture->messages();
        // The set-up opens with this fixed message, before any channel is prepared.
        QCOMPARE(sent[0].bytes, test::bytes("F0 7E 7F 09 01 F7"));
        // The next 48 messages are all set-up: each status byte lies in 0xC0–0xDF (masked with
        // 0xE0) or in 0xB0–0xBF, so no note can be among them.
        for (int i = 1; i <= 48; ++i)
            QVERIFY((sent[i].bytes[0] & 0xE0) == 0xC0 || (sent[i].bytes[0] & 0xF0) == 0xB0);
        // The spring timer ticks every 1000 ms, the interval of the default spring position 2 in
        // the table of the next test.
        QVERIFY(main.Timer1.isActive());
        QCOMPARE(main.Timer1.interval(), 1000);

        QTest::mouseClick(main.StopButton, Qt::LeftButton);
        QVERIFY(!main.player().isPlaying());
        QVERIFY(!main.Timer1.isActive());
        QVERIFY(main.ActionPlay->isEnabled());
        const auto afterStop = capture->messages();
        QCOMPARE(afterStop.back().bytes, test::bytes("BF 79 00"));  // the silence ends the song

        // Rewind winds and plays on from where the music stopped.
        capture->clear();
        // The log was cleared just before, so the note-ons waited for below come only from the
        // play that Rewind starts.
        QTest::mouseClick(main.RwindButton, Qt::LeftButton);
        // Rewind plays the winding sound through the sounds object, which keeps a list of what it
        // played.
        QCOMPARE(app->sounds().played().back(), std::string("soundwind"));
        QVERIFY(main.player().isPlaying());
        // Winding from stopped starts play, and the player records that the wind came while it was
        // stopped.
        QVERIFY(main.player().WoundWhileStopped());
        QTRY_VERIFY(!noteOns().empty());
        QTest::mouseClick(main.StopButton, Qt::LeftButton);
    }

    void stopWhileSettingUpPlaysNothing() {
        start();
        TMainform& main = app->Mainform();
        main.LoadByName(kTwinkle);
        QTest::mouseClick(main.PlayButton, Qt::LeftButton);
        QTest::mouseClick(main.StopButton, Qt::LeftButton);
        // Stop during the set-up ends play at once, before any note has been sent.
        QVERIFY(!main.player().isPlaying());
        QVERIFY(main.ActionPlay->isEnabled());
        // Gives any set-up still queued 400 ms to go out; had it gone on to play, note-ons would
        // show up in the log.
        letTimePass(400);
        QVERIFY(noteOns().empty());
        QVERIFY(!main.player().isPlaying());
    }

    void springIntervalAndBatteryComeFromTheOptions() {
        start();
        TMainform& main = app->Mainform();
        TOption& option = app->Option();
        main.LoadByName(kTwinkle);
        // Positions 0 to 4 of TrackBar1 give these spring intervals in milliseconds; position 2,
        // the fresh default, gives 1000.
        const int intervals[] = {500, 800, 1000, 2000, 5000};
        for (int position = 0; position < 5; ++position) {
            option.TrackBar1->setValue(position);
            main.PlayClick(false);
            // Each round waits out the set-up before reading the interval, then stops so the next
            // position is read by the next Play.
            QTRY_VERIFY(!main.player().isSettingUp());
            QCOMPARE(main.Timer1.interval(), intervals[position]);
            main.StopClick();
        }
        // With the battery on, the spring never runs down, so the box plays with no spring timer
        // running.
        option.PlutoniumBattery->setChecked(true);
        main.PlayClick(false);
        QTRY_VERIFY(!main.player().isSettingUp());
        QVERIFY(!main.Timer1.isActive());
        QVERIFY(main.player().isPlaying());
        main.StopClick();
    }

    void theSongRepeatsUntilTheSpringRunsDown() {
        // A song of one second that comes round again and again.
        const fs::path file = working / "round.mid";
        writeFile(file, qz::test::smf(
                            1, 480,
                            {"00 FF 51 03 07 A1 20 00 FF 2F 00",
                             "00 90 48 64 83 60 80 48 40 00 90 4A 64 83 60 80 4A 40 00 FF 2F 00"}));
        start();
        TMainform& main = app->Mainform();
        app->Option().TrackBar1->setValue(0);  // "Poor": a step every 500 ms
        app->Option().Activewhilefirstchorus->setChecked(false);
        main.LoadByName(QString::fromStdString(file.string()));
        main.PlayClick(false);
        // Waits until the sequencer has gone round the song at least once, proving that it
        // repeats; ten seconds leave room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(app->engine().sequencer.PassCount() >= 1, 10000);
        QVERIFY(main.player().isPlaying());
        // Nearly spent: the next step plays at a tenth of the strength, the one after stops.
        main.player().Spring().SpringIndex = 126;
        QTRY_VERIFY_WITH_TIMEOUT(!main.player().isPlaying(), 5000);
        QVERIFY(!main.Timer1.isActive());
        // The one step from 126 leaves the index at 127, where the spring is spent and play stops.
        QCOMPARE(main.player().Spring().SpringIndex, 127);
        // Running down ends with the same closing message that Stop sends.
        QCOMPARE(capture->messages().back().bytes, qz::test::bytes("BF 79 00"));
        QVERIFY(main.ActionPlay->isEnabled());
    }

    void optionDialogStartsFreshAndFollowsItsSettings() {
        start();
        {
            // Scoped so the copy taken from the fresh dialog cannot be confused with the state
            // after the clicks below.
            const PlayOptions fresh = app->Option().playOptions();
            QCOMPARE(fresh.arrangement.size, 2);
            QCOMPARE(fresh.arrangement.lowLimit, std::string("88"));
            QCOMPARE(fresh.arrangement.highLimit, std::string("127"));
            QVERIFY(!fresh.arrangement.reduceTrack);
            QVERIFY(!fresh.plutoniumBattery);
            QCOMPARE(fresh.springPosition, 2);
            QVERIFY(fresh.vigor);
        }
        // Size 2 restored: no click, the limits stay; Tiny then Little set them from the table.
        TOption& option = app->Option();
        option.Size->button(2)->click();
        QCOMPARE(option.LowLimit->text(), QStringLiteral("88"));
        option.Size->button(1)->click();
        // Tiny, button 1, sets 92/115; Little, button 2, then sets 81/115 from the table, not the
        // 88/127 a fresh start has.
        QCOMPARE(option.LowLimit->text() + "/" + option.HighLimit->text(),
                 QStringLiteral("92/115"));
        option.Size->button(2)->click();
        QCOMPARE(option.LowLimit->text() + "/" + option.HighLimit->text(),
                 QStringLiteral("81/115"));
        // Plutonium Battery hides the spring's controls and brings them back.
        option.show();
        // Clicked while the dialog is shown, since isVisible is false for every control of a
        // hidden window.
        option.PlutoniumBattery->click();
        for (QWidget* w :
             std::initializer_list<QWidget*>{option.Label1, option.Label2, option.Label3,
                                             option.TrackBar1, option.Activewhilefirstchorus}) {
            QVERIFY(!w->isVisible());
        }
        option.PlutoniumBattery->click();
        QVERIFY(option.TrackBar1->isVisible());
        option.ReduceTrack->setChecked(true);
        option.TrackBar1->setValue(4);
        QTest::mouseClick(option.ButtonClose, Qt::LeftButton);
        QVERIFY(!option.isVisible());
        // Close writes the options to the settings folder, not to the start folder they are read
        // from.
        const std::string written = readFile(settingsDir / "qzopt.prf");
        // Ten CRLF lines; the rows of the next test put the size on the sixth line and the battery
        // on the eighth, so the last five read size 2, ReduceTrack 1, battery 0, spring position 4
        // and a final 1.
        QCOMPARE(QString::fromStdString(written).count("\r\n"), 10);
        QVERIFY(QString::fromStdString(written).endsWith("\r\n2\r\n1\r\n0\r\n4\r\n1\r\n"));
    }

    // Each row plants a qzopt.prf in the start folder and gives the limits it should bring,
    // whether the battery hides the spring's controls, and how many messages start reports.
    void optionSettingsFileIsAppliedAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<bool>("batteryHidesSpring");
        QTest::addColumn<int>("messageCount");
        // The sixth line is the size: 0 gives Tiny's 92/115, while 2 keeps the fresh 88/127.
        QTest::newRow("size 0") << "0000\r\n9\r\n9\r\n0\r\n0\r\n0\r\n0\r\n0\r\n2\r\n1\r\n"
                                << "92/115" << false << 0;
        QTest::newRow("size 2") << "0000\r\n9\r\n9\r\n0\r\n0\r\n2\r\n0\r\n0\r\n2\r\n1\r\n"
                                << "88/127" << false << 0;
        // LF endings are read as well; a size of 17 gives 48/115 with no message.
        QTest::newRow("size above 5") << "0\n9\n9\n0\n0\n17\n0\n0\n2\n1\n"
                                      << "48/115" << false << 0;
        QTest::newRow("battery on") << "0000\r\n9\r\n9\r\n0\r\n0\r\n2\r\n0\r\n1\r\n2\r\n1\r\n"
                                    << "88/127" << true << 0;
        // A first line of 1 is a version the program refuses: one message, and the whole file is
        // ignored, so the limits and the visible spring controls are the defaults despite the 1 on
        // the eighth line.
        QTest::newRow("version 1") << "1\r\n9\r\n9\r\n0\r\n0\r\n0\r\n0\r\n1\r\n2\r\n1\r\n"
                                   << "88/127" << false << 1;
        // Text where the battery flag belongs gives one message, yet the size read before it still
        // applies.
        QTest::newRow("text in line 7") << "0000\r\n9\r\n9\r\n0\r\n0\r\n0\r\n0\r\nyes\r\n2\r\n1\r\n"
                                        << "92/115" << false << 1;
    }

    void optionSettingsFileIsAppliedAtStart() {
        QFETCH(QString, file);
        QFETCH(QString, limits);
        QFETCH(bool, batteryHidesSpring);
        QFETCH(int, messageCount);
        // Planted in the start folder, which start reads from; the settings folder is where the
        // program writes.
        writeFile(working / "qzopt.prf", file.toStdString());
        start();
        TOption& option = app->Option();
        QCOMPARE(option.LowLimit->text() + "/" + option.HighLimit->text(), limits);
        QCOMPARE(option.TrackBar1->isHidden(), batteryHidesSpring);
        QCOMPARE(messages.size(), messageCount);
    }

    void deviceWindowListsOpensAndRemembers() {
        start();
        TMidiDevice& window = app->DeviceWindow();
        QVERIFY(!window.isVisible());  // the remembered output opened
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("MidiDevice"));
        // Two entries: the default routing first, with id -1, then the one capture backend the
        // fixture installs, which opens as id 0.
        QCOMPARE(window.DevSummListBox1->count(), 2);
        QCOMPARE(window.DevSummListBox1->currentRow(), 0);  // the default routing, id -1
        QVERIFY(window.OpenButton1->isEnabled());
        QVERIFY(!window.ErrorTestButton1->isVisible());
        window.DevSummListBox1->setCurrentRow(1);
        window.OpenButton1->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(app->engine().device.DeviceId(), 0);
        end();
        const std::string written = readFile(settingsDir / "device.prf");
        // device.prf opens with the 0000 version line and ends with the chosen id, 0.
        QVERIFY(QString::fromStdString(written).startsWith("0000\r\n"));
        QVERIFY(QString::fromStdString(written).endsWith("\r\n0\r\n"));

        // The next start opens it again; a file of a later version changes nothing.
        writeFile(working / "device.prf", "1\r\n5\r\n5\r\n0\r\n0\r\n0\r\n");
        start();
        // The file planted above begins with version 1, which is refused: the default routing, id
        // -1, stays and kIllegalDeviceVersionMessage is the only message.
        QCOMPARE(app->engine().device.DeviceId(), -1);
        QCOMPARE(messages, QStringList{kIllegalDeviceVersionMessage});
    }

    void deviceThatFailsToOpenKeepsTheWindowOpen() {
        // A valid version but a device id of 7, whose opening fails with kMidiBadDeviceId.
        writeFile(working / "device.prf", "0000\r\n5\r\n5\r\n0\r\n0\r\n7\r\n");
        start();
        TMidiDevice& window = app->DeviceWindow();
        QVERIFY(window.isVisible());  // shown at start so that the user can choose another
        QVERIFY(window.isModal());
        QCOMPARE(messages, QStringList{QString::fromStdString(midiErrorText(kMidiBadDeviceId))});
        QVERIFY(!app->engine().device.isOpen());

        // Play without an output says why and offers the device window again.
        window.close();
        messages.clear();
        app->Mainform().LoadByName(kTwinkle);
        app->Mainform().PlayClick(false);
        // PlayClick with no open output sends nothing, reports once and shows the device window
        // again.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().startsWith("No MIDI output is open"));
        QVERIFY(window.isVisible());
        QVERIFY(!app->Mainform().player().isPlaying());
        QCOMPARE(capture->size(), 0u);

        // The remembered output that failed is not copied into the settings folder.
        end();
        QVERIFY(!fs::exists(settingsDir / "device.prf"));

        // Once the user has chosen one, it is.
        start();
        app->DeviceWindow().DevSummListBox1->setCurrentRow(1);
        // Does what the Open button does: opens the device in row 1 and hides the window, and End
        // then saves the choice.
        app->DeviceWindow().MIDIOpenExecute();
        QVERIFY(!app->DeviceWindow().isVisible());
        QVERIFY(app->engine().device.isOpen());
        end();
        QVERIFY(QString::fromStdString(readFile(settingsDir / "device.prf")).endsWith("\r\n0\r\n"));
    }

    void errorTestSoundsOnlyWhenTheOptionAllows() {
        start();
        TMidiDevice& window = app->DeviceWindow();
        app->Option().MidiErrorSound->setChecked(false);
        window.ErrorTestButton1->click();
        // With the option off, the error test sends nothing at all.
        QCOMPARE(capture->size(), 0u);
        app->Option().MidiErrorSound->setChecked(true);
        window.ErrorTestButton1->click();
        QCOMPARE(capture->size(), 9u);  // bank, program, then six notes
        // The rest of the test phrase follows on a timer within five seconds, for 15 messages in
        // all.
        QTRY_COMPARE_WITH_TIMEOUT(capture->size(), 15u, 5000);
        QCOMPARE(capture->messages().back().bytes, test::bytes("90 24 00"));
    }

    void logWindowShowsRepairedNotesAndClears() {
        start();
        TLogWindow& log = app->LogWindow();
        QVERIFY(!log.isVisible());
        // An empty line is still stamped, ending in a colon, and does not bring the window up.
        log.AddLine(QString());
        QCOMPARE(log.Memo1->toPlainText().endsWith(':'), true);
        QVERIFY(!log.isVisible());
        log.ClearLog();
        QVERIFY(log.Memo1->toPlainText().isEmpty());

        // Three notes without their note-off.
        const fs::path file = working / "unpaired.mid";
        const test::Bytes bytes =
            test::smf(1, 480, {"00 90 3C 64 00 90 3E 64 00 90 40 64 83 60 FF 2F 00"});
        writeFile(file, bytes);
        QCOMPARE(app->Mainform().LoadByName(QString::fromStdString(file.string())), 0);
        // Loading a song whose notes needed repairs shows the log by itself.
        QTRY_VERIFY(log.isVisible());
        // The file is named above its three lines; the lines are read, not written.
        QCOMPARE(log.Memo1->document()->blockCount(), 4);
        QCOMPARE(log.Memo1->document()->firstBlock().text(),
                 QStringLiteral("Reading ") + QString::fromStdString(file.string()));
        QVERIFY(log.Memo1->toPlainText().contains("NOTE OFF NOT Found. Duration adjusted."));
        QVERIFY(log.Memo1->isReadOnly());
        // A note's name is not broken between its letter and its octave.
        QVERIFY(log.Memo1->document()->findBlockByNumber(1).text().contains(
            QStringLiteral("060[") + QChar::Nbsp + QStringLiteral("C") + QChar::Nbsp +
            QStringLiteral("4]")));
        // Word wrapping is on, which is why each note's number, letter and octave are joined by
        // no-break spaces.
        QCOMPARE(log.Memo1->wordWrapMode(), QTextOption::WordWrap);
        // Closed, it comes back from the menu with its lines.
        log.close();
        // Log1 reopens the same window; closing it kept its lines.
        app->Mainform().Log1->trigger();
        QVERIFY(log.isVisible());
        QCOMPARE(log.Memo1->document()->blockCount(), 4);
        log.ClearLog();
        QVERIFY(log.Memo1->toPlainText().isEmpty());
    }

    void aboutWindowLoopsTwentyNineFramesFromTheStartOfEveryShowing() {
        start();
        TVersion& about = app->Version();
        QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(about.size(), QSize(269, 162));
        // The version is this build's, clear of the picture however long it is.
        QCOMPARE(about.Label2->text().remove(QLatin1Char('\n')),
                 QStringLiteral("Version ") + QString::fromUtf8(qz::app::programVersion().data(),
                                                             static_cast<qsizetype>(
                                                                 qz::app::programVersion().size())));
        // The label ends left of the picture, however long the version string is.
        QVERIFY(about.Label2->geometry().right() < about.Image1->geometry().left());
        about.show();
        QVERIFY(about.Timer1.isActive());
        QCOMPARE(about.Timer1.interval(), 100);
        // No frame has been shown before the first tick.
        QCOMPARE(about.shownFrame(), -1);
        QSignalSpy ticks(&about.Timer1, &QTimer::timeout);
        // A busy machine may let the loop see two ticks at once, so the count can pass 29 between
        // two looks; whatever it reached, the frames went round with it.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 29, 10000);
        const int seen = static_cast<int>(ticks.count());
        // After seen ticks the counter stands at seen modulo 29 and the frame on screen is the one
        // before it: after 31 ticks the counter is 2 and frame 1 is shown.
        QCOMPARE(about.FrameCounter, seen % 29);
        QCOMPARE(about.shownFrame(), (seen - 1) % 29);
        // A click on the picture hides the window and stops its timer.
        QTest::mouseClick(about.Image1, Qt::LeftButton);
        QVERIFY(!about.isVisible());
        QVERIFY(!about.Timer1.isActive());
        about.show();
        // Showing the window again restarts the loop from frame 0.
        QCOMPARE(about.FrameCounter, 0);
        QTest::mouseClick(&about, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    void mainWindowRemembersItsPlaceAndFolder() {
        start();
        app->Mainform().move(40, 30);
        end();
        const std::string written = readFile(settingsDir / "qzplr.prf");
        // Seven CRLF lines: the version, the place, the size and two paths, as the file planted
        // next shows.
        QCOMPARE(QString::fromStdString(written).count("\r\n"), 7);

        writeFile(working / "qzplr.prf",
                  "0000\r\n77\r\n66\r\n273\r\n405\r\n/music\r\n/music/a.mid\r\n");
        start();
        // The second line is the top and the third the left, so 77 and 66 put the window at x 66,
        // y 77.
        QCOMPARE(app->Mainform().pos(), QPoint(66, 77));
        QVERIFY(messages.isEmpty());
    }

    void damagedPlayerSettingsAreReportedAndTheProgramRuns_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QPoint>("place");
        // QPoint(-1, -1) marks rows where no place is checked; a refused version, a word for a
        // number, binary garbage and an empty file each give one message.
        QTest::newRow("version 1") << "1\r\n77\r\n66\r\n0\r\n0\r\n\r\n\r\n" << QPoint(-1, -1);
        // The file ends before its fifth line and is reported, but the top and left read before
        // the gap are still used.
        QTest::newRow("line 5 missing") << "0000\r\n77\r\n66\r\n0\r\n0\r\n" << QPoint(66, 77);
        QTest::newRow("text in line 1") << "0000\r\ntop\r\n66\r\n" << QPoint(-1, -1);
        QTest::newRow("binary garbage")
            << QString::fromLatin1("\x7f\x45LF\x01\x02\x03\r\n\x9c\x02") << QPoint(-1, -1);
        QTest::newRow("empty") << "" << QPoint(-1, -1);
    }

    void damagedPlayerSettingsAreReportedAndTheProgramRuns() {
        QFETCH(QString, file);
        QFETCH(QPoint, place);
        writeFile(working / "qzplr.prf", file.toStdString());
        start();
        // Every damaged file gives exactly one message, and the main window still appears.
        QCOMPARE(messages.size(), 1);
        if (place != QPoint(-1, -1))
            QCOMPARE(app->Mainform().pos(), place);
        QVERIFY(app->Mainform().isVisible());
        // Nothing changed: the damage from the start folder is not copied into the settings folder.
        end();
        QVERIFY(!fs::exists(settingsDir / "qzplr.prf"));
        // Once the user has moved the box, its place is kept.
        start();
        app->Mainform().move(40, 30);
        end();
        // The place is written top first: a move to x 40, y 30 gives 30 and then 40.
        QVERIFY(QString::fromStdString(readFile(settingsDir / "qzplr.prf"))
                    .startsWith("0000\r\n30\r\n40\r\n"));
    }

    void settingsThatCannotBeTrustedAreToldOnceAndNeverLost_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inStartFolder");   // else in the settings folder
        QTest::addColumn<QString>("plant");        // "fifo", "folder", "no permission", or contents
        QTest::addColumn<QString>("toldAtStart");  // part of the one message at start; "" for none
        QTest::addColumn<QString>("toldAtEnd");    // part of the one message at End; "" for none
        QTest::addColumn<bool>("leftAlone");       // the planted file is as it was after End
        // Top 130, left 273 and the largest int as width and height; the window must be fitted
        // onto the screen with no message.
        const QString tall = "0000\r\n130\r\n273\r\n2147483647\r\n2147483647\r\n\r\n\r\n";
        // Unreadable files in the settings folder are reported at start, naming the file and the
        // cause, and left as they were.
        QTest::newRow("no permission") << "qzplr.prf" << false << "no permission"
                                       << "Permission denied"
                                       << "" << true;
        QTest::newRow("FIFO") << "device.prf" << false << "fifo"
                              << "it is a FIFO"
                              << "" << true;
        QTest::newRow("folder") << "qzplr.prf" << false << "folder"
                                << "it is a folder"
                                << "" << true;
        // A juke.prf that asks for a huge window is fitted without a word.
        QTest::newRow("huge size") << "juke.prf" << true << tall << ""
                                   << "" << true;
        // A place far off the screen is likewise moved onto it without a message.
        QTest::newRow("off-screen")
            << "qzplr.prf" << true << "0000\r\n100000\r\n-100000\r\n273\r\n405\r\n\r\n\r\n"
            << ""
            << "" << true;
        // A 5000-character path line passes the 4096-character limit: it is reported and, lying in
        // the settings folder, is overwritten at End.
        QTest::newRow("too long a value")
            << "qzplr.prf" << false
            << "0000\r\n9\r\n9\r\n273\r\n405\r\n" + QString(5000, 'a') + "\r\n\r\n"
            << "longer than 4096 characters"
            << "" << false;
        // An empty name marks this case: a plain file stands where the settings folder goes, so
        // End cannot write there and says so.
        QTest::newRow("unwritable folder") << "" << false << ""
                                           << ""
                                           << "Not a directory" << false;
    }

    void settingsThatCannotBeTrustedAreToldOnceAndNeverLost() {
        QFETCH(QString, name);
        QFETCH(bool, inStartFolder);
        QFETCH(QString, plant);
        QFETCH(QString, toldAtStart);
        QFETCH(QString, toldAtEnd);
        QFETCH(bool, leftAlone);
        // The start folder holds files that are only read at start; the settings folder is where
        // End writes.
        const fs::path file = (inStartFolder ? working : settingsDir) / name.toStdString();
        if (plant == "no permission") {
            // Root ignores the permission bits, so for root an unreadable file cannot be made this
            // way.
            if (::geteuid() == 0)
                QSKIP(
                    "root reads a file whatever its permissions; a FIFO and a folder stand for "
                    "a file that cannot be read");
            writeFile(file, "0000\r\n9\r\n9\r\n273\r\n405\r\n\r\n\r\n");
        } else if (plant == "fifo") {
            // A FIFO, whose reader would block until a writer comes.
            QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
        } else if (plant == "folder") {
            fs::create_directories(file / "inside");
        } else if (name.isEmpty()) {
            // A file where the settings folder should be: no one can make the folder, not even
            // root.
            fs::remove_all(settingsDir);
            writeFile(settingsDir, "");
        } else {
            writeFile(file, plant.toStdString());
        }
        // Captures the file's type and, for a regular file, its bytes, to compare with what is
        // there after End.
        const auto planted = [&] {
            return std::pair(fs::status(file).type(),
                             fs::is_regular_file(file) ? readFile(file) : std::string());
        };
        const auto before = planted();
        // The permissions are taken away only after the snapshot, which has to read the file.
        if (plant == "no permission")
            fs::permissions(file, fs::perms::none);

        start();  // a FIFO would keep it waiting for ever
        if (toldAtStart.isEmpty()) {
            QCOMPARE(messages, QStringList{});
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.front().contains(toldAtStart), qPrintable(messages.front()));
            QVERIFY2(messages.front().contains(QString::fromStdString(file.string())),
                     qPrintable(messages.front()));
        }
        // Whatever a file restored, every window lies on the screen, no larger than it.
        app->JBox().show();
        app->DeviceWindow().show();
        // JBox and the device window were shown just before, so their restored frames are checked
        // along with the main window's.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (QWidget* window :
             std::initializer_list<QWidget*>{&app->Mainform(), &app->JBox(), &app->DeviceWindow()})
            QVERIFY2(screen.contains(window->frameGeometry()), window->metaObject()->className());
        app->DeviceWindow().close();

        // Cleared so that only End's messages are counted below.
        messages.clear();
        end();
        if (toldAtEnd.isEmpty()) {
            QCOMPARE(messages, QStringList{});
        } else {
            // One message for every file End could not write, each named with the cause.
            QCOMPARE(messages.size(), 1);
            for (const char* each : {"qzplr.prf", "device.prf"})
                QVERIFY2(messages.front().contains(each), qPrintable(messages.front()));
            QVERIFY2(messages.front().contains(toldAtEnd), qPrintable(messages.front()));
        }
        if (plant == "no permission") {
            QCOMPARE(fs::status(file).permissions(), fs::perms::none);
            // The permissions are still none after End; they are given back so that planted() can
            // read the file for the comparison.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        }
        if (leftAlone)
            QVERIFY(planted() == before);
        // The overlong file was rewritten at End, so it is now shorter than kLongestSettingsText.
        if (plant.contains(QString(5000, 'a')))
            QVERIFY(fs::file_size(file) < kLongestSettingsText);
    }

    void commandLineFilePlaysAtOnce() {
        // A file named at start is loaded and played at once, with no click on Play.
        start({kTwinkle});
        QVERIFY(app->Mainform().player().isPlaying());
        QTRY_VERIFY(!noteOns().empty());

        // Loading another while it plays stops it first.
        QCOMPARE(app->Mainform().LoadByName(QStringLiteral(QZ_CORPUS_DIR "/pb-lavenders-blue.mid")),
                 0);
        QVERIFY(!app->Mainform().player().isPlaying());
        QVERIFY(app->Mainform().ActionPlay->isEnabled());
    }

    void exportWritesTheArrangementWithItsTempo() {
        start();
        // Lavender's Blue goes at 90 beats a minute: a file without the tempo would play at 120.
        TMainform& main = app->Mainform();
        main.LoadByName(QStringLiteral(QZ_CORPUS_DIR "/pb-lavenders-blue.mid"));
        // Exports with the dialog's current arrangement; withTempo decides whether the song's
        // tempo goes into the file.
        const auto exportTo = [&](const fs::path& target, bool withTempo) {
            exportMusicBox(main, main.player(), app->Option().playOptions().arrangement,
                           QString::fromStdString(target.string()), withTempo);
        };
        for (const bool withTempo : {true, false}) {
            const fs::path target = working / (withTempo ? "box.mid" : "test.mid");
            exportTo(target, withTempo);
            QVERIFY(messages.isEmpty());
            midiSong exported;
            load(exported, target.string());
            QCOMPARE(exported.trackCount, 1);  // one track chunk, which reading splits by channel
            QVERIFY(exported.lastTick > 0);
            // Tempo in microseconds per quarter note: 60,000,000 / 90 = 666666 for the song's 90
            // beats; without the tempo the reader's default of 500000, that is 120 beats, is read
            // back.
            QCOMPARE(exported.tempoAt(0), withTempo ? 666666 : 500000);
        }
        // A target inside a missing folder fails with one message.
        exportTo(working / "missing" / "box.mid", true);
        QCOMPARE(messages.size(), 1);

        // Never while the box plays: arranging would refill the list the sequencer plays.
        main.PlayClick(false);
        exportTo(working / "playing.mid", true);
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.back().contains("while it plays"));
        QVERIFY(!fs::exists(working / "playing.mid"));
        // The refused export leaves play running.
        QVERIFY(main.player().isPlaying());
        main.StopClick();
    }

    void spacePlaysAndStops() {
        start();
        TMainform& main = app->Mainform();
        main.LoadByName(kTwinkle);
        main.activateWindow();
        // Both presses go to the main window: the first plays, the second stops.
        QTest::keyClick(&main, Qt::Key_Space);
        QVERIFY(main.player().isPlaying());
        QTest::keyClick(&main, Qt::Key_Space);
        QVERIFY(!main.player().isPlaying());
    }

    void programKeysWorkFromEveryWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reachesTheBox");
        const struct {
            const char* name;
            int key;
            int modifiers;
        } keys[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                    {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
                    {"W", Qt::Key_W, Qt::NoModifier},
                    {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier}};
        // The log's text is read only: it leaves the keys that would type to the box.
        for (const char* window : {"jukebox", "device", "option", "log"}) {
            for (const auto& key : keys) {
                // Every row expects the key to reach the box; the last column lets a row expect
                // otherwise.
                QTest::addRow("%s %s", window, key.name)
                    << window << key.key << key.modifiers << true;
            }
        }
    }

    void programKeysWorkFromEveryWindow() {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, reachesTheBox);
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        const std::map<QString, std::pair<QAction*, QWidget*>> windows = {
            {"jukebox", {main.JukeBox1, &app->JBox()}},
            {"device", {main.Device1, &app->DeviceWindow()}},
            {"option", {main.Option1, &app->Option()}},
            {"log", {main.Log1, &app->LogWindow()}}};
        const auto [opens, shown] = windows.at(window);
        opens->trigger();  // as the menu opens it, modal or not
        shown->activateWindow();
        // The key is sent only once the window really has the focus.
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // The option dialog's slider and the log's text field take the key, as a user's focus
        // would.
        if (shown == &app->Option())
            app->Option().TrackBar1->setFocus();
        if (shown == &app->LogWindow())
            app->LogWindow().Memo1->setFocus();
        // Each key is matched to the action it should trigger: Space to PlayOrStop, Ctrl+O to
        // Load, W to Rewind and Ctrl+Q to End.
        QAction* expected = key == Qt::Key_Space ? main.PlayOrStop
                            : key == Qt::Key_O   ? main.Load
                            : key == Qt::Key_W   ? main.Rewind
                                                 : main.End;
        QSignalSpy reached(expected, &QAction::triggered);
        // The key goes to the focused control, or to the window itself when none has the focus.
        QWidget* focus = shown->focusWidget() != nullptr ? shown->focusWidget() : shown;
        QTest::keyClick(focus, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(reached.count(), reachesTheBox ? 1 : 0);
        if (key == Qt::Key_Space)
            QCOMPARE(main.player().isPlaying(), reachesTheBox);
        // Ctrl+Q reaching End hides the main window.
        if (key == Qt::Key_Q)
            QCOMPARE(main.isVisible(), !reachesTheBox);
        // Ctrl+O leaves a file dialog open under the main window; rejecting it keeps it from
        // lingering into cleanup.
        for (QFileDialog* load : main.findChildren<QFileDialog*>()) load->reject();
    }

    void spaceStillTogglesTheFocusedChoiceOfTheOptionDialog() {
        start();
        TMainform& main = app->Mainform();
        main.LoadByName(kTwinkle);
        TOption& option = app->Option();
        main.Option1->trigger();
        QVERIFY(QTest::qWaitForWindowActive(&option));
        option.ReduceTrack->setFocus();
        // Space on a focused check box toggles it and does not start play, though a song is
        // loaded.
        QTest::keyClick(option.ReduceTrack, Qt::Key_Space);
        QVERIFY(option.ReduceTrack->isChecked());
        QVERIFY(!main.player().isPlaying());
    }

    void menuKeyOpensTheMenuOnTheBoxAndEscapeClosesTheLog() {
        start();
        TMainform& main = app->Mainform();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_Menu);
        QTRY_VERIFY(main.PopupMenu1->isVisible());
        // The menu's top-left corner must lie inside the main window's frame.
        QVERIFY2(main.frameGeometry().contains(main.PopupMenu1->geometry().topLeft()),
                 "the menu opens on the box");
        main.PopupMenu1->close();

        TLogWindow& log = app->LogWindow();
        log.show();
        log.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&log));
        // Escape in the read-only text closes the whole log window.
        QTest::keyClick(log.Memo1, Qt::Key_Escape);
        QVERIFY(!log.isVisible());
    }

    void tabOrderFollowsTheLayout() {
        start();
        TOption& option = app->Option();
        TMidiDevice& device = app->DeviceWindow();
        TJBox& jukebox = app->JBox();
        QList<QWidget*> optionOrder;
        // The size choices come first, in the group's order, then the other controls from top to
        // bottom.
        for (QAbstractButton* size : option.Size->buttons()) optionOrder << size;
        optionOrder << option.ReduceTrack << option.PlutoniumBattery << option.TrackBar1
                    << option.Activewhilefirstchorus << option.Transpose << option.Speed
                    << option.MechanismChoice << option.ButtonClose;
        const std::pair<QWidget*, QList<QWidget*>> windows[] = {
            {&option, optionOrder},
            {&device, {device.DevSummListBox1, device.OpenButton1, device.CloseButton}},
            {&jukebox,
             {jukebox.ListBox1, jukebox.ButtonAdd, jukebox.ButtonRemove, jukebox.SpeedButton1,
              jukebox.SpeedButton2, jukebox.Shuffle, jukebox.ButtonLoad, jukebox.ButtonSave,
              jukebox.PlayJuke, jukebox.ButtonSkip, jukebox.ButtonClose}},
        };
        for (const auto& [window, expected] : windows) {
            // A failure lists every control Tab reached, by class and button text.
            const QList<QWidget*> order = tabOrder(*window);
            QStringList names;
            for (const QWidget* w : order) {
                const auto* button = qobject_cast<const QAbstractButton*>(w);
                names << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             (button != nullptr ? button->text() : QString());
            }
            QVERIFY2(order == expected, qPrintable(window->windowTitle() + QStringLiteral(": ") +
                                                   names.join(QStringLiteral(", "))));
        }
    }

    void everyTextFits() {
        // Also run at QT_SCALE_FACTOR=2.
        const fs::path longName =
            working / "Wandering Wistful Waltz of the Windmill Watchers Who Went West.mid";
        // A long file name for the check of the song's plate at the end.
        writeFile(longName, tuneInD());
        start();
        for (QWidget* window :
             std::initializer_list<QWidget*>{&app->Option(), &app->DeviceWindow(), &app->JBox()}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            for (const QWidget* control : window->findChildren<QWidget*>()) {
                // Hidden controls cannot be clipped on screen, so they are passed over.
                if (!control->isVisible())
                    continue;
                const QString clipped = clippedText(*control);
                QVERIFY2(clipped.isEmpty(),
                         qPrintable(QStringLiteral("%1: %2").arg(window->windowTitle(), clipped)));
            }
            window->close();
        }
        // A long name is shortened to stay on the brass plate under the buttons.
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(QString::fromStdString(longName.string())), 0);
        // The brass plate's area on the box picture; the shortened name must lie inside it.
        const QRect plate(13, 298, 220, 30);
        QVERIFY2(plate.contains(main.SongName->geometry()),
                 qPrintable(QStringLiteral("%1 wide at %2")
                                .arg(main.SongName->width())
                                .arg(main.SongName->x())));
        QVERIFY(clippedText(*main.SongName).isEmpty());
        // The tooltip still begins with the full name that the plate shortened.
        QVERIFY(main.SongName->toolTip().startsWith("Wandering"));
    }

    void mechanismChoiceSurvivesARestartAndPlaysTheStrip() {
        const fs::path tune = working / "tune.mid";
        writeFile(tune, tuneInD());
        start();
        {
            TOption& option = app->Option();
            // A fresh start chooses Cylinder, which has no paper strip.
            QCOMPARE(option.chosenMechanismName(), QStringLiteral("Cylinder"));
            QVERIFY(!option.playOptions().paperStrip);
            // Index 0 holds Cylinder, so the 15-note strip must be found after it.
            const int fifteen = option.MechanismChoice->findData(QStringLiteral("15"));
            QVERIFY(fifteen > 0);
            option.MechanismChoice->setCurrentIndex(fifteen);
        }
        end();
        const QStringList written =
            QString::fromStdString(readFile(settingsDir / "box.prf")).split(QStringLiteral("\r\n"));
        QVERIFY(written.size() > 6);
        // The sixth line of box.prf holds the chosen mechanism's data value.
        QCOMPARE(written[5], QStringLiteral("15"));

        start();
        TOption& option = app->Option();
        QCOMPARE(option.chosenMechanismName(), QStringLiteral("15"));
        const std::optional<PaperStripBox> box = option.playOptions().paperStrip;
        QVERIFY(box);
        QCOMPARE(box->mechanism.name, std::string("15"));

        // What the strip holds, as the strip's own MIDI file gives it.
        std::vector<int> punched;
        {
            midiSong song;
            load(song, tune.string());
            PlayListOwner list(song);
            // Computes the expected punched keys on its own, from the same song, arrangement and
            // mechanism, for comparison with what the box plays.
            const PaperStrip strip = makePaperStrip(song, list.list(), classifyTracks(song),
                                                    option.playOptions().arrangement, *box);
            for (const StripNote& note : soundingNotes(strip.fit)) punched.push_back(note.key);
        }
        QVERIFY(!punched.empty());

        TMainform& main = app->Mainform();
        // Cranked, not wound: the key says so, and the options say the spring does not run down.
        QVERIFY2(main.RwindButton->toolTip().contains(QLatin1String("no spring")),
                 qPrintable(main.RwindButton->toolTip()));
        QVERIFY(option.playOptions().crank);
        QCOMPARE(main.LoadByName(QString::fromStdString(tune.string())), 0);
        main.PlayClick(false);
        // Waits up to twenty seconds for as many note-ons as the strip has punched notes.
        QTRY_VERIFY_WITH_TIMEOUT(noteOns().size() >= punched.size(), 20000);
        main.StopClick();
        std::vector<int> played;
        for (const CapturedMessage& m : noteOns()) played.push_back(m.bytes[1]);
        played.resize(punched.size());  // the first pass; the spring may play it again
        QVERIFY(played == punched);
        // Every played key must be one of the comb's keys.
        const std::vector<int>& comb = box->mechanism.keys;
        for (const int key : played)
            QVERIFY2(std::find(comb.begin(), comb.end(), key) != comb.end(),
                     qPrintable(QString::number(key)));
    }

    void theUsersProfilesAreOfferedAndADamagedOneIsToldOnce() {
        // XDG_DATA_HOME is pointed at the test folder so that the program finds the profiles under
        // qazmir/boxes there; the guard puts the variable back as it was, or unsets it.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&saved] {
            if (saved.isNull()) {
                qunsetenv("XDG_DATA_HOME");
            } else {
                qputenv("XDG_DATA_HOME", saved);
            }
        });
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root.string()));
        const fs::path boxes = root / "qazmir" / "boxes";
        fs::create_directories(boxes);
        writeFile(boxes / "eight.box",
                  std::string("title = Eight in C\nkeys = C4 D4 E4 F4 G4 A4 B4 C5\nwidth = 30\n"
                              "edge = 5\npitch = 2.5\nhole = 2\ngap = 6\nfeed = 5.5\n"));
        // Damaged on its third line, where hole is not a number; it must not be offered.
        writeFile(boxes / "worn.box", std::string("keys = C4 D4\nwidth = 30\nhole = x\n"));
        start();
        TOption& option = app->Option();
        const int eight = option.MechanismChoice->findData(QStringLiteral("eight"));
        QVERIFY(eight > 0);
        QCOMPARE(option.MechanismChoice->itemText(eight), QStringLiteral("Eight in C"));
        QVERIFY(option.MechanismChoice->findData(QStringLiteral("worn")) < 0);
        // Told where the list is seen, once.
        QVERIFY(messages.isEmpty());
        // The dialog is shown twice, yet the damaged profile is reported only once.
        for (int showing = 0; showing < 2; ++showing) {
            option.show();
            QVERIFY(QTest::qWaitForWindowExposed(&option));
            option.close();
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.front().contains("worn.box:3:"), qPrintable(messages.front()));
        option.MechanismChoice->setCurrentIndex(eight);
        const std::optional<PaperStripBox> box = option.playOptions().paperStrip;
        QVERIFY(box);
        // The profile's eight keys become eight lines of the strip.
        QCOMPARE(box->mechanism.lines(), 8);
    }

    void aMechanismThatIsGoneIsToldAndKept() {
        // A box.prf that names a mechanism that does not exist.
        writeFile(working / "box.prf", "0000\r\n9\r\n9\r\n0\r\n0\r\nnot-here\r\n100\r\n");
        start();
        // The choice falls back to Cylinder, with one message naming the missing one.
        QCOMPARE(app->Option().chosenMechanismName(), QStringLiteral("Cylinder"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains("\"not-here\""));
        end();
        // The unknown name is written back at End, not replaced by Cylinder.
        QVERIFY(readFile(settingsDir / "box.prf").find("\r\nnot-here\r\n") != std::string::npos);
    }

    void exportStripWritesTheFileAndTellsWhatTheFittingDid() {
        const fs::path tune = working / "tune.mid";
        writeFile(tune, tuneInD());
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(QString::fromStdString(tune.string())), 0);
        // The built-in 15-note strip with default options.
        const PaperStripBox box{findMechanism("15", {}), {}};
        const auto exportTo = [&](const fs::path& target) {
            return exportStrip(main, main.player(), app->Option().playOptions().arrangement, box,
                               QString::fromStdString(target.string()));
        };
        // Each extension picks a format, checked by how the written file begins.
        const std::pair<const char*, const char*> types[] = {{"tune.pdf", "%PDF"},
                                                             {"tune.svg", "<?xml"},
                                                             {"tune.mid", "MThd"},
                                                             {"tune.csv", "x_mm,"}};
        QString printed;
        for (const auto& [name, opening] : types) {
            messages.clear();
            QVERIFY(exportTo(working / name));
            QVERIFY2(readFile(working / name).starts_with(opening), name);
            // Every export reports once; the PDF's report, kept as the first, is checked below.
            QCOMPARE(messages.size(), 1);
            if (printed.isEmpty())
                printed = messages.front();
        }
        // The PDF's report says which pages to print, and how.
        QVERIFY2(printed.contains(QLatin1String("To print: its one page")) &&
                     printed.contains(QLatin1String("at 100 %")),
                 qPrintable(printed));
        // The last report of the loop is the CSV's, hence tune.csv among the words below.
        const QString report = messages.front();
        for (const char* words :
             {"tune.csv is written", "15-note paper strip", "The song is transposed ", "semitones",
              "punched:", "folded by octaves", "moved to another line", "dropped", "mm long",
              "turn the crank"}) {
            QVERIFY2(report.contains(QLatin1String(words)), qPrintable(report));
        }

        messages.clear();
        // A target in a missing folder makes exportStrip return false with one message naming the
        // folder.
        QVERIFY(!exportTo(working / "missing" / "tune.pdf"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains("missing"));

        // Never while the box plays: fitting arranges the play list afresh.
        messages.clear();
        main.PlayClick(false);
        QVERIFY(!exportTo(working / "playing.pdf"));
        QVERIFY(!fs::exists(working / "playing.pdf"));
        QVERIFY(main.player().isPlaying());
        main.StopClick();
    }

    void exportStripProposesTheSongsNameAndAsksForAStripWithTheCylinder() {
        const fs::path tune = working / "tune.mid";
        writeFile(tune, tuneInD());
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(QString::fromStdString(tune.string())), 0);
        // Export Strip is available even while Cylinder is chosen.
        QVERIFY(main.ExportStrip1->isEnabled());
        // The cylinder has no strip: the user picks a mechanism first.
        main.ExportStrip1->trigger();
        QInputDialog* ask = main.findChild<QInputDialog*>();
        QVERIFY(ask != nullptr);
        ask->setTextValue(QString::fromStdString(builtInMechanisms()[1].title));  // 20 notes
        ask->accept();
        QFileDialog* save = nullptr;
        QTRY_VERIFY((save = main.findChild<QFileDialog*>()) != nullptr);
        // The proposed name is the song's own with the mechanism in brackets, in the song's
        // folder.
        QCOMPARE(save->selectedFiles().value(0),
                 QString::fromStdString((working / "tune (20 strip).pdf").string()));
        static_cast<QDialog*>(save)->accept();  // as its Save button does
        QTRY_VERIFY(fs::exists(working / "tune (20 strip).pdf"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains("20-note paper strip"));
    }

    void theCombsAreMechanismsAndExportCylinderWritesTheDrum() {
        const fs::path tune = working / "tune.mid";
        writeFile(tune, tuneInD());
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(QString::fromStdString(tune.string())), 0);
        TOption& option = app->Option();
        const int comb = option.MechanismChoice->findData(QStringLiteral("comb:18C"));
        QVERIFY(comb > 0);
        QCOMPARE(option.MechanismChoice->itemText(comb), QStringLiteral("Cylinder to print: 18C"));
        // Before the comb is chosen, no cylinder is set.
        QVERIFY(!option.playOptions().cylinder);
        option.MechanismChoice->setCurrentIndex(comb);
        // Choosing the comb gives a cylinder and leaves no paper strip.
        QCOMPARE(option.playOptions().cylinder->comb.name, std::string("18C"));
        QVERIFY(!option.playOptions().paperStrip);

        QVERIFY(main.ExportCylinder1->isEnabled());
        main.ExportCylinder1->trigger();
        QFileDialog* save = nullptr;
        QTRY_VERIFY((save = main.findChild<QFileDialog*>()) != nullptr);
        QCOMPARE(save->selectedFiles().value(0),
                 QString::fromStdString((working / "tune (18C cylinder).stl").string()));
        static_cast<QDialog*>(save)->accept();  // as its Save button does
        QTRY_VERIFY(fs::exists(working / "tune (18C cylinder).stl"));
        // The STL file begins with this fixed name.
        QVERIFY(readFile(working / "tune (18C cylinder).stl").starts_with("Qazmir cylinder"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.front().contains("Comb 18C"), qPrintable(messages.front()));

        // The strip's cutter files, by their names.
        const PaperStripBox box{findMechanism("15", {}), {}};
        // The .dxf and -cut.svg names ask for cutter files, each recognised by a mark it holds.
        for (const auto& [name, inside] : {std::pair{"tune.dxf", "$INSUNITS"},
                                           std::pair{"tune-cut.svg", "#ff0000"}}) {
            QVERIFY(exportStrip(main, main.player(), option.playOptions().arrangement, box,
                                QString::fromStdString((working / name).string())));
            QVERIFY2(readFile(working / name).find(inside) != std::string::npos, name);
        }
    }

    void everyWindowAndButtonIsInReach() {
        // Also run at QT_SCALE_FACTOR=2, where the screen holds half as much.
        start();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (QWidget* window :
             std::initializer_list<QWidget*>{&app->Mainform(), &app->JBox(), &app->DeviceWindow(),
                                             &app->Option(), &app->LogWindow()}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const char* name = window->metaObject()->className();
            // Each window's top-left corner must lie on the screen and its width must fit it.
            QVERIFY2(screen.contains(window->frameGeometry().topLeft()), name);
            QVERIFY2(window->width() <= screen.width(), name);
            for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (!button->isVisible())
                    continue;
                // A button counts as in reach when its centre, in screen coordinates, lies on the
                // screen.
                const QPoint centre = button->mapToGlobal(button->rect().center());
                QVERIFY2(screen.contains(centre),
                         qPrintable(QStringLiteral("%1 %2 at %3,%4 of %5x%6")
                                        .arg(name, button->text())
                                        .arg(centre.x())
                                        .arg(centre.y())
                                        .arg(screen.width())
                                        .arg(screen.height())));
            }
            // The main window stays open; the others are closed after their check.
            if (window != &app->Mainform())
                window->close();
        }
    }

    void messageBoxesComeOneAtATimeCentredOnTheirWindow() {
        start();
        // With no recorder, showMessage puts up real message boxes, which shownBoxes finds.
        setMessageRecorder({});
        TMainform& main = app->Mainform();
        main.move(100, 80);
        bool firstClosed = false;
        showMessage(&main, QStringLiteral("Timer Error"), [&] { firstClosed = true; });
        showMessage(&main, QStringLiteral("Data chunk may be broken"));
        // Only the first box is up; the second waits its turn.
        QTRY_COMPARE(shownBoxes().size(), 1);
        QMessageBox* box = shownBoxes().front();
        // The text gains a full stop, and the box shows the critical icon.
        QCOMPARE(box->text(), QStringLiteral("Timer Error."));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        // The box is centred on the main window to within 2 pixels.
        QVERIFY((box->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <=
                2);
        box->button(QMessageBox::Ok)->click();
        // Closing the first box runs its callback and then brings up the second.
        QTRY_VERIFY(firstClosed);
        QTRY_COMPARE(shownBoxes().size(), 1);
        QCOMPARE(shownBoxes().front()->text(), QStringLiteral("Data chunk may be broken."));
        shownBoxes().front()->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(shownBoxes().size(), 0);
        // withFullStop adds no second stop to a text that already ends with one.
        QCOMPARE(withFullStop("Data may have been broken."),
                 QStringLiteral("Data may have been broken."));
    }

    void startUpMessagesWaitTheirTurnOnTheWindowThatHoldsTheUser() {
        // Real boxes here too; a failing device and a refused options version each put up one at
        // start.
        setMessageRecorder({});
        writeFile(working / "device.prf", "0000\r\n5\r\n5\r\n0\r\n0\r\n7\r\n");
        writeFile(working / "qzopt.prf", "1\r\n");
        start();
        TMidiDevice& device = app->DeviceWindow();
        // The option dialog's box comes first, while the output still opens; the device window
        // turns modal only once it has been closed, so that the box is never left behind it.
        QTRY_COMPARE(shownBoxes().size(), 1);
        QCOMPARE(shownBoxes().front()->text(), QString::fromLatin1(kIllegalVersionMessage));
        QVERIFY(!device.isModal() || !device.isVisible());
        shownBoxes().front()->button(QMessageBox::Ok)->click();
        // The failed open's box stands on the modal device window, so that it never waits behind
        // it.
        QTRY_COMPARE(shownBoxes().size(), 1);
        QMessageBox* box = shownBoxes().front();
        QCOMPARE(box->text(), QString::fromStdString(midiErrorText(kMidiBadDeviceId)));
        QVERIFY(device.isModal());
        // The failure's box is parented to the device window and centred on it.
        QCOMPARE(box->parentWidget(), &device);
        QVERIFY(
            (box->frameGeometry().center() - device.frameGeometry().center()).manhattanLength() <=
            2);
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(shownBoxes().size(), 0);
    }

  private:
    // The visible message boxes among the top-level windows, in the order Qt lists them.
    static QList<QMessageBox*> shownBoxes() {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
                boxes << box;
        }
        return boxes;
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// Q_OBJECT is declared in this source file.
QTEST_MAIN(GuiTest)
#include "gui_test.moc"
