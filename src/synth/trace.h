// The setters' trace lines ("setter freq til %f\n" and its siblings): each
// synthesizer (synth.h) has one sink that receives every line it writes,
// formatted in full.
//
// A new synthesizer (synth.h) starts with synth_trace_to_stdout,
// which writes each line to standard output through the stdout stream, so
// the lines keep their place among the program's other output.
// synth_trace_set_sink(synth, sink, context) replaces it: each later line is
// passed to sink with context; a null sink drops the lines unformatted.
// synth_trace_to_file is a ready-made sink that writes to the FILE* given as
// its context (stderr, say).
//
// A line is formatted into a buffer of synth_trace_max_bytes; the setters'
// lines are far shorter, and anything longer is cut to fit.
#pragma once

#include <cstdint>

struct Synth;

using SynthTraceSink = void (*)(const char* text, void* context);

constexpr int32_t synth_trace_max_bytes = 256;

void synth_trace(Synth* synth, const char* format, ...) __attribute__((format(printf, 2, 3)));

void synth_trace_set_sink(Synth* synth, SynthTraceSink sink, void* context);
void synth_trace_get_sink(const Synth* synth, SynthTraceSink* sink, void** context);

void synth_trace_to_stdout(const char* text, void* context);  // context unused
void synth_trace_to_file(const char* text, void* context);    // context: a FILE*
