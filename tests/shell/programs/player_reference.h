// For the player's tests: the synthesizer their references are rendered on,
// the block renderer itself beside the player's session.
#pragma once

#include "session/session.h"
#include "shell/player.h"
#include "synth/setup.h"
#include "synth/synth.h"
#include "synth/trace.h"

inline Synth player_reference{};

// The reference back at the song's top, set up (without trace lines) the
// first time.
inline void player_reference_restart() {
  static bool ready = false;
  if (!ready) {
    synth_setup_without_raw_dump(&player_reference);
    synth_trace_set_sink(&player_reference, nullptr, nullptr);
    ready = true;
  }
  synth_restart(&player_reference);
}
