// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/jukebox_queue.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace qz {

std::vector<std::string> JukeboxQueue::texts() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.text);
    return out;
}

void JukeboxQueue::append(std::string entry) {
    entries_.push_back(Entry{std::move(entry)});
}

// All new entries are unselected, so the count and focus are reset to match.
void JukeboxQueue::replace(std::vector<std::string> entries) {
    entries_.clear();
    for (std::string& e : entries) entries_.push_back(Entry{std::move(e)});
    selectedCount_ = 0;
    focused_ = -1;
}

void JukeboxQueue::removeHead() {
    if (entries_.empty())
        return;
    // selectedCount_ must follow every selected entry that goes.
    if (entries_.front().selected)
        --selectedCount_;
    entries_.pop_front();
    // The focus moves down with its entry. Focus 3 becomes 2, and focus 0, which was the removed
    // head, becomes -1.
    if (focused_ >= 0)
        --focused_;
}

void JukeboxQueue::setFocused(int index) {
    // Out-of-range indices clear the focus. For example, index 5 in a 5-entry queue gives -1.
    focused_ = index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? index : -1;
}

// index must be below count(), since operator[] is unchecked. Returning early when nothing changes
// keeps selectedCount_ exact.
void JukeboxQueue::setSelected(std::size_t index, bool selected) {
    Entry& e = entries_[index];
    if (e.selected == selected)
        return;
    e.selected = selected;
    if (selected) {
        ++selectedCount_;
    } else {
        --selectedCount_;
    }
}

std::vector<std::size_t> JukeboxQueue::selectedIndices() const {
    std::vector<std::size_t> out;
    out.reserve(selectedCount_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].selected)
            out.push_back(i);
    }
    return out;
}

void JukeboxQueue::removeSelected() {
    if (focused_ >= 0) {
        const auto focus = static_cast<std::size_t>(focused_);
        if (entries_[focus].selected) {
            focused_ = -1;
        } else {
            // Only selected entries before the focus shift it. For example, focus 4 with entries 1
            // and 2 selected becomes 2.
            const auto before = std::count_if(entries_.begin(), entries_.begin() + focused_,
                                              [](const Entry& e) { return e.selected; });
            focused_ -= static_cast<int>(before);
        }
    }
    std::erase_if(entries_, [](const Entry& e) { return e.selected; });
    // Every selected entry has been erased, so the count is zero.
    selectedCount_ = 0;
}

void JukeboxQueue::exchangeFocusedWith(std::size_t other) {
    const auto focus = static_cast<std::size_t>(focused_);
    // Swapping whole entries carries each one's selected flag along. Only the destination is then
    // forced selected.
    std::swap(entries_[focus], entries_[other]);
    focused_ = static_cast<int>(other);
    setSelected(other, true);
}

void JukeboxQueue::moveFocusedUp() {
    // Rules are checked with playing false. canMoveUp needs focus 2 or higher, so nothing moves
    // into the head.
    if (!canMoveUp(stateOf(*this, false)))
        return;
    exchangeFocusedWith(static_cast<std::size_t>(focused_) - 1);
}

void JukeboxQueue::moveFocusedDown() {
    if (!canMoveDown(stateOf(*this, false)))
        return;
    exchangeFocusedWith(static_cast<std::size_t>(focused_) + 1);
}

void JukeboxQueue::clearSelection() {
    for (Entry& e : entries_) e.selected = false;
    selectedCount_ = 0;
    focused_ = -1;
}

// Clearing the selection first means only texts need swapping: every flag is already false.
void JukeboxQueue::shuffle(const MillisecondClock& clock) {
    clearSelection();
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The loop runs only when n is at least 1, so the modulo never divides by zero.
        const std::size_t j = static_cast<std::size_t>(clock()) % n;
        std::swap(entries_[i].text, entries_[j].text);
    }
}

void JukeboxQueue::sort() {
    // The sort is stable, so equal paths keep their relative order.
    clearSelection();
    // std::string_view compares through char_traits<char>, which orders bytes as unsigned values.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return std::string_view(a.text) < std::string_view(b.text);
    });
}

bool canRemove(const JukeboxState& s) {
    // While playing, Remove also needs a focused entry other than the head.
    if (s.playing)
        return s.focused > 0 && s.selectedCount > 0;
    return s.selectedCount > 0;
}

// Up and Down never move an entry into or out of position 0: the head is the song in play.
bool canMoveUp(const JukeboxState& s) {
    // For example, count 3 with focus 2 gives true, while focus 1 gives false.
    return s.focused > 1 && static_cast<std::size_t>(s.focused) < s.count;
}

bool canMoveDown(const JukeboxState& s) {
    // Focus 0 is excluded, and the entry below must exist. For example, count 3 with focus 1 gives
    // true, while focus 2 gives false.
    return s.focused > 0 && static_cast<std::size_t>(s.focused) + 1 < s.count;
}

bool canShuffle(const JukeboxState& s) {
    return !s.playing && s.count > 0;
}

bool canLoadList(const JukeboxState& s) {
    return !s.playing;
}

bool canStart(const JukeboxState& s) {
    return !s.playing && s.count > 0;
}

bool canSkip(const JukeboxState& s) {
    // Skip needs an entry after the head to advance to.
    return s.playing && s.count >= 2;
}

JukeboxActions enabledActions(const JukeboxState& s) {
    return JukeboxActions{.remove = canRemove(s),
                          .up = canMoveUp(s),
                          .down = canMoveDown(s),
                          .shuffle = canShuffle(s),
                          .loadList = canLoadList(s),
                          .start = canStart(s),
                          .skip = canSkip(s)};
}

JukeboxState stateOf(const JukeboxQueue& queue, bool playing) {
    return JukeboxState{.count = queue.count(),
                        .focused = queue.focused(),
                        .selectedCount = queue.selectedCount(),
                        .playing = playing};
}

}  // namespace qz
