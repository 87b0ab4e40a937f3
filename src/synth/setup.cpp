#include "synth/setup.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/heap.h"
#include "synth/common.h"
#include "synth/drums.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/sequencer.h"
#include "song/song.h"

FILE* raw_dump_file;

namespace {

// The raw dump's buffer. The standard one (a few KiB) splits nearly
// every 5600-byte block over two write calls; this one gathers dozens of
// blocks per call. The bytes reach the file unchanged and in order, and
// fwrite still reports every byte of a block as written.
char raw_dump_buffer[raw_dump_buffer_bytes];

// Floats held by the buffer of slot 2: room for three per stored byte, of
// which two are written.
constexpr int32_t drum8_buffer_floats = 3 * drum8_length;

float* setup_alloc(int32_t floats) {
  return static_cast<float*>(heap_alloc(static_cast<uint32_t>(floats) * sizeof(float)));
}

void setup_fill_tables() {
  float* sine = wavetables[0];
  float* saw = wavetables[1];
  float* square = wavetables[2];
  for (int32_t i = 0; i < wavetable_length; ++i) {
    if (sine != nullptr) sine[i] = static_cast<float>(std::sin(two_pi * i / 16384.0) * 32767.0);
    // The divisor 16383 makes the ramp run from exactly -32767 to +32767.
    if (saw != nullptr) saw[i] = static_cast<float>((2.0 * i / 16383.0 - 1.0) * 32767.0);
    if (square != nullptr) square[i] = i < wavetable_length / 2 ? 32767.0f : -32768.0f;
  }
}

// The kick: a full-scale square whose pitch falls linearly from 100 table
// entries per sample, faded out over its last 199 samples.
void setup_make_kick(float* kick, const float* square) {
  uint32_t phase = 0;
  int32_t increment = 0x640000;
  float amplitude = 1.0f;
  for (int32_t n = 0; n < kick_length; ++n) {
    kick[n] = static_cast<float>(static_cast<double>(amplitude) * square[phase >> 16]);
    if (n >= 6800) amplitude = amplitude - 0.005f;
    phase = (phase + static_cast<uint32_t>(increment)) & 0x3FFFFFFFu;
    increment = increment - 936;
  }
}

// The instrument records in their starting state, for the tables and
// samples that set-up holds: a slot whose buffer could not be had keeps
// length 0 and never plays, and the kick needs the square table as well.
void setup_start_records() {
  voice_osc = Oscillator{};
  voice_filter = Filter{};
  aux_filter = Filter{};
  amp_envelope = Envelope{};
  filter_envelope = Envelope{};
  sampler = Sampler{};
  for (int32_t slot = 0; slot < sampler_slots; ++slot) sampler.position[slot] = -1;
  sampler.length[0] = drum_samples[0] != nullptr && wavetables[2] != nullptr ? kick_length : 0;
  sampler.length[1] = drum_samples[1] != nullptr ? drum16_length : 0;
  sampler.length[2] = drum_samples[2] != nullptr ? drum8_length : 0;

  osc_step_factor = static_cast<float>(16384.0 / static_cast<double>(static_cast<float>(sample_rate)));

  voice_osc.envelope = &amp_envelope;
  voice_filter.envelope = &filter_envelope;
}

// Empties the raw dump, as set-up leaves it: what is still buffered is
// written and then cut off with the rest. A stream that cannot be cut (a
// pipe, a device) goes on where it is.
void setup_empty_raw_dump() {
  if (raw_dump_file == nullptr) return;
  std::rewind(raw_dump_file);
  const int cut = ftruncate(fileno(raw_dump_file), 0);
  static_cast<void>(cut);
}

}  // namespace

FILE* synth_setup() { return synth_setup_with_raw_dump(raw_dump_file_name); }

FILE* synth_setup_without_raw_dump() { return synth_setup_with_raw_dump(nullptr); }

FILE* synth_setup_with_raw_dump(const char* path) {
  sequencer_use_song(pattern_table, song_pattern_count, master_track, song_bytes + song_bytes_size);

  for (float*& table : wavetables) table = setup_alloc(wavetable_length);
  float* kick = setup_alloc(kick_length);
  float* snare16 = setup_alloc(drum16_length);
  float* snare8 = setup_alloc(drum8_buffer_floats);
  drum_samples[0] = kick;
  drum_samples[1] = snare16;
  drum_samples[2] = snare8;
  setup_fill_tables();

  reverb_init();

  setup_start_records();

  if (sampler.length[0] != 0) setup_make_kick(kick, wavetables[2]);
  for (int32_t i = 0; i < sampler.length[1]; ++i) snare16[i] = static_cast<float>(drum16_samples[i]);
  // Each stored byte is held for two frames; the slot plays the first half.
  for (int32_t j = 0; j < sampler.length[2]; ++j) {
    const float v = static_cast<float>(drum8_samples[j] * 25.4);
    snare8[2 * j] = v;
    snare8[2 * j + 1] = v;
  }

  // A stream opened by an earlier set-up shares the buffer: what it still
  // holds goes to its file first, and nothing writes to it afterwards.
  if (raw_dump_file != nullptr) std::fflush(raw_dump_file);
  raw_dump_file = path != nullptr ? std::fopen(path, "wb") : nullptr;
  if (raw_dump_file != nullptr) std::setvbuf(raw_dump_file, raw_dump_buffer, _IOFBF, sizeof raw_dump_buffer);
  return raw_dump_file;
}

void synth_restart() {
  // The tables and samples are only read while rendering: they are kept as
  // they are.
  setup_start_records();
  reverb_clear();
  dry_level = 0.0f;
  wet_level = 0.0f;
  sequencer_restart_song();
  setup_empty_raw_dump();
}
