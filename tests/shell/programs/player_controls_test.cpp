// The player's controls on the scripted backend, with a device in the
// synthesizer's own format (one 5600-byte block per buffer): a short queue
// walks the ring in order with only a few buffers queued, Space holds the
// sound and Right plays the next master step exactly as playing through
// would, L loops the step, Q ends, and other keys do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame.h"
#include "effects/title.h"
#include "platform/scripted.h"
#include "platform/window.h"
#include "session/session.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "player_reference.h"
#include "shell/wave.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"

namespace {

bool accepts_synth_format(const WaveFormat* f) {
  return f->nSamplesPerSec == 44100 && f->nChannels == 2 && f->wBitsPerSample == 16;
}

constexpr int32_t queue = 4;
constexpr int32_t blocks_per_step = 16 * 5;  // a master step: 16 rows of five blocks

// The built-in song's blocks first..first + count - 1, looping as the player
// does, straight from the block renderer.
std::vector<uint8_t> song_blocks(int32_t first, int32_t count) {
  player_reference_restart();
  std::vector<uint8_t> bytes;
  std::vector<int16_t> block(player_block_bytes / 2);
  for (int32_t b = 0; b < first + count; ++b) {
    Sequencer& seq = player_reference.sequencer;
    if (seq.row_countdown < player_block_bytes / 2 && sequencer_song_ended(&seq)) sequencer_restart_song(&seq);
    render_audio_block(&player_reference, block.data(), player_block_bytes);
    if (b < first) continue;
    const auto* raw = reinterpret_cast<const uint8_t*>(block.data());
    bytes.insert(bytes.end(), raw, raw + player_block_bytes);
  }
  return bytes;
}

class PlayerControls : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted_wave_accepts = accepts_synth_format;
    player_converter = PlayerConverter{nullptr, nullptr};
    settings_.controls = 1;
    settings_.queue_buffers = queue;
    ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
    ASSERT_EQ(wave_buffer_size, static_cast<uint32_t>(player_block_bytes));
  }

  // The device plays `count` buffers, one round of the player after each;
  // what it played is kept, in order.
  int32_t play(int32_t count) {
    int32_t status = frame_loop_running;
    for (int32_t i = 0; i < count && status == frame_loop_running; ++i) {
      if (scripted_wave_queued() > 0) {
        const WaveHeader* h = scripted_wave_queued_at(0);
        played_.insert(played_.end(), h->lpData, h->lpData + h->dwBufferLength);
        scripted_wave_finish(1);
      }
      status = player_iterate();
    }
    return status;
  }

  // A key, taken at the next frame.
  int32_t press(uintptr_t key) {
    scripted_post_message(WM_KEYDOWN, key, 1);
    return play(2);
  }

  PlayerSettings settings_{0, 1, 0, 0.0};
  std::vector<uint8_t> played_;
};

TEST_F(PlayerControls, AShortQueueWalksTheRingInOrder) {
  EXPECT_EQ(scripted_wave_queued(), queue);
  ASSERT_EQ(play(100), frame_loop_running);
  EXPECT_EQ(scripted_wave_queued(), queue);
  EXPECT_EQ(played_, song_blocks(0, 100));
  EXPECT_EQ(player_played_bytes, 100u * player_block_bytes);
  EXPECT_NEAR(player_queued_ms(), queue * 1000.0 * player_block_bytes / 176400, 1e-9);
}

// The samples of bytes of 16-bit stereo sound, from frame `first` on.
std::vector<int16_t> samples(const std::vector<uint8_t>& bytes, size_t first, size_t frames) {
  std::vector<int16_t> out(2 * frames);
  std::memcpy(out.data(), bytes.data() + 4 * first, 4 * frames);
  return out;
}

// The largest change from one frame to the next, over both channels.
int32_t largest_step(const std::vector<int16_t>& s) {
  int32_t most = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const int32_t step = std::abs(s[i] - s[i - 2]);
    most = step > most ? step : most;
  }
  return most;
}

TEST_F(PlayerControls, SpaceHoldsTheSoundAndPlaysOnFromWhereItHeldWithoutAClick) {
  ASSERT_EQ(play(10), frame_loop_running);
  ASSERT_EQ(press(VK_SPACE), frame_loop_running);
  EXPECT_EQ(player_paused, 1);
  play(10);  // the buffers still queued play out, then the pause's fade; nothing more is queued
  EXPECT_EQ(scripted_wave_queued(), 0);
  const size_t held = played_.size();
  const uint32_t step = step_counter;
  const uint64_t played_bytes = player_played_bytes;
  play(10);
  EXPECT_EQ(played_.size(), held);
  EXPECT_LE(step_counter, step + 1);  // the picture holds too
  // The key is taken while the picture holds.
  scripted_post_message(WM_KEYDOWN, VK_SPACE, 1);
  player_iterate();
  EXPECT_EQ(player_paused, 0);
  play(40);

  // The song exactly up to the pause's own buffer (its fade is not the
  // song's time: the clock leaves it out), and again from there on after
  // the resume's fade.
  const size_t frames = played_.size() / 4;
  const size_t pause = held / 4 - player_block_bytes / 4;  // the fade's buffer begins here
  const size_t fade = 44100 * 8 / 1000;
  EXPECT_EQ(played_bytes, 4 * pause);
  const std::vector<uint8_t> song = song_blocks(0, static_cast<int32_t>(frames / (player_block_bytes / 4)));
  const size_t resume = held / 4;
  ASSERT_LT(resume + fade, frames);
  EXPECT_TRUE(std::equal(played_.begin(), played_.begin() + 4 * pause, song.begin()));
  EXPECT_TRUE(std::equal(played_.begin() + 4 * (resume + fade), played_.end(), song.begin() + 4 * (pause + fade)));
  // The fade out of the pause: the song's next frames falling to silence,
  // then silence to the buffer's end; the resume rises from silence over the
  // same frames. Neither changes faster than the song does plus what a fade
  // of 8 ms adds: no click.
  const std::vector<int16_t> heard = samples(song, pause, fade);
  const std::vector<int16_t> falling = samples(played_, pause, fade);
  const std::vector<int16_t> rising = samples(played_, resume, fade);
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_LE(std::abs(falling[i]), std::abs(heard[i])) << i;
    EXPECT_LE(std::abs(rising[i]), std::abs(heard[i])) << i;
  }
  EXPECT_TRUE(std::all_of(played_.begin() + 4 * (pause + fade), played_.begin() + 4 * resume,
                          [](uint8_t b) { return b == 0; }));
  const int32_t song_step = largest_step(samples(song, pause - 64, fade + 128));
  const int32_t fade_step = 32768 * 4 / static_cast<int32_t>(fade);  // a raised cosine's steepest, with room
  EXPECT_LE(largest_step(samples(played_, pause - 64, fade + 128)), song_step + fade_step);
  EXPECT_LE(largest_step(samples(played_, resume - 64, fade + 128)), song_step + fade_step);
  // The song is loud where it held, so a cut would have been heard.
  EXPECT_GT(std::abs(heard[0]) + std::abs(heard[1]), song_step + fade_step) << heard[0] << " " << heard[1] << " " << song_step;
}

TEST_F(PlayerControls, RightPlaysTheNextMasterStepAsPlayingThroughWouldAndHomeTheTop) {
  ASSERT_EQ(play(20), frame_loop_running);
  const size_t before = played_.size() / player_block_bytes;
  ASSERT_EQ(press(VK_RIGHT), frame_loop_running);
  play(30);
  // What was queued when the key was taken plays out first (a few buffers:
  // the key waits for the next frame); then the next step from its top.
  const std::vector<uint8_t> first_of_step = song_blocks(blocks_per_step, 1);
  size_t from = before;
  while (from * player_block_bytes < played_.size() &&
         std::memcmp(played_.data() + from * player_block_bytes, first_of_step.data(), player_block_bytes) != 0) {
    from += 1;
  }
  EXPECT_GT(from, before);
  EXPECT_LE(from, before + queue + 3);
  const auto split = played_.begin() + static_cast<ptrdiff_t>(from * player_block_bytes);
  EXPECT_EQ(std::vector<uint8_t>(played_.begin(), split), song_blocks(0, static_cast<int32_t>(from)));
  const std::vector<uint8_t> after(split, played_.end());
  EXPECT_EQ(after, song_blocks(blocks_per_step, static_cast<int32_t>(after.size() / player_block_bytes)));
  EXPECT_EQ(session_position(player_session).step, 1);
  ASSERT_EQ(press(VK_HOME), frame_loop_running);
  play(queue + 10);
  EXPECT_EQ(session_position(player_session).step, 0);
}

TEST_F(PlayerControls, LLoopsTheStepPlayingUntilPressedAgain) {
  ASSERT_EQ(play(20), frame_loop_running);
  ASSERT_EQ(press('L'), frame_loop_running);
  EXPECT_EQ(session_position(player_session).looping_steps, 1);
  play(3 * blocks_per_step);
  EXPECT_EQ(session_position(player_session).step, 0);
  ASSERT_EQ(press('L'), frame_loop_running);
  EXPECT_EQ(session_position(player_session).looping_steps, 0);
  play(blocks_per_step);
  EXPECT_EQ(session_position(player_session).step, 1);
}

// The summary's figure for how far the picture was from the sound: a seek
// moves the picture and the sound together, so the figure stays within a
// step (60 ms) and the buffers queued whatever keys are pressed.
TEST_F(PlayerControls, ThePictureStaysNearTheSoundAcrossSeeks) {
  const double near_ms = 60.0 + (queue + 2) * 1000.0 * player_block_bytes / 176400;
  ASSERT_EQ(play(120), frame_loop_running);
  ASSERT_GT(player_largest_offset_ms, 0.0);
  EXPECT_LT(player_largest_offset_ms, near_ms);
  for (uintptr_t key : {VK_HOME, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_RIGHT, VK_HOME, VK_RIGHT}) {
    ASSERT_EQ(press(key), frame_loop_running) << key;
    ASSERT_EQ(play(60), frame_loop_running) << key;
    EXPECT_LT(player_largest_offset_ms, near_ms) << "after key " << key;
    // The picture's step is where in the song the device plays.
    const SessionPosition p = session_position(player_session);
    const int64_t song_frame = (int64_t{p.step} * 16 + p.row) * 7000 + (p.frames - p.row_frame) -
                               int64_t{scripted_wave_queued()} * (player_block_bytes / 4);
    const double picture_ms = (static_cast<double>(step_counter) - title_first_step) * 60.0;
    EXPECT_NEAR(picture_ms, song_frame / 44.1, near_ms) << "after key " << key;
  }
  EXPECT_EQ(session_position(player_session).step, 1);
}

TEST_F(PlayerControls, QAndEscapeEndWithZeroAndOtherKeysDoNothing) {
  for (uintptr_t key : {uintptr_t{'X'}, VK_RETURN, VK_UP, uintptr_t{0}}) {
    ASSERT_EQ(press(key), frame_loop_running) << key;
  }
  EXPECT_EQ(player_paused, 0);
  EXPECT_EQ(press('Q'), 0);
  EXPECT_EQ(scripted_window(), nullptr);
}

TEST_F(PlayerControls, EscapeEndsWithZero) { EXPECT_EQ(press(VK_ESCAPE), 0); }

}  // namespace
