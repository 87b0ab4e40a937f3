// The music session: a value that owns a song in play, the synthesizer that
// plays it (synth/synth.h) and where it is. Every front end plays music
// through one (the player, capture, `audio`, the page, the studio); any
// number may exist at once, interleaved on one thread or each on its own
// thread, as nothing they change is shared.
//
//   Session* session = session_create();       // null when memory is short
//   SessionSettings settings;                   // looping, block size, trace lines
//   session_start(session, settings, song);     // null: the built-in song
//   session_render(session, out, frames);       // the next frames, 16-bit stereo
//   session_destroy(session);
//
// The synthesizer renders in blocks of settings.block_bytes (5600 unless a
// caller asks otherwise: `audio --block-bytes`); the sound depends on the
// block size where a row boundary falls inside a block, so a front end that
// wants another size asks session_render for what it needs and the session
// keeps the rest of the block for the next call. A 5600-byte block is 1400
// frames, and five of them make a row of 7000 frames, so a row boundary then
// always falls at the start of a block. A song with a tempo has rows of
// its own length (song_file_row_frames), whose boundaries may fall anywhere
// in a block, several in one.
//
// Positions are rows from the song's top: row R is master step R / 16, row
// R % 16, and begins at frame F x R of a render from the top, F the frames
// of the song's row (7000 without a tempo).
//
// - session_replace(session, song) puts another song in play from the first
//   row boundary after the call: the new song's tracks stand where they would
//   stand had it played from its top for as many rows as the old one has
//   since its top, while the voice, the drums and the reverb play on. Where
//   the new song is shorter than that, it starts from its top when the
//   session loops and holds (has played out) when it does not. The song is
//   copied: the caller's may go at once.
// - session_seek(session, step, row) and session_seek_frame(session, frame):
//   afterwards the session renders exactly what a render from the top (in
//   this session's blocks, looping as it loops) renders from that frame on.
//   The synthesizer is put back to a checkpoint the session took on its way
//   (one every session_checkpoint_steps master steps of the song's rows in
//   a render from the top) and the rest is rendered without being handed out.
// - With settings.seek_in_pieces (for a caller that must bound the work of
//   one call: the studio's audio worklet) a seek only starts: each
//   session_seek_advance(session, most_blocks) renders at most most_blocks
//   blocks of its way and returns the blocks it rendered. While
//   session_seeking(session) is 1 the way is unfinished (the position is the
//   way's, not yet the seek's); then the session stands where the seek would
//   have put it at once. A render finishes an unfinished seek first; a start
//   or another seek drops it.
// - session_loop(session, first, last): at each row boundary that would start
//   a master step outside first..last, the sequencer goes to the top of step
//   first instead (only the sequencer: the sound plays on).
//   session_loop_off ends it.
// - session_pause(session, 1): render gives silence and nothing moves until
//   session_pause(session, 0).
// - Taps see every block as it is rendered and handed out (not the blocks a
//   seek renders on its way): the raw dump is one (session_raw_dump_tap).
//
// The synthesizer's trace lines go where settings.trace says while blocks are
// handed out (nowhere when it is null); a seek's own rendering writes none.
// The session's synthesizer is set up by its first session_start (without a
// raw dump); a later start puts it back with synth_restart.
#pragma once

#include <cstdint>

#include "song/song_file.h"
#include "song/song_timing.h"
#include "synth/synth.h"
#include "synth/trace.h"

constexpr int32_t session_max_taps = 4;
constexpr int32_t session_checkpoint_steps = 4;
constexpr int32_t session_checkpoint_count = 64;  // master steps 0..255

using SessionTap = void (*)(const int16_t* block, int32_t bytes, void* context);

struct SessionSettings {
  int32_t looping = 0;                       // 1: again from the top where the song has played out
  int32_t block_bytes = session_block_bytes;  // a multiple of 4 from 4 to max_block_bytes
  int32_t seek_in_pieces = 0;                 // 1: a seek's way waits for session_seek_advance
  SynthTraceSink trace = nullptr;             // the setters' lines; null drops them
  void* trace_context = nullptr;
};

// Where the session is, at the last frame it handed out; right after a seek,
// until a frame of the place sought is handed out, at that place (so that a
// step back or on then counts from the step sought).
struct SessionPosition {
  int32_t step;    // the master step playing, -1 before the first row
  int32_t row;     // its row, 0..15
  int64_t frames;  // frames handed out since the start (a pause adds none)
  int32_t ended;   // 1 when the song has played out and the voice holds
  int32_t paused;
  int32_t looping_steps;  // 1 while session_loop holds
  int64_t row_frame;  // the frame handed out at which the row began (0 before the first)
  int64_t pass_row;   // the row's place in the song's pass: rows from its top (a loop or a seek
                      // counts from the song's top again; past the end the count goes on); -1 before
};

struct Session;

Session* session_create();
void session_destroy(Session* session);

void session_start(Session* session, const SessionSettings& settings, const SongFile* song);
void session_render(Session* session, int16_t* out, int32_t frames);

void session_replace(Session* session, const SongFile* song);
void session_seek(Session* session, int32_t step, int32_t row);
void session_seek_frame(Session* session, int64_t frame);
int64_t session_seek_advance(Session* session, int64_t most_blocks);
int32_t session_seeking(const Session* session);
void session_loop(Session* session, int32_t first_step, int32_t last_step);
void session_loop_off(Session* session);
void session_pause(Session* session, int32_t paused);

bool session_add_tap(Session* session, SessionTap tap, void* context);
void session_remove_tap(Session* session, SessionTap tap, void* context);

SessionPosition session_position(const Session* session);

// The rows one pass of the session's song lasts (at most most_rows), found
// by walking its tracks; nothing is rendered and the session stays where it
// is.
int64_t session_song_rows(const Session* session, int64_t most_rows);

// The rows one pass of a song lasts (at most most_rows; null: the built-in
// song), walked from its top; nothing is rendered.
int64_t song_pass_rows(const SongFile* song, int64_t most_rows);

// How loud a song plays: rendered once from its top (one pass and then
// tail_frames more, not looping) in blocks of block_bytes (session_block_bytes
// when out of range) on a synthesizer of its own, the samples at full scale
// (32767 or -32768: the mix clipped there) and the first frame holding one
// (-1 for none), with the master step and the pattern row playing there as
// the sequencer counts them. Every session is left as it was.
struct SessionClipping {
  int64_t clipped_samples;
  int64_t first_clipped_frame;
  int64_t frames;  // rendered
  int32_t first_clipped_step = -1;  // session_measure_clipping only
  int32_t first_clipped_row = -1;
};
// Given `runaway`, the same render also finds where the voice filter first
// runs away (filter.h: its state grows past anything a stable filter holds),
// and the filter settings then in force: the last cutoff, resonance and
// filter-peak events run (their values, and their first bytes in the song's
// track data, -1 for a setting the song had not set or for the built-in song;
// `last` is the one of the three run last, 0 cutoff, 1 resonance, 2
// filter-peak). frame is -1 when the filter stays stable; otherwise the end
// of the block after which it had run away.
struct SessionFilterRunaway {
  int64_t frame;
  float value[3];
  int32_t offset[3];
  int32_t last;  // -1 when none was set
};
SessionClipping session_measure_clipping(const SongFile* song, int64_t tail_frames,
                                         int32_t block_bytes = session_block_bytes,
                                         SessionFilterRunaway* runaway = nullptr);

// Counts samples at full scale in a block: a tap's context is a
// SessionClipping, which it keeps up to date as blocks pass.
void session_clipping_tap(const int16_t* block, int32_t bytes, void* context);

// The song the session plays, as a container (null for the built-in song).
const SongFile* session_song(const Session* session);

// The session's synthesizer, for a caller that plays beside it or copies its
// voice (read it; the session alone renders with it).
const Synth* session_synth(const Session* session);

// A tap that appends every block to the FILE* given as its context.
void session_raw_dump_tap(const int16_t* block, int32_t bytes, void* context);
