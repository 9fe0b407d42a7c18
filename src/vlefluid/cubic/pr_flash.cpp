// The isothermal two-phase split of the cubic model: Newton on the
// Rachford-Rice sum in the liquid share L, with the K-factors' change with L
// taken from the composition derivatives of the fugacity coefficients.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/message.h"
#include "vlefluid/cubic/pr_model.h"

namespace Korvella {

namespace {
// An incipient composition that can start a split of the feed z: mole
// fractions summing to 1, each positive where the feed has the component.
bool compositionIsSplit(const double* w, const double* z, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!(w[i] >= 0.0 && w[i] <= 1.0) || (z[i] > 0.0 && !(w[i] > 0.0))) return false;
    sum += w[i];
  }
  return std::fabs(sum - 1.0) <= 1e-9;
}
}  // namespace

bool PRModel::flash(double T, double p, const double* xi, double* q, double* xi_liq, double* xi_vap, double* d_liq,
                    double* d_vap, VLEFluidMixtureCache* cache, double tolerance) {
  PRModelCache* c = prCacheOf(cache);
  PR_EOS_cache& Lr = c->eos_liq;
  PR_EOS_cache& Vr = c->eos_vap;
  double* z = cache->state.x;
  double* x = cache->state_liq.x;
  double* y = cache->state_vap.x;
  if (std::isnan(*d_liq) || *d_liq == *d_vap || xi_liq[0] == -1e300) {
    for (int i = 0; i < nc; ++i) xi_liq[i] = cache->xi_ldew[i];
    int chosen = 0;
    double lowest = 10000.0;
    for (int i = 0; i < nc; ++i) {
      const double t = Tsat_i(i, p);
      if (t < lowest) {
        lowest = t;
        chosen = i;
      }
    }
    for (int i = 0; i < nc; ++i) xi_vap[i] = i == chosen ? 1.0 - 0.5 * (1.0 - xi[i]) : 0.5 * xi[i];
    *q = 0.5;
    *d_liq = 1000.0;
  }
  Mole(xi, z);
  Mole(xi_liq, x);
  Mole(xi_vap, y);
  double phiL[PR_MAX_COMPONENTS], phiV[PR_MAX_COMPONENTS], K[PR_MAX_COMPONENTS];
  calc_values(T, xi_vap, false, y, &Vr);
  rhov(T, p, d_vap, false, &Vr);
  Fugacity(p, T, y, phiV, &Vr);
  calc_values(T, xi_liq, false, x, &Lr);
  rhol(T, p, R / Lr.M, d_liq, false, &Lr);
  Fugacity(p, T, x, phiL, &Lr);
  double S0 = 0.0;
  for (int i = 0; i < nc; ++i) {
    K[i] = phiL[i] / phiV[i];
    S0 += K[i] * x[i];
  }
  double L = 1.0 - *q;
  if (std::fabs(S0 - 1.0) > 1e-9) L = std::max(std::min(1.0 - *q, 0.999), 0.001);
  double S = -2.0, dSdL = 1e6, D2 = 1.0, Sprev = -1.0, Sy = 0.0, g[PR_MAX_COMPONENTS] = {};
  int counter = 0, above = 1, below = 1, flat = 1;
  double lnL[PR_MAX_COMPONENTS], lnV[PR_MAX_COMPONENTS];
  double dL[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS], dV[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS];
  auto evaluate = [&]() {
    Mass(x, xi_liq);
    Mass(y, xi_vap);
    calc_values(T, xi_vap, true, y, &Vr);
    rhov(T, p, d_vap, true, &Vr);
    lnFugacity(p, T, false, false, true, lnV, nullptr, nullptr, dV, &Vr);
    calc_values(T, xi_liq, true, x, &Lr);
    rhol(T, p, R / Lr.M, d_liq, true, &Lr);
    lnFugacity(p, T, false, false, true, lnL, nullptr, nullptr, dL, &Lr);
    for (int i = 0; i < nc; ++i) K[i] = std::exp(lnL[i] - lnV[i]);
  };
  // Phase compositions x_i = z_i/den_i and y_i = k_i x_i, each normalised,
  // and their fugacities.
  auto splitFeed = [&](const double* den, const double* k) {
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < nc; ++i) {
      x[i] = z[i] / den[i];
      y[i] = k[i] * x[i];
      sx += x[i];
      sy += y[i];
    }
    for (int i = 0; i < nc; ++i) {
      x[i] /= sx;
      y[i] /= sy;
    }
    evaluate();
  };
  bool converged = false;
  while (true) {
    ++counter;
    const double step = S / (dSdL * D2);
    L -= step;
    if (L > 1.01) L = 0.99;
    else if (L < -0.01) L = 0.01;
    double den[PR_MAX_COMPONENTS], k[PR_MAX_COMPONENTS];
    for (int i = 0; i < nc; ++i) {
      k[i] = K[i] * std::exp(-g[i] * step);
      den[i] = (1.0 - L) * k[i] + L;
    }
    splitFeed(den, k);
    double D[PR_MAX_COMPONENTS], dx[PR_MAX_COMPONENTS], xr[PR_MAX_COMPONENTS], yr[PR_MAX_COMPONENTS];
    double Sx = 0.0, Syy = 0.0, Sdx = 0.0;
    for (int i = 0; i < nc; ++i) {
      D[i] = K[i] * (1.0 - L) + L;
      xr[i] = z[i] / D[i];
      yr[i] = K[i] * xr[i];
      dx[i] = -z[i] * (1.0 - K[i]) / (D[i] * D[i]);
      Sx += xr[i];
      Syy += yr[i];
      Sdx += dx[i];
    }
    double dxh[PR_MAX_COMPONENTS], dxi[PR_MAX_COMPONENTS], Ml = Lr.M, sumMdx = 0.0;
    for (int i = 0; i < nc; ++i) {
      x[i] = xr[i] / Sx;
      y[i] = yr[i] / Syy;
      dxh[i] = dx[i] / Sx - x[i] / Sx * Sdx;
      sumMdx += M_i[i] * dxh[i];
    }
    for (int i = 0; i < nc; ++i) dxi[i] = M_i[i] / Ml * dxh[i] - M_i[i] * x[i] / (Ml * Ml) * sumMdx;
    Sy = 0.0;
    dSdL = 0.0;
    for (int i = 0; i < nc; ++i) {
      g[i] = 0.0;
      for (int j = 0; j < nc; ++j) g[i] += (dL[j][i] - dV[j][i]) * dxi[j];
      Sy += K[i] * x[i];
      dSdL += K[i] * (x[i] * g[i] + dxh[i]);
    }
    if (counter >= 3) D2 = D2 * (Sy - Sprev) / (1.0 - Sprev);
    if (D2 > 1.1) {
      D2 = 1.1;
      ++above;
    } else if (D2 < 0.9) {
      D2 = 0.9;
      ++below;
    }
    if (std::fabs(dSdL) < 1e-4) {
      dSdL = std::copysign(0.005, dSdL);
      ++flat;
    }
    if (std::fabs(*d_liq / *d_vap - 1.0) < 0.01 || std::isnan(Sy)) {
      for (int i = 0; i < nc; ++i) {
        y[i] = cache->x_vbubble[i];
        x[i] = cache->x_ldew[i];
        g[i] = 0.0;
      }
      evaluate();
      D2 = 10.0;
      S = -2.0;
      Sprev = -1.0;
      Sy = -1.0;
    } else {
      S = Sy - 1.0;
      Sprev = Sy;
      if (std::fabs(S) <= tolerance) {
        converged = true;
        break;
      }
    }
    if (counter >= 100) break;
  }
  // A last attempt that cannot run away: successive substitution on the
  // K-factors from Wilson's estimate, the Rachford-Rice sum solved by
  // bisection in the vapour share at each step.
  auto substitution = [&](const double* start) {
    double Ks[PR_MAX_COMPONENTS];
    std::copy(start, start + nc, Ks);
    auto rr = [&](double V) {
      double sum = 0.0;
      for (int i = 0; i < nc; ++i) sum += z[i] * (Ks[i] - 1.0) / (1.0 + V * (Ks[i] - 1.0));
      return sum;
    };
    for (int it = 0; it < 1000; ++it) {
      // The vapour share may leave [0, 1] on the way: beside a saturation
      // line the K-factors of one step can see no split where the next ones
      // do. Between its poles the sum falls monotonically.
      double Kmin = 1e300, Kmax = 0.0;
      for (int i = 0; i < nc; ++i)
        if (z[i] > 0.0) Kmin = std::min(Kmin, Ks[i]), Kmax = std::max(Kmax, Ks[i]);
      if (!(Kmax > 1.0 && Kmin < 1.0) || !std::isfinite(Kmax)) return false;  // no split at these K
      double lo = 1.0 / (1.0 - Kmax), hi = 1.0 / (1.0 - Kmin);
      for (int k = 0; k < 200 && hi - lo > 1e-15 * std::max(1.0, std::fabs(lo)); ++k) {
        const double mid = 0.5 * (lo + hi);
        (rr(mid) > 0.0 ? lo : hi) = mid;
      }
      const double V = 0.5 * (lo + hi);
      double den[PR_MAX_COMPONENTS];
      for (int i = 0; i < nc; ++i) den[i] = 1.0 + V * (Ks[i] - 1.0);
      splitFeed(den, Ks);
      ++counter;
      if (std::fabs(*d_liq / *d_vap - 1.0) < 0.01) return false;  // the trivial solution
      double change = 0.0;
      Sy = 0.0;
      for (int i = 0; i < nc; ++i) {
        change = std::max(change, std::fabs(K[i] / Ks[i] - 1.0));
        Ks[i] = K[i];
        Sy += K[i] * x[i];
      }
      L = 1.0 - V;
      if (std::fabs(Sy - 1.0) <= tolerance && change < 1e-10) return V >= 0.0 && V <= 1.0;
    }
    return false;
  };
  // A split is returned only as the equilibrium it claims: equal fugacities
  // of the two phases, which make up the feed. The sum alone can settle while
  // the phases still move (or on the trivial solution).
  auto verified = [&]() {
    for (int i = 0; i < nc; ++i)
      if (!(std::fabs(L * x[i] + (1.0 - L) * y[i] - z[i]) <= 1e-8)) return false;
    return phasesInEquilibrium(T, p, x, y);
  };
  if (converged && !verified()) converged = false;
  // Wilson's K-factors first; near a saturation line, where they may see no
  // split at all, those of the incipient phase found there (the vapour over
  // the bubble liquid, the liquid under the dew vapour).
  double starts[3][PR_MAX_COMPONENTS];
  int nStarts = 1;
  for (int i = 0; i < nc; ++i)
    starts[0][i] = pCritical[i] / p * std::exp(5.373 * (1.0 + omega[i]) * (1.0 - TCritical[i] / T));
  for (const double* incipient : {cache->x_vbubble, cache->x_ldew}) {
    if (!compositionIsSplit(incipient, z, nc)) continue;
    for (int i = 0; i < nc; ++i)
      starts[nStarts][i] =
          z[i] > 0.0 ? (incipient == cache->x_vbubble ? incipient[i] / z[i] : z[i] / incipient[i]) : 1.0;
    ++nStarts;
  }
  for (int k = 0; k < nStarts && !converged; ++k) converged = substitution(starts[k]) && verified();
  if (!converged && tolerance < 1e-9) {
    // Rounding can hold the sum above a tighter tolerance: with a trace of
    // CO2 in nitrogen (1e-6 at 1 bar and 80 K) the liquid is a millionth of
    // the moles and the sum stalls near 1e-11. The split that meets the
    // ordinary tolerance, verified as every split is, is the answer there.
    c->flashIterations += counter;
    return flash(T, p, xi, q, xi_liq, xi_vap, d_liq, d_vap, cache, 1e-9);
  }
  if (!converged) {
    char text[200];
    compositionText(cache, text);
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::flash", cache->mediumPointerID,
                   "pT-flash calculation failed for p=%g, T=%g, xi={%s}, Debug info: {%d, %d, %d, %d, %d, D2=%g, "
                   "S=%g, dSdL=%g, counter=%d}\n",
                   p, T, text, above, below, 1, 1, flat, D2, Sy, dSdL, 100);
  }
  // The equations are the same with the phases' names swapped, and a start
  // from an earlier state's phases (those beside the other line) can settle
  // on that: the liquid is the denser phase.
  if (converged && *d_liq < *d_vap) {
    std::swap_ranges(x, x + nc, y);
    L = 1.0 - L;
  }
  Mass(x, xi_liq);
  Mass(y, xi_vap);
  calc_values(T, xi_vap, true, y, &Vr);
  calc_values(T, xi_liq, true, x, &Lr);
  const double Lm = L * Lr.M / cache->state.M;
  rhov(T, p, d_vap, true, &Vr);
  rhol(T, p, R / Lr.M, d_liq, true, &Lr);
  c->flashIterations += counter;
  // A liquid share just above 1 is a liquid, not a little vapour.
  *q = std::min(1.0, std::max(0.0, 1.0 - Lm));
  return converged;
}

}  // namespace Korvella
