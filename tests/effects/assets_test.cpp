#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

TEST_F(PreparedAssets, NoiseFieldIsTheRandomBytesBlurredOnce) {
  // The same draws, blurred by the plain kernel.
  std::vector<uint8_t> storage(noise_bytes + 2, 0);
  uint8_t* expected = storage.data() + 1;
  uint64_t saved = rng_state;
  rng_state = 1;
  for (int32_t p = 640; p < 640 * 718; ++p) expected[p] = static_cast<uint8_t>(rng_next() & 0xFF);
  EXPECT_EQ(rng_state, saved) << "preparation draws 458880 values";
  blur_in_place_plain(expected + 640, 640 * 718);
  EXPECT_EQ(std::memcmp(noise_field, expected, noise_bytes), 0);

  // Rows 0 and 719 stay 0; row 718 drew nothing but the blur reaches it.
  bool row_718_lit = false;
  for (int32_t c = 0; c < 640; ++c) {
    EXPECT_EQ(noise_field[c], 0) << "row 0 column " << c;
    EXPECT_EQ(noise_field[719 * 640 + c], 0) << "row 719 column " << c;
    row_718_lit = row_718_lit || noise_field[718 * 640 + c] != 0;
  }
  EXPECT_TRUE(row_718_lit);
}

TEST_F(PreparedAssets, ImagesAreUnpackedEnlargedAndBlurredThreeTimes) {
  struct Case {
    const char* name;
    const uint8_t* bits;
    int32_t bit_bytes;
    const uint8_t* image;
    int32_t rows;
    int32_t blurred_rows;  // from row 1 on
  } cases[] = {
      {"logo", logo_bits, logo_bits_bytes, logo_image, logo_rows, 97},
      {"picture", picture_bits, picture_bits_bytes, picture_image, picture_rows, 478},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> storage(640 * c.rows + 2, 0);
    uint8_t* expected = storage.data() + 1;
    unpack_bits(c.bits, expected, c.bit_bytes);
    enlarge_in_place(expected, 320, c.rows / 2);
    for (int32_t pass = 0; pass < 3; ++pass) blur_in_place_plain(expected + 640, 640 * c.blurred_rows);
    EXPECT_EQ(std::memcmp(c.image, expected, 640 * c.rows), 0);
  }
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
