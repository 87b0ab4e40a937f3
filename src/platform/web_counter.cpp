// The web backend's performance counter: the page's high-resolution clock
// (performance.now, milliseconds with a fraction since the page opened),
// counted in whole microseconds. It never goes back and never fails.
#include <emscripten.h>

#include "platform/counter.h"

namespace {

constexpr uint64_t ticks_per_second = 1000000;

}  // namespace

int32_t query_performance_frequency(uint64_t* frequency) {
  *frequency = ticks_per_second;
  return 1;
}

int32_t query_performance_counter(uint64_t* count) {
  const double milliseconds = emscripten_get_now();
  *count = static_cast<uint64_t>(milliseconds * 1000.0);
  return 1;
}
