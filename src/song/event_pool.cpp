// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/event_pool.h"

#include <algorithm>

#include "song/populate_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QZ_POISON(p, n) __asan_poison_memory_region((p), (n))
#define QZ_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QZ_POISON(p, n) __asan_poison_memory_region((p), (n))
#define QZ_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#endif
#endif
#ifndef QZ_POISON
// Without AddressSanitizer the marks vanish, still evaluating both arguments once.
#define QZ_POISON(p, n) ((void)(p), (void)(n))
#define QZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qz {

metaEvent* newMetaEvent(EventPool& pool, std::int32_t tick, std::uint8_t metaType) {
    return makeMetaEventOfType(tick, metaType,
                               [&pool]<class Type>(Type, auto... args) -> metaEvent* {
                                   return pool.make<typename Type::type>(args...);
                               });
}

void poisonDeletedEvent(void* p, std::size_t size) noexcept {
    QZ_POISON(p, size);
}

void EventPool::addBlock(std::size_t atLeast) {
    // Blocks kept by reuse are taken in order; one too small for atLeast is skipped and stays
    // unused until the next reuse.
    while (blocksInUse_ < blocks_.size()) {
        const Block& kept = blocks_[blocksInUse_++];
        if (kept.size >= atLeast) {
            next_ = kept.bytes.get();
            end_ = next_ + kept.size;
            return;
        }
    }
    // Each block doubles the last, so a small song takes little and a large one few blocks.
    const std::size_t previous = blocks_.empty() ? kFirstBlock / 2 : blocks_.back().size;
    const std::size_t size = std::max(std::min(previous * 2, kLargestBlock), atLeast);
    blocks_.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
    populatePages(blocks_.back().bytes.get(), size);
    // Any kept blocks were all skipped, so marking every block in use sends the next addBlock
    // straight to a new one.
    blocksInUse_ = blocks_.size();
    next_ = blocks_.back().bytes.get();
    end_ = next_ + size;
    capacity_ += size;
}

void EventPool::reuse() {
    // Deleted events left their slots poisoned; new events placed there would otherwise be
    // reported as uses after delete.
    for (Block& b : blocks_) QZ_UNPOISON(b.bytes.get(), b.size);
    blocksInUse_ = 0;
    next_ = nullptr;
    end_ = nullptr;
}

void EventPool::release() {
    // Unpoisoned first, so the heap gets the memory back in a usable state.
    reuse();
    blocks_.clear();
    capacity_ = 0;
}

}  // namespace qz
