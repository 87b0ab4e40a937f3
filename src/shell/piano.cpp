#include "shell/piano.h"

#include "platform/window.h"

namespace {

constexpr int32_t piano_c3 = 48;  // MIDI note of C3, A4 being 69
constexpr char piano_lower[] = "ZSXDCVGBHNJM";
constexpr char piano_upper[] = "Q2W3ER5T6Y7U";

// The semitone of a key within its row, or -1.
int32_t piano_row_step(const char* row, uintptr_t key) {
  for (int32_t i = 0; row[i] != '\0'; ++i) {
    if (static_cast<uintptr_t>(static_cast<unsigned char>(row[i])) == key) return i;
  }
  return -1;
}

}  // namespace

int32_t piano_lowest_note(const Piano* piano) { return piano_c3 + 12 * piano->octave_shift; }

int32_t piano_note(const Piano* piano, uintptr_t key) {
  int32_t step = piano_row_step(piano_lower, key);
  if (step < 0) {
    step = piano_row_step(piano_upper, key);
    if (step < 0) return -1;
    step += 12;
  }
  const int32_t note = piano_lowest_note(piano) + step;
  return note >= 0 && note <= 127 ? note : -1;
}

bool piano_key_octave(Piano* piano, uintptr_t key) {
  int32_t shift = piano->octave_shift;
  if (key == VK_OEM_MINUS) {
    shift -= 1;
  } else if (key == VK_OEM_PLUS) {
    shift += 1;
  } else {
    return false;
  }
  // Both rows must stay within MIDI's notes: C-1 (0) up to B of the upper row.
  const int32_t lowest = piano_c3 + 12 * shift;
  if (lowest >= 0 && lowest + 23 <= 127) piano->octave_shift = shift;
  return true;
}
