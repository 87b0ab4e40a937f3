// mornbrake-tool play: the cut live on the screen and the speakers: the title
// with its song, then the sphere, until a key, the window's closing or the
// end of --seconds. It sleeps between steps instead of spinning, and its
// picture follows the sound the device has played.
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
};

PlayOptions play_options;
SongFile play_song;

void run_play(const CLI::App& command, const CLI::Option* scale) {
  const PlayOptions& o = play_options;
  if (scale->count() > 0 && !o.window) {
    tool_usage_error(command, "--scale sets the size of the window: give --window too");
    return;
  }
  if (!o.song.empty() && !song_file_load(&play_song, o.song.c_str())) {
    std::cerr << "mornbrake-tool play: " << song_file_error << "\n";
    tool_status = 2;
    return;
  }
  synth_trace_set_sink(nullptr, nullptr);  // the setters' lines would only scroll by
  player_converter = PlayerConverter{sound_convert_open, sound_convert};

  PlayerSettings settings{};
  settings.windowed = o.window ? 1 : 0;
  settings.scale = o.scale;
  settings.once = o.once ? 1 : 0;
  settings.seconds = o.seconds;
  int32_t status = player_start(settings, o.song.empty() ? nullptr : &play_song);
  if (status != frame_loop_running) {
    std::cerr << "mornbrake-tool play: " << player_message << "\n";
    tool_status = 1;
    return;
  }
  if (player_silent) std::cerr << "mornbrake-tool play: " << player_message << "\n";
  player_message[0] = '\0';
  while (status == frame_loop_running) status = player_iterate();
  if (status != 0 && player_message[0] != '\0') std::cerr << "mornbrake-tool play: " << player_message << "\n";
  char summary[160];
  if (player_silent) {
    std::snprintf(summary, sizeof summary, "drew %llu frames", static_cast<unsigned long long>(frame_loop.frames_drawn));
  } else {
    std::snprintf(summary, sizeof summary, "played %.2f s, drew %llu frames, the picture at most %.1f ms from the sound",
                  static_cast<double>(player_played_bytes) / wave_format.nAvgBytesPerSec,
                  static_cast<unsigned long long>(frame_loop.frames_drawn), player_largest_offset_ms);
  }
  std::cerr << "mornbrake-tool play: " << summary << "\n";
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
  CLI::Option* scale = command->add_option("--scale", play_options.scale, "Size of the window: K times 640 x 480, 1..4")
                           ->check(CLI::Range(1, 4))
                           ->type_name("K");
  command->add_flag("--once", play_options.once, "Play the song once; after it the voice holds, as the synthesizer does");
  command->add_option("--seconds", play_options.seconds, "End after S seconds of the cut, 0.06..86400 (for scripts)")
      ->check(tool_number_range(0.06, 86400.0))
      ->type_name("S");
  command->add_option("--song", play_options.song, "Play this song container instead of the built-in song")
      ->type_name("FILE.mbsg");
  command->footer(tool_exit_statuses("the window, the screen or the song cannot be used"));
  command->callback([command, scale] { run_play(*command, scale); });
}
