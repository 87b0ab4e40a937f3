// The registered window classes, shared by every backend: a class is a name
// and its window procedure. window_class_add checks and stores a class record
// and returns its atom (0 when the record is not valid or the table is full);
// window_class_find returns the procedure of a registered name, or null.
#pragma once

#include <cstdint>

#include "platform/window.h"

uint16_t window_class_add(const WindowClass* wc);
WindowProc window_class_find(const char* class_name);
