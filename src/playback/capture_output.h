// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "playback/midi_output.h"

namespace qz {

/// One message as a capturing output received it.
struct CapturedMessage {
    std::chrono::steady_clock::time_point time;
    std::vector<std::uint8_t> bytes;
    bool operator==(const CapturedMessage&) const = default;
};

/// What a capturing output has been sent, shared between the output and whoever reads it; safe to
/// read while the timer thread appends.
class CaptureLog {
  public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    /// Stamps each message with `now()`: the steady clock, or the clock a test drives.
    explicit CaptureLog(Now now = [] { return std::chrono::steady_clock::now(); })
        : now_(std::move(now)) {}
    void append(std::vector<std::uint8_t> bytes);
    std::vector<CapturedMessage> messages() const;
    std::size_t size() const;
    void clear();

  private:
    const Now now_;
    mutable std::mutex mutex_;
    std::vector<CapturedMessage> messages_;
};

/// An output that records every message with the time it arrived: the sequencer's tests and
/// benchmarks play into it. One port, which always opens.
class CaptureBackend : public MidiBackend {
  public:
    explicit CaptureBackend(std::shared_ptr<CaptureLog> log);
    std::vector<MidiPortInfo> ports() override;
    OpenResult open(int port) override;

  private:
    std::shared_ptr<CaptureLog> log_;
};

}  // namespace qz
