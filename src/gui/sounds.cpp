// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sounds.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

namespace qz::gui {

namespace {

// Resource names as they are spelled on disk; lookups compare them in lower case.
const char* const kSoundFiles[] = {"soundOpen", "soundWIND", "soundHammer", "soundSAW"};

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

QSoundEffect& Sounds::effect(const std::string& key) {
    // The map is keyed by the lower-cased name. A key that matches no file still gets an effect
    // with no source, and that effect plays nothing.
    auto& slot = effects_[key];
    if (!slot) {
        slot = std::make_unique<QSoundEffect>();
        slot->setVolume(volume_);
        for (const char* file : kSoundFiles) {
            // For example, "soundWIND" lowers to "soundwind" and matches the key play("SOUNDwind")
            // produces.
            if (lowered(file) == key)
                slot->setSource(QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(file)));
        }
    }
    return *slot;
}

void Sounds::play(std::string_view name) {
    const std::string key = lowered(name);
    played_.push_back(key);
    effect(key).play();
}

void Sounds::setVolume(int percent) {
    volume_ = soundEffectVolume(percent);
    // Effects already made follow the new volume; later ones take volume_ when they are created.
    for (auto& [name, effect] : effects_) effect->setVolume(volume_);
}

void Sounds::playOptionSound(std::uint32_t clockMilliseconds) {
    // These calls create both effects if they do not exist yet.
    if (effect("soundhammer").isPlaying() || effect("soundsaw").isPlaying())
        return;
    // A clock reading of 1001 plays the hammer; 1000 plays the saw.
    play(clockMilliseconds % 2 == 1 ? "soundHammer" : "soundSAW");
}

}  // namespace qz::gui
