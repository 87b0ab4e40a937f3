#include "song/float_text.h"

#include <version>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#if defined(__cpp_lib_to_chars)
#include <charconv>
#include <system_error>
#endif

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

// The digits of a scientific form ("-1.25e+03") of value in fixed notation
// ("-1250"). A whole number is written as the whole number nearest the value,
// which has as many characters and lies closer (as to_chars chooses).
std::string float_text_fixed(const std::string& scientific, float value) {
  const size_t e = scientific.find('e');
  const bool negative = scientific[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  std::string out = negative ? "-" : "";
  const int count = static_cast<int>(digits.size());
  if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (exponent >= count - 1) {
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
    return whole;
  } else {
    out += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  return out;
}

}  // namespace

FloatText float_text_read_by_strtof(const char* first, const char* last, float* value) {
  if (!float_text_shape(first, last)) return float_text_not_number;
  const std::string text(first, last);
  errno = 0;
  const float read = std::strtof(text.c_str(), nullptr);
  // A C library may say ERANGE for a subnormal result too; from_chars takes
  // those, and refuses only what overflows or comes out as zero.
  if (errno == ERANGE && (std::isinf(read) || read == 0)) return float_text_out_of_range;
  *value = read;
  return float_text_number;
}

std::string float_text_shortest_by_printf(float value) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  // The fewest significant digits that read back; then the scientific form
  // as printf writes it or the same digits in fixed notation, whichever is
  // shorter, the fixed one when they tie, as to_chars chooses.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    if (std::strtof(text, nullptr) != value) continue;
    const std::string scientific = text;
    const std::string fixed = float_text_fixed(scientific, value);
    return fixed.size() <= scientific.size() ? fixed : scientific;
  }
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

#if defined(__cpp_lib_to_chars)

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

FloatText float_text_read(const char* first, const char* last, float* value) {
  return float_text_read_by_strtof(first, last, value);
}

std::string float_text_shortest(float value) { return float_text_shortest_by_printf(value); }

#endif
