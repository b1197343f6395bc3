#include "gui/option_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

#include "app/settings_file.h"
#include "gui/window_settings.h"

namespace qz::gui {

namespace {

const char* const kSizeNames[] = {"Micro", "Tiny", "Little", "Not Little", "Large", "Monster"};
constexpr int kSizeCount = 6;
constexpr const char* kSettingsName = "qzopt.prf";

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
    setFixedSize(262, 148);
    createControls();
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
    SizeGroup->setGeometry(8, 8, 89, 105);
    Size = new QButtonGroup(this);
    for (int i = 0; i < kSizeCount; ++i) {
        auto* item = new QRadioButton(QString::fromLatin1(kSizeNames[i]), SizeGroup);
        item->setGeometry(8, 15 + i * 14, 78, 14);
        Size->addButton(item, i);
    }
    Size->button(kLittle)->setChecked(true);
    // Raised when the selection moves to another item, by a click or by restoring; a click on the
    // item already selected raises nothing.
    connect(Size, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            SizeClick(id);
    });

    ReduceTrack = new QCheckBox(QStringLiteral("Reduce Track"), this);
    ReduceTrack->setGeometry(112, 16, 97, 17);
    PlutoniumBattery = new QCheckBox(QStringLiteral("Plutonium Battery"), this);
    PlutoniumBattery->setGeometry(112, 32, 137, 17);
    connect(PlutoniumBattery, &QCheckBox::toggled, this, &TOption::PlutoniumBatteryClick);

    Label1 = new QLabel(QStringLiteral("Spring"), this);
    Label1->setFont(pixelFont(font(), 16));
    Label1->move(152, 48);
    Label2 = new QLabel(QStringLiteral("Poor"), this);
    Label2->move(104, 56);
    Label3 = new QLabel(QStringLiteral("Long Life"), this);
    Label3->move(208, 56);
    for (QLabel* label : {Label1, Label2, Label3}) label->adjustSize();

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(0, 4);
    TrackBar1->setValue(2);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);
    TrackBar1->setTickInterval(1);
    TrackBar1->setPageStep(1);
    TrackBar1->setGeometry(104, 72, 150, 25);
    TrackBar1->setAccessibleName(QStringLiteral("Spring"));

    Activewhilefirstchorus = new QCheckBox(QStringLiteral("Vigor while first chorus"), this);
    Activewhilefirstchorus->setGeometry(112, 96, 145, 17);
    Activewhilefirstchorus->setChecked(true);

    ButtonClose = new QPushButton(QStringLiteral("Ok"), this);
    ButtonClose->setGeometry(184, 120, 75, 25);
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

    // Kept out of sight: the folding limits follow the size, and the error sound is for testing.
    LowLimit = new QLineEdit(QStringLiteral("88"), this);
    LowLimit->setGeometry(16, 112, 33, 20);
    LowLimit->hide();
    HighLimit = new QLineEdit(QStringLiteral("127"), this);
    HighLimit->setGeometry(56, 112, 33, 20);
    HighLimit->hide();
    MidiErrorSound = new QCheckBox(QStringLiteral("MIDI Error Sound"), this);
    MidiErrorSound->setChecked(true);
    MidiErrorSound->hide();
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
    return options;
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
