// Recording live play into a song: the text written builds, plays the notes
// on the rows they were played, and leaves every event of the song's own
// rows where it was; what cannot be kept is counted and said.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "midi/song_rows.h"
#include "session/live.h"
#include "session/record.h"
#include "session/session.h"
#include "song/song.h"
#include "song/song_midi.h"
#include "song/song_read.h"
#include "song/song_text.h"

namespace {

using Event = std::vector<uint8_t>;

Event note(float hz) {
  Event event{0, 0x00, 0, 0, 0, 0};
  std::memcpy(event.data() + 2, &hz, 4);
  return event;
}
Event midi(int32_t n) { return note(midi_note_frequency(n)); }
Event off() { return note(0.0f); }
Event drum(int32_t slot) { return {0, song_drum_status(slot)}; }

// An event as it sits in a row of the recorded song.
Event on_row(Event event, int64_t row) {
  event[0] = static_cast<uint8_t>(row % rows_per_pattern);
  return event;
}

int64_t at_row(int64_t row, int64_t offset = 0) { return row * session_row_frames + offset; }

// The recorded text written and built again, as a container.
SongFile build(const SongText& recorded) {
  SongText read;
  SongTextFault fault;
  const std::string text = song_text_write(recorded);
  EXPECT_TRUE(song_text_read(text, &read, &fault)) << fault.line << ": " << fault.message << "\n" << text;
  SongFile file;
  EXPECT_TRUE(song_text_to_file(read, &file, "recorded")) << song_file_error;
  return file;
}

SongFile parse(const SongText& text) {
  SongFile file;
  EXPECT_TRUE(song_text_to_file(text, &file, "song")) << song_file_error;
  return file;
}

// Every row of the song plays in the recording with its own events first and
// unchanged, followed by exactly the events expected there.
void expect_rows(const SongFile* own, const SongFile& recorded, const std::vector<std::pair<int64_t, Event>>& added) {
  const SongRows before = song_rows_of(own);
  const SongRows after = song_rows_of(&recorded);
  int64_t last_added = -1;
  for (const auto& [row, event] : added) last_added = std::max(last_added, row);
  ASSERT_GE(after.rows.size(), before.rows.size());
  ASSERT_GT(static_cast<int64_t>(after.rows.size()), last_added);
  for (size_t r = 0; r < after.rows.size(); ++r) {
    Event expected = r < before.rows.size() ? before.rows[r] : Event{};
    for (const auto& [row, event] : added) {
      if (row == static_cast<int64_t>(r)) expected.insert(expected.end(), event.begin(), event.end());
    }
    EXPECT_EQ(after.rows[r], expected) << "row " << r;
  }
}

TEST(Record, NotesGoToTheirNearestRowsAndTheSongsOwnRowsStay) {
  const std::vector<RecordedEvent> played = {
      {at_row(1, 200), midi(60)},    // a little late
      {at_row(3, -3400), off()},     // early, to row 3
      {at_row(20, 3499), midi(64)},  // step 1, the farthest moved
      {at_row(22), drum(4)},
      {at_row(22, 10), drum(4)},     // a slot struck twice sounds once
      {at_row(37), midi(67)},
  };
  SongText out;
  RecordSummary summary;
  std::string error;
  ASSERT_TRUE(record_into_song(nullptr, played, &out, &summary, &error)) << error;
  EXPECT_EQ(summary.notes, 4);
  EXPECT_EQ(summary.dropped, 0);
  EXPECT_EQ(summary.merged, 0);
  EXPECT_DOUBLE_EQ(summary.farthest_ms, 3499 * 1000.0 / 44100);
  const SongFile recorded = build(out);
  // The built-in song's own patterns keep their numbers and bytes.
  for (int32_t p = 0; p < song_pattern_count; ++p) {
    const int32_t length = (p + 1 < song_pattern_count ? song_pattern_offsets[p + 1] : song_master_offset) -
                           song_pattern_offsets[p];
    ASSERT_LE(recorded.pattern_offsets[p] + length, recorded.track_bytes);
    EXPECT_EQ(0, std::memcmp(recorded.patterns[p], song_bytes + song_pattern_offsets[p], static_cast<size_t>(length)))
        << "pattern " << p;
  }
  expect_rows(nullptr, recorded,
              {{1, on_row(midi(60), 1)}, {3, on_row(off(), 3)}, {20, on_row(midi(64), 20)},
               {22, on_row(drum(4), 22)}, {37, on_row(midi(67), 37)}});
}

// Rendered, the recorded song's voice plays each note from its row on.
TEST(Record, ASessionRendersThePlayedNotesOnTheirRows) {
  const std::vector<RecordedEvent> played = {
      {at_row(2, 900), midi(48)}, {at_row(9, -100), midi(55)}, {at_row(17), midi(72)}, {at_row(30), midi(43)}};
  SongText out;
  RecordSummary summary;
  std::string error;
  ASSERT_TRUE(record_into_song(nullptr, played, &out, &summary, &error)) << error;
  const SongFile recorded = build(out);
  static Live probe{};
  live_start(&probe);
  Session* session = session_create();
  ASSERT_NE(session, nullptr);
  session_start(session, SessionSettings{}, &recorded);
  std::vector<int16_t> block(2 * session_block_frames);
  int64_t done = 0;
  for (const RecordedEvent& event : played) {
    const int64_t row = (event.song_frame + session_row_frames / 2) / session_row_frames;
    for (; done <= row * session_row_frames; done += session_block_frames) {
      session_render(session, block.data(), session_block_frames);
    }
    live_event(&probe, event.event.data());
    EXPECT_EQ(session_synth(session)->voice_osc.phase_step, probe.synth.voice_osc.phase_step) << "row " << row;
  }
  session_destroy(session);
}

struct RowCase {
  const char* name;
  std::vector<RecordedEvent> played;
  std::vector<std::pair<int64_t, Event>> rows;  // what the recording adds
  int32_t notes;
  int32_t merged;
};

// Monophonic as played: the last note on a row wins, a note off is `note 0`
// unless a note starts on its row, and the shortest note lasts a row.
TEST(Record, RowsAreResolvedAsTheVoicePlaysThem) {
  const RowCase cases[] = {
      {"two notes on a row: the later",
       {{at_row(4), midi(60)}, {at_row(4, 100), midi(62)}},
       {{4, on_row(midi(62), 4)}},
       1, 1},
      {"a note off where a note starts: the note",
       {{at_row(4), midi(60)}, {at_row(6, -200), off()}, {at_row(6, 100), midi(62)}},
       {{4, on_row(midi(60), 4)}, {6, on_row(midi(62), 6)}},
       2, 0},
      {"a tap within a row ends on the next",
       {{at_row(4), midi(60)}, {at_row(4, 300), off()}},
       {{4, on_row(midi(60), 4)}, {5, on_row(off(), 5)}},
       1, 0},
      {"a tap's end gives way to a note on the next row",
       {{at_row(4), midi(60)}, {at_row(4, 300), off()}, {at_row(5), midi(65)}},
       {{4, on_row(midi(60), 4)}, {5, on_row(midi(65), 5)}},
       2, 0},
      {"a tap's end on a row of drums",
       {{at_row(15), midi(60)}, {at_row(15, 300), off()}, {at_row(16), drum(2)}},
       {{15, on_row(midi(60), 15)}, {16, on_row(off(), 16)}, {16, on_row(drum(2), 16)}},
       2, 0},
      {"a setting before the note, its last value",
       {{at_row(8), {0, 0x09, 0, 0, 0x7A, 0x44}}, {at_row(8), midi(50)}, {at_row(8, 5), {0, 0x09, 0, 0, 0xFA, 0x44}}},
       {{8, {8, 0x09, 0, 0, 0xFA, 0x44}}, {8, on_row(midi(50), 8)}},
       1, 0},
      {"frames before the top go to row 0",
       {{-9000, midi(57)}},
       {{0, on_row(midi(57), 0)}},
       1, 0},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SongText out;
    RecordSummary summary;
    std::string error;
    ASSERT_TRUE(record_into_song(nullptr, c.played, &out, &summary, &error)) << error;
    EXPECT_EQ(summary.notes, c.notes);
    EXPECT_EQ(summary.merged, c.merged);
    EXPECT_EQ(summary.dropped, 0) << summary.dropped_why;
    expect_rows(nullptr, build(out), c.rows);
  }
}

// Played on past the song's end, the song plays on to the last step played:
// the steps between start an empty pattern.
TEST(Record, PlayPastTheEndLengthensTheSong) {
  const int64_t own_rows = song_pass_rows(nullptr, song_rows_most);
  ASSERT_EQ(own_rows % rows_per_pattern, 0);
  const int64_t late = own_rows + 3 * rows_per_pattern + 5;  // three steps past the end
  const std::vector<RecordedEvent> played = {{at_row(own_rows + 2), midi(60)}, {at_row(late), midi(61)}};
  SongText out;
  RecordSummary summary;
  std::string error;
  ASSERT_TRUE(record_into_song(nullptr, played, &out, &summary, &error)) << error;
  const SongFile recorded = build(out);
  EXPECT_EQ(song_pass_rows(&recorded, song_rows_most), (late / rows_per_pattern + 1) * rows_per_pattern);
  EXPECT_EQ(recorded.pattern_count, song_pattern_count + 3);  // two steps played, one empty pattern
  expect_rows(nullptr, recorded, {{own_rows + 2, on_row(midi(60), own_rows + 2)}, {late, on_row(midi(61), late)}});
}

// A song of its own: a master track whose bytes a pattern shares is left in
// place and written again at the end; a step already playing ten patterns
// takes no more; steps past 255 are left out.
TEST(Record, WhatCannotBeKeptIsCountedAndSaid) {
  SongText own;
  // Pattern 0: a drum on row 0; the master: step 0 starts pattern 0 ten
  // times, step 1 once; pattern 1 is the master's own bytes.
  own.track_data = {0, 0x92, song_track_end};
  own.master_offset = static_cast<int32_t>(own.track_data.size());
  for (int i = 0; i < 10; ++i) own.track_data.insert(own.track_data.end(), {0, 0xF0, 0});
  own.track_data.insert(own.track_data.end(), {1, 0xF0, 0, song_track_end});
  own.pattern_offsets = {0, own.master_offset};
  const SongFile song = parse(own);
  const std::vector<RecordedEvent> played = {
      {at_row(3), midi(60)},                        // step 0: full
      {at_row(17), midi(62)},                       // step 1
      {at_row(256 * rows_per_pattern), midi(64)},   // past step 255
      {at_row(18), {0, 0xF0, 1}},                   // a pattern start
  };
  SongText out;
  RecordSummary summary;
  std::string error;
  ASSERT_TRUE(record_into_song(&song, played, &out, &summary, &error)) << error;
  EXPECT_EQ(summary.notes, 1);
  EXPECT_EQ(summary.dropped, 3);
  EXPECT_NE(summary.dropped_why.find("ten patterns"), std::string::npos) << summary.dropped_why;
  const SongFile recorded = build(out);
  EXPECT_EQ(0, std::memcmp(recorded.track_data, own.track_data.data(), own.track_data.size()));
  expect_rows(&song, recorded, {{17, on_row(midi(62), 17)}});
}

TEST(Record, NothingPlayedGivesTheSongAsItWas) {
  SongText out;
  RecordSummary summary;
  std::string error;
  ASSERT_TRUE(record_into_song(nullptr, {{at_row(5), {0, 0xF0, 2}}}, &out, &summary, &error));
  EXPECT_EQ(summary.notes, 0);
  EXPECT_EQ(summary.dropped, 1);
  EXPECT_EQ(out.master_offset, song_master_offset);
  EXPECT_EQ(out.track_data, std::vector<uint8_t>(song_bytes, song_bytes + song_bytes_size));
}

// A song of 254 patterns has room for one more, which the note on step 0
// takes: the empty pattern that would keep the song playing past its end has
// no number left, so what was played after the end is left out.
TEST(Record, PatternsPastTheLastNumberAreLeftOut) {
  SongText own;
  own.track_data = {0, 0x92, song_track_end};
  own.master_offset = 3;
  own.track_data.insert(own.track_data.end(), {0, 0xF0, 0, song_track_end});
  own.pattern_offsets.assign(254, 0);
  const SongFile song = parse(own);
  const std::vector<RecordedEvent> played = {{at_row(0), midi(60)}, {at_row(2 * rows_per_pattern + 1), midi(62)}};
  SongText out;
  RecordSummary summary;
  std::string error;
  ASSERT_TRUE(record_into_song(&song, played, &out, &summary, &error)) << error;
  EXPECT_EQ(summary.notes, 1);
  EXPECT_EQ(summary.dropped, 1);
  EXPECT_NE(summary.dropped_why.find("255 patterns"), std::string::npos) << summary.dropped_why;
  const SongFile recorded = build(out);
  EXPECT_EQ(recorded.pattern_count, 255);
  expect_rows(&song, recorded, {{0, on_row(midi(60), 0)}});
}

}  // namespace
