// The process heap: the allocator of the buffers that start-up takes once and
// keeps for the whole run (the sphere's arrays, the wave ring's buffers).
//
// heap_alloc returns a block of the given size, its contents undefined, or
// null when the allocation fails. Nothing is ever freed.
//
// For tests, heap_fail_at = n (n >= 1) makes the n-th call of heap_alloc,
// counted from process start in heap_calls, return null; 0 never fails.
#pragma once

#include <cstdint>

void* heap_alloc(uint32_t bytes);

extern uint32_t heap_calls;
extern uint32_t heap_fail_at;
