/*
 * Divides through the divisor's conjugate and takes logarithms from modulus and angle, both
 * without shared state.
 */
#include "realmixture/complex_math.h"

#include <cmath>

namespace korvella::realmixture {

Complex complex_divide(Complex a, Complex b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

Complex complex_log(Complex z) {
  // atan2 keeps the quadrant: (-1, 0) gives (0, pi), where atan(im / re) would give 0.
  return {std::log(std::sqrt(z.re * z.re + z.im * z.im)), std::atan2(z.im, z.re)};
}

}  // namespace korvella::realmixture
