// What the frame loop draws: a program is a small record whose draw operation
// paints frame_buffer for the current step_counter. The loop owns the clock
// and the screen; a program owns only what it draws, so a new sequence for the
// screen is one new record, without touching the loop.
//
// title_program draws the title (title_sequence over noise_field).
// cut_program draws the player's cut: the title for steps below
// cut_sphere_first_step (720), then the sphere centred at x offset 160, its
// own step j at loop step 720 + j, turned once for every step even when
// frames are dropped (cut_sphere_next_step counts the turns). prepare_assets
// must have run before the first frame of either.
//
// program_frame(program, elapsed) is the loop's drawing step without a screen:
// the clock moves on by `elapsed` whole steps, then the program draws. The
// loop's first frame comes before any step has passed (elapsed 0); with no
// dropped frames every later frame follows one step (elapsed 1).
// program_screen_after(program, elapsed, count) gives, in frame_buffer, what
// is on the screen after the loop has drawn `count` frames, frame i after
// elapsed[i] steps.
#pragma once

#include <cstdint>

struct LoopProgram {
  const char* name;
  void (*draw)(uint8_t* frame);  // paints the 640 x 360 frame for step_counter
};

extern const LoopProgram title_program;
extern const LoopProgram cut_program;

constexpr uint32_t cut_sphere_first_step = 720;  // the title's last step + 1
constexpr int32_t cut_sphere_x_offset = 160;     // the sphere in the middle
extern uint32_t cut_sphere_next_step;

void program_frame(const LoopProgram* program, uint32_t elapsed_steps);
void program_screen_after(const LoopProgram* program, const uint32_t* elapsed_steps,
                          int32_t count);
