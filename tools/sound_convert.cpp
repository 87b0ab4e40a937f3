/*
 * Converts 44100 Hz stereo 16-bit sound to a target rate, channel count and sample width through
 * one soxr resampler. Opening picks the quality and stores the format; each sound_convert call
 * then scales to float, resamples and packs the result. The resampler, format and work buffers are
 * shared without a lock, so calls must not overlap, and the resampler carries its state from one
 * call to the next.
 */
#include "sound_convert.h"

#include <soxr.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double input_rate = 44100.0;

soxr_t resampler;
WaveFormat target;
std::vector<float> input;
std::vector<float> output;

// One output sample in the target's encoding.
void store(float value, uint8_t*& out) {
  double v = std::nearbyint(static_cast<double>(value) * (target.wBitsPerSample == 16 ? 32768.0 : 128.0));
  if (target.wBitsPerSample == 16) {
    // Full scale needs the clamp: 1.0 scales to 32768, one past the largest int16_t, and is stored
    // as 32767.
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    const int16_t s = static_cast<int16_t>(v);
    std::memcpy(out, &s, sizeof s);  // little-endian, as the host keeps it
    out += 2;
  } else {
    // 8-bit samples are stored unsigned around 128: 0.5 scales to 64 and becomes 192.
    if (v > 127.0) v = 127.0;
    if (v < -128.0) v = -128.0;
    *out++ = static_cast<uint8_t>(static_cast<int32_t>(v) + 128);
  }
}

}  // namespace

namespace {

bool sound_convert_start(const WaveFormat* format, unsigned long recipe) {
  // Closing first means a refused format leaves no resampler, and sound_convert then returns 0.
  sound_convert_close();
  if (!wave_format_valid(format)) return false;
  target = *format;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
  soxr_error_t error = nullptr;
  resampler = soxr_create(input_rate, format->nSamplesPerSec, format->nChannels, &error, &io,
                          &quality, nullptr);
  if (error != nullptr) resampler = nullptr;
  return resampler != nullptr;
}

}  // namespace

bool sound_convert_open(const WaveFormat* format) { return sound_convert_start(format, SOXR_HQ); }

bool sound_convert_open_quick(const WaveFormat* format) { return sound_convert_start(format, SOXR_LQ); }

void sound_convert_close() {
  if (resampler != nullptr) soxr_delete(resampler);
  resampler = nullptr;
}

int32_t sound_convert(const int16_t* in, int32_t frames, uint8_t* out, int32_t capacity) {
  if (resampler == nullptr || frames <= 0) return 0;
  const int32_t channels = target.nChannels;
  input.resize(static_cast<size_t>(frames) * channels);
  for (int32_t f = 0; f < frames; ++f) {
    const float left = in[2 * f] / 32768.0f;
    const float right = in[2 * f + 1] / 32768.0f;
    if (channels == 2) {
      input[2 * f] = left;
      input[2 * f + 1] = right;
    } else {
      // Halving the sum keeps two full-scale channels within range.
      input[f] = (left + right) * 0.5f;
    }
  }
  // Room for every frame the resampler can give for this input.
  const size_t most = static_cast<size_t>(
      std::ceil(frames * (target.nSamplesPerSec / input_rate)) + 1024);
  // most counts frames, not samples: 441 frames to 22050 Hz give ceil(220.5 + 1024) = 1245.
  output.resize(most * channels);
  size_t used = 0;
  size_t made = 0;
  if (soxr_process(resampler, input.data(), static_cast<size_t>(frames), &used, output.data(), most,
                   &made) != nullptr) {
    return 0;
  }
  const int32_t bytes_per_frame = target.nBlockAlign;
  // Whole frames only: 10 bytes of capacity at 4 bytes a frame hold 2.
  size_t fit = static_cast<size_t>(capacity / bytes_per_frame);
  if (made > fit) made = fit;
  uint8_t* cursor = out;
  for (size_t i = 0; i < made * channels; ++i) store(output[i], cursor);
  return static_cast<int32_t>(cursor - out);
}
