// mornbrake-tool play's run: the player with the device's queue, the live
// voice, the status line, the watched song, the recording and the summary
// (cmd_play.h).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "bytes_out.h"
#include "cmd_play.h"
#include "midi_in.h"
#include "session/record.h"
#include "shell/frame_loop.h"
#include "shell/player.h"
#include "shell/wave.h"
#include "sound_convert.h"
#include "file_watch.h"
#include "session/session.h"
#include "session/transport.h"
#include "song/note_names.h"
#include "song/song_read.h"
#include "song/song_text.h"
#include "song_reader.h"
#include "stderr_lines.h"
#include "tool.h"

namespace {

// Buffers queued with the device at once: about 190 ms at 33075 Hz, so that
// a key or a saved song is heard that much after it.
constexpr int32_t play_queue_buffers = 6;

SongFile play_song;
SongFile play_voice;

// The status line on a terminal, or without one the window's title: where
// the song is, what holds, and the live voice's octave, note and recording.
struct PlayStatus {
  bool on_terminal = false;
  std::string shown;
  // The watched file's state: the last save's error (with its line), the
  // file gone, a save waiting for the next row or where the last one took
  // over; empty before the first save.
  std::string watched;
  bool taking_over = false;   // a save read, and waits for the next row boundary
  int64_t replaced_row_frame = 0;  // the row playing when it was handed to the session
};

PlayStatus play_status;

void show_status() {
  const SessionPosition p = session_position(player_session);
  std::string line = p.step < 0 ? std::string("before the song") : "step " + std::to_string(p.step) + " row " +
                                                                        std::to_string(p.row);
  if (p.ended) line += "  played out";
  if (player_paused) line += "  paused";
  if (p.looping_steps) line += "  looping the step";
  if (play_options.piano) line += "  octave " + note_name(piano_lowest_note(&player_piano));
  if (play_options.piano || play_options.midi_in) {
    line += player_live_note >= 0 ? "  playing " + note_name(player_live_note) : std::string("  no note");
  }
  if (!play_options.record.empty()) line += "  recording";
  if (!play_status.watched.empty()) line += "  | " + play_status.watched;
  if (line == play_status.shown) return;
  play_status.shown = line;
  if (play_status.on_terminal) {
    stderr_lines_put("\r\033[K" + line);
  } else {
    // With no terminal to see it on, the window's title shows it.
    player_show_title(("mornbrake: " + line).c_str());
  }
}

void clear_status() {
  if (play_status.on_terminal && !play_status.shown.empty()) stderr_lines_put("\r\033[K");
  play_status.shown.clear();
}

// A line of play's own from the loop: through stderr_lines, which never
// holds the sound.
void say_in_loop(const std::string& line) {
  clear_status();
  stderr_lines_put("mornbrake-tool play: " + line + "\n");
}

// A read of the watched song after a save (song_reader.h, off the loop): a
// song that reads replaces the one playing from the next row boundary; one
// that does not is reported at once, and the song playing goes on.
void take_read_song(SongRead& read) {
  if (read.song == nullptr) {
    play_status.watched = read.error;
    play_status.taking_over = false;
    say_in_loop(read.error);
    return;
  }
  TransportCommand replace{};
  replace.kind = transport_replace;
  replace.song = read.song.get();  // copied by the session
  transport_apply(player_session, replace);
  play_status.watched = "read: takes over at the next row";
  play_status.taking_over = true;
  play_status.replaced_row_frame = session_position(player_session).row_frame;
}

// Once a new row has begun since a save was handed over, the save plays:
// where it took over is said once, and stays in the status.
void note_take_over(const std::string& path) {
  if (!play_status.taking_over) return;
  const SessionPosition p = session_position(player_session);
  if (p.step < 0 || p.row_frame == play_status.replaced_row_frame) return;
  play_status.taking_over = false;
  play_status.watched = "took over at step " + std::to_string(p.step) + " row " + std::to_string(p.row);
  say_in_loop(path + " " + play_status.watched);
}

// The watched file deleted or renamed away: said once; the song playing
// goes on, and a file saved under the name again is read as any save.
void note_gone(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return;  // already saved again under the name
  const std::string gone = path + " is gone";
  if (play_status.watched == gone) return;
  play_status.watched = gone;
  play_status.taking_over = false;
  say_in_loop(gone + ": the song playing goes on");
}

const char* frames_word(uint64_t count) { return count == 1 ? "frame" : "frames"; }

void deliver_midi(const uint8_t* message, size_t size) { player_live_message(message, size); }

// Writes what the live voice played into the song that played, as a song
// text at the --record file: nothing when nothing was played. False, after
// the message, when it cannot be written.
bool write_recording(const PlayOptions& o) {
  if (player_played_count == 0) {
    if (!o.quiet) std::cerr << "mornbrake-tool play: nothing was played: " << o.record << " is left as it was\n";
    return true;
  }
  std::vector<RecordedEvent> played;
  played.reserve(static_cast<size_t>(player_played_count));
  for (int32_t i = 0; i < player_played_count; ++i) {
    const PlayerPlayed& p = player_played[i];
    played.push_back({p.song_frame, std::vector<uint8_t>(p.event, p.event + p.length)});
  }
  SongText text;
  RecordSummary summary;
  std::string error;
  if (!record_into_song(o.song.empty() ? nullptr : &play_song, played, &text, &summary, &error)) {
    std::cerr << "mornbrake-tool play: cannot record into " << o.record << ": " << error << "\n";
    return false;
  }
  const std::string written = song_text_write(text);
  if (!save_bytes(o.record, written.data(), written.size(), error)) {
    std::cerr << "mornbrake-tool play: " << error << "\n";
    return false;
  }
  if (!o.quiet) {
    char line[256];
    std::snprintf(line, sizeof line, "recorded %d note%s into %s, the farthest moved %.1f ms to its row",
                  summary.notes, summary.notes == 1 ? "" : "s", o.record.c_str(), summary.farthest_ms);
    std::cerr << "mornbrake-tool play: " << line;
    if (summary.merged > 0) std::cerr << "; " << summary.merged << " left out for a later note on their row";
    if (summary.dropped > 0) std::cerr << "; " << summary.dropped << " not kept (" << summary.dropped_why << ")";
    if (player_played_lost > 0) std::cerr << "; " << player_played_lost << " more than could be kept";
    std::cerr << "\n";
  }
  return true;
}

}  // namespace

void run_play(const CLI::App& command, const CLI::Option* scale) {
  const PlayOptions& o = play_options;
  if (o.watch && o.song.empty()) {
    tool_usage_error(command, "--watch reads the file of --song again whenever it is saved: give --song too");
    return;
  }
  const bool live = o.piano || o.midi_in;
  if (!live && (!o.voice.empty() || !o.record.empty())) {
    tool_usage_error(command, std::string(o.voice.empty() ? "--record" : "--voice") +
                                  " is for the notes played in: give --piano or --midi-in too");
    return;
  }
  if (!o.record.empty() &&
      tool_refuse_same_files(command, {{"--song", o.song, false}, {"--voice", o.voice, false},
                                       {"--record", o.record, true}})) {
    return;
  }
  if (!o.voice.empty() && !song_read_file(&play_voice, o.voice.c_str())) {
    std::cerr << "mornbrake-tool play: " << song_file_error << "\n";
    tool_status = tool_input_failure(o.voice);
    return;
  }
  if (!o.song.empty() && !song_read_file(&play_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool play: " << song_file_error << "\n";
    tool_status = tool_input_failure(o.song);
    return;
  }
  FileWatch watch;
  std::string watch_error;
  if (o.watch && !file_watch_open(&watch, o.song, &watch_error)) {
    std::cerr << "mornbrake-tool play: " << watch_error << "\n";
    tool_status = 1;
    return;
  }
  player_converter = PlayerConverter{sound_convert_open, sound_convert, sound_convert_open_quick};

  PlayerSettings settings{};
  settings.windowed = o.window || scale->count() > 0 ? 1 : 0;  // --scale sizes a window
  settings.scale = o.scale;
  settings.once = o.once ? 1 : 0;
  settings.seconds = o.seconds;
  settings.controls = 1;
  // With a live voice the player queues less, in short headers of its own.
  settings.queue_buffers = live ? 0 : play_queue_buffers;
  settings.live = live ? 1 : 0;
  settings.piano = o.piano ? 1 : 0;
  settings.record = o.record.empty() ? 0 : 1;
  settings.voice = o.voice.empty() ? nullptr : &play_voice;
  const auto started = std::chrono::steady_clock::now();
  int32_t status = player_start(settings, o.song.empty() ? nullptr : &play_song);
  if (status != frame_loop_running) {
    std::cerr << "mornbrake-tool play: " << player_message << "\n";
    tool_status = 1;
    return;
  }
  if (player_silent) std::cerr << "mornbrake-tool play: " << player_message << "\n";
  player_message[0] = '\0';
  MidiInput* midi = nullptr;
  if (o.midi_in) {
    std::string said;
    midi = midi_input_open(o.midi_from, deliver_midi, &said);
    if (midi == nullptr) {
      std::cerr << "mornbrake-tool play: " << said << "; playing on without MIDI input\n";
    } else if (!o.midi_from.empty() && !o.quiet) {
      const std::vector<std::string> from = midi_input_connected(midi);
      if (from.empty()) std::cerr << "mornbrake-tool play: no MIDI output port has \"" << o.midi_from << "\" in its name\n";
      for (const std::string& name : from) std::cerr << "mornbrake-tool play: MIDI in from " << name << "\n";
    }
  }
  play_status = PlayStatus{};
  play_status.on_terminal = isatty(STDERR_FILENO) != 0;
  SongReader* reader = o.watch ? song_reader_start(o.song) : nullptr;
  if (o.watch && reader == nullptr) {
    std::cerr << "mornbrake-tool play: cannot start reading " << o.song << " when it is saved: playing on without --watch\n";
    file_watch_close(&watch);
  }
  stderr_lines_open();
  while (status == frame_loop_running) {
    status = player_iterate();
    if (reader != nullptr) {
      const FileWatchNews news = file_watch_news(&watch);
      if (news.saved) song_reader_ask(reader);
      if (news.gone) note_gone(o.song);
      SongRead read;
      if (song_reader_take(reader, &read)) take_read_song(read);
      note_take_over(o.song);
    }
    show_status();
    stderr_lines_flush();
  }
  clear_status();
  song_reader_stop(reader);
  if (midi != nullptr) midi_input_close(midi);
  file_watch_close(&watch);
  if (status == 1 && player_message[0] != '\0') say_in_loop(player_message);
  const uint64_t frames = frame_loop.frames_drawn;
  char summary[256];
  if (player_silent) {
    std::snprintf(summary, sizeof summary, "drew %llu %s", static_cast<unsigned long long>(frames), frames_word(frames));
  } else {
    // The device takes its buffers ahead of playing them: what it has taken
    // runs ahead of what was heard by the sound still inside it. No more can
    // have been played than the time since the device started.
    const double taken = static_cast<double>(player_played_bytes) / wave_format.nAvgBytesPerSec;
    const double lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::snprintf(summary, sizeof summary,
                  "played %.2f s, drew %llu %s, the picture at most %.1f ms from the sound, at most %.0f ms of "
                  "sound queued ahead",
                  taken < lived ? taken : lived, static_cast<unsigned long long>(frames), frames_word(frames),
                  player_largest_offset_ms, player_queued_ms());
  }
  if (!o.quiet) say_in_loop(summary);
  const int64_t dropped = stderr_lines_dropped();
  if (dropped > 0) {
    say_in_loop(std::to_string(dropped) + (dropped == 1 ? " message" : " messages") +
                " to standard error dropped while the sound played: it took no more");
  }
  // The sound is over: what standard error has not taken yet gets two
  // seconds, so that a pipe nobody reads cannot hold play from ending.
  stderr_lines_close(2000);
  tool_status = status;
  if (!o.record.empty() && !write_recording(o) && tool_status == 0) tool_status = 1;
}
