// Random songs for the MIDI tests: patterns of events in row order (notes
// that are equal-tempered, that are not, and releases; settings at values a
// controller holds and at values none does; drums on every slot; events that
// do nothing), several patterns at once, and a master track that sets the
// voice up and starts them, as a checked container.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "song/song_file.h"
#include "song/song_midi.h"
#include "song/song_read.h"
#include "song/song_text.h"

inline void random_song_float(std::vector<uint8_t>& data, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int32_t i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

inline void random_song_event(std::vector<uint8_t>& data, std::mt19937& random, uint8_t row) {
  data.push_back(row);
  const uint32_t kind = random() % 10;
  if (kind < 4) {
    data.push_back(0x00);
    const uint32_t note = random() % 4;
    if (note == 0) {
      random_song_float(data, 0.0f);
    } else if (note == 1) {
      random_song_float(data, 40.0f + static_cast<float>(random() % 40000) / 100.0f);
    } else {
      random_song_float(data, midi_note_frequency(24 + static_cast<int32_t>(random() % 60)));
    }
  } else if (kind < 7) {
    data.push_back(static_cast<uint8_t>(0x90 | (random() % 16)));
  } else if (kind < 9) {
    const MidiSetting& s = midi_settings[random() % static_cast<uint32_t>(midi_setting_count)];
    data.push_back(s.status);
    if (s.curve == midi_curve_byte) {
      data.push_back(static_cast<uint8_t>(random() % 4 == 0 ? random() % 256 : random() % 3));
    } else if (random() % 2 == 0) {
      random_song_float(data, midi_setting_value(s, static_cast<int32_t>(random() % 128)));
    } else {
      const double t = static_cast<double>(random() % 1000) / 1000.0;
      random_song_float(data, static_cast<float>(s.low + (s.high - s.low) * t * t * 0.5));
    }
  } else {
    data.push_back(0x32);  // changes nothing
  }
}

// A checked random song of 1 to 6 master steps.
inline bool random_song(uint32_t seed, SongFile* song) {
  std::mt19937 random(seed);
  SongText text;
  const int32_t patterns = 1 + static_cast<int32_t>(random() % 5);
  for (int32_t p = 0; p < patterns; ++p) {
    text.pattern_offsets.push_back(static_cast<int32_t>(text.track_data.size()));
    for (uint8_t row = 0; row < 16; ++row) {
      const uint32_t events = random() % 5 == 0 ? 1 + random() % 3 : 0;
      for (uint32_t e = 0; e < events; ++e) random_song_event(text.track_data, random, row);
    }
    text.track_data.push_back(0xFF);
  }
  text.master_offset = static_cast<int32_t>(text.track_data.size());
  std::vector<uint8_t>& m = text.track_data;
  const struct {
    uint8_t status;
    float value;
  } voice[] = {{0x09, 900.0f}, {0x0A, 2.0f}, {0x01, 0.2f}, {0x06, 0.3f}, {0x07, 0.5f}, {0x08, 0.2f},
               {0x04, 1500.0f}, {0x0D, 0.3f}, {0x30, 0.5f}, {0x31, 0.3f}};
  m.insert(m.end(), {0, 0x02, static_cast<uint8_t>(random() % 3)});
  for (const auto& v : voice) {
    m.insert(m.end(), {0, v.status});
    random_song_float(m, v.value);
  }
  const int32_t steps = 1 + static_cast<int32_t>(random() % 6);
  for (int32_t s = 0; s < steps; ++s) {
    const uint32_t starts = 1 + random() % 3;
    for (uint32_t k = 0; k < starts; ++k) {
      m.insert(m.end(), {static_cast<uint8_t>(s), 0xF0, static_cast<uint8_t>(random() % patterns)});
    }
  }
  m.push_back(0xFF);
  return song_text_to_file(text, song, "random");
}
