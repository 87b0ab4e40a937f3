// The sub-commands of mornbrake-tool. Each add_*_command registers its
// sub-command with the parser; the sub-command's callback runs the work and
// leaves the process's exit status in tool_status: 0 success, 1 a failure
// while working (a file or folder that cannot be read or written), 2 bad
// usage (arguments, or an input the command cannot use). Summaries and
// messages go to standard error; standard output carries only what a command
// is asked to print (a song's text, a sound sent to "-", trace lines).
//
// What the commands share is defined in tool.cpp: the usage errors, the
// refusal of a file written over another, the number parsers and the exit
// statuses' help; and, for main.cpp (the command table and the parse), the
// parts every command gets, the report of a failed parse and the wrapped help.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern int tool_status;

void add_frames_command(CLI::App& app);
void add_scene_command(CLI::App& app);
void add_audio_command(CLI::App& app);
void add_song_command(CLI::App& app);
// `song import`, a sub-command of song (cmd_song_import.cpp).
void add_song_import_command(CLI::App& song_command);
void add_play_command(CLI::App& app);
void add_capture_command(CLI::App& app);

// Reports a bad argument found after parsing: one line on standard error,
// "mornbrake-tool COMMAND: MESSAGE; see 'mornbrake-tool COMMAND --help'"
// (COMMAND with its parents, "song build"), exit status 2. The message is
// passed through printable_text (base/printable.h), so a long or binary value cannot flood the
// terminal.
void tool_usage_error(const CLI::App& command, const std::string& message);

// The exit status for an input file that could not be used: 1 when it cannot
// be read at all (missing, unreadable, not a regular file), 2 when it was
// read and is not what it must be (a broken song, a bad text).
int tool_input_failure(const std::string& path);

// The command's name as it is typed after "mornbrake-tool": "audio",
// "song build".
std::string tool_command_path(const CLI::App& command);

// One file a command reads or writes, for tool_refuse_same_files: the option
// or argument that names it ("--out", "TEXT"), the name as given ("-" for
// standard output), and whether the command writes it.
struct ToolFile {
  std::string role;
  std::string name;
  bool written;
};

// Refuses a run in which a file that is written is also another of the files
// (read or written), however it is spelled: the same name, a hard or symbolic
// link, one not made yet (output_same_file), and standard output by what fd 1
// is. Character devices (a terminal, /dev/null) are not files to lose. True,
// after a usage error that names both, when the run is refused: nothing may
// have been written before this is asked.
bool tool_refuse_same_files(const CLI::App& command, const std::vector<ToolFile>& files);

// A validator for options that take a real number: refuses what is no number,
// not a number (nan) or infinite, and what lies outside low..high.
CLI::Validator tool_number_range(double low, double high);

// The help's closing lines on the exit status; failures says what status 1
// stands for in this command ("a file cannot be written").
std::string tool_exit_statuses(const std::string& failures);

// Reads a whole number as the options are typed (decimal, 0x... hexadecimal or
// 0... octal, an optional sign) and checks that it lies from low to high.
// False when the text is no such number, so that the caller's message can
// quote the text as the user typed it instead of a number it wrapped to.
bool tool_parse_number(const std::string& text, int64_t low, int64_t high, int64_t& value);

// For main: --version and the exit statuses' footer on the tool and on each
// of its commands, added once all are registered.
void add_common_parts(CLI::App& command);

// After a failed parse: the first word that no command took, reported as one
// line that names it and the help of the command it was given to. False when
// every word was taken (the fault is another: a missing or bad value).
bool report_unknown_word(CLI::App& app);

// One usage line, "mornbrake-tool COMMAND: MESSAGE; see '... --help'", for a
// command named by its path ("" for the tool itself).
void tool_usage_line(const std::string& command_path, const std::string& message);

// The deepest command that the parsed words named, as tool_command_path gives
// it ("" for the tool itself).
std::string parsed_command_path(CLI::App& app);

// The columns of the terminal on standard output, 80 when it is none.
size_t help_columns();

// The help with every line longer than columns wrapped at spaces. An item
// ("  NAME   description") goes on under its description's first column, any
// other line under its own first column.
std::string wrap_help(const std::string& help, size_t columns);
