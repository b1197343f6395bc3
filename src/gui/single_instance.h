#pragma once

// One music box at a time: the first qazmir takes the MPRIS name on the session bus; a later start
// hands its files to it and ends. Without a session bus every qazmir runs on its own.

#include <QDBusAbstractAdaptor>
#include <QStringList>

namespace qz::gui {

class Application;
class MprisService;

/// Hands `files` (absolute paths) to a qazmir that already runs: it plays or queues them, or, with
/// none, raises its window. Returns whether one took them.
bool handOverToRunningInstance(const QStringList& files);

/// Offers the program on the session bus: MPRIS and the hand-over, under the MPRIS name. Returns
/// false when another instance holds the name (or the bus refuses); true also when there is no
/// bus, since then the program simply runs on its own.
bool offerOnSessionBus(Application& app);

/// org.qazmir.Qazmir: where a second start hands its files over.
class InstanceAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qazmir.Qazmir")
  public:
    InstanceAdaptor(QObject* parent, Application& app);

  public slots:
    /// Plays or queues the files as the command line does; with none, raises the window.
    void Open(const QStringList& files);

  private:
    Application& app_;
};

}  // namespace qz::gui
