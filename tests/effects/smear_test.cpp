#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <vector>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/kernels.h"
#include "effects/smear.h"
#include "effects/smear_forms.h"

namespace {

constexpr int32_t pitch = 640;
constexpr int32_t dest_rows = 24;
// Room for the seven bytes written after the last row's block.
constexpr int32_t dest_size = dest_rows * pitch + 8;
// Source bytes readable before the first position: up to blur / 2 = 127.
constexpr int32_t source_margin = 128;

using SmearFunction = void (*)(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y,
                               int32_t width, int32_t rows, uint32_t blur, int32_t fade);

struct SmearForm {
  const char* name;
  SmearFunction overlay;
};

// The forms besides the plain one that this build has; each must give the
// plain form's bytes.
const std::vector<SmearForm> other_forms = {
#ifdef __MMX__
    {"mmx", smear_overlay_mmx},
#endif
};

// Every form, and smear_overlay, which runs the form the build chose.
std::vector<SmearForm> every_form() {
  std::vector<SmearForm> forms = {{"plain", smear_overlay_plain}};
  forms.insert(forms.end(), other_forms.begin(), other_forms.end());
  forms.push_back({"chosen", smear_overlay});
  return forms;
}

// Tests are listed under the form's name.
void PrintTo(const SmearForm& form, std::ostream* out) { *out << form.name; }

class SmearTest : public ::testing::TestWithParam<SmearForm> {
 protected:
  void SetUp() override {
    splat_table_init();
    recip_table_init();
  }
  // The form under test.
  const SmearFunction overlay = GetParam().overlay;

  std::vector<uint8_t> dest = std::vector<uint8_t>(dest_size, 0);
  std::vector<uint8_t> source_storage = std::vector<uint8_t>(source_margin + 20 * pitch + 512, 0);
  uint8_t* source() { return source_storage.data() + source_margin; }

  // The eight overlay values of one position: a single position (width 1,
  // one row) over a destination of 255 lowers byte j by v[j] exactly once.
  std::vector<int32_t> overlay_values(uint32_t blur, int32_t fade) {
    std::fill(dest.begin(), dest.end(), 255);
    overlay(dest.data(), source(), 3, 2, 1, 1, blur, fade);
    std::vector<int32_t> values;
    for (int32_t j = 0; j < 8; ++j) values.push_back(255 - dest[2 * pitch + 3 + j]);
    return values;
  }
};

INSTANTIATE_TEST_SUITE_P(Forms, SmearTest, ::testing::ValuesIn(every_form()));

// The forms besides the plain one against the plain form, on random and on
// the prepared images. A build without such forms has none of these tests.
class SmearMatchesPlainTest : public SmearTest {};
INSTANTIATE_TEST_SUITE_P(Forms, SmearMatchesPlainTest, ::testing::ValuesIn(other_forms));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SmearMatchesPlainTest);


TEST_P(SmearTest, FullWidthBlockLowersInnerBytesEightTimes) {
  struct Case { uint8_t source; uint8_t result; } cases[] = {
      {10, 120}, {25, 0}, {24, 8}, {200, 0}, {0, 200}, {1, 192}};
  for (const Case& c : cases) {
    std::fill(dest.begin(), dest.end(), 200);
    std::fill(source_storage.begin(), source_storage.end(), c.source);
    overlay(dest.data(), source(), 0, 1, pitch, 3, 0, 0);
    // An inner byte, well inside the second row of the block.
    EXPECT_EQ(dest[2 * pitch + 300], c.result) << "source byte " << int(c.source);
    EXPECT_EQ(dest[pitch - 1], 200) << "the row before the block is not touched";
  }
}

TEST_P(SmearTest, LoweringCountsAtTheStartAndAfterTheEnd) {
  const int32_t rows = 3;
  const int32_t block = rows * pitch;
  std::fill(dest.begin(), dest.end(), 100);
  // The block's source is all 1; the seven bytes that follow it are 2.
  std::fill(source(), source() + block, 1);
  std::fill(source() + block, source() + block + 7, 2);
  overlay(dest.data(), source(), 0, 1, pitch, rows, 0, 0);
  const uint8_t* first = dest.data() + pitch;
  for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(first[c], 100 - (c + 1)) << "byte " << c;
  EXPECT_EQ(first[7], 92);
  EXPECT_EQ(first[block - 1], 92);
  for (int32_t c = 0; c < 7; ++c) {
    EXPECT_EQ(first[block + c], 100 - 2 * (7 - c)) << "byte " << c << " after the block";
  }
  EXPECT_EQ(first[block + 7], 100);
}

TEST_P(SmearTest, NarrowBlockRowsReadTheSourceRunThatFollows) {
  // Two rows of 16 positions: the source is row 0 = 1, row 1 = 2 and 3 after
  // it. The seven bytes after row 0's block take their values from row 1's
  // source, and the next row of the block starts at x in the next dest row.
  const int32_t width = 16, x = 5, y = 2;
  std::fill(dest.begin(), dest.end(), 100);
  std::fill(source(), source() + width, 1);
  std::fill(source() + width, source() + 2 * width, 2);
  std::fill(source() + 2 * width, source() + 2 * width + 7, 3);
  overlay(dest.data(), source(), x, y, width, 2, 0, 0);
  for (int32_t row = 0; row < 2; ++row) {
    const uint8_t* d = dest.data() + (y + row) * pitch + x;
    const int32_t inside = row + 1, after = row + 2;
    for (int32_t c = 0; c < width; ++c) {
      EXPECT_EQ(d[c], 100 - inside * std::min(c + 1, 8)) << "row " << row << " byte " << c;
    }
    for (int32_t c = width; c < width + 7; ++c) {
      EXPECT_EQ(d[c], 100 - after * (width + 7 - c)) << "row " << row << " byte " << c;
    }
    EXPECT_EQ(d[-1], 100);
    EXPECT_EQ(d[width + 7], 100);
  }
}

TEST_P(SmearTest, OverlayValuesOfEvenWindows) {
  struct Case { uint32_t blur; uint8_t source; int32_t value; } cases[] = {
      {0, 10, 10},     {1, 10, 10},    {0, 255, 255},
      {2, 100, 149},   // 300 x 32767 / 65536
      {2, 255, 255},   // clamped from 382
      {3, 100, 99},    {3, 255, 254},
      {127, 255, 254}, {128, 255, 0},  // a sum of 32895 counts as negative
      {128, 100, 100}, {255, 255, 0}, {255, 1, 0},
  };
  for (const Case& c : cases) {
    std::fill(source_storage.begin(), source_storage.end(), c.source);
    const std::vector<int32_t> values = overlay_values(c.blur, 0);
    for (int32_t j = 0; j < 8; ++j) {
      EXPECT_EQ(values[j], c.value) << "blur " << c.blur << " source " << int(c.source) << " lane " << j;
    }
  }
}

TEST_P(SmearTest, WindowIsCentredOnEachLane) {
  // A single 255 one byte after the position: the window of blur 3 covers it
  // in lanes 0..2 (84 = 255 x 21845 / 65536), blur 0 only in lane 1.
  source()[1] = 255;
  EXPECT_EQ(overlay_values(3, 0), (std::vector<int32_t>{84, 84, 84, 0, 0, 0, 0, 0}));
  EXPECT_EQ(overlay_values(0, 0), (std::vector<int32_t>{0, 255, 0, 0, 0, 0, 0, 0}));
  // blur 4 has a window of 5 from two bytes back, divided by 4: 255 x 16383 / 65536.
  EXPECT_EQ(overlay_values(4, 0), (std::vector<int32_t>{63, 63, 63, 63, 0, 0, 0, 0}));
  source()[1] = 0;
  source()[-2] = 255;
  EXPECT_EQ(overlay_values(4, 0), (std::vector<int32_t>{63, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(SmearTest, FadeIsTakenOffTheOverlayValue) {
  std::fill(source_storage.begin(), source_storage.end(), 100);
  EXPECT_EQ(overlay_values(0, 30), std::vector<int32_t>(8, 70));
  EXPECT_EQ(overlay_values(0, 100), std::vector<int32_t>(8, 0));
  EXPECT_EQ(overlay_values(3, 9), std::vector<int32_t>(8, 90));
  // Fade 255 leaves the destination as it was, whatever the source.
  std::mt19937 random(5);
  for (uint8_t& byte : source_storage) byte = static_cast<uint8_t>(random());
  for (uint8_t& byte : dest) byte = static_cast<uint8_t>(random());
  const std::vector<uint8_t> before = dest;
  overlay(dest.data(), source(), 0, 0, pitch, 10, 2, 255);
  EXPECT_EQ(dest, before);
}

TEST_P(SmearTest, BlurOneIsBlurZero) {
  std::mt19937 random(3);
  for (uint8_t& byte : source_storage) byte = static_cast<uint8_t>(random() % 40);
  std::vector<uint8_t> start(dest_size);
  for (uint8_t& byte : start) byte = static_cast<uint8_t>(random());
  dest = start;
  overlay(dest.data(), source(), 7, 3, 300, 5, 0, 2);
  const std::vector<uint8_t> with_zero = dest;
  dest = start;
  overlay(dest.data(), source(), 7, 3, 300, 5, 1, 2);
  EXPECT_EQ(dest, with_zero);
}

TEST_P(SmearMatchesPlainTest, RandomBlocks) {
  std::mt19937 random(99);
  // Random widths, and the widths where rows overlap the bytes written after
  // the previous row (row skip 1..6) or the row is shorter than eight bytes.
  const int32_t chosen_widths[] = {1, 2, 7, 8, 9, 633, 634, 635, 636, 637, 638, 639, 640};
  for (int32_t trial = 0; trial < 400; ++trial) {
    const int32_t width = trial < 300 ? 1 + static_cast<int32_t>(random() % pitch)
                                      : chosen_widths[trial % std::size(chosen_widths)];
    const int32_t rows = 1 + static_cast<int32_t>(random() % 12);
    const int32_t x = static_cast<int32_t>(random() % (pitch - width + 1));
    // The last row's block and the seven bytes after it stay inside dest.
    const int32_t last_start_row = (dest_size - 7 - x - width) / pitch - (rows - 1);
    const int32_t y = static_cast<int32_t>(random() % (last_start_row + 1));
    const uint32_t blur = random() % 4 == 0 ? random() % 4 : random() % 256;
    const int32_t fade = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 256);
    // Sources of low bytes (dark overlays), of any byte, and of long bright
    // runs that push the window sums past 32767.
    const int32_t kind = static_cast<int32_t>(random() % 3);
    for (uint8_t& byte : source_storage) {
      byte = kind == 0 ? static_cast<uint8_t>(random() % 16)
           : kind == 1 ? static_cast<uint8_t>(random())
                       : static_cast<uint8_t>(random() % 8 == 0 ? random() : 255);
    }
    for (uint8_t& byte : dest) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> other = dest;
    smear_overlay_plain(dest.data(), source(), x, y, width, rows, blur, fade);
    overlay(other.data(), source(), x, y, width, rows, blur, fade);
    ASSERT_EQ(dest, other) << "trial " << trial << ": x " << x << " y " << y << " width "
                           << width << " rows " << rows << " blur " << blur << " fade " << fade;
  }
}

// A source that lies in the destination itself: each position reads the bytes
// that the positions before it have already lowered and stored.
TEST_P(SmearMatchesPlainTest, SourceInTheDestination) {
  std::mt19937 random(123);
  for (int32_t trial = 0; trial < 300; ++trial) {
    const int32_t width = trial % 3 == 0 ? pitch : 1 + static_cast<int32_t>(random() % pitch);
    const int32_t rows = 1 + static_cast<int32_t>(random() % 8);
    const int32_t x = static_cast<int32_t>(random() % (pitch - width + 1));
    const int32_t last_start_row = (dest_size - 7 - x - width) / pitch - (rows - 1);
    const int32_t y = static_cast<int32_t>(random() % (last_start_row + 1));
    const uint32_t blur = random() % 2 == 0 ? random() % 4 : random() % 256;
    const int32_t fade = random() % 2 == 0 ? 0 : static_cast<int32_t>(random() % 64);
    const int32_t half = static_cast<int32_t>(blur / 2);
    // Every source byte read, from source - blur / 2 to the last window's end
    // plus 7, lies inside the destination buffer.
    const int32_t reach = rows * width + static_cast<int32_t>(blur | 1u) - half + 6;
    const int32_t offset = half + static_cast<int32_t>(random() % (dest_size - reach - half + 1));
    for (uint8_t& byte : dest) byte = static_cast<uint8_t>(random() % 48);
    std::vector<uint8_t> other = dest;
    smear_overlay_plain(dest.data(), dest.data() + offset, x, y, width, rows, blur, fade);
    overlay(other.data(), other.data() + offset, x, y, width, rows, blur, fade);
    ASSERT_EQ(dest, other) << "trial " << trial << ": source at " << offset << " x " << x
                           << " y " << y << " width " << width << " rows " << rows << " blur "
                           << blur << " fade " << fade;
  }
}

// The prepared images over a window of the prepared noise field: the logo
// band as the title lays it, and with the other boxes and fades; the picture
// over most of the frame.
TEST_P(SmearMatchesPlainTest, PreparedImages) {
  ASSERT_EQ(prepare_assets(), 1);
  // Copies behind a margin of zeros, room for the widest window's reach.
  std::vector<uint8_t> logo(source_margin + logo_bytes, 0);
  std::memcpy(logo.data() + source_margin, logo_image, logo_bytes);
  std::vector<uint8_t> picture(source_margin + picture_bytes, 0);
  std::memcpy(picture.data() + source_margin, picture_image, picture_bytes);
  const uint8_t* logo_band = logo.data() + source_margin + pitch;
  const uint8_t* picture_band = picture.data() + source_margin + pitch;
  std::vector<uint8_t> frame(frame_bytes + 8, 0);
  std::memcpy(frame.data(), noise_field + 100 * pitch + 37, frame_bytes);

  struct Case {
    const uint8_t* source;
    int32_t y;
    int32_t rows;
    uint32_t blur;
    int32_t fade;
  } cases[] = {
      {logo_band, 127, 98, 0, 0},  {logo_band, 0, 98, 1, 0},    {logo_band, 255, 98, 2, 0},
      {logo_band, 40, 98, 3, 17},  {logo_band, 200, 98, 8, 0},  {logo_band, 90, 98, 31, 60},
      {logo_band, 10, 98, 128, 0}, {logo_band, 10, 98, 255, 0}, {picture_band, 0, 359, 5, 0},
      {picture_band, 100, 200, 64, 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> plain = frame;
    std::vector<uint8_t> other = frame;
    smear_overlay_plain(plain.data(), c.source, 0, c.y, pitch, c.rows, c.blur, c.fade);
    overlay(other.data(), c.source, 0, c.y, pitch, c.rows, c.blur, c.fade);
    ASSERT_EQ(plain, other) << (c.source == logo_band ? "logo" : "picture") << " y " << c.y
                            << " blur " << c.blur << " fade " << c.fade;
  }
}

}  // namespace
