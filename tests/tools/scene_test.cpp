// mornbrake-tool scene, run as a user would: the pictures it writes, compared
// with the same scene drawn here, and its answers to bad arguments and
// unusable paths.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "scene/animate.h"
#include "scene/render.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// The 640 x 480 palette indices of an 8-bit indexed PNG; empty when the file
// is not one.
std::vector<uint8_t> read_indexed_png(const fs::path& path) {
  DecodedPng image;
  // The file is read first, and the && chain looks at the fields only if that worked. The size
  // check promises callers 307200 pixels whenever the result is not empty.
  const bool fits = read_png(path, image) && image.width == 640 && image.height == 480 &&
                    image.bit_depth == 8 && image.colour_type == PNG_COLOR_TYPE_PALETTE &&
                    image.pixels.size() == 640u * 480u;
  return fits ? image.pixels : std::vector<uint8_t>();
}

// The tests draw the expected picture into the global frame_buffer in this process and compare it
// with the file the tool wrote.
class SceneCommand : public ToolTest {
 protected:
  SceneCommand() : ToolTest("mb-scene-") {}

  // The screen the tool should have written for the frame drawn here.
  static void expect_screen(const fs::path& path) {
    // frame_buffer must already hold the expected frame. Rows 0 to 59 and 420 to 479 of the screen
    // must be index 0, and the frame starts at row 60, byte 38400.
    const std::vector<uint8_t> pixels = read_indexed_png(path);
    // Has to be fatal: with an empty vector the offsets below would run past its end. It leaves
    // only this function, so the calling test goes on.
    ASSERT_EQ(pixels.size(), 640u * 480u) << path;
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.begin() + 60 * 640, [](uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::all_of(pixels.begin() + 420 * 640, pixels.end(), [](uint8_t p) { return p == 0; }));
    EXPECT_EQ(std::memcmp(pixels.data() + 60 * 640, frame_buffer, frame_bytes), 0) << path;
  }

  // Guards against a blank reference, since two empty pictures would also compare equal.
  static int lit_pixels() {
    return static_cast<int>(std::count_if(frame_buffer, frame_buffer + frame_bytes, [](uint8_t p) { return p != 0; }));
  }
};

struct SceneCase {
  // The options as typed; the other fields repeat by hand the values they should lead to, defaults
  // included, so both must be changed together.
  const char* arguments;
  uint32_t step, calls;
  int32_t x_offset;
};

void PrintTo(const SceneCase& c, std::ostream* out) { *out << "arguments '" << c.arguments << "'"; }

class SceneCommandCase : public SceneCommand, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneCommandCase, WritesOneSceneAsDrawnHere) {
  const SceneCase c = GetParam();
  const fs::path file = scratch / "sphere.png";
  const ToolRun result = run("scene --out " + quoted(file) + " " + c.arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("mornbrake-tool scene: wrote " + file.string()), std::string::npos) << result.err;

  ASSERT_EQ(prepare_assets(), 1);
  step_counter = c.step;
  // step_counter is set once and this loop does not advance it: "--step 30 --calls 3" means three
  // calls that start from step 30.
  for (uint32_t i = 0; i < c.calls; ++i) scene_animate();
  // The buffer is global and may still hold an earlier frame, so it is cleared before drawing.
  std::memset(frame_buffer, 0, frame_bytes);
  scene_render(c.x_offset);
  EXPECT_GT(lit_pixels(), 500);
  expect_screen(file);
}

INSTANTIATE_TEST_SUITE_P(Options, SceneCommandCase,
                         ::testing::Values(SceneCase{"", 0, 1, 160},  // centred unless told otherwise
                                           SceneCase{"--x-offset 0", 0, 1, 0},
                                           SceneCase{"--step 30 --calls 3 --x-offset 320", 30, 3, 320},
                                           SceneCase{"--step 90 --x-offset -150", 90, 1, -150}));

TEST_F(SceneCommand, WritesAnAnimationIntoAFolder) {
  // Neither new nor spin is created here, so the tool has to make both levels itself.
  const fs::path folder = scratch / "new" / "spin";
  const ToolRun result = run("scene --out " + quoted(folder) + " --frames 3 --x-offset 100");
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator gives its entries in no set order. The numbers are padded to four digits,
  // so sorting by name is also sorting by frame.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"scene-0000.png", "scene-0001.png", "scene-0002.png"}));

  ASSERT_EQ(prepare_assets(), 1);
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    step_counter = k;
    // One call per frame with nothing reset in between, so frame 2 is drawn after calls at steps
    // 0, 1 and 2, not after a single call at step 2.
    scene_animate();
    std::memset(frame_buffer, 0, frame_bytes);
    scene_render(100);
    char name[32];
    std::snprintf(name, sizeof name, "scene-%04u.png", k);
    expect_screen(folder / name);
  }
}

TEST_F(SceneCommand, BadArgumentsWriteNothing) {
  const std::string file = quoted(scratch / "s.png");
  const std::string folder = quoted(scratch / "dir");
  // Several values sit just past a limit: 4294967296 is one more than 32 unsigned bits hold,
  // 2147483648 one more than a signed 32-bit number. The last two show that --frames cannot be
  // combined with --step or --calls.
  const std::string cases[] = {
      "scene",
      "scene --step 3",
      "scene --out ''",
      "scene --out " + file + " --calls 0",
      "scene --out " + file + " --calls 1000001",
      "scene --out " + file + " --calls x",
      "scene --out " + file + " --step -1",
      "scene --out " + file + " --step 4294967296",
      "scene --out " + file + " --step 2.5",
      "scene --out " + file + " --x-offset 2147483648",
      "scene --out " + file + " --x-offset",
      "scene --out " + folder + " --frames 0",
      "scene --out " + folder + " --frames 1201",
      "scene --out " + folder + " --frames 3 --step 2",
      "scene --out " + folder + " --frames 3 --calls 2",
  };
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(is_usage_line(result.err, "scene"));
    // The scratch folder must still be empty after each refusal, so neither the picture nor the
    // animation folder was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 0);
  }
}

// Unless --x-offset moves it, the sphere sits in the middle of the screen:
// its lit pixels are balanced about column 320.
TEST_F(SceneCommand, TheSphereIsCentredByDefault) {
  const fs::path file = scratch / "centred.png";
  const ToolRun result = run("scene -o " + quoted(file));
  ASSERT_EQ(result.status, 0) << result.err;
  // The closing bracket ends the number, so 1600 would not match. The offset is not a column: 160
  // is what puts the sphere around column 320.
  EXPECT_NE(result.err.find("x offset 160)"), std::string::npos) << result.err;
  const std::vector<uint8_t> pixels = read_indexed_png(file);
  ASSERT_EQ(pixels.size(), 640u * 480u);
  int64_t lit = 0;
  int64_t column_sum = 0;
  for (size_t p = 0; p < pixels.size(); ++p) {
    if (pixels[p] == 0) continue;
    ++lit;
    // Pixels are stored row by row, so the remainder is the column: p = 64320 is row 100, column
    // 320.
    column_sum += static_cast<int64_t>(p % 640);
  }
  // Also keeps the division below from dividing by zero.
  ASSERT_GT(lit, 500);
  const double centre = static_cast<double>(column_sum) / static_cast<double>(lit);
  // The mean column may lie anywhere from 312 to 328.
  EXPECT_NEAR(centre, 320.0, 8.0);
}

TEST_F(SceneCommand, UnknownWordsAreNamedInOneLine) {
  const std::string file = quoted(scratch / "s.png");
  struct Case {
    std::string arguments;
    const char* line;
  } cases[] = {
      {"scene --out " + file + " --bogus", "mornbrake-tool: unknown option '--bogus'; see 'mornbrake-tool scene --help'\n"},
      {"scene --out " + file + " extra", "mornbrake-tool: unexpected argument 'extra'; see 'mornbrake-tool scene --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2);
    // The whole error output is compared, so a second line or a full usage text would fail.
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 0);
  }
}

TEST_F(SceneCommand, PathsThatCannotBeWrittenAreNamed) {
  const fs::path file = scratch / "plain-file";
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the tool runs.
  std::ofstream(file) << "in the way\n";
  fs::create_directory(scratch / "folder.png");
  const std::string cases[] = {
      "scene --out " + quoted(scratch / "missing" / "s.png"),
      "scene --out " + quoted(file / "s.png"),
      "scene --out " + quoted(scratch / "folder.png"),  // a folder, not a file
      "scene --out " + quoted(file) + " --frames 2",
      "scene --out " + quoted(file / "dir") + " --frames 2",
  };
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    const ToolRun result = run(arguments);
    // Status 1 marks a path that could not be written, as against 2 for bad arguments.
    EXPECT_EQ(result.status, 1);
    // Every path in the table begins with the scratch folder, so finding it shows that the message
    // names the path.
    EXPECT_NE(result.err.find(scratch.string()), std::string::npos) << result.err;
    EXPECT_EQ(read_file(file), "in the way\n");
  }
  // A single picture does not create its missing parent folder, whereas --frames does create the
  // folder it writes into.
  EXPECT_FALSE(fs::exists(scratch / "missing"));
}

}  // namespace
