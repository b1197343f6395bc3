// Start-up: the box is on the screen before its output has opened (loading the SoundFont and
// reaching the sound server take a while), and what waits for the output goes on once it is open.

#include <QTest>

#include <chrono>
#include <future>
#include <utility>

#include "gui/device_window.h"
#include "gui/gui_fixture.h"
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
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
