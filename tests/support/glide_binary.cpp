/*
 * Computes closed-form states of a two-component ideal mixture, serves them as a VLE model and
 * measures a table against them. Mass fractions and per-kg enthalpies come in, the work is done in
 * molar terms, and fillLiquid and fillGas write per-kg results to the cache. An enthalpy is tried
 * as two-phase first, then as one phase. Transport properties build on the state already in the
 * cache, so they come last. A registry scope routes matching component pairs here and passes other
 * requests to the row it borrowed.
 */
#include "support/glide_binary.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/medium_mixture_information.h"
#include "korvella/vlefluid.h"
#include "support/raoult_binary.h"

namespace korvella::test {

namespace {

namespace A = korvella::test::analytic;
namespace B = korvella::test::binary;

// A null composition means the default, so ANALYTICA then has mass fraction 0.4.
double xiOf(const double* xi) { return xi ? xi[0] : GlideBinary::kDefaultXi[0]; }
double cpMolar(double xA) { return xA * B::a().cp + (1 - xA) * B::b().cp; }

// One phase of mole fraction xA at (p, T), in the cache's SI per-kg form.
void fillLiquid(KorvellaFullState& st, double p, double T, double xA) {
  const double M = B::molarMass(xA), v = B::liquidVolume(T, p, xA), cp = cpMolar(xA);
  st.p = p;
  st.T = T;
  st.d = M / v;
  st.h = B::hLiquid(T, p, xA) / M;
  st.s = B::sLiquid(T, p, xA) / M;
  st.beta = A::alpha / (1 + A::alpha * (T - A::T0));
  st.kappa = A::kappa / 1000 / (1 - A::kappa * p / 1000);
  // Still molar here: cp - cv = T v beta^2 / kappa, and the same term over cp gives the isentropic
  // compressibility.
  const double cv = cp - T * v * st.beta * st.beta / st.kappa;
  const double kappaS = st.kappa - T * v * st.beta * st.beta / cp;
  st.cp = cp / M;
  st.cv = cv / M;
  st.w = std::sqrt(v / (M * kappaS));
  st.gamma = cp / cv;
  st.M = M;
  st.drhodh_pxi = -st.d * st.beta / st.cp;
  st.drhodp_hxi = st.d * st.kappa - st.beta * (T * st.beta - 1.0) / st.cp;
}

void fillGas(KorvellaFullState& st, double p, double T, double yA) {
  const double M = B::molarMass(yA), cp = cpMolar(yA);
  st.p = p;
  st.T = T;
  st.d = B::vapourDensity(T, p, yA);
  st.h = B::hGas(T, yA) / M;
  st.s = B::sGas(T, p, yA) / M;
  st.beta = 1 / T;
  st.kappa = 1 / p;
  st.cp = cp / M;
  st.cv = (cp - A::R) / M;
  st.w = std::sqrt(cp / (cp - A::R) * A::R * T / M);
  st.gamma = cp / (cp - A::R);
  st.M = M;
  st.drhodh_pxi = -st.d * st.beta / st.cp;
  // With beta = 1/T the bracket is zero up to rounding, which leaves d / p, the ideal-gas slope at
  // constant enthalpy.
  st.drhodp_hxi = st.d * st.kappa - st.beta * (T * st.beta - 1.0) / st.cp;
}

// Mixture enthalpy (J/kg) of the equilibrium at (T, p): rises with T.
double splitEnthalpy(double T, double p, double xA) { return B::split(T, p, xA).h; }

}  // namespace

double GlideBinary::bubbleTemperature(double p, double xiA) {
  return B::bubbleTemperature(p, B::moleFraction(xiA));
}
double GlideBinary::dewTemperature(double p, double xiA) {
  return B::dewTemperature(p, B::moleFraction(xiA));
}

bool GlideBinary::twoPhaseAt(double p, double h, double xiA, TwoPhase* r) {
  const double z = B::moleFraction(xiA);
  double lo = B::bubbleTemperature(p, z), hi = B::dewTemperature(p, z);
  // Both bounds are strict and the test is negated, so saturated states and a NaN give false and
  // leave the result untouched.
  if (!(splitEnthalpy(lo, p, z) < h && h < splitEnthalpy(hi, p, z))) return false;
  // Halving ends at a relative width of 1e-13: a 10 K bracket near 300 K needs 39 steps. Enthalpy
  // rises with T, so moving the end on mid's side keeps the solution bracketed.
  for (int k = 0; k < 200 && hi - lo > 1e-13 * hi; ++k) {
    const double mid = 0.5 * (lo + hi);
    (splitEnthalpy(mid, p, z) < h ? lo : hi) = mid;
  }
  const double T = 0.5 * (lo + hi);
  const B::Split s = B::split(T, p, z);
  *r = {T, s.q, s.d, s.s};
  return true;
}

GlideBinary::GlideBinary(Korvella_CMediumMixtureInformation* information,
                         CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  nc = 2;
  std::free(M_i);
  M_i = static_cast<double*>(std::calloc(2, sizeof(double)));
  pTriple = static_cast<double*>(std::calloc(2, sizeof(double)));
  TTriple = static_cast<double*>(std::calloc(2, sizeof(double)));
  if (!xiDefault) xiDefault = static_cast<double*>(std::calloc(2, sizeof(double)));
  if (!M_i || !pTriple || !TTriple || !xiDefault) {
    markConstructionFailed();
    return;
  }
  for (int i = 0; i < 2; ++i) {
    const A::Component& c = A::kComponents[i];
    M_i[i] = c.M / 1000;
    TTriple[i] = c.Ttriple;
    pTriple[i] = (i == 0 ? B::psatA(c.Ttriple) : B::psatB(c.Ttriple));
  }
  if (!information || !information->xiDefault)
    std::memcpy(xiDefault, kDefaultXi, sizeof kDefaultXi);
  // Both names share one cache, so the destructor destroys it once and clears both pointers.
  mixtureCache = pureCache = ConstructProperties(0, 2, context, true);
}

GlideBinary::~GlideBinary() {
  DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
}

void GlideBinary::computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  const double p = kStatedPressure, z = B::moleFraction(xiOf(xi));
  const double Tb = B::bubbleTemperature(p, z), Td = B::dewTemperature(p, z);
  KorvellaFullState l{}, v{};
  fillLiquid(l, p, Tb, z);
  fillGas(v, p, Td, z);
  KorvellaFullState& c = cache->state_ccb;
  c.p = p;
  c.T = 0.5 * (Tb + Td);
  // The geometric mean goes by ratio: 900 and 100 kg/m3 give 300, where the arithmetic mean would
  // give 500.
  c.d = std::sqrt(l.d * v.d);
  c.h = 0.5 * (l.h + v.h);
  c.s = 0.5 * (l.s + v.s);
  cache->state_cct.p = p;
  cache->state_cct.T = Td;
  cache->state.M = B::molarMass(z);
}

void GlideBinary::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  // One call fills both points, so either entry leaves the same cache.
  computeCricondenbar_xi(xi, cache);
}

void GlideBinary::computeSaturationProperties_pxi(double p, const double* xi,
                                                  VLEFluidMixtureCache* cache) {
  const double z = B::moleFraction(xiOf(xi));
  // Both states have the overall composition, the liquid at its bubble point and the vapour at its
  // dew point. Their temperatures differ by the glide, so they are not in equilibrium with each
  // other.
  fillLiquid(cache->state_l_bubble, p, B::bubbleTemperature(p, z), z);
  fillGas(cache->state_v_dew, p, B::dewTemperature(p, z), z);
}

void GlideBinary::computeSaturationProperties_Txi(double T, const double* xi,
                                                  VLEFluidMixtureCache* cache) {
  const double z = B::moleFraction(xiOf(xi));
  fillLiquid(cache->state_l_bubble, B::bubblePressure(T, z), T, z);
  fillGas(cache->state_v_dew, B::dewPressure(T, z), T, z);
}

// Assumes a single phase: an h above the bubble enthalpy is taken as gas, even inside the
// two-phase range, so compute2PProperties_phxi rules that range out first.
void GlideBinary::compute1PProperties_phxi(double p, double h, const double* xi,
                                           VLEFluidMixtureCache* cache) {
  const double z = B::moleFraction(xiOf(xi)), M = B::molarMass(z), cp = cpMolar(z);
  KorvellaFullState bubble{};
  fillLiquid(bubble, p, B::bubbleTemperature(p, z), z);
  // Enthalpy is linear in T in both phases.
  const bool liquid = h <= bubble.h;
  // h * M is molar: 250000 J/kg at 0.1 kg/mol is 25000 J/mol, so with 20000 at T0 and cp 100 the
  // state lies 50 K above T0.
  if (liquid)
    fillLiquid(cache->state, p, A::T0 + (h * M - B::hLiquid(A::T0, p, z)) / cp, z);
  else
    fillGas(cache->state, p, A::T0 + (h * M - B::hGas(A::T0, z)) / cp, z);
  // The fill recomputed h from T; storing the requested value removes the rounding.
  cache->state.h = h;
  cache->q = liquid ? 0.0 : 1.0;
  cache->twoPhase = 0;
}

void GlideBinary::compute2PProperties_phxi(double p, double h, const double* xi,
                                           VLEFluidMixtureCache* cache) {
  // The window is tested before the phase, so a one-phase h inside it fails too. With both limits
  // at 0 no h passes both strict tests.
  if (h > failLow && h < failHigh) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  TwoPhase r;
  if (!twoPhaseAt(p, h, xiOf(xi), &r)) {
    compute1PProperties_phxi(p, h, xi, cache);
    return;
  }
  KorvellaFullState& st = cache->state;
  st.p = p;
  st.h = h;
  st.T = r.T;
  st.d = r.d;
  st.s = r.s;
  st.M = B::molarMass(B::moleFraction(xiOf(xi)));
  // The two-phase caloric derivatives are not modelled.
  st.cp = st.cv = st.beta = st.kappa = st.w = st.gamma = -1.0;
  st.drhodp_hxi = st.drhodh_pxi = -1.0;
  cache->q = r.q;
  cache->twoPhase = 1;
}

void GlideBinary::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const double T = st.T;
  const double etaL = 2e-4 * std::exp(500 * (1 / T - 1 / 300.0)), lambdaL = 0.12 - 2e-4 * (T - 300);
  const double etaV = 1e-5 * std::pow(T / 300, 0.7), lambdaV = 0.015 * T / 300;
  // A one-phase state counts wholly as liquid or vapour, a two-phase one by its quality. At 300 K
  // and q 0.25 the viscosity is 0.75 * 2e-4 + 0.25 * 1e-5 = 1.525e-4.
  const double q = cache->twoPhase ? cache->q : (cache->q == 0.0 ? 0.0 : 1.0);
  st.eta = (1 - q) * etaL + q * etaV;
  st.lambda = (1 - q) * lambdaL + q * lambdaV;
  cache->nu = st.eta / st.d;
  cache->Pr = st.cp > 0 ? st.cp * st.eta / st.lambda : -1.0;
  cache->sigma = -1.0;
}

// The table is asked with a null composition, so xiA must be the one it was built for. worst is
// not reset here, so calls at several pressures accumulate.
void addTwoPhaseDeviation(void* table, double p, double xiA, TwoPhaseDeviation* worst) {
  double hl, hv, other[8];
  Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, table, &other[0], &hl, &other[1],
                                             &other[2], &other[3], &other[4], &hv, &other[5],
                                             &other[6], &other[7]);
  for (double share : {0.03, 0.2, 0.5, 0.8, 0.97}) {
    const double h = hl + share * (hv - hl);
    GlideBinary::TwoPhase exact;
    // Near the ends the table's enthalpy can fall outside the exact range; such a share is skipped
    // and not counted, so states tells how many comparisons were made.
    if (!GlideBinary::twoPhaseAt(p, h, xiA, &exact)) continue;
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, table, &d, &s, &T);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, table);
    if (!(std::fabs(q - exact.q) <= worst->q)) worst->q = std::fabs(q - exact.q);
    if (!(std::fabs(T - exact.T) <= worst->T)) worst->T = std::fabs(T - exact.T);
    ++worst->states;
  }
}

namespace {

// The registry row the scope borrows, kept to answer every other name.
Korvella::VLEModelClass g_borrowed{};

// Needs exactly two components, both from library GLIDE; their names within it are not checked.
bool isGlide(Korvella_CMediumMixtureInformation* info) {
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 2) return false;
  for (int i = 0; i < 2; ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    if (!c || !c->library || std::string(c->library) != "GLIDE") return false;
  }
  return true;
}

bool glideApplicable(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  if (!isGlide(info))
    return g_borrowed.mightBeApplicable && g_borrowed.mightBeApplicable(info, context);
  info->ncAutodetect = 2;
  return true;
}

Korvella::VLEFluidModel* glideConstruct(Korvella_CMediumMixtureInformation* info,
                                        CallbackFunctions* context) {
  if (!isGlide(info)) return g_borrowed.construct(info, context);
  return new GlideBinary(info, context);
}

}  // namespace

GlideBinaryScope::GlideBinaryScope()
    : classes_(Korvella::vleModelClasses(),
               Korvella::vleModelClasses() + Korvella::kVLEModelClassCount) {
  for (Korvella::VLEModelClass& c : classes_)
    if (std::string(c.name) == "TestModel") {
      // The row is saved before its callbacks change; otherwise the forwarding functions would
      // call themselves.
      g_borrowed = c;
      c.mightBeApplicable = glideApplicable;
      c.construct = glideConstruct;
    }
  // The registry gets a pointer into classes_, so the vector must not be resized while the scope
  // lives.
  Korvella::ModelMap::setModelClassesForTesting(classes_.data());
}

// Runs before classes_ is destroyed, so the registry is handed null while the rows still exist.
GlideBinaryScope::~GlideBinaryScope() { Korvella::ModelMap::setModelClassesForTesting(nullptr); }

}  // namespace korvella::test
