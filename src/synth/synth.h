// The synthesizer as a value: everything one instance plays with, so that any
// number of them can play at once, interleaved on one thread or each on its
// own thread, with nothing shared between them that changes.
//
//   Synth synth{};
//   synth_setup_without_raw_dump(&synth);      // setup.h: tables, lines, start state
//   render_audio_block(&synth, out, 5600);     // sequencer.h: the next block
//   synth_release(&synth);                     // its lines and buffers back
//
// A Synth holds the records of the signal path (the voice's oscillator, its
// filter and the auxiliary one, both envelopes, the drum player, the reverb
// and the mix levels), the sequencer's state (where the song it plays is and
// how far it has come), and what belongs to the instance alone: its trace
// sink, its raw dump, its comb lines and its mix buffer. The read-only tables
// (the wavetables, the drum samples, the built-in song) are made once per
// process and shared by every instance.
//
// A new Synth (`Synth synth{};`) is the synthesizer at program start: every
// record and level zero, the sequencer before its first row, the trace lines
// going to standard output, no buffers yet; set-up then makes it ready.
//
// The records point at each other (the oscillator and the voice filter at
// their envelopes): a Synth copied with `=` still points into the one it was
// copied from. Copy the music from one instance to another through a
// snapshot (snapshot.h), which relinks them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "song/song_timing.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/trace.h"

constexpr int32_t max_active_tracks = 10;
constexpr int32_t scratch_floats = 100000;  // the renderer's mix buffer

// The sequencer's whole state: its counters, its tracks and the song it
// reads. A plain value: a copy walks on from where the original stood. A new
// one stands as the sequencer does at program start: before the first row,
// at the master track's first step, reading no song yet.
struct Sequencer {
  int32_t row_countdown = 0;               // values left before the next row boundary
  int32_t row_counter = rows_per_pattern;  // pattern row of the next boundary; 16: consult the master track
  int32_t song_step = 0;                   // master track steps taken so far
  const uint8_t* master_position = nullptr;
  const uint8_t* master_start = nullptr;   // first byte of the master track in use
  const uint8_t* active_tracks[max_active_tracks] = {};
  int32_t active_track_count = 0;
  const uint8_t* const* pattern_table_ref = nullptr;  // first byte of each pattern
  int32_t pattern_table_size = 0;                     // entries in pattern_table_ref
  const uint8_t* track_data_end = nullptr;            // one past the song's last byte
  int32_t row_values = row_length;                    // how long the song's rows last, in values
  // 1 for a song with a tempo: each row lasts row_values from its boundary.
  // 0, as ever: the next boundary is counted from the start of the part of a
  // block the last one fell in, which makes every row row_values long where
  // boundaries fall at block starts (the session's blocks) and shorter where
  // they fall inside blocks.
  int32_t exact_rows = 0;
};

struct Synth {
  // The music: what a snapshot keeps.
  Oscillator voice_osc;
  Filter voice_filter;
  Filter aux_filter;
  Envelope amp_envelope;
  Envelope filter_envelope;
  Sampler sampler;
  Reverb reverb;  // its comb_line pointers are the instance's own lines
  float dry_level;
  float wet_level;
  Sequencer sequencer;
  // The instance's own outputs and buffers, kept as they are by a snapshot.
  SynthTraceSink trace = synth_trace_to_stdout;
  void* trace_context;
  FILE* raw_dump_file;
  char* raw_dump_buffer;
  float* scratch;  // scratch_floats, from the platform heap; null when it could not be had
};
