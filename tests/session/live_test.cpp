// Live play: a song's rows played as events on their frames give exactly
// what the session renders, and the sound never depends on how the caller
// cuts its render calls, with events anywhere inside the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "session/live.h"
#include "session/session.h"
#include "session/session_support.h"
#include "song/song.h"
#include "synth/convert.h"
#include "synth/process.h"
#include "synth/sequencer.h"

namespace {

using Event = std::vector<uint8_t>;

// The instrument played, one per test process.
Live the_live{};

struct TimedEvent {
  int64_t frame;
  Event event;
};

void collect(const uint8_t* event, void* context) {
  static_cast<std::vector<Event>*>(context)->emplace_back(event, event + song_event_length(event[1]));
}

// The song's events on the frames of their rows.
std::vector<TimedEvent> song_as_events(const SongFile* song, int64_t rows) {
  point_at(song);
  sequencer_restart_song(&the_reference.sequencer);
  std::vector<TimedEvent> timed;
  for (int64_t r = 0; r < rows && !sequencer_song_ended(&the_reference.sequencer); ++r) {
    std::vector<Event> row;
    sequencer_row_boundary_to(&the_reference.sequencer, collect, &row);
    for (Event& e : row) timed.push_back({r * session_row_frames, e});
  }
  return timed;
}

// Plays the events through live play, asking for at most `chunk` frames at a
// time (0: chunks of random sizes from 1 to 3000).
Samples play(const std::vector<TimedEvent>& events, int64_t frames, int32_t chunk, uint32_t seed = 1) {
  std::mt19937 random(seed);
  live_start(&the_live);
  Samples out(static_cast<size_t>(frames) * 2);
  int64_t at = 0;
  size_t next = 0;
  while (at < frames) {
    while (next < events.size() && events[next].frame == at) live_event(&the_live, events[next++].event.data());
    int64_t n = chunk != 0 ? chunk : 1 + static_cast<int64_t>(random() % 3000);
    if (next < events.size() && events[next].frame - at < n) n = events[next].frame - at;
    if (n > frames - at) n = frames - at;
    live_render(&the_live, out.data() + 2 * at, static_cast<int32_t>(n));
    at += n;
  }
  return out;
}

// The same events rendered offline as whole calls: each 1400-frame block is
// one rendering call from its start, or from the frame of an event inside
// it (after every event on that frame), to the next event or its end. This
// is the split a row boundary makes in the session's blocks.
Samples whole_calls(const std::vector<TimedEvent>& events, int64_t frames) {
  static bool ready = false;
  if (!ready) {
    synth_setup_without_raw_dump(&the_reference);
    ready = true;
  }
  synth_trace_set_sink(&the_reference, nullptr, nullptr);
  synth_restart(&the_reference);
  Samples out(static_cast<size_t>(frames) * 2);
  std::vector<float> mix(2 * session_block_frames);
  size_t next = 0;
  for (int64_t at = 0; at < frames;) {
    while (next < events.size() && events[next].frame == at) sequencer_run_event(&the_reference, events[next++].event.data());
    int64_t end = (at / session_block_frames + 1) * session_block_frames;
    if (next < events.size() && events[next].frame < end) end = events[next].frame;
    if (end > frames) end = frames;
    const auto values = static_cast<int32_t>(2 * (end - at));
    std::fill(mix.begin(), mix.end(), 0.0f);
    synth_process(&the_reference, reinterpret_cast<StereoFrame*>(mix.data()), values);
    convert_to_16bit(mix.data(), out.data() + 2 * at, values);
    at = end;
  }
  return out;
}

Samples session_samples(const SongFile* song, int64_t frames) {
  SessionSettings settings;
  session_start(the_session, settings, song);
  Samples out(static_cast<size_t>(frames) * 2);
  session_render(the_session, out.data(), static_cast<int32_t>(frames));
  return out;
}

TEST(LivePlay, PlaysASongsRowsAsTheSessionRendersThem) {
  auto song = std::make_unique<SongFile>();
  std::mt19937 random(5);
  ASSERT_TRUE(random_song(random, 4, song.get()));
  for (const SongFile* s : {static_cast<const SongFile*>(nullptr), static_cast<const SongFile*>(song.get())}) {
    const int64_t frames = 70 * session_row_frames;  // past the end: the voice holds
    const Samples reference = session_samples(s, frames);
    const std::vector<TimedEvent> events = song_as_events(s, 80);
    for (int32_t chunk : {1, 64, 1000, 1400, 8192, 0}) {
      EXPECT_TRUE(play(events, frames, chunk) == reference) << "chunks of " << chunk;
    }
  }
}

TEST(LivePlay, SoundsTheSameHoweverTheCallsAreCutWithEventsInsideBlocks) {
  std::mt19937 random(11);
  std::vector<TimedEvent> events = song_as_events(nullptr, 1);  // the built-in voice and mix
  int64_t frame = 0;
  for (int32_t i = 0; i < 300; ++i) {
    frame += random() % 900;
    const uint32_t kind = random() % 4;
    Event e;
    if (kind == 0) {
      e = {0, static_cast<uint8_t>(0x90 | (random() % 3))};
    } else {
      // A note, a release (whose envelope runs out inside some block) or a cutoff.
      e = {0, static_cast<uint8_t>(kind == 2 ? 0x09 : 0x00)};
      put_float(e, kind == 3 ? 0.0f : 60.0f + static_cast<float>(random() % 2000));
    }
    events.push_back({frame, e});
  }
  const int64_t frames = frame + 20000;
  const Samples whole = play(events, frames, 8192);
  for (int32_t chunk : {1, 7, 1400, 0}) EXPECT_TRUE(play(events, frames, chunk, 3) == whole) << chunk;
  // An event changes nothing before its frame.
  std::vector<TimedEvent> fewer = events;
  const TimedEvent last = fewer.back();
  fewer.pop_back();
  const Samples without = play(fewer, frames, 0, 4);
  ASSERT_NE(without, whole);
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 2 * last.frame, without.begin()));
}

// Events as dense as a host's automation sends them: a cutoff sweep on every
// frame, then every few frames, with notes whose releases run out inside
// calls and several events on one frame, played in host blocks of every
// size, give the whole calls' samples.
TEST(LivePlay, DenseEventsSoundAsTheWholeCallsOfTheSameEvents) {
  std::mt19937 random(23);
  std::vector<TimedEvent> events = song_as_events(nullptr, 1);  // the built-in voice and mix
  auto add = [&events](int64_t frame, uint8_t status, float value) {
    Event e = {0, status};
    put_float(e, value);
    events.push_back({frame, e});
  };
  int64_t frame = 0;
  for (int32_t i = 0; i < 9000; ++i) {
    const int32_t every = i < 3000 ? 1 : i < 6000 ? 4 : 1 + static_cast<int32_t>(random() % 64);
    frame += every;
    add(frame, 0x09, 100.0f + static_cast<float>(random() % 3000));
    if (random() % 200 == 0) {
      add(frame, 0x08, 0.0001f * static_cast<float>(random() % 20));  // a short release, on the same frame
      add(frame, 0x00, random() % 3 == 0 ? 0.0f : 60.0f + static_cast<float>(random() % 900));
    }
    if (random() % 300 == 0) events.push_back({frame, {0, static_cast<uint8_t>(0x90 | (random() % 3))}});
  }
  const int64_t frames = frame + 3000;
  const Samples reference = whole_calls(events, frames);
  for (int32_t chunk : {1, 64, 256, 1024, 0}) {
    EXPECT_TRUE(play(events, frames, chunk, 9) == reference) << "chunks of " << chunk;
  }
  // The reference itself sounds the events: without the sweep it differs.
  std::vector<TimedEvent> fewer;
  for (const TimedEvent& e : events) {
    if (e.event[1] != 0x09) fewer.push_back(e);
  }
  EXPECT_NE(whole_calls(fewer, frames), reference);
}

}  // namespace

// Taking a song's voice mid-song: silent until a note, then the song's own
// settings (the table, the filter, the levels) with none of its drums or
// reverb: a note sounds as it would on a synthesizer whose settings alone
// were copied.
TEST(LivePlay, TakesTheSongsVoiceSilentUntilANote) {
  Session* session = session_create();
  ASSERT_NE(session, nullptr);
  session_start(session, SessionSettings{}, nullptr);
  std::vector<int16_t> song(2 * 10 * session_row_frames);
  session_render(session, song.data(), 10 * session_row_frames);
  live_start(&the_live);
  live_take_voice(&the_live, session_synth(session));
  std::vector<int16_t> out(2 * 3000);
  live_render(&the_live, out.data(), 3000);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; })) << "silent before a note";
  const Synth& taken = the_live.synth;
  const Synth& own = *session_synth(session);
  EXPECT_EQ(taken.voice_osc.table, own.voice_osc.table);
  EXPECT_EQ(taken.voice_filter.cutoff, own.voice_filter.cutoff);
  EXPECT_EQ(taken.dry_level, own.dry_level);
  EXPECT_EQ(taken.wet_level, own.wet_level);
  for (int32_t position : taken.sampler.position) EXPECT_EQ(position, -1);
  const Event note{0, 0x00, 0, 0, 0x83, 0x43};  // 262 Hz
  live_event(&the_live, note.data());
  live_render(&the_live, out.data(), 3000);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; })) << "the note sounds";
  session_destroy(session);
}
