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

// The class of an event: the high nibble of its status byte. Every other
// high nibble is a row-only byte (song_payload_row below).
enum SongEventClass : int32_t {
  song_class_voice = 0x0,          // the voice's settings: frequency, table, envelopes, filter
  song_class_mix = 0x3,            // dry and wet levels
  song_class_aux_filter = 0x7,     // the auxiliary filter's settings
  song_class_drum = 0x9,           // a drum strike; the low nibble is the slot
  song_class_pattern_start = 0xF,  // starts the pattern its byte names
};

inline SongEventClass song_event_class(uint8_t status) { return static_cast<SongEventClass>(status >> 4); }
inline bool song_event_is_drum(uint8_t status) { return song_event_class(status) == song_class_drum; }
inline bool song_event_is_pattern_start(uint8_t status) {
  return song_event_class(status) == song_class_pattern_start;
}
// The drum slot a strike names (its low nibble), and the strike of a slot.
inline int32_t song_drum_slot(uint8_t status) { return status & 0x0F; }
inline uint8_t song_drum_status(int32_t slot) { return static_cast<uint8_t>((song_class_drum << 4) | (slot & 0x0F)); }

// Slots 0 (the synthesized kick), 1 and 2 (the stored drums) hold sounds;
// a strike of slots 3..15 is silent.
constexpr int32_t song_sounding_drum_slots = 3;
inline bool song_drum_slot_sounds(int32_t slot) { return slot >= 0 && slot < song_sounding_drum_slots; }

// The byte that closes a track.
constexpr uint8_t song_track_end = 0xFF;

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
