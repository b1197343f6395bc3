// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/mechanism.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace qz {

namespace {

std::vector<int> keysFrom(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> keys;
    for (const auto& [first, last] : runs) {
        for (int k = first; k <= last; ++k) keys.push_back(k);
    }
    return keys;
}

std::vector<int> single(std::initializer_list<int> keys) {
    return keys;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Mechanism builtIn(std::string name, std::string title, std::vector<int> keys, double width,
                  double edge, double pitch, double hole, double gap, double feed) {
    Mechanism m;
    m.name = std::move(name);
    m.title = std::move(title);
    m.keys = std::move(keys);
    m.width = width;
    m.edge = edge;
    m.pitch = pitch;
    m.hole = hole;
    m.gap = gap;
    m.feed = feed;
    return m;
}

// ---- note names ----

constexpr std::array<const char*, 12> kPitchNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                  "F#", "G",  "G#", "A",  "A#", "B"};

std::optional<int> letterPitch(char c) {
    switch (c) {
        case 'C':
            return 0;
        case 'D':
            return 2;
        case 'E':
            return 4;
        case 'F':
            return 5;
        case 'G':
            return 7;
        case 'A':
            return 9;
        case 'B':
            return 11;
        default:
            return std::nullopt;
    }
}

std::optional<int> parseWhole(std::string_view text) {
    int v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, v);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return v;
}

std::optional<double> parseLength(std::string_view text) {
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(v))
        return std::nullopt;
    return v;
}

// ---- profiles ----

constexpr std::size_t kLargestProfile = std::size_t{64} << 10;
// Wide enough for any strip sold, and narrow enough that a piece fits every paper size across.
constexpr double kWidestStrip = 150.0;
constexpr double kLongestLength = 1000.0;
constexpr int kLargestSounds = 48;

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string formatLength(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

/// One `key = value` line of a profile.
struct Setting {
    std::string value;
    int line = 0;
};

class ProfileReader {
  public:
    explicit ProfileReader(const std::filesystem::path& file) : file_(file.string()) {}

    Mechanism read() {
        const std::string text = readText();
        collectSettings(text);
        Mechanism m;
        m.path = file_;
        const std::string fileName = std::filesystem::path(file_).filename().string();
        m.name = fileName.ends_with(".box") ? fileName.substr(0, fileName.size() - 4) : fileName;
        m.title = m.name;
        // Values in the order the file gives them, so that the first wrong line is the one named.
        std::vector<std::pair<int, std::string>> order;
        for (const auto& [key, setting] : settings_) order.emplace_back(setting.line, key);
        std::sort(order.begin(), order.end());
        for (const auto& [line, key] : order) take(m, key);
        for (const char* key : {"keys", "width", "edge", "pitch", "hole", "gap", "feed"})
            required(key);
        checkSounds(m);
        checkGeometry(m);
        return m;
    }

  private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw StripError(file_ + ":" + std::to_string(line) + ": " + what);
    }

    std::string readText() const {
        // Only a regular file is opened: opening a FIFO would wait for a writer that never comes,
        // and the player lists the profiles as it starts.
        std::error_code error;
        const std::filesystem::file_type kind = std::filesystem::status(file_, error).type();
        if (kind == std::filesystem::file_type::directory)
            throw StripError("Cannot open file \"" + file_ + "\". " + std::strerror(EISDIR) + ".");
        if (!error && kind != std::filesystem::file_type::regular)
            throw StripError("Cannot open file \"" + file_ + "\": it is not a regular file.");
        std::ifstream in(file_, std::ios::binary);
        if (!in) {
            throw StripError("Cannot open file \"" + file_ + "\". " + std::strerror(errno) + ".");
        }
        std::string text(kLargestProfile + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (text.size() > kLargestProfile)
            throw StripError(file_ + ": too large for a box profile (more than 64 KiB)");
        return text;
    }

    void collectSettings(std::string_view text) {
        static constexpr std::array<std::string_view, 9> kKnown{
            "title", "keys", "sounds", "width", "edge", "pitch", "hole", "gap", "feed"};
        int number = 0;
        while (!text.empty() || number == 0) {
            ++number;
            const std::size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            if (line.find('\0') != std::string_view::npos)
                fail(number, "not a line of text");
            line = trimmed(line.substr(0, line.find('#')));
            if (line.empty())
                continue;
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos)
                fail(number, "expected key = value");
            const std::string key(trimmed(line.substr(0, equals)));
            const std::string value(trimmed(line.substr(equals + 1)));
            if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end())
                fail(number, "unknown key \"" + key + "\"");
            if (has(key)) {
                fail(number, key + " is given twice (first on line " +
                                 std::to_string(settings_.at(key).line) + ")");
            }
            if (value.empty())
                fail(number, key + " has no value");
            settings_[key] = Setting{value, number};
        }
        lastLine_ = number;
    }

    bool has(const std::string& key) const { return settings_.contains(key); }

    const Setting& required(const std::string& key) const {
        if (!has(key))
            fail(lastLine_, "missing " + key);
        return settings_.at(key);
    }

    std::vector<int> keys() const {
        const Setting& s = required("keys");
        std::vector<int> keys;
        std::string_view rest = s.value;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find_first_of(" \t,"), rest.size());
            const std::string_view token = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (token.empty())
                continue;
            const std::optional<int> key = parseKey(token);
            if (!key) {
                fail(s.line, "keys: \"" + std::string(token) +
                                 "\" is neither a MIDI key 0-127 nor a note name such as A#4");
            }
            if (!keys.empty() && *key <= keys.back()) {
                fail(s.line, "keys must ascend: " + std::string(token) + " follows " +
                                 keyName(keys.back()));
            }
            keys.push_back(*key);
        }
        if (keys.empty())
            fail(s.line, "keys has no value");
        return keys;
    }

    void take(Mechanism& m, const std::string& key) const {
        const Setting& s = settings_.at(key);
        if (key == "title") {
            m.title = s.value;
        } else if (key == "keys") {
            m.keys = keys();
        } else if (key == "sounds") {
            const std::optional<int> v = parseWhole(s.value);
            if (!v || std::abs(*v) > kLargestSounds) {
                fail(s.line, "sounds must be a whole number of semitones from -48 to 48, not \"" +
                                 s.value + "\"");
            }
            m.sounds = *v;
        } else {
            const double v = length(key);
            double* field = key == "width"   ? &m.width
                            : key == "edge"  ? &m.edge
                            : key == "pitch" ? &m.pitch
                            : key == "hole"  ? &m.hole
                            : key == "gap"   ? &m.gap
                                             : &m.feed;
            *field = v;
        }
    }

    void checkSounds(const Mechanism& m) const {
        if (m.keys.front() + m.sounds < 0 || m.keys.back() + m.sounds > 127) {
            fail(settings_.at("sounds").line, "sounds " + std::to_string(m.sounds) +
                                                  " takes the comb beyond the MIDI keys 0-127");
        }
    }

    double length(const std::string& key) const {
        const Setting& s = required(key);
        const std::optional<double> v = parseLength(s.value);
        if (!v || *v <= 0 || *v > kLongestLength) {
            fail(s.line, key + " must be a length in millimetres above 0 and at most 1000, not \"" +
                             s.value + "\"");
        }
        return *v;
    }

    void checkGeometry(const Mechanism& m) const {
        const auto line = [&](const char* key) { return settings_.at(key).line; };
        if (m.width > kWidestStrip)
            fail(line("width"), "width " + formatLength(m.width) + " is wider than 150 mm");
        if (m.hole > m.pitch) {
            fail(line("hole"), "hole " + formatLength(m.hole) + " is larger than the pitch " +
                                   formatLength(m.pitch) +
                                   ": holes of neighbouring lines would meet");
        }
        if (m.gap < m.hole) {
            fail(line("gap"), "gap " + formatLength(m.gap) + " is less than the hole " +
                                  formatLength(m.hole) + ": holes on one line would meet");
        }
        if (m.edge < m.hole / 2) {
            fail(line("edge"), "edge " + formatLength(m.edge) +
                                   " leaves no room for half a hole at the strip's edge");
        }
        const double needed = m.lineOffset(m.lines() - 1) + m.hole / 2;
        if (needed > m.width) {
            fail(line("width"), "width " + formatLength(m.width) + " is too narrow: the " +
                                    std::to_string(m.lines()) + " lines need " +
                                    formatLength(needed) + " mm");
        }
    }

    std::string file_;
    std::map<std::string, Setting> settings_;
    int lastLine_ = 1;
};

bool isProfileName(const std::string& name) {
    return name.find('/') != std::string::npos || name.ends_with(".box");
}

}  // namespace

int Mechanism::lineOf(int key) const {
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return it != keys.end() && *it == key ? static_cast<int>(it - keys.begin()) : -1;
}

const std::vector<Mechanism>& builtInMechanisms() {
    static const std::vector<Mechanism> all{
        builtIn("15", "15-note paper strip",
                single({60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84}), 41, 6.0, 2.0,
                1.8, 7.0, 6.1),
        builtIn("20", "20-note paper strip", single({60, 62, 64, 65, 67, 69, 71, 72, 74, 76,
                                                     77, 79, 81, 83, 84, 86, 88, 89, 91, 93}),
                70, 6.5, 3.0, 2.4, 7.0, 5.7),
        builtIn("30F", "30-note paper strip from F3",
                joined(joined(single({53, 55, 60, 62, 64, 65, 67, 69}), keysFrom({{70, 89}})),
                       single({91, 93})),
                70, 6.0, 2.0, 1.8, 7.0, 6.6),
        builtIn("30C", "30-note paper strip from C3",
                joined(joined(single({48, 50, 55, 57, 59, 60, 62, 64, 65}), keysFrom({{66, 83}})),
                       single({84, 86, 88})),
                70, 6.0, 2.0, 1.8, 7.0, 6.6),
        builtIn("33", "33-note paper strip", joined(single({48}), keysFrom({{50, 81}})), 70, 5.3,
                1.8, 1.7, 7.0, 5.7),
    };
    return all;
}

std::string keyName(int key) {
    const int pitchClass = ((key % 12) + 12) % 12;
    const int octave = (key - pitchClass) / 12 - 1;
    return kPitchNames[static_cast<std::size_t>(pitchClass)] + std::to_string(octave);
}

std::optional<int> parseKey(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::optional<int> key;
    const char first = text.front();
    if (first >= '0' && first <= '9') {
        key = parseWhole(text);
    } else {
        const char letter = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
        std::optional<int> pitch = letterPitch(letter);
        text.remove_prefix(1);
        if (pitch && !text.empty() && (text.front() == '#' || text.front() == 'b')) {
            *pitch += text.front() == '#' ? 1 : -1;
            text.remove_prefix(1);
        }
        // An octave sign of its own only: "C+4" is no name.
        const std::optional<int> octave =
            !text.empty() && text.front() != '+' ? parseWhole(text) : std::nullopt;
        if (pitch && octave && *octave >= -1 && *octave <= 9)
            key = (*octave + 1) * 12 + *pitch;
    }
    if (!key || *key < 0 || *key > 127)
        return std::nullopt;
    return key;
}

Mechanism readMechanismProfile(const std::filesystem::path& file) {
    return ProfileReader(file).read();
}

std::filesystem::path userBoxFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "qazmir" / "boxes";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "qazmir" / "boxes";
    return {};
}

MechanismList listMechanisms(const std::filesystem::path& userFolder) {
    MechanismList list{builtInMechanisms(), {}};
    std::vector<std::filesystem::path> profiles;
    std::error_code error;
    if (!userFolder.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(userFolder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".box") && name.size() > 4 && !entry.is_directory(error))
                profiles.push_back(entry.path());
        }
    }
    std::sort(profiles.begin(), profiles.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    for (const auto& file : profiles) {
        try {
            list.mechanisms.push_back(readMechanismProfile(file));
        } catch (const StripError& e) {
            list.errors.emplace_back(e.what());
        }
    }
    return list;
}

Mechanism findMechanism(const std::string& name, const std::filesystem::path& userFolder) {
    if (isProfileName(name))
        return readMechanismProfile(name);
    for (const Mechanism& m : builtInMechanisms()) {
        if (m.name == name)
            return m;
    }
    if (!userFolder.empty() && !name.empty()) {
        const std::filesystem::path file = userFolder / (name + ".box");
        std::error_code error;
        if (std::filesystem::exists(file, error))
            return readMechanismProfile(file);
    }
    throw StripError("There is no music box \"" + name + "\".");
}

}  // namespace qz
