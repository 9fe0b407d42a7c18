// One phase of a Helmholtz equation at (d, T): pressure, Gibbs energy and
// the pressure's density slope, from the equation itself, for tests that
// check coexisting phases.
#pragma once

#include "vlefluid/helmholtz/helmholtz_eos.h"

namespace korvella::test {

struct Phase {
  double p, g, dpdd;
};

inline Phase phaseAt(const Korvella::Helmholtz::HelmholtzEquationOfState& eos, double d, double T) {
  Phase f{};
  double h = 0, s = 0;
  eos.getState(d, T, &f.p, &h, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, &f.dpdd);
  f.g = h - T * s;
  return f;
}

}  // namespace korvella::test
