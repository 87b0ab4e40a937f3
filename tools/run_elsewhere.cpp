/*
 * Replaces the running process with a command's own executable through execv, handing over the
 * argument list that tool_keep_arguments saved earlier. The path is built from the folder
 * /proc/self/exe points to, and control comes back only when execv fails.
 */
#include "run_elsewhere.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tool.h"

#ifndef MB_TOOL_HELPER_DIR
#define MB_TOOL_HELPER_DIR "../libexec/mornbrake"
#endif

namespace {

std::vector<char*> kept_arguments;

// The folder of the running executable, with its last slash; empty when it
// cannot be told.
std::string own_folder() {
  std::vector<char> path(4096);
  // readlink adds no terminating null, so the returned count alone bounds the string.
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string whole(path.data(), static_cast<size_t>(n));
  const size_t slash = whole.rfind('/');
  return slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
}

}  // namespace

void tool_keep_arguments(int argc, char** argv) { kept_arguments.assign(argv, argv + argc); }

void tool_run_elsewhere(const char* command) {
  const std::string name = std::string("mornbrake-tool-") + command;
  const std::string folder = own_folder();
  const std::string beside = folder + name;
  // From /usr/bin/, play gives /usr/bin/../libexec/mornbrake/mornbrake-tool-play by default.
  const std::string installed = folder + MB_TOOL_HELPER_DIR "/" + name;
  const std::string& path = access(beside.c_str(), X_OK) == 0 ? beside : installed;
  std::vector<char*> arguments = kept_arguments;
  if (arguments.empty()) arguments.push_back(const_cast<char*>(name.c_str()));
  arguments.push_back(nullptr);
  // Output still buffered would be lost when execv replaces the process image.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  execv(path.c_str(), arguments.data());
  // Saved first, since writing to the stream may change errno.
  const int error = errno;
  std::cerr << "mornbrake-tool " << command << ": cannot run " << path << ": " << std::strerror(error) << "\n";
  tool_status = 1;
}
