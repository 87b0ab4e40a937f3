// Songs and plain renders for the session's tests: what the block renderer
// itself gives for a song played from its top, in blocks of a given size,
// with a hook at every row boundary where a test puts its definition of a
// replace or a loop.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "session/session.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_read.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/trace.h"

using Samples = std::vector<int16_t>;

// The session the tests drive, one per test process.
inline Session* const the_session = session_create();

// The synthesizer the plain renders play on: the block renderer itself,
// without a session.
inline Synth the_reference{};

// Points the reference's sequencer at a song; null is the built-in one.
inline void point_at(const SongFile* song) { sequencer_use_song_file(&the_reference.sequencer, song); }

// Called before the block in which a row boundary falls, with the boundaries
// run since the song's top (its last start).
using BoundaryHook = std::function<void(int64_t rows_done)>;

// `frames` frames of the song from its top in blocks of block_bytes, looping
// as the player loops when asked, straight from the block renderer.
inline Samples plain_render(const SongFile* song, bool looping, int64_t frames,
                            int32_t block_bytes = 5600, const BoundaryHook& hook = {}) {
  static bool ready = false;
  if (!ready) {
    synth_setup_without_raw_dump(&the_reference);
    ready = true;
  }
  synth_trace_set_sink(&the_reference, nullptr, nullptr);
  point_at(song);
  synth_restart(&the_reference);
  Sequencer& seq = the_reference.sequencer;
  Samples out;
  std::vector<int16_t> block(static_cast<size_t>(block_bytes / 2));
  int64_t rows_done = 0;
  while (static_cast<int64_t>(out.size()) < 2 * frames) {
    const bool boundary = seq.row_countdown < block_bytes / 2;
    if (boundary && hook) hook(rows_done);
    if (looping && boundary && sequencer_song_ended(&seq)) {
      sequencer_restart_song(&seq);
      rows_done = 0;
    }
    render_audio_block(&the_reference, block.data(), block_bytes);
    if (boundary) rows_done += 1;
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(static_cast<size_t>(2 * frames));
  return out;
}

// Puts `song` in the reference's place at its top and walks it `rows` rows,
// the row countdown kept: a replace or a jump as the session defines it.
inline void walk_song_to(const SongFile* song, int64_t rows) {
  Sequencer& seq = the_reference.sequencer;
  const int32_t countdown = seq.row_countdown;
  point_at(song);
  sequencer_restart_song(&seq);
  sequencer_skip_rows(&seq, rows);
  seq.row_countdown = countdown;
}

inline void put_float(std::vector<uint8_t>& bytes, float value) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A random song that sounds: the master track's step 0 sets up the voice and
// the mix, and every step starts one or two of up to four patterns of notes,
// drums and filter moves on rising rows.
inline bool random_song(std::mt19937& random, int32_t steps, SongFile* song) {
  auto pick = [&random](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  SongText text;
  const int32_t patterns = pick(1, 4);
  for (int32_t p = 0; p < patterns; ++p) {
    text.pattern_offsets.push_back(static_cast<int32_t>(text.track_data.size()));
    for (int32_t row = 0; row < rows_per_pattern; ++row) {
      if (pick(0, 2) == 0) continue;
      text.track_data.push_back(static_cast<uint8_t>(row));
      switch (pick(0, 3)) {
        case 0:
          text.track_data.push_back(0x00);
          put_float(text.track_data, pick(0, 4) == 0 ? 0.0f : static_cast<float>(pick(40, 800)));
          break;
        case 1: text.track_data.push_back(static_cast<uint8_t>(0x90 | pick(0, 2))); break;
        case 2:
          text.track_data.push_back(0x09);
          put_float(text.track_data, static_cast<float>(pick(100, 4000)));
          break;
        default:
          text.track_data.push_back(0x31);
          put_float(text.track_data, static_cast<float>(pick(0, 10)) / 10.0f);
          break;
      }
    }
    text.track_data.push_back(0xFF);
  }
  text.master_offset = static_cast<int32_t>(text.track_data.size());
  const uint8_t float_setters[] = {0x01, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x30, 0x31};
  const float values[] = {0.3f, 0.0f, 0.3f, 0.5f, 0.2f, 2.0f, 0.7f, 0.3f};
  for (size_t i = 0; i < sizeof float_setters; ++i) {
    text.track_data.push_back(0);
    text.track_data.push_back(float_setters[i]);
    put_float(text.track_data, values[i]);
  }
  text.track_data.insert(text.track_data.end(), {0, 0x02, static_cast<uint8_t>(pick(0, 2))});
  for (int32_t step = 0; step < steps; ++step) {
    const int32_t starts = pick(1, 2);
    for (int32_t s = 0; s < starts; ++s) {
      text.track_data.insert(text.track_data.end(),
                             {static_cast<uint8_t>(step), 0xF0, static_cast<uint8_t>(pick(0, patterns - 1))});
    }
  }
  text.track_data.push_back(0xFF);
  return song_text_to_file(text, song, "random");
}
