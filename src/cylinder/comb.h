// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cylinder movements to print a drum for: the small combs sold for making your own music box
// (18 teeth, a blank drum turned by a spring), their teeth and the drum's geometry. Built-in combs
// cover the common kits; a user describes any other as a `*.comb` profile in the syntax of the
// paper-strip boxes' profiles. Errors raise `StripError`, as every mechanism profile does.

#include <filesystem>
#include <string>
#include <vector>

namespace qz {

/// One comb and the drum that plays it. Lengths in millimetres, times in seconds.
struct Comb {
    /// What `--comb` and the lists call it: "18C", or a profile's file name without ".comb".
    std::string name;
    std::string title;
    /// One MIDI key per tooth, as labelled, from the first tooth along the drum's axis; in any
    /// order, repeats allowed (a comb often has two teeth of one note).
    std::vector<int> keys;
    /// Semitones between a tooth's label and what it sounds.
    int sounds = 0;
    double diameter = 0;  // of the drum
    double length = 0;    // of the drum
    double first = 0;     // from the drum's end to the first tooth's centre
    double pitch = 0;     // between two teeth's centres
    double pin = 0;       // pin diameter
    double height = 0;    // pin height above the drum
    double axle = 0;      // axle hole diameter; 0 for none
    double turn = 0;      // seconds one turn of the drum takes
    double recover = 0;   // least time between two strikes of one tooth
    /// The profile it was read from; empty for a built-in comb.
    std::string path;

    bool operator==(const Comb&) const = default;

    int teeth() const { return static_cast<int>(keys.size()); }
    /// The comb's different keys, ascending.
    std::vector<int> distinctKeys() const;
    /// Where tooth i's pins stand along the axis.
    double toothZ(int tooth) const { return first + tooth * pitch; }
    /// Degrees of the drum one pin covers at its surface.
    double pinDegrees() const;
    /// Degrees the drum turns in `seconds`.
    double degreesIn(double seconds) const { return 360.0 * seconds / turn; }
};

/// The built-in combs, in the order the lists show them: 18C, 18Ab.
const std::vector<Comb>& builtInCombs();

/// Reads a `*.comb` profile: keys title, keys, sounds, diameter, length, first, pitch, pin,
/// height, axle, turn, recover (title defaults to the name, sounds to 0). Raises `StripError`
/// "<file>:<line>: <what is wrong>" for a missing or impossible value.
Comb readCombProfile(const std::filesystem::path& file);

/// `$XDG_DATA_HOME/qazmir/combs/`, by default `~/.local/share/qazmir/combs/`; empty when neither
/// variable gives a place.
std::filesystem::path userCombFolder();

/// Every comb there is: the built-in ones first, then the profiles of the folder (`*.comb`) in
/// file-name order. A profile named like a built-in comb takes its place and is marked `yours`.
/// A damaged profile, or one whose name holds a blank, is left out and its message goes into
/// `errors`.
struct CombList {
    struct Entry {
        Comb comb;
        bool yours = false;  // a user's profile in place of a built-in comb
    };
    std::vector<Entry> combs;
    std::vector<std::string> errors;
};
CombList listCombs(const std::filesystem::path& userFolder);

/// The comb a name gives: a name that contains "/" or ends in ".comb" is a profile's path; any
/// other is the user's profile `<name>.comb`, or else a built-in comb. Raises `StripError` when
/// there is none or the profile is damaged.
Comb findComb(const std::string& name, const std::filesystem::path& userFolder);

}  // namespace qz
