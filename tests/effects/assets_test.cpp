#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "effects/assets.h"
#include "effects/images.h"
#include "effects/kernels.h"
#include "effects/kernels_forms.h"
#include "platform/heap.h"

namespace {

TEST(Random, FirstValuesFromTheStartState) {
  EXPECT_EQ(rng_state, 1u);
  const int32_t expected[] = {262236772, 208042609, 800207362, 428428949, 47718728};
  const int32_t noise_bytes_expected[] = {100, 113, 2, 149, 72};
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t value = rng_next();
    EXPECT_EQ(value, expected[i]) << "value " << i;
    EXPECT_EQ(value & 0xFF, noise_bytes_expected[i]) << "value " << i;
  }
}

TEST(UnpackBits, EachBitBecomesAByteFromTheLeft) {
  struct Case { uint8_t bits; uint8_t bytes[8]; } cases[] = {
      {0x80, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
      {0x01, {0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {0xA5, {0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF}},
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[10];
    std::memset(out, 0x55, sizeof out);
    unpack_bits(&c.bits, out, 1);
    EXPECT_EQ(std::memcmp(out, c.bytes, 8), 0) << "bits " << int(c.bits);
    EXPECT_EQ(out[8], 0x55) << "nothing written after the eight bytes";
  }
}

TEST(EnlargeInPlace, ThreeByThreeExample) {
  // A B C / D E F / G H I as 1..9 in a 36-byte buffer of zeros.
  uint8_t image[36] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  enlarge_in_place(image, 3, 3);
  const uint8_t expected[36] = {
      1, 2, 3, 4, 5, 6,  // row 0 is never written: source rows 0 and 1
      7, 5, 5, 6, 6, 0,  // column 0 keeps G, the source byte at 6
      0, 5, 5, 6, 6, 0,  //
      0, 8, 8, 9, 9, 0,  //
      0, 8, 8, 9, 9, 0,  //
      0, 0, 0, 0, 0, 0,
  };
  for (int32_t p = 0; p < 36; ++p) EXPECT_EQ(image[p], expected[p]) << "row " << p / 6 << " column " << p % 6;
}

TEST(SineBytes, PrintedValues) {
  sine_bytes_init();
  struct Case { int32_t index; uint8_t value; } cases[] = {
      {0, 127}, {1, 130}, {32, 217}, {64, 255}, {128, 127}, {192, 0}, {255, 124}};
  for (const Case& c : cases) EXPECT_EQ(sine_bytes[c.index], c.value) << "index " << c.index;
}

TEST(StoredImages, LogoFrameIsLit) {
  constexpr int32_t row_bytes = 40;
  for (int32_t i = 0; i < 2 * row_bytes; ++i) EXPECT_EQ(logo_bits[i], 0xFF) << "byte " << i;
  for (int32_t i = 49 * row_bytes; i < 50 * row_bytes; ++i) EXPECT_EQ(logo_bits[i], 0xFF) << "byte " << i;
  for (int32_t row = 0; row < 50; ++row) {
    EXPECT_TRUE(logo_bits[row * row_bytes] & 0x80) << "first column, row " << row;
    EXPECT_TRUE(logo_bits[row * row_bytes + row_bytes - 1] & 0x01) << "last column, row " << row;
  }
  // Inside the frame the logo is mostly unlit, so the noise shows around the
  // letters.
  int32_t lit = 0;
  for (int32_t row = 2; row < 49; ++row) {
    for (int32_t i = 0; i < row_bytes; ++i) lit += __builtin_popcount(logo_bits[row * row_bytes + i]);
  }
  EXPECT_GT(lit, 1000);
  EXPECT_LT(lit, 47 * 320 / 2);
}

class PreparedAssets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prepare_assets(), 1); }
};

TEST_F(PreparedAssets, TablesAndSineAreFilled) {
  EXPECT_EQ(splat_table[255][7], 0xFF);
  EXPECT_EQ(recip_table[3][2], 21845);
  EXPECT_EQ(sine_bytes[64], 255);
}

// 64-bit FNV-1a of a run of bytes.
uint64_t fnv1a(const uint8_t* bytes, int32_t count) {
  uint64_t hash = 14695981039346656037ull;
  for (int32_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// The prepared buffers, pinned: a digest of each whole buffer and a few exact
// bytes at chosen places (the first and last bytes of the blur runs, whose
// neighbours lie outside the image, and bytes inside the pictures). The
// values were printed by a run of prepare_assets whose buffers had matched,
// byte for byte, the same steps (unpack, enlarge, random bytes, blur) redone
// here with the plain kernels.
struct PreparedCase {
  const char* name;
  const uint8_t* image;
  int32_t bytes;
  uint64_t digest;
  struct Byte {
    int32_t row, column;
    uint8_t value;
  } samples[4];
};

TEST_F(PreparedAssets, BuffersHoldTheirPinnedContents) {
  const PreparedCase cases[] = {
      {"noise", noise_field, noise_bytes, 0xbe584c20b42323d2ull,
       {{1, 0, 40}, {717, 639, 48}, {718, 0, 46}, {718, 639, 20}}},
      {"logo", logo_image, logo_bytes, 0x3dd8c889e0ee17b8ull,
       {{1, 0, 200}, {1, 320, 201}, {25, 0, 80}, {30, 200, 202}}},
      {"picture", picture_image, picture_bytes, 0xadc9c2c6081710bfull,
       {{1, 0, 0}, {200, 320, 252}, {301, 321, 227}, {478, 639, 0}}},
  };
  for (const PreparedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fnv1a(c.image, c.bytes), c.digest);
    for (const PreparedCase::Byte& b : c.samples) {
      EXPECT_EQ(c.image[b.row * 640 + b.column], b.value) << "row " << b.row << " column " << b.column;
    }
  }
  // 458880 draws from the start state 1 of x -> 6364136223846793005 x + 1.
  EXPECT_EQ(rng_state, 10904996698762700673ull);
}

TEST_F(PreparedAssets, NoiseRowsOutsideTheRandomOnesHoldOnlyWhatTheBlurBrings) {
  // Rows 0 and 719 stay 0; row 718 drew nothing but the blur reaches it.
  bool row_718_lit = false;
  for (int32_t c = 0; c < 640; ++c) {
    EXPECT_EQ(noise_field[c], 0) << "row 0 column " << c;
    EXPECT_EQ(noise_field[719 * 640 + c], 0) << "row 719 column " << c;
    row_718_lit = row_718_lit || noise_field[718 * 640 + c] != 0;
  }
  EXPECT_TRUE(row_718_lit);
}

TEST_F(PreparedAssets, LogoFrameStaysDarkEnoughAndItsMarginUnlit) {
  // The lit frame at the top stays dark enough to black the noise out
  // (8 x 32 >= 255); the margin left of the letters stays unlit.
  EXPECT_GE(logo_image[640 + 320], 32);
  EXPECT_EQ(logo_image[50 * 640 + 8], 0);
}

TEST_F(PreparedAssets, BytesAroundTheImagesStayZero) {
  const std::pair<const uint8_t*, int32_t> images[] = {
      {noise_field, noise_bytes}, {logo_image, logo_bytes}, {picture_image, picture_bytes}};
  for (auto [image, size] : images) {
    EXPECT_EQ(image[-1], 0);
    EXPECT_EQ(image[size], 0);
  }
}

TEST(PrepareAssets, ReportsAFailedMeshAllocation) {
  heap_fail_at = 1;
  EXPECT_EQ(prepare_assets(), 0);
  // Everything before the mesh has been prepared all the same.
  EXPECT_EQ(sine_bytes[64], 255);
  EXPECT_NE(rng_state, 1u);
}

}  // namespace
