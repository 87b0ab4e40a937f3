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
// quarter note, whatever the tempo. With midi_import_fitted_grid the import
// chooses: of the file's time and 1 to 8 rows a beat, the grid whose rows
// lie nearest the note ons of the voice's channel and of the drums (the
// mean distance in the file's time, within a millisecond of the least),
// and of those the one whose beat is nearest the file's first tempo (the
// file's time first). The result says which, and how far the kept note ons
// and drums are from where the file has them (in the file's time: for a
// grid of beats, the distance in rows at the file's tempo there).
//
// The voice comes from one channel (options.channel 1..16, or 0: the lowest
// channel with notes other than 10, channel 1 when there is none), played as
// the plugin plays it (song_midi.h: monophonic, the last started note wins,
// a held note sounds again when the one above it is let go), its
// controllers as settings;
// channel 10 strikes the drum slots (a strike of a slot that holds no sound
// is written as it is, silent, and counted apart from the kept ones, as
// lost to the ear); the exact-event and tuning messages are taken as
// they are. In a row, of the notes the voice plays only the last is kept
// (an earlier one started in the same row is a chord; one let go in its own
// row is shorter than a row); a drum slot is struck once per row.
//
// The song: the rows cut into 16-row patterns, each distinct pattern stored
// once, a master track that starts one per step (at most 256 steps and 255
// patterns; what lies after is counted, not kept). A file without the
// start-of-song message gets the built-in song's voice and mix first, so
// that its notes sound, set up so that the voice is at rest (silent) until
// the file's first note: a non-zero attack first, the voice and mix, a
// release (`note 0`), then the built-in zero attack. The song ends at the file's end, rounded up to a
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

constexpr int32_t midi_import_fitted_grid = -1;
constexpr int32_t midi_import_most_fitted_rows_per_beat = 8;

struct MidiImportOptions {
  int32_t rows_per_beat = 0;  // 0: the file's tempo map into frames; midi_import_fitted_grid: chosen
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
  int64_t silent_drums = 0;    // written, but on a slot that holds no sound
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
  int32_t rows_per_beat = 0;   // the grid used: 0 the file's time, else rows a beat
  int64_t timed_onsets = 0;    // the kept note ons and drums
  double mean_error_ms = 0.0;  // how far they are from the file's times, on average
  double most_error_ms = 0.0;  // and at most
  MidiImportCounts counts;
  std::string error;
};

bool midi_import(const uint8_t* data, size_t size, const std::string& name, const MidiImportOptions& options,
                 MidiImportResult* result);
