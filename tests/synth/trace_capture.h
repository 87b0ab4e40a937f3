// For the synthesizer's tests: TraceCapture collects the setters' trace lines
// in a string for as long as it lives, and then puts the default sink
// (standard output) back.
#pragma once

#include <string>

#include "synth/trace.h"
#include "the_synth.h"

class TraceCapture {
 public:
  TraceCapture() { synth_trace_set_sink(&the_synth, &TraceCapture::append, &text_); }
  ~TraceCapture() { synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The lines collected since the last take.
  std::string take() {
    std::string text;
    text.swap(text_);
    return text;
  }

 private:
  static void append(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }
  std::string text_;
};
