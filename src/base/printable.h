// Text from outside the program (an option's value, a word of a file) as it
// may appear in a message: printable_text writes control bytes, NUL, DEL and
// bytes that are no valid UTF-8 as \xNN (and a backslash as \\), and cuts
// what lies past `most` bytes of the original, marked with "...", so that a
// long or binary value gives a short line that a terminal shows as it is.
//
//   message += "not '" + printable_text(value) + "'";
#pragma once

#include <cstddef>
#include <string>

constexpr size_t printable_text_most = 64;

std::string printable_text(const std::string& text, size_t most = printable_text_most);
