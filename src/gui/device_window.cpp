// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/device_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/settings_file.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "gui/window_settings.h"
#include "playback/midi_device.h"

namespace qz::gui {

namespace {

constexpr const char* kSettingsName = "device.prf";
constexpr int kErrorTestNotes[] = {30, 29, 31, 33, 34, 36};
constexpr int kErrorTestReleases[] = {29, 30, 31, 33, 34, 36};

}  // namespace

TMidiDevice::TMidiDevice(MidiDevice& device, const SettingsPlace& settings, QWidget* parent)
    : QDialog(parent), device_(device) {
    setWindowTitle(QStringLiteral("MidiDevice"));
    // The client area of the design's 451 x 295 window.
    resize(443, 268);
    move(200, 109);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(3);
    DevSummListBox1 = new QListWidget(Panel1);
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(DevSummListBox1);

    MIDIOpen = new QAction(QStringLiteral("Open Device"), this);
    connect(MIDIOpen, &QAction::triggered, this, &TMidiDevice::MIDIOpenExecute);
    OpenButton1 = new QPushButton(QStringLiteral("Open Device"), this);
    connect(OpenButton1, &QPushButton::clicked, MIDIOpen, &QAction::trigger);
    connect(MIDIOpen, &QAction::enabledChanged, OpenButton1, &QPushButton::setEnabled);
    connect(DevSummListBox1, &QListWidget::itemDoubleClicked, this,
            [this] { MIDIOpen->trigger(); });
    connect(DevSummListBox1, &QListWidget::currentRowChanged, this, &TMidiDevice::MIDIOpenUpdate);

    ErrorTestButton1 = new QPushButton(QStringLiteral("Error Test"), this);
    ErrorTestButton1->hide();
    connect(ErrorTestButton1, &QPushButton::clicked, this, &TMidiDevice::ErrorTestButton1Click);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    arrangeControls();
    MIDIOpenUpdate();
    settingsFile_ = new WindowSettings(
        *this, settings, kSettingsName, kIllegalDeviceVersionMessage, RestoredGeometry::Place,
        [this] { return std::vector{std::to_string(device_.DeviceId())}; });
    // The output tells from a thread of its own, which may tell as this window goes.
    device_.setHearingHook([window = QPointer(this)](int code) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, code] {
                if (window)
                    window->hearingChanged(code);
            },
            Qt::QueuedConnection);
    });
}

void TMidiDevice::hearingChanged(int code) {
    const bool unheard = code != kMidiOk;
    if (unheard == unheard_)
        return;
    unheard_ = unheard;
    if (!unheard_)
        return;
    // Said once for each time the server goes; the output finds it again by itself, so the
    // window is offered only while it still cannot.
    whenNoMessageShows([this] {
        if (!unheard_)
            return;
        offer();
        showMessage(this, QStringLiteral("The sound server has gone away, so the built-in "
                                         "synthesizer cannot be heard. It plays again as soon as "
                                         "the server is back; or choose another output here"));
    });
}

void TMidiDevice::arrangeControls() {
    // The designed arrangement: the list fills the window above a row of buttons, Open Device and
    // Error Test on the left, Close on the right, each at least its designed 75 x 25 and as wide
    // as its text needs.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(32, 0, 16, 0);
    buttons->setSpacing(21);
    for (QPushButton* button : {OpenButton1, ErrorTestButton1, CloseButton})
        button->setMinimumSize(75, 25);
    buttons->addWidget(OpenButton1);
    buttons->addWidget(ErrorTestButton1);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 3);
    all->setSpacing(7);
    all->addWidget(Panel1, 1);
    all->addLayout(buttons);
}

TMidiDevice::~TMidiDevice() {
    waitForOpen();
}

void TMidiDevice::waitForOpen() {
    if (opener_.joinable())
        opener_.join();
}

void TMidiDevice::openRememberedDevice() {
    settingsFile_->read(
        [this](const SettingsLines& lines) { device_.SetDeviceId(lines.number(5)); });
    // The device's own calls are safe from any thread; the list of outputs is not filled until
    // the open has ended, so nothing else reaches the outputs meanwhile.
    opener_ = std::thread([this, id = device_.DeviceId()] {
        DeviceResult opened = device_.OpenDevice(id);
        QMetaObject::invokeMethod(
            this, [this, opened = std::move(opened)] { rememberedDeviceOpenEnded(opened); },
            Qt::QueuedConnection);
    });
}

void TMidiDevice::rememberedDeviceOpenEnded(const DeviceResult& opened) {
    waitForOpen();  // it has nothing left to do but return
    if (!opened.ok()) {
        // Kept as it was read unless the user chooses another: copied into the settings folder it
        // would fail again at every start, from any folder.
        settingsFile_->markDamaged();
        whenNoMessageShows([this, text = QString::fromStdString(opened.text)] {
            offer();
            showMessage(this, text);
        });
    } else if (isVisible()) {
        FillDeviceList();
    }
    emit rememberedDeviceOpened(opened.code);
}

void TMidiDevice::offer() {
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
}

bool TMidiDevice::isOpen() const {
    return device_.isOpen();
}

void TMidiDevice::writeSettings(const std::function<void(const QString&)>& tell) {
    settingsFile_->write(tell);
}

void TMidiDevice::showEvent(QShowEvent* event) {
    if (!isOpening())
        FillDeviceList();
    QDialog::showEvent(event);
}

void TMidiDevice::FillDeviceList() {
    const DeviceList list = device_.FillDeviceList();
    DevSummListBox1->clear();
    for (const std::string& line : list.lines)
        DevSummListBox1->addItem(QString::fromStdString(line));
    if (list.selected >= 0 && list.selected < DevSummListBox1->count()) {
        DevSummListBox1->setCurrentRow(list.selected);
    }
    MIDIOpenUpdate();
}

void TMidiDevice::MIDIOpenUpdate() {
    MIDIOpen->setEnabled(DevSummListBox1->currentRow() >= 0);
}

void TMidiDevice::MIDIOpenExecute() {
    const int line = DevSummListBox1->currentRow();
    if (line < 0)
        return;
    const DeviceResult opened = device_.OpenDevice(line - 1);
    if (opened.ok()) {
        close();
    } else {
        showMessage(this, QString::fromStdString(opened.text));
    }
}

void TMidiDevice::ErrorTestButton1Click() {
    if (option_ == nullptr || !option_->midiErrorSound() || !device_.isOpen())
        return;
    device_.SelectBankProgram(0, 0, 0, 0);
    for (const int note : kErrorTestNotes) device_.NoteOn(0, note, 100);
    // The notes ring for two seconds; the window goes on meanwhile.
    QTimer::singleShot(2000, this, [this] {
        for (const int note : kErrorTestReleases) device_.NoteOn(0, note, 0);
    });
}

}  // namespace qz::gui
