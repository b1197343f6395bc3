// The box's moving parts and the strip view, on the offscreen platform, playing into the capturing
// output.

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "gui/box_works.h"
#include "gui/gui_fixture.h"
#include "gui/main_window.h"
#include "gui/strip_view_window.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

const QString kTwinkle = QStringLiteral(QZ_CORPUS_DIR "/mma-twinkle.mid");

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

  private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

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
        QVERIFY(!canvas.stripLayout().notes.empty());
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
        QTest::keyClick(&canvas, Qt::Key_Space);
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
