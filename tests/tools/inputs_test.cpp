// What mornbrake-tool does with inputs it cannot use: a song that is not a
// regular file (a named pipe, a device, a folder) is refused at once, with the
// reason, without blocking and before anything is written; a file that fails
// to read gives the system's reason; and a number out of range is quoted as it
// was typed, not as the number it would wrap to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

class Inputs : public ToolTest {
 protected:
  Inputs() : ToolTest("mb-inputs-") {}

  void SetUp() override {
    ToolTest::SetUp();
    work = scratch / "work";
    fs::create_directory(work);
    ASSERT_EQ(mkfifo((work / "pipe.mbsg").c_str(), 0644), 0);
    fs::create_directory(work / "folder.mbsg");
    write_bytes(work / "vrok.pcm", "an earlier capture");
  }

  // A refusal must come at once: a tool that blocks is killed after a few
  // seconds and the test fails.
  ToolEnd tool(const std::vector<std::string>& arguments) const {
    return finish_tool(start_tool(work, arguments, scratch / "logs"), std::chrono::seconds(10));
  }

  fs::path work;
};

struct SongCase {
  const char* song;
  const char* message;
};

TEST_F(Inputs, SongThatIsNotARegularFileIsRefusedAtOnce) {
  const SongCase cases[] = {
      {"pipe.mbsg", "pipe.mbsg: cannot read it: it is a named pipe (FIFO), not a regular file"},
      {"folder.mbsg", "folder.mbsg: cannot read it: Is a directory"},
      {"/dev/null", "/dev/null: cannot read it: it is a character device, not a regular file"},
      {"/dev/zero", "/dev/zero: cannot read it: it is a character device, not a regular file"},
      // A regular file whose reading fails: the tool's own memory from address 0.
      {"/proc/self/mem", "/proc/self/mem: cannot read it: Input/output error"},
      {"absent.mbsg", "absent.mbsg: cannot open it: No such file or directory"},
  };
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.song);
    const ToolEnd end = tool({"audio", "--out", "x.wav", "--song", c.song});
    ASSERT_FALSE(end.timed_out) << "the tool blocked on " << c.song;
    EXPECT_EQ(end.run.status, 1) << end.run.err;  // a file that cannot be read
    EXPECT_NE(end.run.err.find(c.message), std::string::npos) << end.run.err;
    EXPECT_EQ(end.run.out, "");
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"folder.mbsg", "pipe.mbsg", "vrok.pcm"}));
    EXPECT_EQ(read_file(work / "vrok.pcm"), "an earlier capture");
  }
}

// song build reads its text as a song is read: only a regular file, and no
// more of it than the longest song text.
TEST_F(Inputs, TextThatIsNotARegularFileOrTooLongIsRefusedAtOnce) {
  {
    std::ofstream sparse(work / "huge.txt", std::ios::binary);
  }
  fs::resize_file(work / "huge.txt", (96u << 20) + 1);  // one byte past the longest song text
  // A file that cannot be read at all is status 1; one that is read and is
  // no song text (longer than any) is status 2.
  const struct {
    const char* song;
    const char* message;
    int status;
  } cases[] = {
      {"pipe.mbsg", "pipe.mbsg: cannot read it: it is a named pipe (FIFO), not a regular file", 1},
      {"folder.mbsg", "folder.mbsg: cannot read it: Is a directory", 1},
      {"/dev/zero", "/dev/zero: cannot read it: it is a character device, not a regular file", 1},
      {"/proc/self/mem", "/proc/self/mem: cannot read it: Input/output error", 1},
      {"absent.txt", "absent.txt: cannot open it: No such file or directory", 1},
      {"huge.txt", "huge.txt: too long: more than 100663296 bytes, longer than the text of any song", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    const ToolEnd end = tool({"song", "build", c.song, "-o", "x.mbsg"});
    ASSERT_FALSE(end.timed_out) << "the tool blocked on " << c.song;
    EXPECT_EQ(end.run.status, c.status) << end.run.err;
    EXPECT_EQ(end.run.err, std::string("mornbrake-tool song build: ") + c.message + "\n");
    EXPECT_FALSE(fs::exists(work / "x.mbsg"));
  }
}

struct NumberCase {
  std::vector<std::string> arguments;
  const char* message;
};

TEST_F(Inputs, NumberOutOfRangeIsQuotedAsTyped) {
  const NumberCase cases[] = {
      {{"audio", "--out", "x.wav", "--blocks", "99999999999999999999"},
       "--blocks must be from 1 to 383479 for blocks of 5600 bytes, not 99999999999999999999"},
      {{"audio", "--out", "x.wav", "--blocks", "-99999999999999999999"}, "not -99999999999999999999"},
      {{"audio", "--out", "x.wav", "--blocks", "9223372036854775808"}, "not 9223372036854775808"},
      {{"audio", "--out", "x.wav", "--block-bytes", "18446744073709551620"},
       "--block-bytes must be a multiple of 4 (whole stereo frames) from 4 to 28000, not 18446744073709551620"},
      {{"audio", "--out", "x.wav", "--block-bytes", "4294972896"}, "not 4294972896"},  // 5600 + 2^32
      {{"scene", "--out", "x.png", "--step", "4294967296"},
       "--step must be a whole number from 0 to 4294967295, not 4294967296"},
      {{"scene", "--out", "x.png", "--step", "-18446744073709551615"}, "not -18446744073709551615"},
      {{"scene", "--out", "x.png", "--step", "-1"}, "not -1"},
      {{"scene", "--out", "x.png", "--x-offset", "2147483648"},
       "--x-offset must be a whole number from -2147483648 to 2147483647, not 2147483648"},
      {{"scene", "--out", "x.png", "--x-offset", "-99999999999999999999"}, "not -99999999999999999999"},
      {{"scene", "--out", "x.png", "--calls", "4294967297"}, "4294967297 not in range 1 to 1000000"},
      {{"scene", "--out", "frames", "--frames", "99999999999999999999"}, "99999999999999999999 not in range 1 to 1200"},
      {{"frames", "--out", "frames", "--count", "4294967297"}, "4294967297 not in range 1 to 120"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolEnd end = tool(c.arguments);
    ASSERT_FALSE(end.timed_out);
    EXPECT_EQ(end.run.status, 2) << end.run.err;
    EXPECT_NE(end.run.err.find(c.message), std::string::npos) << end.run.err;
    EXPECT_TRUE(is_usage_line(end.run.err, c.arguments[0]));
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"folder.mbsg", "pipe.mbsg", "vrok.pcm"}));
  }
}

// The spellings the options always took still give the same numbers.
TEST_F(Inputs, NumbersAreReadAsBefore) {
  const NumberCase cases[] = {
      {{"audio", "--out", "x.wav", "--blocks", "0x10"}, "wrote 16 blocks of 5600 bytes"},
      {{"audio", "--out", "x.wav", "--blocks", "+3", "--block-bytes", "0x10"}, "wrote 3 blocks of 16 bytes"},
      {{"scene", "--out", "x.png", "--step", "4294967295", "--x-offset", "-2147483648"},
       "(step 4294967295, 1 call of the animation, x offset -2147483648)"},
      {{"scene", "--out", "x.png", "--step", "0x1e", "--x-offset", "-0x10"}, "(step 30, 1 call of the animation, x offset -16)"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolEnd end = tool(c.arguments);
    ASSERT_FALSE(end.timed_out);
    EXPECT_EQ(end.run.status, 0) << end.run.err;
    EXPECT_NE((end.run.out + end.run.err).find(c.message), std::string::npos) << end.run.out << end.run.err;
  }
}

}  // namespace
