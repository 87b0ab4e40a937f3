// mornbrake-tool play: the cut live on the screen and the speakers: the title
// with its song, then the sphere, until a key, the window's closing or the
// end of --seconds. It sleeps between steps instead of spinning, and its
// picture follows the sound the device has played.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "shell/frame_loop.h"
#include "shell/player.h"
#include "shell/wave.h"
#include "sound_convert.h"
#include "synth/song_file.h"
#include "synth/trace.h"
#include "tool.h"

namespace {

struct PlayOptions {
  bool window = false;
  int scale = 1;
  bool once = false;
  double seconds = 0;
  std::string song;
  bool quiet = false;
};

PlayOptions play_options;
SongFile play_song;

const char* frames_word(uint64_t count) { return count == 1 ? "frame" : "frames"; }

void run_play(const CLI::Option* scale) {
  const PlayOptions& o = play_options;
  if (!o.song.empty() && !song_file_load(&play_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool play: " << song_file_error << "\n";
    tool_status = tool_input_failure(o.song);
    return;
  }
  synth_trace_set_sink(nullptr, nullptr);  // the setters' lines would only scroll by
  player_converter = PlayerConverter{sound_convert_open, sound_convert};

  PlayerSettings settings{};
  settings.windowed = o.window || scale->count() > 0 ? 1 : 0;  // --scale sizes a window
  settings.scale = o.scale;
  settings.once = o.once ? 1 : 0;
  settings.seconds = o.seconds;
  const auto started = std::chrono::steady_clock::now();
  int32_t status = player_start(settings, o.song.empty() ? nullptr : &play_song);
  if (status != frame_loop_running) {
    std::cerr << "mornbrake-tool play: " << player_message << "\n";
    tool_status = 1;
    return;
  }
  if (player_silent) std::cerr << "mornbrake-tool play: " << player_message << "\n";
  while (status == frame_loop_running) status = player_iterate();
  const uint64_t frames = frame_loop.frames_drawn;
  char summary[160];
  if (player_silent) {
    std::snprintf(summary, sizeof summary, "drew %llu %s", static_cast<unsigned long long>(frames), frames_word(frames));
  } else {
    // The device takes its buffers ahead of playing them: what it has taken
    // runs ahead of what was heard by the sound still inside it. No more can
    // have been played than the time since the device started.
    const double taken = static_cast<double>(player_played_bytes) / wave_format.nAvgBytesPerSec;
    const double lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::snprintf(summary, sizeof summary, "played %.2f s, drew %llu %s, the picture at most %.1f ms from the sound",
                  taken < lived ? taken : lived, static_cast<unsigned long long>(frames), frames_word(frames),
                  player_largest_offset_ms);
  }
  if (!o.quiet) std::cerr << "mornbrake-tool play: " << summary << "\n";
  tool_status = status;
}

}  // namespace

void add_play_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "play",
      "Plays the cut live: the title with the song from its first step, then the sphere, centred, "
      "spinning and pulsing, with the song starting again when it has ended. Full screen as the demo "
      "(the picture scaled to fit), or in a window. Ends on a key, when the window is closed or "
      "after --seconds. The summary goes to standard error.");
  command->add_flag("--window", play_options.window, "A window of 640 x 480 (times --scale) instead of the whole screen");
  CLI::Option* scale = command->add_option("--scale", play_options.scale,
                                           "A window of K times 640 x 480, 1..4 (--window is implied)")
                           ->check(CLI::Range(1, 4))
                           ->type_name("K");
  command->add_flag("--once", play_options.once, "Play the song once; after it the voice holds, as the synthesizer does");
  command->add_option("--seconds", play_options.seconds, "End after S seconds of the cut, 0.06..86400 (for scripts)")
      ->check(CLI::Range(0.06, 86400.0))
      ->type_name("S");
  command->add_option("--song", play_options.song, "Play this song container instead of the built-in song")
      ->type_name("FILE.mbsg");
  command->add_flag("-q,--quiet", play_options.quiet, "Print no summary");
  command->footer(tool_exit_statuses("the song cannot be read or the window or the screen cannot be used") +
                  " A song file that is no song is bad usage.");
  command->callback([scale] { run_play(scale); });
}
