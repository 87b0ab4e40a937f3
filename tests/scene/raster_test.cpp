#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/numeric.h"
#include "scene/raster.h"
#include "scene/raster_reference.h"

namespace {

using Reference = RasterReference;

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(frame_buffer, 0, frame_bytes);
    depth_buffer_clear();
  }
  static uint8_t pixel(int32_t x, int32_t y) { return frame_buffer[y * frame_width + x]; }
  static float depth_at(int32_t x, int32_t y) { return depth_buffer[y * frame_width + x]; }
  static int count_drawn() {
    int n = 0;
    for (int32_t i = 0; i < frame_bytes; ++i) n += std::isinf(depth_buffer[i]) ? 0 : 1;
    return n;
  }
  static void draw(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    const ScreenVertex tri[3] = {a, b, c};
    draw_triangle(tri);
  }
  // Empty span tables, as draw_triangle sets them before its edges.
  static void reset_spans() {
    for (int32_t r = 0; r < frame_height; ++r) {
      span_left_x[r] = INT32_MAX;
      span_right_x[r] = INT32_MIN;
    }
  }
  static void expect_same_as(const Reference& ref) {
    EXPECT_EQ(std::memcmp(frame_buffer, ref.frame.data(), frame_bytes), 0);
    EXPECT_EQ(std::memcmp(depth_buffer, ref.depth.data(), frame_bytes * sizeof(float)), 0);
  }
};

TEST_F(RasterTest, DrawsWhatTheFullWalkDraws) {
  // Triangles inside, across every border and far outside the frame; the
  // reference steps through all their rows and columns.
  const ScreenVertex triangles[][3] = {
      {{100, 50, -400, 200}, {180, 120, -420, 20}, {60, 160, -380, 255}},
      {{-50, -30, -500, 0}, {120, 40, -450, 255}, {10, 90, -300, 128}},
      {{600, 300, -400, 10}, {700, 350, -410, 250}, {610, 420, -390, 90}},
      {{-100000, -70000, -100, 255}, {320, 180, -900, 0}, {90000, 100000, -50, 77}},
      {{-2000000, 10, -400, 1}, {2000000, 20, -400, 254}, {5, 350, -400, 128}},
      {{320, -300000, 0, 0}, {330, 180, -1000000, 255}, {-7, 400000, 1000000, 30}},
      {{3, 7, -10, 9}, {639, 7, -20, 200}, {300, 359, -30, 100}},
  };
  Reference ref;
  for (const auto& tri : triangles) {
    draw_triangle(tri);
    ref.triangle(tri);
  }
  expect_same_as(ref);
  EXPECT_GT(count_drawn(), 10000);
}

TEST_F(RasterTest, RandomTrianglesMatchTheFullWalk) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> xs(-3000, 3600), ys(-2000, 2400), depths(-700, 0);
  std::uniform_int_distribution<int32_t> shades(0, 255);
  Reference ref;
  for (int i = 0; i < 200; ++i) {
    ScreenVertex tri[3];
    for (auto& v : tri) v = {xs(rng), ys(rng), depths(rng), static_cast<uint8_t>(shades(rng))};
    draw_triangle(tri);
    ref.triangle(tri);
  }
  expect_same_as(ref);
}

TEST_F(RasterTest, ExtremeCornersFinishAndStayInTheFrame) {
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  const ScreenVertex triangles[][3] = {
      {{lo, lo, lo, 0}, {hi, hi, hi, 255}, {0, 0, 0, 128}},
      {{lo, lo, -1, 10}, {lo, hi, -1, 10}, {hi, 0, -1, 10}},
      {{hi, lo, 0, 0}, {hi, hi, 0, 0}, {lo, 180, 0, 0}},
      {{lo, 100, -5, 1}, {hi, 100, -5, 2}, {0, 101, -5, 3}},
  };
  for (const auto& tri : triangles) draw_triangle(tri);
  // Only the frame's own pixels and depths were written (a fault would show
  // in the sanitizer build); the rows these triangles cross are drawn.
  EXPECT_GT(count_drawn(), 0);
}

TEST_F(RasterTest, EqualDepthNeverOverwrites) {
  draw({10, 10, -400, 50}, {60, 10, -400, 50}, {10, 60, -400, 50});
  draw({10, 10, -400, 200}, {60, 10, -400, 200}, {10, 60, -400, 200});
  EXPECT_EQ(pixel(20, 20), 50);
  draw({10, 10, -399, 99}, {60, 10, -399, 99}, {10, 60, -399, 99});  // nearer
  EXPECT_EQ(pixel(20, 20), 99);
  EXPECT_EQ(depth_at(20, 20), -399.0f);
}

TEST_F(RasterTest, AnyFiniteDepthBeatsTheReset) {
  draw({5, 5, INT32_MIN + 1, 7}, {6, 5, INT32_MIN + 1, 7}, {5, 6, INT32_MIN + 1, 7});
  EXPECT_EQ(pixel(5, 5), 7);
  EXPECT_EQ(depth_at(5, 5), static_cast<float>(INT32_MIN + 1));
}

TEST_F(RasterTest, RowsAndColumnsOutsideTheFrameAreSkipped) {
  // A triangle around the top-left corner: its part inside the frame is drawn.
  draw({-100, -100, -400, 90}, {300, -100, -400, 90}, {-100, 300, -400, 90});
  EXPECT_EQ(pixel(0, 0), 90);
  EXPECT_EQ(pixel(50, 0), 90);
  EXPECT_EQ(pixel(0, 50), 90);
  EXPECT_EQ(pixel(150, 150), 0);
  // And one around the bottom-right corner.
  draw({500, 400, -400, 33}, {700, 200, -400, 33}, {700, 400, -400, 33});
  EXPECT_EQ(pixel(639, 359), 33);
  EXPECT_EQ(pixel(639, 300), 33);
  EXPECT_EQ(pixel(530, 359), 0);
}

TEST_F(RasterTest, FlatTopGetsBothUpperCorners) {
  draw({10, 10, -400, 100}, {30, 10, -410, 200}, {20, 30, -420, 0});
  EXPECT_EQ(span_left_x[10], 10);
  EXPECT_EQ(span_right_x[10], 30);
  EXPECT_EQ(span_left_shade[10], 100);
  EXPECT_EQ(span_right_shade[10], 200);
  EXPECT_EQ(pixel(10, 10), 100);
  EXPECT_EQ(pixel(30, 10), 200);
  EXPECT_EQ(depth_at(30, 10), -410.0f);
}

TEST_F(RasterTest, FlatBottomLastRowGetsMiddleCornerAndAccumulatedEnd) {
  // Sorted: top (20, 10), middle (10, 30), bottom (30, 30). The middle-bottom
  // edge is horizontal and enters only its start; the right end of the last
  // row comes from stepping the top-bottom edge: 10 / 20 = 0.5 per row.
  draw({20, 10, -400, 0}, {10, 30, -400, 40}, {30, 30, -400, 80});
  EXPECT_EQ(span_left_x[30], 10);
  EXPECT_EQ(span_left_shade[30], 40);
  EXPECT_EQ(span_right_x[30], 30);
  EXPECT_EQ(span_right_shade[30], 80);
  // With a step that floats cannot hold, the end reached by additions is
  // what the row gets, not the corner.
  draw({0, 100, -400, 0}, {-50, 130, -400, 0}, {10, 130, -400, 0});
  float x = 0.0f;
  const float step = 10.0f / 30.0f;
  for (int i = 0; i < 30; ++i) x += step;
  EXPECT_EQ(span_right_x[130], trunc_to_int32(x));
}

TEST_F(RasterTest, AnEqualColumnKeepsTheFirstEnteredPoint) {
  // Three corners on column 10. Row 10 is entered first by the end of the
  // top-middle edge (depth -300, shade 200); the middle-bottom edge's start
  // and the top-bottom edge (depth -400, shade 0 there) reach the same
  // column and replace neither side.
  draw({10, 0, -400, 0}, {10, 10, -300, 200}, {10, 20, -400, 0});
  EXPECT_EQ(span_left_x[10], 10);
  EXPECT_EQ(span_right_x[10], 10);
  EXPECT_EQ(span_left_depth[10], -300.0f);
  EXPECT_EQ(span_right_depth[10], -300.0f);
  EXPECT_EQ(span_left_shade[10], 200);
  EXPECT_EQ(span_right_shade[10], 200);
  EXPECT_EQ(pixel(10, 10), 200);
  EXPECT_EQ(depth_at(10, 10), -300.0f);
}

TEST_F(RasterTest, ThreeCornersOnOneRowSpanCorners0And1) {
  draw({5, 7, -400, 11}, {30, 7, -400, 22}, {40, 7, -400, 33});
  EXPECT_EQ(span_left_x[7], 5);
  EXPECT_EQ(span_right_x[7], 30);
  EXPECT_EQ(pixel(5, 7), 11);
  EXPECT_EQ(pixel(30, 7), 22);
  EXPECT_EQ(pixel(31, 7), 0);
  EXPECT_EQ(pixel(40, 7), 0);
  EXPECT_EQ(count_drawn(), 26);
}

TEST_F(RasterTest, OnePixelSpanTakesTheLeftValues) {
  draw({50, 20, -321, 145}, {40, 30, -400, 0}, {60, 30, -400, 0});
  EXPECT_EQ(span_left_x[20], 50);
  EXPECT_EQ(span_right_x[20], 50);
  EXPECT_EQ(pixel(50, 20), 145);
  EXPECT_EQ(depth_at(50, 20), -321.0f);
  EXPECT_TRUE(std::isinf(depth_at(49, 20)));
  EXPECT_TRUE(std::isinf(depth_at(51, 20)));
}

TEST_F(RasterTest, EdgePointAtMinusHalfEntersColumnZero) {
  reset_spans();
  scan_edge({-1, 0, 0, 0}, {0, 2, 0, 0});  // x = -1, -0.5, 0
  EXPECT_EQ(span_left_x[0], -1);
  EXPECT_EQ(span_left_x[1], 0);
  EXPECT_EQ(span_right_x[1], 0);
  EXPECT_EQ(span_left_x[2], 0);
  // Drawn: the pixel at column 0 of row 1 is written.
  draw({-1, 0, -400, 60}, {0, 2, -400, 60}, {-1, 2, -400, 60});
  EXPECT_EQ(pixel(0, 1), 60);
}

TEST_F(RasterTest, ShadesStayBetweenTheCornerShades) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> xs(0, 639), ys(0, 359), shades(0, 255);
  for (int i = 0; i < 100; ++i) {
    SetUp();
    ScreenVertex tri[3];
    int lo = 255, hi = 0;
    for (auto& v : tri) {
      v = {xs(rng), ys(rng), -400, static_cast<uint8_t>(shades(rng))};
      lo = std::min(lo, int{v.shade});
      hi = std::max(hi, int{v.shade});
    }
    draw_triangle(tri);
    for (int32_t p = 0; p < frame_bytes; ++p) {
      if (std::isinf(depth_buffer[p])) continue;
      // Edge and span values are each truncated, and float steps may land
      // just below an integer: at most two below the lowest corner.
      EXPECT_GE(frame_buffer[p], lo - 2);
      EXPECT_LE(frame_buffer[p], hi);
    }
  }
}

TEST_F(RasterTest, UpsideDownEdgeDoesNothing) {
  reset_spans();
  scan_edge({10, 20, 0, 0}, {10, 10, 0, 0});
  for (int32_t r = 0; r < frame_height; ++r) EXPECT_EQ(span_left_x[r], INT32_MAX);
}

}  // namespace
