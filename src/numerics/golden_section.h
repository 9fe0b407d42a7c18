// The maximum of a function over an interval where it rises and then falls
// (or does only one of them), by golden sections: each step evaluates the
// function once and keeps the part of the bracket that holds the peak.
#pragma once

#include <cmath>

namespace korvella::numerics {

// The better of the last two inner points once the bracket [a, b] is no
// wider than width.
template <class F>
double goldenSectionMaximum(F f, double a, double b, double width) {
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - g * (b - a), d = a + g * (b - a), fc = f(c), fd = f(d);
  while (b - a > width) {
    if (fc > fd) {
      b = d, d = c, fd = fc;
      c = b - g * (b - a), fc = f(c);
    } else {
      a = c, c = d, fc = fd;
      d = a + g * (b - a), fd = f(d);
    }
  }
  return fc > fd ? c : d;
}

}  // namespace korvella::numerics
