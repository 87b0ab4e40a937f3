#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Temporary files that a signal must not leave behind. The handler reads the
// table while the program may be changing it, from any thread. An entry is
// claimed (slot_filling) before its file is created and marked slot_used once
// the file exists and its path is complete; it is marked free before it is
// reused. Several threads may take and free entries at once; each claims its
// own with a compare-and-swap. A thread keeps the handled signals blocked
// while an entry of its own is filling, so the handler never runs in the
// middle of that: running on another thread, it waits for the entry to be
// filled, and so it never misses a file that has just been created. The
// handler first marks the process as ending; a thread that claims an entry
// after that sees the mark and creates nothing, so no file can appear behind
// the handler's back while it removes the others.
constexpr int output_slot_count = 8;
constexpr int slot_free = 0;
constexpr int slot_filling = 1;
constexpr int slot_used = 2;
constexpr long slot_fill_wait = 100000000;  // loads, a fraction of a second: a create is far quicker

struct OutputSlot {
  std::atomic<int> state;
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

OutputSlot output_slots[output_slot_count];
std::atomic<int> output_ending{0};

const int output_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void output_on_signal(int signal_number) {
  output_ending.store(1);
  for (OutputSlot& slot : output_slots) {
    for (long wait = 0; wait < slot_fill_wait && slot.state.load() == slot_filling; ++wait) {
    }
    if (slot.state.load() == slot_used) unlink(slot.path);
  }
  // Then end as the signal would have ended the process.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Installed once, whichever thread comes first, and only for signals the
// process does not ignore: a tool started with SIGINT ignored (in the
// background, under nohup) keeps ignoring it.
void output_install_handler() {
  static const bool installed = [] {
    for (int signal_number : output_signals) {
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = output_on_signal;
      sigemptyset(&action.sa_mask);
      sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  static_cast<void>(installed);
}

// Claims a free entry for a file about to be created; -1 when the path is too
// long or all entries are taken (more files at once than the tool ever
// writes; only a signal would leave such a file).
int output_claim_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < output_slot_count; ++i) {
    int expected = slot_free;
    if (output_slots[i].state.compare_exchange_strong(expected, slot_filling)) return i;
  }
  return -1;
}

// The file now exists under path: the handler removes it from here on. With
// created false, the entry is given back.
void output_fill_slot(int slot, const std::string& path, bool created) {
  if (slot < 0) return;
  if (!created) {
    output_slots[slot].state.store(slot_free);
    return;
  }
  std::memcpy(output_slots[slot].path, path.c_str(), path.size() + 1);
  output_slots[slot].state.store(slot_used);
}

void output_free_slot(OutputFile& out) {
  if (out.slot >= 0) output_slots[out.slot].state.store(slot_free);
  out.slot = -1;
}

mode_t output_umask() {
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  return mask;
}

std::string output_folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string output_base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool output_real_path(const std::string& path, std::string& real, int& fault) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    fault = errno;
    return false;
  }
  real = resolved;
  std::free(resolved);
  return true;
}

// Where a target that does not exist yet will be: its dangling symbolic links
// followed, its folder resolved.
bool output_resolve_missing(const std::string& name, std::string& path, int& fault) {
  std::string target = name;
  for (int hops = 0;; ++hops) {
    struct stat link;
    if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (hops == 40) {
      fault = ELOOP;
      return false;
    }
    char to[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), to, sizeof to - 1);
    if (length < 0) {
      fault = errno;
      return false;
    }
    const std::string link_text(to, static_cast<size_t>(length));
    target = link_text[0] == '/' ? link_text : output_folder_of(target) + "/" + link_text;
  }
  const std::string base = output_base_of(target);
  if (base.empty() || base == "." || base == "..") {
    fault = EISDIR;
    return false;
  }
  std::string folder;
  if (!output_real_path(output_folder_of(target), folder, fault)) return false;
  path = (folder == "/" ? "" : folder) + "/" + base;
  return true;
}

enum class OutputTarget { missing, regular, in_place, failed };

// What a name leads to, and for files that are or will be regular files, the
// resolved path where the finished file goes.
OutputTarget output_resolve(const std::string& name, std::string& path, struct stat& info, int& fault) {
  if (name.empty()) {
    fault = ENOENT;
    return OutputTarget::failed;
  }
  if (stat(name.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      fault = EISDIR;
      return OutputTarget::failed;
    }
    if (!S_ISREG(info.st_mode)) {
      path = name;
      return OutputTarget::in_place;
    }
    return output_real_path(name, path, fault) ? OutputTarget::regular : OutputTarget::failed;
  }
  if (errno != ENOENT) {
    fault = errno;
    return OutputTarget::failed;
  }
  return output_resolve_missing(name, path, fault) ? OutputTarget::missing : OutputTarget::failed;
}

bool output_fail(OutputFile& out, int fault) {
  if (out.fault == 0) out.fault = fault != 0 ? fault : EIO;
  return false;
}

// Makes the directory entry of a rename durable where the file system allows
// it; a folder that cannot be synced leaves the file written all the same.
void output_sync_folder(const std::string& path) {
  const int folder = open(output_folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  static_cast<void>(fsync(folder));
  close(folder);
}

// Whether name (within a folder) looks like a temporary file of some target:
// ".", the target's name, ".", then the six characters mkstemp puts in.
bool output_is_temporary(const std::string& name) {
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The temporary files found in each folder the process writes into, listed
// once, at its first write there: a run of many frames would otherwise list
// its folder again for every frame. Guarded by stale_lock (writers run on
// several threads).
struct StaleListing {
  std::string folder;
  std::vector<std::string> names;
};

std::mutex stale_lock;
std::vector<StaleListing> stale_listings;

StaleListing& output_listing_of(const std::string& folder) {
  for (StaleListing& listing : stale_listings) {
    if (listing.folder == folder) return listing;
  }
  StaleListing listing{folder, {}};
  if (DIR* entries = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(entries)) {
      if (output_is_temporary(entry->d_name)) listing.names.emplace_back(entry->d_name);
    }
    closedir(entries);
  }
  stale_listings.push_back(std::move(listing));
  return stale_listings.back();
}

// Removes the temporary files of base in the folder that no writer holds:
// regular files of this user that can be locked. A file is removed only while
// it is locked here and still is the file that was locked. Best effort: what
// cannot be listed or removed stays, and the write goes on.
void output_remove_stale(const std::string& folder, const std::string& base) {
  const std::lock_guard<std::mutex> held_listings(stale_lock);
  StaleListing& listing = output_listing_of(folder);
  for (size_t i = 0; i < listing.names.size();) {
    const std::string& name = listing.names[i];
    if (name.size() != base.size() + 8 || name.compare(1, base.size(), base) != 0) {
      ++i;
      continue;
    }
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat held {};
    struct stat named {};
    if (fd >= 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      unlink(path.c_str());
    }
    if (fd >= 0) close(fd);
    listing.names.erase(listing.names.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Locks the temporary file just made. Another writer's clean-up may have
// taken it for a stale one between its creation and the lock: false when the
// name no longer leads to the file. Where the file system takes no locks,
// no clean-up can lock the file either, and it is written unlocked.
bool output_lock_temporary(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

void output_close_lock(OutputFile& out) {
  if (out.lock >= 0) close(out.lock);
  out.lock = -1;
}

bool output_open_in_place(OutputFile& out) {
  out.in_place = true;
  out.write_path = out.path;
  const int fd = open(out.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return output_fail(out, errno);
  out.stream = fdopen(fd, "wb");
  if (out.stream == nullptr) {
    const int fault = errno;
    close(fd);
    return output_fail(out, fault);
  }
  return true;
}

}  // namespace

bool output_open(OutputFile& out, const std::string& name) {
  out = OutputFile{};
  out.name = name;
  struct stat existing {};
  int fault = 0;
  const OutputTarget target = output_resolve(name, out.path, existing, fault);
  if (target == OutputTarget::failed) return output_fail(out, fault);
  if (target == OutputTarget::in_place) return output_open_in_place(out);

  output_install_handler();
  // Names are kept within NAME_MAX: a long target name is shortened in its
  // temporary file's name.
  std::string base = output_base_of(out.path);
  if (base.size() > 200) base.resize(200);
  output_remove_stale(output_folder_of(out.path), base);
  const std::string pattern = output_folder_of(out.path) + "/." + base + ".XXXXXX";
  sigset_t handled;
  sigset_t previous;
  sigemptyset(&handled);
  for (int signal_number : output_signals) sigaddset(&handled, signal_number);
  int fd = -1;
  int create_fault = 0;
  // A file taken away before it could be locked (see output_lock_temporary)
  // is made again under a new name.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    out.write_path = pattern;
    pthread_sigmask(SIG_BLOCK, &handled, &previous);
    out.slot = output_claim_slot(out.write_path);
    fd = output_ending.load() != 0 ? -1 : mkostemp(out.write_path.data(), O_CLOEXEC);
    create_fault = fd < 0 && output_ending.load() != 0 ? EINTR : errno;
    output_fill_slot(out.slot, out.write_path, fd >= 0);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
      out.slot = -1;
      out.write_path.clear();
      return output_fail(out, create_fault);
    }
    if (!output_lock_temporary(fd, out.write_path)) {
      close(fd);
      fd = -1;
      create_fault = EAGAIN;
      output_free_slot(out);
    }
  }
  if (fd < 0) {
    out.write_path.clear();
    return output_fail(out, create_fault);
  }
  out.lock = fd;
  // The stream writes through a second descriptor of the same open file, so
  // that the lock stays while a caller swaps the stream (output_adopt).
  fd = fcntl(out.lock, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    const int dup_fault = errno;
    output_discard(out);
    return output_fail(out, dup_fault);
  }

  if (target == OutputTarget::regular) {
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      // Where allowed: a file owned by another stays ours when it is not.
      if (fchown(fd, existing.st_uid, existing.st_gid) != 0) errno = 0;
    }
    static_cast<void>(fchmod(fd, existing.st_mode & 07777));
  } else {
    static_cast<void>(fchmod(fd, 0666 & ~output_umask()));
  }
  out.stream = fdopen(fd, "w+b");
  if (out.stream == nullptr) {
    const int fdopen_fault = errno;
    close(fd);
    output_discard(out);
    return output_fail(out, fdopen_fault);
  }
  return true;
}

bool output_write(OutputFile& out, const void* data, size_t size) {
  if (out.fault != 0 || out.stream == nullptr) return output_fail(out, out.fault);
  if (size == 0) return true;
  errno = 0;
  if (std::fwrite(data, 1, size, out.stream) != size) return output_fail(out, errno);
  return true;
}

bool output_adopt(OutputFile& out, FILE* stream) {
  struct stat made {};
  struct stat given {};
  const bool same = out.stream != nullptr && fstat(fileno(out.stream), &made) == 0 &&
                    fstat(fileno(stream), &given) == 0 && made.st_dev == given.st_dev &&
                    made.st_ino == given.st_ino;
  if (!same) {
    std::fclose(stream);
    return output_fail(out, EEXIST);
  }
  std::fclose(out.stream);
  out.stream = stream;
  return true;
}

bool output_seek(OutputFile& out, off_t offset, int whence) {
  if (out.fault != 0 || out.stream == nullptr) return output_fail(out, out.fault);
  if (fseeko(out.stream, offset, whence) != 0) return output_fail(out, errno);
  return true;
}

off_t output_tell(OutputFile& out) {
  if (out.fault != 0 || out.stream == nullptr) return -1;
  const off_t position = ftello(out.stream);
  if (position < 0) output_fail(out, errno);
  return position;
}

size_t output_read(OutputFile& out, void* data, size_t size) {
  if (out.fault != 0 || out.stream == nullptr) return 0;
  errno = 0;
  const size_t got = std::fread(data, 1, size, out.stream);
  if (got != size && std::ferror(out.stream) != 0) output_fail(out, errno);
  return got;
}

off_t output_length(OutputFile& out) {
  if (out.fault != 0 || out.stream == nullptr) return -1;
  struct stat info {};
  if (std::fflush(out.stream) != 0 || fstat(fileno(out.stream), &info) != 0) {
    output_fail(out, errno);
    return -1;
  }
  return info.st_size;
}

bool output_commit(OutputFile& out) {
  if (out.stream == nullptr && out.fault == 0) output_fail(out, EBADF);
  if (out.fault == 0 && std::fflush(out.stream) != 0) output_fail(out, errno);
  if (out.fault == 0 && !out.in_place && fsync(fileno(out.stream)) != 0) output_fail(out, errno);
  if (out.in_place && out.stream != nullptr) {
    const int closed = std::fclose(out.stream);
    out.stream = nullptr;
    if (closed != 0) output_fail(out, errno);
  }
  if (out.fault != 0) {
    output_discard(out);
    return false;
  }
  if (out.in_place) return true;
  // Renamed while it is still open and locked, so that no other writer can
  // take it for a stale file in between.
  if (rename(out.write_path.c_str(), out.path.c_str()) != 0) {
    output_fail(out, errno);
    output_discard(out);
    return false;
  }
  output_free_slot(out);
  out.write_path = out.path;
  out.in_place = true;  // nothing of it is left to remove
  // The bytes are flushed and synced: closing can lose none of them.
  static_cast<void>(std::fclose(out.stream));
  out.stream = nullptr;
  output_close_lock(out);
  output_sync_folder(out.path);
  return true;
}

void output_discard(OutputFile& out) {
  if (out.stream != nullptr) {
    std::fclose(out.stream);
    out.stream = nullptr;
  }
  if (!out.in_place && !out.write_path.empty()) {
    unlink(out.write_path.c_str());
    out.write_path.clear();
  }
  output_free_slot(out);
  output_close_lock(out);
}

bool output_same_file(const std::string& a, const std::string& b) {
  struct stat info_a {};
  struct stat info_b {};
  if (stat(a.c_str(), &info_a) == 0 && stat(b.c_str(), &info_b) == 0) {
    return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
  }
  std::string path_a;
  std::string path_b;
  int fault = 0;
  return output_resolve(a, path_a, info_a, fault) != OutputTarget::failed &&
         output_resolve(b, path_b, info_b, fault) != OutputTarget::failed && path_a == path_b;
}
