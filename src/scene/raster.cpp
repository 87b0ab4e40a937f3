#include "scene/raster.h"

#include <limits>
#include <utility>

#include "base/numeric.h"
#include "scene/float_walk.h"

int32_t span_left_x[frame_height];
int32_t span_right_x[frame_height];
float span_left_depth[frame_height];
float span_right_depth[frame_height];
uint8_t span_left_shade[frame_height];
uint8_t span_right_shade[frame_height];

alignas(16) float depth_buffer[frame_bytes];

void depth_buffer_clear() {
  const float far = -std::numeric_limits<float>::infinity();
  for (int32_t i = 0; i < frame_bytes; ++i) depth_buffer[i] = far;
}

// Differences of corner values are taken in 64 bits: two 32-bit coordinates
// far apart must not wrap around.
void scan_edge(const ScreenVertex& a, const ScreenVertex& b) {
  if (a.y > b.y) return;
  const int64_t rows = static_cast<int64_t>(b.y) - a.y;
  float x_step = 0.0f, depth_step = 0.0f, shade_step = 0.0f;
  const float dy = static_cast<float>(rows);
  if (dy != 0.0f) {
    x_step = static_cast<float>(static_cast<int64_t>(b.x) - a.x) / dy;
    depth_step = static_cast<float>(static_cast<int64_t>(b.depth) - a.depth) / dy;
    shade_step = static_cast<float>(static_cast<int32_t>(b.shade) - a.shade) / dy;
  }
  float x = static_cast<float>(a.x);
  float depth = static_cast<float>(a.depth);
  float shade = static_cast<float>(a.shade);

  // Only rows 0..359 are entered. The values at the first of them are those
  // that stepping through the rows above would give.
  const int64_t first = a.y > 0 ? a.y : 0;
  const int64_t last = b.y < frame_height - 1 ? b.y : frame_height - 1;
  if (first > last) return;
  const uint64_t skipped = static_cast<uint64_t>(first - a.y);
  if (skipped > 0) {
    x = float_walk(x, x_step, skipped);
    depth = float_walk(depth, depth_step, skipped);
    shade = float_walk(shade, shade_step, skipped);
  }

  for (int64_t row = first; row <= last; ++row) {
    if (x < static_cast<float>(span_left_x[row])) {
      span_left_x[row] = trunc_to_int32(x);
      span_left_depth[row] = depth;
      span_left_shade[row] = low_byte(trunc_to_int32(shade));
    }
    if (x > static_cast<float>(span_right_x[row])) {
      span_right_x[row] = trunc_to_int32(x);
      span_right_depth[row] = depth;
      span_right_shade[row] = low_byte(trunc_to_int32(shade));
    }
    x += x_step;
    depth += depth_step;
    shade += shade_step;
  }
}

void draw_triangle(const ScreenVertex (&tri)[3]) {
  const ScreenVertex* top = &tri[0];
  const ScreenVertex* middle = &tri[1];
  const ScreenVertex* bottom = &tri[2];
  if (top->y > middle->y) std::swap(top, middle);
  if (top->y > bottom->y) std::swap(top, bottom);
  if (middle->y > bottom->y) std::swap(middle, bottom);

  for (int32_t row = 0; row < frame_height; ++row) {
    span_left_x[row] = 2147483647;
    span_right_x[row] = INT32_MIN;
  }

  scan_edge(*top, *middle);
  scan_edge(*middle, *bottom);
  scan_edge(*top, *bottom);

  const int32_t first_row = top->y > 0 ? top->y : 0;
  const int32_t last_row = bottom->y < frame_height - 1 ? bottom->y : frame_height - 1;
  for (int32_t row = first_row; row <= last_row; ++row) {
    const int32_t left = span_left_x[row];
    const int32_t right = span_right_x[row];
    if (left > right) continue;  // no edge entered this row
    float depth_step = 0.0f, shade_step = 0.0f;
    const float dx = static_cast<float>(static_cast<int64_t>(right) - left);
    if (dx != 0.0f) {
      depth_step = static_cast<float>(
          (static_cast<double>(span_right_depth[row]) - span_left_depth[row]) / dx);
      shade_step = static_cast<float>(
                       static_cast<int32_t>(span_right_shade[row]) - span_left_shade[row]) /
                   dx;
    }
    float depth = span_left_depth[row];
    float shade = static_cast<float>(span_left_shade[row]);

    // Only columns 0..639 are written; the values at the first of them are
    // those that stepping through the columns to its left would give.
    const int64_t first = left > 0 ? left : 0;
    const int64_t last = right < frame_width - 1 ? right : frame_width - 1;
    if (first > last) continue;
    const uint64_t skipped = static_cast<uint64_t>(first - left);
    if (skipped > 0) {
      depth = float_walk(depth, depth_step, skipped);
      shade = float_walk(shade, shade_step, skipped);
    }
    float* depth_row = depth_buffer + row * frame_width;
    uint8_t* pixel_row = frame_buffer + row * frame_width;
    for (int64_t x = first; x <= last; ++x) {
      if (depth > depth_row[x]) {
        depth_row[x] = depth;
        pixel_row[x] = low_byte(trunc_to_int32(shade));
      }
      depth += depth_step;
      shade += shade_step;
    }
  }
}
