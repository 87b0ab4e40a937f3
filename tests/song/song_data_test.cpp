/*
 * Holds the built-in song's bytes and the two stored drum sounds against values written out here.
 * The song tests first fix where each track begins and ends, then turn tracks into events with
 * decode and compare rows, statuses and payloads. Decode steps by song_event_length, which has a
 * test of its own over all status bytes; if that one fails, look at it first, since a wrong length
 * shifts every later event of a track. The drum tests compare samples at both ends, then measure
 * peaks, flat runs and loudness over the rest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/drums.h"
#include "song/song.h"

namespace {

// One decoded event. Both kinds of payload share the float, which holds any byte value exactly; an
// event without payload keeps 0.
struct Event {
  int32_t row;
  uint8_t status;
  float value;  // float payload, or the byte payload
};

// Decodes the events of a track from start up to end or a 0xFF row byte.
std::vector<Event> decode(const uint8_t* start, const uint8_t* end) {
  std::vector<Event> events;
  // Patterns carry no end byte and stop at the end passed in, while the master track stops at its
  // 0xFF. The p + 1 test makes sure that the status byte can be read as well as the row.
  for (const uint8_t* p = start; p + 1 < end && *p != 0xFF;) {
    const uint8_t status = p[1];
    Event e{p[0], status, 0.0f};
    if (song_event_payload(status) == song_payload_float) e.value = song_read_float(p + 2);
    if (song_event_payload(status) == song_payload_byte) e.value = p[2];
    events.push_back(e);
    // The length counts the whole event, row and status included: 6 with a float, 3 with a byte, 2
    // with no payload.
    p += song_event_length(status);
  }
  return events;
}

}  // namespace

TEST(SongData, TracksLieBackToBackWithTheirSizes) {
  // Each track must end exactly where the next begins, and the master track at the end of the
  // song's bytes.
  const uint8_t* ends[] = {pattern_table[1], pattern_table[2], pattern_table[3], master_track,
                           song_bytes + song_bytes_size};
  const int32_t sizes[] = {32, 24, 24, 30, 103};
  const uint8_t* starts[] = {pattern_table[0], pattern_table[1], pattern_table[2], pattern_table[3],
                             master_track};
  EXPECT_EQ(pattern_table[0], song_bytes);
  for (int32_t t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(ends[t] - starts[t], sizes[t]);
  }
  EXPECT_EQ(song_bytes[song_bytes_size - 1], 0xFF);
}

// The lengths account for the whole track: 15 float events of 6 bytes... are not assumed here,
// only the decoded events and the final byte are compared.
TEST(SongData, MasterTrackHoldsItsTwentyEventsThenTheEndByte) {
  const Event expected[] = {
      {0, 0x09, 160.0f}, {0, 0x0A, 7.0f},   {0, 0x0B, 0.0f},    {0, 0x02, 1.0f},  {0, 0x01, 0.2f},
      {0, 0x05, 0.0f},   {0, 0x06, 0.5f},   {0, 0x07, 0.4f},    {0, 0x08, 0.3f},  {0, 0x04, 7000.0f},
      {0, 0x0C, 0.0f},   {0, 0x0D, 0.5f},   {0, 0x0E, 0.0f},    {0, 0x0F, 0.3f},  {0, 0x30, 0.6f},
      {0, 0x31, 0.4f},   {0, 0xF0, 0.0f},   {0, 0xF0, 3.0f},    {1, 0xF0, 0.0f},  {2, 0xF0, 0.0f}};
  const std::vector<Event> events = decode(master_track, song_bytes + song_bytes_size);
  // Checked before the loop, which indexes both lists by the same i.
  ASSERT_EQ(events.size(), 20u);
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].row, expected[i].row);
    EXPECT_EQ(events[i].status, expected[i].status);
    EXPECT_EQ(events[i].value, expected[i].value);
  }
  // The last of the track's 103 bytes, right after the twenty events.
  EXPECT_EQ(master_track[102], 0xFF);
}

TEST(SongData, PatternsHoldTheirRowsAndValues) {
  struct Case {
    int32_t pattern;
    std::vector<Event> events;
  } cases[] = {
      {1, {{0, 0x79, 7000}, {3, 0x79, 5000}, {7, 0x79, 4000}, {12, 0x79, 3000}}},
      {2, {{0, 0x79, 2000}, {3, 0x79, 1500}, {7, 0x79, 1000}, {12, 0x79, 500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A pattern's end is the next one's start. That does not serve for pattern 3, which is
    // followed by the master track and so is decoded separately below.
    const std::vector<Event> events = decode(pattern_table[c.pattern], pattern_table[c.pattern + 1]);
    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].row, c.events[i].row);
      EXPECT_EQ(events[i].status, c.events[i].status);
      EXPECT_EQ(events[i].value, c.events[i].value);
    }
  }
  // One event on each of the 16 rows, two bytes apiece, which makes the 32 bytes of pattern 0.
  const std::vector<Event> drum = decode(pattern_table[0], pattern_table[1]);
  ASSERT_EQ(drum.size(), 16u);
  for (int32_t row = 0; row < 16; ++row) {
    EXPECT_EQ(drum[row].row, row);
    EXPECT_EQ(drum[row].status, 0x92);
  }
  const std::vector<Event> bass = decode(pattern_table[3], master_track);
  const int32_t bass_rows[] = {0, 3, 7, 12, 14};
  ASSERT_EQ(bass.size(), 5u);
  for (size_t i = 0; i < bass.size(); ++i) {
    EXPECT_EQ(bass[i].row, bass_rows[i]);
    EXPECT_EQ(bass[i].status, 0x00);
    // The exact bits of 65.40639f, the float nearest to C2 in hertz.
    EXPECT_EQ(std::bit_cast<uint32_t>(bass[i].value), 0x4282D012u);
  }
}

TEST(SongData, EventLengthsByStatus) {
  // Ranges include both ends and follow one another without gap or overlap from 0x00 to 0xFF.
  struct Case {
    uint8_t first, last;
    int32_t length;
  } cases[] = {
      {0x00, 0x01, 6}, {0x02, 0x02, 3}, {0x03, 0x03, 2}, {0x04, 0x0A, 6}, {0x0B, 0x0B, 3},
      {0x0C, 0x0F, 6}, {0x10, 0x2F, 1}, {0x30, 0x31, 6}, {0x32, 0x3F, 2}, {0x40, 0x6F, 1},
      {0x70, 0x78, 2}, {0x79, 0x7A, 6}, {0x7B, 0x7B, 3}, {0x7C, 0x7F, 2}, {0x80, 0x8F, 1},
      {0x90, 0x9F, 2}, {0xA0, 0xEF, 1}, {0xF0, 0xFF, 3},
  };
  int32_t covered = 0;
  for (const Case& c : cases) {
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the last
    // range would never end.
    for (int32_t s = c.first; s <= c.last; ++s) {
      SCOPED_TRACE(s);
      EXPECT_EQ(song_event_length(static_cast<uint8_t>(s)), c.length);
      ++covered;
    }
  }
  // Catches a range dropped from the table or cut short, which would otherwise leave statuses
  // untested.
  EXPECT_EQ(covered, 256);
}

TEST(StoredDrums, SixteenBitSnareHoldsItsGivenValues) {
  const int16_t first[] = {0, 0, 132, -52, 323, -463, 2411, 1100};
  const int16_t last[] = {-9, -9, -1, -1, 0, 0, 1, 0};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(drum16_samples[i], first[i]) << i;
    EXPECT_EQ(drum16_samples[drum16_length - 8 + i], last[i]) << i;
  }
  // Starting both at 0 is enough, as the samples swing to either side of it.
  int32_t lowest = 0, highest = 0;
  for (int16_t v : drum16_samples) {
    lowest = std::min<int32_t>(lowest, v);
    highest = std::max<int32_t>(highest, v);
  }
  EXPECT_EQ(lowest, -31026);
  EXPECT_EQ(highest, 23172);
}

TEST(StoredDrums, EightBitSnareHoldsItsGivenValues) {
  const uint8_t first[] = {128, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 127, 95, 102};
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(drum8_samples[i], first[i]) << i;
  EXPECT_EQ(drum8_samples[drum8_length - 3], 52);
  EXPECT_EQ(drum8_samples[drum8_length - 2], 52);
  EXPECT_EQ(drum8_samples[drum8_length - 1], 50);
  // Long flat runs at 0 and 255 (at least 8 equal bytes) make up about a third.
  int32_t in_runs = 0;
  // Length of the current run of equal bytes, which is 1 as soon as a byte is seen.
  int32_t run = 1;
  // Goes one step past the last sample so that a run reaching the end is counted too; the test of
  // n comes first and keeps that step from reading beyond the array.
  for (int32_t n = 1; n <= drum8_length; ++n) {
    if (n < drum8_length && drum8_samples[n] == drum8_samples[n - 1]) {
      ++run;
      continue;
    }
    const uint8_t v = drum8_samples[n - 1];
    if ((v == 0 || v == 255) && run >= 8) in_runs += run;
    run = 1;
  }
  EXPECT_GT(in_runs, drum8_length * 28 / 100);
  EXPECT_LT(in_runs, drum8_length * 38 / 100);
}

// Both drums strike and die away: loud at the start, much quieter at the end.
TEST(StoredDrums, BothDecayLikeStruckDrums) {
  // Mean distance from silence, which is 0 for the signed samples.
  auto level16 = [](int32_t from, int32_t count) {
    double sum = 0;
    for (int32_t i = from; i < from + count; ++i) sum += std::abs(drum16_samples[i]);
    return sum / count;
  };
  // The first window skips 8 samples and the last one stops 8 before the end.
  EXPECT_GT(level16(8, 64), 20 * level16(drum16_length - 72, 64));
  auto level8 = [](int32_t from, int32_t count) {
    double sum = 0;
    // The 8-bit samples are unsigned with silence at 128, so that is taken off before the size is
    // measured.
    for (int32_t i = from; i < from + count; ++i) sum += std::abs(drum8_samples[i] - 128);
    return sum / count;
  };
  EXPECT_GT(level8(16, 1000), 1.5 * level8(drum8_length - 1000, 1000));
}
