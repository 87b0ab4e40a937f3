// The scripted backend's processor identification: the answers the test
// sets for leaves 0 and 1, zero for any other leaf.
#include "platform/call_gate.h"
#include "platform/cpu.h"
#include "platform/scripted.h"

CpuidResult scripted_cpuid_leaf0 = {1, 0x756E6547u, 0x6C65746Eu, 0x49656E69u};
CpuidResult scripted_cpuid_leaf1 = {0x00000633u, 0, 0, cpuid_edx_mmx};

void cpuid(uint32_t leaf, CpuidResult* out) {
  platform_call("cpuid", "leaf=%u", leaf);
  if (leaf == 0) {
    *out = scripted_cpuid_leaf0;
  } else if (leaf == 1) {
    *out = scripted_cpuid_leaf1;
  } else {
    *out = CpuidResult{0, 0, 0, 0};
  }
}
