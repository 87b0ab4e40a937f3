// mornbrake-tool frames, run as a user would: the files it writes, their
// format and pixels, and its answers to bad arguments and unusable folders.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "base/palette.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Each test runs the tool with a command line, then checks the exit status, both output streams
// and what is on disk in the scratch folder. The first test also draws the title in its own
// process and compares the decoded PNGs with that, byte for byte; the drawing works on the globals
// step_counter, frame_buffer and noise_field, so the assets come first and the steps follow in the
// order of the files. The others count the default run or check that a refused one leaves nothing
// behind.
class FramesCommand : public ToolTest {
 protected:
  FramesCommand() : ToolTest("mb-frames-") {}
};

TEST_F(FramesCommand, WritesTheTitleAsTheScreenShowsIt) {
  // Two levels that do not exist yet, so the run has to create the parent folder as well.
  const fs::path folder = scratch / "new" / "frames";
  const ToolRun result = run("frames --out " + quoted(folder) + " --count 3");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // The summary belongs on standard error, with standard output left empty. The last name is 600 +
  // 3 - 1 = 602.
  EXPECT_EQ(result.err, "mornbrake-tool frames: wrote 3 frames (title-0600.png to title-0602.png) into " +
                            folder.string() + "\n");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator gives no particular order, so the names are sorted first. Comparing the
  // whole list also catches a stray extra file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"title-0600.png", "title-0601.png", "title-0602.png"}));

  // The same frames drawn here: the first from step 0, then 601 and 602.
  ASSERT_EQ(prepare_assets(), 1);
  PaletteEntry palette[palette_size];
  display_build_palette(palette);
  for (uint32_t step = 600; step <= 602; ++step) {
    SCOPED_TRACE(step);
    // Only the drawing sees 0; the file name and the trace keep 600.
    step_counter = step == 600 ? 0 : step;
    title_sequence(frame_buffer, noise_field);

    DecodedPng image;
    char name[32];
    std::snprintf(name, sizeof name, "title-%04u.png", step);
    ASSERT_TRUE(read_png(folder / name, image));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
    // Fatal on a mismatch, because the loop below indexes the palette and would read past a
    // shorter one.
    ASSERT_EQ(image.palette.size(), 256u);
    for (int i = 0; i < palette_size; ++i) {
      EXPECT_EQ(image.palette[i].red, palette[i].red) << "colour " << i;
      EXPECT_EQ(image.palette[i].green, palette[i].green) << "colour " << i;
      EXPECT_EQ(image.palette[i].blue, palette[i].blue) << "colour " << i;
    }
    // Also fatal: the checks below read through a bare pointer up to byte 307200.
    ASSERT_EQ(image.pixels.size(), 640u * 480u);
    const uint8_t* pixels = image.pixels.data();
    // Rows 0 to 59 and 420 to 479 must hold colour index 0. ASSERT stops at the first wrong byte
    // instead of reporting up to 38400 of them.
    for (int p = 0; p < 60 * 640; ++p) ASSERT_EQ(pixels[p], 0) << "top band, byte " << p;
    for (int p = 420 * 640; p < 480 * 640; ++p) ASSERT_EQ(pixels[p], 0) << "bottom band, byte " << p;
    // The drawn picture has no bands, so its first byte matches row 60 of the PNG, at offset 60 *
    // 640 = 38400.
    EXPECT_EQ(std::memcmp(pixels + 60 * 640, frame_buffer, frame_bytes), 0);
  }
}

TEST_F(FramesCommand, WritesAHundredAndTwentyFramesByDefault) {
  const ToolRun result = run("frames --out " + quoted(scratch / "all"));
  ASSERT_EQ(result.status, 0) << result.err;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(scratch / "all")) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 120);
  EXPECT_TRUE(fs::exists(scratch / "all" / "title-0600.png"));
  // The last of 120 frames counted from 600 is 600 + 120 - 1 = 719.
  EXPECT_TRUE(fs::exists(scratch / "all" / "title-0719.png"));
}

TEST_F(FramesCommand, BadArgumentsWriteNothing) {
  const std::string folder = quoted(scratch / "frames");
  // 0 and 121 lie just outside the accepted 1 to 120; the bare --count has no value at all.
  const char* const cases[] = {
      "--count 0", "--count 121", "--count abc", "--count 2.5", "--count", "--count -3",
  };
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    const ToolRun result = run("frames --out " + folder + " " + arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(is_usage_line(result.err, "frames"));
    EXPECT_NE(result.err.find("--count"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(scratch / "frames"));
  }
  struct Case { const char* arguments; const char* complaint; } out_cases[] = {
      {"frames", "--out"}, {"frames --count 3", "--out"}, {"frames --out ''", "--out"}};
  for (const Case& c : out_cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    EXPECT_TRUE(is_usage_line(result.err, "frames"));
  }
  // The loop above looks for one folder only; this finds anything left in the scratch folder under
  // another name.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 0);
}

// A word the command does not know is named in one line that points at the
// command's help, and nothing is written.
TEST_F(FramesCommand, UnknownWordsAreNamedInOneLine) {
  const std::string folder = quoted(scratch / "frames");
  struct Case {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"--count 5 --bogus", "mornbrake-tool: unknown option '--bogus'; see 'mornbrake-tool frames --help'\n"},
      {"--bogus=3", "mornbrake-tool: unknown option '--bogus'; see 'mornbrake-tool frames --help'\n"},
      {"-z", "mornbrake-tool: unknown option '-z'; see 'mornbrake-tool frames --help'\n"},
      {"--count 5 extra", "mornbrake-tool: unexpected argument 'extra'; see 'mornbrake-tool frames --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun result = run("frames --out " + folder + " " + c.arguments);
    EXPECT_EQ(result.status, 2);
    // The whole of standard error is compared, so a second line would fail. For --bogus=3 the
    // option is named without its value.
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(scratch / "frames"));
  }
}

TEST_F(FramesCommand, FolderThatCannotBeMadeIsNamed) {
  const fs::path file = scratch / "plain-file";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the tool
  // runs.
  std::ofstream(file) << "in the way\n";
  // First the target itself is a plain file, then its parent is. The arguments are well formed,
  // hence status 1 and not 2.
  const fs::path cases[] = {file, file / "frames"};
  for (const fs::path& folder : cases) {
    SCOPED_TRACE(folder);
    const ToolRun result = run("frames --out " + quoted(folder) + " --count 2");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(folder.string()), std::string::npos) << result.err;
    EXPECT_EQ(read_file(file), "in the way\n");
  }
}

}  // namespace
