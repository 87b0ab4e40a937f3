#include "synth/process_forms.h"

#if MB_SYNTH_HAS_SSE2

#include <emmintrin.h>

#include <cstdint>

#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/synth.h"

namespace {

// A drum slot that sounds in this segment: it adds samples[f] (halved, for
// slot 1) to frames f = 0 .. frames - 1.
struct ProcessDrum {
  const float* samples;
  int32_t frames;
  bool half;
};

struct ProcessDrums {
  ProcessDrum slot[sampler_slots];  // in slot order, as sampler_render adds them
  int32_t count;
};

// Moves every playing slot of the sampler on by `frames` frames, exactly as
// sampler_render would, and lists what each slot adds. The sampler's state is
// touched by nothing else in the chain, so it can move first.
void process_take_drums(Sampler& sampler, int32_t frames, ProcessDrums* drums) {
  drums->count = 0;
  // Most segments play no drum at all, which four compares tell.
  static_assert(sampler_slots == 16);
  const __m128i idle = _mm_set1_epi32(-1);
  const auto* positions = reinterpret_cast<const __m128i*>(sampler.position);
  const __m128i all_idle =
      _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(positions), idle),
                                  _mm_cmpeq_epi32(_mm_loadu_si128(positions + 1), idle)),
                    _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(positions + 2), idle),
                                  _mm_cmpeq_epi32(_mm_loadu_si128(positions + 3), idle)));
  if (_mm_movemask_epi8(all_idle) == 0xFFFF) return;
  for (int32_t slot = 0; slot < sampler_slots; ++slot) {
    const int32_t position = sampler.position[slot];
    if (position == -1) continue;
    const float* samples = drum_samples[slot];
    const int32_t length = sampler.length[slot];
    if (samples == nullptr || position < 0 || position >= length) {
      sampler.position[slot] = -1;
      continue;
    }
    const int32_t left = length - position;
    const int32_t played = left < frames ? left : frames;
    drums->slot[drums->count] = ProcessDrum{samples + position, played, slot == 1};
    drums->count += 1;
    sampler.position[slot] = played == left ? -1 : position + played;
  }
}

inline float process_drum_sample(const ProcessDrum& drum, int32_t frame) {
  float s = drum.samples[frame];
  if (drum.half) s = s * 0.5f;
  return s;
}

inline float process_clip(float v) {
  if (v > 32767.0f) return 32767.0f;
  if (!(v >= -32768.0f)) return -32768.0f;  // NaN lands here too
  return v;
}

inline __m128d process_pair(float first, float second) {
  return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(first), _mm_set_ss(second)));
}

// Whether the fused pass is written for the state it would start from.
bool process_fits(const Synth& synth, bool voice) {
  const Reverb& reverb = synth.reverb;
  const Oscillator& voice_osc = synth.voice_osc;
  const Filter& voice_filter = synth.voice_filter;
  for (int32_t k = 0; k < comb_count; ++k) {
    if (reverb.comb_line[k] == nullptr) return false;
    if (reverb.comb_delay[k] < 0 || reverb.comb_delay[k] >= comb_line_length) return false;
    if (reverb.comb_position[k] < 0 || reverb.comb_position[k] > reverb.comb_delay[k]) return false;
    for (int32_t j = 0; j < k; ++j) {
      if (reverb.comb_line[j] == reverb.comb_line[k]) return false;
    }
  }
  if (!voice) return true;
  return voice_osc.table != nullptr && voice_osc.envelope != nullptr && voice_filter.envelope != nullptr &&
         voice_osc.envelope != voice_filter.envelope && voice_filter.resonance != 0.0f;
}

// The whole chain over (count + 1) / 2 frames, frame by frame. With the voice
// running, the filter writes its output to both channels, so left and right
// are equal from there on and are worked out once; without it they can
// differ and go through the mix as a pair of double lanes.
template <bool voice>
void process_frames(Synth& synth, StereoFrame* buffer, int32_t count) {
  const int32_t frames = count / 2 + (count & 1);
  Oscillator& voice_osc = synth.voice_osc;
  Filter& voice_filter = synth.voice_filter;
  Reverb& reverb = synth.reverb;

  ProcessDrums drums;
  process_take_drums(synth.sampler, frames, &drums);

  // The voice, held in locals for the pass and stored back at its end.
  uint32_t phase = voice_osc.phase;
  const uint32_t phase_step = static_cast<uint32_t>(voice_osc.phase_step);
  const float* const table = voice_osc.table;
  float amplitude = voice_osc.amplitude;
  Envelope* const amp = voice_osc.envelope;
  int32_t osc_countdown = voice_osc.control_countdown;
  float coefficient = voice_filter.coefficient;
  const double cutoff = voice_filter.cutoff;
  const double resonance = voice_filter.resonance;
  float band = voice_filter.band;
  float low = voice_filter.low;
  float high = voice_filter.high;
  Envelope* const sweep = voice_filter.envelope;
  int32_t filter_countdown = voice_filter.control_countdown;
  const int32_t mode = voice_filter.mode;

  // The combs: 0 and 1 share one register, 2 and 3 the other.
  const __m128d gain01 = process_pair(reverb.comb_gain[0], reverb.comb_gain[1]);
  const __m128d gain23 = process_pair(reverb.comb_gain[2], reverb.comb_gain[3]);
  const __m128d damping = _mm_set1_pd(reverb.damping);
  const __m128d complement = _mm_set1_pd(reverb.damping_complement);
  __m128d memory01 = process_pair(reverb.comb_memory[0], reverb.comb_memory[1]);
  __m128d memory23 = process_pair(reverb.comb_memory[2], reverb.comb_memory[3]);
  int32_t position[comb_count];
  for (int32_t k = 0; k < comb_count; ++k) position[k] = reverb.comb_position[k];

  const double dry = synth.dry_level;
  const double wet = synth.wet_level;
  const __m128d dry_pair = _mm_set1_pd(dry);
  const __m128 lowest = _mm_set1_ps(-32768.0f);
  const __m128 highest = _mm_set1_ps(32767.0f);
  // The right value of the last frame is left unclipped when count is odd.
  float last_right = 0.0f;

  int32_t done = 0;
  while (done < frames) {
    // A run ends where the first comb comes back to the start of its loop.
    int32_t run = frames - done;
    for (int32_t k = 0; k < comb_count; ++k) {
      const int32_t to_wrap = reverb.comb_delay[k] + 1 - position[k];
      if (to_wrap < run) run = to_wrap;
    }
    float* const line0 = reverb.comb_line[0] + position[0];
    float* const line1 = reverb.comb_line[1] + position[1];
    float* const line2 = reverb.comb_line[2] + position[2];
    float* const line3 = reverb.comb_line[3] + position[3];
    StereoFrame* const frame = buffer + done;

    for (int32_t i = 0; i < run; ++i) {
      const int32_t f = done + i;
      float left;
      __m128 pair = _mm_setzero_ps();
      if constexpr (voice) {
        if (osc_countdown == 0) {
          amplitude = env_next(amp);
          osc_countdown = control_divisor;
        }
        const float x = table[phase >> 16] * amplitude;
        phase = (phase + phase_step) & 0x3FFFFFFFu;
        osc_countdown = osc_countdown - 1;
        // The tone added to the right value is overwritten by the filter.
        const float input = frame[i].left + x;
        if (filter_countdown == 0) {
          const double sweep_hz = env_next(sweep);
          coefficient = static_cast<float>((sweep_hz + cutoff) * two_pi / sample_rate);
          filter_countdown = control_divisor;
        }
        band = static_cast<float>(static_cast<double>(band) - static_cast<double>(coefficient) * high);
        low = static_cast<float>(static_cast<double>(low) - static_cast<double>(band) * coefficient);
        high = static_cast<float>(static_cast<double>(band) / resonance - static_cast<double>(low) + input);
        filter_countdown = filter_countdown - 1;
        left = mode == 1 ? high : mode == 2 ? band : low;
        for (int32_t d = 0; d < drums.count; ++d) {
          if (f < drums.slot[d].frames) left = left + process_drum_sample(drums.slot[d], f);
        }
      } else {
        pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame + i)));
        for (int32_t d = 0; d < drums.count; ++d) {
          if (f < drums.slot[d].frames) pair = _mm_add_ps(pair, _mm_set1_ps(process_drum_sample(drums.slot[d], f)));
        }
        left = _mm_cvtss_f32(pair);
      }

      // The four combs, each reading its line before writing it.
      const float out0 = line0[i];
      const float out1 = line1[i];
      const float out2 = line2[i];
      const float out3 = line3[i];
      const __m128d feed = _mm_set1_pd(comb_input_gain * static_cast<double>(left));
      const __m128d fed01 =
          _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(gain01, process_pair(out0, out1)), feed)));
      const __m128d fed23 =
          _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(gain23, process_pair(out2, out3)), feed)));
      const __m128 damped01 =
          _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(complement, fed01), _mm_mul_pd(damping, memory01)));
      const __m128 damped23 =
          _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(complement, fed23), _mm_mul_pd(damping, memory23)));
      memory01 = _mm_cvtps_pd(damped01);
      memory23 = _mm_cvtps_pd(damped23);
      _mm_store_ss(line0 + i, damped01);
      _mm_store_ss(line1 + i, _mm_shuffle_ps(damped01, damped01, _MM_SHUFFLE(1, 1, 1, 1)));
      _mm_store_ss(line2 + i, damped23);
      _mm_store_ss(line3 + i, _mm_shuffle_ps(damped23, damped23, _MM_SHUFFLE(1, 1, 1, 1)));
      const float sum = static_cast<float>(((static_cast<double>(out3) + out2) + out1) + out0);
      const double wet_sum = wet * sum;

      if constexpr (voice) {
        const float mixed = static_cast<float>(dry * left + wet_sum);
        const float clipped = process_clip(mixed);
        frame[i].left = clipped;
        frame[i].right = clipped;
        last_right = mixed;
      } else {
        const __m128 mixed =
            _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(dry_pair, _mm_cvtps_pd(pair)), _mm_set1_pd(wet_sum)));
        const __m128 clipped = _mm_min_ps(_mm_max_ps(mixed, lowest), highest);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame + i), _mm_castps_si128(clipped));
        last_right = _mm_cvtss_f32(_mm_shuffle_ps(mixed, mixed, _MM_SHUFFLE(1, 1, 1, 1)));
      }
    }

    for (int32_t k = 0; k < comb_count; ++k) {
      position[k] += run;
      if (position[k] > reverb.comb_delay[k]) position[k] = 0;
    }
    done += run;
  }
  if ((count & 1) != 0) buffer[frames - 1].right = last_right;

  if constexpr (voice) {
    voice_osc.phase = phase;
    voice_osc.amplitude = amplitude;
    voice_osc.control_countdown = osc_countdown;
    voice_filter.coefficient = coefficient;
    voice_filter.band = band;
    voice_filter.low = low;
    voice_filter.high = high;
    voice_filter.control_countdown = filter_countdown;
  }
  for (int32_t k = 0; k < comb_count; ++k) reverb.comb_position[k] = position[k];
  // One 16-byte store of the four, not two halves read back whole: a load
  // that spans two smaller stores waits for both, which a short segment feels.
  float memory[4];
  _mm_storeu_ps(memory, _mm_movelh_ps(_mm_cvtpd_ps(memory01), _mm_cvtpd_ps(memory23)));
  for (int32_t k = 0; k < comb_count; ++k) reverb.comb_memory[k] = memory[k];
}

}  // namespace

void synth_process_sse2(Synth* synth, StereoFrame* buffer, int32_t count, bool voice) {
  if (count <= 0) return;
  if (!process_fits(*synth, voice)) {
    synth_process_plain(synth, buffer, count, voice);
    return;
  }
  if (voice) {
    process_frames<true>(*synth, buffer, count);
  } else {
    process_frames<false>(*synth, buffer, count);
  }
}

#endif
