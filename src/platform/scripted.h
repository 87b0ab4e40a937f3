// The scripted platform backend, for tests: the platform calls of window.h,
// counter.h, cpu.h, ddraw.h and waveout.h without any device, driven and
// observed by the test.
//
// Every call is written to an ordered log as one line, its name and its
// arguments, e.g. "surface_flip(primary, target=null, flags=0x0)". Objects
// appear by name: window, direct_draw, primary, back, palette, wave_device.
// Before doing its work, a call runs scripted_hook (when set) with its name,
// and fails when a failure was injected for it with scripted_fail.
//
// Defaults: a processor with MMX (highest leaf 1), a counter at 0 with a
// frequency of 1000000 Hz that does not advance, surfaces of pitch 640 whose
// lock reports the pitch, and a wave device that takes every valid format.
#pragma once

#include <cstdint>

#include "platform/cpu.h"
#include "platform/ddraw.h"
#include "platform/waveout.h"
#include "platform/window.h"

// The call log. Lines beyond the capacity are counted but not kept.
constexpr int32_t scripted_log_capacity = 8192;
int32_t scripted_log_size();
const char* scripted_log_line(int32_t index);
void scripted_log_clear();
extern uint32_t scripted_log_dropped;

// Makes the n-th call (counted from 1, from process start) of the named call
// fail; n = 0 makes every call of it fail. Up to 16 injections.
void scripted_fail(const char* call, uint32_t occurrence);
// How many times the named call has been made.
uint32_t scripted_calls(const char* call);

// Names an object in the log (e.g. a stand-in window made by a test).
void scripted_set_name(const void* object, const char* name);

// Runs at the start of every platform call, after it is logged.
extern void (*scripted_hook)(const char* call);

// Counter: each successful query_performance_counter returns
// scripted_counter and then adds scripted_counter_advance to it. More than
// scripted_counter_read_limit readings abort the test (a loop that never
// ends).
extern uint64_t scripted_counter;
extern uint64_t scripted_counter_advance;
extern uint64_t scripted_counter_frequency;
extern uint64_t scripted_counter_read_limit;

// CPUID answers for leaves 0 and 1; other leaves answer zero.
extern CpuidResult scripted_cpuid_leaf0;
extern CpuidResult scripted_cpuid_leaf1;

// wait_message returns at once when a message is queued; otherwise it adds
// the timeout's worth of ticks to scripted_counter, as if it had slept.
// Posts a message to the window's queue (read by peek_message).
void scripted_post_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
// The window made by create_window_ex, null before and after it lives.
Window* scripted_window();

// Surfaces: the pitch the chain is made with (640..1024), and whether lock
// reports it with DDSD_PITCH. New surfaces are filled with 0xCD.
extern int32_t scripted_surface_pitch;
extern int32_t scripted_lock_reports_pitch;
constexpr int32_t scripted_surface_max_pitch = 1024;
constexpr int32_t scripted_surface_rows = 480;
// The memory currently behind the primary surface and the back buffer (a
// flip swaps them), pitch scripted_surface_pitch; null before creation.
const uint8_t* scripted_front_pixels();
const uint8_t* scripted_back_pixels();
// The palette given to dd_create_palette, and whether it is on the primary.
const PaletteEntry* scripted_palette_entries();
int32_t scripted_palette_attached();

// Wave device: the formats it takes (null: every valid one); the format it
// was opened in; the headers queued and not yet finished, in order.
extern bool (*scripted_wave_accepts)(const WaveFormat* format);
extern WaveFormat scripted_wave_format;
int32_t scripted_wave_queued();
WaveHeader* scripted_wave_queued_at(int32_t index);
// Plays the first count queued headers: each gets WHDR_DONE and leaves the
// queue. Returns how many were finished.
int32_t scripted_wave_finish(int32_t count);
// Plays one queued header out of turn; false when it is not queued.
bool scripted_wave_finish_header(WaveHeader* header);
