// Shared by the song text fuzz targets: whether two songs are the same
// bytes and offsets.
#pragma once

#include "song/song_text.h"

inline bool same_song(const SongText& a, const SongText& b) {
  return a.pattern_offsets == b.pattern_offsets && a.master_offset == b.master_offset &&
         a.track_data == b.track_data;
}
