// The processor's identification instruction.
//
// cpuid(leaf, out) executes the instruction for one leaf and stores its four
// result registers. Leaf 0 gives the highest leaf in eax; leaf 1 the feature
// bits, MMX being bit 23 of edx.
#pragma once

#include <cstdint>

struct CpuidResult {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

constexpr uint32_t cpuid_edx_mmx = 0x00800000u;

void cpuid(uint32_t leaf, CpuidResult* out);
