#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "song_test_support.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "song/song.h"
#include "session/session.h"
#include "song/song_file.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

// Every byte of the synthesizer's moving state: the records, the mix levels,
// the reverb with its lines, and the sequencer.
std::vector<uint8_t> sound_state() {
  std::vector<uint8_t> bytes;
  auto add = [&bytes](const void* object, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(object);
    bytes.insert(bytes.end(), p, p + size);
  };
  add(&the_synth.voice_osc, sizeof the_synth.voice_osc);
  add(&the_synth.voice_filter, sizeof the_synth.voice_filter);
  add(&the_synth.aux_filter, sizeof the_synth.aux_filter);
  add(&the_synth.amp_envelope, sizeof the_synth.amp_envelope);
  add(&the_synth.filter_envelope, sizeof the_synth.filter_envelope);
  add(&the_synth.sampler, sizeof the_synth.sampler);
  add(&the_synth.dry_level, sizeof the_synth.dry_level);
  add(&the_synth.wet_level, sizeof the_synth.wet_level);
  add(&the_synth.reverb, sizeof the_synth.reverb);
  for (const float* line : the_synth.reverb.comb_line) add(line, comb_line_length * sizeof(float));
  return bytes;
}

std::vector<uint8_t> sequencer_state() {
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
  add(&the_synth.sequencer.pattern_table_ref, sizeof the_synth.sequencer.pattern_table_ref);
  add(&the_synth.sequencer.track_data_end, sizeof the_synth.sequencer.track_data_end);
  return bytes;
}

class Restart : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    synth_setup(&the_synth);
    after_setup_ = sound_state();
    sequencer_after_setup_ = sequencer_state();
  }
  std::vector<uint8_t> after_setup_;
  std::vector<uint8_t> sequencer_after_setup_;
  TraceCapture trace_;
};

SongFile song;

}  // namespace

// Restarted in the middle of the song (drums sounding, the reverb full, the
// row grid off the block grid) and after its end, the synthesizer is back
// where set-up left it, byte for byte, without touching the heap; it plays the
// song again sample for sample, and the capture file holds only the new
// blocks.
TEST_F(Restart, PlaysExactlyWhatAFreshSetUpPlays) {
  const std::vector<int16_t> fresh = render_blocks(260, 5600);  // the song ends at block 241
  const std::string fresh_trace = trace_.take();
  const uint32_t calls = heap_calls;
  for (int32_t mid_song_blocks : {0, 103}) {
    SCOPED_TRACE(mid_song_blocks);
    render_blocks(mid_song_blocks, 5600);
    render_blocks(7, 4200);
    synth_restart(&the_synth);
    EXPECT_EQ(heap_calls, calls);
    EXPECT_EQ(sound_state(), after_setup_);
    EXPECT_EQ(sequencer_state(), sequencer_after_setup_);
    trace_.take();
  }
  EXPECT_EQ(render_blocks(260, 5600), fresh);
  EXPECT_EQ(trace_.take(), fresh_trace);
  std::fflush(the_synth.raw_dump_file);
  const std::vector<uint8_t> file = read_file(raw_dump_file_name);
  ASSERT_EQ(file.size(), fresh.size() * 2);
  EXPECT_EQ(std::memcmp(file.data(), fresh.data(), file.size()), 0);
  EXPECT_EQ(heap_calls, calls);
}

// A restart goes back to the top of the song being played, here one started
// from a song file, not to the built-in one.
TEST_F(Restart, KeepsTheSongThatWasStarted) {
  ASSERT_TRUE(song_file_save_builtin("builtin.mbsg"));
  ASSERT_TRUE(song_file_load(&song, "builtin.mbsg"));
  sequencer_use_song_file(&the_synth.sequencer, &song);
  const std::vector<int16_t> first = render_blocks(60, 5600);
  synth_restart(&the_synth);
  EXPECT_EQ(the_synth.sequencer.master_position, song.track_data + song.master_offset);
  EXPECT_EQ(the_synth.sequencer.pattern_table_ref, song.patterns);
  EXPECT_EQ(render_blocks(60, 5600), first);
  ASSERT_GT(the_synth.sequencer.active_track_count, 0);
  for (int32_t i = 0; i < the_synth.sequencer.active_track_count; ++i) {  // playing from the file's bytes
    EXPECT_GE(the_synth.sequencer.active_tracks[i], song.track_data) << i;
    EXPECT_LT(the_synth.sequencer.active_tracks[i], song.track_data + song.track_bytes) << i;
  }
}

// The song-only restart puts the sequencer back to the top and nothing else:
// the song's events run again from step 0 in the same order, while the voice,
// the drums and the reverb's tail carry on from where they were.
TEST_F(Restart, SongOnlyRestartReplaysTheEventsOverTheRunningSound) {
  const std::vector<int16_t> first = render_blocks(250, 5600);
  const std::string first_trace = trace_.take();
  const std::vector<uint8_t> sound_before = sound_state();
  sequencer_restart_song(&the_synth.sequencer);
  EXPECT_EQ(sound_state(), sound_before);
  EXPECT_EQ(sequencer_state(), sequencer_after_setup_);

  const std::vector<int16_t> second = render_blocks(250, 5600);
  EXPECT_EQ(trace_.take(), first_trace);
  EXPECT_EQ(the_synth.sequencer.song_step, 4);
  // The first row sounds over what was playing before, so it is not the
  // song's first row after set-up.
  const std::vector<int16_t> first_row(first.begin(), first.begin() + 14000);
  const std::vector<int16_t> second_row(second.begin(), second.begin() + 14000);
  EXPECT_NE(second_row, first_row);
}
