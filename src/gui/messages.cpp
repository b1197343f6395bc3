#include "gui/messages.h"

#include <QMessageBox>
#include <QPointer>

namespace qz::gui {

namespace {

// The one piece of process-wide state of the window layer besides its windows: the test hook.
std::function<void(const QString&)>& recorder() {
    static std::function<void(const QString&)> instance;
    return instance;
}

}  // namespace

void setMessageRecorder(std::function<void(const QString&)> hook) {
    recorder() = std::move(hook);
}

QString withFullStop(const QString& text) {
    return text.endsWith('.') ? text : text + '.';
}

void showMessage(QWidget* parent, const QString& text, std::function<void()> closed) {
    if (recorder()) {
        recorder()(text);
        if (closed)
            closed();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Qazmir"), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the application like any error box, but shown without a nested event loop.
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box,
                         [closed = std::move(closed)](int) { closed(); });
    box->show();
}

}  // namespace qz::gui
