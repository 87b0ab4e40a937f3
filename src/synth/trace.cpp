/*
 * Formats a trace line on the stack and hands it to the instance's sink, together with the context
 * stored beside it.
 */
#include "synth/trace.h"

#include <cstdarg>
#include <cstdio>

#include "synth/synth.h"

void synth_trace(Synth* synth, const char* format, ...) {
  if (synth->trace == nullptr) return;
  char text[synth_trace_max_bytes];
  va_list args;
  va_start(args, format);
  // At most 255 characters and the terminator fit. The text lives only until synth_trace returns,
  // so a sink that keeps it must copy it.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  synth->trace(text, synth->trace_context);
}

void synth_trace_set_sink(Synth* synth, SynthTraceSink sink, void* context) {
  synth->trace = sink;
  synth->trace_context = context;
}

void synth_trace_get_sink(const Synth* synth, SynthTraceSink* sink, void** context) {
  *sink = synth->trace;
  *context = synth->trace_context;
}

void synth_trace_to_stdout(const char* text, void*) { std::fputs(text, stdout); }

void synth_trace_to_file(const char* text, void* context) {
  // With a null context the line is dropped.
  if (context != nullptr) std::fputs(text, static_cast<FILE*>(context));
}
