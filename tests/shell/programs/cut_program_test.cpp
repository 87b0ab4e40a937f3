// The player's cut with the real effects: the title's frames, then the
// sphere, whose picture at sphere step j is its frame j whatever frames were
// dropped on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/frame.h"
#include "child_output.h"
#include "effects/assets.h"
#include "scene/animate.h"
#include "scene/render.h"
#include "shell/program.h"

namespace {

// Sphere frame j as a run drawing every step makes it: the clock at k and one
// turn for each k = 0..j, then the frame cleared and drawn at x offset 160.
// Made in a child process from this process's state, before the cut has
// turned the sphere, so this process's scene keeps its own state.
std::vector<uint8_t> sphere_frame(uint32_t j) {
  const ChildOutput child = run_in_child([j](std::string& out) {
    for (uint32_t k = 0; k <= j; ++k) {
      step_counter = k;
      scene_animate();
    }
    std::memset(frame_buffer, 0, frame_bytes);
    scene_render(160);
    out.assign(reinterpret_cast<const char*>(frame_buffer), frame_bytes);
    return true;
  });
  EXPECT_EQ(child.bytes.size(), static_cast<size_t>(frame_bytes));
  std::vector<uint8_t> frame(child.bytes.begin(), child.bytes.end());
  frame.resize(frame_bytes);
  return frame;
}

class CutProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prepare_assets(), 1); }
};

TEST_F(CutProgram, TheTitleFirstThenTheSphereFromStep720WithEveryStepTurnedThroughDroppedFrames) {
  const uint32_t sphere_elapsed[] = {1, 1, 3, 1};
  const uint32_t sphere_steps[] = {0, 1, 4, 5};
  std::vector<std::vector<uint8_t>> expected;
  for (uint32_t j : sphere_steps) expected.push_back(sphere_frame(j));

  // The first frame (step 0 -> 600), the title to its last step 719, then
  // frames at sphere steps 0, 1, 4 and 5: steps 2 and 3 were dropped.
  std::vector<uint32_t> elapsed = {0};
  for (int i = 0; i < 119; ++i) elapsed.push_back(1);
  program_screen_after(&cut_program, elapsed.data(), static_cast<int32_t>(elapsed.size()));
  ASSERT_EQ(step_counter, 719u);
  EXPECT_EQ(cut_sphere_next_step, 0u);  // the sphere has not turned yet
  EXPECT_TRUE(std::any_of(frame_buffer, frame_buffer + frame_bytes, [](uint8_t b) { return b > 0; }));

  for (int i = 0; i < 4; ++i) {
    program_frame(&cut_program, sphere_elapsed[i]);
    EXPECT_EQ(step_counter, 720u + sphere_steps[i]);  // the loop's clock is left alone
    EXPECT_EQ(cut_sphere_next_step, sphere_steps[i] + 1);
    EXPECT_TRUE(std::equal(expected[i].begin(), expected[i].end(), frame_buffer))
        << "sphere step " << sphere_steps[i];
  }
}

}  // namespace
