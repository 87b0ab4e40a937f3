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


namespace {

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

// The shared tables and samples, made once for every synthesizer of the
// process. A table or sample whose allocation fails stays null.
void setup_make_tables() {
  for (float*& table : wavetables) table = setup_alloc(wavetable_length);
  float* kick = setup_alloc(kick_length);
  float* snare16 = setup_alloc(drum16_length);
  float* snare8 = setup_alloc(drum8_buffer_floats);
  drum_samples[0] = kick;
  drum_samples[1] = snare16;
  drum_samples[2] = snare8;
  setup_fill_tables();
  if (kick != nullptr && wavetables[2] != nullptr) setup_make_kick(kick, wavetables[2]);
  if (snare16 != nullptr) {
    for (int32_t i = 0; i < drum16_length; ++i) snare16[i] = static_cast<float>(drum16_samples[i]);
  }
  // Each stored byte is held for two frames; the slot plays the first half.
  if (snare8 != nullptr) {
    for (int32_t j = 0; j < drum8_length; ++j) {
      const float v = static_cast<float>(drum8_samples[j] * 25.4);
      snare8[2 * j] = v;
      snare8[2 * j + 1] = v;
    }
  }
}

// Made by the first set-up of the process, on whichever thread: the
// initialization of a function's static is done once, the others wait for it.
void setup_tables_once() {
  static const bool made = (setup_make_tables(), true);
  static_cast<void>(made);
}

// The instrument records in their starting state, for the tables and
// samples that set-up holds: a slot whose buffer could not be had keeps
// length 0 and never plays, and the kick needs the square table as well.
void setup_start_records(Synth* synth) {
  Synth& s = *synth;
  s.voice_osc = Oscillator{};
  s.voice_filter = Filter{};
  s.aux_filter = Filter{};
  s.amp_envelope = Envelope{};
  s.filter_envelope = Envelope{};
  s.sampler = Sampler{};
  for (int32_t slot = 0; slot < sampler_slots; ++slot) s.sampler.position[slot] = -1;
  s.sampler.length[0] = drum_samples[0] != nullptr && wavetables[2] != nullptr ? kick_length : 0;
  s.sampler.length[1] = drum_samples[1] != nullptr ? drum16_length : 0;
  s.sampler.length[2] = drum_samples[2] != nullptr ? drum8_length : 0;

  s.voice_osc.envelope = &s.amp_envelope;
  s.voice_filter.envelope = &s.filter_envelope;
}

// Empties the raw dump, as set-up leaves it: what is still buffered is
// written and then cut off with the rest. A stream that cannot be cut (a
// pipe, a device) goes on where it is.
void setup_empty_raw_dump(Synth* synth) {
  if (synth->raw_dump_file == nullptr) return;
  std::rewind(synth->raw_dump_file);
  const int cut = ftruncate(fileno(synth->raw_dump_file), 0);
  static_cast<void>(cut);
}

void setup_close_raw_dump(Synth* synth) {
  if (synth->raw_dump_file != nullptr) std::fclose(synth->raw_dump_file);
  synth->raw_dump_file = nullptr;
}

}  // namespace

FILE* synth_setup(Synth* synth) { return synth_setup_with_raw_dump(synth, raw_dump_file_name); }

FILE* synth_setup_without_raw_dump(Synth* synth) { return synth_setup_with_raw_dump(synth, nullptr); }

FILE* synth_setup_with_raw_dump(Synth* synth, const char* path) {
  setup_tables_once();

  sequencer_use_song_file(&synth->sequencer, nullptr);

  reverb_init(synth);
  if (synth->scratch == nullptr) synth->scratch = setup_alloc(scratch_floats);

  setup_start_records(synth);

  // The raw dump's buffer. The standard one (a few KiB) splits nearly every
  // 5600-byte block over two write calls; this one gathers dozens of blocks
  // per call. The bytes reach the file unchanged and in order, and fwrite
  // still reports every byte of a block as written.
  setup_close_raw_dump(synth);
  if (path != nullptr) {
    synth->raw_dump_file = std::fopen(path, "wb");
    if (synth->raw_dump_file != nullptr) {
      if (synth->raw_dump_buffer == nullptr) {
        synth->raw_dump_buffer = static_cast<char*>(heap_alloc(raw_dump_buffer_bytes));
      }
      if (synth->raw_dump_buffer != nullptr) {
        std::setvbuf(synth->raw_dump_file, synth->raw_dump_buffer, _IOFBF, raw_dump_buffer_bytes);
      }
    }
  }
  return synth->raw_dump_file;
}

void synth_restart(Synth* synth) {
  // The tables and samples are only read while rendering: they are kept as
  // they are.
  setup_start_records(synth);
  reverb_clear(synth);
  synth->dry_level = 0.0f;
  synth->wet_level = 0.0f;
  sequencer_restart_song(&synth->sequencer);
  setup_empty_raw_dump(synth);
}

void synth_release(Synth* synth) {
  setup_close_raw_dump(synth);
  heap_free(synth->raw_dump_buffer);
  synth->raw_dump_buffer = nullptr;
  heap_free(synth->scratch);
  synth->scratch = nullptr;
  reverb_release(synth);
}
