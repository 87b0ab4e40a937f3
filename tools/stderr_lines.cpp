#include "stderr_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>

namespace {

int out_fd = STDERR_FILENO;
bool own_fd = false;    // out_fd was opened here, without blocking
bool regular = false;   // standard error is a regular file: writes never wait
std::string kept;       // text not yet taken
int64_t dropped;

// Whether a write of `size` bytes to out_fd cannot wait.
bool fits(size_t size) {
  if (own_fd || regular) return true;
  pollfd p{out_fd, POLLOUT, 0};
  // A pipe that polls writable takes a write of up to one page whole.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0 && size <= 4096;
}

// Writes as much of kept as standard error takes now.
void write_kept() {
  while (!kept.empty()) {
    const size_t size = kept.size() > 4096 && !own_fd && !regular ? 4096 : kept.size();
    if (!fits(size)) return;
    const ssize_t wrote = write(out_fd, kept.data(), size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // EAGAIN: later. Anything else (a closed pipe): nothing will take it.
      if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) kept.clear();
      return;
    }
    kept.erase(0, static_cast<size_t>(wrote));
  }
}

}  // namespace

void stderr_lines_open() {
  std::cerr << std::flush;
  kept.clear();
  dropped = 0;
  struct stat info{};
  regular = fstat(STDERR_FILENO, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) return;
  // A description of its own: O_NONBLOCK on the shared one would reach the
  // shell and every other process writing there.
  const int fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    out_fd = fd;
    own_fd = true;
  }
}

void stderr_lines_put(const std::string& text) {
  if (!kept.empty()) write_kept();
  if (kept.size() + text.size() > stderr_lines_keep) {
    dropped += 1;
    return;
  }
  kept += text;
  write_kept();
}

void stderr_lines_flush() {
  if (!kept.empty()) write_kept();
}

void stderr_lines_close(int32_t wait_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  write_kept();
  while (!kept.empty() && std::chrono::steady_clock::now() < until) {
    pollfd p{out_fd, POLLOUT, 0};
    poll(&p, 1, 20);
    write_kept();
  }
  if (!kept.empty()) dropped += 1;
  kept.clear();
  if (own_fd) close(out_fd);
  out_fd = STDERR_FILENO;
  own_fd = false;
}

int64_t stderr_lines_dropped() { return dropped; }
