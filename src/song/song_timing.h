// The music's timing, shared by everything that plays, converts or lays out a
// song: the output rate, how long a row is, how many rows a pattern has, and
// the blocks the music session renders in.
//
// Times are counted in values (one 16-bit sample) or in frames (a stereo
// pair, two values). A row lasts row_length values, 7000 frames; a session's
// block is 5600 bytes, 1400 frames, so five blocks make a row and a row
// boundary falls at the start of a block.
#pragma once

#include <cstdint>

constexpr int32_t sample_rate = 44100;
constexpr int32_t row_length = 14000;       // values
constexpr int32_t rows_per_pattern = 16;
constexpr int32_t max_block_bytes = 2 * row_length;  // 28000: the most one rendering call takes at once

constexpr int32_t session_block_bytes = 5600;
constexpr int32_t session_block_frames = session_block_bytes / 4;  // 1400
constexpr int32_t session_row_frames = row_length / 2;             // 7000
