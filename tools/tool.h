// The sub-commands of mornbrake-tool. Each add_*_command registers its
// sub-command with the parser; the sub-command's callback runs the work and
// leaves the process's exit status in tool_status (0 success, 1 a file or
// folder could not be written, 2 bad arguments or input).
#pragma once

#include <CLI/CLI.hpp>

extern int tool_status;

void add_frames_command(CLI::App& app);
void add_scene_command(CLI::App& app);
void add_audio_command(CLI::App& app);
void add_song_command(CLI::App& app);
void add_play_command(CLI::App& app);
void add_capture_command(CLI::App& app);

// Reports a bad argument found after parsing: the message and the
// sub-command's help on standard error, exit status 2.
void tool_usage_error(const CLI::App& command, const std::string& message);
