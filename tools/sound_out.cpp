#include "sound_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

OutputFile& sound_file(void* user) { return *static_cast<OutputFile*>(user); }

sf_count_t sound_length(void* user) { return output_length(sound_file(user)); }

sf_count_t sound_seek(sf_count_t offset, int whence, void* user) {
  OutputFile& out = sound_file(user);
  return output_seek(out, static_cast<off_t>(offset), whence) ? output_tell(out) : -1;
}

sf_count_t sound_read(void* data, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(output_read(sound_file(user), data, static_cast<size_t>(count)));
}

sf_count_t sound_write(const void* data, sf_count_t count, void* user) {
  return output_write(sound_file(user), data, static_cast<size_t>(count)) ? count : 0;
}

sf_count_t sound_tell(void* user) { return output_tell(sound_file(user)); }

SF_VIRTUAL_IO sound_io = {sound_length, sound_seek, sound_read, sound_write, sound_tell};

}  // namespace

SNDFILE* sound_open(OutputFile& out, SF_INFO* info) {
  // A WAV or FLAC writer goes back to its header at the end: a pipe is refused
  // before any byte goes into it.
  if (out.stream == nullptr || lseek(fileno(out.stream), 0, SEEK_CUR) < 0) {
    if (out.fault == 0) out.fault = out.stream == nullptr ? EBADF : errno;
    return nullptr;
  }
  return sf_open_virtual(&sound_io, SFM_WRITE, info, &out);
}

bool sound_close(OutputFile& out, SNDFILE* sound, std::string& error) {
  const int closed = sf_close(sound);
  if (out.fault != 0) {
    error = std::strerror(out.fault);
    return false;
  }
  if (closed != 0) {
    error = sf_error_number(closed);
    return false;
  }
  return true;
}

std::string sound_error(const OutputFile& out, SNDFILE* sound) {
  return out.fault != 0 ? std::strerror(out.fault) : sf_strerror(sound);
}
