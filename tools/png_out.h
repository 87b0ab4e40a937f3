// Writes a frame as the screen shows it: a 640 x 480 8-bit indexed PNG with
// the program's palette, the 640 x 360 frame in rows 60..419 and colour 0
// above and below. Returns false and sets error when the file cannot be
// written.
#pragma once

#include <cstdint>
#include <string>

bool write_screen_png(const std::string& path, const uint8_t* frame, std::string& error);
