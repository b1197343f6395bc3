// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

/// Text built by appending, as the event descriptions and the command-line listings build theirs.
/// An append is checked only against the capacity and copies its characters, nothing else, so a
/// listing of a million events costs little beyond its characters.
class TextBuffer {
  public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void append(std::string_view s) {
        if (s.empty())
            return;
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    void append(char c) {
        *room(1) = c;
        ++size_;
    }
    /// Space for n more characters at the end: write up to n there, then `commit` how many.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n)
            grow(n);
        return data_.get() + size_;
    }
    void commit(std::size_t n) { size_ += n; }

    std::string_view view() const { return {data_.get(), size_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

  private:
    void grow(std::size_t n) {
        std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
        while (capacity - size_ < n) capacity *= 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace qz
