// mornbrake-tool song export: writes the built-in song as a song container
// (.mbsg), the format that `mornbrake-tool audio --song` plays, so that it can
// serve as the starting point of a new song.
#include <iostream>
#include <string>

#include "song_out.h"
#include "synth/song.h"
#include "synth/song_file.h"
#include "tool.h"

namespace {

std::string song_export_path;

void run_song_export() {
  std::string error;
  if (!save_builtin_song(song_export_path, error)) {
    std::cerr << "mornbrake-tool song export: " << error << "\n";
    tool_status = 1;
    return;
  }
  std::cerr << "mornbrake-tool song export: wrote the built-in song (" << song_pattern_count << " patterns, "
            << song_bytes_size << " bytes of track data) to " << song_export_path << "\n";
  tool_status = 0;
}

}  // namespace

void add_song_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("song", "Song containers (.mbsg) for mornbrake-tool audio --song");
  command->require_subcommand(1, 1);
  CLI::App* export_command = command->add_subcommand(
      "export",
      "Writes the built-in song as a song container: \"MBSG\", the number of patterns, their offsets "
      "and the master track's offset (32-bit little-endian) within the track data, then the track data");
  export_command->add_option("file", song_export_path, "The container to write")
      ->required()
      ->type_name("FILE.mbsg");
  export_command->callback([] { run_song_export(); });
}
