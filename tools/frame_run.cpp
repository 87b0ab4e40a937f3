#include "frame_run.h"

#include <filesystem>
#include <iostream>

#include "base/frame.h"
#include "frame_folder.h"
#include "frame_writer.h"

bool frame_run_write(const char* command, const std::string& folder, const std::string& prefix,
                     int64_t count, bool quiet, const std::function<std::string(int64_t)>& draw_frame) {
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
  for (int64_t k = 0; k < count; ++k) {
    const std::string path = (std::filesystem::path(folder) / draw_frame(k)).string();
    if (!frame_writer_put(writer, path, frame_buffer)) break;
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
