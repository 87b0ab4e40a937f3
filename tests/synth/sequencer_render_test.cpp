/*
 * Renders the song through render_audio_block and checks row timing, the end of the song, the
 * samples and the capture file. Sizes are in bytes, two per value; the sequencer's row_countdown
 * counts the values left to the next row boundary, where events run. After setup the countdown is
 * 0 and the row counter 16, so the first value rendered starts the song. The return value counts
 * the bytes that went to the capture file, and tests flush that file before they read it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "song_test_support.h"
#include "synth/envelope.h"
#include "synth/sampler.h"
#include "song/song.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

class Render : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    synth_setup(&the_synth);
  }
};

// Where the row boundaries fall, in values from the start of the song, when
// every block has `bytes` bytes.
std::vector<int64_t> boundaries(int32_t calls, int32_t bytes) {
  std::vector<int64_t> found;
  std::vector<int16_t> block(static_cast<size_t>(bytes / 2) + 1);
  int64_t value = 0;
  for (int32_t c = 0; c < calls; ++c) {
    const int32_t steps_before = the_synth.sequencer.song_step * 100 + the_synth.sequencer.row_counter;
    const int32_t countdown = the_synth.sequencer.row_countdown;
    render_audio_block(&the_synth, block.data(), bytes);
    // Step and row are joined into one number so that a change in either shows. The countdown
    // before the call is the boundary's offset inside the block. One change is recorded per call,
    // so a block must not span two boundaries.
    if (the_synth.sequencer.song_step * 100 + the_synth.sequencer.row_counter != steps_before) found.push_back(value + countdown);
    value += bytes / 2;
  }
  return found;
}

}  // namespace

TEST_F(Render, BlocksOf5600BytesStartARowEveryFifthCall) {
  std::vector<int16_t> block(2800);
  std::vector<int32_t> calls_with_boundary;
  for (int32_t call = 1; call <= 16; ++call) {
    const int32_t row_before = the_synth.sequencer.row_counter;
    EXPECT_EQ(render_audio_block(&the_synth, block.data(), 5600), 5600u);
    if (the_synth.sequencer.row_counter != row_before) calls_with_boundary.push_back(call);
    if (call == 1) {
      // A row has 14000 values, and this block used 2800 of them.
      EXPECT_EQ(the_synth.sequencer.row_countdown, 11200);
    }
  }
  EXPECT_EQ(calls_with_boundary, (std::vector<int32_t>{1, 6, 11, 16}));
}

TEST_F(Render, BlocksOf4200BytesGiveAFirstRowOf14000ThenRowsOf12600) {
  // A block's 2100 values come off the countdown as a whole. In the seventh call the boundary
  // falls after 1400 values, the countdown becomes 14000 and the full 2100 are taken off, which
  // leaves 11900. So the 1400 values ahead of the boundary are charged to the new row and it lasts
  // 14000 - 1400 = 12600.
  EXPECT_EQ(boundaries(20, 4200), (std::vector<int64_t>{0, 14000, 26600, 39200}));
}

TEST_F(Render, FirstBoundaryRunsStepZeroBeforeAnySound) {
  std::vector<int16_t> block(2800);
  TraceCapture trace;
  render_audio_block(&the_synth, block.data(), 5600);
  const std::string out = trace.take();
  EXPECT_EQ(out,
            "setter cutoff til 160.000000\nsetter res til 7.000000\nsetter tab til 1\n"
            "setter freq til 65.406387\n");
  EXPECT_EQ(the_synth.sequencer.song_step, 1);
  EXPECT_EQ(the_synth.sequencer.row_counter, 1);
  EXPECT_EQ(the_synth.sequencer.active_track_count, 2);
  // The drum and the bass sound from the very first frame.
  EXPECT_NE(block[0], 0);
  for (int32_t i = 0; i < 2800; i += 2) ASSERT_EQ(block[i], block[i + 1]) << i;
}

TEST_F(Render, EmptyFirstBlockRendersAndRunsNothing) {
  int16_t untouched = 1234;
  TraceCapture trace;
  EXPECT_EQ(render_audio_block(&the_synth, &untouched, 0), 0u);
  EXPECT_EQ(trace.take(), "");
  EXPECT_EQ(untouched, 1234);
  EXPECT_EQ(the_synth.sequencer.row_counter, 16);
  EXPECT_EQ(the_synth.sequencer.song_step, 0);
  // The countdown of 0 means a boundary is due, but an empty block has no value for it to fall on.
  EXPECT_EQ(the_synth.sequencer.row_countdown, 0);
  std::vector<int16_t> block(2800);
  render_audio_block(&the_synth, block.data(), 5600);
  EXPECT_EQ(the_synth.sequencer.song_step, 1);  // the song still starts
  EXPECT_EQ(the_synth.sequencer.row_countdown, 11200);
}

TEST_F(Render, NegativeSizeRendersAndWritesNothing) {
  int16_t untouched[4] = {1, 2, 3, 4};
  EXPECT_EQ(render_audio_block(&the_synth, untouched, -4), 0u);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(the_synth.sequencer.row_counter, 16);
  EXPECT_EQ(the_synth.sequencer.row_countdown, 0);
  std::fflush(the_synth.raw_dump_file);
  EXPECT_TRUE(read_file(raw_dump_file_name).empty());
}

TEST_F(Render, SongEndsAtThe49thBoundaryAndTheBassHoldsItsSustain) {
  std::vector<int16_t> block(2800);
  // Boundary k falls at the start of call 5k - 4; the 49th at call 241.
  for (int32_t call = 1; call < 241; ++call) render_audio_block(&the_synth, block.data(), 5600);
  // 240 calls hold 48 boundaries: three master steps of 16 rows.
  EXPECT_EQ(the_synth.sequencer.song_step, 3);
  EXPECT_EQ(the_synth.sequencer.row_counter, 16);
  const uint8_t* master_before = the_synth.sequencer.master_position;
  TraceCapture trace;
  for (int32_t call = 241; call <= 300; ++call) render_audio_block(&the_synth, block.data(), 5600);
  EXPECT_EQ(trace.take(), "");  // no event ran
  EXPECT_EQ(the_synth.sequencer.song_step, 4);
  // Calls 241 to 300 hold 12 boundaries. The first takes the counter to 17 instead of back to 1,
  // the other 11 keep counting.
  EXPECT_EQ(the_synth.sequencer.row_counter, 17 + 11);
  EXPECT_EQ(the_synth.sequencer.active_track_count, 0);
  EXPECT_EQ(the_synth.sequencer.master_position, master_before);
  EXPECT_EQ(the_synth.sampler.position[2], -1);  // the drum has stopped
  EXPECT_EQ(the_synth.amp_envelope.stage, 2);
  EXPECT_EQ(the_synth.amp_envelope.finished, 0);
  // A held saw through a low-pass: the output goes on, the same level in
  // every later block.
  int32_t peak = 0;
  for (int16_t v : block) peak = std::max(peak, std::abs(static_cast<int32_t>(v)));
  EXPECT_GT(peak, 100);
}

TEST_F(Render, CaptureFileHoldsTheBlocksInCallOrder) {
  const std::vector<int16_t> blocks = render_blocks(20, 5600);
  std::fflush(the_synth.raw_dump_file);
  const std::vector<uint8_t> file = read_file(raw_dump_file_name);
  ASSERT_EQ(file.size(), blocks.size() * 2);
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Low byte first; the cast brings back the sign, as in FF FF, 65535, which becomes -1.
    const int16_t v = static_cast<int16_t>(file[2 * i] | (file[2 * i + 1] << 8));
    ASSERT_EQ(v, blocks[i]) << i;
  }
}

TEST_F(Render, OddSizeConvertsWholeValuesButWritesEveryByte) {
  std::vector<uint8_t> buffer(5601, 0xAB);
  // 5601 bytes hold 2800 whole values. The last byte is not rendered, so it keeps 0xAB, but it is
  // still written out.
  EXPECT_EQ(render_audio_block(&the_synth, reinterpret_cast<int16_t*>(buffer.data()), 5601), 5601u);
  std::fflush(the_synth.raw_dump_file);
  const std::vector<uint8_t> file = read_file(raw_dump_file_name);
  ASSERT_EQ(file.size(), 5601u);
  EXPECT_EQ(file.back(), 0xAB);
  EXPECT_EQ(file, buffer);
  EXPECT_EQ(the_synth.sequencer.row_countdown, 14000 - 2800);
}

// A block above 28000 bytes is the same as consecutive blocks of 28000 and the
// rest, in samples, timing and capture file.
TEST_F(Render, LongBlockIsRenderedAsConsecutiveBlocks) {
  const int32_t sizes[] = {28000, 28000, 4000};
  std::vector<int16_t> parts;
  for (int32_t size : sizes) {
    std::vector<int16_t> block(static_cast<size_t>(size / 2));
    render_audio_block(&the_synth, block.data(), size);
    parts.insert(parts.end(), block.begin(), block.end());
  }
  // A 28000-byte block is exactly one row, so the third block starts the third row and leaves
  // 14000 - 2000 = 12000.
  const int32_t after_parts = the_synth.sequencer.row_countdown;
  const int32_t step_after_parts = the_synth.sequencer.row_counter;

  // Starts both the song and the capture file over; the file size at the end is therefore 60000,
  // not 120000.
  synth_restart(&the_synth);
  std::vector<int16_t> whole(30000 + 8, 0x5555);
  EXPECT_EQ(render_audio_block(&the_synth, whole.data(), 60000), 60000u);
  EXPECT_EQ(whole[30000], 0x5555);  // nothing written behind the block
  whole.resize(30000);
  EXPECT_EQ(whole, parts);
  EXPECT_EQ(the_synth.sequencer.row_countdown, after_parts);
  EXPECT_EQ(the_synth.sequencer.row_counter, step_after_parts);
  std::fflush(the_synth.raw_dump_file);
  EXPECT_EQ(read_file(raw_dump_file_name).size(), 60000u);
}

TEST_F(Render, WithoutCaptureFileTheBlockIsStillRendered) {
  const std::vector<int16_t> with_file = render_blocks(3, 5600);
  synth_restart(&the_synth);
  // Closing comes after the restart, which starts a new capture file. With the pointer null there
  // is nothing to write to, so the calls return 0 while the samples stay the same.
  std::fclose(the_synth.raw_dump_file);
  the_synth.raw_dump_file = nullptr;
  std::vector<int16_t> block(2800);
  std::vector<int16_t> without;
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(render_audio_block(&the_synth, block.data(), 5600), 0u);
    without.insert(without.end(), block.begin(), block.end());
  }
  EXPECT_EQ(without, with_file);
}
