// libsndfile writers for the tool's sound files. An encoder goes back to
// rewrite its header when it closes (the WAV's sizes, FLAC's stream
// information), so it writes straight into a file only where it can seek.
//
// On an output file (output_file.h): the sound goes through the output file's
// stream, so it reaches its name only at output_commit, and a failed write
// keeps the system's reason in out.fault, even one that libsndfile meets
// while closing (the last FLAC frames, the WAV header's sizes). A target that
// cannot seek (a pipe) is refused by sound_open before anything is written to
// it; sound_can_seek tells beforehand.
//
//   SNDFILE* sound = sound_open(out, &info);   // null on failure
//   sf_write_short(sound, ...) ...
//   sound_close(out, sound, error)             // then output_commit(out)
//
// sound_error gives the reason of a failed open (sound null) or write: the
// system's when a write failed, otherwise libsndfile's; sound_close sets
// error in the same way.
//
// In memory, for a sound that goes where nothing can seek (standard output, a
// pipe): the whole file is built in memory.bytes, its header written with
// the final sizes at the close, and the caller then writes the bytes out in
// one go. A failed allocation is a failed write, with ENOMEM in memory.fault.
//
//   SoundMemory memory;
//   SNDFILE* sound = sound_open_memory(memory, &info);   // null on failure
//   sf_write_short(sound, ...) ...                        // sound_memory_error
//   sound_close_memory(memory, sound, error)             // then memory.bytes
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"

SNDFILE* sound_open(OutputFile& out, SF_INFO* info);
bool sound_close(OutputFile& out, SNDFILE* sound, std::string& error);
std::string sound_error(const OutputFile& out, SNDFILE* sound);
bool sound_can_seek(const OutputFile& out);

struct SoundMemory {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  int fault = 0;  // errno of a failed write, 0 while all went well
};

SNDFILE* sound_open_memory(SoundMemory& memory, SF_INFO* info);
bool sound_close_memory(SoundMemory& memory, SNDFILE* sound, std::string& error);
std::string sound_memory_error(const SoundMemory& memory, SNDFILE* sound);
