#include "vlefluid/interpolation/rt_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/rt_curve_array_core.h"
#include "vlefluid/interpolation/rt_vlefluid_cache.h"

namespace Korvella {

namespace {

constexpr const char* kPrefix = "ZarnFLUID_";
constexpr const char* kModelName = "Korvella Curve Array Model v2.0.2";
constexpr const char* kModelLiterature =
    "Curve-array method: for each isobar of a fixed list every property is a fitted curve of the "
    "specific enthalpy, side by side of the two-phase region and in two zones per side; states "
    "between isobars are combined linearly in pressure, saturation data by four-point "
    "interpolation in pressure or temperature. Korvella documentation, curve-array refrigerants.";
constexpr const char* kEosLiterature =
    "Korvella documentation, curve-array refrigerants, section on the fitted curves: "
    "y = c0 + c1 x + c2 x^2 + c3 x^3 + c4 atan(c5 x), x = h - h0, for T, v, s and 1/kappa; "
    "polynomials of the enthalpy difference for 1/nu (degree 5) and 1/lambda (degree 9).";

Korvella_CMediumInformation* onlyComponent(Korvella_CMediumMixtureInformation* information) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) != 1)
    return nullptr;
  return information->get(information, 0);
}

RTRefrigerant* coreOf(VLEFluidMixtureCache* cache) {
  return static_cast<RTRefrigerant*>(RTVLEFluidCache_of(cache)->core);
}

void releaseCore(void* core) { destroyRTRefrigerant(static_cast<RTRefrigerant*>(core)); }

// Outer steps and misses of v and T in which the Newton search from the
// previous state must meet its target: a converging search mostly takes
// about ten steps (a creeping one thousands) and ends within 1e-12.
constexpr int kNewtonSteps = 5000;
constexpr double kNewtonMiss = 1e-11;

void copyText(char* field, size_t capacity, const char* text) {
  std::snprintf(field, capacity, "%s", text ? text : "");
}

}  // namespace

bool RTModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context) {
  Korvella_CMediumInformation* only = onlyComponent(information);
  if (!only || !only->library || !only->medium || std::strcmp(only->library, "VIVADIDAZA") != 0)
    return false;
  const std::string name = std::string(kPrefix) + only->medium;
  RTRefrigerant* probe = createRTRefrigerant(name.c_str(), 1, context);
  if (!probe) {
    KORVELLA_FATAL(context, "RTModel", -2, "The medium %s is unknown", only->medium);
    return false;
  }
  destroyRTRefrigerant(probe);
  information->ncAutodetect = 1;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

RTModel::RTModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  transportPropertiesAvailable = 1;
  Korvella_CMediumInformation* only = onlyComponent(mediumInformation);
  coreName = std::string(kPrefix) + (only && only->medium ? only->medium : "");
  mediumLabel = only && only->medium ? only->medium : "";
  if (!constructionSucceeded()) return;
  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = mixtureCache;
  pTriple = static_cast<double*>(std::malloc(sizeof(double)));
  TTriple = static_cast<double*>(std::malloc(sizeof(double)));
  if (!mixtureCache || !pTriple || !TTriple) {
    KORVELLA_ERROR(context, "RTModel::RTModel", -2, "The model of %s could not be built.\n",
                   coreName.c_str());
    markConstructionFailed();
    return;
  }
  prepareProperties(mixtureCache);
  // The model's own values are written here, once: every object's cache is
  // prepared again while other objects of the medium compute on other threads.
  M_i[0] = RTCurveArrayCoreModel_molarMass(coreOf(mixtureCache));
  RTCurveArrayCoreModel_triplePoint_(pTriple, TTriple, coreOf(mixtureCache));
  // A pure fluid's curves give one temperature on both lines, exactly; a
  // blend's differ by its glide (R410A's by 0.1 K). Read on a record of its
  // own, so that no cache's saturation memory moves.
  if (RTRefrigerant* probe = createRTRefrigerant(coreName.c_str(), 1, context)) {
    computeSat_p(probe, std::sqrt(*pTriple * mixtureCache->state_ccb.p));
    blend = std::fabs(probe->TDew - probe->TBubble) > 1e-6 * probe->TDew;
    destroyRTRefrigerant(probe);
  }
}

RTModel::~RTModel() {
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
  if (mixtureCache) DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
}

VLEFluidMixtureCache* RTModel::ConstructProperties(int instanceId, int ncCache,
                                                   CallbackFunctions* context, bool copy) {
  const size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  RTVLEFluidCache* c = RTVLEFluidCache_construct_CPP(this, ncCache, arrays, instanceId);
  if (!c) return nullptr;
  c->core = createRTRefrigerant(coreName.c_str(), 1, context);
  c->coreRelease = releaseCore;
  if (!c->core) {
    c->base.destroy(&c->base);
    return nullptr;
  }
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  return &c->base;
}

void RTModel::DestroyProperties(VLEFluidMixtureCache* cache) {
  if (cache && cache->destroy) cache->destroy(cache);
}

void RTModel::prepareProperties(VLEFluidMixtureCache* cache) {
  RTRefrigerant* r = coreOf(cache);
  KorvellaFullState& c = cache->state_ccb;
  RTCurveArrayCoreModel_criticalDataRecord_(&c.d, &c.h, &c.p, &c.s, &c.T, r);
  // cp, beta, kappa and lambda diverge at the critical point; the tables hold
  // only their values beside it. The viscosity is finite there.
  c.cp = c.cv = c.beta = c.kappa = c.w = c.gamma = c.lambda = KORVELLA_INVALID;
  c.drhodp_hxi = c.drhodh_pxi = KORVELLA_INVALID;
  {
    double cp_l, cp_v, cv_l, cv_v, beta_l, beta_v, kappa_l, kappa_v, lambda_l, lambda_v, nu_l, nu_v;
    RTCurveArrayCoreModel_additionalSaturationProperties_T(
        &cp_l, &cp_v, &cv_l, &cv_v, &beta_l, &beta_v, c.T, &kappa_l, &kappa_v, &lambda_l,
        &lambda_v, &nu_l, &nu_v, r);
    c.eta = c.d * nu_l;
  }
  c.M = RTCurveArrayCoreModel_molarMass(r);
  r->context = cache->callbackFunctions;
  cache->state_cct.p = c.p;
  cache->state_cct.T = c.T;
  cache->sigmac = KORVELLA_INVALID;
  cache->state.M = RTCurveArrayCoreModel_molarMass(r);
}

bool RTModel::refuse(const char* operation, const char* what, double value,
                     VLEFluidMixtureCache* cache) {
  if (value > 0) return false;
  KORVELLA_ERROR(cache->callbackFunctions, operation, cache->mediumPointerID,
                 "The %s %g is not positive.\n", what, value);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

// Between the isobars the curves are combined linearly in p, and beyond the
// first and the last they extrapolate so, which no state follows: at a tenth
// of the lowest isobar CO2's density came out 7 % low and its entropy 280
// J/(kg K) low (it stays all but flat where it grows with -R ln p), as an
// answer.
bool RTModel::beyondIsobars(const char* operation, double p, VLEFluidMixtureCache* cache) {
  const RTRefrigerant* r = coreOf(cache);
  const double low = r->pressure[0], high = r->pressure[r->general->numberOfIsobars - 1];
  if (p >= low && p <= high) return false;
  KORVELLA_ERROR(cache->callbackFunctions, operation, cache->mediumPointerID,
                 "The pressure %g Pa lies outside the curve arrays' isobars, %g Pa to %g Pa.\n", p, low,
                 high);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

// The (p, T), (p, s) and (d, T) searches answer enthalpies within a tenth of
// the fitted range beyond its ends; further out the curves only extrapolate
// (R134a at 1 kPa and -1e6 J/kg came out at 7632 K with a negative cp).
bool RTModel::beyondEnthalpies(const char* operation, double h, VLEFluidMixtureCache* cache) {
  double low, high;
  RTCurveArrayCoreModel_enthalpyRange(coreOf(cache), &low, &high);
  if (h >= low && h <= high) return false;
  KORVELLA_ERROR(cache->callbackFunctions, operation, cache->mediumPointerID,
                 "The specific enthalpy %g J/kg lies outside the curve arrays' enthalpies, %g J/kg "
                 "to %g J/kg.\n",
                 h, low, high);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

// ---- saturation -----------------------------------------------------------------

namespace {
void saturationInto(VLEFluidMixtureCache* cache, RTRefrigerant* r) {
  KorvellaFullState& l = cache->state_l_bubble;
  KorvellaFullState& v = cache->state_v_dew;
  l.p = r->pBubble;
  v.p = r->pDew;
  l.T = r->TBubble;
  v.T = r->TDew;
  l.d = r->dBubble;
  v.d = r->dDew;
  l.h = r->hBubble;
  v.h = r->hDew;
  l.s = r->sBubble;
  v.s = r->sDew;
  l.cp = r->cp_l;
  v.cp = r->cp_v;
  l.cv = r->cv_l;
  v.cv = r->cv_v;
  l.beta = r->beta_l;
  v.beta = r->beta_v;
  l.kappa = r->kappa_l;
  v.kappa = r->kappa_v;
  cache->state_liq.lambda = r->lambda_l;
  cache->state_vap.lambda = r->lambda_v;
  cache->state_liq.eta = r->dBubble * r->nu_l;
  cache->state_vap.eta = r->dDew * r->nu_v;
}
}  // namespace

// Below the triple point the curves only extrapolate (R134a's bubble pressure
// at 50 K came out at -88 kPa): a host asking for the saturation line there is
// told there is none, as the equation the curves were made from tells it.
// The lines read in p and those read in T agree to their accuracy only
// (R134a at 116 kPa: 27 Pa apart), so the saturated states of a pressure are
// not those of the temperature they gave: held for it, a request at that
// temperature answered the earlier pressure, one on a fresh object the line's.
// Held states are kept only when the core last read its lines at that input.
void RTModel::setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) {
  if (coreOf(cache)->satP != p && cache->validityLevel > 1) cache->validityLevel = 1;
  requestSaturationAboveTriplePoint(true, p, xi, cache, &RTVLEFluidCache_of(cache)->saturationRequested);
}

void RTModel::setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (coreOf(cache)->satT != T && cache->validityLevel > 1) cache->validityLevel = 1;
  requestSaturationAboveTriplePoint(false, T, xi, cache, &RTVLEFluidCache_of(cache)->saturationRequested);
}

bool RTModel::belowTriplePoint(bool atPressure, double value, VLEFluidMixtureCache* cache) {
  return refuseSaturationBelowTriplePoint(atPressure, value, RTVLEFluidCache_of(cache)->saturationRequested,
                                          "RTModel", mediumLabel.c_str(), cache);
}

void RTModel::computeSaturationProperties_pxi(double p, const double*,
                                              VLEFluidMixtureCache* cache) {
  if (refuse("RTModel::computeSaturationProperties_pxi", "pressure", p, cache)) return;
  if (belowTriplePoint(true, p, cache)) return;
  if (beyondIsobars("RTModel::computeSaturationProperties_pxi", p, cache)) return;
  RTRefrigerant* r = coreOf(cache);
  computeSat_p(r, p);
  computeSatAdditional_p(r, p);
  saturationInto(cache, r);
}

void RTModel::computeSaturationProperties_Txi(double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  if (refuse("RTModel::computeSaturationProperties_Txi", "temperature", T, cache)) return;
  if (belowTriplePoint(false, T, cache)) return;
  RTRefrigerant* r = coreOf(cache);
  computeSat_T(r, T);
  computeSatAdditional_T(r, T);
  saturationInto(cache, r);
}

// ---- one-phase states --------------------------------------------------------------

void RTModel::compute1PProperties_phxi(double p, double h, const double*,
                                       VLEFluidMixtureCache* cache) {
  if (refuse("RTModel::compute1PProperties_phxi", "pressure", p, cache) ||
      beyondIsobars("RTModel::compute1PProperties_phxi", p, cache) ||
      beyondEnthalpies("RTModel::compute1PProperties_phxi", h, cache))
    return;
  cache->state.p = p;
  cache->state.h = h;
  onePhase(Pair::ph, cache);
}

void RTModel::compute1PProperties_psxi(double p, double s, const double*,
                                       VLEFluidMixtureCache* cache) {
  const char* fn = "RTModel::compute1PProperties_psxi";
  if (refuse(fn, "pressure", p, cache) || beyondIsobars(fn, p, cache)) return;
  RTRefrigerant* r = coreOf(cache);
  cache->state.p = p;
  cache->state.s = s;
  double h;
  // At the critical point the two-phase formula would divide zero by zero.
  if (p == r->pc && s == r->sc)
    h = r->hc;
  else
    RTCurveArrayCoreModel_specificEnthalpy_ps(&h, r, p, s);
  double reached;
  RTCurveArrayCoreModel_specificEntropy(&reached, r, p, h);
  if (!(std::fabs(reached - s) <= 1e-4)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No state with p = %g Pa and s = %g J/(kg K) found (last h = %g J/kg gives "
                   "s = %g J/(kg K)).\n",
                   p, s, h, reached);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  cache->state.h = h;
  onePhase(Pair::ps, cache);
}

void RTModel::compute1PProperties_pTxi(double p, double T, const double*,
                                       VLEFluidMixtureCache* cache) {
  const char* fn = "RTModel::compute1PProperties_pTxi";
  if (refuse(fn, "pressure", p, cache) || refuse(fn, "temperature", T, cache) ||
      beyondIsobars(fn, p, cache))
    return;
  RTRefrigerant* r = coreOf(cache);
  cache->state.p = p;
  cache->state.T = T;
  double h;
  RTCurveArrayCoreModel_specificEnthalpy_pT(&h, r, p, T);
  const double reached = RTCurveArrayCoreModel_Temperature(r, p, h);
  if (!(std::fabs(reached - T) <= 1e-4)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No state with p = %g Pa and T = %g K found (last h = %g J/kg gives T = %g K).\n",
                   p, T, h, reached);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  cache->state.h = h;
  onePhase(Pair::pT, cache);
}

void RTModel::compute1PProperties_dTxi(double d, double T, const double* xi,
                                       VLEFluidMixtureCache* cache) {
  const char* fn = "RTModel::compute1PProperties_dTxi";
  if (refuse(fn, "density", d, cache) || refuse(fn, "temperature", T, cache)) return;
  RTRefrigerant* r = coreOf(cache);
  KorvellaFullState& st = cache->state;
  st.d = d;
  st.T = T;
  RTVLEFluidCache_of(cache)->v = 1.0 / d;
  // The Newton search from the object's previous state is the quick road (a
  // host's next state lies mostly close by). Its Jacobian comes from the
  // fitted compressibility, which need not match how the table's volumes
  // change between isobars: a dense liquid's search may creep, stall off
  // the target or run off into extrapolated enthalpies. Only a point on the
  // target within the tables is taken; otherwise the isotherm is searched
  // with a bracket, where the volume falls as p rises.
  double p = st.p, h = st.h, v = 0.0, beta, Treached = 0.0, cp;
  // A point beyond the tables is an extrapolation of the curves, not one of
  // their states (water at 300 K and 1100 kg/m3 came out at 242 MPa).
  const auto onTarget = [&](double tolerance) {
    RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(&v, &beta, &Treached,
                                                                              &cp, r, p, h);
    return std::fabs(v * d - 1.0) <= tolerance && std::fabs(Treached - T) <= tolerance * T &&
           RTCurveArrayCoreModel_withinTables(r, p, h);
  };
  const int steps =
      RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_steps(&h, &p, r, 1.0 / d, T, kNewtonSteps);
  bool met = steps < kNewtonSteps && onTarget(kNewtonMiss);
  if (!met) {
    // Where the Newton search ended, if it stayed finite, else where it began.
    const double pNear = std::isfinite(p) ? p : st.p;
    const bool enclosed =
        RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_isotherm(&h, &p, r, 1.0 / d, T, pNear);
    met = onTarget(1e-6) && enclosed;
  }
  if (!met && besideLine(RTGlideQuantity::volume, d, T, xi, cache)) return;
  if (!met) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No state with d = %g kg/m3 and T = %g K found (last p = %g Pa, h = %g J/kg "
                   "gives d = %g kg/m3, T = %g K).\n",
                   d, T, p, h, 1.0 / v, Treached);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  st.p = p;
  st.h = h;
  onePhase(Pair::dT, cache);
}

// ---- a blend's states of T ----------------------------------------------------------

namespace {

// The quantity of an input: (d, T) fixes the volume, (T, h) and (T, s) their own.
double targetOf(RTGlideQuantity which, double y) {
  return which == RTGlideQuantity::volume ? 1.0 / y : y;
}

double saturatedValue(RTGlideQuantity which, const KorvellaFullState& s) {
  switch (which) {
    case RTGlideQuantity::volume:
      return 1.0 / s.d;
    case RTGlideQuantity::enthalpy:
      return s.h;
    case RTGlideQuantity::entropy:
      return s.s;
    case RTGlideQuantity::quality:
      break;
  }
  return NAN;
}

bool blendSaturationAt(double T, const VLEFluidMixtureCache* cache) {
  const KorvellaFullState& b = cache->state_l_bubble;
  const KorvellaFullState& d = cache->state_v_dew;
  return b.T == T && d.T == T && d.p > 0.0 && d.p < b.p;
}

}  // namespace

// A blend's bubble and dew states at T lie at two pressures, and a lever rule
// between them is no state of the blend (R407C at 267.1 K and 38.9 kg/m3 came
// out at 426 kPa, where the tables' state of that p and h is 43.9 kg/m3 and
// 267.2 K; at 300 K and h = 350 kJ/kg alike). Its two-phase states are those
// of (p, h): the saturated states at p mixed in the quality, so p is sought at
// which the state of T has the input's d, h or s, and the state is mixed from
// the saturated states at that p. A pure fluid's lines share their pressure
// and keep the lever rule at T.
void RTModel::twoPhaseOfT(RTGlideQuantity which, double y, double T, const double* xi,
                          VLEFluidMixtureCache* cache) {
  if (cache->state_l_bubble.p == cache->state_v_dew.p) {
    if (which == RTGlideQuantity::volume) return VLEFluidModel::compute2PProperties_dTxi(y, T, xi, cache);
    if (which == RTGlideQuantity::enthalpy) return VLEFluidModel::compute2PProperties_Thxi(T, y, xi, cache);
    return VLEFluidModel::compute2PProperties_Tsxi(T, y, xi, cache);
  }
  RTGlideEnd dewEnd, bubbleEnd;
  double p, h;
  if (!RTCurveArrayCoreModel_glideEnds(&dewEnd, &bubbleEnd, coreOf(cache), which, T,
                                       cache->state_v_dew.p, cache->state_l_bubble.p) ||
      !RTCurveArrayCoreModel_glideState(&p, &h, coreOf(cache), which, targetOf(which, y), T,
                                        dewEnd, bubbleEnd)) {
    // Next to a saturation line the lines at T and those at p, interpolated
    // each in its own variable, disagree by a little: there the state may be
    // one of the tables' one-phase states, or lie in the gap between them
    // and the glide's end.
    cache->twoPhase = 0;
    onePhaseOfT(which, y, T, xi, cache);
    return;
  }
  mixInGlide(which, y, T, p, h, xi, cache);
}

// The phases are the saturated states at p, as for a (p, h) state; the
// saturation states at T stay the cache's saturation states of this input.
bool RTModel::phasesAt(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  const KorvellaFullState bubble = cache->state_l_bubble;
  const KorvellaFullState dew = cache->state_v_dew;
  computeSaturationProperties_pxi(p, xi, cache);
  if (!VLEFluidMixtureCache_stepFailed(cache)) computeVLEProperties_dTxi(p, T, xi, cache);
  cache->state_l_bubble = bubble;
  cache->state_v_dew = dew;
  return !VLEFluidMixtureCache_stepFailed(cache);
}

// The two-phase state of T at p and h, mixed from the phases at p; at a
// glide's end it is mixed as the (p, h) state it is.
void RTModel::mixInGlide(RTGlideQuantity which, double y, double T, double p, double h,
                         const double* xi, VLEFluidMixtureCache* cache, bool atEnd) {
  const char* fn = "RTModel::mixInGlide";
  if (!phasesAt(p, T, xi, cache)) return;
  cache->twoPhase = 1;
  if (atEnd)
    VLEFluidModel::compute2PProperties_phxi(p, h, xi, cache);
  else if (which == RTGlideQuantity::volume)
    VLEFluidModel::compute2PProperties_dTxi(y, T, xi, cache);
  else if (which == RTGlideQuantity::enthalpy)
    VLEFluidModel::compute2PProperties_Thxi(T, y, xi, cache);
  else
    VLEFluidModel::compute2PProperties_Tsxi(T, y, xi, cache);
  const KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double Tmix = l.T + cache->q * (v.T - l.T);
  if (!(std::fabs(st.p / p - 1.0) <= 1e-12 && std::fabs(Tmix - T) <= 1e-8 * T &&
        std::fabs(st.h - h) <= 1e-8 * std::fabs(v.h - l.h))) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No two-phase state of T = %g K found (p = %g Pa, h = %g J/kg gives "
                   "T = %g K).\n",
                   T, st.p, st.h, Tmix);
    VLEFluidMixtureCache_markFailed(cache);
  }
}

// Beside a glide's end the one-phase states of T may stop short of it: the
// isotherm then has no state whose d, h or s lies between the end's and that
// of the nearest one-phase state (up to 2e-4 of the two-phase range of v,
// beside the bubble line, and 5e-4 of that of h or s). An input there is answered
// by the nearer of the two, the closest state the tables have on that
// isotherm, as the tables clamp at their range ends. Where the one-phase
// states reach behind the end instead (the vapour's mostly), the one-phase
// state of the input lies at a pressure where the lines put the two-phase
// state of T, which the isotherm search takes: it is sought on the one-phase
// side. And an input beyond the line at T may still lie within the glide.
// Only values within a hundredth of the two-phase range of a line are looked
// at; false leaves the input to the one-phase search.
bool RTModel::besideLine(RTGlideQuantity which, double y, double T, const double* xi,
                         VLEFluidMixtureCache* cache) {
  if (!blendSaturationAt(T, cache)) return false;
  const double target = targetOf(which, y);
  const double yDew = saturatedValue(which, cache->state_v_dew);
  const double yBubble = saturatedValue(which, cache->state_l_bubble);
  const bool dewSide = std::fabs(target - yDew) <= std::fabs(target - yBubble);
  if (!(std::fabs(target - (dewSide ? yDew : yBubble)) <= 1e-2 * std::fabs(yDew - yBubble)))
    return false;
  RTRefrigerant* r = coreOf(cache);
  RTGlideEnd dewEnd, bubbleEnd, one;
  if (!RTCurveArrayCoreModel_glideEnds(&dewEnd, &bubbleEnd, r, which, T, cache->state_v_dew.p,
                                       cache->state_l_bubble.p))
    return false;
  const RTGlideEnd& glide = dewSide ? dewEnd : bubbleEnd;
  // v, h and s grow from the liquid to the vapour.
  const auto outward = [dewSide](double a, double b) { return dewSide ? a > b : a < b; };
  if (!outward(target, glide.y)) {
    // Within the glide, though beyond the line at T.
    double p, h;
    if (!RTCurveArrayCoreModel_glideState(&p, &h, r, which, target, T, dewEnd, bubbleEnd))
      return false;
    mixInGlide(which, y, T, p, h, xi, cache);
    return true;
  }
  if (!RTCurveArrayCoreModel_onePhaseEnd(&one, r, which, T, dewSide, glide)) return false;
  if (outward(one.y, target)) {
    // The end's state a step of h inside the glide: on the line itself the
    // (p, h) functions may take the one-phase curve, which has another T.
    if (std::fabs(target - glide.y) <= std::fabs(target - one.y))
      return mixInGlide(which, y, T, glide.p,
                        std::nextafter(glide.h, dewSide ? -HUGE_VAL : HUGE_VAL), xi, cache, true),
             true;
    cache->state.p = one.p;
    cache->state.h = one.h;
  } else if (!RTCurveArrayCoreModel_onePhaseBeside(&cache->state.p, &cache->state.h, r, which,
                                                   target, T, dewSide, one)) {
    return false;
  }
  cache->twoPhase = 0;
  onePhase(Pair::ph, cache);
  return true;
}

void RTModel::onePhaseOfT(RTGlideQuantity which, double y, double T, const double* xi,
                          VLEFluidMixtureCache* cache) {
  if (which == RTGlideQuantity::volume) return compute1PProperties_dTxi(y, T, xi, cache);
  if (besideLine(which, y, T, xi, cache)) return;
  if (which == RTGlideQuantity::enthalpy)
    VLEFluidModel::compute1PProperties_Thxi(T, y, xi, cache);
  else
    VLEFluidModel::compute1PProperties_Tsxi(T, y, xi, cache);
}

// The steps of the pairs with T, by the quantity their other input fixes.
#define KORVELLA_RT_STEP_OF_T(step, pair, in1, in2, route, which, y)                            \
  void RTModel::step##_##pair(double in1, double in2, const double* xi,                       \
                              VLEFluidMixtureCache* cache) {                                  \
    route(RTGlideQuantity::which, y, T, xi, cache);                                           \
  }
KORVELLA_RT_STEP_OF_T(compute2PProperties, dTxi, d, T, twoPhaseOfT, volume, d)
KORVELLA_RT_STEP_OF_T(compute2PProperties, Thxi, T, h, twoPhaseOfT, enthalpy, h)
KORVELLA_RT_STEP_OF_T(compute2PProperties, Tsxi, T, s, twoPhaseOfT, entropy, s)
KORVELLA_RT_STEP_OF_T(compute1PProperties, Thxi, T, h, onePhaseOfT, enthalpy, h)
KORVELLA_RT_STEP_OF_T(compute1PProperties, Tsxi, T, s, onePhaseOfT, entropy, s)
#undef KORVELLA_RT_STEP_OF_T

// A blend's state of T and quality q is its (p, h) state of that quality at
// the pressure in the glide where T gives q; the (T, s) step that follows
// finds it again from its entropy. The lever rule's density at T would be no
// state of the blend, and the quality written over it not its own.
void RTModel::computeVLEProperties_Tqxi(double T, double q, const double* xi,
                                        VLEFluidMixtureCache* cache) {
  if (!blendSaturationAt(T, cache) || !(q > 0.0 && q < 1.0))
    return VLEFluidModel::computeVLEProperties_Tqxi(T, q, xi, cache);
  RTGlideEnd dewEnd, bubbleEnd;
  double p, h;
  if (!RTCurveArrayCoreModel_glideEnds(&dewEnd, &bubbleEnd, coreOf(cache),
                                       RTGlideQuantity::quality, T, cache->state_v_dew.p,
                                       cache->state_l_bubble.p) ||
      !RTCurveArrayCoreModel_glideState(&p, &h, coreOf(cache), RTGlideQuantity::quality, q, T,
                                        dewEnd, bubbleEnd)) {
    KORVELLA_ERROR(cache->callbackFunctions, "RTModel::computeVLEProperties_Tqxi",
                   cache->mediumPointerID,
                   "No two-phase state with T = %g K and quality %g found.\n", T, q);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (phasesAt(p, T, xi, cache)) cache->q = q;
}

void RTModel::onePhase(Pair pair, VLEFluidMixtureCache* cache) {
  RTRefrigerant* r = coreOf(cache);
  RTVLEFluidCache* rc = RTVLEFluidCache_of(cache);
  KorvellaFullState& st = cache->state;
  const double p = st.p, h = st.h;
  double q;
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&st.T, &st.cp, r, p, h);
  if (q > 0 && q < 1) {
    cache->twoPhase = 1;
  } else {
    cache->twoPhase = 0;
    switch (pair) {
      case Pair::dT:
        q = qualitySinglePhase_dTxi(cache);
        break;
      case Pair::ph:
        q = qualitySinglePhase_phxi(cache);
        break;
      case Pair::ps:
        q = qualitySinglePhase_psxi(cache);
        break;
      case Pair::pT:
        q = qualitySinglePhase_pTxi(cache);
        break;
    }
  }
  RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&rc->v, &rc->dvdh, &rc->dvdp, r, p, h);
  if (pair != Pair::ps) RTCurveArrayCoreModel_specificEntropy(&st.s, r, p, h);
  // The saturated values mixed by quality hold only between the lines: beyond
  // them the quality extrapolates them (R134a's liquid at 4 MPa and 217 K got
  // a beta whose speed of sound had a negative square).
  if (pair == Pair::dT && cache->twoPhase)
    RTCurveArrayCoreModel_beta_interpolation(&st.beta, r, p, h);
  else
    st.beta = st.cp * rc->dvdh / rc->v;
  RTCurveArrayCoreModel_compressibility(&st.kappa, r, p, h);
  double d2;
  if (pair == Pair::dT) {
    d2 = st.d * st.d;
    st.drhodh_pxi = -d2 * st.beta * rc->v / st.cp;
  } else {
    st.d = 1.0 / rc->v;
    if (!(st.d > 1e-12)) st.d = 1e-12;
    d2 = st.d * st.d;
    st.drhodh_pxi = -d2 * rc->dvdh;
  }
  // A liquid's volume changes between two isobars by less than the fits miss
  // it: the chord in p at constant h gave R134a at 5 MPa and 172 K a speed of
  // sound 16 % high, and at 4 MPa and 217 K a negative 1/w^2. A one-phase
  // state takes it from the fitted compressibility instead, as the library's
  // one-phase derivatives do; a two-phase state from the lines' derivatives.
  if (cache->twoPhase)
    st.drhodp_hxi = -d2 * rc->dvdp;
  else
    st.drhodp_hxi = st.d * st.kappa - st.beta * (st.T * st.beta - 1.0) / st.cp;
  st.cv = st.cp - st.beta * st.beta * st.T / (st.kappa * st.d);
  st.gamma = st.kappa * d2 / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  const double radicand = 1.0 / (st.drhodh_pxi / st.d + st.drhodp_hxi);
  if (radicand > 0) {
    st.w = std::sqrt(radicand);
  } else {
    st.w = KORVELLA_INVALID;
    // Said once per object, as every value a model lacks at some states: a
    // host's loop over such states is not flooded.
    if (!(cache->lacksReported & KORVELLA_LACK_SPEED_OF_SOUND)) {
      cache->lacksReported |= KORVELLA_LACK_SPEED_OF_SOUND;
      KORVELLA_ERROR(cache->callbackFunctions, "RTModel::speedOfSound", cache->mediumPointerID,
                     "No speed of sound at p = %g Pa, h = %g J/kg: 1/w^2 = %g is not positive. The "
                     "speed of sound of such states is -1, the rest of the state stands.\n",
                     p, h, 1.0 / radicand);
    }
  }
  cache->q = q > 0 ? (q < 1 ? q : 1.0) : 0.0;
}

void RTModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (cache->twoPhase && cache->interpolateTransportProperties) {
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
    st.lambda = (1 - cache->q) * cache->state_liq.lambda + cache->q * cache->state_vap.lambda;
  } else {
    RTRefrigerant* r = coreOf(cache);
    RTCurveArrayCoreModel_thermalConductivity(&st.lambda, r, st.p, st.h);
    RTCurveArrayCoreModel_kinematicViscosity(&cache->nu, r, st.p, st.h);
    st.eta = cache->nu * st.d;
  }
  cache->sigma = KORVELLA_INVALID;
  cache->Pr = st.eta * st.cp / std::fmax(1e-12, st.lambda);
}

VLEFluidInfoStruct RTModel::getVLEFluidInfoStruct(CallbackFunctions*) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  copyText(info.modelName, sizeof info.modelName, kModelName);
  copyText(info.modelLiterature, sizeof info.modelLiterature, kModelLiterature);
  Korvella_CMediumInformation* only = onlyComponent(mediumInformation);
  if (only) copyText(info.mediumName, sizeof info.mediumName, only->medium);
  if (!mixtureCache) return info;
  const RTRefrigerant* r = coreOf(mixtureCache);
  const RTGeneralData& g = *r->general;
  copyText(info.modelType, sizeof info.modelType, "Interpolation based method");
  copyText(info.eosModel, sizeof info.eosModel, "Interpolation based on a curve array");
  copyText(info.eosLiterature, sizeof info.eosLiterature, kEosLiterature);
  std::snprintf(info.eosComment, sizeof info.eosComment,
                "Fit region: p_min = %g, p_steps = %d, p_max = %g, h_min = %g, h_max = %g. The "
                "minimum specific enthalpy is dependent on the pressure, h_min is only reached at "
                "p_min. The curves were fitted to %s.",
                r->pressure[0], g.numberOfIsobars, r->pressure[g.numberOfIsobars - 1], g.hMin,
                g.hMax, r->tables->sources);
  info.fluidConstants[0] = g.molarMass;
  info.fluidConstants[1] = r->TTriple;
  info.fluidConstants[3] = r->Tc;
  info.fluidConstants[4] = r->pc;
  return info;
}

}  // namespace Korvella
