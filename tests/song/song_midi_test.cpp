// The MIDI mapping: equal-tempered notes, the drum map, the settings'
// controllers, the exact-event message and the monophonic voice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "song/song.h"
#include "song/song_midi.h"

namespace {

using Bytes = std::vector<uint8_t>;

float event_float(const MidiTaken& taken) { return song_read_float(taken.event + 2); }

TEST(SongMidiNotes, AreEqualTemperedFromA440AndReadBack) {
  EXPECT_EQ(midi_note_frequency(69), 440.0f);
  EXPECT_EQ(midi_note_frequency(57), 220.0f);
  EXPECT_EQ(midi_note_frequency(81), 880.0f);
  EXPECT_EQ(midi_note_frequency(33), 55.0f);
  for (int32_t note = 0; note < 128; ++note) {
    const double exact = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    EXPECT_NEAR(midi_note_frequency(note), exact, exact * 1e-7) << note;
    EXPECT_EQ(midi_note_for_frequency(midi_note_frequency(note)), note);
  }
  // The built-in song's bass is a shade below C2: no note holds it.
  EXPECT_EQ(midi_note_for_frequency(song_read_float(song_bytes + song_pattern_offsets[3] + 2)), -1);
  EXPECT_EQ(midi_note_for_frequency(0.0f), -1);
  EXPECT_EQ(midi_note_for_frequency(std::nanf("")), -1);
}

TEST(SongMidiDrums, MapGeneralMidiNotesOntoTheSlots) {
  struct Case {
    int32_t note;
    int32_t slot;
  };
  for (const Case& c : {Case{36, 0}, Case{38, 1}, Case{42, 2}, Case{46, 3}, Case{35, 0}, Case{40, 1}, Case{44, 2},
                        Case{60, -1}, Case{0, -1}}) {
    EXPECT_EQ(midi_drum_slot(c.note), c.slot) << c.note;
  }
  for (int32_t slot = 0; slot < midi_drum_slots; ++slot) EXPECT_EQ(midi_drum_slot(midi_drum_note(slot)), slot);
}

TEST(SongMidiSettings, EveryControllerValueReadsBackAndEachSettingIsKnownBothWays) {
  for (int32_t i = 0; i < midi_setting_count; ++i) {
    const MidiSetting& s = midi_settings[i];
    EXPECT_EQ(midi_setting_for_status(s.status), &s);
    EXPECT_EQ(midi_setting_for_controller(s.controller), &s);
    EXPECT_EQ(song_event_length(s.status), s.curve == midi_curve_byte ? 3 : 6) << s.name;
    EXPECT_EQ(midi_setting_value(s, 0), s.low) << s.name;
    EXPECT_EQ(midi_setting_value(s, 127), s.curve == midi_curve_byte ? 127.0f : s.high) << s.name;
    for (int32_t v = 0; v < 128; ++v) {
      uint8_t payload[4];
      if (s.curve == midi_curve_byte) {
        payload[0] = static_cast<uint8_t>(v);
      } else {
        const uint32_t bits = std::bit_cast<uint32_t>(midi_setting_value(s, v));
        for (int32_t b = 0; b < 4; ++b) payload[b] = static_cast<uint8_t>(bits >> (8 * b));
      }
      EXPECT_EQ(midi_setting_controller_value(s, payload), v) << s.name;
    }
  }
  const uint8_t byte_200[4] = {200, 0, 0, 0};
  EXPECT_EQ(midi_setting_controller_value(*midi_setting_for_status(0x02), byte_200), -1);
  const uint32_t bits = std::bit_cast<uint32_t>(7.5f);
  const uint8_t seven_and_a_half[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                       static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  EXPECT_EQ(midi_setting_controller_value(*midi_setting_for_status(0x0A), seven_and_a_half), -1);
}

TEST(SongMidiExact, EveryEventTravelsAsItsOwnBytes) {
  std::mt19937 random(7);
  const uint8_t statuses[] = {0x00, 0x01, 0x02, 0x09, 0x0B, 0x30, 0x79, 0x7B, 0x90, 0x9F};
  for (int32_t round = 0; round < 400; ++round) {
    uint8_t event[midi_event_max_bytes] = {0, statuses[random() % sizeof statuses]};
    for (int32_t i = 2; i < midi_event_max_bytes; ++i) event[i] = static_cast<uint8_t>(random());
    uint8_t message[midi_exact_max_bytes];
    const int32_t length = midi_exact_message(event, message);
    ASSERT_EQ(message[0], 0xF0);
    ASSERT_EQ(message[length - 1], 0xF7);
    for (int32_t i = 1; i < length - 1; ++i) ASSERT_LT(message[i], 0x80) << "a data byte of a message is 7-bit";
    const MidiTaken taken = midi_take_message(nullptr, message, static_cast<size_t>(length));
    ASSERT_EQ(taken.kind, midi_taken_event);
    EXPECT_EQ(taken.exact, 1);
    ASSERT_EQ(taken.length, song_event_length(event[1]));
    // A float setting's value beyond its range comes clamped into it.
    const MidiSetting* setting = midi_setting_for_status(event[1]);
    bool clamped = false;
    if (setting != nullptr && setting->curve != midi_curve_byte) {
      const float value = song_read_float(event + 2);
      const float kept = !(value >= setting->low) ? setting->low : value > setting->high ? setting->high : value;
      clamped = std::memcmp(&kept, &value, 4) != 0;
      std::memcpy(event + 2, &kept, 4);
    }
    EXPECT_EQ(taken.clamped, clamped ? 1 : 0);
    EXPECT_EQ(Bytes(taken.event, taken.event + taken.length), Bytes(event, event + taken.length));
  }
  uint8_t start[8];
  EXPECT_EQ(midi_take_message(nullptr, start, static_cast<size_t>(midi_start_message(start))).kind, midi_taken_start);
  // Other messages of the ID, cut short or with a wrong length, do nothing.
  const Bytes refused[] = {{0xF0, 0x7D, 0x4D, 0x42, 0x01, 0x0F, 0x00, 0x00, 0xF7},     // a pattern start
                           {0xF0, 0x7D, 0x4D, 0x42, 0x01, 0x00, 0x00, 0x01, 0xF7},     // a note without its float
                           {0xF0, 0x7D, 0x4D, 0x42, 0x01, 0x00, 0x09, 0xF7},           // a drum, a byte too many
                           {0xF0, 0x7D, 0x4D, 0x42, 0x01, 0x09, 0x10, 0xF7},           // not a nibble
                           {0xF0, 0x7D, 0x4D, 0x42, 0x02, 0xF7},                       // another kind
                           {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}};    // another maker's
  for (const Bytes& message : refused) {
    EXPECT_EQ(midi_take_message(nullptr, message.data(), message.size()).kind, midi_taken_nothing);
  }
}

// Values that are no numbers or lie beyond a setting's range, in exact
// events for the settings a control port clamps: kept within the range.
TEST(SongMidiExact, ValuesBeyondASettingsRangeAreClamped) {
  struct Case {
    uint8_t status;
    float value;
    float kept;
  } cases[] = {
      {0x09, std::nanf(""), 0.0f},   {0x09, INFINITY, 8000.0f}, {0x09, 1e38f, 8000.0f}, {0x09, -INFINITY, 0.0f},
      {0x04, std::nanf(""), 0.0f},   {0x04, 1e38f, 8000.0f},    {0x01, INFINITY, 1.0f}, {0x01, -1e38f, 0.0f},
      {0x07, std::nanf(""), 0.0f},   {0x0E, 1e38f, 1.0f},       {0x0A, INFINITY, 20.0f}, {0x09, 160.0f, 160.0f},
      {0x0A, 20.0f, 20.0f},          {0x01, -0.0f, -0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    SCOPED_TRACE(c.value);
    uint8_t event[midi_event_max_bytes] = {0, c.status};
    std::memcpy(event + 2, &c.value, 4);
    uint8_t message[midi_exact_max_bytes];
    const int32_t length = midi_exact_message(event, message);
    const MidiTaken taken = midi_take_message(nullptr, message, static_cast<size_t>(length));
    ASSERT_EQ(taken.kind, midi_taken_event);
    const float got = song_read_float(taken.event + 2);
    EXPECT_EQ(std::memcmp(&got, &c.kept, 4), 0) << got;
    EXPECT_EQ(taken.clamped, std::memcmp(&c.value, &c.kept, 4) != 0 ? 1 : 0);
  }
}

TEST(SongMidiVoice, PlaysTheLastNoteAndFallsBackToTheNotesStillHeld) {
  MidiVoice voice;
  midi_voice_clear(&voice);
  struct Step {
    Bytes message;
    float hz;  // the note event it gives; -1: none
  };
  const float a = midi_note_frequency(57), c = midi_note_frequency(60), e = midi_note_frequency(64);
  const Step steps[] = {
      {{0x90, 57, 100}, a},     // A on
      {{0x90, 60, 90}, c},      // C over it: the last wins
      {{0x91, 64, 1}, e},       // E on another channel: the same voice
      {{0x80, 60, 0}, -1},      // C let go under E: nothing changes
      {{0x90, 64, 0}, a},       // E let go (a note on of velocity 0): back to A
      {{0x80, 64, 0}, -1},      // E again: no longer held
      {{0x80, 57, 0}, 0.0f},    // A let go: the voice is released
      {{0x90, 60, 100}, c},
      {{0xB0, 123, 0}, 0.0f},   // all notes off
      {{0xB0, 123, 0}, -1},
      {{0x99, 36, 100}, -1},    // a drum does not touch the voice
  };
  for (const Step& step : steps) {
    const MidiTaken taken = midi_take_message(&voice, step.message.data(), step.message.size());
    if (step.hz < 0) {
      EXPECT_TRUE(taken.kind != midi_taken_event || taken.event[1] != 0x00) << int(step.message[1]);
      continue;
    }
    ASSERT_EQ(taken.kind, midi_taken_event) << int(step.message[1]);
    EXPECT_EQ(taken.event[1], 0x00);
    EXPECT_EQ(event_float(taken), step.hz);
  }
  // An exact note takes the voice over: letting go of what was held before
  // does nothing.
  const Bytes on = {0x90, 62, 100};
  midi_take_message(&voice, on.data(), on.size());
  uint8_t note[6] = {0, 0x00, 0, 0, 0x80, 0x42};  // 64 Hz
  uint8_t message[midi_exact_max_bytes];
  const int32_t length = midi_exact_message(note, message);
  EXPECT_EQ(event_float(midi_take_message(&voice, message, static_cast<size_t>(length))), 64.0f);
  const Bytes off = {0x80, 62, 0};
  EXPECT_EQ(midi_take_message(&voice, off.data(), off.size()).kind, midi_taken_nothing);
}

TEST(SongMidiNotes, NearIsWithinACentOfAnEqualTemperedNote) {
  struct Case {
    float hz;
    int32_t note;
  };
  const Case cases[] = {
      {440.0f, 69},                                   // exact
      {65.40639f, 36},                                // the built-in song's bass: a shade below C2
      {static_cast<float>(440.0 * std::pow(2.0, 0.99 / 1200)), 69},   // 0.99 cents sharp
      {static_cast<float>(440.0 * std::pow(2.0, -0.99 / 1200)), 69},  // 0.99 cents flat
      {static_cast<float>(440.0 * std::pow(2.0, 1.01 / 1200)), -1},   // just over a cent
      {static_cast<float>(440.0 * std::pow(2.0, 50.0 / 1200)), -1},   // a quarter tone
      {0.0f, -1},
      {-440.0f, -1},
      {20000.0f, -1},  // past note 127
      {std::numeric_limits<float>::infinity(), -1},
      {std::numeric_limits<float>::quiet_NaN(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(midi_note_near_frequency(c.hz), c.note) << c.hz;
}

TEST(SongMidiVoice, ATuningSetsWhatANoteOnPlaysUntilTheStartOfASong) {
  MidiVoice voice;
  midi_voice_clear(&voice);
  auto take = [&](const Bytes& message) { return midi_take_message(&voice, message.data(), message.size()); };
  uint8_t tuning[midi_tuning_message_bytes];
  ASSERT_EQ(midi_tuning_message(36, 65.40639f, tuning), midi_tuning_message_bytes);
  EXPECT_EQ(Bytes(tuning, tuning + 6), (Bytes{0xF0, 0x7D, 0x4D, 0x42, 0x02, 36}));
  EXPECT_EQ(take({0x90, 36, 100}).kind, midi_taken_event);
  // The tuning gives no event and leaves the sounding C2 as it is.
  EXPECT_EQ(midi_take_message(&voice, tuning, sizeof tuning).kind, midi_taken_nothing);
  EXPECT_EQ(voice.sounding, 36);
  EXPECT_EQ(event_float(take({0x90, 36, 100})), 65.40639f);
  EXPECT_EQ(event_float(take({0x90, 48, 100})), midi_note_frequency(48));  // other notes as they were
  EXPECT_EQ(event_float(take({0x80, 48, 0})), 65.40639f);                  // back to the held C2, tuned
  EXPECT_EQ(event_float(take({0xB0, 123, 0})), 0.0f);                     // all notes off keeps tunings
  EXPECT_EQ(event_float(take({0x90, 36, 100})), 65.40639f);
  uint8_t start[8];
  midi_take_message(&voice, start, static_cast<size_t>(midi_start_message(start)));
  EXPECT_EQ(event_float(take({0x90, 36, 100})), midi_note_frequency(36));
  // Malformed tunings change nothing.
  Bytes broken[] = {Bytes(tuning, tuning + sizeof tuning - 1), Bytes(tuning, tuning + sizeof tuning),
                    Bytes(tuning, tuning + sizeof tuning)};
  broken[1][5] = 0x80;  // no note
  broken[2][7] = 0x1F;  // not a nibble
  for (const Bytes& message : broken) EXPECT_EQ(take(message).kind, midi_taken_nothing);
  uint8_t silent[midi_tuning_message_bytes];
  midi_tuning_message(36, 0.0f, silent);
  midi_take_message(&voice, silent, sizeof silent);
  EXPECT_EQ(event_float(take({0x90, 36, 100})), midi_note_frequency(36));
}

TEST(SongMidiMessages, ControllersAndDrumsBecomeTheirEvents) {
  const Bytes cutoff = {0xB0, 74, 127};
  MidiTaken taken = midi_take_message(nullptr, cutoff.data(), cutoff.size());
  ASSERT_EQ(taken.kind, midi_taken_event);
  EXPECT_EQ(taken.event[1], 0x09);
  EXPECT_EQ(event_float(taken), 8000.0f);
  const Bytes table = {0xB5, 20, 2};
  taken = midi_take_message(nullptr, table.data(), table.size());
  EXPECT_EQ(Bytes(taken.event, taken.event + taken.length), (Bytes{0, 0x02, 2}));
  const Bytes snare = {0x99, 38, 64};
  taken = midi_take_message(nullptr, snare.data(), snare.size());
  EXPECT_EQ(Bytes(taken.event, taken.event + taken.length), (Bytes{0, 0x91}));
  const Bytes unknown[] = {{0x99, 80, 64}, {0xB0, 7, 100}};
  for (const Bytes& message : unknown) {
    EXPECT_EQ(midi_take_message(nullptr, message.data(), message.size()).kind, midi_taken_unmapped);
  }
  const Bytes ignored[] = {{0x89, 36, 0}, {0xE0, 0, 64}, {0xC0, 5}, {0x90, 60}, {}};
  for (const Bytes& message : ignored) {
    EXPECT_EQ(midi_take_message(nullptr, message.data(), message.size()).kind, midi_taken_nothing);
  }
}

}  // namespace
