// The conversion of the music into each of the wave ring's twelve candidate
// formats: a tone keeps its pitch and level at every rate, channel count and
// sample size, mono is the mean of the two channels, 8-bit sound is unsigned
// around 128, and converting block by block gives exactly the bytes of one
// piece (no gap or click between blocks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shell/wave.h"
#include "sound_convert.h"

namespace {

constexpr int32_t input_frames = 44100;  // one second
constexpr double tone_hz = 441.0;

// Left: a tone at half scale; right: the same at a quarter, so the mean is
// three eighths of full scale.
std::vector<int16_t> tone() {
  std::vector<int16_t> sound(2 * input_frames);
  for (int32_t f = 0; f < input_frames; ++f) {
    const double s = std::sin(2 * M_PI * tone_hz * f / 44100.0);
    sound[2 * f] = static_cast<int16_t>(std::lrint(16384 * s));
    sound[2 * f + 1] = static_cast<int16_t>(std::lrint(8192 * s));
  }
  return sound;
}

std::vector<uint8_t> convert(const WaveFormat& format, const std::vector<int16_t>& sound,
                             int32_t block_frames) {
  EXPECT_TRUE(sound_convert_open(&format));
  std::vector<uint8_t> out;
  std::vector<uint8_t> part(1 << 20);
  for (int32_t f = 0; f < input_frames; f += block_frames) {
    const int32_t n = std::min(block_frames, input_frames - f);
    const int32_t bytes = sound_convert(sound.data() + 2 * f, n, part.data(), static_cast<int32_t>(part.size()));
    out.insert(out.end(), part.begin(), part.begin() + bytes);
  }
  sound_convert_close();
  return out;
}

// Channel 0 of the converted sound, as a signed value on the 16-bit scale.
std::vector<double> first_channel(const WaveFormat& format, const std::vector<uint8_t>& bytes) {
  std::vector<double> values;
  for (size_t at = 0; at + format.nBlockAlign <= bytes.size(); at += format.nBlockAlign) {
    if (format.wBitsPerSample == 16) {
      int16_t v;
      std::memcpy(&v, &bytes[at], 2);
      values.push_back(v);
    } else {
      values.push_back((static_cast<int32_t>(bytes[at]) - 128) * 256.0);
    }
  }
  return values;
}

class EveryCandidate : public ::testing::TestWithParam<int32_t> {};

TEST_P(EveryCandidate, KeepsPitchAndLevelAndGivesTheSameBytesBlockByBlock) {
  const WaveFormat format = wave_candidate(GetParam());
  const std::vector<int16_t> sound = tone();
  const std::vector<uint8_t> whole = convert(format, sound, input_frames);
  const std::vector<uint8_t> blocks = convert(format, sound, 1400);
  EXPECT_EQ(blocks, whole);

  // About one second at the device's rate (the resampler holds back a few
  // milliseconds until more sound comes).
  const std::vector<double> v = first_channel(format, whole);
  const double rate = format.nSamplesPerSec;
  EXPECT_GT(v.size(), rate * 0.97);
  EXPECT_LE(v.size(), rate + 1);

  // The tone's pitch: zero crossings over the middle half second.
  const size_t from = v.size() / 4;
  const size_t to = from + static_cast<size_t>(rate / 2);
  int32_t crossings = 0;
  double peak = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if ((v[i - 1] < 0) != (v[i] < 0)) crossings += 1;
    peak = std::max(peak, std::fabs(v[i]));
  }
  EXPECT_NEAR(crossings, tone_hz, 3);  // two crossings per period, half a second

  // The level: half scale on the left, three eighths for mono.
  const double expected = format.nChannels == 2 ? 16384 : 12288;
  EXPECT_NEAR(peak, expected, expected * 0.02 + (format.wBitsPerSample == 8 ? 256 : 0));
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryCandidate, ::testing::Range(0, wave_candidate_count),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           const WaveFormat f = wave_candidate(info.param);
                           return std::to_string(f.nSamplesPerSec) + "Hz_" +
                                  (f.nChannels == 2 ? "stereo_" : "mono_") +
                                  std::to_string(f.wBitsPerSample) + "bit";
                         });

TEST(SoundConvert, EightBitSilenceIsTheMiddleValueAndFullScaleSaturates) {
  const WaveFormat format = wave_candidate(7);  // 44100 Hz mono 8-bit
  ASSERT_TRUE(sound_convert_open(&format));
  std::vector<int16_t> loud(2 * 4410, 32767);
  for (int32_t f = 0; f < 2205; ++f) loud[2 * f] = loud[2 * f + 1] = 0;
  std::vector<uint8_t> out(10000);
  const int32_t n = sound_convert(loud.data(), 4410, out.data(), static_cast<int32_t>(out.size()));
  sound_convert_close();
  ASSERT_GT(n, 4000);
  EXPECT_EQ(out[100], 128);
  EXPECT_EQ(out[n - 100], 255);
}

}  // namespace
