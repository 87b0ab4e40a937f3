// The clipping measurement: the tap counts what a value-by-value reading
// counts, and the measurement gives the same figures in the SSE2 form as in
// the plain one, for songs that stay clear, clip, or run their filter away.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "session/session.h"
#include "session_support.h"
#include "song/song_read.h"
#include "synth/form.h"

namespace {

// The tap as a reading of one value at a time.
void reference_tap(const std::vector<int16_t>& block, SessionClipping* clipping) {
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] != 32767 && block[i] != -32768) continue;
    if (clipping->clipped_samples == 0) clipping->first_clipped_frame = clipping->frames + static_cast<int64_t>(i / 2);
    clipping->clipped_samples += 1;
  }
  clipping->frames += static_cast<int64_t>(block.size() / 2);
}

TEST(ClippingTap, CountsAndPlacesWhatAValueByValueReadingDoes) {
  std::mt19937 random(5);
  for (int32_t round = 0; round < 200; ++round) {
    SessionClipping tapped{0, -1, 0};
    SessionClipping expected{0, -1, 0};
    // A run of blocks, most clear, some holding full-scale values (and their
    // neighbours 32766 and -32767, which are not) anywhere, the first block
    // of a run clear or not.
    const int32_t blocks = 1 + static_cast<int32_t>(random() % 6);
    for (int32_t b = 0; b < blocks; ++b) {
      std::vector<int16_t> block(2 * (1 + random() % 1400));
      for (int16_t& v : block) {
        v = static_cast<int16_t>(static_cast<int32_t>(random() % 65535) - 32767);
        if (v == 32767) v = 0;  // the fill is clear; the edges below place full scale
      }
      const int32_t loud = random() % 3 == 0 ? static_cast<int32_t>(random() % 8) : 0;
      for (int32_t k = 0; k < loud; ++k) {
        const int16_t edge[4] = {32767, -32768, 32766, -32767};
        block[random() % block.size()] = edge[random() % 4];
      }
      session_clipping_tap(block.data(), static_cast<int32_t>(2 * block.size()), &tapped);
      reference_tap(block, &expected);
      ASSERT_EQ(tapped.clipped_samples, expected.clipped_samples) << round;
      ASSERT_EQ(tapped.first_clipped_frame, expected.first_clipped_frame) << round;
      ASSERT_EQ(tapped.frames, expected.frames) << round;
    }
  }
}

struct MeasuredSong {
  std::string name;
  std::shared_ptr<SongFile> song;  // null: the built-in song
};

std::shared_ptr<SongFile> song_of_text(const std::string& text, const char* name) {
  auto song = std::make_shared<SongFile>();
  EXPECT_TRUE(song_read_bytes(song.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), name))
      << song_file_error;
  return song;
}

std::vector<MeasuredSong> measured_songs() {
  std::vector<MeasuredSong> list;
  list.push_back({"built-in", nullptr});
  auto second = std::make_shared<SongFile>();
  const std::string path = std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt";
  EXPECT_TRUE(song_read_file(second.get(), path.c_str())) << song_file_error;
  list.push_back({"second.txt", second});
  // A filter that runs away, and a loud mix through a stable one.
  const std::string head = "pattern 0:\n  0 note 65.40639\n  9 note 98\nmaster:\n  0 table saw\n  0 cutoff 160\n";
  const std::string tail = "  0 amp-peak 1.0\n  0 amp-sustain 0.4\n  0 filter-peak 7000\n  0 filter-decay 0.5\n"
                           "  0 wet 0.4\n  0 start 0\n  1 start 0\n  end\n";
  list.push_back({"away", song_of_text(head + "  0 resonance 0.5\n  0 dry 0.6\n" + tail, "away.txt")});
  list.push_back({"loud", song_of_text(head + "  0 resonance 7\n  0 dry 2.0\n" + tail, "loud.txt")});
  std::mt19937 random(23);
  for (int32_t i = 0; i < 6; ++i) {
    auto song = std::make_shared<SongFile>();
    EXPECT_TRUE(random_song(random, 3 + i, song.get()));
    list.push_back({"random " + std::to_string(i), song});
  }
  return list;
}

struct Measured {
  SessionClipping clipping;
  SessionFilterRunaway runaway;
};

Measured measure_in(SynthForm form, const SongFile* song, int32_t block_bytes) {
  const SynthForm before = synth_form;
  synth_form = form;
  Measured m{};
  m.clipping = session_measure_clipping(song, 2 * 44100, block_bytes, &m.runaway);
  synth_form = before;
  return m;
}

TEST(MeasureClipping, TheSse2FormGivesThePlainFormsFigures) {
  if (!MB_SYNTH_HAS_SSE2) GTEST_SKIP() << "this build holds only the plain forms";
  bool clipped = false;
  bool ran_away = false;
  for (const MeasuredSong& m : measured_songs()) {
    for (int32_t block_bytes : {session_block_bytes, 700}) {
      SCOPED_TRACE(m.name + " in blocks of " + std::to_string(block_bytes));
      const Measured plain = measure_in(synth_form_plain, m.song.get(), block_bytes);
      const Measured fast = measure_in(synth_form_sse2, m.song.get(), block_bytes);
      EXPECT_EQ(fast.clipping.clipped_samples, plain.clipping.clipped_samples);
      EXPECT_EQ(fast.clipping.first_clipped_frame, plain.clipping.first_clipped_frame);
      EXPECT_EQ(fast.clipping.frames, plain.clipping.frames);
      EXPECT_EQ(fast.clipping.first_clipped_step, plain.clipping.first_clipped_step);
      EXPECT_EQ(fast.clipping.first_clipped_row, plain.clipping.first_clipped_row);
      EXPECT_EQ(fast.runaway.frame, plain.runaway.frame);
      EXPECT_EQ(fast.runaway.last, plain.runaway.last);
      for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(std::memcmp(&fast.runaway.value[k], &plain.runaway.value[k], sizeof(float)), 0) << k;
        EXPECT_EQ(fast.runaway.offset[k], plain.runaway.offset[k]) << k;
      }
      clipped = clipped || plain.clipping.clipped_samples > 0;
      ran_away = ran_away || plain.runaway.frame >= 0;
    }
  }
  // The songs reach both findings, so both are compared.
  EXPECT_TRUE(clipped);
  EXPECT_TRUE(ran_away);
}

}  // namespace
