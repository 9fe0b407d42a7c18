// The refrigerant side of the Cavestri solution: its density from pressure
// and temperature, and its properties as a liquid where it would boil alone,
// extrapolated by mirroring about the saturated liquid, by reduction towards
// the liquid spinodal, or by scanning the isotherm.
#include <cmath>

#include "foundation/message.h"
#include "numerics/splines.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/solutions/cavestri_model.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {

constexpr double kHalfPi = 1.5707963267948966;

StatePointData unsetPoint() {
  StatePointData s;
  Helmholtz::setStatePointToUnset(s);
  return s;
}

}  // namespace

// ---- residuals of the refrigerant's equation of state ----------------------------------

double HelmholtzCavestriModel::ResidualPressure(void* userData, double d) {
  auto* u = static_cast<CavestriModelUserData*>(userData);
  double p = -1;
  equationOfState()->getState(d, u->T, &p, &u->h, &u->s, &u->cp, nullptr, nullptr, nullptr, &u->drhodh_pxi,
                              &u->drhodp_hxi, nullptr, nullptr, nullptr, &u->dhdd_T, nullptr, nullptr, &u->dpdT_d,
                              &u->dpdd_T);
  return p - u->p;
}

double HelmholtzCavestriModel::ResidualPressure_Broyden(void* userData, double d) {
  auto* u = static_cast<CavestriModelUserData*>(userData);
  double p = -1;
  equationOfState()->getState(d, u->T, &p, &u->h, &u->s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return p - u->p;
}

double HelmholtzCavestriModel::Residual_dp_dd_T(void* userData, double d) {
  auto* u = static_cast<CavestriModelUserData*>(userData);
  double dpdd = 0;
  equationOfState()->getState(d, u->T, &u->p, &u->h, &u->s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
  return dpdd;
}

// ---- density ---------------------------------------------------------------------------------

void HelmholtzCavestriModel::rho_pT(double T, double p, double* d, VLEFluidMixtureCache* cache, bool liquid) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  const char* fn = "HelmholtzCavestriModel::rho";
  if (!(p > 0)) {
    KORVELLA_ERROR(ctx, fn, id, "Pressure p=%g <= 0", p);
    *d = -1;
    return;
  }
  const auto& real = equationOfState()->coefficients.selectedEquationOfState->RealPart;
  const auto* table = saturationTable();
  const double firstDew = table->column(6, 0);
  double lo, hi, start;
  if (T >= highestTemperature()) {
    if (T > 10 * real.TemperatureMax)
      KORVELLA_ERROR(ctx, fn, id, "Temperature T=%g above Tmax=%g\n", T, 10 * real.TemperatureMax);
    lo = 0.05 * firstDew;
    hi = densityLimit();
    start = table->CriticalState.d;
  } else {
    double Tlook = T;
    if (T < 0.5 * real.TemperatureMin) {
      KORVELLA_ERROR(ctx, fn, id, "Temperature T=%g below minimum Tmin=%g\n", T, 0.5 * real.TemperatureMin);
      Tlook = 0.5 * real.TemperatureMin;
    }
    StatePointData l = unsetPoint(), v = unsetPoint();
    table->SetSaturationProperties_T(Tlook, &l, &v, cache);
    // On its saturation line (the bubble point without oil) the refrigerant
    // is a liquid there, and both phases meet p: the table's pressure at T
    // and the temperature solved at p differ in the last digits, which chose
    // the vapour and gave the bubble point the vapour's enthalpy.
    if (p >= (liquid ? (1 - 1e-6) * l.p : l.p)) {
      lo = 0.99 * l.d;
      hi = densityLimit();
      start = 1.1 * l.d;
    } else {
      lo = 0.05 * firstDew;
      hi = 1.01 * v.d;
      start = v.d / 1.1;
    }
  }
  if (std::isfinite(*d) && *d > 0) start = *d;
  CavestriModelUserData u;
  u.p = p;
  u.T = T;
  u.cache = cache;
  const double x0 = std::fmin(std::fmax(start, lo), hi);
  const double flo = ResidualPressure_Broyden(&u, lo), fhi = ResidualPressure_Broyden(&u, hi);
  const double f0 = ResidualPressure_Broyden(&u, x0);
  double root = x0;
  if (brentPressureBroyden->zbrentStart(&u, x0, f0, lo, flo, hi, fhi, &root, ctx) != 0) {
    *d = -1;
    return;
  }
  *d = root;
}

// ---- the refrigerant as a liquid ---------------------------------------------------------------

bool HelmholtzCavestriModel::extrapolateLiquidProperties_pTxi(double p, double T, const double* xi,
                                                              VLEFluidMixtureCache* cache) {
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  // No shortcut for an input met before: every state above the refrigerant's
  // own boiling point or beyond T_c rewrites the liquid record in between.
  StatePointData l = unsetPoint(), v = unsetPoint();
  saturationTable()->SetSaturationProperties_T(T, &l, &v, cache);
  if (mirrorExtrapolation) {
    // The liquid mirrors the state at the pressure as far above saturation
    // as p lies below it.
    double dm = -1e300;
    rho_pT(T, 2 * l.p - p, &dm, cache);
    if (!(dm > 0)) return false;
    CavestriRefrigerantLiquid& r = c->refrigerantLiquid;
    equationOfState()->getState(dm, T, nullptr, &r.h, &r.s, &r.cp, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    r.d = 2 * l.d - dm;
    return true;
  }
  if (spinodalReduction) return extrapolateBySpinodalReduction(p, T, l.d, l.p, l.dpdT, cache);
  return extrapolateByScanning(p, T, l.d, v.d, xi, cache);
}

bool HelmholtzCavestriModel::extrapolateBySpinodalReduction(double p, double T, double dl, double pl,
                                                            double dpldT, VLEFluidMixtureCache* cache) {
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  auto& sp = c->spinodalPoint;
  const char* fn = "extrapolateLiquidProperties_pTxi(with useSpinodalReduction)";
  if (T != sp.T) {
    sp.T = T;
    auto& t = c->spinodalTable;
    // The table runs downwards in temperature; the spline wants it rising.
    double x[kCavestriSpinodalRows], y[kCavestriSpinodalRows], y2[kCavestriSpinodalRows];
    for (int i = 0; i < t.n; ++i) {
      x[i] = t.T[t.n - 1 - i];
      y[i] = t.d[t.n - 1 - i];
      y2[i] = t.d2[t.n - 1 - i];
    }
    auto pressureAt = [&](double TT, double* d) {
      double pp = 0;
      NR_splint(x, y, y2, t.n, d, TT);
      equationOfState()->getState(*d, TT, &pp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      return pp;
    };
    sp.p = pressureAt(T, &sp.d);
    double dd = 0;
    const double step = 1e-4;
    sp.dpdT = (pressureAt(T + step, &dd) - pressureAt(T - step, &dd)) / (2 * step);
  }
  // Pressures below saturation are compressed smoothly into (p_sp, p'], so
  // the liquid never reaches its spinodal.
  const double span = pl - sp.p;
  const double pEff = span > 0 ? pl + span / kHalfPi * std::atan(kHalfPi * (p - pl) / span) : pl;
  sp.pInput = p;
  CavestriModelUserData u;
  u.p = pEff;
  u.T = T;
  u.cache = cache;
  const double lo = sp.d, hi = dl;
  const double previous = c->refrigerantLiquid.d;
  const double start = previous > lo && previous < hi ? previous : 0.5 * (lo + hi);
  const double flo = ResidualPressure(&u, lo), fhi = ResidualPressure(&u, hi), f0 = ResidualPressure(&u, start);
  double root = start;
  // At the critical point the spinodal meets the saturated liquid.
  bool found = !(hi - lo > 1e-9 * hi) || !(span > 0);
  if (found) {
    root = hi;
  } else if (flo * fhi <= 0) {
    found = brentPressure->zbrentStart(&u, start, f0, lo, flo, hi, fhi, &root, cache->callbackFunctions) == 0;
  }
  if (!found) {
    // Near the critical point the table's saturated liquid and the
    // equation's differ: above the spinodal the isotherm rises to the
    // density limit, so the root lies in that wider bracket.
    const double top = densityLimit(), ftop = ResidualPressure(&u, top);
    if (flo * ftop <= 0)
      found = brentPressure->zbrentStart(&u, lo, flo, lo, flo, top, ftop, &root, cache->callbackFunctions) == 0;
  }
  if (!found) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "Root finding was unsuccessful! p=%.4f bar & T=%0.4f K \n", p / 1e5, T);
    sp.pInput = sp.T = KORVELLA_NOT_COMPUTED;
    return false;
  }
  if (root < 1e-12) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID, "rho_Ref < 1e-12! \n");
    sp.pInput = sp.T = KORVELLA_NOT_COMPUTED;
    return false;
  }
  // The record holds the last evaluation; make it the root's.
  ResidualPressure(&u, root);
  CavestriRefrigerantLiquid& r = c->refrigerantLiquid;
  r = {root, u.h, u.s, u.cp, u.drhodp_hxi, u.drhodh_pxi, u.dhdd_T, u.dpdd_T, u.dpdT_d};
  // The liquid meets the compressed pressure, not p: its slopes by p and by T
  // at constant p follow that pressure's (the equation's alone were 59 % off
  // in the compressibility 28 K above the boiling point at 10 bar).
  if (span > 0) {
    const double z = kHalfPi * (p - pl) / span;
    const double byP = 1 / (1 + z * z);
    const double spanSlope = dpldT - sp.dpdT;
    const double byT = dpldT + spanSlope * std::atan(z) / kHalfPi - byP * (dpldT + (p - pl) * spanSlope / span);
    r.dpdd_T = u.dpdd_T / byP;
    r.dpdT_d = (u.dpdT_d - byT) / byP;
    r.cp = u.cp + u.dhdd_T * byT / u.dpdd_T;
  }
  return true;
}

bool HelmholtzCavestriModel::extrapolateByScanning(double p, double T, double dl, double dv, const double* xi,
                                                   VLEFluidMixtureCache* cache) {
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  const char* fn = "HelmholtzCavestriModel::extrapolateLiquidProperties_pTxi";
  const double w = xi ? xi[0] : 0;
  double low = std::fmax(1e-5, dv);
  if (low == dl) low = 1e-5;
  const double step = (dl - low) / 1999;
  CavestriModelUserData u;
  u.T = T;
  u.cache = cache;
  auto pressureAndSlope = [&](double d, double* pressure, double* slope) {
    equationOfState()->getState(d, T, pressure, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, slope);
  };
  double d0 = dl, p0 = 0, s0 = 0;
  pressureAndSlope(d0, &p0, &s0);
  CavestriRefrigerantLiquid& r = c->refrigerantLiquid;
  for (int i = 0; i < 1999; ++i) {
    const double d1 = d0 - step;
    double p1 = 0, s1 = 0;
    pressureAndSlope(d1, &p1, &s1);
    if (s0 * s1 < 0) {
      // The spinodal lies between: the liquid continues on the critical
      // isotherm, shifted by the pressure below the spinodal.
      const double mid = 0.5 * (d0 + d1);
      const double f0 = Residual_dp_dd_T(&u, d1), f1 = Residual_dp_dd_T(&u, d0), fm = Residual_dp_dd_T(&u, mid);
      double root = mid;
      if (brentdpdd->zbrentStart(&u, mid, fm, d1, f0, d0, f1, &root, cache->callbackFunctions) != 0) {
        KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                       "\n The spinodal point couldn't be found! \t\t\t\t\t\t\t\t \n p = %g ; T = %g ; xi[0] = %g\n", p,
                       T, w);
        return false;
      }
      Residual_dp_dd_T(&u, root);
      double d = -1e300;
      rho_pT(c->T_c_refrigerant, cache->state_ccb.p + (p - u.p), &d, cache);
      if (!(d > 0)) return false;
      r.d = d;
      equationOfState()->getState(d, c->T_c_refrigerant, nullptr, &r.h, &r.s, &r.cp, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
      return true;
    }
    if (p > p1) {
      u.p = p;
      const double mid = 0.5 * (d0 + d1);
      const double f0 = ResidualPressure(&u, d1), f1 = ResidualPressure(&u, d0), fm = ResidualPressure(&u, mid);
      double root = mid;
      if (brentPressure->zbrentStart(&u, mid, fm, d1, f0, d0, f1, &root, cache->callbackFunctions) != 0) {
        KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                       "\n Root finding was unsuccessful! \t\t\t\t\t\t\t\t \n p = %g ; T = %g ; xi[0] = %g\n", p, T, w);
        return false;
      }
      ResidualPressure(&u, root);
      r.d = root, r.h = u.h, r.s = u.s, r.cp = u.cp;
      return true;
    }
    d0 = d1, p0 = p1, s0 = s1;
  }
  KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                 "No liquid found on the isotherm: neither the spinodal nor the pressure. p = %g ; T = %g ; xi[0] = %g\n",
                 p, T, w);
  return false;
}

}  // namespace Korvella
