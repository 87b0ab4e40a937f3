// The 44-byte header of a PCM WAV file and the little-endian numbers it (and
// the song container) is made of: one writer for the tool's sound sent where
// nothing can seek, the studio's WAV, and the tests' hosts.
//
//   uint8_t header[wav_header_bytes];
//   wav_header_write(header, 2, 44100, 16, data_bytes);   // then the samples
//
// The header holds the "RIFF" chunk's size (36 + data_bytes), a 16-byte
// "fmt " chunk (PCM, the channels, the rate, the bytes a second, the bytes a
// frame, the bits a sample) and the "data" chunk's size, as libsndfile writes
// a WAV it can seek back in.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t wav_header_bytes = 44;

void put_u16_le(uint8_t* out, uint32_t value);  // the low 16 bits
void put_u32_le(uint8_t* out, uint32_t value);

void wav_header_write(uint8_t out[wav_header_bytes], uint32_t channels, uint32_t rate, uint32_t bits,
                      uint32_t data_bytes);
