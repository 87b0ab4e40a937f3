#include "song/song_read.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>


namespace {

bool song_read_is_container(const uint8_t* data, size_t size) {
  return size >= 4 && (std::memcmp(data, "MBSG", 4) == 0 || std::memcmp(data, "MBST", 4) == 0);
}

// Whether bytes that are no container are to be read as a text: not when the
// name says it is a container, nor when they hold what no text holds (NUL or
// other control bytes than tab and line ends, in its first bytes); the
// container's reader then
// says what is wrong with them.
bool song_read_as_text(const uint8_t* data, size_t size, const char* name) {
  const size_t length = std::strlen(name);
  if (length >= 5 && strcasecmp(name + length - 5, ".mbsg") == 0) return false;
  // The first bytes tell: a text with a stray control byte further on is
  // still a text, and its reader says where the byte is.
  for (size_t i = 0; i < size && i < 4; ++i) {
    const uint8_t c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

void song_read_fail(const char* text) { std::snprintf(song_file_error, sizeof song_file_error, "%s", text); }

}  // namespace

bool song_text_to_file(const SongText& text, SongFile* song, const char* name) {
  const size_t patterns = text.pattern_offsets.size();
  if (patterns > static_cast<size_t>(song_file_max_patterns) ||
      text.track_data.size() > static_cast<size_t>(song_file_max_track_bytes)) {
    std::snprintf(song_file_error, sizeof song_file_error, "%s: too big for a song container", name);
    return false;
  }
  // The container is laid out in a buffer of the call's own (so texts may be
  // read on several threads at once) and checked into its SongFile.
  const std::vector<uint8_t> layout =
      song_file_layout(static_cast<int32_t>(patterns), text.pattern_offsets.data(), text.master_offset,
                       text.track_data.data(), text.track_data.size(), text.tempo);
  return song_file_parse(song, layout.data(), layout.size(), name);
}

SongText song_file_to_text(const SongFile& song) {
  SongText text;
  text.pattern_offsets.assign(song.pattern_offsets, song.pattern_offsets + song.pattern_count);
  text.master_offset = song.master_offset;
  text.tempo = song.tempo;
  text.track_data.assign(song.track_data, song.track_data + song.track_bytes);
  return text;
}

bool song_read_bytes(SongFile* song, const uint8_t* data, size_t size, const char* name, SongText* read) {
  if (song_read_is_container(data, size) || !song_read_as_text(data, size, name)) {
    if (!song_file_parse(song, data, size, name)) return false;
    if (read != nullptr) *read = song_file_to_text(*song);
    return true;
  }
  if (size > song_text_max_bytes) {
    std::snprintf(song_file_error, sizeof song_file_error, "%s: too long for a song text: more than %zu bytes",
                  name, song_text_max_bytes);
    return false;
  }
  SongText text;
  std::string error;
  if (!song_text_read(std::string(reinterpret_cast<const char*>(data), size), name, &text, &error)) {
    song_read_fail(error.c_str());
    return false;
  }
  if (!song_text_to_file(text, song, name)) return false;
  if (read != nullptr) *read = std::move(text);
  return true;
}

bool song_read_file(SongFile* song, const char* path, SongText* read) {
  // The file is opened once: the first bytes tell the form, and the rest is
  // read from the same file, so that a name given to another file in between
  // (a song saved by renaming over it) cannot mix the two.
  const int file = song_file_open_regular(path);
  if (file < 0) return false;
  uint8_t mark[4] = {};
  const ssize_t marked = song_file_read_up_to(file, mark, sizeof mark);
  if (marked < 0) {
    const int fault = errno;
    close(file);
    std::snprintf(song_file_error, sizeof song_file_error, "%s: cannot read it: %s", path, std::strerror(fault));
    return false;
  }
  const size_t head = static_cast<size_t>(marked);
  if (song_read_is_container(mark, head) || !song_read_as_text(mark, head, path)) {
    const bool loaded = song_file_load_rest(song, file, path, mark, head);
    close(file);
    if (loaded && read != nullptr) *read = song_file_to_text(*song);
    return loaded;
  }
  std::string contents;
  std::string error;
  const bool loaded = song_text_load_rest(file, path, mark, head, &contents, &error);
  close(file);
  if (!loaded) {
    song_read_fail(error.c_str());
    return false;
  }
  return song_read_bytes(song, reinterpret_cast<const uint8_t*>(contents.data()), contents.size(), path, read);
}
