/*
 * Checks the sphere mesh made by build_sphere_mesh, the matrix helpers it relies on, and its
 * behaviour when an allocation fails. The mesh tests build the sphere in their fixture and then
 * read the globals: first counts and sample vertices, then ring geometry, then the index list as a
 * closed surface with outward normals. The matrix tests need no mesh and write to the shared
 * spin_matrix and rotation_scratch. The failure tests expect matrices that are still zero, so they
 * need a process in which no build has succeeded before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "platform/heap.h"
#include "scene/mesh.h"

namespace {

// A failed build is a fatal failure in SetUp, so the test body does not run on missing arrays.
class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(build_sphere_mesh(), 1); }
  // Points at the three corner indices of triangle t, which must be below 480.
  static const int32_t* tri(uint32_t t) { return scene_mesh.indices + 3 * t; }
};

void expect_vec(const Vector3& v, float x, float y, float z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

bool is_zero(const Matrix4& m) {
  for (const auto& row : m.m)
    for (float cell : row)
      if (cell != 0.0f) return false;
  return true;
}

// 242 vertices are 2 poles plus 15 rings of 16; 480 triangles are two caps of 16 plus 14 bands of
// 32. Translation sits in row 3, hence -512 at [3][2]. The view matrix stays zero because the
// build leaves it to the animation.
TEST_F(MeshTest, BuildLeavesTheSceneReady) {
  EXPECT_EQ(scene_mesh_ready, 1);
  EXPECT_EQ(scene_mesh.vertex_count, 242u);
  EXPECT_EQ(scene_mesh.triangle_count, 480u);
  expect_vec(scene_mesh.eye_dir, 0, 0, 1);
  expect_vec(scene_mesh.light_dir, 0, 0, 1);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(object_matrix.m[r][c], r == c ? 1.0f : 0.0f);
      EXPECT_EQ(camera_matrix.m[r][c], r == 3 && c == 2 ? -512.0f : (r == c ? 1.0f : 0.0f));
    }
  }
  EXPECT_TRUE(is_zero(view_matrix));
}

// Vertex 1 opens ring 1 at pi / 16 from the pole: x = 100 sin = 19.509, y = 100 cos = 98.079.
// Vertex 2 is the next segment, with that radius turned by pi / 8 into x and z, and vertex 17
// opens ring 2.
TEST_F(MeshTest, VerticesToThePrintedDigits) {
  expect_vec(scene_mesh.positions[0], 0, 100, 0);
  expect_vec(scene_mesh.positions[1], 19.509033f, 98.07852f, 0);
  expect_vec(scene_mesh.positions[2], 18.023996f, 98.07852f, 7.465784f);
  expect_vec(scene_mesh.positions[17], 38.268345f, 92.38795f, 0);
  expect_vec(scene_mesh.positions[241], 0, -100, 0);
}

TEST(SphereAngles, FloatAccumulationEndsAtFifteenRingsAndSixteenSegments) {
  // The walks end on their limits, not only on the array sizes: one more
  // float step past the last ring and segment overshoots pi and 2 pi.
  float rings[sphere_ring_count];
  float segments[sphere_segment_count];
  sphere_angles(rings, segments);
  EXPECT_EQ(rings[0], 0.19634955f);
  EXPECT_EQ(segments[0], 0.0f);
  for (int32_t k = 1; k < sphere_ring_count; ++k) EXPECT_GT(rings[k], rings[k - 1]);
  for (int32_t j = 1; j < sphere_segment_count; ++j) EXPECT_GT(segments[j], segments[j - 1]);
  const float last_ring = rings[sphere_ring_count - 1];
  const float last_segment = segments[sphere_segment_count - 1];
  EXPECT_LE(last_ring, 3.141592653589793);
  EXPECT_LT(last_segment, 6.283185307179586);
  // The step is added in double and the sum rounded to float, as in the walk. The ring limit
  // includes pi, so a sum that landed on or below pi would admit a sixteenth ring; the rounding
  // carries it just above.
  const float next_ring = static_cast<float>(last_ring + 0.19634954084936207);
  const float next_segment = static_cast<float>(last_segment + 0.39269908169872414);
  EXPECT_GT(next_ring, 3.141592653589793);
  EXPECT_GE(next_segment, 6.283185307179586);
  EXPECT_NEAR(next_ring, 3.1415930, 1e-6);
  EXPECT_NEAR(next_segment, 6.2831860, 1e-6);
}

TEST_F(MeshTest, FifteenRingsOfSixteenVertices) {
  // Every ring shares one y, the rings go strictly downward, ring 15 mirrors
  // ring 1, and the last segment of every ring lies just before 2 pi.
  for (int32_t k = 1; k <= 15; ++k) {
    const Vector3* ring = scene_mesh.positions + 1 + 16 * (k - 1);
    for (int32_t j = 0; j < 16; ++j) EXPECT_EQ(ring[j].y, ring[0].y) << k << " " << j;
    // Ring 1 is skipped because ring[-16] would then lie before the start of the array.
    if (k > 1) {
      EXPECT_LT(ring[0].y, ring[-16].y);
    }
    EXPECT_GT(ring[0].x, 0.0f);
    EXPECT_EQ(ring[0].z, 0.0f);
    EXPECT_GT(ring[15].x, 0.0f);
    EXPECT_LT(ring[15].z, 0.0f);
  }
  EXPECT_NEAR(scene_mesh.positions[225].y, -98.07852f, 1e-4);
  for (uint32_t v = 0; v < 242; ++v) {
    const Vector3& p = scene_mesh.positions[v];
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 100.0, 1e-3) << v;
  }
}

TEST_F(MeshTest, RestPositionsAreACopy) {
  for (uint32_t v = 0; v < 242; ++v) {
    expect_vec(rest_positions[v], scene_mesh.positions[v].x, scene_mesh.positions[v].y,
               scene_mesh.positions[v].z);
  }
}

// Each row is a triangle number and its three corners. Triangles 0 to 15 form the top cap, 16 to
// 463 the bands and 464 to 479 the bottom cap. Rows 15, 46, 47 and 479 cover the wrap at the last
// segment, where the neighbour is the ring's first vertex: 1 instead of 17, 225 instead of 241.
TEST_F(MeshTest, IndexListStartsAndEndsAsLaidOut) {
  const int32_t expected[][4] = {
      {0, 0, 2, 1},       {1, 0, 3, 2},       {15, 0, 1, 16},     {16, 1, 18, 17},
      {17, 1, 2, 18},     {46, 16, 17, 32},   {47, 16, 1, 17},    {478, 239, 240, 241},
      {479, 240, 225, 241},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(tri(e[0])[0], e[1]) << "triangle " << e[0];
    EXPECT_EQ(tri(e[0])[1], e[2]) << "triangle " << e[0];
    EXPECT_EQ(tri(e[0])[2], e[3]) << "triangle " << e[0];
  }
}

TEST_F(MeshTest, ClosedConsistentlyWoundAndEveryVertexUsed) {
  std::map<std::pair<int32_t, int32_t>, int> directed;
  int uses[242] = {};
  for (uint32_t t = 0; t < 480; ++t) {
    const int32_t* c = tri(t);
    for (int i = 0; i < 3; ++i) {
      // The range checks are fatal because the corner is used as an index into uses right after
      // them.
      ASSERT_GE(c[i], 0);
      ASSERT_LE(c[i], 241);
      uses[c[i]] += 1;
      directed[{c[i], c[(i + 1) % 3]}] += 1;
    }
    EXPECT_NE(c[0], c[1]);
    EXPECT_NE(c[1], c[2]);
    EXPECT_NE(c[0], c[2]);
  }
  // Each directed edge once, and its reverse once: closed and consistently wound.
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
  }
  EXPECT_EQ(directed.size(), 3u * 480u);
  for (int32_t v = 0; v < 242; ++v) {
    // A pole touches its 16 cap triangles. A vertex on the first or last ring has 2 cap and 3 band
    // triangles, and one on an inner ring has 3 from each side. The total is 2 x 16 + 32 x 5 + 208
    // x 6 = 1440, three corners for each of 480 triangles.
    const int expected = (v == 0 || v == 241) ? 16 : (v <= 16 || v >= 225) ? 5 : 6;
    EXPECT_EQ(uses[v], expected) << "vertex " << v;
  }
}

// The normal is (c - b) x (a - b). The sphere is centred on the origin, so the sum of the corners
// points outward and a positive dot product means the normal does too. Swapping two corners of a
// triangle would flip the sign.
TEST_F(MeshTest, WindingMakesNormalsPointOutward) {
  for (uint32_t t = 0; t < 480; ++t) {
    const Vector3& a = scene_mesh.positions[tri(t)[0]];
    const Vector3& b = scene_mesh.positions[tri(t)[1]];
    const Vector3& c = scene_mesh.positions[tri(t)[2]];
    const double e1[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const double e2[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double centre[3] = {a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
    EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0) << "triangle " << t;
  }
}

// The x builder writes spin_matrix, while the y and z builders share rotation_scratch. The y
// result must therefore be checked before the z builder overwrites it.
TEST(Matrix, RotationBuildersFillTheirTargets) {
  const float angle = 0.5f;
  const float s = static_cast<float>(std::sin(0.5));
  const float c = static_cast<float>(std::cos(0.5));
  build_rotation_x(angle);
  const float x[4][4] = {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}};
  build_rotation_y(angle);
  const float y[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(spin_matrix.m[r][k], x[r][k]);
      EXPECT_EQ(rotation_scratch.m[r][k], y[r][k]);
    }
  build_rotation_z(angle);
  const float z[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rotation_scratch.m[r][k], z[r][k]);
}

// The target is also both operands, so writing cells in place while later ones still read them
// would give wrong sums. The inputs are multiples of 0.25, so the sums are exact: cell [0][0] is
// (1 + 10 + 27 + 52) / 16 = 5.625.
TEST(Matrix, MultiplyWithItselfGivesTheSquare) {
  Matrix4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c + 1) * 0.25f;
  Matrix4 expected;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(m.m[r][k]) * m.m[k][c];
      expected.m[r][c] = static_cast<float>(sum);
    }
  matrix_multiply(m, m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], expected.m[r][c]);
}

// The first argument is the left factor and receives the product. Cell [0][3] is 2 x 3 = 6 in this
// order; with the factors swapped it would be 0.
TEST(Matrix, MultiplyIsRowTimesColumn) {
  Matrix4 d{}, s{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      d.m[r][c] = (r == c) ? 1.0f : 0.0f;
      s.m[r][c] = (r == c) ? 1.0f : 0.0f;
    }
  d.m[0][1] = 2.0f;  // row 0 of d picks 2 x row 1 of s
  s.m[1][3] = 3.0f;
  matrix_multiply(d, s);
  EXPECT_EQ(d.m[0][3], 6.0f);
  EXPECT_EQ(d.m[1][3], 3.0f);
  EXPECT_EQ(d.m[0][1], 2.0f);
}

// Rows of unit length at right angles, with an empty translation, make it a pure rotation. A
// nonzero [0][1] shows that it turns about more than the x axis, since an x rotation alone leaves
// that cell at 0.
TEST_F(MeshTest, SpinMatrixIsASmallPureRotation) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(spin_matrix.m[3][i], 0.0f);
    EXPECT_EQ(spin_matrix.m[i][3], 0.0f);
    EXPECT_NEAR(spin_matrix.m[i][i], 1.0, 1e-6);
  }
  EXPECT_EQ(spin_matrix.m[3][3], 1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += double(spin_matrix.m[r][k]) * spin_matrix.m[c][k];
      EXPECT_NEAR(dot, r == c ? 1.0 : 0.0, 1e-6);
    }
  // Rotation about x by about pi / 10000 puts sin of it into [1][2].
  EXPECT_NEAR(spin_matrix.m[1][2], 0.00031415926, 1e-6);
  EXPECT_NE(spin_matrix.m[0][1], 0.0f);
}

class MeshFailureTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MeshFailureTest, AFailedAllocationReturnsZeroAndTouchesNoMatrix) {
  const uint32_t calls_before = heap_calls;
  // heap_fail_at is an absolute call number, so the parameter n is added to the calls already made
  // to make the build's n-th request fail.
  heap_fail_at = calls_before + GetParam();
  EXPECT_EQ(build_sphere_mesh(), 0);
  EXPECT_EQ(heap_calls, calls_before + 5) << "all five requests are made before any is tested";
  EXPECT_EQ(scene_mesh_ready, 0);
  EXPECT_TRUE(is_zero(object_matrix));
  EXPECT_TRUE(is_zero(camera_matrix));
  // The spin and the directions were set before the allocations.
  EXPECT_EQ(spin_matrix.m[3][3], 1.0f);
  expect_vec(scene_mesh.eye_dir, 0, 0, 1);
  EXPECT_EQ(scene_mesh.triangle_count, 480u);
}

INSTANTIATE_TEST_SUITE_P(EachOfTheFive, MeshFailureTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
