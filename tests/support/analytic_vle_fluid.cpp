/*
 * Provides a pure fluid with a gas equation, a liquid equation and a saturation line, all in
 * closed form. The base class calls the overrides with (p, T) or with one saturation variable;
 * they choose the phase, evaluate its formulas and copy the result into the cache. Enthalpy,
 * entropy and heat capacities are derived from the same volume function as the density, so
 * numerical inversions and derivatives stay consistent. The saturation pressure and temperature
 * functions are exact inverses, and counters record how often the base class asks for a one-phase
 * or a saturation computation.
 */
#include "support/analytic_vle_fluid.h"

#include <cmath>
#include <cstdlib>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"

namespace korvella::test {

namespace {
// Second virial coefficient B(T) = b0 - a0/T of the gas, m3/kg.
constexpr double b0 = 1e-3, a0 = 0.5;
constexpr double cpIdeal = 1000.0;
// Liquid: v = v0 (1 + bl (T - T0) - kl (p - p0)); bl T0 > 1, so compressing
// the liquid at constant T lowers h and s below their bubble values, as (T, h)
// and (T, s) must for the liquid states to be told from two-phase ones.
constexpr double v0 = 1e-3, bl = 4e-3, kl = 5e-10, cpLiquid = 2000.0;
// Reference values: gas at (p0, T0), liquid one latent heat below.
constexpr double hGas0 = 4e5, sGas0 = 2000.0;
// 2000 K times 300 J/(kg K) gives 6e5 J/kg, which puts the liquid at -2e5 J/kg at the reference
// point.
constexpr double latentHeat = AnalyticVLEFluid::LbyR * AnalyticVLEFluid::R;
constexpr double etaGas = 1e-5, etaLiquid = 1e-3, lambdaGas = 0.02, lambdaLiquid = 0.6;

// Copies what a phase formula yields and adds the two values that follow from it. Pressure,
// temperature and the transport values are left to the caller.
void fill(KorvellaFullState& state, const AnalyticPhase& phase) {
  state.d = phase.d;
  state.h = phase.h;
  state.s = phase.s;
  state.cp = phase.cp;
  state.cv = phase.cv;
  state.beta = phase.beta;
  state.kappa = phase.kappa;
  state.w = phase.w;
  state.gamma = phase.cp / phase.cv;
  state.drhodh_pxi = -phase.d * phase.beta / phase.cp;
}
}  // namespace

// Integrated Clausius-Clapeyron line with a constant latent heat. At 400 K the exponent is 2000
// (1/300 - 1/400) = 1.667, which gives about 5.29e5 Pa as critical pressure.
double AnalyticVLEFluid::saturationPressure(double T) {
  return p0 * std::exp(LbyR * (1.0 / T0 - 1.0 / T));
}
double AnalyticVLEFluid::saturationTemperature(double p) {
  return 1.0 / (1.0 / T0 - std::log(p / p0) / LbyR);
}

AnalyticPhase AnalyticVLEFluid::gas(double p, double T) {
  // B and its two temperature derivatives carry all real-gas terms below. At 300 K and 1e5 Pa, B
  // is about -0.00067, so v is 0.9 - 0.00067 = 0.8993 m3/kg.
  const double B = b0 - a0 / T, dB = a0 / (T * T), d2B = -2.0 * a0 / (T * T * T);
  const double v = R * T / p + B;
  AnalyticPhase g;
  g.d = 1.0 / v;
  // The pressure term is the integral of v - T dv/dT, in which the ideal part cancels. A change of
  // the volume formula has to be carried into h, s and cp as well.
  g.h = hGas0 + cpIdeal * (T - T0) + (B - T * dB) * p;
  g.s = sGas0 + cpIdeal * std::log(T / T0) - R * std::log(p / p0) - dB * p;
  g.cp = cpIdeal - T * d2B * p;
  g.beta = (R / p + dB) / v;
  g.kappa = (R * T / (p * p)) / v;
  g.cv = g.cp - T * v * g.beta * g.beta / g.kappa;
  g.w = std::sqrt(g.cp / (g.cv * g.kappa * g.d));
  return g;
}

AnalyticPhase AnalyticVLEFluid::liquid(double p, double T) {
  const double dp = p - p0;
  const double v = v0 * (1.0 + bl * (T - T0) - kl * dp);
  AnalyticPhase l;
  l.d = 1.0 / v;
  // With bl T0 = 1.2 the linear pressure factor is 1 - 1.2 = -0.2, so enthalpy falls as pressure
  // rises at constant T.
  l.h = hGas0 - latentHeat + cpLiquid * (T - T0) + v0 * ((1.0 - bl * T0) * dp - kl * dp * dp / 2);
  l.s = sGas0 - latentHeat / T0 + cpLiquid * std::log(T / T0) - v0 * bl * dp;
  l.cp = cpLiquid;
  l.beta = v0 * bl / v;
  l.kappa = v0 * kl / v;
  l.cv = l.cp - T * v * l.beta * l.beta / l.kappa;
  l.w = std::sqrt(l.cp / (l.cv * l.kappa * l.d));
  return l;
}

bool AnalyticVLEFluid::isLiquid(double p, double T) {
  // Above the critical pressure the limit stays at the end of the saturation line, 400 K. A state
  // exactly on the line counts as gas.
  return T < saturationTemperature(std::fmin(p, criticalPressure()));
}

AnalyticVLEFluid::AnalyticVLEFluid(CallbackFunctions* context) : VLEFluidModel(nullptr, context) {
  nc = 1;
  M_i[0] = 8.314472 / R;
  pTriple = static_cast<double*>(std::malloc(sizeof(double)));
  TTriple = static_cast<double*>(std::malloc(sizeof(double)));
  pTriple[0] = saturationPressure(Ttriple);
  TTriple[0] = Ttriple;
  // Both pointers name one cache, so the destructor destroys it once.
  mixtureCache = pureCache = ConstructProperties(0, 1, context, true);
  prepareProperties(mixtureCache);
}

AnalyticVLEFluid::~AnalyticVLEFluid() {
  DestroyProperties(mixtureCache);
  std::free(pTriple);
  std::free(TTriple);
}

void AnalyticVLEFluid::prepareProperties(VLEFluidMixtureCache* cache) {
  VLEFluidModel::prepareProperties(cache);
  const double pc = criticalPressure();
  const AnalyticPhase g = gas(pc, Tc), l = liquid(pc, Tc);
  KorvellaFullState& c = cache->state_ccb;
  c.p = pc;
  c.T = Tc;
  // The two phase formulas do not meet at 400 K: the densities there are about 4.4 and 714 kg/m3.
  // The critical density is their geometric mean, about 56, and h and s are plain means.
  c.d = std::sqrt(g.d * l.d);
  c.h = 0.5 * (g.h + l.h);
  c.s = 0.5 * (g.s + l.s);
  cache->state_cct.p = pc;
  cache->state_cct.T = Tc;
  cache->state.M = M_i[0];
  cache->sigmac = 0.0;
}

void AnalyticVLEFluid::compute1PProperties_pTxi(double p, double T, const double*,
                                                VLEFluidMixtureCache* cache) {
  ++onePhaseCalls;
  KorvellaFullState& st = cache->state;
  st.p = p;
  st.T = T;
  // The conditions are negated so that NaN is refused too. The call has already been counted at
  // this point, and the cache is marked failed.
  if (!(p > 0.0) || !(T > 0.0) || T > 5000.0) {
    KORVELLA_ERROR(cache->callbackFunctions, "AnalyticVLEFluid::compute1PProperties_pTxi",
                   cache->mediumPointerID, "State (p=%g, T=%g) is out of range.\n", p, T);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  fill(st, isLiquid(p, T) ? liquid(p, T) : gas(p, T));
  // Follows from the derivative at constant T, d kappa, corrected for the temperature change that
  // keeps h constant.
  st.drhodp_hxi = st.d * st.kappa - st.beta * (T * st.beta - 1.0) / st.cp;
  cache->q = isLiquid(p, T) ? 0.0 : 1.0;
  cache->twoPhase = 0;
}

namespace {
void fillSaturation(double p, double T, VLEFluidMixtureCache* cache) {
  fill(cache->state_l_bubble, AnalyticVLEFluid::liquid(p, T));
  fill(cache->state_v_dew, AnalyticVLEFluid::gas(p, T));
  cache->state_l_bubble.T = cache->state_v_dew.T = T;
  cache->state_l_bubble.p = cache->state_v_dew.p = p;
}
}  // namespace

void AnalyticVLEFluid::computeSaturationProperties_pxi(double p, const double*,
                                                       VLEFluidMixtureCache* cache) {
  ++saturationCalls;
  fillSaturation(p, saturationTemperature(p), cache);
}

void AnalyticVLEFluid::computeSaturationProperties_Txi(double T, const double*,
                                                       VLEFluidMixtureCache* cache) {
  ++saturationCalls;
  fillSaturation(saturationPressure(T), T, cache);
}

void AnalyticVLEFluid::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (cache->twoPhase) {
    cache->state_liq.eta = etaLiquid;
    cache->state_vap.eta = etaGas;
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
    st.lambda = Gb_linearInterpolation(cache->q, lambdaLiquid, lambdaGas);
  } else {
    // The exact comparison works because the one-phase computation sets q to exactly 0.0 or 1.0.
    const bool liquidState = cache->q == 0.0;
    st.eta = liquidState ? etaLiquid : etaGas;
    st.lambda = liquidState ? lambdaLiquid : lambdaGas;
    cache->nu = st.eta / st.d;
  }
  cache->Pr = st.cp * st.eta / st.lambda;
  cache->sigma = cache->twoPhase ? 0.05 : KORVELLA_INVALID;
}

}  // namespace korvella::test
