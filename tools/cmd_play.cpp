// mornbrake-tool play: the cut live on the screen and the speakers: the title
// with its song, then the sphere, with a media player's keys (the player's
// controls), until Q or Escape, the window's closing or the end of
// --seconds. It sleeps between steps instead of spinning, and its picture
// follows the sound the device has played. With --watch the song file is
// read again whenever it is saved and replaces the song at the next row.
// With --piano or --midi-in a live voice plays beside the song (the player's
// live voice, shell/player.h), and --record writes what it played into the
// song at the end (session/record.h).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "bytes_out.h"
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
#include "tool.h"

namespace {

struct PlayOptions {
  bool window = false;
  int scale = 1;
  bool once = false;
  double seconds = 0;
  std::string song;
  bool watch = false;
  bool quiet = false;
  bool piano = false;
  bool midi_in = false;
  std::string midi_from;  // output ports to connect the MIDI input to
  std::string voice;
  std::string record;
};

// Buffers queued with the device at once: about 190 ms at 33075 Hz, so that
// a key or a saved song is heard that much after it.
constexpr int32_t play_queue_buffers = 6;

PlayOptions play_options;
SongFile play_song;
SongFile play_new_song;
SongFile play_voice;

// The status line on a terminal, or without one the window's title: where
// the song is, what holds, and the live voice's octave, note and recording.
struct PlayStatus {
  bool on_terminal = false;
  std::string shown;
  std::string last_error;  // of the watched file's last save, empty once one builds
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
  if (!play_status.last_error.empty()) line += "  | " + play_status.last_error;
  if (line == play_status.shown) return;
  play_status.shown = line;
  if (play_status.on_terminal) {
    std::cerr << "\r\033[K" << line << std::flush;
  } else {
    // With no terminal to see it on, the window's title shows it.
    player_show_title(("mornbrake: " + line).c_str());
  }
}

void clear_status() {
  if (play_status.on_terminal && !play_status.shown.empty()) std::cerr << "\r\033[K" << std::flush;
  play_status.shown.clear();
}

// Reads the watched song again after a save: a song that reads replaces the
// one playing from the next row boundary; one that does not is reported at
// once, and the song playing goes on.
void reload_song(const std::string& path) {
  if (!song_read_file(&play_new_song, path.c_str())) {
    play_status.last_error = song_file_error;
    clear_status();
    std::cerr << "mornbrake-tool play: " << song_file_error << "\n";
    return;
  }
  TransportCommand replace{};
  replace.kind = transport_replace;
  replace.song = &play_new_song;
  transport_apply(player_session, replace);
  if (!play_status.last_error.empty()) {
    clear_status();
    std::cerr << "mornbrake-tool play: " << path << " reads again and plays from the next row\n";
  }
  play_status.last_error.clear();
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
  while (status == frame_loop_running) {
    status = player_iterate();
    if (o.watch && file_watch_saved(&watch)) reload_song(o.song);
    show_status();
  }
  clear_status();
  if (midi != nullptr) midi_input_close(midi);
  file_watch_close(&watch);
  if (status == 1 && player_message[0] != '\0') std::cerr << "mornbrake-tool play: " << player_message << "\n";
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
  if (!o.quiet) std::cerr << "mornbrake-tool play: " << summary << "\n";
  tool_status = status;
  if (!o.record.empty() && !write_recording(o) && tool_status == 0) tool_status = 1;
}

}  // namespace

void add_play_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "play",
      "Plays the cut live: the title with the song from its first step, then the sphere, centred, "
      "spinning and pulsing, with the song starting again when it has ended. Full screen as the demo "
      "(the picture scaled to fit), or in a window. Keys in the window: Space pauses and resumes, Left "
      "and Right go to the previous or next master step, Home to the top, L loops the step playing until "
      "pressed again, Q or Escape ends (as closing the window does); other keys do nothing. It also ends "
      "after --seconds. At most about 190 ms of sound is queued with the device, so a key or a saved song "
      "is heard that much later (the summary says how much it was). On a terminal one status line shows "
      "the master step and row, a pause, a loop, the watched file's last error and, with a live voice, its "
      "octave, the note playing and whether it records (without a terminal the window's title shows it); "
      "the summary goes to standard error. With --piano or --midi-in notes played in sound at once through "
      "a live voice of their own beside the song, about 24 ms of sound queued.");
  command->add_flag("--window", play_options.window, "A window of 640 x 480 (times --scale) instead of the whole screen");
  CLI::Option* scale = command->add_option("--scale", play_options.scale,
                                           "A window of K times 640 x 480, 1..4 (--window is implied)")
                           ->check(CLI::Range(1, 4))
                           ->type_name("K");
  command->add_flag("--once", play_options.once, "Play the song once; after it the voice holds, as the synthesizer does");
  command->add_option("--seconds", play_options.seconds, "End after S seconds of the cut, 0.06..86400 (for scripts)")
      ->check(tool_number_range(0.06, 86400.0))
      ->type_name("S");
  command->add_option("--song", play_options.song,
                      "Play this song instead of the built-in one: a container (.mbsg) or a song text")
      ->type_name("FILE");
  command->add_flag("--watch", play_options.watch,
                    "Read the --song file again whenever it is saved (in place or by renaming another file over "
                    "it): a song that reads takes over from the next row boundary while the voice, the drums and "
                    "the reverb play on; one that does not is reported as FILE:LINE:COLUMN and the song playing "
                    "goes on");
  command->add_flag("--piano", play_options.piano,
                    "The computer keyboard as a two-octave piano for a live voice beside the song: Z S X D C V G B "
                    "H N J M are C to B from C3, Q 2 W 3 E R 5 T 6 Y 7 U the octave above, - and = move both an "
                    "octave down and up; letting go of a key releases its note. L and Q are notes then; Escape "
                    "ends, and Space, the arrows and Home keep their meaning");
  CLI::Option* midi_in = command->add_option("--midi-in", play_options.midi_from,
                                             "A MIDI input for the live voice: a port named mornbrake (midi_in) in "
                                             "the ALSA sequencer or JACK; with NAME, also connected to every "
                                             "output port whose name holds NAME. Notes as the LV2 plugin takes "
                                             "them: the last held wins, channel 10 strikes the drums")
                             ->expected(0, 1)
                             ->type_name("[NAME]");
  command->add_option("--voice", play_options.voice,
                      "The live voice's set-up: the settings this song (a text or a container) makes at its first "
                      "row; without it each phrase takes the song's voice as it stands")
      ->type_name("FILE");
  command->add_option("--record", play_options.record,
                      "When play ends, write the song that played with every live note added on its nearest row "
                      "(new patterns started on the master steps where they were played) as a song text; nothing "
                      "played leaves FILE as it was")
      ->type_name("FILE");
  command->add_flag("-q,--quiet", play_options.quiet, "Print no summary");
  command->footer(tool_exit_statuses("the song cannot be read or the window or the screen cannot be used") +
                  " A song file that is no song is bad usage.");
  command->callback([command, scale, midi_in] {
    play_options.midi_in = midi_in->count() > 0;
    run_play(*command, scale);
  });
}
