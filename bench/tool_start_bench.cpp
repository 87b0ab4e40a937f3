// How long mornbrake-tool's commands take from their start to their end, run
// as a user runs them (a new process each time, its output thrown away),
// against `sox --version`, a small program that links a sound library: its
// counter vs_sox is its time over that of `sox --version`, the two run in
// turn, one of each per iteration.
// BM_ToolStart/help is `--help`; check, dump and import are `song check` of
// the example song (check_builtin: of the built-in song as a text, 909
// bytes), `song dump` of the built-in one and `song import` of the
// built-in song exported as a small MIDI file (876 bytes); play and capture
// draw one frame (with SDL's dummy drivers, capture into a lossless .mkv),
// the time to their first frame and a little more. MB_BENCH_TOOL names
// another build's mornbrake-tool to measure instead, for a comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::filesystem::path bench_folder = std::filesystem::temp_directory_path() / "mb-tool-start-bench";

// Runs the words as a process with its output on /dev/null; its exit status.
int run_words(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds_of(const std::vector<std::string>& words, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) run_words(words);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

std::string tool_path() {
  const char* other = std::getenv("MB_BENCH_TOOL");
  return other != nullptr && other[0] != '\0' ? other : MB_TOOL_PATH;
}

std::vector<std::string> command_words(const std::string& name) {
  const std::string tool = tool_path();
  const std::string folder = bench_folder.string();
  if (name == "help") return {tool, "--help"};
  if (name == "check") return {tool, "song", "check", MB_SOURCE_DIR "/docs/songs/second.txt"};
  if (name == "check_builtin") return {tool, "song", "check", folder + "/builtin.txt"};
  if (name == "dump") return {tool, "song", "dump", "--builtin", "-o", folder + "/dumped.txt"};
  if (name == "import") return {tool, "song", "import", folder + "/small.mid", "-o", folder + "/imported.txt"};
  if (name == "play") return {tool, "play", "--window", "--seconds", "0.06", "-q"};
  return {tool, "capture", "-q", "--seconds", "0.06", "-o", folder + "/one.mkv"};
}

void BM_ToolStart(benchmark::State& state, const char* name) {
  std::filesystem::create_directories(bench_folder);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::vector<std::string> words = command_words(name);
  if (run_words({tool_path(), "song", "export", "-o", (bench_folder / "small.mid").string()}) != 0 ||
      run_words({tool_path(), "song", "dump", "--builtin", "-o", (bench_folder / "builtin.txt").string()}) != 0 ||
      run_words(words) != 0) {
    state.SkipWithError("the command failed");
    return;
  }
  const std::vector<std::string> sox = {"sox", "--version"};
  if (run_words(sox) != 0) {
    state.SkipWithError("sox is not installed (Debian: sox)");
    return;
  }
  // The command and sox take turns, so both see the machine as it is.
  double took = 0.0;
  double sox_took = 0.0;
  for (auto _ : state) {
    const double command_seconds = seconds_of(words, 1);
    took += command_seconds;
    sox_took += seconds_of(sox, 1);
    state.SetIterationTime(command_seconds);
  }
  if (sox_took > 0.0) state.counters["vs_sox"] = took / sox_took;
}

}  // namespace

BENCHMARK_CAPTURE(BM_ToolStart, help, "help")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ToolStart, check, "check")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ToolStart, check_builtin, "check_builtin")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ToolStart, dump, "dump")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ToolStart, import, "import")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ToolStart, play, "play")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ToolStart, capture, "capture")->Unit(benchmark::kMillisecond)->UseManualTime();
