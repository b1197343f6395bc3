// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Storage for the events of a song. Reading a file of a million events would otherwise make a
// million heap blocks and free them one by one; the pool hands out slices of a few large blocks
// and frees them all at once.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "song/events.h"

namespace qz {

/// An event made by an `EventPool`. Its storage belongs to the pool, not to the heap: deleting it
/// (as whoever owns it does with any event) ends its life but leaves the memory to the pool, which
/// frees it with the rest. So ownership stays where it was, and `delete` is right for every event
/// whichever way it was made; only the memory follows the pool.
template <class Event>
class PooledEvent final : public Event {
  public:
    using Event::Event;

    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void* p, std::size_t size) noexcept;
};

/// Bump allocation from blocks that grow up to 256 KiB. Every event made here must have been
/// deleted before the pool releases its blocks (the song clears its tracks first).
class EventPool {
  public:
    EventPool() = default;
    ~EventPool() { release(); }
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    template <class Event, class... Args>
    Event* make(Args&&... args) {
        static_assert(alignof(PooledEvent<Event>) <= kAlignment);
        void* place = allocate(sizeof(PooledEvent<Event>));
        return new (place) PooledEvent<Event>(std::forward<Args>(args)...);
    }

    /// Frees every block; the events made from them must all be gone.
    void release();
    /// Keeps the blocks for new events; the events made from them must all be gone. Reading a song
    /// one track at a time then fills the same memory for every track instead of new memory.
    void reuse();
    /// Bytes of the blocks held.
    std::size_t capacity() const { return capacity_; }

  private:
    // Events hold nothing wider than a pointer; a coarser step would round a 40-byte note up.
    static constexpr std::size_t kAlignment = alignof(void*);
    static constexpr std::size_t kFirstBlock = std::size_t{16} << 10;
    static constexpr std::size_t kLargestBlock = std::size_t{256} << 10;

    void* allocate(std::size_t size) {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (static_cast<std::size_t>(end_ - next_) < size)
            addBlock(size);
        void* place = next_;
        next_ += size;
        return place;
    }
    void addBlock(std::size_t atLeast);

    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t blocksInUse_ = 0;  // the blocks after these are free, kept by `reuse`
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    std::size_t capacity_ = 0;
};

/// The meta event class of a meta type (a plain `metaEvent` for types without one), made in the
/// pool.
metaEvent* newMetaEvent(EventPool& pool, std::int32_t tick, std::uint8_t metaType);

/// Marks the storage of a deleted pooled event as unusable for AddressSanitizer, so that a use
/// after delete is still caught although the memory is not freed; does nothing in other builds.
void poisonDeletedEvent(void* p, std::size_t size) noexcept;

template <class Event>
void PooledEvent<Event>::operator delete(void* p, std::size_t size) noexcept {
    poisonDeletedEvent(p, size);
}

}  // namespace qz
