// The page's entry into the program. A browser cannot spin: the page's script
// starts a program once and then runs one iteration of its frame loop per
// animation frame, returning to the browser in between.
//
//   mornbrake_start(program)  0: the demo (demo_start with the title);
//                             1: the cut with its music (player_start with
//                             the built-in song, the setters' trace lines
//                             dropped). Returns frame_loop_running (-1), or
//                             the exit status when the start failed: the
//                             demo has shown its box, the player's message is
//                             shown in a box here.
//   mornbrake_iterate()       one iteration: -1 while the program goes on,
//                             then its exit status (the demo: 1 after a key,
//                             0 after an error; the cut: 0 after a key, 1
//                             after an error). Nothing runs after that.
//   mornbrake_frames_drawn()  the frames drawn so far;
//   mornbrake_frame_steps()   the steps that had passed before each of them
//                             (the first frame_log_capacity), so that
//                             program_screen_after with that list gives the
//                             picture on the screen;
//   mornbrake_step()          step_counter.
#include <cstdint>
#include <cstdio>

#include "base/frame.h"
#include "platform/window.h"
#include "shell/demo.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "shell/program.h"
#include "synth/trace.h"

namespace {

constexpr int32_t program_demo = 0;
constexpr int32_t program_cut = 1;
constexpr int32_t frame_log_capacity = 1 << 16;

int32_t running_program = -1;
int32_t last_status = frame_loop_running;
int32_t frames_drawn;
uint32_t frame_steps[frame_log_capacity];

}  // namespace

extern "C" {

int32_t mornbrake_start(int32_t program) {
  if (running_program != -1) return last_status;  // one program per page
  running_program = program == program_cut ? program_cut : program_demo;
  if (running_program == program_demo) {
    last_status = demo_start(&title_program);
    return last_status;
  }
  synth_trace_set_sink(nullptr, nullptr);  // the setters' lines would only scroll by
  PlayerSettings settings{};
  settings.scale = 1;
  last_status = player_start(settings, nullptr);
  if (last_status != frame_loop_running) {
    message_box(nullptr, player_message, "mornbrake", MB_ICONERROR);
  } else if (player_silent) {
    std::fprintf(stderr, "mornbrake: %s\n", player_message);
  }
  return last_status;
}

int32_t mornbrake_iterate() {
  if (running_program == -1 || last_status != frame_loop_running) return last_status;
  const uint64_t drawn = frame_loop.frames_drawn;
  last_status = running_program == program_demo ? frame_loop_iterate(counter_clock)
                                                : player_iterate();
  if (frame_loop.frames_drawn != drawn) {
    if (frames_drawn < frame_log_capacity) frame_steps[frames_drawn] = frame_loop.frame_steps;
    frames_drawn += 1;
  }
  return last_status;
}

int32_t mornbrake_frames_drawn() { return frames_drawn; }

const uint32_t* mornbrake_frame_steps() { return frame_steps; }

uint32_t mornbrake_step() { return step_counter; }

}  // extern "C"
