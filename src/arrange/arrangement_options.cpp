// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrange/arrangement_options.h"

#include <algorithm>
#include <charconv>

namespace qz {

namespace {

// Returns the whole text read as a base-10 integer, or `fallback` if that fails. For example, "+7"
// gives 7, while "", "+", "7a" and a number too large for 32 bits all give `fallback`.
std::int32_t decimalOr(const std::string& text, std::int32_t fallback) {
    std::int32_t v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // `from_chars` does not accept a plus sign, so one leading '+' is stepped over here.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, v);
    // Requiring `end == last` rejects trailing characters, so "12 " counts as not a number.
    return ec == std::errc() && end == last && first != last ? v : fallback;
}

}  // namespace

std::optional<ChosenRole> chosenRoleNamed(std::string_view name) {
    // Matches only the exact lower-case words that `chosenRoleName` returns, so "Melody" or
    // "MELODY" yields none.
    for (const ChosenRole r : {ChosenRole::Melody, ChosenRole::Bass, ChosenRole::Busiest,
                               ChosenRole::Other, ChosenRole::Off}) {
        if (name == chosenRoleName(r))
            return r;
    }
    return std::nullopt;
}

const char* chosenRoleName(ChosenRole role) {
    switch (role) {
        case ChosenRole::Melody:
            return "melody";
        case ChosenRole::Bass:
            return "bass";
        case ChosenRole::Busiest:
            return "busiest";
        case ChosenRole::Other:
            return "other";
        case ChosenRole::Off:
            return "off";
    }
    return "";
}

bool isLeftOut(const RoleChoices& choices, std::int32_t track) {
    // Searches from the back, so only the last choice naming a track counts: Off followed by
    // Melody for track 2 keeps it in. A track with no choice at all is not left out.
    const auto last = std::find_if(choices.rbegin(), choices.rend(),
                                   [track](const RoleChoice& c) { return c.track == track; });
    return last != choices.rend() && last->role == ChosenRole::Off;
}

std::int32_t tempoAtSpeed(std::int32_t baseTempo, int speedPercent) {
    // A speed of 0 or below returns the base unchanged, which also keeps the division below from
    // dividing by zero.
    if (speedPercent == kNormalSpeed || speedPercent <= 0)
        return baseTempo;
    constexpr std::int64_t kLargestTempo = 0xFFFFFF;
    // The product is taken in 64 bits, so a large base cannot overflow. For example, a base of
    // 500000 at 200 per cent gives 250000 (twice as fast); at 25 per cent it gives 2000000.
    const std::int64_t tempo = std::int64_t{baseTempo} * kNormalSpeed / speedPercent;
    // The result is clamped to 1 at the low end and to the 24-bit maximum at the high end.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(tempo, 1, kLargestTempo));
}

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
    // Reselecting the current size keeps any limits the listener has edited.
    if (index == size)
        return;
    size = index;
    // An index outside 0-5, such as -1, is still stored as the size but leaves the limit texts
    // unchanged.
    if (const auto limits = foldingLimitsFor(index)) {
        lowLimit = limits->low;
        highLimit = limits->high;
    }
}

std::int32_t ArrangementOptions::lowLimitValue() const {
    // The fallbacks match the initial texts in the header, 88 and 127.
    return decimalOr(lowLimit, 88);
}
std::int32_t ArrangementOptions::highLimitValue() const {
    return decimalOr(highLimit, 127);
}

}  // namespace qz
