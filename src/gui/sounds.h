// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSoundEffect>

#include <map>
#include <memory>

#include "app/music_box_player.h"

namespace qz::gui {

/// The program's four sounds, from its resources, played asynchronously. Each is loaded the first
/// time it is asked for, so start-up does not wait for the audio system; without an audio output
/// they are silent.
class Sounds final : public QObject, public SoundEffects {
  public:
    explicit Sounds(QObject* parent = nullptr) : QObject(parent) {}

    /// "soundOpen", "soundWIND", "soundHammer" or "soundSAW", in any letter case.
    void play(std::string_view name) override;
    /// The option dialog's sound: the hammer when the millisecond clock reads odd, the saw when
    /// even; skipped while either still plays, so it never cuts one off.
    void playOptionSound(std::uint32_t clockMilliseconds);
    /// Follows the volume control (0-100 %), as the music does.
    void setVolume(int percent);
    double volume() const { return volume_; }
    /// The sound names asked for so far, oldest first; for tests.
    const std::vector<std::string>& played() const { return played_; }

  private:
    QSoundEffect& effect(const std::string& name);

    std::map<std::string, std::unique_ptr<QSoundEffect>> effects_;
    std::vector<std::string> played_;
    double volume_ = soundEffectVolume(100);
};

}  // namespace qz::gui
