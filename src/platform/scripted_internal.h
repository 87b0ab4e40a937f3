// Shared by the scripted backend's files: logging, failure injection and the
// hook, in one call.
#pragma once

#include <cstdint>

// Logs "name(args...)" (args formatted like printf), runs the hook and
// returns true when this call is to fail.
bool scripted_enter(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The name of an object in the log ("null", or "unknown" when unnamed).
const char* scripted_name(const void* object);
