// The plugin's heap: heap.h's allocator inside the shared object. A host
// loads and unloads the plugin as it likes (a scan, a session closed), so
// every block still held is freed when the shared object is unloaded: the
// synthesizer's shared tables, which set-up makes once and keeps, and
// whatever an instance the host never cleaned up still holds. Each block
// carries a header that links it into the list of blocks held, so that
// heap_free (an instance's cleanup) unlinks it in constant time. Linked into
// the plugin ahead of the portable heap, which it stands in for.
#include <cstdlib>
#include <mutex>

#include "platform/heap.h"

std::atomic<uint32_t> heap_calls;
std::atomic<uint32_t> heap_fail_at;

namespace {

struct alignas(16) HeapBlock {
  HeapBlock* previous;
  HeapBlock* next;
};

struct PluginHeap {
  std::mutex lock;
  HeapBlock* first = nullptr;
  ~PluginHeap() {
    for (HeapBlock* block = first; block != nullptr;) {
      HeapBlock* next = block->next;
      std::free(block);
      block = next;
    }
  }
};

PluginHeap plugin_heap;

}  // namespace

void* heap_alloc(uint32_t bytes) {
  const uint32_t call = heap_calls.fetch_add(1) + 1;
  const uint32_t fail_at = heap_fail_at.load();
  if (fail_at != 0 && call == fail_at) return nullptr;
  auto* block = static_cast<HeapBlock*>(std::malloc(sizeof(HeapBlock) + bytes));
  if (block == nullptr) return nullptr;
  const std::lock_guard<std::mutex> held(plugin_heap.lock);
  block->previous = nullptr;
  block->next = plugin_heap.first;
  if (plugin_heap.first != nullptr) plugin_heap.first->previous = block;
  plugin_heap.first = block;
  return block + 1;
}

void heap_free(void* data) {
  if (data == nullptr) return;
  HeapBlock* block = static_cast<HeapBlock*>(data) - 1;
  {
    const std::lock_guard<std::mutex> held(plugin_heap.lock);
    if (block->previous != nullptr) {
      block->previous->next = block->next;
    } else {
      plugin_heap.first = block->next;
    }
    if (block->next != nullptr) block->next->previous = block->previous;
  }
  std::free(block);
}
