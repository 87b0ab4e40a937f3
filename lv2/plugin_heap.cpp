// The plugin's heap: heap.h's allocator for the synthesizer's tables, samples
// and comb lines, which set-up takes once and keeps. In a program they last
// until it ends; a host loads and unloads the plugin as it likes (a scan, a
// session closed), so here every block is kept in a list and freed when the
// shared object is unloaded. Linked into the plugin ahead of the portable
// heap, which it stands in for.
#include <cstdlib>

#include "platform/heap.h"

uint32_t heap_calls;
uint32_t heap_fail_at;

namespace {

constexpr int most_blocks = 64;  // set-up takes nine

struct PluginHeap {
  void* blocks[most_blocks] = {};
  int count = 0;
  ~PluginHeap() {
    for (int i = 0; i < count; ++i) std::free(blocks[i]);
  }
};

PluginHeap plugin_heap;

}  // namespace

void* heap_alloc(uint32_t bytes) {
  heap_calls += 1;
  if (heap_fail_at != 0 && heap_calls == heap_fail_at) return nullptr;
  if (plugin_heap.count == most_blocks) return nullptr;
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block != nullptr) plugin_heap.blocks[plugin_heap.count++] = block;
  return block;
}
