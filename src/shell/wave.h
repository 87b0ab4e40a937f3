// The wave output ring: the sound device opened in the first of twelve PCM
// formats it accepts, with 63 buffers that together hold two seconds.
//
// wave_open (once, at start-up) tries the candidates in order (33075, 44100,
// 22050 Hz; stereo before mono; 16 before 8 bits), asking the device first
// and then opening it, and allocates the 63 buffers from the process heap.
// When no candidate passes, the device stays empty and the program runs on
// without sound. wave_close (once, at exit) unprepares the headers and closes
// the device. wave_pump queues, in index order from wave_ring_index (where the
// last walk stopped; 0 after wave_open), every header the device has
// finished, and stops at the first one it has not finished (or that has no
// buffer). A caller of wave_pump must first put
// wave_buffer_size bytes of sound in the opened format into each finished
// buffer; nothing in the program does.
#pragma once

#include <cstdint>

#include "platform/waveout.h"

constexpr int32_t wave_ring_size = 63;
constexpr int32_t wave_candidate_count = 12;

extern WaveDevice* wave_device;
extern WaveHeader wave_ring[wave_ring_size];
extern uint8_t* wave_ring_buffers[wave_ring_size];
extern uint32_t wave_buffer_size;
// The bytes of each header wave_pump queues: 0 (as at start) for the whole
// buffer; a player that wants little sound queued ahead sets it lower, and
// then puts that many bytes in each buffer instead.
extern uint32_t wave_header_bytes;
extern int32_t wave_ring_index;
extern WaveFormat wave_format;  // the format the device was opened in

// Candidate i (0..11) as wave_open tries it.
WaveFormat wave_candidate(int32_t index);

void wave_open();
void wave_close();
void wave_pump();
// wave_pump with at most `most` headers queued in this walk (no limit below 0).
void wave_pump_at_most(int32_t most);
