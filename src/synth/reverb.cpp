/*
 * Adds a reverb tail to the mix: the left channel feeds four parallel feedback combs, and their
 * sum, scaled by wet_level, is added to both channels beside the dry signal. Each comb sends its
 * delayed output back through a gain and a one-pole low-pass, so high frequencies die away sooner
 * than low ones. reverb_init has to come before processing, as it sets the gains and delays.
 * Lines, positions and memories carry the tail from one call to the next.
 */
#include "synth/reverb.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/heap.h"
#include "synth/common.h"
#include "synth/filter.h"
#include "synth/synth.h"

namespace {

constexpr float comb_delay_ms[comb_count] = {52.9f, 64.88f, 80.99f, 99.95f};
// Feedback gain exponents: each comb falls by 60 dB in 5.5 s.
constexpr double comb_gain_exponent[comb_count] = {
    -0.028854545205831528, -0.03538908809423447, -0.044176362454891205, -0.05451817438006401};

constexpr uint32_t comb_line_bytes = comb_line_length * sizeof(float);

float* reverb_alloc_line() {
  float* line = static_cast<float*>(heap_alloc(comb_line_bytes));
  // reverb_comb reads an entry before it first writes it, so a fresh line must hold silence.
  if (line != nullptr) std::memset(line, 0, comb_line_bytes);
  return line;
}

bool reverb_lines_ready(const Reverb& reverb) {
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] == nullptr) return false;
  }
  return true;
}

// One comb for one frame: returns the value written comb_delay + 1 frames
// earlier and writes the damped feedback in its place.
inline float reverb_comb(Reverb& reverb, int32_t k, float input) {
  float* line = reverb.comb_line[k];
  int32_t p = reverb.comb_position[k];
  const float out = line[p];
  // Rounded to float here, before the damping: the SSE2 form rounds at the same point, and joining
  // the two steps would break the bit-for-bit match.
  line[p] = static_cast<float>(static_cast<double>(reverb.comb_gain[k]) * out + comb_input_gain * input);
  line[p] = static_cast<float>(static_cast<double>(reverb.damping_complement) * line[p] +
                               static_cast<double>(reverb.damping) * reverb.comb_memory[k]);
  reverb.comb_memory[k] = line[p];
  p = p + 1;
  // The loop covers comb_delay + 1 entries: with a delay of 3 the position runs 0, 1, 2, 3, 0, so
  // a value returns after four frames.
  if (p > reverb.comb_delay[k]) p = 0;
  reverb.comb_position[k] = p;
  return out;
}

}  // namespace

void reverb_init(Synth* synth) {
  Reverb& reverb = synth->reverb;
  reverb.damping = static_cast<float>(std::exp(4000.0 / sample_rate * -two_pi));
  reverb.damping_complement = static_cast<float>(1.0 - static_cast<double>(reverb.damping));
  // The lines are asked for in order until one cannot be had; the reverb
  // stays dry until all four are there (reverb_lines_ready). Lines that exist
  // already are kept, tail and all.
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] != nullptr) continue;
    reverb.comb_line[k] = reverb_alloc_line();
    if (reverb.comb_line[k] == nullptr) break;
  }
  const double samples_per_ms = sample_rate / 1000.0;
  for (int32_t k = 0; k < comb_count; ++k) {
    reverb.comb_delay[k] = static_cast<int32_t>(samples_per_ms * comb_delay_ms[k]);
    // Each exponent is -3 * delay / 5.5 s: for 52.9 ms, -3 * 0.0529 / 5.5 = -0.02885, a gain of
    // about 0.936 per trip round the loop.
    reverb.comb_gain[k] = static_cast<float>(std::pow(10.0, comb_gain_exponent[k]));
  }
}

void reverb_clear(Synth* synth) {
  Reverb& reverb = synth->reverb;
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] != nullptr) std::memset(reverb.comb_line[k], 0, comb_line_bytes);
    reverb.comb_position[k] = 0;
    reverb.comb_memory[k] = 0.0f;
  }
}

bool reverb_has_run_away(const Synth* synth) {
  const Reverb& reverb = synth->reverb;
  for (int32_t k = 0; k < comb_count; ++k) {
    if (filter_value_ran_away(reverb.comb_memory[k])) return true;
    const float* line = reverb.comb_line[k];
    if (line == nullptr) continue;
    const int32_t delay = reverb.comb_delay[k];
    for (int32_t i = 0; i <= delay && i < comb_line_length; ++i) {
      if (filter_value_ran_away(line[i])) return true;
    }
  }
  return false;
}

void reverb_release(Synth* synth) {
  for (float*& line : synth->reverb.comb_line) {
    heap_free(line);
    // A null line sends reverb_process down its dry path and lets reverb_init allocate again.
    line = nullptr;
  }
}

void reverb_process(Synth* synth, StereoFrame* buffer, int32_t count) {
  if (count <= 0) return;
  Reverb& reverb = synth->reverb;
  // count is in floats, not frames: 5 gives 2 + 1 = 3 frames, and the last frame's right value is
  // processed too.
  const int32_t frames = count / 2 + (count & 1);
  const double dry = synth->dry_level;
  const double wet = synth->wet_level;
  if (!reverb_lines_ready(reverb)) {
    for (int32_t i = 0; i < frames; ++i) {
      buffer[i].left = static_cast<float>(dry * buffer[i].left);
      buffer[i].right = static_cast<float>(dry * buffer[i].right);
    }
    return;
  }
  for (int32_t i = 0; i < frames; ++i) {
    const float input = buffer[i].left;
    const float out0 = reverb_comb(reverb, 0, input);
    const float out1 = reverb_comb(reverb, 1, input);
    const float out2 = reverb_comb(reverb, 2, input);
    const float out3 = reverb_comb(reverb, 3, input);
    // Summed in double from comb 3 down to comb 0, as in the SSE2 form; another order could round
    // differently.
    const float sum = static_cast<float>(((static_cast<double>(out3) + out2) + out1) + out0);
    buffer[i].left = static_cast<float>(dry * buffer[i].left + wet * sum);
    buffer[i].right = static_cast<float>(dry * buffer[i].right + wet * sum);
  }
}

