// SPDX-License-Identifier: GPL-3.0-or-later
#include "cylinder/comb.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numbers>
#include <string_view>

#include "strip/mechanism.h"
#include "strip/profile_file.h"

namespace qz {

namespace {

// Bounds used by the checks below: lengths up to 1000 mm, times up to 3600 s, a shift of at most
// 48 semitones either way, and at most 256 teeth.
constexpr double kLargestLength = 1000.0;
constexpr double kLongestTime = 3600.0;
constexpr int kLargestSounds = 48;
constexpr int kMostTeeth = 256;

// The keys a comb profile is read with; ProfileFile is given them at construction.
constexpr std::array<std::string_view, 12> kCombKeys{"title",  "keys",  "sounds", "diameter",
                                                     "length", "first", "pitch",  "pin",
                                                     "height", "axle",  "turn",   "recover"};

// Both built-ins share this movement and differ only in name, title and sounds. The 18 keys repeat
// 84, 88 and 91, so there are 18 teeth but 15 distinct keys.
Comb eighteenNote(std::string name, std::string title, int sounds) {
    Comb c;
    c.name = std::move(name);
    c.title = std::move(title);
    c.keys = {72, 74, 76, 77, 79, 81, 83, 84, 84, 86, 88, 88, 89, 91, 91, 93, 95, 96};
    c.sounds = sounds;
    c.diameter = 13.0;
    c.length = 20.0;
    c.first = 1.35;
    c.pitch = 0.9;
    c.pin = 0.6;
    c.height = 0.8;
    c.axle = 2.0;
    c.turn = 16;
    c.recover = 0.5;
    return c;
}

class CombReader {
  public:
    explicit CombReader(const std::filesystem::path& file)
        : profile_(file, kCombKeys, "comb profile") {}

    Comb read() {
        Comb c;
        c.path = profile_.file();
        // The name is the file name without .comb and serves as the title unless a title line
        // gives another.
        c.name = profile_.nameWithout(".comb");
        c.title = c.name;
        // Keys are taken in file order, so the first bad line in the file is the one reported; the
        // ten required keys are checked after, leaving title and sounds optional.
        for (const std::string& key : profile_.keysInFileOrder()) take(c, key);
        for (const char* key : {"keys", "diameter", "length", "first", "pitch", "pin", "height",
                                "axle", "turn", "recover"})
            profile_.required(key);
        check(c);
        return c;
    }

  private:
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        // required(key) here only finds the key's line for the message; every caller names a key
        // already read.
        profile_.fail(profile_.required(key).line, what);
    }

    void take(Comb& c, const std::string& key) const {
        if (key == "title") {
            c.title = profile_.required(key).value;
        } else if (key == "keys") {
            c.keys = profile_.keyList("keys", false);
            if (c.teeth() > kMostTeeth)
                fail(key, "keys: a comb of more than 256 teeth");
        } else if (key == "sounds") {
            c.sounds = profile_.whole(key, kLargestSounds,
                                      "sounds must be a whole number of semitones from -48 to 48");
        } else if (key == "turn" || key == "recover") {
            (key == "turn" ? c.turn : c.recover) = profile_.number(
                key, 0, kLongestTime, true, key + " must be seconds above 0 and at most 3600");
        } else if (key == "axle") {
            // The axle alone may be 0; turn and recover, like the lengths below, must be above 0.
            c.axle = profile_.number(key, 0, kLargestLength, false,
                                     "axle must be a diameter in millimetres from 0 to 1000");
        } else {
            const double v =
                profile_.number(key, 0, kLargestLength, true,
                                key + " must be a length in millimetres above 0 and at most 1000");
            // diameter, length, first, pitch and pin pick their field here; height takes the last
            // branch.
            double* field = key == "diameter" ? &c.diameter
                            : key == "length" ? &c.length
                            : key == "first"  ? &c.first
                            : key == "pitch"  ? &c.pitch
                            : key == "pin"    ? &c.pin
                                              : &c.height;
            *field = v;
        }
    }

    void check(const Comb& c) const {
        const auto [lowest, highest] = std::minmax_element(c.keys.begin(), c.keys.end());
        // sounds shifts every key: for 18Ab, -4 takes 72 to 68 and 96 to 92, both within 0 to 127.
        // Without a sounds line no shift is checked.
        if (profile_.has("sounds") && (*lowest + c.sounds < 0 || *highest + c.sounds > 127)) {
            fail("sounds", "sounds " + std::to_string(c.sounds) +
                               " takes the comb beyond the MIDI keys 0-127");
        }
        if (c.axle >= c.diameter) {
            fail("axle", "axle " + formatNumber(c.axle) + " leaves nothing of the drum " +
                             formatNumber(c.diameter) + " across");
        }
        if (c.pin >= c.pitch) {
            fail("pin", "pin " + formatNumber(c.pin) + " is not less than the pitch " +
                            formatNumber(c.pitch) + ": pins of neighbouring teeth would meet");
        }
        if (c.first <= c.pin / 2) {
            fail("first", "first " + formatNumber(c.first) +
                              " leaves no room for half a pin at the drum's end");
        }
        // The last tooth's centre plus half a pin must stay inside the drum's length.
        const double needed = c.toothZ(c.teeth() - 1) + c.pin / 2;
        if (needed >= c.length) {
            fail("length", "length " + formatNumber(c.length) + " is too short: the " +
                               std::to_string(c.teeth()) + " teeth need more than " +
                               formatNumber(needed) + " mm");
        }
        if (c.recover >= c.turn) {
            fail("recover", "recover " + formatNumber(c.recover) + " leaves no time in a turn of " +
                                formatNumber(c.turn) + " s");
        }
        // Two pins of one tooth stand at least `recover` apart: they must not touch.
        if (c.pinDegrees() >= c.degreesIn(c.recover)) {
            // The built-ins' pins, 0.6 mm on a 13 mm drum, span about 5.29 degrees.
            fail("recover", "recover " + formatNumber(c.recover) + " s is too short for pins of " +
                                formatNumber(c.pin) +
                                " mm on this drum: pins of one tooth would meet");
        }
    }

    ProfileFile profile_;
};

bool isProfilePath(const std::string& name) {
    // A name with a slash or ending in .comb is a file path, read as given: "my.comb" is looked
    // for in the current folder, not the user folder.
    return name.find('/') != std::string::npos || name.ends_with(".comb");
}

}  // namespace

std::vector<int> Comb::distinctKeys() const {
    // A sorted copy with repeats dropped: the 18 keys of the built-ins give 15.
    std::vector<int> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct;
}

double Comb::pinDegrees() const {
    // Arc length over radius gives radians, turned into degrees: 0.6 / 6.5 rad is about 5.29
    // degrees.
    return pin / (diameter / 2) * 180.0 / std::numbers::pi;
}

const std::vector<Comb>& builtInCombs() {
    // Built once, on the first call, and shared afterwards.
    static const std::vector<Comb> all{
        eighteenNote("18C", "18-note movement in C", 0),
        eighteenNote("18Ab", "18-note movement in A flat", -4),
    };
    return all;
}

Comb readCombProfile(const std::filesystem::path& file) {
    return CombReader(file).read();
}

std::filesystem::path userCombFolder() {
    // XDG_DATA_HOME counts only when absolute; then HOME; with neither, the empty path means there
    // is no user folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "qazmir" / "combs";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "qazmir" / "combs";
    return {};
}

CombList listCombs(const std::filesystem::path& userFolder) {
    CombList list;
    for (const Comb& c : builtInCombs()) list.combs.push_back({c, false});
    std::vector<std::filesystem::path> profiles;
    std::error_code error;
    if (!userFolder.empty()) {
        // The error_code form keeps a missing or unreadable folder from throwing; it then yields
        // no profiles.
        for (const auto& entry : std::filesystem::directory_iterator(userFolder, error)) {
            const std::string name = entry.path().filename().string();
            // name.size() > 5 rules out a file called just ".comb".
            if (name.ends_with(".comb") && name.size() > 5 && !entry.is_directory(error))
                profiles.push_back(entry.path());
        }
    }
    // Sorting by file name makes the listing and the order of errors the same from run to run.
    std::sort(profiles.begin(), profiles.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    for (const auto& file : profiles) {
        // A blank in the file name is reported and the file skipped.
        if (file.filename().string().find_first_of(" \t") != std::string::npos) {
            list.errors.push_back(file.string() +
                                  ": a comb's name holds no blank; rename the file");
            continue;
        }
        try {
            Comb comb = readCombProfile(file);
            const auto builtIn =
                std::find_if(list.combs.begin(), list.combs.end(),
                             [&](const CombList::Entry& e) { return e.comb.name == comb.name; });
            // A user profile named like a built-in takes its place in the list, marked true; any
            // other is added at the end, marked false.
            if (builtIn != list.combs.end())
                *builtIn = {std::move(comb), true};
            else
                list.combs.push_back({std::move(comb), false});
        } catch (const StripError& e) {
            // One bad profile is recorded and the rest are still read.
            list.errors.emplace_back(e.what());
        }
    }
    return list;
}

Comb findComb(const std::string& name, const std::filesystem::path& userFolder) {
    // An explicit path comes first, then the user folder, then the built-ins, so a user's 18C.comb
    // wins over the built-in 18C, as in listCombs.
    if (isProfilePath(name))
        return readCombProfile(name);
    if (!userFolder.empty() && !name.empty()) {
        const std::filesystem::path file = userFolder / (name + ".comb");
        std::error_code error;
        // With an error_code, a failing exists counts as absent and the search goes on to the
        // built-ins.
        if (std::filesystem::exists(file, error))
            return readCombProfile(file);
    }
    for (const Comb& c : builtInCombs()) {
        if (c.name == name)
            return c;
    }
    throw StripError("There is no comb \"" + name + "\".");
}

}  // namespace qz
