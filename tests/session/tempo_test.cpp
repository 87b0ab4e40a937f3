// Songs with a tempo: their rows last the tempo's whole frames wherever the
// boundaries fall in the session's blocks (several in one block when rows
// are short), seeks and loops land on those rows, a replace takes the new
// song's rows from its take-over, and a tempo whose rows are 7000 frames
// sounds as the song without one.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "session/session.h"
#include "session_support.h"
#include "song/song_read.h"
#include "song/song_text.h"

namespace {

// The second song of the docs, with a tempo line put before it (0: none).
std::unique_ptr<SongFile> second_at(float tempo) {
  auto song = std::make_unique<SongFile>();
  EXPECT_TRUE(song_read_file(song.get(), MB_SOURCE_DIR "/docs/songs/second.txt")) << song_file_error;
  SongText text = song_file_to_text(*song);
  text.tempo = tempo;
  EXPECT_TRUE(song_text_to_file(text, song.get(), "second")) << song_file_error;
  return song;
}

// The row boundaries a session runs, seen through its position after every
// piece it hands out: the frame each row began, by its place in the pass.
std::vector<int64_t> row_starts(Session* session, int64_t frames, int32_t piece) {
  std::vector<int64_t> starts;
  std::vector<int16_t> out(2 * static_cast<size_t>(piece));
  for (int64_t done = 0; done < frames; done += piece) {
    session_render(session, out.data(), piece);
    const SessionPosition p = session_position(session);
    if (p.pass_row < 0) continue;
    if (static_cast<int64_t>(starts.size()) <= p.pass_row) starts.resize(static_cast<size_t>(p.pass_row) + 1, -1);
    starts[static_cast<size_t>(p.pass_row)] = p.row_frame;
  }
  return starts;
}

TEST(Tempo, RowsLastTheTempoWholeFramesInBlocksOfAnySize) {
  struct Case {
    float tempo;
    int32_t row_frames;
  } tempi[] = {{120.0f, 5513}, {30.0f, 22050}, {300.0f, 2205}, {97.3f, 6799}};
  for (const Case& c : tempi) {
    const auto song = second_at(c.tempo);
    EXPECT_EQ(song_file_row_frames(song.get()), c.row_frames);
    for (int32_t block_bytes : {5600, 700, 27996}) {
      SCOPED_TRACE(std::to_string(c.tempo) + " bpm, blocks of " + std::to_string(block_bytes) + " bytes");
      SessionSettings settings;
      settings.block_bytes = block_bytes;
      session_start(the_session, settings, song.get());
      // A piece shorter than any row, so that every row is seen.
      const std::vector<int64_t> starts = row_starts(the_session, 40 * int64_t{c.row_frames}, 1000);
      ASSERT_GE(starts.size(), 30u);
      for (size_t r = 0; r + 1 < starts.size(); ++r) {
        ASSERT_EQ(starts[r], static_cast<int64_t>(r) * c.row_frames) << "row " << r;
      }
    }
  }
}

TEST(Tempo, ATempoOfSevenThousandFrameRowsSoundsAsTheSongWithout) {
  EXPECT_EQ(song_tempo_row_frames(94.5), 7000);
  const auto with = second_at(94.5f);
  const auto without = second_at(0.0f);
  EXPECT_EQ(std::string(with->bytes.begin(), with->bytes.begin() + 4), "MBST");
  EXPECT_EQ(std::string(without->bytes.begin(), without->bytes.begin() + 4), "MBSG");
  const int64_t frames = 60 * 7000;
  SessionSettings settings;
  Samples a(2 * frames), b(2 * frames);
  session_start(the_session, settings, with.get());
  session_render(the_session, a.data(), static_cast<int32_t>(frames));
  session_start(the_session, settings, without.get());
  session_render(the_session, b.data(), static_cast<int32_t>(frames));
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, plain_render(without.get(), false, frames));
}

TEST(Tempo, SeeksAndLoopsLandOnTheTempoRows) {
  const auto song = second_at(120.0f);
  const int64_t row = 5513;
  const int64_t pass = song_pass_rows(song.get(), 4096);
  SessionSettings settings;
  settings.looping = 1;
  // The render from the top, over a pass and a half, looping.
  const int64_t frames = (pass + pass / 2) * row;
  Samples top(2 * frames);
  session_start(the_session, settings, song.get());
  session_render(the_session, top.data(), static_cast<int32_t>(frames));
  // The loop starts the song again exactly one pass in.
  session_start(the_session, settings, song.get());
  const std::vector<int64_t> starts = row_starts(the_session, frames, 1000);
  ASSERT_GT(static_cast<int64_t>(starts.size()), 3);
  EXPECT_EQ(starts[0], pass * row);  // the second pass's first row, the last seen as row 0
  // A seek to a step and row plays on from that row's frame of the render
  // from the top, before and past the checkpoints.
  for (const auto& [step, r] : std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {5, 0}, {9, 7}}) {
    const int64_t at = (int64_t{step} * 16 + r) * row;
    if (at + 20000 > frames) continue;
    session_start(the_session, settings, song.get());
    Samples ahead(2 * 3000);
    session_render(the_session, ahead.data(), 3000);
    session_seek(the_session, step, r);
    Samples after(2 * 20000);
    session_render(the_session, after.data(), 20000);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), top.begin() + 2 * at)) << step << ":" << r;
  }
}

TEST(Tempo, AReplaceTakesTheNewSongsRowsFromItsTakeOver) {
  const auto slow = second_at(0.0f);
  const auto fast = second_at(150.0f);  // rows of 4410 frames
  SessionSettings settings;
  session_start(the_session, settings, slow.get());
  Samples out(2 * 10000);
  session_render(the_session, out.data(), 10000);  // into row 1, which began at 7000
  session_replace(the_session, fast.get());
  // The take-over is row 2, at 14000; from there rows of 4410 frames.
  const std::vector<int64_t> starts = row_starts(the_session, 20 * 4410, 500);
  ASSERT_GT(starts.size(), 8u);
  for (size_t r = 2; r + 1 < starts.size(); ++r) {
    EXPECT_EQ(starts[r], 14000 + static_cast<int64_t>(r - 2) * 4410) << "row " << r;
  }
}

TEST(Tempo, TheClippingRenderRunsOnePassAtTheTempo) {
  const auto song = second_at(200.0f);
  const int64_t pass = song_pass_rows(song.get(), 4096);
  const SessionClipping clipping = session_measure_clipping(song.get(), 1000);
  EXPECT_GE(clipping.frames, pass * song_file_row_frames(song.get()) + 1000);
  EXPECT_LT(clipping.frames, pass * song_file_row_frames(song.get()) + 1000 + session_block_frames);
}

}  // namespace
