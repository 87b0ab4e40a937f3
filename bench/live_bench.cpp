// What live play costs against the session's own rendering of one second
// (44100 frames) of sound: BM_SessionSecond renders it in the session's
// blocks; BM_LiveSecondRowEvents plays a note on every row boundary (the
// events on block starts, as an exported song brings them) in host blocks of
// 64 frames; BM_LiveSecondEventEvery64Frames moves the cutoff every 64
// frames, each event inside a rendered block, so that it puts the snapshot
// back and renders the block again up to its frame.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

#include "session/live.h"
#include "session/session.h"

namespace {

// The session and the instrument measured.
Session* const bench_session = session_create();
Live bench_live{};

constexpr int32_t second = 44100;
constexpr int32_t host_block = 64;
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

void live_second(benchmark::State& state, int32_t every, uint8_t status) {
  live_start(&bench_live);
  set_voice_up();
  uint8_t event[6];
  float value = 100.0f;
  int64_t frame = 0;
  for (auto _ : state) {
    for (int32_t at = 0; at < second;) {
      if (frame % every == 0) {
        value = value > 2000.0f ? 100.0f : value * 1.05f;
        put_float_event(event, status, value);
        live_event(&bench_live, event);
      }
      // Up to the end of the host block or the next event, whichever is first.
      int64_t n = host_block - frame % host_block;
      if (every - frame % every < n) n = every - frame % every;
      if (n > second - at) n = second - at;
      live_render(&bench_live, out + 2 * at, static_cast<int32_t>(n));
      at += static_cast<int32_t>(n);
      frame += n;
    }
    benchmark::DoNotOptimize(out);
  }
}

void BM_LiveSecondRowEvents(benchmark::State& state) { live_second(state, 7000, 0x00); }
void BM_LiveSecondEventEvery64Frames(benchmark::State& state) { live_second(state, host_block, 0x09); }

}  // namespace

BENCHMARK(BM_SessionSecond);
BENCHMARK(BM_LiveSecondRowEvents);
BENCHMARK(BM_LiveSecondEventEvery64Frames);
