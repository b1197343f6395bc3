// SPDX-License-Identifier: GPL-3.0-or-later
// The box's moving parts and the strip view, on the offscreen platform, playing into the capturing
// output.

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "gui/box_works.h"
#include "gui/gui_fixture.h"
#include "gui/main_window.h"
#include "gui/option_dialog.h"
#include "gui/strip_view_window.h"
#include "gui/tracks_window.h"
#include "playback/sequencer.h"
#include "support/smf_bytes.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

const QString kTwinkle = QStringLiteral(QZ_CORPUS_DIR "/mma-twinkle.mid");
// Three tracks: the conductor's, the flute's tune and the accompaniment's two.
const QString kSerenade = QStringLiteral(QZ_CORPUS_DIR "/dmp-standchen.mid");

/// A strip of eight lines, C4 to C5, whose teeth sound an octave above their labels.
const char* const kEightProfile =
    "title = Eight in C\nkeys = C4 D4 E4 F4 G4 A4 B4 C5\nsounds = 12\nwidth = 30\nedge = 5\n"
    "pitch = 2.5\nhole = 2\ngap = 6\nfeed = 5.5\n";

/// A song in C for that strip, with a note for each way a note can fail to land on its own line:
/// three quick C4s (the second moves to C5's line, the third finds no room), an F#4 (no line of
/// its pitch class), and a D5 with a D4 (folded onto D4's line, where a hole is already).
qz::test::Bytes songForTheEightStrip() {
    return qz::test::smf(1, 96,
                         {"00 90 3C 64 02 80 3C 00 00 90 3C 64 02 80 3C 00 00 90 3C 64 02 80 3C 00 "
                          "5A 90 40 64 30 80 40 00 30 90 42 64 30 80 42 00 30 90 41 64 30 80 41 00 "
                          "30 90 43 64 30 80 43 00 30 90 45 64 30 80 45 00 30 90 47 64 30 80 47 00 "
                          "30 90 41 64 30 80 41 00 00 FF 2F 00",
                          "60 90 40 64 30 80 40 00 00 FF 2F 00"});
}

/// What a layout shows of each note, to compare two layouts by.
using ShownNotes = std::vector<std::tuple<int, double, int, ShownFate>>;
ShownNotes shownNotes(const StripViewLayout& layout) {
    ShownNotes notes;
    for (const ShownNote& n : layout.notes) notes.emplace_back(n.tick, n.lane, n.key, n.fate);
    return notes;
}

/// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

}  // namespace

class StripViewTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    StripViewTest() : GuiFixture("qz-strip-view-test") {}

  private:
    /// Offers the eight-line strip among the mechanisms, for the test that calls it.
    [[nodiscard]] auto offerTheEightStrip() {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root.string()));
        const fs::path boxes = root / "qazmir" / "boxes";
        fs::create_directories(boxes);
        writeFile(boxes / "eight.box", std::string(kEightProfile));
        return qScopeGuard([saved] {
            if (saved.isNull()) {
                qunsetenv("XDG_DATA_HOME");
            } else {
                qputenv("XDG_DATA_HOME", saved);
            }
        });
    }
    /// Chooses a mechanism as the option dialog's user does.
    void chooseMechanism(const QString& name) {
        TOption& option = app->Option();
        const int index = option.MechanismChoice->findData(name);
        QVERIFY(index >= 0);
        option.MechanismChoice->setCurrentIndex(index);
    }

  private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void aPaperStripShowsItsLinesAndWhatBecameOfEachNote() {
        const auto restore = offerTheEightStrip();
        const fs::path song = working / "for-eight.mid";
        writeFile(song, songForTheEightStrip());
        start();
        chooseMechanism(QStringLiteral("eight"));
        app->Option().Size->button(kMonster)->click();  // its comb reaches down to C4: no folding
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(QString::fromStdString(song.string())), 0);
        main.StripView1->trigger();
        StripViewWindow& view = main.stripView();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The mechanism's lines, and its title over them, once the song is arranged.
        QTRY_VERIFY(view.canvas().stripLayout().paperStrip);
        const StripViewLayout& shown = view.canvas().stripLayout();
        QCOMPARE(shown.laneKeys, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
        bool titled = false;
        for (const QLabel* label : view.findChildren<QLabel*>())
            titled = titled || label->text().contains(QStringLiteral("Eight in C"));
        QVERIFY(titled);

        // Every note the strip's fit placed or dropped is shown, and each way it went is told
        // apart from the others by its colour or, among the dropped, by what the tip says.
        QVERIFY(main.player().stripFit());
        const StripFit& fit = *main.player().stripFit();
        std::map<NoteStatus, std::set<std::pair<ShownFate, std::string>>> toldAs;
        for (const FittedNote& f : fit.notes) {
            const auto match = std::find_if(shown.notes.begin(), shown.notes.end(), [&](auto& n) {
                return n.tick == f.note.tick && n.key == f.key &&
                       (!isPlaced(f.status) || n.lane == f.line);
            });
            QVERIFY2(match != shown.notes.end(), statusName(f.status));
            toldAs[f.status].emplace(match->fate, match->detail);
            if (isPlaced(f.status))
                QCOMPARE(shown.laneKeys[static_cast<std::size_t>(match->lane)], f.key);
        }
        // The song has one note at least for each of these; a merged note cannot be made from
        // a song, whose notes that start together the arrangement spreads, so it is told apart
        // whenever it is there.
        for (const NoteStatus status :
             {NoteStatus::OnComb, NoteStatus::Moved, NoteStatus::TooClose, NoteStatus::OffComb})
            QVERIFY2(toldAs.count(status) == 1, statusName(status));
        std::set<std::pair<ShownFate, std::string>> dropped;
        for (const auto& [status, ways] : toldAs) {
            QVERIFY2(ways.size() == 1, statusName(status));
            const ShownFate fate = ways.begin()->first;
            const std::map<NoteStatus, ShownFate> placedAs{{NoteStatus::OnComb, ShownFate::Kept},
                                                           {NoteStatus::Folded, ShownFate::Folded},
                                                           {NoteStatus::Moved, ShownFate::Moved}};
            QCOMPARE(fate, isPlaced(status) ? placedAs.at(status) : ShownFate::Dropped);
            if (!isPlaced(status))
                dropped.insert(*ways.begin());
        }
        // Among the dropped, each way is told by its own words.
        std::size_t droppedWays = 0;
        for (const auto& [status, ways] : toldAs) droppedWays += isPlaced(status) ? 0 : 1;
        QCOMPARE(dropped.size(), droppedWays);

        // Playing, the teeth that glint are those of the lines whose holes sound, though each
        // tooth sounds an octave above its line's label.
        std::set<int> holeTeeth;
        std::size_t holes = 0;
        for (const ShownNote& n : shown.notes) {
            if (n.fate != ShownFate::Dropped) {
                holeTeeth.insert(main.works().toothOfLane(n.lane));
                ++holes;
            }
        }
        const auto since = BoxWorks::Clock::now();
        main.ActionPlay->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(noteOns().size() >= holes, 20000);
        const std::vector<int> expected(holeTeeth.begin(), holeTeeth.end());
        QTRY_COMPARE(main.works().teethStruckSince(since), expected);
        main.ActionStop->trigger();
    }

    void stoppedTheViewShowsWhatTheNextPlayWouldPlay() {
        const auto restore = offerTheEightStrip();
        const fs::path tune = working / "for-eight.mid";
        writeFile(tune, songForTheEightStrip());
        start();
        TMainform& main = app->Mainform();
        TOption& option = app->Option();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        main.StripView1->trigger();
        StripViewWindow& view = main.stripView();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        StripCanvas& canvas = view.canvas();

        // Each change, made while the box is stopped after a Play, shows as soon as it is
        // arranged, and shows what the next Play then plays.
        const std::vector<std::pair<const char*, std::function<void()>>> changes{
            {"another size",
             [&] { option.Size->button(option.sizeIndex() == kMicro ? kTiny : kMicro)->click(); }},
            {"Reduce Track", [&] { option.ReduceTrack->click(); }},
            {"a paper strip", [&] { chooseMechanism(QStringLiteral("eight")); }},
            {"another song",
             [&] { QCOMPARE(main.LoadByName(QString::fromStdString(tune.string())), 0); }},
            {"the cylinder again", [&] { chooseMechanism(QStringLiteral("Cylinder")); }},
        };
        for (const auto& [what, change] : changes) {
            main.ActionPlay->trigger();
            QTRY_VERIFY2(canvas.isMoving(), what);
            main.ActionStop->trigger();
            const std::uint64_t arrangement = main.player().arrangementNumber();
            change();
            QTRY_VERIFY2(
                main.player().arrangementNumber() != arrangement && !main.player().isArranging(),
                what);
            const ShownNotes shown = shownNotes(canvas.stripLayout());
            QCOMPARE(canvas.stripLayout().paperStrip, option.playOptions().paperStrip.has_value());
            main.ActionPlay->trigger();
            QTRY_VERIFY2(canvas.isMoving(), what);
            QVERIFY2(shownNotes(main.works().layout()) == shown, what);
            QVERIFY2(shownNotes(canvas.stripLayout()) == shown, what);
            main.ActionStop->trigger();
        }
        QVERIFY(view.windowTitle().contains(QStringLiteral("for-eight")));
    }

    void stoppedShowsTheWholeSongAndNothingMoves() {
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        main.StripView1->trigger();
        StripViewWindow& view = main.stripView();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.windowTitle().startsWith(QStringLiteral("Strip View - ")));
        // Every text of the heading and the legend fits, whatever the scale.
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        StripCanvas& canvas = view.canvas();
        // Arranged to be seen before it plays: the whole song across the width.
        QTRY_VERIFY(!canvas.stripLayout().notes.empty());
        const auto now = StripCanvas::Clock::now();
        const double end = canvas.stripLayout().endTick;
        QVERIFY(canvas.xOfTick(end, now) <= canvas.viewport()->width());
        QVERIFY(canvas.xOfTick(0, now) >= 0);
        QVERIFY(!canvas.isMoving());
        QVERIFY(!main.works().isMoving());

        // Once the showing has been painted, nothing more is: no timer runs while stopped.
        QCoreApplication::sendPostedEvents();
        PaintCounter boxPaints(&main);
        PaintCounter stripPaints(canvas.viewport());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(boxPaints.paints, 0);
        QCOMPARE(stripPaints.paints, 0);
    }

    void playingMovesTheBoxAndTheStripFollowsUntilScrolledAway() {
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        main.StripView1->trigger();
        StripCanvas& canvas = main.stripView().canvas();
        QVERIFY(QTest::qWaitForWindowExposed(&main.stripView()));
        main.ActionPlay->trigger();
        QTRY_VERIFY(canvas.isMoving());
        QVERIFY(main.works().isMoving());
        QVERIFY(canvas.isFollowing());
        // Following: the play position stands under the comb line.
        const auto now = StripCanvas::Clock::now();
        const double position = main.player().monitor().position().tickAt(now);
        QVERIFY(std::abs(canvas.xOfTick(position, now) - canvas.combX()) < 1);
        // Freshly wound.
        QVERIFY(main.works().gaugeLevel() > 0.9);

        // Scrolled away, it stays where it is put; a key brings it back.
        QWheelEvent wheel(QPointF(10, 10), canvas.mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas.viewport(), &wheel);
        QVERIFY(!canvas.isFollowing());
        QTest::keyClick(&canvas, Qt::Key_Home);
        QVERIFY(canvas.isFollowing());

        // Ctrl+wheel and the keys zoom around the comb line.
        const double before = canvas.pixelsPerTick();
        QTest::keyClick(&canvas, Qt::Key_Plus);
        QVERIFY(canvas.pixelsPerTick() > before);
        QTest::keyClick(&canvas, Qt::Key_Minus);
        QVERIFY(std::abs(canvas.pixelsPerTick() - before) < before * 1e-9);

        main.ActionStop->trigger();
        QVERIFY(!canvas.isMoving());
        QVERIFY(!main.works().isMoving());
        PaintCounter boxPaints(&main);
        QCoreApplication::sendPostedEvents();
        const int afterStop = boxPaints.paints;
        QCoreApplication::sendPostedEvents();
        QCOMPARE(boxPaints.paints, afterStop);
    }

    void theZoomStaysUntilAskedOrAnotherSongAndTheBoxsKeysWork() {
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        main.StripView1->trigger();
        StripViewWindow& view = main.stripView();
        StripCanvas& canvas = view.canvas();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Stopped and not zoomed, the view shows the whole song, its start at the left margin.
        const auto wholeSong = [&] { return canvas.combX() < canvas.viewport()->width() * 0.2; };
        QVERIFY(wholeSong());
        // "+" typed with Shift, and Ctrl pressed alone, zoom in step by step; nothing resets it.
        QTest::keyClick(&canvas, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Plus, Qt::ShiftModifier);
        const double once = canvas.pixelsPerTick();
        QTest::keyClick(&canvas, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyClick(&canvas, Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(canvas.pixelsPerTick(), once);
        QTest::keyClick(&canvas, Qt::Key_Plus, Qt::ShiftModifier);
        const double twice = canvas.pixelsPerTick();
        QVERIFY(twice > once);
        QTest::keyClick(&canvas, Qt::Key_Home);
        QCOMPARE(canvas.pixelsPerTick(), twice);
        QVERIFY(!wholeSong());
        // A new arrangement of the same song keeps it; 0 asks for the whole song again.
        app->Option().Size->button(1)->click();
        QCOMPARE(canvas.pixelsPerTick(), twice);
        QTest::keyClick(&canvas, Qt::Key_0);
        QVERIFY(wholeSong());

        // Another song starts with the whole of it.
        QTest::keyClick(&canvas, Qt::Key_Plus);
        QVERIFY(!wholeSong());
        QCOMPARE(main.LoadByName(QStringLiteral(QZ_CORPUS_DIR "/abc-boys.mid")), 0);
        QTRY_VERIFY(wholeSong());

        // The box's keys: Space plays from the strip view.
        QTest::keyClick(&canvas, Qt::Key_Space);
        QVERIFY(main.player().isPlaying());
        QTest::keyClick(&canvas, Qt::Key_Space);
        QVERIFY(!main.player().isPlaying());
    }

    void aClickPlaysFromThereAndADragMarksAPassageThatRepeats() {
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        main.StripView1->trigger();
        StripCanvas& canvas = main.stripView().canvas();
        QVERIFY(QTest::qWaitForWindowExposed(&main.stripView()));
        QTRY_VERIFY(!canvas.stripLayout().notes.empty() && !main.player().isArranging());
        QWidget* strip = canvas.viewport();
        const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            const QPointF at(x, strip->height() / 2);
            QMouseEvent event(type, at, strip->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &event);
        };
        // Stopped, the whole song across the width: a click at two thirds plays from there.
        const int x = strip->width() * 2 / 3;
        const std::int32_t clicked = canvas.tickAtX(x);
        QVERIFY(clicked > 0);
        send(QEvent::MouseButtonPress, x, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, x, Qt::NoButton);
        QTRY_VERIFY(canvas.isMoving());
        const double playing = main.player().monitor().position().tickAt(StripCanvas::Clock::now());
        QVERIFY2(playing >= clicked - main.player().Song().division,
                 qPrintable(QStringLiteral("%1 from %2").arg(playing).arg(clicked)));

        // A drag marks a passage, which the box repeats at once; Escape lets it go.
        send(QEvent::MouseButtonPress, 40, Qt::LeftButton);
        send(QEvent::MouseMove, 90, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, 90, Qt::NoButton);
        QVERIFY(canvas.loop().has_value());
        QVERIFY(canvas.loop()->first < canvas.loop()->second);
        QCOMPARE(app->engine().sequencer.loop(), canvas.loop());
        QTest::keyClick(&canvas, Qt::Key_Escape);
        QVERIFY(!canvas.loop().has_value());
        QVERIFY(!app->engine().sequencer.loop().has_value());
        main.ActionStop->trigger();
    }


    void theLegendTellsEveryFateApartByColour() {
        QSet<QRgb> colours;
        for (int f = 0; f < kShownFates; ++f)
            colours.insert(fateColour(static_cast<ShownFate>(f)).rgb());
        QCOMPARE(colours.size(), kShownFates);
        // Dropped notes are drawn faint.
        QVERIFY(fateColour(ShownFate::Dropped).alpha() < 128);
    }
};

QTEST_MAIN(StripViewTest)
#include "strip_view_test.moc"
