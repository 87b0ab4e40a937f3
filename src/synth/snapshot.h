// The synthesizer's whole playing state in one record, to be put back later:
// the voice, the filters, the envelopes, the drums, the reverb (its records
// and the used part of its comb lines), the mix levels and the sequencer.
//
// synth_snapshot_save(snapshot) copies the state in; synth_snapshot_load puts
// it back, after which the block renderer renders exactly what it rendered
// after the save. Both keep the tables, the samples and the lines themselves
// (the snapshot holds what the lines contain, not where they are). A save
// returns false, and the snapshot must not be loaded, when a comb line is
// longer than a snapshot holds (it never is with the reverb's own delays).
#pragma once

#include <cstdint>

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/sequencer.h"

// Floats kept of each comb line: positions 0..comb_delay, at most 99.95 ms.
constexpr int32_t snapshot_line_floats = 4416;

struct SynthSnapshot {
  Oscillator voice_osc;
  Filter voice_filter;
  Filter aux_filter;
  Envelope amp_envelope;
  Envelope filter_envelope;
  Sampler sampler;
  Reverb reverb;
  float dry_level;
  float wet_level;
  SequencerState sequencer;
  float lines[comb_count][snapshot_line_floats];
};

bool synth_snapshot_save(SynthSnapshot* snapshot);
void synth_snapshot_load(const SynthSnapshot* snapshot);
