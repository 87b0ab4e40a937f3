// Writes a frame as the screen shows it: a 640 x 480 8-bit indexed PNG with
// the program's palette, the 640 x 360 frame in rows 60..419 and colour 0
// above and below. The file is written through output_file.h, so it appears
// only once complete. Returns false and sets error to the reason (the
// system's, or the encoder's) when the file cannot be written; the caller
// names the file. Safe to call from several threads at once, each writing
// its own file.
#pragma once

#include <cstdint>
#include <string>

bool write_screen_png(const std::string& path, const uint8_t* frame, std::string& error);
