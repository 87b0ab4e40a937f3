// Shared by the tests that run mornbrake-tool as a user would: the result of
// one run (exit status, stdout, stderr), reading a file whole, shell quoting,
// a PNG decoder for the pictures the tool writes, and a fixture that gives
// each test its own scratch folder and runs the tool with its output caught
// in files there.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// What one run of the tool gave back.
struct ToolRun {
  int status = -1;  // the exit status, or -1 when the tool did not exit
  std::string out;
  std::string err;
};

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text as one word for the shell, in single quotes.
inline std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

struct DecodedPng {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;  // the rows as stored, one after another
};

// Decodes a PNG file as it is stored; false when it cannot be opened or is
// not a PNG.
inline bool read_png(const std::filesystem::path& path, DecodedPng& image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  image.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int colour_count = 0;
  if (png_get_PLTE(png, info, &colours, &colour_count) != 0) {
    image.palette.assign(colours, colours + colour_count);
  }
  const size_t row_bytes = png_get_rowbytes(png, info);
  image.pixels.resize(row_bytes * image.height);
  std::vector<png_bytep> rows(image.height);
  for (uint32_t r = 0; r < image.height; ++r) rows[r] = image.pixels.data() + r * row_bytes;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

// A help as one line: each line break and the indent after it become one
// space, so that a test reads a wrapped help as the words it holds.
inline std::string unwrapped(const std::string& text) {
  std::string flat;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      flat.append(text, at, std::string::npos);
      break;
    }
    flat.append(text, at, end - at);
    flat += ' ';
    at = text.find_first_not_of(' ', end + 1);
    if (at == std::string::npos) break;
  }
  return flat;
}

// Whether err is the one line of a usage error of the command ("audio",
// "song build"): "mornbrake-tool COMMAND: ...; see 'mornbrake-tool COMMAND --help'".
inline ::testing::AssertionResult is_usage_line(const std::string& err, const std::string& command) {
  const std::string prefix = "mornbrake-tool " + command + ": ";
  const std::string tail = "; see 'mornbrake-tool " + command + " --help'\n";
  const bool one_line = !err.empty() && err.find('\n') == err.size() - 1;
  if (one_line && err.rfind(prefix, 0) == 0 && err.size() >= prefix.size() + tail.size() &&
      err.compare(err.size() - tail.size(), tail.size(), tail) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not one usage line of " << command << ": " << err.substr(0, 2000);
}

// Gives each test a fresh folder `scratch` in the temporary directory, named
// from the prefix, the test name and the process id, and removes it after the
// test.
class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have a '/' in their names; keep the folder one level.
    std::string name = test->name();
    std::replace(name.begin(), name.end(), '/', '-');
    scratch = std::filesystem::temp_directory_path() /
              (prefix_ + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
  }
  void TearDown() override { std::filesystem::remove_all(scratch); }

  // Runs the tool with the arguments (shell words, quoted where they need it)
  // from the test's own working directory.
  ToolRun run(const std::string& arguments) const { return run_command(quoted(MB_TOOL_PATH), arguments); }

  // Runs the tool from inside the scratch folder, so that relative paths and
  // the files the tool writes to its working directory land there.
  ToolRun run_in_scratch(const std::string& arguments) const {
    return run_command("cd " + quoted(scratch) + " && " + quoted(MB_TOOL_PATH), arguments);
  }

  // Runs the tool from inside the scratch folder with its standard output
  // going down a real pipe into consumer (a shell command, such as "cat" or
  // "sox -t wav - -n stat"). The result holds the tool's exit status and
  // standard error, and what the consumer wrote to its standard output.
  ToolRun run_into_pipe(const std::string& arguments, const std::string& consumer) const {
    const std::filesystem::path status = scratch / "status.txt";
    const std::filesystem::path tool_err = scratch / "tool-stderr.txt";
    const std::filesystem::path out = scratch / "stdout.txt";
    const std::string command = "cd " + quoted(scratch) + " && { " + quoted(MB_TOOL_PATH) + " " + arguments +
                                " 2>" + quoted(tool_err) + "; echo $? >" + quoted(status) + "; } | " + consumer +
                                " >" + quoted(out);
    ToolRun result;
    const int raw = std::system(command.c_str());
    const std::string status_text = read_file(status);
    result.status = WIFEXITED(raw) && !status_text.empty() ? std::atoi(status_text.c_str()) : -1;
    result.out = read_file(out);
    result.err = read_file(tool_err);
    for (const auto& file : {status, tool_err, out}) std::filesystem::remove(file);
    return result;
  }

  // Runs a whole shell command line (which names the tool itself).
  ToolRun run_command_line(const std::string& line) const { return run_command(line, ""); }

  std::filesystem::path scratch;

 private:
  // stdout and stderr go to files in the scratch folder, which are read back
  // and removed, so the folder holds only what the tool wrote.
  ToolRun run_command(const std::string& start, const std::string& arguments) const {
    const std::filesystem::path out = scratch / "stdout.txt";
    const std::filesystem::path err = scratch / "stderr.txt";
    const std::string command = start + " " + arguments + " >" + quoted(out) + " 2>" + quoted(err);
    ToolRun result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
  }

  std::string prefix_;
};
