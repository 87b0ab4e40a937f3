#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "scene/float_walk.h"

namespace {

// Same value, bit for bit, or both NaN.
void expect_same(float got, float want, float value, float step, uint64_t count) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << value << " + " << step << " x " << count;
    return;
  }
  uint32_t g, w;
  std::memcpy(&g, &got, 4);
  std::memcpy(&w, &want, 4);
  EXPECT_EQ(g, w) << std::hexfloat << value << " + " << step << " x " << count << ": got " << got
                  << " want " << want;
}

struct WalkCase {
  float value;
  float step;
  uint64_t count;
};

TEST(FloatWalk, MatchesTheLoopOnChosenCases) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const WalkCase cases[] = {
      {0.0f, 1.0f, 0},
      {0.0f, 0.1f, 1000000},           // grows through many binades, then settles
      {1.0f, 1.0f / 3.0f, 200000},
      {-1000.0f, 0.001f, 3000000},     // crosses zero
      {16777216.0f, 1.0f, 10},         // absorbed at once
      {8388608.0f, 0.5f, 1000},        // a tie at every step: round half to even
      {8388609.0f, 0.5f, 1000},        // the tie from an odd start
      {8388608.0f, 1.5f, 1000},        // tie with an odd multiple
      {8388609.0f, 1.5f, 1000},
      {4194304.0f, 0.75f, 100000},     // ties start after the next binade is reached
      {-8388609.0f, -0.5f, 1000},
      {3.0e38f, 1.0e37f, 100},         // overflows to infinity and stays
      {inf, -1.0f, 10},
      {inf, -inf, 3},                  // NaN and stays
      {nan, 1.0f, 5},
      {1.0f, nan, 5},
      {0.0f, tiny, 100000},            // through the subnormals
      {-1.0e-40f, tiny, 300000},
      {255.0f, -0.0123f, 640},
      {-2147483648.0f, 3.0f, 1000000},
      {-5.0e6f, 7.0e-3f, 2000000},
      {100.0f, 0.0f, 5},
      {-0.0f, 0.0f, 2},
  };
  for (const WalkCase& c : cases) {
    expect_same(float_walk(c.value, c.step, c.count), float_walk_plain(c.value, c.step, c.count),
                c.value, c.step, c.count);
  }
}

TEST(FloatWalk, MatchesTheLoopOnRandomWalks) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_int_distribution<uint64_t> count(0, 200000);
  for (int i = 0; i < 400; ++i) {
    const float value = static_cast<float>((coin(rng) ? -1 : 1) * std::ldexp(mantissa(rng), exponent(rng)));
    float step = static_cast<float>((coin(rng) ? -1 : 1) * std::ldexp(mantissa(rng), exponent(rng) - 10));
    if (i % 4 == 0) step = std::ldexp(1.0f, std::ilogb(value) - 24) * 3.0f;  // near-tie steps
    const uint64_t n = count(rng);
    expect_same(float_walk(value, step, n), float_walk_plain(value, step, n), value, step, n);
  }
}

TEST(FloatWalk, HugeCountsFinish) {
  // Four billion steps: the loop would take seconds, the walk a few hundred jumps.
  const float a = float_walk(-2.0e9f, 0.37f, 4000000000ull);
  EXPECT_TRUE(std::isfinite(a));
  EXPECT_EQ(float_walk(0.0f, 1.0f, 4000000000ull), 16777216.0f);  // stops growing at 2^24
}

}  // namespace
