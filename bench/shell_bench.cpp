// The cost of showing one frame: display_present (lock, 360 row copies into
// the back buffer, unlock, flip; scripted backend) beside one memcpy of the
// same 230400 bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/frame.h"
#include "platform/scripted.h"
#include "shell/display.h"

namespace {

int32_t window_stand_in;

void BM_memcpy_frame(benchmark::State& state) {
  static uint8_t target[640 * 480];
  for (auto _ : state) {
    uint8_t* destination = target + 60 * 640;
    benchmark::DoNotOptimize(destination);
    std::memcpy(destination, frame_buffer, frame_bytes);
    benchmark::DoNotOptimize(destination);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame_bytes);
}
BENCHMARK(BM_memcpy_frame);

void BM_display_present(benchmark::State& state) {
  static bool opened = display_open(reinterpret_cast<Window*>(&window_stand_in)) != 0;
  if (!opened) {
    state.SkipWithError("display_open failed");
    return;
  }
  for (auto _ : state) {
    display_present(frame_buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame_bytes);
}
BENCHMARK(BM_display_present);

}  // namespace
