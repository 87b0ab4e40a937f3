// Fuzzes the music session's operations (session/session.h) against renders
// from the top: any mix of render, replace, seek, loop, loop off and pause.
//
// An input is a few settings bytes and then operations:
//
//   byte 0        bit 0: the session loops at the song's end; bits 1-2 the
//                 song it starts with (the built-in one, or one of two short
//                 songs made from texts here); bits 3-5 the block size
//   2 per op      the operation (the first byte's low three bits) and its
//                 arguments (the rest of both bytes); at most max_ops
//
// Beside the fuzzed session runs a reference: a session that is told the
// same replaces, loops, loop offs and pauses at the same frames, renders the
// same frames in pieces of other sizes, and after each seek is made again
// from nothing: started with the song the fuzzed session then plays and
// rendered from the top to the frame sought, without a seek of its own. The
// row a seek lands on has begun in the sought session, not yet in the
// reference: a replace, loop or loop off given before anything more is
// rendered takes effect at that row's boundary in the reference and at the
// next one in the session, which is what the transport wants (Right while a
// step loops plays the step it went to before the loop takes it back), so
// such a command leaves the comparison off until the next seek, as a seek
// taken while a loop holds does.
// Checked after every render: both gave the same samples and stand at the
// same step and row (once a frame of the place sought is out: until then
// the sought session stands at that place); a paused session gives silence
// and hands out no frames. Seeks go to master steps 0..5, past the session's first
// checkpoint, so that the way back from a checkpoint is taken too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "session/session.h"
#include "song/song_read.h"
#include "song/song_timing.h"

namespace {

constexpr int32_t max_ops = 24;
constexpr int32_t most_frames = 6000;

const char short_song_text[] =
    "pattern 0:\n  0 drum 0\n  4 drum 2\n  8 drum 0\n  12 drum 1\n"
    "pattern 1:\n  0 note 55\n  3 note 0\n  6 note 82.40689\n  10 note 0\n"
    "master:\n  0 start 0\n  0 start 1\n  1 start 0\n  2 start 1\n  end\n";
const char other_song_text[] =
    "pattern 0:\n  0 note 110\n  2 drum 1\n  5 note 0\n  8 drum 0\n"
    "master:\n  0 start 0\n  1 start 0\n  end\n";

[[noreturn]] void fault(const char* what, int32_t op) {
  std::fprintf(stderr, "session_fuzz: %s (operation %d)\n", what, op);
  std::abort();
}

// The songs an input chooses from; null is the built-in song.
const SongFile* song_choice(int32_t which) {
  static std::unique_ptr<SongFile> songs[2];
  if (songs[0] == nullptr) {
    const char* texts[2] = {short_song_text, other_song_text};
    for (int32_t i = 0; i < 2; ++i) {
      songs[i] = std::make_unique<SongFile>();
      if (!song_read_bytes(songs[i].get(), reinterpret_cast<const uint8_t*>(texts[i]), std::strlen(texts[i]),
                           "fuzz.txt")) {
        std::fprintf(stderr, "session_fuzz: the songs do not read: %s\n", song_file_error);
        std::abort();
      }
    }
  }
  return which % 3 == 0 ? nullptr : songs[which % 3 - 1].get();
}

// Made once and started afresh for each input (a start puts a session back
// as a new one is).
struct Sessions {
  Session* fuzzed = nullptr;
  Session* reference = nullptr;
  bool comparing = true;
};

// Renders frames on the reference in pieces unlike the fuzzed session's.
void render_reference(Session* reference, int16_t* out, int32_t frames, uint32_t pieces) {
  int32_t done = 0;
  while (done < frames) {
    int32_t piece = 1 + static_cast<int32_t>(pieces % 977);
    pieces = pieces * 1103515245u + 12345u;
    if (piece > frames - done) piece = frames - done;
    session_render(reference, out + 2 * done, piece);
    done += piece;
  }
}

// The reference made again: the fuzzed session's song from the top, rendered
// (not sought) to `frame`, with its pause.
void remake_reference(Sessions* s, const SessionSettings& settings, int64_t frame, int32_t paused) {
  session_start(s->reference, settings, session_song(s->fuzzed));
  std::vector<int16_t> scratch(2 * 8192);
  while (frame > 0) {
    const int32_t piece = frame > 8192 ? 8192 : static_cast<int32_t>(frame);
    session_render(s->reference, scratch.data(), piece);
    frame -= piece;
  }
  session_pause(s->reference, paused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  SessionSettings settings;
  settings.looping = flags & 1;
  const int32_t block_choices[8] = {session_block_bytes, 700, 4, 28000, 5600 * 2, 4 * 999, 1400, 27996};
  settings.block_bytes = block_choices[(flags >> 3) & 7];
  static Sessions s;
  if (s.fuzzed == nullptr) s.fuzzed = session_create();
  if (s.reference == nullptr) s.reference = session_create();
  if (s.fuzzed == nullptr || s.reference == nullptr) std::abort();
  s.comparing = true;
  const SongFile* first = song_choice((flags >> 1) & 3);
  session_start(s.fuzzed, settings, first);
  session_start(s.reference, settings, first);

  std::vector<int16_t> got(2 * most_frames);
  std::vector<int16_t> want(2 * most_frames);
  int32_t seeks = 0;
  bool just_sought = false;  // nothing rendered since the last seek
  bool unplayed_seek = false;  // no frame handed out since the last seek
  const int32_t ops = static_cast<int32_t>((size - 1) / 2 < max_ops ? (size - 1) / 2 : max_ops);
  for (int32_t op = 0; op < ops; ++op) {
    const uint8_t a = data[1 + 2 * op];
    const uint8_t b = data[2 + 2 * op];
    const int32_t argument = (a >> 3) | (b << 5);  // 13 bits
    switch (a & 7) {
      case 0:
      case 1:
      case 2: {  // render: the most common operation
        const int32_t frames = 1 + argument % most_frames;
        just_sought = false;
        const SessionPosition before = session_position(s.fuzzed);
        session_render(s.fuzzed, got.data(), frames);
        const SessionPosition after = session_position(s.fuzzed);
        if (before.paused) {
          for (int32_t i = 0; i < 2 * frames; ++i) {
            if (got[i] != 0) fault("a paused session gave sound", op);
          }
          if (after.frames != before.frames) fault("a paused session handed out frames", op);
        } else if (after.frames != before.frames + frames) {
          fault("a render handed out another number of frames", op);
        }
        if (after.frames != before.frames) unplayed_seek = false;
        if (!s.comparing) break;
        render_reference(s.reference, want.data(), frames, static_cast<uint32_t>(argument) * 2654435761u);
        if (std::memcmp(got.data(), want.data(), sizeof(int16_t) * 2 * frames) != 0) {
          fault("the session's sound is not the reference's", op);
        }
        // Until a frame of the place sought is handed out (a paused render
        // hands out none) the session stands at that place, which the
        // reference, rendered up to it, has not reached.
        const SessionPosition r = session_position(s.reference);
        if (!unplayed_seek && (r.step != after.step || r.row != after.row || r.ended != after.ended)) {
          fault("the session's step and row are not the reference's", op);
        }
        break;
      }
      case 3: {  // seek
        if (seeks == 3) break;  // a remade reference renders from the top: a few per input
        seeks += 1;
        const int32_t step = argument % 6;
        const int32_t row = (argument / 6) % rows_per_pattern;
        const SessionPosition before = session_position(s.fuzzed);
        session_seek(s.fuzzed, step, row);
        const SessionPosition after = session_position(s.fuzzed);
        if (after.frames != before.frames) fault("a seek handed out frames", op);
        s.comparing = !before.looping_steps;
        just_sought = true;
        unplayed_seek = true;
        if (s.comparing) {
          remake_reference(&s, settings, (static_cast<int64_t>(step) * rows_per_pattern + row) * session_row_frames,
                           before.paused);
        }
        break;
      }
      case 4: {  // loop steps first..last
        if (just_sought) s.comparing = false;
        const int32_t first_step = argument % 6;
        const int32_t last_step = first_step + (argument / 6) % 3;
        session_loop(s.fuzzed, first_step, last_step);
        session_loop(s.reference, first_step, last_step);
        break;
      }
      case 5:
        if (just_sought) s.comparing = false;
        session_loop_off(s.fuzzed);
        session_loop_off(s.reference);
        break;
      case 6: {  // pause or resume
        const int32_t paused = argument & 1;
        session_pause(s.fuzzed, paused);
        session_pause(s.reference, paused);
        break;
      }
      case 7: {  // replace from the next row boundary
        if (just_sought) s.comparing = false;
        const SongFile* song = song_choice(argument);
        session_replace(s.fuzzed, song);
        session_replace(s.reference, song);
        break;
      }
    }
  }
  return 0;
}
