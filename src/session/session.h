// The music session: the one owner of the song in play, of the synthesizer
// that plays it and of where it is. Every front end plays music through it
// (the player, capture, `audio`, the page), and it is the only caller of the
// block renderer outside the synthesizer's own tests.
//
//   SessionSettings settings;           // looping, block size, trace lines
//   session_start(settings, song);      // null: the built-in song
//   session_render(out, frames);        // the next frames, 16-bit stereo
//
// The synthesizer renders in blocks of settings.block_bytes (5600 unless a
// caller asks otherwise: `audio --block-bytes`); the sound depends on the
// block size where a row boundary falls inside a block, so a front end that
// wants another size asks session_render for what it needs and the session
// keeps the rest of the block for the next call. A 5600-byte block is 1400
// frames, and five of them make a row of 7000 frames, so a row boundary then
// always falls at the start of a block.
//
// Positions are rows from the song's top: row R is master step R / 16, row
// R % 16, and begins at frame 7000 x R of a render from the top.
//
// - session_replace(song) puts another song in play from the first row
//   boundary after the call: the new song's tracks stand where they would
//   stand had it played from its top for as many rows as the old one has
//   since its top, while the voice, the drums and the reverb play on. Where
//   the new song is shorter than that, it starts from its top when the
//   session loops and holds (has played out) when it does not.
// - session_seek(step, row) and session_seek_frame(frame): afterwards the
//   session renders exactly what a render from the top (in this session's
//   blocks, looping as it loops) renders from that frame on. The synthesizer
//   is put back to a checkpoint the session took on its way (one every
//   session_checkpoint_steps master steps of a render from the top) and the
//   rest is rendered without being handed out.
// - session_loop(first, last): at each row boundary that would start a master
//   step outside first..last, the sequencer goes to the top of step first
//   instead (only the sequencer: the sound plays on). session_loop_off ends it.
// - session_pause(1): render gives silence and nothing moves until
//   session_pause(0).
// - Taps see every block as it is rendered and handed out (not the blocks a
//   seek renders on its way): the raw dump is one (session_raw_dump_tap).
//
// The synthesizer's trace lines go where settings.trace says while blocks are
// handed out (nowhere when it is null); a seek's own rendering writes none.
// The synthesizer is set up by the first session_start (synth_setup without
// a raw dump); a later start puts it back with synth_restart.
#pragma once

#include <cstdint>

#include "song/song_file.h"
#include "synth/sequencer.h"
#include "synth/trace.h"

constexpr int32_t session_block_bytes = 5600;
constexpr int32_t session_block_frames = session_block_bytes / 4;
constexpr int32_t session_row_frames = row_length / 2;  // 7000
constexpr int32_t session_max_taps = 4;
constexpr int32_t session_checkpoint_steps = 4;
constexpr int32_t session_checkpoint_count = 64;  // master steps 0..255
constexpr int64_t session_checkpoint_frames =
    static_cast<int64_t>(session_checkpoint_steps) * rows_per_pattern * session_row_frames;

using SessionTap = void (*)(const int16_t* block, int32_t bytes, void* context);

struct SessionSettings {
  int32_t looping = 0;                       // 1: again from the top where the song has played out
  int32_t block_bytes = session_block_bytes;  // a multiple of 4 from 4 to max_block_bytes
  SynthTraceSink trace = nullptr;             // the setters' lines; null drops them
  void* trace_context = nullptr;
};

// Where the session is, at the last frame it handed out.
struct SessionPosition {
  int32_t step;    // the master step playing, -1 before the first row
  int32_t row;     // its row, 0..15
  int64_t frames;  // frames handed out since the start (a pause adds none)
  int32_t ended;   // 1 when the song has played out and the voice holds
  int32_t paused;
  int32_t looping_steps;  // 1 while session_loop holds
};

void session_start(const SessionSettings& settings, const SongFile* song);
void session_render(int16_t* out, int32_t frames);

void session_replace(const SongFile* song);
void session_seek(int32_t step, int32_t row);
void session_seek_frame(int64_t frame);
void session_loop(int32_t first_step, int32_t last_step);
void session_loop_off();
void session_pause(int32_t paused);

bool session_add_tap(SessionTap tap, void* context);
void session_remove_tap(SessionTap tap, void* context);

SessionPosition session_position();

// The rows one pass of the song in play lasts (at most most_rows), found by
// walking its tracks; nothing is rendered and the session stays where it is.
int64_t session_song_rows(int64_t most_rows);

// How loud a song plays: rendered once from its top (one pass and then
// tail_frames more, not looping) in the session's blocks, the samples at full
// scale (32767 or -32768: the mix clipped there) and the first frame holding
// one (-1 for none). The session and the synthesizer are left as they were.
struct SessionClipping {
  int64_t clipped_samples;
  int64_t first_clipped_frame;
  int64_t frames;  // rendered
};
SessionClipping session_measure_clipping(const SongFile* song, int64_t tail_frames);

// Counts samples at full scale in a block: a tap's context is a
// SessionClipping, which it keeps up to date as blocks pass.
void session_clipping_tap(const int16_t* block, int32_t bytes, void* context);

// The song the session plays, as a container (null for the built-in song).
const SongFile* session_song();

// A tap that appends every block to the FILE* given as its context.
void session_raw_dump_tap(const int16_t* block, int32_t bytes, void* context);

// Points the sequencer at a checked song without a session (the synthesizer's
// own tests and fuzz targets drive the block renderer directly).
void session_use_song_file(const SongFile* song);
