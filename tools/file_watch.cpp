/*
 * Follows a file by name through inotify on its folder, so the file may be missing or replaced
 * meanwhile. Opening splits the path and keeps the descriptor in FileWatch; each poll drains the
 * queued events and folds those that bear the name into one FileWatchNews. Closing resets the
 * descriptor, after which a poll reports nothing.
 */
#include "file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool file_watch_open(FileWatch* watch, const std::string& path, std::string* error) {
  const size_t slash = path.rfind('/');
  // "songs/a.txt" gives the folder "songs" and the name "a.txt"; "a.txt" gives ".", and "/a.txt"
  // gives "/".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  watch->name = slash == std::string::npos ? path : path.substr(slash + 1);
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    *error = std::string("cannot watch ") + path + ": " + std::strerror(errno);
    return false;
  }
  watch->folder = inotify_add_watch(watch->fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
  if (watch->folder < 0) {
    *error = "cannot watch the folder " + folder + ": " + std::strerror(errno);
    // Closed only after the message is built, since close may change errno.
    file_watch_close(watch);
    return false;
  }
  return true;
}

FileWatchNews file_watch_news(FileWatch* watch) {
  FileWatchNews news;
  if (watch->fd < 0) return news;
  alignas(inotify_event) char events[16384];
  for (;;) {
    const ssize_t got = read(watch->fd, events, sizeof events);
    if (got <= 0) break;  // nothing more for now (EAGAIN), or the watch is gone
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // A file created under the name is only complete when it is closed;
      // a rename brings a complete one.
      const bool ours = event->len > 0 && watch->name == event->name;
      if (ours && (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
        news.saved = true;
        news.gone = false;
      }
      // saved stays set, so a save followed by a deletion reports both; the reverse order ends
      // with gone false.
      if (ours && (event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) news.gone = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return news;
}

void file_watch_close(FileWatch* watch) {
  if (watch->fd >= 0) close(watch->fd);
  watch->fd = -1;
  watch->folder = -1;
}
