// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's media controls (panel applets, the lock screen, media keys, playerctl) reach the
// music box over MPRIS 2 on the session bus. A music box stops, it does not pause: Pause is Stop.
// Calls from the bus run on the window thread, as Qt D-Bus delivers them to these objects.

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace qz::gui {

class Application;

inline constexpr const char* kMprisService = "org.mpris.MediaPlayer2.qazmir";
inline constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kDesktopEntry = "org.qazmir.Qazmir";

/// The player as the bus sees it: owns the two adaptors and sends their PropertiesChanged signals.
/// Calls to the adaptors carry their D-Bus context here, on the object that is registered.
class MprisService final : public QObject, public QDBusContext {
    Q_OBJECT
  public:
    explicit MprisService(Application& app, QObject* parent = nullptr);

    Application& app() { return app_; }
    /// Properties of the Player interface as they stand now.
    QVariantMap playerProperties() const;
    /// The current song's metadata; a song of its own track id for every load.
    QVariantMap metadata() const;

    /// Loads and plays a local file, or queues a folder or list file; what is wrong with the URI,
    /// or nothing.
    QString openUri(const QString& uri);
    /// Compares the properties with those last announced and announces the changed ones.
    void announceChanges();
    /// One pass of the current song at its base tempo, microseconds.
    qlonglong passLength() const { return passLength_; }
    /// Whether the song itself plays, so that it can be moved within.
    bool canSeek() const;
    /// Goes on from `position` microseconds into the pass, at the base tempo; false when
    /// nothing plays that could.
    bool seekTo(qlonglong position);

  private:
    void songChanged();

    Application& app_;
    QVariantMap announced_;
    quint64 trackNumber_ = 0;
    qlonglong passLength_ = 0;  // one pass of the current song at its base tempo, microseconds
};

/// org.mpris.MediaPlayer2: who the player is, Raise and Quit.
class MprisRoot final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    explicit MprisRoot(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Qazmir"); }
    QString desktopEntry() const { return QString::fromLatin1(kDesktopEntry); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const;

  public slots:
    void Raise();
    void Quit();

  private:
    MprisService* service_;
};

/// org.mpris.MediaPlayer2.Player: the box's buttons and what it plays.
class MprisPlayer final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
  public:
    explicit MprisPlayer(MprisService* service);

    QString playbackStatus() const;
    /// The spring's present strength / 100: how much faster or slower than the song it plays.
    double rate() const;
    /// The rate is the spring's; nobody else sets it.
    void setRate(double) {}
    double minimumRate() const;
    double maximumRate() const;
    QVariantMap metadata() const { return service_->metadata(); }
    /// The built-in synthesizer's volume, 0.0 to 1.0; a value beyond the range sets its end.
    double volume() const;
    void setVolume(double volume);
    /// Microseconds into the pass, at the song's base tempo.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const { return false; }
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const { return service_->canSeek(); }
    bool canControl() const { return true; }

  public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous() {}
    /// Moves by `offset` microseconds: before the start goes to the start, beyond the end acts
    /// as Next.
    void Seek(qlonglong offset);
    /// Moves to `position` of the song `track`, when that is the song playing and the position
    /// lies within it.
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

  signals:
    void Seeked(qlonglong position);

  private:
    MprisService* service_;
};

}  // namespace qz::gui
