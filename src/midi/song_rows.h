// A song as the rows it plays: every event a render from the top runs, row
// by row, in the order the row boundaries run them (pattern starts carried
// out, not listed), until the song has played out. What a converter writes
// out, and what two forms of one song must agree on.
//
//   SongRows rows = song_rows_of(song);   // null: the built-in song
//   song_rows_audible(rows) == song_rows_audible(other)
//
// The walk moves the sequencer's records (it points the sequencer at the
// song); nothing is rendered.
#pragma once

#include <cstdint>
#include <vector>

#include "song/song_timing.h"

#include "song/song_file.h"

// Rows a song can play at most: 256 master steps of 16 rows, and the
// master step that finds nothing.
constexpr int64_t song_rows_most = 257 * 16;

struct SongRows {
  std::vector<std::vector<uint8_t>> rows;  // each row's events back to back
  int32_t row_frames = session_row_frames;  // how long each row lasts (the song's tempo's)
};

SongRows song_rows_of(const SongFile* song);

// Whether an event changes anything: a note, a setting or a drum.
bool song_event_audible(const uint8_t* event);

// The rows with only their audible events, and in each row the voice's
// events (notes and settings, in order) before the drums, sorted: drums
// struck at one instant sound the same in any order (a slot struck twice
// starts once), and so do they against the voice's events.
SongRows song_rows_audible(const SongRows& rows);
