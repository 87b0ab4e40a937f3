/*
 * Feeds libsndfile through two tables of callbacks, one over an OutputFile and one over a
 * temporary file, so that the errno of a failed write survives beside the stream. Both openers
 * pass the address of the caller's struct as the user pointer, so that struct must stay in place
 * until the sound is closed. A spill is opened, written, closed, copied and discarded in that
 * order, since the close still writes encoded bytes.
 */
#include "sound_out.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/wav_header.h"

namespace {

OutputFile& sound_file(void* user) { return *static_cast<OutputFile*>(user); }

sf_count_t sound_length(void* user) { return output_length(sound_file(user)); }

sf_count_t sound_seek(sf_count_t offset, int whence, void* user) {
  OutputFile& out = sound_file(user);
  // libsndfile wants the new position back, not a success flag.
  return output_seek(out, static_cast<off_t>(offset), whence) ? output_tell(out) : -1;
}

sf_count_t sound_read(void* data, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(output_read(sound_file(user), data, static_cast<size_t>(count)));
}

sf_count_t sound_write(const void* data, sf_count_t count, void* user) {
  // All or nothing: a failed write reports 0 bytes, which libsndfile takes as an error.
  return output_write(sound_file(user), data, static_cast<size_t>(count)) ? count : 0;
}

sf_count_t sound_tell(void* user) { return output_tell(sound_file(user)); }

SF_VIRTUAL_IO sound_io = {sound_length, sound_seek, sound_read, sound_write, sound_tell};

SoundSpill& sound_spill(void* user) { return *static_cast<SoundSpill*>(user); }

sf_count_t spill_length(void* user) {
  SoundSpill& spill = sound_spill(user);
  struct stat info {};
  // Bytes still in the stdio buffer are not in st_size, so they are flushed before the size is
  // asked.
  if (std::fflush(spill.file) != 0 || fstat(fileno(spill.file), &info) != 0) {
    if (spill.fault == 0) spill.fault = errno;
    return -1;
  }
  return static_cast<sf_count_t>(info.st_size);
}

sf_count_t spill_seek(sf_count_t offset, int whence, void* user) {
  SoundSpill& spill = sound_spill(user);
  if (fseeko(spill.file, static_cast<off_t>(offset), whence) != 0) return -1;
  return static_cast<sf_count_t>(ftello(spill.file));
}

sf_count_t spill_read(void* data, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(std::fread(data, 1, static_cast<size_t>(count), sound_spill(user).file));
}

sf_count_t spill_write(const void* data, sf_count_t count, void* user) {
  SoundSpill& spill = sound_spill(user);
  // After one failure nothing more is written, so the first reason is kept.
  if (spill.fault != 0) return 0;
  // Cleared so that an older errno is not taken for this write's; if fwrite sets none, EIO stands
  // in.
  errno = 0;
  if (std::fwrite(data, 1, static_cast<size_t>(count), spill.file) != static_cast<size_t>(count)) {
    spill.fault = errno != 0 ? errno : EIO;
    return 0;
  }
  return count;
}

sf_count_t spill_tell(void* user) { return static_cast<sf_count_t>(ftello(sound_spill(user).file)); }

SF_VIRTUAL_IO spill_io = {spill_length, spill_seek, spill_read, spill_write, spill_tell};

// The reason of a failed write: the system's when the output's own writes
// failed (`fault`), otherwise libsndfile's.
std::string sound_fault(int fault, SNDFILE* sound) {
  return fault != 0 ? std::strerror(fault) : sf_strerror(sound);
}

// Closes the sound, which writes what is left; `fault` is the output's, read
// after the close since the close's own writes can set it.
bool close_sound(SNDFILE* sound, const int& fault, std::string& error) {
  const int closed = sf_close(sound);
  // fault is a reference because sf_close runs the write callbacks: a copy made at the call would
  // still hold 0.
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
  // Moving by 0 changes nothing but fails on a pipe, leaving the errno that sound_open stores.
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

void sound_wav_header(uint8_t* header, uint32_t data_bytes, int32_t rate) {
  // Two channels of 16 bits: one second at 44100 Hz is 176400 data_bytes.
  wav_header_write(header, 2, static_cast<uint32_t>(rate), 16, data_bytes);
}

void sound_wav_samples(const int16_t* samples, size_t count, uint8_t* bytes) {
  // count is samples, not frames, and bytes must hold twice as many; -2 becomes FE FF.
  for (size_t i = 0; i < count; ++i) put_u16_le(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
}

SNDFILE* sound_open_spill(SoundSpill& spill, SF_INFO* info) {
  spill.file = std::tmpfile();
  if (spill.file == nullptr) {
    spill.fault = errno != 0 ? errno : EIO;
    return nullptr;
  }
  // A null result here leaves the temporary file open until sound_spill_discard.
  return sf_open_virtual(&spill_io, SFM_WRITE, info, &spill);
}

bool sound_close_spill(SoundSpill& spill, SNDFILE* sound, std::string& error) {
  if (!close_sound(sound, spill.fault, error)) return false;
  // The close may leave its last bytes in the stdio buffer, so a full disk can show only here.
  if (std::fflush(spill.file) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::string sound_spill_error(const SoundSpill& spill, SNDFILE* sound) {
  if (spill.file == nullptr) return std::string("cannot make a temporary file: ") + std::strerror(spill.fault);
  return sound_fault(spill.fault, sound);
}

bool sound_spill_copy(SoundSpill& spill, SoundSpillWrite write, void* context, std::string& error) {
  // The encoder leaves the position anywhere, and stdio needs a seek between writing and reading.
  if (fseeko(spill.file, 0, SEEK_SET) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Static keeps 64 KiB off the stack, but two copies must not run at once.
  static uint8_t part[1 << 16];
  for (;;) {
    const size_t got = std::fread(part, 1, sizeof part, spill.file);
    // 0 means the end or an error, which ferror tells apart below. 150000 bytes come as 65536,
    // 65536 and 18928.
    if (got == 0) break;
    if (!write(part, got, context)) {
      error = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
  }
  if (std::ferror(spill.file) != 0) {
    error = std::string("cannot read the temporary file back: ") + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void sound_spill_discard(SoundSpill& spill) {
  if (spill.file != nullptr) std::fclose(spill.file);
  // Null makes a second discard harmless; closing has already deleted the file.
  spill.file = nullptr;
}
