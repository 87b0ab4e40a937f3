// synth_process over one 1400-frame segment with the voice sounding through
// the filter and a drum playing, in the fastest form the build holds and in
// the plain form, and the parts of the plain chain one by one (oscillator,
// filter, sampler, reverb, clipping) over the same segment, beside a plain
// copy of the same number of floats. All report frames per second and the
// multiple of real time (44100 frames per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/form.h"
#include "synth/oscillator.h"
#include "synth/process.h"
#include "synth/process_forms.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/trace.h"
#include "synth/synth.h"

namespace {

// The synthesizer this program drives.
Synth the_synth{};

}  // namespace

namespace {

constexpr int segment_frames = 1400;
constexpr int segment_floats = 2 * segment_frames;

float bench_tables[3][wavetable_length];
float bench_drum[7000];

void bench_setup_synth() {
  for (int i = 0; i < wavetable_length; ++i) {
    bench_tables[0][i] = static_cast<float>(std::sin(two_pi * i / 16384) * 32767);
    bench_tables[1][i] = static_cast<float>((2.0 * i / 16383 - 1) * 32767);
    bench_tables[2][i] = i < 8192 ? 32767.0f : -32768.0f;
  }
  for (int t = 0; t < 3; ++t) wavetables[t] = bench_tables[t];
  for (int i = 0; i < 7000; ++i) bench_drum[i] = static_cast<float>(std::sin(i * 0.05) * 20000.0);
  drum_samples[0] = bench_drum;
  the_synth.sampler.length[0] = 7000;
  for (int s = 0; s < sampler_slots; ++s) the_synth.sampler.position[s] = -1;
  the_synth.voice_osc.envelope = &the_synth.amp_envelope;
  the_synth.voice_filter.envelope = &the_synth.filter_envelope;
  reverb_init(&the_synth);
  the_synth.dry_level = 0.6f;
  the_synth.wet_level = 0.4f;
  the_synth.amp_envelope.peak_level = 0.2f;
  the_synth.amp_envelope.sustain_level = 0.4f;
  the_synth.amp_envelope.decay_time = 0.5f / 16;
  the_synth.amp_envelope.release_time = 0.3f / 16;
  the_synth.filter_envelope.peak_level = 7000.0f;
  the_synth.filter_envelope.sustain_level = 0.1f;
  the_synth.filter_envelope.decay_time = 0.5f / 16;
  the_synth.filter_envelope.release_time = 0.3f / 16;
  const float cutoff = 160.0f;
  const float resonance = 7.0f;
  const float hz = 65.40639f;
  // The setters' trace lines would mix with the report: they are dropped.
  synth_trace_set_sink(&the_synth, nullptr, nullptr);
  osc_set_table(&the_synth, &the_synth.voice_osc, 1);
  filter_set_cutoff(&the_synth, &the_synth.voice_filter, &cutoff);
  filter_set_resonance(&the_synth, &the_synth.voice_filter, &resonance);
  osc_set_frequency(&the_synth, &the_synth.voice_osc, &hz);
}

void set_rate_counters(benchmark::State& state) {
  const double frames = static_cast<double>(state.iterations()) * segment_frames;
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(frames / sample_rate, benchmark::Counter::kIsRate);
}

// Runs `part` over a zeroed segment per iteration; the drum is re-triggered
// so that it plays in every segment.
template <typename Part>
void run_segments(benchmark::State& state, Part part) {
  bench_setup_synth();
  std::vector<StereoFrame> buffer(segment_frames);
  for (auto _ : state) {
    // The block renderer hands synth_process a zeroed buffer.
    std::memset(buffer.data(), 0, sizeof(StereoFrame) * segment_frames);
    if (the_synth.sampler.position[0] == -1 || the_synth.sampler.position[0] > 5000) sampler_trigger(&the_synth.sampler, 0);
    part(buffer.data(), segment_floats);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  if (the_synth.amp_envelope.finished != 0 || the_synth.voice_osc.table == nullptr) state.SkipWithError("voice was not sounding");
  set_rate_counters(state);
}

void BM_SynthProcessSegment(benchmark::State& state) { run_segments(state, [](StereoFrame* b, int32_t c) { synth_process(&the_synth, b, c); }); }
BENCHMARK(BM_SynthProcessSegment);

void BM_SynthProcessSegmentPlain(benchmark::State& state) { run_segments(state, [](StereoFrame* b, int32_t c) { synth_process_plain(&the_synth, b, c, the_synth.amp_envelope.finished == 0); }); }
BENCHMARK(BM_SynthProcessSegmentPlain);

void BM_OscRenderSegment(benchmark::State& state) {
  run_segments(state, [](StereoFrame* b, int32_t c) { osc_render(&the_synth.voice_osc, b, c); });
}
BENCHMARK(BM_OscRenderSegment);

void BM_FilterProcessSegment(benchmark::State& state) {
  run_segments(state, [](StereoFrame* b, int32_t c) { filter_process(&the_synth.voice_filter, b, c); });
}
BENCHMARK(BM_FilterProcessSegment);

void BM_SamplerRenderSegment(benchmark::State& state) {
  run_segments(state, [](StereoFrame* b, int32_t c) { sampler_render(&the_synth.sampler, b, c); });
}
BENCHMARK(BM_SamplerRenderSegment);

void BM_ReverbProcessSegment(benchmark::State& state) { run_segments(state, [](StereoFrame* b, int32_t c) { reverb_process(&the_synth, b, c); }); }
BENCHMARK(BM_ReverbProcessSegment);

void BM_ClipSegment(benchmark::State& state) {
  run_segments(state, [](StereoFrame* b, int32_t c) { clip_to_16bit(&b[0].left, c); });
}
BENCHMARK(BM_ClipSegment);

void BM_CopySameFloats(benchmark::State& state) {
  std::vector<float> source(segment_floats, 1.0f);
  std::vector<float> target(segment_floats);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), sizeof(float) * segment_floats);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  set_rate_counters(state);
}
BENCHMARK(BM_CopySameFloats);

}  // namespace
