// One step of the 3D scene's animation.
//
// scene_animate turns the sphere by one spin_matrix increment (object_matrix
// accumulates it), carries the fixed light and eye directions into model
// space (scene_mesh.light_dir, scene_mesh.eye_dir), rebuilds view_matrix =
// object_matrix x camera_matrix, and rescales the ring vertices from
// rest_positions by a wave pattern driven by step_counter (the poles keep
// their rest positions). Call it after a successful build_sphere_mesh; while
// scene_mesh_ready is 0 it does nothing. scene_view_ready becomes 1 at its
// first effective call: only then does view_matrix hold a view.
#pragma once

#include <cstdint>

#include "scene/mesh.h"

extern const Vector3 world_light_dir;  // (0, 0, 1): light from the viewer's side
extern const Vector3 world_eye_dir;    // (0, 0, 1): toward the viewer
extern int32_t scene_view_ready;

// The two time terms of the deformation for a step count: phase (pi / 6000
// radians per step) and amplitude (0.5 sin of pi / 60 radians per step).
float scene_phase(uint32_t step);
float scene_amplitude(uint32_t step);

void scene_animate();
