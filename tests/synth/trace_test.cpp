#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/trace.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

// Each setter's line, as all four reach a sink.
void run_setters() {
  Oscillator osc{};
  Filter filter{};
  const float hz = 65.40639f;
  const float cutoff = 160.0f;
  const float resonance = 7.0f;
  osc_set_table(&the_synth, &osc, 1);
  osc_set_frequency(&the_synth, &osc, &hz);
  filter_set_cutoff(&the_synth, &filter, &cutoff);
  filter_set_resonance(&the_synth, &filter, &resonance);
}

const char* const setter_lines =
    "setter tab til 1\nsetter freq til 65.406387\nsetter cutoff til 160.000000\nsetter res til 7.000000\n";

std::string read_back(FILE* file) {
  std::rewind(file);
  std::string text;
  int c;
  while ((c = std::fgetc(file)) != EOF) text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace

// Without a sink set, the lines go to standard output through its stream, in
// their place among the program's other output there.
TEST(Trace, DefaultSinkIsStandardOutputInOrder) {
  testing::internal::CaptureStdout();
  std::fputs("before\n", stdout);
  run_setters();
  std::printf("after\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("before\n") + setter_lines + "after\n");
}

TEST(Trace, SinksReceiveEachLineWhole) {
  std::vector<std::string> lines;
  const SynthTraceSink collect = [](const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
  };
  synth_trace_set_sink(&the_synth, collect, &lines);
  run_setters();
  EXPECT_EQ(lines, (std::vector<std::string>{"setter tab til 1\n", "setter freq til 65.406387\n",
                                             "setter cutoff til 160.000000\n", "setter res til 7.000000\n"}));

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  synth_trace_set_sink(&the_synth, synth_trace_to_file, file);
  run_setters();
  EXPECT_EQ(read_back(file), setter_lines);
  std::fclose(file);

  // A null sink drops the lines; nothing reaches standard output either.
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  testing::internal::CaptureStdout();
  run_setters();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
}

// The longest line a setter can print, a frequency at the float maximum, is
// passed on in full.
TEST(Trace, LongestSetterLineIsWhole) {
  TraceCapture trace;
  Oscillator osc{};
  const float hz = -3.4028234663852886e38f;
  osc_set_frequency(&the_synth, &osc, &hz);
  EXPECT_EQ(trace.take(), "setter freq til -340282346638528859811704183484516925440.000000\n");
}
