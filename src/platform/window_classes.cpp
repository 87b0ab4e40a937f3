/*
 * Keeps window classes in a fixed table, filled from the front and never emptied, and looks them
 * up by name.
 */
#include "platform/window_classes.h"

#include <cstring>

namespace {

constexpr int32_t max_classes = 4;
struct ClassEntry {
  char name[64];
  WindowProc proc;
};
ClassEntry classes[max_classes];
int32_t class_count;

}  // namespace

uint16_t window_class_add(const WindowClass* wc) {
  // The strcpy below relies on this length check: 63 characters plus the terminator just fit.
  if (wc == nullptr || wc->cbSize != window_class_size || wc->lpfnWndProc == nullptr ||
      wc->lpszClassName == nullptr || class_count == max_classes ||
      std::strlen(wc->lpszClassName) >= sizeof classes[0].name) {
    return 0;
  }
  ClassEntry& entry = classes[class_count++];
  std::strcpy(entry.name, wc->lpszClassName);
  entry.proc = wc->lpfnWndProc;
  return static_cast<uint16_t>(0xC000 + class_count);
}

WindowProc window_class_find(const char* class_name) {
  WindowProc proc = nullptr;
  if (class_name == nullptr) return proc;
  for (const ClassEntry& entry : classes) {
    // Unfilled slots have a null proc; without a break, the later of two equal names wins.
    if (entry.proc != nullptr && std::strcmp(entry.name, class_name) == 0) proc = entry.proc;
  }
  return proc;
}
