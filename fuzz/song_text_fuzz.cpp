// Fuzzes the song text form (song/song_text.h) both ways round.
//
// As text: whatever song_text_read accepts is a song the container holds; its
// listing by song_text_write reads back to the same song, and listing that
// again gives the same text. The song is also written as a container and read
// back by the container's reader, which must accept it and give the same
// bytes and offsets.
//
// As a container: whatever song_file_parse accepts, listed by
// song_text_write, reads back to the same bytes and offsets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "song/song_text.h"
#include "song/song_file.h"
#include "song_text_same.h"

namespace {

SongFile container;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "song_text_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Listing the song and reading the listing back gives the song again.
std::string check_listing(const SongText& song) {
  const std::string text = song_text_write(song);
  SongText again;
  std::string error;
  if (!song_text_read(text, "listing", &again, &error)) {
    fault("the reader refuses what the writer wrote", error + "\n" + text);
  }
  if (!same_song(song, again)) fault("the listing reads back to another song", text);
  return text;
}

// The song through the container: written, then read by the reader the tool
// uses.
void check_container(const SongText& song) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&bytes, &size);
  if (stream == nullptr) std::abort();
  const int32_t patterns = static_cast<int32_t>(song.pattern_offsets.size());
  const bool written = song_file_write(stream, "memory", patterns, song.pattern_offsets.data(),
                                       song.master_offset, song.track_data.data(),
                                       static_cast<int32_t>(song.track_data.size()));
  std::fclose(stream);
  if (!written) fault("a song read from text does not fit the container", song_file_error);
  const bool read = song_file_parse(&container, reinterpret_cast<const uint8_t*>(bytes), size, "memory");
  std::free(bytes);
  if (!read) fault("the container reader refuses a song read from text", song_file_error);
  SongText back;
  back.pattern_offsets.assign(container.pattern_offsets, container.pattern_offsets + container.pattern_count);
  back.master_offset = container.master_offset;
  back.track_data.assign(container.track_data, container.track_data + container.track_bytes);
  if (!same_song(song, back)) fault("the container holds another song than the text", "");
}

// A fault is given as "input:LINE:COLUMN: ...", at a place inside the text:
// a line of it (or the one after its last newline) and a column of that line
// or just behind its end.
void check_fault_place(const std::string& text, const std::string& error) {
  unsigned line = 0, column = 0;
  int used = 0;
  if (error.rfind("input:", 0) != 0 || std::sscanf(error.c_str() + 6, "%u:%u: %n", &line, &column, &used) != 2 ||
      used == 0) {
    fault("a fault in the text is not given as NAME:LINE:COLUMN: ...", error);
  }
  size_t start = 0;
  for (unsigned n = 1; n < line && start <= text.size(); ++n) {
    const size_t end = text.find('\n', start);
    start = end == std::string::npos ? text.size() + 1 : end + 1;
  }
  if (line == 0 || start > text.size()) fault("a fault names a line the text does not have", error);
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  if (column == 0 || column > end - start + 1) fault("a fault names a column its line does not have", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SongText song;
  std::string error;
  if (song_text_read(text, "input", &song, &error)) {
    check_container(song);
    const std::string listing = check_listing(song);
    SongText again;
    song_text_read(listing, "listing", &again, &error);
    if (song_text_write(again) != listing) fault("listing a listed song changes the text", listing);
  } else {
    check_fault_place(text, error);
  }

  if (song_file_parse(&container, data, size, "input")) {
    SongText listed;
    listed.pattern_offsets.assign(container.pattern_offsets, container.pattern_offsets + container.pattern_count);
    listed.master_offset = container.master_offset;
    listed.track_data.assign(container.track_data, container.track_data + container.track_bytes);
    check_listing(listed);
  }
  return 0;
}
