#pragma once

// Counts every allocation through the global operator new, so a benchmark can report how many
// a painted frame costs. Include this header in exactly one source file of a benchmark program:
// it replaces the program's global operator new and delete.

#include <atomic>
#include <cstdlib>
#include <new>

namespace tovio::bench {

inline std::atomic<long long> allocations{0};

}  // namespace tovio::bench

void* operator new(std::size_t size) {
    tovio::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
