/*
 * Prepares the folder for a run of frames and clears out earlier ones. Clearing works in two
 * passes: it lists the entries whose name passes the frame test and which are themselves files or
 * links, then removes them. Faults come back as text in error with a false result.
 */
#include "frame_folder.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool frame_folder_is_frame(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".png";
  // The length is settled first, which keeps the positions below in range: the prefix "title-"
  // needs 6 + 4 + 4 = 14 characters.
  if (name.size() != prefix.size() + 4 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < prefix.size() + 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return name.compare(prefix.size() + 4, suffix.size(), suffix) == 0;
}

bool frame_folder_make(const std::string& folder, std::string& error) {
  std::error_code fault;
  fs::create_directories(folder, fault);
  // Success rests on a folder being there now, whether or not this call created it.
  if (!fault && fs::is_directory(folder, fault)) return true;
  error = fault ? fault.message() : "a file of that name is in the way";
  return false;
}

bool frame_folder_clear(const std::string& folder, const std::string& prefix, int64_t& removed, std::string& error) {
  removed = 0;
  // The names first, then the removals, so the listing never sees its own
  // changes.
  std::vector<fs::path> frames;
  std::error_code fault;
  fs::directory_iterator entry(folder, fault);
  for (; !fault && entry != fs::directory_iterator(); entry.increment(fault)) {
    if (!frame_folder_is_frame(entry->path().filename().string(), prefix)) continue;
    // Looks at the entry itself, so a link to a folder counts as a link.
    const fs::file_status status = entry->symlink_status(fault);
    if (fault) break;
    if (status.type() == fs::file_type::regular || status.type() == fs::file_type::symlink) {
      frames.push_back(entry->path());
    }
  }
  if (fault) {
    error = folder + ": cannot list it: " + fault.message();
    return false;
  }
  for (const fs::path& frame : frames) {
    const bool gone = fs::remove(frame, fault);
    if (fault) {
      error = frame.string() + ": cannot remove it: " + fault.message();
      return false;
    }
    // remove gives false without a fault when the name has already gone.
    if (gone) ++removed;
  }
  return true;
}
