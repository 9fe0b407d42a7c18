// Set-up of the sorption pairs: the sorbent table, construction of the water
// side, the fixed bounds of each pair and the bound queries of the interface.
#include "vlefluid/solutions/adsorption_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "gas/pure_gas_model.h"
#include "gas/xtr_gas.h"
#include "numerics/golden_section.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/mixture_equation_of_state.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella {

const SorbentEntry sorbentTable[kSorbentCount] = {
    {"SELECTIVEWATERSORBENT1L", "Selective Water Sorbent 1L", 24000, 1100000},
    {"SILIKAGELGRACE125", "Silikagel Grace 125", 11000, 1574000},
    {"SILIKAGELGRACE125RIVURI", "Silikagel Grace 125 (Rivuri)", 20000, 1570000},
    {"ZEOLITH13X", "Zeolith 13X", 18000, 2000000},
    {"SILIKAGELGRACE123", "Silikagel Grace 123", 17000, 1940000},
    {"SILIKAGELNAC", "Silikagel NAC", 10000, 1070000},
    {"SILIKAGELFUJI", "Silikagel FUJI", 7000, 2020000},
    {"SILIKAGELN", "Silikagel N", 14000, 860000},
    {"SILIKAGELWS", "Silikagel WS", 7000, 1080000},
    {"SILIKAGELLE32", "Silikagel LE-32", 15000, 530000},
    {"SILIKAGELH", "Silikagel H", 16000, 1210000},
    {"SILIKAGELAF25", "Silikagel AF-25", 6000, 1580000},
    {"SIZEO15", "Sizeo 15", 38000, 1200000},
    {"ZEOLITH13XRIVURI", "Zeolith 13X (Rivuri)", 10000, 1970000},
    {"NAZEOLITHY", "Na-Zeolith Y", 28000, 1770000},
    {"ZEOLITHTYPA", "Zeolith Typ A", 8000, 2120000},
    {"SILIKAGELGRACE127B", "Silikagel Grace 127B", 150000, 1000000},
    {"UOPDDZ70", "UOP DDZ-70", 150000, 1100000},
    {"LITHIUMBROMIDE", "Lithium Bromide", 0, 0},
    {"NAOH", "NaOH", 0, 0},
    {"ZEOLITH4A", "Zeolith 4A", 0, 0},
    {"PAPER", "Paper", 0, 0},
    {"P2O5", "Phosphoric Acid (P2O5)", 0, 0},
};

namespace {

int sorbentIndexOf(const char* medium) {
  if (!medium) return -1;
  for (int i = 0; i < kSorbentCount; ++i)
    if (std::strcmp(sorbentTable[i].name, medium) == 0) return i;
  return -1;
}

Korvella_CMediumInformation* componentOf(Korvella_CMediumMixtureInformation* info, size_t i) {
  if (!info || Korvella_CMediumMixtureInformation_componentCount(info) != 2) return nullptr;
  return info->get(info, i);
}

bool isKorvella(const Korvella_CMediumInformation* c) {
  return c && c->library && std::strcmp(c->library, "KORVELLA") == 0;
}

// Per-kind fixed ranges of the correlation sorbents: temperatures, the
// sorbent's molar mass and the compositions at the corners of the region.
struct CorrelationBounds {
  double Tmin, Tmax, M;
  double xiAminTmin, xiAminTmax, xiAmaxTmin, xiAmaxTmax;
};
const CorrelationBounds kCorrelationBounds[kSorbentCount - kFirstCorrelationSorbent] = {
    {263.16, 523.15, 0.08685, 0.75, 0.75, 0, 0},
    {278.15, 523.15, 0.039997, 0.5, 0.75, 0, 0},
    {293.15, 623.15, KORVELLA_NOT_COMPUTED, 0.18 / 1.18, 0.18 / 1.18, 0.006 / 1.006, 0.006 / 1.006},
    {273.15, 623.15, 0.039997, 5.0 / 6.0, 5.0 / 6.0, 0.001 / 1.001, 0.001 / 1.001},
    {273.15, 623.15, 0.14194452, 0.82, 0.82, 0.58, 0.58},
};
// Characteristic curves: the lower end lies 10 K into the supercooled
// liquid; 263.15 K itself is outside, and refused.
constexpr double kCurveTmin = 263.16, kCurveTmax = 647.3, kCurveSorbentM = 0.06008;

double* newArray(int n) { return static_cast<double*>(std::calloc(static_cast<size_t>(std::max(n, 2)), sizeof(double))); }

}  // namespace

bool AdsorptionModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                 CallbackFunctions*) {
  Korvella_CMediumInformation* water = componentOf(information, 0);
  Korvella_CMediumInformation* sorbent = componentOf(information, 1);
  if (!isKorvella(water) || !water->medium || std::strcmp(water->medium, "WATER") != 0) return false;
  if (!isKorvella(sorbent) || sorbentIndexOf(sorbent->medium) < 0) return false;
  information->ncAutodetect = 2;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

AdsorptionModel::AdsorptionModel(Korvella_CMediumMixtureInformation* information,
                                 CallbackFunctions* context)
    : SplineMixtureModel(information, context) {
  if (!constructionSucceeded()) return;
  Korvella_CMediumInformation* sorbent = componentOf(mediumInformation, 1);
  sorbentIndex = sorbent ? sorbentIndexOf(sorbent->medium) : -1;
  // Models derived for tests bring their own bounds and no sorbent.
  if (sorbentIndex < 0) return;
  transportPropertiesAvailable = 0;
  auto solver = [this](double (AdsorptionModel::*residual)(void*, double), int iterations, double tol) {
    return std::unique_ptr<CBrent<AdsorptionModel>>(
        new CBrent<AdsorptionModel>{this, residual, iterations, 1e-12, tol});
  };
  brentP = solver(&AdsorptionModel::residualp, 100, 1e-11);
  if (isCharacteristicCurve()) {
    brentXi_A = solver(&AdsorptionModel::residualXi_A, 100, 1e-10);
    brentPAmaxline = solver(&AdsorptionModel::residual_p_Amaxline, 50, 1e-11);
    brentPAminline = solver(&AdsorptionModel::residual_p_Aminline, 50, 1e-11);
    brentXiAmaxline = solver(&AdsorptionModel::residual_xi_Amaxline, 50, 1e-11);
    brentXiAminline = solver(&AdsorptionModel::residual_xi_Aminline, 50, 1e-11);
  } else {
    brentXi = solver(&AdsorptionModel::residualxi, 100, 1e-10);
  }
  if (!buildWaterSide(context)) {
    markConstructionFailed();
    return;
  }
  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  ownsCaches = true;
  if (!mixtureCache || !pureCache) {
    KORVELLA_ERROR(context, "AdsorptionModel::AdsorptionModel", -2, "Out of memory.\n");
    markConstructionFailed();
    return;
  }
  prepareProperties(mixtureCache);
  prepareProperties(pureCache);
  pCritical = newArray(nc);
  TCritical = newArray(nc);
  pTriple = newArray(nc);
  TTriple = newArray(nc);
  if (!pCritical || !TCritical || !pTriple || !TTriple) {
    KORVELLA_ERROR(context, "AdsorptionModel::AdsorptionModel", -2, "Out of memory.\n");
    markConstructionFailed();
    return;
  }
  M_i[0] = waterEOS->coefficients.MolarMass_SI;
  fillBounds();
  p_min = std::min(p_Aminline_Tmin, p_Amaxline_Tmin);
  p_max = std::max(p_Aminline_Tmax, p_Amaxline_Tmax);
  pTriple[0] = pTriple[1] = p_min;
  TTriple[0] = TTriple[1] = T_min;
}

AdsorptionModel::~AdsorptionModel() {
  if (ownsCaches) {
    DestroyProperties(mixtureCache);
    DestroyProperties(pureCache);
    mixtureCache = pureCache = nullptr;
  }
  std::free(pCritical);
  std::free(TCritical);
  std::free(pTriple);
  std::free(TTriple);
  pCritical = TCritical = pTriple = TTriple = nullptr;
  // The table refers to the equation, so it goes first.
  waterSaturationTable.reset();
  waterEOS.reset();
  PureGasModel_release(waterVapourModel);
}

bool AdsorptionModel::buildWaterSide(CallbackFunctions* context) {
  const char* function = "AdsorptionModel::AdsorptionModel";
  Korvella_CMediumInformation* vapour = Korvella_CMediumInformation_construct("KorvellaXTR.Water", context);
  if (vapour && vapour->processParameters(vapour, context) &&
      PGM_KorvellaXTR_thisModelMightBeApplicable(vapour, context))
    waterVapourModel = PGM_KorvellaXTR_construct(vapour, context);
  if (vapour) vapour->destroy(vapour);
  if (!waterVapourModel) {
    KORVELLA_FATAL(context, function, -2, "The water vapour model could not be built.\n");
    return false;
  }
  R = waterVapourModel->specificGasConstant;
  Tc = waterVapourModel->T_crit;
  pc = waterVapourModel->p_crit;
  Korvella_CMediumInformation* water = componentOf(mediumInformation, 0);
  waterEOS.reset(new Helmholtz::HelmholtzEquationOfStateVLE(water->medium, "", false, 300, context));
  if (!waterEOS->isInitialized()) {
    KORVELLA_FATAL(context, function, -2, "The equation of state of %s could not be loaded.\n", water->medium);
    return false;
  }
  waterSaturationTable.reset(new Helmholtz::HelmholtzSplineInterpolationForSaturationProperties(waterEOS.get()));
  if (!waterSaturationTable->LinkSaturationData(water->medium) ||
      !waterSaturationTable->PrepareSaturationSplines()) {
    KORVELLA_FATAL(context, function, -2, "The saturation table of %s is missing.\n", water->medium);
    return false;
  }
  // The compiled-in table is not on water's own scale: the pair's bubble and
  // dew enthalpies would sit 2 MJ/kg below those of the water fluid.
  HelmholtzMixture::applyDefaultReferenceState(*waterEOS, *waterSaturationTable, nullptr);
  return true;
}

void AdsorptionModel::fillBounds() {
  VLEFluidMixtureCache* cache = mixtureCache;
  if (isCharacteristicCurve()) {
    T_min = kCurveTmin;
    T_max = kCurveTmax;
    M_i[1] = kCurveSorbentM;
    p_Aminline_Tmin = p_Aminline_T(T_min, cache);
    p_Aminline_Tmax = p_Aminline_T(T_max, cache);
    p_Amaxline_Tmin = p_Amaxline_T(T_min, cache);
    p_Amaxline_Tmax = p_Amaxline_T(T_max, cache);
    xi_Aminline_Tmin = DubininModel__xi_Aminline_T(T_min, cache);
    xi_Aminline_Tmax = DubininModel__xi_Aminline_T(T_max, cache);
    xi_Amaxline_Tmin = DubininModel__xi_Amaxline_T(T_min, cache);
    xi_Amaxline_Tmax = DubininModel__xi_Amaxline_T(T_max, cache);
    // Water is densest near 277 K; a golden-section search on the table.
    T_linePeak = korvella::numerics::goldenSectionMaximum([&](double T) { return water(T, cache).dL; },
                                                          T_min, 320, 1e-6);
    xi_Aminline_peak = DubininModel__xi_Aminline_T(T_linePeak, cache);
    xi_Amaxline_peak = DubininModel__xi_Amaxline_T(T_linePeak, cache);
    return;
  }
  const CorrelationBounds& b = kCorrelationBounds[sorbentIndex - kFirstCorrelationSorbent];
  T_min = b.Tmin;
  T_max = b.Tmax;
  M_i[1] = b.M;
  xi_Aminline_Tmin = b.xiAminTmin;
  xi_Aminline_Tmax = b.xiAminTmax;
  xi_Amaxline_Tmin = b.xiAmaxTmin;
  xi_Amaxline_Tmax = b.xiAmaxTmax;
  if (sorbentIndex == SORBENT_P2O5) {
    p_Aminline_Tmin = p_Aminline_Tmax = 1000;
    p_Amaxline_Tmin = p_Amaxline_Tmax = 1e6;
    return;
  }
  // The absorbents' high-pressure corner is pure water, the sorbents' the
  // highest loading.
  const bool absorbent = sorbentIndex == SORBENT_LITHIUMBROMIDE || sorbentIndex == SORBENT_NAOH;
  const double xiHigh[2] = {absorbent ? 0 : b.xiAminTmin, absorbent ? 0 : b.xiAminTmax};
  const double xiLow[2] = {absorbent ? b.xiAminTmin : b.xiAmaxTmin, absorbent ? b.xiAminTmax : b.xiAmaxTmax};
  p_Aminline_Tmin = correlation_p_Txi(sorbentIndex, T_min, xiHigh[0], cache);
  p_Aminline_Tmax = correlation_p_Txi(sorbentIndex, T_max, xiHigh[1], cache);
  p_Amaxline_Tmin = correlation_p_Txi(sorbentIndex, T_min, xiLow[0], cache);
  p_Amaxline_Tmax = correlation_p_Txi(sorbentIndex, T_max, xiLow[1], cache);
}

void AdsorptionModel::prepareProperties(VLEFluidMixtureCache* cache) {
  computeCricondenbar_xi(nullptr, cache);
  KorvellaFullState& m = cache->state;
  m.d = m.h = m.p = m.s = m.M = m.cp = m.cv = m.kappa = m.gamma = m.drhodh_pxi = m.drhodp_hxi = KORVELLA_INVALID;
  for (KorvellaFullState* phase : {&cache->state_liq, &cache->state_vap}) {
    KorvellaFullState& f = *phase;
    f.d = f.h = f.p = f.s = f.T = f.cp = f.cv = f.beta = f.kappa = f.eta = f.lambda = KORVELLA_INVALID;
  }
  for (KorvellaFullState* saturated : {&cache->state_l_bubble, &cache->state_v_dew}) {
    KorvellaFullState& f = *saturated;
    f.d = f.h = f.s = f.T = f.cp = f.beta = f.kappa = KORVELLA_INVALID;
  }
  for (KorvellaFullState* record : {&cache->state_ccb, &cache->state_cct}) {
    KorvellaFullState& f = *record;
    f.d = f.h = f.p = f.s = f.T = f.M = f.cp = f.cv = f.beta = f.kappa = f.w = f.gamma = f.eta = f.lambda =
        f.drhodp_hxi = f.drhodh_pxi = KORVELLA_INVALID;
  }
  std::fill(std::begin(cache->saturationDerivatives), std::end(cache->saturationDerivatives), KORVELLA_INVALID);
}

// The pair's saturation has no composition-dependent critical point: both
// records take water's, whichever step comes first (the critical temperature
// read -1 until a step at a temperature had run).
void AdsorptionModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  cache->state_cct.p = cache->state_ccb.p = pc;
  cache->state_cct.T = cache->state_ccb.T = Tc;
}

void AdsorptionModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  computeCricondenbar_xi(xi, cache);
}

namespace {
// The pair has no state of its own at (p, h): every value of the main state
// but the two inputs reads -1.
void markNoState(double p, double h, VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  m.p = p;
  m.h = h;
  m.T = m.d = m.s = m.cp = m.cv = m.beta = m.kappa = m.w = m.gamma = KORVELLA_INVALID;
  m.drhodp_hxi = m.drhodh_pxi = KORVELLA_INVALID;
  if (m.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) m.drhodxi_ph[i] = KORVELLA_INVALID;
  cache->q = KORVELLA_INVALID;
}
}  // namespace

void AdsorptionModel::compute1PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  markNoState(p, h, cache);
}

void AdsorptionModel::compute2PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  markNoState(p, h, cache);
}

double AdsorptionModel::M_i_n(int i, VLEFluidMixtureCache* cache) {
  const double M = VLEFluidModel::M_i_n(i, cache);
  return M == KORVELLA_NOT_COMPUTED ? KORVELLA_INVALID : M;
}

void AdsorptionModel::getOuterBounds(double* pMin, double* pMax, double* TMin, double* TMax, double* xiMin,
                                     double* xiMax) {
  if (sorbentIndex < 0) return SplineMixtureModel::getOuterBounds(pMin, pMax, TMin, TMax, xiMin, xiMax);
  *pMin = p_min;
  *pMax = p_max;
  *TMin = T_min;
  *TMax = T_max;
  *xiMax = isCharacteristicCurve() ? xi_Aminline_peak : std::max(xi_Aminline_Tmax, xi_Aminline_Tmin);
  *xiMin = std::min(xi_Amaxline_Tmax, xi_Amaxline_Tmin);
}

void AdsorptionModel::xiBubbleMinMax_p(double, double* xiMin, double* xiMax, VLEFluidMixtureCache*) {
  *xiMin = 0;
  *xiMax = 1;
}

void AdsorptionModel::TminTmax_pxi(double p, VLEFluidMixtureCache* cache, double* TMin, double* TMax) {
  *TMin = *TMax = KORVELLA_INVALID;
  switch (sorbentIndex) {
    case -1:
      return;
    case SORBENT_LITHIUMBROMIDE:
      *TMax = p > p_Amaxline_Tmax ? T_max : T_pxi(p, xi_Aminline_Tmin, cache);
      *TMin = p < p_Aminline_Tmin ? T_min : T_pxi(p, xi_Amaxline_Tmin, cache);
      return;
    case SORBENT_NAOH:
      if (p > p_Amaxline_Tmax) {
        *TMax = T_max;
      } else {
        *TMax = T_pxi(p, 0.75, cache);
        if (*TMax < 0) *TMax = T_pxi(p, 0.5, cache);
      }
      // Near pure water the pressure rises above water's own (by up to 2 %
      // at 278 K), so the lowest temperature at p is where that peak reaches
      // p, below water's saturation temperature.
      *TMin = lowestTemperatureAtPeak(p, 0, cache);
      return;
    case SORBENT_P2O5:
      // The composition is the absorbent's fraction, so the richest
      // solution bounds the temperature from above, as for lithium bromide.
      *TMax = p > P2O5_p_Txi(T_max, xi_Aminline_Tmin, cache) ? T_max : T_pxi(p, xi_Aminline_Tmin, cache);
      // Below about 450 K the pressure rises with the acid from 0.58 to a
      // peak near 0.61, so the lowest temperature at p is the one at which
      // that peak reaches p, below the one of 0.58.
      *TMin = lowestTemperatureAtPeak(p, xi_Amaxline_Tmin, cache);
      return;
    case SORBENT_ZEOLITH4A:
    case SORBENT_PAPER:
      *TMax = p > p_Amaxline_Tmax ? T_max : T_pxi(p, xi_Amaxline_Tmin, cache);
      *TMin = p < p_Aminline_Tmin ? T_min : T_pxi(p, xi_Aminline_Tmin, cache);
      return;
    default: {
      // The pair lies between its two lines, so a pressure outside both at
      // the range's ends has no temperatures; one that meets the Amax line
      // only above T_max is valid up to T_max. The failed search left -1
      // there, and the Amin line's temperature, the lower end, as the upper.
      if (p < p_Amaxline_Tmin || p > p_Aminline_Tmax) return;
      const double Ta = p > p_Amaxline_Tmax ? T_max : DubininModel__T_Amaxline_p(p, cache);
      const double Tb = DubininModel__T_Aminline_p(p, cache);
      *TMin = std::min(Ta, Tb);
      *TMax = std::max(Ta, Tb);
    }
  }
}

double AdsorptionModel::lowestTemperatureAtPeak(double p, double xiEnd, VLEFluidMixtureCache* cache) {
  if (p < peakPressure_T(T_min, cache)) return T_min;
  double hi = T_pxi(p, xiEnd, cache);
  if (hi < 0) return KORVELLA_INVALID;
  double lo = T_min;
  // Sodium hydroxide's peak falls at 333.15 K, where its dilute fit starts
  // to blend into the next, back to water's own pressure: a pressure up to
  // the peak there is reached first below it, and on either side the peak
  // rises with the temperature.
  if (sorbentIndex == SORBENT_NAOH && lo < kNaOHRichSolutionTmin && kNaOHRichSolutionTmin < hi)
    (peakPressure_T(kNaOHRichSolutionTmin, cache) < p ? lo : hi) = kNaOHRichSolutionTmin;
  while (hi - lo > 1e-9 * hi) (peakPressure_T(0.5 * (lo + hi), cache) < p ? lo : hi) = 0.5 * (lo + hi);
  return hi;
}

void AdsorptionModel::pT_minmax_xi(double xi, double* pMin, double* pMax, double* TMin, double* TMax,
                                   VLEFluidMixtureCache* cache) {
  *pMin = *pMax = *TMin = *TMax = KORVELLA_INVALID;
  if (sorbentIndex < 0) return;
  const double loA = std::min(xi_Amaxline_Tmin, xi_Amaxline_Tmax), hiA = std::max(xi_Amaxline_Tmin, xi_Amaxline_Tmax);
  const double loB = std::min(xi_Aminline_Tmin, xi_Aminline_Tmax), hiB = std::max(xi_Aminline_Tmin, xi_Aminline_Tmax);
  double Tlo = T_min, Thi = T_max;
  if (isCharacteristicCurve()) {
    if (!curveTemperatureRange(xi, &Tlo, &Thi, cache)) return;
  } else if (hiA <= xi && xi <= loB) {
    // The whole temperature range.
  } else if (xi < loA || xi > hiB) {
    return;
  } else if (loB < xi && sorbentIndex == SORBENT_NAOH) {
    // Above half the solution is valid only once the blend window of the
    // correlation has been left.
    if (xi > xi_Aminline_Tmin) Tlo = kNaOHRichSolutionTmin;
  } else {
    return;
  }
  double pLo = p_Txi(Tlo, xi, cache), pHi = p_Txi(Thi, xi, cache);
  // Where the pressure leaves the pair's range (fixed for phosphoric acid,
  // water's own above dilute sodium hydroxide) the pair refuses the state, so
  // the temperature range ends where the pressure meets the range's end.
  if (!insidePressureRange(pLo) && !temperatureAtRangeEnd(p_min, xi, &Tlo, Thi, &pLo, cache)) return;
  if (!insidePressureRange(pHi) && !temperatureAtRangeEnd(p_max, xi, &Thi, Tlo, &pHi, cache)) return;
  *TMin = Tlo;
  *TMax = Thi;
  *pMin = pLo;
  *pMax = pHi;
}

// Both lines follow water's liquid density, which rises to its maximum near
// 277 K and falls beyond it, so a composition can meet a line on either side
// of the peak. xi must stay below the Amin line: between its two crossings.
// And above the Amax line: beyond its crossing on the falling side; the piece
// below its crossing on the rising side (under 14 K wide) is left out, so the
// range stays one interval that names no state the pair refuses. Each end
// keeps 1 mK from its line.
bool AdsorptionModel::curveTemperatureRange(double xi, double* Tlo, double* Thi, VLEFluidMixtureCache* cache) {
  if (xi < xi_Amaxline_Tmax || xi > xi_Aminline_peak) return false;
  AdsorptionModelUserData ud;
  ud.xi[0] = xi;
  ud.xi[1] = 1 - xi;
  ud.cache = cache;
  auto crossing = [&](CBrent<AdsorptionModel>* solver, double a, double b, double* T) {
    return solver && solver->zbrent(&ud, a, b, T, cache->callbackFunctions) == 0;
  };
  double T = -1;
  if (xi > xi_Aminline_Tmin) {
    if (!crossing(brentXiAminline.get(), T_min, T_linePeak, &T)) return false;
    *Tlo = T + 0.001;
  }
  if (xi > xi_Aminline_Tmax) {
    if (!crossing(brentXiAminline.get(), T_linePeak, T_max, &T)) return false;
    *Thi = T - 0.001;
  }
  if (xi < xi_Amaxline_peak) {
    if (!crossing(brentXiAmaxline.get(), T_linePeak, T_max, &T)) return false;
    *Tlo = std::max(*Tlo, T + 0.001);
  }
  // At the outermost compositions the shifts stay inside the range rather
  // than inverting it.
  *Tlo = std::clamp(*Tlo, T_min, T_max);
  *Thi = std::clamp(*Thi, T_min, T_max);
  if (*Tlo > *Thi) *Tlo = *Thi = 0.5 * (*Tlo + *Thi);
  return true;
}

// The temperature between *T and Tother where the pressure at xi is pEnd;
// false when it is not there (the whole range lies beyond the pair's
// pressures). Of the final bracket the end on *T's side is taken, so that pEnd
// itself stays inside the range named, its pressure within the slack.
bool AdsorptionModel::temperatureAtRangeEnd(double pEnd, double xi, double* T, double Tother, double* p,
                                            VLEFluidMixtureCache* cache) {
  AdsorptionModelUserData ud;
  ud.xi[0] = xi;
  ud.xi[1] = 1 - xi;
  ud.p = pEnd;
  ud.cache = cache;
  const double f = residualp(&ud, *T), fOther = residualp(&ud, Tother);
  if (!(f * fOther < 0)) return false;
  korvella::numerics::BrentState last{};
  double root = -1;
  if (brentP->zbrentStart(&ud, *T, f, *T, f, Tother, fOther, &root, cache->callbackFunctions, &last) != 0)
    return false;
  const bool bOutside = last.fb == 0 || (last.fb > 0) == (f > 0);
  const double Tend = bOutside ? last.b : last.c;
  const double pAt = p_Txi(Tend, xi, cache);
  if (!insidePressureRange(pAt)) return false;
  *T = Tend;
  *p = pAt;
  return true;
}

void appendAdsorptionNamesToGlobalList() {
  char name[128], pretty[128];
  for (const SorbentEntry& s : sorbentTable) {
    std::snprintf(name, sizeof name, "KORVELLA.WATER|KORVELLA.%s", s.name);
    std::snprintf(pretty, sizeof pretty, "Water & %s", s.cleanName);
    if (!Gb_appendAdsorptionAndAbsorptionName(name, pretty)) return;
  }
}

}  // namespace Korvella
