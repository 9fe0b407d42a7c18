/*
 * Provides VLE models with closed-form properties, so that expected values and derivatives can be
 * computed by hand, and makes them reachable by medium name. While an InterfaceTestClasses object
 * lives, the first entry of the model class table asks applicable and then construct; names that
 * are not test libraries pass on to the real first class kept in g_sharedSlot. A set function
 * fills the cache it is given: the state, the saturated phases and the slopes along the saturation
 * lines. The derivative records follow only when the cache requests them.
 */
#include "fake_spline_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/medium_mixture_information.h"

namespace korvella::test {

namespace {

using Field = double KorvellaFullState::*;

// F = c0 + c1 P + c2 H + c3 P H + c4 H^2 + c5 P^2 with P = p/1e6, H = h/1e5.
struct Quadratic {
  // Ordered as constant, P, H, P*H, H^2, P^2. The square of H stands before the square of P.
  double c[6];
};
// Scales that bring pressure and enthalpy to order one: p = 2e6 and h = 3e5 become P = 2 and H =
// 3. Each derivative by p or h has to be divided by its scale again.
constexpr double kP = 1e6, kH = 1e5;

// Picks the coefficients by comparing member pointers. A field without a row gets zeros, so F and
// both of its derivatives are 0 for it. The rows are independent of each other: cp, for example,
// does not follow from T.
Quadratic quadraticOf(Field f) {
  if (f == &KorvellaFullState::d) return {{900, -60, -120, 4, 6, 3}};
  if (f == &KorvellaFullState::s) return {{1000, -80, 300, 2, -5, 1}};
  if (f == &KorvellaFullState::T) return {{250, 30, 5, 1, 0.5, -0.8}};
  if (f == &KorvellaFullState::cp) return {{1500, 40, 60, -3, 4, 2}};
  if (f == &KorvellaFullState::cv) return {{1100, 30, 40, -2, 3, 1}};
  if (f == &KorvellaFullState::beta) return {{2e-3, 1e-4, 3e-4, 1e-5, 2e-5, -1e-5}};
  if (f == &KorvellaFullState::kappa) return {{1e-8, 2e-9, 3e-9, 1e-10, 2e-10, 1e-10}};
  if (f == &KorvellaFullState::w) return {{600, -20, -30, 1, 2, 1}};
  if (f == &KorvellaFullState::gamma) return {{1.3, 0.01, 0.02, 0.001, -0.002, 0.001}};
  if (f == &KorvellaFullState::eta) return {{2e-4, 1e-5, -2e-5, 1e-6, 1e-6, 2e-6}};
  if (f == &KorvellaFullState::lambda) return {{0.1, 0.01, -0.005, 0.001, 0.0005, 0.001}};
  return {{0, 0, 0, 0, 0, 0}};
}

// The fields that the fill loops copy; a row added to quadraticOf reaches the states only if it is
// listed here too. Pressure, enthalpy and the density derivatives are set separately.
constexpr Field kFields[] = {&KorvellaFullState::d,    &KorvellaFullState::s,
                             &KorvellaFullState::T,    &KorvellaFullState::cp,
                             &KorvellaFullState::cv,   &KorvellaFullState::beta,
                             &KorvellaFullState::kappa, &KorvellaFullState::w,
                             &KorvellaFullState::gamma, &KorvellaFullState::eta,
                             &KorvellaFullState::lambda};

// The two density derivatives are the exact partials of the same polynomial that gives d, so these
// three agree with one another.
void fillState(KorvellaFullState& st, double p, double h) {
  for (Field f : kFields) st.*f = FakeSplineModel::F(f, p, h);
  st.p = p;
  st.h = h;
  st.drhodp_hxi = FakeSplineModel::Fp(&KorvellaFullState::d, p, h);
  st.drhodh_pxi = FakeSplineModel::Fh(&KorvellaFullState::d, p, h);
}

// Partials by p and by h, with the second partials of the density in the
// density-derivative entries.
void fillRecords(KorvellaFullState& byP, KorvellaFullState& byH, double p, double h) {
  for (Field f : kFields) {
    byP.*f = FakeSplineModel::Fp(f, p, h);
    byH.*f = FakeSplineModel::Fh(f, p, h);
  }
  // p and h are the independent variables, so their own partials are 1 and 0.
  byP.p = 1;
  byP.h = 0;
  byH.p = 0;
  byH.h = 1;
  const Quadratic q = quadraticOf(&KorvellaFullState::d);
  // Second partials of the quadratic are constants. With the density row this gives 2*3/1e12 =
  // 6e-12 by p twice, 4/1e11 = 4e-11 for the mixed one and 2*6/1e10 = 1.2e-9 by h twice.
  byP.drhodp_hxi = 2 * q.c[5] / (kP * kP);
  byP.drhodh_pxi = q.c[3] / (kP * kH);
  byH.drhodp_hxi = q.c[3] / (kP * kH);
  byH.drhodh_pxi = 2 * q.c[4] / (kH * kH);
}

void fillSaturationSlopes(VLEFluidMixtureCache* c, double p, double h) {
  const double hl = FakeSplineModel::hl(p), hv = FakeSplineModel::hv(p);
  // Slopes of hl(p) and hv(p). The same numbers are passed to pressureAt and must change together
  // with the two lines.
  const double dhl = 0.02, dhv = -0.01;
  c->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat] = dhl;
  c->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat] = dhv;
  c->saturationDerivatives[KORVELLA_SATDER_dqdh_pxi] = 1 / (hv - hl);
  // Quotient rule on (h - hl)/(hv - hl) at constant h. With h - hl = 1e5 and hv - hl = 2e5 the
  // numerator is -4000 + 3000 = -1000, and divided by 4e10 that is -2.5e-8 per Pa. The two lines
  // must not meet at p.
  c->saturationDerivatives[KORVELLA_SATDER_dqdp_hxi] =
      (-dhl * (hv - hl) - (h - hl) * (dhv - dhl)) / ((hv - hl) * (hv - hl));
}

// Pressure at which the saturated phase on line(p) has temperature T.
template <class Line>
double pressureAt(double T, Line line, double slope) {
  // Newton iteration from 1 MPa with a fixed 60 steps and no test for convergence.
  double p = 1e6;
  for (int i = 0; i < 60; ++i) {
    const double h = line(p);
    const double r = FakeSplineModel::F(&KorvellaFullState::T, p, h) - T;
    // Total derivative along the line: the partial by p plus the partial by h times the slope of
    // the line. At p = 1e6 and h = 2e5 on a line of slope 0.02 this is 3.04e-5 + 8e-5*0.02 =
    // 3.2e-5 K/Pa.
    const double dr = FakeSplineModel::Fp(&KorvellaFullState::T, p, h) +
                      FakeSplineModel::Fh(&KorvellaFullState::T, p, h) * slope;
    p -= r / dr;
  }
  return p;
}

}  // namespace

// For the density at p = 1e6 and h = 2e5, P = 1 and H = 2 give 900 - 60 - 240 + 8 + 24 + 3 = 635.
double FakeSplineModel::F(Field f, double p, double h) {
  const Quadratic q = quadraticOf(f);
  const double P = p / kP, H = h / kH;
  return q.c[0] + q.c[1] * P + q.c[2] * H + q.c[3] * P * H + q.c[4] * H * H + q.c[5] * P * P;
}
// Partial by p at constant h, with 1/kP from the chain rule. The density at p = 1e6 and h = 2e5
// gives (-60 + 8 + 6)/1e6 = -4.6e-5.
double FakeSplineModel::Fp(Field f, double p, double h) {
  const Quadratic q = quadraticOf(f);
  return (q.c[1] + q.c[3] * h / kH + 2 * q.c[5] * p / kP) / kP;
}
// Partial by h at constant p, with 1/kH from the chain rule. The density at p = 1e6 and h = 2e5
// gives (-120 + 4 + 24)/1e5 = -9.2e-4.
double FakeSplineModel::Fh(Field f, double p, double h) {
  const Quadratic q = quadraticOf(f);
  return (q.c[2] + q.c[3] * p / kP + 2 * q.c[4] * h / kH) / kH;
}

// Starts the base class without a table and makes two separate caches, even for one component, so
// the destructor has two to release.
FakeSplineModel::FakeSplineModel(Korvella_CMediumMixtureInformation* information,
                                 CallbackFunctions* context, int components)
    : SplineInterpolationModel(information, context, NoTable{}) {
  nc = components;
  mixtureCache = ConstructProperties(0, components, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
}

FakeSplineModel::~FakeSplineModel() {
  DestroyProperties(mixtureCache);
  DestroyProperties(pureCache);
  // The base class destructor runs after this body, so the pointers to the destroyed caches are
  // cleared first.
  mixtureCache = pureCache = nullptr;
}

// Fills everything from p and h alone; the composition is ignored. onState runs before anything is
// written. onFilled runs last and only when derivatives are requested, so it can replace values
// already filled in.
void FakeSplineModel::setState_phxi(double p, double h, const double*,
                                    VLEFluidMixtureCache* cache) {
  if (onState) onState(cache, p, h);
  auto* c = static_cast<SplineInterpolationCache*>(cache);
  fillState(c->state, p, h);
  // Composition derivatives that tell the components apart.
  if (c->state.drhodxi_ph)
    for (int k = 0; k < c->nc - 1; ++k) c->state.drhodxi_ph[k] = k + 1e-6 * p;
  fillState(c->state_liq, p, hl(p));
  fillState(c->state_vap, p, hv(p));
  // Copies from the saturated states, so those have to be filled first.
  KorvellaFullState_copyPhaseValues(&c->state_l_bubble, &c->state_liq);
  KorvellaFullState_copyPhaseValues(&c->state_v_dew, &c->state_vap);
  // Strict comparisons: a point exactly on a saturation line counts as single phase, with q = 0 at
  // hl and q = 1 at hv. At or above pc, a point between the two lines is also single phase and
  // gets q = 1.
  c->twoPhase = p < pc && h > hl(p) && h < hv(p);
  c->q = c->twoPhase ? (h - hl(p)) / (hv(p) - hl(p)) : (h <= hl(p) ? 0.0 : 1.0);
  c->Pr = c->state.cp * c->state.eta / c->state.lambda;
  c->sigma = 0.01;
  c->state_ccb.p = pc;
  // Set before the early return below, so the slopes are available even when no derivatives are
  // requested.
  fillSaturationSlopes(c, p, h);
  if (!c->derivativesRequested) return;
  fillRecords(c->dstate_dp, c->dstate_dh, p, h);
  // These are partials by p and h taken at the saturated point, not derivatives along the line;
  // those need the line's slope in addition.
  fillRecords(c->dbubble_dp, c->dbubble_dh, p, hl(p));
  fillRecords(c->ddew_dp, c->ddew_dh, p, hv(p));
  if (onFilled) onFilled(c);
}

void FakeSplineModel::setVLE_phxi(double p, double h, const double* xi,
                                  VLEFluidMixtureCache* cache) {
  setState_phxi(p, h, xi, cache);
}

void FakeSplineModel::setSaturationProperties_pxi(double p, const double* xi,
                                                  VLEFluidMixtureCache* cache) {
  // Sets the state at the bubble point itself, so twoPhase is false and q is 0 afterwards. onState
  // is called here as well.
  setState_phxi(p, hl(p), xi, cache);
}

void FakeSplineModel::setSaturationProperties_Txi(double T, const double*,
                                                  VLEFluidMixtureCache* cache) {
  auto* c = static_cast<SplineInterpolationCache*>(cache);
  // At one temperature the two lines are reached at different pressures, so bubble and dew point
  // are solved separately. Only these two states are filled; state, state_liq and state_vap keep
  // their earlier content, and onState is not called.
  const double pBubble = pressureAt(T, hl, 0.02), pDew = pressureAt(T, hv, -0.01);
  fillState(c->state_l_bubble, pBubble, hl(pBubble));
  fillState(c->state_v_dew, pDew, hv(pDew));
  fillSaturationSlopes(c, pBubble, hl(pBubble));
  if (!c->derivativesRequested) return;
  fillRecords(c->dbubble_dp, c->dbubble_dh, pBubble, hl(pBubble));
  fillRecords(c->ddew_dp, c->ddew_dh, pDew, hv(pDew));
  if (onFilled) onFilled(c);
}

// Linear in h on either side and, between the lines, linear in the specific volume, so the value
// is continuous at both lines. With densities 1000 and 10 and a share of 0.5 the result is
// 1/(0.0005 + 0.05) = 19.8.
double LinearDensityModel::density(double p, double h) {
  if (h <= hl(p)) return rhol(p) - 1e-3 * (h - hl(p));
  if (h >= hv(p)) return rhov(p) - 1e-5 * (h - hv(p));
  const double share = (h - hl(p)) / (hv(p) - hl(p));
  return 1 / ((1 - share) / rhol(p) + share / rhov(p));
}

LinearDensityModel::LinearDensityModel(Korvella_CMediumMixtureInformation* information,
                                       CallbackFunctions* context)
    : SplineInterpolationModel(information, context, NoTable{}) {
  nc = 1;
  // One cache serves both roles, which is why the destructor releases it only once.
  mixtureCache = pureCache = ConstructProperties(0, 1, context, true);
}

LinearDensityModel::~LinearDensityModel() {
  DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
}

void LinearDensityModel::setState_phxi(double p, double h, const double*,
                                       VLEFluidMixtureCache* cache) {
  auto* c = static_cast<SplineInterpolationCache*>(cache);
  // Derivatives by central differences of the closed form: exact for the
  // linear pieces.
  const double ep = 1.0, eh = 1e-2;
  // Within eh of a saturation line the two samples lie on different pieces, so the result there
  // blends the two slopes.
  const auto byH = [&](double pp, double hh) {
    return (density(pp, hh + eh) - density(pp, hh - eh)) / (2 * eh);
  };
  const auto byP = [&](double pp, double hh) {
    return (density(pp + ep, hh) - density(pp - ep, hh)) / (2 * ep);
  };
  // Only these five fields of state are written; the temperature and the others keep what they
  // held.
  c->state.p = p;
  c->state.h = h;
  c->state.d = density(p, h);
  c->state.drhodh_pxi = byH(p, h);
  c->state.drhodp_hxi = byP(p, h);
  c->twoPhase = p < pc && h > hl(p) && h < hv(p);
  const struct {
    KorvellaFullState* st;
    double d, h, cp, beta, kappa;
  } phases[] = {{&c->state_liq, rhol(p), hl(p), 2000, 1e-3, 1e-9},
                {&c->state_vap, rhov(p), hv(p), 1000, 3e-3, 1e-5}};
  for (const auto& ph : phases) {
    ph.st->p = p;
    ph.st->d = ph.d;
    ph.st->h = ph.h;
    // The same temperature for both phases at a given pressure, as saturation requires: 310 K at
    // 1e6 Pa.
    ph.st->T = 300 + 1e-5 * p;
    ph.st->cp = ph.cp;
    ph.st->beta = ph.beta;
    ph.st->kappa = ph.kappa;
  }
  c->state_ccb.p = pc;
  c->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat] = 0.02;
  c->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat] = -0.01;
  if (!c->derivativesRequested) return;
  c->dstate_dh.d = c->state.drhodh_pxi;
  // A difference of differences reaches two steps to each side, so h has to be more than 0.02 away
  // from a saturation line for an undisturbed second derivative.
  c->dstate_dh.drhodh_pxi = (byH(p, h + eh) - byH(p, h - eh)) / (2 * eh);
  c->dstate_dh.drhodp_hxi = (byP(p, h + eh) - byP(p, h - eh)) / (2 * eh);
  c->dstate_dp.d = c->state.drhodp_hxi;
  // The mixed second derivative does not depend on the order of differentiation, so it is copied
  // and not differenced a second time.
  c->dstate_dp.drhodh_pxi = c->dstate_dh.drhodp_hxi;
  c->dstate_dp.drhodp_hxi = (byP(p + ep, h) - byP(p - ep, h)) / (2 * ep);
}

void LinearDensityModel::setVLE_phxi(double p, double h, const double* xi,
                                     VLEFluidMixtureCache* cache) {
  setState_phxi(p, h, xi, cache);
}

void LinearDensityModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  cache->state_ccb.p = pc;
}

RaoultBinary::RaoultBinary(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context)
    : RaoultMixtureModel(information, context) {
  // Builds the table during construction. The mixture cache it works on must already exist, which
  // is the job of the base class constructor that ran before.
  calcSplineData(pMin, pMax, 12, 30, 15, 2, mixtureCache);
}

FakeSorptionModel::FakeSorptionModel(Korvella_CMediumMixtureInformation* information,
                                     CallbackFunctions* context)
    : AdsorptionModel(information, context) {
  // Both roles share one cache for two components, released once in the destructor.
  mixtureCache = pureCache = ConstructProperties(0, 2, context, true);
}

FakeSorptionModel::~FakeSorptionModel() {
  DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
}

// Each limit depends on xi0, so a composition that is lost on the way shows: xi0 = 0.5 gives 1500
// Pa, 1.5e5 Pa, 280.5 K and 400.5 K.
void FakeSorptionModel::pT_minmax_xi(double xi0, double* pMin, double* pMax, double* TMin,
                                     double* TMax, VLEFluidMixtureCache*) {
  *pMin = 1e3 * (1 + xi0);
  *pMax = 1e5 * (1 + xi0);
  *TMin = 280 + xi0;
  *TMax = 400 + xi0;
}

// Both limits move with pressure: 1e5 Pa gives 271 K and 391 K.
void FakeSorptionModel::TminTmax_pxi(double p, VLEFluidMixtureCache*, double* TMin,
                                     double* TMax) {
  *TMin = 270 + p * 1e-5;
  *TMax = 390 + p * 1e-5;
}

namespace {

// The phase of the analytic fluid at (p, T) on the side named.
AnalyticPhase phaseAt(bool liquid, double p, double T) {
  return liquid ? AnalyticVLEFluid::liquid(p, T) : AnalyticVLEFluid::gas(p, T);
}

// Temperature at p where the phase has the value target of field.
double temperatureFor(double p, double target, double AnalyticPhase::*field) {
  // Above the critical pressure there is no saturation temperature, so the one at the critical
  // pressure separates the two sides.
  const double Ts = AnalyticVLEFluid::saturationTemperature(std::fmin(p, AnalyticVLEFluid::criticalPressure()));
  // A target between the saturated liquid and gas values is solved on the gas side, giving a
  // temperature below saturation and not a two-phase state.
  const bool liquid = target <= phaseAt(true, p, Ts).*field;
  double T = Ts + (liquid ? -5 : 5);
  for (int i = 0; i < 100; ++i) {
    const AnalyticPhase ph = phaseAt(liquid, p, T);
    // At constant pressure dh/dT is cp and ds/dT is cp/T. Any field other than h is treated as
    // entropy.
    const double slope = field == &AnalyticPhase::h ? ph.cp : ph.cp / T;
    const double step = (ph.*field - target) / slope;
    T -= step;
    // Relative tolerance, about 3e-10 K at 300 K. Without convergence the loop ends after 100
    // steps and the last temperature is used.
    if (std::fabs(step) < 1e-12 * T) break;
  }
  return T;
}

}  // namespace

void AnalyticFullFluid::compute1PProperties_phxi(double p, double h, const double* xi,
                                                 VLEFluidMixtureCache* cache) {
  compute1PProperties_pTxi(p, temperatureFor(p, h, &AnalyticPhase::h), xi, cache);
}

void AnalyticFullFluid::compute1PProperties_psxi(double p, double s, const double* xi,
                                                 VLEFluidMixtureCache* cache) {
  compute1PProperties_pTxi(p, temperatureFor(p, s, &AnalyticPhase::s), xi, cache);
}

void AnalyticFullFluid::compute1PProperties_dTxi(double d, double T, const double* xi,
                                                 VLEFluidMixtureCache* cache) {
  // Above the critical temperature the saturation pressure is taken at Tc, so the choice of side
  // below still has a reference.
  const double ps = saturationPressure(std::fmin(T, Tc));
  const bool liquid = d >= AnalyticVLEFluid::liquid(ps, T).d;
  // The liquid starts from the saturation pressure, the gas from the ideal gas law.
  double p = liquid ? ps : d * R * T;
  for (int i = 0; i < 100; ++i) {
    const AnalyticPhase ph = phaseAt(liquid, p, T);
    // At constant temperature the density changes with pressure by d*kappa, which is the slope of
    // this Newton step.
    const double step = (ph.d - d) / (ph.d * ph.kappa);
    p -= step;
    if (std::fabs(step) < 1e-12 * p) break;
  }
  compute1PProperties_pTxi(p, T, xi, cache);
}

namespace {

// Copy of the real first class, written by InterfaceTestClasses. Until then its function pointers
// are null, which applicable checks before using them.
Korvella::VLEModelClass g_sharedSlot;

const char* libraryOf(Korvella_CMediumMixtureInformation* info) {
  // Names the library only for a medium string with a single entry; mixtures written out with
  // several entries give "" and go to the real class. The returned text belongs to info.
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 1) return "";
  Korvella_CMediumInformation* only = info->get(info, 0);
  return only && only->library ? only->library : "";
}

// Component count of the model behind each test library, 0 for any other. Whole names are
// compared, so FAKESPLINE does not match FAKESPLINE2. A single medium entry can thus stand for a
// model of two or three components.
int componentsOf(const char* library) {
  if (!std::strcmp(library, "ANALYTICFULL") || !std::strcmp(library, "FAKESPLINE")) return 1;
  if (!std::strcmp(library, "FAKESPLINE2") || !std::strcmp(library, "FAKESORPTION")) return 2;
  if (!std::strcmp(library, "FAKESPLINE3")) return 3;
  if (!std::strcmp(library, "LINEARDENSITY")) return 1;
  if (!std::strcmp(library, "RAOULT")) return 2;
  return 0;
}

bool applicable(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  const int n = componentsOf(libraryOf(info));
  if (n == 0)
    return g_sharedSlot.mightBeApplicable && g_sharedSlot.construct &&
           g_sharedSlot.mightBeApplicable(info, context);
  // Hands the model's component count back through info, since the medium string has one entry
  // whatever the model's size.
  info->ncAutodetect = static_cast<size_t>(n);
  return true;
}

// Has to list the same libraries as componentsOf: a name known only there is accepted by
// applicable and then passed on to the real class. The caller receives a newly allocated model.
Korvella::VLEFluidModel* construct(Korvella_CMediumMixtureInformation* info,
                                   CallbackFunctions* context) {
  const char* library = libraryOf(info);
  if (!std::strcmp(library, "ANALYTICFULL")) return new AnalyticFullFluid(context);
  if (!std::strcmp(library, "FAKESPLINE")) return new FakeSplineModel(info, context, 1);
  if (!std::strcmp(library, "FAKESPLINE2")) return new FakeSplineModel(info, context, 2);
  if (!std::strcmp(library, "FAKESPLINE3")) return new FakeSplineModel(info, context, 3);
  if (!std::strcmp(library, "FAKESORPTION")) return new FakeSorptionModel(info, context);
  if (!std::strcmp(library, "LINEARDENSITY")) return new LinearDensityModel(info, context);
  if (!std::strcmp(library, "RAOULT")) return new RaoultBinary(info, context);
  return g_sharedSlot.construct(info, context);
}

}  // namespace

InterfaceTestClasses::InterfaceTestClasses() {
  const Korvella::VLEModelClass* real = Korvella::vleModelClasses();
  classes_.assign(real, real + Korvella::kVLEModelClassCount);
  // Saved from the untouched table, before entry 0 of the copy is overwritten. Reading it from the
  // changed copy would make construct call itself.
  g_sharedSlot = real[0];
  classes_[0].scope = Korvella::VLE_CLASS_ALWAYS;
  classes_[0].takesComposition = false;
  classes_[0].mightBeApplicable = applicable;
  classes_[0].construct = construct;
  // The registry receives a pointer into classes_, so the vector must not be resized and this
  // object must outlive every model lookup made through it.
  Korvella::ModelMap::setModelClassesForTesting(classes_.data());
}

InterfaceTestClasses::~InterfaceTestClasses() {
  // Runs before the members are destroyed, so the registry gives up its pointer into classes_
  // while the vector still exists.
  Korvella::ModelMap::setModelClassesForTesting(nullptr);
}

}  // namespace korvella::test
