// The sub-commands of mornbrake-tool. Each add_*_command registers its
// sub-command with the parser; the sub-command's callback runs the work and
// leaves the process's exit status in tool_status: 0 success, 1 a failure
// while working (a file or folder that cannot be read or written), 2 bad
// usage (arguments, or an input the command cannot use). Summaries and
// messages go to standard error; standard output carries only what a command
// is asked to print (a song's text, a sound sent to "-", trace lines).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

extern int tool_status;

void add_frames_command(CLI::App& app);
void add_scene_command(CLI::App& app);
void add_audio_command(CLI::App& app);
void add_song_command(CLI::App& app);
// `song import`, a sub-command of song (cmd_song_import.cpp).
void add_song_import_command(CLI::App& song_command);
void add_play_command(CLI::App& app);
void add_capture_command(CLI::App& app);

// Reports a bad argument found after parsing: the message and the
// sub-command's help on standard error, exit status 2.
void tool_usage_error(const CLI::App& command, const std::string& message);

// The help's closing lines on the exit status; failures says what status 1
// stands for in this command ("a file cannot be written").
std::string tool_exit_statuses(const std::string& failures);

// Reads a whole number as the options are typed (decimal, 0x... hexadecimal or
// 0... octal, an optional sign) and checks that it lies from low to high.
// False when the text is no such number, so that the caller's message can
// quote the text as the user typed it instead of a number it wrapped to.
bool tool_parse_number(const std::string& text, int64_t low, int64_t high, int64_t& value);
