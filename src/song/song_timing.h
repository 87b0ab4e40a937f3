// The music's timing, shared by everything that plays, converts or lays out a
// song: the output rate, how long a row is, how many rows a pattern has, and
// the blocks the music session renders in.
//
// Times are counted in values (one 16-bit sample) or in frames (a stereo
// pair, two values). A row lasts row_length values, 7000 frames, unless the
// song has a tempo; a session's block is 5600 bytes, 1400 frames, so five
// blocks make a row of 7000 frames and its boundary falls at the start of a
// block.
//
// A song may set a tempo in beats a minute, four rows a beat: its rows then
// last the nearest whole number of frames to 661500 / tempo (song_tempo_row_frames),
// so tempo 94.5 gives 7000 frames, tempo 120 gives 5513. A tempo of 0 means
// the song has none and its rows last 7000 frames.
#pragma once

#include <cmath>
#include <cstdint>

constexpr int32_t sample_rate = 44100;
constexpr int32_t row_length = 14000;       // values
constexpr int32_t rows_per_pattern = 16;
constexpr int32_t max_block_bytes = 2 * row_length;  // 28000: the most one rendering call takes at once

constexpr int32_t session_block_bytes = 5600;
constexpr int32_t session_block_frames = session_block_bytes / 4;  // 1400
constexpr int32_t session_row_frames = row_length / 2;             // 7000

// The tempi a song may set, in beats a minute: rows from 22050 frames (0.5 s)
// down to 2205 frames (50 ms).
constexpr double song_tempo_lowest = 30.0;
constexpr double song_tempo_highest = 300.0;
constexpr double song_tempo_frames = 661500.0;  // frames a minute / 4 rows a beat

inline bool song_tempo_valid(double bpm) { return bpm >= song_tempo_lowest && bpm <= song_tempo_highest; }

// The frames a row lasts at a tempo (0 or out of range: 7000): the nearest
// whole number, halves rounded up.
inline int32_t song_tempo_row_frames(double bpm) {
  if (!song_tempo_valid(bpm)) return session_row_frames;
  return static_cast<int32_t>(std::floor(song_tempo_frames / bpm + 0.5));
}
