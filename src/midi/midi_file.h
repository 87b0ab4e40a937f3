// A Standard MIDI File read into a record: its format, its time division and
// its tracks, each a list of events with absolute tick times and where each
// event's bytes lie in the file. Reading checks every length against the
// bytes there are and never reads outside them; its time is linear in the
// file's size.
//
//   MidiFile file;
//   if (!midi_file_read(data, size, name, &file)) ... file.error ("NAME: fault")
//   std::vector<MidiFileEvent> all = midi_file_merged(file);  // every track, by time
//   std::vector<uint8_t> message;
//   for (const MidiFileEvent& e : all) midi_file_message(data, e, &message);
//
// The record points into the caller's bytes (`data`, `size`): keep them.
//
// What it reads:
// - Chunks: the "MThd" header first, then as many "MTrk" tracks as it
//   announces; chunks of any other type before or between them are passed
//   over, and whatever follows the last track is not read.
// - Formats 0, 1 and 2 (a format 0 file with more than one track is read as
//   its tracks say). A time division in ticks a quarter note (1 to 32767);
//   one in SMPTE frames, or of 0, is refused.
// - Events: a delta time (a variable-length quantity of at most four bytes),
//   then a channel message (with running status: its status byte left out
//   when it repeats), a meta event (FF, type, length, data), a SysEx event
//   (F0, length, data) or an escape (F7, length, data); the lengths are
//   variable-length quantities of at most four bytes as well.
// - Running status: SysEx and escape events cancel it, as the format says.
//   Meta events leave it as it was: the format says they cancel it too, but
//   files written by sequencers put a tempo, text or marker between channel
//   messages that share one status byte, and since a file that keeps to the
//   format never leaves a status byte out after a meta event, reading it on
//   changes nothing for such a file. A track starts without one.
// - End of Track (FF 2F) ends its track; it is kept as an event. A track
//   whose chunk ends without one ends there, after its last whole event.
//
// Refused, with the file's name, the byte offset (from the file's start, 0
// first) and what is wrong: a file that is no MIDI file, is cut short (a
// chunk, or an event running past its track's chunk), a quantity of more
// than four bytes, a data byte with its top bit set, a data byte where a
// status byte is needed and none runs on, and status bytes of system
// messages a file cannot hold unescaped (F1..F6, F8..FE).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiFileEvent {
  int64_t tick;       // from the start of its track
  uint32_t data;      // offset in the file of its bytes after the status byte (and a meta type and any length)
  uint32_t size;      // how many bytes lie there
  int32_t track;      // its track, 0 first (among the "MTrk" chunks)
  uint8_t status;     // a channel message's status byte (also when it ran on), or F0, F7 or FF
  uint8_t meta_type;  // a meta event's type (0x2F End of Track, 0x51 tempo, ...), else 0
};

struct MidiFileTrack {
  uint32_t chunk;  // the byte offset of its "MTrk"
  std::vector<MidiFileEvent> events;  // in order, their ticks never decreasing
};

struct MidiFile {
  int32_t format = 0;             // 0, 1 or 2
  int32_t ticks_per_quarter = 0;  // 1..32767
  std::vector<MidiFileTrack> tracks;
  std::string error;  // when reading failed: "NAME: what is wrong"
};

constexpr uint8_t midi_meta_end_of_track = 0x2F;
constexpr uint8_t midi_meta_tempo = 0x51;

bool midi_file_read(const uint8_t* data, size_t size, const std::string& name, MidiFile* file);

// Every track's events in one list ordered by tick; events of one tick keep
// their track's order, and a lower track's come first.
std::vector<MidiFileEvent> midi_file_merged(const MidiFile& file);

// The tick of the last event of any track (0 for none).
int64_t midi_file_end_tick(const MidiFile& file);

// An event as a MIDI message, into `message`: a channel message's status and
// data bytes, F0 and a SysEx event's bytes, F7 and an escape's bytes, or FF,
// a meta event's type and its data.
void midi_file_message(const uint8_t* data, const MidiFileEvent& event, std::vector<uint8_t>* message);
