#pragma once

// The four small settings files the windows keep their state in ("qzplr.prf", "qzopt.prf",
// "device.prf", "juke.prf"): one value a line, line 0 the data version "0000", lines 1 to 4 the
// window's top, left, width and height, then the owner's own values. Written with CR LF line ends;
// read with CR LF or LF.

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

/// The lines of a settings file as read. Owners take the values in line order; the first line that
/// cannot be taken raises `SettingsLineError`, and the values taken before it stay applied.
class SettingsLines {
  public:
    /// Splits a file's bytes at CR LF, LF or a lone CR. `name` names the file in errors.
    SettingsLines(std::string name, std::string_view bytes);

    /// Line `index` as a whole decimal number (an optional sign and digits, within 32 bits).
    std::int32_t number(std::size_t index) const;
    /// Line `index` as it stands.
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

    /// The file's bytes from the working directory, else from the settings folder; none when
    /// neither holds it (no error). Raises `SettingsLineError` when the file exists but cannot be
    /// read.
    std::optional<std::string> readBytes(const std::string& name) const;
    /// Replaces the file in the settings folder (created when missing) atomically; raises
    /// `FileWriteError` naming the file.
    void write(const std::string& name, const std::vector<std::string>& lines) const;

    const std::filesystem::path& settingsDir() const { return settingsDir_; }
    const std::filesystem::path& workingDir() const { return workingDir_; }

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

/// Reads settings file `name` and hands its lines to `apply` unless the file is missing or of a
/// later version. `apply` takes the values in line order; a line it cannot take ends the applying
/// there. Problems go to `report`: the version message, or the line's error. Returns whether
/// `apply` ran to its end.
bool readSettings(const SettingsPlace& place, const std::string& name, const char* versionMessage,
                  const std::function<void(const SettingsLines&)>& apply,
                  const std::function<void(const std::string&)>& report);

/// Lines 0 to 4: the version "0000" and the geometry; the owner appends its own values.
std::vector<std::string> settingsHeader(const WindowGeometry& geometry);
/// A text value as a line: a text holding a line break cannot be kept on one line and is kept
/// empty.
std::string settingsText(std::string_view text);

}  // namespace qz
