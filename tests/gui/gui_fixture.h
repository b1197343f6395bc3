// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop player started in-process for a test: its windows on the offscreen platform, its
// settings in a folder of the test's own, its messages recorded, its music sent to the capturing
// output.

#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "gui/application.h"
#include "gui/device_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "playback/capture_output.h"
#include "support/smf_bytes.h"

namespace qz::guitest {

using namespace qz::gui;

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void writeFile(const fs::path& path, const qz::test::Bytes& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

/// Lets `milliseconds` pass with the event loop running.
inline void letTimePass(int milliseconds) {
    bool passed = false;
    QTimer::singleShot(milliseconds, [&] { passed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(passed, milliseconds + 5000);
}

inline bool isNoteOn(const CapturedMessage& m) {
    return (m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() == 3 && m.bytes[2] > 0;
}

class GuiFixture {
  protected:
    explicit GuiFixture(const char* name) : name_(name) {}

    void setUp() {
        // A folder of its own for every test, whatever else runs on the machine meanwhile.
        std::string pattern = (fs::temp_directory_path() / (name_ + "-XXXXXX")).string();
        QVERIFY(::mkdtemp(pattern.data()) != nullptr);
        root = pattern;
        working = root / "working";
        settingsDir = root / "settings";
        fs::create_directories(working);
        fs::create_directories(settingsDir);
        messages.clear();
        setMessageRecorder([this](const QString& text) { messages << text; });
    }

    void tearDown() {
        if (app)
            end();
        setMessageRecorder({});
        fs::remove_all(root);
    }

    void start(const QStringList& files = {}) {
        capture = std::make_shared<CaptureLog>();
        app = std::make_unique<Application>(
            StartupOptions{SettingsPlace(working, settingsDir), [log = capture] {
                               std::vector<std::unique_ptr<MidiBackend>> backends;
                               backends.push_back(std::make_unique<CaptureBackend>(log));
                               return std::make_unique<OutputCatalog>(std::move(backends));
                           }});
        app->start(files);
        QVERIFY(QTest::qWaitForWindowExposed(&app->Mainform()));
        // The remembered output opens once the box is on the screen.
        QTRY_VERIFY(!app->DeviceWindow().isOpening());
    }

    /// Closes the main window as End does; the rest of the program goes with the application.
    void end() {
        app->Mainform().close();
        app.reset();
    }

    std::vector<CapturedMessage> noteOns() const {
        std::vector<CapturedMessage> found;
        for (const auto& m : capture->messages()) {
            if (isNoteOn(m))
                found.push_back(m);
        }
        return found;
    }

    fs::path root;
    fs::path working;
    fs::path settingsDir;
    std::shared_ptr<CaptureLog> capture;
    QStringList messages;
    std::unique_ptr<Application> app;

  private:
    std::string name_;
};

}  // namespace qz::guitest
