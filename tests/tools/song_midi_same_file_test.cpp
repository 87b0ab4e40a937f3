// mornbrake-tool song import and song export with a MIDI file on one side:
// when the file written is the one read (by a symbolic or a hard link, or
// its very name), the run is refused with status 2 and both stay as they
// were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

class SongMidiSameFile : public ToolTest {
 protected:
  SongMidiSameFile() : ToolTest("mb-midisame-") {}
};

TEST_F(SongMidiSameFile, ImportAndExportRefuseToWriteOverWhatTheyRead) {
  ASSERT_EQ(run_in_scratch("song export -o song.mid").status, 0);
  ASSERT_EQ(run_in_scratch("song export -o song.mbsg").status, 0);
  fs::create_symlink("song.mid", scratch / "link.mbsg");
  fs::create_hard_link(scratch / "song.mid", scratch / "hard.txt");
  fs::create_symlink("song.mbsg", scratch / "link.mid");
  const std::string midi = read_file(scratch / "song.mid");
  const std::string container = read_file(scratch / "song.mbsg");
  const char* runs[] = {"song import song.mid -o link.mbsg", "song import song.mid -o hard.txt",
                        "song import link.mbsg -o link.mbsg", "song export --song song.mbsg -o link.mid",
                        "song export --song link.mid link.mid"};
  for (const char* arguments : runs) {
    const ToolRun run = run_in_scratch(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("name the same file"), std::string::npos) << arguments << ": " << run.err;
    EXPECT_EQ(read_file(scratch / "song.mid"), midi) << arguments;
    EXPECT_EQ(read_file(scratch / "song.mbsg"), container) << arguments;
  }
  // Files of their own are still written.
  EXPECT_EQ(run_in_scratch("song import song.mid -o other.mbsg").status, 0);
  EXPECT_EQ(run_in_scratch("song export --song song.mbsg -o other.mid").status, 0);
}

}  // namespace
