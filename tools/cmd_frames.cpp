// mornbrake-tool frames: draws the title program as the frame loop does with
// no dropped steps (the first frame before any step has passed, which moves
// the clock to 600, then one step before each further frame: 601, 602, ...)
// and writes each frame as the screen shows it. The frames are drawn in order
// on this thread and encoded side by side (frame_run.h). The
// frames of an earlier run in the folder go first (frame_folder.h); each new
// frame appears under its name only once it is complete, and a run that fails
// leaves the frames before the first that failed and nothing of the others.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/frame.h"
#include "effects/assets.h"
#include "frame_folder.h"
#include "frame_run.h"
#include "shell/program.h"
#include "tool.h"

namespace {

constexpr int frames_max = 120;
constexpr const char* frames_prefix = "title-";

struct FramesOptions {
  std::string out;
  int count = frames_max;
  bool quiet = false;
};

FramesOptions frames_options;

std::string frame_name(uint32_t step) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04u.png", frames_prefix, static_cast<unsigned>(step));
  return name;
}

void run_frames(const CLI::App& command) {
  const std::string& folder = frames_options.out;
  if (folder.empty()) {
    tool_usage_error(command, "--out needs the name of a folder");
    return;
  }

  std::string error;
  if (!frame_folder_make(folder, error)) {
    std::cerr << "mornbrake-tool frames: cannot create the folder " << folder << ": " << error << "\n";
    tool_status = 1;
    return;
  }

  if (prepare_assets() == 0) {
    std::cerr << "mornbrake-tool frames: out of memory\n";
    tool_status = 1;
    return;
  }

  const bool written = frame_run_write("frames", folder, frames_prefix, frames_options.count, frames_options.quiet, [](int64_t k) {
    program_frame(&title_program, k == 0 ? 0 : 1);
    return frame_name(step_counter);
  });
  if (!written) {
    tool_status = 1;
    return;
  }
  if (!frames_options.quiet) {
    std::cerr << "mornbrake-tool frames: wrote " << frames_options.count << " frame"
              << (frames_options.count == 1 ? "" : "s") << " (" << frame_name(600) << " to "
              << frame_name(step_counter) << ") into " << folder << "\n";
  }
  tool_status = 0;
}

}  // namespace

void add_frames_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "frames",
      "Draws the title sequence and writes each frame as a 640 x 480 indexed PNG with the "
      "demo's palette: DIR/title-0600.png, title-0601.png, ... Frames of an earlier run in DIR "
      "(title-NNNN.png, nothing else) are removed first.");
  command->add_option("-o,--out", frames_options.out, "Folder to write the frames into (created if missing)")
      ->required()
      ->type_name("DIR");
  command->add_option("--count", frames_options.count, "Number of frames, 1..120")
      ->check(CLI::Range(1, frames_max))
      ->type_name("N")
      ->capture_default_str();
  command->add_flag("-q,--quiet", frames_options.quiet, "Print no summary");
  command->footer(tool_exit_statuses("a folder or frame cannot be made or written"));
  command->callback([command] { run_frames(*command); });
}
