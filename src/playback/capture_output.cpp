// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/capture_output.h"

namespace qz {

// Records what a capturing output is sent in a log that the output and its readers share, guarded
// by one mutex. CaptureBackend offers a single port. Opening port 0 creates a CaptureOutput that
// holds the same shared log. Each send appends the message's wire bytes, stamped with the log's
// clock. Readers take copies through messages() or the count through size() while the timer thread
// keeps appending.
void CaptureLog::append(std::vector<std::uint8_t> bytes) {
    // The clock is read before the lock is taken, so a test's clock function never runs under the
    // mutex.
    const auto now = now_();
    const std::lock_guard lock(mutex_);
    messages_.push_back({now, std::move(bytes)});
}

std::vector<CapturedMessage> CaptureLog::messages() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can iterate it while later appends go on.
    return messages_;
}

std::size_t CaptureLog::size() const {
    const std::lock_guard lock(mutex_);
    return messages_.size();
}

void CaptureLog::clear() {
    const std::lock_guard lock(mutex_);
    messages_.clear();
}

namespace {

class CaptureOutput : public MidiOutput {
  public:
    explicit CaptureOutput(std::shared_ptr<CaptureLog> log) : log_(std::move(log)) {}
    int sendShort(std::uint32_t message) override {
        // The packed word is unpacked to its wire bytes, so short and long messages are logged in
        // the same form.
        log_->append(shortMessageBytes(message));
        return kMidiOk;
    }
    int sendLong(std::span<const std::uint8_t> bytes) override {
        log_->append({bytes.begin(), bytes.end()});
        return kMidiOk;
    }

  private:
    std::shared_ptr<CaptureLog> log_;
};

}  // namespace

CaptureBackend::CaptureBackend(std::shared_ptr<CaptureLog> log) : log_(std::move(log)) {}

std::vector<MidiPortInfo> CaptureBackend::ports() {
    return {{"Capturing output", kTechMidiPort}};
}

OpenResult CaptureBackend::open(int port) {
    // Every other port number, negative ones included, fails and yields no output.
    if (port != 0)
        return {kMidiBadDeviceId, nullptr};
    return {kMidiOk, std::make_unique<CaptureOutput>(log_)};
}

}  // namespace qz
