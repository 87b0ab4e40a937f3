#include "session/live.h"

#include <cstring>

#include "session/session.h"
#include "synth/common.h"
#include "synth/convert.h"
#include "synth/process.h"
#include "synth/sequencer.h"
#include "synth/setup.h"
#include "synth/snapshot.h"

namespace {

struct LiveState {
  float mix[2 * session_block_frames];
  int16_t block[2 * session_block_frames];
  int32_t next;      // frames of the block handed out
  int32_t from;      // where the block's current rendering call began
  int32_t rendered;  // 1 when the block is rendered from `from` to its end
  SynthSnapshot at_from;
};

LiveState live;

// One rendering call over frames first..last of the block, into the block.
void live_render_span(int32_t first, int32_t last) {
  const int32_t values = 2 * (last - first);
  if (values <= 0) return;
  float* mix = live.mix + 2 * first;
  std::memset(mix, 0, sizeof(float) * static_cast<size_t>(values));
  synth_process(reinterpret_cast<StereoFrame*>(mix), values);
  convert_to_16bit(mix, live.block + 2 * first, values);
}

void live_render_ahead() {
  const bool saved = synth_snapshot_save(&live.at_from);
  static_cast<void>(saved);  // the reverb's own lines always fit
  live_render_span(live.from, session_block_frames);
  live.rendered = 1;
}

}  // namespace

void live_start() {
  SessionSettings settings;
  session_start(settings, nullptr);
  live_restart();
}

void live_restart() {
  synth_restart();
  live.next = session_block_frames;  // the next frame starts a block
  live.from = 0;
  live.rendered = 0;
}

void live_render(int16_t* out, int32_t frames) {
  while (frames > 0) {
    if (live.next == session_block_frames) {
      live.next = 0;
      live.from = 0;
      live.rendered = 0;
    }
    if (!live.rendered) live_render_ahead();
    int32_t n = session_block_frames - live.next;
    if (n > frames) n = frames;
    std::memcpy(out, live.block + 2 * live.next, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    live.next += n;
    out += 2 * n;
    frames -= n;
  }
}

void live_event(const uint8_t* event) {
  if (live.rendered && live.next < session_block_frames) {
    // Back to where the call began, and the same samples up to this frame.
    synth_snapshot_load(&live.at_from);
    live_render_span(live.from, live.next);
    live.from = live.next;
    live.rendered = 0;
  }
  sequencer_run_event(event);
}
