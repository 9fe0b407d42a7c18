// The few complex operations the Gibbs function of ice needs, on plain
// (real, imaginary) pairs passed by value.
#pragma once

namespace korvella::realmixture {

struct Complex {
  double re, im;
};

inline Complex constructComplex(double re, double im) { return {re, im}; }
inline double complex_getRealPart(Complex z) { return z.re; }
inline Complex complex_sum(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex complex_subtract(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex complex_multiply(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// A zero divisor gives infinities or NaN, as the plain formula does.
Complex complex_divide(Complex a, Complex b);
// Principal logarithm: imaginary part in (-pi, pi].
Complex complex_log(Complex z);

}  // namespace korvella::realmixture
