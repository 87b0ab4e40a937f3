// mornbrake-tool scene: draws the 3D sphere as the demo's scene operations
// would and writes it as the screen shows it. X is 160 unless given: the
// sphere in the middle of the screen.
//
//   scene --out FILE.png [--step S] [--calls N] [--x-offset X]
//     step_counter = S, N calls of scene_animate, frame_buffer cleared to 0,
//     then scene_render(X).
//   scene --out DIR --frames K [--x-offset X]
//     frame k (k = 0..K-1): step_counter = k, one more scene_animate, the
//     frame cleared and drawn, written as DIR/scene-0000.png, ... The frames
//     are drawn in order here and encoded side by side (frame_run.h); the
//     scene-NNNN.png frames of an earlier run go first (frame_folder.h).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "base/frame.h"
#include "effects/assets.h"
#include "frame_folder.h"
#include "frame_run.h"
#include "png_out.h"
#include "scene/animate.h"
#include "scene/render.h"
#include "tool.h"

namespace {

constexpr uint32_t calls_max = 1000000;
constexpr int32_t frames_max = 1200;
constexpr int32_t centred_x_offset = 160;  // the projection's centre at column 160 + X: 320 is the middle
constexpr const char* scene_prefix = "scene-";

struct SceneOptions {
  std::string out;
  std::string step_text = "0";  // read as typed, so that a bad value is quoted as it was given
  std::string x_offset_text = std::to_string(centred_x_offset);
  uint32_t step = 0;
  uint32_t calls = 1;
  int32_t x_offset = centred_x_offset;
  int32_t frames = 0;
  bool quiet = false;
};

SceneOptions scene_options;

void draw_scene_frame(int32_t x_offset) {
  std::memset(frame_buffer, 0, frame_bytes);
  scene_render(x_offset);
}

bool prepare(const char* what) {
  if (prepare_assets() != 0) return true;
  std::cerr << "mornbrake-tool scene: out of memory while preparing " << what << "\n";
  tool_status = 1;
  return false;
}

void run_single() {
  const SceneOptions& o = scene_options;
  if (!prepare("the sphere")) return;
  step_counter = o.step;
  for (uint32_t i = 0; i < o.calls; ++i) scene_animate();
  draw_scene_frame(o.x_offset);
  std::string error;
  if (!write_screen_png(o.out, frame_buffer, error)) {
    std::cerr << "mornbrake-tool scene: cannot write " << o.out << ": " << error << "\n";
    tool_status = 1;
    return;
  }
  if (!o.quiet) {
    std::cerr << "mornbrake-tool scene: wrote " << o.out << " (step " << o.step << ", " << o.calls << " call"
              << (o.calls == 1 ? "" : "s") << " of the animation, x offset " << o.x_offset << ")\n";
  }
  tool_status = 0;
}

bool png_name(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".png";
}

std::string scene_frame_name(int32_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04d.png", scene_prefix, static_cast<int>(k));
  return name;
}

void run_frames() {
  const SceneOptions& o = scene_options;
  std::string error;
  if (!frame_folder_make(o.out, error)) {
    std::cerr << "mornbrake-tool scene: cannot create the folder " << o.out << ": " << error << "\n";
    tool_status = 1;
    return;
  }
  if (!prepare("the sphere")) return;
  const bool written = frame_run_write("scene", o.out, scene_prefix, o.frames, o.quiet, [&o](int64_t k) {
    step_counter = static_cast<uint32_t>(k);
    scene_animate();
    draw_scene_frame(o.x_offset);
    return scene_frame_name(static_cast<int32_t>(k));
  });
  if (!written) {
    tool_status = 1;
    return;
  }
  if (!o.quiet) {
    std::cerr << "mornbrake-tool scene: wrote " << o.frames << " frame" << (o.frames == 1 ? "" : "s") << " ("
              << scene_frame_name(0) << " to " << scene_frame_name(o.frames - 1) << ") into " << o.out
              << " (x offset " << o.x_offset << ")\n";
  }
  tool_status = 0;
}

// The step and the offset as numbers; a value out of range or no number at
// all is a usage error that quotes it.
bool read_numbers(const CLI::App& command) {
  SceneOptions& o = scene_options;
  int64_t value = 0;
  if (!tool_parse_number(o.step_text, 0, UINT32_MAX, value)) {
    tool_usage_error(command, "--step must be a whole number from 0 to " + std::to_string(UINT32_MAX) +
                                  ", not " + o.step_text);
    return false;
  }
  o.step = static_cast<uint32_t>(value);
  if (!tool_parse_number(o.x_offset_text, INT32_MIN, INT32_MAX, value)) {
    tool_usage_error(command, "--x-offset must be a whole number from " + std::to_string(INT32_MIN) + " to " +
                                  std::to_string(INT32_MAX) + ", not " + o.x_offset_text);
    return false;
  }
  o.x_offset = static_cast<int32_t>(value);
  return true;
}

}  // namespace

void add_scene_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "scene",
      "Draws the spinning, pulsing sphere and writes it as a 640 x 480 indexed PNG with the demo's "
      "palette. One picture: --out FILE.png [--step S] [--calls N] [--x-offset X]. An animation: "
      "--out DIR --frames K [--x-offset X], written as DIR/scene-0000.png, scene-0001.png, ... "
      "(frames of an earlier run in DIR, scene-NNNN.png and nothing else, are removed first). "
      "The sphere is centred unless --x-offset moves it.");
  command->add_option("-o,--out", scene_options.out,
                      "PNG file to write, or with --frames the folder to write into (created if missing)")
      ->required()
      ->type_name("PATH");
  CLI::Option* step = command->add_option("--step", scene_options.step_text,
                                          "Value of the step counter, the animation's time, 0..4294967295")
                          ->type_name("S")
                          ->capture_default_str();
  CLI::Option* calls =
      command->add_option("--calls", scene_options.calls,
                          "Calls of the animation before drawing; each turns the sphere by one increment, 1..1000000")
          ->check(CLI::Range(uint32_t{1}, calls_max))
          ->type_name("N")
          ->capture_default_str();
  command->add_option("--x-offset", scene_options.x_offset_text,
                      "Columns added to every projected corner: the sphere's centre is at column 160 + X, "
                      "so 160 puts it in the middle and 0 at the left quarter; any whole number")
      ->type_name("X")
      ->capture_default_str();
  CLI::Option* frames =
      command->add_option("--frames", scene_options.frames,
                          "Write K frames into the folder: frame k at step k after k + 1 calls, 1..1200")
          ->check(CLI::Range(1, frames_max))
          ->type_name("K");
  frames->excludes(step);
  frames->excludes(calls);
  command->add_flag("-q,--quiet", scene_options.quiet, "Print no summary");
  command->footer(tool_exit_statuses("the picture, a frame or the folder cannot be made or written"));
  command->callback([command] {
    if (scene_options.out.empty()) {
      tool_usage_error(*command, "--out needs the name of a file or folder");
      return;
    }
    if (!read_numbers(*command)) return;
    if (scene_options.frames > 0) {
      run_frames();
    } else if (!png_name(scene_options.out)) {
      // A picture is written as PNG only: any other ending would hide what the file holds.
      tool_usage_error(*command, "cannot write " + scene_options.out +
                                     " as a picture: the known ending is .png (or give --frames K and a folder)");
    } else {
      run_single();
    }
  });
}
