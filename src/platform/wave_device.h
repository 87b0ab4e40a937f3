// The wave device's rules, shared by every backend: wave_device.cpp defines
// the calls of waveout.h (argument checks, prepare, unprepare, write, close)
// over one device and the queue of written headers, oldest first. Each call
// passes the call gate first.
//
// A backend supplies what is its own through the functions below, which it
// defines:
//   backend_wave_query   whether the device plays a (valid PCM) format:
//                        MMSYSERR_NOERROR or the error wave_out_open returns
//   backend_wave_open    opens the device in a format and starts playing the
//                        queue (empty at that point); same results
//   backend_wave_close   stops playing: once it returns, nothing pulls from
//                        the queue until the next open
//   backend_wave_lock / backend_wave_unlock
//                        around every change of the queue on the program's
//                        thread, when playback runs on a thread of its own
//                        (empty for a backend that plays on the caller's)
//
// Playback takes the next bytes with wave_out_pull, under the lock: it
// copies from the oldest queued header on, and each header it finishes
// leaves the queue with WHDR_DONE set. A backend whose device finishes
// headers by other means uses wave_out_finish.
#pragma once

#include <cstdint>

#include "platform/waveout.h"

uint32_t backend_wave_query(const WaveFormat* format);
uint32_t backend_wave_open(const WaveFormat* format);
void backend_wave_close();
void backend_wave_lock();
void backend_wave_unlock();

// Copies up to length bytes of the queued headers into stream and returns
// how many it copied: fewer only when the queue ran empty.
uint32_t wave_out_pull(uint8_t* stream, uint32_t length);

// The headers queued and not yet finished.
int32_t wave_out_queued();
WaveHeader* wave_out_queued_at(int32_t index);  // null outside 0..queued-1
// Takes a queued header out of the queue (in or out of turn) and sets
// WHDR_DONE; false when it is not queued.
bool wave_out_finish(WaveHeader* header);
