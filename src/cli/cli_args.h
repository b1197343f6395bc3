// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qz::cli {

/// Raised for wrong usage; main prints the usage text and exits with status 2.
struct UsageError {
    std::string reason;
};

/// The words after the command: positional arguments and options, each either on its own
/// ("--reduce") or followed by its value ("--size 2", or "--size=2"). "--" ends the options: every
/// word after it is positional, so that a file may be named "-h".
class Args {
  public:
    Args(std::vector<std::string> words, std::vector<std::string> flagNames,
         std::vector<std::string> valueNames);

    /// The one positional argument the command needs (FILE).
    const std::string& file() const;
    /// Every positional argument, in order (PATH...).
    const std::vector<std::string>& positionals() const { return positional_; }
    bool flag(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    /// An option's value as an integer within [low, high]; `fallback` when absent.
    int integer(const std::string& name, int fallback, int low, int high) const;

  private:
    std::vector<std::string> positional_;
    std::vector<std::string> flags_;
    std::vector<std::pair<std::string, std::string>> values_;
};

/// Parses a decimal integer within [low, high]; raises UsageError naming `what` otherwise.
int parseInteger(const std::string& text, int low, int high, const std::string& what);

}  // namespace qz::cli
