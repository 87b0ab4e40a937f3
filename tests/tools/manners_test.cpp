// The manners every command of mornbrake-tool shares: the exit status as each
// help states it (2 for bad usage and for an input that is not what it must
// be, 1 for a file that cannot be read or written), -o and --out on every
// command that writes a file, -q and --quiet on every command that prints a
// summary, the tool's own help wrapped to 80 columns off a terminal, and a
// clear failure where the executable of play or capture is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

class Manners : public ToolTest {
 protected:
  Manners() : ToolTest("mb-manners-") {}

  void SetUp() override {
    ToolTest::SetUp();
    write_bytes(scratch / "broken.mbsg", "MBSG but nothing that follows makes a song");
    write_bytes(scratch / "broken.txt", "this is no song text\n");
    write_bytes(scratch / "a-file", "a file where a folder is wanted\n");
    ASSERT_EQ(run_in_scratch("song dump --builtin -o song.txt").status, 0);
    ASSERT_EQ(run_in_scratch("song export song.mbsg").status, 0);
  }
};

TEST_F(Manners, ExitStatusesAreAsTheHelpsSay) {
  struct Case {
    const char* arguments;
    int status;
  } cases[] = {
      // Bad usage.
      {"frames -o out --count 0", 2},
      {"scene -o s.jpg", 2},
      {"scene -o s.png --step many", 2},
      {"audio -o song.mp3", 2},
      {"audio -o a.wav --blocks 0", 2},
      {"song export", 2},
      {"song export a.mbsg -o b.mbsg", 2},
      {"song dump", 2},
      {"capture -o cut.avi", 2},
      {"play --seconds 0", 2},
      {"song dump song.mbsg -o ./song.mbsg", 2},
      {"audio -o a.wav --trace ./a.wav", 2},
      {"audio -o a.wav --song song.mbsg --trace song.mbsg", 2},
      // An input that was read and is not what it must be.
      {"audio -o a.wav --song broken.mbsg", 2},
      {"song dump broken.mbsg", 2},
      {"song build broken.txt -o b.mbsg", 2},
      {"capture -o cut.mkv --song broken.mbsg", 2},
      {"play --song broken.mbsg", 2},
      // A file that cannot be read.
      {"audio -o a.wav --song missing.mbsg", 1},
      {"audio -o a.wav --song .", 1},
      {"song dump missing.mbsg", 1},
      {"song build missing.txt -o b.mbsg", 1},
      {"capture -o cut.mkv --song missing.mbsg", 1},
      {"play --song missing.mbsg", 1},
      // A file or folder that cannot be written.
      {"frames -o a-file/frames --count 1", 1},
      {"scene -o missing/s.png", 1},
      {"scene -o a-file/spin --frames 1", 1},
      {"audio -o missing/a.wav --blocks 1", 1},
      {"audio -o a.wav --blocks 1 --trace missing/trace.txt", 1},
      {"song export missing/e.mbsg", 1},
      {"song dump --builtin -o missing/song.txt", 1},
      {"song build song.txt -o missing/b.mbsg", 1},
      {"capture -o missing/cut.mkv --seconds 0.06", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = run_in_scratch(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err, "");
  }
}

// Every command that writes a file takes its name as -o and as --out, and
// every command with a summary drops it (and any other notice) with -q or
// --quiet.
TEST_F(Manners, OutAndQuietOnEveryCommand) {
  const char* const commands[] = {
      "frames %s frames-%d --count 1",
      "scene %s sphere-%d.png",
      "scene %s spin-%d --frames 1",
      "audio %s sound-%d.wav --blocks 1",
      "song export %s export-%d.mbsg",
      "song build song.txt %s build-%d.mbsg",
      "capture %s cut-%d.mkv --seconds 0.06",
  };
  const char* const out_names[] = {"-o", "--out"};
  const char* const quiet_names[] = {"-q", "--quiet"};
  for (const char* command : commands) {
    for (int k = 0; k < 2; ++k) {
      char arguments[160];
      std::snprintf(arguments, sizeof arguments, command, out_names[k], k);
      const std::string with_quiet = std::string(arguments) + " " + quiet_names[k];
      SCOPED_TRACE(with_quiet);
      const ToolRun loud = run_in_scratch(arguments);
      EXPECT_EQ(loud.status, 0) << loud.err;
      const ToolRun quiet = run_in_scratch(with_quiet);
      EXPECT_EQ(quiet.status, 0) << quiet.err;
      EXPECT_EQ(quiet.err, "");
      EXPECT_EQ(quiet.out, "");
    }
  }
  for (const char* name : {"frames-0", "frames-1", "sphere-0.png", "sphere-1.png", "spin-0", "spin-1",
                           "sound-0.wav", "sound-1.wav", "export-0.mbsg", "export-1.mbsg", "build-0.mbsg", "build-1.mbsg", "cut-0.mkv", "cut-1.mkv"}) {
    EXPECT_TRUE(std::filesystem::exists(scratch / name)) << name;
  }
  // song dump prints no summary; its text goes into a file as well.
  for (const char* out : out_names) {
    const ToolRun dump = run_in_scratch(std::string("song dump --builtin ") + out + " dump-" + out + ".txt");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out + dump.err, "");
    EXPECT_EQ(read_file(scratch / ("dump-" + std::string(out) + ".txt")), read_file(scratch / "song.txt"));
  }
  EXPECT_EQ(read_file(scratch / "export-1.mbsg"), read_file(scratch / "song.mbsg"));
  // The player has its summary and -q too; a bad song stops it before any window.
  const ToolRun play = run_in_scratch("play -q --song missing.mbsg");
  EXPECT_EQ(play.status, 1);
  EXPECT_NE(run_in_scratch("play --help").out.find("-q,--quiet"), std::string::npos);
}

// The summaries count in the singular for one.
TEST_F(Manners, OneFrameIsAFrame) {
  EXPECT_NE(run_in_scratch("capture -o one.mkv --seconds 0.06").err.find(": wrote one.mkv: 1 frame (0.06 s)"),
            std::string::npos);
  EXPECT_EQ(run_in_scratch("frames -o one --count 1").err.find("mornbrake-tool frames: wrote 1 frame ("), 0u);
}

TEST_F(Manners, TheToolsHelpIsWrappedToEightyColumns) {
  const ToolRun help = run_in_scratch("--help");
  ASSERT_EQ(help.status, 0) << help.err;
  std::istringstream lines(help.out);
  std::string line;
  size_t longest = 0;
  while (std::getline(lines, line)) longest = std::max(longest, line.size());
  EXPECT_LE(longest, 80u) << help.out;
  EXPECT_GE(longest, 70u) << help.out;
  // Nothing lost: the words are those of the help, in the same order.
  const std::string flat = unwrapped(help.out);
  for (const char* words : {"Draws the title sequence and writes each frame as a 640 x 480 indexed PNG",
                            "Ogg Vorbis", "Each command's --help says more."}) {
    EXPECT_NE(flat.find(words), std::string::npos) << words;
  }
}

// play and capture run in executables of their own beside the tool; a tool
// found without them says which one it cannot run and exits with 1, and the
// help of those commands, which the tool itself gives, needs neither.
TEST_F(Manners, TheToolWithoutItsOtherExecutablesSaysWhichItCannotRun) {
  const std::filesystem::path alone = scratch / "alone";
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(MB_TOOL_PATH, alone / "mornbrake-tool");
  const std::string tool = quoted((alone / "mornbrake-tool").string());
  for (const char* command : {"capture -q --seconds 0.06 -o video.mkv", "play --window --seconds 0.06"}) {
    const ToolRun run = run_command_line("cd " + quoted(scratch.string()) + " && " + tool + " " + command);
    const std::string name = std::string(command).substr(0, std::string(command).find(' '));
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_NE(run.err.find("mornbrake-tool " + name + ": cannot run "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("mornbrake-tool-" + name), std::string::npos) << run.err;
    EXPECT_EQ(run_command_line(tool + " " + name + " --help").status, 0) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "video.mkv"));
}

}  // namespace
