// A Standard MIDI File made into a song (read with midi_file.h), and what could
// not be kept, counted.
//
//   MidiImportOptions options;            // rows_per_beat, channel
//   MidiImportResult result;
//   if (!midi_import(bytes, size, name, options, &result)) result.error ...
//
// Timing: the file's tempo map (its tempo events from every track; a quarter
// note of 500000 us until the first) gives each event its time, the time
// its frame at 44100 Hz (rounded), and the frame the nearest row boundary
// (rows of 7000 frames). With rows_per_beat N the grid is the file's beats
// instead: an event goes to the row nearest to its tick x N / ticks per
// quarter note, whatever the tempo.
//
// The voice comes from one channel (options.channel 1..16, or 0: the lowest
// channel with notes other than 10, channel 1 when there is none), played as
// the plugin plays it (song_midi.h: monophonic, the last started note wins,
// a held note sounds again when the one above it is let go), its
// controllers as settings;
// channel 10 strikes the drum slots; the exact-event messages are taken as
// they are. In a row, of the notes the voice plays only the last is kept
// (an earlier one started in the same row is a chord; one let go in its own
// row is shorter than a row); a drum slot is struck once per row.
//
// The song: the rows cut into 16-row patterns, each distinct pattern stored
// once, a master track that starts one per step (at most 256 steps and 255
// patterns; what lies after is counted, not kept). A file without the
// start-of-song message gets the built-in song's voice and mix first, so
// that its notes sound. The song ends at the file's end, rounded up to a
// whole step.
//
// A file that midi_file_read refuses, that is longer than
// midi_import_max_bytes, or whose timing is absurd (a tempo event of fewer
// than 3 bytes or of 0 microseconds) fails, with `error` naming the file and
// the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "song/song_text.h"

constexpr size_t midi_import_max_bytes = 16u * 1024u * 1024u;

struct MidiImportOptions {
  int32_t rows_per_beat = 0;  // 0: the file's tempo map into frames
  int32_t channel = 0;        // 1..16; 0: the lowest channel with notes that is not 10 (else 1)
};

struct MidiImportCounts {
  int64_t voice_notes = 0;     // note ons of the voice's channel
  int64_t kept_notes = 0;
  int64_t chord_notes = 0;     // overtaken by a later note of the same row
  int64_t short_notes = 0;     // let go in the row they started in
  int64_t moved_notes = 0;     // of the kept ones, those moved to the nearest row
  int64_t drum_notes = 0;      // note ons of channel 10
  int64_t kept_drums = 0;
  int64_t doubled_drums = 0;   // a slot already struck in that row
  int64_t unmapped_drums = 0;  // a note no slot stands for
  int64_t late_notes = 0;      // voice notes and drums after the last step
  int64_t other_notes = 0;     // note ons of other channels
  int64_t unmapped_controllers = 0;  // controllers of the voice's channel with no setting
  int64_t clamped_values = 0;  // exact events whose value (NaN, infinite, too large) was clamped into its range
};

struct MidiImportResult {
  SongText song;
  int32_t channel = 0;  // the voice's channel, 1..16 (0: no notes)
  int32_t steps = 0;
  int32_t patterns = 0;
  int32_t defaults_added = 0;  // 1 when the built-in voice was put first
  MidiImportCounts counts;
  std::string error;
};

bool midi_import(const uint8_t* data, size_t size, const std::string& name, const MidiImportOptions& options,
                 MidiImportResult* result);
