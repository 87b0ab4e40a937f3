// The strtof and snprintf forms of the song text's floats (what a C++ library
// without to_chars for floats builds, as the browser's) against from_chars
// and to_chars, on chosen and on random floats.
#include "song/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// The to_chars text serves as the reference in both directions: the printf form must write the
// same characters, and the strtof form must read them back to the same float. The bits are
// compared, not the values, because == would let -0.0 pass for 0.0.
void expect_same_text(float value) {
  const std::string want = float_text_shortest(value);
  EXPECT_EQ(float_text_shortest_by_printf(value), want) << "bits 0x" << std::hex << std::bit_cast<uint32_t>(value);
  float back = 0;
  EXPECT_EQ(float_text_read_by_strtof(want.data(), want.data() + want.size(), &back), float_text_number) << want;
  EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(value)) << want;
}

TEST(FloatText, ThePrintfFormWritesWhatToCharsWrites) {
  // Covers both zeros, the largest finite float, the smallest normal one, the smallest denormal
  // (1e-45f) and both infinities, besides ordinary song values.
  const float chosen[] = {0.0f, -0.0f, 1.0f, -1.0f, 200.0f, 2500.0f, 7000.0f, 1500.0f, 0.5f, 0.15f, 0.01f,
                          65.40639f, 1e-5f, 1e-4f, 123456.0f, 1234567.0f, 1e7f, 1.5e10f, 2e10f, 3.4028235e38f,
                          1.17549435e-38f, 1e-45f, 22050.0f, 8.175799f, 100000.0f, 0.001f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (float value : chosen) expect_same_text(value);
  // Among them the forms to_chars chooses between: fixed when it is no longer.
  EXPECT_EQ(float_text_shortest_by_printf(200.0f), "200");
  // Fixed would take eight characters, "10000000", so the five of "1e+07" win.
  EXPECT_EQ(float_text_shortest_by_printf(1e7f), "1e+07");
  EXPECT_EQ(float_text_shortest_by_printf(0.0001f), "1e-04");
  // A tie goes to fixed: "0.001" and "1e-03" both have five characters, while "0.0001" has six and
  // loses to "1e-04".
  EXPECT_EQ(float_text_shortest_by_printf(0.001f), "0.001");
  EXPECT_EQ(float_text_shortest_by_printf(1e-5f), "1e-05");
}

TEST(FloatText, ThePrintfFormWritesWhatToCharsWritesForRandomFloats) {
  // The fixed seed gives the same floats on each run, so a failure can be repeated.
  std::mt19937 random(20270101);
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
    // The text of a NaN does not carry its payload bits, so the bit comparison could not hold.
    if (std::isnan(value)) continue;
    expect_same_text(value);
    // Stops at the first bad float instead of reporting up to 200000 of them.
    if (HasFailure()) return;
  }
}

TEST(FloatText, TheStrtofFormRefusesWhatFromCharsRefuses) {
  const char* const texts[] = {"", "-", ".", "+1", " 1", "1 ", "0x10", "1e", "1e+", "e5", "1.2.3", "abc", "1e50",
                               "-1e50", "inf", "-Infinity", "1.5", "-0.25e-3", "1e-50"};
  for (const std::string text : texts) {
    float want = 0;
    float got = 0;
    // The from_chars form decides what is expected, so the list need not say which texts are
    // numbers. Plain strtof would skip the space of " 1" and take "+1" and "0x10" as numbers.
    const FloatText expected = float_text_read(text.data(), text.data() + text.size(), &want);
    EXPECT_EQ(float_text_read_by_strtof(text.data(), text.data() + text.size(), &got), expected) << "'" << text << "'";
    if (expected == float_text_number) {
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << text;
    }
  }
}

}  // namespace
