// mornbrake-tool song import: a Standard MIDI File made into a song, written
// as a song text (.txt) or a container (.mbsg), told by the output's name.
//
//   song import FILE.mid -o OUT.txt [--rows-per-beat N] [--channel N] [-q]
//
// The reading, the timing and what is kept are midi_import.h's; what could
// not be kept is counted on standard error. A file that is no MIDI file, is
// cut short or holds absurd values is named with its fault on one line,
// exit status 2, and nothing is written.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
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

// The parser writes the options into these variables, and run_song_import reads them later. The
// two numbers stay text until their range is checked there; an empty string means the option was
// not given.
std::string import_path;
std::string import_out;
std::string import_rows_per_beat;
std::string import_channel;
bool import_quiet = false;
// Filled only to find out whether the song makes a valid container; the output itself is written
// from the imported song.
SongFile import_file;  // large: kept out of the stack

// Reads the whole file into bytes, which is left alone on failure. Each refusal prints its own
// line here, so the caller only sets the exit status. Kind and size are checked before the open,
// so a FIFO cannot block the command and a file found too long is not loaded.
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
  // For an empty file this insertion sets failbit on contents, not on file, so zero bytes pass the
  // test below and it is left to midi_import to judge them.
  contents << file.rdbuf();
  if (!file || file.bad()) {
    std::cerr << "mornbrake-tool song import: " << path << ": cannot read it\n";
    return false;
  }
  bytes = contents.str();
  return true;
}

// "1 note", "2 notes".
std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One decimal is kept, so 12.34 becomes "12.3 ms"; snprintf cuts the result at 31 characters
// rather than overrun the buffer.
std::string milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

// Prints the summary to standard error. asked says that the user gave the rows per beat; without
// it the timing line adds that the grid was fitted. The input's name is taken from import_path,
// while the output's is passed in.
void import_report(const MidiImportResult& result, const std::string& out, bool asked) {
  const MidiImportCounts& c = result.counts;
  const std::string head = "mornbrake-tool song import: ";
  std::cerr << head << import_path << ": " << counted(c.voice_notes, "note", "notes") << " on channel "
            << result.channel << ", " << counted(c.drum_notes, "drum note", "drum notes") << " on channel 10, "
            << counted(c.other_notes, "note", "notes") << " on other channels\n";
  // Two zeros have a meaning here: rows_per_beat 0 is the grid in the file's real time, and tempo
  // 0 is a song that sets no tempo, with rows of 7000 frames. With rows_per_beat 4 the line says
  // "4 rows a beat of the file".
  std::cerr << head << "timing: "
            << (result.rows_per_beat == 0 ? std::string("the file's time")
                                          : counted(result.rows_per_beat, "row", "rows") + " a beat of the file")
            << (asked ? "" : " (the grid that fits the file's notes best)") << ", "
            << (result.song.tempo != 0.0f ? "tempo " + song_text_float(result.song.tempo) + ", rows of " +
                                                std::to_string(song_tempo_row_frames(result.song.tempo)) + " frames"
                                          : std::string("no tempo, rows of 7000 frames"))
            << "; the kept notes and drums are "
            << milliseconds(result.mean_error_ms) << " from the file's times on average and "
            << milliseconds(result.most_error_ms) << " at most\n";
  std::cerr << head << "kept " << counted(c.kept_notes, "note", "notes") << " (" << c.moved_notes
            << " moved to the nearest row) and " << counted(c.kept_drums, "drum", "drums") << "\n";
  std::cerr << head << "not kept: " << counted(c.chord_notes, "note in a chord", "notes in chords") << ", "
            << counted(c.short_notes, "note", "notes") << " shorter than a row, "
            << counted(c.doubled_drums, "drum", "drums") << " on a slot struck in the same row, "
            << counted(c.unmapped_drums, "drum note", "drum notes") << " with no slot, "
            << counted(c.silent_drums, "drum", "drums")
            << " on a slot that holds no sound (written as they are, silent), " << c.late_notes
            << " after the last step, " << counted(c.unmapped_controllers, "controller", "controllers")
            << " with no setting\n";
  if (c.clamped_values > 0) {
    std::cerr << head << "clamped " << counted(c.clamped_values, "exact setting value", "exact setting values")
              << " outside their range (not a number, infinite or beyond it) into it\n";
  }
  std::cerr << head << "wrote " << counted(result.steps, "step", "steps") << " of "
            << counted(result.patterns, "pattern", "patterns") << " to " << out
            << (result.defaults_added ? " (with the built-in voice and mix first, then a release)" : "") << "\n";
}

// Checks the options before touching a file, then reads, imports, validates and saves. A failing
// step prints its reason and returns, so later steps can rely on the earlier ones. tool_status
// becomes 2 when the input cannot be used, 1 when the output cannot be saved and 0 on success.
void run_song_import(const CLI::App& command) {
  // Also picks the writer further down: past the next test, a name that is not .txt is known to
  // end in .mbsg.
  const bool text = name_ends_in(import_out, ".txt");
  if (!text && !name_ends_in(import_out, ".mbsg")) {
    tool_usage_error(command, "cannot tell the format of " + import_out +
                                  " from its name: the known endings are .txt and .mbsg");
    return;
  }
  MidiImportOptions options;
  // Stands for no choice by the user and leaves the grid to midi_import; a number from
  // --rows-per-beat replaces it.
  options.rows_per_beat = midi_import_fitted_grid;
  int64_t number = 0;
  if (!import_rows_per_beat.empty()) {
    if (!tool_parse_number(import_rows_per_beat, 1, 96, number)) {
      tool_usage_error(command, "--rows-per-beat must be from 1 to 96, not " + import_rows_per_beat);
      return;
    }
    options.rows_per_beat = static_cast<int32_t>(number);
  }
  if (!import_channel.empty()) {
    // The parse has to come first, as number only counts once it succeeded. Channel 10 lies within
    // the range but is refused because its notes go to the drum slots; 9 and 11 pass.
    if (!tool_parse_number(import_channel, 1, 16, number) || number == 10) {
      tool_usage_error(command, "--channel must be from 1 to 16 and not 10 (the drums), not " + import_channel);
      return;
    }
    options.channel = static_cast<int32_t>(number);
  }
  // Comes before the read and the save, so that a refused run ends with both files untouched.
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
                      static_cast<int32_t>(result.song.track_data.size()), error, result.song.tempo);
  }
  if (!saved) {
    std::cerr << "mornbrake-tool song import: " << error << "\n";
    tool_status = 1;
    return;
  }
  // Comes after the save because the report says what was written. The quiet flag drops this
  // summary alone; the error lines above are printed regardless.
  if (!import_quiet) import_report(result, import_out, !import_rows_per_beat.empty());
  tool_status = 0;
}

}  // namespace

// Registers the import subcommand under song_command. Parsing fills the file-scope variables
// first, and CLI11 then runs the callback, which does the work.
void add_song_import_command(CLI::App& song_command) {
  CLI::App* command = song_command.add_subcommand(
      "import",
      "Makes a song from a Standard MIDI File: each event to the nearest row of a grid, either the file's "
      "tempo map in real time or 1 to 8 rows on each beat of the file, whichever fits the file's notes best "
      "(--rows-per-beat N asks for N rows a beat), with the song's tempo set from the file's first tempo "
      "so that the rows last what they last in the file (four rows a beat; none where that is 7000 frames "
      "or lies outside 30..300 beats a minute, and rows of 7000 frames then), one monophonic "
      "voice from one channel (the last started note wins), channel 10 onto the drum slots, 16-row "
      "patterns with repeats stored once and a master track that starts them. The grid and how far the "
      "notes are from the file's times (mean and largest, in ms), and what cannot be kept "
      "(chords, notes shorter than a row, a drum struck twice in a row or on a slot with no sound, notes "
      "after the 256th step) are told on standard error. Writes a song text (.txt) or a container (.mbsg).");
  command->add_option("file", import_path, "The MIDI file to read")->required()->type_name("FILE.mid");
  command->add_option("-o,--out", import_out, "The song to write")->required()->type_name("OUT.txt|OUT.mbsg");
  command->add_option("--rows-per-beat", import_rows_per_beat, "Rows on each beat of the file, 1 to 96")
      ->type_name("N");
  command->add_option("--channel", import_channel,
                      "The voice's channel, 1 to 16 (default: the lowest with notes that is not 10)")
      ->type_name("N");
  command->add_flag("-q,--quiet", import_quiet, "Print no summary");
  // The pointer is captured by value: the local variable is gone by the time parsing runs the
  // callback, while the subcommand itself belongs to song_command.
  command->callback([command] { run_song_import(*command); });
}
