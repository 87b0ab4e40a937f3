// The high-resolution performance counter.
//
// query_performance_frequency stores the counter's ticks per second and
// query_performance_counter its current reading; each returns non-zero on
// success and 0 when the counter cannot be read (the value is then left
// alone).
#pragma once

#include <cstdint>

int32_t query_performance_frequency(uint64_t* frequency);
int32_t query_performance_counter(uint64_t* count);
