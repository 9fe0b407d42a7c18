// Time derivatives of block outputs by the chain rule. They need partial
// derivatives of the phase states along p and h, which only spline-table
// objects keep; any other object is refused with a fatal message.
#include "korvella/vlefluid.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

using namespace korvella::vle;
using Korvella::SplineInterpolationModel;

namespace {

// Shared frame of the blocks below: it finds the live object, then its spline cache, and runs body
// on that cache inside runOnObject. The outputs list must name each result the body writes through
// put, because every failure exit here hands exactly this list to fail. A body that returns false
// therefore need not mark the listed outputs itself.
template <class Body>
void runDerBlock(void* object, const char* name, std::initializer_list<double*> outputs,
                 Body body) {
  VLEFluidMixtureCache* cache = liveObject(object, name);
  if (!cache) {
    fail(outputs);
    return;
  }
  SplineInterpolationCache* spline = SplineInterpolationModel::splineCache(cache);
  if (!spline) {
    // The outputs go to fail before the report, so they are already handled should the message
    // callback not come back here.
    fail(outputs);
    reportNoDerivatives(cache, name);
    return;
  }
  // The body works on the spline view, while runOnObject gets the plain cache of the same object.
  // A false result sends the whole list to fail, including outputs the body had already written.
  if (!runOnObject(cache, name, [&] { return body(spline); })) fail(outputs);
}

// Rate of a field along the state: its partials by p and h times the input
// rates.
inline double rate(double KorvellaFullState::*field, const SplineInterpolationCache* c, double dp,
                   double dh) {
  // The member pointer picks the same field from both derivative records. With partials 2 by p and
  // 3 by h, dp = 10 and dh = 1 give 2 * 10 + 3 * 1 = 23.
  return c->dstate_dp.*field * dp + c->dstate_dh.*field * dh;
}

// Rate of a field of a saturated phase along the saturation line: dX/dp
// there is dX/dh * dh_sat/dp + dX/dp.
inline double lineRate(double KorvellaFullState::*field, const KorvellaFullState& byH,
                       const KorvellaFullState& byP, double slope, double dp) {
  // The slope turns the h partial into a p partial before dp is applied, so dh plays no part. With
  // byH 2, slope 3, byP 4 and dp 5 the rate is (2 * 3 + 4) * 5 = 50.
  return (byH.*field * slope + byP.*field) * dp;
}

// Slope dh/dp of the saturated liquid line, to be paired with the dbubble records. The blocks read
// it after their model call, since it belongs to the state evaluated there.
inline double bubbleSlope(const VLEFluidMixtureCache* c) {
  return c->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat];
}
// The same slope for the saturated vapour line, to be paired with the ddew records.
inline double dewSlope(const VLEFluidMixtureCache* c) {
  return c->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
}

// Prandtl-number rate from the rates of cp, eta and lambda.
inline double prandtlRate(double cp, double eta, double lambda, double dcp, double deta,
                          double dlambda) {
  // Quotient rule on Pr = cp * eta / lambda, with one factor 1/lambda taken out. For cp 4, eta 3,
  // lambda 2, dcp 1, deta 0 and dlambda 1 it gives (3 + 0 - 12 * 0.5) / 2 = -1.5.
  return quotient(dcp * eta + cp * deta - cp * eta * quotient(dlambda, lambda), lambda);
}

}  // namespace

extern "C" {

// Evaluates the state at p and h once, then forms the rates from dp and dh with the partials
// stored in the cache. The vapour quality q takes its partials from saturationDerivatives, the
// other outputs from the dstate records through rate.
KORVELLA_API void Korvella_VLEFluid_der_additionalProperties_phxi(
    double p, double h, const double* xi, void* object, double dp, double dh, const double*,
    double* q, double* cp, double* cv, double* beta, double* kappa, double* drhodp_hxi,
    double* drhodh_pxi, double*, double* w, double* gamma) {
  const char* name = "Korvella_VLEFluid_der_additionalProperties_phxi";
  runDerBlock(object, name, {q, cp, cv, beta, kappa, drhodp_hxi, drhodh_pxi, w, gamma},
              [&](SplineInterpolationCache* c) {
                // The input rates are tested together with p and h, so a bad dp or dh stops the
                // block before the model is called.
                if (!usable(c, name, "ph", {p, h, dp, dh}, xi)) return false;
                // The request precedes the model call because that call is what fills the
                // derivative records read below.
                VLEFluidMixtureCache_requestDerivatives(c);
                {
                  // The inner braces end the bracket right after the model call, before the
                  // results are read from the cache.
                  ModelBracket bracket(c);
                  c->vleFluidModel->setState_phxi(p, h, xi, c);
                }
                // A marker in the density stands for a failed evaluation; returning false then
                // fails all nine outputs together.
                if (isMarker(c->state.d)) return false;
                const double* sat = c->saturationDerivatives;
                // Outside the two-phase region the quality does not change with p or h, so its
                // rate is zero there and the saturation partials are not read.
                put(q, c->twoPhase ? sat[KORVELLA_SATDER_dqdp_hxi] * dp +
                                         sat[KORVELLA_SATDER_dqdh_pxi] * dh
                                   : 0.0);
                put(cp, rate(&KorvellaFullState::cp, c, dp, dh));
                put(cv, rate(&KorvellaFullState::cv, c, dp, dh));
                put(beta, rate(&KorvellaFullState::beta, c, dp, dh));
                put(kappa, rate(&KorvellaFullState::kappa, c, dp, dh));
                put(drhodp_hxi, rate(&KorvellaFullState::drhodp_hxi, c, dp, dh));
                put(drhodh_pxi, rate(&KorvellaFullState::drhodh_pxi, c, dp, dh));
                put(w, rate(&KorvellaFullState::w, c, dp, dh));
                put(gamma, rate(&KorvellaFullState::gamma, c, dp, dh));
                return true;
              });
}

// Rates of both saturated phases of a pure substance. Its saturated states depend on p alone, so
// dh is checked as an input but does not enter any result.
KORVELLA_API void Korvella_VLEFluid_der_VLEProperties_phxi(
    double p, double h, const double* xi, void* object, double dp, double dh, const double*,
    double* dl, double* hl, double* pl, double* sl, double* Tl, double* xil, double* dv,
    double* hv, double* pv, double* sv, double* Tv, double* xiv) {
  const char* name = "Korvella_VLEFluid_der_VLEProperties_phxi";
  runDerBlock(object, name, {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv},
              [&](SplineInterpolationCache* c) {
                if (!usable(c, name, "ph", {p, h, dp, dh}, xi)) return false;
                VLEFluidMixtureCache_requestDerivatives(c);
                if (c->vleFluidModel->nc > 1) {
                  KORVELLA_FATAL(c->callbackFunctions, name, c->mediumPointerID,
                                 "The derivative function Korvella_VLEFluid_der_VLEProperties_phxi "
                                 "is only implemented for pure substances.");
                  // The composition arrays are not in the outputs list, so they are marked here by
                  // hand. Each holds nc - 1 entries: three components give indices 0 and 1.
                  for (int i = 0; i < c->nc - 1; ++i) {
                    if (xil) xil[i] = kFailed;
                    if (xiv) xiv[i] = kFailed;
                  }
                  return false;
                }
                {
                  ModelBracket bracket(c);
                  c->vleFluidModel->setVLE_phxi(p, h, xi, c);
                }
                if (isMarker(c->state_liq.d) || isMarker(c->state_vap.d)) return false;
                // Above the pressure of state_ccb the ten rates are reported as zero and the call
                // counts as a success. At exactly that pressure the saturation slopes are still
                // used.
                if (p > c->state_ccb.p) {
                  for (double* out : {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv}) put(out, 0.0);
                  return true;
                }
                const auto phase = [&](const KorvellaFullState& st, const KorvellaFullState& byH,
                                       const KorvellaFullState& byP, double slope, double* d,
                                       double* hh, double* pp, double* s, double* T) {
                  // Density takes its partials from the phase state itself, not from the byH and
                  // byP records. With drhodh_pxi -2, slope 0.1, drhodp_hxi 0.5 and dp 10 the rate
                  // is (-0.2 + 0.5) * 10 = 3.
                  put(d, (st.drhodh_pxi * slope + st.drhodp_hxi) * dp);
                  put(hh, slope * dp);
                  put(pp, dp);
                  put(s, lineRate(&KorvellaFullState::s, byH, byP, slope, dp));
                  put(T, lineRate(&KorvellaFullState::T, byH, byP, slope, dp));
                };
                phase(c->state_liq, c->dbubble_dh, c->dbubble_dp, bubbleSlope(c), dl, hl, pl, sl,
                      Tl);
                phase(c->state_vap, c->ddew_dh, c->ddew_dp, dewSlope(c), dv, hv, pv, sv, Tv);
                return true;
              });
}

// Rates of cp, beta and kappa along both saturation lines, driven by dp alone through lineRate.
KORVELLA_API void Korvella_VLEFluid_der_VLEAdditionalProperties_phxi(
    double p, double h, const double* xi, void* object, double dp, double dh, const double*,
    double* cpl, double* betal, double* kappal, double* cpv, double* betav, double* kappav) {
  const char* name = "Korvella_VLEFluid_der_VLEAdditionalProperties_phxi";
  runDerBlock(object, name, {cpl, betal, kappal, cpv, betav, kappav},
              [&](SplineInterpolationCache* c) {
                if (!usable(c, name, "ph", {p, h, dp, dh}, xi)) return false;
                VLEFluidMixtureCache_requestDerivatives(c);
                // The phase values of cp, beta and kappa are requested separately from the
                // derivatives; both requests must come before setVLE_phxi.
                VLEFluidMixtureCache_requestVLEAdditionalProperties(c);
                {
                  ModelBracket bracket(c);
                  c->vleFluidModel->setVLE_phxi(p, h, xi, c);
                }
                if (isMarker(c->state_liq.d) || isMarker(c->state_vap.d)) return false;
                // G belongs to the bubble line and U to the dew line. Swapping them would combine
                // the partials of one phase with the slope of the other.
                const double G = bubbleSlope(c), U = dewSlope(c);
                put(cpl, lineRate(&KorvellaFullState::cp, c->dbubble_dh, c->dbubble_dp, G, dp));
                put(betal,
                    lineRate(&KorvellaFullState::beta, c->dbubble_dh, c->dbubble_dp, G, dp));
                put(kappal,
                    lineRate(&KorvellaFullState::kappa, c->dbubble_dh, c->dbubble_dp, G, dp));
                put(cpv, lineRate(&KorvellaFullState::cp, c->ddew_dh, c->ddew_dp, U, dp));
                put(betav, lineRate(&KorvellaFullState::beta, c->ddew_dh, c->ddew_dp, U, dp));
                put(kappav, lineRate(&KorvellaFullState::kappa, c->ddew_dh, c->ddew_dp, U, dp));
                return true;
              });
}

KORVELLA_API void Korvella_VLEFluid_der_transportProperties_phxi(
    double p, double h, const double* xi, void* object, double dp, double dh, const double*,
    double* Pr, double* lambda, double* eta, double* sigma) {
  const char* name = "Korvella_VLEFluid_der_transportProperties_phxi";
  runDerBlock(object, name, {Pr, lambda, eta, sigma}, [&](SplineInterpolationCache* c) {
    if (!usable(c, name, "ph", {p, h, dp, dh}, xi)) return false;
    VLEFluidMixtureCache_requestTransportProperties(c);
    VLEFluidMixtureCache_requestDerivatives(c);
    {
      ModelBracket bracket(c);
      c->vleFluidModel->setState_phxi(p, h, xi, c);
    }
    const KorvellaFullState& st = c->state;
    // The Prandtl rate needs the values of cp, eta and lambda as well as their partials, so a
    // marker in one of them fails the whole block.
    if (anyMarker({st.d, st.cp, st.eta, st.lambda})) return false;
    const auto byInput = [&](const KorvellaFullState& dx) {
      // Passing partials instead of rates gives the Prandtl partial along one input. prandtlRate
      // is linear in its last three arguments, so weighting the two partials by dp and dh gives
      // the full rate.
      return prandtlRate(st.cp, st.eta, st.lambda, dx.cp, dx.eta, dx.lambda);
    };
    put(Pr, byInput(c->dstate_dp) * dp + byInput(c->dstate_dh) * dh);
    put(lambda, rate(&KorvellaFullState::lambda, c, dp, dh));
    put(eta, rate(&KorvellaFullState::eta, c, dp, dh));
    // The surface tension has no derivative records.
    put(sigma, 1e300);
    return true;
  });
}

KORVELLA_API void Korvella_VLEFluid_der_VLETransportProperties_phxi(
    double p, double h, const double* xi, void* object, double dp, double dh, const double*,
    double* Prl, double* Prv, double* lambdal, double* lambdav, double* etal, double* etav) {
  const char* name = "Korvella_VLEFluid_der_VLETransportProperties_phxi";
  runDerBlock(object, name, {Prl, Prv, lambdal, lambdav, etal, etav},
              [&](SplineInterpolationCache* c) {
                if (!usable(c, name, "ph", {p, h, dp, dh}, xi)) return false;
                VLEFluidMixtureCache_requestVLETransportProperties(c);
                VLEFluidMixtureCache_requestDerivatives(c);
                {
                  ModelBracket bracket(c);
                  // The branches differ only in the model call; the phase states and saturation
                  // slopes are read from the same cache members afterwards.
                  if (c->nc == 1)
                    c->vleFluidModel->setVLE_phxi(p, h, xi, c);
                  else
                    c->vleFluidModel->setState_phxi(p, h, xi, c);
                }
                const auto phase = [&](const KorvellaFullState& st, const KorvellaFullState& byH,
                                       const KorvellaFullState& byP, double slope, double* Pr,
                                       double* lambda, double* eta) {
                  // Each phase fails on its own: a marker in the liquid leaves the vapour rates
                  // intact. The body still returns true below, since false would fail all six
                  // outputs.
                  if (anyMarker({st.cp, st.eta, st.lambda})) {
                    fail({Pr, lambda, eta});
                    return;
                  }
                  // These three are derivatives by p along the saturation line; dp is applied only
                  // when the results are written.
                  const double dcp = byH.cp * slope + byP.cp;
                  const double deta = byH.eta * slope + byP.eta;
                  const double dlambda = byH.lambda * slope + byP.lambda;
                  put(Pr, prandtlRate(st.cp, st.eta, st.lambda, dcp, deta, dlambda) * dp);
                  put(lambda, dlambda * dp);
                  put(eta, deta * dp);
                };
                phase(c->state_liq, c->dbubble_dh, c->dbubble_dp, bubbleSlope(c), Prl, lambdal,
                      etal);
                phase(c->state_vap, c->ddew_dh, c->ddew_dp, dewSlope(c), Prv, lambdav, etav);
                return true;
              });
}

}  // extern "C"
