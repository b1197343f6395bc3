// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small text files that describe a mechanism (a paper-strip box's `*.box`, a cylinder comb's
// `*.comb`): lines `key = value`. One reader for all of them, so that every kind of profile takes
// the same syntax and words its errors alike: "<file>:<line>: <what is wrong>".
//
// Syntax: `#` starts a comment where it begins a line or follows a blank (so that `F#4` stays a
// note name); a UTF-8 byte-order mark at the start is ignored; blanks around keys and values do
// not count; a key may be given once. Raises `StripError`.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

/// One `key = value` line of a profile.
struct ProfileSetting {
    std::string value;
    int line = 0;
};

class ProfileFile {
  public:
    /// Reads `file` (at most 64 KiB, a regular file only) and collects its settings; a key not in
    /// `known` is refused. `kind` names such files in messages ("box profile").
    ProfileFile(const std::filesystem::path& file, std::span<const std::string_view> known,
                std::string_view kind);

    const std::string& file() const { return file_; }
    /// The file's name less `extension` when it ends so: the profile's name.
    std::string nameWithout(std::string_view extension) const;

    bool has(const std::string& key) const { return settings_.contains(key); }
    /// Raises "missing <key>" on the file's last line when it is not given.
    const ProfileSetting& required(const std::string& key) const;
    /// The keys given, in the order of their lines, so that the first wrong line is the one named.
    std::vector<std::string> keysInFileOrder() const;

    [[noreturn]] void fail(int line, const std::string& what) const;

    /// `key`'s MIDI keys, numbers or note names separated by blanks or commas; `ascending` asks
    /// them to rise strictly.
    std::vector<int> keyList(const std::string& key, bool ascending) const;
    /// `key` as a whole number from -limit to limit (a leading "+" allowed), or `what` fails.
    int whole(const std::string& key, int limit, const std::string& what) const;
    /// `key` as a finite decimal number in [least, most] (least excluded when `aboveLeast`), or
    /// `what` fails.
    double number(const std::string& key, double least, double most, bool aboveLeast,
                  const std::string& what) const;

  private:
    std::string readText() const;
    void collect(std::string_view text, std::span<const std::string_view> known);

    std::string file_;
    std::string kind_;
    std::map<std::string, ProfileSetting> settings_;
    int lastLine_ = 1;
};

/// A whole number with an optional leading "+"; none for anything else.
std::optional<int> parseWholeNumber(std::string_view text);
/// A finite decimal number; none for anything else.
std::optional<double> parseDecimal(std::string_view text);
/// A length as messages write it: "%g".
std::string formatNumber(double v);

}  // namespace qz
