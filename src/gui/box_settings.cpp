// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/box_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QWidget>
#include <QWidgetAction>

#include <algorithm>

#include "app/settings_file.h"
#include "gui/window_settings.h"
#include "playback/midi_device.h"

namespace qz::gui {

namespace {

// Keeps the music box's own settings, the mechanism's name and the synthesizer's volume, in a
// settings file handled by WindowSettings: the constructor reads both and the writer callback
// turns them back into text when End calls writeSettings. The volume reaches the MIDI device when
// read and on every change through setVolume, which also emits volumeChanged; the menu slider
// built by makeVolumeAction both drives setVolume and follows that signal, so slider, label and
// device stay in step.
constexpr const char* kSettingsName = "box.prf";

QString percentText(int percent) {
    return QStringLiteral("%1 %").arg(percent);
}

}  // namespace

BoxSettings::BoxSettings(const SettingsPlace& settings, MidiDevice& device, QWidget& box)
    : device_(device) {
    // The box's place is the main window's to restore; this file only keeps a copy of it.
    settingsFile_ = new WindowSettings(box, settings, kSettingsName, kIllegalVersionMessage,
                                       RestoredGeometry::None, [this] {
                                           // The order here, mechanism then volume, must match the
                                           // entries the read below takes, 5 and 6.
                                           return std::vector{settingsText(mechanism_),
                                                              std::to_string(volume_)};
                                       });
    settingsFile_->read([this](const SettingsLines& lines) {
        mechanism_ = lines.text(5);
        // A hand-edited value is pulled into range: 250 reads as 100, -5 as 0.
        volume_ = std::clamp(lines.number(6), 0, 100);
    });
    // Given even when the file supplied nothing, in which case the device gets the default 100.
    device_.setVolume(volume_);
}

void BoxSettings::writeSettings(const std::function<void(const QString&)>& tell) {
    settingsFile_->write(tell);
}

void BoxSettings::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    // Returning on an unchanged value keeps the device call and the signal from repeating when the
    // slider echoes a value it was just given.
    if (percent == volume_)
        return;
    volume_ = percent;
    device_.setVolume(volume_);
    emit volumeChanged(volume_);
}

QWidgetAction* BoxSettings::makeVolumeAction(QWidget* parent) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* label = new QLabel(QStringLiteral("Volume"), row);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QStringLiteral("VolumeSlider"));
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setValue(volume_);
    slider->setToolTip(QStringLiteral("The built-in synthesizer's volume"));
    label->setBuddy(slider);
    auto* shown = new QLabel(percentText(volume_), row);
    // Wide enough for "100 %", so the slider does not shift as the number grows.
    shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(percentText(100)));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(label);
    layout->addWidget(slider, 1);
    layout->addWidget(shown);
    // Slider to volume here, volume to slider and label below, so a change from any source shows
    // in the menu.
    connect(slider, &QSlider::valueChanged, this, &BoxSettings::setVolume);
    connect(this, &BoxSettings::volumeChanged, slider, [slider, shown](int percent) {
        slider->setValue(percent);
        shown->setText(percentText(percent));
    });

    // The action is owned by `parent` and takes the row as its widget.
    auto* action = new QWidgetAction(parent);
    action->setText(QStringLiteral("Volume"));
    action->setDefaultWidget(row);
    return action;
}

}  // namespace qz::gui
