#include "shell/piano.h"

#include "platform/window.h"

namespace {

constexpr int32_t piano_c3 = 48;  // MIDI note of C3, A4 being 69
constexpr uintptr_t piano_lower[] = {'Z', 'S', 'X', 'D', 'C', 'V', 'G', 'B', 'H', 'N', 'J', 'M',
                                     VK_OEM_COMMA, 'L', VK_OEM_PERIOD, VK_OEM_1, VK_OEM_2, 0};
constexpr uintptr_t piano_upper[] = {'Q', '2', 'W', '3', 'E', 'R', '5', 'T', '6', 'Y', '7', 'U', 0};

// The semitone of a key within its row (a list ending in 0), or -1.
int32_t piano_row_step(const uintptr_t* row, uintptr_t key) {
  for (int32_t i = 0; row[i] != 0; ++i) {
    if (row[i] == key) return i;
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
  if (lowest >= 0 && lowest + 23 <= 127) piano->octave_shift = shift;  // the bottom row's last keys may go past 127
  return true;
}
