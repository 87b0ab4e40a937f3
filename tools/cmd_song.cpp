// mornbrake-tool song: song containers (.mbsg), the format that
// `mornbrake-tool audio --song` plays.
//
//   song export FILE.mbsg (or -o FILE.mbsg)  the built-in song as a container
//   song export [--song FILE] -o OUT.mbsg|OUT.mid
//                                            a song (the built-in one unless
//                                            --song names one) as a container
//                                            or a MIDI file
//   song import FILE.mid -o OUT.txt|OUT.mbsg (cmd_song_import.cpp)
//   song dump FILE.mbsg [-o TEXT]            a container as text on standard
//                                            output, or into TEXT
//   song dump --builtin [-o TEXT]            the built-in song as text
//   song build TEXT -o FILE.mbsg             text (as song dump writes it)
//                                            into a container
//   song check FILE                          what a song (text or container)
//                                            loses of its music
//   song events                              every event with its argument
//
// build and check say what the song checker (song_warnings.h) finds, one
// warning per line on standard error; with --strict a warning is a fault:
// status 2 and nothing written.
//
// The text format is song_text.h's, read as song_text_load reads a file
// (a regular file of a song text's size at most). build writes nothing when
// the text has a fault: it names the file, line and column and exits with
// status 2. The container is written to a temporary file in the target's
// folder and renamed over the target only once it is complete, or with
// -o - to standard output. No command writes over a file it reads; a file
// that cannot be read at all gives status 1. -q drops the summary of export
// and build.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bytes_out.h"
#include "midi/midi_export.h"
#include "midi/song_rows.h"
#include "output_file.h"
#include "song_out.h"
#include "song_warnings.h"
#include "song/song_read.h"
#include "song/song_text.h"
#include "song/song.h"
#include "song/song_file.h"
#include "tool.h"

namespace {

std::string song_export_path;
std::string song_export_out;
bool song_export_quiet = false;
std::string song_dump_path;
std::string song_dump_out;
bool song_dump_builtin = false;
std::string song_build_text_path;
std::string song_build_out_path;
bool song_build_quiet = false;
bool song_build_strict = false;
std::string song_check_path;
bool song_check_strict = false;
SongFile song_checked;  // large: kept out of the stack
SongFile song_dump_file;  // large: kept out of the stack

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
  if (!song_export_song.empty() &&
      tool_refuse_same_files(command, {{"--song", song_export_song, false},
                                       {song_export_out.empty() ? "FILE" : "--out", out, true}})) {
    return;
  }
  const SongFile* song = nullptr;
  if (!song_export_song.empty()) {
    if (!song_read_file(&song_export_file, song_export_song.c_str())) {
      std::cerr << "mornbrake-tool song export: " << song_file_error << "\n";
      tool_status = tool_input_failure(song_export_song);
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
    if (!song_export_quiet) {
      std::cerr << "mornbrake-tool song export: wrote " << what << " (" << rows.rows.size() << " rows) to " << out
                << " as a MIDI file\n";
    }
    tool_status = 0;
    return;
  }
  const bool saved = song == nullptr ? save_builtin_song(out, error)
                                     : save_song(out, song->pattern_count, song->pattern_offsets, song->master_offset,
                                                 song->track_data, song->track_bytes, error, song->tempo);
  if (!saved) {
    std::cerr << "mornbrake-tool song export: " << error << "\n";
    tool_status = 1;
    return;
  }
  if (!song_export_quiet) {
    std::cerr << "mornbrake-tool song export: wrote " << what << " ("
              << (song == nullptr ? song_pattern_count : song->pattern_count) << " patterns, "
              << (song == nullptr ? song_bytes_size : song->track_bytes) << " bytes of track data) to " << out
              << "\n";
  }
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
  if (tool_refuse_same_files(command, {{"FILE.mbsg", song_dump_path, false},
                                       song_dump_out.empty() ? ToolFile{"standard output", "-", true}
                                                             : ToolFile{"--out", song_dump_out, true}})) {
    return;
  }
  SongText song;
  if (song_dump_builtin) {
    song = song_builtin_text();
  } else {
    if (!song_file_load(&song_dump_file, song_dump_path.c_str())) {
      std::cerr << "mornbrake-tool song dump: " << song_file_error << "\n";
      tool_status = tool_input_failure(song_dump_path);
      return;
    }
    song.pattern_offsets.assign(song_dump_file.pattern_offsets,
                                song_dump_file.pattern_offsets + song_dump_file.pattern_count);
    song.master_offset = song_dump_file.master_offset;
    song.track_data.assign(song_dump_file.track_data, song_dump_file.track_data + song_dump_file.track_bytes);
  }
  const std::string text = song_text_write(song);
  if (!song_dump_out.empty()) {
    OutputFile out;
    if (!output_open(out, song_dump_out) || !output_write(out, text.data(), text.size()) || !output_commit(out)) {
      std::cerr << "mornbrake-tool song dump: cannot write " << song_dump_out << ": " << std::strerror(out.fault)
                << "\n";
      output_discard(out);
      tool_status = 1;
      return;
    }
    tool_status = 0;
    return;
  }
  errno = 0;
  std::cout << text;
  std::cout.flush();
  const int fault = errno;
  tool_status = std::cout.good() ? 0 : 1;
  if (!std::cout.good()) {
    std::cerr << "mornbrake-tool song dump: cannot write to standard output: "
              << std::strerror(fault != 0 ? fault : EIO) << "\n";
  }
}

// Writes the container through the tool's safe output: it takes its name
// only when complete, and an earlier file of that name survives a failure.
bool song_write_container(const SongText& song, const std::string& path) {
  std::string error;
  if (!save_song(path, static_cast<int32_t>(song.pattern_offsets.size()), song.pattern_offsets.data(),
                 song.master_offset, song.track_data.data(), static_cast<int32_t>(song.track_data.size()),
                 error, song.tempo)) {
    std::cerr << "mornbrake-tool song build: " << error << "\n";
    return false;
  }
  return true;
}

// Writes the container to standard output, which must not be a terminal.
bool song_write_standard_output(const SongText& song) {
  if (!song_file_write(stdout, "standard output", static_cast<int32_t>(song.pattern_offsets.size()),
                       song.pattern_offsets.data(), song.master_offset, song.track_data.data(),
                       static_cast<int32_t>(song.track_data.size()), song.tempo)) {
    std::cerr << "mornbrake-tool song build: " << song_file_error << "\n";
    return false;
  }
  return true;
}

void run_song_build(const CLI::App& command) {
  const bool to_stdout = song_build_out_path == "-";
  if (tool_refuse_same_files(command, {{"TEXT", song_build_text_path, false}, {"--out", song_build_out_path, true}})) {
    return;
  }
  if (to_stdout && isatty(STDOUT_FILENO)) {
    tool_usage_error(command, "standard output is a terminal; send the container into a pipe or a file");
    return;
  }
  std::string contents;
  std::string error;
  if (!song_text_load(song_build_text_path, &contents, &error)) {
    std::cerr << "mornbrake-tool song build: " << error << "\n";
    tool_status = tool_input_failure(song_build_text_path);
    return;
  }
  SongText song;
  if (!song_text_read(contents, song_build_text_path, &song, &error)) {
    std::cerr << "mornbrake-tool song build: " << error << "\n";
    tool_status = 2;
    return;
  }
  contents = std::string();  // up to the longest text's size: given back before the container is written
  if (!song_text_to_file(song, &song_checked, song_build_text_path.c_str())) {
    std::cerr << "mornbrake-tool song build: " << song_file_error << "\n";
    tool_status = 2;
    return;
  }
  const std::vector<std::string> warnings = tool_song_warnings(song, song_checked, song_build_text_path);
  for (const std::string& warning : warnings) std::cerr << "mornbrake-tool song build: warning: " << warning << "\n";
  if (song_build_strict && !warnings.empty()) {
    std::cerr << "mornbrake-tool song build: " << warnings.size() << " warning" << (warnings.size() == 1 ? "" : "s")
              << " with --strict: nothing written\n";
    tool_status = 2;
    return;
  }
  if (to_stdout ? !song_write_standard_output(song) : !song_write_container(song, song_build_out_path)) {
    tool_status = 1;
    return;
  }
  if (!song_build_quiet) {
    std::cerr << "mornbrake-tool song build: wrote " << song.pattern_offsets.size() << " pattern"
              << (song.pattern_offsets.size() == 1 ? "" : "s") << " and " << song.track_data.size()
              << " bytes of track data to " << (to_stdout ? std::string("standard output") : song_build_out_path)
              << "\n";
  }
  tool_status = 0;
}

void run_song_check() {
  // A text is checked with its lines; a container by its bytes. Both come
  // from the one reading of the file.
  SongText text;
  if (!song_read_file(&song_checked, song_check_path.c_str(), &text)) {
    std::cerr << "mornbrake-tool song check: " << song_file_error << "\n";
    tool_status = tool_input_failure(song_check_path);
    return;
  }
  const std::vector<std::string> warnings = tool_song_warnings(text, song_checked, song_check_path);
  for (const std::string& warning : warnings) std::cout << warning << "\n";
  std::cout.flush();
  std::cerr << "mornbrake-tool song check: " << song_check_path << ": "
            << (warnings.empty() ? std::string("nothing found that loses music")
                                 : std::to_string(warnings.size()) + " warning" + (warnings.size() == 1 ? "" : "s"))
            << "\n";
  tool_status = song_check_strict && !warnings.empty() ? 2 : 0;
}

// Every event as a line "ROW NAME ARGUMENT  what it does".
std::string song_events_text() {
  std::string text;
  for (const SongTextEventHelp& event : song_text_event_list()) {
    text += std::string("  ROW ") + event.name + " " + event.argument + "\n      " + event.what + "\n";
  }
  return text;
}

}  // namespace

void add_song_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("song", "Song containers (.mbsg) for mornbrake-tool audio --song");
  command->require_subcommand(1, 1);
  CLI::App* export_command = command->add_subcommand(
      "export",
      "Writes a song (the built-in one unless --song names one) as a song container (.mbsg: \"MBSG\", "
      "the number of patterns, their offsets and the master track's offset (32-bit little-endian) within "
      "the track data, then the track data; a song with a tempo: \"MBST\", the tempo (a 32-bit float), then "
      "the same from the number of patterns on) or as a Standard MIDI File (.mid: format 1, the voice on "
      "channel 1, the drums on channel 10, the settings as controllers, what no controller or note holds "
      "exactly as a system-exclusive message; a row is a sixteenth note at the song's tempo, 94.5 beats a "
      "minute and 7000 frames at 44100 Hz without one), told by the name's ending");
  export_command->add_option("file", song_export_path, "The file to write (or -o)")->type_name("FILE");
  export_command->add_option("-o,--out", song_export_out, "The file to write: FILE.mbsg or FILE.mid")
      ->type_name("FILE");
  export_command->add_option("--song", song_export_song, "The song to write: a container or a song text")
      ->type_name("FILE");
  export_command->add_flag("-q,--quiet", song_export_quiet, "Print no summary");
  export_command->callback([export_command] { run_song_export(*export_command); });

  CLI::App* dump_command = command->add_subcommand(
      "dump",
      "Prints a song as text on standard output, or into the file --out names: the track data in stored order, one event per line "
      "(row, event, arguments), with a label line where each pattern and the master track begin. "
      "song build reads the text back into the same bytes.");
  dump_command->add_option("file", song_dump_path, "The container to print")->type_name("FILE.mbsg");
  dump_command->add_flag("--builtin", song_dump_builtin, "Print the built-in song instead");
  dump_command->add_option("-o,--out", song_dump_out, "Write the text into this file instead of standard output")
      ->type_name("TEXT");
  dump_command->callback([dump_command] { run_song_dump(*dump_command); });

  CLI::App* build_command = command->add_subcommand(
      "build",
      "Makes a song container from text as song dump prints it. A fault in the text is reported as "
      "FILE:LINE:COLUMN and nothing is written.");
  build_command->add_option("text", song_build_text_path, "The song text to read")
      ->required()
      ->type_name("TEXT");
  build_command->add_option("-o,--out", song_build_out_path,
                            "The container to write, or - for standard output (not a terminal)")
      ->required()
      ->type_name("FILE.mbsg");
  build_command->add_flag("-q,--quiet", song_build_quiet, "Print no summary");
  build_command->add_flag("--strict", song_build_strict,
                          "Take every warning of the song checker as a fault: status 2, nothing written");
  build_command->footer(tool_exit_statuses("a file cannot be read or written") +
                        "\n\nThe song checker's warnings (as song check gives them) go to standard error; the "
                        "container is written all the same unless --strict.\n\nEvents, one per line after "
                        "the row (0..15 in a pattern, the step in the master track):\n" + song_events_text());
  build_command->callback([build_command] { run_song_build(*build_command); });

  CLI::App* check_command = command->add_subcommand(
      "check",
      "Says what a song loses of its music through mistakes the byte code allows, one line each, "
      "FILE:LINE:COLUMN for a text (FILE: track byte N for a container), on standard output: an event "
      "whose row is not after the one before it or is outside 0..15 in a pattern (it and the rest of its "
      "track never play), a master step after a gap or after a step that starts no pattern, a start of a "
      "pattern the song does not have, a pattern nothing starts, a note the oscillator cannot sound, an "
      "envelope stage shorter than one tick, a cutoff or resonance below 0, a voice filter that runs away (named by its cutoff, resonance "
      "and filter-peak, at the line of the last) and a mix that clips (both found by rendering one pass of "
      "the song and 2 s). The count goes to standard error.");
  check_command->add_option("file", song_check_path, "The song to check: a text or a container")
      ->required()
      ->type_name("FILE");
  check_command->add_flag("--strict", song_check_strict, "Exit with status 2 when anything is found");
  check_command->footer(tool_exit_statuses("the song cannot be read") +
                        " A song that is not one is bad usage; a warning is not, unless --strict.");
  check_command->callback([] { run_song_check(); });

  CLI::App* events_command =
      command->add_subcommand("events", "Lists every event of the song text with its argument and what it does");
  events_command->callback([] {
    std::cout << song_events_text();
    tool_status = 0;
  });

  add_song_import_command(*command);
}
