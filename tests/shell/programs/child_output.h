// Runs a piece of a test in a child process, from a copy of this process's
// state, and hands back what it wrote: for runs that must not change this
// process (the demo run to its end, the sphere turned) or that may die.
//
//   const ChildOutput child = run_in_child([](std::string& out) {
//     out = ...;              // what the parent gets back
//     return everything_ok;   // the child's exit status: 0 when true
//   });
//   child.ok: the child wrote all of out and ended with status 0
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct ChildOutput {
  std::string bytes;
  bool ok = false;
};

inline ChildOutput run_in_child(const std::function<bool(std::string& out)>& body) {
  ChildOutput result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return result;
  }
  if (child == 0) {
    close(pipe_ends[0]);
    std::string out;
    const bool ok = body(out);
    size_t written = 0;
    while (written < out.size()) {
      const ssize_t part = write(pipe_ends[1], out.data() + written, out.size() - written);
      if (part <= 0) _exit(1);
      written += static_cast<size_t>(part);
    }
    _exit(ok ? 0 : 1);
  }
  close(pipe_ends[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    result.bytes.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}
