// mornbrake-tool capture's options and its run, apart: cmd_capture.cpp
// registers the command in every executable of the tool; capture_run.cpp
// runs it, in the executable that links FFmpeg's libraries, and
// run_elsewhere.h hands it there from the others.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

struct CaptureOptions {
  std::string out;
  std::string song;
  double seconds = 0;
  bool once = false;
  int scale = 1;
  bool quiet = false;
};

extern CaptureOptions capture_options;

constexpr double capture_least_seconds = 0.06;
constexpr double capture_most_seconds = 3600.0;

// Writes the video with capture_options (and mp4_encoding, video_out.h),
// which the parse of `command` filled. Leaves the exit status in tool_status.
void run_capture(const CLI::App& command);
