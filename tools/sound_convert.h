// Streaming conversion of the synthesizer's sound (44100 Hz, 16-bit stereo)
// into a wave device's PCM format: any rate, one or two channels, 16-bit
// signed or 8-bit unsigned, with libsoxr's high-quality resampler.
//
// sound_convert_open(format) starts a conversion (any earlier one is
// dropped) and returns false when it cannot. sound_convert(in, frames, out,
// capacity) converts the next `frames` frames and writes the converted bytes
// into out, at most `capacity`; it returns how many it wrote. Blocks follow
// one another without a gap: the resampler carries its state from block to
// block, so converting a sound block by block gives the same bytes as
// converting it in one piece. Stereo becomes mono as the mean of the two
// channels. sound_convert_close drops the conversion.
//
// sound_convert_open_quick starts one with libsoxr's low-quality resampler,
// which holds back about 7 ms of sound where the high-quality one holds back
// 28 (at 33075 Hz): for a player whose notes must be heard at once.
#pragma once

#include <cstdint>

#include "platform/waveout.h"

bool sound_convert_open(const WaveFormat* format);
bool sound_convert_open_quick(const WaveFormat* format);
int32_t sound_convert(const int16_t* in, int32_t frames, uint8_t* out, int32_t capacity);
void sound_convert_close();
