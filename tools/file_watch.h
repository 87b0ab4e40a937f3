// Noticing that a file has been saved: inotify on the file's folder, so that
// both ways editors save are seen (writing the file in place, and writing
// another file and renaming it over the name).
//
//   FileWatch watch;
//   if (!file_watch_open(&watch, path, &error)) ...
//   const FileWatchNews news = file_watch_news(&watch);
//   if (news.saved) ... read the file again
//   if (news.gone) ... say that it is gone
//   file_watch_close(&watch);
//
// file_watch_news never waits: it takes what the folder reported since the
// last call and says whether the file was closed after writing, or a file was
// moved or created under its name (saved), and whether the last that happened
// to the name was the file's deletion or its renaming away (gone).
#pragma once

#include <string>

struct FileWatch {
  int fd = -1;
  int folder = -1;
  std::string name;  // the file's name within its folder
};

bool file_watch_open(FileWatch* watch, const std::string& path, std::string* error);
struct FileWatchNews {
  bool saved = false;
  bool gone = false;
};

FileWatchNews file_watch_news(FileWatch* watch);
void file_watch_close(FileWatch* watch);
