// The SDL backend's performance counter: SDL's high-resolution counter.
#include "platform/counter.h"
#include "platform/sdl_internal.h"

int32_t query_performance_frequency(uint64_t* frequency) {
  const uint64_t value = SDL_GetPerformanceFrequency();
  if (value == 0) return 0;
  *frequency = value;
  return 1;
}

int32_t query_performance_counter(uint64_t* count) {
  *count = SDL_GetPerformanceCounter();
  return 1;
}
