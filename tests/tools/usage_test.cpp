// What every command of mornbrake-tool says about itself and its run: a word
// it does not know is named in one line that points at the right --help
// (exit status 2, nothing written); --version answers on each command; the
// summary of a finished run goes to standard error, leaving standard output
// to what a command is asked to print; and each command's help states the
// exit statuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

class Usage : public ToolTest {
 protected:
  Usage() : ToolTest("mb-usage-") {}
  ToolRun tool(const std::string& arguments) const { return run_in_scratch(arguments); }
};

TEST_F(Usage, UnknownWordsAreNamedInOneLine) {
  struct Case {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"frobnicate", "mornbrake-tool: unknown command 'frobnicate'; see 'mornbrake-tool --help'"},
      {"--frobnicate", "mornbrake-tool: unknown option '--frobnicate'; see 'mornbrake-tool --help'"},
      {"frames --frobnicate", "mornbrake-tool: unknown option '--frobnicate'; see 'mornbrake-tool frames --help'"},
      {"frames -o out --frobnicate=3",
       "mornbrake-tool: unknown option '--frobnicate'; see 'mornbrake-tool frames --help'"},
      {"scene -x", "mornbrake-tool: unknown option '-x'; see 'mornbrake-tool scene --help'"},
      {"audio -o x.wav --loud", "mornbrake-tool: unknown option '--loud'; see 'mornbrake-tool audio --help'"},
      {"audio -o x.wav now", "mornbrake-tool: unexpected argument 'now'; see 'mornbrake-tool audio --help'"},
      {"play --fullscreen", "mornbrake-tool: unknown option '--fullscreen'; see 'mornbrake-tool play --help'"},
      {"song frobnicate", "mornbrake-tool: unknown command 'frobnicate'; see 'mornbrake-tool song --help'"},
      {"song dump --builtin --raw", "mornbrake-tool: unknown option '--raw'; see 'mornbrake-tool song dump --help'"},
      {"song export a.mbsg b.mbsg",
       "mornbrake-tool: unexpected argument 'b.mbsg'; see 'mornbrake-tool song export --help'"},
      {"song build in.txt -o a.mbsg --fast",
       "mornbrake-tool: unknown option '--fast'; see 'mornbrake-tool song build --help'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = tool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string(c.line) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(names_in(scratch), std::vector<std::string>{});
  }
}

// A bad value is one line that says what was wrong and points at the
// command's --help, never the whole help; nan and the infinities are no
// number on any option that takes one.
TEST_F(Usage, BadValuesAreOneLine) {
  struct Case {
    const char* command;
    const char* arguments;
    const char* says;
  } cases[] = {
      {"play", "play --seconds 0", "--seconds: must be a number from 0.06 to 86400, not '0'"},
      {"play", "play --seconds nan", "not 'nan'"},
      {"play", "play --seconds -inf", "not '-inf'"},
      {"play", "play --seconds 1e999", "not '1e999'"},
      {"play", "play --window --scale 9", "--scale"},
      {"capture", "capture --out x.mkv --seconds nan", "not 'nan'"},
      {"capture", "capture --out x.mkv --seconds infinity", "not 'infinity'"},
      {"capture", "capture --out x.txt", "--out must name a .mp4 file"},
      {"audio", "audio -o x.wav --seconds nan", "--seconds must be a number of seconds"},
      {"audio", "audio -o x.wav --seconds inf", "not inf"},
      {"audio", "audio -o x.wav --block-bytes nan", "not nan"},
      {"audio", "audio -o x.wav --format mp3", "--format must be wav, flac or ogg, not mp3"},
      {"frames", "frames -o f --count nan", "--count"},
      {"scene", "scene -o x.png --x-offset inf", "not inf"},
      {"scene", "scene -o f --frames nan", "--frames"},
      {"song dump", "song dump", "name either a song container or --builtin"},
      {"song build", "song build", "text is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = tool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(is_usage_line(run.err, c.command));
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(names_in(scratch), std::vector<std::string>{});
  }
}

// A value is quoted short, with what a terminal would take as commands (and
// bytes that are no text) escaped.
TEST_F(Usage, QuotedValuesAreShortAndEscaped) {
  const std::string long_value(100000, '7');  // one argument may hold at most 128 KiB
  const ToolRun long_run = tool("audio -o x.wav --blocks " + long_value);
  EXPECT_EQ(long_run.status, 2);
  EXPECT_TRUE(is_usage_line(long_run.err, "audio"));
  EXPECT_LT(long_run.err.size(), 600u);
  EXPECT_NE(long_run.err.find("not 7777777"), std::string::npos) << long_run.err;
  EXPECT_NE(long_run.err.find("...; see"), std::string::npos) << long_run.err;

  const ToolRun control = tool("audio -o x.wav --blocks " + quoted("1\x1b" "[2J\x01\xff\xc3\xa9"));
  EXPECT_EQ(control.status, 2);
  EXPECT_TRUE(is_usage_line(control.err, "audio"));
  EXPECT_NE(control.err.find("not 1\\x1b[2J\\x01\\xff\xc3\xa9;"), std::string::npos) << control.err;

  const ToolRun word = tool(quoted("--\x07" "bell"));
  EXPECT_EQ(word.err, "mornbrake-tool: unknown option '--\\x07bell'; see 'mornbrake-tool --help'\n");
}

TEST_F(Usage, EveryCommandTellsItsVersion) {
  const char* const commands[] = {"",          "frames",     "scene",     "audio",     "play",
                                  "song",      "song export", "song dump", "song build"};
  const ToolRun first = tool("--version");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.out.rfind("mornbrake-tool ", 0), 0u) << first.out;
  ASSERT_GT(first.out.size(), std::string("mornbrake-tool \n").size());
  ASSERT_EQ(first.out.back(), '\n');
  ASSERT_EQ(first.out.find('\n'), first.out.size() - 1);  // one line
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    // Even where a command's required arguments are missing.
    const ToolRun run = tool(std::string(command) + " --version");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, first.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(names_in(scratch), std::vector<std::string>{});
  }
}

// Each run's summary is one line on standard error that names its command;
// standard output holds only what the command prints as its product.
TEST_F(Usage, SummariesGoToStandardError) {
  struct Case {
    const char* arguments;
    const char* summary;
    bool prints;  // the command's product is on standard output
  } cases[] = {
      {"frames -o frames --count 2", "mornbrake-tool frames: wrote 2 frames", false},
      {"scene -o sphere.png --step 30", "mornbrake-tool scene: wrote sphere.png (step 30", false},
      {"scene -o spin --frames 2", "mornbrake-tool scene: wrote 2 frames (scene-0000.png to scene-0001.png)", false},
      {"audio -q -o - --blocks 2", nullptr, true},
      {"song export song.mbsg", "mornbrake-tool song export: wrote the built-in song", false},
      {"song dump --builtin", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = tool(c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.summary != nullptr) {
      EXPECT_EQ(run.err.rfind(c.summary, 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(!run.out.empty(), c.prints) << run.out.substr(0, 200);
  }
  // The audio summary; the synthesizer's trace lines only when asked for,
  // before the summary on standard error with --trace -.
  const ToolRun audio = tool("audio -o song.wav --blocks 2");
  ASSERT_EQ(audio.status, 0) << audio.err;
  EXPECT_EQ(audio.err, "mornbrake-tool audio: wrote 2 blocks of 5600 bytes (0.06 s) to song.wav\n");
  EXPECT_EQ(audio.out, "");
  const ToolRun traced = tool("audio -o song.wav --blocks 2 --trace -");
  ASSERT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.err.rfind("setter cutoff til", 0), 0u) << traced.err;
  EXPECT_NE(traced.err.find("\nmornbrake-tool audio: wrote 2 blocks"), std::string::npos) << traced.err;
  EXPECT_EQ(traced.out, "");
}

// What a command was asked to print, on a full standard output: the run
// fails with the reason (audio's trace lines too, though its sound file is
// written).
TEST_F(Usage, AFullStandardOutputFailsTheRun) {
  write_bytes(scratch / "song.txt", tool("song dump --builtin").out);
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"song dump --builtin", "mornbrake-tool song dump: cannot write to standard output: No space left on device\n"},
      {"song build song.txt -o -", "mornbrake-tool song build: standard output: cannot write it: No space left on device\n"},
      {"audio -q -o - --blocks 30", "mornbrake-tool audio: cannot write standard output: No space left on device\n"},
      {"audio -q -o - --blocks 30 --format flac",
       "mornbrake-tool audio: cannot write standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = run_command_line("cd " + quoted(scratch) + " && sh -c " +
                                         quoted(quoted(MB_TOOL_PATH) + " " + c.arguments + " >/dev/full"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

struct HelpStatusCase {
  const char* name;
  const char* arguments;
};

void PrintTo(const HelpStatusCase& c, std::ostream* out) { *out << c.arguments; }

class HelpStatus : public Usage, public ::testing::WithParamInterface<HelpStatusCase> {};

TEST_P(HelpStatus, StatesTheExitStatuses) {
  ToolRun run = tool(GetParam().arguments);
  run.out = unwrapped(run.out);  // the tool's own help is wrapped
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Exit status: 0 when all went well, 1 when "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", 2 for bad usage"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
  // Only the tool's own help sends the reader on to the commands'.
  EXPECT_EQ(run.out.find("Each command's --help says more") != std::string::npos,
            std::string(GetParam().name) == "Tool")
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, HelpStatus,
                         ::testing::Values(HelpStatusCase{"Tool", "--help"}, HelpStatusCase{"Frames", "frames --help"},
                                           HelpStatusCase{"Scene", "scene --help"},
                                           HelpStatusCase{"Audio", "audio --help"},
                                           HelpStatusCase{"Play", "play --help"}, HelpStatusCase{"Song", "song --help"},
                                           HelpStatusCase{"SongExport", "song export --help"},
                                           HelpStatusCase{"SongDump", "song dump --help"},
                                           HelpStatusCase{"SongBuild", "song build --help"}),
                         [](const ::testing::TestParamInfo<HelpStatusCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
