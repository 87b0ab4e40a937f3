// The synthesizer's events as MIDI: one mapping for everything that turns
// MIDI into byte-code events or back (the instrument plugin, `song import`,
// `song export`), so that all of them agree on every value.
//
// - Notes: MIDI note n is the equal-tempered frequency with A4 (note 69) at
//   440 Hz, rounded to float once (midi_note_frequency). The voice is
//   monophonic: a note on plays its note (`note F`), the last started wins,
//   and releasing the sounding note plays the newest note still held, or
//   releases the voice (`note 0`) when none is (MidiVoice).
// - Drums: notes on channel 10 strike the drum slots (midi_drum_slot); note
//   offs there do nothing, as the slots play their samples out.
// - Settings: each setter with a controller (midi_settings): a byte setter
//   takes the controller's value as its byte, a float setter the value on
//   its curve from `low` to `high`: low + (high - low) * t on a linear curve,
//   low + (high - low) * t * t on a square one, t = value / 127, in doubles,
//   rounded to float.
// - Exact events: anything a controller or a note number cannot hold travels
//   as a system-exclusive message with the non-commercial ID 0x7D:
//
//     F0 7D 4D 42 01 s1 s0 p1 p0 ... F7
//
//   "MB", the kind 1, then the status byte and each payload byte of the event
//   as two bytes, high nibble first. A float setting's value beyond its
//   range (low..high in midi_settings), NaN or infinite, is taken clamped
//   into the range, as the plugin's control ports take theirs. F0 7D 4D 42 00 F7 is the start of a
//   song: the synthesizer goes back to its start state (every record, the
//   reverb silent, both mix levels 0) and its blocks start again there, so
//   that a song played into it from that message on sounds exactly as
//   `audio` renders it.
// - Tunings: F0 7D 4D 42 02 nn f0 f0 f1 f1 f2 f2 f3 f3 F7 tunes note nn
//   (0..127): from then on a note on of nn plays the float whose
//   little-endian bytes f0..f3 are given as two bytes each, high nibble
//   first, instead of the equal-tempered frequency. A note already sounding
//   keeps its pitch. The start of a song puts every note back to equal
//   temperament. Export tunes a note this way when a song's frequency lies
//   within a cent of it but is not exactly its float, so that DAWs still see
//   a note.
//
// midi_take_message reads one MIDI message (status byte first, as it comes
// from a file or a host) into what it does.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t midi_drum_channel = 9;  // channel 10, counted from 0
constexpr int32_t midi_sysex_id = 0x7D;
constexpr int32_t midi_event_max_bytes = 6;  // row byte, status and a float
constexpr int32_t midi_exact_max_bytes = 16;
constexpr int32_t midi_tuning_message_bytes = 15;

enum MidiCurve : int32_t {
  midi_curve_byte = 0,    // the controller's value is the byte
  midi_curve_linear = 1,
  midi_curve_square = 2,
};

struct MidiSetting {
  uint8_t status;      // the setter's status byte
  uint8_t controller;  // its MIDI controller number
  const char* symbol;  // the plugin's control port
  const char* name;
  MidiCurve curve;
  float low;
  float high;
  float preset;  // the value the built-in song sets at its first row
};

extern const MidiSetting midi_settings[];
extern const int32_t midi_setting_count;

// The setting of a status byte or of a controller number; null for none.
const MidiSetting* midi_setting_for_status(uint8_t status);
const MidiSetting* midi_setting_for_controller(int32_t controller);

// A float setting's value within its range: below low (or NaN) gives low,
// above high gives high.
float midi_setting_clamp(const MidiSetting& setting, float value);
// The value a controller value 0..127 gives a float setting.
float midi_setting_value(const MidiSetting& setting, int32_t value);
// The controller value that gives exactly this payload (a float's bits, or
// the byte), or -1 when none does.
int32_t midi_setting_controller_value(const MidiSetting& setting, const uint8_t* payload);

float midi_note_frequency(int32_t note);
// The note whose frequency is exactly hz (by its bits), or -1.
int32_t midi_note_for_frequency(float hz);
// The note whose equal-tempered frequency lies within a cent of hz (the
// exact one first), or -1 for none (and for 0, negative or not finite hz).
int32_t midi_note_near_frequency(float hz);

constexpr int32_t midi_drum_slots = 16;
// The slot a General MIDI drum note strikes, or -1 when none does.
int32_t midi_drum_slot(int32_t note);
// The note a slot is written as.
int32_t midi_drum_note(int32_t slot);

// The held notes of the monophonic voice, newest last, and what each note
// number plays.
struct MidiVoice {
  uint8_t held[128];
  int32_t count;
  int32_t sounding;  // the note playing, -1 for none
  float tuning[128];  // equal temperament until a tuning message
};

// The voice at its start: nothing held, every note equal-tempered.
void midi_voice_clear(MidiVoice* voice);

enum MidiTakenKind : int32_t {
  midi_taken_nothing = 0,   // a message that changes nothing
  midi_taken_event = 1,     // `event` holds one byte-code event
  midi_taken_start = 2,     // the start of a song
  midi_taken_unmapped = 3,  // a controller with no setting, or a drum note with no slot
};

struct MidiTaken {
  MidiTakenKind kind;
  int32_t exact;   // 1 when the event came from an exact-event message
  int32_t clamped;  // 1 when that message's value was outside its setting's range and was clamped
  int32_t length;  // of event, row byte (0) included
  uint8_t event[midi_event_max_bytes];
};

// What one message does to the voice (null: no voice, notes are ignored).
// A note message on the drum channel strikes a slot; on any other channel it
// plays the voice; an exact note event takes the voice over, and the notes
// held before it are forgotten. Controller 120 or 123 releases the voice.
MidiTaken midi_take_message(MidiVoice* voice, const uint8_t* message, size_t length);

// The exact-event message of a whole event (row byte first); its length.
int32_t midi_exact_message(const uint8_t* event, uint8_t* message);
// The start-of-song message; its length.
int32_t midi_start_message(uint8_t* message);
// The message tuning note (0..127) to hz; its length
// (midi_tuning_message_bytes).
int32_t midi_tuning_message(int32_t note, float hz, uint8_t* message);
