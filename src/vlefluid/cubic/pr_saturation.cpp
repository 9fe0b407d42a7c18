// Saturation of the cubic model: bubble and dew temperatures, bubble
// pressure (damped Newton on the equilibrium sum with successive
// substitution of the incipient phase, a bracket and restarts), and the
// saturation states of the state machine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/message.h"
#include "gas/pure_gas_model.h"
#include "numerics/correlations.h"
#include "vlefluid/cubic/pr_model.h"

namespace Korvella {

namespace {

constexpr double kSevenLn10 = 16.11809565;
constexpr double kTenLn10 = 23.02585093;
// Within this of the root a pure fluid's saturation searches take Newton's
// own step. The damping that guards a start far off reads the change of the
// sum over a guard of 1e-9, which near the root is all guard: a start this
// close (an ancillary pressure within 1e-9) crept a tenth of the way per
// step and ran out of steps (2-methylpentane's bubble pressure at 315.66 K).
// A mixture keeps the damping: its sum is also 1 on the trivial split, which
// a full step near it can settle on.
constexpr double kNewtonNearRoot = 1e-6;

bool usable(double v) { return v != -1e300 && !std::isnan(v); }

void saturationPressureResiduum(void* context, double* f, double* dfdT, double T) {
  PureGasModel* g = static_cast<PureGasModel*>(context);
  *f = g->vaporPressure(g, T);
  *dfdT = g->dVaporPressuredT(g, T);
}

// The incipient composition agrees with the one the K-factors give (feed
// times K, or feed over K for a dew point), relative to each entry.
bool compositionSettled(const double* feed, const double* K, const double* incipient, int n, bool dew = false) {
  double sum = 0.0, target[PR_MAX_COMPONENTS];
  for (int i = 0; i < n; ++i) {
    target[i] = dew ? feed[i] / K[i] : feed[i] * K[i];
    sum += target[i];
  }
  for (int i = 0; i < n; ++i)
    if (std::fabs(incipient[i] - target[i] / sum) > 1e-10 * target[i] / sum + 1e-300) return false;
  return true;
}
void substitute(const double* feed, const double* K, double* incipient, int n, bool dew) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    incipient[i] = dew ? feed[i] / K[i] : feed[i] * K[i];
    sum += incipient[i];
  }
  for (int i = 0; i < n; ++i) incipient[i] /= sum;
}

// Next to the critical region successive substitution of the incipient phase
// shrinks its error by a factor near 1 per round (80 % nitrogen with oxygen
// at 3.69 MPa: a ln f still 4e-7 apart after 30 rounds, and the point was
// refused). Every few rounds the geometric series the last two changes
// describe is summed at once, which removes that dominant factor.
class SubstitutionAccelerator {
 public:
  explicit SubstitutionAccelerator(int n) : n_(n) {}
  // Called with the incipient composition before and after one substitution.
  void after(const double* before, double* incipient) {
    double dd = 0.0, dPrev = 0.0;
    for (int i = 0; i < n_; ++i) {
      const double d = incipient[i] - before[i];
      dd += d * d;
      dPrev += d * last_[i];
      last_[i] = d;
    }
    if (++rounds_ % 5 != 0 || !(dPrev > 0.0)) return;
    const double ratio = dd / dPrev;
    if (!(ratio > 0.0 && ratio < 0.999)) return;
    double next[PR_MAX_COMPONENTS], sum = 0.0;
    for (int i = 0; i < n_; ++i) {
      next[i] = incipient[i] + last_[i] * ratio / (1.0 - ratio);
      if (!(next[i] > 0.0)) return;
      sum += next[i];
    }
    for (int i = 0; i < n_; ++i) incipient[i] = next[i] / sum;
  }

 private:
  int n_, rounds_ = 0;
  double last_[PR_MAX_COMPONENTS] = {};
};
// Rounds of the final polish of a saturation point: few where the
// substitution converges fast, and it stops as soon as the point settles.
constexpr int kPolishRounds = 200;

// Regula falsi onto the bracket's interpolated point when a Newton step of
// factor D would leave it, then the step limit away from the solution.
void limitStep(double& D, double S, double slope, double at, double lo, double slo, double hi, double shi,
               bool useBracket) {
  if (useBracket) {
    const double width = hi - lo;
    double step = D * (S - 1) / slope;
    const double interpolated = lo + (1 - slo) * width / (shi - slo);
    if (at - step > hi) {
      D = D * (at - interpolated) / step;
      step = D * (S - 1) / slope;
    }
    if (at - step < lo) D = D * (at - interpolated) / step;
  }
  const double S1 = std::fabs(S - 1);
  if (S1 > 0.2) D = (0.2 + (S1 - 0.2) / 10) / S1;
  else D = std::max(D, 0.001);
  if (!std::isfinite(D)) D = 1;
}

// Antoine-type curve ln p = A - B/(T + C) of one component.
struct Antoine {
  double A, B, C;
};

}  // namespace

void compositionText(const VLEFluidMixtureCache* cache, char* text) {
  text[0] = '\0';
  size_t used = 0;
  for (int i = 0; i < cache->nc && i < PR_MAX_COMPONENTS; ++i) {
    const int n = std::snprintf(text + used, 200 - used, "%g, ", cache->state.xi[i]);
    if (n < 0 || used + static_cast<size_t>(n) >= 200) break;
    used += static_cast<size_t>(n);
  }
}

namespace {
Antoine antoineOf(double Tc, double pc, double TT, double pT, double om) {
  const double a = std::log(0.1 * pc), c = std::log(pc), t = std::log(pT);
  const double N = 10 * TT * c + 7 * (Tc - TT) * a + kSevenLn10 * om * (TT - Tc) - 7 * Tc * c - 3 * TT * t;
  const double Den = 10 * (Tc - TT) * a + kTenLn10 * om * (TT - Tc) + 10 * TT * c - 7 * Tc * c - 3 * Tc * t;
  const double C = -Tc * N / Den;
  const double B = (c - t) * (C + TT) * (C + Tc) / (Tc - TT);
  return {t + B / (TT + C), B, C};
}
}  // namespace

// The curve goes through the component's own triple point: the model's
// triple temperature is raised to the lower limit of the gas data, which for
// a light gas can lie above its critical point, while the triple pressure is
// the gas record's.
namespace {
double curveTriple(const PRModel& m, int i) {
  const double own = m.pureGasModels ? m.pureGasModels[i]->T_triple : 0.0;
  return own > 0.0 && own < m.TCritical[i] ? own : m.TTriple[i];
}
}  // namespace

double PRModel::threePointTsat(int i, double p) const {
  const Antoine k = antoineOf(TCritical[i], pCritical[i], curveTriple(*this, i), pTriple[i], omega[i]);
  return k.B / (k.A - std::log(p)) - k.C;
}

double PRModel::threePointPsat(int i, double T) const {
  const Antoine k = antoineOf(TCritical[i], pCritical[i], curveTriple(*this, i), pTriple[i], omega[i]);
  return std::exp(k.A - k.B / (T + k.C));
}

double PRModel::Tsat_i(int i, double p) const {
  PureGasModel* g = pureGasModels[i];
  if (g->componentKind == PGM_KIND_CONDENSING && g->vaporPressure && g->dVaporPressuredT) {
    // Tolerances a root of the curve can meet: a record without them never
    // reports success and every start fell back on the closed form.
    Korvella_CNewton newton;
    Korvella_CNewton_initialize(&newton, saturationPressureResiduum, 1e-12, 1e-12);
    double T = 0.5 * TCritical[i];
    const int ok = Korvella_CNewton_getRoot(&newton, g, &T, p, TTriple[i] + 1e-9, TCritical[i] - 1e-9,
                                            0.5 * TCritical[i]);
    // A curve without a value there (-1e300) or a solve that failed gives the
    // closed form instead of a meaningless start.
    const double check = g->vaporPressure(g, T);
    if (ok && std::isfinite(T) && check > 0.0 && std::isfinite(check)) return T;
  }
  return threePointTsat(i, p);
}

double PRModel::pSat_i(int i, double T) const {
  PureGasModel* g = pureGasModels[i];
  if (g->componentKind == PGM_KIND_CONDENSING && g->vaporPressure) {
    const double p = g->vaporPressure(g, T);
    if (p > 0.0 && std::isfinite(p)) return p;
  }
  return threePointPsat(i, T);
}

// ---- stability limits of a pure fluid ------------------------------------------------------

namespace {

void uwOf(int eosType, double* u, double* w) {
  switch (eosType) {
    case SRK:
    case RK:
      *u = 1.0, *w = 0.0;
      return;
    case VDW:
      *u = 0.0, *w = 0.0;
      return;
    default:
      *u = 2.0, *w = -1.0;
  }
}

// (dp/dv)_T of the record's equation at T and molar volume v.
double dpdv(SpinodalData& d, double T, double v) {
  d.model->calc_values(T, d.xi, true, d.x, d.eos);
  double u, w;
  uwOf(d.eosType, &u, &w);
  const double a = d.eos->aMix, b = d.eos->bMix, D = v * v + u * b * v + w * b * b;
  return -d.model->R * T / ((v - b) * (v - b)) + a * (2.0 * v + u * b) / (D * D);
}

void pureFirstComponent(SpinodalData& d) {
  for (int i = 0; i < PR_MAX_COMPONENTS; ++i) d.xi[i] = d.x[i] = 0.0;
  d.xi[0] = d.x[0] = 1.0;
}

// Temperature on the isobar at density rho, from the record's bracket.
double isobarTemperature(const SpinodalData& d, double rho) {
  SpinodalData copy = d;
  copy.rho = rho;
  Korvella_CNewton newton;
  Korvella_CNewton_initialize(&newton, residual_spinodalTemperature, 1e-13, 1e-13);
  double T = 0.5 * (d.Tlow + d.Thigh);
  Korvella_CNewton_getRoot(&newton, &copy, &T, d.p, d.Tlow, d.Thigh, T);
  return T;
}

// The solver's own test asks |dp/dv| < 1e-13 in absolute terms, which a
// root in double precision cannot meet: a root is accepted when the slope is
// small against that of an ideal gas at the same volume.
bool spinodalFound(const SpinodalData& data, KorvellaNewtonCallback residual, double rho) {
  if (!std::isfinite(rho) || !(rho > 0.0)) return false;
  SpinodalData copy = data;
  double f = 0.0, df = 0.0;
  residual(&copy, &f, &df, rho);
  const double v = copy.eos->M / rho, T = copy.T;
  return std::isfinite(f) && std::fabs(f) <= 1e-8 * copy.model->R * T / (v * v);
}

}  // namespace

void residual_spinodalTemperature(void* record, double* f, double* dfdT, double T) {
  SpinodalData& d = *static_cast<SpinodalData*>(record);
  pureFirstComponent(d);
  d.model->calc_values(T, d.xi, true, d.x, d.eos);
  double u, w;
  uwOf(d.eosType, &u, &w);
  const double v = d.eos->M / d.rho, a = d.eos->aMix, b = d.eos->bMix, D = v * v + u * b * v + w * b * b;
  *f = d.model->R * T / (v - b) - a / D;
  *dfdT = d.model->R / (v - b) - d.eos->dadT / D;
}

void residual_spinodalPressure_Tconst(void* record, double* f, double* dfdrho, double rho) {
  SpinodalData& d = *static_cast<SpinodalData*>(record);
  pureFirstComponent(d);
  d.model->calc_values(d.T, d.xi, true, d.x, d.eos);
  const double M = d.eos->M;
  *f = dpdv(d, d.T, M / rho);
  *dfdrho = 500.0 * (dpdv(d, d.T, M / (rho + 0.001)) - dpdv(d, d.T, M / (rho - 0.001)));
}

void residual_spinodalPressure_pconst(void* record, double* f, double* dfdrho, double rho) {
  SpinodalData& d = *static_cast<SpinodalData*>(record);
  pureFirstComponent(d);
  d.model->calc_values(d.Thigh, d.xi, true, d.x, d.eos);
  const double M = d.eos->M;
  const double Tup = isobarTemperature(d, rho + 0.001), Tdown = isobarTemperature(d, rho - 0.001);
  const double fUp = dpdv(d, Tup, M / (rho + 0.001)), fDown = dpdv(d, Tdown, M / (rho - 0.001));
  d.T = isobarTemperature(d, rho);
  *f = dpdv(d, d.T, M / rho);
  *dfdrho = 500.0 * (fUp - fDown);
}

bool PRModel::spinodalAtPressure(bool liquid, double p, double* T, double* rho, PR_EOS_cache* record,
                                 VLEFluidMixtureCache* cache) const {
  SpinodalData data{};
  data.model = this;
  data.eos = record;
  data.M = cache->state.M;
  data.Rs = R / data.M;
  data.T = *T;
  // The superheated liquid ends above the saturation temperature, the
  // subcooled vapour below it (temperatures stay positive).
  data.Tlow = liquid ? *T : 1.0;
  data.Thigh = liquid ? TCritical[0] : *T;
  data.p = p;
  data.eosType = eosType;
  Korvella_CNewton newton;
  Korvella_CNewton_initialize(&newton, residual_spinodalPressure_pconst, 1e-13, 1e-13);
  const double dc = cache->state_ccb.d;
  Korvella_CNewton_getRoot(&newton, &data, rho, 0.0, liquid ? dc : *rho, liquid ? *rho : dc, *rho);
  const bool ok = spinodalFound(data, residual_spinodalPressure_pconst, *rho);
  *T = data.T;
  return ok && std::isfinite(*T) && *T > 0.0;
}

bool PRModel::spinodalAtTemperature(double T, double* p, double* rho, double rhoLow, double rhoHigh,
                                    PR_EOS_cache* record, VLEFluidMixtureCache* cache) const {
  SpinodalData data{};
  data.model = this;
  data.eos = record;
  data.M = cache->state.M;
  data.Rs = R / data.M;
  data.T = T;
  data.p = *p;
  data.eosType = eosType;
  Korvella_CNewton newton;
  Korvella_CNewton_initialize(&newton, residual_spinodalPressure_Tconst, 1e-13, 1e-13);
  Korvella_CNewton_getRoot(&newton, &data, rho, 0.0, rhoLow, rhoHigh, *rho);
  if (!spinodalFound(data, residual_spinodalPressure_Tconst, *rho)) return false;
  pureFirstComponent(data);
  calc_values(T, data.xi, true, data.x, record);
  *p = pressure(T, record->M / *rho, record);
  return std::isfinite(*p);
}

namespace {
void reportSpinodal(VLEFluidMixtureCache* cache, const char* function, const char* what, double value) {
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "No %s stability limit of the fluid found at %g.\n", what, value);
}
}  // namespace

// ---- bubble temperature ------------------------------------------------------------------

bool PRModel::bubbleIteration(double p, double T, int chosen, double* d_liq, double* d_vap, double* xi_vap,
                              bool aboveCritSteps, VLEFluidMixtureCache* cache, SaturationTrace* trace) {
  PRModelCache* c = prCacheOf(cache);
  const double* xi = cache->state.xi;
  double* x = cache->state.x;
  double* y = cache->x_vbubble;
  PR_EOS_cache& L = c->eos_l_bubble;
  PR_EOS_cache& V = c->eos_v_bubble;
  double lnL[PR_MAX_COMPONENTS], dL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS], dV[PR_MAX_COMPONENTS];
  double Ts[PR_MAX_COMPONENTS];
  Mole(xi, x);
  auto toMass = [&]() { Mass(y, xi_vap); };
  auto startComposition = [&](int chosen) {
    for (int i = 0; i < nc; ++i) y[i] = i == chosen ? 1.0 - 0.5 * (1.0 - x[i]) : 0.5 * x[i];
  };
  auto lowestBelow1000 = [&](int fallback) {
    int chosen = fallback;
    double lowest = 1000.0;
    for (int i = 0; i < nc; ++i)
      if (Ts[i] < lowest) {
        lowest = Ts[i];
        chosen = i;
      }
    return chosen;
  };
  auto vapour = [&](double T) {
    toMass();
    calc_values(T, xi_vap, true, y, &V);
    rhov(T, p, d_vap, true, &V);
    lnFugacity(p, T, false, true, false, lnV, nullptr, dV, nullptr, &V);
  };
  auto liquid = [&](double T) {
    calc_values(T, xi, true, x, &L);
    rhol(T, p, R / L.M, d_liq, true, &L);
    lnFugacity(p, T, false, true, false, lnL, nullptr, dL, nullptr, &L);
  };

  int counter = 1, resets = 0;
  double D = 1.0, S = 0.0, dSdT = 0.0, Sold = 0.0, Tlow = -1, Slow = -1, Thigh = 99999, Shigh = 99999;
  enum { RUNNING, CONVERGED, COLLAPSED, LIMITS } outcome = RUNNING;
  while (outcome == RUNNING) {
    // Evaluation at T.
    calc_values(T, xi, true, x, &L);
    toMass();
    calc_values(T, xi_vap, true, y, &V);
    if (nc == 1 || aboveCritSteps) {
      const double Tcct = cache->state_cct.T;
      for (double factor : {1.001, 0.998}) {
        int k = 0;
        while (aboveCrit(T, p, L.aMix, L.bMix) && aboveCrit(T, p, V.aMix, V.bMix) && k != 1000) {
          ++k;
          T = Tcct - factor * (Tcct - T + 1e-7);
          calc_values(T, xi, true, x, &L);
        }
      }
    }
    rhol(T, p, R / L.M, d_liq, true, &L);
    lnFugacity(p, T, false, true, false, lnL, nullptr, dL, nullptr, &L);
    vapour(T);
    if (counter == 1 || std::fabs(Sold - 1.0) > 0.4) {
      for (int round = 0; round < 4; ++round) {
        double sum = 0.0;
        for (int i = 0; i < nc; ++i) sum += x[i] * std::exp(lnL[i] - lnV[i]);
        for (int i = 0; i < nc; ++i) y[i] = x[i] * std::exp(lnL[i] - lnV[i]) / sum;
        vapour(T);
      }
    }
    double K[PR_MAX_COMPONENTS];
    S = dSdT = 0.0;
    for (int i = 0; i < nc; ++i) {
      K[i] = std::exp(lnL[i] - lnV[i]);
      S += x[i] * K[i];
      dSdT += x[i] * K[i] * (dL[i] - dV[i]);
    }
    S = std::max(0.001, std::min(1000.0, S));
    double measure = 0.0;
    const bool reset = (std::fabs(*d_liq / *d_vap - 1.0) < 0.01 && p < 0.9 * cache->state_ccb.p) ||
                       *d_liq < *d_vap || std::isnan(S) || (counter == 50 && (Shigh > 10 || Slow < 0));
    if (reset) {
      for (int i = 0; i < nc; ++i) Ts[i] = Tsat_i(i, p);
      chosen = resets < nc ? resets : lowestBelow1000(chosen);
      double sw = 0.0, swT = 0.0;
      for (int i = 0; i < nc; ++i) {
        sw += omega[i];
        swT += omega[i] * Ts[i];
      }
      T = swT / sw;
      startComposition(chosen);
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) sum += y[i];
      for (int i = 0; i < nc; ++i) y[i] /= sum;
      vapour(T);
      liquid(T);
      D = std::pow(10.0, -(resets + 1));
      ++resets;
      Tlow = Slow = -1;
      Thigh = Shigh = 99999;
      Sold = -1;
      S = -1;
      measure = std::fabs(100000.0 / T);
    } else {
      if (std::fabs(S - 1.0) <= 1e-12) {
        outcome = CONVERGED;
        break;
      }
      double w = Thigh - Tlow;
      if (std::fabs(w / T) <= 1e-12) {
        outcome = COLLAPSED;
        break;
      }
      if (counter > 1 && S > 0) {
        if (dSdT * (S - 1) < 0 && S < 1) {
          Tlow = std::max(T, Tlow);
          Slow = std::max(S, Slow);
        }
        if (dSdT * (S - 1) > 0 && S > 1) {
          Thigh = std::min(T, Thigh);
          Shigh = std::min(S, Shigh);
        }
        w = Thigh - Tlow;
      }
      if (S > 0 && Sold > 0) D = D * std::fabs(1 - Sold) / (std::fabs(S - Sold) + 1e-9);
      if (D < 0.1) D = 0.1;
      if (D > 10.95) D = 10;
      if (nc == 1 && std::fabs(S - 1) < kNewtonNearRoot) D = 1.0;
      limitStep(D, S, dSdT, T, Tlow, Slow, Thigh, Shigh, counter != 1 && Tlow > 0 && Thigh < 10000);
      const double S1 = std::fabs(S - 1);
      const double Tnew = T - D * (S - 1) / dSdT;
      const double dT = Tnew - T;
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) {
        y[i] += x[i] * K[i] * (dL[i] - dV[i]) * dT + (S1 > 0.2 ? x[i] * K[i] : 0.0);
        sum += y[i];
      }
      for (int i = 0; i < nc; ++i) y[i] /= sum;
      T = Tnew;
      measure = std::fabs(w / T);
    }
    if (measure > 1e-12) {
      if (counter > 99 || resets > 7) {
        outcome = LIMITS;
        break;
      }
      ++counter;
      if (S > 0) Sold = S;
    } else {
      outcome = COLLAPSED;
    }
  }
  if (outcome == CONVERGED) {
    // A sum of 1 is not yet equilibrium while the incipient composition still
    // moves (a trace component can be far off): substitution and Newton
    // steps on T together until both hold.
    SubstitutionAccelerator accelerator(nc);
    for (int k = 0; k < kPolishRounds; ++k) {
      double K[PR_MAX_COMPONENTS], before[PR_MAX_COMPONENTS];
      for (int i = 0; i < nc; ++i) K[i] = std::exp(lnL[i] - lnV[i]);
      if (compositionSettled(x, K, y, nc) && std::fabs(S - 1.0) <= 1e-12) break;
      for (int i = 0; i < nc; ++i) before[i] = y[i];
      substitute(x, K, y, nc, false);
      accelerator.after(before, y);
      vapour(T);
      S = dSdT = 0.0;
      for (int i = 0; i < nc; ++i) {
        K[i] = std::exp(lnL[i] - lnV[i]);
        S += x[i] * K[i];
        dSdT += x[i] * K[i] * (dL[i] - dV[i]);
      }
      if (std::fabs(S - 1.0) > 1e-12 && dSdT != 0.0) {
        T -= (S - 1.0) / dSdT;
        liquid(T);
        vapour(T);
        S = 0.0;
        for (int i = 0; i < nc; ++i) S += x[i] * std::exp(lnL[i] - lnV[i]);
      }
    }
  }
  toMass();
  *trace = SaturationTrace{T, D, S, dSdT, counter, resets};
  // A collapsed bracket near S = 1 stands as a result; the check decides.
  return outcome == CONVERGED || (outcome == COLLAPSED && std::fabs(S - 1) <= 0.001);
}

// ---- dew temperature -----------------------------------------------------------------------

bool PRModel::dewIteration(double p, double T, double* d_liq, double* d_vap, double* xi_liq, bool aboveCritSteps,
                           VLEFluidMixtureCache* cache, SaturationTrace* trace) {
  PRModelCache* c = prCacheOf(cache);
  const double* xi = cache->state.xi;
  double* y = cache->state.x;  // the feed vapour
  double* x = cache->x_ldew;
  PR_EOS_cache& V = c->eos_v_dew;
  PR_EOS_cache& L = c->eos_l_dew;
  double lnL[PR_MAX_COMPONENTS], dL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS], dV[PR_MAX_COMPONENTS];
  Mole(xi, y);
  auto toMass = [&]() { Mass(x, xi_liq); };
  auto liquid = [&](double T) {
    toMass();
    calc_values(T, xi_liq, true, x, &L);
    rhol(T, p, R / L.M, d_liq, true, &L);
    lnFugacity(p, T, false, true, false, lnL, nullptr, dL, nullptr, &L);
  };
  auto coldStart = [&](double* T) {
    double sum = 0.0, highest = 0.0;
    int chosen = 0;
    for (int i = 0; i < nc; ++i) {
      const double t = Tsat_i(i, p);
      if (std::isnan(t)) {
        sum /= 1.0 - y[i];
        chosen = i;
      } else {
        sum += y[i] * t;
      }
      if (t > highest) {
        highest = t;
        chosen = i;
      }
    }
    *T = sum;
    for (int i = 0; i < nc; ++i) x[i] = i == chosen ? 1.0 - 0.5 * (1.0 - y[i]) : 0.5 * y[i];
    toMass();
  };
  int counter = 1, resets = 0;
  double D = 1.0, S = 0.0, dSdT = 0.0, Sold = 0.0, Tlow = -1, Slow = -1, Thigh = 99999, Shigh = 99999;
  enum { RUNNING, CONVERGED, COLLAPSED, LIMITS } outcome = RUNNING;
  while (outcome == RUNNING) {
    calc_values(T, xi, true, y, &V);
    if (nc == 1 || aboveCritSteps) {
      const double Tcct = cache->state_cct.T;
      // The steps stay above the lowest saturation temperature, not the gas
      // data's lower limit: a light gas's lies above its critical point.
      double floor, ceiling;
      saturationRange(&floor, &ceiling);
      int k = 0;
      while (aboveCrit(T, p, V.aMix, V.bMix) && k != 1000) {
        ++k;
        T = std::max(Tcct - 1.001 * (Tcct - T + 1e-7), floor);
        calc_values(T, xi, true, y, &V);
      }
      k = 0;
      while (aboveCrit(T, p, V.aMix, V.bMix) && k != 1000) {
        ++k;
        T = Tcct - 0.998 * (Tcct - T + 1e-7);
        calc_values(T, xi, true, y, &V);
      }
    }
    rhov(T, p, d_vap, true, &V);
    lnFugacity(p, T, false, true, false, lnV, nullptr, dV, nullptr, &V);
    liquid(T);
    if (counter == 1 || std::fabs(Sold - 1.0) > 0.4) {
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) sum += y[i] / std::exp(lnL[i] - lnV[i]);
      for (int i = 0; i < nc; ++i) x[i] = y[i] / std::exp(lnL[i] - lnV[i]) / sum;
      liquid(T);
    }
    double K[PR_MAX_COMPONENTS];
    S = dSdT = 0.0;
    for (int i = 0; i < nc; ++i) {
      K[i] = std::exp(lnL[i] - lnV[i]);
      S += y[i] / K[i];
      dSdT += y[i] / K[i] * (dV[i] - dL[i]);
    }
    S = std::max(0.001, std::min(1000.0, S));
    double measure = 0.0;
    const bool reset = std::fabs(*d_liq / *d_vap - 1.0) < 0.001 || std::isnan(S) ||
                       (counter == 50 && (Shigh > 10 || Slow < 0));
    if (reset) {
      ++resets;
      coldStart(&T);
      Mole(xi_liq, x);
      liquid(T);
      Tlow = Slow = -1;
      Thigh = Shigh = 99999;
      Sold = -1;
      S = -1;
      measure = std::fabs(100000.0 / T);
    } else {
      if (std::fabs(S - 1.0) <= 1e-12) {
        outcome = CONVERGED;
        break;
      }
      double w = Thigh - Tlow;
      if (std::fabs(w / T) <= 1e-12) {
        outcome = COLLAPSED;
        break;
      }
      if (counter > 1 && S > 0) {
        if (dSdT * (S - 1) < 0) {
          Tlow = std::max(T, Tlow);
          Slow = std::max(S, Slow);
        }
        if (dSdT * (S - 1) > 0) {
          Thigh = std::min(T, Thigh);
          Shigh = std::min(S, Shigh);
        }
        w = Thigh - Tlow;
      }
      if (S > 0 && Sold > 0) D = D * (1 - Sold) / (S - Sold);
      if (!std::isfinite(D)) D = 1;
      else if (D < 0.1) D = 0.1;
      else if (D > 10.95) D = 10;
      limitStep(D, S, dSdT, T, Tlow, Slow, Thigh, Shigh, counter != 1 && Tlow > 0 && Thigh < 10000);
      const double S1 = std::fabs(S - 1);
      const double Tnew = T - D * (S - 1) / dSdT;
      const double dT = Tnew - T;
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) {
        x[i] = S1 <= 0.2 ? x[i] + y[i] / K[i] * (dV[i] - dL[i]) * dT : y[i] / K[i];
        sum += x[i];
      }
      for (int i = 0; i < nc; ++i) x[i] /= sum;
      T = Tnew;
      measure = std::fabs(w / T);
    }
    if (measure > 1e-12) {
      if (counter > 99 || resets > 4) {
        outcome = LIMITS;
        break;
      }
      ++counter;
      if (S > 0) Sold = S;
    } else {
      outcome = COLLAPSED;
    }
  }
  if (outcome == CONVERGED) {
    auto feedVapour = [&](double t) {
      calc_values(t, xi, true, y, &V);
      rhov(t, p, d_vap, true, &V);
      lnFugacity(p, t, false, true, false, lnV, nullptr, dV, nullptr, &V);
    };
    SubstitutionAccelerator accelerator(nc);
    for (int k = 0; k < kPolishRounds; ++k) {
      double K[PR_MAX_COMPONENTS], before[PR_MAX_COMPONENTS];
      for (int i = 0; i < nc; ++i) K[i] = std::exp(lnL[i] - lnV[i]);
      if (compositionSettled(y, K, x, nc, true) && std::fabs(S - 1.0) <= 1e-12) break;
      for (int i = 0; i < nc; ++i) before[i] = x[i];
      substitute(y, K, x, nc, true);
      accelerator.after(before, x);
      liquid(T);
      S = dSdT = 0.0;
      for (int i = 0; i < nc; ++i) {
        K[i] = std::exp(lnL[i] - lnV[i]);
        S += y[i] / K[i];
        dSdT += y[i] / K[i] * (dV[i] - dL[i]);
      }
      if (std::fabs(S - 1.0) > 1e-12 && dSdT != 0.0) {
        T -= (S - 1.0) / dSdT;
        feedVapour(T);
        liquid(T);
        S = 0.0;
        for (int i = 0; i < nc; ++i) S += y[i] / std::exp(lnL[i] - lnV[i]);
      }
    }
  }
  toMass();
  *trace = SaturationTrace{T, D, S, dSdT, counter, resets};
  return outcome == CONVERGED || (outcome == COLLAPSED && std::fabs(S - 1) <= 0.001);
}

// ---- bubble and dew temperature: starts, checks and the march ---------------------------------

namespace {

// An answer of a saturation search is the equilibrium it claims: every ln f
// equal to this, and phases that are two roots, not one.
constexpr double kFugacityTolerance = 1e-9;
constexpr double kTrivialDensityGap = 1e-4;
// A state on a saturation line has tm = 0 at its incipient phase, met to the
// rounding of the logarithms.
constexpr double kStabilityTolerance = 1e-9;
// Steps of the march over the temperature range.
constexpr int kScanSteps = 240;

double wilsonK(const PRModel& m, int i, double T, double p) {
  return m.pCritical[i] / p * std::exp(5.373 * (1.0 + m.omega[i]) * (1.0 - m.TCritical[i] / T));
}

// Wilson's estimate of the saturation temperature (the sum of z K or z/K is
// 1), and the incipient composition it gives there.
double wilsonStart(const PRModel& m, bool dew, double p, const double* z, double Tlow, double Thigh, double* w) {
  auto lnSum = [&](double T) {
    double s = 0.0;
    for (int i = 0; i < m.nc; ++i) s += dew ? z[i] / wilsonK(m, i, T, p) : z[i] * wilsonK(m, i, T, p);
    return std::log(s);
  };
  double lo = Tlow, hi = Thigh;
  const double flo = lnSum(lo), fhi = lnSum(hi);
  double T = std::fabs(flo) < std::fabs(fhi) ? lo : hi;
  if ((flo > 0.0) != (fhi > 0.0)) {
    for (int k = 0; k < 60; ++k) {
      const double mid = std::sqrt(lo * hi);
      ((lnSum(mid) > 0.0) == (flo > 0.0) ? lo : hi) = mid;
    }
    T = std::sqrt(lo * hi);
  }
  double sum = 0.0;
  for (int i = 0; i < m.nc; ++i) {
    w[i] = dew ? z[i] / wilsonK(m, i, T, p) : z[i] * wilsonK(m, i, T, p);
    sum += w[i];
  }
  for (int i = 0; i < m.nc; ++i) w[i] /= sum;
  return T;
}

bool compositionUsable(const double* w, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!(w[i] >= 0.0 && w[i] <= 1.0 + 1e-12)) return false;
    sum += w[i];
  }
  return std::fabs(sum - 1.0) <= 1e-9;
}

}  // namespace

void PRModel::saturationRange(double* Tlow, double* Thigh) const {
  double low = 1e300, high = 0.0;
  for (int i = 0; i < nc; ++i) {
    low = std::min(low, liquidLimit(i));
    high = std::max(high, TCritical[i]);
  }
  *Tlow = low;
  *Thigh = 1.2 * high;
}

double PRModel::phaseFugacity(double T, double p, const double* x, bool liquid, double* lnphi) const {
  PR_EOS_cache r;
  double xi[PR_MAX_COMPONENTS], xs[PR_MAX_COMPONENTS];
  Mass(x, xi);
  calc_values(T, xi, false, xs, &r);
  double d = -1.0;
  if (liquid) rhol(T, p, R / r.M, &d, false, &r);
  else rhov(T, p, &d, false, &r);
  if (!(d > 0.0) || !std::isfinite(d)) return -1.0;
  lnFugacity(p, T, false, false, false, lnphi, nullptr, nullptr, nullptr, &r);
  return d;
}

bool PRModel::liquidRootStable(double T, double p, const double* x) const {
  double lnL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS];
  const double dL = phaseFugacity(T, p, x, true, lnL);
  const double dV = phaseFugacity(T, p, x, false, lnV);
  if (!(dL > 0.0)) return false;
  if (!(dV > 0.0)) return true;
  double g = 0.0;
  for (int i = 0; i < nc; ++i) g += x[i] * (lnL[i] - lnV[i]);
  return g < 0.0;
}

bool PRModel::pureSaturation(bool atPressure, double value, double dc, double* other, double* gap) const {
  const double one[PR_MAX_COMPONENTS] = {1.0};
  // Negative where the liquid is the stable phase (T below, p above the
  // saturation), positive where the vapour is.
  auto side = [&](double T, double p) {
    PR_EOS_cache r;
    double xs[PR_MAX_COMPONENTS];
    calc_values(T, one, false, xs, &r);
    if (aboveCrit(T, p, r.aMix, r.bMix)) {
      double d = -1.0;
      rhov(T, p, &d, false, &r);
      return d > 0.0 && std::isfinite(d) ? (d > dc ? -1.0 : 1.0) : std::nan("");
    }
    double lnL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS];
    if (phaseFugacity(T, p, one, true, lnL) < 0.0 || phaseFugacity(T, p, one, false, lnV) < 0.0)
      return std::nan("");
    return lnL[0] - lnV[0];
  };
  // The dew iteration answers saturation temperatures below the lowest
  // saturation point of the data as well; this search reaches as far down as
  // the model's states do.
  double Tlow, Thigh;
  temperatureRange(&Tlow, &Thigh);
  if (!(dc > 0.0) || !(value > 0.0) || (atPressure ? value >= pCritical[0] : value >= TCritical[0]))
    return false;
  // Over T the liquid side is the lower end; over ln p the upper one. Near
  // the model's lowest temperature the pressure can lie far below 1e-12 of
  // the critical one (propane at 47 K: some 1e-13 Pa).
  double lo = atPressure ? Tlow : std::log(1e-100 * pCritical[0]);
  double hi = atPressure ? TCritical[0] : std::log(pCritical[0]);
  auto at = [&](double x) { return atPressure ? side(x, value) : -side(value, std::exp(x)); };
  const double fLo = at(lo), fHi = at(hi);
  if (!(fLo < 0.0 && fHi > 0.0)) return false;
  double f = NAN, mid = lo;
  for (int k = 0; k < 200 && hi - lo > 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(hi); ++k) {
    mid = 0.5 * (lo + hi);
    f = at(mid);
    if (std::isnan(f)) return false;
    if (f == 0.0) break;
    (f < 0.0 ? lo : hi) = mid;
  }
  const double T = atPressure ? mid : value, p = atPressure ? value : std::exp(mid);
  // The answer lies where both roots exist.
  PR_EOS_cache r;
  double xs[PR_MAX_COMPONENTS];
  calc_values(T, one, false, xs, &r);
  if (aboveCrit(T, p, r.aMix, r.bMix)) return false;
  *other = atPressure ? T : p;
  *gap = side(T, p);
  return std::isfinite(*gap);
}

bool PRModel::vapourAtLowestTemperature(double p) const {
  if (nc != 1 || !(p > 0.0) || !(p < pCritical[0])) return false;
  double Tlow, Thigh;
  temperatureRange(&Tlow, &Thigh);
  const double one[PR_MAX_COMPONENTS] = {1.0};
  double lnL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS];
  if (phaseFugacity(Tlow, p, one, false, lnV) < 0.0) return false;
  // Without a liquid root there the vapour is the only state.
  return phaseFugacity(Tlow, p, one, true, lnL) < 0.0 || lnL[0] > lnV[0];
}

bool PRModel::phasesInEquilibrium(double T, double p, const double* x, const double* y) const {
  if (!(T > 0.0) || !std::isfinite(T) || !compositionUsable(x, nc) || !compositionUsable(y, nc)) return false;
  double lnL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS];
  const double dl = phaseFugacity(T, p, x, true, lnL), dv = phaseFugacity(T, p, y, false, lnV);
  if (dl < 0.0 || dv < 0.0 || std::fabs(dl / dv - 1.0) < kTrivialDensityGap) return false;
  for (int i = 0; i < nc; ++i) {
    if (x[i] == 0.0 && y[i] == 0.0) continue;  // absent from both phases
    if (!(x[i] > 0.0 && y[i] > 0.0)) return false;
    const double gap = std::log(x[i]) + lnL[i] - std::log(y[i]) - lnV[i];
    if (!(std::fabs(gap) <= kFugacityTolerance)) return false;
  }
  return true;
}

// The tangent-plane test of a homogeneous state of mole fractions z whose
// ln phi_i are lnRef: a phase of composition W lowers the Gibbs energy where
// tm(W) = 1 + sum W_i (ln W_i + ln phi_i(W) - ln z_i - lnRef_i - 1) < 0. The
// bubble and dew lines alone miss such phases: below the "bubble point" of
// 30 % CO2 in nitrogen at 1 MPa the liquid parts into a nitrogen-rich and a
// CO2-rich liquid, and above the mean of the critical pressures the lines are
// not searched at all (70 % CO2 at 8 MPa splits up to some 265 K). Trials: the
// feed on its other root, Wilson's vapour and liquid, and beyond two
// components a phase rich in each, iterated by successive substitution.
bool PRModel::homogeneousIsStable(double T, double p, const double* z, const double* lnRef) const {
  double dRef[PR_MAX_COMPONENTS];
  for (int i = 0; i < nc; ++i) dRef[i] = z[i] > 0.0 ? std::log(z[i]) + lnRef[i] : 0.0;
  // ln phi of W: the feed's on its root of lower Gibbs energy, a trial's on
  // its own side's root where it has one (Wilson's vapour the vapour's, the
  // others the liquid's).
  auto evaluate = [&](int k, const double* w, double* lnphi) {
    double lnL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS];
    const double dl = k == 1 ? -1.0 : phaseFugacity(T, p, w, true, lnL);
    const double dv = k == 0 || k == 1 || !(dl > 0.0) ? phaseFugacity(T, p, w, false, lnV) : -1.0;
    if (!(dl > 0.0) && !(dv > 0.0)) return false;
    bool liquid = dl > 0.0;
    if (liquid && dv > 0.0) {
      double gl = 0.0, gv = 0.0;
      for (int i = 0; i < nc; ++i) gl += w[i] * lnL[i], gv += w[i] * lnV[i];
      liquid = gl < gv;
    }
    std::copy(liquid ? lnL : lnV, (liquid ? lnL : lnV) + nc, lnphi);
    return true;
  };
  // A binary needs the liquids rich in each component as well: Wilson's
  // nitrogen-rich trial is taken on the vapour's root, and at 74 K the liquid
  // of 97 % CO2 parts into a nitrogen-rich liquid that only a liquid trial
  // finds.
  const int trials = 3 + nc;
  for (int k = 0; k < trials; ++k) {
    double W[PR_MAX_COMPONENTS];
    for (int i = 0; i < nc; ++i) {
      if (k == 0) W[i] = z[i];
      else if (k == 1) W[i] = z[i] * wilsonK(*this, i, T, p);
      else if (k == 2) W[i] = z[i] / wilsonK(*this, i, T, p);
      else W[i] = z[i] > 0.0 ? (i == k - 3 ? 1.0 : 1e-3 / nc) : 0.0;
    }
    if (k >= 3 && !(z[k - 3] > 0.0 && z[k - 3] < 1.0)) continue;
    for (int it = 0; it < 100; ++it) {
      double w[PR_MAX_COMPONENTS], lnphi[PR_MAX_COMPONENTS], sum = 0.0;
      for (int i = 0; i < nc; ++i) sum += W[i];
      if (!(sum > 0.0) || !std::isfinite(sum)) break;
      for (int i = 0; i < nc; ++i) w[i] = W[i] / sum;
      if (!evaluate(k, w, lnphi)) break;
      double tm = 1.0, change = 0.0, offFeed = 0.0;
      for (int i = 0; i < nc; ++i) {
        if (!(W[i] > 0.0)) continue;
        tm += W[i] * (std::log(W[i]) + lnphi[i] - dRef[i] - 1.0);
        const double next = std::exp(dRef[i] - lnphi[i]);
        change = std::max(change, std::fabs(std::log(next / W[i])));
        offFeed = std::max(offFeed, std::fabs(w[i] - z[i]));
        W[i] = next;
      }
      if (tm < -kStabilityTolerance) return false;
      // Settled, or on its way into the state itself.
      if (k == 0 || change < 1e-10 || (it > 0 && offFeed < 1e-7)) break;
    }
  }
  return true;
}

bool PRModel::phaseIsStable(double T, double p, const double* z, bool liquid) const {
  double lnphi[PR_MAX_COMPONENTS];
  if (phaseFugacity(T, p, z, liquid, lnphi) < 0.0) return false;
  return homogeneousIsStable(T, p, z, lnphi);
}

bool PRModel::saturationScan(bool dew, double p, double* d_liq, double* d_vap, double* xi_inc, bool aboveCritSteps,
                             VLEFluidMixtureCache* cache, SaturationTrace* trace) {
  const double* z = cache->state.x;
  double* inc = dew ? cache->x_ldew : cache->x_vbubble;
  double Tlow, Thigh;
  saturationRange(&Tlow, &Thigh);
  double lnFeed[PR_MAX_COMPONENTS], lnInc[PR_MAX_COMPONENTS], w[PR_MAX_COMPONENTS];
  // The incipient phase at T by successive substitution from w; ln of the
  // equilibrium sum, or NaN where the two phases are one root.
  auto sumAt = [&](double T) -> double {
    const double dFeed = phaseFugacity(T, p, z, !dew, lnFeed);
    double S = NAN;
    for (int k = 0; k < 60; ++k) {
      const double dInc = phaseFugacity(T, p, w, dew, lnInc);
      if (dFeed < 0.0 || dInc < 0.0 || std::fabs(dInc / dFeed - 1.0) < 1e-3) return NAN;
      double t[PR_MAX_COMPONENTS], change = 0.0;
      S = 0.0;
      for (int i = 0; i < nc; ++i) {
        t[i] = z[i] * std::exp(lnFeed[i] - lnInc[i]);
        S += t[i];
      }
      if (!(S > 0.0) || !std::isfinite(S)) return NAN;
      for (int i = 0; i < nc; ++i) {
        change = std::max(change, std::fabs(t[i] / S - w[i]));
        w[i] = t[i] / S;
      }
      if (change < 1e-12) break;
    }
    return std::log(S);
  };
  const double dT = (Thigh - Tlow) / kScanSteps;
  const bool nearCritical = p > 0.8 * cache->state_ccb.p;
  // A sign change of the sum between Ta, whose incipient phase wa is the
  // start, and Tb: bisection on that branch, then the Newton from there.
  auto converged = [&](double Ta, double fa, const double* wa, double Tb) {
    double a = Ta, b = Tb, fA = fa, wA[PR_MAX_COMPONENTS];
    std::copy(wa, wa + nc, wA);
    for (int k = 0; k < 40 && std::fabs(b - a) > 1e-9 * std::max(a, b); ++k) {
      const double mid = 0.5 * (a + b);
      std::copy(wA, wA + nc, w);
      const double fm = sumAt(mid);
      if (std::isnan(fm)) break;
      if ((fm > 0.0) == (fA > 0.0)) {
        a = mid;
        fA = fm;
        std::copy(w, w + nc, wA);
      } else {
        b = mid;
      }
    }
    std::copy(wA, wA + nc, inc);
    const double start = 0.5 * (a + b);
    int chosen = 0;
    const bool iterated = dew ? dewIteration(p, start, d_liq, d_vap, xi_inc, aboveCritSteps, cache, trace)
                              : bubbleIteration(p, start, chosen, d_liq, d_vap, xi_inc, aboveCritSteps, cache, trace);
    // Next to the critical region the equations also hold where the feed
    // is already inside the two-phase band, with an incipient phase next to
    // the feed: such a point is passed over for the next change of sign.
    return iterated && trace->T >= std::min(Ta, Tb) - dT && trace->T <= std::max(Ta, Tb) + dT &&
           phasesInEquilibrium(trace->T, p, dew ? inc : z, dew ? z : inc) &&
           (!nearCritical || phaseIsStable(trace->T, p, z, !dew));
  };
  // Next to the critical region the incipient phase merges into the feed,
  // and the point can lie inside the step where it does (50 % nitrogen
  // with oxygen at 4.1 MPa: the dew point, 0.08 K above the last step with
  // an incipient liquid, in a two-phase band 0.4 K wide): a step between a
  // temperature with an incipient phase and one without is marched again
  // in fine steps from the side that has it, the phase carried along (50
  // of them; 200 in the searches below, which run only next to the
  // critical region).
  constexpr int kFineSteps = 200, kTransitionSteps = 50;
  auto fineMarch = [&](double T0, double f0, const double* w0, double Tend) {
    double Tp = T0, fp = f0, wp[PR_MAX_COMPONENTS];
    std::copy(w0, w0 + nc, wp);
    std::copy(w0, w0 + nc, w);
    for (int k = 1; k <= kTransitionSteps; ++k) {
      const double T = T0 + (Tend - T0) * k / kTransitionSteps;
      const double f = sumAt(T);
      if (std::isnan(f)) return false;
      if ((f > 0.0) != (fp > 0.0)) return converged(Tp, fp, wp, T);
      Tp = T;
      fp = f;
      std::copy(w, w + nc, wp);
    }
    return false;
  };
  // There one scan's incipient phase can merge into the feed at every step
  // while the other point of the pressure was found next to it (the same
  // mixture's bubble point lies 0.39 K below its dew point, and at 4.05 MPa
  // only the bubble scan finds a phase). That point's tie line, reflected
  // through the feed, starts the incipient phase on fine steps away from its
  // temperature until the sum changes sign. Only there: the phases of that
  // point differ by less than a factor of 2 in density (1.4 at 4.1 MPa).
  auto reflectedFromOtherPoint = [&]() {
    const KorvellaFullState& other = dew ? cache->state_l_bubble : cache->state_v_dew;
    const double* xOther = dew ? cache->x_vbubble : cache->x_ldew;
    const double dOther = dew ? cache->d_vbubble : cache->d_ldew;
    if (other.p != p || !(other.T > 0.0) || !(std::max(other.d, dOther) < 2.0 * std::min(other.d, dOther)) ||
        !phasesInEquilibrium(other.T, p, dew ? z : xOther, dew ? xOther : z))
      return false;
    double wReflected[PR_MAX_COMPONENTS], sumW = 0.0;
    for (int i = 0; i < nc; ++i) {
      wReflected[i] = std::max(0.0, 2.0 * z[i] - xOther[i]);
      sumW += wReflected[i];
    }
    if (!(sumW > 0.0)) return false;
    for (int i = 0; i < nc; ++i) wReflected[i] /= sumW;
    const double Tend = dew ? std::min(Thigh, other.T + 2.0 * dT) : std::max(Tlow, other.T - 2.0 * dT);
    double Tp = NAN, fp = NAN, wp[PR_MAX_COMPONENTS];
    for (int k = 0; k <= kFineSteps; ++k) {
      const double T = other.T + (Tend - other.T) * k / kFineSteps;
      if (std::isnan(Tp)) std::copy(wReflected, wReflected + nc, w);
      const double f = sumAt(T);
      if (!std::isnan(f) && !std::isnan(Tp) && (f > 0.0) != (fp > 0.0) && converged(Tp, fp, wp, T)) return true;
      Tp = std::isnan(f) ? NAN : T;
      fp = f;
      std::copy(w, w + nc, wp);
    }
    return false;
  };
  double Tprev = NAN, fprev = NAN, wprev[PR_MAX_COMPONENTS];
  // Down from Ttop in n steps of size step, each phase carried on to the
  // next temperature or, where it merged into the feed, started afresh.
  auto scan = [&](double Ttop, double step, int n) {
    Tprev = NAN;
    wilsonStart(*this, dew, p, z, Tlow, Thigh, w);
    for (int k = 0; k <= n; ++k) {
      const double T = Ttop - k * step;
      const double f = sumAt(T);
      if (std::isnan(f)) {
        if (!std::isnan(Tprev) && fineMarch(Tprev, fprev, wprev, T)) return true;
        // The trivial solution: start the next temperature afresh.
        wilsonStart(*this, dew, p, z, T - step, T - step, w);
        Tprev = NAN;
        continue;
      }
      if (std::isnan(Tprev) && k > 0) {
        double wHere[PR_MAX_COMPONENTS];
        std::copy(w, w + nc, wHere);
        if (fineMarch(T, f, wHere, T + step)) return true;
        std::copy(wHere, wHere + nc, w);
      }
      if (!std::isnan(Tprev) && (f > 0.0) != (fprev > 0.0)) {
        if (converged(T, f, w, Tprev)) return true;
        std::copy(wprev, wprev + nc, w);
      }
      Tprev = T;
      fprev = f;
      std::copy(w, w + nc, wprev);
    }
    return false;
  };
  if (scan(Thigh, dT, kScanSteps) || reflectedFromOtherPoint()) return true;
  // Nearer still (the same mixture at 4.15 MPa, 0.25 K of two phases) an
  // incipient phase of its own is had only within a fraction of a step
  // around the points, none of them on a step: fine steps where the feed's
  // density falls fastest with temperature, which the points flank.
  if (!nearCritical) return false;
  double lnFeedOnly[PR_MAX_COMPONENTS], steepest = 0.0, Tsteep = NAN;
  double dPrev = phaseFugacity(Thigh, p, z, true, lnFeedOnly);
  for (int k = 1; k <= kScanSteps; ++k) {
    const double T = Thigh - k * dT;
    const double d = phaseFugacity(T, p, z, true, lnFeedOnly);
    if (d > 0.0 && dPrev > 0.0 && d - dPrev > steepest) steepest = d - dPrev, Tsteep = T + 0.5 * dT;
    dPrev = d;
  }
  return !std::isnan(Tsteep) && scan(std::max(Tsteep + 2.0 * dT, Tlow + 4.0 * dT), 4.0 * dT / kFineSteps, kFineSteps);
}

bool PRModel::saturationTemperature(bool dew, double p, double* d_liq, double* d_vap, double* xi_inc, double* Tout,
                                    bool aboveCritSteps, bool quiet, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  double* z = cache->state.x;
  Mole(cache->state.xi, z);
  double* inc = dew ? cache->x_ldew : cache->x_vbubble;
  PRSaturationMemory& memory = dew ? c->lastDew : c->lastBubble;
  double Tlow, Thigh;
  saturationRange(&Tlow, &Thigh);
  SaturationTrace trace{};
  auto run = [&](double T0, int chosen) {
    const bool iterated = dew ? dewIteration(p, T0, d_liq, d_vap, xi_inc, aboveCritSteps, cache, &trace)
                              : bubbleIteration(p, T0, chosen, d_liq, d_vap, xi_inc, aboveCritSteps, cache, &trace);
    const bool inRange = nc == 1 || (trace.T >= Tlow && trace.T <= Thigh);
    return iterated && inRange && phasesInEquilibrium(trace.T, p, dew ? inc : z, dew ? z : inc);
  };
  // The components' saturation temperatures: the dew iteration starts at
  // their mean with the liquid rich in the least volatile one, the bubble
  // iteration with the vapour rich in the most volatile one.
  double Ts[PR_MAX_COMPONENTS], Tmean = 0.0, sum = 0.0;
  int volatileOne = 0, heavyOne = 0;
  for (int i = 0; i < nc; ++i) {
    Ts[i] = Tsat_i(i, p);
    if (std::isnan(Ts[i])) {
      sum /= 1.0 - z[i];
      continue;
    }
    sum += z[i] * Ts[i];
    if (Ts[i] < Ts[volatileOne]) volatileOne = i;
    if (Ts[i] > Ts[heavyOne]) heavyOne = i;
  }
  Tmean = sum;
  const int enriched = dew ? heavyOne : volatileOne;
  bool found = false;
  // 1. From the object's last point of this kind and composition.
  if (nc > 1 && memory.known) {
    std::copy(memory.incipient, memory.incipient + nc, inc);
    found = run(memory.T, volatileOne);
  }
  // 2. From Wilson's K-factors.
  if (!found && nc > 1) {
    const double T0 = wilsonStart(*this, dew, p, z, Tlow, Thigh, inc);
    found = run(T0, volatileOne);
  }
  // 3. From the components' saturation temperatures.
  if (!found) {
    for (int i = 0; i < nc; ++i) inc[i] = i == enriched ? 1.0 - 0.5 * (1.0 - z[i]) : 0.5 * z[i];
    found = run(Tmean, volatileOne);
  }
  // 4. Whether there is a point at all: the march over the range.
  if (!found && nc > 1) found = saturationScan(dew, p, d_liq, d_vap, xi_inc, aboveCritSteps, cache, &trace);
  // 5. A pure fluid's start from its vapour-pressure data can lie where the
  // equation has one root at p (near the critical point, where the equation's
  // curve lies off the data's): from the equation's own saturation.
  double T5 = 0.0, gap = 0.0;
  if (!found && nc == 1 && pureSaturation(true, p, cache->state_ccb.d, &T5, &gap)) {
    inc[0] = 1.0;
    found = run(T5, 0);
  }
  if (found) {
    Mass(inc, xi_inc);
    memory.known = true;
    memory.T = trace.T;
    std::copy(inc, inc + nc, memory.incipient);
    *Tout = trace.T;
    return true;
  }
  memory.known = false;
  if (!quiet) {
    char text[200];
    compositionText(cache, text);
    KORVELLA_ERROR(cache->callbackFunctions, dew ? "PRModel::TDew" : "PRModel::TBubble", cache->mediumPointerID,
                   "%s temperature calculation failed for p=%g, xi={%s}, Debug info: {D=%g, S=%g, dSdT=%g, "
                   "counter=%d}\n",
                   dew ? "Dew" : "Bubble", p, text, trace.D, trace.S, trace.dSdT, trace.counter);
  }
  *Tout = -1.0;
  return false;
}

// With SPINODALS a pure fluid's saturation states are the stability limits
// at p: the liquid's (superheated) and the vapour's (subcooled), each found
// from the saturation temperature, where the other phase's density is the
// incipient one.
bool PRModel::spinodalSaturation(bool liquid, double p, double* d_liq, double* d_vap, double* Tout, bool quiet,
                                 VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  PR_EOS_cache& L = liquid ? c->eos_l_bubble : c->eos_l_dew;
  PR_EOS_cache& V = liquid ? c->eos_v_bubble : c->eos_v_dew;
  double* x = cache->state.x;
  Mole(cache->state.xi, x);
  double T = Tsat_i(0, p);
  calc_values(T, cache->state.xi, true, x, &L);
  rhol(T, p, R / L.M, d_liq, true, &L);
  calc_values(T, cache->state.xi, true, x, &V);
  rhov(T, p, d_vap, true, &V);
  const bool ok = spinodalAtPressure(liquid, p, &T, liquid ? d_liq : d_vap, liquid ? &L : &V, cache);
  if (!ok && !quiet)
    reportSpinodal(cache, liquid ? "PRModel::TBubble" : "PRModel::TDew",
                   liquid ? "liquid-side pressure" : "vapour-side pressure", p);
  *Tout = T;
  return ok;
}

bool PRModel::TBubble_xi(double p, double* d_liq, double* d_vap, double* xi_vap, double* Tout, bool aboveCritSteps,
                         bool quiet, VLEFluidMixtureCache* cache) {
  if (nc == 1 && computeSpinodals) return spinodalSaturation(true, p, d_liq, d_vap, Tout, quiet, cache);
  return saturationTemperature(false, p, d_liq, d_vap, xi_vap, Tout, aboveCritSteps, quiet, cache);
}

bool PRModel::TDew_xi(double p, double* d_liq, double* d_vap, double* xi_liq, double* Tout, bool aboveCritSteps,
                      bool quiet, VLEFluidMixtureCache* cache) {
  if (nc == 1 && computeSpinodals) return spinodalSaturation(false, p, d_liq, d_vap, Tout, quiet, cache);
  return saturationTemperature(true, p, d_liq, d_vap, xi_liq, Tout, aboveCritSteps, quiet, cache);
}

// ---- bubble pressure ---------------------------------------------------------------------

bool PRModel::pBubble_xi(double T, double* d_liq, double* d_vap, double* xi_vap, double* pOut, bool aboveCritSteps,
                         bool quiet, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  const double* xi = cache->state.xi;
  double* x = cache->state.x;
  double* y = cache->x_vbubble;
  PR_EOS_cache& L = c->eos_l_bubble;
  PR_EOS_cache& V = c->eos_v_bubble;
  double lnL[PR_MAX_COMPONENTS], dL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS], dV[PR_MAX_COMPONENTS];
  Mole(xi, x);
  auto toMass = [&]() { Mass(y, xi_vap); };
  auto startComposition = [&](int chosen) {
    double sum = 0.0;
    for (int i = 0; i < nc; ++i) {
      y[i] = i == chosen ? 1.0 - 0.5 * (1.0 - x[i]) : 0.5 * x[i];
      sum += y[i];
    }
    for (int i = 0; i < nc; ++i) y[i] /= sum;
    toMass();
  };
  double p = 0.0;
  int chosen = 0;
  if (nc > 1 && cache->state_l_bubble.p >= 0 && usable(xi_vap[0])) {
    p = cache->state_l_bubble.p;
    Mole(xi_vap, y);
  } else {
    for (int i = 0; i < nc; ++i) {
      const double ps = pSat_i(i, T);
      if (ps >= 1e299) {
        p /= 1.0 - x[i];
      } else {
        p += x[i] * ps;
        chosen = i;
      }
    }
    if (nc == 1) p = std::max(p, pCritical[0] / 1000.0);
    if (usable(xi_vap[0])) Mole(xi_vap, y);
    else startComposition(chosen);
    if (nc == 1 && computeSpinodals) {
      // The liquid's limit is the bubble side; the vapour's goes to the dew state.
      calc_values(T, xi, true, x, &L);
      rhol(T, p, R / L.M, d_liq, true, &L);
      toMass();
      calc_values(T, xi_vap, true, y, &V);
      rhov(T, p, d_vap, true, &V);
      double pLiquid = p, pVapour = p;
      const double dc = cache->state_ccb.d;
      const bool ok = spinodalAtTemperature(T, &pLiquid, d_liq, dc, *d_liq, &L, cache) &&
                      spinodalAtTemperature(T, &pVapour, d_vap, *d_vap, dc, &V, cache);
      if (!ok) {
        if (!quiet) reportSpinodal(cache, "PRModel::pBubble", "temperature", T);
        return false;
      }
      *pOut = pLiquid;
      cache->state_v_dew.p = pVapour;
      cache->state_v_dew.d = *d_vap;
      cache->d_ldew = *d_liq;
      return true;
    }
  }
  double D = 0.5, S = 0.0, dSdp = 0.0, Sold = 0.0, S1 = 0.0;
  double plow = -1, Slow = -1, phigh = 1e10, Shigh = 1e10;
  int counter = 1, resets = 0;
  auto vapourAt = [&](double pp) {
    toMass();
    calc_values(T, xi_vap, true, y, &V);
    rhov(T, pp, d_vap, true, &V);
    lnFugacity(pp, T, true, false, false, lnV, dV, nullptr, nullptr, &V);
  };
  auto liquidAt = [&](double pp) {
    calc_values(T, xi, true, x, &L);
    rhol(T, pp, R / L.M, d_liq, true, &L);
    lnFugacity(pp, T, true, false, false, lnL, dL, nullptr, nullptr, &L);
  };
  bool done = false;
  bool justReset = false;
  while (!done) {
    justReset = false;
    calc_values(T, xi, true, x, &L);
    if (nc == 1 || aboveCritSteps) {
      const double pccb = cache->state_ccb.p;
      int k = 0;
      while (aboveCrit(T, p, L.aMix, L.bMix) && k < 1000) {
        ++k;
        p = pccb - 1.001 * (pccb - p + 1e-7);
      }
      if (k == 1000) {
        k = 0;
        while (aboveCrit(T, p, L.aMix, L.bMix) && k < 1000) {
          ++k;
          p = pccb - 0.998 * (pccb - p + 1e-7);
        }
      }
    }
    rhol(T, p, R / L.M, d_liq, true, &L);
    lnFugacity(p, T, true, false, false, lnL, dL, nullptr, nullptr, &L);
    double K[PR_MAX_COMPONENTS];
    for (int round = 0; round < 4; ++round) {
      vapourAt(p);
      for (int i = 0; i < nc; ++i) K[i] = std::exp(lnL[i] - lnV[i]);
      if (round == 3) break;
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) sum += K[i] * x[i];
      for (int i = 0; i < nc; ++i) y[i] = K[i] * x[i] / sum;
    }
    S = dSdp = 0.0;
    for (int i = 0; i < nc; ++i) {
      S += K[i] * x[i];
      dSdp += K[i] * x[i] * (dL[i] - dV[i]);
    }
    S = std::max(0.001, std::min(1000.0, S));
    if (std::fabs(*d_vap / *d_liq) > T / cache->state_cct.T || *d_vap > *d_liq || std::isnan(S) || counter == 50) {
      const int resetsNew = resets + 1;
      double m = 1e9, sw = 0.0, swp = 0.0, ps[PR_MAX_COMPONENTS];
      for (int i = 0; i < nc; ++i) {
        ps[i] = pSat_i(i, T);
        if ((nc > resetsNew && ps[i] < m) || i == resets) {
          chosen = i;
          m = ps[i];
        }
        sw += omega[i];
        swp += omega[i] * ps[i];
      }
      if (swp > 1e20) {
        double mc = 1e9;
        for (int i = 0; i < nc; ++i)
          if (pCritical[i] < mc || i == resets) {
            chosen = i;
            mc = pCritical[i];
          }
        p = nc >= resetsNew ? mc / 3.0 : mc;
      } else {
        p = nc >= resetsNew ? m : swp / sw;
      }
      startComposition(chosen);
      vapourAt(p);
      liquidAt(p);
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) {
        y[i] = std::exp(lnL[i] - lnV[i]) * x[i];
        sum += y[i];
      }
      for (int i = 0; i < nc; ++i) y[i] /= sum;
      resets = resetsNew;
      Sold = -1;
      S1 = 2;
      justReset = true;
    } else {
      S1 = S - 1.0;
      if (std::fabs(S1) <= 1e-12) break;
      if (std::fabs((phigh - plow) / p) > 1e-12) {
        if (counter != 1 && S > 0) {
          if (dSdp * S1 < 0) {
            plow = std::max(p, plow);
            Slow = std::max(S, Slow);
          }
          if (dSdp * S1 > 0) {
            phigh = std::min(p, phigh);
            Shigh = std::min(S, Shigh);
          }
        }
        if (S > 0 && Sold > 0) D = D * std::fabs(1 - Sold) / (std::fabs(S - Sold) + 1e-9);
        if (D < 0.1) D = 0.1;
        if (D > 10.95) D = 10;
        if (nc == 1 && std::fabs(S1) < kNewtonNearRoot) D = 1.0;
        limitStep(D, S, dSdp, p, plow, Slow, phigh, Shigh, counter != 1 && plow > 0 && phigh < 1e9);
        const double dp = -D * S1 / dSdp;
        p += dp;
        double sum = 0.0;
        for (int i = 0; i < nc; ++i) {
          const double slope = nc == 1 ? 0.0 : K[i] * x[i] * (dL[i] - dV[i]) * dp;
          y[i] += slope + (std::fabs(S1) > 0.2 ? K[i] * x[i] : 0.0);
          sum += y[i];
        }
        for (int i = 0; i < nc; ++i) y[i] /= sum;
      }
    }
    if (counter > 99 || resets > 7) {
      if (std::fabs(S1) > 1e-12) p = 1.0;
      done = true;
    } else {
      ++counter;
      if (S > 0 && !justReset) Sold = S;
    }
  }
  // A pure fluid's start from its vapour-pressure data can lie where the
  // equation has one root at T: its own saturation pressure instead.
  double pure = 0.0, gap = 0.0;
  if (nc == 1 && !(std::fabs(S1) <= 1e-12) && pureSaturation(false, T, cache->state_ccb.d, &pure, &gap)) {
    p = pure;
    y[0] = 1.0;
    S1 = std::expm1(gap);
  }
  // Densities at the final pressure, with the derivatives the saturation
  // states' cp, beta and kappa are made of.
  calc_values(T, xi, true, x, &L);
  rhol(T, p, R / L.M, d_liq, true, &L);
  toMass();
  calc_values(T, xi_vap, true, y, &V);
  rhov(T, p, d_vap, true, &V);
  const bool ok = std::fabs(S1) <= 1e-12 && phasesInEquilibrium(T, p, x, y);
  if (!quiet && !ok) {
    char text[200];
    compositionText(cache, text);
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::pBubble", cache->mediumPointerID,
                   resets <= 4 || counter > 50
                       ? "Bubble pressure calculation failed for T=%g, xi={%s}, Debug info: {D=%g, S=%g, "
                         "dSdp=%g, counter=%d}\n"
                       : "Bubble pressure calculation failed (too many resets) for T=%g, xi={%s}, Debug "
                         "info: {D=%g, S=%g, dSdp=%g, counter=%d}\n",
                   T, text, D, S, dSdp, counter);
  }
  *pOut = p;
  return ok;
}

// ---- saturation states ------------------------------------------------------------------

namespace {
void copyState(KorvellaFullState& to, const KorvellaFullState& from) {
  to.T = from.T;
  to.d = from.d;
  to.h = from.h;
  to.s = from.s;
  to.cp = from.cp;
  to.cv = from.cv;
  to.beta = from.beta;
  to.kappa = from.kappa;
}
void setCv(KorvellaFullState& s) { s.cv = s.cp - s.T * s.beta * s.beta / (s.d * s.kappa); }
}  // namespace

void markSideMissing(KorvellaFullState& s, double& incipientDensity, double* incipientXi, int nc) {
  s.T = s.d = s.h = s.s = s.cp = s.cv = s.beta = s.kappa = -1.0;
  incipientDensity = -1.0;
  for (int i = 0; i < nc; ++i) incipientXi[i] = -1.0;
}

void PRModel::computeSaturationProperties_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  KorvellaFullState& lb = cache->state_l_bubble;
  KorvellaFullState& vd = cache->state_v_dew;
  lb.p = vd.p = p;
  c->bubbleMissing = c->dewMissing = false;
  c->bubbleUnstable = c->dewUnstable = false;
  c->bubbleMissingSaid = c->dewMissingSaid = false;
  c->noSaturationSaidAtT = 0.0;
  if (p >= cache->state_ccb.p) {
    for (KorvellaFullState* s : {&lb, &vd}) {
      copyState(*s, cache->state_ccb);
      s->p = cache->state_ccb.p;
    }
    cache->state_liq.eta = cache->state_vap.eta = cache->state_ccb.eta;
    cache->state_liq.lambda = cache->state_vap.lambda = cache->state_ccb.lambda;
    return;
  }
  if (nc == 1) {
    // A pure fluid's saturation exists below its critical pressure, down to
    // the saturation pressure at the model's lowest temperature (about the
    // triple point's). Below that every state at p in the model's range is
    // vapour, and no line bounds any; elsewhere a search that fails is a
    // failure, and says why (asked again aloud: the first try stays quiet
    // for the pressures below).
    const bool quiet = !computeSpinodals;
    bool ok = TDew_xi(p, &cache->d_ldew, &vd.d, cache->xi_ldew, &vd.T, false, quiet, cache);
    if (!ok && quiet && vapourAtLowestTemperature(p)) {
      c->bubbleMissing = c->dewMissing = true;
    } else {
      if (!ok && quiet) ok = TDew_xi(p, &cache->d_ldew, &vd.d, cache->xi_ldew, &vd.T, false, false, cache);
      if (!computeSpinodals) {
        lb.d = cache->d_ldew;
        cache->d_vbubble = vd.d;
        lb.T = vd.T;
      } else {
        ok = TBubble_xi(p, &lb.d, &cache->d_vbubble, cache->xi_vbubble, &lb.T, false, false, cache) && ok;
      }
      if (!ok) {
        VLEFluidMixtureCache_markFailed(cache);
        return;
      }
    }
  } else {
    // A mixture can have a dew point at p and no bubble point (or the other
    // way round): each is found on its own, and a missing one reads -1.
    c->dewMissing = !TDew_xi(p, &cache->d_ldew, &vd.d, cache->xi_ldew, &vd.T, false, true, cache);
    c->bubbleMissing = !TBubble_xi(p, &lb.d, &cache->d_vbubble, cache->xi_vbubble, &lb.T, false, true, cache);
    // Next to the critical region the dew search can miss a point whose
    // bubble point it needs to start from.
    if (c->dewMissing && !c->bubbleMissing)
      c->dewMissing = !TDew_xi(p, &cache->d_ldew, &vd.d, cache->xi_ldew, &vd.T, false, true, cache);
    // With neither (above the composition's own cricondenbar, below the mean
    // of the critical pressures) its states are homogeneous ones, each
    // tested: the getters of the points say that they are missing.
    // The saturated feed must be a phase of its own: a bubble point whose
    // liquid parts into two liquids (30 % CO2 in nitrogen at 1 MPa, 103.3 K)
    // lies below the three-phase temperature where the split really ends.
    const double* z = cache->state.x;
    c->bubbleUnstable = !c->bubbleMissing && !phaseIsStable(lb.T, p, z, true);
    c->dewUnstable = !c->dewMissing && !phaseIsStable(vd.T, p, z, false);
  }
  cache->state_liq.eta = cache->state_liq.lambda = cache->state_vap.eta = cache->state_vap.lambda = -1.0;
  if (c->dewMissing) {
    markSideMissing(vd, cache->d_ldew, cache->xi_ldew, nc);
  } else {
    cp_h_s_beta_kappa(p, vd.T, cache->state.xi, cache->state.x, vd.d, &c->eos_v_dew, &vd.cp, &vd.h, &vd.s,
                      &vd.beta, &vd.kappa);
    setCv(vd);
  }
  if (nc == 1) c->eos_l_bubble = c->eos_l_dew;
  if (c->bubbleMissing) {
    markSideMissing(lb, cache->d_vbubble, cache->xi_vbubble, nc);
  } else {
    cp_h_s_beta_kappa(p, lb.T, cache->state.xi, cache->state.x, lb.d, &c->eos_l_bubble, &lb.cp, &lb.h, &lb.s,
                      &lb.beta, &lb.kappa);
    setCv(lb);
  }
}

void PRModel::computeSaturationProperties_Txi(double T, const double*, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  KorvellaFullState& lb = cache->state_l_bubble;
  KorvellaFullState& vd = cache->state_v_dew;
  lb.T = vd.T = T;
  if (nc > 1) {
    markNoSaturation_T(cache);
    // Nor are there incipient phases: those of an earlier step by pressure
    // are not this step's.
    markSideMissing(lb, cache->d_vbubble, cache->xi_vbubble, nc);
    markSideMissing(vd, cache->d_ldew, cache->xi_ldew, nc);
    if (c->noSaturationSaidAtT != T)
      KORVELLA_ERROR(cache->callbackFunctions, "PRModel::computeSaturationProperties_Txi", cache->mediumPointerID,
                     "Not implemented for mixtures.\n");
    c->noSaturationSaidAtT = T;
    return;
  }
  // A pressure's missing lines are not this temperature's.
  c->bubbleMissing = c->dewMissing = false;
  c->bubbleUnstable = c->dewUnstable = false;
  c->bubbleMissingSaid = c->dewMissingSaid = false;
  if (T >= cache->state_cct.T) {
    for (KorvellaFullState* s : {&lb, &vd}) {
      copyState(*s, cache->state_cct);
      s->p = cache->state_cct.p;
    }
    cache->state_liq.eta = cache->state_vap.eta = cache->state_cct.eta;
    cache->state_liq.lambda = cache->state_vap.lambda = cache->state_cct.lambda;
    return;
  }
  if (refuseTemperature(T, "PRModel::computeSaturationProperties_Txi", cache)) return;
  if (!pBubble_xi(T, &lb.d, &cache->d_vbubble, cache->xi_vbubble, &lb.p, false, false, cache)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (!computeSpinodals) {
    cache->d_ldew = lb.d;
    vd.d = cache->d_vbubble;
    vd.p = lb.p;
  }
  cp_h_s_beta_kappa(lb.p, T, cache->state.xi, cache->state.x, lb.d, &c->eos_l_bubble, &lb.cp, &lb.h, &lb.s, &lb.beta,
                    &lb.kappa);
  cache->state_liq.eta = cache->state_liq.lambda = cache->state_vap.eta = cache->state_vap.lambda = -1.0;
  c->eos_v_dew = c->eos_v_bubble;
  c->eos_l_dew = c->eos_l_bubble;
  cp_h_s_beta_kappa(vd.p, vd.T, cache->state.xi, cache->state.x, vd.d, &c->eos_v_dew, &vd.cp, &vd.h, &vd.s, &vd.beta,
                    &vd.kappa);
  setCv(vd);
  setCv(lb);
}

void PRModel::Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache*) {
  if (!mixtureCache || n < 0 || n >= nc) return;
  double xi[PR_MAX_COMPONENTS] = {};
  xi[n] = 1.0;
  setCricondenbar_xi(xi, mixtureCache);
  double dl = 0.0;
  TBubble_xi(p, &dl, &mixtureCache->d_vbubble, mixtureCache->xi_vbubble, T, false, false, mixtureCache);
}

}  // namespace Korvella
