// The studio's engine: music sessions and the song library as a standalone
// WebAssembly module with no entry. The studio compiles it once and
// instantiates it where it plays or reads songs: inside its
// AudioWorkletProcessor, which plays a session, in the checker's Worker, and
// on the page, which reads what is typed, checks it, lays out the rows of the
// song for the editor's cursor and renders the WAV to download. Every session
// of an instance is a value of its own (session/session.h); reading a song,
// walking its rows, measuring its clipping and rendering the WAV each use
// their own state, so none of them disturbs a session that plays.
//
//   studio_buffer(n)          room for n bytes of a song (a container or a
//                             text), or null when n is out of range;
//   studio_read(n, container) reads those n bytes (as a container when
//                             container is 1, else told by their content): 1,
//                             or 0 with the fault in studio_error(); either
//                             way the diagnostics (the fault, or for a text
//                             the checker's warnings) are listed for
//                             studio_diagnostic_*;
//                             the song read is then studio_song_bytes/size;
//   studio_text()             the song read, as text (studio_text_size bytes);
//   studio_builtin()          reads the built-in song as studio_read would;
//   studio_session_create()   a new session (null when memory is short);
//                             studio_session_destroy(session) ends one;
//   studio_start(session, looping)
//                             starts it on the song read, or on the built-in
//                             one when none was;
//   studio_replace(session, n)
//                             puts the container of n bytes in studio_buffer
//                             in play from the next row (checked as a
//                             container only: 1, or 0 when it is none);
//   studio_command(session, kind, step, row, last, paused)
//                             a command of the transport (session/transport.h:
//                             kind is a TransportKind) on the session; where
//                             it sought, studio_sought() holds the step and
//                             row (int32) and the way there is left to
//                             studio_seek_advance (a studio session seeks in
//                             pieces);
//   studio_seek_advance(session, blocks)
//                             renders at most `blocks` blocks of the way of an
//                             unfinished seek, and returns how many it
//                             rendered; studio_seeking(session) is 1 while
//                             some are left (a render renders them all first);
//   studio_silence(frames)    the render buffer, silent for frames (at most
//                             studio_most_frames), for live play to mix into
//                             while a seek's way is rendered;
//   studio_render(session, frames)
//                             the next frames (at most studio_most_frames),
//                             16-bit stereo, in the returned buffer;
//   studio_position(session)  its position as int32: step, row, frames (low,
//                             high), ended, paused, looping, the frames
//                             of its row handed out, and the frames a row of
//                             its song lasts (its tempo's, else 7000);
//   studio_rows(most)         walks the song read row by row from its top and
//                             lists the lines of the events each row runs:
//                             studio_row_starts()[r] .. [r + 1] index
//                             studio_row_lines(); returns the rows walked;
//   studio_clipping(tail)     how loud the song read plays (the session's
//                             measure: one pass and tail frames more), as
//                             int32: samples at full scale, the first frame
//                             holding one (-1: none), the frames rendered,
//                             each as low and high halves, then the frames a
//                             row of the song lasts;
//   studio_wav(blocks)        the song read (or the built-in one) rendered
//                             from its top in `blocks` blocks of 5600 bytes as
//                             `mornbrake-tool audio` renders it, in a 16-bit
//                             stereo 44100 Hz WAV (studio_wav_size bytes);
//   studio_events()           every event of the song text, one a line:
//                             name, argument and what it does, tab-separated
//                             (the list `song events` prints);
//   studio_midi_import(n)     the Standard MIDI File of n bytes in
//                             studio_buffer made into a song text, as
//                             `song import` makes it (studio_text_size bytes
//                             at studio_text_written()): 1, or 0 with the
//                             fault in studio_error();
//   studio_midi_export()      the song read (or the built-in one) as a
//                             Standard MIDI File, as `song export` writes
//                             it (studio_midi_size bytes).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/wav_header.h"
#include "midi/midi_export.h"
#include "midi/midi_import.h"
#include "midi/song_rows.h"
#include "session/session.h"
#include "session/transport.h"
#include "song/song.h"
#include "song/song_check.h"
#include "song/song_read.h"
#include "song/song_text.h"
#include "song/song_timing.h"
#include "synth/sequencer.h"

namespace {

constexpr int32_t studio_buffer_capacity = 4 * 1024 * 1024;
constexpr int32_t studio_most_frames = 4 * session_block_frames;
constexpr int32_t studio_most_wav_blocks = 18900;  // ten minutes

uint8_t studio_input[studio_buffer_capacity];
SongFile studio_song;
bool studio_song_read;
bool studio_song_was_container;
SongText studio_song_text;  // the song read when it was a text, with its places
SongFile studio_replacement;  // a container coming in
std::string studio_fault;
std::string studio_written_text;
int16_t studio_out[studio_most_frames * 2];
int32_t studio_position_out[9];
int32_t studio_sought_out[2];

// A diagnostic: line and column (1-based; 0 when there is no place), 1 for an
// error and 0 for a warning, and the message without the name and place.
struct StudioDiagnostic {
  int32_t line;
  int32_t column;
  int32_t error;
  std::string message;
};
std::vector<StudioDiagnostic> studio_diagnostics;

std::vector<int32_t> studio_row_start_list;
std::vector<int32_t> studio_row_line_list;
uint8_t* studio_wav_bytes;
int32_t studio_wav_bytes_size;
std::vector<uint8_t> studio_midi_bytes;

constexpr const char* studio_text_name = "song";

// The byte offsets in the track data of the events one row boundary runs,
// found by walking it and looking at where the tracks stand before and after.
void studio_walk_row(Sequencer& walk, std::vector<std::pair<int32_t, int32_t>>* ranges) {
  const uint8_t* data = studio_song.track_data;
  const Sequencer before = walk;
  sequencer_skip_rows(&walk, 1);
  const uint8_t* begins[max_active_tracks] = {};
  int32_t begin_count = 0;
  if (before.row_counter == rows_per_pattern) {
    if (before.master_position != nullptr && walk.master_position != nullptr) {
      ranges->push_back({static_cast<int32_t>(before.master_position - data),
                         static_cast<int32_t>(walk.master_position - data)});
      // The patterns the step started, in the order it started them.
      for (const uint8_t* p = before.master_position; p < walk.master_position;) {
        const uint8_t status = p + 1 < walk.track_data_end ? p[1] : song_track_end;
        const int32_t length = song_event_length(status);
        if (song_event_payload(status) == song_payload_row) {
          p += 1;
          continue;
        }
        if (song_event_is_pattern_start(status) && p + 2 < walk.track_data_end && p[2] < walk.pattern_table_size &&
            begin_count < max_active_tracks) {
          begins[begin_count++] = walk.pattern_table_ref[p[2]];
        }
        p += length;
      }
    }
  } else {
    begin_count = before.active_track_count;
    for (int32_t i = 0; i < before.active_track_count; ++i) begins[i] = before.active_tracks[i];
  }
  if (begin_count != walk.active_track_count) return;  // a pattern that starts patterns: no guess
  for (int32_t i = 0; i < walk.active_track_count; ++i) {
    const uint8_t* const now = walk.active_tracks[i];
    if (begins[i] != nullptr && now != nullptr && begins[i] <= now) {
      ranges->push_back({static_cast<int32_t>(begins[i] - data), static_cast<int32_t>(now - data)});
    }
  }
}

bool studio_read_text(const uint8_t* data, int32_t size) {
  SongTextFault fault;
  SongText text;
  if (!song_text_read(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), &text, &fault)) {
    studio_fault = song_text_fault_message(studio_text_name, fault);
    studio_diagnostics.push_back({fault.line, fault.column, 1, fault.message});
    return false;
  }
  if (!song_text_to_file(text, &studio_song, studio_text_name)) {
    studio_fault = song_file_error;
    studio_diagnostics.push_back({0, 0, 1, studio_fault});
    return false;
  }
  // A warning without a place (none for a text) keeps its whole message.
  for (const SongWarning& w : song_check(text, studio_text_name)) {
    studio_diagnostics.push_back({w.line, w.column, 0, w.line > 0 ? w.message : w.text});
  }
  studio_song_text = std::move(text);
  studio_song_was_container = false;
  return true;
}

}  // namespace

extern "C" {

uint8_t* studio_buffer(int32_t size) {
  return size >= 0 && size <= studio_buffer_capacity ? studio_input : nullptr;
}

int32_t studio_read(int32_t size, int32_t container) {
  studio_diagnostics.clear();
  studio_fault.clear();
  studio_song_read = false;
  if (size < 0 || size > studio_buffer_capacity) {
    studio_fault = "too big for a song";
    studio_diagnostics.push_back({0, 0, 1, studio_fault});
    return 0;
  }
  const bool is_container = container != 0 || (size >= 4 && (std::memcmp(studio_input, "MBSG", 4) == 0 ||
                                                              std::memcmp(studio_input, "MBST", 4) == 0));
  if (is_container) {
    if (!song_read_bytes(&studio_song, studio_input, static_cast<size_t>(size), "song.mbsg")) {
      studio_fault = song_file_error;
      studio_diagnostics.push_back({0, 0, 1, studio_fault});
      return 0;
    }
    // Its text is made only when it is asked for (studio_text): a player
    // that reads a container wants none.
    studio_song_was_container = true;
    studio_song_text = SongText{};
  } else if (!studio_read_text(studio_input, size)) {
    return 0;
  }
  studio_song_read = true;
  return 1;
}

int32_t studio_builtin() {
  SongText text;
  text.pattern_offsets.assign(song_pattern_offsets, song_pattern_offsets + song_pattern_count);
  text.master_offset = song_master_offset;
  text.track_data.assign(song_bytes, song_bytes + song_bytes_size);
  const std::string written = song_text_write(text);
  std::memcpy(studio_input, written.data(), written.size());
  return studio_read(static_cast<int32_t>(written.size()), 0);
}

const char* studio_error() { return studio_fault.c_str(); }

int32_t studio_diagnostic_count() { return static_cast<int32_t>(studio_diagnostics.size()); }
int32_t studio_diagnostic_line(int32_t i) { return studio_diagnostics[static_cast<size_t>(i)].line; }
int32_t studio_diagnostic_column(int32_t i) { return studio_diagnostics[static_cast<size_t>(i)].column; }
int32_t studio_diagnostic_error(int32_t i) { return studio_diagnostics[static_cast<size_t>(i)].error; }
const char* studio_diagnostic_message(int32_t i) { return studio_diagnostics[static_cast<size_t>(i)].message.c_str(); }

const uint8_t* studio_song_bytes() { return studio_song.bytes.data(); }
int32_t studio_song_size() { return studio_song_read ? studio_song.size : 0; }

const char* studio_text() {
  SongText plain = studio_song_read && studio_song_was_container ? song_file_to_text(studio_song) : studio_song_text;
  plain.places.clear();
  studio_written_text = song_text_write(plain);
  return studio_written_text.c_str();
}
int32_t studio_text_size() { return static_cast<int32_t>(studio_written_text.size()); }

Session* studio_session_create() { return session_create(); }
void studio_session_destroy(Session* session) { session_destroy(session); }

void studio_start(Session* session, int32_t looping) {
  SessionSettings settings;
  settings.looping = looping;
  settings.seek_in_pieces = 1;  // the worklet renders the way a few blocks per quantum
  session_start(session, settings, studio_song_read ? &studio_song : nullptr);
}

int32_t studio_replace(Session* session, int32_t size) {
  if (size < 0 || size > studio_buffer_capacity) return 0;
  if (!song_file_parse(&studio_replacement, studio_input, static_cast<size_t>(size), "song.mbsg")) return 0;
  TransportCommand command{};
  command.kind = transport_replace;
  command.song = &studio_replacement;  // the session keeps a copy
  transport_apply(session, command);
  return 1;
}

// Returns the outcome as bits: 1 sought, 2 past the song's last step, 4
// looping after it.
int32_t studio_command(Session* session, int32_t kind, int32_t step, int32_t row, int32_t last, int32_t paused) {
  if (kind < transport_play_pause || kind > transport_loop_off) return 0;  // a replace comes with its bytes
  TransportCommand command{};
  command.kind = static_cast<TransportKind>(kind);
  command.step = step;
  command.row = row;
  command.last = last;
  command.paused = paused;
  const TransportOutcome done = transport_apply(session, command);
  studio_sought_out[0] = done.step;
  studio_sought_out[1] = done.row;
  return (done.sought ? 1 : 0) | (done.past_end ? 2 : 0) | (done.looping ? 4 : 0);
}

const int32_t* studio_sought() { return studio_sought_out; }

int32_t studio_seek_advance(Session* session, int32_t blocks) {
  return static_cast<int32_t>(session_seek_advance(session, blocks));
}

int32_t studio_seeking(const Session* session) { return session_seeking(session); }

const int16_t* studio_silence(int32_t frames) {
  if (frames < 0) frames = 0;
  if (frames > studio_most_frames) frames = studio_most_frames;
  std::memset(studio_out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
  return studio_out;
}

const int16_t* studio_render(Session* session, int32_t frames) {
  if (frames < 0) frames = 0;
  if (frames > studio_most_frames) frames = studio_most_frames;
  session_render(session, studio_out, frames);
  return studio_out;
}

const int32_t* studio_position(const Session* session) {
  const SessionPosition p = session_position(session);
  studio_position_out[0] = p.step;
  studio_position_out[1] = p.row;
  studio_position_out[2] = static_cast<int32_t>(p.frames & 0xFFFFFFFF);
  studio_position_out[3] = static_cast<int32_t>(p.frames >> 32);
  studio_position_out[4] = p.ended;
  studio_position_out[5] = p.paused;
  studio_position_out[6] = p.looping_steps;
  studio_position_out[7] = static_cast<int32_t>(p.frames - p.row_frame);
  studio_position_out[8] = song_file_row_frames(session_song(session));
  return studio_position_out;
}

int32_t studio_rows(int32_t most) {
  studio_row_start_list.assign(1, 0);
  studio_row_line_list.clear();
  if (!studio_song_read) return 0;
  Sequencer walk{};
  sequencer_use_song_file(&walk, &studio_song);
  const std::vector<SongTextPlace>& places = studio_song_text.places;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  int32_t rows = 0;
  for (; rows < most && !sequencer_song_ended(&walk); ++rows) {
    ranges.clear();
    studio_walk_row(walk, &ranges);
    for (const auto& range : ranges) {
      auto place = std::lower_bound(places.begin(), places.end(), range.first,
                                    [](const SongTextPlace& p, int32_t offset) { return p.offset < offset; });
      for (; place != places.end() && place->offset < range.second; ++place) {
        studio_row_line_list.push_back(place->line);
      }
    }
    studio_row_start_list.push_back(static_cast<int32_t>(studio_row_line_list.size()));
  }
  return rows;
}

const int32_t* studio_row_starts() { return studio_row_start_list.data(); }
const int32_t* studio_row_lines() { return studio_row_line_list.data(); }

const int32_t* studio_clipping(int32_t tail_frames) {
  static int32_t out[7];
  const SongFile* song = studio_song_read ? &studio_song : nullptr;
  const SessionClipping c = session_measure_clipping(song, tail_frames);
  const int64_t values[3] = {c.clipped_samples, c.first_clipped_frame, c.frames};
  for (int32_t i = 0; i < 3; ++i) {
    out[2 * i] = static_cast<int32_t>(values[i] & 0xFFFFFFFF);
    out[2 * i + 1] = static_cast<int32_t>(values[i] >> 32);
  }
  out[6] = song_file_row_frames(song);
  return out;
}

const uint8_t* studio_wav(int32_t blocks) {
  std::free(studio_wav_bytes);
  studio_wav_bytes = nullptr;
  studio_wav_bytes_size = 0;
  if (blocks < 1 || blocks > studio_most_wav_blocks) return nullptr;
  const uint32_t data_bytes = static_cast<uint32_t>(blocks) * session_block_bytes;
  studio_wav_bytes = static_cast<uint8_t*>(std::malloc(wav_header_bytes + data_bytes));
  if (studio_wav_bytes == nullptr) return nullptr;
  wav_header_write(studio_wav_bytes, 2, 44100, 16, data_bytes);  // as `audio` writes it
  // A session of its own, as `audio` plays: once through, 5600-byte blocks.
  Session* session = session_create();
  if (session == nullptr) {
    std::free(studio_wav_bytes);
    studio_wav_bytes = nullptr;
    return nullptr;
  }
  SessionSettings settings;
  session_start(session, settings, studio_song_read ? &studio_song : nullptr);
  int16_t* out = reinterpret_cast<int16_t*>(studio_wav_bytes + wav_header_bytes);
  for (int32_t b = 0; b < blocks; ++b) {
    session_render(session, out + static_cast<size_t>(b) * (session_block_bytes / 2), session_block_frames);
  }
  session_destroy(session);
  studio_wav_bytes_size = static_cast<int32_t>(wav_header_bytes + data_bytes);
  return studio_wav_bytes;
}

int32_t studio_wav_size() { return studio_wav_bytes_size; }

// The numbers the page's timing rests on, for JavaScript to read once, as
// int32: the entries (this one included), the sample rate, the frames of a
// 5600-byte block, the frames of a row, the rows of a master step, the master
// steps a song can have, the most blocks studio_wav renders (ten minutes) and
// the most frames one studio_render gives.
const int32_t* studio_constants() {
  static const int32_t table[] = {
      8, sample_rate, session_block_frames, session_row_frames, rows_per_pattern,
      session_checkpoint_count * session_checkpoint_steps, studio_most_wav_blocks, studio_most_frames,
  };
  static_assert(sizeof(table) / sizeof(table[0]) == 8, "the first entry counts the table");
  return table;
}

const char* studio_events() {
  static std::string list;
  list.clear();
  for (const SongTextEventHelp& event : song_text_event_list()) {
    list += std::string(event.name) + "\t" + event.argument + "\t" + event.what + "\n";
  }
  return list.c_str();
}

int32_t studio_midi_import(int32_t size) {
  studio_fault.clear();
  studio_written_text.clear();
  if (size < 0 || size > studio_buffer_capacity) {
    studio_fault = "too big for a MIDI file";
    return 0;
  }
  MidiImportResult result;
  if (!midi_import(studio_input, static_cast<size_t>(size), "song.mid", MidiImportOptions{}, &result)) {
    studio_fault = result.error;
    return 0;
  }
  studio_written_text = song_text_write(result.song);
  return 1;
}

const char* studio_text_written() { return studio_written_text.c_str(); }

const uint8_t* studio_midi_export() {
  studio_midi_bytes = midi_export(song_rows_of(studio_song_read ? &studio_song : nullptr));
  return studio_midi_bytes.data();
}

int32_t studio_midi_size() { return static_cast<int32_t>(studio_midi_bytes.size()); }

}  // extern "C"
