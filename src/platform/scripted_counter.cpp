// The scripted backend's performance counter: a value the test sets, which
// advances by a fixed step at each reading.
#include <cstdio>
#include <cstdlib>

#include "platform/call_gate.h"
#include "platform/counter.h"
#include "platform/scripted.h"

namespace {

uint64_t counter_reads;

}  // namespace

uint64_t scripted_counter;
uint64_t scripted_counter_advance;
uint64_t scripted_counter_frequency = 1000000;
uint64_t scripted_counter_read_limit = 1000000;

int32_t query_performance_frequency(uint64_t* frequency) {
  if (platform_call("query_performance_frequency", "%s", "")) return 0;
  *frequency = scripted_counter_frequency;
  return 1;
}

int32_t query_performance_counter(uint64_t* count) {
  counter_reads += 1;
  if (counter_reads > scripted_counter_read_limit) {
    std::fprintf(stderr, "scripted backend: the counter was read %ju times; the loop never ends\n",
                 static_cast<uintmax_t>(counter_reads));
    std::abort();
  }
  if (platform_call("query_performance_counter", "%s", "")) return 0;
  *count = scripted_counter;
  scripted_counter += scripted_counter_advance;
  return 1;
}
