#include "song/float_text.h"

#include <version>

#if defined(__cpp_lib_to_chars)

#include <charconv>
#include <system_error>

FloatText float_text_read(const char* first, const char* last, float* value) {
  const auto [end, fault] = std::from_chars(first, last, *value);
  if (fault == std::errc::result_out_of_range) return float_text_out_of_range;
  if (fault != std::errc() || end != last) return float_text_not_number;
  return float_text_number;
}

std::string float_text_shortest(float value) {
  char text[64];
  const auto [end, fault] = std::to_chars(text, text + sizeof text, value);
  if (fault != std::errc()) return std::string();
  return std::string(text, end);
}

#else

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool float_text_digit(char c) { return c >= '0' && c <= '9'; }

// Whether [first, last) is a decimal as from_chars reads one: no sign but a
// minus, no spaces, no hexadecimal.
bool float_text_shape(const char* first, const char* last) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const size_t rest = static_cast<size_t>(last - p);
  if ((rest == 3 && strncasecmp(p, "inf", 3) == 0) || (rest == 8 && strncasecmp(p, "infinity", 8) == 0) ||
      (rest == 3 && strncasecmp(p, "nan", 3) == 0)) {
    return true;
  }
  int digits = 0;
  while (p != last && float_text_digit(*p)) ++p, ++digits;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && float_text_digit(*p)) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    int exponent_digits = 0;
    while (p != last && float_text_digit(*p)) ++p, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return p == last;
}

}  // namespace

FloatText float_text_read(const char* first, const char* last, float* value) {
  if (!float_text_shape(first, last)) return float_text_not_number;
  const std::string text(first, last);
  errno = 0;
  const float read = std::strtof(text.c_str(), nullptr);
  if (errno == ERANGE) return float_text_out_of_range;
  *value = read;
  return float_text_number;
}

std::string float_text_shortest(float value) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  // The fewest significant digits that read back, in plain or exponent form,
  // whichever is shorter, as to_chars chooses.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    if (std::strtof(text, nullptr) != value) continue;
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.*g", digits, static_cast<double>(value));
    // %g may choose the exponent form too; a plain form needs no exponent.
    double magnitude = std::fabs(static_cast<double>(value));
    if (std::strchr(plain, 'e') == nullptr || magnitude == 0) {
      if (std::strlen(plain) <= std::strlen(text)) return plain;
    }
    return text;
  }
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

#endif
