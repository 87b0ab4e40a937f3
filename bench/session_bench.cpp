// What a seek costs in a ten-minute song (236 master steps, every one a
// pattern of the built-in song's bass): BM_SessionSeekTenMinuteSong seeks to
// a step spread over the song and renders one 5600-byte block from there,
// once the session has passed through the song (so its checkpoints are
// taken); BM_SessionTenMinutesFromTheTop renders the whole song from its top,
// which is what a seek without checkpoints would cost at its worst. Their
// ratio is the gain of the checkpoints.
//
// BM_SessionsOnThreads/threads:N: N sessions, each on a thread of its own,
// each rendering a minute of the built-in song; with UseRealTime, its
// frames per second for N against N = 1 is how rendering scales with cores
// (nothing the sessions change is shared, so only the machine limits it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "session/session.h"
#include "song/song_read.h"

namespace {

// The session measured.
Session* const bench_session = session_create();

constexpr int32_t song_steps = 236;  // 236 x 16 rows x 7000 frames: 599.4 s

SongFile long_song;
int16_t block[session_block_frames * 2];

void make_song_once() {
  static bool made = false;
  if (made) return;
  SongText text;
  // One pattern of notes on rows 0, 3, 7, 12 and 14, then a master track that
  // sets the voice and the mix up and starts the pattern on every step.
  text.pattern_offsets.push_back(0);
  const uint8_t note[4] = {0x3B, 0xD0, 0x82, 0x42};  // 65.40639 Hz
  for (uint8_t row : {0, 3, 7, 12, 14}) {
    text.track_data.insert(text.track_data.end(), {row, 0x00, note[0], note[1], note[2], note[3]});
  }
  text.track_data.push_back(0xFF);
  text.master_offset = static_cast<int32_t>(text.track_data.size());
  const uint8_t setup[][6] = {{0, 0x01, 0xCD, 0xCC, 0x4C, 0x3E},   // amp-peak 0.2
                              {0, 0x07, 0xCD, 0xCC, 0xCC, 0x3E},   // amp-sustain 0.4
                              {0, 0x30, 0x9A, 0x99, 0x19, 0x3F},   // dry 0.6
                              {0, 0x31, 0xCD, 0xCC, 0xCC, 0x3E}};  // wet 0.4
  for (const auto& event : setup) text.track_data.insert(text.track_data.end(), event, event + 6);
  text.track_data.insert(text.track_data.end(), {0, 0x02, 1});
  for (int32_t step = 0; step < song_steps; ++step) {
    text.track_data.insert(text.track_data.end(), {static_cast<uint8_t>(step), 0xF0, 0});
  }
  text.track_data.push_back(0xFF);
  if (!song_text_to_file(text, &long_song, "ten minutes")) std::abort();
  made = true;
}

void BM_SessionSeekTenMinuteSong(benchmark::State& state) {
  make_song_once();
  session_start(bench_session, SessionSettings{}, &long_song);
  session_seek(bench_session, song_steps - 1, 15);  // through the whole song once: every checkpoint
  int32_t step = 0;
  for (auto _ : state) {
    step = (step + 97) % song_steps;
    session_seek(bench_session, step, 7);
    session_render(bench_session, block, session_block_frames);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_SessionSeekTenMinuteSong)->Unit(benchmark::kMillisecond);

void BM_SessionTenMinutesFromTheTop(benchmark::State& state) {
  make_song_once();
  for (auto _ : state) {
    session_start(bench_session, SessionSettings{}, &long_song);
    for (int64_t frames = 0; frames < int64_t{song_steps} * 16 * session_row_frames; frames += session_block_frames) {
      session_render(bench_session, block, session_block_frames);
    }
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_SessionTenMinutesFromTheTop)->Unit(benchmark::kMillisecond);

void BM_SessionsOnThreads(benchmark::State& state) {
  const std::unique_ptr<Session, void (*)(Session*)> session(session_create(), session_destroy);
  std::vector<int16_t> out(session_block_frames * 2);
  constexpr int64_t minute = int64_t{60} * sample_rate;
  for (auto _ : state) {
    session_start(session.get(), SessionSettings{}, nullptr);
    for (int64_t frames = 0; frames < minute; frames += session_block_frames) {
      session_render(session.get(), out.data(), session_block_frames);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * minute);
}
BENCHMARK(BM_SessionsOnThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(2)->Threads(4);

}  // namespace
