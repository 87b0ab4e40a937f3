// Floats as the song text writes and reads them: the shortest decimal that
// reads back to the same bits, and a decimal read to the nearest float.
//
// float_text_read(first, last, value) reads the whole of [first, last) as a
// decimal number (an optional minus sign, digits with an optional point and
// an optional exponent, or inf, infinity or nan in any case):
// float_text_number, float_text_out_of_range beyond what a float can hold, or
// float_text_not_number. float_text_shortest(value) is the shortest text that
// float_text_read gives back as the same float (a finite or infinite value;
// the caller writes NaNs by their bits).
//
// Both are std::from_chars and std::to_chars where the C++ library has them
// for floats, and the same results through strtof and snprintf where it has
// not (an older library, as the browser build's).
#pragma once

#include <string>

enum FloatText : int {
  float_text_number,
  float_text_not_number,
  float_text_out_of_range,
};

FloatText float_text_read(const char* first, const char* last, float* value);
std::string float_text_shortest(float value);

// The strtof and snprintf forms, built everywhere so that they are tested
// against from_chars and to_chars where the library has those.
FloatText float_text_read_by_strtof(const char* first, const char* last, float* value);
std::string float_text_shortest_by_printf(float value);
