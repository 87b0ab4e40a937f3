/*
 * Maps object addresses to log names in a small fixed table that both functions scan from the
 * front; slots fill in order and are not emptied.
 */
#include "platform/call_gate.h"

namespace {

struct ObjectName {
  const void* object;
  const char* name;
};
constexpr int32_t max_names = 16;
ObjectName object_names[max_names];

}  // namespace

const char* platform_name(const void* object) {
  if (object == nullptr) return "null";
  for (const ObjectName& n : object_names) {
    if (n.object == object) return n.name;
  }
  return "unknown";
}

void platform_set_name(const void* object, const char* name) {
  for (ObjectName& n : object_names) {
    if (n.object == nullptr || n.object == object) {
      n.object = object;
      // Keeps the pointer, not a copy, so the string must outlive its use in the log.
      n.name = name;
      return;
    }
  }
}
