// The picture and the clock that every subsystem shares.
//
// frame_buffer: 640 x 360 palette indices, 640 bytes per row. The title
// sequence and the triangle rasteriser draw into it; the display shows it in
// screen rows 60..419.
// step_counter: count of 60 ms steps, advanced by the frame loop, moved to 600
// by the first title frame and read by the scene animation as its time.
#pragma once

#include <cstdint>

constexpr int32_t frame_width = 640;
constexpr int32_t frame_height = 360;
constexpr int32_t frame_bytes = frame_width * frame_height;  // 230400

extern uint8_t frame_buffer[frame_bytes];
extern uint32_t step_counter;
