// The process heap: the allocator of the buffers that start-up takes once and
// keeps for the whole run (the sphere's arrays, the wave ring's buffers, the
// synthesizer's shared tables), and of the buffers each synthesizer instance
// owns (its comb lines, its mix buffer), which it gives back with heap_free
// when it is released.
//
// heap_alloc returns a block of the given size, its contents undefined, or
// null when the allocation fails. heap_free gives back a block heap_alloc
// returned; null does nothing. Both may be called from any thread.
//
// For tests, heap_fail_at = n (n >= 1) makes the n-th call of heap_alloc,
// counted from process start in heap_calls, return null; 0 never fails.
#pragma once

#include <atomic>
#include <cstdint>

void* heap_alloc(uint32_t bytes);
void heap_free(void* block);

extern std::atomic<uint32_t> heap_calls;
extern std::atomic<uint32_t> heap_fail_at;
