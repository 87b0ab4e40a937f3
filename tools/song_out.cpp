/*
 * Saves a song by opening an output file, letting song_file_write encode into its stream and then
 * committing it; a step that fails ends the save with its reason in error. The built-in song goes
 * the same way, with the default tempo.
 */
#include "song_out.h"

#include <cstring>

#include "output_file.h"
#include "song/song.h"
#include "song/song_file.h"

bool save_song(const std::string& path, int32_t pattern_count, const int32_t* pattern_offsets,
               int32_t master_offset, const uint8_t* track_data, int32_t track_bytes, std::string& error,
               float tempo) {
  OutputFile out;
  if (!output_open(out, path)) {
    error = path + ": cannot create it: " + std::strerror(out.fault);
    return false;
  }
  if (!song_file_write(out.stream, path.c_str(), pattern_count, pattern_offsets, master_offset, track_data,
                       track_bytes, tempo)) {
    // song_file_write was given the path, so its message needs no prefix here.
    error = song_file_error;
    output_discard(out);
    return false;
  }
  if (!output_commit(out)) {
    error = path + ": cannot write it: " + std::strerror(out.fault);
    return false;
  }
  return true;
}

bool save_builtin_song(const std::string& path, std::string& error) {
  return save_song(path, song_pattern_count, song_pattern_offsets, song_master_offset, song_bytes,
                   song_bytes_size, error);
}
