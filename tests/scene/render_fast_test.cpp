// compute_normals and scene_render against their plain forms, bit for bit:
// the normals, the frame and the depth buffer, over the sphere's animation
// at many steps and offsets and over meshes made to break them.
//
// One freedom is left to the compiler in both forms: when both terms of a
// float addition are NaNs, which of the two the sum is (x86 keeps the first
// operand, and the compiler may swap them). So a NaN in the normals is
// compared as "a NaN"; every other bit is compared as it is. Frame and depth
// never hold such a sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "base/frame.h"
#include "scene/animate.h"
#include "scene/mesh.h"
#include "scene/raster.h"
#include "scene/render.h"

namespace {

uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// The bits of some normals, every NaN written as the one quiet NaN.
std::vector<uint32_t> normal_bits(const Vector3* v, uint32_t count) {
  std::vector<uint32_t> out(3 * static_cast<size_t>(count));
  for (size_t i = 0; i < out.size(); ++i) {
    const float f = (&v[i / 3].x)[i % 3];
    std::memcpy(&out[i], &f, sizeof f);
    if (std::isnan(f)) out[i] = 0x7FC00000u;
  }
  return out;
}

// The bits a drawing leaves, one hash each.
struct Digest {
  uint64_t frame, depth, normals;
  bool operator==(const Digest&) const = default;
};

Digest digest_now() {
  const uint64_t seed = 0xcbf29ce484222325ull;
  const Mesh& m = scene_mesh;
  const std::vector<uint32_t> faces = normal_bits(m.face_normals, m.triangle_count);
  const std::vector<uint32_t> vertices = normal_bits(m.vertex_normals, m.vertex_count);
  uint64_t normals = fnv1a(seed, faces.data(), faces.size() * sizeof(uint32_t));
  normals = fnv1a(normals, vertices.data(), vertices.size() * sizeof(uint32_t));
  return {fnv1a(seed, frame_buffer, frame_bytes), fnv1a(seed, depth_buffer, sizeof depth_buffer), normals};
}

// --- compute_normals ------------------------------------------------------

struct NormalsOutput {
  std::vector<uint32_t> faces, vertices;
  bool operator==(const NormalsOutput&) const = default;
};

NormalsOutput normals_of(const Mesh& m) {
  return {normal_bits(m.face_normals, m.triangle_count), normal_bits(m.vertex_normals, m.vertex_count)};
}

// Both forms from the same leftovers in the output arrays.
void expect_same_normals(Mesh& m, const char* what) {
  std::vector<Vector3> faces_before(m.face_normals, m.face_normals + m.triangle_count);
  std::vector<Vector3> vertices_before(m.vertex_normals, m.vertex_normals + m.vertex_count);
  compute_normals_plain(m);
  const NormalsOutput plain = normals_of(m);
  std::copy(faces_before.begin(), faces_before.end(), m.face_normals);
  std::copy(vertices_before.begin(), vertices_before.end(), m.vertex_normals);
  compute_normals(m);
  EXPECT_TRUE(normals_of(m) == plain) << what;
}

TEST(FastNormals, MatchThePlainFormOverTheAnimation) {
  ASSERT_EQ(build_sphere_mesh(), 1);
  for (uint32_t step = 0; step < 3000; step += 7) {
    step_counter = step;
    scene_animate();
    expect_same_normals(scene_mesh, "sphere");
    if (HasFailure()) {
      ADD_FAILURE() << "step " << step;
      return;
    }
  }
}

enum class Positions { plain, special, grid };

struct MeshCase {
  const char* what;
  uint32_t vertices, triangles;
  Positions positions;
  int bad_index_percent;   // corners outside 0..vertices - 1
  int repeat_percent;      // corners that repeat another corner of the triangle
  uint32_t seed;
};

void PrintTo(const MeshCase& c, std::ostream* out) { *out << c.what; }

// A mesh of its own, in arrays the test owns.
struct OwnMesh {
  std::vector<Vector3> positions, vertex_normals, face_normals;
  std::vector<int32_t> indices;
  Mesh mesh{};

  explicit OwnMesh(const MeshCase& c) {
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<float> coord(-150.0f, 150.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f,
                             1e-40f, 3.0f, 3.0f};
    for (uint32_t v = 0; v < c.vertices; ++v) {
      Vector3 p = {coord(rng), coord(rng), coord(rng)};
      if (c.positions == Positions::special && rng() % 3 == 0) {
        (&p.x)[rng() % 3] = special[rng() % 10];
      } else if (c.positions == Positions::grid) {
        p = {static_cast<float>(v % 40) * 8.0f - 156.0f, static_cast<float>(v / 40 % 40) * 6.0f - 117.0f,
             static_cast<float>(rng() % 40) - 20.0f};
      }
      positions.push_back(p);
    }
    for (uint32_t t = 0; t < c.triangles; ++t) {
      int32_t corner[3];
      for (int i = 0; i < 3; ++i) {
        corner[i] = c.vertices == 0 ? 0 : static_cast<int32_t>(rng() % c.vertices);
        if (c.positions == Positions::grid) {
          // Neighbouring grid points, so the triangles are small and face the viewer.
          const uint32_t cell = t / 2 % (39 * 39);
          const uint32_t base = cell / 39 * 40 + cell % 39;
          const uint32_t up[3] = {base, base + 1, base + 40};
          const uint32_t down[3] = {base + 1, base + 41, base + 40};
          corner[i] = static_cast<int32_t>((t % 2 ? down : up)[i]);
        }
        if (static_cast<int>(rng() % 100) < c.bad_index_percent) {
          const int32_t bad[] = {-1, INT32_MIN, static_cast<int32_t>(c.vertices), INT32_MAX};
          corner[i] = bad[rng() % 4];
        }
      }
      if (static_cast<int>(rng() % 100) < c.repeat_percent) {
        switch (rng() % 4) {
          case 0: corner[1] = corner[0]; break;
          case 1: corner[2] = corner[0]; break;
          case 2: corner[2] = corner[1]; break;
          default: corner[1] = corner[2] = corner[0]; break;
        }
      }
      indices.insert(indices.end(), corner, corner + 3);
    }
    vertex_normals.assign(c.vertices, Vector3{7.0f, 7.0f, 7.0f});
    face_normals.assign(c.triangles, Vector3{-7.0f, -7.0f, -7.0f});
    mesh.positions = positions.data();
    mesh.vertex_normals = vertex_normals.data();
    mesh.face_normals = face_normals.data();
    mesh.indices = indices.data();
    mesh.vertex_count = c.vertices;
    mesh.triangle_count = c.triangles;
    mesh.eye_dir = {0.0f, 0.0f, 1.0f};
    mesh.light_dir = {0.3f, -0.2f, 0.9f};
  }
};

const MeshCase mesh_cases[] = {
    {"random triangles", 300, 900, Positions::plain, 0, 0, 1},
    {"repeated corners", 50, 400, Positions::plain, 0, 60, 2},
    {"corners outside the mesh", 80, 300, Positions::plain, 30, 10, 3},
    {"NaN, infinite, huge and tiny coordinates", 120, 500, Positions::special, 5, 10, 4},
    {"more vertices than one pass gathers", 3000, 6000, Positions::plain, 2, 5, 5},
    {"a grid of more vertices than are kept projected", 1600, 3042, Positions::grid, 1, 1, 6},
    {"unused vertices", 400, 20, Positions::plain, 0, 0, 7},
    {"no triangles", 10, 0, Positions::plain, 0, 0, 8},
    {"no vertices", 0, 5, Positions::plain, 100, 0, 9},
};

class FastNormalsMesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(FastNormalsMesh, MatchThePlainForm) {
  OwnMesh own(GetParam());
  expect_same_normals(own.mesh, GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(Meshes, FastNormalsMesh, ::testing::ValuesIn(mesh_cases));

// --- scene_render -----------------------------------------------------------

struct AnimationCase {
  const char* what;
  uint32_t first_step, step_stride;
  int frames;
  std::vector<int32_t> offsets;  // frame k uses offsets[k % size]
  bool clear_each_frame;         // else each frame draws over the last
  bool alternate_forms;          // the fast pass draws every third frame with the plain form
};

void PrintTo(const AnimationCase& c, std::ostream* out) { *out << c.what; }

class FastRenderAnimation : public ::testing::TestWithParam<AnimationCase> {
 protected:
  // One pass over the animation from the build, a digest per frame.
  static std::vector<Digest> run(const AnimationCase& c, bool fast) {
    std::memset(frame_buffer, 33, frame_bytes);
    std::vector<Digest> out;
    for (int k = 0; k < c.frames; ++k) {
      step_counter = c.first_step + static_cast<uint32_t>(k) * c.step_stride;
      scene_animate();
      if (c.clear_each_frame) std::memset(frame_buffer, 33, frame_bytes);
      const int32_t offset = c.offsets[static_cast<size_t>(k) % c.offsets.size()];
      if (fast && !(c.alternate_forms && k % 3 == 2)) {
        scene_render(offset);
      } else {
        scene_render_plain(offset);
      }
      out.push_back(digest_now());
    }
    return out;
  }
};

TEST_P(FastRenderAnimation, EveryFrameMatchesThePlainForm) {
  const AnimationCase& c = GetParam();
  ASSERT_EQ(build_sphere_mesh(), 1);
  const Matrix4 start = object_matrix;
  const std::vector<Digest> fast = run(c, true);
  object_matrix = start;
  const std::vector<Digest> plain = run(c, false);
  for (int k = 0; k < c.frames; ++k) {
    ASSERT_EQ(fast[k].normals, plain[k].normals) << "frame " << k;
    ASSERT_EQ(fast[k].depth, plain[k].depth) << "frame " << k;
    ASSERT_EQ(fast[k].frame, plain[k].frame) << "frame " << k;
  }
}

const std::vector<int32_t> clipping_offsets = {0,    -150, -200, -214, -215, 420, 450, 480,
                                               500,  520,  -60,  317,  1000, -1000, 160};
const std::vector<int32_t> huge_offsets = {INT32_MAX, 0, INT32_MIN, 100, 16777217, -16777217, 2000000000};

INSTANTIATE_TEST_SUITE_P(
    Animations, FastRenderAnimation,
    ::testing::Values(
        AnimationCase{"one pulse at offset 0", 0, 1, 130, {0}, true, false},
        AnimationCase{"sphere clipped at both edges", 0, 3, 240, clipping_offsets, true, false},
        AnimationCase{"drawn over the last frame", 5, 11, 200, clipping_offsets, false, false},
        AnimationCase{"huge offsets", 90, 13, 120, huge_offsets, true, false},
        AnimationCase{"late steps", 4000000000u, 977, 150, {-180, 300, 12, 470}, true, false},
        AnimationCase{"fast and plain forms alternating", 30, 5, 150, clipping_offsets, false, true}));

// A mesh of its own through scene_render: the test's view looks down -z
// from 512 away, as the sphere's first view does but without the spin.
class FastRenderMesh : public ::testing::TestWithParam<MeshCase> {
 protected:
  Mesh sphere{};
  void SetUp() override {
    ASSERT_EQ(build_sphere_mesh(), 1);
    scene_animate();
    sphere = scene_mesh;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) view_matrix.m[r][c] = (r == c) ? 1.0f : 0.0f;
    view_matrix.m[3][2] = -512.0f;
  }
  // The sphere's own arrays stay reachable for the leak checker.
  void TearDown() override { scene_mesh = sphere; }
};

TEST_P(FastRenderMesh, MatchesThePlainForm) {
  OwnMesh own(GetParam());
  scene_mesh = own.mesh;
  for (const int32_t offset : {0, 250, -120, 470}) {
    std::memset(frame_buffer, 9, frame_bytes);
    scene_render_plain(offset);
    const Digest plain = digest_now();
    std::memset(frame_buffer, 9, frame_bytes);
    scene_render(offset);
    ASSERT_TRUE(digest_now() == plain) << "offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, FastRenderMesh, ::testing::ValuesIn(mesh_cases));

TEST(FastRender, DrawsMostOfTheFrameForTheGrid) {
  // The grid case above is only worth its name if it draws.
  ASSERT_EQ(build_sphere_mesh(), 1);
  scene_animate();
  const Mesh sphere = scene_mesh;
  OwnMesh own(mesh_cases[5]);
  scene_mesh = own.mesh;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) view_matrix.m[r][c] = (r == c) ? 1.0f : 0.0f;
  view_matrix.m[3][2] = -512.0f;
  scene_render(0);
  int drawn = 0;
  for (int32_t i = 0; i < frame_bytes; ++i) drawn += std::isinf(depth_buffer[i]) ? 0 : 1;
  scene_mesh = sphere;
  EXPECT_GT(drawn, 10000);
}

TEST(FastRender, DepthsWrittenByTheCallerAreResetOnceMarked) {
  // The second drawing resets only what the first drew, unless told that
  // the caller wrote depths of its own.
  ASSERT_EQ(build_sphere_mesh(), 1);
  step_counter = 30;
  scene_animate();
  std::memset(frame_buffer, 0, frame_bytes);
  scene_render(0);
  depth_buffer[0] = 1.0f;
  depth_buffer[frame_bytes - 1] = -5.0f;
  depth_buffer[200 * frame_width + 600] = 0.0f;
  depth_buffer_mark_dirty();
  scene_render(300);
  const Digest fast = digest_now();
  scene_render_plain(300);
  EXPECT_TRUE(digest_now() == fast);
  EXPECT_EQ(depth_buffer[0], -std::numeric_limits<float>::infinity());
}

}  // namespace
