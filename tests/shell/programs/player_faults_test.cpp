// The player when the counter fails once its window lives: at its start and
// in a round. Either way the window is destroyed, which gives the display
// mode and the sound device back, and the player ends with status 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/scripted.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "synth/trace.h"

namespace {

bool accepts_synth_format(const WaveFormat* f) {
  return f->nSamplesPerSec == 44100 && f->nChannels == 2 && f->wBitsPerSample == 16;
}

void expect_everything_given_back() {
  EXPECT_EQ(scripted_window(), nullptr);
  EXPECT_EQ(scripted_calls("dd_set_display_mode"), 1u);
  EXPECT_EQ(scripted_calls("dd_restore_display_mode"), 1u);
  EXPECT_EQ(scripted_calls("dd_release"), 1u);
  EXPECT_EQ(scripted_calls("wave_out_close"), 1u);
}

class PlayerCounterFails : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted_wave_accepts = accepts_synth_format;
    player_converter = PlayerConverter{nullptr, nullptr};
  }
  const PlayerSettings settings_{0, 1, 0, 0.0};
};

TEST_F(PlayerCounterFails, AtTheStart) {
  scripted_fail("query_performance_counter", 1);
  EXPECT_EQ(player_start(settings_, nullptr), 1);
  EXPECT_EQ(std::string(player_message), "no performance counter");
  expect_everything_given_back();
}

TEST_F(PlayerCounterFails, InARound) {
  ASSERT_EQ(player_start(settings_, nullptr), frame_loop_running);
  scripted_fail("query_performance_counter", scripted_calls("query_performance_counter") + 1);
  int32_t status = frame_loop_running;
  for (int32_t round = 0; round < 10 && status == frame_loop_running; ++round) status = player_iterate();
  EXPECT_EQ(status, 1);
  // Said as the player's text, not in the demo's box.
  EXPECT_EQ(std::string(player_message), "no performance counter");
  EXPECT_EQ(scripted_calls("message_box"), 0u);
  expect_everything_given_back();
}

}  // namespace
