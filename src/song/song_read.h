// Reading a song in either of its forms, told apart by their content: a
// container starts with "MBSG" (song_file.h); anything else is read as a song
// text (song_text.h) and made into the container it describes, unless its
// name ends in ".mbsg" or it holds control bytes no text has (then it is a
// broken container, and the container's reader says why).
//
// song_read_bytes(song, data, size, name) reads bytes already in memory;
// song_read_file(song, path) reads a file, only a regular one, as
// song_file_load does (a folder, a named pipe or a device is refused without
// being read), and a text of at most song_text_max_bytes (song_text.h), as
// song_text_load reads one; the file is opened once, and the bytes that tell
// its form are the first of those read. Both return false
// on a fault with song_file_error naming the file and the fault: for a text,
// "NAME:LINE:COLUMN: what was expected", as `song build` reports it. Given
// `read`, both also give back the song as it was read: a text's with the
// places of its lines (song_text.h), a container's without.
//
// song_text_to_file(text, song, name) makes a read text into a checked
// container; song_file_to_text gives a container's text form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/song_file.h"
#include "song/song_text.h"

bool song_read_bytes(SongFile* song, const uint8_t* data, size_t size, const char* name,
                     SongText* read = nullptr);
bool song_read_file(SongFile* song, const char* path, SongText* read = nullptr);

bool song_text_to_file(const SongText& text, SongFile* song, const char* name);
SongText song_file_to_text(const SongFile& song);
