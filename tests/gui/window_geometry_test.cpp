// SPDX-License-Identifier: GPL-3.0-or-later
// Every window and dialog of the player, shown as a user first meets it, at the scale the test runs
// at (QT_SCALE_FACTOR): no control lies over another or off its window, and no text is shortened
// or cut where its room would hold it whole. Judged from the widgets' geometry and font metrics;
// each window is also photographed, for a person to look at.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "gui/about_window.h"
#include "gui/application.h"
#include "gui/device_window.h"
#include "gui/gui_fixture.h"
#include "gui/jukebox_queue_model.h"
#include "gui/jukebox_window.h"
#include "gui/log_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "gui/strip_view_window.h"
#include "support/smf_bytes.h"

using namespace qz::guitest;

namespace {

const QString kTwinkle = QStringLiteral(QZ_CORPUS_DIR "/mma-twinkle.mid");

/// Whether the widget is one the user reads or works: its place and its text are judged.
bool isControl(const QWidget& w) {
    if (qobject_cast<const QScrollBar*>(&w) != nullptr)
        return false;
    return qobject_cast<const QAbstractButton*>(&w) != nullptr ||
           qobject_cast<const QLabel*>(&w) != nullptr ||
           qobject_cast<const QComboBox*>(&w) != nullptr ||
           qobject_cast<const QSlider*>(&w) != nullptr ||
           qobject_cast<const QLineEdit*>(&w) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(&w) != nullptr ||
           qobject_cast<const QGroupBox*>(&w) != nullptr ||
           qobject_cast<const QStatusBar*>(&w) != nullptr;
}

/// The controls of `window` that it places itself: those inside another control's workings (a
/// list's viewport, a status line's label, a combo box's parts) belong to that control; a group
/// box's choices are its own controls.
QList<QWidget*> controlsOf(QWidget& window) {
    QList<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || !isControl(*w) || w->window() != &window)
            continue;
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up != &window && up != nullptr;
             up = up->parentWidget()) {
            inner = inner || (isControl(*up) && qobject_cast<QGroupBox*>(up) == nullptr);
        }
        if (!inner)
            controls << w;
    }
    return controls;
}

QString nameOf(const QWidget& w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(&w))
        text = group->title();
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w.metaObject()->className()), text.left(40));
}

/// The width a text takes in a font, rounded up.
int widthOf(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

/// What is wrong with the text of one control: cut or shortened though its room would hold it
/// whole; empty when nothing is.
QString textProblem(const QWidget& w) {
    QSize needs;
    QString text;
    if (const auto* tool = qobject_cast<const QToolButton*>(&w);
        tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
        !tool->icon().isNull()) {
        return {};  // an arrow shows its picture, not its text
    }
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        text = label->text();
        if (label->pixmap().isNull() && !text.isEmpty()) {
            needs = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                      : label->sizeHint();
        }
    } else if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
        text = button->text();
        const int frame =
            button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        needs = {widthOf(button->font(), text) + 2 * frame + 4,
                 QFontMetrics(button->font()).height() + 2};
    } else if (const auto* choice = qobject_cast<const QAbstractButton*>(&w)) {
        text = choice->text();
        needs = choice->sizeHint();  // the indicator, its spacing and the text
    } else if (const auto* list = qobject_cast<const QComboBox*>(&w)) {
        text = list->currentText();
        needs = list->sizeHint();  // as wide as its longest item
        if (list->maximumWidth() < needs.width())
            needs.setWidth(list->maximumWidth());  // a longer name is shortened on purpose
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&w)) {
        text = group->title();
        needs = {widthOf(group->font(), text) + 16, 0};
    }
    if (text.isEmpty() || (needs.width() <= w.width() && needs.height() <= w.height()))
        return {};
    return QStringLiteral("%1 needs %2 x %3 and has %4 x %5")
        .arg(nameOf(w))
        .arg(needs.width())
        .arg(needs.height())
        .arg(w.width())
        .arg(w.height());
}

/// Everything wrong with the layout of `window`: controls off it or over one another, texts cut.
QStringList problemsOf(QWidget& window) {
    QStringList problems;
    const QList<QWidget*> controls = controlsOf(window);
    const auto placeOf = [&window](const QWidget* w) {
        return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
    };
    for (const QWidget* w : controls) {
        if (!window.rect().contains(placeOf(w)))
            problems << nameOf(*w) + QStringLiteral(" runs off the window");
        if (const QString text = textProblem(*w); !text.isEmpty())
            problems << text;
    }
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (placeOf(a).intersects(placeOf(b)))
                problems << nameOf(*a) + QStringLiteral(" overlaps ") + nameOf(*b);
        }
    }
    return problems;
}

QString scaleName() {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return QStringLiteral("scale-") +
           (factor.isEmpty() ? QStringLiteral("1") : QString::fromLatin1(factor));
}

}  // namespace

class WindowGeometryTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    WindowGeometryTest() : GuiFixture("qz-geometry-test") {}

  private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void everyWindowHoldsItsControlsApartAndWhole() {
        // A profile of the user's own with a long title, beside the built-in mechanisms.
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
        writeFile(
            boxes / "grandmother.box",
            std::string("title = Grandmother's 20-note box from the fair\n"
                        "keys = C4 D4 E4 F4 G4 A4 B4 C5 D5 E5 F5 G5 A5 B5 C6 D6 E6 F6 G6 A6\n"
                        "width = 70\nedge = 6.5\npitch = 3\nhole = 2.4\ngap = 7\nfeed = 5.7\n"));
        // A song with notes whose note-off is missing, so that the log has lines.
        const fs::path unpaired = working / "unpaired.mid";
        writeFile(unpaired, qz::test::smf(1, 480, {"00 90 3C 64 00 90 3E 64 83 60 FF 2F 00"}));
        start();
        TMainform& main = app->Mainform();
        QCOMPARE(main.LoadByName(QString::fromStdString(unpaired.string())), 0);
        QCOMPARE(main.LoadByName(kTwinkle), 0);
        app->JBox().addFiles({kTwinkle, QStringLiteral(QZ_CORPUS_DIR "/abc-boys.mid"),
                              QStringLiteral(QZ_CORPUS_DIR "/mma-rec1.mid")});

        const QDir shots(QStringLiteral(QZ_SCREENSHOT_DIR "/") + scaleName());
        QVERIFY(shots.mkpath(QStringLiteral(".")));
        const std::vector<std::pair<QString, QWidget*>> windows = {
            {"main", &main},
            {"jukebox", &app->JBox()},
            {"device", &app->DeviceWindow()},
            {"option", &app->Option()},
            {"log", &app->LogWindow()},
            {"about", &app->Version()},
            {"strip-view", &main.stripView()},
        };
        QStringList problems;
        for (const auto& [name, window] : windows) {
            window->show();
            window->raise();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            if (window == &main.stripView())  // the song is laid out aside
                QTRY_VERIFY(!main.stripView().canvas().stripLayout().notes.empty());
            for (const QString& problem : problemsOf(*window))
                problems << name + QStringLiteral(": ") + problem;
            QVERIFY(window->grab().save(shots.filePath(name + QStringLiteral(".png"))));
            if (window == &app->Option()) {
                // The keyboard starts on the size that is chosen.
                QCOMPARE(app->Option().focusWidget(), app->Option().Size->checkedButton());
            }
            if (window != &main)
                window->close();
        }

        // A message box, as the box shows its messages.
        setMessageRecorder({});
        showReport(&main, QStringLiteral("The strip is 1.2 m long: turn the crank 40 times a "
                                         "minute to play the song at its own tempo."));
        const auto shownBox = [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QMessageBox*>(w);
                    found != nullptr && found->isVisible())
                    return found;
            }
            return static_cast<QMessageBox*>(nullptr);
        };
        QTRY_VERIFY(shownBox() != nullptr);
        QMessageBox* box = shownBox();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        for (const QString& problem : problemsOf(*box))
            problems << QStringLiteral("message: ") + problem;
        QVERIFY(box->grab().save(shots.filePath(QStringLiteral("message.png"))));
        box->button(QMessageBox::Ok)->click();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void jukeboxRowsShortenTheirTextsOnlyWhenTheRowIsFull() {
        const QFont font = QApplication::font();
        QFont bold = font;
        bold.setBold(true);
        const QString title = QStringLiteral("twinkle");
        const QString file = QStringLiteral("mma-twinkle.mid");
        for (const QFont& titleFont : {font, bold}) {
            const int whole = widthOf(titleFont, title) + widthOf(font, QStringLiteral("  ")) +
                              widthOf(font, file);
            // Exactly room enough, and room to spare: both whole.
            for (const int width : {whole, whole + 300}) {
                const auto shown = QueueItemDelegate::rowTexts(titleFont, font, title, file, width);
                QCOMPARE(shown.title, title);
                QCOMPARE(shown.fileName, file);
            }
            // A row too narrow: the title keeps two thirds, the file name is shortened.
            const auto narrow =
                QueueItemDelegate::rowTexts(titleFont, font, title, file, whole / 2);
            QVERIFY(narrow.fileName != file);
            QVERIFY(narrow.titleWidth <= whole / 2 * 2 / 3 || narrow.title == title);
        }
        // A title that is its file name is shown once.
        QVERIFY(QueueItemDelegate::rowTexts(font, font, file, file, 40).fileName.isEmpty());
    }
};

QTEST_MAIN(WindowGeometryTest)
#include "window_geometry_test.moc"
