// The synthesizer's set-up: synth_setup prepares everything the block
// renderer (sequencer.h) needs, once, before the first block: the three
// wavetables, the reverb, the instrument records in their starting state, the
// three drum samples, the start of the built-in song and the raw dump file
// "vrok.pcm" in the working directory (created, or emptied when it exists):
// every block rendered, as 16-bit stereo values without a header.
// synth_setup_with_raw_dump does the same with the raw dump at path;
// synth_setup_without_raw_dump writes none (raw_dump_file stays null).
//
// Each returns raw_dump_file, null when there is none or it could not be
// opened; the renderer then renders without writing. The dump's stream is
// fully buffered in a static buffer of raw_dump_buffer_bytes, so blocks reach
// the file in large writes: a reader of the file while it is open flushes
// raw_dump_file first. The tables, samples and
// comb lines come from the platform heap (heap.h) and are never freed; a table
// or sample whose allocation fails is left out (its slot gets length 0), never
// written.
//
// synth_restart puts the synthesizer and its song back to where set-up leaves
// them, without allocating: the records, the sampler and the song's start
// (the master track of the song in use, the built-in one or one started since)
// as set-up leaves them, the reverb silent with its
// combs at their start, both mix levels 0 and the sequencer's counters as at
// program start, and the raw dump emptied. The next block then renders
// exactly what the first block after set-up renders.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr const char* raw_dump_file_name = "vrok.pcm";
constexpr int32_t raw_dump_buffer_bytes = 256 * 1024;

// Length of drum slot 0, the synthesized kick, in samples (the stored drums'
// lengths are in drums.h).
constexpr int32_t kick_length = 7000;

extern FILE* raw_dump_file;

FILE* synth_setup();
FILE* synth_setup_with_raw_dump(const char* path);
FILE* synth_setup_without_raw_dump();
void synth_restart();
