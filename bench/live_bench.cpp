// What live play costs against the session's own rendering of one second
// (44100 frames) of sound, and what events cost it. BM_SessionSecond renders
// the second in the session's blocks; BM_LiveSecondRowEvents plays a note on
// every row boundary (the events on block starts, as an exported song brings
// them) in host blocks of 64 frames. BM_LiveSecondEvents/every/host moves
// the cutoff every `every` frames (0: never), a controller sweep as a host's
// automation sends it, rendered in host blocks of `host` frames cut at each
// event, as the plugin renders them; its counter vs_no_events is its time
// over that of the same second with no events at the same host block,
// measured beside it.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>

#include "session/live.h"
#include "session/session.h"

namespace {

// The session and the instrument measured.
Session* const bench_session = session_create();
Live bench_live{};

constexpr int32_t second = 44100;
int16_t out[2 * second];

void put_float_event(uint8_t* event, uint8_t status, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  event[0] = 0;
  event[1] = status;
  for (int32_t i = 0; i < 4; ++i) event[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void set_voice_up() {
  uint8_t event[6];
  const uint8_t table[3] = {0, 0x02, 1};
  live_event(&bench_live, table);
  const struct {
    uint8_t status;
    float value;
  } voice[] = {{0x09, 400.0f}, {0x0A, 3.0f}, {0x01, 0.2f}, {0x06, 0.3f}, {0x07, 0.5f}, {0x30, 0.6f}, {0x31, 0.4f}};
  for (const auto& v : voice) {
    put_float_event(event, v.status, v.value);
    live_event(&bench_live, event);
  }
}

void BM_SessionSecond(benchmark::State& state) {
  session_start(bench_session, SessionSettings{}, nullptr);
  for (auto _ : state) {
    session_render(bench_session, out, second);
    benchmark::DoNotOptimize(out);
  }
}

// Where a run of seconds stands: the frames left to the next event and to
// the end of the host block, and the swept value.
struct Sweep {
  int32_t to_event = 0;
  int32_t to_block_end = 0;
  float value = 100.0f;
};

// One second played with an event of `status` every `every` frames (0: none)
// in host blocks of `host` frames.
void live_second(Sweep* sweep, int32_t every, int32_t host, uint8_t status) {
  uint8_t event[6];
  for (int32_t at = 0; at < second;) {
    if (every != 0 && sweep->to_event == 0) {
      sweep->value = sweep->value > 2000.0f ? 100.0f : sweep->value * 1.05f;
      put_float_event(event, status, sweep->value);
      live_event(&bench_live, event);
      sweep->to_event = every;
    }
    if (sweep->to_block_end == 0) sweep->to_block_end = host;
    // Up to the end of the host block or the next event, whichever is first.
    int32_t n = sweep->to_block_end;
    if (every != 0 && sweep->to_event < n) n = sweep->to_event;
    if (n > second - at) n = second - at;
    live_render(&bench_live, out + 2 * at, n);
    at += n;
    sweep->to_event -= n;
    sweep->to_block_end -= n;
  }
  benchmark::DoNotOptimize(out);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of a few seconds with no events at host blocks of `host`.
double no_event_second(int32_t host) {
  Sweep sweep;
  double best = 0.0;
  for (int32_t i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    live_second(&sweep, 0, host, 0x09);
    const double took = seconds_since(start);
    if (i == 0 || took < best) best = took;
  }
  return best;
}

void BM_LiveSecondRowEvents(benchmark::State& state) {
  live_start(&bench_live);
  set_voice_up();
  Sweep sweep;
  for (auto _ : state) live_second(&sweep, 7000, 64, 0x00);
}

void BM_LiveSecondEvents(benchmark::State& state) {
  const auto every = static_cast<int32_t>(state.range(0));
  const auto host = static_cast<int32_t>(state.range(1));
  live_start(&bench_live);
  set_voice_up();
  const double quiet = no_event_second(host);
  Sweep sweep;
  int64_t seconds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    live_second(&sweep, every, host, 0x09);
    seconds += 1;
  }
  const double took = seconds_since(start);
  if (seconds > 0 && quiet > 0.0) state.counters["vs_no_events"] = took / static_cast<double>(seconds) / quiet;
}

}  // namespace

BENCHMARK(BM_SessionSecond);
BENCHMARK(BM_LiveSecondRowEvents);
BENCHMARK(BM_LiveSecondEvents)
    ->ArgNames({"every", "host"})
    ->ArgsProduct({{0, 1, 4, 16, 64, 1400}, {64, 256, 1024}})
    ->Unit(benchmark::kMicrosecond);
