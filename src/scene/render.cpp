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

void compute_normals(Mesh& mesh) {
  if (mesh.positions == nullptr || mesh.indices == nullptr || mesh.face_normals == nullptr ||
      mesh.vertex_normals == nullptr) {
    return;
  }
  for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
    const int32_t* corner = mesh.indices + 3 * t;
    if (!corners_valid(mesh, corner)) {
      mesh.face_normals[t] = {0.0f, 0.0f, 0.0f};
      continue;
    }
    mesh.face_normals[t] =
        face_normal(mesh.positions[corner[0]], mesh.positions[corner[1]], mesh.positions[corner[2]]);
  }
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

void scene_render(int32_t x_offset) {
  if (scene_mesh_ready == 0 || scene_view_ready == 0) return;

  compute_normals(scene_mesh);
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
    draw_triangle(tri);
  }
}
