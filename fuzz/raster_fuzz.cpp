// Fuzzes the triangle rasteriser against its oracle: any triangles, inside the
// frame, across its borders or far outside it, drawn one after another into
// one frame and depth buffer.
//
// Byte 0 says how the corners are read; then each triangle is three corners
// of 9 bytes: x and y (16 bits each), depth (32 bits) and shade, little-endian.
//   bits 0..1 of byte 0: the corners' reach
//     0  x and y from -80 to 719 and 439, near the frame
//     1  x / 16 and y / 32, up to 2048 and 1024 pixels out
//     2  x and y as given, up to 32768 pixels out
//     3  x and y shifted into the high bits of 32, any corner at all
//   In the first two reaches every form of the rasteriser is checked against
//   the plain walk over every row and column (raster_reference.h), which is
//   too slow for the other two; there the forms are checked against each
//   other, and every one must finish and stay inside the frame (which the
//   sanitizers watch).
//
// A new form of the rasteriser gets its line in raster_forms; the first line
// is the one the others are compared with where there is no oracle.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "scene/raster.h"
#include "scene/raster_reference.h"

namespace {

using DrawTriangle = void (*)(const ScreenVertex (&tri)[3]);

struct RasterForm {
  const char* name;
  DrawTriangle draw;
};

const RasterForm raster_forms[] = {
    {"draw_triangle", draw_triangle},
};

constexpr int32_t corner_bytes = 9;
constexpr int32_t triangle_bytes = 3 * corner_bytes;
constexpr int32_t most_triangles = 6;

struct Picture {
  std::vector<uint8_t> frame;
  std::vector<float> depth;
};

[[noreturn]] void fault(const char* form, const char* what) {
  std::fprintf(stderr, "raster_fuzz: %s: %s\n", form, what);
  std::abort();
}

int32_t read_u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
int32_t read_s16(const uint8_t* p) { return static_cast<int16_t>(read_u16(p)); }

ScreenVertex read_corner(const uint8_t* p, int32_t reach) {
  ScreenVertex v{};
  switch (reach) {
    case 0:
      v.x = read_u16(p) % 800 - 80;
      v.y = read_u16(p + 2) % 520 - 80;
      break;
    case 1:
      v.x = read_s16(p) / 16;
      v.y = read_s16(p + 2) / 32;
      break;
    case 2:
      v.x = read_s16(p);
      v.y = read_s16(p + 2);
      break;
    default:
      v.x = static_cast<int32_t>(static_cast<uint32_t>(read_u16(p)) << 16 | p[8]);
      v.y = static_cast<int32_t>(static_cast<uint32_t>(read_u16(p + 2)) << 16 | p[7]);
      break;
  }
  v.depth = static_cast<int32_t>(static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 |
                                 static_cast<uint32_t>(p[6]) << 16 | static_cast<uint32_t>(p[7]) << 24);
  v.shade = p[8];
  return v;
}

// Kept from input to input, so that no input pays for their allocation.
RasterReference reference;
Picture first;
Picture other;

// Draws the triangles with one form, from an empty frame, into picture.
void draw_with(const RasterForm& form, const std::vector<std::array<ScreenVertex, 3>>& triangles,
               Picture* picture) {
  std::memset(frame_buffer, 0, frame_bytes);
  depth_buffer_clear();
  for (const auto& corners : triangles) {
    const ScreenVertex tri[3] = {corners[0], corners[1], corners[2]};
    form.draw(tri);
  }
  picture->frame.assign(frame_buffer, frame_buffer + frame_bytes);
  picture->depth.assign(depth_buffer, depth_buffer + frame_bytes);
}

bool same_picture(const Picture& a, const std::vector<uint8_t>& frame, const std::vector<float>& depth) {
  // The depths are compared by their bits: an oracle's NaN must be the form's.
  return a.frame == frame && std::memcmp(a.depth.data(), depth.data(), sizeof(float) * frame_bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t reach = data[0] & 3;
  std::vector<std::array<ScreenVertex, 3>> triangles;
  for (size_t at = 1; at + triangle_bytes <= size && triangles.size() < most_triangles; at += triangle_bytes) {
    std::array<ScreenVertex, 3> corners;
    for (int32_t c = 0; c < 3; ++c) corners[c] = read_corner(data + at + c * corner_bytes, reach);
    triangles.push_back(corners);
  }

  draw_with(raster_forms[0], triangles, &first);
  if (reach <= 1) {
    std::fill(reference.frame.begin(), reference.frame.end(), 0);
    std::fill(reference.depth.begin(), reference.depth.end(), -std::numeric_limits<float>::infinity());
    for (const auto& corners : triangles) {
      const ScreenVertex tri[3] = {corners[0], corners[1], corners[2]};
      reference.triangle(tri);
    }
    if (!same_picture(first, reference.frame, reference.depth)) {
      fault(raster_forms[0].name, "draws another picture than the walk over every row and column");
    }
  }
  for (size_t f = 1; f < sizeof raster_forms / sizeof raster_forms[0]; ++f) {
    draw_with(raster_forms[f], triangles, &other);
    if (!same_picture(other, first.frame, first.depth)) {
      fault(raster_forms[f].name, "draws another picture than the first form");
    }
  }
  return 0;
}
