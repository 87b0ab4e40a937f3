// The frame loop driven by other clocks and other programs: the virtual
// clock draws every step once, and the loop draws whatever program it is
// given, on the scripted backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/frame.h"
#include "fakes/fake_effects.h"
#include "shell/demo.h"
#include "shell/frame_loop.h"
#include "shell/program.h"
#include "shell_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A program of its own: records the step of every frame it draws and marks
// the frame with it.
std::vector<uint32_t> drawn_steps;
void recording_draw(uint8_t* frame) {
  drawn_steps.push_back(step_counter);
  frame[0] = static_cast<uint8_t>(step_counter);
}
const LoopProgram recording_program = {"recording", recording_draw};

TEST(FrameLoop, AnyProgramIsDrawnAndTheVirtualClockDrawsEveryStepOnceWithoutReadingTheCounter) {
  ASSERT_EQ(demo_start(&recording_program), frame_loop_running);
  EXPECT_EQ(scripted_calls("query_performance_counter"), 1u);  // the start-up reading
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(frame_loop_iterate(virtual_clock), frame_loop_running);

  EXPECT_THAT(drawn_steps, ElementsAre(0u, 1u, 2u, 3u, 4u));
  EXPECT_EQ(fake_title_calls, 0);  // the title was not asked for
  EXPECT_EQ(scripted_calls("surface_flip"), 5u);
  EXPECT_EQ(scripted_calls("query_performance_counter"), 1u);
  EXPECT_EQ(tick_accumulator, frame_loop.ticks_per_step);  // the next step, not yet counted

  scripted_post_message(WM_KEYDOWN, ' ', 1);
  EXPECT_EQ(frame_loop_iterate(virtual_clock), 1);
  EXPECT_EQ(drawn_steps.size(), 5u);
  EXPECT_EQ(quit_flag, 1);
  EXPECT_THAT(error_boxes(), IsEmpty());
}

bool failing_clock_called;
int32_t failing_clock() {
  failing_clock_called = true;
  return 0;
}

// The loop only says what happened; the demo shows the box.
TEST(FrameLoop, AClockThatCannotBeReadEndsTheLoopAfterTheFrameForTheProgramToReport) {
  ASSERT_EQ(demo_start(&recording_program), frame_loop_running);
  EXPECT_EQ(frame_loop_iterate(failing_clock), frame_loop_clock_failed);
  EXPECT_TRUE(failing_clock_called);
  EXPECT_THAT(drawn_steps, ElementsAre(0u));
  EXPECT_THAT(error_boxes(), IsEmpty());
}

TEST(ProgramFrame, MovesTheClockOnByTheElapsedStepsThenDraws) {
  const uint32_t elapsed[] = {0, 1, 3, 1};
  program_screen_after(&recording_program, elapsed, 4);
  EXPECT_THAT(drawn_steps, ElementsAre(0u, 1u, 4u, 5u));
  EXPECT_EQ(frame_buffer[0], 5);
  EXPECT_EQ(scripted_log_size(), 0);  // no platform call: no screen is needed
}

}  // namespace
