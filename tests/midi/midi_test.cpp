// Songs to MIDI files and back: the built-in song, the second song of
// docs/songs and random songs come back as the same rows (and export to the
// same file again); a file's timing, channels and what cannot be kept are
// read as the import says; files that are no MIDI, cut short or absurd are
// refused with one line naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/random_song.h"
#include "midi/song_rows.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_read.h"
#include "song/song_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A MIDI file of one track (format 0) from (tick, message) pairs in order.
struct TrackEvent {
  uint32_t tick;
  Bytes bytes;
};

void put_quantity(Bytes& out, uint32_t value) {
  Bytes groups;
  do {
    groups.push_back(static_cast<uint8_t>(value & 0x7F));
    value >>= 7;
  } while (value != 0);
  for (size_t i = groups.size(); i-- > 1;) out.push_back(static_cast<uint8_t>(groups[i] | 0x80));
  out.push_back(groups[0]);
}

Bytes midi_file(const std::vector<TrackEvent>& events, uint16_t ppqn = 96) {
  Bytes track;
  uint32_t at = 0;
  for (const TrackEvent& e : events) {
    put_quantity(track, e.tick - at);
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    at = e.tick;
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<uint8_t>(ppqn >> 8),
                static_cast<uint8_t>(ppqn)};
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  const uint32_t size = static_cast<uint32_t>(track.size());
  file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                           static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

struct Imported {
  MidiImportResult result;
  std::unique_ptr<SongFile> song = std::make_unique<SongFile>();
  bool ok = false;
};

Imported import(const Bytes& file, MidiImportOptions options = {}) {
  Imported imported;
  imported.ok = midi_import(file.data(), file.size(), "test.mid", options, &imported.result) &&
                song_text_to_file(imported.result.song, imported.song.get(), "test.mid");
  return imported;
}

// The events of one row of a song, by their bytes.
Bytes row_of(const SongFile* song, size_t row) {
  const SongRows rows = song_rows_audible(song_rows_of(song));
  return row < rows.rows.size() ? rows.rows[row] : Bytes{};
}

Bytes float_event(uint8_t row, uint8_t status, float value) {
  Bytes event = {row, status};
  random_song_float(event, value);
  return event;
}

// Where two songs' rows first differ, for a failure's message.
std::string first_difference(const SongRows& a, const SongRows& b) {
  for (size_t r = 0; r < a.rows.size() || r < b.rows.size(); ++r) {
    const Bytes x = r < a.rows.size() ? a.rows[r] : Bytes{};
    const Bytes y = r < b.rows.size() ? b.rows[r] : Bytes{};
    if (x == y) continue;
    std::string text = "row " + std::to_string(r) + ":";
    for (const Bytes* side : {&x, &y}) {
      for (uint8_t v : *side) {
        text += ' ';
        text += std::to_string(v);
      }
      text += side == &x ? " /" : "";
    }
    return text;
  }
  return "no row differs";
}

void expect_round_trip(const SongFile* song, const std::string& what) {
  const SongRows rows = song_rows_of(song);
  const Bytes file = midi_export(rows);
  const Imported back = import(file);
  ASSERT_TRUE(back.ok) << what << ": " << back.result.error << song_file_error;
  const SongRows again = song_rows_of(back.song.get());
  EXPECT_TRUE(song_rows_audible(again).rows == song_rows_audible(rows).rows)
      << what << ": " << first_difference(song_rows_audible(rows), song_rows_audible(again));
  const MidiImportCounts& c = back.result.counts;
  EXPECT_EQ(back.result.defaults_added, 0) << what;
  EXPECT_EQ(c.kept_notes, c.voice_notes) << what;
  EXPECT_EQ(c.kept_drums + c.silent_drums, c.drum_notes) << what;
  EXPECT_EQ(c.chord_notes + c.short_notes + c.moved_notes + c.doubled_drums + c.unmapped_drums + c.late_notes +
                c.other_notes + c.unmapped_controllers,
            0)
      << what;
  // The imported song writes the very same file.
  EXPECT_EQ(midi_export(again), file) << what;
}

TEST(MidiRoundTrip, TheBuiltInSongComesBackRowForRow) { expect_round_trip(nullptr, "the built-in song"); }

TEST(MidiRoundTrip, TheSecondSongComesBackRowForRow) {
  auto song = std::make_unique<SongFile>();
  ASSERT_TRUE(song_read_file(song.get(), MB_SOURCE_DIR "/docs/songs/second.txt")) << song_file_error;
  expect_round_trip(song.get(), "second.txt");
}

TEST(MidiRoundTrip, RandomSongsComeBackRowForRow) {
  auto song = std::make_unique<SongFile>();
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    ASSERT_TRUE(random_song(seed, song.get())) << song_file_error;
    expect_round_trip(song.get(), "random song " + std::to_string(seed));
  }
}

TEST(MidiExport, PutsEveryRowOnItsFrame) {
  // Through the tempo map as a reader computes it: beat k starts at the
  // microsecond nearest k x 40000000 / 63.
  const int64_t beats[] = {0, 1, 2, 3, 62, 63, 64, 1000, 1023};
  for (int64_t k : beats) {
    int64_t start = 0;
    for (int64_t j = 0; j < k; ++j) start += (((j + 1) * 40000000 + 31) / 63) - ((j * 40000000 + 31) / 63);
    const double frames = static_cast<double>(start) * 44100.0 / 1e6;
    EXPECT_NEAR(frames, static_cast<double>(k * 4 * 7000), 0.05) << k;
  }
}

// The voice's track of an exported song: its note ons, and how many tuning
// messages and exact notes of a frequency it holds.
struct VoiceTrack {
  std::vector<int32_t> notes;
  int32_t tunings = 0;
  int32_t exact_notes = 0;
};

VoiceTrack voice_track(const Bytes& file) {
  MidiFile read;
  EXPECT_TRUE(midi_file_read(file.data(), file.size(), "export.mid", &read)) << read.error;
  VoiceTrack track;
  Bytes message;
  for (const MidiFileEvent& e : read.tracks.at(1).events) {
    midi_file_message(file.data(), e, &message);
    if (message[0] == 0x90 && message[2] != 0) track.notes.push_back(message[1]);
    if (message[0] == 0xF0 && message.size() > 5 && message[4] == 0x02) track.tunings += 1;
    // An exact note of a frequency (not a release): status 00, a payload not all 0.
    if (message[0] == 0xF0 && message.size() == 16 && message[4] == 0x01 && message[5] == 0 && message[6] == 0 &&
        std::any_of(message.begin() + 7, message.end() - 1, [](uint8_t b) { return b != 0; })) {
      track.exact_notes += 1;
    }
  }
  return track;
}

TEST(MidiExport, NotesWithinACentAreNotesTunedOnceEach) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int32_t> notes;
    int32_t tunings;
    int32_t exact_notes;
  };
  const std::string head = "pattern 0:\n";
  const std::string tail = "master:\n  0 start 0\n";
  const Case cases[] = {
      {"equal-tempered", head + "  0 note 440\n  4 note 220\n" + tail, {69, 57}, 0, 0},
      {"a shade off C2, twice: tuned once", head + "  0 note 65.40639\n  4 note 0\n  8 note 65.40639\n" + tail,
       {36, 36}, 1, 0},
      {"two shades of one note: tuned for each change",
       head + "  0 note 65.40639\n  4 note 65.4064\n  8 note 65.40639\n" + tail, {36, 36, 36}, 3, 0},
      {"a quarter tone: exact only", head + "  0 note 452.9\n" + tail, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SongText text;
    std::string error;
    ASSERT_TRUE(song_text_read(c.text, "t.txt", &text, &error)) << error;
    auto song = std::make_unique<SongFile>();
    ASSERT_TRUE(song_text_to_file(text, song.get(), "t.txt")) << song_file_error;
    const VoiceTrack track = voice_track(midi_export(song_rows_of(song.get())));
    EXPECT_EQ(track.notes, c.notes) << c.what;
    EXPECT_EQ(track.tunings, c.tunings) << c.what;
    EXPECT_EQ(track.exact_notes, c.exact_notes) << c.what;
    expect_round_trip(song.get(), c.what);
  }
}

TEST(MidiExport, TheBuiltInAndSecondSongsShowTheirBassAsNotes) {
  const VoiceTrack builtin = voice_track(midi_export(song_rows_of(nullptr)));
  EXPECT_GT(builtin.notes.size(), 0u);
  EXPECT_EQ(builtin.exact_notes, 0);
  EXPECT_EQ(std::count(builtin.notes.begin(), builtin.notes.end(), 36), static_cast<long>(builtin.notes.size()));
  auto song = std::make_unique<SongFile>();
  ASSERT_TRUE(song_read_file(song.get(), MB_SOURCE_DIR "/docs/songs/second.txt")) << song_file_error;
  const VoiceTrack second = voice_track(midi_export(song_rows_of(song.get())));
  EXPECT_EQ(second.exact_notes, 0);
  EXPECT_EQ(second.notes.size(), 20u);
}

TEST(MidiImport, ReadsTheTempoMapIntoFramesAndRows) {
  // One second a beat for the first beat, then half a second: a note one
  // and a half beats in is at 1.25 s, frame 55125. The song takes the first
  // tempo, 60 beats a minute, rows of 11025 frames: the note is on row 5.
  const Bytes file = midi_file({{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                                {96, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                                {144, {0x90, 69, 100}},
                                {200, {0x80, 69, 0}}});
  const Imported song = import(file);
  ASSERT_TRUE(song.ok) << song.result.error;
  EXPECT_EQ(song.result.song.tempo, 60.0f);
  EXPECT_EQ(row_of(song.song.get(), 5), float_event(5, 0x00, 440.0f));
  EXPECT_EQ(song.result.counts.moved_notes, 0);
  EXPECT_EQ(song.result.defaults_added, 1);
  // Row 0 sets the built-in voice up, at rest: a non-zero attack first,
  // then a release, then the built-in zero attack; the note's release (tick
  // 200, 1.54 s) is at row 6.
  const Bytes setup = row_of(song.song.get(), 0);
  ASSERT_GE(setup.size(), 18u);
  EXPECT_EQ(Bytes(setup.begin(), setup.begin() + 6), float_event(0, 0x05, 0.01f));
  EXPECT_EQ(Bytes(setup.end() - 12, setup.end()),
            [] {
              Bytes tail = float_event(0, 0x00, 0.0f);
              const Bytes attack = float_event(0, 0x05, 0.0f);
              tail.insert(tail.end(), attack.begin(), attack.end());
              return tail;
            }());
  EXPECT_EQ(row_of(song.song.get(), 6), float_event(6, 0x00, 0.0f));

  MidiImportOptions grid;
  grid.rows_per_beat = 4;
  const Imported on_beats = import(file, grid);
  ASSERT_TRUE(on_beats.ok);
  EXPECT_EQ(row_of(on_beats.song.get(), 6), float_event(6, 0x00, 440.0f));
  EXPECT_EQ(on_beats.result.counts.moved_notes, 0);
  EXPECT_EQ(on_beats.result.song.tempo, 60.0f);
}

TEST(MidiImport, FitsTheGridToTheNotesAndTellsTheTimingError) {
  // An ordinary tune at 120 beats a minute (the default tempo) of even
  // eighths, 48 ticks apart: in the file's time they fall 1.5 rows apart.
  std::vector<TrackEvent> eighths;
  for (uint32_t i = 0; i < 16; ++i) {
    eighths.push_back({i * 48, {0x90, 60, 100}});
    eighths.push_back({i * 48 + 40, {0x80, 60, 0}});
  }
  const Bytes file = midi_file(eighths);
  struct Case {
    int32_t asked;
    int32_t used;
    double mean_ms;
    double most_ms;
  };
  // The song takes the file's tempo, 120, and rows of 5513 frames (for
  // 5512.5): in the file's time the eighths are 11025 frames apart and
  // eighth i lands on row 2i, i frames late. At 4 rows a beat the same.
  double time_sum = 0.0, time_most = 0.0;
  for (int64_t i = 0; i < 16; ++i) {
    const double off = static_cast<double>(i) / 44.1;
    time_sum += off;
    time_most = std::max(time_most, off);
  }
  const Case cases[] = {
      {0, 0, time_sum / 16, time_most},
      {4, 4, time_sum / 16, time_most},
      // Tempo 90, rows of 7350 frames: every other eighth half a row off.
      {3, 3, 0.25 * 500.0 / 3, 0.5 * 500.0 / 3},
      // 2 and 6 rows a beat are exact (tempi 60 and 180), the file's time
      // within a millisecond of them and nearest the file's tempo.
      {midi_import_fitted_grid, 0, time_sum / 16, time_most},
  };
  for (const Case& c : cases) {
    MidiImportOptions options;
    options.rows_per_beat = c.asked;
    const Imported song = import(file, options);
    ASSERT_TRUE(song.ok) << song.result.error;
    EXPECT_EQ(song.result.rows_per_beat, c.used) << c.asked;
    EXPECT_EQ(song.result.timed_onsets, 16) << c.asked;
    EXPECT_NEAR(song.result.mean_error_ms, c.mean_ms, 0.01) << c.asked;
    EXPECT_NEAR(song.result.most_error_ms, c.most_ms, 0.01) << c.asked;
  }
  // A file on the song's own grid keeps its time.
  const Imported own = import(midi_export(song_rows_of(nullptr)), MidiImportOptions{midi_import_fitted_grid, 0});
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(own.result.rows_per_beat, 0);
  EXPECT_EQ(own.result.song.tempo, 0.0f);  // its rows are 7000 frames: no tempo
  EXPECT_LT(own.result.most_error_ms, 0.002);  // the tempo's microseconds
}

TEST(MidiImport, DrumsOnSlotsWithNoSoundAreWrittenButNotCountedAsKept) {
  // Kick (slot 0), open hi-hat (46, slot 3) and ride (51, slot 5).
  const Bytes file =
      midi_file({{0, {0x99, 36, 100}}, {0, {0x99, 46, 100}}, {24, {0x99, 51, 100}}, {24, {0x89, 51, 0}}});
  MidiImportOptions grid;
  grid.rows_per_beat = 4;
  const Imported song = import(file, grid);
  ASSERT_TRUE(song.ok) << song.result.error;
  EXPECT_EQ(song.result.counts.drum_notes, 3);
  EXPECT_EQ(song.result.counts.kept_drums, 1);
  EXPECT_EQ(song.result.counts.silent_drums, 2);
  EXPECT_EQ(song.result.timed_onsets, 1);
  EXPECT_EQ(row_of(song.song.get(), 1), (Bytes{1, 0x95}));
}

TEST(MidiImport, CountsWhatItCannotKeep) {
  // Four rows a beat: a row is 24 ticks.
  const Bytes file = midi_file({
      {0, {0x90, 60, 100}},       // overtaken in its row by 64: a chord
      {0, {0x90, 64, 100}},       // kept
      {0, {0x99, 36, 100}},       // kick, kept
      {0, {0x99, 35, 100}},       // the same slot in the same row
      {0, {0x99, 80, 100}},       // no slot
      {0, {0xB0, 7, 100}},        // no setting
      {0, {0xB0, 74, 127}},       // cutoff 8000
      {0, {0x92, 50, 100}},       // another channel
      {24, {0x80, 64, 0}},        // 64 lets go: 60 is not held (let go below)
      {24, {0x80, 60, 0}},
      {48, {0x90, 67, 100}},      // starts and ends in row 2
      {52, {0x80, 67, 0}},
      {80, {0x90, 69, 100}},      // tick 80: row 3.33, moved to row 3
      {98400, {0x90, 72, 100}},   // row 4100: after the 256th step
      {98401, {0x99, 42, 100}},
  });
  MidiImportOptions grid;
  grid.rows_per_beat = 4;
  const Imported song = import(file, grid);
  ASSERT_TRUE(song.ok) << song.result.error;
  const MidiImportCounts& c = song.result.counts;
  EXPECT_EQ(song.result.channel, 1);
  EXPECT_EQ(c.voice_notes, 5);
  EXPECT_EQ(c.kept_notes, 2);
  EXPECT_EQ(c.chord_notes, 1);
  EXPECT_EQ(c.short_notes, 1);
  EXPECT_EQ(c.moved_notes, 1);
  EXPECT_EQ(c.late_notes, 2);
  EXPECT_EQ(c.drum_notes, 4);
  EXPECT_EQ(c.kept_drums, 1);
  EXPECT_EQ(c.doubled_drums, 1);
  EXPECT_EQ(c.unmapped_drums, 1);
  EXPECT_EQ(c.other_notes, 1);
  EXPECT_EQ(c.unmapped_controllers, 1);
  EXPECT_EQ(song.result.steps, 256);
  const Bytes row0 = row_of(song.song.get(), 0);
  // The note kept where it was played, before the controller.
  Bytes tail = float_event(0, 0x00, midi_note_frequency(64));
  const Bytes cutoff = float_event(0, 0x09, 8000.0f);
  tail.insert(tail.end(), cutoff.begin(), cutoff.end());
  tail.insert(tail.end(), {0, 0x90});
  ASSERT_GE(row0.size(), tail.size());
  EXPECT_EQ(Bytes(row0.end() - static_cast<ptrdiff_t>(tail.size()), row0.end()), tail);
  EXPECT_EQ(row_of(song.song.get(), 1), float_event(1, 0x00, 0.0f));
  EXPECT_EQ(row_of(song.song.get(), 2), Bytes{}) << "the voice was released already";
  EXPECT_EQ(row_of(song.song.get(), 3), float_event(3, 0x00, midi_note_frequency(69)));
  // 256 steps, of which all but the first are the same empty pattern.
  EXPECT_EQ(song.result.patterns, 2);
}

// Exact events whose value is no number or lies beyond its setting's range
// come in clamped into the range, and are counted.
TEST(MidiImport, ClampsExactValuesBeyondTheirRange) {
  auto exact = [](uint8_t status, float value) {
    uint8_t event[midi_event_max_bytes] = {0, status};
    std::memcpy(event + 2, &value, 4);
    uint8_t message[midi_exact_max_bytes];
    const int32_t length = midi_exact_message(event, message);
    Bytes bytes = {0xF0};
    put_quantity(bytes, static_cast<uint32_t>(length - 1));
    bytes.insert(bytes.end(), message + 1, message + length);
    return bytes;
  };
  const Bytes file = midi_file({
      {0, exact(0x09, std::nanf(""))},
      {0, exact(0x04, INFINITY)},
      {0, exact(0x01, 1e38f)},
      {0, exact(0x07, -INFINITY)},
      {0, exact(0x0A, 5.0f)},  // within its range: as it is
      {0, {0x90, 60, 100}},
      {96, {0x80, 60, 0}},
  });
  const Imported song = import(file);
  ASSERT_TRUE(song.ok) << song.result.error;
  EXPECT_EQ(song.result.counts.clamped_values, 4);
  const Bytes row0 = row_of(song.song.get(), 0);
  for (const Bytes& kept : {float_event(0, 0x09, 0.0f), float_event(0, 0x04, 8000.0f), float_event(0, 0x01, 1.0f),
                            float_event(0, 0x07, 0.0f), float_event(0, 0x0A, 5.0f)}) {
    EXPECT_NE(std::search(row0.begin(), row0.end(), kept.begin(), kept.end()), row0.end())
        << "status " << static_cast<int>(kept[1]);
  }
}

TEST(MidiImport, TakesTheLowestChannelWithNotesOrTheOneAsked) {
  const Bytes file = midi_file({{0, {0x94, 60, 100}}, {0, {0x92, 62, 100}}, {0, {0x99, 36, 100}}});
  const Imported first = import(file);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.result.channel, 3);
  EXPECT_EQ(first.result.counts.other_notes, 1);
  MidiImportOptions options;
  options.channel = 5;
  const Imported fifth = import(file, options);
  ASSERT_TRUE(fifth.ok);
  EXPECT_EQ(fifth.result.channel, 5);
  const Bytes row0 = row_of(fifth.song.get(), 0);
  const Bytes tail = float_event(0, 0x00, midi_note_frequency(60));
  ASSERT_GE(row0.size(), tail.size() + 2);
  EXPECT_EQ(Bytes(row0.end() - 8, row0.end() - 2), tail);
}

TEST(MidiImport, RefusesFilesThatAreNoMidiOrAreCutShortOrAbsurd) {
  const Bytes good = midi_export(song_rows_of(nullptr));
  struct Case {
    std::string what;
    Bytes bytes;
    std::string fault;
  };
  std::vector<Case> cases = {
      {"empty", {}, "not a MIDI file"},
      {"a WAV file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a MIDI file"},
      {"the header alone", Bytes(good.begin(), good.begin() + 14), "cut short: track 1 of 3 is missing"},
      {"half a header", Bytes(good.begin(), good.begin() + 10), "cut short in its header"},
      {"no time division", midi_file({{0, {0x90, 60, 100}}}, 0), "a time division of 0"},
      {"SMPTE frames", midi_file({{0, {0x90, 60, 100}}}, 0xE728), "SMPTE"},
      {"a running status with nothing before it", midi_file({{0, {60, 100}}}), "not a readable"},
  };
  for (size_t cut : {20u, 40u, 100u}) {
    cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut), "cut short: track"});
  }
  Bytes long_track = good;
  long_track[18] = 0x7F;  // the first track claims far more bytes than there are
  cases.push_back({"a track longer than the file", long_track, "track 1 of 3 ends after the file"});
  for (const Case& c : cases) {
    MidiImportResult result;
    EXPECT_FALSE(midi_import(c.bytes.data(), c.bytes.size(), "bad.mid", MidiImportOptions{}, &result)) << c.what;
    EXPECT_EQ(result.error.rfind("bad.mid: ", 0), 0u) << c.what << ": " << result.error;
    EXPECT_NE(result.error.find(c.fault), std::string::npos) << c.what << ": " << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.what << ": " << result.error;
  }
}

}  // namespace
