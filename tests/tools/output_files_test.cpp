// What every command of mornbrake-tool leaves behind when it cannot finish: on
// a full disk (a real tmpfs, filled) an existing file of the target's name
// keeps its bytes and no partial or temporary file is left; a frames run keeps
// the frames before the first that failed and nothing of the others; a run stopped
// by a signal removes its temporary files. And what a finished file is: a new
// one gets the umask's mode, a replaced one keeps its mode, and a symbolic
// link stays a link to the file that was written.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/small_disk.h"
#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Bytes no command writes, standing for a file from an earlier run.
std::string earlier_bytes(const std::string& name, size_t size = 5000) {
  std::string bytes;
  while (bytes.size() < size) bytes += "earlier " + name + " ";
  return bytes.substr(0, size);
}

sf_count_t sound_frames(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return -1;
  sf_close(file);
  return info.frames;
}

class FullDisk : public ToolTest {
 protected:
  FullDisk() : ToolTest("mb-full-") {}

  void SetUp() override {
    ToolTest::SetUp();
    disk = scratch / "disk";
    std::string why;
    if (!mount_small_disk(disk, 4u << 20, why)) GTEST_SKIP() << why;
    mounted = true;
  }

  void TearDown() override {
    if (mounted) unmount_small_disk(disk);
    ToolTest::TearDown();
  }

  ToolEnd tool(const fs::path& cwd, const std::vector<std::string>& arguments) const {
    return run_tool(cwd, arguments, scratch / "logs");
  }

  fs::path disk;
  bool mounted = false;
};

struct FullDiskCase {
  const char* what;
  bool from_disk;  // run in the disk's folder (the capture goes into the working directory)
  std::vector<std::string> arguments;
  const char* target;  // the file on the disk that exists before the run
  size_t free_pages;
  const char* message;
  const char* sound_beside;  // a sound file that is still written completely, outside the disk
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.what; }

class FullDiskOutput : public FullDisk, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskOutput, AnExistingFileKeepsItsBytesAndNothingPartialIsLeft) {
  const FullDiskCase& c = GetParam();
  const std::string earlier = earlier_bytes(c.target);
  write_bytes(disk / c.target, earlier);
  std::string why;
  ASSERT_TRUE(fill_disk(disk, c.free_pages, why)) << why;

  const ToolEnd end = tool(c.from_disk ? disk : scratch, c.arguments);
  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.run.status, 1) << end.run.err;
  EXPECT_NE(end.run.err.find(c.message), std::string::npos) << end.run.err;
  EXPECT_NE(end.run.err.find("No space left on device"), std::string::npos) << end.run.err;

  EXPECT_TRUE(read_file(disk / c.target) == earlier) << "the earlier " << c.target << " was changed";
  EXPECT_EQ(names_in(disk), (std::vector<std::string>{"fill", c.target}));
  std::vector<std::string> beside{"disk", "logs"};
  if (c.sound_beside != nullptr) beside.push_back(c.sound_beside);
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(names_in(scratch), beside);  // no capture or temporary file left outside the disk either
  if (c.sound_beside != nullptr) {
    EXPECT_EQ(sound_frames(scratch / c.sound_beside), 40 * 1400);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, FullDiskOutput,
    ::testing::Values(
        FullDiskCase{"scene picture", false, {"scene", "--out", "disk/good.png", "--step", "30"}, "good.png", 1,
                     "cannot write disk/good.png: ", nullptr},
        FullDiskCase{"WAV", false, {"audio", "--out", "disk/good.wav", "--blocks", "40"}, "good.wav", 2,
                     "cannot write disk/good.wav: ", nullptr},
        FullDiskCase{"WAV with no room at all", false, {"audio", "--out", "disk/good.wav", "--blocks", "40"},
                     "good.wav", 0, "cannot write disk/good.wav: ", nullptr},
        FullDiskCase{"FLAC", false, {"audio", "--out", "disk/good.flac", "--blocks", "200"}, "good.flac", 2,
                     "cannot write disk/good.flac: ", nullptr},
        FullDiskCase{"capture", true, {"audio", "--out", "../sound.wav", "--blocks", "40", "--capture", "vrok.pcm"},
                     "vrok.pcm", 2,
                     "cannot write vrok.pcm: ", "sound.wav"},
        FullDiskCase{"song container", false, {"song", "export", "disk/good.mbsg"}, "good.mbsg", 0,
                     "disk/good.mbsg: cannot write it: ", nullptr}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The frames commands write a run of frames into a folder, several at once.
// When the disk fills up, the run ends at the first frame that failed and
// leaves exactly the frames before it, each complete, and nothing of the
// others, not even a later frame that was finished meanwhile. The earlier
// run's frames of these names went at the start; other files stay.
struct FolderCase {
  const char* what;
  std::vector<std::string> before_folder;  // the arguments before the folder
  std::vector<std::string> after_folder;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.what; }

class FullDiskFolder : public FullDisk, public ::testing::WithParamInterface<FolderCase> {
 protected:
  std::vector<std::string> arguments(const fs::path& folder) const {
    std::vector<std::string> words = GetParam().before_folder;
    words.push_back(folder.string());
    words.insert(words.end(), GetParam().after_folder.begin(), GetParam().after_folder.end());
    return words;
  }
};

TEST_P(FullDiskFolder, TheFramesBeforeTheFirstFailureStayAndNoneIsHalfWritten) {
  const fs::path reference = scratch / "reference";
  const ToolEnd made = tool(scratch, arguments(reference));
  ASSERT_EQ(made.run.status, 0) << made.run.err;
  const std::vector<std::string> names = names_in(reference);
  ASSERT_EQ(names.size(), 5u);

  const fs::path folder = disk / "frames";
  fs::create_directory(folder);
  // Each earlier file takes one page, freed when the run clears them away.
  for (const std::string& name : names) write_bytes(folder / name, earlier_bytes(name, 100));
  write_bytes(folder / "notes.txt", "not a frame");
  const size_t page = disk_page_bytes();
  auto pages = [&](const std::string& name) { return (fs::file_size(reference / name) + page - 1) / page; };
  const size_t room = pages(names[0]) + pages(names[1]) + pages(names[2]) - 3;
  std::string why;
  ASSERT_TRUE(fill_disk(disk, room, why)) << why;

  const ToolEnd end = tool(scratch, arguments(folder));
  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.run.status, 1) << end.run.err;
  EXPECT_NE(end.run.err.find("removed 5 earlier frames"), std::string::npos) << end.run.err;
  size_t failed = names.size();
  for (size_t k = 0; k < names.size() && failed == names.size(); ++k) {
    if (end.run.err.find(names[k] + ": No space left on device") != std::string::npos) failed = k;
  }
  ASSERT_LT(failed, names.size()) << end.run.err;

  std::vector<std::string> left(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(failed));
  left.push_back("notes.txt");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names_in(folder), left);
  for (size_t k = 0; k < failed; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_TRUE(read_file(folder / names[k]) == read_file(reference / names[k])) << "not the new frame";
  }
  EXPECT_EQ(read_file(folder / "notes.txt"), "not a frame");
}

INSTANTIATE_TEST_SUITE_P(BothFrameCommands, FullDiskFolder,
                         ::testing::Values(FolderCase{"title", {"frames", "--out"}, {"--count", "5"}},
                                           FolderCase{"scene", {"scene", "--out"}, {"--frames", "5"}}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.what); });

class Interrupted : public ToolTest, public ::testing::WithParamInterface<int> {
 protected:
  Interrupted() : ToolTest("mb-signal-") {}
};

// Stopped while it writes both the sound and the capture, the tool removes
// both temporary files and ends by the signal it was sent.
TEST_P(Interrupted, TemporaryFilesGoAndEarlierFilesStay) {
  const int signal_number = GetParam();
  const fs::path work = scratch / "work";
  fs::create_directory(work);
  write_bytes(work / "good.wav", earlier_bytes("good.wav"));
  write_bytes(work / "vrok.pcm", earlier_bytes("vrok.pcm"));
  // Blocks of one frame each: slow enough to be caught at work.
  const ToolProcess process =
      start_tool(work, {"audio", "--out", "good.wav", "--block-bytes", "4", "--blocks", "500000000", "--capture", "vrok.pcm"},
                 scratch / "logs");
  ASSERT_GT(process.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (hidden_names_in(work).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(hidden_names_in(work).size(), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(process.pid, signal_number);
  const ToolEnd end = finish_tool(process, std::chrono::seconds(20));

  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.signal_number, signal_number) << end.run.err;
  EXPECT_EQ(names_in(work), (std::vector<std::string>{"good.wav", "vrok.pcm"}));
  EXPECT_EQ(read_file(work / "good.wav"), earlier_bytes("good.wav"));
  EXPECT_EQ(read_file(work / "vrok.pcm"), earlier_bytes("vrok.pcm"));
}

INSTANTIATE_TEST_SUITE_P(StopSignals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(strsignal(info.param)); });

// Stopped while several frames are being encoded at once, a frames run
// leaves no temporary file, and every frame under its name is complete.
TEST_P(Interrupted, FramesBeingEncodedLeaveNothingHalfWritten) {
  const int signal_number = GetParam();
  const fs::path out = scratch / "out";
  const ToolProcess process = start_tool(scratch, {"scene", "--out", "out", "--frames", "1200"}, scratch / "logs");
  ASSERT_GT(process.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto frames_in_out = [&] {  // finished frames: the names without a leading '.'
    std::error_code error;
    size_t frames = 0;
    for (fs::directory_iterator entry(out, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
      if (entry->path().filename().string()[0] != '.') ++frames;
    }
    return frames;
  };
  while (frames_in_out() < 20 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(process.pid, signal_number);
  const ToolEnd end = finish_tool(process, std::chrono::seconds(20));

  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.signal_number, signal_number) << end.run.err;
  EXPECT_EQ(hidden_names_in(out), std::vector<std::string>{});
  const std::vector<std::string> names = names_in(out);
  EXPECT_GE(names.size(), 20u);
  EXPECT_LT(names.size(), 1200u);
  // Only the frames before the first that was not finished: no gap.
  for (size_t k = 0; k < names.size(); ++k) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "scene-%04zu.png", k);
    EXPECT_EQ(names[k], expected);
  }
  for (const std::string& name : names) {
    DecodedPng image;
    ASSERT_TRUE(read_png(out / name, image)) << name;
    EXPECT_EQ(image.pixels.size(), 640u * 480u) << name;
  }
}

// Two frame runs into one folder at once: the second waits for the first and
// then replaces its frames, so the folder ends up holding one run whole,
// never frames of both. The runs draw the sphere at different places (x
// offsets 0 and 100), which tells their frames apart.
class FrameRuns : public ToolTest {
 protected:
  FrameRuns() : ToolTest("mb-runs-") {}
};

// The mean column of a frame's lit pixels.
double lit_column(const DecodedPng& image) {
  double sum = 0;
  double count = 0;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] == 0) continue;
    sum += static_cast<double>(i % image.width);
    count += 1;
  }
  return count > 0 ? sum / count : -1;
}

TEST_F(FrameRuns, TwoRunsIntoOneFolderDoNotMix) {
  bool waited = false;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string out = "spin" + std::to_string(round);
    const ToolProcess left = start_tool(scratch, {"scene", "--out", out, "--frames", "300", "--x-offset", "0"},
                                        scratch / "left");
    const ToolProcess right = start_tool(scratch, {"scene", "--out", out, "--frames", "300", "--x-offset", "100"},
                                         scratch / "right");
    const ToolEnd left_end = finish_tool(left, std::chrono::seconds(60));
    const ToolEnd right_end = finish_tool(right, std::chrono::seconds(60));
    ASSERT_EQ(left_end.run.status, 0) << left_end.run.err;
    ASSERT_EQ(right_end.run.status, 0) << right_end.run.err;
    waited = waited || (left_end.run.err + right_end.run.err).find("another run is writing frames into " + out +
                                                                   "; waiting for it to end\n") != std::string::npos;
    const std::vector<std::string> names = names_in(scratch / out);
    ASSERT_EQ(names.size(), 300u);
    std::vector<int> runs;  // 0 for the left run's frames, 1 for the right's
    for (const std::string& name : names) {
      DecodedPng image;
      ASSERT_TRUE(read_png(scratch / out / name, image)) << name;
      runs.push_back(lit_column(image) < 210 ? 0 : 1);
    }
    EXPECT_EQ(std::count(runs.begin(), runs.end(), runs.front()), 300) << "frames of both runs";
  }
  EXPECT_TRUE(waited) << "the runs never met";
}

// Past the file size limit (ulimit -f) a write fails with "File too large":
// the run ends with status 1 and the reason, its temporary files removed and
// an earlier file as it was, instead of being killed by SIGXFSZ.
struct SizeLimitCase {
  const char* what;
  const char* arguments;  // in the folder, after the tool
  const char* target;
};

void PrintTo(const SizeLimitCase& c, std::ostream* out) { *out << c.what; }

class SizeLimit : public ToolTest, public ::testing::WithParamInterface<SizeLimitCase> {
 protected:
  SizeLimit() : ToolTest("mb-limit-") {}
};

TEST_P(SizeLimit, WriteFailsAndTheTemporaryGoes) {
  const SizeLimitCase& c = GetParam();
  const fs::path work = scratch / "work";
  fs::create_directory(work);
  // A long text, for a container larger than the limit.
  write_bytes(work / "song.txt", "master:\n" + [] {
    std::string bytes = "  bytes";
    for (int i = 0; i < 3000; ++i) bytes += " 0xff";
    return bytes + "\n";
  }());
  write_bytes(work / c.target, earlier_bytes(c.target));
  // 4 blocks of 512 bytes: less than any of these files.
  const ToolRun run = run_command_line("cd " + quoted(work) + " && sh -c " +
                                       quoted("ulimit -f 4; exec " + quoted(MB_TOOL_PATH) + " " + c.arguments));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(hidden_names_in(work), std::vector<std::string>{});
  EXPECT_TRUE(read_file(work / c.target) == earlier_bytes(c.target));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SizeLimit,
    ::testing::Values(SizeLimitCase{"audio", "audio -q -o a.wav --blocks 100", "a.wav"},
                      SizeLimitCase{"audio_capture", "audio -q -o a.wav --blocks 2 --capture c.pcm --block-bytes 28000",
                                    "c.pcm"},
                      SizeLimitCase{"capture", "capture --out a.mkv --seconds 2", "a.mkv"},
                      SizeLimitCase{"scene", "scene --out a.png", "a.png"},
                      SizeLimitCase{"song_build", "song build song.txt -o a.mbsg", "a.mbsg"}),
    [](const ::testing::TestParamInfo<SizeLimitCase>& info) { return std::string(info.param.what); });

// A temporary file that a killed run left is removed by the next write of its
// target; one that a running writer holds (its advisory lock) is not.
struct StaleCase {
  const char* what;
  std::vector<std::string> arguments;
  const char* target;
};

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.what; }

class StaleTemporary : public ToolTest, public ::testing::WithParamInterface<StaleCase> {
 protected:
  StaleTemporary() : ToolTest("mb-stale-") {}
};

TEST_P(StaleTemporary, IsRemovedUnlessAWriterHoldsIt) {
  const StaleCase& c = GetParam();
  const std::string stale = std::string(".") + c.target + ".Ab3xYz";
  const std::string held = std::string(".") + c.target + ".held00";
  const std::string other = std::string(".other.wav.Ab3xYz");  // another target's
  for (const std::string& name : {stale, held, other}) write_bytes(scratch / name, "left behind");
  // flock(1) holds the lock as a writer would while it writes.
  const ToolRun holder = run_command_line("cd " + quoted(scratch) + " && (flock -x " + quoted(held) +
                                          " sleep 60 >/dev/null 2>&1 & echo $!)");
  const pid_t holder_pid = std::atoi(holder.out.c_str());
  ASSERT_GT(holder_pid, 0);
  for (int wait = 0; wait < 200 && run_command_line("flock -n " + quoted((scratch / held).string()) + " true").status == 0;
       ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const ToolEnd end = run_tool(scratch, c.arguments, scratch / "logs");
  kill(holder_pid, SIGKILL);
  ASSERT_EQ(end.run.status, 0) << end.run.err;
  EXPECT_TRUE(fs::exists(scratch / c.target));
  EXPECT_FALSE(fs::exists(scratch / stale));
  EXPECT_TRUE(fs::exists(scratch / held));
  EXPECT_TRUE(fs::exists(scratch / other));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StaleTemporary,
    ::testing::Values(StaleCase{"audio", {"audio", "-q", "-o", "a.wav", "--blocks", "2"}, "a.wav"},
                      StaleCase{"audio_capture", {"audio", "-q", "-o", "a.wav", "--blocks", "2", "--capture", "c.pcm"},
                                "c.pcm"},
                      StaleCase{"capture", {"capture", "--out", "a.mkv", "--seconds", "0.06"}, "a.mkv"},
                      StaleCase{"song_export", {"song", "export", "a.mbsg"}, "a.mbsg"},
                      StaleCase{"scene", {"scene", "--out", "a.png"}, "a.png"}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.what); });

// What SIGKILL leaves: the temporary file of a run killed mid-way goes with
// the next run that writes the same target.
TEST_F(StaleTemporary, AKilledRunsFileGoesWithTheNextRun) {
  const ToolProcess process = start_tool(
      scratch, {"audio", "-q", "--out", "a.wav", "--block-bytes", "4", "--blocks", "500000000"}, scratch / "logs");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (hidden_names_in(scratch).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(process.pid, SIGKILL);
  const ToolEnd killed = finish_tool(process, std::chrono::seconds(20));
  ASSERT_EQ(killed.signal_number, SIGKILL);
  ASSERT_EQ(hidden_names_in(scratch).size(), 1u);
  const ToolEnd next = run_tool(scratch, {"audio", "-q", "--out", "a.wav", "--blocks", "2"}, scratch / "logs");
  ASSERT_EQ(next.run.status, 0) << next.run.err;
  EXPECT_EQ(hidden_names_in(scratch), std::vector<std::string>{});
  EXPECT_EQ(sound_frames(scratch / "a.wav"), 2 * 1400);
}

class FinishedFile : public ToolTest {
 protected:
  FinishedFile() : ToolTest("mb-finished-") {}
  ToolEnd tool(const std::vector<std::string>& arguments, mode_t mask = 022) const {
    return run_tool(scratch, arguments, scratch / "logs", mask);
  }
  mode_t mode_of(const fs::path& path) const {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  }
};

TEST_F(FinishedFile, NewFilesGetTheUmasksModeAndReplacedFilesKeepTheirs) {
  ASSERT_EQ(tool({"audio", "--out", "new.wav", "--blocks", "5", "--capture", "vrok.pcm"}, 027).run.status, 0);
  ASSERT_EQ(tool({"scene", "--out", "new.png"}, 027).run.status, 0);
  ASSERT_EQ(tool({"song", "export", "new.mbsg"}, 027).run.status, 0);
  ASSERT_EQ(tool({"frames", "--out", "frames", "--count", "1"}, 027).run.status, 0);
  for (const char* name : {"new.wav", "vrok.pcm", "new.png", "new.mbsg", "frames/title-0600.png"}) {
    EXPECT_EQ(mode_of(scratch / name), 0640u) << name;
  }

  for (const char* name : {"new.wav", "vrok.pcm", "new.png", "new.mbsg"}) fs::permissions(scratch / name, fs::perms(0604));
  ASSERT_EQ(tool({"audio", "--out", "new.wav", "--blocks", "6", "--capture", "vrok.pcm"}).run.status, 0);
  ASSERT_EQ(tool({"scene", "--out", "new.png", "--step", "30"}).run.status, 0);
  ASSERT_EQ(tool({"song", "export", "new.mbsg"}).run.status, 0);
  for (const char* name : {"new.wav", "vrok.pcm", "new.png", "new.mbsg"}) {
    EXPECT_EQ(mode_of(scratch / name), 0604u) << name;
  }
  EXPECT_EQ(sound_frames(scratch / "new.wav"), 6 * 1400);
  EXPECT_EQ(fs::file_size(scratch / "vrok.pcm"), 6u * 5600u);
}

TEST_F(FinishedFile, ASymbolicLinkStaysALinkToTheFileWritten) {
  fs::create_directory(scratch / "real");
  write_bytes(scratch / "real" / "picture.png", earlier_bytes("picture.png"));
  fs::create_symlink("real/picture.png", scratch / "existing.png");
  fs::create_symlink("real/new.png", scratch / "dangling.png");
  for (const char* link : {"existing.png", "dangling.png"}) {
    SCOPED_TRACE(link);
    const ToolEnd end = tool({"scene", "--out", link});
    ASSERT_EQ(end.run.status, 0) << end.run.err;
    EXPECT_TRUE(fs::is_symlink(scratch / link));
  }
  DecodedPng image;
  EXPECT_TRUE(read_png(scratch / "real" / "picture.png", image));
  EXPECT_TRUE(read_png(scratch / "real" / "new.png", image));
  EXPECT_EQ(names_in(scratch / "real"), (std::vector<std::string>{"new.png", "picture.png"}));
}

}  // namespace
