// mornbrake-tool song import: a Standard MIDI File made into a song, written
// as a song text (.txt) or a container (.mbsg), told by the output's name.
//
//   song import FILE.mid -o OUT.txt [--rows-per-beat N] [--channel N]
//
// The reading, the timing and what is kept are midi_import.h's; what could
// not be kept is counted on standard error. A file that is no MIDI file, is
// cut short or holds absurd values is named with its fault on one line,
// exit status 2, and nothing is written.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bytes_out.h"
#include "midi/midi_import.h"
#include "song/song_file.h"
#include "song/song_read.h"
#include "song/song_text.h"
#include "song_out.h"
#include "tool.h"

namespace {

std::string import_path;
std::string import_out;
std::string import_rows_per_beat;
std::string import_channel;
SongFile import_file;  // large: kept out of the stack

bool import_read(const std::string& path, std::string& bytes) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) {
    std::cerr << "mornbrake-tool song import: " << path << ": cannot open it: " << std::strerror(errno) << "\n";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    std::cerr << "mornbrake-tool song import: " << path << ": not a regular file\n";
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > midi_import_max_bytes) {
    std::cerr << "mornbrake-tool song import: " << path << ": longer than any MIDI file this reads\n";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  if (!file || file.bad()) {
    std::cerr << "mornbrake-tool song import: " << path << ": cannot read it\n";
    return false;
  }
  bytes = contents.str();
  return true;
}

void import_report(const MidiImportResult& result, const std::string& out) {
  const MidiImportCounts& c = result.counts;
  std::cerr << "mornbrake-tool song import: " << import_path << ": " << c.voice_notes << " notes on channel "
            << result.channel << ", " << c.drum_notes << " drum notes on channel 10, " << c.other_notes
            << " notes on other channels\n";
  std::cerr << "mornbrake-tool song import: kept " << c.kept_notes << " notes (" << c.moved_notes
            << " moved to the nearest row) and " << c.kept_drums << " drums\n";
  std::cerr << "mornbrake-tool song import: not kept: " << c.chord_notes << " notes in chords, " << c.short_notes
            << " notes shorter than a row, " << c.doubled_drums << " drums on a slot struck in the same row, "
            << c.unmapped_drums << " drum notes with no slot, " << c.late_notes << " after the last step, "
            << c.unmapped_controllers << " controllers with no setting\n";
  if (c.clamped_values > 0) {
    std::cerr << "mornbrake-tool song import: clamped " << c.clamped_values
              << " exact setting values outside their range (not a number, infinite or beyond it) into it\n";
  }
  std::cerr << "mornbrake-tool song import: wrote " << result.steps << " steps of " << result.patterns
            << " patterns to " << out << (result.defaults_added ? " (with the built-in voice and mix first)" : "")
            << "\n";
}

void run_song_import(const CLI::App& command) {
  const bool text = name_ends_in(import_out, ".txt");
  if (!text && !name_ends_in(import_out, ".mbsg")) {
    tool_usage_error(command, "cannot tell the format of " + import_out +
                                  " from its name: the known endings are .txt and .mbsg");
    return;
  }
  MidiImportOptions options;
  int64_t number = 0;
  if (!import_rows_per_beat.empty()) {
    if (!tool_parse_number(import_rows_per_beat, 1, 96, number)) {
      tool_usage_error(command, "--rows-per-beat must be from 1 to 96, not " + import_rows_per_beat);
      return;
    }
    options.rows_per_beat = static_cast<int32_t>(number);
  }
  if (!import_channel.empty()) {
    if (!tool_parse_number(import_channel, 1, 16, number) || number == 10) {
      tool_usage_error(command, "--channel must be from 1 to 16 and not 10 (the drums), not " + import_channel);
      return;
    }
    options.channel = static_cast<int32_t>(number);
  }
  if (tool_refuse_same_files(command, {{"FILE.mid", import_path, false}, {"--out", import_out, true}})) return;
  std::string bytes;
  if (!import_read(import_path, bytes)) {
    tool_status = 2;
    return;
  }
  MidiImportResult result;
  if (!midi_import(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), import_path, options, &result)) {
    std::cerr << "mornbrake-tool song import: " << result.error << "\n";
    tool_status = 2;
    return;
  }
  // The song is checked as a container before anything is written.
  if (!song_text_to_file(result.song, &import_file, import_path.c_str())) {
    std::cerr << "mornbrake-tool song import: " << song_file_error << "\n";
    tool_status = 2;
    return;
  }
  std::string error;
  bool saved;
  if (text) {
    const std::string written = song_text_write(result.song);
    saved = save_bytes(import_out, written.data(), written.size(), error);
  } else {
    saved = save_song(import_out, static_cast<int32_t>(result.song.pattern_offsets.size()),
                      result.song.pattern_offsets.data(), result.song.master_offset, result.song.track_data.data(),
                      static_cast<int32_t>(result.song.track_data.size()), error);
  }
  if (!saved) {
    std::cerr << "mornbrake-tool song import: " << error << "\n";
    tool_status = 1;
    return;
  }
  import_report(result, import_out);
  tool_status = 0;
}

}  // namespace

void add_song_import_command(CLI::App& song_command) {
  CLI::App* command = song_command.add_subcommand(
      "import",
      "Makes a song from a Standard MIDI File: the file's tempo map into frames at 44100 Hz, each event to "
      "the nearest row (7000 frames; --rows-per-beat N puts N rows on each beat instead), one monophonic "
      "voice from one channel (the last started note wins), channel 10 onto the drum slots, 16-row "
      "patterns with repeats stored once and a master track that starts them. What cannot be kept "
      "(chords, notes shorter than a row, a drum struck twice in a row, notes after the 256th step) is "
      "counted on standard error. Writes a song text (.txt) or a container (.mbsg).");
  command->add_option("file", import_path, "The MIDI file to read")->required()->type_name("FILE.mid");
  command->add_option("-o,--out", import_out, "The song to write")->required()->type_name("OUT.txt|OUT.mbsg");
  command->add_option("--rows-per-beat", import_rows_per_beat, "Rows on each beat of the file, 1 to 96")
      ->type_name("N");
  command->add_option("--channel", import_channel,
                      "The voice's channel, 1 to 16 (default: the lowest with notes that is not 10)")
      ->type_name("N");
  command->callback([command] { run_song_import(*command); });
}
