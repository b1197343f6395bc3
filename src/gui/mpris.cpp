// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mpris.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/spring.h"
#include "arrange/track_roles.h"
#include "gui/application.h"
#include "gui/box_settings.h"
#include "gui/jukebox_window.h"
#include "gui/main_window.h"
#include "jukebox/given_paths.h"
#include "playback/sequencer.h"

namespace qz::gui {

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Scans the spring's StrengthTable and divides each entry by 100: the lowest counts only positive
// entries, the highest counts every entry. A table holding 50 and 200 would give 0.5 and 2.0. With
// no positive entry the lowest stays at its starting 100.
std::pair<double, double> rateRange() {
    const qz::Clockwork spring;
    double lowest = 100;
    double highest = 0;
    for (const std::int32_t strength : spring.StrengthTable) {
        if (strength > 0)
            lowest = std::min(lowest, strength / 100.0);
        highest = std::max(highest, strength / 100.0);
    }
    return {lowest, highest};
}

/// Whether the box plays, or the jukebox has loaded its next song and is about to start it: the
/// media controls see one queue playing, gaps included, and a Pause in a gap stops the queue.
bool boxIsPlaying(Application& app) {
    // The jukebox host's canStop covers both the box playing and a gap before a queued song, so
    // both count as playing.
    return app.JBox().host().canStop();
}

}  // namespace

// Both adaptors are made as children before playerProperties runs, which finds the player adaptor
// with findChild. Seeding announced_ here means the first announceChanges sends only what has
// really changed since start.
MprisService::MprisService(Application& app, QObject* parent) : QObject(parent), app_(app) {
    new MprisRoot(this);
    new MprisPlayer(this);
    connect(&app_.Mainform(), &TMainform::songChanged, this, &MprisService::songChanged);
    connect(&app_.Mainform(), &TMainform::stateChanged, this, &MprisService::announceChanges);
    connect(&app_.JBox(), &TJBox::stateChanged, this, &MprisService::announceChanges);
    connect(&app_.box(), &BoxSettings::volumeChanged, this, &MprisService::announceChanges);
    announced_ = playerProperties();
}

// Each load gets a new track number, so the track id changes even when the same file is loaded
// again. The pass length is measured from the melody's first note to the last tick: 1920 ticks at
// division 480 and base tempo 500000 give 2000000. A negative first-note tick counts as 0, and a
// division of 0 counts as 1.
void MprisService::songChanged() {
    ++trackNumber_;
    MusicBoxPlayer& player = app_.Mainform().player();
    midiSong& song = player.Song();
    const std::int64_t ticks =
        std::max<std::int64_t>(0, song.lastTick - std::max(0, player.roles().melodyFirstNoteTick));
    const std::int64_t division = std::max<std::int64_t>(1, song.division);
    passLength_ = static_cast<qlonglong>(ticks * baseTempo(song, player.roles()) / division);
    announceChanges();
}

QVariantMap MprisService::metadata() const {
    MusicBoxPlayer& player = app_.Mainform().player();
    // With no song loaded, only the NoTrack id is published, with no title, url or length.
    if (!player.SongLoaded())
        return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    const QString path = QString::fromStdString(player.Song().path);
    return {
        {"mpris:trackid", QVariant::fromValue(QDBusObjectPath(
                              QStringLiteral("/org/qazmir/Qazmir/track/%1").arg(trackNumber_)))},
        {"xesam:title", QString::fromStdString(player.Song().title())},
        {"xesam:url", QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())},
        {"mpris:length", passLength_},
    };
}

// The properties that announceChanges compares and publishes. It relies on the player adaptor made
// in the constructor.
QVariantMap MprisService::playerProperties() const {
    const auto* adaptor = findChild<MprisPlayer*>();
    return {
        {"PlaybackStatus", adaptor->playbackStatus()},
        {"Rate", adaptor->rate()},
        {"Metadata", adaptor->metadata()},
        {"Volume", adaptor->volume()},
        {"CanGoNext", adaptor->canGoNext()},
        {"CanPlay", adaptor->canPlay()},
        {"CanPause", adaptor->canPause()},
        {"CanSeek", adaptor->canSeek()},
    };
}

bool MprisService::canSeek() const {
    MusicBoxPlayer& player = app_.Mainform().player();
    // A positive base tempo is required, because seekTo divides by it.
    return player.isPlaying() && !player.isSettingUp() && player.BaseTempo() > 0;
}

bool MprisService::seekTo(qlonglong position) {
    if (!canSeek())
        return false;
    MusicBoxPlayer& player = app_.Mainform().player();
    const std::int64_t division = std::max<std::int64_t>(1, player.Song().division);
    // Turns a position back into ticks, the reverse of songChanged: 2000000 at division 480 and
    // base tempo 500000 gives tick 1920. The result is clamped to the range the sequencer's int32
    // ticks take.
    const std::int64_t tick = std::clamp<std::int64_t>(
        std::int64_t{position} * division / player.BaseTempo(), 0, INT32_MAX);
    player.seekTo(static_cast<std::int32_t>(tick));
    return true;
}

// Compares every property with the last announced set and sends a PropertiesChanged signal only
// with those that differ, with an empty invalidated list. When nothing differs, no signal goes out
// and announced_ stays as it was.
void MprisService::announceChanges() {
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    if (changed.isEmpty())
        return;
    announced_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kMprisPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// Returns the problem text, or an empty string when the URI was taken. A single song is loaded and
// started unless the box already plays. Lists and folders go to the jukebox, whose count is
// negative for an unreadable path and zero when nothing was found.
QString MprisService::openUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile())
        return QStringLiteral("Only file URIs can be opened: %1").arg(uri);
    const QString path = url.toLocalFile();
    switch (meaningOf(path.toStdString())) {
        case PathMeaning::Missing:
            return QStringLiteral("No such file: %1").arg(path);
        case PathMeaning::Other:
            return QStringLiteral("Neither a file nor a folder: %1").arg(path);
        case PathMeaning::Song:
            if (app_.Mainform().LoadByName(path) != 0)
                return QStringLiteral("Cannot read %1").arg(path);
            if (!app_.Mainform().player().isPlaying())
                app_.Mainform().ActionPlay->trigger();
            return {};
        case PathMeaning::ListFile:
        case PathMeaning::Folder:
            break;
    }
    const int added = app_.JBox().queueAndStart({path});
    if (added < 0)
        return QStringLiteral("Cannot read %1").arg(path);
    if (added == 0)
        return QStringLiteral("No MIDI files in %1").arg(path);
    return {};
}

MprisRoot::MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRoot::supportedMimeTypes() const {
    return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"),
            QStringLiteral("audio/mid")};
}

void MprisRoot::Raise() {
    service_->app().raise();
}

void MprisRoot::Quit() {
    // Quitting goes through the End action, the same way closing the box does.
    service_->app().Mainform().End->trigger();
}

MprisPlayer::MprisPlayer(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {
    // Relays the adaptor's own signals, such as Seeked, onto the bus.
    setAutoRelaySignals(true);
}

// Never reports Paused, since Pause stops the box.
QString MprisPlayer::playbackStatus() const {
    return boxIsPlaying(service_->app()) ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

double MprisPlayer::rate() const {
    MusicBoxPlayer& player = service_->app().Mainform().player();
    const std::int32_t tempo = service_->app().engine().sequencer.CurrentTempo();
    if (!player.isPlaying() || tempo <= 0)
        return 1.0;
    // A current tempo half the base tempo, for example 250000 against 500000, gives a rate of 2.0.
    // The rate stays 1.0 while stopped or when the tempo is not positive.
    return static_cast<double>(player.BaseTempo()) / tempo;
}

double MprisPlayer::minimumRate() const {
    return rateRange().first;
}

double MprisPlayer::maximumRate() const {
    return rateRange().second;
}

qlonglong MprisPlayer::position() const {
    MusicBoxPlayer& player = service_->app().Mainform().player();
    midiTrack& list = player.PlayList();
    // While a Play sets up, the list belongs to the set-up pass or to the arrangement.
    if (!player.isPlaying() || player.isSettingUp() || list.count() == 0)
        return 0;
    // The sequencer's play position is clamped to the last index. The loop then walks back to the
    // nearest non-null event, and that event's tick is turned into the same units as the length.
    const int next = std::min(service_->app().engine().sequencer.PlayPosition(), list.count() - 1);
    const anyEvent* e = nullptr;
    for (int i = next; i >= 0 && e == nullptr; --i) e = list.item(i);
    if (e == nullptr)
        return 0;
    const std::int64_t division = std::max<std::int64_t>(1, player.Song().division);
    return static_cast<qlonglong>(std::int64_t{e->tick} * player.BaseTempo() / division);
}

double MprisPlayer::volume() const {
    return service_->app().box().volume() / 100.0;
}

void MprisPlayer::setVolume(double volume) {
    // Clamped to 0 to 1 and scaled to the box's 0 to 100 volume, so 0.25 becomes 25.
    service_->app().box().setVolume(
        static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

bool MprisPlayer::canGoNext() const {
    return service_->app().JBox().ActionSkip->isEnabled();
}

bool MprisPlayer::canPlay() const {
    // Whether there is something to play, playing or not: media controls ask it before every
    // command, Stop and Pause included.
    MusicBoxPlayer& player = service_->app().Mainform().player();
    return player.SongLoaded() || player.PlayList().count() > 0;
}

bool MprisPlayer::canPause() const {
    // A property of what is loaded, not of whether it plays now; Pause stops the box.
    return canPlay();
}

void MprisPlayer::Play() {
    TMainform& main = service_->app().Mainform();
    if (boxIsPlaying(service_->app()))
        return;
    // From the top, as the box's Play does (and as Position, 0 while stopped, says).
    if (main.ActionPlay->isEnabled())
        main.ActionPlay->trigger();
}

void MprisPlayer::Pause() {
    Stop();
}

void MprisPlayer::PlayPause() {
    if (boxIsPlaying(service_->app())) {
        Stop();
    } else {
        Play();
    }
}

void MprisPlayer::Stop() {
    // The answer goes back once the box has stopped, so the status read after it is Stopped.
    TMainform& main = service_->app().Mainform();
    if (main.ActionStop->isEnabled())
        main.ActionStop->trigger();
    // Announcing here, after the stop, publishes the Stopped status even when the action was
    // disabled.
    service_->announceChanges();
}

void MprisPlayer::Next() {
    QAction* skip = service_->app().JBox().ActionSkip;
    if (skip->isEnabled())
        skip->trigger();
}

void MprisPlayer::Seek(qlonglong offset) {
    if (!canSeek())
        return;
    // A target before the start is clamped to 0. A target past the pass length skips to the next
    // song instead, and only when the jukebox allows a skip.
    const qlonglong target = std::max<qlonglong>(0, position() + offset);
    if (target > service_->passLength()) {
        Next();
        return;
    }
    if (service_->seekTo(target))
        emit Seeked(position());
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    const auto current = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    // Ignored for a track id that is no longer current, or for a position outside 0 to the pass
    // length.
    if (!canSeek() || track != current || position < 0 || position > service_->passLength())
        return;
    if (service_->seekTo(position))
        emit Seeked(this->position());
}

void MprisPlayer::OpenUri(const QString& uri) {
    const QString problem = service_->openUri(uri);
    // A problem is answered with an error reply only when the call came over the bus. Otherwise it
    // is dropped.
    if (!problem.isEmpty() && service_->calledFromDBus()) {
        service_->sendErrorReply(QDBusError::InvalidArgs, problem);
    }
}

}  // namespace qz::gui
