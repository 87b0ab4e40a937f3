// The synthesizer's set-up: synth_setup prepares everything the block
// renderer (sequencer.h) needs, once, before the first block: the three
// wavetables, the reverb, the instrument records in their starting state, the
// three drum samples, the start of the built-in song and the capture file
// "vrok.pcm" in the working directory (created, or emptied when it exists).
// synth_setup_with_capture does the same with the capture file at
// capture_path; a null path means no capture file (capture_file stays null and
// nothing is written).
//
// Both return capture_file, null when there is none or it could not be
// opened; the renderer then renders without writing. The capture stream is
// fully buffered in a static buffer of capture_buffer_bytes, so blocks reach
// the file in large writes: a reader of the file while it is open flushes
// capture_file first. The tables, samples and
// comb lines come from the platform heap (heap.h) and are never freed; a table
// or sample whose allocation fails is left out (its slot gets length 0), never
// written.
//
// synth_restart puts the synthesizer and its song back to where set-up leaves
// them, without allocating: the records, the sampler and the song's start
// (the master track of the song in use, the built-in one or one started since
// with song_file_start) as set-up leaves them, the reverb silent with its
// combs at their start, both mix levels 0 and the sequencer's counters as at
// program start, and the capture file emptied. The next block then renders
// exactly what the first block after set-up renders.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr const char* capture_file_name = "vrok.pcm";
constexpr int32_t capture_buffer_bytes = 256 * 1024;

// Length of drum slot 0, the synthesized kick, in samples (the stored drums'
// lengths are in drums.h).
constexpr int32_t kick_length = 7000;

extern FILE* capture_file;

FILE* synth_setup();
FILE* synth_setup_with_capture(const char* capture_path);
void synth_restart();
