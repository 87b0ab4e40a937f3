/*
 * Saves a Synth by plain assignment plus the contents of its comb lines, and loads it by the
 * reverse, then repairs what assignment gets wrong. Pointers owned by the receiving instance are
 * put back, and envelope links are moved from the source's records to its own. Both directions
 * size the line copies from comb_delay.
 */
#include "synth/snapshot.h"

#include <cstring>

namespace {

// Positions 0..comb_delay are in use, hence the extra one: a delay of 4415 gives 4416 floats, the
// most a snapshot holds.
int32_t snapshot_line_used(const Reverb& state, int32_t k) { return state.comb_delay[k] + 1; }

// A link from one record to an envelope of `from` becomes the same link
// within `to`; a link that points elsewhere (or nowhere) is kept.
Envelope* snapshot_relink(Envelope* link, const Synth* from, Synth* to) {
  if (link == &from->amp_envelope) return &to->amp_envelope;
  if (link == &from->filter_envelope) return &to->filter_envelope;
  return link;
}

// The music of `music` (taken from `from`) into `to`, keeping `to`'s own
// lines, buffers and outputs.
void snapshot_put_music(Synth* to, const Synth& music, const Synth* from) {
  // Taken first, because the assignment below overwrites the instance's own pointers too.
  const Synth own = *to;
  *to = music;
  for (int32_t k = 0; k < comb_count; ++k) to->reverb.comb_line[k] = own.reverb.comb_line[k];
  to->trace = own.trace;
  to->trace_context = own.trace_context;
  to->raw_dump_file = own.raw_dump_file;
  to->raw_dump_buffer = own.raw_dump_buffer;
  to->scratch = own.scratch;
  // The copied links still hold addresses inside `from`, not inside the snapshot. Only addresses
  // are compared; nothing is read through `from`.
  to->voice_osc.envelope = snapshot_relink(to->voice_osc.envelope, from, to);
  to->voice_filter.envelope = snapshot_relink(to->voice_filter.envelope, from, to);
  to->aux_filter.envelope = snapshot_relink(to->aux_filter.envelope, from, to);
}

bool snapshot_lines_fit(const Reverb& reverb) {
  for (int32_t k = 0; k < comb_count; ++k) {
    const int32_t used = snapshot_line_used(reverb, k);
    if (used < 0 || used > snapshot_line_floats || used > comb_line_length) return false;
  }
  return true;
}

}  // namespace

bool synth_snapshot_save(const Synth* synth, SynthSnapshot* snapshot) {
  // Checked before anything is written, so a refused save leaves the snapshot as it was.
  if (!snapshot_lines_fit(synth->reverb)) return false;
  snapshot->synth = *synth;
  snapshot->from = synth;
  for (int32_t k = 0; k < comb_count; ++k) {
    if (synth->reverb.comb_line[k] == nullptr) continue;
    std::memcpy(snapshot->lines[k], synth->reverb.comb_line[k],
                sizeof(float) * static_cast<size_t>(snapshot_line_used(synth->reverb, k)));
  }
  return true;
}

void synth_snapshot_load(Synth* synth, const SynthSnapshot* snapshot) {
  snapshot_put_music(synth, snapshot->synth, snapshot->from);
  for (int32_t k = 0; k < comb_count; ++k) {
    // The snapshot's pointer serves only as a mark that the line was saved; its target is not
    // read.
    if (synth->reverb.comb_line[k] == nullptr || snapshot->synth.reverb.comb_line[k] == nullptr) continue;
    // The delays are already the snapshot's here, so the length matches what was saved.
    std::memcpy(synth->reverb.comb_line[k], snapshot->lines[k],
                sizeof(float) * static_cast<size_t>(snapshot_line_used(synth->reverb, k)));
  }
}
