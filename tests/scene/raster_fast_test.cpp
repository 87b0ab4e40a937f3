// draw_triangle against draw_triangle_plain, bit for bit: the span tables
// after every triangle, the depth buffer and the frame after every sequence,
// and the hidden state both shortcuts rest on (the span rows left by earlier
// triangles, the box of the depths written since the last reset).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "base/frame.h"
#include "scene/raster.h"

namespace {

// A copy of all six span tables as one run of bytes. Comparing bytes makes depths match by bit
// pattern, so 0.0 and -0.0 count as different.
struct SpanTables {
  std::vector<uint8_t> bytes;

  static SpanTables now() {
    SpanTables t;
    // The sizes passed in come from sizeof on the tables, which gives the full length only while
    // they are declared as arrays and not as pointers.
    auto add = [&t](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      t.bytes.insert(t.bytes.end(), b, b + n);
    };
    add(span_left_x, sizeof span_left_x);
    add(span_right_x, sizeof span_right_x);
    add(span_left_depth, sizeof span_left_depth);
    add(span_right_depth, sizeof span_right_depth);
    add(span_left_shade, sizeof span_left_shade);
    add(span_right_shade, sizeof span_right_shade);
    return t;
  }
  bool operator==(const SpanTables&) const = default;
};

// The initializers copy the global buffers, so constructing a Picture takes a snapshot at that
// moment. The depth buffer has one float for each byte of the frame.
struct Picture {
  std::vector<uint8_t> frame = std::vector<uint8_t>(frame_buffer, frame_buffer + frame_bytes);
  std::vector<float> depth = std::vector<float>(depth_buffer, depth_buffer + frame_bytes);

  // The depths go through memcmp because == on floats would accept 0.0 for -0.0 and reject a NaN
  // that has the same bits.
  bool same_bits(const Picture& other) const {
    return frame == other.frame &&
           std::memcmp(depth.data(), other.depth.data(), depth.size() * sizeof(float)) == 0;
  }
};

// Every buffer and table filled with values from the seed, none of them the
// reset values, and both shortcuts told that everything was written.
void fill_with_leftovers(uint32_t seed) {
  // The generator starts afresh from the seed, so two calls with one seed leave identical
  // contents. The comparisons of the two forms rest on that.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> xs(-5000, 5000);
  std::uniform_real_distribution<float> depths(-800.0f, 100.0f);
  for (int32_t r = 0; r < frame_height; ++r) {
    span_left_x[r] = xs(rng);
    span_right_x[r] = xs(rng);
    span_left_depth[r] = depths(rng);
    span_right_depth[r] = depths(rng);
    span_left_shade[r] = static_cast<uint8_t>(rng());
    span_right_shade[r] = static_cast<uint8_t>(rng());
  }
  for (int32_t i = 0; i < frame_bytes; ++i) {
    frame_buffer[i] = static_cast<uint8_t>(rng());
    // Pixels 0, 3, 6 and so on get negative infinity; the others get depths that reach past both
    // ends of the -700 to -300 used for corners inside the frame.
    depth_buffer[i] = (i % 3 == 0) ? -std::numeric_limits<float>::infinity() : depths(rng);
  }
  // The loops above store straight into the arrays, which the shortcuts cannot notice. Without
  // these two calls they would go by their record of earlier drawing and could leave old values in
  // place.
  span_tables_mark_dirty();
  depth_buffer_mark_dirty();
}

using Triangle = std::array<ScreenVertex, 3>;

// Views the triangle as the plain array the drawing functions take, without copying, so the result
// must not outlive the triangle.
const ScreenVertex (&as_array(const Triangle& t))[3] {
  return *reinterpret_cast<const ScreenVertex(*)[3]>(t.data());
}

// random_corner shapes the first three kinds corner by corner. make_triangles builds degenerate
// and far_apart_rows as whole triangles, and replaces mixed by a kind drawn for each triangle.
enum class Kind { inside, across_borders, wild, degenerate, far_apart_rows, mixed };

// The seed drives both the leftovers in the buffers and the triangles, so a failing case can be
// repeated exactly.
struct TriangleCase {
  const char* what;
  Kind kind;
  uint32_t seed;
  int count;
};

// GoogleTest finds this by argument type and prints the case's words instead of its raw bytes.
void PrintTo(const TriangleCase& c, std::ostream* out) { *out << c.what; }

// The values inside each braced return are evaluated from left to right, so a seed gives the same
// corners in the same order.
ScreenVertex random_corner(std::mt19937& rng, Kind kind) {
  auto in = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const uint8_t shade = static_cast<uint8_t>(rng());
  switch (kind) {
    case Kind::inside:
      return {in(0, 639), in(0, 359), in(-700, -300), shade};
    case Kind::across_borders:
      return {in(-400, 1040), in(-250, 610), in(-1000, 1000), shade};
    case Kind::wild: {
      // 16777217 is 2^24 + 1, the first whole number a float cannot hold: it rounds to 16777216.
      // The ends of the int32_t range make differences between corners that do not fit in 32 bits.
      const int32_t ends[] = {INT32_MIN, INT32_MIN + 1, -16777217, -1, 0, 1, 16777217, INT32_MAX - 1, INT32_MAX};
      auto pick = [&]() { return (rng() % 3 == 0) ? ends[rng() % 9] : static_cast<int32_t>(rng()); };
      // About half the y values are kept between -500 and 900; with all of them drawn from the
      // full range, few corners would fall near the frame's rows.
      return {pick(), (rng() % 2) ? pick() : in(-500, 900), pick(), shade};
    }
    case Kind::degenerate:
    case Kind::far_apart_rows:
    case Kind::mixed:
      break;
  }
  return {in(-50, 700), in(-50, 410), in(-600, -400), shade};
}

// Degenerate shapes: one point, corners on one row or one column, two equal
// corners, collinear corners, one-pixel and one-row spans.
Triangle degenerate_triangle(std::mt19937& rng) {
  // All three corners are drawn first, so each shape below changes only the fields it needs and
  // the rest stay random.
  ScreenVertex a = random_corner(rng, Kind::inside);
  ScreenVertex b = random_corner(rng, Kind::inside);
  ScreenVertex c = random_corner(rng, Kind::inside);
  switch (rng() % 6) {
    case 0:
      b = a;
      c = a;
      break;
    case 1:
      b.y = a.y;
      c.y = a.y;
      break;
    case 2:
      b.x = a.x;
      c.x = a.x;
      break;
    case 3:
      c = a;
      break;
    case 4:  // collinear: c = a + 2 (b - a)
      // With a at (100, 50) and b at (110, 60), c lands at (120, 70). The steps can be zero, which
      // puts all three on one point, and c can fall outside the frame.
      b = {a.x + static_cast<int32_t>(rng() % 40) - 20, a.y + static_cast<int32_t>(rng() % 30), a.depth, b.shade};
      c = {2 * b.x - a.x, 2 * b.y - a.y, c.depth, c.shade};
      break;
    default:
      b = {a.x + 1, a.y, a.depth, b.shade};
      c = {a.x, a.y + 1, a.depth + 1, c.shade};
      break;
  }
  return {a, b, c};
}

// Depends on nothing but the case, so equal seed, kind and count give the same list.
std::vector<Triangle> make_triangles(const TriangleCase& c) {
  std::mt19937 rng(c.seed);
  std::vector<Triangle> out;
  for (int i = 0; i < c.count; ++i) {
    Kind kind = c.kind;
    if (kind == Kind::mixed) {
      const Kind kinds[] = {Kind::inside, Kind::across_borders, Kind::wild, Kind::degenerate};
      kind = kinds[rng() % 4];
    }
    if (kind == Kind::degenerate) {
      out.push_back(degenerate_triangle(rng));
    } else if (kind == Kind::far_apart_rows) {
      // Small triangles alternating between the top and the bottom of the
      // frame, and some entirely above or below it: every triangle's rows
      // lie away from the last one's.
      const int32_t y = (i % 4 == 3) ? ((i % 8 == 3) ? -40 : 380) : ((i % 2) ? 10 : 330);
      // For i from 0 to 7, y is 330, 10, 330, -40, 330, 10, 330, 380. A triangle reaches 17 rows
      // down, so the one at -40 ends at row -23, above the frame, and the one at 380 starts below
      // it.
      const int32_t x = static_cast<int32_t>(rng() % 600);
      out.push_back({ScreenVertex{x, y, -400, 10}, ScreenVertex{x + 20, y + 5, -410, 200},
                     ScreenVertex{x + 5, y + 17, -390, 90}});
    } else {
      out.push_back({random_corner(rng, kind), random_corner(rng, kind), random_corner(rng, kind)});
    }
  }
  return out;
}

class FastRasterTest : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(FastRasterTest, MatchesThePlainFormBitForBit) {
  const std::vector<Triangle> triangles = make_triangles(GetParam());

  fill_with_leftovers(GetParam().seed);
  std::vector<SpanTables> plain_spans;
  for (const Triangle& t : triangles) {
    draw_triangle_plain(as_array(t));
    // Kept for every triangle, so that a difference can be pinned to the triangle that caused it
    // and not just to the sequence.
    plain_spans.push_back(SpanTables::now());
  }
  // Takes its snapshot here, so it must stay between the plain drawing and the refill that
  // overwrites the buffers.
  const Picture plain;

  fill_with_leftovers(GetParam().seed);
  for (size_t i = 0; i < triangles.size(); ++i) {
    draw_triangle(as_array(triangles[i]));
    // Stops at the first difference, since the next triangles would start from different tables.
    ASSERT_TRUE(SpanTables::now() == plain_spans[i]) << "span tables after triangle " << i;
  }
  EXPECT_TRUE(Picture().same_bits(plain));
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, FastRasterTest,
    ::testing::Values(TriangleCase{"inside the frame", Kind::inside, 1, 400},
                      TriangleCase{"across the borders", Kind::across_borders, 2, 400},
                      TriangleCase{"wild corners", Kind::wild, 3, 150},
                      TriangleCase{"degenerate", Kind::degenerate, 4, 600},
                      TriangleCase{"rows far from the last triangle's", Kind::far_apart_rows, 5, 200},
                      TriangleCase{"all kinds mixed", Kind::mixed, 6, 600}),
    [](const ::testing::TestParamInfo<TriangleCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "inside the
      // frame" becomes "inside_the_frame".
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Rows 100..110, well away from row 300.
const ScreenVertex small_triangle[3] = {{50, 100, -400, 20}, {80, 104, -400, 120}, {60, 110, -400, 220}};

TEST(FastRasterState, FirstTriangleResetsTheZeroedTables) {
  // At start the x tables hold zeros, not the reset values.
  draw_triangle(small_triangle);
  for (int32_t r = 0; r < frame_height; ++r) {
    if (r >= 100 && r <= 110) continue;
    // INT32_MAX on the left with INT32_MIN on the right is an empty span: left lies beyond right,
    // and any x entered later replaces both.
    ASSERT_EQ(span_left_x[r], INT32_MAX) << r;
    ASSERT_EQ(span_right_x[r], INT32_MIN) << r;
  }
}

TEST(FastRasterState, ResetOfTheDrawnBoxCoversTheZeroedBuffer) {
  // At start the depth buffer holds zeros: the first reset covers all of it.
  depth_buffer_clear_drawn();
  // Nothing has been drawn yet, so a box that started out empty would leave the zeros here.
  for (int32_t i = 0; i < frame_bytes; ++i) {
    ASSERT_EQ(depth_buffer[i], -std::numeric_limits<float>::infinity()) << i;
  }
}

TEST(FastRasterState, RowsWrittenByTheCallerAreResetOnceMarked) {
  // After this call the only rows in use are the small triangle's own, so row 300 is not among
  // those the next call would know to reset.
  draw_triangle(small_triangle);
  span_left_x[300] = 7;
  span_right_x[300] = 9;
  span_tables_mark_dirty();
  draw_triangle(small_triangle);
  EXPECT_EQ(span_left_x[300], INT32_MAX);
  EXPECT_EQ(span_right_x[300], INT32_MIN);
}

TEST(FastRasterState, RowsEnteredByScanEdgeAreResetWithoutMarking) {
  draw_triangle(small_triangle);
  scan_edge({5, 290, -400, 0}, {9, 310, -400, 0});
  // Makes sure the edge really wrote row 300; otherwise the checks below would pass without
  // showing anything.
  ASSERT_NE(span_left_x[300], INT32_MAX);  // entered
  draw_triangle(small_triangle);
  // Both end rows of the edge, 290 and 310, are included.
  for (int32_t r = 290; r <= 310; ++r) {
    EXPECT_EQ(span_left_x[r], INT32_MAX) << r;
    EXPECT_EQ(span_right_x[r], INT32_MIN) << r;
  }
}

TEST(FastRasterState, PlainAndFastTrianglesMixFreely) {
  // Any interleaving of the two forms leaves what the plain form alone leaves.
  const std::vector<Triangle> triangles = make_triangles({"mixed", Kind::mixed, 7, 300});
  fill_with_leftovers(7);
  for (const Triangle& t : triangles) draw_triangle_plain(as_array(t));
  const SpanTables plain_spans = SpanTables::now();
  const Picture plain;

  fill_with_leftovers(7);
  for (size_t i = 0; i < triangles.size(); ++i) {
    // The order is fast, plain, fast, fast, plain, fast and so on, so each form runs on the state
    // the other left behind.
    if (i % 3 == 1) {
      draw_triangle_plain(as_array(triangles[i]));
    } else {
      draw_triangle(as_array(triangles[i]));
    }
  }
  // Unlike the test over single kinds, this compares the tables only after the last triangle.
  EXPECT_TRUE(SpanTables::now() == plain_spans);
  EXPECT_TRUE(Picture().same_bits(plain));
}

struct WriterCase {
  const char* what;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  void (*write)();  // writes depths far from the small triangle
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.what; }

class DrawnBoxTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(DrawnBoxTest, ResetOfTheDrawnBoxGivesAFullReset) {
  // A full clear gives a known start. The first draw and reset then put the box through one whole
  // round, so the second round also shows that it starts again properly after a reset.
  depth_buffer_clear();
  draw_triangle(small_triangle);
  depth_buffer_clear_drawn();
  draw_triangle(small_triangle);
  GetParam().write();
  // The box must now cover both the small triangle and whatever the writer touched; the loop looks
  // at every pixel, so a depth missed anywhere fails.
  depth_buffer_clear_drawn();
  for (int32_t i = 0; i < frame_bytes; ++i) {
    ASSERT_EQ(depth_buffer[i], -std::numeric_limits<float>::infinity()) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DrawnBoxTest,
    ::testing::Values(
        WriterCase{"draw_triangle",
                   [] {
                     // Reaches the frame's last column and last row, where a box one pixel short
                     // would leave a depth behind.
                     const ScreenVertex t[3] = {{600, 340, -300, 1}, {639, 359, -300, 1}, {620, 359, -300, 1}};
                     draw_triangle(t);
                   }},
        WriterCase{"draw_triangle_plain",
                   [] {
                     const ScreenVertex t[3] = {{0, 340, -300, 1}, {9, 359, -300, 1}, {0, 359, -300, 1}};
                     draw_triangle_plain(t);
                   }},
        WriterCase{"the caller, marking",
                   [] {
                     // The last and first pixels are stored directly, so only the mark tells the
                     // reset that it must reach both ends of the buffer.
                     depth_buffer[frame_bytes - 1] = 5.0f;
                     depth_buffer[0] = 0.0f;
                     depth_buffer_mark_dirty();
                   }},
        WriterCase{"depth_buffer_clear, then the caller writing negative infinity",
                   [] {
                     depth_buffer_clear();
                     // Needs no mark: the value stored is the one a reset leaves, so the buffer is
                     // still fully reset.
                     depth_buffer[123] = -std::numeric_limits<float>::infinity();
                   }}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::to_string(info.index); });

}  // namespace
