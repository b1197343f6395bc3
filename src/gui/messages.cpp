// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <deque>

#include "gui/screen_fit.h"

namespace qz::gui {

namespace {

/// A message box that opens centred on the window it belongs to. Placed explicitly, so that a
/// window manager takes the place instead of putting the box where it puts new windows.
class CentredMessageBox final : public QMessageBox {
  public:
    CentredMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* anchor)
        : QMessageBox(icon, QStringLiteral("Qazmir"), text, QMessageBox::Ok, anchor) {}

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box to its text
        const QWidget* anchor = parentWidget();
        const QRect over = anchor != nullptr ? anchor->frameGeometry() : QRect();
        QRect place(QPoint(), frameGeometry().size());
        if (over.isValid()) {
            place.moveCenter(over.center());
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            place.moveCenter(screen->availableGeometry().center());
        }
        move(placeOnScreen(place).topLeft());
    }
};

struct PendingMessage {
    QPointer<QWidget> parent;
    QString text;
    std::function<void()> closed;
    QMessageBox::Icon icon = QMessageBox::Critical;
};

/// The boxes waiting to be shown, one at a time, and the test hook: the only process-wide state of
/// the window layer besides its windows, as there is one user to tell.
struct MessageQueue {
    std::function<void(const QString&)> recorder;
    std::deque<PendingMessage> pending;
    bool showing = false;
    std::deque<std::function<void()>> whenQuiet;  // waiting for every box to have been closed
};

MessageQueue& queue() {
    static MessageQueue instance;
    return instance;
}

/// The window a box belongs on: a modal window holds the user, and a box anywhere else would wait
/// unanswerable behind it; otherwise the parent's window while it is shown, else the active one.
QWidget* anchorFor(QWidget* parent) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (parent != nullptr && parent->window()->isVisible())
        return parent->window();
    return QApplication::activeWindow();
}

void showNext();

void scheduleNext() {
    if (QCoreApplication::closingDown())
        return;
    // Shown from the event loop, never from inside the call that raised it: by then the windows
    // that start-up shows are up, and the box is not blocked by one shown after it.
    QTimer::singleShot(0, qApp, &showNext);
}

void runWhenQuiet() {
    MessageQueue& q = queue();
    while (!q.showing && q.pending.empty() && !q.whenQuiet.empty()) {
        const std::function<void()> task = std::move(q.whenQuiet.front());
        q.whenQuiet.pop_front();
        task();
    }
}

void showNext() {
    MessageQueue& q = queue();
    if (q.showing)
        return;
    if (q.pending.empty()) {
        runWhenQuiet();
        return;
    }
    PendingMessage message = std::move(q.pending.front());
    q.pending.pop_front();
    q.showing = true;
    auto* box = new CentredMessageBox(message.icon, message.text, anchorFor(message.parent));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal like any error box, but shown without a nested event loop.
    box->setWindowModality(box->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(message.closed)](int) {
        if (closed)
            closed();
    });
    // Gone, whether closed by the user or with the window it stood on: the next one may come.
    QObject::connect(box, &QObject::destroyed, [] {
        queue().showing = false;
        scheduleNext();
    });
    box->show();
}

}  // namespace

void setMessageRecorder(std::function<void(const QString&)> hook) {
    queue().recorder = std::move(hook);
}

QString aboutFile(const QString& path, const QString& text) {
    return QFileInfo(path).fileName() + QStringLiteral(": ") + withFullStop(text);
}

QString withFullStop(const QString& text) {
    return text.endsWith('.') ? text : text + '.';
}

namespace {

void queueMessage(PendingMessage message) {
    MessageQueue& q = queue();
    if (q.recorder) {
        q.recorder(message.text);
        if (message.closed)
            message.closed();
        return;
    }
    q.pending.push_back(std::move(message));
    if (!q.showing)
        scheduleNext();
}

}  // namespace

void showMessage(QWidget* parent, const QString& text, std::function<void()> closed) {
    queueMessage({parent, withFullStop(text), std::move(closed)});
}

void showReport(QWidget* parent, const QString& text) {
    queueMessage({parent, withFullStop(text), {}, QMessageBox::Information});
}

void whenNoMessageShows(std::function<void()> task) {
    MessageQueue& q = queue();
    q.whenQuiet.push_back(std::move(task));
    if (!q.showing && q.pending.empty())
        runWhenQuiet();
}

}  // namespace qz::gui
