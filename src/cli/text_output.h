// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "song/text_buffer.h"
#include "vocab/text_format.h"

namespace qz::cli {

/// Lines built in one buffer and handed to the stream in large pieces. A listing of a million
/// events then costs no stream call per field, and memory stays the buffer's whatever its length.
class TextOutput {
  public:
    explicit TextOutput(std::ostream& out) : out_(out) {}
    ~TextOutput() { flush(); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    TextOutput& operator<<(std::string_view s) {
        text_.append(s);
        return *this;
    }
    TextOutput& operator<<(char c) {
        text_.append(c);
        return *this;
    }
    TextOutput& operator<<(std::int64_t v) {
        appendDecimal(text_, v);
        return *this;
    }
    TextOutput& operator<<(std::int32_t v) { return *this << std::int64_t{v}; }
    TextOutput& operator<<(std::int16_t v) { return *this << std::int64_t{v}; }
    TextOutput& operator<<(std::uint16_t v) { return *this << std::int64_t{v}; }

    /// The text of the line being built, for appending to it directly.
    TextBuffer& text() { return text_; }
    /// Ends a line; the buffer goes to the stream when it is full.
    void endLine() {
        text_.append('\n');
        if (text_.size() >= kFlushAt)
            flush();
    }
    void flush() {
        out_.write(text_.view().data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

  private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 16;

    std::ostream& out_;
    TextBuffer text_;
};

}  // namespace qz::cli
