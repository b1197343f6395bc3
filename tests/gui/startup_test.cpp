// SPDX-License-Identifier: GPL-3.0-or-later
// What the player does at start and at its end: the box is on the screen before its output has
// opened (loading the SoundFont and reaching the sound server take a while), what waits for the
// output goes on once it is open, and "box.prf" brings the volume back.

#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QWidgetAction>

#include <chrono>
#include <future>
#include <utility>

#include "gui/box_settings.h"
#include "gui/device_window.h"
#include "gui/gui_fixture.h"
#include "gui/sounds.h"
#include "playback/capture_output.h"

using namespace qz;
using namespace qz::gui;
using namespace qz::guitest;

namespace {

const QString kTwinkle = QStringLiteral(QZ_CORPUS_DIR "/mma-twinkle.mid");

/// The capturing output, whose opening waits for the test's word (for ten seconds at most).
class GatedCaptureBackend final : public MidiBackend {
  public:
    GatedCaptureBackend(std::shared_ptr<CaptureLog> log, std::shared_future<void> gate)
        : capture_(std::move(log)), gate_(std::move(gate)) {}
    std::vector<MidiPortInfo> ports() override { return capture_.ports(); }
    OpenResult open(int port) override {
        gate_.wait_for(std::chrono::seconds(10));
        return capture_.open(port);
    }

  private:
    CaptureBackend capture_;
    std::shared_future<void> gate_;
};

}  // namespace

class StartupTest : public QObject, GuiFixture {
    Q_OBJECT

  public:
    StartupTest() : GuiFixture("qz-startup-test") {}

  private:
    std::promise<void> gate;
    bool gateOpen = false;

    void openGate() {
        if (!std::exchange(gateOpen, true))
            gate.set_value();
    }

    /// Starts the player with `files` while its output cannot open until `gate` is set.
    void startGated(const QStringList& files) {
        capture = std::make_shared<CaptureLog>();
        app = std::make_unique<Application>(StartupOptions{
            SettingsPlace(working, settingsDir), [log = capture, open = gate.get_future().share()] {
                std::vector<std::unique_ptr<MidiBackend>> backends;
                backends.push_back(std::make_unique<GatedCaptureBackend>(log, open));
                return std::make_unique<OutputCatalog>(std::move(backends));
            }});
        app->start(files);
        QVERIFY(QTest::qWaitForWindowExposed(&app->Mainform()));
    }

  private slots:
    void init() {
        setUp();
        gate = {};
        gateOpen = false;
    }
    void cleanup() {
        openGate();
        tearDown();
    }

    void thePlayOfAFileGivenAtStartWaitsForTheOutput() {
        startGated({kTwinkle});
        QVERIFY(app->DeviceWindow().isOpening());
        // Waiting for the output counts as playing: Stop is offered, Play is not.
        QVERIFY(app->Mainform().player().isPlaying());
        QVERIFY(app->Mainform().ActionStop->isEnabled());
        QVERIFY(!app->Mainform().ActionPlay->isEnabled());
        QCOMPARE(capture->size(), 0u);
        openGate();
        QTRY_VERIFY_WITH_TIMEOUT(!noteOns().empty(), 10000);
        QVERIFY(app->Mainform().player().isPlaying());
    }

    void aPlayStoppedWhileItWaitsStaysStopped() {
        startGated({kTwinkle});
        app->Mainform().ActionStop->trigger();
        QVERIFY(!app->Mainform().player().isPlaying());
        openGate();
        QTRY_VERIFY_WITH_TIMEOUT(!app->DeviceWindow().isOpening(), 10000);
        QVERIFY(app->engine().device.isOpen());
        QCOMPARE(capture->size(), 0u);  // a Play would have sent its reset by now
        QVERIFY(app->Mainform().ActionPlay->isEnabled());
    }

    void theDeviceWindowAndItsErrorComeAfterTheBox() {
        writeFile(working / "device.prf", "0000\r\n5\r\n5\r\n0\r\n0\r\n7\r\n");
        bool boxShownFirst = false;
        setMessageRecorder([&](const QString& text) {
            messages << text;
            boxShownFirst = app && app->Mainform().isVisible();
        });
        start();
        QTRY_VERIFY(app->DeviceWindow().isVisible());
        QVERIFY(app->DeviceWindow().isModal());
        QCOMPARE(messages.size(), 1);
        QVERIFY(boxShownFirst);
        QVERIFY(!app->engine().device.isOpen());
    }

    void boxSettingsAreReadAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QString>("mechanism");
        QTest::addColumn<int>("messageCount");
        QTest::newRow("none") << QString() << 100 << "Cylinder" << 0;
        QTest::newRow("as written") << "0000\r\n1\r\n2\r\n3\r\n4\r\nCylinder\r\n40\r\n"
                                    << 40 << "Cylinder" << 0;
        // A mechanism there is not is told, and kept for when its profile comes back.
        QTest::newRow("another mechanism, LF") << "0\n1\n2\n3\n4\nDisc\n7\n" << 7 << "Disc" << 1;
        QTest::newRow("above full") << "0000\r\n1\r\n2\r\n3\r\n4\r\nCylinder\r\n250\r\n"
                                    << 100 << "Cylinder" << 0;
        QTest::newRow("below silence") << "0000\r\n1\r\n2\r\n3\r\n4\r\nCylinder\r\n-3\r\n"
                                       << 0 << "Cylinder" << 0;
        QTest::newRow("not a number") << "0000\r\n1\r\n2\r\n3\r\n4\r\nCylinder\r\nloud\r\n"
                                      << 100 << "Cylinder" << 1;
        QTest::newRow("no volume line") << "0000\r\n1\r\n2\r\n3\r\n4\r\nComb\r\n"
                                        << 100 << "Comb" << 2;
        QTest::newRow("version 1") << "1\r\n1\r\n2\r\n3\r\n4\r\nDisc\r\n40\r\n"
                                   << 100 << "Cylinder" << 1;
    }

    void boxSettingsAreReadAtStart() {
        QFETCH(QString, file);
        QFETCH(int, volume);
        QFETCH(QString, mechanism);
        QFETCH(int, messageCount);
        if (!file.isNull())
            writeFile(working / "box.prf", file.toStdString());
        start();
        QCOMPARE(app->box().volume(), volume);
        QCOMPARE(app->engine().device.volume(), volume);
        QCOMPARE(QString::fromStdString(app->box().mechanism()), mechanism);
        QCOMPARE(messages.size(), messageCount);
    }

    void theMenusVolumeSliderSetsTheVolumeKeptAtTheEnd() {
        writeFile(working / "box.prf", "0000\r\n1\r\n2\r\n3\r\n4\r\nDisc\r\n40\r\n");
        start();
        QAction* volume = nullptr;
        for (QAction* action : app->Mainform().PopupMenu1->actions()) {
            if (action->text() == QStringLiteral("Volume"))
                volume = action;
        }
        QVERIFY(volume != nullptr);
        auto* slider = qobject_cast<QWidgetAction*>(volume)->defaultWidget()->findChild<QSlider*>(
            QStringLiteral("VolumeSlider"));
        QVERIFY(slider != nullptr);
        QCOMPARE(slider->value(), 40);
        QCOMPARE(app->sounds().volume(), soundEffectVolume(40));
        slider->setValue(65);
        QCOMPARE(app->box().volume(), 65);
        QCOMPARE(app->engine().device.volume(), 65);
        app->box().setVolume(30);  // as MPRIS sets it
        QCOMPARE(slider->value(), 30);
        // The box's sounds follow the music's volume, at the music's loudness.
        QCOMPARE(app->sounds().volume(), soundEffectVolume(30));
        QVERIFY(soundEffectVolume(30) < soundEffectVolume(65));
        QCOMPARE(soundEffectVolume(0), 0.0);
        QVERIFY(soundEffectVolume(100) < 0.5);
        app->Mainform().move(50, 60);
        end();
        QCOMPARE(QString::fromStdString(readFile(settingsDir / "box.prf")),
                 QStringLiteral("0000\r\n60\r\n50\r\n273\r\n405\r\nDisc\r\n30\r\n"));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
