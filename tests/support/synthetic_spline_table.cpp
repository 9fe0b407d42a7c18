/*
 * Computes exact states of two analytic fluids and turns them into bicubic spline tables. The
 * SyntheticTable constructor lays the pressure and enthalpy knots, finds the cells beside the
 * saturation line, splines that line, then builds a coefficient table per stored quantity from the
 * fluid's state at the nodes. The config holds raw pointers into the object's own vectors and the
 * record points to the config, so those vectors must not be resized afterwards. addTwoPhaseFix and
 * newCache work on the finished table; the destructor releases caches and coefficients.
 */
#include "support/synthetic_spline_table.h"

#include <cmath>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"

namespace korvella::test {

// Inverts h = cp T + b p for T; the rest follows from T and p. At p = 1e5 and h = 300100, T =
// (300100 - 100) / 1000 = 300, v = 0.9 + 0.001 = 0.901 and s = 0. The logarithms need p > 0 and h
// > b p.
SyntheticState CovolumeGas::at(double p, double h) const {
  SyntheticState s{};
  s.T = (h - b * p) / cp;
  s.v = R * s.T / p + b;
  s.s = cp * std::log(s.T / T0) - R * std::log(p / p0);
  s.cp = cp;
  s.beta = R / (p * s.v);
  s.kappa = R * s.T / (p * p * s.v);
  // The covolume drops out of cp - cv, which is R as for an ideal gas. The speed of sound is v
  // times the root of cp/cv times the isothermal slope -dp/dv = p^2 / (R T).
  const double cv = cp - R;
  s.w = std::sqrt(cp / cv * p * p * s.v * s.v / (R * s.T));
  s.eta = 1e-5 * std::pow(s.T / 300.0, 0.7) * (1.0 + p / 1e8);
  s.lambda = 0.02 * std::pow(s.T / 300.0, 0.8) * (1.0 + p / 5e7);
  return s;
}

// The first derivatives come from dh = T ds + v dp. The mixed one is the change of 1/T with p at
// constant h, where dT/dp = -b/cp.
bool CovolumeGas::entropyDerivatives(double p, double h, double* sp, double* sh,
                                     double* sph) const {
  const SyntheticState s = at(p, h);
  *sp = -s.v / s.T;
  *sh = 1.0 / s.T;
  *sph = b / (cp * s.T * s.T);
  return true;
}

// The beta/cp terms cancel in the denominator, which leaves kappa / (kappa - v T beta^2 / cp),
// that is cp/cv: 1000 / 700 = 1.4286 for this gas, whatever p and h.
double CovolumeGas::gammaFromDerivatives(double p, double h) {
  const SyntheticState s = CovolumeGas().at(p, h);
  const double d = 1.0 / s.v;
  const double drhodp = d * s.kappa + s.beta / s.cp - s.T * s.beta * s.beta / s.cp;
  const double drhodh = -d * s.beta / s.cp;
  return s.kappa * d * d / (d * drhodp + drhodh);
}

// The pressure term is the integral of the liquid volume vl0 (1 - kappa0 dp) from p0. With no
// thermal expansion dh = cp dT + v dp, so T and p separate and liquid() can solve for T directly.
double TwoPhaseFluid::liquidEnthalpy(double p, double T) {
  const double dp = p - p0;
  return h0l + cpl * (T - T0) + vl0 * (dp - 0.5 * kappa0 * dp * dp);
}

double TwoPhaseFluid::vapourEnthalpy(double T) { return h0l + L0 + cpv * (T - T0); }

SyntheticState TwoPhaseFluid::liquid(double p, double h) {
  SyntheticState s{};
  s.T = T0 + (h - liquidEnthalpy(p, T0)) / cpl;
  s.v = vl0 * (1.0 - kappa0 * (p - p0));
  // No pressure term, because beta is zero. For the same reason cp equals cv and the speed of
  // sound below needs no ratio: at p0 it is 1e-3 / sqrt(1e-12) = 1000.
  s.s = s0l + cpl * std::log(s.T / T0);
  s.cp = cpl;
  s.beta = 0.0;
  s.kappa = vl0 * kappa0 / s.v;
  s.w = s.v / std::sqrt(vl0 * kappa0);
  s.eta = 3e-4 * std::exp(-(s.T - T0) / 80.0) * (1.0 + p / 1e9);
  s.lambda = 0.12 - 2e-4 * (s.T - T0) + 1e-10 * p;
  return s;
}

SyntheticState TwoPhaseFluid::vapour(double p, double h) {
  SyntheticState s{};
  s.T = T0 + (h - vapourEnthalpy(T0)) / cpv;
  s.v = R * s.T / p;
  // The L0 / T0 = 3000 puts the two phases in equilibrium at (T0, p0): h - T s is 1e5 - 300 * 1000
  // for the liquid and 1e6 - 300 * 4000 for the vapour, both -2e5.
  s.s = s0l + L0 / T0 + cpv * std::log(s.T / T0) - R * std::log(p / p0);
  s.cp = cpv;
  s.beta = 1.0 / s.T;
  s.kappa = 1.0 / p;
  s.w = std::sqrt(cpv / (cpv - R) * R * s.T);
  s.eta = 1e-5 * std::pow(s.T / T0, 0.7) * (1.0 + p / 1e8);
  s.lambda = 0.015 * std::pow(s.T / T0, 0.9) * (1.0 + p / 5e7);
  return s;
}

double TwoPhaseFluid::saturationTemperature(double p) {
  // Equal Gibbs energies of the two phases, by Newton's method.
  double T = 1.0 / (1.0 / T0 - R * std::log(p / p0) / L0);
  // The first guess is Clausius-Clapeyron with a constant latent heat. The slope of the Gibbs
  // difference f with T is sv - sl, so each step divides by it. At p0 the guess is already T0 and
  // the first step is zero.
  for (int i = 0; i < 50; ++i) {
    const double hl = liquidEnthalpy(p, T), hv = vapourEnthalpy(T);
    const double sl = s0l + cpl * std::log(T / T0);
    const double sv = s0l + L0 / T0 + cpv * std::log(T / T0) - R * std::log(p / p0);
    const double f = (hl - T * sl) - (hv - T * sv);
    const double step = f / (sv - sl);
    T -= step;
    if (std::fabs(step) < 1e-13 * T) break;
  }
  return T;
}

bool TwoPhaseFluid::saturation(double p, double* hl, double* hv, double* T) const {
  *T = saturationTemperature(p);
  *hl = liquidEnthalpy(p, *T);
  *hv = vapourEnthalpy(*T);
  return true;
}

// Splits the two-phase gap at its middle, so a node inside it gets a one-phase formula, never a
// mixture state. At p0 the limits are 1e5 and 1e6: h = 5e5 counts as liquid, and 5.5e5 itself as
// vapour.
int TwoPhaseFluid::phaseAt(double p, double h) const {
  double hl, hv, T;
  saturation(p, &hl, &hv, &T);
  return h < 0.5 * (hl + hv) ? LIQUID : VAPOUR;
}

SyntheticState TwoPhaseFluid::inPhase(double p, double h, int phase) const {
  return phase == LIQUID ? liquid(p, h) : vapour(p, h);
}

SyntheticState TwoPhaseFluid::at(double p, double h) const { return inPhase(p, h, phaseAt(p, h)); }

SyntheticGrid twoPhaseGrid() {
  SyntheticGrid g;
  g.pMin = 2e4;
  g.pMax = 3e6;
  g.nP = 30;
  g.hMin = -5e4;
  g.hMax = 1.3e6;
  g.nH = 60;
  // Makes Knotsp[27], about 2.12e6, the critical pressure, so two pressure intervals lie above it.
  g.pcIndex = 26;
  g.nodeDerivativesOfPhase = true;
  g.nSat = 200;
  return g;
}

namespace {

using Member = double SyntheticState::*;

// The nine tables in their stored form.
struct Quantity {
  double**** SplineInterpolConfigStructure::*table;
  Member member;
  bool reciprocal;
  double offset;
};
// The offset keeps the reciprocal finite for the liquid, whose beta is 0: it is stored as 1 / (0 +
// 0.1) = 10. It must equal the betaOffset set in the config.
const Quantity kQuantities[] = {
    {&SplineInterpolConfigStructure::TCMatrix, &SyntheticState::T, false, 0.0},
    {&SplineInterpolConfigStructure::vCMatrix, &SyntheticState::v, false, 0.0},
    {&SplineInterpolConfigStructure::sCMatrix, &SyntheticState::s, false, 0.0},
    {&SplineInterpolConfigStructure::cpinvCMatrix, &SyntheticState::cp, true, 0.0},
    {&SplineInterpolConfigStructure::betainvoffsetCMatrix, &SyntheticState::beta, true, 0.1},
    {&SplineInterpolConfigStructure::kappainvCMatrix, &SyntheticState::kappa, true, 0.0},
    {&SplineInterpolConfigStructure::wCMatrix, &SyntheticState::w, false, 0.0},
    {&SplineInterpolConfigStructure::etaCMatrix, &SyntheticState::eta, false, 0.0},
    {&SplineInterpolConfigStructure::lambdainvCMatrix, &SyntheticState::lambda, true, 0.0},
};

}  // namespace

SyntheticTable::SyntheticTable(const SyntheticFluid& fluid, const SyntheticGrid& g) {
  Knotsp.resize(g.nP);
  Knotsh.resize(g.nH);
  const double step = (g.hMax - g.hMin) / (g.nH - 1);
  // Pressure knots are evenly spaced in log p; the last is set to pMax itself so that rounding in
  // pow cannot move the table's edge.
  for (int i = 0; i < g.nP; ++i)
    Knotsp[i] = i == g.nP - 1 ? g.pMax : g.pMin * std::pow(g.pMax / g.pMin, double(i) / (g.nP - 1));
  for (int j = 0; j < g.nH; ++j) Knotsh[j] = g.hMin + j * step;
  // Without a saturation line a gas everywhere: no liquid-side cells, the
  // vapour side from the first.
  iBubble.assign(g.nP, -1);
  iDew.assign(g.nP, 0);
  const double pc = Knotsp[g.pcIndex + 1];
  double hl0, hv0, T0;
  const bool twoPhase = fluid.saturation(g.pMin, &hl0, &hv0, &T0);
  // Clamps to the valid cells 0 to nH - 2, one fewer than the knots.
  auto cellOf = [&](double h) {
    const int j = static_cast<int>(std::floor((h - g.hMin) / step));
    return j < 0 ? 0 : (j > g.nH - 2 ? g.nH - 2 : j);
  };
  if (twoPhase) {
    for (int i = 0; i < g.nP; ++i) {
      const int r = i < g.nP - 1 ? i : g.nP - 2;
      // Rows above the critical pressure have no gap: both limits go to the last cell. The row
      // that ends exactly at pc still gets a saturation line. The last entry repeats the last
      // interval, as nP knots bound nP - 1 rows.
      if (Knotsp[r + 1] > pc) {
        iBubble[i] = iDew[i] = g.nH - 2;
        continue;
      }
      double hl[2], hv[2], T;
      fluid.saturation(Knotsp[r], &hl[0], &hv[0], &T);
      fluid.saturation(Knotsp[r + 1], &hl[1], &hv[1], &T);
      // The higher bubble and the lower dew enthalpy of the row's two knots are taken, so the
      // cells strictly between the limits lie in the gap at both pressures.
      iBubble[i] = cellOf(std::fmax(hl[0], hl[1]));
      iDew[i] = cellOf(std::fmin(hv[0], hv[1]));
    }
  }

  SplineInterpolConfigStructure& c = config;
  c._flagInitialized = 1;
  c.nStepp = g.nP;
  c.nSteph = g.nH;
  c._pcIndex = g.pcIndex;
  c.critical_enthalpy_index = static_cast<int>((g.hc - g.hMin) / step);
  c.betaOffset = 0.1;
  c.molar_mass = 0.1;
  c.p_min = c.p_min_actualBounds = g.pMin;
  c.p_max = c.p_max_actualBounds = g.pMax;
  c.h_min = c.h_min_actualBounds = g.hMin;
  c.h_max = c.h_max_actualBounds = g.hMax;
  c.h_stepsize = step;
  c.Knotsp = Knotsp.data();
  c.Knotsh = Knotsh.data();
  c.iBubble = iBubble.data();
  c.iDew = iDew.data();

  // The saturation line up to the critical pressure (for a one-phase fluid
  // a placeholder that ends on hc).
  const int nSat = g.nSat;
  c.nStepSat = nSat;
  for (auto& a : sat) a.assign(nSat, 0.0);
  for (int k = 0; k < nSat; ++k) {
    const double p =
        k == nSat - 1 ? pc : g.pMin * std::pow(pc / g.pMin, double(k) / (nSat - 1));
    sat[0][k] = p;  // KnotspSat
    sat[4][k] = p;  // bubblePressure
    sat[5][k] = p;  // dewPressure
    if (twoPhase) {
      double T;
      fluid.saturation(p, &sat[2][k], &sat[3][k], &T);
      sat[1][k] = T;
      sat[10][k] = fluid.surfaceTension(T);
    } else {
      sat[1][k] = 250.0 + 50.0 * k;
      sat[2][k] = sat[3][k] = g.hc;
    }
  }
  // Enthalpies are splined over pressure, pressures and surface tension over temperature. A
  // one-phase fluid keeps zero second derivatives and null surface tension pointers.
  if (twoPhase) {
    NR_spline(sat[0].data(), sat[2].data(), nSat, 1e30, 1e30, sat[6].data());
    NR_spline(sat[0].data(), sat[3].data(), nSat, 1e30, 1e30, sat[7].data());
    NR_spline(sat[1].data(), sat[4].data(), nSat, 1e30, 1e30, sat[8].data());
    NR_spline(sat[1].data(), sat[5].data(), nSat, 1e30, 1e30, sat[9].data());
    NR_spline(sat[1].data(), sat[10].data(), nSat, 1e30, 1e30, sat[11].data());
    c.sigmaBubble = sat[10].data();
    c.sigmaBubble_2 = sat[11].data();
  }
  c.KnotspSat = sat[0].data();
  c.KnotsTSat = sat[1].data();
  c.bubbleEnthalpy = sat[2].data();
  c.dewEnthalpy = sat[3].data();
  c.bubblePressure = sat[4].data();
  c.dewPressure = sat[5].data();
  c.bubbleEnthalpy_2 = sat[6].data();
  c.dewEnthalpy_2 = sat[7].data();
  c.bubblePressure_2 = sat[8].data();
  c.dewPressure_2 = sat[9].data();
  c.TSatLow = 0.0;
  // Replaces the index derived from hc by the cell of the real bubble enthalpy at pc, the last
  // saturation knot.
  if (twoPhase) c.critical_enthalpy_index = cellOf(sat[2][nSat - 1]);

  double** y = NR_NewMatrix2D(g.nP, g.nH);
  for (const Quantity& q : kQuantities) {
    const bool entropy = q.member == &SyntheticState::s;
    if (g.entropyOnly && !entropy) continue;
    // The phase is an argument, so that differences around a node can stay on one formula. Without
    // transport the placeholder goes in before the reciprocal, hence 1/lambda = 1e20.
    auto stored = [&](double p, double h, int phase) {
      double value = fluid.inPhase(p, h, phase).*q.member;
      if (!g.transport && q.member == &SyntheticState::eta) value = 1e-20;
      if (!g.transport && q.member == &SyntheticState::lambda) value = 1e-20;
      return q.reciprocal ? 1.0 / (value + q.offset) : value;
    };
    for (int i = 0; i < g.nP; ++i)
      for (int j = 0; j < g.nH; ++j)
        y[i][j] = stored(Knotsp[i], Knotsh[j], fluid.phaseAt(Knotsp[i], Knotsh[j]));
    double**** table = nullptr;
    if (g.nodeDerivativesOfPhase) {
      double** yp = NR_NewMatrix2D(g.nP, g.nH);
      double** yh = NR_NewMatrix2D(g.nP, g.nH);
      double** yph = NR_NewMatrix2D(g.nP, g.nH);
      for (int i = 0; i < g.nP; ++i)
        for (int j = 0; j < g.nH; ++j) {
          const double p = Knotsp[i], h = Knotsh[j], dp = 1e-4 * p, dh = 1e-3 * step;
          // The phase is fixed at the node and kept for all shifted points, even those that cross
          // the phase boundary; otherwise the jump between phases would enter the derivatives.
          const int phase = fluid.phaseAt(p, h);
          auto f = [&](double a, double b) { return stored(a, b, phase); };
          yp[i][j] = (f(p + dp, h) - f(p - dp, h)) / (2 * dp);
          yh[i][j] = (f(p, h + dh) - f(p, h - dh)) / (2 * dh);
          yph[i][j] = (f(p + dp, h + dh) - f(p + dp, h - dh) - f(p - dp, h + dh) +
                       f(p - dp, h - dh)) /
                      (4 * dp * dh);
        }
      NR_generateCoefficients(Knotsp.data(), Knotsh.data(), &table, g.nP, g.nH, y, yp, yh, yph);
      NR_FreeMatrix2D(&yp);
      NR_FreeMatrix2D(&yh);
      NR_FreeMatrix2D(&yph);
    } else if (entropy && g.exactEntropy) {
      double** sp = NR_NewMatrix2D(g.nP, g.nH);
      double** sh = NR_NewMatrix2D(g.nP, g.nH);
      double** sph = NR_NewMatrix2D(g.nP, g.nH);
      for (int i = 0; i < g.nP; ++i)
        for (int j = 0; j < g.nH; ++j)
          fluid.entropyDerivatives(Knotsp[i], Knotsh[j], &sp[i][j], &sh[i][j], &sph[i][j]);
      NR_generateCoefficients(Knotsp.data(), Knotsh.data(), &table, g.nP, g.nH, y, sp, sh, sph);
      NR_FreeMatrix2D(&sp);
      NR_FreeMatrix2D(&sh);
      NR_FreeMatrix2D(&sph);
    } else {
      NR_GetCoefficientsForData(Knotsp.data(), Knotsh.data(), &table, g.nP, g.nH, y);
    }
    c.*q.table = table;
  }
  NR_FreeMatrix2D(&y);
  c.sphFundamental = g.entropyOnly ? 1 : 0;
  // Cells inside the two-phase gap are absent.
  for (const Quantity& q : kQuantities) {
    if (!g.nullGapCells) break;
    double**** table = c.*q.table;
    if (!table) continue;
    // Only cells strictly between the limits go. A one-phase fluid has -1 and 0, and rows above
    // the critical pressure have equal limits, so neither loses a cell.
    for (int i = 0; i < g.nP - 1; ++i)
      for (int j = iBubble[i] + 1; j < iDew[i]; ++j) table[i][j] = nullptr;
  }

  // Both initializers run before the fields below are set, so they cannot overwrite them.
  Korvella_CVLEFluidModel_initializeBase(&record);
  Korvella_CSplineInterpolationModel_baseInitialize(&record);
  record.modelData = &config;
  record.stateLimitation = 1;
}

// The sizes are cell counts, one less than the knots each way, and are read from the config, so a
// test must not change nStepp, nSteph, nSteph2p or _pcIndex.
SyntheticTable::~SyntheticTable() {
  for (VLEFluidMixtureCache* cache : caches_) cache->destroy(cache);
  for (const Quantity& q : kQuantities)
    NR_FreeMatrix4D(config.*q.table, config.nStepp - 1, config.nSteph - 1);
  for (double**** t : {config.qq2pCMatrix, config.qT2pCMatrix, config.qv2pCMatrix,
                       config.qs2pCMatrix})
    NR_FreeMatrix4D(t, config._pcIndex + 1, config.nSteph2p - 1);
}

// Spaces n vapour fractions evenly from 0 to 1, so n must be at least 2; n = 5 gives steps of
// 0.25. Without withEntropy, fractions[3] is not called.
void SyntheticTable::addTwoPhaseFix(int n, const FractionFunction fractions[4], bool withEntropy) {
  SplineInterpolConfigStructure& c = config;
  // Knots 0 to _pcIndex + 1, the last being the critical pressure; this makes _pcIndex + 1 rows of
  // cells, as the destructor assumes.
  const int rows = c._pcIndex + 2;
  Knotsh2p.resize(n);
  for (int k = 0; k < n; ++k) Knotsh2p[k] = double(k) / (n - 1);
  c.nSteph2p = n;
  c.Knotsh2p = Knotsh2p.data();
  double**** SplineInterpolConfigStructure::*tables[4] = {
      &SplineInterpolConfigStructure::qq2pCMatrix, &SplineInterpolConfigStructure::qT2pCMatrix,
      &SplineInterpolConfigStructure::qv2pCMatrix, &SplineInterpolConfigStructure::qs2pCMatrix};
  double** y = NR_NewMatrix2D(rows, n);
  for (int f = 0; f < (withEntropy ? 4 : 3); ++f) {
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < n; ++k) y[i][k] = fractions[f](Knotsp[i], Knotsh2p[k]);
    NR_GetCoefficientsForData(Knotsp.data(), Knotsh2p.data(), &(c.*tables[f]), rows, n, y);
  }
  NR_FreeMatrix2D(&y);
  c.twoPhaseRegionFix = 1;
}

// Each call makes a separate cache that the table owns: callers must not destroy it or use it
// after the table is gone.
SplineInterpolationCache* SyntheticTable::newCache(CallbackFunctions* context) {
  VLEFluidMixtureCache* cache =
      record.constructProperties(&record, 0, 1, context, context != nullptr);
  caches_.push_back(cache);
  record.prepareProperties(&record, cache);
  return static_cast<SplineInterpolationCache*>(cache);
}

}  // namespace korvella::test
