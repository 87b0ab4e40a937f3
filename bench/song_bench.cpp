// The music's cost: rendering the built-in song's first 60 s in blocks of 5600
// bytes (1890 calls of render_audio_block) with its capture file, in the
// fastest form the build holds (BM_RenderSong60s) and in the plain forms
// (BM_RenderSong60sPlainForms); the same without the capture file, which
// leaves the rendering alone; and the floor the plain form pays every block,
// clearing the renderer's 400000-byte scratch buffer. All report
// `x_real_time`: seconds of music per second of work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "synth/form.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"
#include "synth/synth.h"

namespace {

// The synthesizer this program drives.
Synth the_synth{};

}  // namespace

namespace {

constexpr int32_t block_bytes = 5600;
constexpr int32_t music_seconds = 60;
constexpr int32_t blocks = music_seconds * 44100 * 4 / block_bytes;  // 1890

int16_t block[block_bytes / 2];
float scratch_copy[scratch_floats];

// Sets the synthesizer up once, with vrok.pcm in a folder of its own that is
// removed when the program ends. The setters' trace lines would mix with the
// report: they are dropped.
void set_up_once() {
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
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  synth_setup(&the_synth);
}

void render_song(benchmark::State& state, SynthForm form, bool capture) {
  set_up_once();
  const SynthForm fastest = synth_form;
  FILE* const file = the_synth.raw_dump_file;
  synth_form = form;
  if (!capture) the_synth.raw_dump_file = nullptr;
  for (auto _ : state) {
    // Every iteration plays the song from its top into an empty vrok.pcm.
    state.PauseTiming();
    synth_restart(&the_synth);
    state.ResumeTiming();
    for (int32_t b = 0; b < blocks; ++b) render_audio_block(&the_synth, block, block_bytes);
    benchmark::DoNotOptimize(block);
  }
  the_synth.raw_dump_file = file;
  synth_form = fastest;
  state.counters["x_real_time"] =
      benchmark::Counter(music_seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * int64_t{blocks} * block_bytes);
}

void BM_RenderSong60s(benchmark::State& state) { render_song(state, synth_form, true); }
BENCHMARK(BM_RenderSong60s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSong60sPlainForms(benchmark::State& state) { render_song(state, synth_form_plain, true); }
BENCHMARK(BM_RenderSong60sPlainForms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSong60sNoCapture(benchmark::State& state) { render_song(state, synth_form, false); }
BENCHMARK(BM_RenderSong60sNoCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSong60sPlainFormsNoCapture(benchmark::State& state) {
  render_song(state, synth_form_plain, false);
}
BENCHMARK(BM_RenderSong60sPlainFormsNoCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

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
