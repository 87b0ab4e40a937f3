// Fuzzes every form of the byte-image kernels (effects/kernels_forms.h)
// against the plain form: the same call on the same memory must leave the
// same bytes, everywhere in it.
//
// An input is seven bytes of call and then the bytes the images are filled
// with (repeated as far as needed):
//   byte 0     the kernel: 0 blur_in_place, 1 fade_in_place, 2 frame_add_masked
//   byte 1     where the run starts past the 641 bytes the blur reads before
//              it (0..63, so every alignment is met)
//   bytes 2-3  the run's length in groups of eight bytes, 1..1024
//   byte 4     the amount of fade_in_place
//   byte 5     the images of frame_add_masked: bits 0..1 pick the first and
//              bits 2..3 the second among frame_buffer itself and two images
//              of their own (3 counts as 2)
//   byte 6     unused
// The memory a call may touch is allocated to the byte, so that a form that
// reads or writes past what the kernel is given is caught by the address
// sanitizer.
//
// A new form of the kernels gets its line in kernel_forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame.h"
#include "effects/kernels.h"
#include "effects/kernels_forms.h"

#include "pattern_fill.h"

#if __has_include("effects/avx2_forms.h")
#include "effects/avx2_forms.h"
#endif

namespace {

struct KernelForm {
  const char* name;
  void (*blur)(uint8_t* start, int32_t count);
  void (*fade)(uint8_t* start, int32_t count, int32_t amount);
  void (*add)(const uint8_t* first, const uint8_t* second);
  bool (*usable)();  // null: wherever the build has it
};

// The plain form first: the others are compared with it. "chosen" is what
// the unsuffixed names run.
const KernelForm kernel_forms[] = {
    {"plain", blur_in_place_plain, fade_in_place_plain, frame_add_masked_plain, nullptr},
#ifdef __MMX__
    {"mmx", blur_in_place_mmx, fade_in_place_mmx, frame_add_masked_mmx, nullptr},
#endif
#ifdef EFFECTS_AVX2_FORMS
    {"sse2", blur_in_place_sse2, fade_in_place_sse2, frame_add_masked_sse2, nullptr},
    {"avx2", blur_in_place_avx2, fade_in_place_avx2, frame_add_masked_avx2, effects_avx2_usable},
#endif
    {"chosen", blur_in_place, fade_in_place, frame_add_masked, nullptr},
};

constexpr int32_t call_bytes = 7;
constexpr int32_t blur_reach = 641;  // bytes the blur reads before and after its run

[[noreturn]] void fault(const char* form, const char* kernel) {
  std::fprintf(stderr, "kernels_fuzz: the %s form of %s leaves other bytes than the plain form\n", form, kernel);
  std::abort();
}

bool usable(const KernelForm& form) { return form.usable == nullptr || form.usable(); }

// The blur and the fade: one run of an image allocated to the byte.
void check_run(int32_t kernel, size_t offset, int32_t count, int32_t amount, const uint8_t* pattern,
               size_t pattern_size) {
  const size_t before = kernel == 0 ? blur_reach + offset : offset;
  const size_t after = kernel == 0 ? blur_reach : 0;
  const size_t size = before + static_cast<size_t>(count) + after;
  std::vector<uint8_t> start(size);
  fill_from_pattern(start.data(), size, pattern, pattern_size, 0);
  std::vector<uint8_t> expected;
  for (const KernelForm& form : kernel_forms) {
    if (!usable(form)) continue;
    uint8_t* image = new uint8_t[size];
    std::memcpy(image, start.data(), size);
    if (kernel == 0) {
      form.blur(image + before, count);
    } else {
      form.fade(image + before, count, amount);
    }
    if (expected.empty()) {
      expected.assign(image, image + size);
    } else if (std::memcmp(image, expected.data(), size) != 0) {
      fault(form.name, kernel == 0 ? "blur_in_place" : "fade_in_place");
    }
    delete[] image;
  }
}

// frame_add_masked over the whole frame, with its images taken from
// frame_buffer itself or from images of their own.
void check_add(uint8_t choice, const uint8_t* pattern, size_t pattern_size) {
  static std::vector<uint8_t> start_frame(frame_bytes), start_a(frame_bytes), start_b(frame_bytes);
  static std::vector<uint8_t> expected(3 * frame_bytes);
  fill_from_pattern(start_frame.data(), frame_bytes, pattern, pattern_size, 0);
  fill_from_pattern(start_a.data(), frame_bytes, pattern, pattern_size, 1);
  fill_from_pattern(start_b.data(), frame_bytes, pattern, pattern_size, 7);
  bool first_form = true;
  for (const KernelForm& form : kernel_forms) {
    if (!usable(form)) continue;
    uint8_t* a = new uint8_t[frame_bytes];
    uint8_t* b = new uint8_t[frame_bytes];
    std::memcpy(frame_buffer, start_frame.data(), frame_bytes);
    std::memcpy(a, start_a.data(), frame_bytes);
    std::memcpy(b, start_b.data(), frame_bytes);
    const uint8_t* images[3] = {frame_buffer, a, b};
    const int32_t first = choice & 3;
    const int32_t second = (choice >> 2) & 3;
    form.add(images[first < 2 ? first : 2], images[second < 2 ? second : 2]);
    if (first_form) {
      std::memcpy(expected.data(), frame_buffer, frame_bytes);
      std::memcpy(expected.data() + frame_bytes, a, frame_bytes);
      std::memcpy(expected.data() + 2 * frame_bytes, b, frame_bytes);
      first_form = false;
    } else if (std::memcmp(expected.data(), frame_buffer, frame_bytes) != 0 ||
               std::memcmp(expected.data() + frame_bytes, a, frame_bytes) != 0 ||
               std::memcmp(expected.data() + 2 * frame_bytes, b, frame_bytes) != 0) {
      fault(form.name, "frame_add_masked");
    }
    delete[] a;
    delete[] b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  splat_table_init();
  recip_table_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t call[call_bytes] = {};
  std::memcpy(call, data, size < call_bytes ? size : call_bytes);
  const uint8_t* pattern = size > call_bytes ? data + call_bytes : nullptr;
  const size_t pattern_size = size > call_bytes ? size - call_bytes : 0;
  const int32_t kernel = call[0] % 3;
  const size_t offset = call[1] % 64;
  const int32_t count = 8 * (1 + (call[2] | (call[3] << 8)) % 1024);
  if (kernel == 2) {
    check_add(call[5], pattern, pattern_size);
  } else {
    check_run(kernel, offset, count, call[4], pattern, pattern_size);
  }
  return 0;
}
