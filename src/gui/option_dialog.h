// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <QStringList>

#include <optional>
#include <vector>

#include "app/music_box_player.h"
#include "cylinder/cylinder_fit.h"
#include "strip/mechanism.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace qz {
class SettingsPlace;
}

namespace qz::gui {

class WindowSettings;

/// The option dialog: the box's size (and with it the comb's folding limits, kept in two hidden
/// fields), Reduce Track, the spring's life, Vigor, Plutonium Battery and the mechanism (the
/// cylinder or a paper strip). Everyone reads the values from its controls at the moment of use.
/// Its state persists in "qzopt.prf", but for the mechanism, which "box.prf" keeps.
class TOption final : public QDialog {
    Q_OBJECT
  public:
    /// Reads "qzopt.prf"; problems with it go to the message function.
    TOption(const SettingsPlace& settings, QWidget* parent = nullptr);

    /// What a Play and the spring read: the controls as they stand now.
    PlayOptions playOptions() const;
    /// The selected size item, -1 when none is.
    int sizeIndex() const;
    /// The mechanisms to choose from after the cylinder, with `chosen` (a mechanism's name)
    /// selected, or the cylinder when none has that name. Damaged profiles are told when the
    /// dialog is first shown.
    /// The combs of cylinder movements follow, as "Cylinder to print: <name>", their data
    /// "comb:<name>".
    void setMechanisms(const MechanismList& list, const std::vector<Comb>& combs,
                       const std::string& chosen);
    /// "Cylinder" or the chosen mechanism's name.
    QString chosenMechanismName() const;
    /// The paper-strip mechanisms offered after the cylinder.
    const std::vector<qz::Mechanism>& mechanisms() const { return mechanisms_; }
    /// The chosen paper-strip mechanism; none for the cylinder.
    std::optional<PaperStripBox> paperStripBox() const;
    /// The combs offered after the paper strips.
    const std::vector<qz::Comb>& combs() const { return combs_; }
    /// The chosen comb of a cylinder to print; none for anything else.
    std::optional<CylinderBox> cylinderBox() const;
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
    QLabel* MechanismLabel = nullptr;
    QComboBox* MechanismChoice = nullptr;
    /// Says that a change made while the box plays is heard from the next Play.
    QLabel* PendingNote = nullptr;

    /// Whether the box plays now: a change of what a Play arranges then waits for the next Play.
    void setBoxPlaying(bool playing);
    QLabel* TransposeLabel = nullptr;
    QSpinBox* Transpose = nullptr;  // semitones, -12 to 12
    QLabel* SpeedLabel = nullptr;
    QSpinBox* Speed = nullptr;  // per cent of the song's tempo, 25 to 200

    /// The song's transposition and speed, as the song just loaded brings them.
    void setTransposeAndSpeed(int transpose, int speedPercent);
    /// The roles chosen for the song loaded, which every Play and view of it takes.
    void setRoleChoices(RoleChoices choices) { roleChoices_ = std::move(choices); }
    const RoleChoices& roleChoices() const { return roleChoices_; }

    /// Writes "qzopt.prf" whenever the dialog closes, by "Ok" or by its close box.
    void done(int result) override;

  signals:
    /// The user chose another mechanism: "Cylinder" or its name.
    void mechanismChosen(const QString& name);
    /// The user changed what the next Play arranges with: the size, Reduce Track, the
    /// mechanism or the transposition.
    void arrangementOptionsChanged();
    /// The user changed the transposition or the speed.
    void performanceChanged();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void createControls();
    void arrangeControls();
    /// Transpose and speed belong to the song playing, not to the box: kept apart from the
    /// designed controls, in a row of their own.
    void createPerformanceControls();
    QLayout* performanceRow();
    void fixSize();
    void selectSize(int index);
    void SizeClick(int index);
    void PlutoniumBatteryClick(bool on);
    std::vector<std::string> settingsValues() const;

    WindowSettings* settingsFile_ = nullptr;  // "qzopt.prf"
    std::vector<qz::Comb> combs_;              // the cylinders to print, listed after the strips
    std::vector<qz::Mechanism> mechanisms_;   // the paper-strip ones, as listed after the cylinder
    QStringList profileErrors_;               // not yet told
    bool boxPlaying_ = false;
    RoleChoices roleChoices_;                 // the song's, not the box's: never in "qzopt.prf"
};

}  // namespace qz::gui
