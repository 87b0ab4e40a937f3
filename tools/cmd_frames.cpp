// mornbrake-tool frames: draws the title program as the frame loop does with
// no dropped steps (the first frame before any step has passed, which moves
// the clock to 600, then one step before each further frame: 601, 602, ...)
// and writes each frame as the screen shows it. Each frame appears under its
// name only once it is complete, so a run that fails part-way leaves the
// frames it finished and no part of the one it was writing.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "base/frame.h"
#include "effects/assets.h"
#include "png_out.h"
#include "shell/program.h"
#include "tool.h"

namespace {

constexpr int frames_max = 120;

struct FramesOptions {
  std::string out;
  int count = frames_max;
};

FramesOptions frames_options;

void run_frames(const CLI::App& command) {
  const std::string& folder = frames_options.out;
  if (folder.empty()) {
    tool_usage_error(command, "--out needs the name of a folder");
    return;
  }

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    std::cerr << "mornbrake-tool frames: cannot create the folder " << folder << ": "
              << (error ? error.message() : "a file of that name is in the way") << "\n";
    tool_status = 1;
    return;
  }

  if (prepare_assets() == 0) {
    std::cerr << "mornbrake-tool frames: out of memory\n";
    tool_status = 1;
    return;
  }

  for (int k = 0; k < frames_options.count; ++k) {
    program_frame(&title_program, k == 0 ? 0 : 1);

    char name[32];
    std::snprintf(name, sizeof name, "title-%04u.png", static_cast<unsigned>(step_counter));
    const std::string path = (std::filesystem::path(folder) / name).string();
    std::string write_error;
    if (!write_screen_png(path, frame_buffer, write_error)) {
      std::cerr << "mornbrake-tool frames: cannot write into the folder " << folder << ": " << path << ": "
                << write_error << "\n";
      tool_status = 1;
      return;
    }
  }
  char last[32];
  std::snprintf(last, sizeof last, "title-%04u.png", static_cast<unsigned>(step_counter));
  std::cout << "wrote " << frames_options.count << " frame" << (frames_options.count == 1 ? "" : "s")
            << " (title-0600.png to " << last << ") into " << folder << "\n";
  tool_status = 0;
}

}  // namespace

void add_frames_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "frames",
      "Draws the title sequence and writes each frame as a 640 x 480 indexed PNG with the "
      "demo's palette: DIR/title-0600.png, title-0601.png, ...");
  command->add_option("--out", frames_options.out, "Folder to write the frames into (created if missing)")
      ->required()
      ->type_name("DIR");
  command->add_option("--count", frames_options.count, "Number of frames, 1..120")
      ->check(CLI::Range(1, frames_max))
      ->type_name("N")
      ->capture_default_str();
  command->callback([command] { run_frames(*command); });
}
