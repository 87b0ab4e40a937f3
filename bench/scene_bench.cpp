// One frame of the 3D scene (scene_animate and scene_render), its parts, and
// beside them the reset of the whole depth buffer: the floor a frame paid
// when every drawing reset all 640 x 360 depths. Compare the times of one
// run: frame / reset is the scene's cost in depth-buffer resets. Each fast
// form has its plain form beside it (*Plain), so one run also gives the
// speed-up and the share of each part.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

template <void (*render)(int32_t)>
void scene_frames(benchmark::State& state) {
  if (!scene_set_up()) {
    state.SkipWithError("build_sphere_mesh failed");
    return;
  }
  std::memset(frame_buffer, 0, frame_bytes);
  uint32_t step = 0;
  // Untimed frames first: the frame is the first benchmark of the run, and
  // without them its first timings include the processor getting up to speed.
  for (int i = 0; i < 200; ++i) {
    step_counter = step++;
    scene_animate();
    render(0);
  }
  for (auto _ : state) {
    step_counter = step++;
    scene_animate();
    render(0);
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SceneFrame(benchmark::State& state) { scene_frames<scene_render>(state); }
BENCHMARK(BM_SceneFrame);

void BM_SceneFramePlain(benchmark::State& state) { scene_frames<scene_render_plain>(state); }
BENCHMARK(BM_SceneFramePlain);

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

template <void (*normals)(Mesh&)>
void mesh_normals(benchmark::State& state) {
  if (!scene_set_up()) {
    state.SkipWithError("build_sphere_mesh failed");
    return;
  }
  for (auto _ : state) {
    normals(scene_mesh);
    benchmark::ClobberMemory();
  }
}

void BM_ComputeNormals(benchmark::State& state) { mesh_normals<compute_normals>(state); }
BENCHMARK(BM_ComputeNormals);

void BM_ComputeNormalsPlain(benchmark::State& state) { mesh_normals<compute_normals_plain>(state); }
BENCHMARK(BM_ComputeNormalsPlain);

// The visible triangles of 64 frames of the animation, as scene_render
// hands them to the rasteriser.
const std::vector<std::vector<ScreenVertex>>& frame_triangles() {
  static const std::vector<std::vector<ScreenVertex>> frames = [] {
    std::vector<std::vector<ScreenVertex>> out;
    if (build_sphere_mesh() != 1) return out;
    for (uint32_t step = 0; step < 64; ++step) {
      step_counter = step;
      scene_animate();
      compute_normals(scene_mesh);
      std::vector<ScreenVertex> corners;
      for (uint32_t t = 0; t < scene_mesh.triangle_count; ++t) {
        const Vector3& n = scene_mesh.face_normals[t];
        const Vector3& e = scene_mesh.eye_dir;
        const float facing = static_cast<float>(static_cast<double>(n.x) * e.x + static_cast<double>(n.y) * e.y +
                                                static_cast<double>(n.z) * e.z);
        if (!(facing > 0.0f)) continue;
        for (int i = 0; i < 3; ++i) {
          const int32_t v = scene_mesh.indices[3 * t + i];
          corners.push_back(scene_project_corner(scene_mesh.positions[v], scene_mesh.vertex_normals[v], 0));
        }
      }
      out.push_back(corners);
    }
    return out;
  }();
  return frames;
}

// One frame's triangles each time, with the reset that goes with the form.
template <void (*draw)(const ScreenVertex (&)[3]), void (*reset)()>
void frame_rasterising(benchmark::State& state) {
  const auto& frames = frame_triangles();
  if (frames.empty()) {
    state.SkipWithError("build_sphere_mesh failed");
    return;
  }
  size_t k = 0;
  for (auto _ : state) {
    reset();
    const std::vector<ScreenVertex>& corners = frames[k++ % frames.size()];
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
      draw(*reinterpret_cast<const ScreenVertex(*)[3]>(&corners[i]));
    }
    benchmark::ClobberMemory();
  }
}

void BM_RasteriseFrame(benchmark::State& state) {
  frame_rasterising<draw_triangle, depth_buffer_clear_drawn>(state);
}
BENCHMARK(BM_RasteriseFrame);

void BM_RasteriseFramePlain(benchmark::State& state) {
  frame_rasterising<draw_triangle_plain, depth_buffer_clear>(state);
}
BENCHMARK(BM_RasteriseFramePlain);

}  // namespace
