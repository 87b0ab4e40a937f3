// What `song check` spends on its clipping and runaway measurement: one pass
// of the built-in song and 2 s more (424200 frames), measured with
// session_measure_clipping in the form the processor runs
// (BM_MeasureClipping) and in the plain form (BM_MeasureClippingPlain). The
// counter vs_render is the measurement's time over that of the block
// renderer alone rendering the same frames in the same blocks, timed beside
// it in the same run: what the measurement adds to the rendering it needs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "session/session.h"
#include "song/song_timing.h"
#include "synth/form.h"
#include "synth/sequencer.h"
#include "synth/setup.h"

namespace {

constexpr int64_t tail_frames = 2 * sample_rate;

// The seconds the block renderer takes over `frames` frames of the built-in
// song from its top, in the measurement's blocks.
double render_seconds(int64_t frames) {
  Synth synth{};
  synth_setup_without_raw_dump(&synth);
  synth_trace_set_sink(&synth, nullptr, nullptr);
  int16_t block[session_block_frames * 2];
  const auto start = std::chrono::steady_clock::now();
  for (int64_t done = 0; done < frames; done += session_block_frames) {
    render_audio_block(&synth, block, session_block_bytes);
  }
  benchmark::DoNotOptimize(block[0]);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  synth_release(&synth);
  return took;
}

void run_measurement(benchmark::State& state, SynthForm form) {
  const SynthForm before = synth_form;
  synth_form = form;
  int64_t frames = 0;
  double measured = 0.0;
  double rendered = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SessionFilterRunaway runaway;
    const SessionClipping clipping = session_measure_clipping(nullptr, tail_frames, session_block_bytes, &runaway);
    measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(clipping.clipped_samples);
    frames = clipping.frames;
    state.PauseTiming();
    rendered += render_seconds(frames);
    state.ResumeTiming();
  }
  synth_form = before;
  state.counters["vs_render"] = rendered > 0.0 ? measured / rendered : 0.0;
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_MeasureClipping(benchmark::State& state) {
  run_measurement(state, MB_SYNTH_HAS_SSE2 ? synth_form_sse2 : synth_form_plain);
}
BENCHMARK(BM_MeasureClipping)->Unit(benchmark::kMillisecond);

void BM_MeasureClippingPlain(benchmark::State& state) { run_measurement(state, synth_form_plain); }
BENCHMARK(BM_MeasureClippingPlain)->Unit(benchmark::kMillisecond);

}  // namespace
