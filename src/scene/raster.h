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
//
// draw_triangle_plain resets all 360 rows of the x tables for every triangle;
// draw_triangle does the same work with two shortcuts and leaves the tables,
// depth_buffer and frame_buffer exactly as the plain form would:
//
// - Span rows. Rows outside span_dirty_first..span_dirty_last hold the reset
//   x values (2147483647 and -2147483648), so draw_triangle resets only that
//   range and its own rows, and then narrows the range to its own rows.
//   scan_edge, draw_triangle and draw_triangle_plain keep the range up to
//   date. A caller that writes span_left_x or span_right_x itself (any value
//   but the reset values) calls span_tables_mark_dirty afterwards.
// - Depth box. Every depth outside depth_dirty_box is negative infinity, so
//   depth_buffer_clear_drawn resets only the box and gives what
//   depth_buffer_clear gives. depth_buffer_clear empties the box,
//   draw_triangle widens it by what it writes, and draw_triangle_plain marks
//   the whole buffer. A caller that writes depth_buffer itself (any value but
//   negative infinity) calls depth_buffer_mark_dirty afterwards.
//
// At start both cover everything: the zeroed tables and buffer are not reset.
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

// Rows top..bottom, columns left..right of the frame; empty when top > bottom.
struct FrameBox {
  int32_t left, right, top, bottom;
};

extern int32_t span_dirty_first;  // rows that may hold other x values
extern int32_t span_dirty_last;   // than the reset ones; none when first > last
extern FrameBox depth_dirty_box;  // the depths that may not be negative infinity

void span_tables_mark_dirty();
void depth_buffer_mark_dirty();

void depth_buffer_clear();
void depth_buffer_clear_drawn();

void scan_edge(const ScreenVertex& a, const ScreenVertex& b);  // a upper, b lower end
void draw_triangle_plain(const ScreenVertex (&tri)[3]);
void draw_triangle(const ScreenVertex (&tri)[3]);
