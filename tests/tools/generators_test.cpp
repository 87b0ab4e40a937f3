// The data generators under tools/gen, run with python3 as a developer would:
// each must reproduce the committed source file it made, byte for byte, so
// that the stored images and drum samples can always be rebuilt from their
// scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// The first python3 on PATH that may be executed; empty when there is none.
std::string find_python3() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  const std::string entries = path;
  size_t start = 0;
  while (start <= entries.size()) {
    size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    const std::string folder = entries.substr(start, end - start);
    if (!folder.empty()) {
      const fs::path candidate = fs::path(folder) / "python3";
      std::error_code error;
      if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
        return candidate.string();
      }
    }
    start = end + 1;
  }
  return "";
}

// How a generator hands over the file it makes.
enum class Output { OutOption, Stdout };

struct GeneratorCase {
  const char* name;
  const char* script;     // relative to the source tree
  const char* committed;  // the file it made, relative to the source tree
  Output output;
};

void PrintTo(const GeneratorCase& c, std::ostream* out) { *out << c.script; }

class Generator : public ToolTest, public ::testing::WithParamInterface<GeneratorCase> {
 protected:
  Generator() : ToolTest("mb-generator-") {}
};

TEST_P(Generator, ReproducesTheCommittedFile) {
  const GeneratorCase& c = GetParam();
  const std::string python = find_python3();
  ASSERT_FALSE(python.empty()) << "python3 was not found on PATH; the generators need it";

  const fs::path source = MB_SOURCE_DIR;
  const fs::path made = scratch / fs::path(c.committed).filename();
  const fs::path err = scratch / "stderr.txt";
  std::string command = quoted(python) + " " + quoted(source / c.script);
  if (c.output == Output::OutOption) {
    command += " --out " + quoted(made) + " >" + quoted(scratch / "stdout.txt");
  } else {
    command += " >" + quoted(made);
  }
  command += " 2>" + quoted(err);

  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
      << command << "\nfailed:\n" << read_file(err);
  if (c.output == Output::OutOption) {
    EXPECT_EQ(read_file(scratch / "stdout.txt"), "") << "the file goes to --out only";
  }

  const std::string expected = read_file(source / c.committed);
  ASSERT_FALSE(expected.empty()) << "cannot read " << source / c.committed;
  const std::string got = read_file(made);
  if (got != expected) {
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    ADD_FAILURE() << c.script << " no longer makes " << c.committed << ": " << got.size()
                  << " bytes against " << expected.size() << ", first difference at byte " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ToolsGen, Generator,
    ::testing::Values(
        GeneratorCase{"Images", "tools/gen/make_images.py", "src/effects/images.cpp", Output::OutOption},
        GeneratorCase{"Drums", "tools/gen/make_drums.py", "src/synth/drums.cpp", Output::Stdout}),
    [](const ::testing::TestParamInfo<GeneratorCase>& info) { return std::string(info.param.name); });

}  // namespace
