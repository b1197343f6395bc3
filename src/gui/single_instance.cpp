// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>
#include <QFileInfo>

#include "gui/application.h"
#include "gui/main_window.h"
#include "gui/mpris.h"

namespace qz::gui {

namespace {

constexpr const char* kInstancePath = "/org/qazmir/Qazmir";
constexpr const char* kInstanceInterface = "org.qazmir.Qazmir";
constexpr const char* kEndingError = "org.qazmir.Qazmir.Error.Ending";
// A running instance that does not answer within this time is left alone, and this one runs.
constexpr int kHandOverTimeout = 5000;

/// Whether a session bus can be there at all: named by the environment, or at the place a systemd
/// user session puts it. Without one, the bus library is not even loaded, so a machine without a
/// bus starts as fast as before.
bool sessionBusMayExist() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

bool handOverToRunningInstance(const QStringList& files) {
    if (!sessionBusMayExist())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kMprisService)))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kMprisService), QString::fromLatin1(kInstancePath),
        QString::fromLatin1(kInstanceInterface), QStringLiteral("Open"));
    call << files;
    return bus.call(call, QDBus::Block, kHandOverTimeout).type() == QDBusMessage::ReplyMessage;
}

bool offerOnSessionBus(Application& app) {
    if (!sessionBusMayExist())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    auto* mpris = new MprisService(app, &app);
    auto* instance = new QObject(&app);
    auto* adaptor = new InstanceAdaptor(instance, app);
    // Ending begins when the music box closes, while its event loop still answers calls.
    app.Mainform().installEventFilter(adaptor);
    bus.registerObject(QString::fromLatin1(kMprisPath), mpris, QDBusConnection::ExportAdaptors);
    bus.registerObject(QString::fromLatin1(kInstancePath), instance,
                       QDBusConnection::ExportAdaptors);
    // The name comes last: whoever finds it taken knows every object behind it is ready. When an
    // ending music box still holds it, it comes here as soon as that one lets it go.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QString::fromLatin1(kMprisService),
                                         QDBusConnectionInterface::QueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

InstanceAdaptor::InstanceAdaptor(QObject* parent, Application& app)
    : QDBusAbstractAdaptor(parent), app_(app) {}

void InstanceAdaptor::shutDown() {
    if (ending_)
        return;
    ending_ = true;
    // Not waited for: the bus takes it before any answer this program sends later, such as the
    // answer to the Quit that may have ended it.
    QDBusConnection::sessionBus().interface()->asyncCall(QStringLiteral("ReleaseName"),
                                                         QString::fromLatin1(kMprisService));
}

bool InstanceAdaptor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close)
        shutDown();
    return QDBusAbstractAdaptor::eventFilter(watched, event);
}

void InstanceAdaptor::Open(const QStringList& files, const QDBusMessage& message) {
    if (ending_) {
        // The caller then plays its files itself.
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QString::fromLatin1(kEndingError), QStringLiteral("This music box is ending.")));
        return;
    }
    app_.raise();
    app_.open(files);
}

}  // namespace qz::gui
