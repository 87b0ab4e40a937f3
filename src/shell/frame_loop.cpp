/*
 * Gathers time as ticks and spends it in whole steps. A clock adds to tick_accumulator; the next
 * frame_loop_iterate moves the whole steps to step_counter and draws at most one frame, however
 * many passed. last_counter must hold a reading before counter_clock first runs.
 */
#include "shell/frame_loop.h"

#include "base/frame.h"
#include "platform/counter.h"
#include "shell/display.h"

uint32_t tick_accumulator;
uint32_t last_counter;
int32_t quit_flag;
FrameLoop frame_loop;

uint32_t ticks_per_step_for(uint64_t frequency) {
  // frequency = 1000 q + r, so frequency * 60 / 1000 = 60 q + 60 r / 1000.
  const uint64_t ticks = (frequency / 1000) * 60 + (frequency % 1000) * 60 / 1000;
  // A step of 0 ticks would keep the subtracting loop in frame_loop_iterate from ever ending.
  if (ticks == 0 || ticks > UINT32_MAX) return 0;
  return static_cast<uint32_t>(ticks);
}

int32_t counter_clock() {
  uint64_t reading = 0;
  if (!query_performance_counter(&reading)) return 0;
  const uint32_t low = static_cast<uint32_t>(reading);
  // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 adds 32 ticks.
  tick_accumulator += low - last_counter;
  last_counter = low;
  return 1;
}

int32_t virtual_clock() {
  tick_accumulator += frame_loop.ticks_per_step;
  return 1;
}

void frame_loop_start(Window* window, uint32_t ticks_per_step, const LoopProgram* program) {
  frame_loop.window = window;
  frame_loop.ticks_per_step = ticks_per_step;
  frame_loop.frame_due = true;
  frame_loop.program = program;
  frame_loop.message = Message{};
  frame_loop.frames_drawn = 0;
  frame_loop.frame_steps = 0;
}

int32_t frame_loop_iterate(LoopClock clock) {
  FrameLoop& loop = frame_loop;
  uint32_t counted = 0;
  if (tick_accumulator >= loop.ticks_per_step) {
    do {
      // With 100 ticks per step, 250 ticks give 2 steps and leave 50 for later.
      tick_accumulator -= loop.ticks_per_step;
      step_counter += 1;
      counted += 1;
    } while (tick_accumulator >= loop.ticks_per_step);
    loop.frame_due = true;
  }
  if (loop.frame_due) {
    while (peek_message(&loop.message, loop.window, 0, 0, PM_REMOVE)) {
      dispatch_message(&loop.message);
      // The message may have destroyed the window, so this comes before the next peek uses it.
      if (quit_flag) return frame_loop_window_gone;
    }
    if (quit_flag) return frame_loop_window_gone;
    // The steps are already on step_counter: the program draws at once.
    program_frame(loop.program, 0);
    display_present(frame_buffer);
    loop.frame_due = false;
    loop.frames_drawn += 1;
    loop.frame_steps = counted;
  }
  // Read last, so these ticks become steps in the next iteration.
  if (!clock()) return frame_loop_clock_failed;
  return frame_loop_running;
}
