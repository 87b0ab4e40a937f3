// The palette display against the scripted flip chain.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "base/frame.h"
#include "shell/display.h"
#include "shell_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Stands in for the window the display is opened for; the display only
// passes it on.
int32_t window_stand_in;
// This is only an address with an identity: it points at an int32_t, so nothing may dereference it
// as a Window.
Window* const test_window = reinterpret_cast<Window*>(&window_stand_in);

// Order and length both matter. DisplayOpenFailure takes the first calls_made entries as its
// expected log, so a call added to or dropped from display_open shifts the counts in the table of
// failures as well.
const std::vector<std::string> open_calls = {
    "direct_draw_create(device=null, outer=null)",
    "dd_set_cooperative_level(direct_draw, window, flags=0x11)",
    "dd_set_display_mode(direct_draw, 640, 480, 8)",
    "dd_create_surface(direct_draw, size=108, flags=0x21, back_buffers=1, caps=0x218, "
    "outer=null)",
    "dd_create_palette(direct_draw, flags=0x4, entries=set, outer=null)",
    "surface_set_palette(primary, palette)",
    "surface_get_attached_surface(primary, caps=0x4)",
    "surface_blt(primary, dest=null, source=null, source_rect=null, flags=0x400, fx.size=100, "
    "fx.fill=0)",
    "surface_blt(back, dest=null, source=null, source_rect=null, flags=0x400, fx.size=100, "
    "fx.fill=0)",
};

// The first entry is also used alone, as the whole log expected when the lock fails.
const std::vector<std::string> present_calls = {
    "surface_lock(back, rect=null, size=108, flags=0x0, event=null)",
    "surface_unlock(back, null)",
    "surface_flip(primary, target=null, flags=0x0)",
};

class DisplayTest : public ::testing::Test {
 protected:
  // Gives the pointer the name that open_calls spells out in its cooperative-level line, where a
  // raw address would differ between runs.
  void SetUp() override { scripted_set_name(test_window, "window"); }
};

// A picture whose every byte is non-zero and differs from row to row.
void fill_picture(uint8_t* pixels) {
  for (int32_t i = 0; i < frame_bytes; ++i) {
    // The remainder is 0 to 254, so adding 1 keeps each byte in 1 to 255 and a picture byte can't
    // pass for the black around it. The i / 640 term shifts each row: byte 0 is 1 and byte 640,
    // the start of row 1, is 1 + 4481 % 255 = 147.
    pixels[i] = static_cast<uint8_t>(1 + (i * 7 + i / 640) % 255);
  }
}

TEST_F(DisplayTest, OpenMakesTheCallsInOrderAndClearsBothSurfacesToBlack) {
  ASSERT_EQ(display_open(test_window), 1);
  // The match covers the whole log, so an extra call fails the test just as a missing or misplaced
  // one does.
  EXPECT_THAT(log_lines(), ElementsAreArray(open_calls));
  ASSERT_NE(scripted_front_pixels(), nullptr);
  for (int32_t i = 0; i < 640 * 480; ++i) {
    ASSERT_EQ(scripted_front_pixels()[i], 0) << i;
    ASSERT_EQ(scripted_back_pixels()[i], 0) << i;
  }
  EXPECT_EQ(scripted_palette_attached(), 1);
  EXPECT_NE(direct_draw, nullptr);
  EXPECT_NE(primary_surface, nullptr);
  EXPECT_NE(display_palette, nullptr);
  EXPECT_NE(back_buffer, nullptr);
}

TEST_F(DisplayTest, PaletteRampsFromBlackThroughRedAndOrangeToNearWhite) {
  ASSERT_EQ(display_open(test_window), 1);
  const PaletteEntry* p = scripted_palette_entries();
  ASSERT_NE(p, nullptr);
  struct Expected {
    int32_t index;
    uint8_t red, green, blue;
  };
  // The samples sit at both ends and around the bend at 128. Below it they follow red 2i, green i,
  // blue 0, as in 127 giving 254, 127, 0. From 128 on red stays at 255, green is still i and blue
  // is 2(i - 128), as in 129 giving 2.
  const Expected rows[] = {{0, 0, 0, 0}, {1, 2, 1, 0}, {127, 254, 127, 0},
                           {128, 255, 128, 0}, {129, 255, 129, 2}, {255, 255, 255, 254}};
  for (const Expected& e : rows) {
    EXPECT_EQ(p[e.index].red, e.red) << e.index;
    EXPECT_EQ(p[e.index].green, e.green) << e.index;
    EXPECT_EQ(p[e.index].blue, e.blue) << e.index;
    EXPECT_EQ(p[e.index].flags, 0) << e.index;
  }
}

// Each step of display_open failing in turn: it returns 0 at once, makes no
// later call and keeps what it made; display_close then gives back exactly
// that.
struct OpenFailure {
  const char* call;
  // Counted from 1 among the calls of that name. It matters for surface_blt, which display_open
  // makes twice, once for each surface.
  uint32_t occurrence;
  size_t calls_made;  // including the failing one
  // The complete log expected from display_close after the failure, empty when there is nothing to
  // give back.
  std::vector<std::string> close_calls;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OpenFailure; otherwise failures would show the parameter as raw bytes.
void PrintTo(const OpenFailure& f, std::ostream* os) { *os << f.call << " #" << f.occurrence; }

class DisplayOpenFailure : public DisplayTest,
                           public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(DisplayOpenFailure, StopsAtTheFailingCallAndCloseReleasesWhatWasMade) {
  const OpenFailure& f = GetParam();
  scripted_fail(f.call, f.occurrence);
  EXPECT_EQ(display_open(test_window), 0);
  // The failing call is logged too, so it ends the prefix: with calls_made 5 the expected log
  // stops at dd_create_palette.
  const std::vector<std::string> expected(open_calls.begin(),
                                          open_calls.begin() + static_cast<long>(f.calls_made));
  EXPECT_THAT(log_lines(), ElementsAreArray(expected));
  scripted_log_clear();
  display_close();
  EXPECT_THAT(log_lines(), ElementsAreArray(f.close_calls));
}

// The mode is restored whenever the direct_draw object exists, even if setting the cooperative
// level or the mode was the step that failed.
const std::vector<std::string> close_dd = {"dd_restore_display_mode(direct_draw)",
                                           "dd_release(direct_draw)"};
// Expected once the primary surface exists but the back buffer has not been obtained, which covers
// failures from the palette up to fetching the attached surface.
const std::vector<std::string> close_primary = {"surface_release(primary)",
                                                "dd_restore_display_mode(direct_draw)",
                                                "dd_release(direct_draw)"};
const std::vector<std::string> close_all = {"surface_release(back)", "surface_release(primary)",
                                            "dd_restore_display_mode(direct_draw)",
                                            "dd_release(direct_draw)"};

// Each row fails the next entry of open_calls, so calls_made rises by one from row to row. The
// expected close list grows only where the step before it made something that has to be released.
INSTANTIATE_TEST_SUITE_P(
    EachStep, DisplayOpenFailure,
    ::testing::Values(OpenFailure{"direct_draw_create", 1, 1, {}},
                      OpenFailure{"dd_set_cooperative_level", 1, 2, close_dd},
                      OpenFailure{"dd_set_display_mode", 1, 3, close_dd},
                      OpenFailure{"dd_create_surface", 1, 4, close_dd},
                      OpenFailure{"dd_create_palette", 1, 5, close_primary},
                      OpenFailure{"surface_set_palette", 1, 6, close_primary},
                      OpenFailure{"surface_get_attached_surface", 1, 7, close_primary},
                      OpenFailure{"surface_blt", 1, 8, close_all},
                      OpenFailure{"surface_blt", 2, 9, close_all}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) {
      // gtest needs distinct names within the suite, and the number keeps surface_blt1 and
      // surface_blt2 apart.
      return std::string(info.param.call) + std::to_string(info.param.occurrence);
    });

TEST_F(DisplayTest, CloseReleasesBackThenPrimaryThenRestoresTheModeAndReleasesTheDisplay) {
  ASSERT_EQ(display_open(test_window), 1);
  scripted_log_clear();
  display_close();
  EXPECT_THAT(log_lines(), ElementsAreArray(close_all));
}

// display_present against surfaces of two pitches, with and without the lock
// reporting its pitch: with it, row i of the picture lands at (60 + i) x pitch
// and the rest of each surface row is left alone; without it, the picture
// lands as one block at offset 38400 whatever the surface's own pitch.
struct PresentCase {
  // Becomes the gtest name suffix, so it must be unique and free of spaces and punctuation.
  const char* name;
  int32_t pitch;
  int32_t lock_reports_pitch;
};

void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name; }

class DisplayPresent : public DisplayTest, public ::testing::WithParamInterface<PresentCase> {};

TEST_P(DisplayPresent, CopiesThePictureIntoTheBandAndFlips) {
  const PresentCase& c = GetParam();
  // Both settings come before display_open because that is where the surfaces are created.
  scripted_surface_pitch = c.pitch;
  scripted_lock_reports_pitch = c.lock_reports_pitch;
  ASSERT_EQ(display_open(test_window), 1);
  static uint8_t pixels[frame_bytes];
  fill_picture(pixels);
  scripted_log_clear();
  display_present(pixels);
  EXPECT_THAT(log_lines(), ElementsAreArray(present_calls));
  // The flip made the back buffer the front.
  const uint8_t* shown = scripted_front_pixels();
  // Walks the padding to the right of column 639 as well, where expected stays 0, so a copy that
  // spills past a row's end is caught.
  for (int32_t i = 0; i < c.pitch * 480; ++i) {
    uint8_t expected = 0;
    if (c.lock_reports_pitch) {
      const int32_t row = i / c.pitch, x = i % c.pitch;
      // At pitch 1024 surface byte 61440 is row 60, column 0, and expects pixels[0]; byte 62464
      // starts row 61 and expects pixels[640].
      if (row >= 60 && row < 420 && x < 640) expected = pixels[(row - 60) * 640 + x];
    } else if (i >= 38400 && i < 38400 + frame_bytes) {
      // 38400 is 60 x 640. On a surface of pitch 1024 that is row 37, column 512, so the picture
      // appears sheared there, and this is the expected result.
      expected = pixels[i - 38400];
    }
    ASSERT_EQ(shown[i], expected) << "surface byte " << i << ": row " << i / c.pitch << ", column "
                                  << i % c.pitch;
  }
}

// Pitch 640 needs no unreported case: (60 + i) x 640 equals 38400 + 640i, so both rules expect the
// same bytes.
INSTANTIATE_TEST_SUITE_P(
    Pitches, DisplayPresent,
    ::testing::Values(PresentCase{"Pitch640Reported", 640, 1},
                      PresentCase{"Pitch1024Reported", 1024, 1},
                      PresentCase{"Pitch1024NotReported", 1024, 0}),
    [](const ::testing::TestParamInfo<PresentCase>& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, FailedLockDropsTheFrameWithoutUnlockOrFlipAndTheNextFrameIsShown) {
  ASSERT_EQ(display_open(test_window), 1);
  static uint8_t pixels[frame_bytes];
  fill_picture(pixels);
  // display_open makes no lock, so the first one is the lock of the next display_present.
  scripted_fail("surface_lock", 1);
  scripted_log_clear();
  display_present(pixels);
  EXPECT_THAT(log_lines(), ElementsAre(present_calls[0]));
  // The first byte of the picture band, still black because nothing was flipped to the front.
  EXPECT_EQ(scripted_front_pixels()[60 * 640], 0);

  scripted_log_clear();
  display_present(pixels);
  EXPECT_THAT(log_lines(), ElementsAreArray(present_calls));
  EXPECT_EQ(scripted_front_pixels()[60 * 640], pixels[0]);
}

TEST_F(DisplayTest, FailedFlipIsIgnoredAndTheNextFrameOverwritesTheBackBuffer) {
  ASSERT_EQ(display_open(test_window), 1);
  static uint8_t pixels[frame_bytes];
  fill_picture(pixels);
  scripted_fail("surface_flip", 1);
  display_present(pixels);
  EXPECT_EQ(scripted_front_pixels()[60 * 640], 0);
  // fill_picture puts 1 here, so a 200 on the front can only come from the second copy and not
  // from the frame whose flip failed.
  pixels[0] = 200;
  display_present(pixels);
  EXPECT_EQ(scripted_front_pixels()[60 * 640], 200);
}

TEST_F(DisplayTest, BothSurfacesTakeTurnsAndKeepTheBlackBands) {
  ASSERT_EQ(display_open(test_window), 1);
  static uint8_t pixels[frame_bytes];
  // Taken before the first flip, since the scripted functions answer by current role and not by
  // surface.
  const uint8_t* first_back = scripted_back_pixels();
  const uint8_t* first_front = scripted_front_pixels();
  for (int32_t frame = 1; frame <= 3; ++frame) {
    std::memset(pixels, frame, sizeof pixels);
    display_present(pixels);
    // Frames 1 and 3 show the surface that began as the back buffer and frame 2 the other, so the
    // third frame also covers drawing over an old picture.
    EXPECT_EQ(scripted_front_pixels(), frame % 2 ? first_back : first_front);
    EXPECT_EQ(scripted_front_pixels()[60 * 640], frame);
    // The last byte above the band and, on the next line, the first one below it: an offset wrong
    // by a single byte would colour one of them.
    EXPECT_EQ(scripted_front_pixels()[59 * 640 + 639], 0);
    EXPECT_EQ(scripted_front_pixels()[420 * 640], 0);
  }
}

}  // namespace
