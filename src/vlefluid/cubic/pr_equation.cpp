// The cubic equation itself: constants, mixing rule, roots in Z with their
// derivatives, departure functions, specific properties and fugacities.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gas/pure_gas_model.h"
#include "vlefluid/cubic/pr_model.h"

namespace Korvella {

namespace {

struct FormConstants {
  double omegaA, omegaB;
};
FormConstants formConstants(EOSType type) {
  switch (type) {
    case SRK:
    case RK:
      return {0.4274802335403414, 0.08664034996495772};
    case VDW:
      return {0.421875, 0.125};
    default:
      return {0.4572355289213822, 0.07779607390388846};
  }
}

// Coefficients of Z^3 + c2 Z^2 + c1 Z + c0 for p = RT/(v-b) - a/(v^2 + u b v + w b^2),
// with their partial derivatives by A and B.
struct Cubic {
  double c2, c1, c0;
  double c2B, c1A, c1B, c0A, c0B;  // c2A is 0
};
Cubic cubicOf(double A, double B, double u, double w) {
  Cubic c;
  c.c2 = -(1.0 + B - u * B);
  c.c1 = A + w * B * B - u * B - u * B * B;
  c.c0 = -(A * B + w * B * B + w * B * B * B);
  c.c2B = u - 1.0;
  c.c1A = 1.0;
  c.c1B = 2.0 * w * B - u - 2.0 * u * B;
  c.c0A = -B;
  c.c0B = -(A + 2.0 * w * B + 3.0 * w * B * B);
  return c;
}

struct Roots {
  double largest, smallest;
  bool one;  // a single real root
};
// Far below the critical pressure (1e-9 of it) the two smaller roots, the
// liquid's next to B and the unstable one next to A, lie within that of zero
// while the largest is near 1: the discriminant and the trigonometric form's
// pair come from differences of terms near 1, whose rounding exceeds them,
// and the liquid's root came out as the unstable one or not at all. The pair
// left after dividing out the largest root keeps its digits (its product from
// the constant term); false where it is not such a pair.
bool smallPair(const Cubic& c, double largest, Roots* out) {
  // One Newton step: the pair's sum is what the largest root leaves of c2.
  const double slope = (3.0 * largest + 2.0 * c.c2) * largest + c.c1;
  if (slope > 0.0) largest -= (((largest + c.c2) * largest + c.c1) * largest + c.c0) / slope;
  if (!(largest > 0.0) || !(std::fabs(c.c2 + largest) < 1e-4 * largest)) return false;
  // The pair's sum from c1 = (product) + largest (sum), not from c2: where
  // the pair lies below the rounding of c2 (some 1e-12 of the critical
  // pressure, propane below 60 K) c2 + largest has none of its digits left,
  // and the liquid's root was lost.
  const double b0 = -c.c0 / largest, b1 = -(c.c1 - b0) / largest;
  // Both positive (product and sum), or no volume roots beside the largest.
  const double disc = b1 * b1 - 4.0 * b0;
  if (!(disc >= 0.0 && b0 > 0.0 && b1 < 0.0)) {
    *out = {largest, largest, true};
    return true;
  }
  const double q = -0.5 * (b1 + std::copysign(std::sqrt(disc), b1));
  *out = {largest, std::min(q, b0 / q), false};
  return true;
}

Roots rootsOf(const Cubic& c) {
  const double P = c.c1 - c.c2 * c.c2 / 3.0;
  const double Q = 2.0 * c.c2 * c.c2 * c.c2 / 27.0 - c.c2 * c.c1 / 3.0 + c.c0;
  const double Dc = P * P * P / 27.0 + Q * Q / 4.0;
  if (Dc > 0.0) {
    const double sp = -Q / 2.0 + std::sqrt(Dc);
    const double sm = -Q / 2.0 - std::sqrt(Dc);
    // The larger cube root loses no digits; the other follows from it.
    const double big = std::fabs(sp) < std::fabs(sm) ? sm : sp;
    const double w1 = std::cbrt(big);
    const double w2 = w1 != 0.0 ? -P / (3.0 * w1) : 0.0;
    const double Z = w1 + w2 - c.c2 / 3.0;
    Roots pair;
    if (smallPair(c, Z, &pair)) return pair;
    return {Z, Z, true};
  }
  if (P == 0.0) {  // triple root
    const double Z = -c.c2 / 3.0;
    return {Z, Z, true};
  }
  const double arg = std::clamp(-Q / (2.0 * std::sqrt(-P * P * P / 27.0)), -1.0, 1.0);
  const double theta = std::acos(arg);
  const double t0 = 2.0 * std::sqrt(std::fabs(P) / 3.0) * std::cos(theta / 3.0);
  const double r = t0 * t0 / 4.0 - (t0 * t0 + P);
  const double largest = t0 - c.c2 / 3.0;
  Roots pair;
  if (smallPair(c, largest, &pair)) return pair;
  const double smallest = r < 0.0 ? largest : -t0 / 2.0 - std::sqrt(r) - c.c2 / 3.0;
  return {largest, smallest, r <= 0.0};
}

// The trigonometric form loses half the digits where acos is taken near
// +-1: far below the critical temperature the small (liquid) root came out
// 7e-5 off (ethane at 95 K), and its fugacity, which goes with ln(Z - B),
// scattered by 1e-7, above any equilibrium tolerance. Newton steps on the
// cubic itself restore the root; a step that does not reduce the residual
// is not taken.
double polishedRoot(const Cubic& c, double Z) {
  auto F = [&c](double z) { return ((z + c.c2) * z + c.c1) * z + c.c0; };
  double f = F(Z);
  for (int step = 0; step < 3 && f != 0.0; ++step) {
    const double slope = (3.0 * Z + 2.0 * c.c2) * Z + c.c1;
    if (!(slope != 0.0) || !std::isfinite(slope)) break;
    const double next = Z - f / slope;
    const double fNext = F(next);
    if (!(std::fabs(fNext) < std::fabs(f))) break;
    Z = next;
    f = fNext;
  }
  return Z;
}

}  // namespace

void PR_EOS_cache_initialize(PR_EOS_cache* record) {
  double* v = reinterpret_cast<double*>(record);
  for (size_t i = 0; i < sizeof(PR_EOS_cache) / sizeof(double); ++i) v[i] = -1e300;
}

void PRModel::calc_constants() {
  const FormConstants f = formConstants(eosType);
  for (int i = 0; i < nc; ++i) {
    const double om = omega[i];
    switch (eosType) {
      case SRK:
        kappa[i] = 0.48 + (1.574 - 0.176 * om) * om;
        break;
      case RK:
      case VDW:
        kappa[i] = 0.0;
        break;
      default:
        kappa[i] = 0.37464 + (1.54226 - 0.26992 * om) * om;
    }
    ac[i] = f.omegaA * R * R * TCritical[i] * TCritical[i] / pCritical[i];
    b[i] = f.omegaB * R * TCritical[i] / pCritical[i];
  }
}

int PRModel::k_ij_for(int i, int j, double* k) const {
  *k = 0.0;
  if (indexCO2 < 0 || i == j) return 0;
  const int other = i == indexCO2 ? j : (j == indexCO2 ? i : -1);
  if (other < 0) return 0;
  if (other == indexN2) *k = -0.012;
  else if (other == indexO2) *k = 0.112;
  else if (other == indexAr) *k = 0.142725;
  else if (other == indexH2O) *k = 0.12;
  return 1;
}

void PRModel::calc_values(double T, const double* xi, bool derivatives, double* x, PR_EOS_cache* r) const {
  r->aMix = r->bMix = r->dadT = r->d2adT2 = 0.0;
  if (nc < 1) {
    r->M = std::numeric_limits<double>::infinity();
    return;
  }
  double sum = 0.0;
  for (int i = 0; i < nc; ++i) sum += xi[i] / M_i[i];
  const double M = 1.0 / sum;
  r->M = M;
  for (int i = 0; i < nc; ++i) x[i] = xi[i] * M / M_i[i];
  if (derivatives) {
    for (int l = 0; l < nc; ++l) {
      r->dMdxi[l] = -M * M / M_i[l];
      for (int k = 0; k < nc; ++k) r->dxdxi[l][k] = xi[k] / M_i[k] * r->dMdxi[l] + (k == l ? M / M_i[k] : 0.0);
      r->dadxi[l] = r->d2adTdxi[l] = r->dbdxi[l] = 0.0;
    }
  }
  for (int i = 0; i < nc; ++i) {
    const double Tc = TCritical[i];
    const double sq = std::sqrt(T / Tc);
    switch (eosType) {
      case RK:
        r->aT[i] = ac[i] / sq;
        r->daTdT[i] = -0.5 * ac[i] / (sq * T);
        r->d2aTdT2[i] = 0.75 * ac[i] / (sq * T * T);
        break;
      case VDW:
        r->aT[i] = ac[i];
        r->daTdT[i] = r->d2aTdT2[i] = 0.0;
        break;
      default: {
        const double D = 1.0 + kappa[i] * (1.0 - sq);
        const double g = 0.5 * kappa[i] / (sq * Tc);  // -dD/dT
        r->aT[i] = ac[i] * D * D;
        r->daTdT[i] = -2.0 * ac[i] * D * g;
        r->d2aTdT2[i] = 2.0 * ac[i] * (0.25 * kappa[i] * D / (sq * Tc * T) + g * g);
      }
    }
    for (int j = 0; j < nc; ++j) {
      k_ij_for(i, j, &r->kij[i][j]);
      r->dkijdT[i][j] = 0.0;
      r->dsumXadxi[i][j] = 0.0;
    }
  }
  for (int i = 0; i < nc; ++i) {
    r->bMix += x[i] * b[i];
    r->sumXa[i] = 0.0;
    if (derivatives) r->dsumXadT[i] = 0.0;
  }
  for (int i = 0; i < nc; ++i) {
    for (int j = 0; j < nc; ++j) {
      const double ai = r->aT[i], aj = r->aT[j], a1i = r->daTdT[i], a1j = r->daTdT[j];
      const double k = 1.0 - r->kij[i][j];
      const double root = std::sqrt(ai * aj);
      const double aij = root * k;
      const double a1ij = root > 0.0 ? (a1i * aj + ai * a1j) * k / (2.0 * root) : 0.0;
      r->aMix += x[i] * x[j] * aij;
      r->dadT += x[i] * x[j] * a1ij;
      r->sumXa[i] += x[j] * aij;
      if (!derivatives) continue;
      r->dsumXadT[i] += x[j] * a1ij;
      if (root > 0.0) {
        const double a2i = r->d2aTdT2[i], a2j = r->d2aTdT2[j];
        const double cross = a1i * aj + ai * a1j;
        r->d2adT2 += x[i] * x[j] * k *
                     ((a2i * aj + 2.0 * a1i * a1j + ai * a2j) / (2.0 * root) - cross * cross / (4.0 * root * root * root));
      }
      for (int l = 0; l < nc; ++l) {
        const double dxx = r->dxdxi[l][i] * x[j] + x[i] * r->dxdxi[l][j];
        r->dadxi[l] += dxx * aij;
        r->d2adTdxi[l] += dxx * a1ij;
        r->dsumXadxi[l][i] += r->dxdxi[l][j] * aij;
      }
    }
  }
  if (derivatives)
    for (int l = 0; l < nc; ++l)
      for (int j = 0; j < nc; ++j) r->dbdxi[l] += b[j] * r->dxdxi[l][j];
}

void PRModel::rootAt(double T, double p, double Rs, double Z, double* rho, bool derivatives, PR_EOS_cache* r) const {
  const double RT = R * T;
  const double a = r->aMix, bm = r->bMix;
  const double A = a * p / (RT * RT), B = bm * p / RT;
  const Cubic c = cubicOf(A, B, u, w);
  const double FZ = 3.0 * Z * Z + 2.0 * c.c2 * Z + c.c1;
  const double dZdA = -(c.c1A * Z + c.c0A) / FZ;
  const double dZdB = -(c.c2B * Z * Z + c.c1B * Z + c.c0B) / FZ;
  const double dAdT = p * (r->dadT - 2.0 * a / T) / (RT * RT);
  const double dBdT = -B / T;
  r->Z = Z;
  r->dZdT = dZdA * dAdT + dZdB * dBdT;
  r->dZddadT = 0.0;
  *rho = p / (Z * Rs * T);
  if (!derivatives) return;
  r->dZdp = dZdA * a / (RT * RT) + dZdB * bm / RT;
  r->dZda = dZdA * p / (RT * RT);
  r->dZdb = dZdB * p / RT;
  r->drhodT_p = -p * (T * r->dZdT + Z) / (Rs * (T * Z) * (T * Z));
  r->drhodp_T = 1.0 / (Z * Rs * T) - p * r->dZdp / (Z * Z * Rs * T);
  if (nc > 1)
    for (int l = 0; l < nc; ++l)
      r->drhodxi_pT[l] = -p * (r->dadxi[l] * r->dZda + r->dbdxi[l] * r->dZdb) / (Z * Z * Rs * T) +
                         p * r->dMdxi[l] / (Z * R * T);
}

void PRModel::rhol(double T, double p, double Rs, double* rho, bool derivatives, PR_EOS_cache* r) const {
  const double RT = R * T;
  const double B = r->bMix * p / RT;
  const Cubic c = cubicOf(r->aMix * p / (RT * RT), B, u, w);
  const Roots z = rootsOf(c);
  double Z = polishedRoot(c, z.smallest);
  // A smallest root at or below B has no volume above the co-volume (very
  // high pressures): the next one up is the liquid.
  if (!(Z > B) && !z.one) {
    // The remaining quadratic after deflating the largest root.
    const double q1 = c.c2 + z.largest, q0 = c.c1 + q1 * z.largest;
    const double disc = std::max(q1 * q1 / 4.0 - q0, 0.0);
    const double middle = -q1 / 2.0 + std::sqrt(disc);
    Z = middle > B ? middle : z.largest;
  }
  rootAt(T, p, Rs, Z, rho, derivatives, r);
}

void PRModel::rhov(double T, double p, double* rho, bool derivatives, PR_EOS_cache* r) const {
  const double RT = R * T;
  const Cubic c = cubicOf(r->aMix * p / (RT * RT), r->bMix * p / RT, u, w);
  rootAt(T, p, R / r->M, polishedRoot(c, rootsOf(c).largest), rho, derivatives, r);
}

bool PRModel::aboveCrit(double T, double p, double a, double bm) const {
  const double RT = R * T;
  return rootsOf(cubicOf(a * p / (RT * RT), bm * p / RT, u, w)).one;
}

double PRModel::pressure(double T, double v, const PR_EOS_cache* r) const {
  const double bm = r->bMix;
  return R * T / (v - bm) - r->aMix / (v * v + u * bm * v + w * bm * bm);
}

void PRModel::molarEnthalpyAndEntropyCorrection(double p, double T, const PR_EOS_cache* r, bool derivatives,
                                                double* hDep, double* sDep, double* dhDepdp, double* cpDep,
                                                double* dhDepda, double* dhDepddadT, double* dhDepdb) const {
  const double Z = r->Z, a = r->aMix, a1 = r->dadT, a2 = r->d2adT2, bm = r->bMix;
  const double Ts = std::max(T, p * bm / (R * Z) + 1e-10);  // keeps v above b
  const double B = bm * p / (R * Ts);
  const double dBdT = -B / Ts;
  const double e = a - Ts * a1;
  if (sqrtDelta != 0.0) {
    const double d = sqrtDelta;
    const double N = 2.0 * Z + (u + d) * B, D = 2.0 * Z + (u - d) * B;
    const double L = std::log(std::max(N / D, 1e-10));
    const double db = d * bm;
    *hDep = (Z - 1.0) * R * Ts - e * L / db;
    *sDep = R * std::log(Z - B) + a1 * L / db;
    const double dLdT = (2.0 * r->dZdT + (u + d) * dBdT) / N - (2.0 * r->dZdT + (u - d) * dBdT) / D;
    *cpDep = R * (Z - 1.0 + Ts * r->dZdT) - (-Ts * a2 * L + e * dLdT) / db;
    if (!derivatives) return;
    const double dBdp = bm / (R * Ts), dBdb = p / (R * Ts);
    const double dLdp = (2.0 * r->dZdp + (u + d) * dBdp) / N - (2.0 * r->dZdp + (u - d) * dBdp) / D;
    const double dLda = 2.0 * r->dZda / N - 2.0 * r->dZda / D;
    const double dLdad = 2.0 * r->dZddadT / N - 2.0 * r->dZddadT / D;
    const double dLdb = (2.0 * r->dZdb + (u + d) * dBdb) / N - (2.0 * r->dZdb + (u - d) * dBdb) / D;
    *dhDepdp = R * Ts * r->dZdp - e / db * dLdp;
    *dhDepda = R * Ts * r->dZda - (L + e * dLda) / db;
    *dhDepddadT = R * Ts * r->dZddadT + (Ts * L - e * dLdad) / db;
    *dhDepdb = R * Ts * r->dZdb - e / db * (dLdb - L / bm);
    return;
  }
  // van der Waals: L/(delta b) tends to 1/v = p/(Z R T).
  const double Lam = p / (Z * R * Ts);
  *hDep = (Z - 1.0) * R * Ts - e * Lam;
  *sDep = R * std::log(Z - B) + a1 * Lam;
  const double dLamdT = -Lam * (r->dZdT / Z + 1.0 / Ts);
  *cpDep = R * (Z - 1.0 + Ts * r->dZdT) - (-Ts * a2 * Lam + e * dLamdT);
  if (!derivatives) return;
  *dhDepdp = R * Ts * r->dZdp - e * Lam * (1.0 / p - r->dZdp / Z);
  *dhDepda = R * Ts * r->dZda - (Lam - e * Lam * r->dZda / Z);
  *dhDepddadT = R * Ts * r->dZddadT + Ts * Lam + e * Lam * r->dZddadT / Z;
  *dhDepdb = R * Ts * r->dZdb + e * Lam * r->dZdb / Z;
}

// No ideal gas has a heat capacity below that of its translation, 5/2 R/M.
// The gas data's correlations hold from their lower limit on, 200 K for most
// of the Heat Atlas gases, and the equation's liquids lie far below it;
// carried down there hydrogen's fell under that bound at 113 K and turned
// negative at 65 K (tetrafluoromethane's near 47 K), so that h fell with T
// across the whole dome and no (p, h) state below 200 K was found. Where a
// correlation falls under the bound, the ideal part goes on at the bound.
void PRModel::idealGas(int i, double p, double T, double* h, double* s, double* cp) const {
  PureGasModel* g = pureGasModels[i];
  const double below = translationOnlyBelow[i];
  if (!(T < below)) {
    *h = g->specificEnthalpy(g, T);
    *s = g->specificEntropy(g, p, T);
    *cp = g->isobaricSpecificHeatCapacity(g, T);
    return;
  }
  *cp = 2.5 * R / M_i[i];
  *h = g->specificEnthalpy(g, below) + *cp * (T - below);
  *s = g->specificEntropy(g, p, below) + *cp * std::log(T / below);
}

double PRModel::translationBound(int i) const {
  PureGasModel* g = pureGasModels[i];
  const double bound = 2.5 * R / M_i[i];
  auto under = [&](double T) { return !(g->isobaricSpecificHeatCapacity(g, T) >= bound); };
  // Down from the correlation's own limit to where no state of the equation lies.
  double high = g->T_min;
  if (!(high > 0.0) || under(high)) return 0.0;
  for (double T = high * 0.99; T > 0.05 * TCritical[i]; high = T, T *= 0.99) {
    if (!under(T)) continue;
    double low = T;
    for (int k = 0; k < 60; ++k) {
      const double mid = 0.5 * (low + high);
      (under(mid) ? low : high) = mid;
    }
    return high;
  }
  return 0.0;
}

void PRModel::cp_h_s_beta_kappa(double p, double T, const double* xi, const double* x, double rho, PR_EOS_cache* r,
                                double* cp, double* h, double* s, double* beta, double* kappa) const {
  cp_h_s_beta_kappa_derivatives(p, T, xi, x, rho, r, cp, h, s, beta, kappa, nullptr, nullptr, nullptr);
}

void PRModel::cp_h_s_beta_kappa_derivatives(double p, double T, const double* xi, const double* x, double rho,
                                            PR_EOS_cache* r, double* cp, double* h, double* s, double* beta,
                                            double* kappaOut, double* drhodh_p, double* drhodp_h,
                                            double* drhodxi_ph) const {
  const bool derivatives = drhodh_p != nullptr;
  const double M = r->M;
  double hId = 0.0, sId = 0.0, cpId = 0.0, gasH[PR_MAX_COMPONENTS];
  for (int i = 0; i < nc; ++i) {
    double hGas, sGas, cpGas;
    idealGas(i, p, T, &hGas, &sGas, &cpGas);
    gasH[i] = hGas + hIdealOffset[i];
    hId += xi[i] * gasH[i];
    sId += xi[i] * (sGas + sIdealOffset[i]);
    cpId += xi[i] * cpGas;
    if (x[i] > 0.0) sId -= x[i] * std::log(x[i]) * R / M;
  }
  double hDep = 0, sDep = 0, dhdp = 0, cpDep = 0, dhda = 0, dhdad = 0, dhdb = 0;
  molarEnthalpyAndEntropyCorrection(p, T, r, derivatives, &hDep, &sDep, &dhdp, &cpDep, &dhda, &dhdad, &dhdb);
  *h = hId + hRefOffset + hDep / M;
  *s = sId + sRefOffset + sDep / M;
  *cp = cpDep / M + cpId;
  *beta = -r->drhodT_p / rho;
  *kappaOut = r->drhodp_T / rho;
  if (!derivatives) return;
  r->cp = *cp;
  r->dhdp_T = dhdp / M;
  *drhodh_p = r->drhodT_p / *cp;
  *drhodp_h = r->drhodp_T - r->drhodT_p / *cp * r->dhdp_T;
  for (int i = 0; i < nc; ++i)
    r->dhdxi_pT[i] = gasH[i] + (r->dadxi[i] * dhda + r->d2adTdxi[i] * dhdad + r->dbdxi[i] * dhdb) / M -
                     hDep / M * r->dMdxi[i] / M;
  if (nc > 1 && drhodxi_ph) {
    for (int i = 0; i < nc; ++i) drhodxi_ph[i] = r->drhodxi_pT[i] - r->drhodT_p * r->dhdxi_pT[i] / *cp;
    for (int i = 0; i < nc - 1; ++i) drhodxi_ph[i] -= drhodxi_ph[nc - 1];
    // A host gives the first nc - 1 fractions and the last one balances each
    // of them; its own raise is balanced by itself and changes nothing, as
    // the two-phase differences have it. Left as it was, the entry read as
    // the change with every other fraction held, a composition that does
    // not sum to one.
    drhodxi_ph[nc - 1] = 0.0;
  }
}

void PRModel::Fugacity(double p, double T, const double*, double* phi, const PR_EOS_cache* r) const {
  double lnphi[PR_MAX_COMPONENTS];
  lnFugacity(p, T, false, false, false, lnphi, nullptr, nullptr, nullptr, r);
  for (int i = 0; i < nc; ++i) phi[i] = std::exp(lnphi[i]);
}

void PRModel::lnFugacity(double p, double T, bool withP, bool withT, bool withX, double* lnphi, double* dlnphidp,
                         double* dlnphidT, double dlnphidxi[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS],
                         const PR_EOS_cache* r) const {
  const double Z = r->Z, a = r->aMix, bm = r->bMix, d = sqrtDelta;
  const double RT = R * T;
  const double B = bm * p / RT;
  const double c1 = (Z - 1.0) / bm;
  const double L = std::log(Z - B);
  double G, D1 = 0, D2 = 0, Q = 0;
  if (d != 0.0) {
    D1 = 2.0 * Z + (u + d) * B;
    D2 = 2.0 * Z + (u - d) * B;
    Q = D1 / D2;
    G = a / (d * bm * RT) * std::log(Q);
  } else {
    G = a * p / (Z * RT * RT);
  }
  double E[PR_MAX_COMPONENTS];
  for (int i = 0; i < nc; ++i) {
    E[i] = 2.0 * r->sumXa[i] / a - b[i] / bm;
    lnphi[i] = b[i] * c1 - L - E[i] * G;
  }
  // dG for a change of Z and B (and a, T where they move).
  auto dQ = [&](double dZ, double dB) { return (2.0 * dZ + (u + d) * dB) / D2 - Q * (2.0 * dZ + (u - d) * dB) / D2; };
  if (withP) {
    const double dBdp = bm / RT;
    const double dc1 = r->dZdp / bm;
    const double dL = (r->dZdp - dBdp) / (Z - B);
    const double dG = d != 0.0 ? a / (d * bm * RT) * dQ(r->dZdp, dBdp) / Q : G / p - G * r->dZdp / Z;
    for (int i = 0; i < nc; ++i) dlnphidp[i] = b[i] * dc1 - dL - E[i] * dG;
  }
  if (withT) {
    const double dBdT = -B / T;
    const double dc1 = r->dZdT / bm;
    const double dL = (r->dZdT - dBdT) / (Z - B);
    const double dG = d != 0.0 ? a / (d * bm * RT) * dQ(r->dZdT, dBdT) / Q + G * r->dadT / a - G / T
                               : G * (r->dadT / a - 2.0 / T - r->dZdT / Z);
    for (int i = 0; i < nc; ++i) {
      const double dE = 2.0 * r->dsumXadT[i] / a - 2.0 * r->sumXa[i] * r->dadT / (a * a);
      dlnphidT[i] = b[i] * dc1 - dL - E[i] * dG - G * dE;
    }
  }
  if (withX) {
    const double pRT = p / RT;
    double Ga, Gb, Gd;
    if (d != 0.0) {
      const double K = a / (d * bm * RT) / Q;
      Ga = K * (1.0 - Q) * 2.0 * r->dZda / D2 + G / a;
      Gb = K * dQ(r->dZdb, pRT) - G / bm;
      Gd = K * (1.0 - Q) * 2.0 * r->dZddadT / D2;
    } else {
      Ga = G / a - G * r->dZda / Z;
      Gb = -G * r->dZdb / Z;
      Gd = -G * r->dZddadT / Z;
    }
    for (int l = 0; l < nc; ++l) {
      const double da = r->dadxi[l], db = r->dbdxi[l], dad = r->d2adTdxi[l];
      const double dc1 = (r->dZda * da + (r->dZdb - c1) * db + r->dZddadT * dad) / bm;
      const double dL = (r->dZda * da + (r->dZdb - pRT) * db + r->dZddadT * dad) / (Z - B);
      const double dG = Ga * da + Gb * db + Gd * dad;
      for (int i = 0; i < nc; ++i) {
        const double dE = 2.0 * r->dsumXadxi[l][i] / a - 2.0 * r->sumXa[i] * da / (a * a) + b[i] * db / (bm * bm);
        dlnphidxi[l][i] = b[i] * dc1 - dL - E[i] * dG - G * dE;
      }
    }
  }
}

// ---- molar masses and fractions ----------------------------------------------------------

double PRModel::_M_xi(const double* xi) const {
  if (nc < 1) return std::numeric_limits<double>::infinity();
  double sum = 0.0;
  for (int i = 0; i < nc; ++i) sum += xi[i] / M_i[i];
  return 1.0 / sum;
}
double PRModel::_M_x(const double* x) const {
  double M = 0.0;
  for (int i = 0; i < nc; ++i) M += x[i] * M_i[i];
  return M;
}
void PRModel::Mole(const double* xi, double* x) const {
  double sum = 0.0;
  for (int i = 0; i < nc; ++i) sum += xi[i] / M_i[i];
  for (int i = 0; i < nc; ++i) x[i] = xi[i] / M_i[i] / sum;
}
void PRModel::Mass(const double* x, double* xi) const {
  const double M = _M_x(x);
  for (int i = 0; i < nc; ++i) xi[i] = x[i] * M_i[i] / M;
}
void PRModel::M_withCachedValues_xi(VLEFluidMixtureCache* cache) const {
  const double M = _M_xi(cache->state.xi);
  cache->state.M = M;
  if (std::isfinite(M))
    for (int i = 0; i < nc; ++i) cache->state.x[i] = cache->state.xi[i] * M / M_i[i];
}

double PRModel::M_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc < 2) return _M_xi(cache->state.xi);
  double full[PR_MAX_COMPONENTS];
  double sum = 0.0;
  for (int i = 0; i < nc - 1; ++i) {
    full[i] = xi[i];
    sum += xi[i];
  }
  full[nc - 1] = 1.0 - sum;
  return _M_xi(full);
}

}  // namespace Korvella
