// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "song/read_error.h"

namespace qz {

/// A read position in a byte buffer that knows the buffer's end. Every read of file data goes
/// through it, so no parser can step past the end: running off raises `MidiReadError` with the
/// given message (by default "Data may have been broken.").
class ByteCursor {
public:
    ByteCursor(const std::uint8_t* begin, const std::uint8_t* end) : begin_(begin), pos_(begin), end_(end) {}
    explicit ByteCursor(std::span<const std::uint8_t> bytes)
        : ByteCursor(bytes.data(), bytes.data() + bytes.size()) {}

    std::uint8_t byte() {
        need(1);
        return *pos_++;
    }
    std::uint8_t peek() const {
        need(1);
        return *pos_;
    }
    /// Takes n bytes at once; the span stays valid as long as the buffer does.
    std::span<const std::uint8_t> take(std::size_t n) {
        need(n);
        std::span<const std::uint8_t> out(pos_, n);
        pos_ += n;
        return out;
    }
    /// Big-endian unsigned number of n (1 to 4) bytes.
    std::uint32_t bigEndian(std::size_t n) {
        std::uint32_t v = 0;
        for (std::uint8_t b : take(n)) v = (v << 8) | b;
        return v;
    }
    void stepBack() {
        if (pos_ > begin_) --pos_;
    }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
    std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }
    const std::uint8_t* position() const { return pos_; }

private:
    void need(std::size_t n) const {
        if (remaining() < n) throw MidiReadError(kMessageBroken);
    }

    const std::uint8_t* begin_;
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
};

}  // namespace qz
