// The song container (.mbsg), so that songs other than the built-in one can be
// played. Little-endian:
//
//   offset   size    content
//   0        4       "MBSG"
//   4        1       P, the number of patterns (0..255)
//   5        4 x P   offset of each pattern's first byte in the track data
//   5 + 4P   4       offset of the master track's first byte in the track data
//   9 + 4P   rest    the track data, 1 to 1048576 bytes
//
// A song with a tempo (song_timing.h) is stored the same way after a mark of
// its own and the tempo:
//
//   0        4       "MBST"
//   4        4       the tempo, beats a minute, a 32-bit float from 30 to 300
//   8        ...     as above from offset 4: P, the offsets, the track data
//
// so a song without a tempo is stored exactly as before, and a reader that
// knows only "MBSG" refuses a song with a tempo as no song file rather than
// play it at the wrong speed.
//
// Tracks are read from the track data as the built-in song's are from their
// back-to-back storage (a track may run on into the bytes after it), bounded
// by the end of the track data.
//
// song_file_load reads and checks a file; song_file_parse checks bytes already
// in memory. Both return false on a fault, with song_file_error naming the
// file and the fault (with the system's reason where there is one). Only a
// regular file is read: a folder, a named pipe or a device is refused without
// being read. A checked song is played through the music session
// (session/session.h).
// song_file_save writes a song to a path, in place; song_file_save_builtin
// writes the built-in one. song_file_write writes a song into a stream the
// caller opened (and closes), naming `name` in song_file_error. A song the
// reader would refuse is not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <sys/types.h>

#include <vector>

#include "song/song_timing.h"

constexpr int32_t song_file_max_patterns = 255;
constexpr int32_t song_file_max_track_bytes = 1048576;
constexpr int32_t song_file_header_bytes = 9;  // magic, P and the master offset
constexpr int32_t song_file_tempo_bytes = 4;   // after "MBST"
constexpr int32_t song_file_max_bytes =
    song_file_header_bytes + song_file_tempo_bytes + 4 * song_file_max_patterns + song_file_max_track_bytes;

// A checked song: its bytes, as many as it has, and where its tracks lie in
// them. The pointers point into `bytes`: a copy of the record (with `=`)
// still points into the one it was copied from, so a song is passed on by
// parsing its bytes again (song_file_parse), as the session does.
struct SongFile {
  int32_t size = 0;  // bytes held in `bytes`
  int32_t pattern_count = 0;
  int32_t pattern_offsets[song_file_max_patterns] = {};
  int32_t master_offset = 0;
  int32_t track_bytes = 0;
  const uint8_t* track_data = nullptr;  // within `bytes`
  const uint8_t* patterns[song_file_max_patterns] = {};  // first byte of each pattern
  float tempo = 0.0f;  // beats a minute; 0: none
  std::vector<uint8_t> bytes;  // the container, `size` bytes
};

// The frames a row of the song lasts (null: the built-in song, 7000).
inline int32_t song_file_row_frames(const SongFile* song) {
  return song != nullptr ? song_tempo_row_frames(song->tempo) : session_row_frames;
}

// The last fault of a read or write on this thread (each thread has its own,
// so songs may be read on several threads at once).
extern thread_local char song_file_error[512];

// The file at path opened for reading, as song_file_load opens it: only a
// regular file, and a named pipe or a device without being opened. -1 with
// song_file_error set when it is none or cannot be opened. song_file_read_up_to
// then reads up to size bytes, as many as the file holds (-1 with errno set
// when a read fails), for readers of other files that take a song's limits.
int song_file_open_regular(const char* path);
ssize_t song_file_read_up_to(int file, uint8_t* bytes, size_t size);

bool song_file_parse(SongFile* song, const uint8_t* data, size_t size, const char* name);
bool song_file_load(SongFile* song, const char* path);
// The rest of a file the caller opened with song_file_open_regular (and
// closes), whose first head_bytes bytes it has read into head
// already, read and checked as song_file_load does, so that the bytes looked
// at and the bytes read are of one file.
bool song_file_load_rest(SongFile* song, int file, const char* path, const uint8_t* head, size_t head_bytes);

// tempo 0 writes a song without one ("MBSG"); any other tempo must lie in
// song_tempo_lowest..song_tempo_highest.
bool song_file_save(const char* path, int32_t pattern_count, const int32_t* pattern_offsets,
                    int32_t master_offset, const uint8_t* track_data, int32_t track_bytes, float tempo = 0.0f);
bool song_file_save_builtin(const char* path);
bool song_file_write(FILE* file, const char* name, int32_t pattern_count, const int32_t* pattern_offsets,
                     int32_t master_offset, const uint8_t* track_data, int32_t track_bytes, float tempo = 0.0f);

// A container's bytes laid out for a song of at most song_file_max_patterns
// patterns, unchecked: song_file_parse says whether the reader takes them.
std::vector<uint8_t> song_file_layout(int32_t pattern_count, const int32_t* pattern_offsets, int32_t master_offset,
                                      const uint8_t* track_data, size_t track_bytes, float tempo);
