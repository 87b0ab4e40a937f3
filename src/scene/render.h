// Normals, lighting and projection: one drawing of the sphere.
//
// compute_normals rewrites a mesh's face normals (unit (C - B) x (A - B) for
// corners A, B, C; zero for a degenerate triangle) and vertex normals (the
// plain mean of the face normals of the triangles that use the vertex, not
// renormalised; zero for a vertex that no triangle uses). A triangle with a
// corner number outside 0..vertex_count - 1 gets a zero normal and counts for
// no vertex.
//
// scene_render(x_offset) recomputes the normals of scene_mesh, resets
// depth_buffer, drops the triangles that face away from eye_dir, projects the
// corners of the others through view_matrix, shades each corner by its vertex
// normal against light_dir and hands the triangle to draw_triangle. The
// sphere's centre lands on column 160 + x_offset, row 120. frame_buffer is not
// cleared first. Before the first effective scene_animate (scene_view_ready
// 0) it draws nothing and touches nothing.
//
// compute_normals_plain finds each vertex's triangles by testing all of them
// for every vertex, and scene_render_plain projects every corner of every
// visible triangle, resets the whole depth buffer and draws with
// draw_triangle_plain. compute_normals and scene_render give the same bits
// with less work: the normals in one pass over the triangles, each vertex
// projected once per drawing, the depth reset limited to what was drawn since
// the last reset (depth_buffer_clear_drawn; raster.h says when that holds).
// The mesh's positions, face_normals and vertex_normals must not overlap.
// Where a sum of two NaNs enters a vertex normal, which of the two it keeps
// is the compiler's choice in either form; the frame and the depths are the
// same in every bit regardless.
//
// scene_project_corner is one corner's share of scene_render: the model-space
// point through view_matrix, projected, and shaded by its normal against
// scene_mesh.light_dir.
#pragma once

#include <cstdint>

#include "scene/mesh.h"
#include "scene/raster.h"

void compute_normals_plain(Mesh& mesh);
void compute_normals(Mesh& mesh);
ScreenVertex scene_project_corner(const Vector3& p, const Vector3& normal, int32_t x_offset);
void scene_render_plain(int32_t x_offset);
void scene_render(int32_t x_offset);
