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

// The forms besides the plain one that this build has and this processor
// runs; each must give the plain form's bytes.
std::vector<SmearForm> forms_of_this_build() {
  std::vector<SmearForm> forms;
#ifdef __MMX__
  forms.push_back({"mmx", smear_overlay_mmx});
#endif
#ifdef __SSE2__
  forms.push_back({"sse2", smear_overlay_sse2});
#endif
#ifdef EFFECTS_AVX2_FORMS
  if (effects_avx2_usable()) forms.push_back({"avx2", smear_overlay_avx2});
#endif
  return forms;
}
const std::vector<SmearForm> other_forms = forms_of_this_build();

using SmearFromFunction = void (*)(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                                   int32_t x, int32_t y, int32_t width, int32_t rows,
                                   uint32_t blur, int32_t fade);

struct SmearFromForm {
  const char* name;
  SmearFromFunction overlay;
};

// The forms of smear_overlay_from besides the plain one, and the chosen one.
std::vector<SmearFromForm> from_forms_of_this_build() {
  std::vector<SmearFromForm> forms;
#ifdef __SSE2__
  forms.push_back({"sse2", smear_overlay_from_sse2});
#endif
#ifdef EFFECTS_AVX2_FORMS
  if (effects_avx2_usable()) forms.push_back({"avx2", smear_overlay_from_avx2});
#endif
  forms.push_back({"chosen", smear_overlay_from});
  return forms;
}

void PrintTo(const SmearFromForm& form, std::ostream* out) { *out << form.name; }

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

namespace {

// A destination and a source big enough for blocks of up to `rows` full rows,
// filled at random; the source has the widest window's reach before it.
struct SmearCase {
  std::vector<uint8_t> dest;
  std::vector<uint8_t> source_storage;
  const uint8_t* source() const { return source_storage.data() + source_margin; }

  SmearCase(std::mt19937& random, int32_t rows, int32_t source_kind) {
    dest.resize(static_cast<size_t>(rows) * pitch + 8);
    for (uint8_t& byte : dest) byte = static_cast<uint8_t>(random());
    source_storage.resize(source_margin + static_cast<size_t>(rows) * pitch + 512);
    for (uint8_t& byte : source_storage) {
      byte = source_kind == 0 ? static_cast<uint8_t>(random() % 16)
           : source_kind == 1 ? static_cast<uint8_t>(random())
                              : static_cast<uint8_t>(random() % 8 == 0 ? random() : 255);
    }
  }

  // The plain form's bytes against the form's, for one call.
  ::testing::AssertionResult matches(SmearFunction overlay, int32_t x, int32_t y, int32_t width,
                                     int32_t rows, uint32_t blur, int32_t fade) const {
    std::vector<uint8_t> plain = dest;
    std::vector<uint8_t> other = dest;
    smear_overlay_plain(plain.data(), source(), x, y, width, rows, blur, fade);
    overlay(other.data(), source(), x, y, width, rows, blur, fade);
    if (plain == other) return ::testing::AssertionSuccess();
    size_t p = 0;
    while (plain[p] == other[p]) ++p;
    return ::testing::AssertionFailure()
           << "x " << x << " y " << y << " width " << width << " rows " << rows << " blur "
           << blur << " fade " << fade << ": first difference at row " << p / pitch
           << " column " << p % pitch << ", " << int(plain[p]) << " (plain) against "
           << int(other[p]);
  }
};

}  // namespace

TEST_P(SmearMatchesPlainTest, EveryBlur) {
  std::mt19937 random(17);
  for (uint32_t blur = 0; blur < 256; ++blur) {
    const SmearCase c(random, 6, static_cast<int32_t>(blur % 3));
    const int32_t fade = blur % 4 == 0 ? 0 : static_cast<int32_t>(random() % 40);
    ASSERT_TRUE(c.matches(overlay, 0, 1, pitch, 4, blur, fade));
    ASSERT_TRUE(c.matches(overlay, 13, 0, 500, 5, blur, fade));
  }
}

TEST_P(SmearMatchesPlainTest, EveryFade) {
  std::mt19937 random(19);
  for (int32_t fade = 0; fade < 256; ++fade) {
    const SmearCase c(random, 4, fade % 3);
    const uint32_t blur = fade % 2 == 0 ? random() % 2 : random() % 256;
    ASSERT_TRUE(c.matches(overlay, 0, 0, pitch, 3, blur, fade));
    ASSERT_TRUE(c.matches(overlay, 70, 1, 91, 2, blur, fade));
  }
}

TEST_P(SmearMatchesPlainTest, EveryWidth) {
  std::mt19937 random(23);
  for (int32_t width = 1; width <= pitch; ++width) {
    const int32_t rows = 1 + width % 4;
    const SmearCase c(random, rows + 1, width % 3);
    const int32_t x = static_cast<int32_t>(random() % (pitch - width + 1));
    // Blur 0 and 1, small windows and wide ones in turn.
    const uint32_t blur = width % 3 == 0   ? width % 2
                          : width % 3 == 1 ? random() % 16
                                           : random() % 256;
    const int32_t fade = width % 5 == 0 ? static_cast<int32_t>(random() % 256) : 0;
    ASSERT_TRUE(c.matches(overlay, x, 0, width, rows, blur, fade));
  }
}

// Many rows: runs longer than the strips the vector forms compute their
// window values in, and many narrow rows to a strip.
TEST_P(SmearMatchesPlainTest, RowCounts) {
  std::mt19937 random(29);
  const int32_t widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 633, 634, 637, 639, 640};
  const int32_t row_counts[] = {1, 2, 3, 7, 8, 13, 40};
  for (int32_t width : widths) {
    for (int32_t rows : row_counts) {
      const SmearCase c(random, rows + 1, rows % 3);
      const int32_t x = pitch - width == 0 ? 0 : static_cast<int32_t>(random() % (pitch - width));
      for (uint32_t blur : {0u, 2u, 5u, 64u, 255u}) {
        const int32_t fade = static_cast<int32_t>(random() % 3 == 0 ? random() % 64 : 0);
        ASSERT_TRUE(c.matches(overlay, x, 1, width, rows, blur, fade));
      }
    }
  }
}

// A source right next to the bytes written, before and after them, and one
// reaching a single byte into them: the vector forms take their short way in
// the first two cases only, and every case must give the plain form's bytes.
TEST_P(SmearMatchesPlainTest, SourceBesideAndJustInsideTheDestination) {
  std::mt19937 random(31);
  struct Shape { int32_t x, y, width, rows; uint32_t blur; } shapes[] = {
      {0, 4, pitch, 3, 0}, {0, 4, pitch, 3, 9}, {5, 4, 300, 4, 0}, {5, 4, 300, 4, 200},
      {2, 5, 636, 2, 33},
  };
  for (const Shape& shape : shapes) {
    const int32_t half = static_cast<int32_t>(shape.blur / 2);
    const int32_t window = static_cast<int32_t>(shape.blur | 1u);
    const int32_t written_first = shape.y * pitch + shape.x;
    const int32_t written_end = written_first + (shape.rows - 1) * pitch + shape.width + 7;
    // Bytes read: from source - half to source + rows * width - half + window + 6.
    const int32_t read_after = shape.rows * shape.width - half + window + 6;
    const struct { const char* name; int32_t offset; } sources[] = {
        {"just before", written_first - read_after},
        {"one byte in at the end", written_first - read_after + 1},
        {"just after", written_end + half},
        {"one byte in at the start", written_end + half - 1},
    };
    for (const auto& place : sources) {
      SCOPED_TRACE(place.name);
      std::vector<uint8_t> plain(20 * pitch);
      for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random() % 64);
      std::vector<uint8_t> other = plain;
      ASSERT_GE(place.offset - half, 0);
      ASSERT_LE(place.offset + read_after, static_cast<int32_t>(plain.size()));
      smear_overlay_plain(plain.data(), plain.data() + place.offset, shape.x, shape.y, shape.width,
                          shape.rows, shape.blur, 3);
      overlay(other.data(), other.data() + place.offset, shape.x, shape.y, shape.width,
              shape.rows, shape.blur, 3);
      ASSERT_EQ(plain, other) << "width " << shape.width << " blur " << shape.blur;
    }
  }
}

// Table entries whose words or bytes differ from lane to lane: each lane
// reads its own word and byte, as in the plain form.
TEST_P(SmearMatchesPlainTest, UnevenTableEntries) {
  std::mt19937 random(37);
  const SmearCase c(random, 6, 1);
  recip_table[40][2] = 900;
  splat_table[9][5] = 200;
  ASSERT_TRUE(c.matches(overlay, 0, 1, pitch, 4, 40, 0));
  ASSERT_TRUE(c.matches(overlay, 0, 1, pitch, 4, 0, 9));
  ASSERT_TRUE(c.matches(overlay, 3, 1, 200, 4, 40, 9));
}

// Every frame of the title as title_sequence draws it: the noise window that
// the frame's two draws pick, and the logo band at the frame's row.
TEST_P(SmearMatchesPlainTest, TitleFrames) {
  ASSERT_EQ(prepare_assets(), 1);
  for (uint32_t t = 600; t < 720; ++t) {
    const int32_t a = rng_next();
    const int32_t b = rng_next();
    const uint8_t* window = noise_field + (a % 357 + 1) * pitch + b % pitch;
    std::vector<uint8_t> plain(window, window + frame_bytes);
    std::vector<uint8_t> other = plain;
    const int32_t logo_row = sine_bytes[(255 * t - 153000) / 120];
    smear_overlay_plain(plain.data(), logo_image + pitch, 0, logo_row, pitch, 98, 0, 0);
    overlay(other.data(), logo_image + pitch, 0, logo_row, pitch, 98, 0, 0);
    ASSERT_EQ(plain, other) << "step " << t;
  }
}

namespace {

class SmearFromTest : public ::testing::TestWithParam<SmearFromForm> {
 protected:
  void SetUp() override {
    splat_table_init();
    recip_table_init();
  }
};
INSTANTIATE_TEST_SUITE_P(Forms, SmearFromTest, ::testing::ValuesIn(from_forms_of_this_build()));

TEST(SmearFromPlain, CopiesTheWrittenBytesThenOverlays) {
  splat_table_init();
  recip_table_init();
  // Two rows of 16 positions at (5, 2): the original is 100 everywhere, the
  // source 1, so the written bytes come from the original, lowered, and
  // every other byte of dest keeps its 9.
  std::vector<uint8_t> dest(dest_size, 9);
  std::vector<uint8_t> original(dest_size, 100);
  std::vector<uint8_t> source(64, 1);
  smear_overlay_from_plain(dest.data(), original.data(), source.data(), 5, 2, 16, 2, 0, 0);
  for (int32_t p = 0; p < dest_size; ++p) {
    const int32_t row = p / pitch, c = p % pitch - 5;
    const bool written = (row == 2 || row == 3) && c >= 0 && c < 23;
    const int32_t times = c < 16 ? std::min(c + 1, 8) : 23 - c;
    ASSERT_EQ(dest[p], written ? 100 - times : 9) << "row " << row << " column " << p % pitch;
  }
}

// Random blocks from a random original: the bytes of smear_overlay_from_plain,
// including where rows share bytes (row skip 1..6) and the form copies first.
TEST_P(SmearFromTest, MatchesThePlainForm) {
  std::mt19937 random(47);
  const int32_t chosen_widths[] = {1, 7, 8, 9, 17, 633, 634, 636, 639, 640};
  for (int32_t trial = 0; trial < 300; ++trial) {
    const int32_t width = trial < 200 ? 1 + static_cast<int32_t>(random() % pitch)
                                      : chosen_widths[trial % std::size(chosen_widths)];
    const int32_t rows = 1 + static_cast<int32_t>(random() % 10);
    const int32_t x = static_cast<int32_t>(random() % (pitch - width + 1));
    const int32_t last_start_row = (dest_size - 7 - x - width) / pitch - (rows - 1);
    const int32_t y = static_cast<int32_t>(random() % (last_start_row + 1));
    const uint32_t blur = random() % 3 == 0 ? random() % 2 : random() % 256;
    const int32_t fade = random() % 3 == 0 ? static_cast<int32_t>(random() % 256) : 0;
    std::vector<uint8_t> source(source_margin + 20 * pitch + 512);
    for (uint8_t& byte : source) byte = static_cast<uint8_t>(random() % 40);
    std::vector<uint8_t> original(dest_size);
    for (uint8_t& byte : original) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> plain(dest_size);
    for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> other = plain;
    const uint8_t* s = source.data() + source_margin;
    smear_overlay_from_plain(plain.data(), original.data(), s, x, y, width, rows, blur, fade);
    GetParam().overlay(other.data(), original.data(), s, x, y, width, rows, blur, fade);
    ASSERT_EQ(plain, other) << "trial " << trial << ": x " << x << " y " << y << " width "
                            << width << " rows " << rows << " blur " << blur << " fade " << fade;
  }
}

// The title's band for every row it can take, from a window of the prepared
// noise into a frame that held something else.
TEST_P(SmearFromTest, TitleBandAtEveryRow) {
  ASSERT_EQ(prepare_assets(), 1);
  const uint8_t* window = noise_field + 200 * pitch + 333;
  for (int32_t logo_row = 0; logo_row < 256; ++logo_row) {
    std::vector<uint8_t> plain(frame_bytes, 0x33);
    std::vector<uint8_t> other = plain;
    smear_overlay_from_plain(plain.data(), window, logo_image + pitch, 0, logo_row, pitch, 98, 0,
                             0);
    GetParam().overlay(other.data(), window, logo_image + pitch, 0, logo_row, pitch, 98, 0, 0);
    ASSERT_EQ(plain, other) << "logo row " << logo_row;
  }
}

}  // namespace
