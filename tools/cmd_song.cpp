// mornbrake-tool song: song containers (.mbsg), the format that
// `mornbrake-tool audio --song` plays.
//
//   song export FILE.mbsg         the built-in song as a container
//   song export [--song FILE] -o OUT.mbsg|OUT.mid
//                                 a song (the built-in one unless --song
//                                 names one) as a container or a MIDI file
//   song import FILE.mid -o OUT.txt|OUT.mbsg   (cmd_song_import.cpp)
//   song dump FILE.mbsg           a container as text on standard output
//   song dump --builtin           the built-in song as text
//   song build TEXT -o FILE.mbsg  text (as song dump writes it) into a container
//
// The text format is song_text.h's. build writes nothing when the text has a
// fault: it names the file, line and column and exits with status 2. The
// container is written to a temporary file in the target's folder and renamed
// over the target only once it is complete.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bytes_out.h"
#include "midi/midi_export.h"
#include "midi/song_rows.h"
#include "song_out.h"
#include "song/song_read.h"
#include "song/song_text.h"
#include "song/song.h"
#include "song/song_file.h"
#include "tool.h"

namespace {

std::string song_export_path;
std::string song_dump_path;
bool song_dump_builtin = false;
std::string song_build_text_path;
std::string song_build_out_path;
SongFile song_dump_file;  // large: kept out of the stack

std::string song_export_out;
std::string song_export_song;
SongFile song_export_file;  // large: kept out of the stack

void run_song_export(const CLI::App& command) {
  if (song_export_path.empty() == song_export_out.empty()) {
    tool_usage_error(command, "name the file to write once: FILE or -o FILE");
    return;
  }
  const std::string out = song_export_out.empty() ? song_export_path : song_export_out;
  const bool midi = name_ends_in(out, ".mid");
  if (!midi && !name_ends_in(out, ".mbsg")) {
    tool_usage_error(command,
                     "cannot tell the format of " + out + " from its name: the known endings are .mbsg and .mid");
    return;
  }
  const SongFile* song = nullptr;
  if (!song_export_song.empty()) {
    if (!song_read_file(&song_export_file, song_export_song.c_str())) {
      std::cerr << "mornbrake-tool song export: " << song_file_error << "\n";
      tool_status = 2;
      return;
    }
    song = &song_export_file;
  }
  const std::string what = song == nullptr ? "the built-in song" : song_export_song;
  std::string error;
  if (midi) {
    const SongRows rows = song_rows_of(song);
    const std::vector<uint8_t> bytes = midi_export(rows);
    if (!save_bytes(out, bytes.data(), bytes.size(), error)) {
      std::cerr << "mornbrake-tool song export: " << error << "\n";
      tool_status = 1;
      return;
    }
    std::cerr << "mornbrake-tool song export: wrote " << what << " (" << rows.rows.size() << " rows) to " << out
              << " as a MIDI file\n";
    tool_status = 0;
    return;
  }
  const bool saved = song == nullptr ? save_builtin_song(out, error)
                                     : save_song(out, song->pattern_count, song->pattern_offsets, song->master_offset,
                                                 song->track_data, song->track_bytes, error);
  if (!saved) {
    std::cerr << "mornbrake-tool song export: " << error << "\n";
    tool_status = 1;
    return;
  }
  std::cerr << "mornbrake-tool song export: wrote " << what << " ("
            << (song == nullptr ? song_pattern_count : song->pattern_count) << " patterns, "
            << (song == nullptr ? song_bytes_size : song->track_bytes) << " bytes of track data) to " << out << "\n";
  tool_status = 0;
}

SongText song_builtin_text() {
  SongText song;
  song.pattern_offsets.assign(song_pattern_offsets, song_pattern_offsets + song_pattern_count);
  song.master_offset = song_master_offset;
  song.track_data.assign(song_bytes, song_bytes + song_bytes_size);
  return song;
}

void run_song_dump(const CLI::App& command) {
  if (song_dump_builtin == !song_dump_path.empty()) {
    tool_usage_error(command, "name either a song container or --builtin");
    return;
  }
  SongText song;
  if (song_dump_builtin) {
    song = song_builtin_text();
  } else {
    if (!song_file_load(&song_dump_file, song_dump_path.c_str())) {
      std::cerr << "mornbrake-tool song dump: " << song_file_error << "\n";
      tool_status = 2;
      return;
    }
    song.pattern_offsets.assign(song_dump_file.pattern_offsets,
                                song_dump_file.pattern_offsets + song_dump_file.pattern_count);
    song.master_offset = song_dump_file.master_offset;
    song.track_data.assign(song_dump_file.track_data, song_dump_file.track_data + song_dump_file.track_bytes);
  }
  std::cout << song_text_write(song);
  std::cout.flush();
  tool_status = std::cout.good() ? 0 : 1;
  if (!std::cout.good()) std::cerr << "mornbrake-tool song dump: cannot write to standard output\n";
}

// Writes the container through the tool's safe output: it takes its name
// only when complete, and an earlier file of that name survives a failure.
bool song_write_container(const SongText& song, const std::string& path) {
  std::string error;
  if (!save_song(path, static_cast<int32_t>(song.pattern_offsets.size()), song.pattern_offsets.data(),
                 song.master_offset, song.track_data.data(), static_cast<int32_t>(song.track_data.size()),
                 error)) {
    std::cerr << "mornbrake-tool song build: " << error << "\n";
    return false;
  }
  return true;
}

void run_song_build() {
  std::ifstream file(song_build_text_path, std::ios::binary);
  if (!file) {
    std::cerr << "mornbrake-tool song build: " << song_build_text_path << ": cannot open it: "
              << std::strerror(errno) << "\n";
    tool_status = 2;
    return;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) {
    std::cerr << "mornbrake-tool song build: " << song_build_text_path << ": cannot read it\n";
    tool_status = 2;
    return;
  }
  SongText song;
  std::string error;
  if (!song_text_read(contents.str(), song_build_text_path, &song, &error)) {
    std::cerr << "mornbrake-tool song build: " << error << "\n";
    tool_status = 2;
    return;
  }
  if (!song_write_container(song, song_build_out_path)) {
    tool_status = 1;
    return;
  }
  std::cerr << "mornbrake-tool song build: wrote " << song.pattern_offsets.size() << " pattern"
            << (song.pattern_offsets.size() == 1 ? "" : "s") << " and " << song.track_data.size()
            << " bytes of track data to " << song_build_out_path << "\n";
  tool_status = 0;
}

}  // namespace

void add_song_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("song", "Song containers (.mbsg) for mornbrake-tool audio --song");
  command->require_subcommand(1, 1);
  CLI::App* export_command = command->add_subcommand(
      "export",
      "Writes a song (the built-in one unless --song names one) as a song container (.mbsg: \"MBSG\", "
      "the number of patterns, their offsets and the master track's offset (32-bit little-endian) within "
      "the track data, then the track data) or as a Standard MIDI File (.mid: format 1, the voice on "
      "channel 1, the drums on channel 10, the settings as controllers, what no controller or note holds "
      "exactly as a system-exclusive message; a row is a sixteenth note at 94.5 beats a minute, 7000 "
      "frames at 44100 Hz), told by the name's ending");
  export_command->add_option("file", song_export_path, "The file to write (or -o)")->type_name("FILE");
  export_command->add_option("-o,--out", song_export_out, "The file to write: FILE.mbsg or FILE.mid")
      ->type_name("FILE");
  export_command->add_option("--song", song_export_song, "The song to write: a container or a song text")
      ->type_name("FILE");
  export_command->callback([export_command] { run_song_export(*export_command); });

  CLI::App* dump_command = command->add_subcommand(
      "dump",
      "Prints a song as text on standard output: the track data in stored order, one event per line "
      "(row, event, arguments), with a label line where each pattern and the master track begin. "
      "song build reads the text back into the same bytes.");
  dump_command->add_option("file", song_dump_path, "The container to print")->type_name("FILE.mbsg");
  dump_command->add_flag("--builtin", song_dump_builtin, "Print the built-in song instead");
  dump_command->callback([dump_command] { run_song_dump(*dump_command); });

  CLI::App* build_command = command->add_subcommand(
      "build",
      "Makes a song container from text as song dump prints it. A fault in the text is reported as "
      "FILE:LINE:COLUMN and nothing is written.");
  build_command->add_option("text", song_build_text_path, "The song text to read")
      ->required()
      ->type_name("TEXT");
  build_command->add_option("-o,--out", song_build_out_path, "The container to write")
      ->required()
      ->type_name("FILE.mbsg");
  build_command->callback([] { run_song_build(); });

  add_song_import_command(*command);
}
