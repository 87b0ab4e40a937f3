// The gate at the top of every platform call, and the names objects have in
// a backend's call log.
//
// Each platform call, in the shared files and in a backend's own, first calls
// platform_call with its name and its arguments formatted like printf, and
// fails at once with its generic error when the gate answers true. The
// backend defines the gate: one that keeps a call log writes the line
// "name(arguments)", runs its hook and answers true when a failure was
// injected for the call; one without a log formats nothing and answers false.
//
// platform_set_name gives an object the name it has in the log (up to 16
// objects; naming one again replaces its name); platform_name returns it,
// "null" for a null pointer and "unknown" for an object never named.
#pragma once

#include <cstdint>

bool platform_call(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void platform_set_name(const void* object, const char* name);
const char* platform_name(const void* object);
