// A synthesizer's music at one moment, to be put back later: a copy of the
// Synth value (synth.h: the voice, the filters, the envelopes, the drums, the
// reverb, the mix levels and the sequencer) and the used part of its comb
// lines.
//
// synth_snapshot_save(synth, snapshot) copies the state in; synth_snapshot_load
// puts it back into a synth (the same one or another set up one), after which
// the block renderer renders exactly what it rendered after the save. The
// synth loaded into keeps its own lines, mix buffer, raw dump and trace sink
// (the snapshot holds what the lines contain, not where they are). A save
// returns false, and the snapshot must not be loaded, when a comb line is
// longer than a snapshot holds (it never is with the reverb's own delays).
#pragma once

#include <cstdint>

#include "synth/synth.h"

// Floats kept of each comb line: positions 0..comb_delay, at most 99.95 ms.
constexpr int32_t snapshot_line_floats = 4416;

struct SynthSnapshot {
  Synth synth;
  const Synth* from;  // where it was taken: the records' links point into it
  float lines[comb_count][snapshot_line_floats];
};

bool synth_snapshot_save(const Synth* synth, SynthSnapshot* snapshot);
void synth_snapshot_load(Synth* synth, const SynthSnapshot* snapshot);
