// Note names for the voice's frequencies: twelve-tone equal temperament with
// A4 = 440 Hz and the MIDI numbering (C4, middle C, is note 60 and 261.63 Hz;
// C-1 is note 0; G9 is note 127).
//
// note_name_read(text, frequency) reads a name: a letter A..G in either case,
// then an optional # or b, then the octave -1..9, for a note 0..127 (C4, A#3,
// Bb2, c-1); the frequency is 440 x 2^((n - 69) / 12) rounded to the nearest
// float. False, changing nothing, for anything else.
// note_frequency(n) is that frequency in double precision.
// note_name_of(frequency, name) gives the nearest note's name (with sharps)
// when the frequency lies within a cent of it, else false.
#pragma once

#include <string>

constexpr int note_lowest = 0;
constexpr int note_highest = 127;

double note_frequency(int note);
bool note_name_read(const std::string& text, float* frequency);
std::string note_name(int note);
bool note_name_of(float frequency, std::string* name);
