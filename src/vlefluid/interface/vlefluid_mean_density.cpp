// The mean density of a cell between two face enthalpies at one pressure:
// trapezoids over the one-phase pieces, the exact integral over the
// two-phase piece (specific volume linear in h there), with the partial
// derivatives a solver needs and their time derivatives for spline tables.
#include "vlefluid/interface/vlefluid_mean_density.h"

#include <cmath>

#include "korvella/vlefluid.h"
#include "numerics/correlations.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

using namespace korvella::vle;
using Korvella::SplineInterpolationModel;

namespace {

// Placeholder for the saturation terms. It stays in place at or above pc, where the one-phase
// branch below never reads them.
constexpr double kNoSlope = -1e300;

enum Region { LIQUID, TWO_PHASE, VAPOUR };

// Both limits belong to the one-phase side: with hl = 200 and hv = 400, h = 200 is LIQUID, 400 is
// VAPOUR and 300 is TWO_PHASE. When hl equals hv, no finite h is TWO_PHASE.
Region regionOf(double h, double hl, double hv) {
  if (h <= hl) return LIQUID;
  if (h >= hv) return VAPOUR;
  return TWO_PHASE;
}

}  // namespace

// Sorts both faces into regions and picks one closed form per pair. Each form integrates density
// over h piece by piece and divides by the signed width dH, so either face may have the larger
// enthalpy. The pressure derivative also counts the shift of hl and hv with p, which is why the
// saturated cp, beta and kappa are inputs.
void Korvella_VLEFluid_computeMeanDensity(const KorvellaMeanDensityInputs& x, double* mean,
                                          double* dmean_dp, double* dmean_dhA, double* dmean_dhB,
                                          double* outsideShare) {
  const double p = x.p, hA = x.hA, hB = x.hB, rA = x.rhoA, rB = x.rhoB;
  const double rl = x.rhol, rv = x.rhov, hl = x.hl, hv = x.hv;
  const double dH = hB - hA, V = std::fabs(dH);
  const double mAl = (rA + rl) / 2, mBl = (rB + rl) / 2, mAv = (rA + rv) / 2, mBv = (rB + rv) / 2;

  double S = kNoSlope, Ol = kNoSlope, Ov = kNoSlope, Rl = kNoSlope, Rv = kNoSlope, U = kNoSlope;
  if (p < x.pc && std::fabs(hl - hv) > 0) {
    // S is the enthalpy change per unit of specific volume inside the two-phase range, so the
    // integral of density from A to B there is S * log(rA / rB). With hv - hl = 198000, rl = 1000
    // and rv = 10, S = 198000 / 0.099 = 2000000.
    S = (hv - hl) / (1 / rv - 1 / rl);
    // Ol and Ov are the slopes of hl and hv by p along the saturation line. By the Clapeyron
    // relation S equals T * dp/dT, so Tl / S stands for dT/dp.
    Ol = (1 - x.betal * x.Tl) / rl + x.Tl * x.cpl / S;
    Ov = (1 - x.betav * x.Tv) / rv + x.Tv * x.cpv / S;
    // Rl and Rv are the slopes of the saturated densities by p along the same line: thermal
    // expansion through dT/dp less compression, turned from volume to density by -rho * rho.
    Rl = -rl * rl * (x.betal / rl * x.Tl / S - x.kappal / rl);
    Rv = -rv * rv * (x.betav / rv * x.Tv / S - x.kappav / rv);
    // U is the derivative of S by p, from the quotient rule on S = (hv - hl) * rl * rv / (rl -
    // rv). It changes whenever S, Ol, Ov, Rl or Rv is redefined.
    U = ((Ov - Ol) * (rl - rv) * rl * rv - (rv * rv * Rl - rl * rl * Rv) * (hv - hl)) /
        ((rl - rv) * (rl - rv));
  }

  const Region a = regionOf(hA, hl, hv), b = regionOf(hB, hl, hv);
  double m, dp, dA, dB;
  // With both faces in one phase, or no two-phase range at this pressure, a single trapezoid is
  // enough. Nothing is divided by dH here, so equal face enthalpies are fine.
  if (p >= x.pc || (a == LIQUID && b == LIQUID) || (a == VAPOUR && b == VAPOUR)) {
    m = (rA + rB) / 2;
    dp = (x.rhopA + x.rhopB) / 2;
    dA = x.rhohA / 2;
    dB = x.rhohB / 2;
  } else {
    const double pA = x.rhopA, pB = x.rhopB, hAr = x.rhohA, hBr = x.rhohB;
    // Face derivatives held away from the exact quotient's blow-up when the
    // interval shrinks: the magnitude of the exact numerator, negative.
    const auto held = [&](double faceSlope, double numerator) {
      // As the interval shrinks the numerator goes to 0 and the result tends to faceSlope. For V =
      // 20000 the added 0.01 changes the divisor by only 5e-7 of its size, so the exact quotient's
      // magnitude prevails.
      return (0.01 * faceSlope - std::fabs(numerator)) / (V + 0.01);
    };
    if (a == LIQUID && b == TWO_PHASE) {
      // Trapezoid from hA to hl, then the logarithm from hl to hB. With rA = rl = 1000, hl - hA =
      // 2000, S = 2000000 and rB = 100, hB lies 18000 above hl, and m = (2000000 + 4605170) /
      // 20000 = 330.3.
      m = ((hl - hA) * mAl + S * std::log(rl / rB)) / dH;
      // Product rule on each piece of m: Ol * mAl comes from the moving limit hl, (pA + Rl) / 2
      // from the trapezoid's mean density, and the U and S terms from the logarithm. The other
      // mixed branches follow the same pattern.
      dp = (Ol * mAl + (pA + Rl) * (hl - hA) / 2 + U * std::log(rl / rB) + S * (Rl / rl - pB / rB)) /
           dH;
      dA = held(hAr, (hl - hA) * hAr / 2 + m - mAl);
      dB = held(hBr, rB - m);
    } else if (a == TWO_PHASE && b == LIQUID) {
      // Here dH is negative, and so are both numerator terms, since hB <= hl and rA < rl; the mean
      // stays positive without taking magnitudes.
      m = ((hB - hl) * mBl + S * std::log(rA / rl)) / dH;
      dp = (U * std::log(rA / rl) + S * (pA / rA - Rl / rl) + (pB + Rl) * (hB - hl) / 2 - Ol * mBl) /
           dH;
      dA = held(hAr, m - rA);
      dB = held(hBr, mBl - m + (hB - hl) * hBr / 2);
    } else if (a == TWO_PHASE && b == VAPOUR) {
      m = ((hB - hv) * mBv + S * std::log(rA / rv)) / dH;
      // In this branch hB is above hA, so V equals dH. The terms 0.01 and 0.02 make dp tend to (pA
      // + pB) / 2 as the interval shrinks.
      dp = (std::fabs(U * std::log(rA / rv) + S * (pA / rA - Rv / rv) + (pB + Rv) * (hB - hv) / 2 -
                      Ov * mBv) +
            0.01 * (pA + pB)) /
           (V + 0.02);
      dA = held(hAr, m - rA);
      dB = held(hBr, mBv - m + (hB - hv) * hBr / 2);
    } else if (a == VAPOUR && b == TWO_PHASE) {
      m = ((hv - hA) * mAv + S * std::log(rv / rB)) / dH;
      dp = (S * (Rv / rv - pB / rB) + U * std::log(rv / rB) + Ov * mAv + (pA + Rv) * (hv - hA) / 2) /
           dH;
      dA = held(hAr, m - mAv + (hv - hA) * hAr / 2);
      dB = held(hBr, rB - m);
    } else if (a == LIQUID && b == VAPOUR) {
      m = ((hl - hA) * mAl + S * std::log(rl / rv) + (hB - hv) * mBv) / dH;
      dp = (S * (Rl / rl - Rv / rv) + U * std::log(rl / rv) + Ol * mAl + (pA + Rl) * (hl - hA) / 2 +
            (pB + Rv) * (hB - hv) / 2 - Ov * mBv) /
           dH;
      // The interval spans the whole two-phase range, so its width is at least hv - hl and the
      // plain quotient is used instead of held().
      dA = (m - mAl + (hl - hA) * hAr / 2) / dH;
      dB = (mBv - m + (hB - hv) * hBr / 2) / dH;
    } else if (a == VAPOUR && b == LIQUID) {
      m = ((hv - hA) * mAv + S * std::log(rv / rl) + (hB - hl) * mBl) / dH;
      dp = (S * (Rv / rv - Rl / rl) + U * std::log(rv / rl) + Ov * mAv + (pA + Rv) * (hv - hA) / 2 +
            (pB + Rl) * (hB - hl) / 2 - Ol * mBl) /
           dH;
      dA = held(hAr, (hv - hA) * hAr / 2 + m - mAv);
      dB = held(hBr, mBl - m + (hB - hl) * hBr / 2);
    } else {  // both faces inside the two-phase range
      // The logarithm has the sign of dH, because density falls as h rises, so its magnitude over
      // V suits both directions. The terms 0.1 and 0.2 cover hA = hB: with rA = rB = 100 the
      // result is 20 / 0.2 = 100.
      m = (0.1 * (rA + rB) + std::fabs(S * std::log(rA / rB))) / (V + 0.2);
      dp = (std::fabs(U * std::log(rA / rB) + S * (pA / rA - pB / rB)) + 0.1 * (pA + pB)) / (V + 0.2);
      // At V = 0 this gives half the face slope, not the whole slope as held() does, because both
      // faces then contribute equally to the mean.
      dA = (0.01 * hAr / 2 - std::fabs(m - rA)) / (V + 0.01);
      dB = (0.01 * hBr / 2 - std::fabs(rB - m)) / (V + 0.01);
    }
  }
  // Length of the face interval that lies between hl and hv, clipped at zero. With hl = 200, hv =
  // 400, hA = 100 and hB = 300 it is 100 of 200, so the outside share is 0.5. Equal faces have no
  // overlap and give 1; the 1e-20 only prevents 0 / 0.
  const double overlap =
      std::fmax(0.0, std::fmin(std::fmax(hA, hB), hv) - std::fmax(std::fmin(hA, hB), hl));
  put(mean, m);
  put(dmean_dp, dp);
  put(dmean_dhA, dA);
  put(dmean_dhB, dB);
  put(outsideShare, 1 - overlap / (V + 1e-20));
}

namespace {

// Reports and refuses values a sub-call could not compute.
bool computed(VLEFluidMixtureCache* cache, const char* name, std::initializer_list<double> values) {
  if (!anyMarker(values)) return true;
  KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID,
                 "A state needed for the mean density could not be computed; no mean density "
                 "was given.\n");
  return false;
}

}  // namespace

extern "C" {

// Gathers the saturated values once and the density data per face, then leaves the formula to
// Korvella_VLEFluid_computeMeanDensity. The outputs are written only in that last step, so any
// earlier refusal ends in fail(outputs) with no partly written set.
KORVELLA_API void Korvella_VLEFluid_meanDensity_phAhB(double p, double hA, double hB,
                                                      const double* xi, void* objectA,
                                                      void* objectB, double* mean,
                                                      double* dmean_dp, double* dmean_dhA,
                                                      double* dmean_dhB, double* outsideShare) {
  const char* name = "Korvella_VLEFluid_meanDensity_phAhB";
  const std::initializer_list<double*> outputs = {mean, dmean_dp, dmean_dhA, dmean_dhB,
                                                  outsideShare};
  if (Korvella_isInvalid(p) || Korvella_isInvalid(hA) || Korvella_isInvalid(hB) || !objectA) {
    fail(outputs);
    return;
  }
  VLEFluidMixtureCache* A = liveObject(objectA, name);
  // B is looked up only once A has proved live; a failure of either object fails all outputs.
  VLEFluidMixtureCache* B = A ? liveObject(objectB, name) : nullptr;
  if (!A || !B) {
    fail(outputs);
    return;
  }
  if (!runOnObject(A, name, [&] {
        KorvellaMeanDensityInputs x{};
        x.p = p;
        x.hA = hA;
        x.hB = hB;
        x.pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(xi, A);
        // The composition outputs of the VLE call go to scratch rows.
        double rowL[Korvella::VLEFLUID_MAX_COMPONENTS], rowV[Korvella::VLEFLUID_MAX_COMPONENTS];
        // The saturated values are taken at face A alone and serve both faces, which share p and
        // xi.
        Korvella_VLEFluid_VLEProperties_phxi(p, hA, xi, A, &x.rhol, &x.hl, nullptr, nullptr, &x.Tl,
                                             rowL, &x.rhov, &x.hv, nullptr, nullptr, &x.Tv, rowV);
        Korvella_VLEFluid_VLEAdditionalProperties_phxi(p, hA, xi, A, &x.cpl, &x.betal, &x.kappal,
                                                       &x.cpv, &x.betav, &x.kappav);
        x.rhoA = Korvella_VLEFluidObjectFunctions_density_phxi(p, hA, xi, A);
        // Face B is evaluated through its own object, with the same p and xi as face A.
        x.rhoB = Korvella_VLEFluidObjectFunctions_density_phxi(p, hB, xi, B);
        x.rhohA = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(
            p, hA, xi, A);
        x.rhohB = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(
            p, hB, xi, B);
        x.rhopA = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi(p, hA, xi, A);
        x.rhopB = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi(p, hB, xi, B);
        if (!computed(A, name, {x.pc, x.rhoA, x.rhoB})) return false;
        // The saturated values must be known only below pc, because at or above it the mean and
        // its derivatives use the face values alone.
        if (p < x.pc && !computed(A, name, {x.rhol, x.rhov, x.hl, x.hv})) return false;
        Korvella_VLEFluid_computeMeanDensity(x, mean, dmean_dp, dmean_dhA, dmean_dhB,
                                             outsideShare);
        return true;
      }))
    fail(outputs);
}

// Applies the chain rule to the mean density and its partial derivatives. The mean's rate uses the
// closed-form slopes; the other rates need second derivatives, found by central differences of the
// closed form around the current state. The unnamed pointer is not read, so only der_p, der_hA and
// der_hB drive the result.
KORVELLA_API void Korvella_VLEFluid_der_meanDensity_phAhB(
    double p, double hA, double hB, const double* xi, void* objectA, void* objectB, double der_p,
    double der_hA, double der_hB, const double*, double* der_mean, double* der_dmean_dp,
    double* der_dmean_dhA, double* der_dmean_dhB, double* der_outsideShare) {
  const char* name = "Korvella_VLEFluid_der_meanDensity_phAhB";
  const std::initializer_list<double*> outputs = {der_mean, der_dmean_dp, der_dmean_dhA,
                                                  der_dmean_dhB, der_outsideShare};
  if (!objectA || !objectB) {
    fail(outputs);
    return;
  }
  VLEFluidMixtureCache* A = liveObject(objectA, name);
  VLEFluidMixtureCache* B = A ? liveObject(objectB, name) : nullptr;
  if (!A || !B) {
    fail(outputs);
    return;
  }
  SplineInterpolationCache* sA = SplineInterpolationModel::splineCache(A);
  SplineInterpolationCache* sB = sA ? SplineInterpolationModel::splineCache(B) : nullptr;
  if (!sA || !sB) {
    // sA still set means that B is the object without a spline cache, so the message goes to the
    // right one.
    reportNoDerivatives(sA ? B : A, name);
    fail(outputs);
    return;
  }
  if (Korvella_isInvalid(p) || Korvella_isInvalid(hA) || Korvella_isInvalid(hB) ||
      Korvella_isInvalid(der_p) || Korvella_isInvalid(der_hA) || Korvella_isInvalid(der_hB)) {
    fail(outputs);
    return;
  }
  if (!runOnObject(A, name, [&] {
        if (!usable(A, name, "phh", {p, hA, hB}, xi)) return false;
        // Both requests precede the setState_phxi calls, since along() later reads the derivative
        // records of these caches.
        VLEFluidMixtureCache_requestDerivatives(sA);
        VLEFluidMixtureCache_requestDerivatives(sB);
        {
          // The inner block ends the bracket on sA before the one on sB begins.
          ModelBracket bracket(sA);
          sA->vleFluidModel->setState_phxi(p, hA, xi, sA);
        }
        {
          ModelBracket bracket(sB);
          sB->vleFluidModel->setState_phxi(p, hB, xi, sB);
        }
        const KorvellaFullState &a = sA->state, &b = sB->state, &l = sA->state_liq,
                                &v = sA->state_vap;
        // The initialiser is positional and must follow the member order of
        // KorvellaMeanDensityInputs. All members are double, so a swapped pair would compile
        // without complaint.
        KorvellaMeanDensityInputs base{p,      hA,     hB,     a.d,    b.d,          a.drhodh_pxi,
                                       b.drhodh_pxi, a.drhodp_hxi, b.drhodp_hxi, l.d, v.d, l.h,
                                       v.h,    l.T,    v.T,    l.cp,   v.cp,         l.beta,
                                       v.beta, l.kappa, v.kappa, sA->state_ccb.p};
        if (!computed(A, name, {a.d, b.d, l.d, v.d, l.h, v.h, base.pc})) return false;
        // G and Uv are the slopes of hl and hv by p along the saturation line, read from the cache
        // of face A.
        const double G = sA->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat];
        const double Uv = sA->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
        // The added 1 keeps the enthalpy steps above zero at h = 0; h = 300000 gives 1.03. The
        // pressure step is purely relative, 0.1 for p = 1000000, so p must not be zero.
        const double dP = 1e-7 * p, dHA = 1e-7 * std::fabs(hA) + 1, dHB = 1e-7 * std::fabs(hB) + 1;
        // Moves the inputs to first order along one variable; sign +1 or -1.
        const auto along = [&](int variable, double sign) {
          // Starts from a fresh copy of base, so displacements never add up, and needs no further
          // model call.
          KorvellaMeanDensityInputs x = base;
          if (variable == 0) {
            const double d = sign * dP;
            x.p += d;
            x.rhoA += a.drhodp_hxi * d;
            x.rhoB += b.drhodp_hxi * d;
            x.rhohA += sA->dstate_dp.drhodh_pxi * d;
            x.rhohB += sB->dstate_dp.drhodh_pxi * d;
            x.rhopA += sA->dstate_dp.drhodp_hxi * d;
            x.rhopB += sB->dstate_dp.drhodp_hxi * d;
            x.hl += G * d;
            x.hv += Uv * d;
            // Total change along the saturation line: the slope by h times the shift of the
            // saturation enthalpy with p, plus the slope by p at constant h.
            const auto line = [&](double& value, double KorvellaFullState::*field,
                                  const KorvellaFullState& byH, const KorvellaFullState& byP,
                                  double slope) { value += (byH.*field * slope + byP.*field) * d; };
            line(x.rhol, &KorvellaFullState::d, sA->dbubble_dh, sA->dbubble_dp, G);
            line(x.Tl, &KorvellaFullState::T, sA->dbubble_dh, sA->dbubble_dp, G);
            line(x.cpl, &KorvellaFullState::cp, sA->dbubble_dh, sA->dbubble_dp, G);
            line(x.betal, &KorvellaFullState::beta, sA->dbubble_dh, sA->dbubble_dp, G);
            line(x.kappal, &KorvellaFullState::kappa, sA->dbubble_dh, sA->dbubble_dp, G);
            line(x.rhov, &KorvellaFullState::d, sA->ddew_dh, sA->ddew_dp, Uv);
            line(x.Tv, &KorvellaFullState::T, sA->ddew_dh, sA->ddew_dp, Uv);
            line(x.cpv, &KorvellaFullState::cp, sA->ddew_dh, sA->ddew_dp, Uv);
            line(x.betav, &KorvellaFullState::beta, sA->ddew_dh, sA->ddew_dp, Uv);
            line(x.kappav, &KorvellaFullState::kappa, sA->ddew_dh, sA->ddew_dp, Uv);
          } else if (variable == 1) {
            // A face enthalpy moves only that face's values. The saturated values depend on p here
            // and stay as they are, as does the other face.
            const double d = sign * dHA;
            x.hA += d;
            x.rhoA += a.drhodh_pxi * d;
            x.rhohA += sA->dstate_dh.drhodh_pxi * d;
            x.rhopA += sA->dstate_dh.drhodp_hxi * d;
          } else {
            const double d = sign * dHB;
            x.hB += d;
            x.rhoB += b.drhodh_pxi * d;
            x.rhohB += sB->dstate_dh.drhodh_pxi * d;
            x.rhopB += sB->dstate_dh.drhodp_hxi * d;
          }
          return x;
        };
        // Slot 0 is the undisturbed state, 1 and 2 are p up and down, 3 and 4 hA, 5 and 6 hB. D,
        // Av and Bv hold the mean's slopes by p, hA and hB, and F the outside share.
        double D[7], Av[7], Bv[7], F[7], unused;
        const auto evaluate = [&](int k, const KorvellaMeanDensityInputs& x) {
          Korvella_VLEFluid_computeMeanDensity(x, &unused, &D[k], &Av[k], &Bv[k], &F[k]);
        };
        evaluate(0, base);
        for (int variable = 0; variable < 3; ++variable) {
          // For variable 1 the slots are 1 + 2 = 3 for the upward step and 2 + 2 = 4 for the
          // downward one.
          evaluate(1 + 2 * variable, along(variable, 1));
          evaluate(2 + 2 * variable, along(variable, -1));
        }
        put(der_mean, D[0] * der_p + Av[0] * der_hA + Bv[0] * der_hB);
        put(der_dmean_dp, (D[1] - D[2]) / (2 * dP) * der_p + (D[3] - D[4]) / (2 * dHA) * der_hA +
                              (D[5] - D[6]) / (2 * dHB) * der_hB);
        // The mixed derivative by p and hA is the same difference of D as in der_dmean_dp, which
        // keeps the second derivatives symmetric. The hB rate below reuses D and Av in the same
        // way.
        put(der_dmean_dhA, (D[3] - D[4]) / (2 * dHA) * der_p +
                               (Av[3] - Av[4]) / (2 * dHA) * der_hA +
                               (Av[5] - Av[6]) / (2 * dHB) * der_hB);
        put(der_dmean_dhB, (D[5] - D[6]) / (2 * dHB) * der_p +
                               (Av[5] - Av[6]) / (2 * dHB) * der_hA +
                               (Bv[5] - Bv[6]) / (2 * dHB) * der_hB);
        // The share has a kink where a face crosses hl or hv; exactly there the central difference
        // gives the average of the slopes on both sides.
        put(der_outsideShare, (F[1] - F[2]) / (2 * dP) * der_p +
                                  (F[3] - F[4]) / (2 * dHA) * der_hA +
                                  (F[5] - F[6]) / (2 * dHB) * der_hB);
        return true;
      }))
    fail(outputs);
}

}  // extern "C"
