// Two-phase states of T for media with a glide: the lever rule between the
// saturated states at T would mix states at two pressures, which is no state
// of the medium (its (p, h) state at the answered p has another T).
#include <cfloat>
#include <cmath>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "numerics/brent.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

namespace {

struct GlideSearch {
  VLEFluidModel* model;
  VLEFluidMixtureCache* cache;
  const double* xi;
  VLEFluidModel::GlideInput which;
  double T, target, scale;
};

// The volume, h or s of a saturated state; the quality is no value of one.
double phaseValue(VLEFluidModel::GlideInput which, const KorvellaFullState& s) {
  switch (which) {
    case VLEFluidModel::GlideInput::volume:
      return 1.0 / s.d;
    case VLEFluidModel::GlideInput::enthalpy:
      return s.h;
    case VLEFluidModel::GlideInput::entropy:
      return s.s;
    case VLEFluidModel::GlideInput::quality:
      break;
  }
  return NAN;
}

// The target's miss by the (p, h) state of T at p, over its scale.
double glideMiss(void* closure, double p) {
  auto* g = static_cast<GlideSearch*>(closure);
  VLEFluidMixtureCache* cache = g->cache;
  const int failedBefore = cache->computeFailed;
  g->model->computeSaturationProperties_pxi(p, g->xi, cache);
  const bool failed = cache->computeFailed && !failedBefore;
  cache->computeFailed = failedBefore;
  const KorvellaFullState& l = cache->state_l_bubble;
  const KorvellaFullState& v = cache->state_v_dew;
  if (failed || !(v.T != l.T)) return NAN;
  const double q = (g->T - l.T) / (v.T - l.T);
  const double y =
      g->which == VLEFluidModel::GlideInput::quality
          ? q
          : phaseValue(g->which, l) + q * (phaseValue(g->which, v) - phaseValue(g->which, l));
  return (y - g->target) / g->scale;
}

}  // namespace

bool VLEFluidModel::phasesInGlide(GlideInput which, double target, double T, const double* xi,
                                  VLEFluidMixtureCache* cache, double* p) {
  const KorvellaFullState bubbleAtT = cache->state_l_bubble;
  const KorvellaFullState dewAtT = cache->state_v_dew;
  // A table's lines may cross near the critical point (the dew pressure of
  // T above the bubble pressure): its glide then runs between them the other
  // way round, from the lower pressure to the higher.
  const double pDew = std::fmin(dewAtT.p, bubbleAtT.p);
  const double pBubble = std::fmax(dewAtT.p, bubbleAtT.p);
  if (!(bubbleAtT.T == T && dewAtT.T == T && pDew > 0.0 && pDew < pBubble)) return false;
  // The volume's miss is relative to itself, the others' to their span over
  // the glide (h and s may pass through zero).
  const double scale = which == GlideInput::volume ? std::fabs(target)
                       : which == GlideInput::quality
                           ? 1.0
                           : std::fabs(phaseValue(which, dewAtT) - phaseValue(which, bubbleAtT));
  if (!(scale > 0.0 && std::isfinite(scale) && std::isfinite(target))) return false;
  GlideSearch search{this, cache, xi, which, T, target, scale};
  const KorvellaFullState& l = cache->state_l_bubble;
  const KorvellaFullState& v = cache->state_v_dew;
  auto qualityAt = [&](double x) {
    glideMiss(&search, x);
    return (T - l.T) / (v.T - l.T);
  };
  bool found = false;
  double root = NAN;
  {
    // Trial pressures only try states.
    korvella::MessageHold trial;
    // The lines at p, read from the saturation table in p, and those at T,
    // read from it in T, agree only to the table's accuracy: at the dew
    // pressure of T the dew temperature at p is T to about 1e-6 K, which in
    // a narrow glide (R507A: 0.75 mK) is a visible share of the quality. The
    // bracket grows by that much where its ends miss the target, and a state
    // found there keeps the quality a little beyond 0 or 1 that the lines at
    // p give it: T and the target stay exact.
    const double qGap = std::fmax(std::fabs(qualityAt(dewAtT.p) - 1.0),
                                  std::fabs(qualityAt(bubbleAtT.p)));
    double x1 = pDew, x2 = pBubble;
    double f1 = glideMiss(&search, x1), f2 = glideMiss(&search, x2);
    for (int k = 0; k < 12 && std::isfinite(f1) && std::isfinite(f2) && !(f1 * f2 <= 0.0); ++k) {
      const double widen = (x2 - x1) * 0.5;
      if (std::fabs(f1) < std::fabs(f2)) {
        x1 = std::fmax(0.5 * x1, x1 - widen);
        f1 = glideMiss(&search, x1);
      } else {
        x2 += widen;
        f2 = glideMiss(&search, x2);
      }
    }
    // NaN fails the sign test as well.
    if (f1 * f2 <= 0.0) {
      korvella::numerics::BrentState s{x1, f1, x2, f2, x2, f2, 0.0, 0.0};
      found = korvella::numerics::brentIterate(s, glideMiss, &search, 200, 1e-15, 0.0,
                                               korvella::numerics::BrentSignTest::Product, &root);
      if (found) {
        const double secant = korvella::numerics::brentSecantRoot(s);
        if (secant > 0.0 &&
            std::fabs(glideMiss(&search, secant)) < std::fabs(glideMiss(&search, root)))
          root = secant;
      }
    }
    if (found) {
      // The answer is checked, not taken from the solver's word: at the root
      // the state of T has the target to 1e-10 of its scale, or to the
      // rounding of a quality told from the lines' temperatures (a narrow
      // glide makes that the larger), and a quality between 0 and 1 or
      // within the lines' gap beyond them.
      const double miss = glideMiss(&search, root);
      const double q = (T - l.T) / (v.T - l.T);
      const double span =
          which == GlideInput::quality ? 1.0 : phaseValue(which, v) - phaseValue(which, l);
      const double rounding =
          16.0 * DBL_EPSILON * T / std::fabs(v.T - l.T) * std::fabs(span) / scale;
      found = std::fabs(miss) <= 1e-10 + rounding && q >= -qGap - 1e-12 && q <= 1.0 + qGap + 1e-12;
    }
  }
  // The last evaluation was at the root: the phases are the saturated states
  // there.
  if (found) computeVLEProperties_dTxi(root, T, xi, cache);
  cache->state_l_bubble = bubbleAtT;
  cache->state_v_dew = dewAtT;
  if (!found) return false;
  *p = root;
  return true;
}

// Lines a millionth apart (SES36's two agree to rounding) leave the lever
// rule's state within that of the medium's, and no quality between them
// could be told from the lines' temperatures at p.
bool VLEFluidModel::glideAt(double T, const VLEFluidMixtureCache* cache) const {
  const KorvellaFullState& b = cache->state_l_bubble;
  const KorvellaFullState& d = cache->state_v_dew;
  return cache->nc <= 1 && twoSaturationLines() && b.T == T && d.T == T && d.p > 0.0 &&
         (d.p < (1.0 - 1e-6) * b.p || b.p < (1.0 - 1e-6) * d.p);
}

bool VLEFluidModel::phasesInGlideOrFail(const char* fn, GlideInput which, double target, double T,
                                        const double* xi, VLEFluidMixtureCache* cache, double* p) {
  if (phasesInGlide(which, target, T, xi, cache, p)) return true;
  KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                 "No two-phase state of T = %g K with %s %g found in the glide.\n", T,
                 which == GlideInput::volume     ? "volume"
                 : which == GlideInput::enthalpy ? "h"
                 : which == GlideInput::entropy  ? "s"
                                                 : "quality",
                 target);
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

bool VLEFluidModel::twoPhaseInGlide(int mixPair, GlideInput which, double target, double T,
                                    double in1, double in2, const double* xi,
                                    VLEFluidMixtureCache* cache) {
  if (!glideAt(T, cache)) return false;
  static const char* const functions[] = {"VLEFluidModel::compute2PProperties_dTxi",
                                          "VLEFluidModel::compute2PProperties_Thxi",
                                          "VLEFluidModel::compute2PProperties_Tsxi"};
  const char* fn = functions[mixPair == KORVELLA_MIX_dTxi   ? 0
                             : mixPair == KORVELLA_MIX_Thxi ? 1
                                                            : 2];
  double p;
  // The phases at p share it: the mix keeps T and the input and gives p.
  if (phasesInGlideOrFail(fn, which, target, T, xi, cache, &p))
    mixTwoPhase(mixPair, in1, in2, cache);
  return true;
}

namespace {

// T, h, s and the density of the (p, y) state of the work cache; false where
// the state failed or is not two-phase (a quotient across a line is no slope).
bool twoPhaseSample(VLEFluidModel* model, bool byEntropy, double p, double y, const double* xi,
                    VLEFluidMixtureCache* work, double* v) {
  if (byEntropy)
    model->setState_psxi(p, y, xi, work);
  else
    model->setState_phxi(p, y, xi, work);
  const KorvellaFullState& st = work->state;
  if (VLEFluidMixtureCache_stepFailed(work) || !work->twoPhase) return false;
  v[0] = st.T;
  v[1] = st.h;
  v[2] = st.s;
  v[3] = st.d;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(v[i])) return false;
  return v[3] > 0.0;
}

}  // namespace

// The glide's values are smooth inside the dome but kink at its lines, so a
// state closer to a line than the step takes the one-sided quotient (second
// order, the state and two more on the inner side) instead of the central
// one. The step, 1e-5 of p and of the two-phase range of y, keeps the
// quotients' truncation (about 1e-10 of the slopes) and the effect of the
// rounding that the models' solvers leave in the states well below 1e-4.
bool VLEFluidModel::twoPhaseSlopes(bool byEntropy, double p, double y, const double* xi,
                                   VLEFluidMixtureCache* cache, TwoPhaseSlopes* slopes) {
  constexpr double kStep = 1e-5;
  const double ySpan = byEntropy ? std::fabs(cache->state_vap.s - cache->state_liq.s)
                                 : std::fabs(cache->state_vap.h - cache->state_liq.h);
  const double yScale = std::isfinite(ySpan) && ySpan > 0.0
                            ? ySpan
                            : std::fmax(std::fabs(y), byEntropy ? 1e3 : 1e5);
  double rate[2][4];
  bool found = true;
  {
    korvella::MessageHold trial;
    // The samples are read for T, h, s and the density alone: the object's
    // optional steps (transport above all) would more than double their cost.
    VLEFluidMixtureCache* work = inversionCacheOf(cache, false);
    found = work != nullptr;
    for (int k = 0; k < 2 && found; ++k) {
      const double x = k == 0 ? p : y;
      // An exact step: x + dx - x is dx.
      const double dx = (x + kStep * (k == 0 ? p : yScale)) - x;
      auto at = [&](double offset, double* v) {
        return twoPhaseSample(this, byEntropy, k == 0 ? x + offset : p, k == 1 ? x + offset : y,
                              xi, work, v);
      };
      double a[4], b[4], c[4];
      if (at(dx, a) && at(-dx, b)) {
        for (int i = 0; i < 4; ++i) rate[k][i] = (a[i] - b[i]) / (2.0 * dx);
      } else if (at(0.0, c) && at(-dx, b) && at(-2.0 * dx, a)) {
        for (int i = 0; i < 4; ++i) rate[k][i] = (3.0 * c[i] - 4.0 * b[i] + a[i]) / (2.0 * dx);
      } else if (at(0.0, c) && at(dx, b) && at(2.0 * dx, a)) {
        for (int i = 0; i < 4; ++i) rate[k][i] = -(3.0 * c[i] - 4.0 * b[i] + a[i]) / (2.0 * dx);
      } else {
        found = false;
      }
    }
  }
  if (!found) {
    KORVELLA_ERROR(cache->callbackFunctions, "VLEFluidModel::twoPhaseSlopes",
                   cache->mediumPointerID,
                   "No two-phase states beside p = %g Pa, %s = %g to take the slopes of the "
                   "glide from.\n",
                   p, byEntropy ? "s" : "h", y);
    return false;
  }
  for (int k = 0; k < 2; ++k) {
    slopes->T[k] = rate[k][0];
    slopes->h[k] = rate[k][1];
    slopes->s[k] = rate[k][2];
    slopes->d[k] = rate[k][3];
  }
  return true;
}

}  // namespace Korvella
