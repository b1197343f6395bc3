// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <utility>

namespace qz {

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The links of /proc lead to open files (a pipe, a terminal, a deleted file), not to paths that
/// could be written beside; /dev/stdout and /dev/fd/N end there.
bool isOpenFileLink(const std::string& link) {
    const std::unique_ptr<char, decltype(&std::free)> folder(
        ::realpath(folderOf(link).c_str(), nullptr), &std::free);
    if (!folder)
        return false;
    const std::string_view real(folder.get());
    return real == "/proc" || real.starts_with("/proc/");
}

/// What one link leads to, a relative target taken from the link's own folder; empty with
/// errno set when it cannot be read.
std::string linkDestination(const std::string& link) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) == target.size()) {
        if (n >= 0)
            errno = ENAMETOOLONG;
        return {};
    }
    target.resize(static_cast<std::size_t>(n));
    return target.front() == '/' ? target : folderOf(link) + "/" + target;
}

/// A short hidden name for a temporary file in `folder`: short, so that it fits wherever the
/// target's own name does, however long that is.
std::string temporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = folder + "/.qz-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

/// Gives the unnamed file `fd` a name of its own in `folder`; empty with errno set on failure.
std::string linkUnnamed(int fd, const std::string& folder) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(folder);
        // Through /proc needs no privilege; without /proc the descriptor itself may do.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

/// Whether O_TMPFILE failed because the file system or the kernel lacks it, not for a reason a
/// named file would share.
bool lacksUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
    std::string target = path;
    for (int links = 0; isLink(target); ++links) {
        if (links == kMaxLinks)
            fail(ELOOP);
        if (isOpenFileLink(target)) {
            // Appending keeps what a shell's ">>" put there before us.
            struct stat st {};
            openDirectly(target, ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode));
            return;
        }
        target = linkDestination(target);
        if (target.empty())
            fail(errno);
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        openDirectly(target, false);
        return;
    }
    openTemporaryBeside(target);
}

OutputFile::OutputFile(StandardOutput) : path_("-"), fd_(STDOUT_FILENO), ownsFd_(false) {}

OutputFile OutputFile::standardOutput() {
    return OutputFile(StandardOutput{});
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      unnamed_(std::exchange(other.unnamed_, false)),
      fd_(std::exchange(other.fd_, -1)),
      ownsFd_(other.ownsFd_) {}

OutputFile::~OutputFile() {
    close();
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

void OutputFile::fail(int error) const {
    if (!ownsFd_)
        throw FileWriteError(std::string("Cannot write to standard output. ") +
                             std::strerror(error) + ".");
    throw FileWriteError("Cannot write file \"" + path_ + "\". " + std::strerror(error) + ".");
}

void OutputFile::openDirectly(const std::string& target, bool append) {
    // Opening a FIFO waits for its reader; a signal ends the wait with EINTR.
    fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd_ < 0)
        fail(errno);
}

void OutputFile::openTemporaryBeside(const std::string& target) {
    // An unnamed file vanishes with the process however it ends (even by SIGKILL); it gets a name
    // only once it is complete. Where the file system cannot make one, a named one must do.
    const std::string folder = folderOf(target);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        unnamed_ = true;
    } else {
        if (!lacksUnnamedFiles(errno))
            fail(errno);
        std::string temporary = folder + "/.qz-XXXXXX";
        fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail(errno);
        temporary_ = std::move(temporary);
    }
    target_ = target;
    // The temporary is made for its owner only: a replaced file keeps its permissions, a new one
    // gets the usual ones.
    struct stat st {};
    ::fchmod(fd_, ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644);
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        fail(EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // EINTR is not retried: only a signal the program catches to stop interrupts a write,
        // and a pipe whose reader has stalled would otherwise hold the program for ever.
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            fail(errno);
        if (n == 0)
            fail(EIO);
        done += static_cast<std::size_t>(n);
    }
}

void OutputFile::close() {
    if (fd_ >= 0 && ownsFd_)
        ::close(fd_);
    fd_ = -1;
}

void OutputFile::commit() {
    if (fd_ < 0)
        fail(EBADF);
    if (temporary_.empty() && !unnamed_) {
        const int fd = std::exchange(fd_, -1);
        if (ownsFd_ && ::close(fd) != 0)
            fail(errno);
        return;
    }
    if (::fsync(fd_) != 0)
        fail(errno);
    if (unnamed_) {
        temporary_ = linkUnnamed(fd_, folderOf(target_));
        if (temporary_.empty())
            fail(errno);
        unnamed_ = false;
    }
    if (::close(std::exchange(fd_, -1)) != 0)
        fail(errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(errno);
    temporary_.clear();
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    OutputFile out(path);
    out.write(bytes);
    out.commit();
}

}  // namespace qz
