// The music session against the block renderer itself: untouched it renders
// what a caller of render_audio_block renders; a seek renders what a render
// from the top renders from there; replace, loop and pause are held against
// their definitions built from plain renders.
#include "session/session.h"
#include "session/transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "session_support.h"
#include "synth/form.h"

namespace {

// Lengths in these tests count frames, while a Samples holds two values per frame, left and right;
// so three rows take 2 * 3 * row_frames values, and offsets into Samples are doubled.
constexpr int64_t row_frames = session_row_frames;

std::unique_ptr<SongFile> new_song() { return std::make_unique<SongFile>(); }

// MB_SOURCE_DIR comes from the build, so the song is found whatever the working directory. The
// check is an EXPECT because ASSERT needs a function returning void; on a failed read the test
// goes on with whatever the read left in the song.
std::unique_ptr<SongFile> second_song() {
  auto song = new_song();
  const std::string path = std::string(MB_SOURCE_DIR) + "/docs/songs/second.txt";
  EXPECT_TRUE(song_read_file(song.get(), path.c_str())) << song_file_error;
  return song;
}

// Frames from the session in pieces of the given sizes, over and over.
Samples session_frames(int64_t frames, const std::vector<int32_t>& pieces = {1400}) {
  Samples out(static_cast<size_t>(2 * frames));
  int64_t done = 0;
  for (size_t i = 0; done < frames; ++i) {
    // The sizes are taken in turn and the last one is cut to fit: 3000 frames in {2646, 1, 777,
    // 7000} are asked for as 2646, 1 and 353. The list must not be empty, and its sizes must be
    // above zero for the loop to get on.
    int64_t n = pieces[i % pieces.size()];
    if (n > frames - done) n = frames - done;
    session_render(the_session, out.data() + 2 * done, static_cast<int32_t>(n));
    done += n;
  }
  return out;
}

// Takes frames [from, from + frames): cut(all, 3, 2) copies values 6 to 9. The range must lie
// inside `all`, which is why the seek tests limit their lengths with std::min first.
Samples cut(const Samples& all, int64_t from, int64_t frames) {
  return Samples(all.begin() + 2 * from, all.begin() + 2 * (from + frames));
}

// Sets only how the song ends and the block size; a test that wants a seek in pieces sets
// seek_in_pieces on the result.
SessionSettings settings_for(bool looping, int32_t block_bytes = session_block_bytes) {
  SessionSettings settings;
  settings.looping = looping ? 1 : 0;
  settings.block_bytes = block_bytes;
  return settings;
}

// One way of playing. The same looping and block_bytes go to plain_render and to the session,
// because both decide where boundaries and restarts fall in the samples.
struct Played {
  const char* name;
  bool looping;
  int32_t block_bytes;
};

// Sixty rows go past the 48 of the built-in song, so its looping cases include a restart and its
// other cases the time after the end.
TEST(Session, UntouchedRendersWhatTheBlockRendererRenders) {
  const auto second = second_song();
  // At four bytes a frame these blocks are 1400, 128, 7000 and 1 frames long.
  const Played cases[] = {{"once", false, 5600}, {"looping", true, 5600}, {"512-byte blocks", false, 512},
                          {"28000-byte blocks", false, 28000}, {"4-byte blocks", true, 4}};
  const int64_t frames = 60 * row_frames;
  // The casts give both elements one type, without which the braced list has no type for the loop
  // to deduce.
  for (const SongFile* song : {static_cast<const SongFile*>(nullptr), static_cast<const SongFile*>(second.get())}) {
    for (const Played& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (song == nullptr ? ", built-in song" : ", second song"));
      const Samples expected = plain_render(song, c.looping, frames, c.block_bytes);
      // The pieces asked for mostly don't line up with the blocks, so the session has to keep the
      // unread part of a block for the next call.
      session_start(the_session, settings_for(c.looping, c.block_bytes), song);
      EXPECT_EQ(session_frames(frames, {2646, 1, 777, 7000}), expected);
    }
  }
}

// synth_form is a global that picks the code doing the rendering. Each form gets its own
// session_start, so both renders begin at the song's top. Without SSE2 the second render is the
// plain form again, and the form set last stays in force for the tests that follow in the process.
TEST(Session, BothFormsOfTheSynthesizerGiveTheSameSession) {
  const auto second = second_song();
  const int64_t frames = 40 * row_frames;
  synth_form = synth_form_plain;
  session_start(the_session, settings_for(true), second.get());
  const Samples plain = session_frames(frames);
  synth_form = MB_SYNTH_HAS_SSE2 ? synth_form_sse2 : synth_form_plain;
  session_start(the_session, settings_for(true), second.get());
  EXPECT_EQ(session_frames(frames), plain);
}

TEST(Session, SeekRendersWhatARenderFromTheTopRendersFromThere) {
  const auto second = second_song();
  struct Seek {
    int32_t step;
    int32_t row;
    int64_t extra;  // frames past the row's start
  };
  // The seeks run one after another in the same session, so each starts from where the one before
  // stopped playing; the order mixes jumps on and back.
  const Seek seeks[] = {{2, 0, 0}, {0, 5, 0}, {1, 3, 999}, {0, 0, 0}, {5, 15, 0}, {9, 0, 0}, {1, 0, 1}};
  for (const Played& c : {Played{"looping", true, 5600}, Played{"once", false, 5600},
                          Played{"512-byte blocks", false, 512}}) {
    SCOPED_TRACE(c.name);
    const int64_t total = 12 * 16 * row_frames;
    // One render from the top serves all seeks of a case; each is compared with its own cut of it.
    const Samples top = plain_render(second.get(), c.looping, total, c.block_bytes);
    session_start(the_session, settings_for(c.looping, c.block_bytes), second.get());
    // Leaves the session inside a row, 17 frames in, so the first seek doesn't start from a
    // boundary.
    session_frames(3 * row_frames + 17);
    for (const Seek& s : seeks) {
      SCOPED_TRACE(std::to_string(s.step) + "." + std::to_string(s.row) + "+" + std::to_string(s.extra));
      // For {1, 3, 999} this is 19 rows and 999 frames from the top.
      const int64_t from = (s.step * 16 + s.row) * row_frames + s.extra;
      // session_seek can name only the start of a row; a place inside a row goes by its frame.
      if (s.extra == 0) {
        session_seek(the_session, s.step, s.row);
      } else {
        session_seek_frame(the_session, from);
      }
      const int64_t frames = std::min<int64_t>(20 * row_frames, total - from);
      EXPECT_EQ(session_frames(frames, {1000, 3}), cut(top, from, frames));
    }
  }
}

TEST(Session, SeekInALongSongUsesItsCheckpointsAndStaysExact) {
  // The constant seed gives the same song on each run, but uniform_int_distribution may map the
  // numbers differently in another standard library, so expectations must not depend on one
  // particular song.
  std::mt19937 random(7);
  auto song = new_song();
  // Steps are written as single bytes and 0xFF ends the track, so 200 steps, with 199 as the
  // highest byte, still fit.
  ASSERT_TRUE(random_song(random, 200, song.get()));
  const int64_t total = 200 * 16 * row_frames;
  const Samples top = plain_render(song.get(), false, total);
  session_start(the_session, settings_for(false), song.get());
  // Far on, back, the last step, two neighbours in falling order, the top, and on again, each from
  // where the last comparison stopped.
  for (int32_t step : {150, 3, 199, 64, 63, 0, 120}) {
    SCOPED_TRACE(step);
    session_seek(the_session, step, 0);
    const int64_t from = step * 16 * row_frames;
    // Step 199 starts at row 3184 of 3200, so there the two steps asked for shrink to the 16 rows
    // left.
    const int64_t frames = std::min<int64_t>(2 * 16 * row_frames, total - from);
    EXPECT_EQ(session_frames(frames), cut(top, from, frames));
  }
}

// A seek in pieces (the studio's worklet) against the same seek at once: the
// same frames and position after it, at most the blocks asked for per
// advance; a later seek drops an unfinished one, a render finishes it.
TEST(Session, SeekInPiecesEndsWhereTheSeekAtOnceEnds) {
  std::mt19937 random(5);
  auto song = new_song();
  ASSERT_TRUE(random_song(random, 40, song.get()));
  // A second session, because both must stand at the same place at the same time; the test owns it
  // and destroys it at the end.
  Session* const at_once = session_create();
  ASSERT_NE(at_once, nullptr);
  struct Case {
    const char* name;
    int32_t step;
    int32_t row;
    int32_t dropped_step;  // a seek started and dropped before it, -1 none
    bool render_finishes;  // a render instead of the last advances
  };
  const Case cases[] = {{"far, from the top", 37, 5, -1, false}, {"near a checkpoint", 9, 0, -1, false},
                        {"back", 2, 15, -1, false}, {"after a dropped seek", 30, 3, 13, false},
                        {"finished by a render", 21, 7, -1, true}};
  SessionSettings pieces = settings_for(true);
  pieces.seek_in_pieces = 1;
  session_start(the_session, pieces, song.get());
  session_start(at_once, settings_for(true), song.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t scratch[2 * 1000];
    // Both sessions play the same 1000 frames first, so that the two seeks start from equal
    // states.
    session_render(the_session, scratch, 1000);
    session_render(at_once, scratch, 1000);
    // Seven blocks must not be enough to reach the dropped step, or the count would come back
    // smaller; the seek is therefore still open when the next one replaces it.
    if (c.dropped_step >= 0) {
      session_seek(the_session, c.dropped_step, 0);
      EXPECT_EQ(session_seek_advance(the_session, 7), 7);
    }
    session_seek(the_session, c.step, c.row);
    session_seek(at_once, c.step, c.row);
    // In pieces, session_seek only begins the work and the session reports seeking until the
    // advances are done; at once, it is finished on return.
    EXPECT_EQ(session_seeking(the_session), 1);
    EXPECT_EQ(session_seeking(at_once), 0);
    int32_t advances = 0;
    // The case finished by a render leaves after two advances, at most six blocks, with the rest
    // of the seek still to do. In the others the loop ends because each advance renders at least
    // one block.
    while (session_seeking(the_session) && !(c.render_finishes && advances == 2)) {
      const int64_t rendered = session_seek_advance(the_session, 3);
      EXPECT_GE(rendered, 1);
      EXPECT_LE(rendered, 3);
      advances += 1;
    }
    // Positions are compared only where the advances have completed the seek; then a further
    // advance has nothing to render and returns 0.
    if (!c.render_finishes) {
      EXPECT_EQ(session_seek_advance(the_session, 3), 0);
      const SessionPosition a = session_position(the_session);
      const SessionPosition b = session_position(at_once);
      EXPECT_EQ(std::make_tuple(a.step, a.row, a.frames, a.row_frame, a.pass_row),
                std::make_tuple(b.step, b.row, b.frames, b.row_frame, b.pass_row));
    }
    Samples got(2 * 3 * row_frames);
    Samples want(got.size());
    // For the case left open above, this render must first complete the seek and then give the
    // same frames as the other session.
    session_render(the_session, got.data(), 3 * row_frames);
    session_render(at_once, want.data(), 3 * row_frames);
    EXPECT_EQ(got, want);
    // Shows that the seek really was spread over several advances; one that ended in the first
    // would prove nothing about the pieces.
    EXPECT_GT(advances, 1);
  }
  session_destroy(at_once);
}

// Replacing the song by itself at any boundary changes nothing.
TEST(Session, ReplacingASongByItselfChangesNoSample) {
  std::mt19937 random(11);
  std::vector<std::unique_ptr<SongFile>> songs;
  // A null entry stands for the built-in song, as its get() is passed on as null.
  songs.push_back(nullptr);
  songs.push_back(second_song());
  for (int i = 0; i < 3; ++i) {
    songs.push_back(new_song());
    ASSERT_TRUE(random_song(random, 2, songs.back().get()));
  }
  // The random songs have two steps, 32 rows, so 36 rows reach four into the second pass; the
  // built-in song's 48 rows are passed by the same four with 52.
  for (const auto& song : songs) {
    // Past the end of one pass, so that a replace after the song's restart is among them.
    const int64_t rows = song == songs[0] || song == songs[1] ? 52 : 36;
    const Samples expected = plain_render(song.get(), true, rows * row_frames);
    for (int64_t at = 0; at < rows; ++at) {
      SCOPED_TRACE("row " + std::to_string(at));
      session_start(the_session, settings_for(true), song.get());
      // Stops 333 frames into row `at`, so the replace is asked for between boundaries and has to
      // wait for the next one.
      Samples got = session_frames(at * row_frames + 333);
      session_replace(the_session, song.get());
      // got counts values, so half its size is the frames already played; the two parts together
      // make exactly `rows` rows.
      const Samples rest = session_frames(rows * row_frames - static_cast<int64_t>(got.size() / 2));
      got.insert(got.end(), rest.begin(), rest.end());
      // ASSERT ends the test at the first row that differs instead of reporting the same
      // difference for each later one.
      ASSERT_EQ(got, expected);
    }
  }
}

TEST(Session, ReplaceTakesOverAtTheNextBoundaryWhereTheNewSongWouldBe) {
  std::mt19937 random(5);
  auto first = second_song();
  auto longer = new_song();
  auto shorter = new_song();
  ASSERT_TRUE(random_song(random, 8, longer.get()));
  ASSERT_TRUE(random_song(random, 1, shorter.get()));
  struct Case {
    const char* name;
    const SongFile* next;
    bool looping;
  } cases[] = {{"a longer song", longer.get(), true},
               {"a shorter song, looping: from its top", shorter.get(), true},
               {"a shorter song, once: it holds", shorter.get(), false},
               {"the built-in song", nullptr, false}};
  const int64_t called_at = 21 * row_frames + 100;  // the replace comes at row 22
  const int64_t frames = 60 * row_frames;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts boundaries over the whole render. rows_done can't serve for this, since it goes back
    // to 0 at a restart and would reach 22 again in a later pass.
    int64_t boundary = 0;
    const Samples expected = plain_render(first.get(), c.looping, frames, 5600, [&](int64_t rows_done) {
      // The first boundary is number 0, so number 22 opens row 22. plain_render calls the hook
      // before it looks for the song's end: walking 22 rows into the 16-row song runs past its
      // end, and the looping case then restarts it at its top in the same block, while the other
      // case holds.
      if (boundary++ == 22) walk_song_to(c.next, rows_done);
    });
    session_start(the_session, settings_for(c.looping), first.get());
    Samples got = session_frames(called_at);
    session_replace(the_session, c.next);
    const Samples rest = session_frames(frames - called_at);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
  }
  // Once the shorter song has held past its end, the session says so.
  session_start(the_session, settings_for(false), first.get());
  session_frames(called_at);
  // Asked for in row 21, the replace happens at row 22, and the two rows rendered next carry the
  // position past it.
  session_replace(the_session, shorter.get());
  session_frames(2 * row_frames);
  EXPECT_EQ(session_position(the_session).ended, 1);
}

// A song whose resonance makes the voice filter run away plays at full
// scale; saved with the resonance mended and put in its place (as `play
// --watch` does), it sounds again from where its settings next run, its
// top: the filter and the reverb start from rest there.
TEST(Session, ReplacingARunAwaySongByItsMendBringsTheSoundBack) {
  // Both songs differ only in the resonance. Each has two steps of 16 rows, which is what puts the
  // next top at row 32.
  auto song_with = [](const char* resonance) {
    auto song = new_song();
    const std::string text = std::string("pattern 0:\n  0 note 65.40639\n  8 note 65.40639\nmaster:\n"
                                         "  0 table saw\n  0 cutoff 160\n  0 resonance ") + resonance +
                             "\n  0 amp-peak 0.2\n  0 amp-sustain 0.4\n  0 filter-peak 7000\n"
                             "  0 filter-decay 0.5\n  0 dry 0.6\n  0 wet 0.4\n  0 start 0\n  1 start 0\n  end\n";
    EXPECT_TRUE(song_read_bytes(song.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), "s.txt"))
        << song_file_error;
    return song;
  };
  const auto away = song_with("0.5");
  const auto mended = song_with("7");
  // Counts values at either limit of int16, where a signal that is too large ends up.
  auto full_scale = [](const Samples& samples) {
    return std::count_if(samples.begin(), samples.end(), [](int16_t v) { return v == 32767 || v == -32768; });
  };
  session_start(the_session, settings_for(true), away.get());
  const Samples before = session_frames(20 * row_frames);
  // Checks first that the song really runs away: more than nine tenths of all values must be at
  // the limits.
  EXPECT_GT(full_scale(before), static_cast<int64_t>(before.size()) * 9 / 10);
  session_replace(the_session, mended.get());
  session_frames(12 * row_frames);  // to the song's top, 32 rows in
  const Samples after = session_frames(32 * row_frames);
  EXPECT_EQ(full_scale(after), 0);
}

// The expected samples come from a render whose hook walks the song back to the loop's first step
// whenever the next row would leave the loop.
TEST(Session, LoopRepeatsItsStepsAndPlaysOnWhenEnded) {
  std::mt19937 random(3);
  auto song = new_song();
  ASSERT_TRUE(random_song(random, 6, song.get()));
  const int64_t frames = 60 * row_frames;
  struct Case {
    int32_t first;
    int32_t last;
  } cases[] = {{2, 2}, {1, 3}, {4, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    const int64_t set_at = 16 * row_frames + 50;  // during step 1
    int64_t boundary = 0;
    const Samples expected = plain_render(song.get(), false, frames, 5600, [&](int64_t) {
      // Counted from 1, so boundary 17 opens row 16. The loop is set 50 frames into that row, and
      // the first boundary it can act on is the 18th.
      boundary += 1;
      // The cast makes a negative row_counter a large number, so it counts as ended too. This is
      // needed for 4..5, whose last step is also the song's last: no later step comes up there to
      // be found outside.
      const bool ended = static_cast<uint32_t>(the_reference.sequencer.row_counter) > 16;
      // Looks at the step only where row_counter is 16, between steps, so the step being played is
      // finished before a jump. For 4..5, set during step 1, the jump comes at row 32 and goes to
      // row 64.
      const bool outside = the_reference.sequencer.row_counter == 16 && (the_reference.sequencer.song_step < c.first || the_reference.sequencer.song_step > c.last);
      if (boundary > 17 && (ended || outside)) walk_song_to(song.get(), int64_t{c.first} * 16);
    });
    session_start(the_session, settings_for(false), song.get());
    Samples got = session_frames(set_at);
    session_loop(the_session, c.first, c.last);
    // The loop is reported as soon as it is set, before any jump has been made.
    EXPECT_EQ(session_position(the_session).looping_steps, 1);
    const Samples rest = session_frames(frames - set_at);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
  }
  // Off again, the song goes on from where the loop left it.
  session_start(the_session, settings_for(false), song.get());
  session_loop(the_session, 0, 0);
  session_frames(40 * row_frames);
  EXPECT_EQ(session_position(the_session).step, 0);
  // Forty rows are two rounds of step 0 and eight rows of a third. Of the next 20 rows, eight
  // finish step 0 and twelve play in step 1.
  session_loop_off(the_session);
  session_frames(20 * row_frames);
  EXPECT_EQ(session_position(the_session).step, 1);
}

// The samples before and after the pause are joined and must equal a render without one, so
// nothing may be lost or repeated, even with the pause five frames into a row.
TEST(Session, PauseGivesSilenceAndMovesNothing) {
  const Samples expected = plain_render(nullptr, true, 10 * row_frames);
  session_start(the_session, settings_for(true), nullptr);
  Samples got = session_frames(3 * row_frames + 5);
  const SessionPosition before = session_position(the_session);
  session_pause(the_session, 1);
  // 5000 frames of silence are 10000 zero values; the frame count checked next must not include
  // them.
  EXPECT_EQ(session_frames(5000, {333}), Samples(10000, 0));
  const SessionPosition held = session_position(the_session);
  EXPECT_EQ(held.frames, before.frames);
  EXPECT_EQ(held.paused, 1);
  session_pause(the_session, 0);
  const Samples rest = session_frames(7 * row_frames - 5);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, expected);
}

TEST(Session, PositionFollowsTheFramesHandedOut) {
  session_start(the_session, settings_for(false), nullptr);
  EXPECT_EQ(session_position(the_session).step, -1);
  // The position is that of the last frame handed out, not of the next: after exactly row_frames
  // frames it is still row 0, and one frame more makes it row 1. Likewise 17 rows end in row 16,
  // which is step 1, row 0.
  struct Expect {
    int64_t frames;  // handed out in all
    int32_t step;
    int32_t row;
    int32_t ended;
  } expects[] = {{1, 0, 0, 0},          {row_frames, 0, 0, 0},       {row_frames + 1, 0, 1, 0},
                 {17 * row_frames, 1, 0, 0}, {48 * row_frames, 2, 15, 0}, {49 * row_frames + 1, 3, 15, 1}};
  int64_t done = 0;
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.frames);
    // The table holds totals, so only the difference is rendered; its entries must rise.
    session_frames(e.frames - done, {100});
    done = e.frames;
    const SessionPosition p = session_position(the_session);
    EXPECT_EQ(p.frames, e.frames);
    EXPECT_EQ(p.step, e.step);
    EXPECT_EQ(p.row, e.row);
    EXPECT_EQ(p.ended, e.ended);
  }
  session_seek(the_session, 1, 4);
  session_frames(1);
  EXPECT_EQ(session_position(the_session).step, 1);
  EXPECT_EQ(session_position(the_session).row, 4);
}

// Right after a seek, before a frame of the place sought is handed out, the
// position is that place, so a step back or on counts from the step sought
// (the studio sends one as soon as its display shows the step).
TEST(Session, ASeekIsWhereThePositionIsBeforeItsFirstFrame) {
  // Starts three rows in, so the old position differs from each place sought.
  session_start(the_session, settings_for(false), nullptr);
  session_frames(3 * row_frames);
  for (const auto& [step, row] : std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {1, 4}, {0, 0}}) {
    session_seek(the_session, step, row);
    const SessionPosition p = session_position(the_session);
    EXPECT_EQ(std::make_pair(p.step, p.row), std::make_pair(step, row));
  }
  TransportCommand command{};
  command.kind = transport_seek;
  command.step = 1;
  // No frame is rendered between these commands: on from step 1 must give 2, and back from there
  // 1, each counted from the place the command before it sought.
  transport_apply(the_session, command);
  command.kind = transport_step_on;
  EXPECT_EQ(transport_apply(the_session, command).step, 2);
  command.kind = transport_step_back;
  EXPECT_EQ(transport_apply(the_session, command).step, 1);
  session_frames(1);
  EXPECT_EQ(session_position(the_session).step, 1);
}

// A tap that appends each block to the Samples given as its context; 5600 bytes add 2800 values.
void collect(const int16_t* block, int32_t bytes, void* context) {
  auto* all = static_cast<Samples*>(context);
  all->insert(all->end(), block, block + bytes / 2);
}

// Two taps are on at once and must both get the samples the caller gets, although the caller's
// 2646-frame pieces are cut differently from the blocks.
TEST(Session, TapsSeeEveryBlockAsItIsRendered) {
  const Samples expected = plain_render(nullptr, true, 8 * row_frames);
  session_start(the_session, settings_for(true), nullptr);
  Samples tapped;
  std::FILE* raw = std::tmpfile();
  ASSERT_NE(raw, nullptr);
  ASSERT_TRUE(session_add_tap(the_session, collect, &tapped));
  ASSERT_TRUE(session_add_tap(the_session, session_raw_dump_tap, raw));
  EXPECT_EQ(session_frames(8 * row_frames, {2646}), expected);
  EXPECT_EQ(tapped, expected);
  Samples dumped(expected.size());
  // Going back to the start also allows the stream to be read after it was written, which C
  // requires a repositioning or flush for.
  std::rewind(raw);
  EXPECT_EQ(std::fread(dumped.data(), 2, dumped.size(), raw), dumped.size());
  EXPECT_EQ(dumped, expected);
  // A tap is taken off by the same function and context it was added with. This has to come before
  // the file is closed and before `tapped` goes out of scope, as the session outlives both.
  session_remove_tap(the_session, collect, &tapped);
  session_remove_tap(the_session, session_raw_dump_tap, raw);
  std::fclose(raw);
  session_frames(1400);
  // The frames rendered after the removal must not have reached the tap.
  EXPECT_EQ(tapped.size(), expected.size());
}

TEST(Session, SongRowsCountsOnePassWithoutMovingTheSession) {
  const auto second = second_song();
  session_start(the_session, settings_for(true), nullptr);
  const Samples first = session_frames(5 * row_frames);
  // One pass is counted even though the session loops, and the second argument is the most rows to
  // count: 48 with room to spare, 20 when stopped there.
  EXPECT_EQ(session_song_rows(the_session, 10000), 48);
  EXPECT_EQ(session_song_rows(the_session, 20), 20);
  const Samples expected = plain_render(nullptr, true, 10 * row_frames);
  session_start(the_session, settings_for(true), nullptr);
  session_frames(5 * row_frames);
  // Counts in the middle of playing. The five rows from the first run plus the five rendered after
  // this call must equal ten rows played without a count.
  session_song_rows(the_session, 10000);
  Samples got = first;
  const Samples rest = session_frames(5 * row_frames);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, expected);
  session_start(the_session, settings_for(true), second.get());
  EXPECT_GT(session_song_rows(the_session, 10000), 0);
}

}  // namespace
