// Speed of the image effects, each beside a memcpy of the same number of
// bytes in the same run, so the figures can be read as ratios on a shared,
// noisy machine:
//   prepare_assets       vs memcpy of the 832000 bytes of the three images
//   rng_fill_bytes       the noise field's random bytes, vs memcpy of 458880
//   blur_in_place        over the noise field, vs memcpy of its 459520 bytes
//   smear_overlay        as the title lays the logo, vs memcpy of 62720 bytes;
//                        BM_SmearWindow/b lays it with blur b, whose cost
//                        should not grow with the window
//   title_sequence       one drawn frame, vs memcpy of the 230400-byte frame
// The other forms of the blur and the overlay run too, for the gain of each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/kernels.h"
#include "effects/kernels_forms.h"
#include "effects/rng_fill.h"
#include "effects/rng_fill_forms.h"
#include "effects/smear.h"
#include "effects/smear_forms.h"
#include "effects/title.h"

namespace {

constexpr int32_t prepared_bytes = noise_bytes + logo_bytes + picture_bytes;
constexpr int32_t noise_run = image_pitch * 718;
constexpr int32_t logo_band = image_pitch * 98;
constexpr int32_t noise_fill_bytes = image_pitch * 717;

void prepare_once() {
  static bool prepared = false;
  if (!prepared) prepare_assets();
  prepared = true;
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> source(bytes, 0x5A);
  std::vector<uint8_t> dest(bytes);
  for (auto _ : state) {
    std::memcpy(dest.data(), source.data(), bytes);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Each call also builds the sphere mesh again; its arrays are never freed, a
// few kilobytes per iteration.
void BM_PrepareAssets(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(prepare_assets());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * prepared_bytes);
}

// The noise field's random bytes, vs memcpy of its 458880 bytes.
template <void (*fill)(uint8_t*, int32_t)>
void BM_RngFill(benchmark::State& state) {
  static std::vector<uint8_t> bytes(noise_fill_bytes);
  for (auto _ : state) {
    fill(bytes.data(), noise_fill_bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * noise_fill_bytes);
}

template <void (*blur)(uint8_t*, int32_t)>
void BM_BlurNoiseField(benchmark::State& state) {
  prepare_once();
  for (auto _ : state) {
    blur(noise_field + image_pitch, noise_run);
    benchmark::ClobberMemory();
  }
  mmx_empty();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * noise_run);
}

template <void (*smear)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint32_t,
                        int32_t)>
void BM_SmearLogo(benchmark::State& state) {
  prepare_once();
  std::memcpy(frame_buffer, noise_field + image_pitch, frame_bytes);
  for (auto _ : state) {
    smear(frame_buffer, logo_image + image_pitch, 0, 127, image_pitch, 98, 0, 0);
    benchmark::ClobberMemory();
  }
  mmx_empty();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * logo_band);
}

template <void (*smear)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint32_t,
                        int32_t)>
void BM_SmearWindowForm(benchmark::State& state) {
  prepare_once();
  const uint32_t blur = static_cast<uint32_t>(state.range(0));
  std::memcpy(frame_buffer, noise_field + image_pitch, frame_bytes);
  for (auto _ : state) {
    smear(frame_buffer, logo_image + image_pitch, 0, 127, image_pitch, 98, blur, 0);
    benchmark::ClobberMemory();
  }
  mmx_empty();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * logo_band);
}

void BM_SmearWindow(benchmark::State& state) { BM_SmearWindowForm<smear_overlay>(state); }

void BM_TitleSequence(benchmark::State& state) {
  prepare_once();
  uint32_t k = 0;
  for (auto _ : state) {
    step_counter = title_first_step + k;
    k = (k + 1) % 120;
    title_sequence(frame_buffer, noise_field);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame_bytes);
}

}  // namespace

BENCHMARK(BM_PrepareAssets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(prepared_bytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RngFill<rng_fill_bytes>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RngFill<rng_fill_bytes_plain>)->Unit(benchmark::kMicrosecond);
#ifdef __SSE2__
BENCHMARK(BM_RngFill<rng_fill_bytes_sse2>)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Memcpy)->Arg(noise_fill_bytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurNoiseField<blur_in_place>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurNoiseField<blur_in_place_plain>)->Unit(benchmark::kMicrosecond);
#ifdef __MMX__
BENCHMARK(BM_BlurNoiseField<blur_in_place_mmx>)->Unit(benchmark::kMicrosecond);
#endif
#ifdef __SSE2__
BENCHMARK(BM_BlurNoiseField<blur_in_place_sse2>)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Memcpy)->Arg(noise_run)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmearLogo<smear_overlay>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmearLogo<smear_overlay_plain>)->Unit(benchmark::kMicrosecond);
#ifdef __MMX__
BENCHMARK(BM_SmearLogo<smear_overlay_mmx>)->Unit(benchmark::kMicrosecond);
#endif
#ifdef __SSE2__
BENCHMARK(BM_SmearLogo<smear_overlay_sse2>)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_SmearWindow)
    ->Arg(1)
    ->Arg(2)
    ->Arg(17)
    ->Arg(128)
    ->Arg(255)
    ->Unit(benchmark::kMicrosecond);
#ifdef __SSE2__
BENCHMARK(BM_SmearWindowForm<smear_overlay_sse2>)->Arg(1)->Arg(255)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Memcpy)->Arg(logo_band)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleSequence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(frame_bytes)->Unit(benchmark::kMicrosecond);
