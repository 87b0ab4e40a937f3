// Runs mornbrake-tool as a child process without a shell: in a chosen working
// directory, with a chosen umask, its standard output and error caught in
// files of a log folder, and a time limit after which it is killed, so that a
// tool that blocks makes its test fail instead of hanging. start_tool and
// finish_tool run it in two steps, for tests that signal it while it works.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/tool_test_support.h"

struct ToolProcess {
  pid_t pid = -1;
  std::filesystem::path logs;
};

struct ToolEnd {
  ToolRun run;             // status -1 unless the tool exited
  bool timed_out = false;  // killed after the time limit
  int signal_number = 0;   // the signal that ended it, if one did
};

inline ToolProcess start_tool(const std::filesystem::path& cwd, const std::vector<std::string>& arguments,
                              const std::filesystem::path& logs, mode_t mask = 022) {
  std::filesystem::create_directories(logs);
  const std::string out = (logs / "stdout.txt").string();
  const std::string err = (logs / "stderr.txt").string();
  std::vector<std::string> words{MB_TOOL_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ToolProcess process;
  process.logs = logs;
  process.pid = fork();
  if (process.pid == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    umask(mask);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return process;
}

inline ToolEnd finish_tool(const ToolProcess& process, std::chrono::seconds limit) {
  ToolEnd end;
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t done = 0;
  while ((done = waitpid(process.pid, &raw, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(process.pid, SIGKILL);
      waitpid(process.pid, &raw, 0);
      end.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!end.timed_out && done == process.pid) {
    if (WIFEXITED(raw)) end.run.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) end.signal_number = WTERMSIG(raw);
  }
  end.run.out = read_file(process.logs / "stdout.txt");
  end.run.err = read_file(process.logs / "stderr.txt");
  return end;
}

inline ToolEnd run_tool(const std::filesystem::path& cwd, const std::vector<std::string>& arguments,
                        const std::filesystem::path& logs, mode_t mask = 022) {
  return finish_tool(start_tool(cwd, arguments, logs, mask), std::chrono::seconds(60));
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The names in a folder that start with '.': the tool's temporary files.
inline std::vector<std::string> hidden_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : names_in(folder)) {
    if (!name.empty() && name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
