/*
 * Provides a source medium whose failures a test can place exactly, by enthalpy band, by a blanket
 * switch or by a countdown, together with the scope that registers it. The switches are static
 * members shared by every FaultySource, so they can be set without reaching the model and keep
 * their values until changed. States given by enthalpy or entropy are turned into a temperature by
 * bisection and then computed by the analytic fluid.
 */
#include "vlefluid/interpolation/faulty_source.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "korvella/vlefluid.h"

#include "foundation/medium_mixture_information.h"

namespace korvella::test {

void FaultySource::compute1PProperties_phxi(double p, double h, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  // Arming comes before the band test, so a state inside the band can arm the countdown too.
  // Enthalpy must match exactly while pressure may differ by a relative 1e-12, or 1e-7 Pa at 1e5
  // Pa.
  if (h == armH && std::fabs(p - armP) <= 1e-12 * armP) failing_ = armedFailures;
  if (h > bandLow && h < bandHigh) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  invert(p, h, &AnalyticPhase::h, xi, cache);
}

void FaultySource::computeSaturationProperties_pxi(double p, const double* xi,
                                                   VLEFluidMixtureCache* cache) {
  if (failSaturation || failing_ > 0) {
    // With armedFailures at 2, the next two calls fail and the third is computed, unless
    // failSaturation is set. Calls failed by failSaturation use up the countdown as well.
    if (failing_ > 0) --failing_;
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  AnalyticVLEFluid::computeSaturationProperties_pxi(p, xi, cache);
  // The dip is applied after the base call has filled the bubble state. With dipLow 1e5, dipPeak
  // 2e5 and dipHigh 4e5, both 1.5e5 and 3e5 lower the enthalpy by half of dipDepth. The default
  // zeros match no pressure, so the dip is off.
  if (p > dipLow && p < dipHigh)
    cache->state_l_bubble.h -= dipDepth * (p < dipPeak ? (p - dipLow) / (dipPeak - dipLow)
                                                       : (dipHigh - p) / (dipHigh - dipPeak));
}

void FaultySource::compute1PProperties_psxi(double p, double s, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  invert(p, s, &AnalyticPhase::s, xi, cache);
}

// Bisection in T: the analytic fluid computes from (p, T) only.
void FaultySource::invert(double p, double target, double AnalyticPhase::*member,
                          const double* xi, VLEFluidMixtureCache* cache) {
  // The bisection relies on the property rising with temperature at fixed pressure, including the
  // jump from liquid to gas. A target inside that jump converges on the temperature where isLiquid
  // changes.
  auto value = [&](double T) { return (isLiquid(p, T) ? liquid(p, T) : gas(p, T)).*member; };
  double lo = Ttriple, hi = 3000;
  // The width limit is relative: near 300 K it is reached after about 43 halvings, so the cap of
  // 200 is just a backstop.
  for (int k = 0; k < 200 && hi - lo > 1e-12 * hi; ++k) {
    const double mid = 0.5 * (lo + hi);
    (value(mid) < target ? lo : hi) = mid;
  }
  compute1PProperties_pTxi(p, 0.5 * (lo + hi), xi, cache);
}

namespace {

bool faultyApplicable(Korvella_CMediumMixtureInformation* info, CallbackFunctions*) {
  Korvella_CMediumInformation* c = Korvella_CMediumMixtureInformation_componentCount(info) == 1
                                       ? info->get(info, 0)
                                       : nullptr;
  if (!c || !c->library || std::string(c->library) != "FAULTY") return false;
  info->ncAutodetect = 1;
  return true;
}

Korvella::VLEFluidModel* faultyConstruct(Korvella_CMediumMixtureInformation*,
                                         CallbackFunctions* context) {
  return new FaultySource(context);
}

}  // namespace

FaultySourceScope::FaultySourceScope()
    : classes_(Korvella::vleModelClasses(),
               Korvella::vleModelClasses() + Korvella::kVLEModelClassCount) {
  for (Korvella::VLEModelClass& c : classes_)
    if (std::string(c.name) == "PRModel") {
      // The entry keeps its place and scope, but there is no fallback to the class it displaces:
      // names other than FAULTY are refused by this entry while the scope lives.
      c.takesComposition = false;
      c.mightBeApplicable = faultyApplicable;
      c.construct = faultyConstruct;
    }
  Korvella::ModelMap::setModelClassesForTesting(classes_.data());
}

FaultyBand placeFaultyBand(void* o) {
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_pxi(1e5, nullptr, o, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv,
                                             &sv, &Tv);
  const double L = hv - hl;
  // With hl 2e5 and hv 4e5, L is 2e5 and the band runs from 4.6e5 to 4.68e5, inside the upper
  // table limit of 5e5 that faultyTableName writes.
  FaultySource::bandLow = hv + 0.3 * L;
  FaultySource::bandHigh = hv + 0.34 * L;
  return {hl, hv, L};
}

std::string faultyTableName(const char* creator, const FaultyBand& b) {
  char name[256];
  // Seventeen significant digits let the parsed limits come back as the same doubles.
  std::snprintf(name, sizeof name,
                "INTERPOLATION.%s(P=[1e5, 1e6, 10], H=[%.17g, %.17g, 40], MEDIUMNAME=FAULTY.SOURCE)",
                creator, b.hl - 0.5 * b.L, b.hv + 0.5 * b.L);
  return name;
}

// The registry lets go of the table here, before the vector that holds it is destroyed.
FaultySourceScope::~FaultySourceScope() { Korvella::ModelMap::setModelClassesForTesting(nullptr); }

}  // namespace korvella::test
