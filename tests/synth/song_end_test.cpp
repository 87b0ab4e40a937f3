// When the song has played out: the built-in song's 48 rows, a song whose
// master track is cut short, and a song restarted at its end playing its
// first rows again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "song_test_support.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "session/session.h"
#include "song/song_file.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

constexpr int32_t block_bytes = 5600;  // five blocks make a row
int16_t block[block_bytes / 2];

// The first block (counted from 0) before which a boundary is due and the
// song has ended, or -1 within `limit` blocks.
int32_t first_ended_block(int32_t limit) {
  for (int32_t b = 0; b < limit; ++b) {
    if (the_synth.sequencer.row_countdown < block_bytes / 2 && sequencer_song_ended(&the_synth.sequencer)) return b;
    render_audio_block(&the_synth, block, block_bytes);
  }
  return -1;
}

class SongEnd : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    synth_setup_without_raw_dump(&the_synth);
  }
  TraceCapture trace_;
};

TEST_F(SongEnd, TheBuiltInSongEndsAfterItsFortyEightRows) {
  EXPECT_FALSE(sequencer_song_ended(&the_synth.sequencer));  // before the first master step
  EXPECT_EQ(first_ended_block(1000), 48 * 5);
  // It stays ended while the voice holds on.
  for (int32_t b = 0; b < 100; ++b) render_audio_block(&the_synth, block, block_bytes);
  EXPECT_TRUE(sequencer_song_ended(&the_synth.sequencer));
}

TEST_F(SongEnd, RestartedAtItsEndTheSongPlaysItsRowsAgain) {
  ASSERT_EQ(first_ended_block(1000), 240);
  sequencer_restart_song(&the_synth.sequencer);
  EXPECT_FALSE(sequencer_song_ended(&the_synth.sequencer));
  EXPECT_EQ(first_ended_block(1000), 240);
}

// A master track with no pattern start for its next step has ended as soon
// as that master step is due; one whose step starts a pattern ends after the
// pattern's 16 rows.
TEST_F(SongEnd, AMasterTrackWithNothingLeftToRunHasEnded) {
  struct Case {
    const char* name;
    std::vector<uint8_t> track;
    int32_t master_offset;
    int32_t ended_at;
  };
  const Case cases[] = {
      {"only the end byte", {0xFF}, 0, 0},
      {"a float cut short", {0x00, 0x00, 0x00, 0x00}, 0, 0},
      {"a setting but no pattern", {0x00, 0x0B, 0x01}, 0, 0},
      {"a start of a pattern with no table entry", {0x00, 0xF1, 0x07}, 0, 0},
      {"one pattern start, then nothing", {0x00, 0xF0, 0x00, 0xFF}, 0, 16 * 5},
  };
  for (const Case& c : cases) {
    SongFile song{};
    const int32_t offsets[1] = {c.master_offset};
    std::vector<uint8_t> bytes = {'M', 'B', 'S', 'G', 1};
    for (int32_t o : {offsets[0], c.master_offset}) {
      for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(o >> (8 * k)));
    }
    bytes.insert(bytes.end(), c.track.begin(), c.track.end());
    ASSERT_TRUE(song_file_parse(&song, bytes.data(), bytes.size(), "song")) << c.name;
    sequencer_use_song_file(&the_synth.sequencer, &song);
    sequencer_restart_song(&the_synth.sequencer);
    EXPECT_EQ(first_ended_block(1000), c.ended_at) << c.name;
  }
}

}  // namespace
