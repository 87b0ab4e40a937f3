// Writes a song container (.mbsg) through output_file.h: the file takes its
// name only when complete, and a failure leaves an existing file of that name
// as it was. The song is checked and encoded by song_file_write.
//
//   std::string error;
//   if (!save_song(path, patterns, offsets, master, data, bytes, error)) ...
//   if (!save_builtin_song(path, error)) ...
//
// error reads like song_file_error: the file's name, then "cannot create it",
// "cannot write it" or "not written" and the reason.
#pragma once

#include <cstdint>
#include <string>

bool save_song(const std::string& path, int32_t pattern_count, const int32_t* pattern_offsets,
               int32_t master_offset, const uint8_t* track_data, int32_t track_bytes, std::string& error,
               float tempo = 0.0f);
bool save_builtin_song(const std::string& path, std::string& error);
