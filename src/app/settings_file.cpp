#include "app/settings_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "song/atomic_file.h"

namespace qz {

namespace {

// A settings file is a dozen short lines; anything much larger is not one, and is not read whole.
constexpr std::size_t kLargestSettingsFile = 1 << 20;

std::string quotedLine(std::string_view text) {
    // Long or binary lines are cut and shown without their control bytes, so the message stays
    // readable.
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (const char c : text.substr(0, kShown))
        shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    if (text.size() > kShown)
        shown += "...";
    return "\"" + shown + "\"";
}

}  // namespace

SettingsLines::SettingsLines(std::string name, std::string_view bytes) : name_(std::move(name)) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        lines_.emplace_back(bytes.substr(start, end - start));
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

const std::string& SettingsLines::text(std::size_t index) const {
    if (index >= lines_.size()) {
        throw SettingsLineError("\"" + name_ + "\" ends before line " + std::to_string(index + 1) +
                                ".");
    }
    return lines_[index];
}

std::int32_t SettingsLines::number(std::size_t index) const {
    const std::string& line = text(index);
    const char* first = line.data();
    const char* last = line.data() + line.size();
    if (first != last && *first == '+')
        ++first;  // from_chars takes a minus sign only
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (line.empty() || error != std::errc() || end != last) {
        throw SettingsLineError("\"" + name_ + "\" line " + std::to_string(index + 1) + ": " +
                                quotedLine(line) + " is not a whole number.");
    }
    return value;
}

std::filesystem::path SettingsPlace::settingsDirFor(const std::filesystem::path& programDir) {
    const bool installed = programDir.filename() == "bin";
    if (!installed && ::access(programDir.c_str(), W_OK) == 0)
        return programDir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "qazmir";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "qazmir";
}

std::optional<std::string> SettingsPlace::readBytes(const std::string& name) const {
    for (const auto& dir : {workingDir_, settingsDir_}) {
        const std::filesystem::path path = dir / name;
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw SettingsLineError("Cannot open file \"" + path.string() + "\". " +
                                    std::strerror(errno) + ".");
        }
        std::string bytes(kLargestSettingsFile, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }
    return std::nullopt;
}

void SettingsPlace::write(const std::string& name, const std::vector<std::string>& lines) const {
    std::error_code ignored;
    std::filesystem::create_directories(settingsDir_, ignored);
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    writeFileAtomically(
        (settingsDir_ / name).string(),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool readSettings(const SettingsPlace& place, const std::string& name, const char* versionMessage,
                  const std::function<void(const SettingsLines&)>& apply,
                  const std::function<void(const std::string&)>& report) {
    try {
        const std::optional<std::string> bytes = place.readBytes(name);
        if (!bytes)
            return false;
        const SettingsLines lines(name, *bytes);
        if (lines.number(0) > 0) {
            report(versionMessage);
            return false;
        }
        apply(lines);
        return true;
    } catch (const SettingsLineError& e) {
        report(e.what());
        return false;
    }
}

std::vector<std::string> settingsHeader(const WindowGeometry& geometry) {
    return {"0000", std::to_string(geometry.top), std::to_string(geometry.left),
            std::to_string(geometry.width), std::to_string(geometry.height)};
}

std::string settingsText(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos ? std::string(text) : std::string();
}

}  // namespace qz
