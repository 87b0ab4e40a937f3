/*
 * Checks the filter's arithmetic, its modes, its control ticks and its recovery after the states
 * have run away. FilterTest works on a filter and an envelope of its own, while FilterRunaway uses
 * the global synthesizer, because recovery also concerns its oscillator and reverb; the last test
 * renders a whole song through a separate one. Setters write trace lines to the synthesizer's
 * sink, so tests silence it around them and then put standard output back. Buffers hold
 * interleaved stereo frames, and filter_process counts single values, two to a frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "song/song_read.h"
#include "song_test_support.h"

#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

// A named object, since the setters take the address of their value.
constexpr float cutoff_hz = 1000.0f;

// A filter at 1000 Hz with resonance 7 and a zeroed envelope, as the voice
// filter stands after set-up and the song's first settings.
class FilterTest : public ::testing::Test {
 protected:
  // Tests also call this themselves between runs, so it has to reset everything a run changes: the
  // filter's states, its countdown and the envelope.
  void SetUp() override {
    filter = Filter{};
    envelope = Envelope{};
    filter.envelope = &envelope;
    const float resonance = 7.0f;
    synth_trace_set_sink(&the_synth, nullptr, nullptr);
    filter_set_cutoff(&the_synth, &filter, &cutoff_hz);
    filter_set_resonance(&the_synth, &filter, &resonance);
    synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  }

  // Filters a copy and returns it, leaving the input free for a second run or a correlation. The
  // count passed is twice the number of frames.
  std::vector<StereoFrame> run(const std::vector<float>& left, float right = 0.0f) {
    std::vector<StereoFrame> buffer(left.size());
    for (size_t i = 0; i < left.size(); ++i) buffer[i] = StereoFrame{left[i], right};
    filter_process(&filter, buffer.data(), static_cast<int32_t>(2 * buffer.size()));
    return buffer;
  }

  static std::vector<float> sine(float hz, int frames) {
    std::vector<float> v(frames);
    for (int i = 0; i < frames; ++i) v[i] = static_cast<float>(std::sin(two_pi * hz * i / sample_rate));
    return v;
  }

  Filter filter;
  Envelope envelope;
};

}  // namespace

TEST_F(FilterTest, SettersTraceAndStore) {
  Filter f{};
  const float cutoff = 160.0f;
  const float resonance = 7.0f;
  TraceCapture trace;
  filter_set_cutoff(&the_synth, &f, &cutoff);
  filter_set_resonance(&the_synth, &f, &resonance);
  filter_set_mode(&f, -1);
  // Only two lines appear, because setting the mode traces nothing.
  EXPECT_EQ(trace.take(), "setter cutoff til 160.000000\nsetter res til 7.000000\n");
  EXPECT_EQ(f.cutoff, 160.0f);
  // The cutoff setter also stores the coefficient at once: 160 * 2 pi / 44100 is about 0.0228.
  EXPECT_EQ(f.coefficient, static_cast<float>(160.0 * two_pi / 44100));
  EXPECT_EQ(f.resonance, 7.0f);
  EXPECT_EQ(f.mode, -1);
}

TEST_F(FilterTest, ConstantInputSettles) {
  struct Case {
    int32_t mode;
    // With a constant input the states stop moving only when high and band are both 0, and then
    // low equals the input. So mode 0 settles at 1 and the other two at 0.
    float settles_at;
  } cases[] = {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    filter.mode = c.mode;
    std::vector<StereoFrame> out = run(std::vector<float>(44100, 1.0f));
    EXPECT_NEAR(out.back().left, c.settles_at, 1e-4);
  }
}

TEST_F(FilterTest, SineAtCutoffPassesWithGainNearResonance) {
  const std::vector<float> input = sine(cutoff_hz, 44100);
  double peak[3] = {};
  double correlation[3] = {};
  for (int32_t mode = 0; mode < 3; ++mode) {
    SetUp();
    filter.mode = mode;
    std::vector<StereoFrame> out = run(input);
    // The first half second is left out, so that the swing from rest does not count in the peak or
    // the correlation.
    for (size_t i = 22050; i < out.size(); ++i) {
      peak[mode] = std::fmax(peak[mode], std::fabs(out[i].left));
      correlation[mode] += out[i].left * input[i];
    }
  }
  for (int32_t mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_NEAR(peak[mode], 7.0, 0.7);
  }
  // The band state is stored negated: in phase with the input, inverted.
  EXPECT_LT(correlation[2], -0.9 * 7.0 * 22050 / 2);
}

TEST_F(FilterTest, OtherModesGiveLowPass) {
  const std::vector<float> input = sine(700.0f, 2000);
  std::vector<StereoFrame> expected;
  for (int32_t mode : {0, 3, -1, 127}) {
    SCOPED_TRACE(mode);
    SetUp();
    filter_set_mode(&filter, static_cast<int8_t>(mode));
    std::vector<StereoFrame> out = run(input);
    // Mode 0 comes first and becomes the reference; 3, -1 and 127 must then match it exactly.
    if (expected.empty()) {
      expected = out;
      continue;
    }
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].left, expected[i].left) << i;
  }
}

TEST_F(FilterTest, RightChannelIsDiscarded) {
  const std::vector<float> input = sine(300.0f, 500);
  std::vector<StereoFrame> a = run(input, 0.0f);
  SetUp();
  std::vector<StereoFrame> b = run(input, 12345.0f);
  // The outputs agree although the right inputs were 0 and 12345: the left result is written to
  // both channels.
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].left, a[i].right) << i;
    ASSERT_EQ(a[i].left, b[i].left) << i;
    ASSERT_EQ(b[i].left, b[i].right) << i;
  }
}

TEST_F(FilterTest, EnvelopeJoinsCoefficientOnControlTicks) {
  envelope.peak_level = 500.0f;
  envelope.sustain_level = 1.0f;
  envelope.stage = 2;
  // Entering sustain makes the envelope a constant 500 * 1, so the cutoff after a tick is known
  // exactly: 500 + 1000 Hz.
  env_enter_stage(&envelope);
  const double with_sweep = static_cast<float>((500.0 + 1000.0) * two_pi / 44100);
  run(std::vector<float>(1, 0.0f));
  EXPECT_EQ(filter.coefficient, static_cast<float>(with_sweep));
  // A tick falls on the frame that finds the countdown at 0. It restarts the count at 16, and the
  // same frame takes one off.
  EXPECT_EQ(filter.control_countdown, 15);

  const float new_cutoff = 2000.0f;
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  filter_set_cutoff(&the_synth, &filter, &new_cutoff);
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  const float base_only = static_cast<float>(2000.0 * two_pi / 44100);
  // The setter writes the coefficient without the envelope's share, which comes back only with the
  // next tick.
  EXPECT_EQ(filter.coefficient, base_only);
  // Uses up the 15 frames left, so the single frame after these is the one that ticks.
  run(std::vector<float>(15, 0.0f));
  EXPECT_EQ(filter.coefficient, base_only);  // no tick yet
  run(std::vector<float>(1, 0.0f));
  EXPECT_EQ(filter.coefficient, static_cast<float>((500.0 + 2000.0) * two_pi / 44100));
}

TEST_F(FilterTest, OddCountProcessesRoundedUpFrame) {
  StereoFrame buffer[4] = {{1, 9}, {1, 9}, {1, 9}, {1, 9}};
  // Five values round up to three frames, so the fourth must stay as it was and the countdown ends
  // at 16 - 3 = 13.
  filter_process(&filter, buffer, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(buffer[i].left, buffer[i].right) << i;
  EXPECT_EQ(buffer[3].left, 1.0f);
  EXPECT_EQ(buffer[3].right, 9.0f);
  EXPECT_EQ(filter.control_countdown, 13);
}

TEST_F(FilterTest, ExactArithmeticOfFirstFrames) {
  // Three frames of the recurrence worked by hand in double precision.
  std::vector<StereoFrame> out = run({1.0f, 0.5f, -0.25f});
  // The order inside a frame matters: band uses the high of the frame before, low uses the new
  // band, and high uses both new values. With c about 0.1425, frame one gives band 0, low 0 and
  // high 1; frame two gives band -0.1425 and low 0.0203. Input therefore reaches the low output
  // one frame late. Each state is rounded to float once per step, which the exact comparison
  // depends on.
  const float c = static_cast<float>(1000.0 * two_pi / 44100);
  float band = 0, low = 0, high = 0;
  const float input[3] = {1.0f, 0.5f, -0.25f};
  for (int i = 0; i < 3; ++i) {
    band = static_cast<float>(static_cast<double>(band) - static_cast<double>(c) * high);
    low = static_cast<float>(static_cast<double>(low) - static_cast<double>(band) * c);
    high = static_cast<float>(static_cast<double>(band) / 7.0 - static_cast<double>(low) + input[i]);
    EXPECT_EQ(out[i].left, low) << i;
  }
  EXPECT_EQ(filter.band, band);
  EXPECT_EQ(filter.high, high);
}

TEST(FilterUnset, ZeroResonancePassesInputAndKeepsStates) {
  Filter f{};
  // Written directly instead of through the setter, so the coefficient stays 0 until a control
  // tick computes it.
  f.cutoff = 1000.0f;
  StereoFrame buffer[20];
  for (int i = 0; i < 20; ++i) buffer[i] = StereoFrame{static_cast<float>(i), -1.0f};
  // With a resonance of 0 the recurrence would divide by zero, so the left input passes unchanged
  // to both channels. Forty values are 20 frames: ticks fall on the first and the seventeenth,
  // leaving 32 - 20 = 12 on the countdown.
  filter_process(&f, buffer, 40);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(buffer[i].left, static_cast<float>(i));
    EXPECT_EQ(buffer[i].right, static_cast<float>(i));
  }
  EXPECT_EQ(f.band, 0.0f);
  EXPECT_EQ(f.low, 0.0f);
  EXPECT_EQ(f.high, 0.0f);
  // The control grid still ran, at the base cutoff since there is no envelope.
  EXPECT_EQ(f.control_countdown, 12);
  EXPECT_EQ(f.coefficient, static_cast<float>(1000.0 * two_pi / 44100));
}

TEST(FilterUnset, WithoutEnvelopeRunsAtBaseCutoff) {
  Filter f{};
  const float cutoff = 440.0f;
  const float resonance = 1.0f;
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  filter_set_cutoff(&the_synth, &f, &cutoff);
  filter_set_resonance(&the_synth, &f, &resonance);
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  // A tenth of a second is enough for the low pass to settle within 0.001 of the constant input.
  std::vector<StereoFrame> buffer(4410, StereoFrame{1.0f, 1.0f});
  filter_process(&f, buffer.data(), static_cast<int32_t>(2 * buffer.size()));
  EXPECT_EQ(f.coefficient, static_cast<float>(440.0 * two_pi / 44100));
  EXPECT_NEAR(buffer.back().left, 1.0f, 1e-3);
}

namespace {

// A state driven past the stable range: each kind of value no stable filter
// holds, in each of the three states.
struct RunawayState {
  const char* what;
  float band;
  float low;
  float high;
};

// Each row puts the bad value in one state only, so any single one must be enough. 2e30 is finite
// yet already counts as run away, whereas 1e30 is still taken as ordinary further down.
const RunawayState runaway_states[] = {
    {"NaN band", std::nanf(""), 0.0f, 0.0f},
    {"infinite low", 0.0f, INFINITY, 0.0f},
    {"minus infinite high", 0.0f, 0.0f, -INFINITY},
    {"huge band", 2e30f, 5.0f, -7.0f},
    {"huge negative high", 1.0f, 2.0f, -3e38f},
};

// The three ways a setting or a note reaches the voice filter.
enum class Touch { cutoff, resonance, note };

// The value means a cutoff or a note in Hz, or a resonance, depending on the way chosen; as a
// note, 0 is a note-off.
void touch(Touch how, float value) {
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  if (how == Touch::cutoff) filter_set_cutoff(&the_synth, &the_synth.voice_filter, &value);
  if (how == Touch::resonance) filter_set_resonance(&the_synth, &the_synth.voice_filter, &value);
  if (how == Touch::note) osc_set_frequency(&the_synth, &the_synth.voice_osc, &value);
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
}

class FilterRunaway : public ::testing::Test {
 protected:
  void SetUp() override {
    the_synth.voice_filter = Filter{};
    reverb_init(&the_synth);
    // The tests index into the comb lines, so a failed allocation has to stop them here.
    for (const float* line : the_synth.reverb.comb_line) ASSERT_NE(line, nullptr);
  }
  // Pairs with the reverb_init of each SetUp, so the global keeps no lines from one test to the
  // next.
  void TearDown() override { reverb_release(&the_synth); }
  static void set_states(float band, float low, float high) {
    the_synth.voice_filter.band = band;
    the_synth.voice_filter.low = low;
    the_synth.voice_filter.high = high;
  }
  static void expect_states(float band, float low, float high) {
    EXPECT_EQ(the_synth.voice_filter.band, band);
    EXPECT_EQ(the_synth.voice_filter.low, low);
    EXPECT_EQ(the_synth.voice_filter.high, high);
  }
};

}  // namespace

TEST_F(FilterRunaway, ACutoffAResonanceOrANoteStartsARunAwayFilterFromRest) {
  for (const RunawayState& state : runaway_states) {
    for (const Touch how : {Touch::cutoff, Touch::resonance, Touch::note}) {
      SCOPED_TRACE(state.what);
      SCOPED_TRACE(static_cast<int>(how));
      set_states(state.band, state.low, state.high);
      EXPECT_TRUE(filter_has_run_away(&the_synth.voice_filter));
      touch(how, 440.0f);
      expect_states(0.0f, 0.0f, 0.0f);
    }
  }
}

// Whatever a stable filter can hold is kept, and a note-off touches nothing.
TEST_F(FilterRunaway, OrdinaryStatesAndNoteOffsKeepTheState) {
  for (const Touch how : {Touch::cutoff, Touch::resonance, Touch::note}) {
    // Magnitudes of exactly 1e30 are still inside the limit.
    set_states(-32768.0f, 1e30f, -1e30f);
    EXPECT_FALSE(filter_has_run_away(&the_synth.voice_filter));
    touch(how, 440.0f);
    expect_states(-32768.0f, 1e30f, -1e30f);
  }
  // A note of frequency 0 starts nothing, so even a NaN stays where it is.
  set_states(std::nanf(""), 0.0f, 0.0f);
  touch(Touch::note, 0.0f);
  // NaN is unequal to itself, so expect_states could not check this.
  EXPECT_TRUE(std::isnan(the_synth.voice_filter.band));
}

// The reverb the run-away filter fed holds the same sound, and is silenced
// with it; a tail any sound gives stays, and so does the reverb of a filter
// that has not run away.
TEST_F(FilterRunaway, TheReverbItFilledIsSilencedWithIt) {
  the_synth.reverb.comb_line[1][17] = INFINITY;
  the_synth.reverb.comb_memory[3] = 1234.0f;
  // The filter is ordinary here, so the infinity planted in the reverb must survive the setting.
  set_states(0.0f, 0.0f, 5.0f);
  touch(Touch::resonance, 7.0f);
  EXPECT_EQ(the_synth.reverb.comb_line[1][17], INFINITY);

  set_states(std::nanf(""), std::nanf(""), std::nanf(""));
  touch(Touch::resonance, 7.0f);
  // Every line and every memory is cleared, including the finite 1234 planted above, not just the
  // infinite entry.
  for (int32_t k = 0; k < comb_count; ++k) {
    for (int32_t i = 0; i < comb_line_length; ++i) ASSERT_EQ(the_synth.reverb.comb_line[k][i], 0.0f) << k << " " << i;
    EXPECT_EQ(the_synth.reverb.comb_memory[k], 0.0f);
  }

  // The filter has run away this time but the reverb holds only an ordinary value, so the filter
  // is reset and the tail is kept.
  the_synth.reverb.comb_line[0][3] = 25000.0f;
  set_states(INFINITY, 0.0f, 0.0f);
  touch(Touch::cutoff, 300.0f);
  expect_states(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(the_synth.reverb.comb_line[0][3], 25000.0f);
}

// The song runs away in its first step and sounds again from its second,
// where the resonance comes back: the filter and the reverb start from rest.
TEST(FilterRunawaySong, TheSoundComesBackWithTheNextSetting) {
  SongFile song;
  ASSERT_TRUE(song_read_bytes(&song, reinterpret_cast<const uint8_t*>(runaway_song_text),
                              std::strlen(runaway_song_text), "runaway.txt"))
      << song_file_error;
  // A synthesizer of its own leaves the global one's state alone, and its silenced sink need not
  // be put back.
  Synth synth{};
  synth_trace_set_sink(&synth, nullptr, nullptr);
  synth_setup_without_raw_dump(&synth);
  sequencer_use_song_file(&synth.sequencer, &song);
  // Five blocks of 1400 frames make the 7000 frames of a row at the default tempo.
  const int32_t row_blocks = 5;  // blocks of 5600 bytes, 1400 frames, in a row
  std::vector<int16_t> block(2800);
  int64_t first_step = 0;
  int64_t second_step = 0;
  // Two steps of 16 rows each; the full-scale values are counted separately for each step.
  for (int32_t b = 0; b < 32 * row_blocks; ++b) {
    render_audio_block(&synth, block.data(), 5600);
    (b < 16 * row_blocks ? first_step : second_step) += full_scale_values(block.data(), block.size());
  }
  // The first step has 16 * 5 * 2800 = 224000 values, and more than nine tenths of them, 201600,
  // must be at full scale.
  EXPECT_GT(first_step, 16 * row_blocks * 2800 * 9 / 10);
  // Not one value may be at full scale once the second step begins, so the recovery has to take
  // effect from its first block.
  EXPECT_EQ(second_step, 0);
  EXPECT_FALSE(filter_has_run_away(&synth.voice_filter));
  synth_release(&synth);
}
