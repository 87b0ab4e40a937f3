// The keyboard piano's layout: the trackers' two rows from C3 and C4, the
// octave keys moving both and stopping where MIDI's notes end, other keys
// no notes.
#include "shell/piano.h"

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

TEST(Piano, TheTwoRowsPlayTwoOctavesFromC3) {
  const Piano piano{};
  const struct {
    uintptr_t key;
    int32_t note;
  } cases[] = {{'Z', 48}, {'S', 49}, {'X', 50}, {'D', 51}, {'C', 52}, {'V', 53}, {'G', 54}, {'B', 55},
               {'H', 56}, {'N', 57}, {'J', 58}, {'M', 59}, {'Q', 60}, {'2', 61}, {'W', 62}, {'3', 63},
               {'E', 64}, {'R', 65}, {'5', 66}, {'T', 67}, {'6', 68}, {'Y', 69}, {'7', 70}, {'U', 71},
               // The bottom row goes on past M into the next octave.
               {VK_OEM_COMMA, 60}, {'L', 61}, {VK_OEM_PERIOD, 62}, {VK_OEM_1, 63}, {VK_OEM_2, 64},
               {'A', -1}, {'1', -1}, {'K', -1}, {VK_SPACE, -1}, {VK_OEM_PLUS, -1}};
  for (const auto& c : cases) EXPECT_EQ(piano_note(&piano, c.key), c.note) << static_cast<char>(c.key);
}

TEST(Piano, TheOctaveKeysMoveBothRowsAndStopAtMidisEnds) {
  Piano piano{};
  EXPECT_TRUE(piano_key_octave(&piano, VK_OEM_PLUS));
  EXPECT_EQ(piano_note(&piano, 'Z'), 60);  // = then Z: C4
  EXPECT_EQ(piano_note(&piano, 'Q'), 72);
  EXPECT_TRUE(piano_key_octave(&piano, VK_OEM_MINUS));
  EXPECT_TRUE(piano_key_octave(&piano, VK_OEM_MINUS));
  EXPECT_EQ(piano_note(&piano, 'Z'), 36);
  EXPECT_FALSE(piano_key_octave(&piano, 'Z'));
  // Down to C-1 and no further; up until the top row's B is note 127's
  // octave, and no further.
  for (int i = 0; i < 20; ++i) piano_key_octave(&piano, VK_OEM_MINUS);
  EXPECT_EQ(piano_lowest_note(&piano), 0);
  for (int i = 0; i < 20; ++i) piano_key_octave(&piano, VK_OEM_PLUS);
  EXPECT_EQ(piano_lowest_note(&piano), 96);
  EXPECT_EQ(piano_note(&piano, 'U'), 119);
}

}  // namespace
