// The sequencer and the block renderer: the music.
//
// render_audio_block(out, len) fills out with len bytes of 16-bit stereo at
// 44100 frames per second, runs the song at the row boundary that falls inside
// the block, and then appends the whole block to raw_dump_file (setup.h) in one
// write. It returns the number of bytes written to the raw dump (0 when
// there is none). synth_setup must have run once before the first block. A
// block of more than max_block_bytes is rendered as consecutive blocks of at
// most that size; a negative len renders nothing.
//
// sequencer_run_events(row, position) runs the events of one track for one
// row: every event from position on whose row byte equals row. It returns the
// position behind the last event it ran. Reading stops at track_data_end: an
// event whose bytes would pass it is not run.
//
// Times are counted in values: one value is one 16-bit sample, a stereo frame
// is two values. A row lasts row_length values.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t row_length = 14000;
constexpr int32_t rows_per_pattern = 16;
constexpr int32_t max_active_tracks = 10;
constexpr int32_t max_block_bytes = 2 * row_length;  // 28000
constexpr int32_t scratch_floats = 100000;           // the renderer's mix buffer

extern int32_t row_countdown;   // values left before the next row boundary
extern int32_t row_counter;     // pattern row of the next boundary; 16: consult the master track
extern int32_t song_step;       // master track steps taken so far
extern const uint8_t* master_position;
extern const uint8_t* master_start;  // first byte of the master track in use
extern const uint8_t* active_tracks[max_active_tracks];
extern int32_t active_track_count;
extern const uint8_t* const* pattern_table_ref;  // first byte of each pattern
extern int32_t pattern_table_size;               // entries in pattern_table_ref
extern const uint8_t* track_data_end;            // one past the song's last byte

// Points the sequencer at a song: its pattern table (pattern_count entries),
// its master track (remembered in master_start), and the end of the bytes its
// tracks are stored in. synth_setup does this for the built-in song.
void sequencer_use_song(const uint8_t* const* patterns, int32_t pattern_count,
                        const uint8_t* master, const uint8_t* end);

// Puts the song in use back to its top: the counters as at program start, no
// active tracks, and master_position at master_start, so that the next block
// starts the song again. Only the sequencer moves: the voice, the drums and
// the reverb play on from where they are, so a song looped this way goes on
// without a break in the sound.
void sequencer_restart_song();

// Whether the song has played out: the patterns have run their rows and the
// master step that the next row boundary brings starts no pattern (or one
// already did not, after which the row count only grows and no master step
// comes again). The voice holds on after the end, as ever. A player that
// loops the song restarts it when this holds just before a row boundary.
bool sequencer_song_ended();

// For a caller that loops the song: before rendering a block of len bytes,
// starts the song again from its top when a row boundary falls within the
// block and the song has played out there; true when it did.
bool sequencer_loop_song(int32_t len);

const uint8_t* sequencer_run_events(int32_t row, const uint8_t* position);

// The sequencer's whole state: its counters, its tracks and the song it reads.
struct SequencerState {
  int32_t row_countdown;
  int32_t row_counter;
  int32_t song_step;
  const uint8_t* master_position;
  const uint8_t* master_start;
  const uint8_t* active_tracks[max_active_tracks];
  int32_t active_track_count;
  const uint8_t* const* pattern_table;
  int32_t pattern_table_size;
  const uint8_t* track_data_end;
};

void sequencer_save(SequencerState* state);
void sequencer_load(const SequencerState* state);

// Runs `rows` row boundaries of the song in use with nothing but the pattern
// starts: the tracks and counters move exactly as playing those rows would
// move them, but no setter, drum or trace line runs, so the sound is left
// alone. row_countdown is not touched. A caller that puts a song where
// another one is playing, or measures a song, walks it this way.
void sequencer_skip_rows(int64_t rows);

// What happens at a row boundary: the master step when one is due, then the
// active pattern tracks in order, then the row count moves on.
void sequencer_row_boundary();

// A row boundary whose events are handed to sink instead of being run: the
// tracks and counters move as sequencer_row_boundary moves them, the pattern
// starts are carried out, and every other whole event (row byte, status and
// payload) goes to sink in the order the boundary would run it. Nothing
// sounds and no trace line is written. A converter walks a song this way.
using SequencerEventSink = void (*)(const uint8_t* event, void* context);
void sequencer_row_boundary_to(SequencerEventSink sink, void* context);

// Runs one whole event (row byte, status and payload) now, outside any
// track, as a row boundary would run it; a pattern start or a row-only byte
// does nothing. An instrument played live sets the synthesizer this way.
void sequencer_run_event(const uint8_t* event);

size_t render_audio_block(int16_t* out, int32_t len);
