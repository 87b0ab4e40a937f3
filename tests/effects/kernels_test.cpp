#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/kernels.h"
#include "effects/kernels_forms.h"

namespace {

constexpr int32_t pitch = 640;

// A byte image of `rows` rows with a row and eight bytes of slack before and
// after it: the blur reads from 641 bytes before its run to 640 bytes after
// it, so a run over the whole image stays inside the buffer.
struct TestImage {
  static constexpr int32_t slack = pitch + 8;
  std::vector<uint8_t> storage;
  explicit TestImage(int32_t rows, uint8_t fill = 0) : storage(rows * pitch + 2 * slack, fill) {}
  uint8_t* image() { return storage.data() + slack; }
  uint8_t& at(int32_t row, int32_t column) { return image()[row * pitch + column]; }
};

// One form of the three kernels, called through these pointers.
struct KernelForm {
  const char* name;
  void (*blur)(uint8_t* start, int32_t count);
  void (*fade)(uint8_t* start, int32_t count, int32_t amount);
  void (*add)(const uint8_t* first, const uint8_t* second);
};

const KernelForm plain_form = {"plain", blur_in_place_plain, fade_in_place_plain,
                               frame_add_masked_plain};

// The forms besides the plain one that this build has and this processor
// runs; each must give the plain form's bytes.
std::vector<KernelForm> forms_of_this_build() {
  std::vector<KernelForm> forms;
#ifdef __MMX__
  forms.push_back({"mmx", blur_in_place_mmx, fade_in_place_mmx, frame_add_masked_mmx});
#endif
#ifdef __SSE2__
  forms.push_back({"sse2", blur_in_place_sse2, fade_in_place_sse2, frame_add_masked_sse2});
#endif
#ifdef EFFECTS_AVX2_FORMS
  if (effects_avx2_usable()) {
    forms.push_back({"avx2", blur_in_place_avx2, fade_in_place_avx2, frame_add_masked_avx2});
  }
#endif
  return forms;
}
const std::vector<KernelForm> other_forms = forms_of_this_build();

// Every form, and the unsuffixed names, which run the form the build chose.
std::vector<KernelForm> every_form() {
  std::vector<KernelForm> forms = {plain_form};
  forms.insert(forms.end(), other_forms.begin(), other_forms.end());
  forms.push_back({"chosen", blur_in_place, fade_in_place, frame_add_masked});
  return forms;
}

// Tests are listed under the form's name.
void PrintTo(const KernelForm& form, std::ostream* out) { *out << form.name; }

class KernelTest : public ::testing::TestWithParam<KernelForm> {
 protected:
  void SetUp() override {
    splat_table_init();
    recip_table_init();
  }
  const KernelForm& form() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Forms, KernelTest, ::testing::ValuesIn(every_form()));

// The forms besides the plain one against the plain form, on random images
// and parameters. A build without such forms has none of these tests.
class KernelMatchesPlainTest : public KernelTest {};
INSTANTIATE_TEST_SUITE_P(Forms, KernelMatchesPlainTest, ::testing::ValuesIn(other_forms));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelMatchesPlainTest);

TEST(PixelTables, SplatEntriesHoldTheirIndexInEveryByte) {
  splat_table_init();
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t b = 0; b < 8; ++b) ASSERT_EQ(splat_table[i][b], i) << "entry " << i;
  }
}

TEST(PixelTables, ReciprocalEntries) {
  recip_table_init();
  struct Case { int32_t index; uint16_t word; } cases[] = {
      {0, 0}, {1, 65535}, {2, 32767}, {3, 21845}, {127, 516}, {128, 511}, {255, 257}};
  for (const Case& c : cases) {
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(recip_table[c.index][k], c.word) << "entry " << c.index;
  }
  // From entry 2 up every word is also positive as a signed 16-bit number.
  for (int32_t i = 2; i < 256; ++i) EXPECT_LE(recip_table[i][0], 32767) << "entry " << i;
}

TEST_P(KernelTest, BlurKeepsAnEvenImage) {
  for (uint8_t value : {uint8_t{0}, uint8_t{1}, uint8_t{77}, uint8_t{255}}) {
    TestImage image(6, value);
    form().blur(image.image() + pitch, 4 * pitch);
    for (uint8_t byte : image.storage) ASSERT_EQ(byte, value);
  }
}

TEST_P(KernelTest, BlurIgnoresTheCentreByte) {
  // A dark byte among bright neighbours becomes bright, and a bright byte
  // among dark neighbours becomes dark.
  TestImage bright(4, 255);
  bright.at(1, 100) = 0;
  form().blur(bright.image() + pitch + 96, 8);
  EXPECT_EQ(bright.at(1, 100), 255);

  TestImage dark(4, 0);
  dark.at(1, 100) = 255;
  form().blur(dark.image() + pitch + 96, 8);
  EXPECT_EQ(dark.at(1, 100), 0);
  EXPECT_EQ(dark.at(1, 99), 31);
}

// The pass runs in place: the row above is read already blurred, and so is the
// left neighbour of each group's first byte, while the left neighbours inside a
// group still hold their old values.
TEST_P(KernelTest, BlurReadsWhatThePassHasAlreadyStored) {
  using Lit = std::vector<std::pair<int32_t, int32_t>>;  // column, value
  struct Case {
    const char* name;
    int32_t column;  // of the single byte 64 in row 1
    Lit row1;        // the non-zero bytes of row 1 and row 2 afterwards
    Lit row2;
  } cases[] = {
      // Column 15 is lane 7: its right neighbour (lane 0 of the next group)
      // reads it after it has been replaced by 0.
      {"last lane", 15, {{14, 8}}, {{13, 1}, {14, 1}, {15, 1}}},
      // Column 12 is lane 4: lane 5 still reads the old 64.
      {"inner lane", 12, {{11, 8}, {13, 8}}, {{10, 1}, {11, 1}, {12, 2}, {13, 1}, {14, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image(4);
    image.at(1, c.column) = 64;
    form().blur(image.image() + pitch, 2 * pitch);
    for (int32_t row = 1; row <= 2; ++row) {
      std::vector<uint8_t> expected(pitch, 0);
      for (auto [column, value] : row == 1 ? c.row1 : c.row2) expected[column] = value;
      const std::vector<uint8_t> actual(&image.at(row, 0), &image.at(row, 0) + pitch);
      ASSERT_EQ(actual, expected) << "row " << row;
    }
  }
}

TEST_P(KernelTest, BlurReachesIntoTheNeighbouringRowsAtTheEdges) {
  // The left and lower-left neighbours of column 0 are the last bytes of the
  // row above and of its own row.
  TestImage image(4);
  image.at(0, 639) = 80;
  image.at(1, 639) = 80;
  form().blur(image.image() + pitch, 8);
  EXPECT_EQ(image.at(1, 0), 20);
}

TEST_P(KernelTest, FadeSubtractsWithSaturationInsideTheRunOnly) {
  struct Case { int32_t amount; uint8_t before; uint8_t after; } cases[] = {
      {0, 200, 200}, {0, 0, 0}, {50, 200, 150}, {50, 30, 0}, {255, 255, 0}, {255, 17, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(40, c.before);
    form().fade(bytes.data() + 8, 24, c.amount);
    for (int32_t i = 0; i < 40; ++i) {
      const bool inside = i >= 8 && i < 32;
      ASSERT_EQ(bytes[i], inside ? c.after : c.before) << "amount " << c.amount << " byte " << i;
    }
  }
}

TEST_P(KernelTest, MaskedAddAddsTheLowSixBitsWithSaturation) {
  struct Case { uint8_t first; uint8_t second; uint8_t result; } cases[] = {
      {250, 0xFF, 255}, {100, 0xFF, 163}, {100, 0xC0, 100}, {0, 0x3F, 63}, {192, 0x7F, 255}};
  static uint8_t first[frame_bytes];
  static uint8_t second[frame_bytes];
  for (const Case& c : cases) {
    std::memset(first, c.first, frame_bytes);
    std::memset(second, c.second, frame_bytes);
    std::memset(frame_buffer, 1, frame_bytes);
    form().add(first, second);
    for (int32_t p = 0; p < frame_bytes; ++p) {
      ASSERT_EQ(frame_buffer[p], c.result) << int(c.first) << " + " << int(c.second);
    }
  }
}

TEST_P(KernelMatchesPlainTest, Blur) {
  std::mt19937 random(2024);
  for (int32_t trial = 0; trial < 200; ++trial) {
    const int32_t rows = 2 + static_cast<int32_t>(random() % 12);
    TestImage plain(rows);
    for (uint8_t& byte : plain.storage) byte = static_cast<uint8_t>(random());
    // Runs start anywhere from the first byte of row 0 up to a multiple of 8
    // bytes, ending no later than the last byte of the last row.
    // The first trial blurs the whole image: its reads reach from 641 bytes
    // before the image's first byte to 640 bytes after its last.
    const int32_t total = rows * pitch;
    const int32_t start = trial == 0 ? 0 : static_cast<int32_t>(random() % (total - 8));
    const int32_t count =
        trial == 0 ? total : 8 * (1 + static_cast<int32_t>(random() % ((total - start) / 8)));
    TestImage other = plain;
    blur_in_place_plain(plain.image() + start, count);
    form().blur(other.image() + start, count);
    ASSERT_EQ(plain.storage, other.storage) << "trial " << trial;
  }
}

TEST_P(KernelMatchesPlainTest, Fade) {
  std::mt19937 random(7);
  for (int32_t trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> plain(4096);
    for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random());
    const int32_t start = static_cast<int32_t>(random() % 64);
    const int32_t count = 8 * (1 + static_cast<int32_t>(random() % 500));
    const int32_t amount = static_cast<int32_t>(random() % 256);
    std::vector<uint8_t> other = plain;
    fade_in_place_plain(plain.data() + start, count, amount);
    form().fade(other.data() + start, count, amount);
    ASSERT_EQ(plain, other) << "trial " << trial;
  }
}

TEST_P(KernelMatchesPlainTest, MaskedAdd) {
  std::mt19937 random(11);
  std::vector<uint8_t> first(frame_bytes);
  std::vector<uint8_t> second(frame_bytes);
  std::vector<uint8_t> plain(frame_bytes);
  for (int32_t trial = 0; trial < 4; ++trial) {
    for (uint8_t& byte : first) byte = static_cast<uint8_t>(random());
    for (uint8_t& byte : second) byte = static_cast<uint8_t>(random());
    frame_add_masked_plain(first.data(), second.data());
    std::memcpy(plain.data(), frame_buffer, frame_bytes);
    std::memset(frame_buffer, 0, frame_bytes);
    form().add(first.data(), second.data());
    ASSERT_EQ(std::memcmp(plain.data(), frame_buffer, frame_bytes), 0) << "trial " << trial;
  }
}

// Every run length up to two rows and a bit, from the first byte of a row
// and from inside one: the vector forms take sixteen or thirty-two bytes per
// step and leave the last groups to the plain form's way.
TEST_P(KernelMatchesPlainTest, BlurEveryRunLength) {
  std::mt19937 random(41);
  for (int32_t count = 8; count <= 2 * pitch + 96; count += 8) {
    for (int32_t start : {pitch, pitch + 8 * static_cast<int32_t>(random() % 80)}) {
      TestImage plain(6);
      for (uint8_t& byte : plain.storage) byte = static_cast<uint8_t>(random());
      TestImage other = plain;
      blur_in_place_plain(plain.image() + start, count);
      form().blur(other.image() + start, count);
      ASSERT_EQ(plain.storage, other.storage) << "count " << count << " start " << start;
    }
  }
}

// The passes of the preparation as it makes them, one after the other: once
// over the noise rows, three times over the logo and the picture.
TEST_P(KernelMatchesPlainTest, BlurPassesOfThePreparation) {
  std::mt19937 random(43);
  struct Image { int32_t rows; int32_t passes; } images[] = {{720, 1}, {100, 3}, {480, 3}};
  for (const Image& image : images) {
    TestImage plain(image.rows);
    for (int32_t p = pitch; p < (image.rows - 2) * pitch; ++p) {
      plain.image()[p] = static_cast<uint8_t>(random());
    }
    TestImage other = plain;
    for (int32_t pass = 0; pass < image.passes; ++pass) {
      blur_in_place_plain(plain.image() + pitch, (image.rows - 2) * pitch);
      form().blur(other.image() + pitch, (image.rows - 2) * pitch);
      ASSERT_EQ(plain.storage, other.storage) << image.rows << " rows, pass " << pass;
    }
  }
}

// Another pass of each kernel over the prepared images: a blur and fades of
// copies of each image, and masked adds of the picture and the noise.
TEST_P(KernelMatchesPlainTest, PreparedImages) {
  ASSERT_EQ(prepare_assets(), 1);
  struct Image { const char* name; const uint8_t* bytes; int32_t rows; } images[] = {
      {"noise", noise_field, noise_rows},
      {"logo", logo_image, logo_rows},
      {"picture", picture_image, picture_rows},
  };
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    TestImage plain(image.rows);
    std::memcpy(plain.image(), image.bytes, image.rows * pitch);
    TestImage other = plain;
    blur_in_place_plain(plain.image() + pitch, (image.rows - 2) * pitch);
    form().blur(other.image() + pitch, (image.rows - 2) * pitch);
    ASSERT_EQ(plain.storage, other.storage) << "blur";
    for (int32_t amount : {1, 63, 200}) {
      fade_in_place_plain(plain.image(), image.rows * pitch, amount);
      form().fade(other.image(), image.rows * pitch, amount);
      ASSERT_EQ(plain.storage, other.storage) << "fade " << amount;
    }
  }
  const uint8_t* pairs[][2] = {{noise_field, picture_image}, {picture_image, noise_field}};
  std::vector<uint8_t> plain(frame_bytes);
  for (const auto& pair : pairs) {
    frame_add_masked_plain(pair[0], pair[1]);
    std::memcpy(plain.data(), frame_buffer, frame_bytes);
    std::memset(frame_buffer, 0, frame_bytes);
    form().add(pair[0], pair[1]);
    ASSERT_EQ(std::memcmp(plain.data(), frame_buffer, frame_bytes), 0)
        << (pair[0] == noise_field ? "noise + picture" : "picture + noise");
  }
}

}  // namespace
