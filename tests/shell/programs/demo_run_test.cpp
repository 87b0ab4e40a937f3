// The whole program on the scripted backend, with the real title effects:
// the screen it leaves and the start-up failure of the real preparation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "platform/heap.h"
#include "shell/demo.h"
#include "shell_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t frames_before_key = 130;

void key_after_the_title(const char* call) {
  if (std::strcmp(call, "surface_flip") == 0 &&
      scripted_calls("surface_flip") == frames_before_key) {
    scripted_post_message(WM_KEYDOWN, ' ', 1);
  }
}

TEST(DemoRun, TitleEndsOnItsLastFrameInTheBandBetweenBlackRowsUntilAKey) {
  scripted_counter_advance = 60000;  // one step per reading
  scripted_hook = key_after_the_title;
  EXPECT_EQ(demo_main(), 1);
  EXPECT_THAT(error_boxes(), IsEmpty());
  EXPECT_EQ(scripted_calls("surface_flip"), frames_before_key);
  EXPECT_GE(step_counter, title_end_step);

  const uint8_t* shown = scripted_front_pixels();
  ASSERT_NE(shown, nullptr);
  int32_t lit = 0;
  for (int32_t row = 0; row < 480; ++row) {
    for (int32_t x = 0; x < 640; ++x) {
      const uint8_t pixel = shown[row * 640 + x];
      if (row < 60 || row >= 420) {
        ASSERT_EQ(pixel, 0) << row << "," << x;
      } else {
        ASSERT_EQ(pixel, frame_buffer[(row - 60) * 640 + x]) << row << "," << x;
        lit += pixel != 0;
      }
    }
  }
  EXPECT_GT(lit, 640 * 360 / 2);
}

TEST(DemoRun, RealPreparationOutOfMemoryShowsBothBoxesAndReturnsZero) {
  heap_fail_at = 64;  // the first allocation after the 63 wave buffers
  EXPECT_EQ(demo_main(), 0);
  EXPECT_THAT(error_boxes(), ElementsAre("out of memory", "unable to open window"));
  EXPECT_EQ(scripted_calls("dd_restore_display_mode"), 1u);
}

}  // namespace

namespace {

// Steps between the frames the demo showed, read at each flip.
std::vector<uint32_t> flip_steps;
uint64_t rng_at_show;
void record_flip_step(const char* call) {
  if (std::strcmp(call, "show_window") == 0) rng_at_show = rng_state;  // after the preparation
  if (std::strcmp(call, "surface_flip") == 0) {
    flip_steps.push_back(step_counter);
    if (flip_steps.size() == 60) scripted_post_message(WM_KEYDOWN, ' ', 1);
  }
}

TEST(DemoRun, TheScreenAfterDroppedFramesIsTheProgramsScreenAfterTheSameSteps) {
  scripted_counter_advance = 150000;  // two and a half steps per reading
  scripted_hook = record_flip_step;
  EXPECT_EQ(demo_main(), 1);
  ASSERT_EQ(flip_steps.size(), 60u);
  std::vector<uint8_t> shown(frame_buffer, frame_buffer + frame_bytes);

  // Replayed from the start of the title: the generator as the preparation
  // left it, the clock at 0, the same steps.
  std::vector<uint32_t> elapsed = {0};
  for (size_t i = 1; i < flip_steps.size(); ++i) elapsed.push_back(flip_steps[i] - flip_steps[i - 1]);
  EXPECT_EQ(elapsed[1], 2u);  // frames were dropped
  rng_state = rng_at_show;
  step_counter = 0;
  program_screen_after(&title_program, elapsed.data(), static_cast<int32_t>(elapsed.size()));
  EXPECT_EQ(step_counter, flip_steps.back());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), frame_buffer));
}

}  // namespace
