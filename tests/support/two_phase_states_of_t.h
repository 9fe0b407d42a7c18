// The two-phase state a medium answers at (p, h), asked for again by T and
// its density, h, s or quality: each answer must be that same state, to the
// given share of p and of the two-phase range at p. And the other way round
// for states right beside the lines at T.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "korvella/vlefluid.h"

namespace korvella::test {

inline void expectStatesOfTemperatureAreThePressuresState(void* f, double p, double q,
                                                          double tolerance, const std::string& at) {
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, f);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, f);
  const double h = hl + q * (hv - hl);
  double d, s, T;
  Korvella_VLEFluid_properties_phxi(p, h, nullptr, f, &d, &s, &T);
  ASSERT_GT(T, 0.0) << at;
  double h2, p2, s2, d2;
  Korvella_VLEFluid_properties_dTxi(d, T, nullptr, f, &h2, &p2, &s2);
  EXPECT_NEAR(p2, p, tolerance * p) << "(d,T) " << at;
  EXPECT_NEAR(h2, h, tolerance * (hv - hl)) << "(d,T) " << at;
  Korvella_VLEFluid_properties_Thxi(T, h, nullptr, f, &d2, &p2, &s2);
  EXPECT_NEAR(p2, p, tolerance * p) << "(T,h) " << at;
  EXPECT_NEAR(d2, d, tolerance * d) << "(T,h) " << at;
  Korvella_VLEFluid_properties_Tsxi(T, s, nullptr, f, &d2, &h2, &p2);
  EXPECT_NEAR(p2, p, tolerance * p) << "(T,s) " << at;
  EXPECT_NEAR(h2, h, tolerance * (hv - hl)) << "(T,s) " << at;
  double hq;
  Korvella_VLEFluid_Cached_specificEnthalpy_Tqxi(T, q, nullptr, f, &hq);
  EXPECT_NEAR(hq, h, tolerance * (hv - hl)) << "(T,q) " << at;
}

// A two-phase state of T right beside its lines (quality q by the lever rule
// between the saturated states at T), asked for by (d, T) and by (T, h): the
// answer must be answered, and the medium's (p, h) state at the p answered
// must have that T and the density (to the given shares of T and of d).
inline void expectStateBesideTheLinesIsThePressuresState(void* f, double T, double q,
                                                         double toleranceT, double toleranceD,
                                                         const std::string& at) {
  const double dl = Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(T, nullptr, f);
  const double dv = Korvella_VLEFluidObjectFunctions_dewDensity_Txi(T, nullptr, f);
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi(T, nullptr, f);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(T, nullptr, f);
  const double d = 1.0 / ((1.0 - q) / dl + q / dv), h = hl + q * (hv - hl);
  double h2, p2, s2, d2, d3, s3, T3;
  Korvella_VLEFluid_properties_dTxi(d, T, nullptr, f, &h2, &p2, &s2);
  ASSERT_GT(p2, 0.0) << "(d,T) " << at;
  Korvella_VLEFluid_properties_phxi(p2, h2, nullptr, f, &d3, &s3, &T3);
  EXPECT_NEAR(T3, T, toleranceT * T) << "(d,T) " << at;
  EXPECT_NEAR(d3, d, toleranceD * d) << "(d,T) " << at;
  Korvella_VLEFluid_properties_Thxi(T, h, nullptr, f, &d2, &p2, &s2);
  ASSERT_GT(p2, 0.0) << "(T,h) " << at;
  Korvella_VLEFluid_properties_phxi(p2, h, nullptr, f, &d3, &s3, &T3);
  EXPECT_NEAR(T3, T, toleranceT * T) << "(T,h) " << at;
  EXPECT_NEAR(d3, d2, toleranceD * d2) << "(T,h) " << at;
}

}  // namespace korvella::test
