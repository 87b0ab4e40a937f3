// Noticing that a file has been saved: inotify on the file's folder, so that
// both ways editors save are seen (writing the file in place, and writing
// another file and renaming it over the name).
//
//   FileWatch watch;
//   if (!file_watch_open(&watch, path, &error)) ...
//   if (file_watch_saved(&watch)) ... read the file again
//   file_watch_close(&watch);
//
// file_watch_saved never waits: it takes what the folder reported since the
// last call and says whether the file was closed after writing, or a file was
// moved or created under its name.
#pragma once

#include <string>

struct FileWatch {
  int fd = -1;
  int folder = -1;
  std::string name;  // the file's name within its folder
};

bool file_watch_open(FileWatch* watch, const std::string& path, std::string* error);
bool file_watch_saved(FileWatch* watch);
void file_watch_close(FileWatch* watch);
