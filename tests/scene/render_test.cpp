#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "base/frame.h"
#include "scene/animate.h"
#include "scene/mesh.h"
#include "scene/raster.h"
#include "scene/render.h"

namespace {

constexpr uint8_t background = 77;

struct Box {
  int32_t left = frame_width, right = -1, top = frame_height, bottom = -1;
  int32_t pixels = 0;
};

// The pixels that got a depth: what the last scene_render drew.
Box drawn_box() {
  Box b;
  for (int32_t y = 0; y < frame_height; ++y) {
    for (int32_t x = 0; x < frame_width; ++x) {
      if (std::isinf(depth_buffer[y * frame_width + x])) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      b.pixels += 1;
    }
  }
  return b;
}

bool untouched_pixels_kept() {
  for (int32_t i = 0; i < frame_bytes; ++i) {
    if (std::isinf(depth_buffer[i]) && frame_buffer[i] != background) return false;
  }
  return true;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(build_sphere_mesh(), 1);
    std::memset(frame_buffer, background, frame_bytes);
  }
  static void animate_at(uint32_t step) {
    step_counter = step;
    scene_animate();
  }
};

TEST(RenderBeforeSetUp, DrawsAndTouchesNothing) {
  std::memset(frame_buffer, background, frame_bytes);
  scene_render(0);  // no mesh yet
  ASSERT_EQ(build_sphere_mesh(), 1);
  scene_render(0);  // a mesh, but no view yet
  for (int32_t i = 0; i < frame_bytes; ++i) {
    ASSERT_EQ(frame_buffer[i], background);
    ASSERT_EQ(depth_buffer[i], 0.0f);
  }
}

// The sphere at rest, at its largest (every vertex at 1.5 times its rest
// distance) and as the animation leaves it at a few steps: where its corners
// project, how far its drawn pixels reach and how many there are.
struct ExtentCase {
  const char* name;
  uint32_t step;
  float scale;  // rest positions times this; 0 keeps the animation's own positions
  int32_t left, right, top, bottom;  // bounds of the projected corners
  bool reached;                      // the corners reach the bounds, within a pixel
  int32_t pixels;                    // about this many are drawn, within 5%
};

void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.name; }

class SphereExtentTest : public RenderTest, public ::testing::WithParamInterface<ExtentCase> {};

TEST_P(SphereExtentTest, CornersAndDrawnPixelsStayWithinTheExtents) {
  const ExtentCase c = GetParam();
  animate_at(c.step);
  if (c.scale != 0.0f) {
    for (uint32_t v = 0; v < 242; ++v) {
      scene_mesh.positions[v] = {rest_positions[v].x * c.scale, rest_positions[v].y * c.scale,
                                 rest_positions[v].z * c.scale};
    }
  }
  // No vertex lies farther from the centre than 1.5 radii.
  const float reach = c.scale != 0.0f ? c.scale : 1.5f;
  Box corners;
  for (uint32_t v = 0; v < 242; ++v) {
    const ScreenVertex s = scene_project_corner(scene_mesh.positions[v], {0, 0, 1}, 0);
    corners.left = std::min(corners.left, s.x);
    corners.right = std::max(corners.right, s.x);
    corners.top = std::min(corners.top, s.y);
    corners.bottom = std::max(corners.bottom, s.y);
    EXPECT_GE(s.depth, -512 - 100 * reach - 1) << "vertex " << v;
    EXPECT_LE(s.depth, -512 + 100 * reach + 1) << "vertex " << v;
  }
  EXPECT_GE(corners.left, c.left);
  EXPECT_LE(corners.right, c.right);
  EXPECT_GE(corners.top, c.top);
  EXPECT_LE(corners.bottom, c.bottom);
  if (c.reached) {
    EXPECT_LE(corners.left, c.left + 1);
    EXPECT_GE(corners.right, c.right - 1);
    EXPECT_LE(corners.top, c.top + 1);
    EXPECT_GE(corners.bottom, c.bottom - 1);
  }

  scene_render(0);
  const Box drawn = drawn_box();
  // Edges are stepped by float additions, so a pixel may lie one column or
  // row beyond the outermost corner; the outline reaches the corners.
  EXPECT_NEAR(drawn.left, corners.left, 1);
  EXPECT_NEAR(drawn.right, corners.right, 1);
  EXPECT_NEAR(drawn.top, corners.top, 1);
  EXPECT_NEAR(drawn.bottom, corners.bottom, 1);
  EXPECT_NEAR(drawn.pixels, c.pixels, c.pixels / 20);
  EXPECT_TRUE(untouched_pixels_kept());
}

// At rest the sphere is a disc of about 51 pixels radius around column 160,
// row 120 (pi x 51 x 51 pixels). The other counts were taken from the
// renderer, each after the first animation call at its step.
INSTANTIATE_TEST_SUITE_P(
    RestLargestAndPulsed, SphereExtentTest,
    ::testing::Values(ExtentCase{"AtRest", 0, 1.0f, 109, 210, 69, 170, true, 8171},
                      ExtentCase{"Largest", 0, 1.5f, 81, 238, 41, 198, true, 19371},
                      ExtentCase{"Step30BumpsOut", 30, 0.0f, 81, 238, 41, 198, false, 16714},
                      ExtentCase{"Step90DentsIn", 90, 0.0f, 81, 238, 41, 198, false, 5517},
                      ExtentCase{"Step1000", 1000, 0.0f, 81, 238, 41, 198, false, 15013}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, LitFromTheViewerBrightCentreDarkRim) {
  animate_at(0);
  scene_render(0);
  EXPECT_GE(frame_buffer[120 * frame_width + 160], 240);
  int darkest = 255, brightest = 0;
  for (int32_t i = 0; i < frame_bytes; ++i) {
    if (std::isinf(depth_buffer[i])) continue;
    darkest = std::min(darkest, int{frame_buffer[i]});
    brightest = std::max(brightest, int{frame_buffer[i]});
  }
  EXPECT_LT(darkest, 100);
  // The front vertex's normal, a mean of six unit normals, is a little
  // shorter than 1.
  EXPECT_GE(brightest, 245);
  // Nearer than the centre plane z = -512, nowhere behind the sphere.
  EXPECT_GT(depth_buffer[120 * frame_width + 160], -420.0f);
}

TEST_F(RenderTest, OffsetMovesTheSphereSideways) {
  animate_at(0);
  scene_render(0);
  const Box at_rest = drawn_box();
  scene_render(320);
  const Box moved = drawn_box();
  EXPECT_NEAR((moved.left + moved.right) / 2.0, 480.0, 1.0);
  EXPECT_EQ(moved.top, at_rest.top);
  EXPECT_EQ(moved.bottom, at_rest.bottom);
  EXPECT_NEAR(moved.right - moved.left, at_rest.right - at_rest.left, 1);
}

struct OffsetCase {
  int32_t offset;
  int32_t left, right;  // expected drawn columns, -1 when nothing is drawn
};

void PrintTo(const OffsetCase& c, std::ostream* out) { *out << "x_offset " << c.offset; }

class RenderOffsetTest : public RenderTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(RenderOffsetTest, PartsOutsideTheFrameAreSkipped) {
  const OffsetCase c = GetParam();
  animate_at(0);
  scene_render(c.offset);
  const Box b = drawn_box();
  if (c.left < 0) {
    EXPECT_EQ(b.pixels, 0);
  } else {
    EXPECT_NEAR(b.left, c.left, 1);
    EXPECT_NEAR(b.right, c.right, 2);
  }
  EXPECT_TRUE(untouched_pixels_kept());
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, RenderOffsetTest,
    ::testing::Values(OffsetCase{-200, 0, 10}, OffsetCase{450, 560, 639}, OffsetCase{-215, -1, -1},
                      OffsetCase{1000, -1, -1}, OffsetCase{INT32_MAX, -1, -1},
                      OffsetCase{INT32_MIN, -1, -1}));

TEST_F(RenderTest, DepthBufferIsResetWhenNothingIsDrawn) {
  animate_at(0);
  for (int32_t i = 0; i < frame_bytes; ++i) depth_buffer[i] = 5.0f;
  scene_mesh.eye_dir = {0.0f, 0.0f, 0.0f};  // every triangle edge-on
  scene_render(0);
  for (int32_t i = 0; i < frame_bytes; ++i) {
    ASSERT_EQ(depth_buffer[i], -std::numeric_limits<float>::infinity());
    ASSERT_EQ(frame_buffer[i], background);
  }
}

// One triangle facing +z in model space, seen through a plain view matrix:
// its corners land on (160, 95), (185, 145) and (135, 145).
class SingleTriangleTest : public RenderTest {
 protected:
  Vector3 positions[3] = {{0, 50, 0}, {-50, -50, 0}, {50, -50, 0}};
  Vector3 vertex_normals[3];
  Vector3 face_normals[1];
  int32_t indices[3] = {0, 1, 2};

  Mesh sphere{};

  void SetUp() override {
    RenderTest::SetUp();
    animate_at(0);
    sphere = scene_mesh;
    scene_mesh.positions = positions;
    scene_mesh.vertex_normals = vertex_normals;
    scene_mesh.face_normals = face_normals;
    scene_mesh.indices = indices;
    scene_mesh.vertex_count = 3;
    scene_mesh.triangle_count = 1;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) view_matrix.m[r][c] = (r == c) ? 1.0f : 0.0f;
    view_matrix.m[3][2] = -512.0f;
    scene_mesh.eye_dir = {0, 0, 1};
    scene_mesh.light_dir = {0, 0, 1};
  }
  // The sphere's own arrays stay reachable for the leak checker.
  void TearDown() override { scene_mesh = sphere; }
};

TEST_F(SingleTriangleTest, FacingTheLightGives255AndProjectsAsStated) {
  scene_render(0);
  EXPECT_EQ(face_normals[0].z, 1.0f);
  const Box b = drawn_box();
  EXPECT_EQ(b.left, 135);
  EXPECT_EQ(b.right, 185);
  EXPECT_EQ(b.top, 95);
  EXPECT_EQ(b.bottom, 145);
  EXPECT_EQ(frame_buffer[120 * frame_width + 160], 255);
  EXPECT_EQ(depth_buffer[120 * frame_width + 160], -512.0f);
}

TEST_F(SingleTriangleTest, LightFromBehindGivesShadeZero) {
  scene_mesh.light_dir = {0, 0, -1};
  scene_render(0);
  EXPECT_GT(drawn_box().pixels, 1000);
  EXPECT_EQ(frame_buffer[120 * frame_width + 160], 0);
  scene_mesh.light_dir = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  scene_render(0);
  EXPECT_EQ(frame_buffer[120 * frame_width + 160], 0);
}

TEST_F(SingleTriangleTest, EdgeOnAndBackFacingAreNotDrawn) {
  const Vector3 eyes[] = {{1, 0, 0}, {0, 0, -1}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
  for (const Vector3& eye : eyes) {
    scene_mesh.eye_dir = eye;
    scene_render(0);
    EXPECT_EQ(drawn_box().pixels, 0);
    EXPECT_TRUE(untouched_pixels_kept());
  }
}

TEST_F(SingleTriangleTest, WildPositionsAndIndicesDoNotFault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Vector3 wild[][3] = {
      {{nan, 0, 0}, {-50, -50, 0}, {50, -50, 0}},
      {{0, 1e30f, 0}, {-1e30f, -50, 0}, {50, -50, 0}},
      {{0, 50, 511.9f}, {-50, -50, 0}, {50, -50, 0}},  // a corner right at the eye
      {{0, 50, 512}, {-50, -50, 512}, {50, -50, 512}},  // in the eye's plane: z' = 0
      {{inf, 0, 0}, {0, -inf, 0}, {0, 0, inf}},
  };
  for (const auto& w : wild) {
    for (int i = 0; i < 3; ++i) positions[i] = w[i];
    scene_render(0);
  }
  indices[1] = 7;  // outside the mesh: skipped
  scene_render(0);
  EXPECT_EQ(drawn_box().pixels, 0);
  indices[1] = -1;
  scene_render(0);
  EXPECT_EQ(drawn_box().pixels, 0);
}

// One corner through the plain view (identity turned, moved to z = -512):
// where the projection rounds to float, where it truncates, and what the
// shade keeps of d x 255.
struct ProjectionCase {
  const char* what;
  Vector3 p;
  float normal_z;
  int32_t x_offset;
  int32_t x, y, depth;
  uint8_t shade;
};

void PrintTo(const ProjectionCase& c, std::ostream* out) { *out << c.what; }

class ProjectionTest : public ::testing::TestWithParam<ProjectionCase> {
 protected:
  void SetUp() override {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) view_matrix.m[r][c] = (r == c) ? 1.0f : 0.0f;
    view_matrix.m[3][2] = -512.0f;
    scene_mesh.light_dir = {0, 0, 1};
  }
};

TEST_P(ProjectionTest, RoundsAndTruncatesWhereStated) {
  const ProjectionCase c = GetParam();
  const ScreenVertex s = scene_project_corner(c.p, {0, 0, c.normal_z}, c.x_offset);
  EXPECT_EQ(s.x, c.x);
  EXPECT_EQ(s.y, c.y);
  EXPECT_EQ(s.depth, c.depth);
  EXPECT_EQ(s.shade, c.shade);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, ProjectionTest,
    ::testing::Values(
        ProjectionCase{"centre", {0, 0, 0}, 1, 0, 160, 120, -512, 255},
        ProjectionCase{"centre at offset 320", {0, 0, 0}, 1, 320, 480, 120, -512, 255},
        // x' 256 / z' + 160 = 200 - 2^-18 exactly, which rounds to the float 200.
        ProjectionCase{"sx rounded to float", {-80.0f + 0x1p-17f, 0, 0}, 1, 0, 200, 120, -512, 255},
        ProjectionCase{"sy rounded to float", {0, -80.0f + 0x1p-17f, 0}, 1, 0, 160, 160, -512, 255},
        // sx = 200 - 2^-16; 300 + sx truncates to 499 (as a float it would be 500).
        ProjectionCase{"offset sum truncated unrounded", {-80.0f + 0x1p-15f, 0, 0}, 1, 300, 499, 120, -512, 255},
        // 16777217 becomes the float 16777216 before the sum.
        ProjectionCase{"offset converted to float", {0, 0, 0}, 1, 16777217, 16777376, 120, -512, 255},
        ProjectionCase{"offset sum beyond 32 bits", {0, 0, 0}, 1, INT32_MAX, INT32_MIN, 120, -512, 255},
        ProjectionCase{"most negative offset", {0, 0, 0}, 1, INT32_MIN, -2147483488, 120, -512, 255},
        // sx = -0.5 truncates toward zero, to column 0.
        ProjectionCase{"negative sx toward zero", {321, 0, 0}, 1, 0, 0, 120, -512, 255},
        // z' = -400 + 2^-17 rounds to the float -400 before the truncation.
        ProjectionCase{"view z rounded to float", {0, 0, 112.0f + 0x1p-17f}, 1, 0, 160, 120, -400, 255},
        ProjectionCase{"half lit", {0, 0, 0}, 0.5f, 0, 160, 120, -512, 127},
        ProjectionCase{"turned away", {0, 0, 0}, -1, 0, 160, 120, -512, 0},
        // A normal longer than 1: trunc(510) keeps its low byte.
        ProjectionCase{"shade low byte", {0, 0, 0}, 2, 0, 160, 120, -512, 254}));

TEST(ComputeNormals, SphereNormalsAreUnitOutwardAndAveraged) {
  ASSERT_EQ(build_sphere_mesh(), 1);
  compute_normals(scene_mesh);
  for (uint32_t t = 0; t < 480; ++t) {
    const Vector3& n = scene_mesh.face_normals[t];
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-6) << t;
    const Vector3& a = scene_mesh.positions[scene_mesh.indices[3 * t]];
    EXPECT_GT(n.x * a.x + n.y * a.y + n.z * a.z, 0.0f) << t;
  }
  for (uint32_t v = 0; v < 242; ++v) {
    const Vector3& n = scene_mesh.vertex_normals[v];
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    EXPECT_LE(len, 1.0) << v;
    EXPECT_GT(len, 0.95) << v;
  }
  // The top pole's normal is the mean of its 16 faces: straight up.
  EXPECT_NEAR(scene_mesh.vertex_normals[0].x, 0.0, 1e-6);
  EXPECT_GT(scene_mesh.vertex_normals[0].y, 0.95f);
}

TEST(ComputeNormals, DegenerateTriangleCountsWithAZeroNormal) {
  Vector3 positions[5] = {{0, 50, 0}, {-50, -50, 0}, {50, -50, 0}, {9, 9, 9}, {9, 9, 9}};
  Vector3 vertex_normals[6];
  Vector3 face_normals[3];
  int32_t indices[9] = {0, 1, 2, 0, 3, 4, 1, 2, 99};
  Mesh mesh{};
  mesh.positions = positions;
  mesh.vertex_normals = vertex_normals;
  mesh.face_normals = face_normals;
  mesh.indices = indices;
  mesh.vertex_count = 5;
  mesh.triangle_count = 3;
  compute_normals(mesh);
  EXPECT_EQ(face_normals[0].z, 1.0f);
  EXPECT_EQ(face_normals[1].x, 0.0f);
  EXPECT_EQ(face_normals[1].y, 0.0f);
  EXPECT_EQ(face_normals[1].z, 0.0f);
  EXPECT_EQ(face_normals[2].z, 0.0f);  // corner 99 does not exist
  EXPECT_EQ(vertex_normals[0].z, 0.5f);  // (1 + 0) / 2
  EXPECT_EQ(vertex_normals[1].z, 1.0f);  // the bad triangle does not count
  EXPECT_EQ(vertex_normals[3].z, 0.0f);
  EXPECT_FALSE(std::isnan(vertex_normals[3].x));
  // A vertex no triangle uses gets a zero normal, not 0 / 0.
  indices[3] = 1;
  compute_normals(mesh);
  EXPECT_EQ(vertex_normals[0].z, 1.0f);
  mesh.vertex_count = 6;
  vertex_normals[5] = {1, 1, 1};
  compute_normals(mesh);
  EXPECT_EQ(vertex_normals[5].x, 0.0f);
  EXPECT_EQ(vertex_normals[5].z, 0.0f);
}

}  // namespace
