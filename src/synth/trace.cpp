#include <cstdarg>
#include <cstdio>

#include "synth/common.h"

void synth_trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
