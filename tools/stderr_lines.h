// Standard error for a loop that must never wait on it: play writes its
// status line and each save's message from the loop that feeds the sound, and
// a terminal held with Ctrl-S or a pipe nobody reads must not hold the sound.
//
//   stderr_lines_open();            // once, before the loop
//   stderr_lines_put(text);         // in the loop: written now if standard error takes it
//   stderr_lines_put(text);         // ... or kept, and written by a later put or flush
//   stderr_lines_flush();           // in the loop: what is kept, as far as it is taken
//   stderr_lines_close(wait_ms);    // after the loop: what is kept, waiting at most wait_ms
//   stderr_lines_dropped();         // the texts dropped: kept text past stderr_lines_keep
//
// A regular file never holds a writer back: text for one is written at once,
// as std::cerr would. Anything else (a terminal, a pipe, a socket) is written
// through a descriptor of its own opened without blocking (the shared one's
// flags stay as they are, for the shell and every other process on it); where
// none opens, a text is written only when poll says it fits. Text that is not
// taken is kept, up to stderr_lines_keep bytes; a text that would go past
// that is dropped whole and counted.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t stderr_lines_keep = 16384;

void stderr_lines_open();
void stderr_lines_put(const std::string& text);
void stderr_lines_flush();
void stderr_lines_close(int32_t wait_ms);
int64_t stderr_lines_dropped();
