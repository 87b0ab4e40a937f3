// Writes one video file through FFmpeg's libraries: one picture stream at one
// picture per 60 ms step (time base 3/50 s) and one 16-bit stereo 44100 Hz
// sound stream. One writer at a time; it owns the muxer, both encoders, the
// colour and sample converters and the sound queue between them. The sound
// is encoded on a thread of its own while the caller draws and encodes the
// next picture; its packets reach the muxer in the order one thread would
// give them, so the file's bytes do not depend on it.
//
//   video_kind_mp4: H.264 (libx264 at mp4_encoding's preset and crf, yuv420p,
//     tagged BT.709 limited range) and AAC at 192 kbit/s, the index at the
//     front (faststart), for browsers and common players.
//   video_kind_mkv: Matroska with FFV1 (level 3) in RGB and FLAC: every pixel
//     and every sample decodes back exactly as given.
//
// Calling it:
//   video_out_open(path, kind, width, height, error): creates (or empties) the
//     file at path and writes its header; the container is the kind's,
//     whatever the name.
//   video_out_write_picture(pixels, pitch, error): the next picture, width x
//     height pixels of 4 bytes each in memory order blue, green, red, 0
//     (FFmpeg's bgr0), `pitch` pixels from the start of one row to the next.
//   video_out_write_sound(values, frames, error): the next sound, `frames`
//     stereo frames of interleaved 16-bit values, in any portions.
//   video_out_finish(error): drains both encoders, writes the trailer (for
//     mp4 this moves the index to the front) and closes the file.
//   video_out_discard(): frees everything after a failure or an interruption
//     and closes the file as it is; removing it is the caller's business.
// Each returns false on a failure, with error naming what failed and FFmpeg's
// reason; after a failure only video_out_discard is called.
#pragma once

#include <cstdint>
#include <string>

enum VideoKind { video_kind_mp4, video_kind_mkv };

// libx264's trade of speed against size for video_kind_mp4, read by
// video_out_open: one of its presets (ultrafast .. placebo) and its constant
// rate factor (0..51; lower keeps more of the pictures and takes more bytes).
// Preset veryfast at crf 15 unless changed (cmd_capture.cpp says why).
struct Mp4Encoding {
  std::string preset;
  int32_t crf;
};
extern Mp4Encoding mp4_encoding;

constexpr int32_t video_sound_rate = 44100;
constexpr int32_t video_step_numerator = 3;     // one picture every 3/50 s
constexpr int32_t video_step_denominator = 50;

bool video_out_open(const char* path, VideoKind kind, int32_t width, int32_t height, std::string& error);
bool video_out_write_picture(const uint32_t* pixels, int32_t pitch, std::string& error);
bool video_out_write_sound(const int16_t* values, int32_t frames, std::string& error);
bool video_out_finish(std::string& error);
void video_out_discard();

// The codecs of a kind as a user reads them ("H.264 and AAC").
const char* video_kind_codecs(VideoKind kind);
