// A song as a Standard MIDI File (format 1), so that a DAW opens it and the
// instrument plugin plays it back to exactly the synthesizer's sound.
//
//   std::vector<uint8_t> file = midi_export(song_rows_of(song));
//
// Three tracks: the conductor (4/4, the tempo, the start-of-song message at
// tick 0), the voice on channel 1 and the drums on channel 10. A row is a
// sixteenth note of 24 ticks (96 per quarter note), four rows a beat, one
// 16-row pattern a bar, at the song's tempo: 94.5 beats a minute (a row of
// 7000 frames at 44100 Hz) for a song without one, else the tempo its rows
// of whole frames give. A beat is not a whole number of microseconds, so each beat's
// tempo is the one that puts the beat's end on the microsecond nearest the
// exact time, and every row lands within 2 microseconds of its frame.
//
// The voice's events, row by row and in order, as song_midi.h maps them:
// - a setting as its controller when a controller value gives exactly its
//   value, else as an exact-event message;
// - the last note of a row within a cent of an equal-tempered note as a note
//   on of that note (the note sounding before is let go after it: the
//   plugin plays on), after a tuning message when the note's frequency is
//   not already exactly what that note plays (a tuning holds until another
//   one, so each distinct frequency is tuned once); the same note again as
//   its note off and note on; a release as the note off of the sounding
//   note; any other note (a frequency further from a note, a release with
//   nothing sounding, an earlier note of the same row) as an exact-event
//   message, after which the note sounding before is let go.
// - the drums as notes on channel 10, each let go half a row later; a slot
//   struck again in its row as an exact-event message.
// The last note sounding is held to the end, as the voice holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/song_rows.h"

constexpr int32_t midi_export_ticks_per_quarter = 96;
constexpr int32_t midi_export_ticks_per_row = 24;

std::vector<uint8_t> midi_export(const SongRows& rows);

// Appends value as a MIDI file's variable-length quantity: seven bits a
// byte, the highest first, every byte but the last with its top bit set.
void midi_put_quantity(std::vector<uint8_t>& out, uint64_t value);
