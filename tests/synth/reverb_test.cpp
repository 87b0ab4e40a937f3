/*
 * Checks the reverb, the 16-bit clipper and the whole voice chain on the global the_synth. Reverb
 * cases call reverb_init, set the dry and wet levels, send in an impulse and compare echoes with
 * values worked out from the damping constants. The heap counters show when comb lines are
 * requested and let a chosen request fail. The process cases build a sounding voice and one drum
 * slot, then run synth_process over blocks and look at the buffer and at the state left behind.
 * Buffers are processed in place, and counts are floats, two per frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/process.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/trace.h"
#include "the_synth.h"

namespace {

// Puts one non-zero frame before silence and returns the processed buffer. The reverb's state
// carries over, so a second call continues on top of the tail left by the first. frames must be at
// least 1, since buffer[0] is written unconditionally.
std::vector<StereoFrame> impulse_response(int frames, StereoFrame first) {
  std::vector<StereoFrame> buffer(frames, StereoFrame{0.0f, 0.0f});
  buffer[0] = first;
  reverb_process(&the_synth, buffer.data(), static_cast<int32_t>(2 * buffer.size()));
  return buffer;
}

// A value as the figures are quoted: eight decimal places.
std::string fixed8(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8f", static_cast<double>(value));
  return text;
}

}  // namespace

// The two damping factors add up to 1, so the damping filter passes a steady level unchanged.
// Longer combs get smaller gains so that the combs fade at the same rate: ln(gain) / (delay + 1)
// is about -0.0000285 per frame for both the shortest and the longest.
TEST(Reverb, InitDerivesConstantsAndZeroedLines) {
  reverb_init(&the_synth);
  EXPECT_EQ(the_synth.reverb.damping, 0.56558007f);
  EXPECT_EQ(the_synth.reverb.damping_complement, 0.43441993f);
  const int32_t delays[comb_count] = {2332, 2861, 3571, 4407};
  const float gains[comb_count] = {0.93571901f, 0.92174524f, 0.90328258f, 0.88202691f};
  for (int32_t k = 0; k < comb_count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(the_synth.reverb.comb_delay[k], delays[k]);
    EXPECT_EQ(the_synth.reverb.comb_gain[k], gains[k]);
    ASSERT_NE(the_synth.reverb.comb_line[k], nullptr);
    for (int32_t i = 0; i < comb_line_length; ++i) ASSERT_EQ(the_synth.reverb.comb_line[k][i], 0.0f);
    EXPECT_EQ(the_synth.reverb.comb_position[k], 0);
    EXPECT_EQ(the_synth.reverb.comb_memory[k], 0.0f);
  }
}

// A comb loop is one frame longer than its delay, so comb 0, with delay 2332, first answers on
// frame 2333. The 2400 frames stop before comb 1 answers at 2862, which leaves comb 0 alone in the
// output.
TEST(Reverb, ImpulseGivesFirstOutputsOfCombZero) {
  reverb_init(&the_synth);
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 1.0f;
  std::vector<StereoFrame> out = impulse_response(2400, StereoFrame{1.0f, 0.0f});
  for (int i = 0; i < 2333; ++i) ASSERT_EQ(out[i].left, 0.0f) << i;
  // The input is scaled by 0.2512 and then by the damping complement: 0.43441993 * 0.2512 =
  // 0.10912628. The comb gain is not in it yet, as the sound has not been round the loop. The
  // product is taken in double and rounded once, because the comparison is exact.
  const float first = static_cast<float>(the_synth.reverb.damping_complement * static_cast<double>(0.2512f));
  EXPECT_EQ(out[2333].left, first);
  EXPECT_EQ(fixed8(out[2333].left), "0.10912628");
  // With the input silent again, the damping filter's memory shrinks by the damping factor each
  // frame: 0.10912628 * 0.56558007 = 0.06171965.
  EXPECT_EQ(out[2334].left, static_cast<float>(the_synth.reverb.damping * static_cast<double>(first)));
  EXPECT_EQ(fixed8(out[2334].left), "0.06171965");
  for (const StereoFrame& f : out) ASSERT_EQ(f.left, f.right);  // mono wet sum
}

TEST(Reverb, EachCombAnswersAfterItsLoop) {
  reverb_init(&the_synth);
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 1.0f;
  const float first = static_cast<float>(the_synth.reverb.damping_complement * static_cast<double>(0.2512f));
  const float second = static_cast<float>(the_synth.reverb.damping * static_cast<double>(first));
  // Delay plus one, the number of frames after which each position is back at 0.
  const int32_t loops[comb_count] = {2333, 2862, 3572, 4408};
  std::vector<StereoFrame> buffer(4408, StereoFrame{0.0f, 0.0f});
  buffer[0].left = 1.0f;
  // One frame takes in the impulse. The later calls start at done, where the buffer is still
  // untouched zeros, so no earlier output is fed back in as input. They run 2332, 529, 710 and 836
  // frames.
  reverb_process(&the_synth, buffer.data(), 2);
  int32_t done = 1;
  for (int32_t k = 0; k < comb_count; ++k) {
    SCOPED_TRACE(k);
    // Run up to the frame on which comb k reads its first echo.
    reverb_process(&the_synth, buffer.data() + done, 2 * (loops[k] - done));
    done = loops[k];
    // Exactly one loop has passed, so the line still holds its first pass. Entries 0 and 1 already
    // contain the damped impulse, which shows that damping is applied on the way into the line;
    // one frame more would overwrite entry 0.
    EXPECT_EQ(the_synth.reverb.comb_position[k], 0);
    EXPECT_EQ(the_synth.reverb.comb_line[k][0], first);
    EXPECT_EQ(the_synth.reverb.comb_line[k][1], second);
  }
}

// 5000 frames outlast the longest loop of 4408, so a comb fed from the right channel would have
// been heard by then.
TEST(Reverb, RightChannelDoesNotFeedTheCombs) {
  reverb_init(&the_synth);
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 1.0f;
  std::vector<StereoFrame> out = impulse_response(5000, StereoFrame{0.0f, 1.0f});
  for (const StereoFrame& f : out) {
    ASSERT_EQ(f.left, 0.0f);
    ASSERT_EQ(f.right, 0.0f);
  }
}

TEST(Reverb, DryLevelScalesEachChannel) {
  reverb_init(&the_synth);
  the_synth.dry_level = 0.6f;
  the_synth.wet_level = 0.0f;
  StereoFrame buffer[2] = {{100.0f, -50.0f}, {1.0f, 3.0f}};
  reverb_process(&the_synth, buffer, 4);
  // The expected value is multiplied in double and rounded to float once; a pure float product
  // could differ in the last bit and fail the exact comparison.
  EXPECT_EQ(buffer[0].left, static_cast<float>(0.6f * 100.0));
  EXPECT_EQ(buffer[0].right, static_cast<float>(0.6f * -50.0));
  EXPECT_EQ(buffer[1].right, static_cast<float>(0.6f * 3.0));
}

// A comb line that cannot be had leaves the reverb dry. The lines taken
// before it are kept, and a later init asks only for the missing ones.
TEST(Reverb, FailedLineAllocationPassesDrySignal) {
  for (int32_t failing : {0, 3}) {
    SCOPED_TRACE(failing);
    const uint32_t calls = heap_calls;
    // heap_fail_at is the number of the request to refuse, counted on the same scale as
    // heap_calls. With 7 calls made and failing at 3, request 11 fails. Setting it to 0 afterwards
    // lets requests through again.
    heap_fail_at = calls + static_cast<uint32_t>(failing) + 1;
    reverb_init(&the_synth);
    heap_fail_at = 0;
    EXPECT_EQ(heap_calls, calls + static_cast<uint32_t>(failing) + 1);  // no request after the failed one
    for (int32_t k = 0; k < comb_count; ++k) EXPECT_EQ(the_synth.reverb.comb_line[k] == nullptr, k >= failing) << k;
    // The delays are set even when the lines are missing.
    EXPECT_EQ(the_synth.reverb.comb_delay[3], 4407);
    the_synth.dry_level = 0.5f;
    the_synth.wet_level = 1.0f;
    // Past frame 0 the output must be zero for longer than the longest loop. With wet at 1, this
    // shows that even the three lines obtained in case 3 are not used.
    std::vector<StereoFrame> out = impulse_response(5000, StereoFrame{2.0f, 4.0f});
    EXPECT_EQ(out[0].left, 1.0f);
    EXPECT_EQ(out[0].right, 2.0f);
    for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i].left, 0.0f) << i;
  }
  // The second failure kept lines 0 to 2; the next init takes line 3 only.
  float* kept[comb_count];
  for (int32_t k = 0; k < comb_count; ++k) kept[k] = the_synth.reverb.comb_line[k];
  const uint32_t calls = heap_calls;
  reverb_init(&the_synth);
  EXPECT_EQ(heap_calls, calls + 1);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(the_synth.reverb.comb_line[k], kept[k]) << k;
  EXPECT_NE(the_synth.reverb.comb_line[3], nullptr);
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 1.0f;
  EXPECT_EQ(fixed8(impulse_response(2334, StereoFrame{1.0f, 0.0f})[2333].left), "0.10912628");
}

// Cleared, the reverb answers an impulse exactly as it did fresh from its
// init, with the same lines and no allocation.
TEST(Reverb, ClearSilencesTheTailWithoutAllocating) {
  reverb_init(&the_synth);
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 1.0f;
  // 9000 frames cover two rounds of the longest comb (2 * 4408 = 8816), so the comparison includes
  // feedback and not just first echoes.
  const std::vector<StereoFrame> fresh = impulse_response(9000, StereoFrame{1.0f, 0.0f});
  // Leaves the positions in the middle of their lines and new sound in the combs. After 10234
  // frames comb 0 stands at 10234 - 4 * 2333 = 902, so the clear has to reset positions as well as
  // samples.
  impulse_response(1234, StereoFrame{-3.0f, 0.0f});
  float* lines[comb_count];
  for (int32_t k = 0; k < comb_count; ++k) lines[k] = the_synth.reverb.comb_line[k];
  const uint32_t calls = heap_calls;
  reverb_clear(&the_synth);
  EXPECT_EQ(heap_calls, calls);
  for (int32_t k = 0; k < comb_count; ++k) {
    EXPECT_EQ(the_synth.reverb.comb_line[k], lines[k]) << k;
    EXPECT_EQ(the_synth.reverb.comb_position[k], 0) << k;
    EXPECT_EQ(the_synth.reverb.comb_memory[k], 0.0f) << k;
  }
  const std::vector<StereoFrame> again = impulse_response(9000, StereoFrame{1.0f, 0.0f});
  for (size_t i = 0; i < fresh.size(); ++i) {
    ASSERT_EQ(again[i].left, fresh[i].left) << i;
    ASSERT_EQ(again[i].right, fresh[i].right) << i;
  }
}

// Repeating the init does not reset anything that sounds: the damped impulse written to entry 0 of
// each line is still there. Silencing the tail takes reverb_clear.
TEST(Reverb, SecondInitKeepsLinesAndTail) {
  reverb_init(&the_synth);
  float* lines[comb_count];
  for (int32_t k = 0; k < comb_count; ++k) lines[k] = the_synth.reverb.comb_line[k];
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 1.0f;
  impulse_response(10, StereoFrame{1.0f, 0.0f});
  reverb_init(&the_synth);
  for (int32_t k = 0; k < comb_count; ++k) {
    EXPECT_EQ(the_synth.reverb.comb_line[k], lines[k]);
    EXPECT_EQ(fixed8(the_synth.reverb.comb_line[k][0]), "0.10912628");
  }
}

// Fractions inside the range pass unrounded, and half a step beyond a limit is pulled back to it.
// NaN comes out as -32768, a definite number, which matters because converting a NaN to an integer
// is undefined in C++.
TEST(Clip, LimitsToSixteenBitRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in, out;
  } cases[] = {
      {40000.0f, 32767.0f},   {-40000.0f, -32768.0f}, {32767.0f, 32767.0f},    {-32768.0f, -32768.0f},
      {32767.5f, 32767.0f},   {-32768.5f, -32768.0f}, {nan, -32768.0f},        {inf, 32767.0f},
      {-inf, -32768.0f},      {0.0f, 0.0f},           {-12.75f, -12.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    float v = c.in;
    clip_to_16bit(&v, 1);
    EXPECT_EQ(v, c.out);
  }
}

// Here the count is single floats, not frames, and is not rounded up: 3 must leave the fourth
// value alone. Zero and negative counts touch nothing.
TEST(Clip, OddCountClipsExactlyThatMany) {
  float values[4] = {50000.0f, 50000.0f, 50000.0f, 50000.0f};
  clip_to_16bit(values, 3);
  EXPECT_EQ(values[2], 32767.0f);
  EXPECT_EQ(values[3], 50000.0f);
  clip_to_16bit(values + 3, 0);
  clip_to_16bit(values + 3, -1);
  EXPECT_EQ(values[3], 50000.0f);
}

namespace {

float chain_tables[3][wavetable_length];
float chain_drum[1000];

// The voice chain as the song sets it up: saw voice through a resonant
// low-pass, the reverb, dry/wet levels, and one drum slot.
class SynthProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t = 0; t < 3; ++t) {
      for (int i = 0; i < wavetable_length; ++i) {
        // A rising saw from -32767 at entry 0 to 32767 at entry 16383. The three tables are
        // identical, so the table number does not affect the sound here.
        chain_tables[t][i] = static_cast<float>((2.0 * i / 16383 - 1) * 32767);
      }
      wavetables[t] = chain_tables[t];
    }
    // A ramp from 0 to 4900 that repeats every 50 samples.
    for (int i = 0; i < 1000; ++i) chain_drum[i] = static_cast<float>(i % 50) * 100.0f;
    drum_samples[0] = chain_drum;
    the_synth.sampler.length[0] = 1000;
    // -1 marks an idle slot, the same value a slot returns to when its drum has run out.
    for (int32_t s = 0; s < sampler_slots; ++s) the_synth.sampler.position[s] = -1;
    the_synth.voice_osc.envelope = &the_synth.amp_envelope;
    the_synth.voice_filter.envelope = &the_synth.filter_envelope;
    reverb_init(&the_synth);
    the_synth.amp_envelope.peak_level = 0.2f;
    the_synth.amp_envelope.sustain_level = 0.4f;
    // Envelopes tick once per 16 frames but count time * 44100 ticks, so dividing by 16 gives real
    // seconds: 0.5 / 16 * 44100 is 1378 ticks, or 22048 frames, about half a second.
    the_synth.amp_envelope.decay_time = 0.5f / 16;
    the_synth.amp_envelope.release_time = 0.3f / 16;
    const float cutoff = 160.0f;
    const float resonance = 7.0f;
    const float hz = 65.40639f;
    synth_trace_set_sink(&the_synth, nullptr, nullptr);
    osc_set_table(&the_synth, &the_synth.voice_osc, 1);
    filter_set_cutoff(&the_synth, &the_synth.voice_filter, &cutoff);
    filter_set_resonance(&the_synth, &the_synth.voice_filter, &resonance);
    // This starts the note, so it comes after the envelope links and times: the note-on reaches
    // the envelopes through the links and works out stage lengths from the times.
    osc_set_frequency(&the_synth, &the_synth.voice_osc, &hz);
    synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  }
};

}  // namespace

// Voice, drum and wet sum are the same on both sides, so the channels must match exactly. The
// block of 1400 frames is longer than the 1000-sample drum, which therefore ends inside it and
// frees its slot.
TEST_F(SynthProcessTest, VoiceAndDrumSoundWithEqualChannels) {
  the_synth.dry_level = 0.6f;
  the_synth.wet_level = 0.4f;
  sampler_trigger(&the_synth.sampler, 0);
  std::vector<StereoFrame> buffer(1400, StereoFrame{0.0f, 0.0f});
  synth_process(&the_synth, buffer.data(), 2800);
  double energy = 0.0;
  for (const StereoFrame& f : buffer) {
    ASSERT_EQ(f.left, f.right);
    ASSERT_LE(f.left, 32767.0f);
    ASSERT_GE(f.left, -32768.0f);
    energy += f.left * f.left;
  }
  EXPECT_GT(energy, 0.0);
  EXPECT_NE(the_synth.voice_osc.phase, 0u);
  EXPECT_EQ(the_synth.sampler.position[0], -1);
}

// Four blocks make 5600 frames, more than the longest comb loop, so a leaking echo would have time
// to appear.
TEST_F(SynthProcessTest, BothLevelsZeroGiveSilence) {
  the_synth.dry_level = 0.0f;
  the_synth.wet_level = 0.0f;
  sampler_trigger(&the_synth.sampler, 0);
  for (int block = 0; block < 4; ++block) {
    std::vector<StereoFrame> buffer(1400, StereoFrame{0.0f, 0.0f});
    synth_process(&the_synth, buffer.data(), 2800);
    for (const StereoFrame& f : buffer) {
      ASSERT_EQ(f.left, 0.0f);
      ASSERT_EQ(f.right, 0.0f);
    }
  }
}

TEST_F(SynthProcessTest, FinishedVoiceIsSkippedAndDrumPassesUnfiltered) {
  the_synth.dry_level = 1.0f;
  the_synth.wet_level = 0.0f;
  // Set after SetUp because its note-on clears the flag. A finished voice leaves the oscillator
  // and the filter untouched, so phase, countdowns and filter memory keep their values.
  the_synth.amp_envelope.finished = 1;
  const uint32_t phase = the_synth.voice_osc.phase;
  const Filter filter_before = the_synth.voice_filter;
  sampler_trigger(&the_synth.sampler, 0);
  std::vector<StereoFrame> buffer(1400, StereoFrame{0.0f, 0.0f});
  synth_process(&the_synth, buffer.data(), 2800);
  for (int i = 0; i < 1400; ++i) {
    // With dry at 1 and wet at 0, the drum must arrive sample for sample, followed by silence once
    // its 1000 samples are used up.
    const float expected = i < 1000 ? chain_drum[i] : 0.0f;
    ASSERT_EQ(buffer[i].left, expected) << i;
    ASSERT_EQ(buffer[i].right, expected) << i;
  }
  EXPECT_EQ(the_synth.voice_osc.phase, phase);
  EXPECT_EQ(the_synth.voice_osc.control_countdown, 0);
  EXPECT_EQ(the_synth.voice_filter.low, filter_before.low);
  EXPECT_EQ(the_synth.voice_filter.band, filter_before.band);
  EXPECT_EQ(the_synth.voice_filter.control_countdown, filter_before.control_countdown);
}

TEST_F(SynthProcessTest, ReleaseEndingInsideSegmentRunsVoiceToItsEnd) {
  the_synth.dry_level = 1.0f;
  the_synth.wet_level = 0.0f;
  // Must be set before the note-off, which turns the time into a tick count: 2.5 is cut to 2.
  the_synth.amp_envelope.release_time = 2.5f / 44100;  // two ticks
  std::vector<StereoFrame> buffer(1400, StereoFrame{0.0f, 0.0f});
  synth_process(&the_synth, buffer.data(), 2800);
  const float off = 0.0f;
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  osc_set_frequency(&the_synth, &the_synth.voice_osc, &off);
  synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
  // The oscillator adds into the buffer, so the previous block has to be wiped first.
  std::fill(buffer.begin(), buffer.end(), StereoFrame{0.0f, 0.0f});
  const uint32_t phase = the_synth.voice_osc.phase;
  synth_process(&the_synth, buffer.data(), 2800);
  EXPECT_EQ(the_synth.amp_envelope.finished, 1);
  // The release ends within the first few ticks, yet the phase advances for the full 1400 frames:
  // finishing does not stop a voice in the middle of this block. Unsigned arithmetic wraps modulo
  // 2^32, so masking to 30 bits still gives the right phase.
  EXPECT_EQ(the_synth.voice_osc.phase, (phase + 1400u * static_cast<uint32_t>(the_synth.voice_osc.phase_step)) & 0x3FFFFFFFu);
  // The filter rings out after the voice fell silent.
  EXPECT_NE(buffer[1399].left, 0.0f);
  const uint32_t frozen = the_synth.voice_osc.phase;
  synth_process(&the_synth, buffer.data(), 2800);
  // On the next block the voice is already finished at the start, so it is skipped and its phase
  // stands still.
  EXPECT_EQ(the_synth.voice_osc.phase, frozen);
}

// Needs the_synth still zeroed, as no fixture prepares it. Null tables, links and lines must be
// tolerated, and a count of 0 is accepted too.
TEST(SynthProcessUnset, ZeroedSynthIsSilentAndSafe) {
  // Nothing set up at all: no tables, links, lines or levels.
  std::vector<StereoFrame> buffer(64, StereoFrame{0.0f, 0.0f});
  synth_process(&the_synth, buffer.data(), 128);
  synth_process(&the_synth, buffer.data(), 0);
  for (const StereoFrame& f : buffer) EXPECT_EQ(f.left, 0.0f);
}
