// One saturated state as the saturation solver and the saturation tables
// exchange it; fields in SI units, -1 where nothing filled them.
#pragma once

namespace Korvella::Helmholtz {

struct StatePointData {
  double T;
  double d;
  double h;
  double s;
  double cp;
  double p;
  double dpdT;
  double kappa;
  double beta;
  double cp0_R;  // ideal-gas cp over the specific gas constant
  double lambda;
  double eta;
  double drhodp_sat;  // along the saturation line
  double dhdp_sat;
};

inline void setStatePointToUnset(StatePointData& state) {
  state = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

}  // namespace Korvella::Helmholtz
