// The whole demo on the scripted backend with one platform failure per run.
//
// A normal run (a key after the third frame) is recorded once, in a child
// process, so the recording leaves nothing behind in the process that runs a
// case: every platform call it makes and every heap allocation, in order.
// Then for every occurrence of every call (the n-th surface_lock, the 40th
// wave_out_unprepare_header, the 70th heap allocation) one case runs the
// same demo with exactly that call failing (and, for each call, one case in
// which it fails every time, where the program can still be ended with a
// key), and checks that the run ends as
// the program's error handling says: the right boxes and exit 0, or a run
// that goes on (without sound, without a frame, with a key lost) to exit 1;
// that the display mode is given back wherever it was taken; that every
// display object made is released, the sound device closed if it opened and
// the window destroyed; and, in the sanitizer build, that nothing leaks or
// goes astray. Each case prints its line of the table (call, occurrence,
// outcome); FaultSweepRun.TableOfEveryRun prints the whole table at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "shell/demo.h"
#include "shell/display.h"
#include "shell/frame_loop.h"
#include "shell/wave.h"
#include "shell_test_util.h"
#include "child_output.h"

namespace {

constexpr uint32_t key_from_reading = 4;  // the readings after the third frame bring a key

// Keys come at every counter reading from key_from_reading on, so a key that
// is lost (a failed dispatch, a failed destruction) is followed by another.
// The heap allocations made before the display is opened are the wave
// ring's.
uint32_t heap_calls_before_display;
bool display_reached;

void sweep_hook(const char* call) {
  if (std::strcmp(call, "query_performance_counter") == 0 &&
      scripted_calls("query_performance_counter") >= key_from_reading) {
    scripted_post_message(WM_KEYDOWN, ' ', 1);
  }
  if (std::strcmp(call, "direct_draw_create") == 0 && !display_reached) {
    display_reached = true;
    heap_calls_before_display = heap_calls;
  }
}

int32_t run_demo() {
  scripted_counter_advance = 60000;  // one step per reading
  scripted_hook = sweep_hook;
  return demo_main();
}

// One run of the sweep: the call that fails and its occurrence, counted from
// 1, or 0 when it fails every time. "heap_alloc" is an allocation from the
// process heap.
struct Fault {
  std::string call;
  uint32_t occurrence;
  bool wave_buffer;  // a heap allocation of the wave ring's
};

std::string fault_name(const Fault& fault) {
  return fault.call + (fault.occurrence == 0 ? " every time" : " #" + std::to_string(fault.occurrence));
}

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault_name(fault); }

// The normal run's calls, recorded in a child process.
std::vector<Fault> record_normal_run() {
  const ChildOutput child = run_in_child([](std::string& out) {
    const int32_t status = run_demo();
    out = std::to_string(status) + " " + std::to_string(heap_calls) + " " +
          std::to_string(heap_calls_before_display) + "\n";
    for (const std::string& name : log_names()) out += name + "\n";
    return true;
  });
  if (!child.ok) return {};
  const std::string& in = child.bytes;

  int32_t status = 0;
  unsigned allocations = 0, wave_allocations = 0;
  int used = 0;
  if (std::sscanf(in.c_str(), "%d %u %u\n%n", &status, &allocations, &wave_allocations, &used) != 3 ||
      status != 1) {
    return {};
  }
  std::vector<Fault> faults;
  std::map<std::string, uint32_t> seen;
  size_t start = static_cast<size_t>(used);
  while (start < in.size()) {
    const size_t end = in.find('\n', start);
    const std::string name = in.substr(start, end - start);
    faults.push_back(Fault{name, ++seen[name], false});
    start = end + 1;
  }
  for (uint32_t n = 1; n <= allocations; ++n) faults.push_back(Fault{"heap_alloc", n, n <= wave_allocations});
  return faults;
}

const std::vector<Fault>& normal_run() {
  static const std::vector<Fault> faults = record_normal_run();
  return faults;
}

// Each call of the normal run failing every time, except those without which
// a key can never end the program (the message pump and the window's
// destruction): such a run would go on for ever, as the program would.
std::vector<Fault> every_time_faults() {
  std::vector<Fault> faults;
  for (const Fault& fault : normal_run()) {
    if (fault.occurrence != 1 || fault.call == "heap_alloc" || fault.call == "peek_message" ||
        fault.call == "dispatch_message" || fault.call == "destroy_window") {
      continue;
    }
    faults.push_back(Fault{fault.call, 0, false});
  }
  return faults;
}

// How a run with one fault must end.
struct Expected {
  int32_t status;
  std::vector<std::string> boxes;
};

Expected expected_end(const Fault& fault) {
  const std::string& call = fault.call;
  const Expected carries_on{1, {}};
  const Expected no_counter{0, {"no performance counter"}};
  const Expected no_window{0, {"unable to open window"}};
  // Start-up checks: the processor's answer cannot fail, the counter's can.
  if (call == "cpuid") return carries_on;
  if (call == "query_performance_frequency" || call == "query_performance_counter") return no_counter;
  if (call == "register_class_ex" || call == "create_window_ex") return no_window;
  // The display is part of the window's creation.
  if (call == "direct_draw_create" || call == "dd_set_cooperative_level" || call == "dd_set_display_mode" ||
      call == "dd_create_surface" || call == "dd_create_palette" || call == "surface_set_palette" ||
      call == "surface_get_attached_surface" || (call == "surface_blt" && fault.occurrence <= 2)) {
    return no_window;
  }
  // The assets' allocations are too; the wave ring's are not reported.
  if (call == "heap_alloc") return fault.wave_buffer ? carries_on : Expected{0, {"out of memory", "unable to open window"}};
  // Everything else is ignored or tried again: the sound device (another
  // format, or none), showing the window, a frame's lock, unlock or flip (the
  // frame is dropped), the message pump (the key comes later or again), the
  // window's destruction (the next key destroys it) and the closing calls.
  return carries_on;
}

// A counter reading that fails once the window lives: the program shows its
// box and returns at once, without destroying the window first, and leaves
// the window, the display and the sound device to the platform's own
// closing at exit (the SDL backend's SDL_Quit), as the demo always has.
bool returns_at_once(const Fault& fault) {
  return fault.call == "query_performance_counter" && scripted_window() != nullptr &&
         error_boxes() == std::vector<std::string>{"no performance counter"};
}

// What a run did, in one line of the table.
std::string describe_run(const Fault& fault, int32_t status) {
  std::string text = "exit " + std::to_string(status);
  const std::vector<std::string> boxes = error_boxes();
  if (boxes.empty()) text += ", no box";
  for (const std::string& box : boxes) text += ", \"" + box + "\"";
  if (wave_device == nullptr) {
    text += ", no sound device";
  } else {
    text += ", sound " + std::to_string(wave_format.nSamplesPerSec) + " Hz " +
            std::to_string(wave_format.nChannels) + " ch " + std::to_string(wave_format.wBitsPerSample) +
            " bit";
    int32_t buffers = 0;
    for (const uint8_t* buffer : wave_ring_buffers) buffers += buffer != nullptr;
    if (buffers != wave_ring_size) text += " with " + std::to_string(buffers) + " of 63 buffers";
  }
  const uint32_t frames = scripted_calls("surface_flip");
  text += ", " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
  if (returns_at_once(fault)) {
    text += ", returned at once: the window left to the platform's closing at exit";
  } else if (scripted_calls("dd_set_display_mode") > 0) {
    if (scripted_calls("dd_restore_display_mode") == 0) {
      text += ", DISPLAY LEFT IN ITS MODE";
    } else if (fault.call == "dd_restore_display_mode") {
      text += ", display restore asked for (and failed)";
    } else {
      text += ", display restored";
    }
  }
  return text;
}

// The position of the last log line of the call, -1 when there is none.
int32_t last_line_of(const std::vector<std::string>& names, const std::string& call) {
  for (int32_t i = static_cast<int32_t>(names.size()) - 1; i >= 0; --i) {
    if (names[static_cast<size_t>(i)] == call) return i;
  }
  return -1;
}

// Whether the call was made and did not fail.
bool succeeded(const Fault& fault, const std::string& call) {
  if (fault.call == call && fault.occurrence == 0) return false;
  const uint32_t made = scripted_calls(call.c_str());
  return made > (fault.call == call && fault.occurrence <= made ? 1u : 0u);
}

// Everything a run must have given back by its end; the failures in text.
std::vector<std::string> left_behind(const Fault& fault) {
  std::vector<std::string> faults;
  if (returns_at_once(fault)) return faults;
  const std::vector<std::string> names = log_names();
  const std::vector<std::string> lines = log_lines();
  if (succeeded(fault, "dd_set_display_mode") &&
      last_line_of(names, "dd_restore_display_mode") < last_line_of(names, "dd_set_display_mode")) {
    faults.push_back("the display mode was taken and not given back");
  }
  if (direct_draw != nullptr && last_line_of(names, "dd_release") < last_line_of(names, "dd_restore_display_mode")) {
    faults.push_back("the display object was not released after the mode was given back");
  }
  if (direct_draw != nullptr && scripted_calls("dd_release") == 0) faults.push_back("the display object was not released");
  auto released = [&lines](const char* surface) {
    for (const std::string& line : lines) {
      if (line == std::string("surface_release(") + surface + ")") return true;
    }
    return false;
  };
  if (primary_surface != nullptr && !released("primary")) faults.push_back("the primary surface was not released");
  if (back_buffer != nullptr && !released("back")) faults.push_back("the back buffer was not released");
  if (wave_device != nullptr && scripted_calls("wave_out_close") == 0) faults.push_back("the sound device was not closed");
  if (scripted_window() != nullptr) faults.push_back("the window was not destroyed");
  return faults;
}

// Runs the demo with the fault; returns its line of the table and adds a
// failure for everything that went wrong.
std::string run_with(const Fault& fault, std::vector<std::string>* failures) {
  if (fault.call == "heap_alloc") {
    heap_fail_at = fault.occurrence;
  } else {
    scripted_fail(fault.call.c_str(), fault.occurrence);
  }
  const int32_t status = run_demo();
  const Expected expected = expected_end(fault);
  if (status != expected.status) failures->push_back("exit " + std::to_string(status));
  if (error_boxes() != expected.boxes) failures->push_back("other boxes than expected");
  for (const std::string& left : left_behind(fault)) failures->push_back(left);
  // A device that opens in none of the formats: the run is silent, and
  // closing makes no call on a device that is not there.
  if (fault.call == "wave_out_open" && fault.occurrence == 0 &&
      (wave_device != nullptr || scripted_calls("wave_out_unprepare_header") != 0 ||
       scripted_calls("wave_out_close") != 0)) {
    failures->push_back("a sound device was used though none opened");
  }
  return fault_name(fault) + ": " + describe_run(fault, status);
}

class FaultSweep : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultSweep, EndsAsTheErrorHandlingSaysAndGivesEverythingBack) {
  std::vector<std::string> failures;
  const std::string line = run_with(GetParam(), &failures);
  std::printf("fault sweep: %s\n", line.c_str());
  EXPECT_THAT(failures, ::testing::IsEmpty()) << line;
}

std::string case_name(const ::testing::TestParamInfo<Fault>& info) {
  return info.param.call + "_" + (info.param.occurrence == 0 ? std::string("every") : std::to_string(info.param.occurrence));
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultSweep, ::testing::ValuesIn(normal_run()), case_name);
INSTANTIATE_TEST_SUITE_P(EveryTime, FaultSweep, ::testing::ValuesIn(every_time_faults()), case_name);

TEST(FaultSweepRun, TheNormalRunIsRecorded) {
  const std::vector<Fault>& faults = normal_run();
  ASSERT_FALSE(faults.empty()) << "the normal run did not end with exit 1";
  std::map<std::string, uint32_t> calls;
  for (const Fault& fault : faults) calls[fault.call] = fault.occurrence;
  // Start-up, three frames, the key and the closing calls.
  EXPECT_EQ(calls["create_window_ex"], 1u);
  EXPECT_EQ(calls["surface_flip"], 3u);
  EXPECT_EQ(calls["destroy_window"], 1u);
  EXPECT_EQ(calls["wave_out_unprepare_header"], 63u);
  EXPECT_EQ(calls["dd_release"], 1u);
  EXPECT_GT(calls["heap_alloc"], 63u);
  EXPECT_EQ(calls.count("message_box"), 0u);
}

// Every run again, each in a child process of its own, for the whole table
// in one output.
TEST(FaultSweepRun, TableOfEveryRun) {
  std::vector<Fault> faults = normal_run();
  ASSERT_FALSE(faults.empty());
  const std::vector<Fault> every_time = every_time_faults();
  faults.insert(faults.end(), every_time.begin(), every_time.end());
  std::string table;
  int32_t bad = 0;
  for (const Fault& fault : faults) {
    const ChildOutput child = run_in_child([&fault](std::string& line) {
      std::vector<std::string> failures;
      line = run_with(fault, &failures);
      for (const std::string& failure : failures) line += "  <-- " + failure;
      line += "\n";
      return failures.empty();
    });
    std::string line = child.bytes;
    if (!child.ok) {
      bad += 1;
      if (line.empty()) line = fault_name(fault) + ": the run died\n";
    }
    table += line;
  }
  std::printf("fault sweep, %zu runs:\n%s", faults.size(), table.c_str());
  EXPECT_EQ(bad, 0) << table;
}

}  // namespace
