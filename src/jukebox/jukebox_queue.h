// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The jukebox's queue of songs as the window's list shows it: the entries, which of them are
// selected, which one has the focus, and the editing operations of the window's buttons.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qz {

/// A millisecond clock that wraps like any 32-bit millisecond counter (the timer service's
/// `timeGetTime`).
using MillisecondClock = std::function<std::uint32_t()>;

/// An ordered list of file paths, each kept byte for byte as it was added; equal entries may occur
/// more than once. Entry 0 (the head) is the song the jukebox loads and plays next. Every
/// operation keeps the selection with its entries: removing or moving entries moves their
/// selected state and the focus along.
class JukeboxQueue {
  public:
    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    /// Entry `index` (below `count()`).
    const std::string& entry(std::size_t index) const { return entries_[index].text; }
    /// Every entry in queue order.
    std::vector<std::string> texts() const;

    /// Appends an entry, not selected.
    void append(std::string entry);
    /// Replaces the whole queue (Load List); nothing is selected or focused afterwards.
    void replace(std::vector<std::string> entries);
    /// Removes entry 0 when there is one.
    void removeHead();

    /// The focused entry's index, -1 when none.
    int focused() const { return focused_; }
    /// Focuses entry `index`, or nothing for -1 (or any index outside the queue).
    void setFocused(int index);
    bool isSelected(std::size_t index) const { return entries_[index].selected; }
    void setSelected(std::size_t index, bool selected);
    std::size_t selectedCount() const { return selectedCount_; }
    /// The selected entries' indices, ascending.
    std::vector<std::size_t> selectedIndices() const;

    /// Remove: deletes every selected entry. A focused entry that goes leaves nothing focused.
    void removeSelected();
    /// Up: exchanges the focused entry i with entry i - 1; the moved entry stays focused and is
    /// selected at i - 1. Does nothing unless `canMoveUp`.
    void moveFocusedUp();
    /// Down: exchanges the focused entry i with entry i + 1; the moved entry stays focused and is
    /// selected at i + 1. Does nothing unless `canMoveDown`.
    void moveFocusedDown();
    /// Shuffle: for each position i from 0 up, exchanges entries i and (clock() mod count). The
    /// clock is read anew for every position and is the only source of chance, so positions
    /// handled within one millisecond all exchange with the same entry. Clears the selection.
    void shuffle(const MillisecondClock& clock);
    /// Sort: ascending by the entries' bytes as unsigned values (a prefix before the longer text),
    /// entry 0 included; equal entries keep their order. Clears the selection.
    void sort();

  private:
    struct Entry {
        std::string text;
        bool selected = false;
    };

    void clearSelection();
    void exchangeFocusedWith(std::size_t other);

    // A deque: the head goes after every song, which must not shift a long queue.
    std::deque<Entry> entries_;
    std::size_t selectedCount_ = 0;
    int focused_ = -1;
};

/// What the window's buttons offer for one state of the queue and the player.
struct JukeboxActions {
    bool remove = false;
    bool up = false;
    bool down = false;
    bool shuffle = false;
    bool loadList = false;
    bool start = false;
    bool skip = false;
    // Add, Save List and Close are always offered.
};

/// The state the enabled rules look at. `playing` is the player's view, which stays true while a
/// Play is being set up and while a finished song's end is on its way to the jukebox.
struct JukeboxState {
    std::size_t count = 0;
    int focused = -1;
    std::size_t selectedCount = 0;
    bool playing = false;
};

bool canRemove(const JukeboxState& s);
bool canMoveUp(const JukeboxState& s);
bool canMoveDown(const JukeboxState& s);
bool canShuffle(const JukeboxState& s);
bool canLoadList(const JukeboxState& s);
bool canStart(const JukeboxState& s);
bool canSkip(const JukeboxState& s);
JukeboxActions enabledActions(const JukeboxState& s);

/// The queue's part of the state, with the player's `playing`.
JukeboxState stateOf(const JukeboxQueue& queue, bool playing);

}  // namespace qz
