// A small disk that can be filled, for the tests of what the tool leaves
// behind when a disk is full: a real tmpfs mounted inside the test's scratch
// folder, so that the tool meets the kernel's own "No space left on device"
// wherever it writes (a write, a flush or a close), with no stand-in for any
// library call. The mount lives in a mount namespace of the test process's
// own, so it goes away with that process even when a test crashes. Mounting
// needs root, or an unprivileged user namespace where the system allows one;
// where neither is available, mount_small_disk says why and the test skips.
//
//   std::string why;
//   if (!mount_small_disk(folder, 4 << 20, why)) GTEST_SKIP() << why;
//   fill_disk(folder, pages, why)   // leaves that many pages free
//   unmount_small_disk(folder)      // before the folder is removed
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline size_t disk_page_bytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

inline bool write_whole(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// Moves the process into a mount namespace of its own, once.
inline bool enter_own_mounts(std::string& why) {
  static int entered = 0;  // 0 not tried, 1 entered, -1 failed
  static std::string failure;
  if (entered == 0) {
    entered = -1;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
      if (unshare(CLONE_NEWNS) != 0) {
        failure = std::string("cannot make a mount namespace: ") + std::strerror(errno);
      } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        failure = std::string("cannot make the mounts private: ") + std::strerror(errno);
      } else {
        entered = 1;
      }
    } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      failure = std::string("not root, and no user namespace may be made (") + std::strerror(errno) + ")";
    } else if (!write_whole("/proc/self/setgroups", "deny") ||
               !write_whole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !write_whole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      failure = "not root, and the user namespace's ids cannot be mapped";
    } else {
      entered = 1;
    }
  }
  why = failure;
  return entered == 1;
}

inline bool mount_small_disk(const std::filesystem::path& folder, size_t bytes, std::string& why) {
  if (!enter_own_mounts(why)) {
    why = "needs a small tmpfs as a full disk, which cannot be mounted here: " + why;
    return false;
  }
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = "needs a small tmpfs as a full disk, which cannot be mounted here: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

inline void unmount_small_disk(const std::filesystem::path& folder) { umount2(folder.c_str(), MNT_DETACH); }

// Fills the disk with the file "fill" and then gives back `pages` pages.
inline bool fill_disk(const std::filesystem::path& folder, size_t pages, std::string& why) {
  const size_t page = disk_page_bytes();
  const std::string path = (folder / "fill").string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    why = "cannot create the fill file: " + std::string(std::strerror(errno));
    return false;
  }
  const std::vector<char> zeros(page, 0);
  off_t size = 0;
  for (;;) {
    const ssize_t wrote = write(fd, zeros.data(), page);
    if (wrote == static_cast<ssize_t>(page)) {
      size += wrote;
      continue;
    }
    if (wrote < 0 && errno == ENOSPC) break;
    if (wrote >= 0) {  // a part page: the disk is full; keep the size whole pages
      continue;
    }
    why = "cannot fill the disk: " + std::string(std::strerror(errno));
    close(fd);
    return false;
  }
  const off_t kept = size - static_cast<off_t>(pages * page);
  const bool ok = kept >= 0 && ftruncate(fd, kept) == 0;
  close(fd);
  if (!ok) why = "the disk is too small to leave " + std::to_string(pages) + " pages free";
  return ok;
}
