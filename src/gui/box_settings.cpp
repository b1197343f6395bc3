#include "gui/box_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QWidget>
#include <QWidgetAction>

#include <algorithm>

#include "app/settings_file.h"
#include "gui/messages.h"
#include "playback/midi_device.h"
#include "song/atomic_file.h"

namespace qz::gui {

namespace {

constexpr const char* kSettingsName = "box.prf";

QString percentText(int percent) {
    return QStringLiteral("%1 %").arg(percent);
}

}  // namespace

BoxSettings::BoxSettings(const SettingsPlace& settings, MidiDevice& device, const QWidget& box)
    : settings_(settings), device_(device), box_(box) {
    readSettings();
    device_.setVolume(volume_);
}

BoxSettings::~BoxSettings() {
    writeSettings();
}

void BoxSettings::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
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
    connect(slider, &QSlider::valueChanged, this, &BoxSettings::setVolume);
    connect(this, &BoxSettings::volumeChanged, slider, [slider, shown](int percent) {
        slider->setValue(percent);
        shown->setText(percentText(percent));
    });

    auto* action = new QWidgetAction(parent);
    action->setText(QStringLiteral("Volume"));
    action->setDefaultWidget(row);
    return action;
}

void BoxSettings::readSettings() {
    qz::readSettings(
        settings_, kSettingsName, kIllegalVersionMessage,
        [this](const SettingsLines& lines) {
            mechanism_ = lines.text(5);
            volume_ = std::clamp(lines.number(6), 0, 100);
        },
        [](const std::string& message) { showMessage(nullptr, QString::fromStdString(message)); });
}

void BoxSettings::writeSettings() {
    std::vector<std::string> lines =
        settingsHeader({box_.y(), box_.x(), box_.width(), box_.height()});
    lines.push_back(settingsText(mechanism_));
    lines.push_back(std::to_string(volume_));
    try {
        settings_.write(kSettingsName, lines);
    } catch (const FileWriteError& e) {
        // The program is ending: no window is left to show this in.
        qWarning("qazmir: %s", e.what());
    }
}

}  // namespace qz::gui
