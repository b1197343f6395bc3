// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Paper-strip music boxes: the crank-driven mechanisms that play a punched paper strip, their
// combs and the geometry of the strip they read. Built-in mechanisms cover the kits sold
// everywhere; a user describes any other as a small profile file.
//
// Errors: everything in src/strip raises `StripError` with a fixed English message (a damaged
// profile names its file and line); nothing here prints or shows anything.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

/// A box profile, a mechanism or a strip that cannot be used; what() is the message to show.
class StripError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// One music-box mechanism. Lengths are millimetres.
struct Mechanism {
    /// What `--box` and the lists call it: "15", "30F", or a profile's file name without ".box".
    std::string name;
    std::string title;
    /// MIDI keys as the strip's lines are labelled, lowest line first, strictly ascending.
    std::vector<int> keys;
    /// Semitones between a line's label and what its tooth sounds.
    int sounds = 0;
    double width = 0;  // of the strip
    double edge = 0;   // from the strip's edge to the centre of line 0
    double pitch = 0;  // between the centres of two neighbouring lines
    double hole = 0;   // hole diameter
    double gap = 0;    // least distance between two holes on one line
    double feed = 0;   // paper fed per crank turn
    /// The profile file it was read from; empty for a built-in mechanism.
    std::string path;

    bool operator==(const Mechanism&) const = default;

    int lines() const { return static_cast<int>(keys.size()); }
    /// The line whose label is `key`; -1 when no line has it.
    int lineOf(int key) const;
    /// Distance of a line's centre from the strip's edge.
    double lineOffset(int line) const { return edge + line * pitch; }
};

/// The built-in mechanisms, in the order the lists show them: 15, 20, 30F, 30C, 33.
const std::vector<Mechanism>& builtInMechanisms();

/// A key's name as strips label their lines: "C4" for 60, "A#4" for 70, "C-1" for 0.
std::string keyName(int key);
/// A MIDI key 0-127 given as a number ("60") or a note name ("C4", "A#4", "Bb3"; C4 is 60).
std::optional<int> parseKey(std::string_view text);

/// Reads a profile: lines `key = value`, a `#` at the start of a line or after a blank starts a
/// comment (so `F#4` is a note name), a UTF-8 byte-order mark is passed over; keys title, keys,
/// sounds, width, edge, pitch, hole, gap, feed (sounds defaults to 0, title to the name). The
/// name is the file's name without ".box", and holds no blank. Raises `StripError` "<file>:<line>:
/// <what is wrong>" for a missing or impossible value, or naming the file when it cannot be read
/// or its name holds a blank.
Mechanism readMechanismProfile(const std::filesystem::path& file);

/// Where the user's profiles live: `$XDG_DATA_HOME/qazmir/boxes/`, by default
/// `~/.local/share/qazmir/boxes/`. Empty when neither variable gives a place.
std::filesystem::path userBoxFolder();

/// Every mechanism there is to choose from: the built-in ones first, then the profiles
/// (`*.box`) of the folder in file-name order; a profile named like a built-in mechanism takes
/// its place, so that every name is there once. A damaged profile is left out of `mechanisms` and
/// its message goes into `errors`, so that one bad file does not hide the others.
struct MechanismList {
    std::vector<Mechanism> mechanisms;
    std::vector<std::string> errors;
    /// The names of the built-in mechanisms that the user's profiles replace.
    std::vector<std::string> replaced;

    /// Whether `m` is a user's profile in place of the built-in mechanism of its name.
    bool replacesBuiltIn(const Mechanism& m) const;
};
MechanismList listMechanisms(const std::filesystem::path& userFolder);

/// The mechanism a name gives: a name that contains "/" or ends in ".box" is a profile's path;
/// any other is the profile `<name>.box` of the user's folder, or else a built-in mechanism.
/// Raises `StripError` when there is none or the profile is damaged.
Mechanism findMechanism(const std::string& name, const std::filesystem::path& userFolder);

}  // namespace qz
