// mornbrake-tool's help for each command: it exits with 0 and names the
// command's usage line, its options and the files it writes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/tool_test_support.h"

namespace {

// Runs the tool once for each row of the table at the end and searches the help on standard output
// for that row's words. Their order and surroundings do not matter, so a help text may be reworded
// as long as these pieces stay.
struct HelpCase {
  const char* name;
  const char* arguments;
  std::vector<std::string> words;  // each must appear in the help text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HelpCase.
void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.arguments; }

class CommandHelp : public ToolTest, public ::testing::WithParamInterface<HelpCase> {
 protected:
  CommandHelp() : ToolTest("mb-help-") {}
};

TEST_P(CommandHelp, NamesTheUsageAndTheOptions) {
  const HelpCase& c = GetParam();
  const ToolRun result = run(c.arguments);
  EXPECT_EQ(result.status, 0) << result.err;
  // EXPECT carries on after a miss, so one run lists every missing word. A phrase split by a line
  // break would not be found.
  for (const std::string& word : c.words) {
    EXPECT_NE(result.out.find(word), std::string::npos) << word << "\n" << result.out;
  }
}

// A command is covered only if it has a row here. The first field becomes part of the test name,
// so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CommandHelp,
    ::testing::Values(
        HelpCase{"Frames", "frames --help",
                 {"Usage: mornbrake-tool frames", "-o,--out", "--count", "title-0600.png", "title-NNNN.png"}},
        HelpCase{"Scene", "scene --help",
                 {"Usage: mornbrake-tool scene", "-o,--out", "--step", "--calls", "--x-offset",
                  "--frames", "scene-0000.png", "scene-NNNN.png", "160 puts it in the middle"}},
        HelpCase{"Audio", "audio --help",
                 {"Usage: mornbrake-tool audio", "-o,--out", "- for standard output", "--song", "--blocks",
                  "--seconds", "rounded up", "--block-bytes", "--capture", "vrok.pcm", "--format", ".wav",
                  ".flac", ".ogg", "-q,--quiet", "sox -t wav - -n stat"}},
        HelpCase{"Song", "song --help", {"Usage: mornbrake-tool song", "export"}},
        HelpCase{"SongExport", "song export --help", {"Usage: mornbrake-tool song export"}}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

}  // namespace
