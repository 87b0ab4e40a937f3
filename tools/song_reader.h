// Reading a watched song off the loop that feeds the sound: a thread of its
// own reads and checks the file (song_read_file) whenever it is asked, so
// that a huge save, or one slow to read, leaves the sound playing on.
//
//   SongReader* reader = song_reader_start(path);   // null when no thread starts
//   song_reader_ask(reader);                        // the file was saved: read it again
//   SongRead read;
//   if (song_reader_take(reader, &read)) ...        // never waits: a read that has finished
//   song_reader_stop(reader);                       // waits for a read under way
//
// Asks that come while a read is under way are one more read after it, so
// the last save is always the one read last. A finished read is kept until it
// is taken, and a later one takes its place: the loop sees only the newest.
#pragma once

#include <memory>
#include <string>

#include "song/song_file.h"

struct SongRead {
  std::unique_ptr<SongFile> song;  // the song read; null when it did not read
  std::string error;               // why not, as song_file_error says it
};

struct SongReader;

SongReader* song_reader_start(const std::string& path);
void song_reader_ask(SongReader* reader);
bool song_reader_take(SongReader* reader, SongRead* read);
void song_reader_stop(SongReader* reader);
