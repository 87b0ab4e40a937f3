// A libsndfile writer on an output file (output_file.h): the sound goes
// through the output file's stream, so it reaches its name only at
// output_commit, and a failed write keeps the system's reason in out.fault,
// even one that libsndfile meets while closing (the last FLAC frames, the WAV
// header's sizes). A target that cannot seek (a pipe) is refused by
// sound_open before anything is written to it.
//
//   SNDFILE* sound = sound_open(out, &info);   // null on failure
//   sf_write_short(sound, ...) ...
//   sound_close(out, sound, error)             // then output_commit(out)
//
// sound_error gives the reason of a failed open (sound null) or write: the
// system's when a write failed, otherwise libsndfile's; sound_close sets
// error in the same way.
#pragma once

#include <sndfile.h>

#include <string>

#include "output_file.h"

SNDFILE* sound_open(OutputFile& out, SF_INFO* info);
bool sound_close(OutputFile& out, SNDFILE* sound, std::string& error);
std::string sound_error(const OutputFile& out, SNDFILE* sound);
