// The sphere's geometry and the fixed matrices of the 3D scene.
//
// build_sphere_mesh (called once, as the last step of prepare_assets) builds a
// sphere of radius 100 with 242 vertices and 480 triangles into scene_mesh,
// copies its positions to rest_positions, composes spin_matrix and sets up
// object_matrix and camera_matrix. It returns 1, or 0 when one of the five
// heap allocations failed. scene_mesh_ready is 1 after a successful build and
// 0 otherwise; the per-frame operations do nothing while it is 0.
//
// Matrices are row-major (cell [r][c] at 4r + c); points are row vectors:
// p' = (p, 1) x M, so a translation sits in row 3.
#pragma once

#include <cstdint>

struct Vector3 {
  float x, y, z;
};

struct Matrix4 {
  float m[4][4];
};

struct Mesh {
  Vector3* positions;       // vertex_count, current positions
  Vector3* vertex_normals;  // vertex_count
  Vector3* face_normals;    // triangle_count
  Vector3 eye_dir;          // toward the viewer, in model space
  Vector3 light_dir;        // light direction, in model space
  int32_t* indices;         // 3 x triangle_count corner numbers
  uint32_t vertex_count;
  uint32_t triangle_count;
};

constexpr uint32_t sphere_vertex_count = 242;
constexpr uint32_t sphere_triangle_count = 480;
constexpr float sphere_radius = 100.0f;
constexpr int32_t sphere_ring_count = 15;     // rings between the poles
constexpr int32_t sphere_segment_count = 16;  // vertices per ring

// The ring angles (from the top) and segment angles of the sphere's vertices,
// accumulated in float as the vertices are laid out: ring k (1..15) lies at
// ring_angles[k - 1], segment j at segment_angles[j]. The animation walks the
// same angles, so its vertex numbers match the build ring by ring.
void sphere_angles(float* ring_angles, float* segment_angles);

extern Mesh scene_mesh;
extern Vector3* rest_positions;
extern int32_t scene_mesh_ready;

extern Matrix4 spin_matrix;
extern Matrix4 rotation_scratch;
extern Matrix4 object_matrix;
extern Matrix4 camera_matrix;
extern Matrix4 view_matrix;

void build_rotation_x(float angle);  // into spin_matrix
void build_rotation_y(float angle);  // into rotation_scratch
void build_rotation_z(float angle);  // into rotation_scratch
void matrix_multiply(Matrix4& dest, const Matrix4& source);  // dest = dest x source

int32_t build_sphere_mesh();
