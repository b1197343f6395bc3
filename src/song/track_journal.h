// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

/// The journal of the edits made to a track: lines of a letter and up to two decimal fields
/// ("M,1234,480"), or a checkpoint ("@,label"), as arrange/track_edits.h lists them. An arrangement
/// writes a line for nearly every note it touches, and more for a note folded by several octaves,
/// so a line in that form is kept as its numbers (12 bytes, no text of its own) and made into text
/// only when asked for; any other line is kept as the text it was given. The lines are held in
/// blocks that are never moved, so a long journal grows without copying itself.
class TrackJournal {
  public:
    /// One line as roll-back reads it: the first character and the decimal fields after the first
    /// and the second comma, where they are whole 32-bit numbers.
    struct Line {
        char letter = 0;
        bool hasIdentity = false;
        bool hasValue = false;
        bool keptAsText = false;  // held as the text it was given (the fields were read from it)
        std::int32_t identity = 0;
        std::int32_t value = 0;
    };

    TrackJournal() = default;
    TrackJournal(const TrackJournal&) = delete;
    TrackJournal& operator=(const TrackJournal&) = delete;

    /// "X,identity" and "X,identity,value".
    void add(char letter, std::int32_t identity);
    void add(char letter, std::int32_t identity, std::int32_t value);
    /// "@,label".
    void addCheckpoint(std::string_view label);
    /// Any line of text, read as roll-back reads it.
    void push_back(std::string_view line);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The last line.
    Line lastLine() const;
    void pop_back();
    void clear();

    /// Line i as text.
    std::string text(std::size_t i) const;
    std::string front() const { return text(0); }
    std::string back() const { return text(size_ - 1); }
    /// Every line as text, oldest first.
    std::vector<std::string> lines() const;

  private:
    void append(const Line& line);
    const Line& at(std::size_t i) const;
    Line& at(std::size_t i) { return const_cast<Line&>(std::as_const(*this).at(i)); }
    void addText(Line parsed, std::string_view line);

    // Block b holds 16 << b lines up to `kLargestBlock` lines, then every block that many: a short
    // journal takes little, and a long one never copies itself as a vector would when it grows.
    std::vector<std::unique_ptr<Line[]>> blocks_;
    std::size_t size_ = 0;
    struct KeptText {
        std::string text;
        std::int32_t value;  // the line's own `value`, whose place holds the index of this entry
    };
    // In the order of the lines kept as text; made with the first, as most tracks have none.
    std::unique_ptr<std::vector<KeptText>> texts_;
};

}  // namespace qz
