/*
 * Turns each command into calls on the session and reports the result. transport_apply works out
 * relative moves from one copy of the position, then reads the position again for the pause and
 * loop states it returns. Seeks share a helper that also fills in the outcome.
 */
#include "session/transport.h"

namespace {

// The master steps of one pass of the session's song (at most 256).
int32_t transport_song_steps(const Session* session) {
  const int64_t rows = session_song_rows(session, int64_t{256} * rows_per_pattern);
  // Rounds up, so a last step only partly filled still counts: rows_per_pattern + 1 rows make 2
  // steps.
  return static_cast<int32_t>((rows + rows_per_pattern - 1) / rows_per_pattern);
}

void transport_seek_to(Session* session, int32_t step, int32_t row, TransportOutcome* outcome) {
  // A step back from step 0 asks for -1 and lands on 0; the outcome carries the clamped target.
  if (step < 0) step = 0;
  if (row < 0) row = 0;
  session_seek(session, step, row);
  outcome->sought = 1;
  outcome->step = step;
  outcome->row = row;
}

}  // namespace

TransportOutcome transport_apply(Session* session, const TransportCommand& command) {
  TransportOutcome outcome{};
  const SessionPosition position = session_position(session);
  switch (command.kind) {
    case transport_play_pause:
      session_pause(session, position.paused ? 0 : 1);
      break;
    case transport_pause:
      session_pause(session, command.paused);
      break;
    case transport_step_back:
      transport_seek_to(session, position.step - 1, 0, &outcome);
      break;
    case transport_step_on:
      // Going on from step 9 of a 10-step song gives 10 >= 10, so past_end is 1, yet the seek
      // still happens.
      outcome.past_end = position.step + 1 >= transport_song_steps(session) ? 1 : 0;
      transport_seek_to(session, position.step + 1, 0, &outcome);
      break;
    case transport_to_top:
      transport_seek_to(session, 0, 0, &outcome);
      break;
    case transport_seek:
      transport_seek_to(session, command.step, command.row, &outcome);
      break;
    case transport_loop_step:
      if (position.looping_steps) {
        session_loop_off(session);
      } else if (position.step >= 0) {
        session_loop(session, position.step, position.step);
      }
      break;
    case transport_loop:
      session_loop(session, command.step, command.last);
      break;
    case transport_loop_off:
      session_loop_off(session);
      break;
    case transport_replace:
      session_replace(session, command.song);
      break;
  }
  const SessionPosition after = session_position(session);
  outcome.paused = after.paused;
  outcome.looping = after.looping_steps;
  return outcome;
}
