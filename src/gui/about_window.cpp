// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/about_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "app/version.h"
#include "gui/svg_picture.h"

namespace qz::gui {

namespace {

// One silver is used for the dialog background and for the stage behind each frame, so the picture
// blends with the window.
const QColor kSilver(192, 192, 192);
constexpr QSize kFrameSize(100, 144);

// Pixel sizes keep the text the same size in pixels at any screen DPI; the serif hint picks a
// fallback when Times New Roman is missing.
QFont timesFont(int pixels) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    return font;
}

/// A build between releases has a long version (0.1.0+12.g1a2b3c4): its build part goes on a
/// line of its own, so the text stays clear of the picture.
QString versionLabelText() {
    QString text = QStringLiteral("Version ") + versionString();
    // The '+' starts the second line, so "0.1.0+12.g1a2b3c4" shows as "Version 0.1.0" over
    // "+12.g1a2b3c4".
    text.replace(QLatin1Char('+'), QStringLiteral("\n+"));
    return text;
}

}  // namespace

QString versionString() {
    const std::string_view version = app::programVersion();
    // The string_view is converted with its explicit size, so no terminating null is needed.
    return QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()));
}

TVersion::TVersion(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setFixedSize(269, 162);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, kSilver);
    setPalette(silver);
    setAutoFillBackground(true);

    // Labels and stage are children of the dialog, which Qt deletes along with it.
    Label1 = new QLabel(QStringLiteral("Qazmir"), this);
    Label1->setFont(timesFont(21));
    Label1->move(5, 16);
    Label1->adjustSize();
    Label2 = new QLabel(versionLabelText(), this);
    Label2->setFont(timesFont(12));
    Label2->move(8, 48);
    Label2->adjustSize();

    // The stage is a plain widget; its painting and clicks go through this dialog's eventFilter.
    Image1 = new QWidget(this);
    Image1->setGeometry(QRect(QPoint(160, 8), kFrameSize));
    Image1->installEventFilter(this);

    // Only the interval is set here; showEvent starts the timer, so nothing animates before the
    // window appears.
    Timer1.setInterval(kFrameInterval);
    connect(&Timer1, &QTimer::timeout, this, &TVersion::Timer1Timer);
}

void TVersion::showEvent(QShowEvent* event) {
    Timer1.start();
    // Each showing restarts the loop at frame 0, and with shownFrame_ at -1 the stage stays blank
    // until the first tick.
    FrameCounter = 0;
    shownFrame_ = -1;
    // Centres the dialog on the primary screen, and leaves it where it is if there is none.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TVersion::Timer1Timer() {
    // Shows the current frame, then advances; the count wraps at kLoopLength (29), so frames 0 to
    // 28 play.
    shownFrame_ = FrameCounter;
    Image1->update();
    if (++FrameCounter == kLoopLength)
        FrameCounter = 0;
}

const QPixmap& TVersion::frame(int index) {
    // Frames are rendered on first use and kept; one is rendered again when the window's device
    // pixel ratio differs from the one it was drawn at. Index 7 loads ":/about/frame-07.svg".
    QPixmap& picture = frames_[static_cast<std::size_t>(index)];
    if (picture.isNull() || picture.devicePixelRatio() != devicePixelRatioF()) {
        picture =
            renderSvg(QStringLiteral(":/about/frame-%1.svg").arg(index, 2, 10, QLatin1Char('0')),
                      kFrameSize, devicePixelRatioF());
    }
    return picture;
}

void TVersion::paintStage() {
    // A QPainter may open on Image1 only during its own paint event, so this runs from the
    // filter's Paint branch.
    QPainter painter(Image1);
    painter.fillRect(Image1->rect(), kSilver);
    if (shownFrame_ >= 0)
        painter.drawPixmap(0, 0, frame(shownFrame_));
}

bool TVersion::eventFilter(QObject* watched, QEvent* event) {
    // Paint and mouse-press events of the stage are handled here and not passed on; every other
    // event goes to QDialog.
    if (watched == Image1) {
        if (event->type() == QEvent::Paint) {
            paintStage();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            FormClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TVersion::mousePressEvent(QMouseEvent*) {
    // A click elsewhere on the dialog closes it too.
    FormClick();
}

void TVersion::FormClick() {
    // The timer is stopped before closing, so no tick repaints a closed window.
    Timer1.stop();
    close();
}

}  // namespace qz::gui
