// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/log_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/screen_fit.h"

namespace qz::gui {

namespace {

/// The line as the window shows it: a note's name stays on one line ("[ C 4]" is one
/// word to the reader, though its blanks would let a line break there).
QString shownLine(const std::string& line) {
    QString shown = QString::fromStdString(line);
    bool inName = false;
    for (QChar& c : shown) {
        if (c == QLatin1Char('['))
            inName = true;
        else if (c == QLatin1Char(']'))
            inName = false;
        else if (inName && c == QLatin1Char(' '))
            c = QChar::Nbsp;
    }
    return shown;
}

}  // namespace

TLogWindow::TLogWindow(EventLog& log, QWidget* parent) : QWidget(parent, Qt::Window), log_(log) {
    setWindowTitle(QStringLiteral("LogWindow"));
    resize(640, 265);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A line breaks between its words only: a time stamp or a note's name split over two lines
    // reads as two.
    Memo1->setWordWrapMode(QTextOption::WordWrap);
    // The lines are the program's record; what the user may do is read, select and copy them.
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    // Escape closes it, as it closes a dialog; the lines stay for the next showing.
    auto* closeKey = new QAction(QStringLiteral("Close"), this);
    closeKey->setShortcut(Qt::Key_Escape);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    addAction(closeKey);
    // A line found while reading shows the window, as soon as reading is done.
    log_.setShowLog([this] { scheduleRefresh(); });
}

TLogWindow::~TLogWindow() {
    log_.setShowLog({});
}

void TLogWindow::AddLine(const QString& message) {
    log_.AddLine(message.toStdString());
    refresh();
}

void TLogWindow::ClearLog() {
    log_.ClearLog();
    refresh();
}

void TLogWindow::scheduleRefresh() {
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshScheduled_ = false;
        refresh();
        show();
        raise();
    });
}

void TLogWindow::refresh() {
    const std::vector<std::string> lines = log_.lines();
    if (lines.size() < shownLines_) {
        Memo1->clear();
        shownLines_ = 0;
    }
    for (std::size_t i = shownLines_; i < lines.size(); ++i) {
        // Each file is named above its first line: the jukebox's songs add to one log.
        const std::string* file = log_.file(i);
        if (file != nullptr && (i == 0 || log_.file(i - 1) != file))
            Memo1->appendPlainText(QStringLiteral("Reading ") + QString::fromStdString(*file));
        Memo1->appendPlainText(shownLine(lines[i]));
    }
    shownLines_ = lines.size();
}

void TLogWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    keepOnScreen(*this);
    QWidget::showEvent(event);
}

}  // namespace qz::gui
