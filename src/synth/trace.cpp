#include "synth/trace.h"

#include <cstdarg>
#include <cstdio>

namespace {

SynthTraceSink trace_sink = synth_trace_to_stdout;
void* trace_context;

}  // namespace

void synth_trace(const char* format, ...) {
  if (trace_sink == nullptr) return;
  char text[synth_trace_max_bytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  trace_sink(text, trace_context);
}

void synth_trace_set_sink(SynthTraceSink sink, void* context) {
  trace_sink = sink;
  trace_context = context;
}

void synth_trace_get_sink(SynthTraceSink* sink, void** context) {
  *sink = trace_sink;
  *context = trace_context;
}

void synth_trace_to_stdout(const char* text, void*) { std::fputs(text, stdout); }

void synth_trace_to_file(const char* text, void* context) {
  if (context != nullptr) std::fputs(text, static_cast<FILE*>(context));
}
