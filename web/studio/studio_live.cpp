// The studio engine's live play and recording: notes from a MIDI device or
// the computer keyboard played through an instrument of their own (a Live,
// session/live.h) beside a session, mapped as the plugin maps MIDI
// (song/song_midi.h), and a take written into a song (session/record.h).
//
//   studio_live_create()      an instrument (null when memory is short);
//                             studio_live_destroy(live) ends one;
//   studio_live_message()     room for one MIDI message (midi_exact_max_bytes);
//   studio_live_take(live, session, n)
//                             the n bytes there, as the plugin takes them: 0
//                             when they play nothing, else the length of the
//                             byte-code event played (studio_live_event()).
//                             The first event gives the instrument the voice
//                             the session's song has set up so far, silent
//                             until that event (live_take_voice);
//   studio_live_sounding(live) the MIDI note the voice plays, -1 for none;
//   studio_live_mix(live, samples, frames)
//                             adds the instrument's next frames into the
//                             session's (studio_render's buffer), each sum
//                             held to the 16-bit range; nothing before the
//                             first event;
//   studio_record_events(count)
//                             room for count recorded events of 16 bytes: the
//                             song frame (int32 low, high), the length, the
//                             event's bytes;
//   studio_record(n, count)   the song of n bytes in studio_buffer (a text or
//                             a container) with those events recorded into it
//                             (record_into_song): 1 with the text in
//                             studio_record_text()/studio_record_text_size()
//                             and the summary in studio_record_summary() (as
//                             int32: notes, microseconds moved at most,
//                             merged, dropped) and studio_record_why(), or 0
//                             with the reason in studio_record_why().
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "session/live.h"
#include "session/record.h"
#include "session/session.h"
#include "song/song_file.h"
#include "song/song_midi.h"
#include "song/song_read.h"
#include "song/song_text.h"

extern "C" uint8_t* studio_buffer(int32_t size);

namespace {

struct StudioLive {
  Live live;
  MidiVoice voice;
  int32_t started;
  int16_t out[2 * session_block_frames];
};

constexpr int32_t studio_record_event_bytes = 16;
constexpr int32_t studio_record_most_events = 1 << 20;

uint8_t studio_live_in[midi_exact_max_bytes];
uint8_t studio_live_out[midi_event_max_bytes];
std::vector<uint8_t> studio_record_in;
std::string studio_record_written;
std::string studio_record_reason;
int32_t studio_record_numbers[4];

}  // namespace

extern "C" {

StudioLive* studio_live_create() {
  auto* live = new (std::nothrow) StudioLive{};
  if (live != nullptr) midi_voice_clear(&live->voice);
  return live;
}

void studio_live_destroy(StudioLive* live) {
  if (live == nullptr) return;
  live_release(&live->live);
  delete live;
}

uint8_t* studio_live_message() { return studio_live_in; }

int32_t studio_live_take(StudioLive* live, const Session* session, int32_t size) {
  if (size < 1 || size > midi_exact_max_bytes) return 0;
  const MidiTaken taken = midi_take_message(&live->voice, studio_live_in, static_cast<size_t>(size));
  if (taken.kind != midi_taken_event) return 0;
  if (!live->started) {
    live_start(&live->live);
    live_take_voice(&live->live, session_synth(session));
    live->started = 1;
  }
  live_event(&live->live, taken.event);
  std::memcpy(studio_live_out, taken.event, static_cast<size_t>(taken.length));
  return taken.length;
}

const uint8_t* studio_live_event() { return studio_live_out; }

int32_t studio_live_sounding(const StudioLive* live) { return live->voice.sounding; }

void studio_live_mix(StudioLive* live, int16_t* samples, int32_t frames) {
  if (!live->started) return;
  while (frames > 0) {
    const int32_t n = frames < session_block_frames ? frames : session_block_frames;
    live_render(&live->live, live->out, n);
    for (int32_t i = 0; i < 2 * n; ++i) {
      const int32_t sum = static_cast<int32_t>(samples[i]) + live->out[i];
      samples[i] = static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
    }
    samples += 2 * n;
    frames -= n;
  }
}

uint8_t* studio_record_events(int32_t count) {
  if (count < 0 || count > studio_record_most_events) return nullptr;
  studio_record_in.assign(static_cast<size_t>(count) * studio_record_event_bytes + 1, 0);
  return studio_record_in.data();
}

int32_t studio_record(int32_t size, int32_t count) {
  studio_record_written.clear();
  studio_record_reason.clear();
  std::memset(studio_record_numbers, 0, sizeof studio_record_numbers);
  const uint8_t* data = studio_buffer(size);
  if (data == nullptr || count < 0 ||
      static_cast<size_t>(count) * studio_record_event_bytes > studio_record_in.size()) {
    studio_record_reason = "nothing to record into";
    return 0;
  }
  SongFile song;
  if (!song_read_bytes(&song, data, static_cast<size_t>(size), "song")) {
    studio_record_reason = song_file_error;
    return 0;
  }
  std::vector<RecordedEvent> played;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = studio_record_in.data() + static_cast<size_t>(i) * studio_record_event_bytes;
    uint32_t low = 0;
    int32_t high = 0;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + 4, 4);
    const int32_t length = at[8] <= midi_event_max_bytes ? at[8] : midi_event_max_bytes;
    played.push_back({static_cast<int64_t>(high) * 4294967296LL + low, std::vector<uint8_t>(at + 9, at + 9 + length)});
  }
  SongText out;
  RecordSummary summary;
  if (!record_into_song(&song, played, &out, &summary, &studio_record_reason)) return 0;
  studio_record_written = song_text_write(out);
  studio_record_reason = summary.dropped_why;
  studio_record_numbers[0] = summary.notes;
  studio_record_numbers[1] = static_cast<int32_t>(summary.farthest_ms * 1000.0);
  studio_record_numbers[2] = summary.merged;
  studio_record_numbers[3] = summary.dropped;
  return 1;
}

const char* studio_record_text() { return studio_record_written.c_str(); }
int32_t studio_record_text_size() { return static_cast<int32_t>(studio_record_written.size()); }
const int32_t* studio_record_summary() { return studio_record_numbers; }
const char* studio_record_why() { return studio_record_reason.c_str(); }

}  // extern "C"
