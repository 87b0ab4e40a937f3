/*
 * Pins exact results at the edges of three small helpers: the palette ramp, the conversions to
 * integers and the heap's chosen failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/numeric.h"
#include "platform/heap.h"
#include "base/palette.h"

TEST(Palette, RampEntries) {
  PaletteEntry e[palette_size];
  display_build_palette(e);
  // Entries 127 and 128 straddle the ramp's bend: red reaches 2 x 127 = 254 and then 255, while
  // blue is still 0.
  struct Case { int index, red, green, blue; } cases[] = {
      {0, 0, 0, 0}, {127, 254, 127, 0}, {128, 255, 128, 0}, {255, 255, 255, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(e[c.index].red, c.red);
    EXPECT_EQ(e[c.index].green, c.green);
    EXPECT_EQ(e[c.index].blue, c.blue);
    EXPECT_EQ(e[c.index].flags, 0);
  }
}

TEST(Numeric, TruncationHasADefinedResultForEveryInput) {
  EXPECT_EQ(trunc_to_int32(-0.5), 0);
  EXPECT_EQ(trunc_to_int32(-1.9), -1);
  // The range applies to the truncated value, so 2147483647.9 still fits, while 2147483648.0 gives
  // INT32_MIN.
  EXPECT_EQ(trunc_to_int32(2147483647.9), 2147483647);
  EXPECT_EQ(trunc_to_int32(-2147483648.9), INT32_MIN);
  EXPECT_EQ(trunc_to_int32(2147483648.0), INT32_MIN);
  EXPECT_EQ(trunc_to_int32(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(trunc_to_int32(-std::numeric_limits<double>::infinity()), INT32_MIN);
  EXPECT_EQ(low_byte(-1), 255);
  EXPECT_EQ(low_byte(256 + 7), 7);
}

TEST(Heap, ChosenCallFails) {
  heap_fail_at = 2;
  void* first = heap_alloc(16);
  void* second = heap_alloc(16);
  void* third = heap_alloc(16);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  // The refused call is counted too.
  EXPECT_EQ(heap_calls, 3u);
  std::free(first);
  std::free(third);
}
