// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The option values the arrangement reads, as the option dialog holds them. The dialog fills
// them; the command-line tool sets them from its arguments.

#include <cstdint>
#include <optional>
#include <string>

namespace qz {

/// Box sizes, from the smallest comb to the largest.
enum BoxSize : int {
    kMicro = 0,
    kTiny = 1,
    kLittle = 2,
    kNotLittle = 3,
    kLarge = 4,
    kMonster = 5,
};

/// The folding limits a size sets when it is selected, as the dialog's field texts.
struct FoldingLimits {
    std::string low;
    std::string high;
};

/// The limits of a size 0-5; none for any other index (no item selected).
std::optional<FoldingLimits> foldingLimitsFor(int size);

struct ArrangementOptions {
    /// Size index 0-5; -1 when no size is selected, which is below every size.
    int size = kLittle;
    /// The comb's range as the dialog's two hidden fields hold it: decimal texts.
    std::string lowLimit = "88";
    std::string highLimit = "127";
    /// Leave out the tracks without a special role.
    bool reduceTrack = false;

    bool operator==(const ArrangementOptions&) const = default;

    /// Selecting another size sets the limits from its table; selecting the current one, or no
    /// size, leaves them as they are.
    void selectSize(int index);
    /// The limits as numbers. A text that is not a decimal integer counts as the dialog's initial
    /// value, so that folding always has a range to work with.
    std::int32_t lowLimitValue() const;
    std::int32_t highLimitValue() const;
};

}  // namespace qz
