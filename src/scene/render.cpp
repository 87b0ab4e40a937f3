#include "scene/render.h"

#include <cmath>

#include "base/numeric.h"
#include "scene/animate.h"
#include "scene/raster.h"

namespace {

bool corners_valid(const Mesh& mesh, const int32_t* corner) {
  for (int i = 0; i < 3; ++i) {
    if (corner[i] < 0 || static_cast<uint32_t>(corner[i]) >= mesh.vertex_count) return false;
  }
  return true;
}

Vector3 face_normal(const Vector3& a, const Vector3& b, const Vector3& c) {
  const Vector3 e1 = {c.x - b.x, c.y - b.y, c.z - b.z};
  const Vector3 e2 = {a.x - b.x, a.y - b.y, a.z - b.z};
  Vector3 n;
  n.x = static_cast<float>(static_cast<double>(e1.y) * e2.z - static_cast<double>(e1.z) * e2.y);
  n.y = static_cast<float>(static_cast<double>(e1.z) * e2.x - static_cast<double>(e1.x) * e2.z);
  n.z = static_cast<float>(static_cast<double>(e1.x) * e2.y - static_cast<double>(e1.y) * e2.x);
  const float length = static_cast<float>(std::sqrt(static_cast<double>(n.x) * n.x +
                                                     static_cast<double>(n.y) * n.y +
                                                     static_cast<double>(n.z) * n.z));
  if (length != 0.0f) {
    const float r = static_cast<float>(1.0 / length);
    n.x = static_cast<float>(static_cast<double>(r) * n.x);
    n.y = static_cast<float>(static_cast<double>(r) * n.y);
    n.z = static_cast<float>(static_cast<double>(r) * n.z);
  }
  return n;
}

bool mesh_arrays_present(const Mesh& mesh) {
  return mesh.positions != nullptr && mesh.indices != nullptr && mesh.face_normals != nullptr &&
         mesh.vertex_normals != nullptr;
}

void compute_face_normals(Mesh& mesh) {
  for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
    const int32_t* corner = mesh.indices + 3 * t;
    if (!corners_valid(mesh, corner)) {
      mesh.face_normals[t] = {0.0f, 0.0f, 0.0f};
      continue;
    }
    mesh.face_normals[t] =
        face_normal(mesh.positions[corner[0]], mesh.positions[corner[1]], mesh.positions[corner[2]]);
  }
}

float dot(const Vector3& a, const Vector3& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                            static_cast<double>(a.z) * b.z);
}

}  // namespace

ScreenVertex scene_project_corner(const Vector3& p, const Vector3& normal, int32_t x_offset) {
  const auto& v = view_matrix.m;
  float view[3];
  for (int c = 0; c < 3; ++c) {
    view[c] = static_cast<float>(static_cast<double>(p.x) * v[0][c] + static_cast<double>(p.y) * v[1][c] +
                                 static_cast<double>(p.z) * v[2][c] + v[3][c]);
  }
  const float sx = static_cast<float>(static_cast<double>(view[0]) * 256.0 / view[2] + 160.0);
  const float sy = static_cast<float>(static_cast<double>(view[1]) * 256.0 / view[2] + 120.0);
  ScreenVertex out;
  out.x = trunc_to_int32(static_cast<double>(static_cast<float>(x_offset)) + sx);
  out.y = trunc_to_int32(sy);
  out.depth = trunc_to_int32(view[2]);
  float d = dot(normal, scene_mesh.light_dir);
  if (!(d >= 0.0f)) d = 0.0f;  // facing away, or not a number
  out.shade = low_byte(trunc_to_int32(static_cast<double>(d) * 255.0));
  return out;
}

void compute_normals_plain(Mesh& mesh) {
  if (!mesh_arrays_present(mesh)) return;
  compute_face_normals(mesh);
  // Brute force: every triangle is tested for every vertex.
  for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
    const int32_t vi = static_cast<int32_t>(v);
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    uint32_t count = 0;
    for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
      const int32_t* corner = mesh.indices + 3 * t;
      if (corner[0] != vi && corner[1] != vi && corner[2] != vi) continue;
      if (!corners_valid(mesh, corner)) continue;
      sum.x += mesh.face_normals[t].x;
      sum.y += mesh.face_normals[t].y;
      sum.z += mesh.face_normals[t].z;
      count += 1;
    }
    if (count == 0) {
      mesh.vertex_normals[v] = {0.0f, 0.0f, 0.0f};
      continue;
    }
    const double n = count;
    mesh.vertex_normals[v] = {static_cast<float>(sum.x / n), static_cast<float>(sum.y / n),
                              static_cast<float>(sum.z / n)};
  }
}

void scene_render_plain(int32_t x_offset) {
  if (scene_mesh_ready == 0 || scene_view_ready == 0) return;

  compute_normals_plain(scene_mesh);
  depth_buffer_clear();

  const Mesh& mesh = scene_mesh;
  for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
    const int32_t* corner = mesh.indices + 3 * t;
    if (!corners_valid(mesh, corner)) continue;
    const float facing = dot(mesh.face_normals[t], mesh.eye_dir);
    if (!(facing > 0.0f)) continue;  // away, edge-on, or not a number
    ScreenVertex tri[3];
    for (int i = 0; i < 3; ++i) {
      tri[i] = scene_project_corner(mesh.positions[corner[i]], mesh.vertex_normals[corner[i]], x_offset);
    }
    draw_triangle_plain(tri);
  }
}

namespace {

// The vertices whose sums one pass over the triangles gathers. A mesh with
// more vertices takes one pass per block of this many.
constexpr uint32_t normals_block = 1024;
Vector3 normal_sums[normals_block];
uint32_t normal_counts[normals_block];

// A corner's share of one pass: the face normal goes to the corner's sum when
// the corner lies in the block that starts at vertex `first`.
inline void add_to_corner(int32_t corner, uint32_t first, uint32_t count, const Vector3& n) {
  const uint32_t slot = static_cast<uint32_t>(corner) - first;
  if (slot >= count) return;
  normal_sums[slot].x += n.x;
  normal_sums[slot].y += n.y;
  normal_sums[slot].z += n.z;
  normal_counts[slot] += 1;
}

}  // namespace

// The same sums as the plain form, gathered in one pass over the triangles
// instead of one per vertex. The plain form adds, for each vertex, the face
// normals of the triangles that use it in increasing triangle order, starting
// from zero; walking the triangles once in increasing order and adding each
// face normal to its distinct valid corners makes exactly those additions in
// exactly that order for every vertex, so every sum and count comes out the
// same, and so does the mean.
void compute_normals(Mesh& mesh) {
  if (!mesh_arrays_present(mesh)) return;
  compute_face_normals(mesh);

  for (uint32_t first = 0; first < mesh.vertex_count; first += normals_block) {
    const uint32_t left = mesh.vertex_count - first;
    const uint32_t count = left < normals_block ? left : normals_block;
    for (uint32_t i = 0; i < count; ++i) {
      normal_sums[i] = {0.0f, 0.0f, 0.0f};
      normal_counts[i] = 0;
    }
    for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
      const int32_t* corner = mesh.indices + 3 * t;
      if (!corners_valid(mesh, corner)) continue;
      const Vector3 n = mesh.face_normals[t];
      // A triangle counts once for a vertex that is more than one of its corners.
      add_to_corner(corner[0], first, count, n);
      if (corner[1] != corner[0]) add_to_corner(corner[1], first, count, n);
      if (corner[2] != corner[0] && corner[2] != corner[1]) add_to_corner(corner[2], first, count, n);
    }
    for (uint32_t i = 0; i < count; ++i) {
      Vector3& out = mesh.vertex_normals[first + i];
      if (normal_counts[i] == 0) {
        out = {0.0f, 0.0f, 0.0f};
        continue;
      }
      const Vector3& sum = normal_sums[i];
      const double n = normal_counts[i];
      out = {static_cast<float>(sum.x / n), static_cast<float>(sum.y / n), static_cast<float>(sum.z / n)};
    }
  }
}

namespace {

// Each corner of the vertices below this number is projected once per
// drawing and kept; a corner of a higher vertex is projected at every use.
constexpr uint32_t corner_cache_size = 1024;
ScreenVertex corner_cache[corner_cache_size];
uint8_t corner_cached[corner_cache_size];

}  // namespace

// The plain drawing with three shortcuts that leave every pixel and depth as
// they were: the one-pass normals, the depth reset of only the part that was
// drawn (depth_buffer_clear_drawn), and a vertex projected once however many
// visible triangles share it (the projection depends only on the vertex, the
// view, the light and the offset, none of which change while drawing).
void scene_render(int32_t x_offset) {
  if (scene_mesh_ready == 0 || scene_view_ready == 0) return;

  compute_normals(scene_mesh);
  depth_buffer_clear_drawn();

  const Mesh& mesh = scene_mesh;
  const uint32_t cached = mesh.vertex_count < corner_cache_size ? mesh.vertex_count : corner_cache_size;
  for (uint32_t v = 0; v < cached; ++v) corner_cached[v] = 0;
  for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
    const int32_t* corner = mesh.indices + 3 * t;
    if (!corners_valid(mesh, corner)) continue;
    const float facing = dot(mesh.face_normals[t], mesh.eye_dir);
    if (!(facing > 0.0f)) continue;  // away, edge-on, or not a number
    ScreenVertex tri[3];
    for (int i = 0; i < 3; ++i) {
      const uint32_t v = static_cast<uint32_t>(corner[i]);
      if (v >= cached) {
        tri[i] = scene_project_corner(mesh.positions[v], mesh.vertex_normals[v], x_offset);
        continue;
      }
      if (corner_cached[v] == 0) {
        corner_cache[v] = scene_project_corner(mesh.positions[v], mesh.vertex_normals[v], x_offset);
        corner_cached[v] = 1;
      }
      tri[i] = corner_cache[v];
    }
    draw_triangle(tri);
  }
}
