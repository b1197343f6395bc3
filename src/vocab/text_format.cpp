// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/text_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qz {

std::string formatText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list sizing;
    va_copy(sizing, args);
    const int size = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string out;
    if (size > 0) {
        // vsnprintf writes a terminator, so it gets one more byte than the text needs.
        out.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(size));
    }
    va_end(args);
    return out;
}

std::string hexDump(std::span<const std::uint8_t> bytes) {
    TextBuffer out;
    appendHexDump(out, bytes);
    return out.str();
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

/// Writes `digits` at p as "%<width>.<precision>d" gives them (a minus sign before them when
/// `negative`); returns the end.
char* writePadded(char* p, bool negative, std::string_view digits, std::size_t width,
                  std::size_t precision) {
    const std::size_t zeros = precision > digits.size() ? precision - digits.size() : 0;
    const std::size_t length = (negative ? 1 : 0) + zeros + digits.size();
    for (std::size_t i = length; i < width; ++i) *p++ = ' ';
    if (negative)
        *p++ = '-';
    for (std::size_t i = 0; i < zeros; ++i) *p++ = '0';
    for (const char d : digits) *p++ = d;
    return p;
}

void appendPadded(TextBuffer& out, bool negative, std::string_view digits, int width,
                  int precision) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto q = static_cast<std::size_t>(std::max(precision, 0));
    char* begin = out.room(1 + std::max(w, q) + digits.size());
    out.commit(static_cast<std::size_t>(writePadded(begin, negative, digits, w, q) - begin));
}

}  // namespace

namespace {

int decimalDigits(std::uint32_t v) {
    int n = 1;
    for (; v >= 10000; v /= 10000) n += 4;
    return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

/// Writes the digits of v so that they end at `end`, two at a time.
void writeDigitsBefore(char* end, std::uint32_t v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (v >= 100) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        std::memcpy(end - 2, kPairs + 2 * v, 2);
    } else {
        end[-1] = static_cast<char>('0' + v);
    }
}

}  // namespace

void appendDecimal(TextBuffer& out, std::int64_t value, int width, int precision) {
    // The magnitude as unsigned, so that the most negative value has one too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    constexpr int kShort = 16;
    if (magnitude <= UINT32_MAX && width <= kShort && precision <= kShort - 1) {
        const auto small = static_cast<std::uint32_t>(magnitude);
        const int digits = decimalDigits(small);
        const int sign = value < 0 ? 1 : 0;
        const int zeros = std::max(precision - digits, 0);
        const int total = std::max(width, sign + zeros + digits);
        // Blanks over the whole width, zeros from where they start, then the sign and the digits
        // over those: fixed-size copies instead of loops of a few characters each.
        char* p = out.room(static_cast<std::size_t>(2 * kShort));
        const int blanks = total - sign - zeros - digits;
        std::memcpy(p, "                ", kShort);
        std::memcpy(p + blanks + sign, "0000000000000000", kShort);
        if (sign != 0)
            p[blanks] = '-';
        writeDigitsBefore(p + total, small);
        out.commit(static_cast<std::size_t>(total));
        return;
    }
    char text[20];
    const auto n =
        static_cast<std::size_t>(std::to_chars(text, text + sizeof text, magnitude).ptr - text);
    appendPadded(out, value < 0, std::string_view(text, n), width, precision);
}

void appendHex(TextBuffer& out, std::uint32_t value, int width, char pad) {
    char digits[8];
    int n = 0;
    do {
        digits[7 - n++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    const std::string_view text(digits + 8 - n, static_cast<std::size_t>(n));
    // "%0<width>X" pads with zeros as a precision of that many digits would.
    if (pad == '0') {
        appendPadded(out, false, text, 0, width);
    } else {
        appendPadded(out, false, text, width, 1);
    }
}

void appendHexDump(TextBuffer& out, std::span<const std::uint8_t> bytes) {
    char* p = out.room(3 * bytes.size());
    for (const std::uint8_t b : bytes) {
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 0xF];
        *p++ = ' ';
    }
    out.commit(3 * bytes.size());
}

}  // namespace qz
