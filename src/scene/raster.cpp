#include "scene/raster.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/numeric.h"
#include "scene/float_walk.h"
#include "scene/raster_ops.h"

int32_t span_left_x[frame_height];
int32_t span_right_x[frame_height];
float span_left_depth[frame_height];
float span_right_depth[frame_height];
uint8_t span_left_shade[frame_height];
uint8_t span_right_shade[frame_height];

alignas(16) float depth_buffer[frame_bytes];

// At start the tables and the buffer hold zeros, not their reset values: all
// of them count as written.
int32_t span_dirty_first = 0;
int32_t span_dirty_last = frame_height - 1;
FrameBox depth_dirty_box = {0, frame_width - 1, 0, frame_height - 1};

namespace {

constexpr FrameBox empty_box = {frame_width, -1, frame_height, -1};

void widen_span_rows(int32_t first, int32_t last) {
  if (first > last) return;
  if (span_dirty_first > span_dirty_last) {
    span_dirty_first = first;
    span_dirty_last = last;
    return;
  }
  if (first < span_dirty_first) span_dirty_first = first;
  if (last > span_dirty_last) span_dirty_last = last;
}

void widen_depth_box(const FrameBox& b) {
  if (b.top > b.bottom || b.left > b.right) return;
  FrameBox& d = depth_dirty_box;
  if (b.left < d.left) d.left = b.left;
  if (b.right > d.right) d.right = b.right;
  if (b.top < d.top) d.top = b.top;
  if (b.bottom > d.bottom) d.bottom = b.bottom;
}

}  // namespace

void span_tables_mark_dirty() {
  span_dirty_first = 0;
  span_dirty_last = frame_height - 1;
}

void depth_buffer_mark_dirty() { depth_dirty_box = {0, frame_width - 1, 0, frame_height - 1}; }

void depth_buffer_clear() {
  const float far = -std::numeric_limits<float>::infinity();
  for (int32_t i = 0; i < frame_bytes; ++i) depth_buffer[i] = far;
  depth_dirty_box = empty_box;
}

void depth_buffer_clear_drawn() {
  const float far = -std::numeric_limits<float>::infinity();
  const FrameBox b = depth_dirty_box;
  if (b.left <= b.right) {
    const int32_t width = b.right - b.left + 1;
    for (int32_t row = b.top; row <= b.bottom; ++row) {
      std::fill_n(depth_buffer + row * frame_width + b.left, width, far);
    }
  }
  depth_dirty_box = empty_box;
}

// Differences of corner values are taken in 64 bits: two 32-bit coordinates
// far apart must not wrap around.
void scan_edge(const ScreenVertex& a, const ScreenVertex& b) {
  if (a.y > b.y) return;
  widen_span_rows(a.y > 0 ? a.y : 0, b.y < frame_height - 1 ? b.y : frame_height - 1);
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

void draw_triangle_plain(const ScreenVertex (&tri)[3]) {
  depth_buffer_mark_dirty();  // its depth writes are not tracked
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

namespace {

void span_reset_rows(int32_t first, int32_t last) {
  for (int32_t row = first; row <= last; ++row) {
    span_left_x[row] = 2147483647;
    span_right_x[row] = INT32_MIN;
  }
}

// One edge as scan_edge walks it: its values at the current row, its steps
// per row and the rows of the frame it enters.
struct EdgeWalk {
  float x, depth, shade;
  float x_step, depth_step, shade_step;
  int32_t first_row, last_row;  // none when first_row > last_row
};

// scan_edge's steps and start values, moved on to the edge's first row in
// the frame. a is the upper end: a.y <= b.y.
EdgeWalk edge_walk_start(const ScreenVertex& a, const ScreenVertex& b) {
  EdgeWalk e;
  const float dy = static_cast<float>(static_cast<int64_t>(b.y) - a.y);
  e.x_step = 0.0f;
  e.depth_step = 0.0f;
  e.shade_step = 0.0f;
  if (dy != 0.0f) {
    e.x_step = static_cast<float>(static_cast<int64_t>(b.x) - a.x) / dy;
    e.depth_step = static_cast<float>(static_cast<int64_t>(b.depth) - a.depth) / dy;
    e.shade_step = static_cast<float>(static_cast<int32_t>(b.shade) - a.shade) / dy;
  }
  e.x = static_cast<float>(a.x);
  e.depth = static_cast<float>(a.depth);
  e.shade = static_cast<float>(a.shade);
  e.first_row = a.y > 0 ? a.y : 0;
  e.last_row = b.y < frame_height - 1 ? b.y : frame_height - 1;
  if (e.first_row <= e.last_row && e.first_row > a.y) {
    const uint64_t skipped = static_cast<uint64_t>(static_cast<int64_t>(e.first_row) - a.y);
    e.x = float_walk(e.x, e.x_step, skipped);
    e.depth = float_walk(e.depth, e.depth_step, skipped);
    e.shade = float_walk(e.shade, e.shade_step, skipped);
  }
  return e;
}

// One row's entries of the span tables.
struct Span {
  int32_t left_x, right_x;
  float left_depth, right_depth;
  uint8_t left_shade, right_shade;
};

// The edge's point in this row widens the span as scan_edge widens the
// tables; then the edge moves on to the next row.
inline void edge_enter(Span& s, EdgeWalk& e) {
  const int32_t x = raster_trunc(e.x);
  const uint8_t shade = low_byte(raster_trunc(e.shade));
  const bool left = e.x < static_cast<float>(s.left_x);
  const bool right = e.x > static_cast<float>(s.right_x);
  s.left_x = left ? x : s.left_x;
  s.left_depth = left ? e.depth : s.left_depth;
  s.left_shade = left ? shade : s.left_shade;
  s.right_x = right ? x : s.right_x;
  s.right_depth = right ? e.depth : s.right_depth;
  s.right_shade = right ? shade : s.right_shade;
  e.x += e.x_step;
  e.depth += e.depth_step;
  e.shade += e.shade_step;
}

}  // namespace

// draw_triangle_plain row by row instead of edge by edge. Each edge enters a
// row at most once, and a row's span depends only on the points entered into
// it and their order, so entering the three edges' points row after row, in
// the order of the edges, gives every row the span that the three whole edge
// walks give; each row is filled as soon as its span is known.
//
// Only the rows that can hold other x values than the reset ones are reset:
// span_dirty_first..span_dirty_last, left by earlier triangles, and this
// triangle's own rows, which start from the reset values here. The tables
// then end as the plain form leaves them.
//
// The fill stores every pixel of a row's span, a pixel that fails the depth
// test getting back the depth and byte it held, so the depth test is not a
// branch. The rows and columns stored widen depth_dirty_box.
void draw_triangle(const ScreenVertex (&tri)[3]) {
  const ScreenVertex* top = &tri[0];
  const ScreenVertex* middle = &tri[1];
  const ScreenVertex* bottom = &tri[2];
  if (top->y > middle->y) std::swap(top, middle);
  if (top->y > bottom->y) std::swap(top, bottom);
  if (middle->y > bottom->y) std::swap(middle, bottom);

  const int32_t first_row = top->y > 0 ? top->y : 0;
  const int32_t last_row = bottom->y < frame_height - 1 ? bottom->y : frame_height - 1;
  if (span_dirty_first <= span_dirty_last) {
    if (first_row > last_row || span_dirty_last < first_row || span_dirty_first > last_row) {
      span_reset_rows(span_dirty_first, span_dirty_last);
    } else {
      span_reset_rows(span_dirty_first, first_row - 1);
      span_reset_rows(last_row + 1, span_dirty_last);
    }
  }
  span_dirty_first = first_row;
  span_dirty_last = last_row;
  if (first_row > last_row) return;

  EdgeWalk upper = edge_walk_start(*top, *middle);
  EdgeWalk lower = edge_walk_start(*middle, *bottom);
  EdgeWalk whole = edge_walk_start(*top, *bottom);

  FrameBox written = empty_box;
  for (int32_t row = first_row; row <= last_row; ++row) {
    Span s = {2147483647,           INT32_MIN,           span_left_depth[row], span_right_depth[row],
              span_left_shade[row], span_right_shade[row]};
    if (row >= upper.first_row && row <= upper.last_row) edge_enter(s, upper);
    if (row >= lower.first_row && row <= lower.last_row) edge_enter(s, lower);
    edge_enter(s, whole);
    span_left_x[row] = s.left_x;
    span_right_x[row] = s.right_x;
    span_left_depth[row] = s.left_depth;
    span_right_depth[row] = s.right_depth;
    span_left_shade[row] = s.left_shade;
    span_right_shade[row] = s.right_shade;

    const int32_t left = s.left_x;
    const int32_t right = s.right_x;
    if (left > right) continue;  // no edge entered this row
    // A one-pixel span divides by 1 and uses no step, without a branch.
    const float dx = static_cast<float>(static_cast<int64_t>(right) - left);
    const bool steps = dx != 0.0f;
    const float divisor = steps ? dx : 1.0f;
    const float depth_quotient =
        static_cast<float>((static_cast<double>(s.right_depth) - s.left_depth) / divisor);
    const float shade_quotient =
        static_cast<float>(static_cast<int32_t>(s.right_shade) - s.left_shade) / divisor;
    const float depth_step = steps ? depth_quotient : 0.0f;
    const float shade_step = steps ? shade_quotient : 0.0f;
    float depth = s.left_depth;
    float shade = static_cast<float>(s.left_shade);

    const int32_t first = left > 0 ? left : 0;
    const int32_t last = right < frame_width - 1 ? right : frame_width - 1;
    if (first > last) continue;
    if (first > left) {
      const uint64_t skipped = static_cast<uint64_t>(static_cast<int64_t>(first) - left);
      depth = float_walk(depth, depth_step, skipped);
      shade = float_walk(shade, shade_step, skipped);
    }
    if (first < written.left) written.left = first;
    if (last > written.right) written.right = last;
    if (row < written.top) written.top = row;
    written.bottom = row;
    float* depth_row = depth_buffer + row * frame_width;
    uint8_t* pixel_row = frame_buffer + row * frame_width;
    for (int32_t x = first; x <= last; ++x) {
      const float held = depth_row[x];
      const int32_t nearer = raster_nearer_mask(depth, held);
      depth_row[x] = raster_nearer(depth, held);
      pixel_row[x] = static_cast<uint8_t>((raster_trunc(shade) & nearer) | (pixel_row[x] & ~nearer));
      depth += depth_step;
      shade += shade_step;
    }
  }
  widen_depth_box(written);
}
