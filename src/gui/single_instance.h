// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One music box at a time: the first qazmir takes the MPRIS name on the session bus; a later start
// hands its files to it and ends. Without a session bus every qazmir runs on its own. A music box
// that is ending gives its name up at once and refuses what is still handed to it, so that a start
// in that moment runs on its own rather than handing its files to a program about to end.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>

namespace qz::gui {

class Application;
class MprisService;

/// Hands `files` (absolute paths) to a qazmir that already runs: it raises its window and plays or
/// queues them. Returns whether one took them; one that is ending refuses.
bool handOverToRunningInstance(const QStringList& files);

/// Offers the program on the session bus: MPRIS and the hand-over, under the MPRIS name. Returns
/// false when another instance holds the name (or the bus refuses); the name then comes to this
/// one once the other gives it up. True also when there is no bus, since then the program simply
/// runs on its own.
bool offerOnSessionBus(Application& app);

/// org.qazmir.Qazmir: where a second start hands its files over.
class InstanceAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qazmir.Qazmir")
  public:
    InstanceAdaptor(QObject* parent, Application& app);

    /// The music box is ending: the name goes now, and hand-overs are refused from here on.
    void shutDown();

  public slots:
    /// Raises the window and plays or queues the files as the command line does. Answers with
    /// an error once the music box is ending.
    void Open(const QStringList& files, const QDBusMessage& message);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Application& app_;
    bool ending_ = false;
};

}  // namespace qz::gui
