// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/option_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/settings_file.h"
#include "gui/messages.h"
#include "gui/window_settings.h"

namespace qz::gui {

namespace {

const char* const kSizeNames[] = {"Micro", "Tiny", "Little", "Not Little", "Large", "Monster"};
constexpr int kSizeCount = 6;
constexpr const char* kSettingsName = "qzopt.prf";
constexpr const char* kCylinder = "Cylinder";
constexpr int kWidestChoice = 360;

QFont pixelFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

TOption::TOption(const SettingsPlace& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint) {
    setWindowTitle(QStringLiteral("Option"));
    setFont(pixelFont(font(), 12));
    createControls();
    fixSize();
    // The edges are read, but the platform places the dialog when it is first shown.
    settingsFile_ = new WindowSettings(*this, settings, kSettingsName, kIllegalVersionMessage,
                                       RestoredGeometry::None, [this] { return settingsValues(); });
    settingsFile_->read([this](const SettingsLines& lines) {
        selectSize(std::clamp(lines.number(5), -1, kSizeCount - 1));
        ReduceTrack->setChecked(lines.flag(6));
        PlutoniumBattery->setChecked(lines.flag(7));
        TrackBar1->setValue(std::clamp(lines.number(8), 0, 4));
        Activewhilefirstchorus->setChecked(lines.flag(9));
    });
}

void TOption::createControls() {
    SizeGroup = new QGroupBox(QStringLiteral("Size"), this);
    auto* sizeItems = new QVBoxLayout(SizeGroup);
    sizeItems->setContentsMargins(8, 2, 8, 4);
    sizeItems->setSpacing(0);
    Size = new QButtonGroup(this);
    for (int i = 0; i < kSizeCount; ++i) {
        auto* item = new QRadioButton(QString::fromLatin1(kSizeNames[i]), SizeGroup);
        sizeItems->addWidget(item);
        Size->addButton(item, i);
    }
    Size->button(kLittle)->setChecked(true);
    // Raised when the selection moves to another item, by a click or by restoring; a click on the
    // item already selected raises nothing.
    connect(Size, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            SizeClick(id);
            emit arrangementOptionsChanged();
        }
    });

    ReduceTrack = new QCheckBox(QStringLiteral("Reduce Track"), this);
    connect(ReduceTrack, &QCheckBox::toggled, this, &TOption::arrangementOptionsChanged);
    PlutoniumBattery = new QCheckBox(QStringLiteral("Plutonium Battery"), this);
    connect(PlutoniumBattery, &QCheckBox::toggled, this, &TOption::PlutoniumBatteryClick);

    Label1 = new QLabel(QStringLiteral("Spring"), this);
    Label1->setFont(pixelFont(font(), 16));
    Label2 = new QLabel(QStringLiteral("Poor"), this);
    Label3 = new QLabel(QStringLiteral("Long Life"), this);

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(0, 4);
    TrackBar1->setValue(2);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);
    TrackBar1->setTickInterval(1);
    TrackBar1->setPageStep(1);
    TrackBar1->setMinimumWidth(150);
    TrackBar1->setAccessibleName(QStringLiteral("Spring"));

    Activewhilefirstchorus = new QCheckBox(QStringLiteral("Vigor while first chorus"), this);
    Activewhilefirstchorus->setChecked(true);
    // Plutonium Battery hides the spring's controls; the dialog keeps its size meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, TrackBar1,
                                                      Activewhilefirstchorus}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    // A Play arranges once: a size or mechanism changed while the box plays is heard from the
    // next Play, and the dialog says so.
    PendingNote = new QLabel(QStringLiteral("Heard from the next Play"), this);
    PendingNote->setToolTip(
        QStringLiteral("The box plays on as it was arranged; the next Play arranges anew"));
    QSizePolicy notePolicy = PendingNote->sizePolicy();
    notePolicy.setRetainSizeWhenHidden(true);
    PendingNote->setSizePolicy(notePolicy);
    PendingNote->hide();
    connect(this, &TOption::arrangementOptionsChanged, this, [this] {
        if (boxPlaying_)
            PendingNote->show();
    });

    MechanismLabel = new QLabel(QStringLiteral("Mechanism"), this);
    MechanismChoice = new QComboBox(this);
    MechanismChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    MechanismChoice->setMaximumWidth(kWidestChoice);
    MechanismChoice->addItem(QString::fromLatin1(kCylinder), QString::fromLatin1(kCylinder));
    MechanismLabel->setBuddy(MechanismChoice);
    connect(MechanismChoice, &QComboBox::currentIndexChanged, this, [this] {
        emit mechanismChosen(chosenMechanismName());
        emit arrangementOptionsChanged();
    });

    ButtonClose = new QPushButton(QStringLiteral("Ok"), this);
    ButtonClose->setMinimumSize(75, 25);
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

    // Kept out of sight: the folding limits follow the size, and the error sound is for testing.
    LowLimit = new QLineEdit(QStringLiteral("88"), this);
    LowLimit->hide();
    HighLimit = new QLineEdit(QStringLiteral("127"), this);
    HighLimit->hide();
    MidiErrorSound = new QCheckBox(QStringLiteral("MIDI Error Sound"), this);
    MidiErrorSound->setChecked(true);
    MidiErrorSound->hide();
    createPerformanceControls();
    arrangeControls();
}

void TOption::arrangeControls() {
    // The designed arrangement: the sizes on the left; the check boxes and the spring with its
    // labels on the right; the mechanism and Ok below. Layouts give each text the room its font
    // needs, at any scale.
    auto* spring = new QGridLayout;
    spring->setContentsMargins(0, 0, 0, 0);
    spring->setVerticalSpacing(0);
    spring->addWidget(Label1, 0, 0, 1, 2, Qt::AlignHCenter);
    spring->addWidget(Label2, 1, 0, Qt::AlignLeft);
    spring->addWidget(Label3, 1, 1, Qt::AlignRight);
    spring->addWidget(TrackBar1, 2, 0, 1, 2);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(ReduceTrack);
    right->addWidget(PlutoniumBattery);
    right->addLayout(spring);
    right->addWidget(Activewhilefirstchorus);
    right->addStretch(1);
    right->addWidget(PendingNote);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(SizeGroup, 0, Qt::AlignTop);
    top->addLayout(right, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(MechanismLabel);
    bottom->addWidget(MechanismChoice, 1);
    bottom->addSpacing(12);
    bottom->addWidget(ButtonClose);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(8, 8, 8, 4);
    all->setSpacing(4);
    all->addLayout(top, 1);
    all->addLayout(performanceRow());
    all->addLayout(bottom);
    // The dialog is as large as its controls need, measured anew whenever what they need changes
    // (a mechanism's name, the font the style gives them when shown, the scale), and never less
    // than the designed width: no control is squeezed under another.
    all->addStrut(262);
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void TOption::fixSize() {
    layout()->invalidate();  // the mechanisms' names may have changed what the controls need
    layout()->activate();
}

void TOption::setBoxPlaying(bool playing) {
    if (playing == boxPlaying_)
        return;
    boxPlaying_ = playing;
    if (!playing)
        PendingNote->hide();  // the next Play arranges with what is chosen now
}

void TOption::setMechanisms(const MechanismList& list, const std::vector<Comb>& combs,
                            const std::string& chosen) {
    mechanisms_ = list.mechanisms;
    combs_ = combs;
    profileErrors_.clear();
    for (const std::string& error : list.errors) profileErrors_ << QString::fromStdString(error);
    const QSignalBlocker quiet(MechanismChoice);
    MechanismChoice->clear();
    MechanismChoice->addItem(QString::fromLatin1(kCylinder), QString::fromLatin1(kCylinder));
    for (const qz::Mechanism& m : mechanisms_) {
        MechanismChoice->addItem(QString::fromStdString(m.title), QString::fromStdString(m.name));
    }
    for (const qz::Comb& c : combs_) {
        const QString name = QString::fromStdString(c.name);
        MechanismChoice->addItem(QStringLiteral("Cylinder to print: %1").arg(name),
                                 QStringLiteral("comb:%1").arg(name));
    }
    const int at = MechanismChoice->findData(QString::fromStdString(chosen));
    MechanismChoice->setCurrentIndex(std::max(at, 0));
    // As wide as its longest name, said outright, for the layout keeps what it measured before;
    // but a profile's long title is shortened rather than widen the dialog off the screen.
    MechanismChoice->setMinimumWidth(std::min(MechanismChoice->sizeHint().width(), kWidestChoice));
    fixSize();
}

std::optional<CylinderBox> TOption::cylinderBox() const {
    const int index = MechanismChoice->currentIndex() - 1 - static_cast<int>(mechanisms_.size());
    if (index < 0 || index >= static_cast<int>(combs_.size()))
        return std::nullopt;
    return CylinderBox{combs_[static_cast<std::size_t>(index)], {}};
}

QString TOption::chosenMechanismName() const {
    return MechanismChoice->currentData().toString();
}

std::optional<PaperStripBox> TOption::paperStripBox() const {
    const int index = MechanismChoice->currentIndex() - 1;  // after the cylinder
    if (index < 0 || index >= static_cast<int>(mechanisms_.size()))
        return std::nullopt;
    return PaperStripBox{mechanisms_[static_cast<std::size_t>(index)], {}};
}

void TOption::showEvent(QShowEvent* event) {
    // Polished for showing, the list may need more room than when its names were set.
    MechanismChoice->setMinimumWidth(std::min(MechanismChoice->sizeHint().width(), kWidestChoice));
    fixSize();
    QDialog::showEvent(event);
    // The keyboard starts on the size that is chosen, where Space changes nothing unseen.
    if (QAbstractButton* chosen = Size->checkedButton())
        chosen->setFocus(Qt::OtherFocusReason);
    // Told once, when the list they are missing from is first seen.
    if (!profileErrors_.isEmpty()) {
        showMessage(this, QStringLiteral("These box profiles cannot be used:\n") +
                              profileErrors_.join(QLatin1Char('\n')));
        profileErrors_.clear();
    }
}

void TOption::SizeClick(int index) {
    if (const auto limits = foldingLimitsFor(index)) {
        LowLimit->setText(QString::fromStdString(limits->low));
        HighLimit->setText(QString::fromStdString(limits->high));
    }
}

void TOption::PlutoniumBatteryClick(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, TrackBar1,
                                                      Activewhilefirstchorus}) {
        w->setVisible(!on);
    }
}

void TOption::selectSize(int index) {
    if (index >= 0) {
        Size->button(index)->setChecked(true);
        return;
    }
    // No item at all: a radio group only lets go of its selection when it is not exclusive.
    Size->setExclusive(false);
    for (QAbstractButton* item : Size->buttons()) item->setChecked(false);
    Size->setExclusive(true);
}

int TOption::sizeIndex() const {
    return Size->checkedId();
}

bool TOption::midiErrorSound() const {
    return MidiErrorSound->isChecked();
}

PlayOptions TOption::playOptions() const {
    PlayOptions options;
    options.arrangement.size = sizeIndex();
    options.arrangement.lowLimit = LowLimit->text().toStdString();
    options.arrangement.highLimit = HighLimit->text().toStdString();
    options.arrangement.reduceTrack = ReduceTrack->isChecked();
    options.springPosition = TrackBar1->value();
    options.vigor = Activewhilefirstchorus->isChecked();
    options.plutoniumBattery = PlutoniumBattery->isChecked();
    options.paperStrip = paperStripBox();
    options.crank = options.paperStrip.has_value();
    options.cylinder = cylinderBox();
    options.arrangement.transpose = Transpose->value();
    options.arrangement.speedPercent = Speed->value();
    options.arrangement.roleChoices = roleChoices_;
    return options;
}

void TOption::createPerformanceControls() {
    TransposeLabel = new QLabel(QStringLiteral("&Transpose"), this);
    Transpose = new QSpinBox(this);
    Transpose->setRange(-kLargestBoxTranspose, kLargestBoxTranspose);
    Transpose->setSuffix(QStringLiteral(" semitones"));
    Transpose->setValue(0);
    TransposeLabel->setBuddy(Transpose);
    SpeedLabel = new QLabel(QStringLiteral("S&peed"), this);
    Speed = new QSpinBox(this);
    Speed->setRange(kSlowestSpeed, kFastestSpeed);
    Speed->setSingleStep(5);
    Speed->setSuffix(QStringLiteral(" %"));
    Speed->setValue(kNormalSpeed);
    SpeedLabel->setBuddy(Speed);
    connect(Transpose, &QSpinBox::valueChanged, this, [this] {
        emit arrangementOptionsChanged();
        emit performanceChanged();
    });
    connect(Speed, &QSpinBox::valueChanged, this, &TOption::performanceChanged);
    // Tab goes through them where their row stands: after the spring, before the mechanism.
    setTabOrder(Activewhilefirstchorus, Transpose);
    setTabOrder(Transpose, Speed);
    setTabOrder(Speed, MechanismChoice);
    setTabOrder(MechanismChoice, ButtonClose);
}

QLayout* TOption::performanceRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(TransposeLabel);
    row->addWidget(Transpose);
    row->addSpacing(12);
    row->addWidget(SpeedLabel);
    row->addWidget(Speed);
    row->addStretch(1);
    return row;
}

void TOption::setTransposeAndSpeed(int transpose, int speedPercent) {
    const QSignalBlocker quietTranspose(Transpose);
    const QSignalBlocker quietSpeed(Speed);
    Transpose->setValue(transpose);
    Speed->setValue(speedPercent);
}

std::vector<std::string> TOption::settingsValues() const {
    return {std::to_string(sizeIndex()), ReduceTrack->isChecked() ? "1" : "0",
            PlutoniumBattery->isChecked() ? "1" : "0", std::to_string(TrackBar1->value()),
            Activewhilefirstchorus->isChecked() ? "1" : "0"};
}

void TOption::done(int result) {
    settingsFile_->writeAndTell();
    QDialog::done(result);
}

}  // namespace qz::gui
