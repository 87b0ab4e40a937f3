// The sequencer and the block renderer: the music, for one synthesizer
// (synth.h) at a time.
//
// render_audio_block(synth, out, len) fills out with len bytes of 16-bit
// stereo at 44100 frames per second, runs the song at the row boundary that
// falls inside the block, and then appends the whole block to the synth's
// raw dump (setup.h) in one write. It returns the number of bytes written to
// the raw dump (0 when there is none). synth_setup must have run on the synth
// before its first block. A block of more than max_block_bytes is rendered as
// consecutive blocks of at most that size; a negative len renders nothing.
// A synth whose mix buffer could not be had renders silence and stands still.
//
// sequencer_run_events(synth, row, position) runs the events of one track for
// one row: every event from position on whose row byte equals row. It returns
// the position behind the last event it ran. Reading stops at
// track_data_end: an event whose bytes would pass it is not run.
//
// The walks that move only the tracks (restart, skip, the end test, a
// boundary handed to a sink) take the Sequencer alone: a copy of a synth's
// sequencer can be walked without touching the synth.
//
// Times are counted in values: one value is one 16-bit sample, a stereo frame
// is two values. A row lasts the sequencer's row_values: row_length values
// (song/song_timing.h) unless the song in use has a tempo. A block may hold
// several row boundaries when rows are short; each runs at its own value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/song_timing.h"
#include "synth/synth.h"

struct SongFile;

// Points the sequencer at a song: its pattern table (pattern_count entries),
// its master track (remembered in master_start), and the end of the bytes its
// tracks are stored in. synth_setup does this for the built-in song.
void sequencer_use_song(Sequencer* sequencer, const uint8_t* const* patterns, int32_t pattern_count,
                        const uint8_t* master, const uint8_t* end);

// Points the sequencer at a checked song container (song/song_file.h), or at
// the built-in song when song is null, with the song's row length; the row
// countdown is left as it is.
void sequencer_use_song_file(Sequencer* sequencer, const SongFile* song);

// Puts the song in use back to its top: the counters as at set-up, no
// active tracks, and master_position at master_start, so that the next block
// starts the song again. Only the sequencer moves: the voice, the drums and
// the reverb play on from where they are, so a song looped this way goes on
// without a break in the sound.
void sequencer_restart_song(Sequencer* sequencer);

// Whether the song has played out: the patterns have run their rows and the
// master step that the next row boundary brings starts no pattern (or one
// already did not, after which the row count only grows and no master step
// comes again). The voice holds on after the end, as ever. A player that
// loops the song restarts it when this holds just before a row boundary.
bool sequencer_song_ended(const Sequencer* sequencer);

// For a caller that loops the song: before rendering a block of len bytes,
// starts the song again from its top when a row boundary falls within the
// block and the song has played out there; true when it did.
bool sequencer_loop_song(Sequencer* sequencer, int32_t len);

const uint8_t* sequencer_run_events(Synth* synth, int32_t row, const uint8_t* position);

// Runs `rows` row boundaries of the song in use with nothing but the pattern
// starts: the tracks and counters move exactly as playing those rows would
// move them, but no setter, drum or trace line runs, so the sound is left
// alone. row_countdown is not touched. A caller that puts a song where
// another one is playing, or measures a song, walks it this way.
void sequencer_skip_rows(Sequencer* sequencer, int64_t rows);

// What happens at a row boundary: the master step when one is due, then the
// active pattern tracks in order, then the row count moves on.
void sequencer_row_boundary(Synth* synth);

// A row boundary whose events are handed to sink instead of being run: the
// tracks and counters move as sequencer_row_boundary moves them, the pattern
// starts are carried out, and every other whole event (row byte, status and
// payload) goes to sink in the order the boundary would run it. Nothing
// sounds and no trace line is written. A converter walks a song this way.
using SequencerEventSink = void (*)(const uint8_t* event, void* context);
void sequencer_row_boundary_to(Sequencer* sequencer, SequencerEventSink sink, void* context);

// Runs one whole event (row byte, status and payload) now, outside any
// track, as a row boundary would run it; a pattern start or a row-only byte
// does nothing. An instrument played live sets the synthesizer this way.
void sequencer_run_event(Synth* synth, const uint8_t* event);

size_t render_audio_block(Synth* synth, int16_t* out, int32_t len);

// render_audio_block with each row boundary handed to `boundary` instead of
// being run: it is called where the boundary falls, `value` values into the
// block, and runs it itself (sequencer_row_boundary) after whatever it does
// first. A session moves between songs, loops and counts rows this way, at
// the boundary itself even when one block holds several.
using SequencerBoundaryHook = void (*)(Synth* synth, int32_t value, void* context);
size_t render_audio_block_with(Synth* synth, int16_t* out, int32_t len, SequencerBoundaryHook boundary,
                               void* context);
