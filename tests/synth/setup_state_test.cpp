#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/heap.h"
#include "song_test_support.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "song/song.h"
#include "trace_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#include "the_synth.h"
#endif

namespace {

class Setup : public InScratchDir {};

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

TEST_F(Setup, WavetableValues) {
  synth_setup(&the_synth);
  const float* sine = wavetables[0];
  const float* saw = wavetables[1];
  const float* square = wavetables[2];
  EXPECT_EQ(sine[0], 0.0f);
  EXPECT_EQ(sine[4096], 32767.0f);
  EXPECT_EQ(sine[12288], -32767.0f);
  EXPECT_EQ(saw[0], -32767.0f);
  EXPECT_EQ(saw[1], -32763.0f);
  EXPECT_EQ(printed("%.5f", saw[8191]), "-2.00006");
  EXPECT_EQ(printed("%.5f", saw[8192]), "2.00006");
  EXPECT_EQ(saw[16383], 32767.0f);
  EXPECT_EQ(square[0], 32767.0f);
  EXPECT_EQ(square[8191], 32767.0f);
  EXPECT_EQ(square[8192], -32768.0f);
  EXPECT_EQ(square[16383], -32768.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(osc_step_factor), 0x3EBE37C6u);
}

TEST_F(Setup, KickIsAFallingSquareWithAFadedEnd) {
  synth_setup(&the_synth);
  const float* kick = drum_samples[0];
  EXPECT_EQ(kick[0], 32767.0f);
  int32_t first_negative = -1;
  for (int32_t n = 0; n < kick_length && first_negative < 0; ++n) {
    if (kick[n] < 0) first_negative = n;
  }
  EXPECT_EQ(first_negative, 83);
  // The fade's samples fall on the positive half of the square.
  EXPECT_EQ(kick[6800], 32767.0f);
  EXPECT_EQ(printed("%.3f", kick[6801]), "32603.166");
  EXPECT_EQ(printed("%.2f", kick[6999]), "163.86");
}

TEST_F(Setup, StoredDrumsBecomeFloatSamples) {
  synth_setup(&the_synth);
  EXPECT_EQ(drum_samples[1][2], 132.0f);
  EXPECT_EQ(drum_samples[1][578], 0.0f);
  EXPECT_EQ(drum_samples[1][18], -31026.0f);
  // Slot 2 holds each stored byte (x 25.4) twice: 128, 128, 0 give 3251.2 four
  // times, then 0.
  const float* snare = drum_samples[2];
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(snare[i], 3251.2f) << i;
  EXPECT_EQ(snare[4], 0.0f);
  EXPECT_EQ(snare[5], 0.0f);
  EXPECT_EQ(snare[2 * 5225], 1270.0f);  // 50 x 25.4
  EXPECT_EQ(snare[2 * 5225 + 1], 1270.0f);
}

TEST_F(Setup, RecordsStartZeroedAndLinked) {
  // Values that set-up must clear, and ones it must leave alone.
  the_synth.voice_osc.phase = 77;
  the_synth.voice_filter.band = 3.0f;
  the_synth.aux_filter.cutoff = 99.0f;
  the_synth.aux_filter.envelope = &the_synth.amp_envelope;
  the_synth.amp_envelope.value = 1.0f;
  the_synth.filter_envelope.stage = 3;
  the_synth.dry_level = 0.25f;
  the_synth.wet_level = 0.5f;
  the_synth.sequencer.row_counter = 5;
  the_synth.sequencer.song_step = 2;
  the_synth.sequencer.row_countdown = 100;
  the_synth.sequencer.active_track_count = 1;

  EXPECT_EQ(synth_setup(&the_synth), the_synth.raw_dump_file);
  EXPECT_NE(the_synth.raw_dump_file, nullptr);

  EXPECT_EQ(the_synth.voice_osc.phase, 0u);
  EXPECT_EQ(the_synth.voice_osc.table, nullptr);
  EXPECT_EQ(the_synth.voice_osc.envelope, &the_synth.amp_envelope);
  EXPECT_EQ(the_synth.voice_filter.band, 0.0f);
  EXPECT_EQ(the_synth.voice_filter.envelope, &the_synth.filter_envelope);
  const Filter zero_filter{};
  EXPECT_EQ(std::memcmp(&the_synth.aux_filter, &zero_filter, sizeof zero_filter), 0);
  const Envelope zero_envelope{};
  EXPECT_EQ(std::memcmp(&the_synth.amp_envelope, &zero_envelope, sizeof zero_envelope), 0);
  EXPECT_EQ(std::memcmp(&the_synth.filter_envelope, &zero_envelope, sizeof zero_envelope), 0);
  for (int32_t slot = 0; slot < sampler_slots; ++slot) {
    EXPECT_EQ(the_synth.sampler.position[slot], -1) << slot;
    EXPECT_EQ(the_synth.sampler.length[slot], slot == 0 ? 7000 : slot == 1 ? 579 : slot == 2 ? 5226 : 0) << slot;
    if (slot > 2) {
      EXPECT_EQ(drum_samples[slot], nullptr) << slot;
    }
  }
  EXPECT_EQ(the_synth.sequencer.master_position, master_track);
  EXPECT_EQ(the_synth.sequencer.pattern_table_ref, pattern_table);

  EXPECT_EQ(the_synth.dry_level, 0.25f);
  EXPECT_EQ(the_synth.wet_level, 0.5f);
  EXPECT_EQ(the_synth.sequencer.row_counter, 5);
  EXPECT_EQ(the_synth.sequencer.song_step, 2);
  EXPECT_EQ(the_synth.sequencer.row_countdown, 100);
  EXPECT_EQ(the_synth.sequencer.active_track_count, 1);
}

TEST_F(Setup, CaptureFileIsCreatedOrEmptied) {
  FILE* old = std::fopen(raw_dump_file_name, "wb");
  ASSERT_NE(old, nullptr);
  std::fputs("left over from an earlier run", old);
  std::fclose(old);
  synth_setup(&the_synth);
  ASSERT_NE(the_synth.raw_dump_file, nullptr);
  EXPECT_EQ(std::filesystem::file_size(raw_dump_file_name), 0u);
}

TEST_F(Setup, CaptureFileThatCannotBeOpenedGivesNull) {
  std::filesystem::create_directory(raw_dump_file_name);  // fopen of a directory fails
  EXPECT_EQ(synth_setup(&the_synth), nullptr);
  EXPECT_EQ(the_synth.raw_dump_file, nullptr);
  EXPECT_NE(wavetables[1], nullptr);  // the rest of the set-up still happened
}

TEST_F(Setup, CaptureFileAtAGivenPath) {
  EXPECT_EQ(synth_setup_with_raw_dump(&the_synth, "take.pcm"), the_synth.raw_dump_file);
  ASSERT_NE(the_synth.raw_dump_file, nullptr);
  const std::vector<int16_t> blocks = render_blocks(6, 5600);
  std::fflush(the_synth.raw_dump_file);
  const std::vector<uint8_t> file = read_file("take.pcm");
  ASSERT_EQ(file.size(), 6u * 5600u);
  EXPECT_EQ(std::memcmp(file.data(), blocks.data(), file.size()), 0);
  EXPECT_FALSE(std::filesystem::exists(raw_dump_file_name));
}

// The capture stream gathers blocks in its buffer: ten blocks (56000 bytes)
// make no write of their own, and a flush writes all of them, in order.
TEST_F(Setup, CaptureBlocksGatherInTheStreamBuffer) {
  synth_setup(&the_synth);
  TraceCapture quiet;
  const std::vector<int16_t> blocks = render_blocks(10, 5600);
  static_assert(10 * 5600 < raw_dump_buffer_bytes);
  EXPECT_EQ(std::filesystem::file_size(raw_dump_file_name), 0u);
  std::fflush(the_synth.raw_dump_file);
  const std::vector<uint8_t> file = read_file(raw_dump_file_name);
  ASSERT_EQ(file.size(), 56000u);
  EXPECT_EQ(std::memcmp(file.data(), blocks.data(), file.size()), 0);
}

// A second set-up opens a new capture stream on the same buffer: what the
// first stream still held reaches its own file first, whole, and the first
// file gets nothing more when its stream is flushed or closed later.
TEST_F(Setup, ASecondSetUpLeavesTheFirstCaptureWhole) {
  TraceCapture quiet;
  synth_setup_with_raw_dump(&the_synth, "first.pcm");
  const std::vector<int16_t> before = render_blocks(3, 5600);
  // The second set-up writes out and closes the first dump.
  synth_setup_with_raw_dump(&the_synth, "second.pcm");
  ASSERT_NE(the_synth.raw_dump_file, nullptr);
  const std::vector<int16_t> after = render_blocks(2, 4000);
  std::fflush(the_synth.raw_dump_file);
  const std::vector<uint8_t> first_file = read_file("first.pcm");
  const std::vector<uint8_t> second_file = read_file("second.pcm");
  ASSERT_EQ(first_file.size(), 3u * 5600u);
  EXPECT_EQ(std::memcmp(first_file.data(), before.data(), first_file.size()), 0);
  ASSERT_EQ(second_file.size(), 2u * 4000u);
  EXPECT_EQ(std::memcmp(second_file.data(), after.data(), second_file.size()), 0);
}

TEST_F(Setup, NoCaptureFileForANullPath) {
  EXPECT_EQ(synth_setup_without_raw_dump(&the_synth), nullptr);
  EXPECT_EQ(the_synth.raw_dump_file, nullptr);
  std::vector<int16_t> block(2800);
  TraceCapture trace;
  EXPECT_EQ(render_audio_block(&the_synth, block.data(), 5600), 0u);
  EXPECT_NE(block[0], 0);  // the song plays all the same
  EXPECT_NE(trace.take(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// The first set-up of the process takes twelve blocks from the platform
// heap, in this order: the sine, saw and square tables and the samples of
// slots 0, 1 and 2, which every synthesizer shares, then the synth's own four
// comb lines, its mix buffer and its raw dump's buffer. Another synthesizer
// takes only its own six, and gives them back when it is released.
TEST_F(Setup, AllocatesTheSharedTablesOnceAndEachSynthItsOwnBuffers) {
  const uint32_t before = heap_calls;
  synth_setup(&the_synth);
  EXPECT_EQ(heap_calls, before + 12);
  Synth other{};
  synth_setup_with_raw_dump(&other, "other.pcm");
  EXPECT_EQ(heap_calls, before + 18);
  EXPECT_NE(other.scratch, the_synth.scratch);
  for (int32_t k = 0; k < comb_count; ++k) EXPECT_NE(other.reverb.comb_line[k], the_synth.reverb.comb_line[k]);
  synth_release(&other);
  EXPECT_EQ(other.scratch, nullptr);
  EXPECT_EQ(other.raw_dump_file, nullptr);
}

// Each of the ten allocations may fail: nothing is written through it, what
// it belongs to stays silent, and the song still renders.
class SetupFailure : public InScratchDir, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SetupFailure, FailedAllocationIsLeftOut) {
  const uint32_t n = GetParam();
  heap_fail_at = heap_calls + n;
  synth_setup(&the_synth);
  heap_fail_at = 0;
  float* const buffers[6] = {wavetables[0], wavetables[1], wavetables[2],
                             drum_samples[0], drum_samples[1], drum_samples[2]};
  for (uint32_t b = 0; b < 6; ++b) EXPECT_EQ(buffers[b] == nullptr, b == n - 1) << b;
  // The kick is made from the square table, so it goes when either is missing.
  EXPECT_EQ(the_synth.sampler.length[0], (n == 3 || n == 4) ? 0 : 7000);
  EXPECT_EQ(the_synth.sampler.length[1], n == 5 ? 0 : 579);
  EXPECT_EQ(the_synth.sampler.length[2], n == 6 ? 0 : 5226);
  // A comb line that cannot be had ends the reverb's requests.
  for (uint32_t k = 0; k < comb_count; ++k) {
    EXPECT_EQ(the_synth.reverb.comb_line[k] == nullptr, n >= 7 && k >= n - 7) << k;
  }
  TraceCapture quiet;
  const std::vector<int16_t> blocks = render_blocks(12, 5600);
  EXPECT_NE(std::count_if(blocks.begin(), blocks.end(), [](int16_t v) { return v != 0; }), 0);
  if (n == 6) {
    EXPECT_EQ(the_synth.sampler.position[2], -1);  // the drum pattern's triggers did nothing
  }
  if (n >= 7) {
    for (int32_t k = 0; k < comb_count; ++k) EXPECT_EQ(the_synth.reverb.comb_position[k], 0) << k;  // no reverb ran
  }
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, SetupFailure, ::testing::Range(1u, 11u));
