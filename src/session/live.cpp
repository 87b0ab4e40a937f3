#include "session/live.h"

#include <cstring>

#include "synth/common.h"
#include "synth/convert.h"
#include "synth/process.h"
#include "synth/reverb.h"
#include "synth/sequencer.h"
#include "synth/setup.h"

namespace {

// The next `frames` frames of the current rendering call, within the block,
// straight into out.
void live_render_part(Live* live, int16_t* out, int32_t frames) {
  if (!live->begun) {
    live->voice = synth_voice_sounds(&live->synth) ? 1 : 0;
    live->begun = 1;
  }
  const int32_t values = 2 * frames;
  std::memset(live->mix, 0, sizeof(float) * static_cast<size_t>(values));
  synth_process_part(&live->synth, reinterpret_cast<StereoFrame*>(live->mix), values, live->voice != 0);
  convert_to_16bit(live->mix, out, values);
}

// Puts an envelope at the end of a release from silence.
void live_rest(Envelope* envelope) {
  envelope->stage = 3;
  envelope->value = 0.0f;
  envelope->increment = 0.0f;
  envelope->steps_left = 0;
  envelope->finished = 1;
}

}  // namespace

void live_start(Live* live) {
  if (!live->ready) {
    synth_setup_without_raw_dump(&live->synth);
    live->ready = 1;
  }
  synth_trace_set_sink(&live->synth, nullptr, nullptr);
  live_restart(live);
}

void live_restart(Live* live) {
  synth_restart(&live->synth);
  live->next = session_block_frames;  // the next frame starts a block
  live->begun = 0;
}

void live_silence(Live* live) {
  live_rest(&live->synth.amp_envelope);
  live_rest(&live->synth.filter_envelope);
}

void live_render(Live* live, int16_t* out, int32_t frames) {
  while (frames > 0) {
    if (live->next == session_block_frames) {
      live->next = 0;
      live->begun = 0;
    }
    const int32_t in_block = session_block_frames - live->next;
    const int32_t n = frames < in_block ? frames : in_block;
    live_render_part(live, out, n);
    live->next += n;
    out += 2 * n;
    frames -= n;
  }
}

namespace {

// Before the synthesizer changes at the frame handed out next: the block's
// rendering call ends there, as a row boundary would end it, and the next
// one starts after the change (and after any other on this frame).
void live_split(Live* live) { live->begun = 0; }

}  // namespace

void live_event(Live* live, const uint8_t* event) {
  live_split(live);
  sequencer_run_event(&live->synth, event);
}

namespace {

void live_take_envelope(Envelope* to, const Envelope& from) {
  to->attack_time = from.attack_time;
  to->decay_time = from.decay_time;
  to->sustain_level = from.sustain_level;
  to->release_time = from.release_time;
  to->peak_level = from.peak_level;
}

void live_take_filter(Filter* to, const Filter& from) {
  to->cutoff = from.cutoff;
  to->resonance = from.resonance;
  to->mode = from.mode;
}

}  // namespace

void live_take_voice(Live* live, const Synth* from) {
  live_split(live);
  Synth& s = live->synth;
  s.voice_osc.table = from->voice_osc.table;
  live_take_envelope(&s.amp_envelope, from->amp_envelope);
  live_take_envelope(&s.filter_envelope, from->filter_envelope);
  live_take_filter(&s.voice_filter, from->voice_filter);
  live_take_filter(&s.aux_filter, from->aux_filter);
  s.dry_level = from->dry_level;
  s.wet_level = from->wet_level;
}

void live_release(Live* live) {
  if (live->ready) synth_release(&live->synth);
  live->ready = 0;
}
