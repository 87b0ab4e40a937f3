// Writes a whole file of bytes (a MIDI file, a song text) through
// output_file.h: the file takes its name only when complete, and a failure
// leaves an existing file of that name as it was.
//
//   std::string error;
//   if (!save_bytes(path, data, size, error)) ...
//
// error names the file: "cannot create it" or "cannot write it" and why.
#pragma once

#include <cstddef>
#include <string>

bool save_bytes(const std::string& path, const void* data, size_t size, std::string& error);

// Whether name ends in ending (".mid"), the whole ending after a base name.
bool name_ends_in(const std::string& name, const std::string& ending);
