// The synthesizer's set-up: synth_setup(synth) prepares everything the block
// renderer (sequencer.h) needs before the synth's first block: the shared
// tables (the three wavetables and the three drum samples, made by the first
// set-up of the process and only read afterwards), the synth's reverb and its
// four comb lines, its mix buffer, the instrument records in their starting
// state, the start of the built-in song (the sequencer's counters, the mix
// levels, the reverb's tail and the trace sink are left as they are: a new
// Synth has them as at program start) and its raw dump "vrok.pcm" in the working directory (created, or emptied when
// it exists): every block rendered, as 16-bit stereo values without a header.
// synth_setup_with_raw_dump does the same with the raw dump at path;
// synth_setup_without_raw_dump writes none (raw_dump_file stays null).
//
// Each returns the synth's raw_dump_file, null when there is none or it could
// not be opened; the renderer then renders without writing. The dump's stream
// is fully buffered in a buffer of raw_dump_buffer_bytes of the synth's own,
// so blocks reach the file in large writes: a reader of the file while it is
// open flushes raw_dump_file first. Everything comes from the platform heap
// (heap.h); a table, sample or buffer whose allocation fails is left out (a
// sample's slot gets length 0, a missing comb line leaves the reverb dry, a
// missing mix buffer leaves the synth silent), never written. The shared
// tables are never freed; synth_release gives back what the synth owns (its
// comb lines, mix buffer and raw dump) and leaves it to be set up again.
// A synth set up again keeps the lines (and what they hold) and the buffer it
// has.
//
// synth_restart puts the synthesizer and its song back to where set-up leaves
// them, without allocating: the records, the sampler and the song's start
// (the master track of the song in use, the built-in one or one started since)
// as set-up leaves them, the reverb silent with its combs at their start,
// both mix levels 0 and the sequencer's counters as at set-up, and the raw
// dump emptied. The next block then renders exactly what the first block
// after set-up renders from program start. The trace sink stays.
#pragma once

#include <cstdint>
#include <cstdio>

#include "synth/synth.h"

constexpr const char* raw_dump_file_name = "vrok.pcm";
constexpr int32_t raw_dump_buffer_bytes = 256 * 1024;

// Length of drum slot 0, the synthesized kick, in samples (the stored drums'
// lengths are in drums.h).
constexpr int32_t kick_length = 7000;

FILE* synth_setup(Synth* synth);
FILE* synth_setup_with_raw_dump(Synth* synth, const char* path);
FILE* synth_setup_without_raw_dump(Synth* synth);
void synth_restart(Synth* synth);
void synth_release(Synth* synth);
