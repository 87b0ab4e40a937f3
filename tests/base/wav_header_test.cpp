// The WAV header, byte for byte: the sizes, the format chunk's fields derived
// from the channels, the rate and the bits, and little-endian order.
#include "base/wav_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WavHeader, HoldsTheSizesAndTheFormatLittleEndian) {
  struct Case {
    uint32_t channels, rate, bits, data_bytes;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // The music's: 16-bit stereo at 44100 Hz, 224000 bytes of samples.
      {2, 44100, 16, 224000,
       {'R', 'I', 'F', 'F', 0x24, 0x6B, 0x03, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,
        0x04, 0x00, 0x10, 0x00, 'd', 'a', 't', 'a', 0x00, 0x6B, 0x03, 0x00}},
      // 8-bit mono at 8000 Hz, no samples.
      {1, 8000, 8, 0,
       {'R', 'I', 'F', 'F', 0x24, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F, 0x00, 0x00,
        0x01, 0x00, 0x08, 0x00, 'd', 'a', 't', 'a', 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    uint8_t header[wav_header_bytes];
    wav_header_write(header, c.channels, c.rate, c.bits, c.data_bytes);
    EXPECT_EQ(std::vector<uint8_t>(header, header + wav_header_bytes), c.bytes);
  }
}

}  // namespace
