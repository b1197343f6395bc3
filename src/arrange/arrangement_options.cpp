// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrange/arrangement_options.h"

#include <charconv>

namespace qz {

namespace {

std::int32_t decimalOr(const std::string& text, std::int32_t fallback) {
    std::int32_t v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && end == last && first != last ? v : fallback;
}

}  // namespace

std::optional<FoldingLimits> foldingLimitsFor(int size) {
    switch (size) {
        case kMicro:
        case kTiny:
            return FoldingLimits{"92", "115"};
        case kLittle:
            return FoldingLimits{"81", "115"};
        case kNotLittle:
            return FoldingLimits{"74", "115"};
        case kLarge:
            return FoldingLimits{"64", "115"};
        case kMonster:
            return FoldingLimits{"48", "115"};
        default:
            return std::nullopt;
    }
}

void ArrangementOptions::selectSize(int index) {
    if (index == size)
        return;
    size = index;
    if (const auto limits = foldingLimitsFor(index)) {
        lowLimit = limits->low;
        highLimit = limits->high;
    }
}

std::int32_t ArrangementOptions::lowLimitValue() const {
    return decimalOr(lowLimit, 88);
}
std::int32_t ArrangementOptions::highLimitValue() const {
    return decimalOr(highLimit, 127);
}

}  // namespace qz
