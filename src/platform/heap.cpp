#include "platform/heap.h"

#include <cstdlib>

std::atomic<uint32_t> heap_calls;
std::atomic<uint32_t> heap_fail_at;

void* heap_alloc(uint32_t bytes) {
  const uint32_t call = heap_calls.fetch_add(1) + 1;
  const uint32_t fail_at = heap_fail_at.load();
  if (fail_at != 0 && call == fail_at) return nullptr;
  // malloc(0) may return null; a zero-size request is still a success.
  return std::malloc(bytes != 0 ? bytes : 1);
}

void heap_free(void* block) { std::free(block); }
