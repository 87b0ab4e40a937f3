// The entry, window procedure and frame clock on the scripted backend, with
// stand-in title effects that record each frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>

#include "base/frame.h"
#include "effects/assets.h"
#include "fakes/fake_effects.h"
#include "shell/demo.h"
#include "shell/window_proc.h"
#include "shell/display.h"
#include "shell/wave.h"
#include "shell_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A run's counter readings: reading n (from 1, the start-up reading first)
// returns readings[n - 1].value and then posts its message, if any. The last
// reading repeats.
struct Reading {
  // The full 64-bit reading, so a table can place the clock anywhere, including where its low 32
  // bits are about to wrap.
  uint64_t value;
  uint32_t message;  // 0: none
};
// Only the pointer is kept, so the table handed to use_readings must stay alive until the run
// under test has ended.
const Reading* readings;
int32_t reading_count;

// Hook called by the scripted backend with the name of each call. The call being answered is
// already in the count, so the start-up reading finds n = 1 and takes readings[0].
void play_readings(const char* call) {
  if (std::strcmp(call, "query_performance_counter") != 0) return;
  int32_t n = static_cast<int32_t>(scripted_calls("query_performance_counter"));
  // Past the end of the table the clock stands still on the last value, so a run that reads on
  // gains no further steps.
  if (n > reading_count) n = reading_count;
  scripted_counter = readings[n - 1].value;
  // The raw count is compared again because n may have been clamped. With a table of two, the
  // third reading has n = 2 but a count of 3, so the value repeats and the message is not posted a
  // second time.
  if (readings[n - 1].message != 0 && n == static_cast<int32_t>(
                                              scripted_calls("query_performance_counter"))) {
    scripted_post_message(readings[n - 1].message, 0, 0);
  }
}

// Taking the array by reference lets the compiler supply N, so reading_count cannot disagree with
// the table. It must run before demo_main, whose start-up already takes the first reading.
template <size_t N>
void use_readings(const Reading (&table)[N]) {
  readings = table;
  reading_count = static_cast<int32_t>(N);
  scripted_hook = play_readings;
}

// 1000000 Hz, the scripted default: 60000 ticks per step.
constexpr uint64_t step = 60000;

// A step is frequency * 60 / 1000 ticks, rounded down: 3579545 gives 214772.7, hence 214772, and
// 16 gives 0.96, hence 0. A result of 0 also stands for a step too long for 32 bits: 71582788267
// comes to just over 4294967296.
TEST(TicksPerStep, SixtyMillisecondsOfTicksWithoutOverflow) {
  struct Row {
    uint64_t frequency;
    uint32_t ticks;
  };
  const Row rows[] = {
      {3579545, 214772},          {2600000000u, 156000000}, {1000000, 60000},
      {17, 1},                    {16, 0},                  {0, 0},
      {71582788266ull, 4294967295u},  // the largest step that fits 32 bits
      {71582788267ull, 0},
      {UINT64_MAX, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ticks_per_step_for(r.frequency), r.ticks) << r.frequency;
}

// One processor as cpuid describes it: max_leaf is returned in eax of leaf 0, leaf1_edx in edx of
// leaf 1. calls is the exact log has_mmx must leave.
struct MmxRow {
  uint32_t max_leaf;
  uint32_t leaf1_edx;
  int32_t has_mmx;
  std::vector<std::string> calls;
};

// The all-ones and all-but-one rows show that no other bit sways the answer. In the last row the
// MMX bit is set but the highest leaf is 0, so the answer must be no and leaf 1 must not be
// queried.
TEST(HasMmx, ReadsBit23OfLeafOneOnlyWhenLeafOneExists) {
  const std::vector<std::string> both = {"cpuid(leaf=0)", "cpuid(leaf=1)"};
  const MmxRow rows[] = {
      {1, cpuid_edx_mmx, 1, both},
      {1, 0, 0, both},
      {13, 0xFFFFFFFFu, 1, both},
      {13, ~cpuid_edx_mmx, 0, both},
      {0, cpuid_edx_mmx, 0, {"cpuid(leaf=0)"}},
  };
  for (const MmxRow& r : rows) {
    // The log is compared whole for each row, so the lines of the row before have to go first.
    scripted_log_clear();
    scripted_cpuid_leaf0.eax = r.max_leaf;
    scripted_cpuid_leaf1.edx = r.leaf1_edx;
    EXPECT_EQ(has_mmx() != 0, r.has_mmx != 0) << r.max_leaf << " " << r.leaf1_edx;
    EXPECT_THAT(log_lines(), ElementsAreArray(r.calls));
  }
}

// The second reading brings one step and the key together: the step is counted, then the pump
// takes the key, so step_counter ends at 1 although only the frame of step 0 was drawn.
TEST(DemoMain, StartsUpInOrderWithTheClassAndWindowValuesAndDrawsAFrameAtOnce) {
  const Reading run[] = {{1000, 0}, {1000 + step, WM_KEYDOWN}};
  use_readings(run);
  EXPECT_EQ(demo_main(), 1);

  const std::vector<std::string> names = log_names();
  const std::vector<std::string> start(names.begin(), names.begin() + 22);
  EXPECT_THAT(start, ElementsAre("cpuid", "cpuid", "query_performance_frequency",
                                 "register_class_ex", "create_window_ex", "wave_out_open",
                                 "wave_out_open", "direct_draw_create",
                                 "dd_set_cooperative_level", "dd_set_display_mode",
                                 "dd_create_surface", "dd_create_palette",
                                 "surface_set_palette", "surface_get_attached_surface",
                                 "surface_blt", "surface_blt", "query_performance_counter",
                                 "show_window", "peek_message", "surface_lock",
                                 "surface_unlock", "surface_flip"));
  // The indices below are places in the start-up order checked above, so a call added to or taken
  // from the start-up shifts them, and the log size of 16 seen by the preparation as well.
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines[3],
            "register_class_ex(size=48, style=0x3, proc=set, cls_extra=0, wnd_extra=0, "
            "instance=null, icon=null, cursor=null, background=null, menu=null, "
            "class=\"mornbrake\", icon_small=null)");
  EXPECT_EQ(lines[4],
            "create_window_ex(ex_style=0x0, class=\"mornbrake\", title=\"mornbrake\", "
            "style=0x80000000, x=-2147483648, y=0, width=-2147483648, height=0, parent=null, "
            "menu=null, instance=null, param=null)");
  EXPECT_EQ(lines[7].rfind("direct_draw_create", 0), 0u);
  EXPECT_EQ(lines[17], "show_window(window, command=5)");
  EXPECT_EQ(lines[18], "peek_message(window, min=0, max=0, remove=1)");
  // The preparation runs last in the creation message, before the clock
  // starts.
  EXPECT_EQ(fake_prepare_calls, 1);
  EXPECT_EQ(fake_prepare_log_size, 16);

  // The first frame: drawn before any step, with step_counter 0, from the
  // noise into frame_buffer.
  ASSERT_EQ(fake_title_calls, 1);
  EXPECT_EQ(fake_title_steps[0], 0u);
  EXPECT_EQ(fake_title_dest[0], frame_buffer);
  EXPECT_EQ(fake_title_noise[0], noise_field);
  EXPECT_EQ(step_counter, 1u);
  EXPECT_THAT(error_boxes(), IsEmpty());
}

// With 60000 ticks a step, the second reading is 150000 ticks on: two steps are counted and 30000
// ticks stay over. The third reading adds nothing. The fourth adds 60000, making 90000, so one
// more step is counted and the key ends the run at 3 before another frame.
TEST(DemoMain, TwoAndAHalfStepsAdvanceTheCounterByTwoKeepHalfAStepAndDrawOneFrame) {
  const Reading run[] = {
      {5000, 0}, {5000 + 5 * step / 2, 0}, {5000 + 5 * step / 2, 0},
      {5000 + 7 * step / 2, WM_KEYDOWN}};
  use_readings(run);
  EXPECT_EQ(demo_main(), 1);
  ASSERT_EQ(fake_title_calls, 2);
  EXPECT_EQ(fake_title_steps[1], 2u);
  EXPECT_EQ(fake_title_ticks[1], step / 2);
  EXPECT_EQ(scripted_calls("surface_flip"), 2u);
  EXPECT_EQ(step_counter, 3u);
}

// The difference must be taken modulo 2^32: the low words go from 0xFFFF0000 to 0x0001BF20, and
// their 32-bit difference is 0x2BF20, which is 180000 ticks or three steps.
TEST(DemoMain, LowBitsOfTheCounterWrappingStillAddTheTrueElapsedTicks) {
  const uint64_t before = 0x1FFFF0000ull;  // low 32 bits 0xFFFF0000
  const uint64_t after = before + 3 * step;  // low 32 bits wrapped past zero
  const Reading run[] = {{before, 0}, {after, 0}, {after + step, WM_KEYDOWN}};
  use_readings(run);
  EXPECT_EQ(demo_main(), 1);
  ASSERT_EQ(fake_title_calls, 2);
  EXPECT_EQ(fake_title_steps[1], 3u);
  EXPECT_EQ(fake_title_ticks[1], 0u);
  // Only the low 32 bits of a reading are kept for the next difference.
  EXPECT_EQ(last_counter, static_cast<uint32_t>(after + step));
}

// 59999 ticks are one short of a step, and reading the same value again adds nothing. The last
// reading adds the missing tick, which completes the step because the earlier 59999 were kept.
TEST(DemoMain, NoStepNoFrameAndNoPump) {
  const Reading run[] = {{0, 0}, {step - 1, 0}, {step - 1, 0}, {step, WM_KEYDOWN}};
  use_readings(run);
  EXPECT_EQ(demo_main(), 1);
  EXPECT_EQ(fake_title_calls, 1);
  // The pump ran for the first frame and for the step that ended the run.
  EXPECT_EQ(scripted_calls("peek_message"), 2u);
}

// Any key, with or without Alt, and closing the window end the run with 1:
// the messages before it are handled, the wave output and the display are
// closed, and no further frame is drawn.
class DemoQuit : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DemoQuit, EndsWithOneAndNoFurtherFrame) {
  const Reading run[] = {{0, 0}, {step, 0}};
  use_readings(run);
  // Posted before the run: taken by the first pump, before the first frame.
  scripted_post_message(0x0020, 7, 9);
  // Both messages wait in the queue when the run starts, so one pump has to go past the harmless
  // one and still stop before drawing.
  scripted_post_message(GetParam(), 0x41, 1);
  EXPECT_EQ(demo_main(), 1);
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(fake_title_calls, 0);
  EXPECT_EQ(scripted_calls("surface_lock"), 0u);

  const std::vector<std::string> lines = log_lines();
  const auto first_dispatch = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    // rfind with position 0 can only match at the start, so this is a prefix test.
    return l.rfind("dispatch_message", 0) == 0;
  });
  ASSERT_NE(first_dispatch, lines.end());
  std::vector<std::string> tail(first_dispatch, lines.end());
  // Drop the 63 unprepare lines of the wave ring, checked elsewhere.
  tail.erase(std::remove_if(tail.begin(), tail.end(),
                            [](const std::string& l) {
                              return l.rfind("wave_out_unprepare_header", 0) == 0;
                            }),
             tail.end());
  // No peek_message follows the ending message: the pump stops there and does not empty the queue.
  std::vector<std::string> expected = {
      "dispatch_message(window, message=0x20, wparam=7, lparam=9)",
      "def_window_proc(window, message=0x20, wparam=7, lparam=9)",
      "peek_message(window, min=0, max=0, remove=1)",
      "dispatch_message(window, message=0x" +
          std::string(GetParam() == WM_KEYDOWN ? "100" : GetParam() == WM_SYSKEYDOWN ? "104"
                                                                                   : "10") +
          ", wparam=65, lparam=1)"};
  // Closing is passed on to the default procedure, while the two key messages are not. The same
  // shutdown follows in each case.
  if (GetParam() == WM_CLOSE) {
    expected.push_back("def_window_proc(window, message=0x10, wparam=65, lparam=1)");
  }
  // The order matters: sound is closed before the display, the back surface goes before the
  // primary, and the display mode is restored while direct_draw still exists.
  const std::vector<std::string> closing = {
      "destroy_window(window)",     "wave_out_close(wave_device)",
      "surface_release(back)",      "surface_release(primary)",
      "dd_restore_display_mode(direct_draw)", "dd_release(direct_draw)"};
  expected.insert(expected.end(), closing.begin(), closing.end());
  EXPECT_THAT(tail, ElementsAreArray(expected));
}

// The names become part of the test names, where googletest accepts only letters, digits and
// underscores and requires them to be unique.
INSTANTIATE_TEST_SUITE_P(Messages, DemoQuit,
                         ::testing::Values(WM_KEYDOWN, WM_SYSKEYDOWN, WM_CLOSE),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param == WM_KEYDOWN      ? std::string("KeyDown")
                                  : info.param == WM_SYSKEYDOWN ? std::string("SysKeyDown")
                                                                : std::string("Close");
                         });

// The frames drawn are those of steps 0, 1 and 2. The reading that completes step 3 also posts the
// key, which the pump takes before a fourth frame.
TEST(DemoMain, KeyDuringTheRunEndsItAfterTheFramesSoFar) {
  const Reading run[] = {{0, 0}, {step, 0}, {2 * step, 0}, {3 * step, WM_KEYDOWN}};
  use_readings(run);
  EXPECT_EQ(demo_main(), 1);
  EXPECT_EQ(fake_title_calls, 3);
  EXPECT_EQ(scripted_calls("surface_flip"), 3u);
  EXPECT_EQ(log_lines().back(), "dd_release(direct_draw)");
}

// Refuses every format, so no wave device can be opened.
bool accepts_nothing(const WaveFormat*) { return false; }

TEST(DemoMain, WithoutASoundDeviceTheProgramRunsOnSilently) {
  scripted_wave_accepts = accepts_nothing;
  const Reading run[] = {{0, 0}, {step, WM_KEYDOWN}};
  use_readings(run);
  EXPECT_EQ(demo_main(), 1);
  EXPECT_EQ(fake_title_calls, 1);
  EXPECT_THAT(error_boxes(), IsEmpty());
  // The null device is what tells the shutdown to leave out wave_out_close.
  EXPECT_EQ(wave_device, nullptr);
  EXPECT_EQ(scripted_calls("wave_out_close"), 0u);
}

// The failure table: what the user sees, and demo_main's 0.
struct FailureRow {
  const char* name;
  void (*arrange)();
  std::vector<std::string> boxes;
  // Looks at what the failed run left behind; may be null, and is then skipped.
  void (*check)();
};

// Found by googletest when it prints the parameter, which would otherwise appear as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class DemoFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(DemoFailure, ShowsItsMessagesInOrderAndReturnsZero) {
  const Reading run[] = {{0, 0}, {step, 0}, {2 * step, WM_KEYDOWN}};
  use_readings(run);
  // Has to come before demo_main, since some rows make the very first calls fail.
  GetParam().arrange();
  EXPECT_EQ(demo_main(), 0);
  EXPECT_THAT(error_boxes(), ElementsAreArray(GetParam().boxes));
  if (GetParam().check != nullptr) GetParam().check();
}

void no_window_made() {
  EXPECT_EQ(scripted_calls("register_class_ex"), 0u);
  EXPECT_EQ(scripted_calls("create_window_ex"), 0u);
}

const FailureRow failure_rows[] = {
    {"NoMmx", [] { scripted_cpuid_leaf1.edx = 0; }, {"no mmx"}, no_window_made},
    {"NoLeafOne",
     [] { scripted_cpuid_leaf0.eax = 0; },
     {"no mmx"},
     [] {
       // Leaf 0 alone settles it, so the user sees the same box as without the MMX bit.
       EXPECT_EQ(scripted_calls("cpuid"), 1u);
       no_window_made();
     }},
    {"FrequencyQueryFails",
     [] { scripted_fail("query_performance_frequency", 1); },
     {"no performance counter"},
     no_window_made},
    {"FrequencyTooLowForASteps",
     [] { scripted_counter_frequency = 16; },
     {"no performance counter"},
     no_window_made},
    {"ClassRegistrationFails",
     [] { scripted_fail("register_class_ex", 1); },
     {"unable to open window"},
     [] { EXPECT_EQ(scripted_calls("create_window_ex"), 0u); }},
    {"DisplayOpenFails",
     [] { scripted_fail("dd_create_palette", 1); },
     {"unable to open window"},
     [] {
       // The display is opened before the assets are prepared. The palette is also made before the
       // back surface is fetched, so only the primary is there to release.
       EXPECT_EQ(fake_prepare_calls, 0);
       // The destruction of the half-made window gave the display back.
       EXPECT_THAT(log_lines_of({"surface_release", "dd_restore_display_mode", "dd_release",
                                 "wave_out_close"}),
                   ElementsAre("wave_out_close(wave_device)", "surface_release(primary)",
                               "dd_restore_display_mode(direct_draw)",
                               "dd_release(direct_draw)"));
       EXPECT_EQ(scripted_calls("show_window"), 0u);
     }},
    {"PrepareAssetsFails",
     [] { fake_prepare_fails = 1; },
     {"out of memory", "unable to open window"},
     [] {
       EXPECT_EQ(scripted_calls("dd_restore_display_mode"), 1u);
       EXPECT_EQ(scripted_calls("show_window"), 0u);
     }},
    {"WindowCreationFails",
     [] { scripted_fail("create_window_ex", 1); },
     {"unable to open window"},
     [] { EXPECT_EQ(scripted_calls("wave_out_open"), 0u); }},
    {"FirstCounterReadingFails",
     [] { scripted_fail("query_performance_counter", 1); },
     {"no performance counter"},
     [] {
       // The first reading is taken after the window is made but before it is shown.
       EXPECT_EQ(scripted_calls("show_window"), 0u);
       EXPECT_EQ(fake_title_calls, 0);
     }},
    {"LaterCounterReadingFails",
     [] { scripted_fail("query_performance_counter", 3); },
     {"no performance counter"},
     [] {
       // Reading 1 is the start-up and reading 2 follows the first frame with a full step, so a
       // second frame is drawn before reading 3 fails.
       EXPECT_EQ(fake_title_calls, 2);
       // The window is left as it is.
       EXPECT_EQ(scripted_calls("destroy_window"), 0u);
       EXPECT_EQ(quit_flag, 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, DemoFailure, ::testing::ValuesIn(failure_rows),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
