// Saturated states of a pure-fluid saturation table as the cache's records
// hold them; shared by every model that answers saturation from such a table.
#pragma once

#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/helmholtz/saturation_table_state_point.h"

namespace Korvella::Helmholtz {

// Transport values that diverge or failed at the critical point are held at
// 1e20, a value the two-phase mixing rules stay finite with.
inline void clampTransport(double& value) {
  if (!(value <= 1e20 && value >= 0)) value = 1e20;
}

inline void copySaturated(KorvellaFullState& target, const StatePointData& source) {
  target.T = source.T;
  target.d = source.d;
  target.h = source.h;
  target.p = source.p;
  target.s = source.s;
  target.cp = source.cp;
  target.beta = source.beta;
  target.kappa = source.kappa;
}

// The phase record's density derivatives from a saturated state's own cp,
// beta and kappa.
inline void phaseDerivatives(KorvellaFullState& phase, const KorvellaFullState& saturated) {
  phase.drhodh_pxi = -saturated.d * saturated.beta / saturated.cp;
  phase.drhodp_hxi = saturated.d * saturated.kappa - saturated.beta * (saturated.T * saturated.beta - 1) / saturated.cp;
}

inline void setSaturationDerivatives(VLEFluidMixtureCache* cache, double drhodpL, double dhdpL, double drhodpV,
                                     double dhdpV) {
  double* sd = cache->saturationDerivatives;
  sd[KORVELLA_SATDER_drhodp_liq_sat] = drhodpL;
  sd[KORVELLA_SATDER_dhdp_liq_sat] = dhdpL;
  sd[KORVELLA_SATDER_drhodp_vap_sat] = drhodpV;
  sd[KORVELLA_SATDER_dhdp_vap_sat] = dhdpV;
}

}  // namespace Korvella::Helmholtz
