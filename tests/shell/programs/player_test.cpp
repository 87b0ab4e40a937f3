// The player on the scripted backend with the real effects and synthesizer:
// the ring fed with the song in order, re-fed as the device finishes
// buffers, the picture on the sound's clock, the song looping or played
// once, and the ways it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/frame.h"
#include "effects/title.h"
#include "platform/scripted.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "player_reference.h"
#include "shell/program.h"
#include "shell/wave.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"

namespace {

// Where the player's session stands.
const Sequencer& played() { return session_synth(player_session)->sequencer; }

// A device that takes only 44100 Hz 16-bit stereo, the synthesizer's own
// format, so the ring holds the song's bytes as they are rendered.
bool accepts_synth_format(const WaveFormat* f) {
  return f->nSamplesPerSec == 44100 && f->nChannels == 2 && f->wBitsPerSample == 16;
}
bool accepts_nothing(const WaveFormat*) { return false; }

// The song's first `blocks` blocks as a fresh set-up renders them.
std::vector<uint8_t> song_from_the_top(int32_t blocks) {
  player_reference_restart();
  std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * player_block_bytes);
  for (int32_t b = 0; b < blocks; ++b) {
    render_audio_block(&player_reference, reinterpret_cast<int16_t*>(bytes.data() + b * player_block_bytes),
                       player_block_bytes);
  }
  return bytes;
}

// What the device holds queued, oldest first, back to back.
std::vector<uint8_t> queued_sound() {
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < scripted_wave_queued(); ++i) {
    const WaveHeader* h = scripted_wave_queued_at(i);
    bytes.insert(bytes.end(), h->lpData, h->lpData + h->dwBufferLength);
  }
  return bytes;
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted_wave_accepts = accepts_synth_format;
    player_converter = PlayerConverter{nullptr, nullptr};
  }
  PlayerSettings settings_{0, 1, 0, 0.0};
};

TEST_F(Player, FillsTheRingWithTheSongInOrderAndRefillsWhatTheDeviceFinished) {
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  EXPECT_EQ(player_silent, 0);
  ASSERT_EQ(wave_buffer_size, static_cast<uint32_t>(player_block_bytes));
  ASSERT_EQ(scripted_wave_queued(), wave_ring_size);
  const std::vector<uint8_t> first = queued_sound();

  // The device plays ten buffers; the next round puts the next ten blocks
  // behind the rest.
  ASSERT_EQ(scripted_wave_finish(10), 10);
  EXPECT_EQ(player_iterate(), frame_loop_running);
  EXPECT_EQ(scripted_wave_queued(), wave_ring_size);
  EXPECT_EQ(player_played_bytes, 10u * player_block_bytes);
  const std::vector<uint8_t> later = queued_sound();

  const std::vector<uint8_t> song = song_from_the_top(73);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), song.begin()));
  EXPECT_TRUE(std::equal(later.begin(), later.end(), song.begin() + 10 * player_block_bytes));
}

TEST_F(Player, ThePictureFollowsTheSoundTheDeviceHasPlayed) {
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  const uint64_t frequency = scripted_counter_frequency;
  const uint64_t step_ticks = frame_loop.ticks_per_step;
  for (int32_t round = 0; round < 200; ++round) {
    scripted_wave_finish(2);  // 63.5 ms of sound
    ASSERT_EQ(player_iterate(), frame_loop_running);
    // The loop's time (steps counted plus ticks still to count) is what was
    // played, and never more than one buffer ahead of it.
    const uint64_t played = player_played_bytes * frequency / 176400;
    const uint64_t ahead = uint64_t{player_block_bytes} * frequency / 176400;
    const uint64_t loop_time = (step_counter - title_first_step) * step_ticks + tick_accumulator;
    EXPECT_GE(loop_time, played) << "round " << round;
    EXPECT_LE(loop_time, played + ahead) << "round " << round;
  }
}

class PlayerSong : public Player, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PlayerSong, StartsAgainWhenItHasPlayedOutUnlessOnce) {
  settings_.once = GetParam();
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  // 63 buffers are queued at the start; play about 300 blocks in all, past
  // the song's 240.
  for (int32_t b = 0; b < 300 - wave_ring_size; b += 7) {
    scripted_wave_finish(7);
    ASSERT_EQ(player_iterate(), frame_loop_running);
  }
  if (settings_.once) {
    EXPECT_TRUE(sequencer_song_ended(&played()));
  } else {
    EXPECT_FALSE(sequencer_song_ended(&played()));
    EXPECT_LT(played().song_step, 3);  // the master track is near its top again
  }
}

INSTANTIATE_TEST_SUITE_P(LoopedAndOnce, PlayerSong, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(info.param ? "Once" : "Looped");
                         });

TEST_F(Player, AKeyEndsItWithZero) {
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  scripted_post_message(WM_KEYDOWN, ' ', 1);
  int32_t status = frame_loop_running;
  for (int32_t i = 0; i < 100 && status == frame_loop_running; ++i) {
    scripted_wave_finish(2);
    status = player_iterate();
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(quit_flag, 1);
}

TEST_F(Player, SecondsEndItWithZeroOnceThatMuchSoundHasPlayed) {
  settings_.seconds = 1.0;
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  int32_t status = frame_loop_running;
  int32_t rounds = 0;
  for (; rounds < 1000 && status == frame_loop_running; ++rounds) {
    scripted_wave_finish(1);
    status = player_iterate();
  }
  EXPECT_EQ(status, 0);
  // One second is 31.5 buffers; the counter may carry the clock one buffer on.
  EXPECT_GE(rounds, 31);
  EXPECT_LE(rounds, 33);
}

TEST_F(Player, WithoutASoundDeviceItPlaysOnSilentlyOnTheCounterAndSaysSo) {
  scripted_wave_accepts = accepts_nothing;
  scripted_counter_advance = 0;
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  EXPECT_EQ(player_silent, 1);
  EXPECT_STREQ(player_message, "no sound device opens: playing without sound");
  // Each round sleeps on wait_message, which moves the scripted counter on.
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(player_iterate(), frame_loop_running);
  EXPECT_GT(step_counter, title_first_step + 10);
  EXPECT_GT(scripted_calls("wait_message"), 99u);
}

}  // namespace
