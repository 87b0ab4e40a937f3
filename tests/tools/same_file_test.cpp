// mornbrake-tool audio reads a song and writes a sound file and, with
// --capture, the raw capture (vrok.pcm in these cases): when any two of them
// are one file, however it is spelled (the same name, "./" or "..", a hard
// link, a symbolic link, one that does not exist yet), the run is refused with
// status 2 before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/tool_process.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Every file under a folder, with its bytes (a link by what it points to).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Links are tested first because is_regular_file follows them: a link to the song would be
    // stored as the song's bytes, and a dangling one would fall through to "(folder)". Storing the
    // target text keeps both kinds apart from real files and needs no target to exist.
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = read_file(entry.path());
    } else {
      files[name] = "(folder)";
    }
  }
  // The keys are paths relative to the folder, so comparing two snapshots with == shows an entry
  // that was added or removed as well as one whose bytes or link target changed.
  return files;
}

// Gives each test a work folder that holds an exported song.mbsg and an empty sub folder. The logs
// of the tool runs go beside work, not into it, so that they never show up in a snapshot of work.
class SameFile : public ToolTest {
 protected:
  SameFile() : ToolTest("mb-same-") {}

  void SetUp() override {
    ToolTest::SetUp();
    work = scratch / "work";
    fs::create_directories(work / "sub");
    // The song comes from the tool itself. If the export fails, the fatal assertion in SetUp makes
    // GoogleTest skip the test body, so no case runs without its song.
    const ToolEnd exported = run_tool(work, {"song", "export", "song.mbsg"}, scratch / "logs");
    ASSERT_EQ(exported.run.status, 0) << exported.run.err;
  }

  // The folder the tool is started in, unless a case asks for work/earlier; the relative names in
  // the arguments are resolved against it.
  fs::path work;
};

struct SameFileCase {
  const char* what;
  bool in_earlier;  // run in the folder that holds an earlier capture
  std::vector<std::string> arguments;  // after "audio"
  // Text that must occur in the error output; it tells which pair of options was found to clash.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SameFileCase. A failing case is then shown by its description.
void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.what; }

class SameFileCaseTest : public SameFile, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFileCaseTest, IsRefusedBeforeAnythingIsWritten) {
  const SameFileCase& c = GetParam();
  // The names the cases use: links to the song, an earlier capture and
  // links to it, and a link to a capture not written yet.
  fs::create_hard_link(work / "song.mbsg", work / "hard.wav");
  fs::create_symlink("song.mbsg", work / "soft.wav");
  // The text of a symbolic link is resolved from the folder the link is in, so this one needs
  // "../" to reach the song where the link above does not.
  fs::create_symlink("../song.mbsg", work / "sub" / "soft.wav");
  fs::create_directory(work / "earlier");
  fs::copy_file(work / "song.mbsg", work / "earlier" / "vrok.pcm");  // an old capture that holds a song
  // The hard link is made after the copy, so it shares a file with earlier/vrok.pcm and not with
  // work/song.mbsg, which merely has the same bytes.
  fs::create_hard_link(work / "earlier" / "vrok.pcm", work / "earlier" / "hard.wav");
  fs::create_symlink("vrok.pcm", work / "to-capture.wav");  // dangling until a capture is written
  // Taken once all the links are in place, so that any difference found later comes from the run.
  // It covers work/earlier too, as that folder lies inside work.
  const auto before = snapshot(work);

  std::vector<std::string> arguments{"audio"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ToolEnd end = run_tool(c.in_earlier ? work / "earlier" : work, arguments, scratch / "logs");
  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.run.status, 2) << end.run.err;
  // Status 2 also answers other bad arguments, so the message is what proves that the clash was
  // the reason for the refusal.
  EXPECT_NE(end.run.err.find(c.message), std::string::npos) << end.run.err;
  EXPECT_EQ(end.run.out, "");
  // A sound written over the song would change the bytes under song.mbsg and also under hard.wav,
  // its other name; a capture begun too early would appear as a new vrok.pcm entry.
  EXPECT_EQ(snapshot(work), before);
}

constexpr const char* over_song = "--out and --song name the same file";
constexpr const char* over_capture = "--out and --capture name the same file";
constexpr const char* song_is_capture = "--song and --capture name the same file";

// In the cases marked true the names are looked up in work/earlier: there hard.wav is the old
// capture, while in work it is the song. Test names may hold only letters, digits and underscores,
// so the last argument builds case0, case1 and so on from the index instead of using the
// description. A case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFileCaseTest,
    ::testing::Values(
        SameFileCase{"sound over the song", false, {"--out", "song.mbsg", "--song", "song.mbsg"}, over_song},
        SameFileCase{"sound over the song with ./", false, {"--out", "./song.mbsg", "--song", "song.mbsg"}, over_song},
        SameFileCase{"sound over the song through ..", false, {"--out", "sub/../song.mbsg", "--song", "song.mbsg"},
                     over_song},
        SameFileCase{"sound over a hard link of the song", false, {"--out", "hard.wav", "--song", "song.mbsg"}, over_song},
        SameFileCase{"sound over a symbolic link to the song", false, {"--out", "soft.wav", "--song", "song.mbsg"},
                     over_song},
        SameFileCase{"song through a link in a folder", false, {"--out", "song.mbsg", "--song", "sub/soft.wav"}, over_song},
        SameFileCase{"sound as a capture not written yet", false, {"--out", "vrok.pcm", "--capture", "vrok.pcm"},
                     over_capture},
        SameFileCase{"sound as a capture not written yet, with ./", false,
                     {"--out", "./vrok.pcm", "--capture", "vrok.pcm"}, over_capture},
        SameFileCase{"sound through a link to a capture not written yet", false,
                     {"--out", "to-capture.wav", "--capture", "vrok.pcm"}, over_capture},
        SameFileCase{"sound over an earlier capture", true, {"--out", "vrok.pcm", "--capture", "./vrok.pcm"},
                     over_capture},
        SameFileCase{"sound over a hard link of the capture", true, {"--out", "hard.wav", "--capture", "vrok.pcm"},
                     over_capture},
        SameFileCase{"song that is the capture", true, {"--out", "x.wav", "--song", "vrok.pcm", "--capture", "vrok.pcm"},
                     song_is_capture},
        SameFileCase{"song that is the capture, with ./", true,
                     {"--out", "x.wav", "--song", "./vrok.pcm", "--capture", "vrok.pcm"}, song_is_capture},
        SameFileCase{"song that is a hard link of the capture", true,
                     {"--out", "x.wav", "--song", "hard.wav", "--capture", "vrok.pcm"}, song_is_capture},
        SameFileCase{"capture through a link in a folder to the song", false,
                     {"--out", "x.wav", "--song", "song.mbsg", "--capture", "sub/soft.wav"}, song_is_capture}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return "case" + std::to_string(info.index); });

// Every command that reads and writes files refuses to write over one it
// reads or writes, standard output among them: STDOUT below is the file the
// tool's standard output goes to. Nothing is written, the status is 2.
struct CommandCase {
  const char* what;
  // The whole command line after the program's name, command word included, unlike SameFileCase,
  // where "audio" is put in front by the test.
  std::vector<std::string> arguments;
  const char* message;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.what; }

class SameFileCommandTest : public SameFile, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(SameFileCommandTest, IsRefusedBeforeAnythingIsWritten) {
  const CommandCase& c = GetParam();
  // The dump gives a song in text form for the build cases. Its logs have a folder of their own,
  // apart from those of the run under test.
  const ToolEnd text = run_tool(work, {"song", "dump", "--builtin"}, scratch / "text-logs");
  write_bytes(work / "song.txt", text.run.out);
  fs::create_symlink("song.txt", work / "soft.txt");
  fs::create_hard_link(work / "song.txt", work / "hard.mbsg");
  // A copy, not a link: song.mkv is a file of its own whose one other name is hard.mkv, so the
  // capture cases do not involve song.mbsg.
  fs::copy_file(work / "song.mbsg", work / "song.mkv");
  fs::create_hard_link(work / "song.mkv", work / "hard.mkv");
  const fs::path logs = scratch / "logs";
  fs::create_directories(logs);
  write_bytes(logs / "stdout.txt", "");
  // The target is an absolute path because logs lies outside work. For the same reason the
  // snapshot records just the link text, and not what is in stdout.txt.
  fs::create_symlink(logs / "stdout.txt", work / "out.link");
  const auto before = snapshot(work);

  std::vector<std::string> arguments = c.arguments;
  for (std::string& word : arguments) {
    // The path is known only at run time, so the table holds a placeholder. It is replaced in a
    // copy, as the parameter is const, and only where it is the whole word.
    if (word == "STDOUT") word = (logs / "stdout.txt").string();
  }
  const ToolEnd end = run_tool(work, arguments, logs);
  ASSERT_FALSE(end.timed_out);
  EXPECT_EQ(end.run.status, 2) << end.run.err;
  // The usage line names the subcommand for song and just the command for the others: {"song",
  // "build", ...} gives "song build", {"capture", ...} gives "capture".
  EXPECT_TRUE(is_usage_line(end.run.err, arguments[0] == "song" ? "song " + arguments[1] : arguments[0]));
  EXPECT_NE(end.run.err.find(c.message), std::string::npos) << end.run.err;
  // This is the check that stdout.txt stayed empty, which the snapshot of work cannot see.
  EXPECT_EQ(end.run.out, "");
  EXPECT_EQ(snapshot(work), before);
}

// In several cases the two names have nothing in common as text: "-" and STDOUT meet only in the
// file behind the open standard output, and /dev/stdout leads to that same file. song dump is
// given no output option, so its message says "standard output" where the others say --out.
INSTANTIATE_TEST_SUITE_P(
    Commands, SameFileCommandTest,
    ::testing::Values(
        CommandCase{"song build over its text", {"song", "build", "song.txt", "-o", "song.txt"},
                    "TEXT and --out name the same file"},
        CommandCase{"song build through a symbolic link", {"song", "build", "song.txt", "-o", "soft.txt"},
                    "TEXT and --out name the same file"},
        CommandCase{"song build from a symbolic link", {"song", "build", "soft.txt", "-o", "song.txt"},
                    "TEXT and --out name the same file"},
        CommandCase{"song build over a hard link", {"song", "build", "song.txt", "-o", "hard.mbsg"},
                    "TEXT and --out name the same file"},
        CommandCase{"song build to standard output that is its text", {"song", "build", "STDOUT", "-o", "-"},
                    "TEXT and --out name the same file"},
        CommandCase{"song dump to standard output that is its container", {"song", "dump", "STDOUT"},
                    "FILE.mbsg and standard output name the same file"},
        CommandCase{"capture over its song", {"capture", "--song", "song.mkv", "--out", "song.mkv"},
                    "--out and --song name the same file"},
        CommandCase{"capture over a hard link of its song", {"capture", "--song", "song.mkv", "--out", "hard.mkv"},
                    "--out and --song name the same file"},
        CommandCase{"audio's capture into standard output", {"audio", "-o", "-", "--capture", "/dev/stdout"},
                    "--out and --capture name the same file"},
        CommandCase{"audio's capture into the file of standard output", {"audio", "-o", "-", "--capture", "STDOUT"},
                    "--out and --capture name the same file"},
        CommandCase{"audio's capture through a link to standard output", {"audio", "-o", "-", "--capture", "out.link"},
                    "--out and --capture name the same file"},
        CommandCase{"audio's song as standard output", {"audio", "-o", "-", "--song", "/dev/stdout"},
                    "--out and --song name the same file"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

// The absolute spelling needs the folder's own path, so it gets its own test.
TEST_F(SameFile, AbsolutePathOfTheCaptureIsTheCapture) {
  // No vrok.pcm exists at this point, so the full path and the bare name have to be matched
  // without a file to compare.
  const auto before = snapshot(work);
  const ToolEnd end =
      run_tool(work, {"audio", "--out", (work / "vrok.pcm").string(), "--capture", "vrok.pcm"}, scratch / "logs");
  EXPECT_EQ(end.run.status, 2) << end.run.err;
  EXPECT_NE(end.run.err.find(over_capture), std::string::npos) << end.run.err;
  EXPECT_EQ(snapshot(work), before);
}

// Names that are alike but lead to different files are not refused.
TEST_F(SameFile, DifferentFilesAreWritten) {
  // Same bytes as song.mbsg but a separate file: equal content must not count as being the same
  // file.
  fs::copy_file(work / "song.mbsg", work / "copy.mbsg");
  // sub/vrok.pcm and vrok.pcm share their last part only. The sound's name ends in .pcm, so the
  // wav format is asked for outright.
  const ToolEnd end =
      run_tool(work, {"audio", "--out", "sub/vrok.pcm", "--format", "wav", "--song", "copy.mbsg", "--blocks", "3",
                      "--capture", "vrok.pcm"},
               scratch / "logs");
  EXPECT_EQ(end.run.status, 0) << end.run.err;
  // The capture is raw, with no header: 3 blocks of 5600 bytes make exactly 16800.
  EXPECT_EQ(fs::file_size(work / "vrok.pcm"), 3u * 5600u);
  // A WAV file has a header besides its samples, so it must be larger than those 16800 bytes.
  EXPECT_GT(fs::file_size(work / "sub" / "vrok.pcm"), 3u * 5600u);
  EXPECT_EQ(read_file(work / "copy.mbsg"), read_file(work / "song.mbsg"));
}

}  // namespace
