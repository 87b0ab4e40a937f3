// The built-in song and the byte code of its tracks.
//
// A track is a run of events stored back to back: a row byte (the pattern row
// 0..15, or the song step in the master track), a status byte (high nibble the
// class, low nibble the code) and a payload of nothing, one byte or a 32-bit
// little-endian float. song_event_length gives an event's length from its
// status byte; the sequencer (sequencer.h) runs the events.
//
// The built-in song is stored in song_bytes: patterns 0 to 3 and the master
// track back to back, in that order. pattern_table holds the first byte of
// each pattern; master_track ends with the byte 0xFF.
#pragma once

#include <cstdint>

constexpr int32_t song_pattern_count = 4;
constexpr int32_t song_bytes_size = 213;
constexpr int32_t song_pattern_offsets[song_pattern_count] = {0, 32, 56, 80};
constexpr int32_t song_master_offset = 110;

extern const uint8_t song_bytes[song_bytes_size];
extern const uint8_t* const pattern_table[song_pattern_count];
extern const uint8_t* const master_track;

// Kind of payload an event carries.
enum SongPayload : int32_t {
  song_payload_none = 0,   // status byte only
  song_payload_byte = 1,   // one byte
  song_payload_float = 2,  // 32-bit little-endian float
  song_payload_row = 3,    // no status: only the row byte is consumed
};

// The payload kind of an event with this status byte.
SongPayload song_event_payload(uint8_t status);

// Length in bytes of an event with this status byte, row byte included:
// 1, 2, 3 or 6.
int32_t song_event_length(uint8_t status);

// The float stored little-endian in the four bytes at bytes.
float song_read_float(const uint8_t* bytes);
