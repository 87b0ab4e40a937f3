#include "sound_out.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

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

SoundMemory& sound_memory(void* user) { return *static_cast<SoundMemory*>(user); }

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(sound_memory(user).bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  SoundMemory& memory = sound_memory(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<sf_count_t>(memory.position);
  if (whence == SEEK_END) base = static_cast<sf_count_t>(memory.bytes.size());
  if (base + offset < 0) return -1;
  memory.position = static_cast<size_t>(base + offset);
  return base + offset;
}

sf_count_t memory_read(void* data, sf_count_t count, void* user) {
  SoundMemory& memory = sound_memory(user);
  if (count <= 0 || memory.position >= memory.bytes.size()) return 0;
  const size_t got = std::min(static_cast<size_t>(count), memory.bytes.size() - memory.position);
  std::memcpy(data, memory.bytes.data() + memory.position, got);
  memory.position += got;
  return static_cast<sf_count_t>(got);
}

// Writes at the position, past the end as a file would (a gap reads as
// zeros). The vector's growth may fail; the exception stops here, before it
// could cross the encoder.
sf_count_t memory_write(const void* data, sf_count_t count, void* user) {
  SoundMemory& memory = sound_memory(user);
  if (memory.fault != 0) return 0;
  if (count <= 0) return 0;
  const size_t size = static_cast<size_t>(count);
  try {
    if (memory.bytes.size() < memory.position + size) memory.bytes.resize(memory.position + size);
  } catch (const std::bad_alloc&) {
    memory.fault = ENOMEM;
    return 0;
  } catch (const std::length_error&) {
    memory.fault = ENOMEM;
    return 0;
  }
  std::memcpy(memory.bytes.data() + memory.position, data, size);
  memory.position += size;
  return count;
}

sf_count_t memory_tell(void* user) { return static_cast<sf_count_t>(sound_memory(user).position); }

SF_VIRTUAL_IO memory_io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};

// The reason of a failed write: the system's when the output's own writes
// failed (`fault`), otherwise libsndfile's.
std::string sound_fault(int fault, SNDFILE* sound) {
  return fault != 0 ? std::strerror(fault) : sf_strerror(sound);
}

// Closes the sound, which writes what is left; `fault` is the output's, read
// after the close since the close's own writes can set it.
bool close_sound(SNDFILE* sound, const int& fault, std::string& error) {
  const int closed = sf_close(sound);
  if (fault != 0) {
    error = std::strerror(fault);
    return false;
  }
  if (closed != 0) {
    error = sf_error_number(closed);
    return false;
  }
  return true;
}

}  // namespace

bool sound_can_seek(const OutputFile& out) {
  return out.stream != nullptr && lseek(fileno(out.stream), 0, SEEK_CUR) >= 0;
}

SNDFILE* sound_open(OutputFile& out, SF_INFO* info) {
  // A WAV or FLAC writer goes back to its header at the end: a pipe is refused
  // before any byte goes into it.
  if (!sound_can_seek(out)) {
    if (out.fault == 0) out.fault = out.stream == nullptr ? EBADF : errno;
    return nullptr;
  }
  return sf_open_virtual(&sound_io, SFM_WRITE, info, &out);
}

bool sound_close(OutputFile& out, SNDFILE* sound, std::string& error) {
  return close_sound(sound, out.fault, error);
}

std::string sound_error(const OutputFile& out, SNDFILE* sound) { return sound_fault(out.fault, sound); }

SNDFILE* sound_open_memory(SoundMemory& memory, SF_INFO* info) {
  return sf_open_virtual(&memory_io, SFM_WRITE, info, &memory);
}

bool sound_close_memory(SoundMemory& memory, SNDFILE* sound, std::string& error) {
  return close_sound(sound, memory.fault, error);
}

std::string sound_memory_error(const SoundMemory& memory, SNDFILE* sound) {
  return sound_fault(memory.fault, sound);
}
