#include "shell/demo.h"

#include "platform/counter.h"
#include "shell/frame_loop.h"
#include "shell/window_proc.h"

namespace {

constexpr char app_name[] = "mornbrake";

}  // namespace

int32_t demo_start(const LoopProgram* program) {
  WindowClass window_class{};
  window_class.cbSize = window_class_size;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.cbClsExtra = 0;
  window_class.cbWndExtra = 0;
  window_class.lpszClassName = app_name;

  if (!has_mmx()) return report_error("no mmx");

  uint64_t frequency = 0;
  if (!query_performance_frequency(&frequency)) return report_error("no performance counter");
  // A counter too slow for one tick per step, or so fast that a step does
  // not fit 32 bits, cannot drive the clock.
  const uint32_t ticks_per_step = ticks_per_step_for(frequency);
  if (ticks_per_step == 0) return report_error("no performance counter");

  if (register_class_ex(&window_class) == 0) return report_error("unable to open window");

  Window* window = create_window_ex(0, app_name, app_name, WS_POPUP, CW_USEDEFAULT, 0,
                                    CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return report_error("unable to open window");

  uint64_t reading = 0;
  if (!query_performance_counter(&reading)) return report_error("no performance counter");
  // Read after the window exists, so the time spent on opening the display and preparing the
  // assets is not counted as steps.
  last_counter = static_cast<uint32_t>(reading);

  show_window(window, SW_SHOW);
  frame_loop_start(window, ticks_per_step, program);
  return frame_loop_running;
}

int32_t demo_iterate() {
  const int32_t status = frame_loop_iterate(counter_clock);
  if (status == frame_loop_clock_failed) return report_error("no performance counter");
  return status;
}

int32_t demo_main() {
  int32_t status = demo_start(&title_program);
  // The loop spins on the counter without sleeping, as the demo always has.
  while (status == frame_loop_running) status = demo_iterate();
  return status;
}
