// mornbrake-tool play's options and its run, apart: cmd_play.cpp registers
// the command in every executable of the tool; play_run.cpp runs it, in the
// executable that links the window and the sound device (SDL) and the MIDI
// input (RtMidi), and run_elsewhere.h hands it there from the others.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

struct PlayOptions {
  bool window = false;
  int scale = 1;
  bool once = false;
  double seconds = 0;
  std::string song;
  bool watch = false;
  bool quiet = false;
  bool piano = false;
  bool midi_in = false;
  std::string midi_from;  // output ports to connect the MIDI input to
  std::string voice;
  std::string record;
};

extern PlayOptions play_options;

// Plays the cut with play_options, which the parse of `command` filled;
// `scale` is its --scale option (given or not). Leaves the exit status in
// tool_status.
void run_play(const CLI::App& command, const CLI::Option* scale);
