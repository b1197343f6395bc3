// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The four small settings files the windows keep their state in ("qzplr.prf", "qzopt.prf",
// "device.prf", "juke.prf"): one value a line, line 0 the data version "0000", lines 1 to 4 the
// window's top, left, width and height, then the owner's own values. Written with CR LF line ends;
// read with CR LF or LF.
//
// A user's settings are never lost: only regular files are read, a file that exists but cannot be
// read is never replaced, and damaged settings read from the start folder are not copied into the
// settings folder unless the user changed something (`SettingsFile`).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

/// A line of a settings file that is missing or is not what its owner expects; what() says which.
class SettingsLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The longest text a line may hold: the longest path the system takes, so that no folder or file
/// name a window keeps is ever cut. A longer line is damage, and a longer text is never written.
inline constexpr std::size_t kLongestSettingsText = 4096;

/// The lines of a settings file as read. Owners take the values in line order; the first line that
/// cannot be taken raises `SettingsLineError`, and the values taken before it stay applied.
class SettingsLines {
  public:
    /// Splits a file's bytes at CR LF, LF or a lone CR. `name` names the file in errors.
    SettingsLines(std::string name, std::string_view bytes);

    /// Line `index` as a whole decimal number (an optional sign and digits, within 32 bits).
    std::int32_t number(std::size_t index) const;
    /// Line `index` as it stands; a line longer than `kLongestSettingsText` raises.
    const std::string& text(std::size_t index) const;
    /// Line `index` as a flag: on when its number is not 0.
    bool flag(std::size_t index) const { return number(index) != 0; }
    std::size_t size() const { return lines_.size(); }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::vector<std::string> lines_;
};

/// Where the settings files of this run are read from and written to.
class SettingsPlace {
  public:
    /// `workingDir` is looked in first (a file there wins, as when the program is started from its
    /// own folder); `settingsDir` is where files are written and where they are read from when the
    /// working directory holds none.
    SettingsPlace(std::filesystem::path workingDir, std::filesystem::path settingsDir)
        : workingDir_(std::move(workingDir)), settingsDir_(std::move(settingsDir)) {}

    /// The program's directory when it can write there and it is not an installed program's (one in
    /// a "bin" folder, as every installation has it, even a user's own in ~/.local/bin); else
    /// $XDG_CONFIG_HOME/qazmir, by default ~/.config/qazmir.
    static std::filesystem::path settingsDirFor(const std::filesystem::path& programDir);

    /// The file `name` is read from: the working directory's when there is one there (of any
    /// kind), else the settings folder's; none when neither holds it.
    std::optional<std::filesystem::path> find(const std::string& name) const;
    /// Where `name` is written.
    std::filesystem::path target(const std::string& name) const { return settingsDir_ / name; }
    /// Replaces the file in the settings folder (created when missing) atomically; raises
    /// `FileWriteError` naming the file and the cause.
    void write(const std::string& name, const std::vector<std::string>& lines) const;

    const std::filesystem::path& settingsDir() const { return settingsDir_; }

  private:
    std::filesystem::path workingDir_;
    std::filesystem::path settingsDir_;
};

/// A window's place as lines 1 to 4 keep it.
struct WindowGeometry {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// The message shown for a file of a later data version: the main window's, the option dialog's
/// and the jukebox's.
inline constexpr const char* kIllegalVersionMessage = "Illegal data version.  Get latest version .";
/// The device window's.
inline constexpr const char* kIllegalDeviceVersionMessage =
    "Illegal data version.  Get latest version of MIDI Vellando.";

/// How reading a settings file went.
enum class SettingsRead {
    Missing,     // no file: the owner keeps its design's values
    Applied,     // every value taken
    Damaged,     // a later version, a bad or missing line: reported, applied up to the bad line
    Unreadable,  // it exists but cannot be read: reported, nothing applied
};

/// One owner's settings file over a run: read once, then written when the owner closes or the
/// program ends, by rules that never lose a user's settings.
class SettingsFile {
  public:
    /// The place must outlive the file.
    SettingsFile(const SettingsPlace& place, std::string name, std::string versionMessage);

    /// Reads the file and hands its lines to `apply` unless it is missing, cannot be read or is of
    /// a later version. `apply` takes the values in line order; a line it cannot take ends the
    /// applying there. Problems go to `report`: the version message, the line's error, or why the
    /// file cannot be read.
    SettingsRead read(const std::function<void(const SettingsLines&)>& apply,
                      const std::function<void(const std::string&)>& report);
    /// What the owner would write if the user changed nothing: taken after reading, and again once
    /// the platform has placed the window, for that is no change of the user's.
    void setUnchanged(std::vector<std::string> lines) { unchanged_ = std::move(lines); }
    /// What was read is not to be trusted though it read well (a remembered device that fails to
    /// open): it counts as damaged.
    void markDamaged();

    /// Writes `lines`, unless the file in the settings folder exists but cannot be read (it is left
    /// alone), or the settings came damaged from another folder and are `unchanged` (they are not
    /// copied). Why it could not be written goes to `report`, once for the same cause. Returns
    /// whether the file now holds `lines`.
    bool write(const std::vector<std::string>& lines,
               const std::function<void(const std::string&)>& report);

  private:
    bool readFromTarget() const;
    void tellOnce(const std::string& problem,
                  const std::function<void(const std::string&)>& report);

    const SettingsPlace& place_;
    std::string name_;
    std::string versionMessage_;
    SettingsRead status_ = SettingsRead::Missing;
    std::filesystem::path readFrom_;
    std::optional<std::vector<std::string>> unchanged_;
    std::string told_;  // the last problem the user was told of
};

/// Lines 0 to 4: the version "0000" and the geometry; the owner appends its own values.
std::vector<std::string> settingsHeader(const WindowGeometry& geometry);
/// A text value as a line: a text holding a line break cannot be kept on one line, and one longer
/// than `kLongestSettingsText` could not be read back; either is kept empty.
std::string settingsText(std::string_view text);

}  // namespace qz
