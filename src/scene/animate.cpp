/*
 * Advances the sphere by one step: its rotation accumulates in object_matrix from call to call,
 * while its deformation is computed afresh from step_counter. The light and view directions and
 * view_matrix are derived from the rotation once it has been updated.
 */
#include "scene/animate.h"

#include <cmath>

#include "base/frame.h"

const Vector3 world_light_dir = {0.0f, 0.0f, 1.0f};
const Vector3 world_eye_dir = {0.0f, 0.0f, 1.0f};
int32_t scene_view_ready;

namespace {

// M times the column (d, 1): the world direction d carried into model space
// by the inverse of the rotation M.
Vector3 to_model_space(const Matrix4& m, const Vector3& d) {
  float out[3];
  for (int r = 0; r < 3; ++r) {
    out[r] = static_cast<float>(static_cast<double>(m.m[r][0]) * d.x +
                                static_cast<double>(m.m[r][1]) * d.y +
                                static_cast<double>(m.m[r][2]) * d.z + m.m[r][3]);
  }
  return {out[0], out[1], out[2]};
}

}  // namespace

float scene_phase(uint32_t step) {
  return static_cast<float>(static_cast<double>(step) * 0.0005235987755982988);
}

// Repeats every 120 steps: 0 at step 0, 0.5 at step 30, -0.5 at step 90.
float scene_amplitude(uint32_t step) {
  const float angle = static_cast<float>(static_cast<double>(step) * 0.05235987755982988);
  return static_cast<float>(0.5 * std::sin(static_cast<double>(angle)));
}

void scene_animate() {
  if (scene_mesh_ready == 0) return;

  const float phase = scene_phase(step_counter);
  const float amplitude = scene_amplitude(step_counter);

  // This must come first, since the directions and the view below read the turned matrix.
  matrix_multiply(object_matrix, spin_matrix);

  scene_mesh.light_dir = to_model_space(object_matrix, world_light_dir);
  scene_mesh.eye_dir = to_model_space(object_matrix, world_eye_dir);

  // Multiplying a copy keeps the camera out of the rotation that the next step builds on.
  view_matrix = object_matrix;
  matrix_multiply(view_matrix, camera_matrix);
  scene_view_ready = 1;

  // The ring vertices, rescaled from their rest positions at the angles the
  // build laid them out at; the poles keep theirs.
  float ring_angles[sphere_ring_count];
  float segment_angles[sphere_segment_count];
  sphere_angles(ring_angles, segment_angles);
  Vector3* positions = scene_mesh.positions;
  // Index 0 is a pole and is skipped; the ring-then-segment loop order must match the layout of
  // rest_positions.
  uint32_t v = 1;
  for (const float theta : ring_angles) {
    const float wave = static_cast<float>(std::sin(static_cast<double>(theta) + phase));
    for (const float phi : segment_angles) {
      const double bump = std::fabs(std::sin(static_cast<double>(phi) + static_cast<double>(wave)));
      // bump lies in 0..1 and amplitude in -0.5..0.5, so scale stays within 0.5..1.5; at amplitude
      // 0 the vertex is at rest.
      const float scale = static_cast<float>(1.0 + amplitude * bump);
      // Scaling the rest position, not the current one, keeps the deformation from compounding
      // over steps.
      positions[v].x = static_cast<float>(static_cast<double>(scale) * rest_positions[v].x);
      positions[v].y = static_cast<float>(static_cast<double>(scale) * rest_positions[v].y);
      positions[v].z = static_cast<float>(static_cast<double>(scale) * rest_positions[v].z);
      ++v;
    }
  }
}
