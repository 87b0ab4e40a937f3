/*
 * Defines the title program and the frame steps that run programs. The clock, step_counter, moves
 * before each draw and carries over between calls.
 */
#include "shell/program.h"

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"

namespace {

void title_draw(uint8_t* frame) { title_sequence(frame, noise_field); }

}  // namespace

const LoopProgram title_program = {"title", title_draw};

void program_frame(const LoopProgram* program, uint32_t elapsed_steps) {
  step_counter += elapsed_steps;
  program->draw(frame_buffer);
}

void program_screen_after(const LoopProgram* program, const uint32_t* elapsed_steps,
                          int32_t count) {
  // With elapsed steps 0, 1 and 3, the last picture is drawn four steps past the start.
  for (int32_t i = 0; i < count; ++i) program_frame(program, elapsed_steps[i]);
}
