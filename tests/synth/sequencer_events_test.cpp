/*
 * Feeds event bytes to sequencer_run_events and checks what they do to the_synth. An event is a
 * row byte, a status byte and, for some statuses, a payload; a call runs events as long as the row
 * byte equals the asked row and returns where it stopped, which is the position for the track's
 * next call. Some tests read the song's own tracks, others install hand-made bytes with use_track.
 * Effects show up in the synth's fields, in the text TraceCapture collects and in the returned
 * position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "song_test_support.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "song/song.h"
#include "trace_capture.h"
#include "the_synth.h"

namespace {

class Events : public InScratchDir {
 protected:
  // gtest calls just this override, so the base SetUp has to be called here, and first, to have
  // the scratch directory in place before the synth is set up.
  void SetUp() override {
    InScratchDir::SetUp();
    synth_setup(&the_synth);
  }
  // Plays the given bytes as the whole song's track data.
  void use_track(const std::vector<uint8_t>& bytes) {
    // The sequencer gets pointers into this copy, so it must live as long as the test runs the
    // track. A further use_track may move the bytes; pointers from at() have to be taken again
    // after it.
    track_ = bytes;
    sequencer_use_song(&the_synth.sequencer, pattern_table, song_pattern_count, track_.data(), track_.data() + track_.size());
  }
  const uint8_t* at(size_t offset) const { return track_.data() + offset; }
  std::vector<uint8_t> track_;
};

// A snapshot of everything an event can change, byte for byte.
struct SynthState {
  std::vector<uint8_t> bytes;

  static SynthState take() {
    SynthState s;
    // Raw bytes are compared, so padding and fields that no test names count as well; two
    // snapshots of untouched objects still match.
    auto add = [&s](const void* object, size_t size) {
      const uint8_t* p = static_cast<const uint8_t*>(object);
      s.bytes.insert(s.bytes.end(), p, p + size);
    };
    add(&the_synth.voice_osc, sizeof the_synth.voice_osc);
    add(&the_synth.voice_filter, sizeof the_synth.voice_filter);
    add(&the_synth.aux_filter, sizeof the_synth.aux_filter);
    add(&the_synth.amp_envelope, sizeof the_synth.amp_envelope);
    add(&the_synth.filter_envelope, sizeof the_synth.filter_envelope);
    add(&the_synth.sampler, sizeof the_synth.sampler);
    add(&the_synth.dry_level, sizeof the_synth.dry_level);
    add(&the_synth.wet_level, sizeof the_synth.wet_level);
    add(&the_synth.sequencer.active_track_count, sizeof the_synth.sequencer.active_track_count);
    add(the_synth.sequencer.active_tracks, sizeof the_synth.sequencer.active_tracks);
    return s;
  }
  bool operator==(const SynthState& other) const { return bytes == other.bytes; }
};

}  // namespace

TEST_F(Events, MasterStepZeroSetsUpTheVoiceAndStartsTwoPatterns) {
  TraceCapture trace;
  const uint8_t* next = sequencer_run_events(&the_synth, 0, master_track);
  const std::string out = trace.take();
  EXPECT_EQ(out, "setter cutoff til 160.000000\nsetter res til 7.000000\nsetter tab til 1\n");
  EXPECT_EQ(next, master_track + 96);
  EXPECT_EQ(the_synth.sequencer.active_track_count, 2);
  EXPECT_EQ(the_synth.sequencer.active_tracks[0], pattern_table[0]);
  EXPECT_EQ(the_synth.sequencer.active_tracks[1], pattern_table[3]);

  EXPECT_EQ(the_synth.voice_filter.cutoff, 160.0f);
  EXPECT_EQ(the_synth.voice_filter.resonance, 7.0f);
  EXPECT_EQ(the_synth.voice_filter.mode, 0);
  EXPECT_EQ(the_synth.voice_osc.table, wavetables[1]);
  EXPECT_EQ(the_synth.amp_envelope.peak_level, 0.2f);
  EXPECT_EQ(the_synth.amp_envelope.attack_time, 0.0f);
  EXPECT_EQ(the_synth.amp_envelope.decay_time, 0.03125f);
  EXPECT_EQ(the_synth.amp_envelope.sustain_level, 0.4f);
  EXPECT_EQ(the_synth.amp_envelope.release_time, 0.01875f);
  EXPECT_EQ(the_synth.filter_envelope.peak_level, 7000.0f);
  EXPECT_EQ(the_synth.filter_envelope.decay_time, 0.03125f);
  EXPECT_EQ(the_synth.filter_envelope.sustain_level, 0.0f);
  EXPECT_EQ(the_synth.filter_envelope.release_time, 0.01875f);
  EXPECT_EQ(the_synth.dry_level, 0.6f);
  EXPECT_EQ(the_synth.wet_level, 0.4f);
  // Each envelope event re-entered the envelope's stage: the first one found
  // zero attack and decay times and went on to the sustain, where it stays
  // until the bass's note-on.
  EXPECT_EQ(the_synth.amp_envelope.stage, 2);
  // Sustain is a fraction of the peak: 0.2 * 0.4 = 0.08, rounded by the multiplication, hence the
  // tolerant compare.
  EXPECT_FLOAT_EQ(the_synth.amp_envelope.value, 0.08f);
  sequencer_run_events(&the_synth, 0, pattern_table[3]);
  // The note-on passes the zero-length attack at once: the value is already the peak and the whole
  // decay is still ahead.
  EXPECT_EQ(the_synth.amp_envelope.stage, 1);
  EXPECT_EQ(the_synth.amp_envelope.steps_left, 1378);
  EXPECT_EQ(the_synth.amp_envelope.value, 0.2f);

  // Steps 1 and 2 start the drum alone; step 3 matches nothing.
  EXPECT_EQ(sequencer_run_events(&the_synth, 1, next), master_track + 99);
  // The first start in a call replaces the list left by the call before, so the count falls from 2
  // to 1 instead of growing to 3.
  EXPECT_EQ(the_synth.sequencer.active_track_count, 1);
  EXPECT_EQ(sequencer_run_events(&the_synth, 2, master_track + 99), master_track + 102);
  the_synth.sequencer.active_track_count = 7;
  EXPECT_EQ(sequencer_run_events(&the_synth, 3, master_track + 102), master_track + 102);
  EXPECT_EQ(the_synth.sequencer.active_track_count, 7);  // no start: the count is kept
}

TEST_F(Events, BassStrikesPrintTheirFrequency) {
  const uint8_t* position = pattern_table[3];
  std::string out;
  for (int32_t row = 0; row < 16; ++row) {
    TraceCapture trace;
    position = sequencer_run_events(&the_synth, row, position);
    const std::string line = trace.take();
    const bool strike = row == 0 || row == 3 || row == 7 || row == 12 || row == 14;
    EXPECT_EQ(line, strike ? "setter freq til 65.406387\n" : "") << row;
  }
  EXPECT_EQ(position, master_track);
  EXPECT_EQ(the_synth.voice_osc.phase_step, 1592507);
}

TEST_F(Events, PatternOneStopsOnPatternTwosFirstByte) {
  const uint8_t* position = pattern_table[1];
  for (int32_t row = 0; row <= 12; ++row) position = sequencer_run_events(&the_synth, row, position);
  EXPECT_EQ(position, pattern_table[2]);
  EXPECT_EQ(the_synth.aux_filter.cutoff, 3000.0f);
  const SynthState before = SynthState::take();
  // No marker closes the pattern. The next pattern's first row byte stops it, which works because
  // that byte is none of 13 to 15.
  for (int32_t row = 13; row <= 15; ++row) {
    EXPECT_EQ(sequencer_run_events(&the_synth, row, position), pattern_table[2]) << row;
  }
  EXPECT_TRUE(SynthState::take() == before);
}

TEST_F(Events, RowByteBelowTheRowStopsTheTrack) {
  // Row 1 is asked for while the track stands on its row-0 event.
  for (int32_t row : {1, 5, 15}) {
    // Rows are compared for equality: an event whose row has passed is neither run nor skipped,
    // and the track stays on it.
    EXPECT_EQ(sequencer_run_events(&the_synth, row, pattern_table[3]), pattern_table[3]) << row;
  }
  EXPECT_EQ(the_synth.voice_osc.phase_step, 0);
}

TEST_F(Events, RowsOutsideTheByteRangeMatchNothing) {
  // Cut to a byte, 256 and -256 would be 0 and match this event, which would set the dry level to
  // 1.0. The full row value must be compared.
  use_track({0, 0x30, 0x00, 0x00, 0x80, 0x3F});
  for (int32_t row : {256, -256, -1}) {
    EXPECT_EQ(sequencer_run_events(&the_synth, row, at(0)), at(0)) << row;
  }
  EXPECT_EQ(the_synth.dry_level, 0.0f);
}

TEST_F(Events, EventsWithoutEffectConsumeTheirLength) {
  struct Case {
    uint8_t status;
    // Counted from the row byte: 2 means row and status are used up, 1 means the status byte stays
    // behind as the next row byte.
    size_t consumed;
  } cases[] = {{0x03, 2}, {0x35, 2}, {0x7C, 2}, {0x45, 1}, {0x10, 1}, {0xA3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Behind the event: a row-9 event that must not run.
    use_track({0, c.status, 9, 0x31, 0x00, 0x00, 0x80, 0x3F});
    const SynthState before = SynthState::take();
    EXPECT_EQ(sequencer_run_events(&the_synth, 0, at(0)), at(c.consumed));
    EXPECT_TRUE(SynthState::take() == before);
  }
}

TEST_F(Events, StatusOnlyEventTakesItsStatusAsTheNextRowByte) {
  use_track({0, 0x45, 0x92});
  EXPECT_EQ(sequencer_run_events(&the_synth, 0, at(0)), at(1));
  EXPECT_EQ(the_synth.sampler.position[2], -1);
  // 0x45 is row 69, whose event is the drum trigger 0x92.
  EXPECT_EQ(sequencer_run_events(&the_synth, 0x45, at(1)), at(3));
  EXPECT_EQ(the_synth.sampler.position[2], 0);
}

TEST_F(Events, PatternStartIgnoresTheLowNibble) {
  for (uint8_t status : {0xF0, 0xF7, 0xFF}) {
    SCOPED_TRACE(status);
    use_track({4, status, 2});
    the_synth.sequencer.active_track_count = 0;
    EXPECT_EQ(sequencer_run_events(&the_synth, 4, at(0)), at(3));
    EXPECT_EQ(the_synth.sequencer.active_track_count, 1);
    EXPECT_EQ(the_synth.sequencer.active_tracks[0], pattern_table[2]);
  }
}

TEST_F(Events, DrumTriggerAndMixLevels) {
  // The four events take 2 + 2 + 6 + 6 = 16 bytes. Floats are stored low byte first: 00 00 00 3F
  // is 0.5 and 00 00 80 3E is 0.25.
  use_track({3, 0x92, 3, 0x90, 3, 0x30, 0x00, 0x00, 0x00, 0x3F, 3, 0x31, 0x00, 0x00, 0x80, 0x3E});
  the_synth.sampler.position[2] = 400;
  EXPECT_EQ(sequencer_run_events(&the_synth, 3, at(0)), at(16));
  EXPECT_EQ(the_synth.sampler.position[2], 0);  // restarted
  EXPECT_EQ(the_synth.sampler.position[0], 0);
  EXPECT_EQ(the_synth.dry_level, 0.5f);
  EXPECT_EQ(the_synth.wet_level, 0.25f);
}

TEST_F(Events, AuxFilterEvents) {
  use_track({0, 0x7A, 0x00, 0x00, 0x00, 0x40, 0, 0x7B, 0xFF});
  TraceCapture trace;
  sequencer_run_events(&the_synth, 0, at(0));
  EXPECT_EQ(trace.take(), "setter res til 2.000000\n");
  EXPECT_EQ(the_synth.aux_filter.resonance, 2.0f);
  EXPECT_EQ(the_synth.aux_filter.mode, -1);  // the byte is signed
  EXPECT_EQ(the_synth.voice_filter.resonance, 0.0f);
}

// The track data ends right behind the given bytes.
TEST_F(Events, ReadingStopsAtTheEndOfTheTrackData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t start;
    int32_t row;
    // An event that does not fit is left whole: the result points at its row byte, not at the
    // missing part. In the cut-short float, the drum trigger takes 2 bytes, then only 3 of 4
    // payload bytes remain, so it stops at 2.
    size_t stops_at;
  } cases[] = {
      {"row byte at the end, status missing", {0, 0x92, 1}, 2, 1, 2},
      {"position at the end", {0, 0x92}, 2, 0, 2},
      {"float cut short", {0, 0x92, 0, 0x30, 0x00, 0x00, 0x80}, 0, 0, 2},
      {"byte payload missing", {0, 0xF0}, 0, 0, 0},
      {"cutoff cut short", {5, 0x03, 5, 0x09, 0, 0}, 0, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_track(c.bytes);
    // Values that a partly run event would overwrite: neither the mix level nor the pattern count
    // may change.
    the_synth.dry_level = 0.75f;
    the_synth.sequencer.active_track_count = 3;
    EXPECT_EQ(sequencer_run_events(&the_synth, c.row, at(c.start)), at(c.stops_at));
    EXPECT_EQ(the_synth.dry_level, 0.75f);
    EXPECT_EQ(the_synth.sequencer.active_track_count, 3);
  }
}

TEST_F(Events, PatternWithoutTableEntryStartsNothing) {
  // Patterns 4, 200 and 255 have no entry; their events are still 3 bytes long, so all 12 bytes
  // are consumed. Pattern 1 lands in entry 0, so the ignored starts before it take no place in the
  // list.
  use_track({0, 0xF0, 4, 0, 0xF0, 200, 0, 0xF0, 1, 0, 0xF0, 255});
  the_synth.sequencer.active_track_count = 0;
  EXPECT_EQ(sequencer_run_events(&the_synth, 0, at(0)), at(12));
  EXPECT_EQ(the_synth.sequencer.active_track_count, 1);
  EXPECT_EQ(the_synth.sequencer.active_tracks[0], pattern_table[1]);
  EXPECT_EQ(the_synth.sequencer.active_tracks[1], nullptr);

  use_track({0, 0xF2, 9});
  the_synth.sequencer.active_track_count = 2;
  EXPECT_EQ(sequencer_run_events(&the_synth, 0, at(0)), at(3));
  EXPECT_EQ(the_synth.sequencer.active_track_count, 2);  // no pattern counted as started
}

TEST_F(Events, StartsBeyondTheTenthAreIgnored) {
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < 13; ++i) {
    bytes.insert(bytes.end(), {0, 0xF0, static_cast<uint8_t>(i % 4)});
  }
  use_track(bytes);
  // All 13 events are consumed, 39 bytes, though the last three find the list full.
  EXPECT_EQ(sequencer_run_events(&the_synth, 0, at(0)), at(39));
  EXPECT_EQ(the_synth.sequencer.active_track_count, max_active_tracks);
  for (int32_t i = 0; i < max_active_tracks; ++i) EXPECT_EQ(the_synth.sequencer.active_tracks[i], pattern_table[i % 4]) << i;
}

TEST_F(Events, TriggerOfASlotWithoutSampleDoesNothing) {
  use_track({0, 0x93, 0, 0x9F});
  EXPECT_EQ(sequencer_run_events(&the_synth, 0, at(0)), at(4));
  for (int32_t slot = 0; slot < sampler_slots; ++slot) EXPECT_EQ(the_synth.sampler.position[slot], -1) << slot;
}

// A pattern that starts a pattern rewrites the list while the boundary walks it.
TEST_F(Events, PatternStartInsideAPatternRewritesTheList) {
  // Track data, each track closed by a row byte 0xEE that no row matches:
  // the master (offset 0) starts patterns A and B; A (offset 7) starts B and
  // C on row 0; B (offset 14) and C (offset 21) each set a level.
  use_track({0, 0xF0, 0, 0, 0xF0, 1, 0xEE,
             0, 0xF0, 1, 0, 0xF0, 2, 0xEE,
             0, 0x30, 0x00, 0x00, 0x80, 0x3F, 0xEE,
             0, 0x31, 0x00, 0x00, 0x00, 0x3F, 0xEE});
  static const uint8_t* table[3];
  // The entries can be taken only after use_track, since at() points into its copy. The second
  // sequencer_use_song call then swaps the song's pattern table for this one.
  table[0] = at(7);
  table[1] = at(14);
  table[2] = at(21);
  sequencer_use_song(&the_synth.sequencer, table, 3, at(0), at(track_.size()));
  // After setup the row counter stands at its end, so this boundary runs the master's step 0 first
  // and then row 0 of the tracks it started.
  sequencer_row_boundary(&the_synth);
  // Entry 0 ran A, which replaced the list with B and C; A's end went into
  // entry 0, and entry 1, now C, ran next. B never ran.
  EXPECT_EQ(the_synth.sequencer.master_position, at(6));
  EXPECT_EQ(the_synth.sequencer.active_track_count, 2);
  // 13 is 7 plus two 3-byte starts, 27 is 21 plus one 6-byte level event: both stand on their
  // closing 0xEE.
  EXPECT_EQ(the_synth.sequencer.active_tracks[0], at(13));
  EXPECT_EQ(the_synth.sequencer.active_tracks[1], at(27));
  EXPECT_EQ(the_synth.dry_level, 0.0f);
  EXPECT_EQ(the_synth.wet_level, 0.5f);
  EXPECT_EQ(the_synth.sequencer.row_counter, 1);
  EXPECT_EQ(the_synth.sequencer.song_step, 1);
}
