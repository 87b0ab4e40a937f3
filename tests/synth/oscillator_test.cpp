/*
 * Checks the oscillator of the global the_synth: pitch to phase step, table choice, note gating of
 * the two envelopes, and rendering. The fixture links the envelopes and installs recognisable
 * wavetables; each case then sets record fields directly, calls a setter or osc_render, and reads
 * the record back. Pitch and table setters also emit a trace line, which cases either capture or
 * mute by clearing the sink and restoring stdout afterwards. Phase is a 30-bit number with the
 * table index above 16 fraction bits, and render counts are floats, two per stereo frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

// Tables filled by the test: entry i of table t holds (t + 1) * 1000000 + i,
// so every read shows which table and which entry it came from.
float test_tables[3][wavetable_length];

// Entry values stay below 2^24, so a float holds each one exactly and EXPECT_EQ can tell
// neighbouring entries apart.
class OscillatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t = 0; t < 3; ++t) {
      for (int i = 0; i < wavetable_length; ++i) test_tables[t][i] = static_cast<float>((t + 1) * 1000000 + i);
      wavetables[t] = test_tables[t];
    }
    the_synth.voice_osc.envelope = &the_synth.amp_envelope;
    the_synth.voice_filter.envelope = &the_synth.filter_envelope;
  }

  // Identifies the selected table by address, not contents. A null or foreign pointer gives -1,
  // which matches no expected table.
  static int table_of(const Oscillator& osc) {
    for (int t = 0; t < 3; ++t) {
      if (osc.table == test_tables[t]) return t;
    }
    return -1;
  }
};

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

// The step is factor * hz * 65536, cut toward zero: 440 Hz gives about 0.3715193 * 440 * 65536 =
// 10713070. Cutting toward zero makes a negative pitch the exact mirror of the positive one.
TEST_F(OscillatorTest, StepFactorAndPhaseSteps) {
  EXPECT_EQ(float_bits(osc_step_factor), 0x3EBE37C6u);
  struct Case {
    float hz;
    int32_t step;
    const char* trace;
  } cases[] = {
      {65.40639f, 1592507, "setter freq til 65.406387\n"},
      {440.0f, 10713070, "setter freq til 440.000000\n"},
      {-440.0f, -10713070, "setter freq til -440.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    TraceCapture trace;
    osc_set_frequency(&the_synth, &the_synth.voice_osc, &c.hz);
    EXPECT_EQ(trace.take(), c.trace);
    EXPECT_EQ(the_synth.voice_osc.phase_step, c.step);
  }
}

// Numbers 0 and 2 pick their own tables and the other tested numbers fall back to table 1. The
// number is a signed byte, so 255 arrives, and is traced, as -1.
TEST_F(OscillatorTest, TableNumbers) {
  struct Case {
    int8_t number;
    int table;
    const char* trace;
  } cases[] = {
      {0, 0, "setter tab til 0\n"},  {1, 1, "setter tab til 1\n"},
      {2, 2, "setter tab til 2\n"},  {3, 1, "setter tab til 3\n"},
      {static_cast<int8_t>(255), 1, "setter tab til -1\n"},
      {static_cast<int8_t>(0x80), 1, "setter tab til -128\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Cleared so that a table left by the previous case cannot pass for this one's result.
    the_synth.voice_osc.table = nullptr;
    TraceCapture trace;
    osc_set_table(&the_synth, &the_synth.voice_osc, c.number);
    EXPECT_EQ(trace.take(), c.trace);
    EXPECT_EQ(table_of(the_synth.voice_osc), c.table);
  }
}

TEST_F(OscillatorTest, NoteOnAndOffGateBothEnvelopes) {
  // Stage lengths are whole ticks, time * 44100 cut down. The extra half tick keeps float rounding
  // from turning 10 into 9.
  the_synth.amp_envelope.attack_time = 10.5f / 44100;
  the_synth.amp_envelope.release_time = 20.5f / 44100;
  the_synth.amp_envelope.peak_level = 1.0f;
  the_synth.filter_envelope.attack_time = 0.0f;
  the_synth.filter_envelope.decay_time = 0.0f;
  the_synth.filter_envelope.sustain_level = 1.0f;
  the_synth.filter_envelope.peak_level = 500.0f;
  the_synth.filter_envelope.release_time = 30.5f / 44100;
  // Start from a finished release, so the note-on has to change both fields to pass.
  the_synth.amp_envelope.finished = 1;
  the_synth.amp_envelope.stage = 3;
  the_synth.voice_osc.phase = 12345;

  const float on = 440.0f;
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  osc_set_frequency(&the_synth, &the_synth.voice_osc, &on);
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  EXPECT_EQ(the_synth.amp_envelope.stage, 0);
  EXPECT_EQ(the_synth.amp_envelope.finished, 0);
  EXPECT_EQ(the_synth.amp_envelope.steps_left, 10);
  EXPECT_EQ(the_synth.filter_envelope.stage, 2);  // zero attack and decay: straight to sustain
  EXPECT_EQ(the_synth.filter_envelope.value, 500.0f);
  EXPECT_EQ(the_synth.voice_osc.phase, 12345u);  // a note-on does not reset the phase

  // A level below the peak shows that release starts from the current value instead of jumping.
  the_synth.amp_envelope.value = 0.5f;
  const float off = 0.0f;
  TraceCapture trace;
  osc_set_frequency(&the_synth, &the_synth.voice_osc, &off);
  EXPECT_EQ(trace.take(), "setter freq til 0.000000\n");
  EXPECT_EQ(the_synth.amp_envelope.stage, 3);
  EXPECT_EQ(the_synth.amp_envelope.steps_left, 20);
  EXPECT_EQ(the_synth.amp_envelope.value, 0.5f);
  EXPECT_EQ(the_synth.filter_envelope.stage, 3);
  EXPECT_EQ(the_synth.filter_envelope.steps_left, 30);
  EXPECT_EQ(the_synth.voice_osc.phase_step, 10713070);  // pitch held through the release
}

TEST_F(OscillatorTest, RenderReadsTableAndTicksEnvelopeEvery16Frames) {
  // An envelope rising by 1 each tick: the amplitude is the tick number.
  the_synth.amp_envelope.attack_time = 1000.5f / 44100;
  // 1000 ticks to a peak of 1000 make the rise exactly 1 per tick.
  the_synth.amp_envelope.peak_level = 1000.0f;
  the_synth.amp_envelope.stage = 0;
  env_enter_stage(&the_synth.amp_envelope);
  the_synth.voice_osc.table = test_tables[1];
  the_synth.voice_osc.phase_step = 3 << 16;  // three entries per frame
  // Starting four entries before the end makes the index wrap early: 16380, 16383, then 2.
  the_synth.voice_osc.phase = (wavetable_length - 4u) << 16;

  // A non-zero background shows that rendering adds to the buffer and does not overwrite it.
  std::vector<StereoFrame> buffer(40, StereoFrame{0.5f, -0.5f});
  osc_render(&the_synth.voice_osc, buffer.data(), 80);
  uint32_t index = wavetable_length - 4;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const float amplitude = static_cast<float>(i / 16 + 1);
    const float x = test_tables[1][index] * amplitude;
    EXPECT_EQ(buffer[i].left, 0.5f + x);
    EXPECT_EQ(buffer[i].right, -0.5f + x);
    index = (index + 3) % wavetable_length;  // the 30-bit phase wraps the index
  }
  // Ticks fall on frames 0, 16 and 32, hence amplitude 3. The next is due on frame 48, 8 frames
  // after the 40 rendered.
  EXPECT_EQ(the_synth.voice_osc.amplitude, 3.0f);
  EXPECT_EQ(the_synth.voice_osc.control_countdown, 8);
  EXPECT_EQ(the_synth.voice_osc.phase, index << 16);

  // The control grid runs on across calls: 8 more frames, then a tick.
  std::vector<StereoFrame> more(9, StereoFrame{0.0f, 0.0f});
  osc_render(&the_synth.voice_osc, more.data(), 18);
  EXPECT_EQ(the_synth.voice_osc.amplitude, 4.0f);
  // Frame 7 is the last before the tick and still uses amplitude 3; frame 8 ticks first and reads
  // with 4.
  EXPECT_EQ(more[7].left, test_tables[1][(index + 21) % wavetable_length] * 3.0f);
  EXPECT_EQ(more[8].left, test_tables[1][(index + 24) % wavetable_length] * 4.0f);
}

// Starting at entry 1, the reads go 1, 0, 16383 and the phase ends at 16382. The phase must stay
// below 2^30, or the index would run past the table.
TEST_F(OscillatorTest, NegativeStepReadsBackwardsWithin30Bits) {
  the_synth.amp_envelope.stage = 2;
  the_synth.amp_envelope.peak_level = 1.0f;
  the_synth.amp_envelope.sustain_level = 1.0f;
  env_enter_stage(&the_synth.amp_envelope);
  the_synth.voice_osc.table = test_tables[0];
  the_synth.voice_osc.phase = 1u << 16;
  the_synth.voice_osc.phase_step = -(1 << 16);
  StereoFrame buffer[3] = {};
  osc_render(&the_synth.voice_osc, buffer, 6);
  EXPECT_EQ(buffer[0].left, test_tables[0][1]);
  EXPECT_EQ(buffer[1].left, test_tables[0][0]);
  EXPECT_EQ(buffer[2].left, test_tables[0][wavetable_length - 1]);
  EXPECT_EQ(the_synth.voice_osc.phase, static_cast<uint32_t>(wavetable_length - 2) << 16);
  EXPECT_LT(the_synth.voice_osc.phase, 1u << 30);
}

// A count of 5 floats still fills 3 whole frames, while zero and negative counts write nothing.
// Table 2 holds 3000000 or more in each entry, so a non-zero sample means a written frame.
TEST_F(OscillatorTest, OddCountWritesRoundedUpFrame) {
  the_synth.amp_envelope.stage = 2;
  the_synth.amp_envelope.peak_level = 1.0f;
  the_synth.amp_envelope.sustain_level = 1.0f;
  env_enter_stage(&the_synth.amp_envelope);
  the_synth.voice_osc.table = test_tables[2];
  struct Case {
    int32_t count;
    int frames;
  } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {5, 3}, {6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    StereoFrame buffer[5] = {};
    osc_render(&the_synth.voice_osc, buffer, c.count);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(buffer[i].left != 0.0f, i < c.frames) << i;
      EXPECT_EQ(buffer[i].right != 0.0f, i < c.frames) << i;
    }
  }
}

// Without a table the samples stay zero, yet phase and envelope keep time: 20 frames contain ticks
// at 0 and 16, taking steps_left from 10 to 8.
TEST_F(OscillatorTest, SilentUntilTableSelected) {
  the_synth.amp_envelope.attack_time = 10.5f / 44100;
  the_synth.amp_envelope.peak_level = 1.0f;
  env_enter_stage(&the_synth.amp_envelope);
  the_synth.voice_osc.phase_step = 1 << 16;
  StereoFrame buffer[20] = {};
  osc_render(&the_synth.voice_osc, buffer, 40);
  for (const StereoFrame& f : buffer) {
    EXPECT_EQ(f.left, 0.0f);
    EXPECT_EQ(f.right, 0.0f);
  }
  EXPECT_EQ(the_synth.voice_osc.phase, 20u << 16);
  EXPECT_EQ(the_synth.amp_envelope.steps_left, 8);  // two control ticks taken
}

// A plain TEST skips the fixture's SetUp, so this needs the_synth and wavetables still zeroed when
// it starts.
TEST(OscillatorUnlinked, ZeroedRecordsStaySilentAndSafe) {
  // Nothing set up: no tables and no envelope links; the step is set, but
  // nothing sounds.
  const float hz = 440.0f;
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  osc_set_frequency(&the_synth, &the_synth.voice_osc, &hz);
  osc_set_table(&the_synth, &the_synth.voice_osc, 1);
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  EXPECT_EQ(the_synth.voice_osc.phase_step, trunc_to_int32(static_cast<double>(osc_step_factor) * 440.0 * 65536.0));
  StereoFrame buffer[4] = {};
  osc_render(&the_synth.voice_osc, buffer, 8);
  for (const StereoFrame& f : buffer) EXPECT_EQ(f.left, 0.0f);
}
