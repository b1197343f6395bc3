// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qz::test {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qz-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder's path, ending in "/".
    std::string path() const { return path_.string() + "/"; }
    /// Creates the file (and the folders on its way) with the given contents; returns its path.
    std::string file(const std::string& relative, const std::string& contents = "") const {
        const std::filesystem::path p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }
    /// Creates the folder (and those on its way); returns its path without a trailing "/".
    std::string folder(const std::string& relative) const {
        const std::filesystem::path p = path_ / relative;
        std::filesystem::create_directories(p);
        return p.string();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace qz::test
