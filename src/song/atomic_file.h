// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace qz {

/// A file could not be written; what() names the file and the reason.
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A file being written, so that a failure or an interruption never leaves half a file in place
/// of a good one and never replaces what the path names with something of another kind:
/// - a plain file, or nothing yet: the bytes go to a new unnamed temporary file beside it, which
///   `commit` links under a short hidden name and renames over it, so that not even a killed
///   process leaves a temporary behind (where the file system has no unnamed files, a temporary
///   file of that short hidden name is written instead);
/// - a symbolic link: the same, beside the file the link leads to; the link stays;
/// - a FIFO, a device or any other file that is not plain, and an open file reached through
///   /proc (where /dev/stdout and /dev/fd/N lead): written directly, in place;
/// - standard output (`standardOutput`): written directly.
/// Whatever was not committed is removed when the object goes. Raises FileWriteError, naming
/// the path as given.
class OutputFile {
  public:
    explicit OutputFile(const std::string& path);
    /// The process's standard output (file descriptor 1), which stays open.
    static OutputFile standardOutput();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    void write(std::span<const std::uint8_t> bytes);
    /// Makes the written bytes the file's content: a temporary file is flushed to the disk and
    /// renamed over its target. Nothing can be written afterwards.
    void commit();

  private:
    struct StandardOutput {};
    explicit OutputFile(StandardOutput);
    [[noreturn]] void fail(int error) const;
    void openDirectly(const std::string& target, bool append);
    void openTemporaryBeside(const std::string& target);
    void close();

    std::string path_;       // as the caller named it
    std::string target_;     // the file a temporary file replaces
    std::string temporary_;  // the named temporary file; empty when unnamed or written directly
    bool unnamed_ = false;   // written to an unnamed temporary file
    int fd_ = -1;
    bool ownsFd_ = true;
};

/// Writes the bytes to `path` as `OutputFile` does: a plain file is replaced atomically, a link
/// is written through, a FIFO or device directly. Raises FileWriteError.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qz
