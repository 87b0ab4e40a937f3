// The folder a frames command writes into never holds two runs: before
// writing, frames and scene --frames remove the frames an earlier run of the
// same command left there, by the command's own name pattern only (the
// prefix, four digits, ".png"), and say how many went. Every other entry, the
// other command's frames included, stays as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/small_disk.h"
#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

struct CleanupCase {
  const char* what;
  std::vector<std::string> arguments;  // the folder is "out"
  const char* prefix;                  // of the command's own frames
  const char* other_prefix;            // of the other command's
  std::vector<std::string> written;    // what the run writes
};

void PrintTo(const CleanupCase& c, std::ostream* out) { *out << c.what; }

class FrameFolder : public ToolTest, public ::testing::WithParamInterface<CleanupCase> {
 protected:
  FrameFolder() : ToolTest("mb-folder-") {}
  ToolEnd tool(const std::vector<std::string>& arguments) const {
    return run_tool(scratch, arguments, scratch / "logs");
  }
};

TEST_P(FrameFolder, EarlierFramesOfTheCommandGoAndNothingElse) {
  const CleanupCase& c = GetParam();
  const std::string own = c.prefix;
  const std::string other = c.other_prefix;
  const fs::path out = scratch / "out";
  fs::create_directories(out);
  fs::create_directories(scratch / "elsewhere");
  // An earlier, longer run: frames the new run writes again and frames it
  // does not write at all.
  const std::vector<std::string> earlier{own + "0000.png", own + "0001.png", own + "0600.png", own + "0601.png",
                                         own + "0719.png", own + "1199.png", own + "9999.png"};
  for (const std::string& name : earlier) write_bytes(out / name, "earlier frame " + name);
  write_bytes(scratch / "elsewhere" / "target.png", "what a link points to");
  fs::create_symlink("../elsewhere/target.png", out / (own + "0002.png"));
  // Names that are not the command's frames.
  const std::vector<std::string> kept_files{
      own + "600.png",    own + "00001.png",    own + "0600.png.bak", own + "0600.PNG",
      own + "06a0.png",   "x" + own + "0600.png", other + "0000.png",   other + "0600.png",
      "notes.txt",        "." + own + "0600.png"};
  for (const std::string& name : kept_files) write_bytes(out / name, "keep " + name);
  fs::create_directory(out / (own + "0003.png"));  // a folder of a frame's name is no frame
  write_bytes(out / (own + "0003.png") / "inside.txt", "keep");

  const ToolEnd end = tool(c.arguments);
  ASSERT_FALSE(end.timed_out);
  ASSERT_EQ(end.run.status, 0) << end.run.err;
  EXPECT_EQ(end.run.out, "");
  EXPECT_NE(end.run.err.find("removed 8 earlier frames (" + own + "NNNN.png) from out\n"), std::string::npos)
      << end.run.err;

  std::vector<std::string> expected = kept_files;
  expected.push_back(own + "0003.png");
  expected.insert(expected.end(), c.written.begin(), c.written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(out), expected);
  for (const std::string& name : kept_files) EXPECT_EQ(read_file(out / name), "keep " + name) << name;
  EXPECT_EQ(read_file(out / (own + "0003.png") / "inside.txt"), "keep");
  EXPECT_EQ(read_file(scratch / "elsewhere" / "target.png"), "what a link points to");
  for (const std::string& name : c.written) {
    DecodedPng image;
    EXPECT_TRUE(read_png(out / name, image)) << name;
    EXPECT_FALSE(fs::is_symlink(out / name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothFrameCommands, FrameFolder,
    ::testing::Values(CleanupCase{"title",
                                  {"frames", "--out", "out", "--count", "2"},
                                  "title-",
                                  "scene-",
                                  {"title-0600.png", "title-0601.png"}},
                      CleanupCase{"scene",
                                  {"scene", "--out", "out", "--frames", "3"},
                                  "scene-",
                                  "title-",
                                  {"scene-0000.png", "scene-0001.png", "scene-0002.png"}}),
    [](const ::testing::TestParamInfo<CleanupCase>& info) { return std::string(info.param.what); });

class FrameFolderRuns : public ToolTest {
 protected:
  FrameFolderRuns() : ToolTest("mb-runs-") {}
  ToolEnd tool(const std::vector<std::string>& arguments) const {
    return run_tool(scratch, arguments, scratch / "logs");
  }
};

// A shorter run after a longer one leaves only its own frames; a first run
// into a new or empty folder says nothing of removing.
TEST_F(FrameFolderRuns, AShorterRunLeavesOnlyItsOwnFrames) {
  const ToolEnd first = tool({"frames", "--out", "out", "--count", "4"});
  ASSERT_EQ(first.run.status, 0) << first.run.err;
  EXPECT_EQ(first.run.err.find("removed"), std::string::npos) << first.run.err;
  const ToolEnd second = tool({"frames", "--out", "out", "--count", "2"});
  ASSERT_EQ(second.run.status, 0) << second.run.err;
  EXPECT_EQ(second.run.err,
            "mornbrake-tool frames: removed 4 earlier frames (title-NNNN.png) from out\n"
            "mornbrake-tool frames: wrote 2 frames (title-0600.png to title-0601.png) into out\n");
  EXPECT_EQ(names_in(scratch / "out"), (std::vector<std::string>{"title-0600.png", "title-0601.png"}));
  const ToolEnd single = tool({"scene", "--out", "out", "--frames", "1"});
  ASSERT_EQ(single.run.status, 0) << single.run.err;
  EXPECT_EQ(single.run.err.find("removed"), std::string::npos) << single.run.err;
  EXPECT_EQ(names_in(scratch / "out"),
            (std::vector<std::string>{"scene-0000.png", "title-0600.png", "title-0601.png"}));
}

// A frame that cannot be written (a folder holds its name) ends the run
// there: the frames before it stay, and the later ones, which the other
// encoders may have finished meanwhile, are gone again.
TEST_F(FrameFolderRuns, TheRunEndsAtTheFirstFrameThatFails) {
  struct Case {
    std::vector<std::string> arguments;
    const char* blocked;
    std::vector<std::string> before;
  } cases[] = {
      {{"frames", "--out", "out", "--count", "40"}, "title-0602.png", {"title-0600.png", "title-0601.png"}},
      {{"scene", "--out", "out", "--frames", "40"}, "scene-0003.png",
       {"scene-0000.png", "scene-0001.png", "scene-0002.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    fs::remove_all(scratch / "out");
    fs::create_directories(scratch / "out" / c.blocked);
    const ToolEnd end = tool(c.arguments);
    ASSERT_FALSE(end.timed_out);
    EXPECT_EQ(end.run.status, 1);
    EXPECT_NE(end.run.err.find("cannot write into the folder out: out/" + std::string(c.blocked) + ": Is a directory"),
              std::string::npos)
        << end.run.err;
    EXPECT_EQ(end.run.err.find("wrote"), std::string::npos) << end.run.err;
    std::vector<std::string> left = c.before;
    left.push_back(c.blocked);
    EXPECT_EQ(names_in(scratch / "out"), left);
  }
}

// A frame that cannot be removed (here on a disk that has become read-only)
// ends the run before any new frame is written, naming it and the reason.
TEST_F(FrameFolderRuns, AFrameThatCannotBeRemovedEndsTheRun) {
  const fs::path disk = scratch / "disk";
  std::string why;
  if (!mount_small_disk(disk, 1u << 20, why)) GTEST_SKIP() << why;
  struct Unmount {
    fs::path disk;
    ~Unmount() { unmount_small_disk(disk); }
  } unmount{disk};  // before the scratch folder is removed, however the test ends
  fs::create_directories(disk / "out");
  write_bytes(disk / "out" / "title-0650.png", "earlier");
  ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  const ToolEnd end = tool({"frames", "--out", "disk/out", "--count", "2"});
  EXPECT_EQ(end.run.status, 1);
  EXPECT_NE(end.run.err.find("cannot clear the earlier frames from the folder disk/out: disk/out/title-0650.png: "
                             "cannot remove it: Read-only file system"),
            std::string::npos)
      << end.run.err;
  EXPECT_EQ(end.run.err.find("wrote"), std::string::npos) << end.run.err;
  EXPECT_EQ(names_in(disk / "out"), (std::vector<std::string>{"title-0650.png"}));
}

}  // namespace
