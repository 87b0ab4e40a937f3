// The player's cut: the title, then the sphere.
//
// Steps below 720 are the title's (its first frame moves the clock to 600).
// From step 720 on the sphere is drawn centred (x offset 160) on black, and
// its own steps count from 0 there: sphere step j is loop step 720 + j. It
// turns once for every step, also for steps whose frames were dropped, so the
// picture at sphere step j is always the sphere's frame j as drawn by a run
// that draws every step.
#include <cstring>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "scene/animate.h"
#include "scene/render.h"
#include "shell/program.h"

static_assert(cut_sphere_first_step == title_end_step, "the sphere follows the title's last step");

uint32_t cut_sphere_next_step;  // the sphere step the next scene_animate is for

namespace {

void cut_draw(uint8_t* frame) {
  if (step_counter < cut_sphere_first_step) {
    title_sequence(frame, noise_field);
    return;
  }
  const uint32_t loop_step = step_counter;
  const uint32_t sphere_step = loop_step - cut_sphere_first_step;
  // The animation reads step_counter as its time: give it the sphere's.
  while (cut_sphere_next_step <= sphere_step) {
    step_counter = cut_sphere_next_step;
    scene_animate();
    cut_sphere_next_step += 1;
  }
  step_counter = loop_step;
  std::memset(frame_buffer, 0, frame_bytes);
  scene_render(cut_sphere_x_offset);
}

}  // namespace

const LoopProgram cut_program = {"cut", cut_draw};
