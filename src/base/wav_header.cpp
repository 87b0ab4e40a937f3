/*
 * Stores each header field at its fixed offset, numbers low byte first whatever the machine's own
 * byte order.
 */
#include "base/wav_header.h"

#include <cstring>

void put_u16_le(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32_le(uint8_t* out, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void wav_header_write(uint8_t out[wav_header_bytes], uint32_t channels, uint32_t rate, uint32_t bits,
                      uint32_t data_bytes) {
  // Stereo at 16 bits gives 2 * (16 / 8) = 4 bytes.
  const uint32_t frame_bytes = channels * (bits / 8);
  std::memcpy(out, "RIFF", 4);
  // 36 is the 44 header bytes less this chunk's 8-byte id and size; data_bytes above 4294967259
  // would wrap the sum.
  put_u32_le(out + 4, 36 + data_bytes);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put_u32_le(out + 16, 16);  // the format chunk's size
  put_u16_le(out + 20, 1);   // PCM
  put_u16_le(out + 22, channels);
  put_u32_le(out + 24, rate);
  put_u32_le(out + 28, rate * frame_bytes);
  put_u16_le(out + 32, frame_bytes);
  put_u16_le(out + 34, bits);
  std::memcpy(out + 36, "data", 4);
  put_u32_le(out + 40, data_bytes);
}
