// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "song/atomic_file.h"

namespace qz {

namespace fs = std::filesystem;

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

std::string unreadableMessage(const fs::path& path, const std::string& cause) {
    return "The settings file \"" + path.string() + "\" cannot be read: " + cause +
           ". It is left as it is.";
}

/// What is in a settings file's place when it is not a regular file.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    if (S_ISSOCK(mode))
        return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    return "it is not a regular file";
}

/// Opens `path` for reading when it is a regular file; otherwise returns -1 and sets `problem` to
/// why it cannot be read, or leaves it empty when there is nothing there. Anything but a regular
/// file is told apart before it is opened, for opening a FIFO waits for a writer and opening a
/// device may act on it.
int openRegularFile(const fs::path& path, std::string& problem) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            problem = unreadableMessage(path, std::strerror(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = unreadableMessage(path, kindOf(st.st_mode));
        return -1;
    }
    // Not blocking, should a FIFO take the file's place in the meantime.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = unreadableMessage(path, std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = unreadableMessage(path, kindOf(st.st_mode));
        ::close(fd);
        return -1;
    }
    return fd;
}

/// A settings file that exists but cannot be read; what() names the file and the cause.
class SettingsUnreadableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The bytes of a settings file, at most its first `kLargestSettingsFile`. Raises
/// `SettingsUnreadableError` when the file exists but cannot be read.
std::string readSettingsBytes(const fs::path& path) {
    std::string problem;
    const int fd = openRegularFile(path, problem);
    if (fd < 0)
        throw SettingsUnreadableError(
            problem.empty() ? unreadableMessage(path, std::strerror(ENOENT)) : problem);
    std::string bytes(kLargestSettingsFile, '\0');
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw SettingsUnreadableError(unreadableMessage(path, std::strerror(error)));
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(size);
    return bytes;
}

/// Why `path` must be left as it is: it exists but cannot be read; none when it is missing or a
/// readable regular file.
std::optional<std::string> unreadableSettingsFile(const fs::path& path) {
    std::string problem;
    const int fd = openRegularFile(path, problem);
    if (fd >= 0)
        ::close(fd);
    if (problem.empty())
        return std::nullopt;
    return problem;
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
    if (lines_[index].size() > kLongestSettingsText) {
        throw SettingsLineError("\"" + name_ + "\" line " + std::to_string(index + 1) +
                                " is longer than " + std::to_string(kLongestSettingsText) +
                                " characters.");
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

fs::path SettingsPlace::settingsDirFor(const fs::path& programDir) {
    const bool installed = programDir.filename() == "bin";
    if (!installed && ::access(programDir.c_str(), W_OK) == 0)
        return programDir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return fs::path(config) / "qazmir";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".config" / "qazmir";
}

std::optional<fs::path> SettingsPlace::find(const std::string& name) const {
    for (const auto& dir : {workingDir_, settingsDir_}) {
        const fs::path path = dir / name;
        struct stat st {};
        // Whatever stands there is the settings file, even one that cannot be read: it is
        // reported, not passed over for another.
        if (::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
            return path;
    }
    return std::nullopt;
}

void SettingsPlace::write(const std::string& name, const std::vector<std::string>& lines) const {
    const fs::path path = target(name);
    std::error_code error;
    fs::create_directories(settingsDir_, error);
    if (error) {
        throw FileWriteError("Cannot write file \"" + path.string() +
                             "\". Cannot make the folder \"" + settingsDir_.string() +
                             "\": " + error.message() + ".");
    }
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    writeFileAtomically(
        path.string(),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

SettingsFile::SettingsFile(const SettingsPlace& place, std::string name, std::string versionMessage)
    : place_(place), name_(std::move(name)), versionMessage_(std::move(versionMessage)) {}

SettingsRead SettingsFile::read(const std::function<void(const SettingsLines&)>& apply,
                                const std::function<void(const std::string&)>& report) {
    const std::optional<fs::path> path = place_.find(name_);
    if (!path)
        return status_ = SettingsRead::Missing;
    readFrom_ = *path;
    try {
        const SettingsLines lines(path->string(), readSettingsBytes(*path));
        if (lines.number(0) > 0) {
            report(versionMessage_);
            return status_ = SettingsRead::Damaged;
        }
        apply(lines);
        return status_ = SettingsRead::Applied;
    } catch (const SettingsUnreadableError& e) {
        // Told now; the same cause is not told again when the file is left alone at the end.
        told_ = e.what();
        report(told_);
        return status_ = SettingsRead::Unreadable;
    } catch (const SettingsLineError& e) {
        report(e.what());
        return status_ = SettingsRead::Damaged;
    }
}

void SettingsFile::markDamaged() {
    if (status_ != SettingsRead::Unreadable)
        status_ = SettingsRead::Damaged;
}

bool SettingsFile::readFromTarget() const {
    if (readFrom_.empty())
        return false;
    const fs::path target = place_.target(name_);
    std::error_code error;
    return readFrom_ == target || fs::equivalent(readFrom_, target, error);
}

void SettingsFile::tellOnce(const std::string& problem,
                            const std::function<void(const std::string&)>& report) {
    if (problem == told_)
        return;
    told_ = problem;
    report(problem);
}

bool SettingsFile::write(const std::vector<std::string>& lines,
                         const std::function<void(const std::string&)>& report) {
    if (const std::optional<std::string> problem = unreadableSettingsFile(place_.target(name_))) {
        tellOnce(*problem, report);
        return false;
    }
    const bool damaged = status_ == SettingsRead::Damaged || status_ == SettingsRead::Unreadable;
    if (damaged && !readFromTarget() && unchanged_ && lines == *unchanged_)
        return false;
    try {
        place_.write(name_, lines);
    } catch (const FileWriteError& e) {
        tellOnce(e.what(), report);
        return false;
    }
    told_.clear();
    return true;
}

std::vector<std::string> settingsHeader(const WindowGeometry& geometry) {
    return {"0000", std::to_string(geometry.top), std::to_string(geometry.left),
            std::to_string(geometry.width), std::to_string(geometry.height)};
}

std::string settingsText(std::string_view text) {
    if (text.size() > kLongestSettingsText || text.find_first_of("\r\n") != std::string_view::npos)
        return {};
    return std::string(text);
}

}  // namespace qz
