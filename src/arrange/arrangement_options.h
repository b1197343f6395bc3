// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The option values the arrangement reads, as the option dialog holds them. The dialog fills
// them; the command-line tool sets them from its arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// What the listener may make of a track in place of what classification found.
enum class ChosenRole { Melody, Bass, Busiest, Other, Off };

/// One track's chosen role, by the track's index in the song's track list.
struct RoleChoice {
    std::int32_t track = 0;
    ChosenRole role = ChosenRole::Other;

    bool operator==(const RoleChoice&) const = default;
};

/// The listener's choices, applied in order after classification (`applyRoleChoices`).
using RoleChoices = std::vector<RoleChoice>;

/// "melody", "bass", "busiest", "other" or "off"; none for any other word.
std::optional<ChosenRole> chosenRoleNamed(std::string_view name);
const char* chosenRoleName(ChosenRole role);

/// Whether the last choice naming `track` leaves it out of the box.
bool isLeftOut(const RoleChoices& choices, std::int32_t track);

/// How far the listener may transpose and speed up or slow down the box.
inline constexpr int kLargestBoxTranspose = 12;
inline constexpr int kSlowestSpeed = 25;  // per cent of the base tempo
inline constexpr int kFastestSpeed = 200;
inline constexpr int kNormalSpeed = 100;

/// The tempo (microseconds per beat) that plays `baseTempo` at `speedPercent` of its speed, kept
/// within what a set-tempo event can hold.
std::int32_t tempoAtSpeed(std::int32_t baseTempo, int speedPercent);

struct ArrangementOptions {
    /// Size index 0-5; -1 when no size is selected, which is below every size.
    int size = kLittle;
    /// The comb's range as the dialog's two hidden fields hold it: decimal texts.
    std::string lowLimit = "88";
    std::string highLimit = "127";
    /// Leave out the tracks without a special role.
    bool reduceTrack = false;
    /// The listener's roles, on top of classification's.
    RoleChoices roleChoices;
    /// Semitones every note but the drums' moves before folding, -12 to 12.
    int transpose = 0;
    /// Per cent of the base tempo the box plays at, 25 to 200. Not read by the arrangement
    /// itself but by what plays or writes it.
    int speedPercent = kNormalSpeed;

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
