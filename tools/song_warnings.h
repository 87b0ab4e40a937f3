// What `song check` and `song build` say about a song: the checker's warnings
// (song_check.h) and, from one render of the song from its top (one pass and
// 2 s after it), the samples that reach full scale, where the mix clips.
//
// tool_song_warnings(text, song, name) gives each as one line, the file named
// as `name`; none for a song without mistakes.
#pragma once

#include <string>
#include <vector>

#include "song/song_file.h"
#include "song/song_text.h"

std::vector<std::string> tool_song_warnings(const SongText& text, const SongFile& song, const std::string& name);

// "N samples clipped (the first at T s)", or empty when none did.
std::string tool_clipped_words(int64_t clipped_samples, int64_t first_clipped_frame);
