// The transport: the one place where a front end's controls become moves of
// a music session (session.h), the bridge between a tracker's player and its
// music. `play`'s keys, `play --watch`, the studio's worklet and the cut's
// page all send their commands here; none moves the session itself.
//
//   TransportCommand command{};
//   command.kind = transport_step_on;
//   const TransportOutcome done = transport_apply(session, command);
//   if (done.sought) { ... drop the sound queued ahead, move the picture ... }
//
// The steps counted are master steps, from the step playing (the session's
// position, at the last frame it handed out):
// - transport_play_pause toggles the pause, transport_pause sets it (paused);
// - transport_step_back, transport_step_on and transport_to_top seek to the
//   top of the step before, after, or of step 0 (never before step 0);
//   transport_seek goes to (step, row);
// - transport_loop_step loops the step playing, or ends a loop that holds;
//   transport_loop loops steps step..last; transport_loop_off ends it;
// - transport_replace puts `song` (null: the built-in one) in play from the
//   next row boundary (session_replace).
// The outcome says whether the session sought (and to which step and row),
// the pause and loop states after the command, and, for a step on, whether
// the step sought lies past the end of one pass of the song (the session
// then holds or loops as it does at the end).
#pragma once

#include <cstdint>

#include "session/session.h"
#include "song/song_file.h"

enum TransportKind : int32_t {
  transport_play_pause = 0,
  transport_pause,
  transport_step_back,
  transport_step_on,
  transport_to_top,
  transport_seek,
  transport_loop_step,
  transport_loop,
  transport_loop_off,
  transport_replace,
};

struct TransportCommand {
  TransportKind kind;
  int32_t step;     // transport_seek, transport_loop: the (first) step
  int32_t row;      // transport_seek
  int32_t last;     // transport_loop: the last step
  int32_t paused;   // transport_pause
  const SongFile* song;  // transport_replace
};

struct TransportOutcome {
  int32_t sought;     // 1 when the session sought
  int32_t step;       // where to, when it did
  int32_t row;
  int32_t paused;     // after the command
  int32_t looping;    // 1 while a loop of steps holds
  int32_t past_end;   // 1 when a step on went past the song's last step
};

TransportOutcome transport_apply(Session* session, const TransportCommand& command);
