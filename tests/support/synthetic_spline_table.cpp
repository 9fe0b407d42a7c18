#include "support/synthetic_spline_table.h"

#include <cmath>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"

namespace korvella::test {

SyntheticState CovolumeGas::at(double p, double h) const {
  SyntheticState s{};
  s.T = (h - b * p) / cp;
  s.v = R * s.T / p + b;
  s.s = cp * std::log(s.T / T0) - R * std::log(p / p0);
  s.cp = cp;
  s.beta = R / (p * s.v);
  s.kappa = R * s.T / (p * p * s.v);
  const double cv = cp - R;
  s.w = std::sqrt(cp / cv * p * p * s.v * s.v / (R * s.T));
  s.eta = 1e-5 * std::pow(s.T / 300.0, 0.7) * (1.0 + p / 1e8);
  s.lambda = 0.02 * std::pow(s.T / 300.0, 0.8) * (1.0 + p / 5e7);
  return s;
}

bool CovolumeGas::entropyDerivatives(double p, double h, double* sp, double* sh,
                                     double* sph) const {
  const SyntheticState s = at(p, h);
  *sp = -s.v / s.T;
  *sh = 1.0 / s.T;
  *sph = b / (cp * s.T * s.T);
  return true;
}

double CovolumeGas::gammaFromDerivatives(double p, double h) {
  const SyntheticState s = CovolumeGas().at(p, h);
  const double d = 1.0 / s.v;
  const double drhodp = d * s.kappa + s.beta / s.cp - s.T * s.beta * s.beta / s.cp;
  const double drhodh = -d * s.beta / s.cp;
  return s.kappa * d * d / (d * drhodp + drhodh);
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
  for (int i = 0; i < g.nP; ++i)
    Knotsp[i] = i == g.nP - 1 ? g.pMax : g.pMin * std::pow(g.pMax / g.pMin, double(i) / (g.nP - 1));
  for (int j = 0; j < g.nH; ++j) Knotsh[j] = g.hMin + j * step;
  // A gas everywhere: no liquid-side cells, the vapour side from the first.
  iBubble.assign(g.nP, -1);
  iDew.assign(g.nP, 0);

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

  // A short saturation line ending at the critical point.
  const int nSat = 4;
  c.nStepSat = nSat;
  for (auto& a : sat) a.assign(nSat, 0.0);
  const double pc = Knotsp[g.pcIndex + 1];
  for (int k = 0; k < nSat; ++k) {
    sat[0][k] = g.pMin + (pc - g.pMin) * k / (nSat - 1);  // KnotspSat
    sat[1][k] = 250.0 + 50.0 * k;                         // KnotsTSat
    sat[2][k] = g.hc;                                     // bubbleEnthalpy
    sat[3][k] = g.hc;                                     // dewEnthalpy
    sat[4][k] = sat[0][k];                                // bubblePressure
    sat[5][k] = sat[0][k];                                // dewPressure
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

  double** y = NR_NewMatrix2D(g.nP, g.nH);
  for (const Quantity& q : kQuantities) {
    const bool entropy = q.member == &SyntheticState::s;
    if (g.entropyOnly && !entropy) continue;
    for (int i = 0; i < g.nP; ++i)
      for (int j = 0; j < g.nH; ++j) {
        const SyntheticState s = fluid.at(Knotsp[i], Knotsh[j]);
        double value = s.*q.member;
        if (!g.transport && q.member == &SyntheticState::eta) value = 1e-20;
        if (!g.transport && q.member == &SyntheticState::lambda) value = 1e-20;
        y[i][j] = q.reciprocal ? 1.0 / (value + q.offset) : value;
      }
    double**** table = nullptr;
    if (entropy && g.exactEntropy) {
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

  Korvella_CVLEFluidModel_initializeBase(&record);
  Korvella_CSplineInterpolationModel_baseInitialize(&record);
  record.modelData = &config;
  record.stateLimitation = 1;
}

SyntheticTable::~SyntheticTable() {
  for (VLEFluidMixtureCache* cache : caches_) cache->destroy(cache);
  for (const Quantity& q : kQuantities)
    NR_FreeMatrix4D(config.*q.table, config.nStepp - 1, config.nSteph - 1);
  for (double**** t : {config.qq2pCMatrix, config.qT2pCMatrix, config.qv2pCMatrix,
                       config.qs2pCMatrix})
    NR_FreeMatrix4D(t, config._pcIndex + 1, config.nSteph2p - 1);
}

SplineInterpolationCache* SyntheticTable::newCache(CallbackFunctions* context) {
  VLEFluidMixtureCache* cache =
      record.constructProperties(&record, 0, 1, context, context != nullptr);
  caches_.push_back(cache);
  record.prepareProperties(&record, cache);
  return static_cast<SplineInterpolationCache*>(cache);
}

}  // namespace korvella::test
