#include "synth/snapshot.h"

#include <cstring>

namespace {

int32_t snapshot_line_used(const Reverb& state, int32_t k) { return state.comb_delay[k] + 1; }

}  // namespace

bool synth_snapshot_save(SynthSnapshot* snapshot) {
  for (int32_t k = 0; k < comb_count; ++k) {
    const int32_t used = snapshot_line_used(reverb, k);
    if (used < 0 || used > snapshot_line_floats || used > comb_line_length) return false;
  }
  snapshot->voice_osc = voice_osc;
  snapshot->voice_filter = voice_filter;
  snapshot->aux_filter = aux_filter;
  snapshot->amp_envelope = amp_envelope;
  snapshot->filter_envelope = filter_envelope;
  snapshot->sampler = sampler;
  snapshot->reverb = reverb;
  snapshot->dry_level = dry_level;
  snapshot->wet_level = wet_level;
  sequencer_save(&snapshot->sequencer);
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] == nullptr) continue;
    std::memcpy(snapshot->lines[k], reverb.comb_line[k], sizeof(float) * snapshot_line_used(reverb, k));
  }
  return true;
}

void synth_snapshot_load(const SynthSnapshot* snapshot) {
  voice_osc = snapshot->voice_osc;
  voice_filter = snapshot->voice_filter;
  aux_filter = snapshot->aux_filter;
  amp_envelope = snapshot->amp_envelope;
  filter_envelope = snapshot->filter_envelope;
  sampler = snapshot->sampler;
  reverb = snapshot->reverb;
  dry_level = snapshot->dry_level;
  wet_level = snapshot->wet_level;
  sequencer_load(&snapshot->sequencer);
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] == nullptr) continue;
    std::memcpy(reverb.comb_line[k], snapshot->lines[k], sizeof(float) * snapshot_line_used(reverb, k));
  }
}
