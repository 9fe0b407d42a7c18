#include "vlefluid/helmholtz/mixture_model_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella::HelmholtzMixture {

namespace {

// Step of the composition derivative of density.
constexpr double kCompositionStep = 1e-4;
// Warm starts of the (p,h) and (p,s) flashes: how far the inputs may move.
constexpr double kWarmPressureH = 0.03, kWarmEnthalpy = 50000;
constexpr double kWarmPressureS = 0.05, kWarmEntropy = 100;
// Rounding of the pressure moves the table's lines by far less than this.
constexpr double kLineMargin = 1e-9;

void clearMixtureCache(VLEFluidMixtureCache* cache) {
  MixtureModelCache* c = mixtureCacheOf(cache);
  delete c->flash;
  c->flash = nullptr;
  delete c->eos;
  c->eos = nullptr;
  if (c->baseClear) c->baseClear(cache);
}

void destroyMixtureCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearMixtureCache(cache);
  std::free(cache);
}

MixtureEvaluation& evaluationOf(VLEFluidMixtureCache* cache) { return *mixtureCacheOf(cache)->eos; }

// Next to a pure component the table's phase compositions stray past 0 or 1
// by its interpolation error (a water fraction of -1e-9 in the vapour of
// nearly pure ammonia), where the equation's mixing entropy x ln x has no
// value: a (p, s) or (p, T) state there came out as NaN. Every composition
// the table hands to the equation goes through here.
void clampToPure(double* xi) {
  if (xi[0] > 1) {
    xi[0] = 1;
    xi[1] = 0;
  } else if (xi[0] < 0) {
    xi[0] = 0;
    xi[1] = 1;
  }
}

bool pure(const double* w) { return w[0] == 0 || w[0] == 1; }

void phaseDensityDerivatives(KorvellaFullState& s) {
  const double v = s.d > 1e-12 ? 1 / s.d : 1e12;
  s.drhodp_hxi = -s.d * s.d * (s.T * s.beta * s.beta * v * v - s.beta * v * v - v * s.kappa * s.cp) / s.cp;
  s.drhodh_pxi = -s.d * s.d * s.beta * v / s.cp;
}

double mixedDensity(double q, double dl, double dv) {
  const double v = (1 - q) * Korvella_calculateVolume(dl) + q * Korvella_calculateVolume(dv);
  return v < 1e-12 ? 1e12 : 1 / v;
}

void setDrhodxi(VLEFluidMixtureCache* cache, double value) {
  if (cache->nc > 1 && cache->state.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) cache->state.drhodxi_ph[i] = value;
}

}  // namespace

// ---- construction and caches ------------------------------------------------------

WaterAmmoniaModel::WaterAmmoniaModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : SplineMixtureModel(information, context) {
  transportPropertiesAvailable = 0;
  pCritical = pCritical_;
  TCritical = TCritical_;
  pTriple = pTriple_;
  TTriple = TTriple_;
  brentEnthalpy.reset(
      new CBrent<WaterAmmoniaModel>{this, &WaterAmmoniaModel::specificEnthalpyResiduum, 50, 1e-12, 1e-12});
  brentEntropy.reset(
      new CBrent<WaterAmmoniaModel>{this, &WaterAmmoniaModel::specificEntropyResiduum, 50, 1e-12, 1e-12});
  if (mediumInformation && Korvella_CMediumMixtureInformation_componentCount(mediumInformation) >= 2)
    key = std::string(mediumInformation->get(mediumInformation, 0)->medium) +
          mediumInformation->get(mediumInformation, 1)->medium;
}

WaterAmmoniaModel::~WaterAmmoniaModel() {
  if (mixtureCache) DestroyProperties(mixtureCache);
  if (pureCache) DestroyProperties(pureCache);
  mixtureCache = pureCache = nullptr;
  pCritical = TCritical = pTriple = TTriple = nullptr;
}

double WaterAmmoniaModel::defaultComposition() const {
  if (xiDefault && std::isfinite(xiDefault[0]) && xiDefault[0] >= 0 && xiDefault[0] <= 1) return xiDefault[0];
  return 0.5;
}

VLEFluidMixtureCache* WaterAmmoniaModel::makeCache(int ncCache, int arrays, int instanceId, int depth,
                                                  CallbackFunctions* context, bool copy) {
  auto* c = static_cast<MixtureModelCache*>(std::calloc(1, sizeof(MixtureModelCache)));
  if (!c) return nullptr;
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, static_cast<size_t>(arrays), instanceId)) {
    std::free(c);
    return nullptr;
  }
  c->baseClear = c->base.clear;
  c->base.clear = clearMixtureCache;
  c->base.destroy = destroyMixtureCache;
  c->muJT = KORVELLA_NOT_COMPUTED;
  c->flashMode = 1;
  c->lastFlashCache = &c->base;
  c->eos = new (std::nothrow) MixtureEvaluation();
  c->flash = new (std::nothrow) MixtureFlashRecord();
  bool ok = c->eos && c->flash;
  if (ok) c->flash->eos = c->eos;
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  CallbackFunctions* own = c->base.callbackFunctions;
  if (c->eos) c->eos->context = own;
  // The sub-cache (the composition derivative's state) and the two work
  // caches of the two-phase searches; a sub-cache has work caches of its own.
  if (ok && depth < 2) {
    c->base.auxCache1 = makeCache(ncCache, arrays, instanceId, 2, own, false);
    c->base.auxCache2 = makeCache(ncCache, arrays, instanceId, 2, own, false);
    ok = c->base.auxCache1 && c->base.auxCache2;
  }
  if (ok && depth == 0) {
    c->base.subCaches = static_cast<VLEFluidMixtureCache**>(std::calloc(1, sizeof(VLEFluidMixtureCache*)));
    ok = c->base.subCaches != nullptr;
    if (ok) {
      c->base.nSubCaches = 1;
      c->base.subCaches[0] = makeCache(ncCache, arrays, instanceId, 1, own, false);
      ok = c->base.subCaches[0] != nullptr;
    }
  }
  if (depth > 0) c->base.computeDrhodxi = 0;
  if (!ok) {
    destroyMixtureCache(&c->base);
    return nullptr;
  }
  return &c->base;
}

VLEFluidMixtureCache* WaterAmmoniaModel::ConstructProperties(int instanceId, int ncCache, CallbackFunctions* context,
                                                            bool copy) {
  return makeCache(ncCache, std::max(ncCache, std::max(nc, 2)), instanceId, 0, context, copy);
}

void WaterAmmoniaModel::DestroyProperties(VLEFluidMixtureCache* cache) {
  if (cache) cache->destroy(cache);
}

void WaterAmmoniaModel::giveComposition(VLEFluidMixtureCache* cache, double w0) {
  VLEFluidMixtureCache* all[] = {cache, cache->auxCache1, cache->auxCache2,
                                 cache->nSubCaches > 0 ? cache->subCaches[0] : nullptr};
  for (VLEFluidMixtureCache* c : all)
    if (c && c->state.xi) {
      c->state.xi[0] = w0;
      c->state.xi[1] = 1 - w0;
    }
  if (mix && mix->isReady()) computeCricondenbar_xi(cache->state.xi, cache);
}

void WaterAmmoniaModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  if (cache->nc == 1 || prepareEveryCache()) giveComposition(cache, defaultComposition());
  // The model computes no transport properties and no surface tension.
  for (KorvellaFullState* s : {&cache->state, &cache->state_liq, &cache->state_vap, &cache->state_ccb,
                               &cache->state_cct})
    s->eta = s->lambda = KORVELLA_INVALID;
  cache->sigma = cache->sigmac = cache->nu = cache->Pr = KORVELLA_INVALID;
}

bool WaterAmmoniaModel::createModelCaches(CallbackFunctions* context) {
  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  if (mixtureCache && pureCache) return true;
  KORVELLA_FATAL(context, className(), -2, "No memory for the model caches.\n");
  markConstructionFailed();
  return false;
}

bool WaterAmmoniaModel::finishConstruction(CallbackFunctions* context) {
  if (!mix || !mix->isReady()) {
    KORVELLA_FATAL(context, className(), -2, "The equations of state of water and ammonia could not be built.\n");
    markConstructionFailed();
    return false;
  }
  // On the outside library its set-up has filled the component arrays.
  for (int i = 0; i < 2 && !mix->refpropMode(); ++i) {
    const Helmholtz::HelmholtzEquationOfStateVLE* pureFluid = mix->pureEquation(i);
    const Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* table = mix->saturationTable(i);
    M_i[i] = pureFluid->coefficients.MolarMass_SI;
    pCritical_[i] = pureFluid->coefficients.CriticalPressureCalc_SI;
    TCritical_[i] = pureFluid->coefficients.CriticalTemperatureCalc_SI;
    pTriple_[i] = table->pTriple;
    TTriple_[i] = table->TTriple;
  }
  prepareProperties(mixtureCache);
  prepareProperties(pureCache);
  return true;
}

void WaterAmmoniaModel::InitializeBroyden(double hScale, double hPressureScale, double sScale,
                                          double sPressureScale) {
  broydenPh.reset(new CBroyden<WaterAmmoniaModel, 2>(2, &WaterAmmoniaModel::OAE_ph,
                                                     &WaterAmmoniaModel::JacobiMatrix_ph, hScale, hPressureScale,
                                                     this));
  broydenPs.reset(new CBroyden<WaterAmmoniaModel, 2>(2, &WaterAmmoniaModel::OAE_ps,
                                                     &WaterAmmoniaModel::JacobiMatrix_ps, sScale, sPressureScale,
                                                     this));
}

bool WaterAmmoniaModel::tabulate(Korvella_CMediumMixtureInformation* info, const std::string& file,
                                 CallbackFunctions* context) {
  auto number = [&](const char* name, double fallback) {
    return info->getDoubleParameterValue(info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, name, fallback, context);
  };
  const double pMin = number("PMIN", 5e4), pMax = number("PMAX", 1e7);
  const int levels = static_cast<int>(number("STEPSP", 50));
  const int saturationNodes = static_cast<int>(number("STEPSPSAT", 50));
  const int compositionNodes = static_cast<int>(number("STEPSTREL", 50));
  // Water has the upper saturation curve.
  if (!calcSplineData(pMin, pMax, levels, saturationNodes, compositionNodes, 1, mixtureCache)) return false;
  return saveData(file, mixtureCache);
}

bool waterAmmoniaTableAvailable() {
  FILE* file = std::fopen(SplineMixtureModel::resolveTableFile(kWaterAmmoniaTableFile).c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

bool WaterAmmoniaModel::loadTable(const std::string& file, CallbackFunctions* context) {
  if (loadData(file, mixtureCache, true)) return true;
  // Without its phase boundaries the model would report wrong phases.
  KORVELLA_FATAL(context, className(), -2, "The mixture table \"%s\" could not be loaded.\n",
                 resolveTableFile(file).c_str());
  markConstructionFailed();
  return false;
}

// ---- composition and critical point ------------------------------------------------

double WaterAmmoniaModel::M_xi(const double* xi, VLEFluidMixtureCache* cache) {
  const double w0 = componentFraction(cache->nc > 1 && xi ? xi[0] : cache->state.xi[0]);
  const double w[2] = {w0, 1 - w0};
  cache->state.M = mix->MM(w);
  return cache->state.M;
}

double WaterAmmoniaModel::M_i_n(int n, VLEFluidMixtureCache* cache) {
  if (cache->nc > 1) return M_i[n];
  return M_xi(nullptr, cache);
}

void WaterAmmoniaModel::stateAt(MixtureEvaluation& e, double d, double T, const double* xi,
                                KorvellaFullState& state) {
  MixtureStateOutputs out;
  out.h = &state.h;
  out.s = &state.s;
  out.cp = &state.cp;
  out.cv = &state.cv;
  out.beta = &state.beta;
  out.kappa = &state.kappa;
  mix->getState(e, d, T, xi, out, 0);
}

// The reducing point of the equation stands for the critical point; both
// records hold it in full, so that either step serves every later use.
void WaterAmmoniaModel::criticalPoint(bool, const double* xi, VLEFluidMixtureCache* cache) {
  const double w[2] = {componentFraction(xi[0]), 1 - componentFraction(xi[0])};
  MixtureEvaluation& e = evaluationOf(cache);
  if (mix->refpropMode()) {
    // On the outside library the critical line gives the point; the records
    // are completed with the equation there, so that a saturation state at
    // or above it hands out finite values.
    double w0[2] = {w[0], w[1]};
    double d = -1, T = -1, p = -1;
    criticalPoint_xi(w0, &d, &T, &p, cache);
    KorvellaFullState& ccb = cache->state_ccb;
    ccb.T = T;
    ccb.p = p;
    ccb.d = d;
    stateAt(e, d, T, w, ccb);
    ccb.eta = ccb.lambda = KORVELLA_INVALID;
    KorvellaFullState_copyPhaseValues(&cache->state_cct, &ccb);
    cache->state_cct.eta = cache->state_cct.lambda = KORVELLA_INVALID;
    M_xi(w, cache);
    return;
  }
  const double Tc = mix->Tcn(w), dc = mix->rhoc(w);
  KorvellaFullState& ccb = cache->state_ccb;
  stateAt(e, dc, Tc, w, ccb);
  MixtureStateOutputs out;
  out.p = &ccb.p;
  mix->getState(e, dc, Tc, w, out, 0);
  ccb.T = Tc;
  ccb.d = dc;
  ccb.eta = ccb.lambda = KORVELLA_INVALID;
  KorvellaFullState_copyPhaseValues(&cache->state_cct, &ccb);
  cache->state_cct.eta = cache->state_cct.lambda = KORVELLA_INVALID;
  M_xi(w, cache);
}

void WaterAmmoniaModel::computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  criticalPoint(true, xi ? xi : cache->state.xi, cache);
}

void WaterAmmoniaModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  criticalPoint(false, xi ? xi : cache->state.xi, cache);
}

double WaterAmmoniaModel::pc(const double* xi, VLEFluidMixtureCache* cache) {
  const double w[2] = {componentFraction(xi[0]), 1 - componentFraction(xi[0])};
  double p = -1;
  MixtureStateOutputs out;
  out.p = &p;
  mix->getState(evaluationOf(cache), mix->rhoc(w), mix->Tcn(w), w, out, 0);
  return p;
}

double WaterAmmoniaModel::Tmin(const double* xi) const {
  double limits[4];
  if (mix->refpropMode()) return mix->refpropLimits(xi, &limits[0], &limits[1], &limits[2], &limits[3]) ? limits[0] : NAN;
  return std::min(mix->pureEquation(0)->coefficients.selectedEquationOfState->RealPart.TemperatureMin,
                  mix->pureEquation(1)->coefficients.selectedEquationOfState->RealPart.TemperatureMin);
}

double WaterAmmoniaModel::Tmax(const double* xi) const {
  double limits[4];
  if (mix->refpropMode()) return mix->refpropLimits(xi, &limits[0], &limits[1], &limits[2], &limits[3]) ? limits[1] : NAN;
  return std::max(mix->pureEquation(0)->coefficients.selectedEquationOfState->RealPart.TemperatureMax,
                  mix->pureEquation(1)->coefficients.selectedEquationOfState->RealPart.TemperatureMax);
}

double WaterAmmoniaModel::dmax(const double* xi) const {
  double limits[4];
  if (mix->refpropMode()) return mix->refpropLimits(xi, &limits[0], &limits[1], &limits[2], &limits[3]) ? limits[2] : NAN;
  const double d0 = mix->pureEquation(0)->coefficients.selectedEquationOfState->RealPart.DensityMax_SI;
  const double d1 = mix->pureEquation(1)->coefficients.selectedEquationOfState->RealPart.DensityMax_SI;
  return 1 / (xi[0] / d0 + (1 - xi[0]) / d1);
}

// The equations' stated maximum densities are their triple-point liquids'
// (water's 999.79 kg/m3 lies below liquid water near 4 C), too low to bound
// a compressed or cold liquid.
double WaterAmmoniaModel::liquidDensityBound(const double* xi) const {
  if (mix->refpropMode()) return dmax(xi);
  double d[2];
  for (int i = 0; i < 2; ++i)
    d[i] = std::max(mix->pureEquation(i)->coefficients.selectedEquationOfState->RealPart.DensityMax_SI,
                    mix->saturationTable(i)->DensityMax);
  return 1 / (xi[0] / d[0] + (1 - xi[0]) / d[1]);
}

// ---- messages and failures ---------------------------------------------------------

void WaterAmmoniaModel::fail(VLEFluidMixtureCache* cache, const char* operation, const char* format, double a,
                             double b) {
  if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
    char function[96];
    std::snprintf(function, sizeof function, "%s::%s", className(), operation);
    Korvella_error_message_function(cache->callbackFunctions, function, cache->mediumPointerID, format, a, b);
  }
  VLEFluidMixtureCache_markFailed(cache);
}

bool WaterAmmoniaModel::pressureIsValid(double, VLEFluidMixtureCache*) { return true; }

namespace {
// The water-ammonia formulation (Tillner-Roth and Friend, J. Phys. Chem. Ref.
// Data 27 (1998) 63) holds up to 40 MPa; in temperature it is bounded by the
// pure-fluid equations it joins: from the triple point of ammonia (the
// lowest of the two) to 700 K, where the ammonia equation (Tillner-Roth et
// al. 1993) ends.
constexpr double kMixtureMinimumTemperature = 195.495;
constexpr double kMixtureMaximumTemperature = 700.0;
constexpr double kMixtureMaximumPressure = 40e6;
}  // namespace

void WaterAmmoniaModel::validRange(const double* w, double* Tlow, double* Thigh, double* pHigh) const {
  *Tlow = kMixtureMinimumTemperature;
  *Thigh = kMixtureMaximumTemperature;
  *pHigh = kMixtureMaximumPressure;
  double limits[4];
  // The outside library's own limits for this composition.
  if (mix->refpropMode() && mix->refpropLimits(w, &limits[0], &limits[1], &limits[2], &limits[3])) {
    *Tlow = limits[0];
    *Thigh = limits[1];
    *pHigh = limits[3];
  }
}

bool WaterAmmoniaModel::insideValidRange(double p, double T, const char* operation, VLEFluidMixtureCache* cache,
                                         double slack) {
  double w[2], Tlow, Thigh, pHigh;
  compositionOf(cache, w);
  validRange(w, &Tlow, &Thigh, &pHigh);
  if (!std::isnan(T) && (T < Tlow * (1 - slack) || T > Thigh * (1 + slack))) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    fail(cache, operation,
         T < Tlow ? "T=%g K lies below the range of the mixture equation (from %g K).\n"
                  : "T=%g K lies above the range of the mixture equation (up to %g K).\n",
         T, T < Tlow ? Tlow : Thigh);
    return false;
  }
  if (!std::isnan(p) && p > pHigh * (1 + slack)) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    fail(cache, operation, "p=%g Pa lies above the range of the mixture equation (up to %g Pa).\n", p, pHigh);
    return false;
  }
  return true;
}

// The pressure test of a table-based step: a pressure the step may not use
// fails it, with what the step would have delivered invalidated.
bool WaterAmmoniaModel::usablePressure(double p, VLEFluidMixtureCache* cache, bool saturation, bool state) {
  if (pressureIsValid(p, cache)) return true;
  if (saturation) {
    VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
    VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(cache);
  }
  if (state) VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

void WaterAmmoniaModel::warnOutsideTable(double p, double clamped, VLEFluidMixtureCache* cache) {
  MixtureModelCache* c = mixtureCacheOf(cache);
  if (p == clamped) {
    c->outsideTable = 0;
    return;
  }
  if (c->outsideTable) return;
  c->outsideTable = 1;
  if (Korvella_get_debug_level(KORVELLA_WARNING_MESSAGE)) {
    char function[96];
    std::snprintf(function, sizeof function, "%s::computeSaturationProperties_pxi", className());
    Korvella_warning_message_function(cache->callbackFunctions, function, cache->mediumPointerID,
                                      "Pressure p=%g Pa is outside the mixture table (%g to %g Pa); the saturation "
                                      "states are those at p=%g Pa.\n",
                                      p, pressureLevels[0], pressureLevels[nPressureLevels - 1], clamped);
  }
}

// ---- saturation ----------------------------------------------------------------------

void WaterAmmoniaModel::computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) {
  if (!pressureIsValid(p, cache)) {
    VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
    return VLEFluidMixtureCache_markFailed(cache);
  }
  KorvellaFullState& lb = cache->state_l_bubble;
  KorvellaFullState& vd = cache->state_v_dew;
  copyMassFaction_xi(xi, cache);
  double w[2];
  compositionOf(cache, w);
  const double pt = std::min(std::max(p, pressureLevels[0]), pressureLevels[nPressureLevels - 1]);
  warnOutsideTable(p, pt, cache);
  lb.p = vd.p = pt;
  if (lb.d == KORVELLA_NOT_COMPUTED || !(lb.d > 0)) {
    cache->d_vbubble = 0.5;
    lb.d = 1000;
  }
  lb.T = TernowscherTBubble_pxi(pt, w, &lb.d, &cache->d_vbubble, cache->xi_vbubble, cache);
  clampToPure(cache->xi_vbubble);
  if (cache->d_ldew == KORVELLA_NOT_COMPUTED || !(cache->d_ldew > 0)) {
    cache->d_ldew = 1000;
    vd.d = 0.5;
  }
  vd.T = TernowscherTDew_pxi(pt, w, &cache->d_ldew, &vd.d, cache->xi_ldew, cache);
  clampToPure(cache->xi_ldew);
  // One component has one saturation temperature; the table's two lines
  // differ by their rounding (ammonia's dew line lies 0.03 mK below its
  // bubble line at 1 MPa), and a (p, T) state between them was taken for a
  // two-phase one, which a pure component has none of.
  if (pure(w)) lb.T = vd.T = 0.5 * (lb.T + vd.T);
  if (p < cache->state_ccb.p) {
    lb.p = vd.p = p;
    MixtureEvaluation& e = evaluationOf(cache);
    stateAt(e, lb.d, lb.T, w, lb);
    stateAt(e, vd.d, vd.T, w, vd);
  } else {
    KorvellaFullState_copyPhaseValues(&lb, &cache->state_ccb);
    KorvellaFullState_copyPhaseValues(&vd, &cache->state_ccb);
    cache->state_liq.eta = cache->state_vap.eta = cache->state_ccb.eta;
    cache->state_liq.lambda = cache->state_vap.lambda = cache->state_ccb.lambda;
  }
}

void WaterAmmoniaModel::computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (!insideValidRange(NAN, T, "computeSaturationProperties_Txi", cache)) {
    VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
    return;
  }
  KorvellaFullState& lb = cache->state_l_bubble;
  KorvellaFullState& vd = cache->state_v_dew;
  copyMassFaction_xi(xi, cache);
  for (int i = 0; i < 2; ++i) cache->state.xi[i] = std::min(1.0, std::max(0.0, cache->state.xi[i]));
  double w[2];
  compositionOf(cache, w);
  lb.T = vd.T = T;
  if (lb.d == KORVELLA_NOT_COMPUTED || !(lb.d > 0)) {
    cache->d_vbubble = 0.5;
    lb.d = 1000;
  }
  if (cache->d_ldew == KORVELLA_NOT_COMPUTED || !(cache->d_ldew > 0)) {
    cache->d_ldew = 1000;
    vd.d = 0.5;
  }
  if (T >= cache->state_ccb.T) {
    // No saturation above the pseudo-critical temperature: the critical point.
    for (KorvellaFullState* s : {&lb, &vd}) {
      KorvellaFullState_copyPhaseValues(s, &cache->state_cct);
      s->T = T;
    }
    return;
  }
  lb.p = TernowscherpBubble_Txi(T, w, &lb.d, &cache->d_vbubble, cache->xi_vbubble, cache);
  vd.p = TernowscherpDew_Txi(T, w, &cache->d_ldew, &vd.d, cache->xi_ldew, cache);
  clampToPure(cache->xi_vbubble);
  clampToPure(cache->xi_ldew);
  MixtureEvaluation& e = evaluationOf(cache);
  const bool bubbleFound = lb.p > 0, dewFound = vd.p > 0;
  if (bubbleFound != dewFound && mixtureCacheOf(cache)->saturationRequested) {
    // The two lines leave the table at different temperatures (at 296 K and
    // xi 0.5 the bubble pressure is 298 kPa, the dew pressure below the
    // lowest level): a host that asks for the saturation at T gets the line
    // the table has, and is told which one it has not.
    KorvellaFullState& found = bubbleFound ? lb : vd;
    const double p = found.p, d = found.d;
    VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
    found.p = p;
    found.d = d;
    found.T = T;
    stateAt(e, d, T, w, found);
    reportNoSaturation_T(bubbleFound ? "dew" : "bubble", T, w[0], true, cache);
    return;
  }
  if (!bubbleFound || !dewFound) {
    // The saturation pressure lies outside the table's pressures: there are
    // no saturation states to give (they read -1), and a state at this
    // temperature is taken as one phase. Said once per excursion; a host
    // that asks for the saturation itself is told each time that it cannot
    // be had.
    VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
    MixtureModelCache* c = mixtureCacheOf(cache);
    const bool asked = c->saturationRequested;
    if (asked || !c->outsideTable) reportNoSaturation_T("saturation", T, w[0], asked, cache);
    if (!asked) c->outsideTable = 1;
    return;
  }
  mixtureCacheOf(cache)->outsideTable = 0;
  // A pure component has one saturation pressure; its two table lines differ
  // by their rounding (1 Pa of ammonia's 1.06 MPa at 300 K), which made its
  // states at T look like a mixture's, to be searched for at a pressure
  // between them that has none.
  if (pure(w)) lb.p = vd.p = 0.5 * (lb.p + vd.p);
  stateAt(e, lb.d, T, w, lb);
  stateAt(e, vd.d, T, w, vd);
}

void WaterAmmoniaModel::reportNoSaturation_T(const char* line, double T, double w0, bool asked,
                                             VLEFluidMixtureCache* cache) {
  const unsigned kind = asked ? KORVELLA_ERROR_MESSAGE : KORVELLA_WARNING_MESSAGE;
  if (!Korvella_get_debug_level(kind)) return;
  char function[96];
  std::snprintf(function, sizeof function, "%s::computeSaturationProperties_Txi", className());
  (asked ? Korvella_error_message_function : Korvella_warning_message_function)(
      cache->callbackFunctions, function, cache->mediumPointerID,
      "No %s pressure at T=%g K and xi=%g within the mixture table.\n", line, T, w0);
}

void WaterAmmoniaModel::setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  MixtureModelCache* c = mixtureCacheOf(cache);
  c->saturationRequested = 1;
  SplineMixtureModel::setSaturationProperties_Txi(T, xi, cache);
  c->saturationRequested = 0;
  // A state at this T must not take the one line as its phase boundaries (a
  // (d, T) state would be two-phase below the bubble density with no dew
  // line to end it): its own step computes the saturation again.
  if ((cache->state_l_bubble.p > 0) != (cache->state_v_dew.p > 0) && cache->validityLevel > 1)
    cache->validityLevel = 1;
}

void WaterAmmoniaModel::computeSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) {
  KorvellaFullState& lb = cache->state_l_bubble;
  KorvellaFullState& vd = cache->state_v_dew;
  double w[2], derivatives[3];
  compositionOf(cache, w);
  // Filled by phase here: the liquid's composition where the bubble point
  // keeps its incipient vapour, the vapour's where the dew point keeps its
  // incipient liquid.
  TernowscherFlash(p, T, w, &cache->q, cache->xi_vbubble, cache->xi_ldew, &lb.d, &vd.d, &lb.h, &vd.h, &lb.s,
                   &vd.s, &derivatives[0], &derivatives[1], &derivatives[2]);
  clampToPure(cache->xi_vbubble);
  clampToPure(cache->xi_ldew);
  lb.T = vd.T = T;
  lb.p = vd.p = p;
}

void WaterAmmoniaModel::Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) {
  double Ts[2];
  mix->GetTSat(p, Ts, cache);
  *T = Ts[n];
}

// ---- VLE states ------------------------------------------------------------------------

void WaterAmmoniaModel::incipientPhases(bool liquidSide, VLEFluidMixtureCache* cache) {
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  MixtureEvaluation& e = evaluationOf(cache);
  double w[2];
  compositionOf(cache, w);
  if (liquidSide) {
    KorvellaFullState_copyPhaseValues(&l, &lb);
    l.xi[0] = w[0];
    l.xi[1] = w[1];
    v.d = cache->d_vbubble;
    stateAt(e, v.d, lb.T, cache->xi_vbubble, v);
    v.p = lb.p;
    v.T = lb.T;
    v.xi[0] = cache->xi_vbubble[0];
    v.xi[1] = cache->xi_vbubble[1];
  } else {
    l.d = cache->d_ldew;
    stateAt(e, l.d, vd.T, cache->xi_ldew, l);
    l.p = vd.p;
    l.T = vd.T;
    l.xi[0] = cache->xi_ldew[0];
    l.xi[1] = cache->xi_ldew[1];
    KorvellaFullState_copyPhaseValues(&v, &vd);
    v.xi[0] = w[0];
    v.xi[1] = w[1];
  }
}

namespace {
double flashOnWork(WaterAmmoniaModel& model, const TwoPhaseSearch& search, double T, bool enthalpy) {
  VLEFluidMixtureCache* work = search.work;
  mixtureCacheOf(search.owner)->lastFlashCache = work;
  work->state.T = T;
  double w[2];
  compositionOf(work, w);
  KorvellaFullState& st = work->state;
  KorvellaFullState& l = work->state_liq;
  KorvellaFullState& v = work->state_vap;
  model.TernowscherFlash(search.p, T, w, &work->q, l.xi, v.xi, &l.d, &v.d, &l.h, &v.h, &l.s, &v.s, &st.drhodp_hxi,
                         &st.drhodh_pxi, st.drhodxi_ph);
  clampToPure(l.xi);
  clampToPure(v.xi);
  l.T = v.T = T;
  const double q = work->q;
  return enthalpy ? search.target - ((1 - q) * l.h + q * v.h) : search.target - ((1 - q) * l.s + q * v.s);
}
}  // namespace

// The VLE states of (p, h) and (p, s): the saturated states for a single
// component, the incipient phases outside the band, the search inside it.
void WaterAmmoniaModel::vleStates(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache) {
  if (!usablePressure(p, cache, true, false)) return;
  if (cache->nc == 1) {
    KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
    KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
    return;
  }
  if (!cache->twoPhase)
    return incipientPhases(y < (enthalpy ? cache->state_l_bubble.h : cache->state_l_bubble.s), cache);
  twoPhaseSearch(enthalpy, p, y, cache);
}

void WaterAmmoniaModel::computeVLEProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  vleStates(true, p, h, cache);
}

void WaterAmmoniaModel::computeVLEProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  vleStates(false, p, s, cache);
}

// The two-phase temperature at (p, h) or (p, s) by Brent on the table flash
// of a work cache, then the equation of state at the phases' densities.
void WaterAmmoniaModel::twoPhaseSearch(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  double w[2];
  compositionOf(cache, w);
  const double pc = enthalpy ? std::min(std::max(p, pressureLevels[0]), pressureLevels[nPressureLevels - 1]) : p;
  st.p = pc;
  if (enthalpy)
    st.h = y;
  else
    st.s = y;
  if (pure(w)) {
    // One component: the saturated states are the phases, no search, and
    // each phase is that component.
    KorvellaFullState_copyPhaseValues(&l, &lb);
    KorvellaFullState_copyPhaseValues(&v, &vd);
    for (KorvellaFullState* phase : {&l, &v}) {
      phase->xi[0] = w[0];
      phase->xi[1] = w[1];
    }
    cache->q = enthalpy ? (y - lb.h) / (vd.h - lb.h) : (y - lb.s) / (vd.s - lb.s);
    return;
  }
  VLEFluidMixtureCache* work = enthalpy ? cache->auxCache1 : cache->auxCache2;
  double T = st.T;
  int code;
  if (enthalpy) {
    double dv, hv, sv, dl, hl, sl;
    code = dhs2p_phxi(pc, y, w, lb.T, vd.T, lb.h, vd.h, &dv, &hv, &sv, &dl, &hl, &sl, &T, cache);
  } else {
    if (!(lb.T <= T && T <= vd.T)) T = 0.5 * (lb.T + vd.T);
    TwoPhaseSearch search{p, lb.T, vd.T, y, work, cache};
    copyMassFaction_xi(w, work);
    const double fStart = specificEntropyResiduum(&search, T);
    code = brentEntropy->zbrentStart(&search, T, fStart, lb.T, y - lb.s, vd.T, y - vd.s, &T, cache->callbackFunctions);
    flashOnWork(*this, search, T, false);
  }
  if (code != 0)
    return fail(cache, enthalpy ? "computeVLEProperties_phxi" : "computeVLEProperties_psxi",
                "No two-phase temperature found at p=%g Pa for the given %g.\n", p, y);
  st.T = T;
  MixtureEvaluation& e = evaluationOf(cache);
  for (int phase = 0; phase < 2; ++phase) {
    KorvellaFullState& target = phase == 0 ? l : v;
    const KorvellaFullState& source = phase == 0 ? work->state_liq : work->state_vap;
    target.d = source.d;
    target.xi[0] = source.xi[0];
    target.xi[1] = source.xi[1];
    target.p = pc;
    target.T = T;
    if (enthalpy) {
      target.h = source.h;
      target.s = source.s;
    }
    stateAt(e, target.d, T, target.xi, target);
    if (enthalpy) {  // the table's h and s stay; the equation adds the rest
      target.h = source.h;
      target.s = source.s;
    }
    target.eta = target.lambda = KORVELLA_INVALID;
  }
  // Next to a pure component the table flash's composition lever is
  // ill-conditioned (a water fraction of 1e-9 at 0.49 MPa gave 1.07 for every
  // entropy between the bubble and the dew line), and the phases' h or s
  // need not bracket the state's to the last digit: the entropy lever of the
  // phases takes over, and the state, inside the two-phase region, splits
  // inside [0, 1].
  double q = enthalpy ? (y - l.h) / (v.h - l.h) : work->q;
  if (!enthalpy && !(q >= 0 && q <= 1)) q = (y - l.s) / (v.s - l.s);
  cache->q = std::clamp(q, 0.0, 1.0);
}

int WaterAmmoniaModel::dhs2p_phxi(double p, double h, const double* xi, double Tb, double Td, double hb, double hd,
                                  double* dv, double* hv, double* sv, double* dl, double* hl, double* sl, double* T,
                                  VLEFluidMixtureCache* cache) {
  double start = *T;
  if (!(Tb <= start && start <= Td)) start = 0.5 * (Tb + Td);
  VLEFluidMixtureCache* work = cache->auxCache1;
  TwoPhaseSearch search{p, Tb, Td, h, work, cache};
  copyMassFaction_xi(xi, work);
  const double fStart = specificEnthalpyResiduum(&search, start);
  double root = start;
  const int code = brentEnthalpy->zbrentStart(&search, start, fStart, Tb, h - hb, Td, h - hd, &root,
                                              cache->callbackFunctions);
  flashOnWork(*this, search, root, true);
  *T = root;
  *dv = work->state_vap.d;
  *hv = work->state_vap.h;
  *sv = work->state_vap.s;
  *dl = work->state_liq.d;
  *hl = work->state_liq.h;
  *sl = work->state_liq.s;
  return code;
}

void WaterAmmoniaModel::computeVLEhs_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  copyMassFaction_xi(xi, cache);
  double w[2];
  compositionOf(cache, w);
  KorvellaFullState& st = cache->state;
  TernowscherFlash(p, T, w, &cache->q, cache->state_liq.xi, cache->state_vap.xi, &cache->state_liq.d,
                   &cache->state_vap.d, &cache->state_liq.h, &cache->state_vap.h, &cache->state_liq.s,
                   &cache->state_vap.s, &st.drhodp_hxi, &st.drhodh_pxi, st.drhodxi_ph);
  clampToPure(cache->state_liq.xi);
  clampToPure(cache->state_vap.xi);
  cache->state_liq.T = cache->state_vap.T = T;
}


// The searches need only the quality and the phases' h or s; the full flash
// runs once at the root.
double WaterAmmoniaModel::specificEnthalpyResiduum(void* userData, double T) {
  const auto& search = *static_cast<const TwoPhaseSearch*>(userData);
  double w[2], q, hl, hv;
  compositionOf(search.work, w);
  TernowscherFlashMixing(search.p, T, w, false, &q, &hl, &hv);
  return search.Tdew - search.Tbubble > 1e-12 ? search.target - ((1 - q) * hl + q * hv) : 0;
}

double WaterAmmoniaModel::specificEntropyResiduum(void* userData, double T) {
  const auto& search = *static_cast<const TwoPhaseSearch*>(userData);
  double w[2], q, sl, sv;
  compositionOf(search.work, w);
  TernowscherFlashMixing(search.p, T, w, true, &q, &sl, &sv);
  return search.target - ((1 - q) * sl + q * sv);
}

double WaterAmmoniaModel::specificEnthalpy_pTxi(double p, double T, VLEFluidMixtureCache* cache) {
  TwoPhaseSearch search{p, 0, 1, 0, cache->auxCache1, cache};
  return -flashOnWork(*this, search, T, true);
}

double WaterAmmoniaModel::specificEntropy_pTxi(double p, double T, VLEFluidMixtureCache* cache) {
  TwoPhaseSearch search{p, 0, 1, 0, cache->auxCache2, cache};
  return -flashOnWork(*this, search, T, false);
}

void WaterAmmoniaModel::computeVLEProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (!usablePressure(p, cache, true, false)) return;
  (void)xi;
  if (cache->nc == 1) {
    KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
    KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
    return;
  }
  if (!cache->twoPhase) return incipientPhases(T <= cache->state_l_bubble.T, cache);
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  KorvellaFullState& st = cache->state;
  double w[2];
  compositionOf(cache, w);
  mixtureCacheOf(cache)->lastFlashCache = cache;
  TernowscherFlash(p, T, w, &cache->q, l.xi, v.xi, &l.d, &v.d, &l.h, &v.h, &l.s, &v.s, &st.drhodp_hxi,
                   &st.drhodh_pxi, st.drhodxi_ph);
  clampToPure(l.xi);
  clampToPure(v.xi);
  MixtureEvaluation& e = evaluationOf(cache);
  stateAt(e, l.d, T, l.xi, l);
  stateAt(e, v.d, T, v.xi, v);
  l.T = v.T = T;
  v.p = cache->state_v_dew.p;
  l.p = cache->state_l_bubble.p;
}

double WaterAmmoniaModel::specificVolumeResiduum(void* userData, double T) {
  const auto& search = *static_cast<const TwoPhaseSearch*>(userData);
  double w[2], q, xiL[2], xiV[2], dl, dv, hl, hv, sl, sv, derivatives[3];
  compositionOf(search.owner, w);
  TernowscherFlash(search.p, T, w, &q, xiL, xiV, &dl, &dv, &hl, &hv, &sl, &sv, &derivatives[0], &derivatives[1],
                   &derivatives[2]);
  return search.target - ((1 - q) / dl + q / dv);
}

void WaterAmmoniaModel::computeVLEProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) {
  if (!usablePressure(p, cache, true, false)) return;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  double w[2];
  compositionOf(cache, w);
  if (cache->nc == 1 || pure(w)) {
    KorvellaFullState_copyPhaseValues(&cache->state_liq, &lb);
    KorvellaFullState_copyPhaseValues(&cache->state_vap, &vd);
    return;
  }
  if (!cache->twoPhase) return incipientPhases(d >= lb.d, cache);
  // The mixed volume runs from the bubble liquid's to the dew vapour's
  // across the band; the ends are the lines themselves.
  TwoPhaseSearch search{p, lb.T, vd.T, 1 / d, cache, cache};
  CBrent<WaterAmmoniaModel> brent{this, &WaterAmmoniaModel::specificVolumeResiduum, 200, 1e-15, 1e-12};
  double T = 0.5 * (lb.T + vd.T);
  const double fStart = specificVolumeResiduum(&search, T);
  if (brent.zbrentStart(&search, T, fStart, lb.T, 1 / d - 1 / lb.d, vd.T, 1 / d - 1 / vd.d, &T,
                        cache->callbackFunctions) != 0)
    return fail(cache, "computeVLEProperties_pdxi", "No two-phase temperature found at p=%g Pa for d=%g kg/m3.\n", p,
                d);
  computeVLEProperties_pTxi(p, T, xi, cache);
}

void WaterAmmoniaModel::compute2PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) {
  double w[2];
  compositionOf(cache, w);
  if (cache->nc == 1 || pure(w)) return VLEFluidModel::compute2PProperties_pdxi(p, d, xi, cache);
  compute2PProperties_pTxi(p, cache->state_liq.T, xi, cache);
  if (!VLEFluidMixtureCache_stepFailed(cache)) cache->state.d = d;
}

void WaterAmmoniaModel::computeVLEProperties_dTxi(double d, double T, const double* xi,
                                                  VLEFluidMixtureCache* cache) {
  double w[2];
  compositionOf(cache, w);
  if (pure(w)) {
    // One component: its saturated states at T are the phases (the states
    // at T of the other pairs take theirs from here too).
    VLEFluidModel::computeVLEProperties_dTxi(d, T, xi, cache);
    for (KorvellaFullState* phase : {&cache->state_liq, &cache->state_vap}) {
      phase->xi[0] = w[0];
      phase->xi[1] = w[1];
    }
    return;
  }
  // The tables give no phase split at a density: the phases are unknown, and
  // the host is told so.
  for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap})
    s->d = s->h = s->p = s->s = s->T = s->cp = s->cv = s->beta = s->kappa = KORVELLA_NOT_COMPUTED;
}

// ---- two-phase states ------------------------------------------------------------------

// Density, compressibility and expansion of the mixed phases at the quality q.
void WaterAmmoniaModel::mixPhases(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double q = cache->q;
  st.d = mixedDensity(q, l.d, v.d);
  const double vl = 1 / l.d, vv = 1 / v.d, vm = 1 / st.d;
  const double K = (1 - q) * vl / l.kappa + q * vv / v.kappa;
  st.kappa = vm / K;
  st.beta = vm * ((1 - q) * l.beta / l.kappa + q * v.beta / v.kappa) / K;
  st.cp = (1 - q) * l.cp + q * v.cp;
  st.w = 0;
  mixtureCacheOf(cache)->muJT = KORVELLA_INVALID;
}

// Density derivatives and cv along the saturation line, from the two phases.
void WaterAmmoniaModel::saturationLineDerivatives(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double q = cache->q, p = st.p, h = st.h;
  const double vl = 1 / l.d, vv = 1 / v.d, dv = vv - vl, dh = v.h - l.h;
  const double vm = 1 / st.d;
  const double sigma = v.T * dv / dh;
  const double dvl = vl * l.beta * sigma - vl * l.kappa, dvv = vv * v.beta * sigma - vv * v.kappa;
  const double dhl = (1 - l.T * l.beta) * vl + l.cp * sigma, dhv = (1 - v.T * v.beta) * vv + v.cp * sigma;
  st.drhodp_hxi = -(1 / (vm * vm)) * (dvl + q * (dvv - dvl) + dv * (-(dhl * dh) - (h - l.h) * (dhv - dhl)) / (dh * dh));
  st.drhodh_pxi = -(1 / (vm * vm)) * dv / dh;
  const double dul = (dhl - vl - p * dvl) / sigma, duv = (dhv - vv - p * dvv) / sigma;
  st.cv = dul + q * (duv - dul) - ((v.h - p * vv) - (l.h - p * vl)) * (dvl + q * (dvv - dvl)) / (sigma * dv);
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
}

// Two-phase (p, h) and (p, s): the phases mixed at the quality, the density
// derivatives of a mixture from the table flash at the state's temperature,
// of a pure fluid along its saturation line.
void WaterAmmoniaModel::twoPhaseState(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache) {
  if (!usablePressure(p, cache, true, true)) return;
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  if (cache->nc == 1) cache->q = enthalpy ? (y - l.h) / (v.h - l.h) : (y - l.s) / (v.s - l.s);
  const double q = cache->q;
  st.p = p;
  if (enthalpy) {
    st.h = y;
    st.s = (1 - q) * l.s + q * v.s;
  } else {
    st.s = y;
    st.h = (1 - q) * l.h + q * v.h;
  }
  // Phases of one temperature give it to the bit (their search's flash is
  // then reused below).
  st.T = l.T == v.T ? l.T : (1 - q) * l.T + q * v.T;
  mixPhases(cache);
  saturationLineDerivatives(cache);
  double w[2];
  compositionOf(cache, w);
  if (pure(w)) return setDrhodxi(cache, KORVELLA_INVALID);
  // (p, s) as (p, h): the line of a pure fluid is not the glide's (its
  // d(rho)/dh at constant p was up to a third off the (p, h) densities').
  VLEFluidMixtureCache* work = enthalpy ? cache->auxCache1 : cache->auxCache2;
  if (cache->nc == 1 || work->state.xi[0] != w[0]) copyMassFaction_xi(w, work);
  // The search of the VLE step ended with this flash already, unless the
  // phases came from elsewhere.
  if (!(work->state.T == st.T && work->state_liq.d == l.d)) {
    TwoPhaseSearch search{p, 0, 1, 0, work, cache};
    flashOnWork(*this, search, st.T, enthalpy);
  }
  st.drhodp_hxi = work->state.drhodp_hxi;
  st.drhodh_pxi = work->state.drhodh_pxi;
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  if (cache->nc > 1 && st.drhodxi_ph) st.drhodxi_ph[0] = cache->computeDrhodxi ? work->state.drhodxi_ph[0] : -1;
}

void WaterAmmoniaModel::compute2PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  twoPhaseState(true, p, h, cache);
}

void WaterAmmoniaModel::compute2PProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  twoPhaseState(false, p, s, cache);
}

void WaterAmmoniaModel::compute2PProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (!usablePressure(p, cache, true, true)) return;
  (void)xi;
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  double w[2];
  compositionOf(cache, w);
  // Next to a pure component the phases' compositions differ by little more
  // than the table's interpolation error, and the lever rule left [0, 1]
  // (1.15 at 1 - 1e-7 water, 0.4 MPa, 99 % of the way from the bubble to the
  // dew temperature). The state lies between those two, so its split does.
  const double q = std::clamp((w[0] - l.xi[0]) / (v.xi[0] - l.xi[0]), 0.0, 1.0);
  cache->q = q;
  st.p = p;
  st.T = T;
  st.h = q * v.h + (1 - q) * l.h;
  st.s = q * v.s + (1 - q) * l.s;
  mixPhases(cache);
  // The flash of the VLE step left its density derivatives; cv along the
  // saturation line as for the other inputs.
  const double drhodp = st.drhodp_hxi, drhodh = st.drhodh_pxi;
  saturationLineDerivatives(cache);
  st.drhodp_hxi = drhodp;
  st.drhodh_pxi = drhodh;
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  if (!cache->computeDrhodxi) setDrhodxi(cache, KORVELLA_INVALID);
}

void WaterAmmoniaModel::compute2PProperties_dTxi(double, double, const double*, VLEFluidMixtureCache* cache) {
  if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
    char function[96];
    std::snprintf(function, sizeof function, "%s::computeVLEProperties_dTxi", className());
    Korvella_error_message_function(cache->callbackFunctions, function, cache->mediumPointerID,
                                    "Not implemented for mixtures\n");
  }
  VLEFluidMixtureCache_markFailed(cache);
}

void WaterAmmoniaModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  VLEFluidModel::computeTransportProperties(cache);
}

// ---- one-phase states -------------------------------------------------------------------

// The main state's properties at its (d, T) from one evaluation: the inputs'
// complements (p, h, s as asked), heat capacities, expansion,
// compressibility, speed of sound, Joule-Thomson coefficient, the density
// derivatives.
void WaterAmmoniaModel::completeOnePhase(VLEFluidMixtureCache* cache, const double* w, bool pressure, bool enthalpy,
                                         bool entropy) {
  KorvellaFullState& st = cache->state;
  MixtureStateOutputs out;
  out.p = pressure ? &st.p : nullptr;
  out.h = enthalpy ? &st.h : nullptr;
  out.s = entropy ? &st.s : nullptr;
  out.cp = &st.cp;
  out.cv = &st.cv;
  out.beta = &st.beta;
  out.kappa = &st.kappa;
  out.w = &st.w;
  out.muJT = &mixtureCacheOf(cache)->muJT;
  mix->getState(evaluationOf(cache), st.d, st.T, w, out, 0);
  st.gamma = st.cp / st.cv;
  phaseDensityDerivatives(st);
}

void WaterAmmoniaModel::compute1PProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) {
  (void)xi;
  if (!insideValidRange(NAN, T, "compute1PProperties_dTxi", cache)) return;
  KorvellaFullState& st = cache->state;
  double w[2];
  compositionOf(cache, w);
  st.d = d;
  st.T = T;
  cache->q = qualitySinglePhase_dTxi(cache);
  // This model gives no phases at (d, T), so the base's test against the
  // liquid phase took every state below the cricondentherm for a liquid
  // (a vapour of 2 kg/m3 at 400 K had quality 0): the saturated liquid at T
  // tells, or the saturated vapour where the bubble line leaves the table.
  const KorvellaFullState &lb = cache->state_l_bubble, &vd = cache->state_v_dew;
  const bool phaseByLines = !cache->skipVLE && T < cache->state_cct.T;
  if (phaseByLines && (lb.d > 0 || vd.d > 0))
    cache->q = lb.d > 0 ? (d >= lb.d ? 0.0 : 1.0) : (d <= vd.d ? 1.0 : 0.0);
  completeOnePhase(cache, w, true, true, true);
  if (!insideValidRange(st.p, NAN, "compute1PProperties_dTxi", cache)) return;
  // Beyond the table's pressures nothing tells this state's phase: the
  // equation answered the vapour of 0.5 water at 300 K and 0.3 kg/m3 (42 kPa,
  // inside the band whose dew line lies at 333 K there) and the two-phase
  // state of 507 K and 105 kg/m3 (10.7 MPa by the equation, 9.9 MPa by the
  // table) as liquids. Those pressures are refused as at (p, T).
  if (!usablePressure(st.p, cache, false, true)) return;
  // The saturation at T may miss a line (its pressure beyond the table): the
  // density alone then does not tell a two-phase state from one phase, and
  // the equation answers one inside its loop (0.3 water at 433.7 K and
  // 16 kg/m3 gave 2.89 MPa, where (p, T) has the two-phase state at 2.57).
  // Deeper in the loop its pressure is not even positive.
  if (!(st.p > 0) || insideTableBand(st.p, T, w, cache)) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    return fail(cache, "compute1PProperties_dTxi",
                "d=%g kg/m3 and T=%g K lie in the two-phase region, where this model has no (d, T) states.\n", d, T);
  }
  // Neither line at T within the table: the lines at the state's pressure.
  double Tb, Td;
  if (phaseByLines && !(lb.d > 0 || vd.d > 0) && tableLines(st.p, w, &Tb, &Td, cache))
    cache->q = T >= Td * (1 - kLineMargin) ? 1.0 : 0.0;
  setDrhodxi(cache, KORVELLA_INVALID);
}

bool WaterAmmoniaModel::tableLines(double p, const double* w, double* Tb, double* Td, VLEFluidMixtureCache* cache) {
  if (cache->skipVLE || !hasTables() || !(p >= pressureLevels[0]) || !(p <= pressureLevels[nPressureLevels - 1]) ||
      !(p < cache->state_ccb.p))
    return false;
  double dl = 1000, dv = 0.5, xiOther[2];
  *Tb = TernowscherTBubble_pxi(p, w, &dl, &dv, xiOther, cache);
  dl = 1000, dv = 0.5;
  *Td = TernowscherTDew_pxi(p, w, &dl, &dv, xiOther, cache);
  return *Tb > 0 && *Td > 0;
}

bool WaterAmmoniaModel::insideTableBand(double p, double T, const double* w, VLEFluidMixtureCache* cache) {
  double Tb, Td;
  return !pure(w) && tableLines(p, w, &Tb, &Td, cache) && T > Tb * (1 + kLineMargin) && T < Td * (1 - kLineMargin);
}

// The branch with the lower Gibbs energy at (p, T) among those whose root
// gives p back: a solve on a branch with no root there ends at its bracket.
// 1 liquid, 0 vapour, -1 neither has a root; d is that root.
int WaterAmmoniaModel::stableBranch(MixtureEvaluation& e, double p, double T, const double* w, double* d,
                                    VLEFluidMixtureCache* cache) {
  double g[2] = {HUGE_VAL, HUGE_VAL}, roots[2] = {-1.0, -1.0};
  for (int liquid = 0; liquid < 2; ++liquid) {
    double rho = liquid ? liquidDensityBound(w) : -1.0, pRoot = 0, h = 0, s = 0;
    if (!onePhaseDensity(e, liquid, T, p, w, &rho, cache)) continue;
    MixtureStateOutputs out;
    out.p = &pRoot;
    out.h = &h;
    out.s = &s;
    mix->getState(e, rho, T, w, out, 0);
    if (std::fabs(pRoot - p) <= 1e-6 * p) {
      g[liquid] = h - T * s;
      roots[liquid] = rho;
    }
  }
  if (g[0] == HUGE_VAL && g[1] == HUGE_VAL) return -1;
  const int branch = g[1] < g[0] ? 1 : 0;
  *d = roots[branch];
  return branch;
}

void WaterAmmoniaModel::compute1PProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (!insideValidRange(p, T, "compute1PProperties_pTxi", cache)) return;
  if (!usablePressure(p, cache, false, true)) return;
  (void)xi;
  KorvellaFullState& st = cache->state;
  double w[2];
  compositionOf(cache, w);
  st.p = p;
  st.T = T;
  cache->q = qualitySinglePhase_pTxi(cache);
  MixtureEvaluation& e = evaluationOf(cache);
  // At the bubble temperature itself the state is the saturated liquid.
  // An object that skips saturation work has no bubble line: the phase is the
  // branch of the lower Gibbs energy.
  double stableRoot = -1;
  const bool liquid = cache->skipVLE ? stableBranch(e, p, T, w, &stableRoot, cache) == 1 : T <= cache->state_l_bubble.T;
  // The root of the phase asked for, mechanically stable: a liquid is the
  // densest root of the isotherm, so its solve starts from the dense end
  // (a start from an earlier state could end on another root: a 50 % ammonia
  // liquid at 20 MPa once came out at 247 kg/m3 for 724); a vapour no denser
  // than the dew point's, from the earlier state, else from the thin end.
  auto onBranch = [&]() {
    const double bound = cache->state_v_dew.d;
    if (!liquid && bound > 0.0 && st.d > bound * (1.0 + HelmholtzMixtureEquationOfState::kRecordSlack)) return false;
    completeOnePhase(cache, w, false, true, true);
    return st.kappa > 0.0 && std::isfinite(st.kappa);
  };
  if (liquid) st.d = liquidDensityBound(w);
  bool found = onePhaseDensity(e, liquid, T, p, w, &st.d, cache) && onBranch();
  if (!found && !liquid) {
    st.d = -1.0;
    found = onePhaseDensity(e, liquid, T, p, w, &st.d, cache) && onBranch();
  }
  if (!found) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    st.p = p;
    st.T = T;
    return fail(cache, "compute1PProperties_pTxi", "No density found at p=%g Pa and T=%g K.\n", p, T);
  }
  setDrhodxi(cache, KORVELLA_INVALID);
}

int WaterAmmoniaModel::Trho(double p, double y, const double* xi, double Tb, double Td, double db, double dd,
                            double hb, double hd, double sb, double sd, double Tcct, double pcct, double* T, double* d,
                            VLEFluidMixtureCache* cache) {
  MixtureModelCache* c = mixtureCacheOf(cache);
  const bool enthalpy = c->flashMode == 1;
  MixtureFlashRecord& r = *c->flash;
  r.xi[0] = xi[0];
  r.xi[1] = 1 - xi[0];
  r.p_target = p;
  if (enthalpy)
    r.h_target = y;
  else
    r.s_target = y;
  const double yb = enthalpy ? hb : sb, yd = enthalpy ? hd : sd;
  // The starts and brackets below stand on the saturation lines; an object
  // that skips saturation work has none (or ones left from other states).
  const bool lines = !cache->skipVLE && Tb > 0 && Td > 0 && std::isfinite(Tb) && std::isfinite(Td) &&
                     std::isfinite(yb) && std::isfinite(yd);
  // Without them the flash runs on the stable branch; above the critical
  // pressure, where a branch may have no root, the models' own start is
  // tried as well.
  if (!lines && flashWithoutLines(enthalpy, p, y, xi, T, d, cache)) return 1;
  if (!lines && !(p >= pcct)) return 0;
  double Ts, ds;
  if (!flashStart(p, y, xi, Tb, Td, db, dd, enthalpy ? hb : sb, enthalpy ? hd : sd, Tcct, pcct, *T, *d, &Ts, &ds)) {
    if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
      char function[96];
      std::snprintf(function, sizeof function, "%s::Trho", className());
      Korvella_error_message_function(cache->callbackFunctions, function, cache->mediumPointerID,
                                      "State is in two phase region. This function is intended to calculation "
                                      "properties in one phase region only.\n");
    }
    return -1;
  }
  if (newtonFlash(enthalpy, Ts, ds, T, d, cache)) return 1;
  // A start taken from the state before may lead nowhere where the start of
  // a fresh object converges (a water-rich liquid after the liquid 45 kJ/kg
  // beside it): that start is tried before anything else.
  double Tc, dc;
  flashStart(p, y, xi, Tb, Td, db, dd, enthalpy ? hb : sb, enthalpy ? hd : sd, Tcct, pcct, 0, 0, &Tc, &dc);
  if ((Tc != Ts || dc != ds) && newtonFlash(enthalpy, Tc, dc, T, d, cache)) return 1;
  // A last, bracketed attempt on the side of the band the target lies on.
  if (p < pcct && (y <= yb || y >= yd)) {
    const bool liquid = y <= yb;
    double Tr = 0, dr = 0;
    if (bracketedFlash(enthalpy, liquid ? kLiquid : kVapour, p, y, xi, liquid ? Tmin(xi) : Td, liquid ? Tb : Tmax(xi),
                       &Tr, &dr, cache) &&
        newtonFlash(enthalpy, Tr, dr, T, d, cache))
      return 1;
  }
  return 0;
}

// Newton from (T0, d0) on the flash record the cache holds; the result in T
// and d, true when both scaled residuals end within 1 (the equation answers
// the result's evaluation from its last-input check).
bool WaterAmmoniaModel::newtonFlash(bool enthalpy, double T0, double d0, double* T, double* d,
                                    VLEFluidMixtureCache* cache) {
  MixtureFlashRecord& r = *mixtureCacheOf(cache)->flash;
  double x[2] = {T0, d0};
  int check = 0;
  CBroyden<WaterAmmoniaModel, 2>& solver = enthalpy ? *broydenPh : *broydenPs;
  solver.newt(&r, x, 2, &check, cache->callbackFunctions);
  *T = x[0];
  *d = x[1];
  double xs[3] = {0, x[0], x[1]}, f[3] = {0, 0, 0};
  flashResiduals(enthalpy, &r, xs, f);
  return std::fabs(f[1]) / solver.scale1 <= 1 && std::fabs(f[2]) / solver.scale2 <= 1;
}

// Without saturation lines the phase of a (p, T) state is the branch of the
// lower Gibbs energy, and the flash inverts that: h (or s) on that branch
// rises with T, with a step where the branches change places (the two-phase
// band, which such an object does not know; a target inside the step has no
// one-phase state). A start from the state before serves where it ends on
// that branch; otherwise Brent over the range the equation holds in. The
// flash record holds the targets.
bool WaterAmmoniaModel::flashWithoutLines(bool enthalpy, double p, double y, const double* xi, double* T, double* d,
                                          VLEFluidMixtureCache* cache) {
  MixtureModelCache* c = mixtureCacheOf(cache);
  MixtureFlashRecord& r = *c->flash;
  const double w[2] = {xi[0], 1 - xi[0]};
  auto onStableBranch = [&](double Tn, double dn) {
    double ds = -1;
    return stableBranch(*c->eos, p, Tn, w, &ds, cache) >= 0 && std::fabs(ds - dn) <= 1e-6 * dn;
  };
  double Tn = 0, dn = 0;
  if (*T > 0 && *d > 0 && newtonFlash(enthalpy, *T, *d, &Tn, &dn, cache) && onStableBranch(Tn, dn)) {
    *T = Tn;
    *d = dn;
    return true;
  }
  double Tr = 0, dr = 0;
  double Tlow, Thigh, pHigh;
  validRange(w, &Tlow, &Thigh, &pHigh);
  if (!bracketedFlash(enthalpy, kStable, p, y, xi, Tlow, Thigh, &Tr, &dr, cache)) return false;
  // Brent ends on the step as well as on a root: only a root survives the
  // polish where it began. Where the polish cannot better the root (its h
  // already within the rounding of h), the root stands as it is.
  if (newtonFlash(enthalpy, Tr, dr, &Tn, &dn, cache) && std::fabs(Tn - Tr) <= 1e-6 * Tr) {
    *T = Tn;
    *d = dn;
    return true;
  }
  const CBroyden<WaterAmmoniaModel, 2>& solver = enthalpy ? *broydenPh : *broydenPs;
  double x[3] = {0, Tr, dr}, f[3] = {0, 0, 0};
  flashResiduals(enthalpy, &r, x, f);
  if (!(std::fabs(f[1]) <= solver.scale1 + 1e-12 * std::fabs(y) && std::fabs(f[2]) <= solver.scale2)) return false;
  *T = Tr;
  *d = dr;
  return true;
}

namespace {
struct BracketedFlashData {
  bool enthalpy;
  int branch;
  double p, target;
  const double* xi;
  double d;
  VLEFluidMixtureCache* cache;
};
}  // namespace

double WaterAmmoniaModel::flashTemperatureResidual(void* userData, double T) {
  auto& f = *static_cast<BracketedFlashData*>(userData);
  MixtureEvaluation& e = *mixtureCacheOf(f.cache)->eos;
  if (f.branch == kStable) {
    if (stableBranch(e, f.p, T, f.xi, &f.d, f.cache) < 0) return NAN;
  } else if (!iterationDensity(e, f.branch == kLiquid, T, f.p, f.xi, &f.d, f.cache)) {
    return NAN;
  }
  double y = 0;
  MixtureStateOutputs out;
  if (f.enthalpy)
    out.h = &y;
  else
    out.s = &y;
  mix->getState(e, f.d, T, f.xi, out, 0);
  return y - f.target;
}

// h (or s) rises with T along an isobar of one phase: Brent over the phase's
// temperatures, each with its (p, T) density root. Where the branch has no
// root at an end of the range (a liquid colder than its equation reaches,
// whose solve stops at its bracket), that end moves inward in steps until it
// has one, and, while the ends' residuals agree in sign, back by bisection
// towards the last temperature without a root, where the target may lie.
bool WaterAmmoniaModel::bracketedFlash(bool enthalpy, int branch, double p, double y, const double* xi, double Tlow,
                                       double Thigh, double* T, double* d, VLEFluidMixtureCache* cache) {
  const double w[2] = {xi[0], 1 - xi[0]};
  BracketedFlashData data{enthalpy, branch, p, y, w, KORVELLA_NOT_COMPUTED, cache};
  CBrent<WaterAmmoniaModel> brent{this, &WaterAmmoniaModel::flashTemperatureResidual, 200, 1e-15, 1e-12};
  constexpr int kSteps = 16, kBisections = 40;
  const double step = (Thigh - Tlow) / kSteps;
  auto inward = [&](double& end, double direction, double& without) {
    double f = flashTemperatureResidual(&data, end);
    for (int i = 1; i < kSteps && !std::isfinite(f); ++i) {
      without = end;
      end += direction * step;
      f = flashTemperatureResidual(&data, end);
    }
    return f;
  };
  double lowWithout = NAN, highWithout = NAN;
  double fLow = inward(Tlow, 1, lowWithout);
  double fHigh = inward(Thigh, -1, highWithout);
  auto towardsEdge = [&](double& end, double& f, double without, double other) {
    for (int i = 0; i < kBisections && std::isfinite(without) && (f > 0) == (other > 0); ++i) {
      const double middle = 0.5 * (end + without);
      const double fm = flashTemperatureResidual(&data, middle);
      if (std::isfinite(fm)) {
        end = middle;
        f = fm;
      } else {
        without = middle;
      }
    }
  };
  if (std::isfinite(fLow) && std::isfinite(fHigh)) {
    towardsEdge(Tlow, fLow, lowWithout, fHigh);
    towardsEdge(Thigh, fHigh, highWithout, fLow);
  }
  double root = 0;
  if (brent.zbrentStart(&data, Tlow, fLow, Tlow, fLow, Thigh, fHigh, &root, cache->callbackFunctions) != 0)
    return false;
  data.d = KORVELLA_NOT_COMPUTED;
  if (!std::isfinite(flashTemperatureResidual(&data, root))) return false;
  *T = root;
  *d = data.d;
  return true;
}

int WaterAmmoniaModel::flashInMode(int mode, double p, double y, const double* xi, double* T, double* d,
                                   VLEFluidMixtureCache* cache) {
  MixtureModelCache* c = mixtureCacheOf(cache);
  const int previous = c->flashMode;
  c->flashMode = mode;
  double t = *T, r = *d;
  const KorvellaFullState &lb = cache->state_l_bubble, &vd = cache->state_v_dew, &cct = cache->state_cct;
  const int result = Trho(p, y, xi, lb.T, vd.T, lb.d, vd.d, lb.h, vd.h, lb.s, vd.s, cct.T, cct.p, &t, &r, cache);
  c->flashMode = previous;
  *T = t;
  *d = r;
  return result;
}

int WaterAmmoniaModel::Trho_ph(double p, double h, const double* xi, double* T, double* d,
                               VLEFluidMixtureCache* cache) {
  return flashInMode(1, p, h, xi, T, d, cache);
}

int WaterAmmoniaModel::Trho_ps(double p, double s, const double* xi, double* T, double* d,
                               VLEFluidMixtureCache* cache) {
  return flashInMode(0, p, s, xi, T, d, cache);
}

// f[1] the enthalpy (entropy) residual, f[2] the pressure residual at
// x[1] = T, x[2] = d.
void WaterAmmoniaModel::flashResiduals(bool enthalpy, void* userData, double* x, double* f) {
  auto* r = static_cast<MixtureFlashRecord*>(userData);
  ++r->evaluations;
  MixtureStateOutputs out;
  out.p = &r->p;
  if (enthalpy)
    out.h = &r->h;
  else
    out.s = &r->s;
  mix->getState(*r->eos, x[2], x[1], r->xi, out, 0);
  f[1] = enthalpy ? r->h - r->h_target : r->s - r->s_target;
  f[2] = r->p - r->p_target;
}

void WaterAmmoniaModel::flashJacobian(bool enthalpy, void* userData, double* x, double** fjac) {
  if (x[1] < 0 || x[2] < 0) return;
  auto* r = static_cast<MixtureFlashRecord*>(userData);
  MixtureStateOutputs out;
  out.dhdT_d = enthalpy ? &fjac[1][1] : nullptr;
  out.dhdd_T = enthalpy ? &fjac[1][2] : nullptr;
  out.dsdT_d = enthalpy ? nullptr : &fjac[1][1];
  out.dsdd_T = enthalpy ? nullptr : &fjac[1][2];
  out.dpdT_d = &fjac[2][1];
  out.dpdd_T = &fjac[2][2];
  mix->getState(*r->eos, x[2], x[1], r->xi, out, 0);
}

void WaterAmmoniaModel::OAE_ph(void* userData, double* x, double* f) { flashResiduals(true, userData, x, f); }
void WaterAmmoniaModel::OAE_ps(void* userData, double* x, double* f) { flashResiduals(false, userData, x, f); }
void WaterAmmoniaModel::JacobiMatrix_ph(void* userData, double* x, double*, double** fjac) {
  flashJacobian(true, userData, x, fjac);
}
void WaterAmmoniaModel::JacobiMatrix_ps(void* userData, double* x, double*, double** fjac) {
  flashJacobian(false, userData, x, fjac);
}

void WaterAmmoniaModel::onePhaseFromFlash(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache) {
  const char* operation = enthalpy ? "compute1PProperties_phxi" : "compute1PProperties_psxi";
  if (!insideValidRange(p, NAN, operation, cache)) return;
  if (!usablePressure(p, cache, false, true)) return;
  KorvellaFullState& st = cache->state;
  MixtureModelCache* c = mixtureCacheOf(cache);
  const double previous = enthalpy ? st.h : st.s;
  const bool warm = std::fabs(st.p - p) / p <= (enthalpy ? kWarmPressureH : kWarmPressureS) &&
                    std::fabs(previous - y) <= (enthalpy ? kWarmEnthalpy : kWarmEntropy);
  if (!warm) st.T = st.d = 0;
  st.p = p;
  if (enthalpy)
    st.h = y;
  else
    st.s = y;
  double w[2];
  compositionOf(cache, w);
  const KorvellaFullState &lb = cache->state_l_bubble, &vd = cache->state_v_dew, &cct = cache->state_cct;
  const int mode = c->flashMode;
  c->flashMode = enthalpy ? 1 : 0;
  const int result = Trho(p, y, w, lb.T, vd.T, lb.d, vd.d, lb.h, vd.h, lb.s, vd.s, cct.T, cct.p, &st.T, &st.d, cache);
  c->flashMode = mode;
  if (result != 1) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    return fail(cache, operation,
                result < 0 ? "The state at p=%g Pa and %g lies in the two-phase band.\n"
                           : "The one-phase flash did not converge at p=%g Pa and %g.\n",
                p, y);
  }
  // The inversion may end outside the equation's range (a target far off),
  // or a rounding beyond one of its ends, of a state (p, T) answers there:
  // that one is the state at the end.
  if (!insideValidRange(NAN, st.T, operation, cache, kComputedSlack)) return;
  completeOnePhase(cache, w, false, !enthalpy, enthalpy);
  cache->q = enthalpy ? qualitySinglePhase_phxi(cache) : qualitySinglePhase_psxi(cache);
  if (enthalpy)
    compositionDerivative(p, y, cache);
  else
    setDrhodxi(cache, KORVELLA_INVALID);
}

void WaterAmmoniaModel::compute1PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(true, p, h, cache);
}

// The cache answers a (p, h) request with the state it holds when p and h
// are those of that state, whichever pair made it; a one-phase state of (p,
// T), (p, s) or (d, T) has no composition derivative (-1), which the (p, h)
// step computes. Without this, the derivative at (p, h) would be -1 or not
// depending on the call before.
void WaterAmmoniaModel::setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) {
  SplineMixtureModel::setState_phxi(p, h, xi, cache);
  if (cache->recordOnly || cache->failedStep != KORVELLA_FAILED_NONE || cache->twoPhase || cache->nc < 2 ||
      !cache->computeDrhodxi || !cache->state.drhodxi_ph || cache->state.drhodxi_ph[0] != KORVELLA_INVALID)
    return;
  compositionDerivative(p, h, cache);
}

void WaterAmmoniaModel::compute1PProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(false, p, s, cache);
}

// d(rho)/d(xi) at constant p and h, by a one-sided difference on the
// sub-cache; near the saturation band the perturbed mixture gets saturation
// states of its own, and a step that lands in the band goes the other way.
void WaterAmmoniaModel::compositionDerivative(double p, double h, VLEFluidMixtureCache* cache) {
  if (cache->nc < 2 || !cache->state.drhodxi_ph) return;
  if (!cache->computeDrhodxi || cache->nSubCaches < 1) return setDrhodxi(cache, KORVELLA_INVALID);
  VLEFluidMixtureCache* sub = cache->subCaches[0];
  MixtureModelCache* c = mixtureCacheOf(cache);
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  const double xi0 = cache->state.xi[0];
  // A forward step past pure water would leave the composition range.
  double step = xi0 + kCompositionStep <= 1 ? kCompositionStep : -kCompositionStep;
  double* work = c->xiWork;
  work[0] = xi0 + step;
  work[1] = 1 - work[0];
  const double D = 1.01 * (vd.h - lb.h);
  // Without saturation work the records hold no lines (or stale ones): the
  // perturbed flash goes without them as the state's own did.
  const bool lines = !cache->skipVLE;
  const bool nearBand = lines && h < lb.h + D && h > vd.h - D;
  const KorvellaFullState* b = &lb;
  const KorvellaFullState* dw = &vd;
  const KorvellaFullState* ct = &cache->state_cct;
  if (nearBand) {
    setVLE_phxi(p, h, work, sub);
    if (sub->failedStep == KORVELLA_FAILED_NONE && sub->twoPhase) {
      step = -step;
      work[0] = xi0 + step;
      work[1] = 1 - work[0];
      setVLE_phxi(p, h, work, sub);
    }
    if (sub->failedStep != KORVELLA_FAILED_NONE || sub->twoPhase) return setDrhodxi(cache, KORVELLA_INVALID);
    b = &sub->state_l_bubble;
    dw = &sub->state_v_dew;
    ct = &sub->state_cct;
  } else if (sub->state.xi[0] != work[0]) {
    copyMassFaction_xi(work, sub);
    // Its saturation records belong to another composition now.
    sub->validityLevel = 0;
  }
  MixtureModelCache* s = mixtureCacheOf(sub);
  s->flashMode = 1;
  double ws[2] = {work[0], work[1]};
  const int result = Trho(p, h, ws, lines ? b->T : NAN, lines ? dw->T : NAN, b->d, dw->d, b->h, dw->h, b->s, dw->s,
                          ct->T, ct->p, &sub->state.T, &sub->state.d, sub);
  if (result != 1) return setDrhodxi(cache, KORVELLA_INVALID);
  const double derivative = (sub->state.d - cache->state.d) / step;
  cache->state.drhodxi_ph[0] = derivative;
  if ((std::isnan(derivative) || std::fabs(derivative) > 1e12) && Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
    char function[96];
    std::snprintf(function, sizeof function, "%s::compute1PProperties_phxi", className());
    Korvella_error_message_function(cache->callbackFunctions, function, cache->mediumPointerID,
                                    "calculation of derivative of density w.r.t. mass fraction failed.\n");
  }
}

}  // namespace Korvella::HelmholtzMixture
