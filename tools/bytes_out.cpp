/*
 * Saves a block of bytes through an OutputFile, turning the fault of a failed step into a message,
 * and tests file names for an ending.
 */
#include "bytes_out.h"

#include <cstring>

#include "output_file.h"

bool save_bytes(const std::string& path, const void* data, size_t size, std::string& error) {
  OutputFile out;
  if (!output_open(out, path)) {
    error = path + ": cannot create it: " + std::strerror(out.fault);
    return false;
  }
  if (!output_write(out, data, size) || !output_commit(out)) {
    // Built before the discard, so it reports the failed write or commit.
    error = path + ": cannot write it: " + std::strerror(out.fault);
    output_discard(out);
    return false;
  }
  return true;
}

bool name_ends_in(const std::string& name, const std::string& ending) {
  const size_t slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // Strictly longer: "out/.mp4" does not end in ".mp4", and the subtraction cannot wrap.
  return base.size() > ending.size() && base.compare(base.size() - ending.size(), ending.size(), ending) == 0;
}
