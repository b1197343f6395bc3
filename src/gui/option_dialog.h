#pragma once

#include <QDialog>

#include "app/music_box_player.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace qz {
class SettingsPlace;
}

namespace qz::gui {

class WindowSettings;

/// The option dialog: the box's size (and with it the comb's folding limits, kept in two hidden
/// fields), Reduce Track, the spring's life, Vigor and Plutonium Battery. Everyone reads the values
/// from its controls at the moment of use. Its state persists in "qzopt.prf".
class TOption final : public QDialog {
    Q_OBJECT
  public:
    /// Reads "qzopt.prf"; problems with it go to the message function.
    TOption(const SettingsPlace& settings, QWidget* parent = nullptr);

    /// What a Play and the spring read: the controls as they stand now.
    PlayOptions playOptions() const;
    /// The selected size item, -1 when none is.
    int sizeIndex() const;
    /// The hidden "MIDI Error Sound" box that allows the device window's error test.
    bool midiErrorSound() const;

    QButtonGroup* Size = nullptr;
    QGroupBox* SizeGroup = nullptr;
    QCheckBox* ReduceTrack = nullptr;
    QCheckBox* PlutoniumBattery = nullptr;
    QSlider* TrackBar1 = nullptr;
    QCheckBox* Activewhilefirstchorus = nullptr;
    QCheckBox* MidiErrorSound = nullptr;
    QPushButton* ButtonClose = nullptr;
    QLineEdit* LowLimit = nullptr;
    QLineEdit* HighLimit = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    /// Writes "qzopt.prf" whenever the dialog closes, by "Ok" or by its close box.
    void done(int result) override;

  private:
    void createControls();
    void selectSize(int index);
    void SizeClick(int index);
    void PlutoniumBatteryClick(bool on);
    std::vector<std::string> settingsValues() const;

    WindowSettings* settingsFile_ = nullptr;  // "qzopt.prf"
};

}  // namespace qz::gui
