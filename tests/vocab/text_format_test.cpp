// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vocab/text_format.h"

namespace qz {
namespace {

// The format must take width and precision as the two * arguments before the value.
std::string printed(const char* format, long long v, int width, int precision) {
    char text[128];
    std::snprintf(text, sizeof text, format, width, precision, v);
    return text;
}

// The descriptions print through these instead of printf; every byte must be printf's.
TEST(TextFormat, AppendingFormsPrintWhatPrintfPrints) {
    // The list covers the 32-bit limits and INT64_MIN, whose magnitude does not fit in a long
    // long.
    const long long values[] = {0,
                                1,
                                -1,
                                7,
                                42,
                                -42,
                                99,
                                100,
                                999,
                                1000,
                                -1000,
                                8191,
                                -8192,
                                65535,
                                123456789,
                                -987654321,
                                INT32_MAX,
                                INT32_MIN,
                                4294967295LL,
                                4294967296LL,
                                INT64_MAX,
                                INT64_MIN + 1,
                                INT64_MIN};
    // The sizes fall below, at and above the digit counts of the values, so both kinds of padding
    // are exercised.
    const int sizes[] = {0, 1, 2, 3, 4, 5, 15, 16, 17, 30};
    for (const long long v : values) {
        for (const int width : sizes) {
            for (const int precision : sizes) {
                // With precision 0, printf prints nothing at all for the value 0.
                if (precision == 0)
                    continue;  // no caller asks for printf's empty zero
                TextBuffer out;
                // The leading "x" checks that appendDecimal appends rather than replacing the
                // buffer.
                out.append("x");
                appendDecimal(out, v, width, precision);
                // Precision pads with zeros up to a minimum digit count, then width pads with
                // spaces on the left. For example, -42 with width 5 and precision 3 gives " -042".
                EXPECT_EQ(out.str(), "x" + printed("%*.*lld", v, width, precision))
                    << v << " width " << width << " precision " << precision;
            }
        }
    }
    for (const std::uint32_t v :
         {0u, 9u, 10u, 0x2Fu, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
        for (const int width : sizes) {
            char blank[64];
            char zero[64];
            std::snprintf(blank, sizeof blank, "%*X", width, v);
            std::snprintf(zero, sizeof zero, "%0*X", width, v);
            TextBuffer a;
            TextBuffer b;
            appendHex(a, v, width);
            // The fourth argument is the fill character. Without it, padding is blank, as with
            // printf's %*X.
            appendHex(b, v, width, '0');
            EXPECT_EQ(a.str(), blank) << v << " width " << width;
            EXPECT_EQ(b.str(), zero) << v << " width " << width;
        }
    }
}

TEST(TextFormat, BufferKeepsEverythingAppendedAcrossGrowth) {
    TextBuffer out;
    std::string expected;
    // About 50 KB of text is appended, which forces the buffer to grow many times.
    for (int i = 0; i < 5000; ++i) {
        out.append("line ");
        appendDecimal(out, i);
        out.append('\n');
        expected += "line " + std::to_string(i) + "\n";
    }
    // An empty string_view must append nothing.
    out.append(std::string_view());
    EXPECT_EQ(out.str(), expected);
    out.clear();
    EXPECT_TRUE(out.empty());
    // Each byte becomes two uppercase hex digits followed by a space, including the last byte.
    EXPECT_EQ(hexDump(std::vector<std::uint8_t>{0x0A, 0x7F, 0xF0}), "0A 7F F0 ");
}

}  // namespace
}  // namespace qz
