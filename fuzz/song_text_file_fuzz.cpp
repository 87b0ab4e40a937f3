// Fuzzes the song text as song build reads it: any bytes as a file
// (song_text_load), then read as a song (song_text_read).
//
// The input's first byte picks the file: 0xFF makes it longer than any song
// text (the rest of the input, then zeros up to one byte past the limit, a
// sparse file, which the loader refuses by its size unread), anything else a file of exactly the rest of the input. The
// file lives in memory (memfd), reached by its /proc path as a regular file.
//
// Checked: the loader gives back the file's bytes exactly, or refuses a file
// past the limit; a text that starts with a byte-order mark reads as the
// same text without it (the same song, or the same fault); and a fault's
// message is "NAME:LINE:COLUMN: ..." on one short line, with nothing in it a
// terminal would take as a command and no byte that is not UTF-8, whatever
// bytes the text holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "song/song_text.h"
#include "song_text_same.h"

namespace {

constexpr size_t most_message_bytes = 640;  // the name, a place, the reason and a short quote

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "song_text_file_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Printable text: no control byte, no DEL, and valid UTF-8 throughout.
bool printable(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    size_t length = 1;
    if (c >= 0x80) {
      length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
      for (size_t k = 1; k < length; ++k) {
        if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
      }
    }
    i += length;
  }
  return true;
}

void check_message(const std::string& name, const std::string& error) {
  if (error.rfind(name + ":", 0) != 0) fault("a fault does not start with the file's name", error);
  if (error.size() > name.size() + most_message_bytes) fault("a fault's message is long", error.substr(0, 2000));
  if (!printable(error.substr(name.size()))) fault("a fault's message holds bytes a terminal would act on", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool oversized = data[0] == 0xFF;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int file = memfd_create("song-text", MFD_CLOEXEC);
  if (file < 0) std::abort();
  if (write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (oversized && ftruncate(file, static_cast<off_t>(song_text_max_bytes) + 1) != 0) std::abort();
  const std::string name = "/proc/self/fd/" + std::to_string(file);

  std::string text;
  std::string error;
  const bool loaded = song_text_load(name, &text, &error);
  close(file);
  if (oversized) {
    if (loaded) fault("a file past the limit was read", "");
    if (error != name + ": too long: more than " + std::to_string(song_text_max_bytes) +
                     " bytes, longer than the text of any song") {
      fault("a file past the limit is refused for another reason", error);
    }
    return 0;
  }
  if (!loaded) fault("a regular file within the limit was refused", error);
  if (text != bytes) fault("the file was read as other bytes", "");

  SongText song;
  const bool read = song_text_read(text, name, &song, &error);
  if (!read) check_message(name, error);
  // (A second mark right behind the first is a word of the text.)
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0 && text.compare(3, 3, "\xEF\xBB\xBF") != 0) {
    SongText plain;
    std::string plain_error;
    const bool plain_read = song_text_read(text.substr(3), name, &plain, &plain_error);
    if (plain_read != read || (read && !same_song(song, plain)) || (!read && plain_error != error)) {
      fault("a byte-order mark changes what the text reads as", error + "\n" + plain_error);
    }
  }
  return 0;
}
