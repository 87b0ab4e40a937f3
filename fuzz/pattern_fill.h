// How the effect targets fill their memory from a fuzzer input: the input's
// pattern from its byte `phase` on, repeated over `count` bytes; a made-up
// pattern when the input has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void fill_from_pattern(uint8_t* bytes, size_t count, const uint8_t* pattern,
                              size_t pattern_size, size_t phase) {
  if (count == 0) return;
  if (pattern_size == 0) {
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 151 + phase);
    return;
  }
  size_t filled = 0;
  for (size_t i = 0; i < pattern_size && filled < count; ++i) bytes[filled++] = pattern[(phase + i) % pattern_size];
  while (filled < count) {
    const size_t copy = filled < count - filled ? filled : count - filled;
    std::memcpy(bytes + filled, bytes, copy);
    filled += copy;
  }
}
