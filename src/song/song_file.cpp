#include "song/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/wav_header.h"
#include "song/song.h"

thread_local char song_file_error[512];

namespace {

const uint8_t song_file_magic[4] = {'M', 'B', 'S', 'G'};
const uint8_t song_file_tempo_magic[4] = {'M', 'B', 'S', 'T'};  // a song with a tempo

bool song_file_marked(const uint8_t* bytes) {
  return std::memcmp(bytes, song_file_magic, 4) == 0 || std::memcmp(bytes, song_file_tempo_magic, 4) == 0;
}

void song_file_fail(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

void song_file_fail(const char* name, const char* format, ...) {
  char fault[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(fault, sizeof fault, format, args);
  va_end(args);
  std::snprintf(song_file_error, sizeof song_file_error, "%s: %s", name, fault);
}

uint32_t song_file_u32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Leaves the record holding no song, as after a rejected file.
void song_file_clear(SongFile* song) {
  song->size = 0;
  song->pattern_count = 0;
  song->track_bytes = 0;
  song->track_data = nullptr;
  song->tempo = 0.0f;
}

// Checks the container held in song->bytes[0 .. size) and fills in the rest of
// the record.
bool song_file_check(SongFile* song, size_t size, const char* name) {
  song->bytes.resize(size);
  const uint8_t* bytes = song->bytes.data();
  song_file_clear(song);
  if (size < 4) {
    song_file_fail(name, "too short: %zu bytes, not even the 4-byte \"MBSG\" mark", size);
    return false;
  }
  if (!song_file_marked(bytes)) {
    song_file_fail(name, "not a song file: it does not start with \"MBSG\"");
    return false;
  }
  // A song with a tempo holds it before the rest, which is laid out as in a
  // song without one.
  const bool has_tempo = std::memcmp(bytes, song_file_tempo_magic, 4) == 0;
  float tempo = 0.0f;
  if (has_tempo) {
    if (size < 8) {
      song_file_fail(name, "too short: it ends before the tempo");
      return false;
    }
    tempo = song_read_float(bytes + 4);
    if (!song_tempo_valid(tempo)) {
      song_file_fail(name, "the tempo %g is outside %g..%g beats a minute", static_cast<double>(tempo),
                     song_tempo_lowest, song_tempo_highest);
      return false;
    }
    bytes += song_file_tempo_bytes;
    size -= song_file_tempo_bytes;
  }
  if (size < 5) {
    song_file_fail(name, "too short: it ends before the number of patterns");
    return false;
  }
  const int32_t patterns = bytes[4];
  const size_t header = static_cast<size_t>(song_file_header_bytes) + 4u * static_cast<size_t>(patterns);
  if (size < header) {
    song_file_fail(name, "too short: %zu bytes, but the header of %d patterns takes %zu", size,
                   patterns, header);
    return false;
  }
  if (size == header) {
    song_file_fail(name, "too short: no track data after the %zu-byte header", header);
    return false;
  }
  const size_t track_bytes = size - header;
  if (track_bytes > static_cast<size_t>(song_file_max_track_bytes)) {
    song_file_fail(name, "too long: more than %d bytes of track data", song_file_max_track_bytes);
    return false;
  }
  for (int32_t p = 0; p < patterns; ++p) {
    const uint32_t offset = song_file_u32(bytes + 5 + 4 * p);
    if (offset >= track_bytes) {
      song_file_fail(name, "the offset %u of pattern %d lies outside the %zu bytes of track data",
                     offset, p, track_bytes);
      return false;
    }
    song->pattern_offsets[p] = static_cast<int32_t>(offset);
  }
  const uint32_t master = song_file_u32(bytes + 5 + 4 * patterns);
  if (master >= track_bytes) {
    song_file_fail(name, "the offset %u of the master track lies outside the %zu bytes of track data",
                   master, track_bytes);
    return false;
  }
  song->size = static_cast<int32_t>(size) + (has_tempo ? song_file_tempo_bytes : 0);
  song->tempo = tempo;
  song->pattern_count = patterns;
  song->master_offset = static_cast<int32_t>(master);
  song->track_bytes = static_cast<int32_t>(track_bytes);
  song->track_data = bytes + header;
  for (int32_t p = 0; p < patterns; ++p) song->patterns[p] = song->track_data + song->pattern_offsets[p];
  song_file_error[0] = '\0';
  return true;
}

// A file longer than any container: report the wrong mark first, if it has
// one, since that says more about what the file is.
bool song_file_too_long(SongFile* song, const char* name) {
  song_file_clear(song);
  if (!song_file_marked(song->bytes.data())) {
    song_file_fail(name, "not a song file: it does not start with \"MBSG\"");
  } else {
    song_file_fail(name, "too long: more than %d bytes of track data", song_file_max_track_bytes);
  }
  return false;
}

// The reason a file that is not a regular file is not read.
const char* song_file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a regular file";
  if (S_ISCHR(mode)) return "it is a character device, not a regular file";
  if (S_ISBLK(mode)) return "it is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Reads up to size bytes, as many as the file holds; -1 with errno set when a
// read fails.
ssize_t song_file_read(int file, uint8_t* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t part = read(file, bytes + got, size - got);
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return -1;
    if (part == 0) break;
    got += static_cast<size_t>(part);
  }
  return static_cast<ssize_t>(got);
}

// Lays out a container's header: the mark, the tempo if there is one, P,
// the offsets. Returns its length.
size_t song_file_put_header(uint8_t* header, int32_t pattern_count, const int32_t* pattern_offsets,
                            int32_t master_offset, float tempo) {
  size_t at = 0;
  if (tempo != 0.0f) {
    std::memcpy(header, song_file_tempo_magic, 4);
    put_u32_le(header + 4, std::bit_cast<uint32_t>(tempo));
    at = song_file_tempo_bytes;
  } else {
    std::memcpy(header, song_file_magic, 4);
  }
  header[at + 4] = static_cast<uint8_t>(pattern_count);
  for (int32_t p = 0; p < pattern_count; ++p) {
    put_u32_le(header + at + 5 + 4 * p, static_cast<uint32_t>(pattern_offsets[p]));
  }
  put_u32_le(header + at + 5 + 4 * pattern_count, static_cast<uint32_t>(master_offset));
  return at + static_cast<size_t>(song_file_header_bytes + 4 * pattern_count);
}

// Checks that the reader would accept the song and builds the container's
// header for it.
bool song_file_header(const char* name, int32_t pattern_count, const int32_t* pattern_offsets,
                      int32_t master_offset, int32_t track_bytes, float tempo, uint8_t* header,
                      size_t* header_bytes) {
  if (tempo != 0.0f && !song_tempo_valid(tempo)) {
    song_file_fail(name, "not written: the tempo %g is outside %g..%g beats a minute", static_cast<double>(tempo),
                   song_tempo_lowest, song_tempo_highest);
    return false;
  }
  if (pattern_count < 0 || pattern_count > song_file_max_patterns || track_bytes < 1 ||
      track_bytes > song_file_max_track_bytes) {
    song_file_fail(name, "not written: the song does not fit the container");
    return false;
  }
  // Write only what the reader accepts: every offset within the track data.
  bool inside = master_offset >= 0 && master_offset < track_bytes;
  for (int32_t p = 0; p < pattern_count; ++p) {
    inside = inside && pattern_offsets[p] >= 0 && pattern_offsets[p] < track_bytes;
  }
  if (!inside) {
    song_file_fail(name, "not written: a track offset lies outside the track data");
    return false;
  }
  *header_bytes = song_file_put_header(header, pattern_count, pattern_offsets, master_offset, tempo);
  return true;
}

// Writes the header and the track data and pushes them out of the stream's
// buffer, so that a full disk is reported here with its reason.
bool song_file_put(FILE* file, const char* name, const uint8_t* header, size_t header_bytes,
                   const uint8_t* track_data, int32_t track_bytes) {
  errno = 0;
  bool ok = std::fwrite(header, 1, header_bytes, file) == header_bytes;
  ok = ok && std::fwrite(track_data, 1, static_cast<size_t>(track_bytes), file) == static_cast<size_t>(track_bytes);
  ok = ok && std::fflush(file) == 0;
  if (!ok) {
    song_file_fail(name, "cannot write it: %s", std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

}  // namespace

bool song_file_parse(SongFile* song, const uint8_t* data, size_t size, const char* name) {
  // Anything longer than the largest container cannot be one: only its first
  // bytes are kept, to tell a wrong mark from a file that is too long.
  const size_t most = song_file_max_bytes;
  const size_t kept = size > most ? 4 : size;
  song->bytes.assign(data, data + kept);
  if (size > most) return song_file_too_long(song, name);
  return song_file_check(song, kept, name);
}

int song_file_open_regular(const char* path) {
  // Only a regular file is read: a named pipe could block for ever and a
  // device could never end. The name is examined before it is opened, so that
  // neither is even opened, and the file opened is examined again, in case the
  // name was changed in between.
  struct stat info;
  if (stat(path, &info) != 0) {
    song_file_fail(path, "cannot open it: %s", std::strerror(errno));
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    song_file_fail(path, "cannot read it: %s", song_file_kind(info.st_mode));
    return -1;
  }
  const int file = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    song_file_fail(path, "cannot open it: %s", std::strerror(errno));
    return -1;
  }
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    song_file_fail(path, "cannot read it: %s", song_file_kind(info.st_mode));
    close(file);
    return -1;
  }
  return file;
}

ssize_t song_file_read_up_to(int file, uint8_t* bytes, size_t size) { return song_file_read(file, bytes, size); }

bool song_file_load(SongFile* song, const char* path) {
  song_file_clear(song);  // a file that cannot be read leaves no song either
  const int file = song_file_open_regular(path);
  if (file < 0) return false;
  const bool read = song_file_load_rest(song, file, path, nullptr, 0);
  close(file);
  return read;
}

bool song_file_load_rest(SongFile* song, int file, const char* path, const uint8_t* head, size_t head_bytes) {
  song_file_clear(song);
  const size_t most = song_file_max_bytes;
  if (head_bytes > most) head_bytes = most;
  // Read as much as the largest container holds, and then try one byte more,
  // so that a longer file is noticed without reading all of it; the record
  // keeps only what the file held.
  song->bytes.resize(most);
  if (head_bytes != 0) std::memcpy(song->bytes.data(), head, head_bytes);
  uint8_t extra = 0;
  const ssize_t rest = song_file_read(file, song->bytes.data() + head_bytes, most - head_bytes);
  const ssize_t got = rest < 0 ? -1 : static_cast<ssize_t>(head_bytes) + rest;
  const ssize_t more = got == static_cast<ssize_t>(most) ? song_file_read(file, &extra, 1) : 0;
  const int fault = errno;
  if (got < 0 || more < 0) {
    song_file_fail(path, "cannot read it: %s", std::strerror(fault));
    return false;
  }
  if (more > 0) return song_file_too_long(song, path);
  // Only what the file held is kept, before the record points into it.
  song->bytes.resize(static_cast<size_t>(got));
  song->bytes.shrink_to_fit();
  return song_file_check(song, static_cast<size_t>(got), path);
}

bool song_file_write(FILE* file, const char* name, int32_t pattern_count, const int32_t* pattern_offsets,
                     int32_t master_offset, const uint8_t* track_data, int32_t track_bytes, float tempo) {
  uint8_t header[song_file_header_bytes + song_file_tempo_bytes + 4 * song_file_max_patterns];
  size_t header_bytes = 0;
  if (!song_file_header(name, pattern_count, pattern_offsets, master_offset, track_bytes, tempo, header,
                        &header_bytes)) {
    return false;
  }
  return song_file_put(file, name, header, header_bytes, track_data, track_bytes);
}

std::vector<uint8_t> song_file_layout(int32_t pattern_count, const int32_t* pattern_offsets, int32_t master_offset,
                                      const uint8_t* track_data, size_t track_bytes, float tempo) {
  uint8_t header[song_file_header_bytes + song_file_tempo_bytes + 4 * song_file_max_patterns];
  const size_t header_bytes = song_file_put_header(header, pattern_count, pattern_offsets, master_offset, tempo);
  std::vector<uint8_t> bytes(header, header + header_bytes);
  bytes.insert(bytes.end(), track_data, track_data + track_bytes);
  return bytes;
}

bool song_file_save(const char* path, int32_t pattern_count, const int32_t* pattern_offsets,
                    int32_t master_offset, const uint8_t* track_data, int32_t track_bytes, float tempo) {
  // A song the reader would refuse is not written, and no file is made for it.
  uint8_t header[song_file_header_bytes + song_file_tempo_bytes + 4 * song_file_max_patterns];
  size_t header_bytes = 0;
  if (!song_file_header(path, pattern_count, pattern_offsets, master_offset, track_bytes, tempo, header,
                        &header_bytes)) {
    return false;
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    song_file_fail(path, "cannot create it: %s", std::strerror(errno));
    return false;
  }
  bool ok = song_file_put(file, path, header, header_bytes, track_data, track_bytes);
  if (std::fclose(file) != 0 && ok) {
    song_file_fail(path, "cannot write it: %s", std::strerror(errno));
    ok = false;
  }
  return ok;
}

bool song_file_save_builtin(const char* path) {
  return song_file_save(path, song_pattern_count, song_pattern_offsets, song_master_offset,
                        song_bytes, song_bytes_size);
}
