/*
 * Lays out a sphere as vertex and index arrays and prepares the matrices that place and turn it.
 * build_sphere_mesh drives everything: it clears the ready flag, composes the spin, allocates,
 * fills the arrays and raises the flag last. Vertex positions and triangle corners are written by
 * separate helpers that share one numbering: pole 0, fifteen rings of sixteen, pole 241. The
 * rotation builders share two global matrices, so their results must be multiplied in before the
 * next build overwrites them.
 */
#include "scene/mesh.h"

#include <cmath>
#include <cstring>

#include "platform/heap.h"

#ifdef __MMX__
#include <mmintrin.h>
#endif

Mesh scene_mesh;
Vector3* rest_positions;
int32_t scene_mesh_ready;

Matrix4 spin_matrix;
Matrix4 rotation_scratch;
Matrix4 object_matrix;
Matrix4 camera_matrix;
// Not set by the build. scene_project_corner reads it, and scene_render returns early until
// scene_view_ready is nonzero.
Matrix4 view_matrix;

namespace {

// Ring and segment angle steps (pi / 16 and pi / 8) and their limits.
constexpr double ring_step = 0.19634954084936207;
constexpr double segment_step = 0.39269908169872414;
constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

void set_identity(Matrix4& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] = (r == c) ? 1.0f : 0.0f;
  }
}

// The sine and cosine of an angle, each rounded to float.
void sin_cos(float angle, float& s, float& c) {
  s = static_cast<float>(std::sin(static_cast<double>(angle)));
  c = static_cast<float>(std::cos(static_cast<double>(angle)));
}

// Vertex 1 + 16 * (k - 1) + j is segment j of ring k, so the rings end at 240 and the lower pole
// takes 241. fill_indices relies on this numbering; change both together.
void fill_positions(Vector3* out) {
  float ring_angles[sphere_ring_count];
  float segment_angles[sphere_segment_count];
  sphere_angles(ring_angles, segment_angles);
  out[0] = {0.0f, sphere_radius, 0.0f};
  uint32_t v = 1;
  for (const float theta : ring_angles) {
    const float cos_theta = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float sin_theta = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float y = static_cast<float>(cos_theta * 100.0);
    const float radius = static_cast<float>(sin_theta * 100.0);
    for (const float phi : segment_angles) {
      const double p = phi;
      out[v].x = static_cast<float>(std::cos(p) * radius);
      out[v].y = y;
      out[v].z = static_cast<float>(std::sin(p) * radius);
      ++v;
    }
  }
  out[241] = {0.0f, -sphere_radius, 0.0f};
}

// Writes 16 + 14 * 32 + 16 = 480 triangles, 1440 numbers in all. The corner order makes
// face_normal in the renderer point outward; reversing it would make the facing test keep the far
// side instead of the near one.
void fill_indices(int32_t* out) {
  int32_t* p = out;
  auto put = [&p](int32_t a, int32_t b, int32_t c) {
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p += 3;
  };
  for (int32_t j = 0; j < 16; ++j) {  // top cap
    // Segment 15 wraps to 0, which closes the ring without a duplicate seam vertex.
    const int32_t jn = (j + 1) % 16;
    put(0, 1 + jn, 1 + j);
  }
  for (int32_t b = 0; b < 14; ++b) {  // bands between ring b + 1 and ring b + 2
    // First vertices of the upper and lower ring: 1 and 17 for b = 0, 209 and 225 for b = 13. Each
    // quad is split along the diagonal from u + j to l + jn.
    const int32_t u = 1 + 16 * b;
    const int32_t l = 17 + 16 * b;
    for (int32_t j = 0; j < 16; ++j) {
      const int32_t jn = (j + 1) % 16;
      put(u + j, l + jn, l + j);
      put(u + j, u + jn, l + jn);
    }
  }
  for (int32_t j = 0; j < 16; ++j) {  // bottom cap
    const int32_t jn = (j + 1) % 16;
    put(225 + j, 225 + jn, 241);
  }
}

}  // namespace

void sphere_angles(float* ring_angles, float* segment_angles) {
  // Both angles accumulate in float; the limits are compared in double. The
  // counts bound the arrays; the limits end the walks at those same counts.
  int32_t k = 0;
  for (float theta = static_cast<float>(ring_step); theta <= pi && k < sphere_ring_count;
       theta = static_cast<float>(theta + ring_step)) {
    ring_angles[k++] = theta;
  }
  int32_t j = 0;
  // The strict limit matters: an angle of two pi would repeat segment 0.
  for (float phi = 0.0f; phi < two_pi && j < sphere_segment_count;
       phi = static_cast<float>(phi + segment_step)) {
    segment_angles[j++] = phi;
  }
}

void build_rotation_x(float angle) {
  float s, c;
  sin_cos(angle, s, c);
  set_identity(spin_matrix);
  spin_matrix.m[1][1] = c;
  spin_matrix.m[1][2] = s;
  spin_matrix.m[2][1] = -s;
  spin_matrix.m[2][2] = c;
}

// Overwrites rotation_scratch, as build_rotation_z does, so only one of the two results exists at
// a time.
void build_rotation_y(float angle) {
  float s, c;
  sin_cos(angle, s, c);
  set_identity(rotation_scratch);
  rotation_scratch.m[0][0] = c;
  rotation_scratch.m[0][2] = -s;
  rotation_scratch.m[2][0] = s;
  rotation_scratch.m[2][2] = c;
}

void build_rotation_z(float angle) {
  float s, c;
  sin_cos(angle, s, c);
  set_identity(rotation_scratch);
  rotation_scratch.m[0][0] = c;
  rotation_scratch.m[0][1] = s;
  rotation_scratch.m[1][0] = -s;
  rotation_scratch.m[1][1] = c;
}

// Points are row vectors, so source takes effect after the transform already in dest. Each cell is
// summed in double and rounded to float once.
void matrix_multiply(Matrix4& dest, const Matrix4& source) {
  // Through a temporary, so dest and source may be the same matrix.
  Matrix4 t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += static_cast<double>(dest.m[r][k]) * static_cast<double>(source.m[k][c]);
      }
      t.m[r][c] = static_cast<float>(sum);
    }
  }
  dest = t;
}

int32_t build_sphere_mesh() {
#ifdef __MMX__
  // MMX registers share the x87 register file, and x87 arithmetic can go wrong until this marks it
  // empty.
  _mm_empty();  // the MMX kernels ran just before
#endif
  scene_mesh_ready = 0;

  // Angles are in radians. The result is X times Y times Z, so a point turns about x first and z
  // last.
  build_rotation_x(0.00031415926f);
  build_rotation_y(0.00015707963f);
  matrix_multiply(spin_matrix, rotation_scratch);
  build_rotation_z(0.00005235988f);
  matrix_multiply(spin_matrix, rotation_scratch);

  // The renderer draws a face only if its normal has a positive dot product with eye_dir, here a
  // positive z.
  scene_mesh.eye_dir = {0.0f, 0.0f, 1.0f};
  scene_mesh.light_dir = {0.0f, 0.0f, 1.0f};
  scene_mesh.vertex_count = sphere_vertex_count;
  scene_mesh.triangle_count = sphere_triangle_count;

  // All five requests are made before any is tested; blocks that were obtained
  // stay with the mesh even when another request failed.
  scene_mesh.positions = static_cast<Vector3*>(heap_alloc(sphere_vertex_count * sizeof(Vector3)));
  scene_mesh.indices = static_cast<int32_t*>(heap_alloc(3 * sphere_triangle_count * sizeof(int32_t)));
  scene_mesh.vertex_normals = static_cast<Vector3*>(heap_alloc(sphere_vertex_count * sizeof(Vector3)));
  scene_mesh.face_normals = static_cast<Vector3*>(heap_alloc(sphere_triangle_count * sizeof(Vector3)));
  rest_positions = static_cast<Vector3*>(heap_alloc(sphere_vertex_count * sizeof(Vector3)));
  if (scene_mesh.positions == nullptr || scene_mesh.indices == nullptr ||
      scene_mesh.vertex_normals == nullptr || scene_mesh.face_normals == nullptr ||
      rest_positions == nullptr) {
    return 0;
  }

  set_identity(object_matrix);
  set_identity(camera_matrix);
  // Translation along z: a point at z = 100 moves to -412.
  camera_matrix.m[3][2] = -512.0f;

  fill_positions(scene_mesh.positions);
  fill_indices(scene_mesh.indices);
  std::memcpy(rest_positions, scene_mesh.positions, sphere_vertex_count * sizeof(Vector3));

  // Set only once all arrays are filled, because scene_render reads them whenever this and
  // scene_view_ready are nonzero.
  scene_mesh_ready = 1;
  return 1;
}
