// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts heap bytes in use and their peak in a benchmark program, so that memory per event can be
// reported beside speed. Include in exactly one source file of the program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qz::bench {

struct AllocationCounter {
    std::atomic<std::size_t> inUse{0};
    std::atomic<std::size_t> peak{0};

    void resetPeak() { peak = inUse.load(); }
};

inline AllocationCounter& allocations() {
    static AllocationCounter counter;
    return counter;
}

}  // namespace qz::bench

// Each block carries its size in a header so that delete can subtract it.
inline void* countedAllocate(std::size_t n) {
    auto& c = qz::bench::allocations();
    auto* block = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
    if (block == nullptr) throw std::bad_alloc();
    *block = n;
    const std::size_t now = c.inUse.fetch_add(n) + n;
    std::size_t seen = c.peak.load();
    while (now > seen && !c.peak.compare_exchange_weak(seen, now)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

inline void countedFree(void* p) noexcept {
    if (p == nullptr) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    qz::bench::allocations().inUse.fetch_sub(*block);
    std::free(block);
}

void* operator new(std::size_t n) { return countedAllocate(n); }
void* operator new[](std::size_t n) { return countedAllocate(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
