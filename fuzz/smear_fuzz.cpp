// Fuzzes every form of the smear overlay (effects/smear_forms.h) against the
// plain form: the same call on the same memory must leave the same bytes,
// also when the source lies inside the destination.
//
// An input is eleven bytes of call and then the bytes the images are filled
// with (repeated as far as needed), little-endian:
//   bytes 0-1   x, taken modulo 640
//   byte 2      y, modulo 8
//   bytes 3-4   width, 1 + the value modulo 640
//   byte 5      blur
//   byte 6      fade
//   byte 7      bit 0: the source lies inside the destination; bits 1-2:
//               where it starts, from 0 the block's first byte, 1 the end
//               of the first row's block, 2 the end of all bytes written,
//               3 the destination's base
//   byte 8      rows, 1 + the value modulo 8
//   byte 9      a step from there, -128..127 bytes
//   byte 10     and a step of rows, 0..3 (modulo 4)
// The destination and the source are allocated to the byte the overlay may
// touch (the seven bytes behind each row's block; the source from blur / 2
// before its first byte to the last window's end plus 7), so that a form that
// reads or writes past them is caught by the address sanitizer. A source
// inside the destination starts near one of the edges of what is written,
// where a form that takes it for apart would differ, and the destination is
// grown to hold the source's whole reach.
//
// The plain form sums every window byte by byte, so the rows are cut down
// where a call would take it more than about a million additions.
//
// A new form of the overlay gets its line in smear_forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/kernels_tables.h"
#include "effects/smear.h"
#include "effects/smear_forms.h"

#include "pattern_fill.h"

#if __has_include("effects/avx2_forms.h")
#include "effects/avx2_forms.h"
#endif

namespace {

using SmearFunction = void (*)(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                               int32_t rows, uint32_t blur, int32_t fade);

struct SmearForm {
  const char* name;
  SmearFunction overlay;
  bool (*usable)();  // null: wherever the build has it
};

// The plain form first: the others are compared with it. "chosen" is what
// smear_overlay runs.
const SmearForm smear_forms[] = {
    {"plain", smear_overlay_plain, nullptr},
#ifdef __MMX__
    {"mmx", smear_overlay_mmx, nullptr},
#endif
#ifdef EFFECTS_AVX2_FORMS
    {"sse2", smear_overlay_sse2, nullptr},
    {"avx2", smear_overlay_avx2, effects_avx2_usable},
#endif
    {"chosen", smear_overlay, nullptr},
};

constexpr int32_t pitch = 640;
constexpr int32_t call_bytes = 11;
constexpr int64_t most_additions = 1 << 20;

struct Call {
  int32_t x, y, width, rows;
  uint32_t blur;
  int32_t fade;
  bool inside;
  int32_t anchor;  // 0..3, as byte 7 says
  int32_t step;    // bytes from the anchor
};

[[noreturn]] void fault(const char* form) {
  std::fprintf(stderr, "smear_fuzz: the %s form leaves other bytes than the plain form\n", form);
  std::abort();
}

Call read_call(const uint8_t* c) {
  Call call{};
  call.x = (c[0] | (c[1] << 8)) % pitch;
  call.y = c[2] % 8;
  call.width = 1 + (c[3] | (c[4] << 8)) % pitch;
  call.blur = c[5];
  call.fade = c[6];
  call.inside = (c[7] & 1) != 0;
  call.rows = 1 + c[8] % 8;
  call.anchor = (c[7] >> 1) & 3;
  call.step = static_cast<int8_t>(c[9]) + pitch * (c[10] % 4);
  const int64_t window = static_cast<int64_t>(call.blur | 1u);
  while (call.rows > 1 && int64_t{call.rows} * call.width * 8 * window > most_additions) call.rows -= 1;
  return call;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  splat_table_init();
  recip_table_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[call_bytes] = {};
  std::memcpy(bytes, data, size < call_bytes ? size : call_bytes);
  const uint8_t* pattern = size > call_bytes ? data + call_bytes : nullptr;
  const size_t pattern_size = size > call_bytes ? size - call_bytes : 0;
  const Call call = read_call(bytes);

  // What the overlay touches: in the destination from its base to the seven
  // bytes behind the last row's block; in the source from blur / 2 before the
  // first byte to 7 bytes past the last window.
  const size_t dest_size = static_cast<size_t>((call.y + call.rows - 1) * pitch + call.x + call.width + 7);
  const size_t half = call.blur / 2;
  const size_t positions = static_cast<size_t>(call.rows) * static_cast<size_t>(call.width);
  const size_t source_reach = half + positions - 1 + 7 + ((call.blur | 1u) - 1 - half) + 1;

  // A source inside the destination starts near an edge of what is written,
  // never so early that its reach begins before the destination; the
  // destination is grown to hold the rest of its reach.
  size_t memory_size = dest_size;
  size_t source_offset = 0;  // of the source's first byte in its memory
  if (call.inside) {
    const int64_t block = int64_t{call.y} * pitch + call.x;
    const int64_t anchors[4] = {block, block + call.width, static_cast<int64_t>(dest_size), 0};
    int64_t start = anchors[call.anchor] + call.step;
    if (start < static_cast<int64_t>(half)) start = static_cast<int64_t>(half);
    source_offset = static_cast<size_t>(start);
    if (source_offset - half + source_reach > memory_size) memory_size = source_offset - half + source_reach;
  } else {
    source_offset = half;
  }
  const size_t source_size = call.inside ? 0 : source_reach;

  std::vector<uint8_t> start_dest(memory_size), start_source(source_size);
  fill_from_pattern(start_dest.data(), memory_size, pattern, pattern_size, 0);
  fill_from_pattern(start_source.data(), source_size, pattern, pattern_size, 3);
  std::vector<uint8_t> expected;
  for (const SmearForm& form : smear_forms) {
    if (form.usable != nullptr && !form.usable()) continue;
    uint8_t* dest = new uint8_t[memory_size];
    uint8_t* source = call.inside ? nullptr : new uint8_t[source_size];
    std::memcpy(dest, start_dest.data(), memory_size);
    if (source != nullptr) std::memcpy(source, start_source.data(), source_size);
    const uint8_t* first = (call.inside ? dest : source) + source_offset;
    form.overlay(dest, first, call.x, call.y, call.width, call.rows, call.blur, call.fade);
    std::vector<uint8_t> after(dest, dest + memory_size);
    if (source != nullptr) after.insert(after.end(), source, source + source_size);
    if (expected.empty()) {
      expected = after;
    } else if (after != expected) {
      fault(form.name);
    }
    delete[] dest;
    delete[] source;
  }
  return 0;
}
