/*
 * Converts between note names, note numbers and frequencies, counting twelve semitones to the
 * octave from note 69 at 440 Hz. Reading goes from the text through a note number to a frequency;
 * naming goes back through a logarithm and rounding. Both directions refuse notes outside
 * note_lowest to note_highest.
 */
#include "song/note_names.h"

#include <cmath>

namespace {

const char* const note_letters[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Semitones of each letter above C.
int note_letter_offset(char letter) {
  switch (letter) {
    case 'C': case 'c': return 0;
    case 'D': case 'd': return 2;
    case 'E': case 'e': return 4;
    case 'F': case 'f': return 5;
    case 'G': case 'g': return 7;
    case 'A': case 'a': return 9;
    case 'B': case 'b': return 11;
    default: return -1;
  }
}

}  // namespace

double note_frequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

std::string note_name(int note) {
  const int octave = note / 12 - 1;
  // The note must not be negative, or the remainder would index before the table; note_name_of
  // tests the range first.
  return std::string(note_letters[note % 12]) + std::to_string(octave);
}

bool note_name_read(const std::string& text, float* frequency) {
  if (text.size() < 2) return false;
  const int letter = note_letter_offset(text[0]);
  if (letter < 0) return false;
  size_t at = 1;
  int accidental = 0;
  if (text[at] == '#') {
    accidental = 1;
    ++at;
  } else if (text[at] == 'b' && at + 1 < text.size()) {
    accidental = -1;
    ++at;
  }
  bool negative = false;
  if (at < text.size() && text[at] == '-') {
    negative = true;
    ++at;
  }
  if (at + 1 != text.size() || text[at] < '0' || text[at] > '9') return false;
  const int octave = negative ? -(text[at] - '0') : text[at] - '0';
  if (octave < -1) return false;
  // Bb2 gives 12 * 3 + 11 - 1 = 46, the same as A#2. An accidental can leave the range, as Cb-1
  // (-1) and G#9 (128) do, so the sum is tested.
  const int note = 12 * (octave + 1) + letter + accidental;
  if (note < note_lowest || note > note_highest) return false;
  *frequency = static_cast<float>(note_frequency(note));
  return true;
}

bool note_name_of(float frequency, std::string* name) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(frequency > 0.0f)) return false;
  const double semitones = 69.0 + 12.0 * std::log2(static_cast<double>(frequency) / 440.0);
  const double nearest = std::round(semitones);
  if (nearest < note_lowest || nearest > note_highest || std::fabs(semitones - nearest) > 0.01) return false;
  *name = note_name(static_cast<int>(nearest));
  return true;
}
