#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "effects/assets.h"
#include "effects/rng_fill.h"
#include "effects/rng_fill_forms.h"

namespace {

struct FillForm {
  const char* name;
  void (*fill)(uint8_t* out, int32_t count);
};

// The forms besides the plain one that this build has and this processor
// runs, and rng_fill_bytes, which runs the form the build chose.
std::vector<FillForm> forms_of_this_build() {
  std::vector<FillForm> forms;
#ifdef __SSE2__
  forms.push_back({"sse2", rng_fill_bytes_sse2});
#endif
#ifdef EFFECTS_AVX2_FORMS
  if (effects_avx2_usable()) forms.push_back({"avx2", rng_fill_bytes_avx2});
#endif
  forms.push_back({"chosen", rng_fill_bytes});
  return forms;
}

void PrintTo(const FillForm& form, std::ostream* out) { *out << form.name; }

class RngFillTest : public ::testing::TestWithParam<FillForm> {};
INSTANTIATE_TEST_SUITE_P(Forms, RngFillTest, ::testing::ValuesIn(forms_of_this_build()));

TEST(RngFillPlain, TakesTheLowByteOfEachDraw) {
  rng_state = 1;
  uint8_t bytes[6] = {0, 0, 0, 0, 0, 0x77};
  rng_fill_bytes_plain(bytes, 5);
  const uint8_t expected[6] = {100, 113, 2, 149, 72, 0x77};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(RngJump, EqualsStepping) {
  std::mt19937_64 random(3);
  for (uint64_t steps : {0ull, 1ull, 2ull, 3ull, 15ull, 16ull, 32ull, 1000ull, 458880ull}) {
    const uint64_t start = steps % 2 == 0 ? 1 : random();
    rng_state = start;
    for (uint64_t i = 0; i < steps; ++i) rng_next();
    EXPECT_EQ(rng_jump(start, steps), rng_state) << steps << " steps";
  }
}

// The same bytes, nothing written past them, and the same state after, for
// counts around the forms' steps of sixteen and thirty-two draws and for the
// noise field's whole fill, from the start state and from others.
TEST_P(RngFillTest, MatchesThePlainForm) {
  std::mt19937_64 random(5);
  const int32_t counts[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 4096, 640 * 717};
  for (int32_t count : counts) {
    for (uint64_t start : {uint64_t{1}, uint64_t{random()}, ~uint64_t{0}}) {
      std::vector<uint8_t> plain(count + 40, 0xA5);
      std::vector<uint8_t> other = plain;
      rng_state = start;
      rng_fill_bytes_plain(plain.data() + 8, count);
      const uint64_t plain_state = rng_state;
      rng_state = start;
      GetParam().fill(other.data() + 8, count);
      ASSERT_EQ(plain, other) << "count " << count << " from " << start;
      ASSERT_EQ(rng_state, plain_state) << "count " << count << " from " << start;
    }
  }
}

}  // namespace
