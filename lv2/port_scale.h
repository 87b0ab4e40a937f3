// How the plugin's control ports scale their settings for hosts: the times
// and frequencies are logarithmic, which puts the knob's travel where the
// ear hears a difference. A logarithmic scale cannot reach 0, and 0 means
// something for each of these settings (no attack, no sweep, a closed
// filter), so such a port starts at a small floor that plays as 0: its
// description marks the floor with the label "0 s" or "0 Hz", and
// port_scale_value takes every value at or below the floor as 0. MIDI
// controllers, `song export` and `song import` keep the settings' own
// curves from 0 (song_midi.h); only the ports scale this way.
//
// - Times: 0.1 ms, less than one envelope tick (16 frames, 0.363 ms). A
//   stage's ticks are its time in ticks truncated, and one at least: every
//   time under two ticks plays as a single tick, so the times between 0
//   and the floor sound exactly as those just above it, and no sound the
//   port had is lost. 0 is the playable time nearest the floor. (A release
//   of 0 lasts one tick as well: there the floor sounds as 0 even without
//   being taken as 0.)
// - Frequencies (the cutoff and the filter envelope's peak over it): 1 Hz.
//   The cutoff is exact to the hertz and below, so the frequencies between
//   0 and the floor are given up: each is less than a hertz from 0 (where a
//   sweep rides on the cutoff, a sixth of a semitone at 100 Hz; alone, far
//   below any note).
//
// Call port_scale_floor(setting) for a port's floor (0: a linear port) and
// port_scale_value(setting, value) for what a port value plays as.
#pragma once

#include <cstdint>

#include "song/song_midi.h"

struct PortScale {
  uint8_t status;  // the setting's status byte
  float floor;     // the port's minimum, which plays as 0
  const char* zero_label;
};

constexpr float port_scale_time_floor = 0.0001f;
constexpr float port_scale_frequency_floor = 1.0f;

constexpr PortScale port_scales[] = {
    {0x09, port_scale_frequency_floor, "0 Hz"},  // cutoff
    {0x04, port_scale_frequency_floor, "0 Hz"},  // filter envelope peak
    {0x05, port_scale_time_floor, "0 s"},        // amplitude attack
    {0x06, port_scale_time_floor, "0 s"},        // amplitude decay
    {0x08, port_scale_time_floor, "0 s"},        // amplitude release
    {0x0C, port_scale_time_floor, "0 s"},        // filter envelope attack
    {0x0D, port_scale_time_floor, "0 s"},        // filter envelope decay
    {0x0F, port_scale_time_floor, "0 s"},        // filter envelope release
};

// The logarithmic scale of a setting's port, or null for a linear one.
inline const PortScale* port_scale_for(const MidiSetting& setting) {
  for (const PortScale& scale : port_scales) {
    if (scale.status == setting.status) return &scale;
  }
  return nullptr;
}

inline float port_scale_floor(const MidiSetting& setting) {
  const PortScale* scale = port_scale_for(setting);
  return scale != nullptr ? scale->floor : 0.0f;
}

// A port value as the setting plays it: within the setting's range, and 0
// at or below a logarithmic port's floor (a host's older 0 stays 0).
inline float port_scale_value(const MidiSetting& setting, float value) {
  const float kept = midi_setting_clamp(setting, value);
  const PortScale* scale = port_scale_for(setting);
  return scale != nullptr && kept <= scale->floor ? 0.0f : kept;
}
