// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_args.h"

#include <algorithm>
#include <charconv>

namespace qz::cli {

// Only words starting with "--" are split at '='. For example, "--size=2" gives name "--size" and
// value "2", while "-x=1" keeps the whole word as its name. A value option without '=' takes the
// next word as it is, even one like "-1". A lone "-" counts as positional, since the
// unknown-option test needs at least two characters.
Args::Args(std::vector<std::string> words, std::vector<std::string> flagNames,
           std::vector<std::string> valueNames) {
    auto known = [](const std::vector<std::string>& names, const std::string& w) {
        return std::find(names.begin(), names.end(), w) != names.end();
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--") {
            positional_.insert(positional_.end(),
                               words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        }
        const auto equals = w.starts_with("--") ? w.find('=') : std::string::npos;
        const std::string name = w.substr(0, equals);
        if (known(flagNames, name)) {
            if (equals != std::string::npos)
                throw UsageError{name + " takes no value"};
            flags_.push_back(name);
        } else if (known(valueNames, name)) {
            if (equals != std::string::npos) {
                values_.emplace_back(name, w.substr(equals + 1));
            } else {
                if (i + 1 >= words.size())
                    throw UsageError{name + " needs a value"};
                values_.emplace_back(name, words[++i]);
            }
        } else if (w.size() > 1 && w[0] == '-') {
            throw UsageError{"unknown option " + name};
        } else {
            positional_.push_back(w);
        }
    }
}

// Both zero and several positionals raise the same UsageError.
const std::string& Args::file() const {
    if (positional_.size() != 1)
        throw UsageError{"expected exactly one FILE"};
    return positional_.front();
}

bool Args::flag(const std::string& name) const {
    return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
}

// The whole list is scanned, so the last occurrence wins: "--size 1 --size 3" gives "3".
std::optional<std::string> Args::value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : values_) {
        if (n == name)
            found = v;
    }
    return found;
}

int Args::integer(const std::string& name, int fallback, int low, int high) const {
    const auto v = value(name);
    return v ? parseInteger(*v, low, high, name) : fallback;
}

// from_chars takes a leading '-' but no '+' or spaces. The whole text must be consumed, so "12x"
// fails. Empty text, or a number beyond int's range, sets ec and fails too. Each failure names the
// accepted range.
int parseInteger(const std::string& text, int low, int high, const std::string& what) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) {
        throw UsageError{what + ": expected a number from " + std::to_string(low) + " to " +
                         std::to_string(high)};
    }
    return v;
}

}  // namespace qz::cli
