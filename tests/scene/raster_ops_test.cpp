/*
 * Checks the rasteriser's small float operations, truncation and the depth comparison, against
 * plain expressions for the same results. Both tests feed hand-picked special values and seeded
 * random floats through the operation and its plain counterpart, and stop at the first difference.
 * Float results are compared by bits, and failures print the inputs in hex so that a case can be
 * rebuilt exactly. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/numeric.h"
#include "scene/raster_ops.h"

namespace {

// memcpy is the defined way to read a float's bits. Compared this way, 0.0 and -0.0 differ and a
// NaN can equal itself.
uint32_t bits_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float float_of(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Values where the operations could part from the plain expressions: NaNs of
// both signs, infinities, signed zeros, subnormals, the ends of the 32-bit
// range and the floats next to them, halves around zero.
std::vector<float> special_floats() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = {0.0f,
                          -0.0f,
                          inf,
                          -inf,
                          std::numeric_limits<float>::quiet_NaN(),
                          float_of(0xFFC00000u),  // negative quiet NaN
                          float_of(0x7F800001u),  // signalling NaN
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          2147483648.0f,
                          -2147483648.0f,
                          2147483520.0f,  // the float below 2^31
                          -2147483904.0f,  // the float below -2^31
                          0.5f,
                          -0.5f,
                          0.99999994f,
                          -0.99999994f,
                          1.0f,
                          -1.0f,
                          255.9f,
                          256.0f,
                          -400.0f,
                          -399.99997f,
                          16777217.0f};
  return v;
}

// Returns 2 * count values. The first half are random bit patterns, spread over all exponents, of
// which about one in 256 is a NaN or an infinity; the second half lie between -700 and 300.
std::vector<float> random_floats(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.push_back(float_of(static_cast<uint32_t>(rng())));
  std::uniform_real_distribution<float> near(-700.0f, 300.0f);
  for (int i = 0; i < count; ++i) v.push_back(near(rng));
  return v;
}

TEST(RasterOps, TruncMatchesTheDefinedConversion) {
  std::vector<float> values = special_floats();
  const std::vector<float> more = random_floats(11, 100000);
  values.insert(values.end(), more.begin(), more.end());
  for (const float v : values) {
    ASSERT_EQ(raster_trunc(v), trunc_to_int32(v)) << "bits " << std::hex << bits_of(v);
  }
}

TEST(RasterOps, NearerIsTheStrictDepthTest) {
  const std::vector<float> special = special_floats();
  std::vector<std::pair<float, float>> pairs;
  for (const float a : special) {
    // Both orders are needed, as the operands are not interchangeable: on a tie or a NaN the held
    // value stays.
    for (const float b : special) pairs.emplace_back(a, b);
  }
  const std::vector<float> r = random_floats(12, 50000);
  for (size_t i = 0; i + 1 < r.size(); i += 2) pairs.emplace_back(r[i], r[i + 1]);
  for (const float a : r) pairs.emplace_back(a, a);  // equal depths keep the held one
  for (const auto& [d, held] : pairs) {
    // A NaN on either side makes the comparison false, so held is kept. 0.0 against a held -0.0 is
    // a tie and keeps -0.0, which only the bits reveal.
    const float plain = d > held ? d : held;
    ASSERT_EQ(bits_of(raster_nearer(d, held)), bits_of(plain))
        << std::hex << bits_of(d) << " against " << bits_of(held);
    // The mask is all ones or all zeros: -399 against -400 gives -1, and -400 against -400 gives
    // 0.
    ASSERT_EQ(raster_nearer_mask(d, held), d > held ? -1 : 0)
        << std::hex << bits_of(d) << " against " << bits_of(held);
  }
}

}  // namespace
