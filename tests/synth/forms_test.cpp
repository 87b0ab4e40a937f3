// The faster forms of the synthesizer's hot loops against the plain forms,
// bit for bit: the song itself for minutes (every sample, every byte of the
// capture file and every bit of the state left behind), the block renderer
// with blocks of every kind of size, and synth_process and the 16-bit
// conversion on random states and inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "song/song_read.h"
#include "song_test_support.h"
#include "synth/common.h"
#include "synth/convert.h"
#include "synth/convert_forms.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/form.h"
#include "synth/oscillator.h"
#include "synth/process.h"
#include "synth/process_forms.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/trace.h"
#include "the_synth.h"

#if MB_SYNTH_HAS_SSE2

namespace {

// Every byte of the state the chain reads or writes: the records, the mix
// levels and the contents of the comb lines.
std::vector<std::pair<void*, size_t>> chain_regions() {
  std::vector<std::pair<void*, size_t>> regions = {
      {&the_synth.voice_osc, sizeof the_synth.voice_osc},       {&the_synth.voice_filter, sizeof the_synth.voice_filter},
      {&the_synth.amp_envelope, sizeof the_synth.amp_envelope}, {&the_synth.filter_envelope, sizeof the_synth.filter_envelope},
      {&the_synth.sampler, sizeof the_synth.sampler},           {&the_synth.dry_level, sizeof the_synth.dry_level},
      {&the_synth.wet_level, sizeof the_synth.wet_level},       {&the_synth.reverb, sizeof the_synth.reverb},
  };
  for (float* line : the_synth.reverb.comb_line) {
    if (line != nullptr) regions.push_back({line, comb_line_length * sizeof(float)});
  }
  return regions;
}

std::vector<uint8_t> chain_state() {
  std::vector<uint8_t> bytes;
  for (const auto& [object, size] : chain_regions()) {
    const uint8_t* p = static_cast<const uint8_t*>(object);
    bytes.insert(bytes.end(), p, p + size);
  }
  return bytes;
}

// Puts back a state taken by chain_state (with the same comb lines).
void restore_chain_state(const std::vector<uint8_t>& bytes) {
  const uint8_t* p = bytes.data();
  for (const auto& [object, size] : chain_regions()) {
    std::memcpy(object, p, size);
    p += size;
  }
}

// The sequencer's part of the state, which both forms must leave alike too.
std::vector<uint8_t> sequencer_bytes() {
  std::vector<uint8_t> bytes;
  auto add = [&bytes](const void* object, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(object);
    bytes.insert(bytes.end(), p, p + size);
  };
  add(&the_synth.sequencer.row_countdown, sizeof the_synth.sequencer.row_countdown);
  add(&the_synth.sequencer.row_counter, sizeof the_synth.sequencer.row_counter);
  add(&the_synth.sequencer.song_step, sizeof the_synth.sequencer.song_step);
  add(&the_synth.sequencer.master_position, sizeof the_synth.sequencer.master_position);
  add(the_synth.sequencer.active_tracks, sizeof the_synth.sequencer.active_tracks);
  add(&the_synth.sequencer.active_track_count, sizeof the_synth.sequencer.active_track_count);
  return bytes;
}

// What one run of the song leaves: the blocks, what each call returned, the
// capture file and the state behind.
struct SongRun {
  std::vector<int16_t> samples;
  std::vector<size_t> written;
  std::vector<uint8_t> capture;
  std::vector<uint8_t> state;
  std::vector<uint8_t> sequencer;
};

// Plays the song from where set-up leaves it, in blocks of the given sizes
// (bytes; a negative size is passed as it is), with the given form. Each
// block's buffer starts out filled with a fixed pattern, so that the byte an
// odd size leaves unconverted is the same in both runs.
SongRun play_song(SynthForm form, const std::vector<int32_t>& sizes) {
  synth_restart(&the_synth);
  synth_form = form;
  SongRun run;
  std::vector<int16_t> block;
  for (const int32_t bytes : sizes) {
    const size_t values = bytes > 0 ? static_cast<size_t>(bytes + 1) / 2 : 0;
    block.assign(values + 1, int16_t{0x5A5A});
    run.written.push_back(render_audio_block(&the_synth, block.data(), bytes));
    run.samples.insert(run.samples.end(), block.begin(), block.end());
  }
  std::fflush(the_synth.raw_dump_file);
  run.capture = read_file(raw_dump_file_name);
  run.state = chain_state();
  run.sequencer = sequencer_bytes();
  return run;
}

void expect_same_runs(const SongRun& plain, const SongRun& fast) {
  EXPECT_EQ(fast.written, plain.written);
  ASSERT_EQ(fast.samples.size(), plain.samples.size());
  for (size_t i = 0; i < plain.samples.size(); ++i) {
    ASSERT_EQ(fast.samples[i], plain.samples[i]) << "value " << i;
  }
  EXPECT_TRUE(fast.capture == plain.capture) << "the capture files differ";
  EXPECT_TRUE(fast.state == plain.state) << "the synthesizer's state differs";
  EXPECT_EQ(fast.sequencer, plain.sequencer);
}

class SongForms : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    synth_trace_set_sink(&the_synth, nullptr, nullptr);
    synth_setup(&the_synth);
  }
  void TearDown() override {
    synth_form = synth_form_sse2;
    synth_trace_set_sink(&the_synth, synth_trace_to_stdout, nullptr);
    InScratchDir::TearDown();
  }
};

}  // namespace

TEST(Forms, TheFastestFormRunsUnlessAskedOtherwise) { EXPECT_EQ(synth_form, synth_form_sse2); }

// Three minutes in the 5600-byte blocks a player uses: the song's 48 rows,
// its end at block 241 and two and a half minutes of the last settings with
// the reverb's tail.
TEST_F(SongForms, ThreeMinutesOfTheSongAreTheSameInBothForms) {
  const std::vector<int32_t> sizes(3 * 60 * 44100 * 4 / 5600, 5600);
  const SongRun plain = play_song(synth_form_plain, sizes);
  const SongRun fast = play_song(synth_form_sse2, sizes);
  ASSERT_EQ(plain.capture.size(), sizes.size() * 5600u);
  expect_same_runs(plain, fast);
}

// Blocks of every kind of size, in a random order that the two runs share:
// empty, negative, odd (the row grid then falls between the two values of a
// frame), one or two values, whole rows, the largest block and longer ones
// that are rendered in parts. A large block leaves its values in the
// scratch buffer behind a small one, where the fast form does not clear.
TEST_F(SongForms, BlocksOfEverySizeGiveTheSameSamplesAndCapture) {
  const int32_t kinds[] = {0, -4, -1, 1, 2, 3, 4, 5, 6, 7, 4200, 4202, 5600, 5603, 13999, 27997, 27998, 28000, 28002,
                           30001, 60000};
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int32_t> pick_kind(0, static_cast<int32_t>(std::size(kinds)) - 1);
  std::uniform_int_distribution<int32_t> pick_any(-3, 28003);
  std::vector<int32_t> sizes;
  int64_t bytes = 0;
  while (bytes < 50 * 44100 * 4) {
    const int32_t size = rng() % 3 == 0 ? pick_any(rng) : kinds[pick_kind(rng)];
    sizes.push_back(size);
    if (size > 0) bytes += size;
  }
  const SongRun plain = play_song(synth_form_plain, sizes);
  const SongRun fast = play_song(synth_form_sse2, sizes);
  expect_same_runs(plain, fast);
}

// A song whose filter runs away to infinity and NaN for a step and is then
// started from rest by its next setting: the same samples, capture and state
// in both forms, through the run-away sound and after it.
TEST_F(SongForms, ARunAwayFilterAndItsRestAreTheSameInBothForms) {
  SongFile song;
  ASSERT_TRUE(song_read_bytes(&song, reinterpret_cast<const uint8_t*>(runaway_song_text),
                              std::strlen(runaway_song_text), "runaway.txt"))
      << song_file_error;
  sequencer_use_song_file(&the_synth.sequencer, &song);
  const std::vector<int32_t> sizes(32 * 5 + 20, 5600);
  const SongRun plain = play_song(synth_form_plain, sizes);
  const SongRun fast = play_song(synth_form_sse2, sizes);
  expect_same_runs(plain, fast);
  EXPECT_GT(full_scale_values(plain.samples.data(), plain.samples.size()), 16 * 5 * 2800 * 9 / 10);
  sequencer_use_song_file(&the_synth.sequencer, nullptr);
}

namespace {

constexpr int32_t most_frames = 9000;  // longer than every comb's loop
constexpr int32_t drum_floats = 9000;
constexpr int32_t sounding_slots[] = {0, 1, 2, 9};

float random_tables[3][wavetable_length];
float random_drums[sampler_slots][drum_floats];

// Mostly ordinary values of the given size, now and then one that tests the
// edges of float arithmetic and of the clipping.
float random_float(std::mt19937& rng, float size) {
  static const float specials[] = {
      0.0f, -0.0f, 32767.0f, -32768.0f, 32767.5f, -32768.5f, 1e30f, -1e30f,
      std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::min()};
  if (rng() % 64 == 0) return specials[rng() % std::size(specials)];
  return std::uniform_real_distribution<float>(-size, size)(rng);
}

int32_t random_int(std::mt19937& rng, int32_t low, int32_t high) {
  return std::uniform_int_distribution<int32_t>(low, high)(rng);
}

void random_envelope(std::mt19937& rng, Envelope* envelope) {
  envelope->attack_time = rng() % 4 == 0 ? 0.0f : std::uniform_real_distribution<float>(0.0f, 0.01f)(rng);
  envelope->decay_time = rng() % 4 == 0 ? 0.0f : std::uniform_real_distribution<float>(0.0f, 0.01f)(rng);
  envelope->sustain_level = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
  envelope->release_time = std::uniform_real_distribution<float>(0.0f, 0.01f)(rng);
  envelope->peak_level = random_float(rng, 8000.0f);
  envelope->stage = random_int(rng, 0, 4);  // 4 is no stage at all
  envelope->value = random_float(rng, 8000.0f);
  envelope->increment = random_float(rng, 50.0f);
  envelope->steps_left = random_int(rng, -3, 400);
  envelope->finished = rng() % 4 == 0 ? 1 : 0;
}

// A random state of the whole chain. Most are states the fast pass takes on
// itself; some are ones it hands to the plain chain (no table, a resonance
// of 0, one envelope for both, a missing comb line, a comb position past its
// loop).
void random_chain(std::mt19937& rng) {
  the_synth.voice_osc.phase = static_cast<uint32_t>(rng()) & 0x3FFFFFFFu;
  the_synth.voice_osc.phase_step = random_int(rng, -30000000, 30000000);
  const int32_t table = random_int(rng, -1, 2);
  the_synth.voice_osc.table = table < 0 ? nullptr : random_tables[table];
  the_synth.voice_osc.amplitude = random_float(rng, 1.0f);
  the_synth.voice_osc.envelope = rng() % 16 == 0 ? nullptr : &the_synth.amp_envelope;
  the_synth.voice_osc.control_countdown = random_int(rng, 0, 16);

  the_synth.voice_filter.coefficient = std::uniform_real_distribution<float>(0.0f, 1.1f)(rng);
  the_synth.voice_filter.cutoff = std::uniform_real_distribution<float>(0.0f, 3000.0f)(rng);
  the_synth.voice_filter.resonance = rng() % 16 == 0 ? 0.0f : std::uniform_real_distribution<float>(0.3f, 9.0f)(rng);
  the_synth.voice_filter.band = random_float(rng, 30000.0f);
  the_synth.voice_filter.low = random_float(rng, 30000.0f);
  the_synth.voice_filter.high = random_float(rng, 30000.0f);
  const uint32_t link = rng() % 16;
  the_synth.voice_filter.envelope = link == 0 ? nullptr : link == 1 ? &the_synth.amp_envelope : &the_synth.filter_envelope;
  the_synth.voice_filter.control_countdown = random_int(rng, 0, 16);
  the_synth.voice_filter.mode = random_int(rng, -1, 3);

  random_envelope(rng, &the_synth.amp_envelope);
  random_envelope(rng, &the_synth.filter_envelope);

  for (int32_t slot = 0; slot < sampler_slots; ++slot) {
    the_synth.sampler.position[slot] = -1;
    the_synth.sampler.length[slot] = 0;
    drum_samples[slot] = nullptr;
  }
  for (const int32_t slot : sounding_slots) {
    drum_samples[slot] = rng() % 8 == 0 ? nullptr : random_drums[slot];
    the_synth.sampler.length[slot] = random_int(rng, 0, drum_floats);
    const uint32_t where = rng() % 8;
    the_synth.sampler.position[slot] = where < 3 ? -1 : where == 3 ? the_synth.sampler.length[slot] : where == 4 ? -7
                                                                   : random_int(rng, 0, the_synth.sampler.length[slot]);
  }

  the_synth.dry_level = rng() % 8 == 0 ? 0.0f : std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng);
  the_synth.wet_level = rng() % 8 == 0 ? 0.0f : std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng);
  for (int32_t k = 0; k < comb_count; ++k) {
    float* line = the_synth.reverb.comb_line[k];
    for (int32_t i = 0; i < comb_line_length; ++i) line[i] = random_float(rng, 20000.0f);
    const int32_t delay = the_synth.reverb.comb_delay[k];
    the_synth.reverb.comb_position[k] = rng() % 32 == 0 ? random_int(rng, delay + 1, comb_line_length - 1)
                                              : random_int(rng, 0, delay);
    the_synth.reverb.comb_memory[k] = random_float(rng, 20000.0f);
  }
}

class ChainForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::mt19937 rng(7);
    for (auto& table : random_tables) {
      for (float& v : table) v = random_float(rng, 32767.0f);
    }
    for (auto& drum : random_drums) {
      for (float& v : drum) v = random_float(rng, 20000.0f);
    }
  }
  void SetUp() override {
    reverb_init(&the_synth);
    for (const float* line : the_synth.reverb.comb_line) ASSERT_NE(line, nullptr);
  }
  void TearDown() override { synth_form = synth_form_sse2; }
};

// Which NaN an operation gives when both its operands are NaNs depends on
// their order, and the compiler may put the operands of a sum or a product in
// either order: only that NaN is not the same in every build. Every NaN in
// the buffer and in the chain's floats is made the one quiet NaN before the
// forms are compared; any other bit still counts.
void same_nan(float* v) {
  if (std::isnan(*v)) *v = std::numeric_limits<float>::quiet_NaN();
}

void same_nans(std::vector<StereoFrame>* buffer) {
  for (StereoFrame& f : *buffer) {
    same_nan(&f.left);
    same_nan(&f.right);
  }
  same_nan(&the_synth.voice_osc.amplitude);
  for (float* v : {&the_synth.voice_filter.coefficient, &the_synth.voice_filter.band, &the_synth.voice_filter.low, &the_synth.voice_filter.high}) same_nan(v);
  for (Envelope* e : {&the_synth.amp_envelope, &the_synth.filter_envelope}) {
    same_nan(&e->value);
    same_nan(&e->increment);
  }
  for (int32_t k = 0; k < comb_count; ++k) {
    same_nan(&the_synth.reverb.comb_memory[k]);
    if (the_synth.reverb.comb_line[k] == nullptr) continue;
    for (int32_t i = 0; i < comb_line_length; ++i) same_nan(&the_synth.reverb.comb_line[k][i]);
  }
}

// Runs synth_process in both forms from the same state and buffer and
// compares every bit they leave, the frames behind the count included.
void expect_same_chain(std::mt19937& rng, int32_t count, bool drop_a_line) {
  random_chain(rng);
  std::vector<StereoFrame> input(most_frames + 4);
  for (StereoFrame& f : input) f = StereoFrame{random_float(rng, 40000.0f), random_float(rng, 40000.0f)};
  float* dropped = the_synth.reverb.comb_line[2];
  if (drop_a_line) the_synth.reverb.comb_line[2] = nullptr;
  const std::vector<uint8_t> start = chain_state();

  std::vector<StereoFrame> plain = input;
  synth_form = synth_form_plain;
  synth_process(&the_synth, plain.data(), count);
  same_nans(&plain);
  const std::vector<uint8_t> after_plain = chain_state();

  restore_chain_state(start);
  std::vector<StereoFrame> fast = input;
  synth_form = synth_form_sse2;
  synth_process(&the_synth, fast.data(), count);
  same_nans(&fast);
  const std::vector<uint8_t> after_fast = chain_state();
  the_synth.reverb.comb_line[2] = dropped;

  ASSERT_EQ(std::memcmp(fast.data(), plain.data(), sizeof(StereoFrame) * plain.size()), 0) << "count " << count;
  ASSERT_TRUE(after_fast == after_plain) << "count " << count;
}

}  // namespace

TEST_F(ChainForms, RandomStatesAndBuffersGiveTheSameBits) {
  // Odd and even, none and below none, one frame, a control tick's worth,
  // a block's segment, longer than a comb's loop (the combs read what the
  // pass itself wrote), and the longest segment the renderer makes.
  const int32_t counts[] = {-5, -1, 0, 1, 2, 3, 4, 5, 31, 32, 33, 2800, 2801, 4667, 8817, 14000, 14001};
  std::mt19937 rng(1234);
  for (int32_t round = 0; round < 12; ++round) {
    for (const int32_t count : counts) {
      SCOPED_TRACE(round);
      ASSERT_NO_FATAL_FAILURE(expect_same_chain(rng, count, false));
    }
  }
  for (int32_t trial = 0; trial < 100; ++trial) {
    SCOPED_TRACE(trial);
    ASSERT_NO_FATAL_FAILURE(expect_same_chain(rng, random_int(rng, -2, 2 * most_frames), false));
  }
}

TEST_F(ChainForms, AMissingCombLineGivesTheSameDrySignal) {
  std::mt19937 rng(99);
  for (const int32_t count : {1, 2, 7, 2800, 9001}) ASSERT_NO_FATAL_FAILURE(expect_same_chain(rng, count, true));
}

// The song's kind of state in particular: the voice sounding through the
// filter in every mode, a drum on, the levels of the song.
TEST_F(ChainForms, TheVoiceInEachFilterModeGivesTheSameBits) {
  std::mt19937 rng(5);
  for (const int32_t mode : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    random_chain(rng);
    the_synth.voice_osc.table = random_tables[1];
    the_synth.voice_osc.envelope = &the_synth.amp_envelope;
    the_synth.voice_filter.envelope = &the_synth.filter_envelope;
    the_synth.voice_filter.resonance = 7.0f;
    the_synth.voice_filter.mode = mode;
    the_synth.amp_envelope.finished = 0;
    for (int32_t k = 0; k < comb_count; ++k) the_synth.reverb.comb_position[k] = 0;
    const std::vector<uint8_t> start = chain_state();
    std::vector<StereoFrame> plain(2800, StereoFrame{0.0f, 0.0f});
    std::vector<StereoFrame> fast = plain;
    synth_form = synth_form_plain;
    synth_process(&the_synth, plain.data(), 5599);
    same_nans(&plain);
    const std::vector<uint8_t> after_plain = chain_state();
    restore_chain_state(start);
    synth_form = synth_form_sse2;
    synth_process(&the_synth, fast.data(), 5599);
    same_nans(&fast);
    EXPECT_EQ(std::memcmp(fast.data(), plain.data(), sizeof(StereoFrame) * plain.size()), 0);
    EXPECT_TRUE(chain_state() == after_plain);
  }
}

// A voice sounding through a filter past its stable range, from rest: the
// states grow to infinity and NaN within the segment, the same in both forms.
TEST_F(ChainForms, AFilterRunningAwayGivesTheSameBits) {
  std::mt19937 rng(77);
  for (const float resonance : {0.1f, 0.5f, 1.0f}) {
    for (const float coefficient : {0.6f, 1.02f, 1.5f}) {
      SCOPED_TRACE(resonance);
      SCOPED_TRACE(coefficient);
      random_chain(rng);
      the_synth.voice_osc.table = random_tables[1];
      the_synth.voice_osc.envelope = &the_synth.amp_envelope;
      the_synth.voice_filter.envelope = &the_synth.filter_envelope;
      the_synth.voice_filter.resonance = resonance;
      the_synth.voice_filter.cutoff = static_cast<float>(coefficient * sample_rate / two_pi);
      the_synth.voice_filter.coefficient = coefficient;
      the_synth.voice_filter.band = 0.0f;
      the_synth.voice_filter.low = 0.0f;
      the_synth.voice_filter.high = 0.0f;
      the_synth.filter_envelope.peak_level = 0.0f;
      the_synth.filter_envelope.value = 0.0f;
      the_synth.filter_envelope.increment = 0.0f;
      the_synth.amp_envelope.finished = 0;
      the_synth.amp_envelope.value = 0.2f;
      the_synth.amp_envelope.increment = 0.0f;
      the_synth.voice_osc.amplitude = 0.2f;
      const std::vector<uint8_t> start = chain_state();
      std::vector<StereoFrame> plain(4000, StereoFrame{0.0f, 0.0f});
      std::vector<StereoFrame> fast = plain;
      synth_form = synth_form_plain;
      synth_process(&the_synth, plain.data(), 8000);
      EXPECT_TRUE(filter_has_run_away(&the_synth.voice_filter));
      same_nans(&plain);
      const std::vector<uint8_t> after_plain = chain_state();
      restore_chain_state(start);
      synth_form = synth_form_sse2;
      synth_process(&the_synth, fast.data(), 8000);
      same_nans(&fast);
      EXPECT_EQ(std::memcmp(fast.data(), plain.data(), sizeof(StereoFrame) * plain.size()), 0);
      EXPECT_TRUE(chain_state() == after_plain);
    }
  }
}

// A rendering call cut into parts, the voice's choice taken before the first
// part and carried to every one, leaves the bits of the whole call in either
// form: also where the voice's envelope finishes inside the call, after
// which a part that asked the envelope again would skip the voice.
TEST_F(ChainForms, ACallCutIntoPartsGivesTheWholeCallsBits) {
  std::mt19937 rng(77);
  constexpr int32_t count = 2 * 1400;
  int32_t finished_inside = 0;
  for (int32_t round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    random_chain(rng);
    // The synthesizer's own link: the plain form's passes run one after the
    // other over a segment, so an envelope the filter shared with the
    // oscillator would be ticked in a different order in parts.
    the_synth.voice_osc.envelope = &the_synth.amp_envelope;
    the_synth.voice_filter.envelope = &the_synth.filter_envelope;
    if (round % 4 != 3) {
      // A release that runs out within the call.
      Envelope& amp = the_synth.amp_envelope;
      amp.stage = 3;
      amp.finished = 0;
      amp.steps_left = random_int(rng, 1, 60);
      amp.increment = -amp.value / static_cast<float>(amp.steps_left);
    }
    const std::vector<uint8_t> start = chain_state();
    std::vector<StereoFrame> whole(count / 2, StereoFrame{0.0f, 0.0f});
    synth_form = synth_form_plain;
    const bool voice = synth_voice_sounds(&the_synth);
    synth_process(&the_synth, whole.data(), count);
    same_nans(&whole);
    const std::vector<uint8_t> after_whole = chain_state();
    if (voice && the_synth.amp_envelope.finished != 0) finished_inside += 1;
    for (const SynthForm form : {synth_form_plain, synth_form_sse2}) {
      SCOPED_TRACE(form);
      restore_chain_state(start);
      synth_form = form;
      std::vector<StereoFrame> parts(count / 2, StereoFrame{0.0f, 0.0f});
      for (int32_t at = 0; at < count;) {
        const int32_t n = std::min(count - at, 2 * random_int(rng, 1, rng() % 2 == 0 ? 3 : 200));
        synth_process_part(&the_synth, parts.data() + at / 2, n, voice);
        at += n;
      }
      same_nans(&parts);
      ASSERT_EQ(std::memcmp(parts.data(), whole.data(), sizeof(StereoFrame) * whole.size()), 0);
      ASSERT_TRUE(chain_state() == after_whole);
    }
  }
  EXPECT_GT(finished_inside, 5);  // the case that matters was met
}

// Every float converts as the plain form converts it: in range, out of
// range, NaN and infinities, at every count and alignment; nothing past the
// count is written.
TEST(ConvertForms, EveryFloatGivesTheSameValue) {
  std::mt19937 rng(31);
  std::vector<float> mix(4096 + 8);
  for (float& v : mix) v = rng() % 4 == 0 ? random_float(rng, 3e9f) : random_float(rng, 33000.0f);
  for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x4F000000u, 0xCF000000u, 0xCF000001u, 0x4EFFFFFFu}) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    mix[rng() % 64] = v;
  }
  auto check = [&mix](int32_t offset, int32_t n) {
    std::vector<int16_t> plain(4096 + 16, int16_t{0x3C3C});
    std::vector<int16_t> fast = plain;
    convert_to_16bit_plain(mix.data() + offset, plain.data() + offset, n);
    convert_to_16bit_sse2(mix.data() + offset, fast.data() + offset, n);
    ASSERT_EQ(fast, plain) << "offset " << offset << ", n " << n;
  };
  for (int32_t n = -3; n <= 40; ++n) {
    for (int32_t offset = 0; offset < 4; ++offset) check(offset, n);
  }
  check(0, 4096);
  check(3, 4093);
}

TEST(ConvertForms, ClippedValuesTruncateTowardZero) {
  const float mix[9] = {32767.0f, -32768.0f, 1.9f, -1.9f, 0.5f, -0.5f, -0.0f, 12345.99f, -32767.5f};
  int16_t out[9];
  convert_to_16bit_sse2(mix, out, 9);
  const int16_t expected[9] = {32767, -32768, 1, -1, 0, 0, 0, 12345, -32767};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

#else

TEST(Forms, OnlyThePlainFormsAreBuilt) { EXPECT_EQ(synth_form, synth_form_plain); }

#endif
