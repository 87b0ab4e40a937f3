// The web backend's call gate: no call log and no injected failures, so every
// platform call goes straight to its work.
#include "platform/call_gate.h"

bool platform_call(const char* /*name*/, const char* /*format*/, ...) { return false; }
