#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"

namespace {

constexpr uint64_t rng_multiplier = 6364136223846793005ull;

// The state from which the next two draws give a first value of exactly
// `a` and a second value b with b mod 640 = b_mod.
uint64_t state_before_draws(int32_t a, int32_t b_mod) {
  uint64_t inverse = rng_multiplier;  // Newton's iteration for the inverse mod 2^64
  for (int32_t i = 0; i < 6; ++i) inverse *= 2 - rng_multiplier * inverse;
  for (uint64_t low = 0; low < (uint64_t{1} << 21); ++low) {
    const uint64_t first = (static_cast<uint64_t>(a) << 21) | low;
    const uint64_t second = first * rng_multiplier + 1;
    if (static_cast<int32_t>((second >> 21) & 0x7FFFFFFF) % 640 == b_mod) {
      return (first - 1) * inverse;
    }
  }
  ADD_FAILURE() << "no state found";
  return 1;
}

class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prepare_assets(), 1); }

  // The frame of a drawn step: the noise window from (row, column) with the
  // logo band at logo_row, where every band byte but the first seven is
  // max(0, noise - 8 x logo) and those seven are lowered 1..7 times.
  static std::vector<uint8_t> expected_frame(int32_t row, int32_t column, int32_t logo_row) {
    std::vector<uint8_t> frame(noise_field + row * 640 + column,
                               noise_field + row * 640 + column + frame_bytes);
    const int32_t band = logo_row * 640;
    for (int32_t i = 0; i < 98 * 640; ++i) {
      const int32_t times = std::min(i + 1, 8);
      const int32_t value = frame[band + i] - times * logo_image[640 + i];
      frame[band + i] = static_cast<uint8_t>(std::max(value, 0));
    }
    // The seven bytes after the band get logo row 99, which is 0.
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(logo_image[99 * 640 + i], 0);
    return frame;
  }

  static void expect_frame(const std::vector<uint8_t>& expected) {
    for (int32_t p = 0; p < frame_bytes; ++p) {
      ASSERT_EQ(frame_buffer[p], expected[p]) << "row " << p / 640 << " column " << p % 640;
    }
  }
};

TEST(TitleLogoRow, FollowsTheSineDownUpAndDown) {
  sine_bytes_init();
  struct Case { uint32_t step; int32_t row; } cases[] = {
      {600, 127}, {601, 133}, {602, 139}, {629, 254}, {660, 130}, {661, 124}, {688, 0}, {719, 115}};
  for (const Case& c : cases) EXPECT_EQ(title_logo_row(c.step), c.row) << "step " << c.step;
  for (uint32_t t = 600; t < 720; ++t) {
    EXPECT_EQ(title_logo_row(t), sine_bytes[255 * (t - 600) / 120]) << "step " << t;
  }
}

// One call of title_sequence from a given step_counter: a counter below 300
// (the first call sees 0) starts the title at step 600, a drawn step keeps
// its counter; either way the frame takes the next two draws and the logo
// band lies at that step's row.
struct DrawnStepCase {
  const char* name;
  uint32_t counter;  // step_counter before the call
  uint32_t step;     // the step drawn, and step_counter after the call
  int32_t logo_row;
};

void PrintTo(const DrawnStepCase& c, std::ostream* out) { *out << c.name; }

class TitleDrawnStep : public TitleTest, public ::testing::WithParamInterface<DrawnStepCase> {};

TEST_P(TitleDrawnStep, TakesTwoDrawsAndPlacesTheBand) {
  const DrawnStepCase& c = GetParam();
  step_counter = c.counter;
  const uint64_t state = rng_state;
  title_sequence(frame_buffer, noise_field);
  EXPECT_EQ(step_counter, c.step);
  const uint64_t after_call = rng_state;

  rng_state = state;
  const int32_t a = rng_next();
  const int32_t b = rng_next();
  EXPECT_EQ(rng_state, after_call) << "one frame takes exactly two draws";
  expect_frame(expected_frame(a % 357 + 1, b % 640, c.logo_row));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TitleDrawnStep,
    ::testing::Values(DrawnStepCase{"FirstCallStartsAt600", 0, 600, 127},
                      DrawnStepCase{"Counter299StartsAt600", 299, 600, 127},
                      DrawnStepCase{"Step601", 601, 601, 133},
                      DrawnStepCase{"Step629Lowest", 629, 629, 254},
                      DrawnStepCase{"Step688Highest", 688, 688, 0},
                      DrawnStepCase{"Step719Last", 719, 719, 115}),
    [](const ::testing::TestParamInfo<DrawnStepCase>& info) { return std::string(info.param.name); });

TEST_F(TitleTest, NoiseWindowReachesBothEndsOfTheRandomRows) {
  struct Case { int32_t a; int32_t b_mod; int32_t row; int32_t column; } cases[] = {
      {0, 0, 1, 0},          // starts at noise row 1, column 0
      {356, 639, 357, 639},  // ends at row 717, column 638
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    rng_state = state_before_draws(c.a, c.b_mod);
    step_counter = 600;
    title_sequence(frame_buffer, noise_field);
    expect_frame(expected_frame(c.row, c.column, 127));
  }
}

TEST_F(TitleTest, DrawsNothingOutsideTheTitleSteps) {
  for (uint32_t t : {300u, 599u, 720u, 721u, 100000u}) {
    std::memset(frame_buffer, 0x5A, frame_bytes);
    step_counter = t;
    const uint64_t state = rng_state;
    title_sequence(frame_buffer, noise_field);
    EXPECT_EQ(step_counter, t);
    EXPECT_EQ(rng_state, state) << "step " << t;
    EXPECT_TRUE(std::all_of(frame_buffer, frame_buffer + frame_bytes,
                            [](uint8_t byte) { return byte == 0x5A; }))
        << "step " << t;
  }
}

}  // namespace
