#include "platform/heap.h"

#include <cstdlib>

uint32_t heap_calls;
uint32_t heap_fail_at;

void* heap_alloc(uint32_t bytes) {
  heap_calls += 1;
  if (heap_fail_at != 0 && heap_calls == heap_fail_at) return nullptr;
  // malloc(0) may return null; a zero-size request is still a success.
  return std::malloc(bytes != 0 ? bytes : 1);
}
