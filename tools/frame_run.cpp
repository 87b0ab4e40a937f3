#include "frame_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "base/frame.h"
#include "frame_folder.h"
#include "frame_writer.h"
#include "stop_signals.h"

namespace {

// Takes the folder for this run: an advisory lock on the folder itself, held
// until the process ends. Another run that holds it is waited for, after a
// line that says so. -1, after the message, when the folder cannot be opened.
int frame_run_take_folder(const char* command, const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "mornbrake-tool " << command << ": cannot open the folder " << folder << ": " << std::strerror(errno)
              << "\n";
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  std::cerr << "mornbrake-tool " << command << ": another run is writing frames into " << folder
            << "; waiting for it to end\n";
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR && stop_signal == 0);
  if (locked != 0 && stop_signal != 0) stop_signals_end();
  if (locked != 0) {
    std::cerr << "mornbrake-tool " << command << ": cannot lock the folder " << folder << ": " << std::strerror(errno)
              << "\n";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool frame_run_write(const char* command, const std::string& folder, const std::string& prefix,
                     int64_t count, bool quiet, const std::function<std::string(int64_t)>& draw_frame) {
  // A signal stops the run between frames; the frames under way are
  // finished and the run is trimmed to a whole prefix before it ends.
  stop_signals_catch();
  const int lock = frame_run_take_folder(command, folder);
  if (lock < 0) return false;
  if (stop_signal != 0) stop_signals_end();
  int64_t removed = 0;
  std::string error;
  if (!frame_folder_clear(folder, prefix, removed, error)) {
    std::cerr << "mornbrake-tool " << command << ": cannot clear the earlier frames from the folder " << folder
              << ": " << error << "\n";
    return false;
  }
  if (removed > 0 && !quiet) {
    std::cerr << "mornbrake-tool " << command << ": removed " << removed << " earlier frame"
              << (removed == 1 ? "" : "s") << " (" << prefix << "NNNN.png) from " << folder << "\n";
  }

  FrameWriter writer;
  frame_writer_start(writer, frame_writer_threads());
  for (int64_t k = 0; k < count && stop_signal == 0; ++k) {
    const std::string path = (std::filesystem::path(folder) / draw_frame(k)).string();
    if (!frame_writer_put(writer, path, frame_buffer)) break;
  }
  if (stop_signal != 0) {
    frame_writer_abandon(writer);
    stop_signals_end();
  }
  if (!frame_writer_finish(writer)) {
    std::cerr << "mornbrake-tool " << command << ": cannot write into the folder " << folder << ": "
              << writer.failed_path << ": " << writer.error << "\n";
    if (!writer.cleanup_error.empty()) {
      std::cerr << "mornbrake-tool " << command << ": cannot remove a frame written after it: "
                << writer.cleanup_error << "\n";
    }
    return false;
  }
  return true;
}
