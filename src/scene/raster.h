// The span-table triangle rasteriser and its depth buffer.
//
// draw_triangle fills one screen-space triangle into frame_buffer, smooth
// shaded (the interpolated shade byte is the palette index) and depth tested
// against depth_buffer (larger is nearer; a fragment is stored only when it is
// strictly nearer). scan_edge walks one edge row by row and widens the span
// tables; draw_triangle then fills each row from its left to its right end.
// Pixels outside the 640 x 360 frame are skipped; triangles are not clipped
// beforehand, and any corner coordinates are accepted. The span tables are
// global: one thread only.
//
// depth_buffer_clear sets every depth to negative infinity (nothing drawn).
#pragma once

#include <cstdint>

#include "base/frame.h"

struct ScreenVertex {
  int32_t x;      // column, 0 = left edge of frame_buffer
  int32_t y;      // row, 0 = top row of frame_buffer
  int32_t depth;  // view-space z, truncated; larger is nearer
  uint8_t shade;  // intensity 0..255, the palette index written
};

extern int32_t span_left_x[frame_height];
extern int32_t span_right_x[frame_height];
extern float span_left_depth[frame_height];
extern float span_right_depth[frame_height];
extern uint8_t span_left_shade[frame_height];
extern uint8_t span_right_shade[frame_height];

extern float depth_buffer[frame_bytes];  // 640 per row

void depth_buffer_clear();

void scan_edge(const ScreenVertex& a, const ScreenVertex& b);  // a upper, b lower end
void draw_triangle(const ScreenVertex (&tri)[3]);
