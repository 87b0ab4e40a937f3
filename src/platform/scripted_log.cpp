// The scripted backend's call gate: the call log, failure injection and the
// hook.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/call_gate.h"
#include "platform/scripted.h"

namespace {

// Each backend call goes through platform_call, which counts it by name, writes one text line to a
// fixed log, runs the test's hook and then looks for an injected failure. The tables are fixed
// arrays shared by the functions below. Clearing the log leaves the counts and injections as they
// are.
constexpr int32_t line_bytes = 256;
char log_lines[scripted_log_capacity][line_bytes];
int32_t log_size;

struct CallCount {
  const char* name;
  uint32_t count;
};
constexpr int32_t max_call_names = 64;
CallCount call_counts[max_call_names];

struct Injection {
  const char* name;
  uint32_t occurrence;
};
constexpr int32_t max_injections = 16;
Injection injections[max_injections];
int32_t injection_count;

// Entries fill from the front and are never removed, so the first null name ends the list. The
// name pointer is kept, not copied, and must stay valid.
CallCount* count_of(const char* name) {
  for (CallCount& c : call_counts) {
    if (c.name == nullptr) {
      c.name = name;
      return &c;
    }
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  std::fprintf(stderr, "scripted backend: too many call names\n");
  std::abort();
}

}  // namespace

uint32_t scripted_log_dropped;
void (*scripted_hook)(const char* call);

int32_t scripted_log_size() { return log_size; }

const char* scripted_log_line(int32_t index) {
  if (index < 0 || index >= log_size) return "";
  return log_lines[index];
}

void scripted_log_clear() {
  log_size = 0;
  scripted_log_dropped = 0;
}

// Occurrences count from 1, and 0 fails every call of that name: with 3, only the third call
// fails.
void scripted_fail(const char* call, uint32_t occurrence) {
  if (injection_count == max_injections) {
    std::fprintf(stderr, "scripted backend: too many injected failures\n");
    std::abort();
  }
  injections[injection_count++] = Injection{call, occurrence};
}

uint32_t scripted_calls(const char* call) {
  for (const CallCount& c : call_counts) {
    if (c.name == nullptr) break;
    if (std::strcmp(c.name, call) == 0) return c.count;
  }
  return 0;
}

bool platform_call(const char* name, const char* format, ...) {
  CallCount* counter = count_of(name);
  counter->count += 1;
  if (log_size < scripted_log_capacity) {
    char* line = log_lines[log_size++];
    int32_t used = std::snprintf(line, line_bytes, "%s(", name);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, static_cast<size_t>(line_bytes - used), format, args);
    va_end(args);
    const size_t length = std::strlen(line);
    // Text cut off at 255 characters has no room for the closing parenthesis and stays without it.
    if (length + 1 < static_cast<size_t>(line_bytes)) {
      line[length] = ')';
      line[length + 1] = '\0';
    }
  } else {
    scripted_log_dropped += 1;
  }
  // The hook runs before the injections are searched, so a failure it adds can still hit this very
  // call.
  if (scripted_hook != nullptr) scripted_hook(name);
  for (int32_t i = 0; i < injection_count; ++i) {
    const Injection& inj = injections[i];
    if (std::strcmp(inj.name, name) != 0) continue;
    if (inj.occurrence == 0 || inj.occurrence == counter->count) return true;
  }
  return false;
}

void scripted_set_name(const void* object, const char* name) { platform_set_name(object, name); }
