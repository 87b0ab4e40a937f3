// The signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT), for
// commands that finish or undo the work under way before they end: capture
// closes and removes its video file, a frames run trims its frames to a whole
// prefix. stop_signals_catch makes each of them set stop_signal instead of
// ending the process; a signal the process was started with ignored (nohup,
// a background job) stays ignored. Once the work is undone,
// stop_signals_end ends the process by the signal that came, as it would
// have ended without the catch.
//
//   stop_signals_catch();               // before the first file is made
//   for (...) { if (stop_signal != 0) break; ... }
//   if (stop_signal != 0) { undo; stop_signals_end(); }
#pragma once

#include <csignal>

extern volatile sig_atomic_t stop_signal;  // the signal that asked to stop, or 0

void stop_signals_catch();
[[noreturn]] void stop_signals_end();
