// The closed-form phase equilibrium of the test library's analytic binary
// ANALYTICA|ANALYTICB (Raoult's law, B_B = 2 B_A so that bubble and dew
// temperatures solve a quadratic), written apart from the library: it checks
// the bridge, and the glide binary source model computes from it. SI units.
#pragma once

#include <cmath>

#include "support/refprop_double/analytic_fluids.h"

namespace korvella::test::binary {

namespace A = korvella::test::analytic;
inline const A::Component& a() { return A::kComponents[0]; }
inline const A::Component& b() { return A::kComponents[1]; }

inline double Ma() { return a().M / 1000; }
inline double Mb() { return b().M / 1000; }

// Mole fraction of A from the mass fraction of A, and back.
inline double moleFraction(double xiA) {
  return (xiA / Ma()) / (xiA / Ma() + (1 - xiA) / Mb());
}
inline double massFraction(double xA) { return xA * Ma() / (xA * Ma() + (1 - xA) * Mb()); }
inline double molarMass(double xA) { return xA * Ma() + (1 - xA) * Mb(); }  // kg/mol

inline double psatA(double T) { return 1000 * a().a * std::exp(-a().B / T); }  // Pa
inline double psatB(double T) { return 1000 * b().a * std::exp(-b().B / T); }

inline double bubblePressure(double T, double xA) { return xA * psatA(T) + (1 - xA) * psatB(T); }
inline double dewPressure(double T, double yA) {
  return 1 / (yA / psatA(T) + (1 - yA) / psatB(T));
}
// u = exp(-B_A/T): bubble x a_A u + (1-x) a_B u^2 = p; dew a_A a_B u^2 =
// p (y a_B u + (1-y) a_A).
inline double bubbleTemperature(double p, double xA) {
  const double ca = 1000 * xA * a().a, cb = 1000 * (1 - xA) * b().a;
  const double u = (-ca + std::sqrt(ca * ca + 4 * cb * p)) / (2 * cb);
  return -a().B / std::log(u);
}
inline double dewTemperature(double p, double yA) {
  const double aa = 1000 * a().a, ab = 1000 * b().a;
  const double q1 = p * yA * ab, q0 = p * (1 - yA) * aa, q2 = aa * ab;
  const double u = (q1 + std::sqrt(q1 * q1 + 4 * q2 * q0)) / (2 * q2);
  return -a().B / std::log(u);
}

// Molar volume (m3/mol) of the liquid of mole fraction xA at T, p.
inline double liquidVolume(double T, double p, double xA) {
  const double v00 = (xA * a().v00 + (1 - xA) * b().v00) / 1000;
  return v00 * (1 + A::alpha * (T - A::T0)) * (1 - A::kappa * p / 1000);
}
inline double liquidDensity(double T, double p, double xA) {
  return molarMass(xA) / liquidVolume(T, p, xA);
}
inline double vapourDensity(double T, double p, double yA) { return p * molarMass(yA) / (A::R * T); }

// Molar enthalpies (J/mol) of the ideal-gas vapour and of the liquid.
inline double hGas(double T, double yA) {
  return yA * (a().cp * (T - A::T0) + a().h0) + (1 - yA) * (b().cp * (T - A::T0) + b().h0);
}
inline double hLiquid(double T, double p, double xA) {
  const double pk = p / 1000, v00 = xA * a().v00 + (1 - xA) * b().v00;
  return hGas(T, xA) - A::R * (xA * a().B + (1 - xA) * b().B) +
         v00 * (1 - A::alpha * A::T0) * (pk - A::kappa * pk * pk / 2);
}
inline double mixing(double x) {
  return (x > 0 ? x * std::log(x) : 0) + (x < 1 ? (1 - x) * std::log(1 - x) : 0);
}
inline double sGas(double T, double p, double yA) {
  const double pk = p / 1000;
  double s = yA * (a().cp * std::log(T / A::T0) + a().s0) +
             (1 - yA) * (b().cp * std::log(T / A::T0) + b().s0) - A::R * std::log(pk / A::p0);
  return s - A::R * mixing(yA);
}
inline double sLiquid(double T, double p, double xA) {
  const double pk = p / 1000, v00 = xA * a().v00 + (1 - xA) * b().v00;
  return xA * (a().cp * std::log(T / A::T0) - A::R * std::log(a().a / A::p0) + a().s0) +
         (1 - xA) * (b().cp * std::log(T / A::T0) - A::R * std::log(b().a / A::p0) + b().s0) -
         A::R * mixing(xA) - v00 * A::alpha * (pk - A::kappa * pk * pk / 2);
}

// The equilibrium at (T, p) inside the two-phase range: phase mole fractions
// of A and the molar and mass vapour fractions; with the mixture's specific
// values.
struct Split {
  double x, y, beta, q;
  double d, h, s;  // kg/m3, J/kg, J/(kg K)
};
inline Split split(double T, double p, double zA) {
  const double Ka = psatA(T) / p, Kb = psatB(T) / p;
  Split r{};
  r.x = (1 - Kb) / (Ka - Kb);
  r.y = Ka * r.x;
  r.beta = (zA - r.x) / (r.y - r.x);
  r.q = r.beta * molarMass(r.y) / ((1 - r.beta) * molarMass(r.x) + r.beta * molarMass(r.y));
  const double M = molarMass(zA);
  const double v = (1 - r.beta) * liquidVolume(T, p, r.x) + r.beta * A::R * T / p;
  r.d = M / v;
  r.h = ((1 - r.beta) * hLiquid(T, p, r.x) + r.beta * hGas(T, r.y)) / M;
  r.s = ((1 - r.beta) * sLiquid(T, p, r.x) + r.beta * sGas(T, p, r.y)) / M;
  return r;
}

}  // namespace korvella::test::binary
