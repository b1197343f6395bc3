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

#include "strip/profile_file.h"

namespace qz {

namespace {

// Expands each inclusive run into its keys, in order: {{70, 89}} gives the 20 keys 70 to 89. A run
// whose first is above its last adds nothing.
std::vector<int> keysFrom(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> keys;
    for (const auto& [first, last] : runs) {
        for (int k = first; k <= last; ++k) keys.push_back(k);
    }
    return keys;
}

// Returns the keys exactly as listed. Callers list them rising, because `lineOf` searches `keys`
// as a sorted range.
std::vector<int> single(std::initializer_list<int> keys) {
    return keys;
}

// Appends b after a, keeping both orders. Joining rising pieces whose ranges follow one another
// keeps the whole list strictly ascending.
std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Leaves `sounds` at 0 and `path` empty. An empty path is what `replacesBuiltIn` reads as a
// built-in mechanism.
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

// Takes an upper-case letter only, because parseKey upper-cases it first. The result is the
// natural note's semitone above C, from 0 to 11.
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

// ---- profiles ----

// Wide enough for any strip sold, and narrow enough that a piece fits every paper size across.
constexpr double kWidestStrip = 150.0;
// Every length setting must lie above 0 and at most this. `sounds` is held to this many semitones
// either way.
constexpr double kLongestLength = 1000.0;
constexpr int kLargestSounds = 48;

// The only keys a box profile may hold; ProfileFile refuses any other as unknown.
constexpr std::array<std::string_view, 9> kBoxKeys{"title", "keys",  "sounds", "width", "edge",
                                                   "pitch", "hole", "gap",    "feed"};

// Wraps a ProfileFile: the constructor reads and collects the whole file, and `read` turns its
// settings into a Mechanism, raising StripError at the first wrong line.
class ProfileReader {
  public:
    explicit ProfileReader(const std::filesystem::path& file)
        : profile_(file, kBoxKeys, "box profile") {}

    // Settings are taken in file order, so the first bad line is the one reported. The required
    // keys are checked only after that, and the cross checks run last. By then `keys` is known to
    // be given and non-empty, which `checkSounds` needs for front() and back().
    Mechanism read() {
        Mechanism m;
        m.path = profile_.file();
        m.name = profile_.nameWithout(".box");
        // The name is what --box and the lists take, one word among others on a line.
        if (m.name.find_first_of(" \t") != std::string::npos)
            throw StripError(m.path + ": a box's name holds no space: rename the file without one");
        // The title defaults to the name; a `title` line read by `take` overwrites it.
        m.title = m.name;
        for (const std::string& key : profile_.keysInFileOrder()) take(m, key);
        // The first absent key in this order raises "missing <key>" on the file's last line.
        for (const char* key : {"keys", "width", "edge", "pitch", "hole", "gap", "feed"})
            profile_.required(key);
        checkSounds(m);
        checkGeometry(m);
        return m;
    }

  private:
    [[noreturn]] void fail(int line, const std::string& what) const { profile_.fail(line, what); }

    // Throws "missing" when the key was never given. Callers use it only for keys whose value has
    // already failed a check.
    int line(const std::string& key) const { return profile_.required(key).line; }

    // Any key other than title, keys and sounds is one of the six lengths. Each must be above 0
    // and at most 1000.
    void take(Mechanism& m, const std::string& key) const {
        if (key == "title") {
            m.title = profile_.required(key).value;
        } else if (key == "keys") {
            m.keys = profile_.keyList("keys", true);
        } else if (key == "sounds") {
            m.sounds = profile_.whole("sounds", kLargestSounds,
                                      "sounds must be a whole number of semitones from -48 to 48");
        } else {
            const double v = profile_.number(
                key, 0, kLongestLength, true,
                key + " must be a length in millimetres above 0 and at most 1000");
            // The last branch is `feed`, since kBoxKeys leaves no other key to reach here.
            double* field = key == "width"   ? &m.width
                            : key == "edge"  ? &m.edge
                            : key == "pitch" ? &m.pitch
                            : key == "hole"  ? &m.hole
                            : key == "gap"   ? &m.gap
                                             : &m.feed;
            *field = v;
        }
    }

    // Checks that the sounding keys stay within MIDI. Example: keys 60 to 84 with sounds 48 gives
    // 84 + 48 = 132, which fails.
    void checkSounds(const Mechanism& m) const {
        if (m.keys.front() + m.sounds < 0 || m.keys.back() + m.sounds > 127) {
            fail(line("sounds"), "sounds " + std::to_string(m.sounds) +
                                     " takes the comb beyond the MIDI keys 0-127");
        }
    }

    // The checks run in this order, and the first one that fails names its own line.
    void checkGeometry(const Mechanism& m) const {
        if (m.width > kWidestStrip)
            fail(line("width"), "width " + formatNumber(m.width) + " is wider than 150 mm");
        if (m.hole > m.pitch) {
            fail(line("hole"), "hole " + formatNumber(m.hole) + " is larger than the pitch " +
                                   formatNumber(m.pitch) +
                                   ": holes of neighbouring lines would meet");
        }
        if (m.gap < m.hole) {
            fail(line("gap"), "gap " + formatNumber(m.gap) + " is less than the hole " +
                                  formatNumber(m.hole) + ": holes on one line would meet");
        }
        if (m.edge < m.hole / 2) {
            fail(line("edge"), "edge " + formatNumber(m.edge) +
                                   " leaves no room for half a hole at the strip's edge");
        }
        // The centre of the last line plus half a hole. For the built-in "15": 6 + 14 × 2 + 1.8 /
        // 2 = 34.9 mm, which fits in 41.
        const double needed = m.lineOffset(m.lines() - 1) + m.hole / 2;
        if (needed > m.width) {
            fail(line("width"), "width " + formatNumber(m.width) + " is too narrow: the " +
                                    std::to_string(m.lines()) + " lines need " +
                                    formatNumber(needed) + " mm");
        }
    }

    ProfileFile profile_;
};

// A name with a slash or a ".box" ending is taken as a path, not a name to look up.
bool isProfileName(const std::string& name) {
    return name.find('/') != std::string::npos || name.ends_with(".box");
}

}  // namespace

// Binary search, so `keys` must ascend. With keys 60, 62, 64, lineOf(62) is 1. lineOf(63) lands on
// 64, which differs, so it returns -1.
int Mechanism::lineOf(int key) const {
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return it != keys.end() && *it == key ? static_cast<int>(it - keys.begin()) : -1;
}

// Built once on the first call; every call returns the same vector.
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

// The double modulo keeps the pitch class in 0-11 for negative keys too. Example: 70 gives class
// 10 ("A#") and octave (70 - 10) / 12 - 1 = 4, so "A#4".
std::string keyName(int key) {
    const int pitchClass = ((key % 12) + 12) % 12;
    const int octave = (key - pitchClass) / 12 - 1;
    return kPitchNames[static_cast<std::size_t>(pitchClass)] + std::to_string(octave);
}

// A leading digit means a plain number; anything else must be a letter, an optional '#' or 'b',
// and an octave from -1 to 9. Example: "Bb3" gives 11 - 1 = 10, then (3 + 1) × 12 + 10 = 58. A
// lower-case first letter is upper-cased by ASCII arithmetic, so "bb3" is also B flat.
std::optional<int> parseKey(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::optional<int> key;
    const char first = text.front();
    if (first >= '0' && first <= '9') {
        key = parseWholeNumber(text);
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
            !text.empty() && text.front() != '+' ? parseWholeNumber(text) : std::nullopt;
        if (pitch && octave && *octave >= -1 && *octave <= 9)
            key = (*octave + 1) * 12 + *pitch;
    }
    // Both forms are held to 0-127 here: "200" and "Cb-1" (which works out to -1) give none.
    if (!key || *key < 0 || *key > 127)
        return std::nullopt;
    return key;
}

Mechanism readMechanismProfile(const std::filesystem::path& file) {
    return ProfileReader(file).read();
}

// XDG_DATA_HOME counts only when it is an absolute path. HOME counts only when it is not empty.
std::filesystem::path userBoxFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "qazmir" / "boxes";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "qazmir" / "boxes";
    return {};
}

// Uses an error_code, so a folder that is missing or unreadable just adds no profiles. The name
// must be longer than ".box" and not a directory.
MechanismList listMechanisms(const std::filesystem::path& userFolder) {
    MechanismList list{builtInMechanisms(), {}, {}};
    std::vector<std::filesystem::path> profiles;
    std::error_code error;
    if (!userFolder.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(userFolder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".box") && name.size() > 4 && !entry.is_directory(error))
                profiles.push_back(entry.path());
        }
    }
    // Sorted by file name, so the list does not depend on the order the directory gives.
    std::sort(profiles.begin(), profiles.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    // Same names are looked for among the built-in slots only. A replaced mechanism keeps its
    // built-in position.
    const std::size_t builtIns = list.mechanisms.size();
    for (const auto& file : profiles) {
        try {
            Mechanism m = readMechanismProfile(file);
            // A profile named like a built-in mechanism takes its place in the list.
            const auto same =
                std::find_if(list.mechanisms.begin(),
                             list.mechanisms.begin() + static_cast<std::ptrdiff_t>(builtIns),
                             [&](const Mechanism& b) { return b.name == m.name; });
            if (same != list.mechanisms.begin() + static_cast<std::ptrdiff_t>(builtIns)) {
                list.replaced.push_back(m.name);
                *same = std::move(m);
            } else {
                list.mechanisms.push_back(std::move(m));
            }
        } catch (const StripError& e) {
            // Only StripError is caught: its message is kept and the next profile is read.
            list.errors.emplace_back(e.what());
        }
    }
    return list;
}

bool MechanismList::replacesBuiltIn(const Mechanism& m) const {
    // A built-in mechanism has an empty path, so it never counts as a replacement even when its
    // name is in `replaced`.
    return !m.path.empty() && std::find(replaced.begin(), replaced.end(), m.name) != replaced.end();
}

Mechanism findMechanism(const std::string& name, const std::filesystem::path& userFolder) {
    // A path-like name is read directly; its errors reach the caller.
    if (isProfileName(name))
        return readMechanismProfile(name);
    // The user's own profile first: one named like a built-in mechanism replaces it.
    if (!userFolder.empty() && !name.empty()) {
        // An empty name is skipped so that no file called ".box" is looked up. When `exists`
        // reports an error it returns false, and the built-ins are searched instead.
        const std::filesystem::path file = userFolder / (name + ".box");
        std::error_code error;
        if (std::filesystem::exists(file, error))
            return readMechanismProfile(file);
    }
    for (const Mechanism& m : builtInMechanisms()) {
        if (m.name == name)
            return m;
    }
    // Reached when neither the user's folder nor the built-ins hold the name.
    throw StripError("There is no music box \"" + name + "\".");
}

}  // namespace qz
