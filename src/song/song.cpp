#include "song/song.h"

#include <bit>

// The four little-endian bytes of a float given by its bit pattern.
#define SONG_FLOAT(bits) \
  static_cast<uint8_t>((bits) & 0xFFu), static_cast<uint8_t>(((bits) >> 8) & 0xFFu), \
      static_cast<uint8_t>(((bits) >> 16) & 0xFFu), static_cast<uint8_t>(((bits) >> 24) & 0xFFu)

// Floats of the song, by bit pattern.
#define F_0 0x00000000u
#define F_0_2 0x3E4CCCCDu    // 0.2
#define F_0_3 0x3E99999Au    // 0.3
#define F_0_4 0x3ECCCCCDu    // 0.4
#define F_0_5 0x3F000000u    // 0.5
#define F_0_6 0x3F19999Au    // 0.6
#define F_7 0x40E00000u      // 7
#define F_BASS 0x4282D012u   // 65.40639 Hz, C two octaves below middle C
#define F_160 0x43200000u    // 160
#define F_500 0x43FA0000u    // 500
#define F_1000 0x447A0000u   // 1000
#define F_1500 0x44BB8000u   // 1500
#define F_2000 0x44FA0000u   // 2000
#define F_3000 0x453B8000u   // 3000
#define F_4000 0x457A0000u   // 4000
#define F_5000 0x459C4000u   // 5000
#define F_7000 0x45DAC000u   // 7000

const uint8_t song_bytes[song_bytes_size] = {
    // Pattern 0 (offset 0, 32 bytes): the drum, slot 2 struck on every row.
    0, 0x92, 1, 0x92, 2, 0x92, 3, 0x92, 4, 0x92, 5, 0x92, 6, 0x92, 7, 0x92,
    8, 0x92, 9, 0x92, 10, 0x92, 11, 0x92, 12, 0x92, 13, 0x92, 14, 0x92, 15, 0x92,
    // Pattern 1 (offset 32, 24 bytes): aux filter sweep down from 7000 Hz.
    0, 0x79, SONG_FLOAT(F_7000),
    3, 0x79, SONG_FLOAT(F_5000),
    7, 0x79, SONG_FLOAT(F_4000),
    12, 0x79, SONG_FLOAT(F_3000),
    // Pattern 2 (offset 56, 24 bytes): aux filter sweep down from 2000 Hz.
    0, 0x79, SONG_FLOAT(F_2000),
    3, 0x79, SONG_FLOAT(F_1500),
    7, 0x79, SONG_FLOAT(F_1000),
    12, 0x79, SONG_FLOAT(F_500),
    // Pattern 3 (offset 80, 30 bytes): the bass note on rows 0, 3, 7, 12, 14.
    0, 0x00, SONG_FLOAT(F_BASS),
    3, 0x00, SONG_FLOAT(F_BASS),
    7, 0x00, SONG_FLOAT(F_BASS),
    12, 0x00, SONG_FLOAT(F_BASS),
    14, 0x00, SONG_FLOAT(F_BASS),
    // Master track (offset 110, 103 bytes). Step 0 sets up the voice, the
    // filter, its envelope and the mix, then starts the drum and the bass.
    0, 0x09, SONG_FLOAT(F_160),   // voice filter cutoff 160 Hz
    0, 0x0A, SONG_FLOAT(F_7),     // voice filter resonance 7
    0, 0x0B, 0,                   // voice filter low-pass
    0, 0x02, 1,                   // saw table
    0, 0x01, SONG_FLOAT(F_0_2),   // amplitude peak
    0, 0x05, SONG_FLOAT(F_0),     // amplitude attack (s)
    0, 0x06, SONG_FLOAT(F_0_5),   // amplitude decay (s)
    0, 0x07, SONG_FLOAT(F_0_4),   // amplitude sustain
    0, 0x08, SONG_FLOAT(F_0_3),   // amplitude release (s)
    0, 0x04, SONG_FLOAT(F_7000),  // filter envelope peak (Hz)
    0, 0x0C, SONG_FLOAT(F_0),     // filter envelope attack (s)
    0, 0x0D, SONG_FLOAT(F_0_5),   // filter envelope decay (s)
    0, 0x0E, SONG_FLOAT(F_0),     // filter envelope sustain
    0, 0x0F, SONG_FLOAT(F_0_3),   // filter envelope release (s)
    0, 0x30, SONG_FLOAT(F_0_6),   // dry level
    0, 0x31, SONG_FLOAT(F_0_4),   // wet level
    0, 0xF0, 0,                   // start pattern 0
    0, 0xF0, 3,                   // start pattern 3
    // Steps 1 and 2 repeat the drum alone; step 3 matches nothing.
    1, 0xF0, 0,
    2, 0xF0, 0,
    0xFF,
};

const uint8_t* const pattern_table[song_pattern_count] = {
    song_bytes + song_pattern_offsets[0], song_bytes + song_pattern_offsets[1],
    song_bytes + song_pattern_offsets[2], song_bytes + song_pattern_offsets[3]};

const uint8_t* const master_track = song_bytes + song_master_offset;

SongPayload song_event_payload(uint8_t status) {
  const int32_t code = status & 0x0F;
  switch (song_event_class(status)) {
    case song_class_voice:
      if (code == 0x02 || code == 0x0B) return song_payload_byte;
      if (code == 0x03) return song_payload_none;
      return song_payload_float;
    case song_class_mix:
      return code <= 0x01 ? song_payload_float : song_payload_none;
    case song_class_aux_filter:
      if (code == 0x09 || code == 0x0A) return song_payload_float;
      if (code == 0x0B) return song_payload_byte;
      return song_payload_none;
    case song_class_drum:
      return song_payload_none;
    case song_class_pattern_start:
      return song_payload_byte;
    default:
      return song_payload_row;
  }
}

int32_t song_event_length(uint8_t status) {
  switch (song_event_payload(status)) {
    case song_payload_none: return 2;
    case song_payload_byte: return 3;
    case song_payload_float: return 6;
    case song_payload_row: return 1;
  }
  return 1;
}

float song_read_float(const uint8_t* bytes) {
  const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                        (static_cast<uint32_t>(bytes[2]) << 16) |
                        (static_cast<uint32_t>(bytes[3]) << 24);
  return std::bit_cast<float>(bits);
}
