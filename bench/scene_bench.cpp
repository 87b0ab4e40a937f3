// One frame of the 3D scene (scene_animate and scene_render), its parts, and
// beside them the reset of the depth buffer alone: the floor every frame pays,
// since scene_render writes all 640 x 360 depths. Compare the times of one
// run: frame / reset is the scene's cost in depth-buffer resets.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/frame.h"
#include "scene/animate.h"
#include "scene/mesh.h"
#include "scene/raster.h"
#include "scene/render.h"

namespace {

bool scene_set_up() {
  static const bool ready = [] {
    if (build_sphere_mesh() != 1) return false;
    step_counter = 30;
    scene_animate();
    return true;
  }();
  return ready;
}

void BM_SceneFrame(benchmark::State& state) {
  if (!scene_set_up()) {
    state.SkipWithError("build_sphere_mesh failed");
    return;
  }
  std::memset(frame_buffer, 0, frame_bytes);
  uint32_t step = 0;
  for (auto _ : state) {
    step_counter = step++;
    scene_animate();
    scene_render(0);
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneFrame);

void BM_DepthBufferReset(benchmark::State& state) {
  for (auto _ : state) {
    depth_buffer_clear();
    benchmark::DoNotOptimize(depth_buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof depth_buffer));
}
BENCHMARK(BM_DepthBufferReset);

void BM_SceneAnimate(benchmark::State& state) {
  if (!scene_set_up()) {
    state.SkipWithError("build_sphere_mesh failed");
    return;
  }
  uint32_t step = 0;
  for (auto _ : state) {
    step_counter = step++;
    scene_animate();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SceneAnimate);

void BM_ComputeNormals(benchmark::State& state) {
  if (!scene_set_up()) {
    state.SkipWithError("build_sphere_mesh failed");
    return;
  }
  for (auto _ : state) {
    compute_normals(scene_mesh);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeNormals);

}  // namespace
