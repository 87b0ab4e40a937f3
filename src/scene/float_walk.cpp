#include "scene/float_walk.h"

#include <cmath>

namespace {

// The binade of a finite non-zero float: its exponent e (magnitude in
// [2^e, 2^(e+1))) and the spacing u of the floats there (2^-149 for the
// subnormals and the lowest normal binade).
struct Binade {
  int exponent;
  double spacing;
};

Binade binade_of(float v) {
  const int e = std::ilogb(v);
  const int spacing_exponent = (e - 23 < -149) ? -149 : e - 23;
  return {e, std::ldexp(1.0, spacing_exponent)};
}

// True when w lies in the part of v's binade, of v's sign, that keeps one
// spacing away from both ends: there a sum that rounds to w was rounded on
// the binade's own grid.
bool inside(float v, float w, const Binade& b) {
  if (!std::isfinite(w) || w == 0.0f || std::signbit(v) != std::signbit(w)) return false;
  const double low = std::ldexp(1.0, b.exponent) + b.spacing;
  const double high = std::ldexp(1.0, b.exponent + 1) - b.spacing;
  const double m = std::fabs(static_cast<double>(w));
  return m >= low && m <= high;
}

}  // namespace

float float_walk_plain(float value, float step, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) value += step;
  return value;
}

float float_walk(float value, float step, uint64_t count) {
  while (count > 0) {
    const float first = value + step;
    if (first == value || std::isnan(first)) return first;  // final from here on
    if (count >= 3 && std::isfinite(value) && value != 0.0f) {
      const Binade b = binade_of(value);
      const float second = first + step;
      const double d = static_cast<double>(first) - value;  // exact within a binade
      if (inside(value, first, b) && inside(value, second, b) &&
          static_cast<double>(second) - first == d) {
        // Steps of d while the value stays inside the binade's safe part.
        const double mag = std::fabs(static_cast<double>(value));
        const double toward = std::signbit(value) ? -d : d;  // change of magnitude per step
        const double edge = toward > 0 ? std::ldexp(1.0, b.exponent + 1) - b.spacing
                                       : std::ldexp(1.0, b.exponent) + b.spacing;
        const double room = std::floor(std::fabs(edge - mag) / std::fabs(d));
        const uint64_t steps = room < static_cast<double>(count) ? static_cast<uint64_t>(room) : count;
        // value + steps * d is a multiple of the spacing inside the binade:
        // exact in double and in float.
        value = static_cast<float>(static_cast<double>(value) + static_cast<double>(steps) * d);
        count -= steps;
        continue;
      }
    }
    value = first;
    count -= 1;
  }
  return value;
}
