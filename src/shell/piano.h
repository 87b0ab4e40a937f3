// The computer keyboard as a two-octave piano, in the layout trackers use:
// the bottom letter row plays the lower octave (Z S X D C V G B H N J M are
// C, C#, D, D#, E, F, F#, G, G#, A, A#, B, and on from there , L . ; / to
// the E above) and the top row the upper one (Q 2 W 3 E R 5 T 6 Y 7 U), with
// Z on C3 and Q on C4 until the octave keys move both: - an octave down, =
// an octave up.
//
//   Piano piano{};                         // Z = C3
//   int32_t note = piano_note(&piano, key); // a MIDI note (C4 = 60), or -1
//   piano_key_octave(&piano, key);          // true when key moved the octaves
//
// Keys are the platform's virtual-key codes (window.h). The octave stays
// where MIDI notes are (0..127): a move past either end is refused.
#pragma once

#include <cstdint>

struct Piano {
  int32_t octave_shift = 0;  // octaves above Z = C3
};

// The lowest note the bottom row plays: C3 (48) moved by the shift.
int32_t piano_lowest_note(const Piano* piano);
int32_t piano_note(const Piano* piano, uintptr_t key);
bool piano_key_octave(Piano* piano, uintptr_t key);
