/*
 * Turns MIDI messages into song events and builds the messages that carry song events back.
 * midi_take_message is the way in: it sorts a message by its status byte and passes notes to the
 * voice, drums to a slot, controllers to the settings table and system exclusive messages to the
 * exact, start and tuning handling. Melodic notes share a MidiVoice, a list of held notes with a
 * frequency for each note, which midi_voice_clear must fill before the first note on. The lookups
 * from a float back to a note or controller value compare bits, so they succeed only where the
 * forward conversion gives the same float.
 */
#include "song/song_midi.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "song/song.h"

// Both lookups return the first match, so a status or controller entered twice would hide the
// later row. Controllers 120 and 123 are handled before the table is searched and cannot serve a
// row. For the linear and square curves the range is both the span a controller sweeps and the
// limit for exact events, so changing it changes what controller values mean.
const MidiSetting midi_settings[] = {
    {0x02, 20, "table", "Wavetable (0 sine, 1 saw, 2 square)", midi_curve_byte, 0.0f, 2.0f, 1.0f},
    {0x09, 74, "cutoff", "Filter cutoff (Hz)", midi_curve_square, 0.0f, 8000.0f, 160.0f},
    {0x0A, 71, "resonance", "Filter resonance", midi_curve_linear, 0.0f, 20.0f, 7.0f},
    {0x0B, 21, "mode", "Filter mode (0 low-pass, 1 high-pass, 2 band-pass)", midi_curve_byte, 0.0f, 2.0f, 0.0f},
    {0x01, 22, "amp_peak", "Amplitude peak", midi_curve_linear, 0.0f, 1.0f, 0.2f},
    {0x05, 73, "amp_attack", "Amplitude attack (s)", midi_curve_square, 0.0f, 10.0f, 0.0f},
    {0x06, 75, "amp_decay", "Amplitude decay (s)", midi_curve_square, 0.0f, 10.0f, 0.5f},
    {0x07, 23, "amp_sustain", "Amplitude sustain (of the peak)", midi_curve_linear, 0.0f, 1.0f, 0.4f},
    {0x08, 72, "amp_release", "Amplitude release (s)", midi_curve_square, 0.0f, 10.0f, 0.3f},
    {0x04, 24, "filter_peak", "Filter envelope peak (Hz over the cutoff)", midi_curve_square, 0.0f, 8000.0f,
     7000.0f},
    {0x0C, 25, "filter_attack", "Filter envelope attack (s)", midi_curve_square, 0.0f, 10.0f, 0.0f},
    {0x0D, 26, "filter_decay", "Filter envelope decay (s)", midi_curve_square, 0.0f, 10.0f, 0.5f},
    {0x0E, 27, "filter_sustain", "Filter envelope sustain (of the peak)", midi_curve_linear, 0.0f, 1.0f, 0.0f},
    {0x0F, 28, "filter_release", "Filter envelope release (s)", midi_curve_square, 0.0f, 10.0f, 0.3f},
    {0x30, 29, "dry", "Dry level", midi_curve_linear, 0.0f, 1.0f, 0.6f},
    {0x31, 30, "wet", "Reverb level", midi_curve_linear, 0.0f, 1.0f, 0.4f},
    // The second filter is set by songs but never heard: no control port.
    {0x79, 85, nullptr, "Second filter cutoff (Hz)", midi_curve_square, 0.0f, 8000.0f, 0.0f},
    {0x7A, 86, nullptr, "Second filter resonance", midi_curve_linear, 0.0f, 20.0f, 0.0f},
    {0x7B, 87, nullptr, "Second filter mode", midi_curve_byte, 0.0f, 2.0f, 0.0f},
};
const int32_t midi_setting_count = sizeof midi_settings / sizeof midi_settings[0];

namespace {

// 2^(k/12) for k = 0..11, as the nearest doubles.
constexpr double midi_semitone_ratios[12] = {
    1.0,
    1.0594630943592953,
    1.122462048309373,
    1.189207115002721,
    1.2599210498948732,
    1.3348398541700344,
    1.4142135623730951,
    1.4983070768766815,
    1.5874010519681994,
    1.681792830507429,
    1.7817974362806785,
    1.8877486253633868,
};

// The note each slot is written as, and other General MIDI drums that fold
// onto a slot of the same kind.
constexpr int32_t midi_slot_notes[midi_drum_slots] = {36, 38, 42, 46, 49, 51, 39, 37,
                                                      41, 43, 45, 47, 48, 50, 56, 54};
struct MidiDrumAlias {
  int32_t note;
  int32_t slot;
};
// Searched only after the slots' own notes. The folding is one way: note 35 plays slot 0, which
// midi_drum_note writes as 36.
constexpr MidiDrumAlias midi_drum_aliases[] = {{35, 0}, {40, 1}, {44, 2}, {52, 4}, {55, 4}, {57, 4}, {53, 5}, {59, 5}};

// Assembled by shifts, low byte first, so the result does not depend on the host's byte order: 00
// 00 DC 43 gives 0x43DC0000, which is 440.0f.
uint32_t midi_payload_bits(const uint8_t* payload) {
  return static_cast<uint32_t>(payload[0]) | (static_cast<uint32_t>(payload[1]) << 8) |
         (static_cast<uint32_t>(payload[2]) << 16) | (static_cast<uint32_t>(payload[3]) << 24);
}

void midi_put_float(uint8_t* payload, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int32_t i = 0; i < 4; ++i) payload[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Byte 1 is the status and bytes 2 to 5 the frequency, hence the length of 6. The callers pass 0
// Hz when no held note is left to sound.
MidiTaken midi_note_event(float hz) {
  MidiTaken taken{};
  taken.kind = midi_taken_event;
  taken.length = 6;
  taken.event[0] = 0;
  taken.event[1] = 0x00;
  midi_put_float(taken.event + 2, hz);
  return taken;
}

// Closes the gap in place and keeps the order of the rest, which matters because the last entry is
// the most recently pressed note.
void midi_voice_drop(MidiVoice* voice, int32_t note) {
  int32_t kept = 0;
  for (int32_t i = 0; i < voice->count; ++i) {
    if (voice->held[i] != note) voice->held[kept++] = voice->held[i];
  }
  voice->count = kept;
}

// Nothing held; the tunings stay.
void midi_voice_forget(MidiVoice* voice) {
  voice->count = 0;
  voice->sounding = -1;
}

// The note is dropped before it is added, so a repeated one moves to the end instead of being held
// twice: 60, 64 and then 60 again leaves 64, 60. This also keeps the list to at most 128 entries.
MidiTaken midi_voice_on(MidiVoice* voice, int32_t note) {
  midi_voice_drop(voice, note);
  voice->held[voice->count++] = static_cast<uint8_t>(note);
  voice->sounding = note;
  return midi_note_event(voice->tuning[note]);
}

// Only releasing the sounding note gives an event. With 60, 64 and 67 held, releasing 64 gives
// none, and releasing 67 then returns to 60. The frequency is looked up at that moment, so a
// tuning received meanwhile applies.
MidiTaken midi_voice_off(MidiVoice* voice, int32_t note) {
  bool held = false;
  for (int32_t i = 0; i < voice->count; ++i) held = held || voice->held[i] == note;
  if (!held) return MidiTaken{};
  midi_voice_drop(voice, note);
  if (note != voice->sounding) return MidiTaken{};
  if (voice->count == 0) {
    voice->sounding = -1;
    return midi_note_event(0.0f);
  }
  voice->sounding = voice->held[voice->count - 1];
  return midi_note_event(voice->tuning[voice->sounding]);
}

// An exact-event message: F0 7D 4D 42 01, nibble pairs, F7.
MidiTaken midi_take_exact(MidiVoice* voice, const uint8_t* message, size_t length) {
  MidiTaken none{};
  // Six bytes are framing and each event byte takes two more, so a status with a float payload
  // makes 6 + 2 * 5 = 16 bytes. The shortest message taken holds a status alone.
  if (length < 8 || message[length - 1] != 0xF7 || (length - 6) % 2 != 0) return none;
  const size_t bytes = (length - 6) / 2;
  // Byte 0 of the event is not sent and stays 0, so one byte less than the buffer is available;
  // this must be checked before the loop fills it.
  if (bytes > midi_event_max_bytes - 1) return none;
  uint8_t event[midi_event_max_bytes] = {0};
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t high = message[5 + 2 * i];
    const uint8_t low = message[6 + 2 * i];
    if (high > 0x0F || low > 0x0F) return none;
    event[1 + i] = static_cast<uint8_t>(high << 4 | low);
  }
  const uint8_t status = event[1];
  if (song_event_payload(status) == song_payload_row || song_event_is_pattern_start(status)) return none;
  // The status alone fixes an event's length, and the added 1 counts the unsent byte 0. A payload
  // cut short or too long is refused here.
  if (static_cast<int32_t>(bytes) + 1 != song_event_length(status)) return none;
  MidiTaken taken{};
  taken.kind = midi_taken_event;
  taken.exact = 1;
  taken.length = static_cast<int32_t>(bytes) + 1;
  // A float setting's value outside its range, or no number at all, is kept
  // within the range, as the plugin's control ports keep theirs.
  const MidiSetting* setting = midi_setting_for_status(status);
  if (setting != nullptr && setting->curve != midi_curve_byte) {
    const float value = song_read_float(event + 2);
    const float kept = midi_setting_clamp(*setting, value);
    // A value already in range keeps its exact bits. A cutoff of 9000 Hz becomes 8000 and sets
    // clamped, while the event's length stays the same.
    if (std::bit_cast<uint32_t>(kept) != std::bit_cast<uint32_t>(value)) {
      const uint32_t bits = std::bit_cast<uint32_t>(kept);
      for (int32_t i = 0; i < 4; ++i) event[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
      taken.clamped = 1;
    }
  }
  std::memcpy(taken.event, event, sizeof event);
  // This event sets the pitch without a held note, so the held list is emptied; otherwise a later
  // note off could bring an older note back over it.
  if (status == 0x00 && voice != nullptr) midi_voice_forget(voice);
  return taken;
}

// A tuning message: F0 7D 4D 42 02, the note, the float's nibble pairs, F7.
// It changes what a later note on plays, so it gives no event.
void midi_take_tuning(MidiVoice* voice, const uint8_t* message, size_t length) {
  if (voice == nullptr || length != midi_tuning_message_bytes || message[length - 1] != 0xF7) return;
  const int32_t note = message[5];
  // The note indexes the voice's 128 tunings.
  if (note > 127) return;
  uint8_t payload[4];
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t high = message[6 + 2 * i];
    const uint8_t low = message[7 + 2 * i];
    if (high > 0x0F || low > 0x0F) return;
    payload[i] = static_cast<uint8_t>(high << 4 | low);
  }
  const float hz = std::bit_cast<float>(midi_payload_bits(payload));
  // Zero is refused because a frequency of 0 is what the voice sends for silence. The tuning is
  // stored only after every check, so a bad message leaves the old one in place.
  if (!std::isfinite(hz) || hz <= 0.0f) return;
  voice->tuning[note] = hz;
}

}  // namespace

const MidiSetting* midi_setting_for_status(uint8_t status) {
  for (const MidiSetting& setting : midi_settings) {
    if (setting.status == status) return &setting;
  }
  return nullptr;
}

const MidiSetting* midi_setting_for_controller(int32_t controller) {
  for (const MidiSetting& setting : midi_settings) {
    if (setting.controller == controller) return &setting;
  }
  return nullptr;
}

float midi_setting_clamp(const MidiSetting& setting, float value) {
  // Every ordered comparison with a NaN is false, so testing value < low instead would let it
  // through.
  if (!(value >= setting.low)) return setting.low;  // a NaN too
  if (value > setting.high) return setting.high;
  return value;
}

// Controller 64 on the cutoff gives t = 0.504, squared 0.254, so about 2032 Hz; squaring gives
// finer steps near the low end. A byte setting takes the number as it is, without using the range.
float midi_setting_value(const MidiSetting& setting, int32_t value) {
  if (setting.curve == midi_curve_byte) return static_cast<float>(value);
  const double t = static_cast<double>(value) / 127.0;
  const double span = static_cast<double>(setting.high) - static_cast<double>(setting.low);
  const double shaped = setting.curve == midi_curve_square ? t * t : t;
  return static_cast<float>(static_cast<double>(setting.low) + span * shaped);
}

// Tries all 128 values for one that reproduces the payload bit for bit, and gives -1 if none does.
// A cutoff of 160 Hz lies between controller values 17 (about 143) and 18 (about 161), so it has
// none.
int32_t midi_setting_controller_value(const MidiSetting& setting, const uint8_t* payload) {
  if (setting.curve == midi_curve_byte) return payload[0] < 128 ? payload[0] : -1;
  const uint32_t bits = midi_payload_bits(payload);
  for (int32_t value = 0; value < 128; ++value) {
    if (std::bit_cast<uint32_t>(midi_setting_value(setting, value)) == bits) return value;
  }
  return -1;
}

float midi_note_frequency(int32_t note) {
  const int32_t from_a = note - 69;
  // Rounds the octave down for notes below 69, where plain division would round towards zero and
  // leave a negative table index. Note 60 is -9 from A, giving octave -1 and semitone 3, about
  // 261.6 Hz.
  const int32_t octave = from_a >= 0 ? from_a / 12 : -((11 - from_a) / 12);
  const int32_t semitone = from_a - 12 * octave;
  return static_cast<float>(std::ldexp(440.0 * midi_semitone_ratios[semitone], octave));
}

int32_t midi_note_for_frequency(float hz) {
  const uint32_t bits = std::bit_cast<uint32_t>(hz);
  for (int32_t note = 0; note < 128; ++note) {
    if (std::bit_cast<uint32_t>(midi_note_frequency(note)) == bits) return note;
  }
  return -1;
}

int32_t midi_drum_slot(int32_t note) {
  for (int32_t slot = 0; slot < midi_drum_slots; ++slot) {
    if (midi_slot_notes[slot] == note) return slot;
  }
  for (const MidiDrumAlias& alias : midi_drum_aliases) {
    if (alias.note == note) return alias.slot;
  }
  return -1;
}

// The mask keeps the index within 16 slots and also lets a whole drum status be passed: 0x93 gives
// slot 3, note 46.
int32_t midi_drum_note(int32_t slot) { return midi_slot_notes[slot & 0x0F]; }

int32_t midi_note_near_frequency(float hz) {
  const int32_t exact = midi_note_for_frequency(hz);
  if (exact >= 0) return exact;
  if (!std::isfinite(hz) || hz <= 0.0f) return -1;
  const double semitones = 69.0 + 12.0 * std::log2(static_cast<double>(hz) / 440.0);
  // Checked before rounding, so that the rounded note stays within 0..127.
  if (!(semitones > -0.5 && semitones < 127.5)) return -1;
  const int32_t note = static_cast<int32_t>(std::lround(semitones));
  const double cents = 1200.0 * std::log2(static_cast<double>(hz) / static_cast<double>(midi_note_frequency(note)));
  // Accepts at most one cent either way: 440.2 Hz is about 0.8 cents from note 69 and is taken as
  // it, while 441 Hz is about 3.9 cents off and gives -1.
  return std::fabs(cents) <= 1.0 ? note : -1;
}

void midi_voice_clear(MidiVoice* voice) {
  midi_voice_forget(voice);
  for (int32_t note = 0; note < 128; ++note) voice->tuning[note] = midi_note_frequency(note);
}

// Without a voice, melodic notes, tunings and controllers 120 and 123 give nothing, while drums,
// settings and exact events are still converted.
MidiTaken midi_take_message(MidiVoice* voice, const uint8_t* message, size_t length) {
  MidiTaken none{};
  if (length == 0) return none;
  const uint8_t status = message[0];
  if (status == 0xF0) {
    if (length < 6 || message[1] != midi_sysex_id || message[2] != 0x4D || message[3] != 0x42) return none;
    if (message[4] == 0x00 && length == 6 && message[5] == 0xF7) {
      MidiTaken start{};
      start.kind = midi_taken_start;
      // A start also resets the tunings, so tuning messages must follow it to have effect.
      if (voice != nullptr) midi_voice_clear(voice);
      return start;
    }
    if (message[4] == 0x01) return midi_take_exact(voice, message, length);
    if (message[4] == 0x02) midi_take_tuning(voice, message, length);
    return none;
  }
  const int32_t type = status & 0xF0;
  const int32_t channel = status & 0x0F;
  if (type == 0x80 || type == 0x90) {
    if (length < 3) return none;
    const int32_t note = message[1] & 0x7F;
    // By MIDI convention a note on with velocity 0 is a release.
    const bool on = type == 0x90 && message[2] != 0;
    if (channel == midi_drum_channel) {
      // A drum event has no counterpart for its end, so releases are dropped.
      if (!on) return none;
      const int32_t slot = midi_drum_slot(note);
      MidiTaken drum{};
      drum.kind = slot < 0 ? midi_taken_unmapped : midi_taken_event;
      if (slot < 0) return drum;
      drum.length = 2;
      // The slot is part of the status and there is no payload: note 46 becomes 0x93 with length
      // 2.
      drum.event[1] = static_cast<uint8_t>(0x90 | slot);
      return drum;
    }
    if (voice == nullptr) return none;
    return on ? midi_voice_on(voice, note) : midi_voice_off(voice, note);
  }
  if (type == 0xB0) {
    if (length < 3) return none;
    const int32_t controller = message[1] & 0x7F;
    const int32_t value = message[2] & 0x7F;
    // All sound off and all notes off. The voice is emptied in either case, but silence is sent
    // only if a note was sounding.
    if (controller == 120 || controller == 123) {
      if (voice == nullptr) return none;
      const bool sounding = voice->sounding >= 0;
      midi_voice_forget(voice);
      return sounding ? midi_note_event(0.0f) : none;
    }
    const MidiSetting* setting = midi_setting_for_controller(controller);
    MidiTaken taken{};
    if (setting == nullptr) {
      taken.kind = midi_taken_unmapped;
      return taken;
    }
    taken.kind = midi_taken_event;
    taken.event[1] = setting->status;
    if (setting->curve == midi_curve_byte) {
      taken.length = 3;
      taken.event[2] = static_cast<uint8_t>(value);
    } else {
      taken.length = 6;
      midi_put_float(taken.event + 2, midi_setting_value(*setting, value));
    }
    return taken;
  }
  return none;
}

// Inverse of midi_take_exact: byte 0 of the event is left out and the rest is split into nibbles,
// since data bytes inside system exclusive must stay below 0x80. The buffer needs 6 + 2 * (length
// - 1) bytes, 16 for a float event.
int32_t midi_exact_message(const uint8_t* event, uint8_t* message) {
  const int32_t length = song_event_length(event[1]);
  int32_t n = 0;
  message[n++] = 0xF0;
  message[n++] = midi_sysex_id;
  message[n++] = 0x4D;
  message[n++] = 0x42;
  message[n++] = 0x01;
  for (int32_t i = 1; i < length; ++i) {
    message[n++] = static_cast<uint8_t>(event[i] >> 4);
    message[n++] = static_cast<uint8_t>(event[i] & 0x0F);
  }
  message[n++] = 0xF7;
  return n;
}

int32_t midi_start_message(uint8_t* message) {
  const uint8_t start[] = {0xF0, midi_sysex_id, 0x4D, 0x42, 0x00, 0xF7};
  std::memcpy(message, start, sizeof start);
  return static_cast<int32_t>(sizeof start);
}

// Writes 15 bytes, with the float's low byte first and each byte's high nibble first: 440 Hz is
// sent as 00 00 00 00 0D 0C 04 03. A note above 127 is cut to its low seven bits.
int32_t midi_tuning_message(int32_t note, float hz, uint8_t* message) {
  const uint32_t bits = std::bit_cast<uint32_t>(hz);
  int32_t n = 0;
  message[n++] = 0xF0;
  message[n++] = midi_sysex_id;
  message[n++] = 0x4D;
  message[n++] = 0x42;
  message[n++] = 0x02;
  message[n++] = static_cast<uint8_t>(note & 0x7F);
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
    message[n++] = static_cast<uint8_t>(byte >> 4);
    message[n++] = static_cast<uint8_t>(byte & 0x0F);
  }
  message[n++] = 0xF7;
  return n;
}
