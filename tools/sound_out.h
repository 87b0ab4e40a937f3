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
// For a sound that goes where nothing can seek (standard output, a pipe):
//
// - WAV needs no encoder: its length is known before the first sample, so
//   sound_wav_header gives the 44-byte header with the final sizes, and the
//   samples follow as they are rendered (16-bit little-endian, interleaved;
//   sound_wav_samples lays a block out so). Memory stays flat at any length.
// - FLAC and Ogg Vorbis go back to their headers at the end, so they are
//   encoded into a spill: an unnamed temporary file (tmpfile(), in TMPDIR or
//   /tmp), which sound_spill_copy then copies out. Memory stays flat too; the
//   disk holds the encoded sound until the copy is done. A failed write of
//   the spill keeps the system's reason in spill.fault.
//
//   SoundSpill spill;
//   SNDFILE* sound = sound_open_spill(spill, &info);   // null on failure
//   sf_write_short(sound, ...) ...                      // sound_spill_error
//   sound_close_spill(spill, sound, error)             // then:
//   sound_spill_copy(spill, write, context, error)     // and sound_spill_discard
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/wav_header.h"
#include "output_file.h"

SNDFILE* sound_open(OutputFile& out, SF_INFO* info);
bool sound_close(OutputFile& out, SNDFILE* sound, std::string& error);
std::string sound_error(const OutputFile& out, SNDFILE* sound);
bool sound_can_seek(const OutputFile& out);

constexpr size_t sound_wav_header_bytes = wav_header_bytes;

// The header of a 16-bit stereo PCM WAV of data_bytes of samples at rate,
// as libsndfile writes it for a file it can seek back in (base/wav_header.h).
void sound_wav_header(uint8_t* header, uint32_t data_bytes, int32_t rate);

// count 16-bit samples as the WAV holds them: little-endian bytes.
void sound_wav_samples(const int16_t* samples, size_t count, uint8_t* bytes);

struct SoundSpill {
  FILE* file = nullptr;
  int fault = 0;  // errno of a failed write, 0 while all went well
};

// Where sound_spill_copy puts the bytes: false, with errno set, when a write
// fails.
using SoundSpillWrite = bool (*)(const void* data, size_t size, void* context);

SNDFILE* sound_open_spill(SoundSpill& spill, SF_INFO* info);
bool sound_close_spill(SoundSpill& spill, SNDFILE* sound, std::string& error);
std::string sound_spill_error(const SoundSpill& spill, SNDFILE* sound);
bool sound_spill_copy(SoundSpill& spill, SoundSpillWrite write, void* context, std::string& error);
void sound_spill_discard(SoundSpill& spill);
