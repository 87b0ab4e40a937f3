// The music's cost: rendering the built-in song's first 60 s in blocks of 5600
// bytes (1890 calls of render_audio_block), beside the floor every block pays,
// clearing the renderer's 400000-byte scratch buffer once per block, in the
// same run. Both report `x_real_time`: seconds of music per second of work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"

namespace {

constexpr int32_t block_bytes = 5600;
constexpr int32_t music_seconds = 60;
constexpr int32_t blocks = music_seconds * 44100 * 4 / block_bytes;  // 1890

int16_t block[block_bytes / 2];
float scratch_copy[scratch_floats];

// vrok.pcm goes into a folder of its own, removed when the program ends.
void enter_scratch_folder() {
  static std::string folder;
  if (!folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "mb-song-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  folder = pattern;
  std::filesystem::current_path(folder);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

// Back to the program-start state, then synth_setup, as the song's first
// block expects.
void start_song() {
  for (float*& table : wavetables) {
    std::free(table);
    table = nullptr;
  }
  for (float*& samples : drum_samples) {
    std::free(samples);
    samples = nullptr;
  }
  if (capture_file != nullptr) std::fclose(capture_file);
  capture_file = nullptr;
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] != nullptr) std::memset(reverb.comb_line[k], 0, comb_line_length * sizeof(float));
    reverb.comb_position[k] = 0;
    reverb.comb_memory[k] = 0.0f;
  }
  dry_level = 0.0f;
  wet_level = 0.0f;
  sequencer_reset();
  synth_setup();
}

void BM_RenderSong60s(benchmark::State& state) {
  enter_scratch_folder();
  // The setters' trace lines would mix with the report: drop them.
  synth_trace_set_sink(nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    start_song();
    state.ResumeTiming();
    for (int32_t b = 0; b < blocks; ++b) render_audio_block(block, block_bytes);
    benchmark::DoNotOptimize(block);
  }
  state.counters["x_real_time"] =
      benchmark::Counter(music_seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * int64_t{blocks} * block_bytes);
}
BENCHMARK(BM_RenderSong60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearScratch1890Times(benchmark::State& state) {
  for (auto _ : state) {
    for (int32_t b = 0; b < blocks; ++b) {
      std::memset(scratch_copy, 0, sizeof scratch_copy);
      benchmark::ClobberMemory();
    }
  }
  state.counters["x_real_time"] =
      benchmark::Counter(music_seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClearScratch1890Times)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
