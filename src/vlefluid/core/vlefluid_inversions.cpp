// Base inversions: a model that computes only from pressure and temperature
// answers (p, d), (T, s) and (T, h) by one-dimensional Brent solves, and the
// saturation state of a given density or bubble-point value is found alike.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "numerics/brent.h"
#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

namespace {

constexpr double kUniversalGasConstant = 8.314472;

using Brent = CBrent<VLEFluidModel>;

// Composition buffer of an inversion: the given fractions and the last one as
// one minus their sum. It lives on the stack; false when the cache has more
// components than a model may have.
constexpr int kBufferSize = VLEFLUID_MAX_COMPONENTS + 1;
bool fillComposition(const VLEFluidMixtureCache* cache, const double* xi, double* buffer) {
  for (int i = 0; i < kBufferSize; ++i) buffer[i] = 0.0;
  if (cache->nc > VLEFLUID_MAX_COMPONENTS) return false;
  if (cache->nc > 1) {
    double sum = 0.0;
    for (int i = 0; i < cache->nc - 1; ++i) {
      buffer[i] = xi ? xi[i] : (cache->state.xi ? cache->state.xi[i] : 0.0);
      sum += buffer[i];
    }
    buffer[cache->nc - 1] = 1.0 - sum;
  }
  return true;
}

bool outsideBracket(double x0, double x1, double x2) { return (x0 - x1) * (x0 - x2) > 0.0; }

// A residual whose set step failed has no value: the invalid state's numbers
// would pass for one and could make a bracket or a root. A mixture's (p, T)
// states end where its tables or its flash do; a pure fluid's where its
// model has no state, such as the cubic equations' at the placeholder triple
// pressure of 1e-4 Pa, whose -1 for s made a (T, s) search end between
// states that fail and states that do not (bromine at 470 K and 4 bar: no
// state found, for 150 of 200 states of about 40 Heat Atlas substances).
double valueOf(const VLEFluidMixtureCache* work, double residual) {
  return VLEFluidMixtureCache_stepFailed(work) ? NAN : residual;
}

// A mixture's isotherm is vapour below its dew pressure, two-phase up to its
// bubble pressure and liquid above; along it h and s fall with p. The piece
// that holds the target is chosen by the saturated states at T where the
// records give them (rDew and rBubble: the target less their h or s), else
// the whole range is searched. Their values stand for the residual at the
// piece's ends: a (p, T) step at a saturation pressure itself may fall on
// either side of the line by rounding. True when the piece is the two-phase
// one.
template <typename Residual>
bool mixtureBracket(Residual&& residual, double low, double high, double pDew, double rDew,
                    double pBubble, double rBubble, double* x1, double* r1, double* x2, double* r2) {
  const bool split = low < pDew && pDew <= pBubble && pBubble < high;
  if (!split || !std::isfinite(rDew) || !std::isfinite(rBubble)) {
    *x1 = low, *r1 = residual(low), *x2 = high, *r2 = residual(high);
  } else if (rDew >= 0.0) {
    *x1 = low, *r1 = residual(low), *x2 = pDew, *r2 = rDew;
  } else if (rBubble > 0.0) {
    *x1 = pDew, *r1 = rDew, *x2 = pBubble, *r2 = rBubble;
    return true;
  } else {
    *x1 = pBubble, *r1 = rBubble, *x2 = high, *r2 = residual(high);
  }
  return false;
}

// Counts one residual evaluation's iterations apart from the caller's.
struct CounterScope {
  VLEFluidMixtureCache* cache;
  int saved = 0;
  explicit CounterScope(VLEFluidMixtureCache* c) : cache(c) {
    if (cache->nPerformanceCounters > 0) {
      saved = cache->performanceCounters[0];
      cache->performanceCounters[0] = 0;
    }
  }
  ~CounterScope() {
    if (cache->nPerformanceCounters > 0) cache->performanceCounters[0] += saved;
  }
};

struct IterationScope {
  VLEFluidMixtureCache* cache;
  int saved;
  explicit IterationScope(VLEFluidMixtureCache* c) : cache(c), saved(c->inIteration) {
    cache->inIteration = 1;
  }
  ~IterationScope() { cache->inIteration = saved; }
};

enum InversionKind { INVERT_T_OF_DP, INVERT_P_OF_TS, INVERT_P_OF_TH, INVERT_P_OF_TD, INVERT_P_OF_TQ };
enum SaturationValueKind { SATVALUE_HP, SATVALUE_SP, SATVALUE_ST };

// Per kind, in the enum's order: the function a message names, and the
// host's two inputs (fixed, target) it words.
struct InversionText {
  const char* function;
  const char* inputs;
};
constexpr InversionText kInversionTexts[] = {{"VLEFluidModel::T", "p=%g Pa, d=%g kg/m3"},
                                             {"VLEFluidModel::p_s", "T=%g K, s=%g J/(kg K)"},
                                             {"VLEFluidModel::p_h", "T=%g K, h=%g J/kg"},
                                             {"VLEFluidModel::p_d", "T=%g K, d=%g kg/m3"},
                                             {"VLEFluidModel::p_q", "T=%g K, quality %g"}};

const char* inversionName(int kind) { return kInversionTexts[kind].function; }
const char* inversionInputs(int kind) { return kInversionTexts[kind].inputs; }

// The last finite value on the way from the finite xf to x, where the
// residual has none, and its residual.
template <typename Residual>
void edgeOfStates(Residual& residual, double xf, double rf, double x, double* xe, double* re) {
  double lo = xf, hi = x, rl = rf;
  for (int i = 0; i < 60 && std::fabs(hi - lo) > 1e-12 * std::fabs(hi); ++i) {
    const double mid = 0.5 * (lo + hi), rm = residual(mid);
    if (std::isfinite(rm))
      lo = mid, rl = rm;
    else
      hi = mid;
  }
  *xe = lo, *re = rl;
}

// Ends whose residuals have one sign may still hold a root between them (the
// enthalpy along a liquid isotherm falls and rises again where beta T passes
// 1) or, for a pressure, below the low end (a gas below the triple-point
// pressure). The first crossing on a walk of log-spaced steps from the low
// end, then decades below it, becomes the bracket; true when the bracket
// changed. A root is thus found wherever the state lies, and where there are
// two, the one at the lower pressure. An end without a value (a state the
// model does not compute there) is passed over the same way; with always the
// walk also narrows ends that cross, to step around such states between them.
// A stretch without states (a mixture's pressures where its composition has
// no bubble point at T) has its edges bisected: a crossing beside it becomes
// the bracket, a sign change over it alone is no crossing.
template <typename Residual>
bool findCrossing(bool pressure, Residual&& residual, double* x1, double* r1, double* x2, double* r2,
                  bool always = false) {
  auto crosses = [](double a, double b) { return std::isfinite(a) && std::isfinite(b) && (a > 0.0) != (b > 0.0); };
  if (!(*x1 > 0.0 && *x2 > *x1 && std::isfinite(*x2)) || *r1 == 0.0 || *r2 == 0.0 ||
      (crosses(*r1, *r2) && !always))
    return false;
  auto edge = [&](double xf, double rf, double x, double* xe, double* re) {
    edgeOfStates(residual, xf, rf, x, xe, re);
  };
  constexpr int kSteps = 32;
  const double step = std::pow(*x2 / *x1, 1.0 / kSteps);
  double xa = *x1, ra = *r1;
  double gapAt = NAN;  // a pressure without a state since xa
  for (int k = 1; k <= kSteps; ++k) {
    const double xb = k == kSteps ? *x2 : *x1 * std::pow(step, k);
    const double rb = k == kSteps ? *r2 : residual(xb);
    if (std::isfinite(rb) && std::isfinite(gapAt)) {
      // A crossing may lie beside the stretch whatever the signs of the
      // steps' ends.
      double xl, rl, xh, rh;
      edge(xa, ra, gapAt, &xl, &rl);
      edge(xb, rb, gapAt, &xh, &rh);
      if (crosses(ra, rl)) {
        *x1 = xa, *r1 = ra, *x2 = xl, *r2 = rl;
        return true;
      }
      if (crosses(rh, rb)) {
        *x1 = xh, *r1 = rh, *x2 = xb, *r2 = rb;
        return true;
      }
    } else if (crosses(ra, rb)) {
      *x1 = xa, *r1 = ra, *x2 = xb, *r2 = rb;
      return true;
    }
    if (std::isfinite(rb))
      xa = xb, ra = rb, gapAt = NAN;
    else if (std::isfinite(ra))
      gapAt = xb;
  }
  // A walk that ends among states the model does not compute (above its
  // upper limit) may hold a crossing between its last value and their edge.
  if (std::isfinite(gapAt) && std::isfinite(ra)) {
    double xl, rl;
    edge(xa, ra, gapAt, &xl, &rl);
    if (crosses(ra, rl)) {
      *x1 = xa, *r1 = ra, *x2 = xl, *r2 = rl;
      return true;
    }
  }
  if (!pressure) return false;
  // Decades below: pressures without a state (a mixture's composition with
  // no bubble point at T) may lie between, and a crossing beside them.
  double xb = *x1, rb = *r1, gap = NAN;
  auto bracket = [&](double lo, double rLo, double hi, double rHi) {
    *x1 = lo, *r1 = rLo, *x2 = hi, *r2 = rHi;
    return true;
  };
  for (int k = 0; k < 9; ++k) {
    const double xl = 0.1 * (std::isfinite(gap) ? gap : xb), rl = residual(xl);
    double xe, re;
    if (!std::isfinite(rl)) {
      if (!std::isfinite(gap) && std::isfinite(rb)) {
        edge(xb, rb, xl, &xe, &re);
        if (crosses(re, rb)) return bracket(xe, re, xb, rb);
      }
      gap = xl;
      continue;
    }
    if (std::isfinite(gap)) {
      edge(xl, rl, gap, &xe, &re);
      if (crosses(rl, re)) return bracket(xl, rl, xe, re);
      gap = NAN;
    } else if (crosses(rl, rb)) {
      return bracket(xl, rl, xb, rb);
    }
    xb = xl, rb = rl;
  }
  return false;
}

// The value's turn between the steps of a walk: a target just past the
// enthalpy's minimum along an isotherm (where beta T passes 1) is met by two
// states that a step can pass over together. Where the residuals of a
// log-spaced walk over [x1, x2] come closest to zero at an inner step, or at
// the high end, the turn is sought beside it (golden sections in ln p); a
// residual past zero there bounds the lower state. True with that bracket.
template <typename Residual>
bool findTurn(Residual&& residual, double* x1, double* r1, double* x2, double* r2) {
  if (!(*x1 > 0.0 && *x2 > *x1 && std::isfinite(*x2))) return false;
  constexpr int kSteps = 32;
  const double step = std::pow(*x2 / *x1, 1.0 / kSteps);
  double walked[kSteps + 1], values[kSteps + 1];
  for (int k = 0; k <= kSteps; ++k) {
    walked[k] = k == kSteps ? *x2 : *x1 * std::pow(step, k);
    values[k] = k == 0 ? *r1 : k == kSteps ? *r2 : residual(walked[k]);
  }
  auto closer = [&](int k, int j) { return j > kSteps || std::fabs(values[k]) < std::fabs(values[j]); };
  int m = -1;
  for (int k = 1; k <= kSteps; ++k)
    if (std::isfinite(values[k]) && std::isfinite(values[k - 1]) &&
        (k == kSteps || std::isfinite(values[k + 1])) && closer(k, k - 1) && closer(k, k + 1) &&
        (m < 0 || std::fabs(values[k]) < std::fabs(values[m])))
      m = k;
  if (m < 0) return false;
  const double sign = values[m] > 0.0 ? 1.0 : -1.0, golden = 0.5 * (std::sqrt(5.0) - 1.0);
  double a = std::log(walked[m - 1]), b = std::log(walked[m == kSteps ? m : m + 1]);
  double c = b - golden * (b - a), d = a + golden * (b - a);
  double rc = residual(std::exp(c)), rd = residual(std::exp(d));
  for (int i = 0; i < 80 && b - a > 1e-13 * std::fabs(b); ++i) {
    for (const auto& [x, r] : {std::pair{c, rc}, std::pair{d, rd}})
      if (std::isfinite(r) && (r > 0.0) != (values[m - 1] > 0.0)) {
        *x1 = walked[m - 1], *r1 = values[m - 1], *x2 = std::exp(x), *r2 = r;
        return true;
      }
    if (!(std::isfinite(rc) && std::isfinite(rd))) return false;
    if (sign * rc < sign * rd) {
      b = d, d = c, rd = rc;
      c = b - golden * (b - a);
      rc = residual(std::exp(c));
    } else {
      a = c, c = d, rc = rd;
      d = a + golden * (b - a);
      rd = residual(std::exp(d));
    }
  }
  return false;
}

// Whether a root of the residual lies within the solve's tolerance of x, an
// end of the search: the secant to a point just inside (toward the other
// end) puts it there. A state at a model's range end, such as its highest
// temperature, has a residual at that end of either sign by rounding, and
// the ends of a search that stops there need not bracket it. Where the
// model computes no state at x (a search whose end lies above a mixture's
// highest temperature) the edge of its states on the way inward takes x's
// place.
template <typename Residual>
bool rootAtEnd(Residual&& residual, double* x, double other, double tolerance) {
  double rx = residual(*x);
  if (!std::isfinite(rx)) {
    constexpr int kSteps = 32;
    const double step = std::pow(other / *x, 1.0 / kSteps);
    for (int k = 1; k <= kSteps; ++k) {
      const double xk = k == kSteps ? other : *x * std::pow(step, k), rk = residual(xk);
      if (!std::isfinite(rk)) continue;
      edgeOfStates(residual, xk, rk, *x, x, &rx);
      break;
    }
  }
  if (rx == 0.0) return true;
  const double inward = other > *x ? 1.0 : -1.0;
  const double xIn = *x + inward * 1e-6 * std::fabs(*x), rIn = residual(xIn);
  const double slope = (rx - rIn) / (*x - xIn);
  if (!std::isfinite(rx) || !std::isfinite(rIn) || !(slope != 0.0)) return false;
  return std::fabs(rx / slope) <= tolerance;
}

}  // namespace

void VLEFluidModel::createSolverRecords() {
  brentDensity = new Brent{this, &VLEFluidModel::ResidualDensity, 50, 1e-12, 1e-7};
  brentEntropy = new Brent{this, &VLEFluidModel::ResidualEntropy, 50, 1e-12, 1e-5};
  brentEnthalpy = new Brent{this, &VLEFluidModel::ResidualEnthalpy, 50, 1e-12, 1e-5};
  brentDensity_T = new Brent{this, &VLEFluidModel::ResidualDensity_T, 50, 1e-12, 1e-5};
  brentQuality_T = new Brent{this, &VLEFluidModel::ResidualQuality_T, 50, 1e-12, 1e-5};
  brentDewDensity = new Brent{this, &VLEFluidModel::ResidualDewDensity, 50, 1e-12, 1e-6};
  brentBubbleDensity = new Brent{this, &VLEFluidModel::ResidualBubbleDensity, 50, 1e-12, 1e-4};
  brentSaturationEnthalpy_p =
      new Brent{this, &VLEFluidModel::ResidualSaturationEnthalpy_p, 50, 1e-12, 0.1};
  brentSaturationEntropy_p =
      new Brent{this, &VLEFluidModel::ResidualSaturationEntropy_p, 50, 1e-12, 0.1};
  brentSaturationEntropy_T =
      new Brent{this, &VLEFluidModel::ResidualSaturationEntropy_T, 50, 1e-12, 0.1};
}

void VLEFluidModel::destroySolverRecords() {
  Brent** records[] = {&brentDensity,       &brentEntropy,
                       &brentEnthalpy,      &brentDensity_T,
                       &brentQuality_T,     &brentDewDensity,
                       &brentBubbleDensity, &brentSaturationEnthalpy_p,
                       &brentSaturationEntropy_p, &brentSaturationEntropy_T};
  for (Brent** record : records) {
    delete *record;
    *record = nullptr;
  }
}

double VLEFluidModel::ResidualDensity(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  IterationScope iteration(r->cache);
  CounterScope counters(r->cache);
  setState_pTxi(r->p, x, r->xi, r->cache);
  return valueOf(r->cache, r->d - r->cache->state.d);
}

namespace {

// The work cache's (p, T) state at the trial pressure p of a solve at the
// record's T, counted apart from the caller's iterations.
const VLEFluidMixtureCache* trialAtPressure(VLEFluidModel* model, InversionRecord* r, double p) {
  IterationScope iteration(r->cache);
  CounterScope counters(r->cache);
  model->setState_pTxi(p, r->T, r->xi, r->cache);
  return r->cache;
}

}  // namespace

double VLEFluidModel::ResidualEntropy(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  return valueOf(r->cache, r->s - trialAtPressure(this, r, x)->state.s);
}

double VLEFluidModel::ResidualEnthalpy(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  return valueOf(r->cache, r->h - trialAtPressure(this, r, x)->state.h);
}

// Along an isotherm the density rises with p, the quality falls: both
// residuals rise with p as those of h and s do.
double VLEFluidModel::ResidualDensity_T(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  return valueOf(r->cache, trialAtPressure(this, r, x)->state.d - r->d);
}

double VLEFluidModel::ResidualQuality_T(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  // A one-phase state's quality is that of its side, 0 or 1.
  const double q = trialAtPressure(this, r, x)->q;
  return valueOf(r->cache, q >= 0.0 && q <= 1.0 ? r->q - q : NAN);
}

double VLEFluidModel::ResidualBubbleDensity(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  computeSaturationProperties_Txi(x, r->xi, r->cache);
  return r->d - r->cache->state_l_bubble.d;
}

double VLEFluidModel::ResidualDewDensity(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  computeSaturationProperties_Txi(x, r->xi, r->cache);
  return r->d - r->cache->state_v_dew.d;
}

double VLEFluidModel::ResidualSaturationEntropy_T(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  computeSaturationProperties_Txi(x, r->xi, r->cache);
  return r->s - r->cache->state_l_bubble.s;
}

double VLEFluidModel::ResidualSaturationEnthalpy_p(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  computeSaturationProperties_pxi(x, r->xi, r->cache);
  return r->h - r->cache->state_l_bubble.h;
}

double VLEFluidModel::ResidualSaturationEntropy_p(void* data, double x) {
  auto* r = static_cast<InversionRecord*>(data);
  computeSaturationProperties_pxi(x, r->xi, r->cache);
  return r->s - r->cache->state_l_bubble.s;
}

// The object's work cache for inversions, made once with the object's context
// (not owned by it) and given the object's option flags on every use, or none
// of them for a caller that reads only the state's values; a flag change
// makes its next state computation start from nothing.
VLEFluidMixtureCache* VLEFluidModel::inversionCacheOf(VLEFluidMixtureCache* cache, bool withSteps) {
  VLEFluidMixtureCache* work = cache->inversionCache;
  if (!work) {
    work = ConstructProperties(cache->mediumPointerID, cache->nc, cache->callbackFunctions, false);
    if (!work) return nullptr;
    prepareProperties(work);
    cache->inversionCache = work;
  }
  work->callbackFunctions = cache->callbackFunctions;
  const unsigned char* from[] = {&cache->computeTransportProperties, &cache->derivativesRequested,
                                 &cache->computeDrhodxi, &cache->computeSurfaceTension,
                                 &cache->computeVLEAdditionalProperties,
                                 &cache->computeVLETransportProperties};
  unsigned char* to[] = {&work->computeTransportProperties, &work->derivativesRequested,
                         &work->computeDrhodxi, &work->computeSurfaceTension,
                         &work->computeVLEAdditionalProperties,
                         &work->computeVLETransportProperties};
  for (int i = 0; i < 6; ++i) {
    const unsigned char value = withSteps ? *from[i] : 0;
    if (*to[i] != value) work->validityLevel = 0;
    *to[i] = value;
  }
  return work;
}

// Solves on the work cache so that the residual's states never disturb the
// caller's cache. Returns 1 with the root in *result, or 0 (reported).
int VLEFluidModel::solveInversion(int kind, double fixed, double target, const double* xi,
                                  VLEFluidMixtureCache* cache, double* result) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const char* fn = inversionName(kind);
  const bool needsTriple = kind == INVERT_T_OF_DP ? !TTriple : !pTriple;
  if (needsTriple) {
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID,
                   "The medium has no triple-point data to bound the inversion.\n");
    return 0;
  }
  // Everything up to the answer only tries states: the trial states outside
  // a model's range, a bracket the solver refuses before a second one holds
  // the root, the work cache's own making. None of that is the call's
  // failure; a solve that finds nothing says so below, once.
  const bool failedBefore = cache->computeFailed;
  std::optional<korvella::MessageHold> trial(std::in_place);
  double buffer[kBufferSize];
  VLEFluidMixtureCache* work = fillComposition(cache, xi, buffer) ? inversionCacheOf(cache) : nullptr;
  if (!work) {
    trial.reset();
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID, "No work cache for the inversion.\n");
    return 0;
  }
  InversionRecord record{kBufferSize, buffer, KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED,
                         KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED,
                         work};
  // The fixed inputs written below do not belong to the work cache's last
  // state: that state is computed again at the first residual.
  if (work->validityLevel > 3) work->validityLevel = 3;

  // The start is the bracket's own, never the state the cache held before:
  // the solve stops within its tolerance wherever it started, and no answer
  // may depend on the calls before.
  double x0, x1, x2, r1, r2;
  // The liquid piece above a mixture's two-phase one, when that is searched.
  double liquidFrom = NAN, liquidResidual = NAN, liquidTo = NAN;
  Brent* brent;
  if (kind == INVERT_T_OF_DP) {
    const double d = target, p = fixed;
    record.d = work->state.d = d;
    record.p = work->state.p = p;
    brent = brentDensity;
    auto r = [&](double x) { return ResidualDensity(&record, x); };
    const double M = cache->state.M;
    const double Tideal =
        (M <= 0.0 || M >= 1e30) ? 1.0 : 0.9 * p / ((kUniversalGasConstant / M) * d);
    // The temperatures searched, within the model's own where it gives them.
    double Tlow = 0.9 * TTriple[0], Thigh = std::fmin(3000.0, 10.0 * cache->state_cct.T);
    inversionTemperatureRange(xi, cache, &Tlow, &Thigh);
    if (p <= cache->state_ccb.p && d <= cache->state_v_dew.d) {
      x1 = T_dew_pxi(p, xi, cache);
      r1 = d - d_dew_pxi(p, xi, cache);
      if (x1 < Tideal) {
        x1 = Tideal;
        r1 = r(x1);
      }
      x2 = Thigh;
      r2 = r(x2);
      x0 = (9.0 * x1 + x2) / 10.0;
    } else if (p <= cache->state_ccb.p) {
      // A dense state's T lies below the ideal gas's at (p, d): no bound.
      x1 = Tlow;
      r1 = r(x1);
      x2 = T_bubble_pxi(p, xi, cache);
      r2 = d - d_bubble_pxi(p, xi, cache);
      x0 = (9.0 * x2 + x1) / 10.0;
    } else {
      x1 = Tlow;
      r1 = r(x1);
      x2 = Thigh;
      r2 = r(x2);
      x0 = cache->state_cct.T + 1.0;
    }
  } else {
    const double T = fixed, z = target;
    const bool entropy = kind == INVERT_P_OF_TS;
    record.T = work->state.T = T;
    if (kind == INVERT_P_OF_TD)
      record.d = z;
    else if (kind == INVERT_P_OF_TQ)
      record.q = z;
    else if (entropy)
      record.s = work->state.s = z;
    else
      record.h = work->state.h = z;
    brent = kind == INVERT_P_OF_TD ? brentDensity_T
            : kind == INVERT_P_OF_TQ ? brentQuality_T
            : entropy                ? brentEntropy
                                     : brentEnthalpy;
    auto r = [&](double x) {
      return kind == INVERT_P_OF_TD   ? ResidualDensity_T(&record, x)
             : kind == INVERT_P_OF_TQ ? ResidualQuality_T(&record, x)
             : entropy                ? ResidualEntropy(&record, x)
                                      : ResidualEnthalpy(&record, x);
    };
    // The residuals at the saturated states at T (each rises with p).
    auto atSaturation = [&](const KorvellaFullState& sat, double quality) {
      switch (kind) {
        case INVERT_P_OF_TD:
          return sat.d - z;
        case INVERT_P_OF_TQ:
          return z - quality;
        case INVERT_P_OF_TS:
          return z - sat.s;
        default:
          return z - sat.h;
      }
    };
    const double dewValue = entropy ? cache->state_v_dew.s : cache->state_v_dew.h;
    // Without saturated states at T (a model that has none for mixtures, or
    // no saturation work) the whole pressure range is searched, as above the
    // cricondentherm: each pressure's state is then a (p, T) state.
    const bool saturatedAtT = !cache->skipVLE && cache->state_l_bubble.T == T &&
                              cache->state_v_dew.T == T && cache->state_l_bubble.p > 0.0 &&
                              cache->state_v_dew.p > 0.0;
    // The pressures searched, within the model's own where it gives them.
    double low = 0.9 * pTriple[0], high = 10.0 * cache->state_ccb.p;
    inversionPressureRange(cache, &low, &high);
    if (statesOfTBySearch(cache)) {
      const bool split = saturatedAtT && T <= cache->state_cct.T;
      if (mixtureBracket(r, low, high, split ? cache->state_v_dew.p : NAN,
                         atSaturation(cache->state_v_dew, 1.0),
                         split ? cache->state_l_bubble.p : NAN,
                         atSaturation(cache->state_l_bubble, 0.0), &x1, &r1, &x2, &r2))
        liquidFrom = x2, liquidResidual = r2, liquidTo = high;
      x0 = std::sqrt(x1 * x2);
    } else if (T > cache->state_cct.T || !saturatedAtT) {
      x1 = 0.9 * pTriple[0];
      r1 = r(x1);
      x2 = high;
      r2 = r(x2);
      x0 = cache->state_ccb.p + 100.0;
    } else if (z >= dewValue) {
      // The saturated states at T are the cache's records: the host's getters
      // would refuse them below the triple point, where a model still
      // computes them, and fail the call for a bracket end. There the dew
      // pressure lies under the triple one, and so must the lower end.
      x1 = 0.9 * std::fmin(pTriple[0], cache->state_v_dew.p);
      r1 = r(x1);
      x2 = cache->state_v_dew.p;
      r2 = z - dewValue;
      x0 = (9.0 * x2 + x1) / 10.0;
    } else {
      x1 = cache->state_l_bubble.p;
      r1 = z - (entropy ? cache->state_l_bubble.s : cache->state_l_bubble.h);
      x2 = high;
      r2 = r(x2);
      x0 = (9.0 * x1 + x2) / 10.0;
    }
    // A model whose (p, T) states hold in a narrower range (a table's grid)
    // has no saturated states beyond it to bound the search: a table's
    // bubble pressure below its grid is extrapolated, and its residual there
    // need not have the sign of the liquid's. The ends stay inside the range.
    if (!statesOfTBySearch(cache)) {
      double floor = 0.0, ceiling = HUGE_VAL;
      inversionPressureRange(cache, &floor, &ceiling);
      if (x1 < floor && floor < x2) x1 = floor, r1 = r(x1);
      if (x2 > ceiling && ceiling > x1) x2 = ceiling, r2 = r(x2);
      if (!(x0 > x1 && x0 < x2)) x0 = std::sqrt(x1 * x2);
    }
  }
  auto residual = [&](double x) {
    switch (kind) {
      case INVERT_T_OF_DP:
        return ResidualDensity(&record, x);
      case INVERT_P_OF_TS:
        return ResidualEntropy(&record, x);
      case INVERT_P_OF_TD:
        return ResidualDensity_T(&record, x);
      case INVERT_P_OF_TQ:
        return ResidualQuality_T(&record, x);
      default:
        return ResidualEnthalpy(&record, x);
    }
  };
  double root = x0;
  // The records' absolute tolerance in p (1e-5 Pa) ends a solve short of a
  // root at low pressure by more than a state's check allows (0.5 % at
  // 5e-4 Pa, 2.5e-4 at 0.02 Pa): below 1 kPa, where it is over 5e-9 of the
  // root, the solve goes on to 1e-9 of it.
  auto solveFrom = [&](double xStart, double fStart) {
    korvella::numerics::BrentState last;
    const int code = brent->zbrentStart(&record, xStart, fStart, x1, r1, x2, r2, &root, ctx, &last);
    if (code != 0 || kind == INVERT_T_OF_DP || !(root > 0.0 && root < 1e8 * brent->tol)) return code;
    return brent->refine(last, 1e-9 * root, &record, &root, ctx);
  };
  auto solve = [&]() {
    if (findCrossing(kind != INVERT_T_OF_DP, residual, &x1, &r1, &x2, &r2) && outsideBracket(x0, x1, x2))
      x0 = std::sqrt(x1 * x2);
    double r0 = residual(x0);
    if (!std::isfinite(r0)) {
      // The start lies where the model computes no state: a bracket between
      // values around the first crossing keeps the solve off that stretch.
      if (findCrossing(kind != INVERT_T_OF_DP, residual, &x1, &r1, &x2, &r2, true)) {
        x0 = std::sqrt(x1 * x2);
        r0 = residual(x0);
      }
      if (!std::isfinite(r0)) x0 = x1, r0 = r1;
    }
    root = x0;
    const int first = solveFrom(x0, r0);
    // A mixture's solve that met a pressure without a state inside its
    // bracket (it fails, or ends on such a pressure) is tried once more on
    // the crossing the walk finds around such pressures.
    if (kind == INVERT_T_OF_DP || !statesOfTBySearch(cache) ||
        (first == 0 && std::isfinite(residual(root))) ||
        !findCrossing(true, residual, &x1, &r1, &x2, &r2, true))
      return first;
    x0 = std::sqrt(x1 * x2);
    r0 = residual(x0);
    if (!std::isfinite(r0)) x0 = x1, r0 = r1;
    root = x0;
    return solveFrom(x0, r0);
  };
  const double searchLow = x1, searchHigh = x2;
  int code = solve();
  // A crossing where the states do not join (below a triple point a pure
  // fluid's vapour turns liquid at a pressure without saturated states to
  // bound the search; a mixture's two-phase states end short of its liquid)
  // is no root: the walk goes on past it.
  auto meets = [&](double x) { return std::fabs(residual(x)) <= 1e-6 * std::fabs(target) + 1e-3; };
  for (int jumps = 0; jumps < 4 && code == 0 && kind != INVERT_T_OF_DP &&
                      x2 < searchHigh && !meets(root);
       ++jumps) {
    x1 = x2, r1 = r2, x2 = searchHigh, r2 = residual(x2);
    x0 = std::sqrt(x1 * x2);
    code = solve();
  }
  // Without saturated states at T a mixture's search does not know its
  // bubble pressure. Where the two-phase states there do not join the
  // compressed liquid, a target just past the step is met only by a liquid
  // within a stretch above the bubble pressure that the walk's steps can
  // pass over: the walk is taken again for the step from two-phase to
  // liquid, the step bisected, and the liquid just above it bounds the root.
  if (code != 0 && kind != INVERT_T_OF_DP && statesOfTBySearch(cache) && searchLow > 0.0 &&
      searchHigh > searchLow) {
    constexpr int kSteps = 32;
    const double step = std::pow(searchHigh / searchLow, 1.0 / kSteps);
    double xa = searchLow;
    residual(xa);
    bool twoPhaseBelow = work->twoPhase != 0;
    for (int k = 1; k <= kSteps && code != 0; ++k) {
      const double xb = k == kSteps ? searchHigh : searchLow * std::pow(step, k);
      const double rb = residual(xb);
      const bool twoPhase = work->twoPhase != 0;
      if (twoPhaseBelow && !twoPhase && std::isfinite(rb)) {
        double lo = xa, hi = xb;
        for (int i = 0; i < 60 && hi - lo > 1e-13 * hi; ++i) {
          const double mid = 0.5 * (lo + hi);
          residual(mid);
          (work->twoPhase != 0 ? lo : hi) = mid;
        }
        const double rLiquid = residual(hi);
        if (std::isfinite(rLiquid) && (rLiquid > 0.0) != (rb > 0.0)) {
          x1 = hi, r1 = rLiquid, x2 = xb, r2 = rb;
          x0 = std::sqrt(x1 * x2);
          code = solve();
        }
      }
      xa = xb;
      twoPhaseBelow = twoPhase;
    }
  }
  // Last, a target the walks passed over at the value's turn.
  if (code != 0 && kind != INVERT_T_OF_DP && searchLow > 0.0 && searchHigh > searchLow) {
    double a = searchLow, ra = residual(a), b = searchHigh, rb = residual(b);
    if (findTurn(residual, &a, &ra, &b, &rb)) {
      x1 = a, r1 = ra, x2 = b, r2 = rb;
      x0 = std::sqrt(x1 * x2);
      code = solve();
    }
  }
  // A model whose two-phase states do not join its bubble line leaves a step
  // in h or s there; a target inside the step is met by no two-phase state,
  // and the compressed liquid above the bubble pressure holds it.
  if (code == 0 && std::isfinite(liquidFrom) &&
      !(std::fabs(residual(root)) <= 1e-6 * std::fabs(target) + 1e-3)) {
    x1 = liquidFrom, r1 = liquidResidual, x2 = liquidTo, r2 = residual(x2);
    x0 = std::sqrt(x1 * x2);
    code = solve();
  }
  // Then a root at an end of the search, which the solver, given no sign
  // change, does not take. The tolerance is the solver's own, as it would
  // stop on a bracket from the end to the root.
  for (const bool low : {true, false}) {
    double end = low ? searchLow : searchHigh;
    if (code == 0 || !(searchLow > 0.0 && searchHigh > searchLow)) break;
    const bool fine = kind != INVERT_T_OF_DP && end < 1e8 * brent->tol;
    if (rootAtEnd(residual, &end, low ? searchHigh : searchLow,
                  4.0 * brent->eps * end + (fine ? 1e-9 * end : brent->tol)))
      root = end, code = 0;
  }
  trial.reset();
  int ok = 1;
  if (!failedBefore && cache->computeFailed) {
    // A bound the search read from the cache itself could not be had: the
    // call fails, and says so although the bound's own message was held.
    *result = x0;
    ok = 0;
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID,
                   "No solution found for the inputs %g and %g: a state bounding the search "
                   "could not be computed.\n",
                   fixed, target);
  } else if (code == 0) {
    *result = root;
  } else if (code == 2 && kind != INVERT_T_OF_DP && cache->inIteration == 1) {
    // Inside an outer solve a bound still serves as its next guess.
    *result = r1 > r2 ? 10.0 * cache->state_ccb.p : 0.9 * pTriple[0];
  } else {
    *result = x0;
    ok = 0;
    if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
      char inputs[96];
      std::snprintf(inputs, sizeof inputs, inversionInputs(kind), fixed, target);
      const char* medium = mediumInformation ? mediumInformation->completeMediumName : nullptr;
      KORVELLA_ERROR(ctx, fn, cache->mediumPointerID,
                     "No solution found (solver result %d): no state of %s at %s.\n", code,
                     medium ? medium : "the medium", inputs);
    }
  }
  const int counters = cache->nPerformanceCounters < work->nPerformanceCounters
                           ? cache->nPerformanceCounters
                           : work->nPerformanceCounters;
  for (int i = 0; i < counters; ++i) cache->performanceCounters[i] = work->performanceCounters[i];
  return ok;
}

void VLEFluidModel::inversionPressureRange(VLEFluidMixtureCache*, double*, double*) {}

void VLEFluidModel::inversionTemperatureRange(const double*, VLEFluidMixtureCache*, double*, double*) {}

void VLEFluidModel::requestSaturationAboveTriplePoint(bool atPressure, double value, const double* xi,
                                                      VLEFluidMixtureCache* cache, bool* requested) {
  if (value < (atPressure ? pTriple[0] : TTriple[0]) && cache->validityLevel > 1) cache->validityLevel = 1;
  *requested = true;
  if (atPressure)
    VLEFluidModel::setSaturationProperties_pxi(value, xi, cache);
  else
    VLEFluidModel::setSaturationProperties_Txi(value, xi, cache);
  *requested = false;
}

bool VLEFluidModel::refuseSaturationBelowTriplePoint(bool atPressure, double value, bool requested,
                                                     const char* model, const char* medium,
                                                     VLEFluidMixtureCache* cache) {
  const double triple = atPressure ? pTriple[0] : TTriple[0];
  if (!requested || !(value < triple)) return false;
  char fn[96];
  std::snprintf(fn, sizeof fn, "%s::computeSaturationProperties_%s", model, atPressure ? "pxi" : "Txi");
  KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                 atPressure ? "%s has no saturation below its triple point: p=%g Pa < %g Pa.\n"
                            : "%s has no saturation below its triple point: T=%g K < %g K.\n",
                 medium, value, triple);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

int VLEFluidModel::T(double d, double p, const double* xi, VLEFluidMixtureCache* cache,
                     double* result) {
  return solveInversion(INVERT_T_OF_DP, p, d, xi, cache, result);
}
int VLEFluidModel::p_s(double T, double s, const double* xi, VLEFluidMixtureCache* cache,
                       double* result) {
  return solveInversion(INVERT_P_OF_TS, T, s, xi, cache, result);
}
int VLEFluidModel::p_h(double T, double h, const double* xi, VLEFluidMixtureCache* cache,
                       double* result) {
  return solveInversion(INVERT_P_OF_TH, T, h, xi, cache, result);
}
int VLEFluidModel::p_d(double T, double d, const double* xi, VLEFluidMixtureCache* cache,
                       double* result) {
  return solveInversion(INVERT_P_OF_TD, T, d, xi, cache, result);
}
int VLEFluidModel::p_q(double T, double q, const double* xi, VLEFluidMixtureCache* cache,
                       double* result) {
  return solveInversion(INVERT_P_OF_TQ, T, q, xi, cache, result);
}

namespace {

// A mixture's state at the root is the whole (p, T) set step's, one- or
// two-phase as the solve's residual saw it there: the one-phase computation
// alone would also read the saturation records, which an inversion at T
// leaves at T, not at p. The records at p come with it. The optional steps
// are the caller's, for its own pair.
void finishWithFullState(VLEFluidModel* model, double p, double T, const double* xi,
                         VLEFluidMixtureCache* cache) {
  unsigned char* optional[] = {&cache->computeTransportProperties,
                               &cache->computeVLEAdditionalProperties,
                               &cache->computeVLETransportProperties};
  unsigned char saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = *optional[i], *optional[i] = 0;
  if (cache->validityLevel > 1) cache->validityLevel = 1;
  model->setState_pTxi(p, T, xi, cache);
  for (int i = 0; i < 3; ++i) *optional[i] = saved[i];
  if (cache->failedStep != KORVELLA_FAILED_NONE) VLEFluidMixtureCache_markFailed(cache);
}

// The state's value that an inversion solved for: a member of the state, or
// with none the quality.
double foundValue(const VLEFluidMixtureCache* cache, double KorvellaFullState::*m) {
  return m ? cache->state.*m : cache->q;
}

// The one-phase inversions share their frame: inputs stored, the missing
// variable solved, the pT computation run, the iteration count kept. m2 is
// null for a quality, which the state holds apart.
template <typename Solve>
void invertOnePhase(VLEFluidModel* model, VLEFluidMixtureCache* cache, double in1, double in2,
                    double KorvellaFullState::*m1, double KorvellaFullState::*m2,
                    double KorvellaFullState::*solved, const char* fn, const double* xi,
                    Solve solve) {
  KorvellaFullState& st = cache->state;
  double unused = 0.0;
  double& input2 = m2 ? st.*m2 : unused;
  st.*m1 = in1;
  input2 = in2;
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
  const int ok = solve(&(st.*solved));
  // The solve's bracket reads saturated states through the cache's own
  // getters, which may clear its state: the inputs stand whatever they left.
  st.*m1 = in1;
  input2 = in2;
  int kept = 0;
  if (cache->nPerformanceCounters > 0) {
    kept = cache->performanceCounters[0];
    cache->performanceCounters[0] = 0;
  }
  const double p = st.p, T = st.T;
  if (!ok || !(p > 0.0)) {
    if (ok)
      KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                     "The pressure (=%g Pa) must be positive.\n", p);
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    st.*m1 = in1;
    input2 = in2;
    VLEFluidMixtureCache_markFailed(cache);
  } else {
    if (model->statesOfTBySearch(cache))
      finishWithFullState(model, p, T, xi, cache);
    else
      model->compute1PProperties_pTxi(p, T, xi, cache);
    // The state is checked against the input it was solved for: a root on
    // another branch, a bracket end given as an outer solve's guess or a
    // final evaluation on another phase than the solve's would otherwise be
    // answered as the state asked for. The solves stop within 1e-5 Pa (p) or
    // 1e-7 K (T), far inside these bounds.
    const double found = foundValue(cache, m2);
    const double bound = solved == &KorvellaFullState::T ? 1e-4 * std::fabs(in2)
                         : m2 ? 1e-6 * std::fabs(in2) + 1e-3
                              : 1e-6;
    if (!cache->inIteration && !cache->computeFailed && !(std::fabs(found - in2) <= bound)) {
      KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                     "No solution found for the inputs %g and %g: the state found at p = %g Pa, "
                     "T = %g K gives %.10g instead of %.10g.\n",
                     in1, in2, p, T, found, in2);
      VLEFluidMixtureCache_invalidateCache_properties(cache);
      st.*m1 = in1;
      input2 = in2;
      VLEFluidMixtureCache_markFailed(cache);
    }
  }
  if (cache->nPerformanceCounters > 0) cache->performanceCounters[0] += kept;
}

}  // namespace

void VLEFluidModel::compute1PProperties_pdxi(double p, double d, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  invertOnePhase(this, cache, p, d, &KorvellaFullState::p, &KorvellaFullState::d,
                 &KorvellaFullState::T, "VLEFluidModel::compute1PProperties_pdxi", xi,
                 [&](double* T_) { return T(d, p, xi, cache, T_); });
}

void VLEFluidModel::compute1PProperties_Tsxi(double T_, double s, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  invertOnePhase(this, cache, T_, s, &KorvellaFullState::T, &KorvellaFullState::s,
                 &KorvellaFullState::p, "VLEFluidModel::compute1PProperties_Tsxi", xi,
                 [&](double* p) { return p_s(T_, s, xi, cache, p); });
}

void VLEFluidModel::compute1PProperties_Thxi(double T_, double h, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  invertOnePhase(this, cache, T_, h, &KorvellaFullState::T, &KorvellaFullState::h,
                 &KorvellaFullState::p, "VLEFluidModel::compute1PProperties_Thxi", xi,
                 [&](double* p) { return p_h(T_, h, xi, cache, p); });
}

void VLEFluidModel::computeFlashedState_dTxi(double d, double T_, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  invertOnePhase(this, cache, T_, d, &KorvellaFullState::T, &KorvellaFullState::d,
                 &KorvellaFullState::p, "VLEFluidModel::computeFlashedState_dTxi", xi,
                 [&](double* p) { return p_d(T_, d, xi, cache, p); });
}

void VLEFluidModel::computeFlashedState_Tqxi(double T_, double q, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  invertOnePhase(this, cache, T_, q, &KorvellaFullState::T, nullptr, &KorvellaFullState::p,
                 "VLEFluidModel::computeFlashedState_Tqxi", xi,
                 [&](double* p) { return p_q(T_, q, xi, cache, p); });
}

void VLEFluidModel::computeSaturationProperties_dxi(double d, const double* xi,
                                                    VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  if (!TTriple) {
    KORVELLA_ERROR(ctx, "VLEFluidModel::computeSaturationProperties_dxi", cache->mediumPointerID,
                   "The medium has no triple-point data to bound the inversion.\n");
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  double buffer[kBufferSize];
  fillComposition(cache, xi, buffer);
  InversionRecord record{kBufferSize, buffer, KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED, d,
                         KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED, cache};
  const bool bubbleSide = d > cache->state_ccb.d;
  const double x1 = TTriple[0], x2 = cache->state_cct.T;
  // The search starts from the range's ends, never from a saturation an
  // earlier step left: the solve stops within its tolerance of the root, and
  // near the critical point the states there differ by 1e-5 of themselves,
  // so a warm start made the answer depend on the calls before.
  double (VLEFluidModel::*residual)(void*, double) =
      bubbleSide ? &VLEFluidModel::ResidualBubbleDensity : &VLEFluidModel::ResidualDewDensity;
  Brent* brent = bubbleSide ? brentBubbleDensity : brentDewDensity;
  const double r1 = (this->*residual)(&record, x1);
  const double r2 = d - cache->state_ccb.d;
  double root = x1;
  const int code = brent->zbrentStart(&record, x1, r1, x1, r1, x2, r2, &root, ctx);
  if (code != 0) {
    KORVELLA_ERROR(ctx, "VLEFluidModel::computeSaturationProperties_dxi", cache->mediumPointerID,
                   "No saturation state found for the density %g kg/m3 (solver result %d).\n", d,
                   code);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // The saturated states of the root itself, checked: a line extrapolated
  // beyond its data (a table's near the critical point) can take the density
  // at a state that is none. (A table's lines end with a jump at the critical
  // point, where densities they do not reach close in; the states there are
  // the table's critical ones.)
  (this->*residual)(&record, root);
  const KorvellaFullState& line = bubbleSide ? cache->state_l_bubble : cache->state_v_dew;
  if (!(line.p > 0.0 && std::isfinite(line.p) && std::isfinite(line.h) && std::isfinite(line.s))) {
    KORVELLA_ERROR(ctx, "VLEFluidModel::computeSaturationProperties_dxi", cache->mediumPointerID,
                   "No saturation state found for the density %g kg/m3: the line takes it at "
                   "T = %g K, where its pressure is %g Pa.\n",
                   d, root, line.p);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (bubbleSide) {
    cache->state_l_bubble.T = root;
    cache->state_v_dew.T = root;
  } else {
    cache->state_v_dew.T = root;
    cache->state_l_bubble.T = root;
  }
}

int VLEFluidModel::solveSaturationValue(int kind, double target, double x1, double x2,
                                        const double* xi, VLEFluidMixtureCache* cache,
                                        double* result) {
  double buffer[kBufferSize];
  fillComposition(cache, xi, buffer);
  InversionRecord record{kBufferSize, buffer, KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED,
                         KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED,
                         cache};
  Brent* brent;
  double (VLEFluidModel::*residual)(void*, double);
  const char* fn;
  switch (kind) {
    case SATVALUE_HP:
      record.h = target;
      brent = brentSaturationEnthalpy_p;
      residual = &VLEFluidModel::ResidualSaturationEnthalpy_p;
      fn = "VLEFluidModel::computeSaturationValues_hp";
      break;
    case SATVALUE_SP:
      record.s = target;
      brent = brentSaturationEntropy_p;
      residual = &VLEFluidModel::ResidualSaturationEntropy_p;
      fn = "VLEFluidModel::computeSaturationValues_sp";
      break;
    default:
      record.s = target;
      brent = brentSaturationEntropy_T;
      residual = &VLEFluidModel::ResidualSaturationEntropy_T;
      fn = "VLEFluidModel::computeSaturationValues_sT";
      break;
  }
  const double r1 = (this->*residual)(&record, x1);
  const double r2 = (this->*residual)(&record, x2);
  double x0 = *result;
  if (outsideBracket(x0, x1, x2) || std::isnan(x0)) {
    x0 = (x1 + x2) / 2.0;
    *result = x0;
  }
  const double r0 = (this->*residual)(&record, x0);
  double root = x0;
  const int code = brent->zbrentStart(&record, x0, r0, x1, r1, x2, r2, &root, cache->callbackFunctions);
  if (code != 0) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No saturation state found for the value %g (solver result %d).\n", target,
                   code);
    *result = KORVELLA_INVALID;
    return 0;
  }
  *result = root;
  return 1;
}

int VLEFluidModel::computeSaturationValues_hp(double h, double p1, double p2, const double* xi,
                                              VLEFluidMixtureCache* cache, double* p) {
  return solveSaturationValue(SATVALUE_HP, h, p1, p2, xi, cache, p);
}
int VLEFluidModel::computeSaturationValues_sp(double s, double p1, double p2, const double* xi,
                                              VLEFluidMixtureCache* cache, double* p) {
  return solveSaturationValue(SATVALUE_SP, s, p1, p2, xi, cache, p);
}
int VLEFluidModel::computeSaturationValues_sT(double s, double T1, double T2, const double* xi,
                                              VLEFluidMixtureCache* cache, double* T_) {
  return solveSaturationValue(SATVALUE_ST, s, T1, T2, xi, cache, T_);
}

}  // namespace Korvella
