#include "vocab/text_format.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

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
    std::string out;
    appendHexDump(out, bytes);
    return out;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendPadded(std::string& out, std::string_view sign, std::string_view digits, int width,
                  int precision) {
    const auto zeros =
        static_cast<std::size_t>(std::max(precision - static_cast<int>(digits.size()), 0));
    const std::size_t length = sign.size() + zeros + digits.size();
    if (width > 0 && static_cast<std::size_t>(width) > length)
        out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(sign);
    out.append(zeros, '0');
    out.append(digits);
}

}  // namespace

void appendDecimal(std::string& out, std::int64_t value, int width, int precision) {
    // The magnitude as unsigned, so that the most negative value has one too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    appendPadded(out, value < 0 ? "-" : "",
                 std::string_view(digits, static_cast<std::size_t>(end - digits)), width,
                 precision);
}

void appendHex(std::string& out, std::uint32_t value, int width, char pad) {
    char digits[8];
    int n = 0;
    do {
        digits[7 - n++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    const std::string_view text(digits + 8 - n, static_cast<std::size_t>(n));
    if (pad == '0') {
        appendPadded(out, "", text, 0, width);
    } else {
        appendPadded(out, "", text, width, 1);
    }
}

void appendHexDump(std::string& out, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        const char text[3] = {kHexDigits[b >> 4], kHexDigits[b & 0xF], ' '};
        out.append(text, 3);
    }
}

}  // namespace qz
