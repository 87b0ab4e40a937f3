// The synthesizer the synthesizer's own tests drive: one instance for the
// test process (each test runs in a process of its own, from a zeroed
// instance). Tests of several instances at once make their own.
#pragma once

#include "synth/synth.h"

inline Synth the_synth{};
