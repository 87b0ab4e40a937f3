// Stand-ins for the title effects, so the shell's tests can see when the
// frame loop draws and with which clock, and can make the preparation fail.
#pragma once

#include <cstdint>

constexpr int32_t fake_max_frames = 64;

extern int32_t fake_prepare_fails;  // non-zero: prepare_assets returns 0
extern int32_t fake_prepare_calls;
extern int32_t fake_prepare_log_size;  // log lines before prepare_assets ran
extern int32_t fake_title_calls;
// step_counter and tick_accumulator as each title frame saw them.
extern uint32_t fake_title_steps[fake_max_frames];
extern uint32_t fake_title_ticks[fake_max_frames];
extern const uint8_t* fake_title_dest[fake_max_frames];
extern const uint8_t* fake_title_noise[fake_max_frames];
