// The rasteriser written out plainly, as the oracle of draw_triangle in the
// rasteriser's tests and its fuzz target: every row and column of every edge
// and span is stepped through, inside the frame or not, with the frame and
// the depth buffer of its own. Its cost grows with the triangle's extent, so
// callers keep the corners within a few thousand pixels of the frame.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "scene/raster.h"

struct RasterReference {
  std::vector<int32_t> left_x, right_x;
  std::vector<float> left_depth, right_depth;
  std::vector<uint8_t> left_shade, right_shade;
  std::vector<float> depth = std::vector<float>(frame_bytes, -std::numeric_limits<float>::infinity());
  std::vector<uint8_t> frame = std::vector<uint8_t>(frame_bytes, 0);

  RasterReference()
      : left_x(frame_height), right_x(frame_height), left_depth(frame_height), right_depth(frame_height),
        left_shade(frame_height), right_shade(frame_height) {}

  void edge(const ScreenVertex& a, const ScreenVertex& b) {
    if (a.y > b.y) return;
    const float dy = static_cast<float>(int64_t{b.y} - a.y);
    float xs = 0, ds = 0, ss = 0;
    if (dy != 0) {
      xs = static_cast<float>(int64_t{b.x} - a.x) / dy;
      ds = static_cast<float>(int64_t{b.depth} - a.depth) / dy;
      ss = static_cast<float>(int32_t{b.shade} - a.shade) / dy;
    }
    float x = static_cast<float>(a.x), d = static_cast<float>(a.depth), s = a.shade;
    for (int64_t row = a.y; row <= b.y; ++row) {
      if (row >= 0 && row < frame_height) {
        if (x < static_cast<float>(left_x[row])) {
          left_x[row] = trunc_to_int32(x);
          left_depth[row] = d;
          left_shade[row] = low_byte(trunc_to_int32(s));
        }
        if (x > static_cast<float>(right_x[row])) {
          right_x[row] = trunc_to_int32(x);
          right_depth[row] = d;
          right_shade[row] = low_byte(trunc_to_int32(s));
        }
      }
      x += xs;
      d += ds;
      s += ss;
    }
  }

  void triangle(const ScreenVertex (&tri)[3]) {
    const ScreenVertex *t = &tri[0], *m = &tri[1], *b = &tri[2];
    if (t->y > m->y) std::swap(t, m);
    if (t->y > b->y) std::swap(t, b);
    if (m->y > b->y) std::swap(m, b);
    for (int32_t r = 0; r < frame_height; ++r) {
      left_x[r] = INT32_MAX;
      right_x[r] = INT32_MIN;
    }
    edge(*t, *m);
    edge(*m, *b);
    edge(*t, *b);
    for (int64_t row = t->y; row <= b->y; ++row) {
      if (row < 0 || row >= frame_height) continue;
      const int32_t l = left_x[row], r = right_x[row];
      if (l > r) continue;
      const float dx = static_cast<float>(int64_t{r} - l);
      float ds = 0, ss = 0;
      if (dx != 0) {
        ds = static_cast<float>((double{right_depth[row]} - left_depth[row]) / dx);
        ss = static_cast<float>(int32_t{right_shade[row]} - left_shade[row]) / dx;
      }
      float d = left_depth[row], s = left_shade[row];
      for (int64_t x = l; x <= r; ++x) {
        if (x >= 0 && x < frame_width && d > depth[row * frame_width + x]) {
          depth[row * frame_width + x] = d;
          frame[row * frame_width + x] = low_byte(trunc_to_int32(s));
        }
        d += ds;
        s += ss;
      }
    }
  }
};
