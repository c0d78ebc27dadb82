// AllocationCounter.h - counts the heap allocations of the calling thread,
// so tests and benchmarks can show that a hot path allocates nothing.
//
// It replaces the global operator new and delete: include it from exactly
// one source file of a program.
#pragma once

#include <cstdlib>
#include <new>

namespace ztest {
inline thread_local long Allocations = 0;  // allocations made by this thread
}  // namespace ztest

// All three out of line, so the compiler never sees malloc() and free()
// (or this operator new and a sized delete) meet at a call site and warn of
// a mismatch that is not one.
[[gnu::noinline]] void* operator new(std::size_t Size) {
    ++ztest::Allocations;
    if (void* P = std::malloc(Size == 0 ? 1 : Size))
        return P;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, std::size_t) noexcept { std::free(P); }
