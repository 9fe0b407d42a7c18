#include "vlefluid/helmholtz/hydrogen_mix_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/helmholtz/mixture_refprop_session.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella {

namespace {

const char* const mediumName_H2Mix[2] = {"PARAHYDROGEN", "ORTHOHYDROGEN"};
// The common reference state: ideal gas at 25 K and 100 Pa, molar h and s.
constexpr double kReferenceT = 25, kReferenceP = 100;
constexpr double kReferenceH[2] = {519.654, 1937.1};
constexpr double kReferenceS[2] = {123.5089, 141.7777};
constexpr double kNotEvaluated = -1e20;

void clearHydrogenCache(VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  delete c->flash;
  c->flash = nullptr;
  delete c->search;
  c->search = nullptr;
  if (c->baseClear) c->baseClear(cache);
}

void destroyHydrogenCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearHydrogenCache(cache);
  std::free(cache);
}

void setCounters(VLEFluidMixtureCache* cache, int value) {
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = value;
}


// The Helmholtz entries of a record in the order value, tau, delta,
// tau tau, delta delta, delta tau, scaled.
double* idealEntries(PropertiesStruct_Main& r) { return &r.a0; }
double* residualEntries(PropertiesStruct_Main& r) { return &r.ar; }

void scaledParts(const Helmholtz::HelmholtzEquationOfStateVLE& eos, double deltaI, double tauI, double delta,
                 double tau, double* a0, double* ar) {
  double v[6], lnT, lnD;
  eos.CalculateFreeEnergy_IdealPart_deltatau(deltaI, tauI, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &lnT, &lnD);
  a0[0] = v[0];
  a0[1] = tauI * v[1];
  a0[2] = deltaI * v[2];
  a0[3] = tauI * tauI * v[3];
  a0[4] = deltaI * deltaI * v[4];
  a0[5] = deltaI * tauI * v[5];
  eos.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], std::log(tau),
                                            std::log(delta));
  ar[0] = v[0];
  ar[1] = tau * v[1];
  ar[2] = delta * v[2];
  ar[3] = tau * tau * v[3];
  ar[4] = delta * delta * v[4];
  ar[5] = delta * tau * v[5];
}

}  // namespace

// ---- names and construction ------------------------------------------------------

bool HelmholtzHydrogenMixModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                           CallbackFunctions*) {
  if (Korvella_CMediumMixtureInformation_componentCount(information) != 2) return false;
  for (int i = 0; i < 2; ++i) {
    const Korvella_CMediumInformation* c = information->get(information, static_cast<size_t>(i));
    if (std::strcmp(c->library, "KORVELLA") != 0 || std::strcmp(c->medium, mediumName_H2Mix[i]) != 0 ||
        !HelmholtzModel::mediumExists(c->medium))
      return false;
  }
  information->ncAutodetect = 2;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

HelmholtzHydrogenMixModel::HelmholtzHydrogenMixModel(Korvella_CMediumMixtureInformation* information,
                                                     CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  if (!constructionSucceeded()) return;
  transportPropertiesAvailable = 0;
  pTriple = pTriple_;
  TTriple = TTriple_;
  pCritical = pCritical_;
  TCritical = TCritical_;
  const HydrogenMixOptions options = readOptions(mediumInformation, context);
  recalculate = options.recalculate;
  numberOfSatTablePoints = options.numberOfSatTablePoints;
  eosText = options.eosText;
  debugWithRefprop = options.debugWithRefprop;
  deactivateIteration = options.deactivateIteration;
  resetModel = options.resetModel;
  if (xiDefault && std::isfinite(xiDefault[0]) && xiDefault[0] >= 0 && xiDefault[0] <= 1) xiDefault0 = xiDefault[0];
  xiDefault1 = 1 - xiDefault0;
  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache || !pureCache) {
    KORVELLA_FATAL(context, "HelmholtzHydrogenMixModel", -2, "No memory for the model caches.\n");
    markConstructionFailed();
    return;
  }
  mixtureCache->computeTransportProperties = pureCache->computeTransportProperties = 0;
  if (!Initialize(mixtureCache)) {
    markConstructionFailed();
    return;
  }
  if (debugWithRefprop) {
    // Made on the constructing context, which holds this thread's locks.
    const double xi[2] = {xiDefault0, xiDefault1};
    comparisonObject = HelmholtzMixture::createRefpropMediumObject(
        "Refprop.Parahyd|Refprop.Orthohyd", 0, xi, "Refprop object for debugging of HelmholtzHydrogenMixModel!",
        context);
    debugWithRefprop = comparisonObject != nullptr;
    if (!debugWithRefprop)
      KORVELLA_ERROR(context, "HelmholtzHydrogenMixModel", -2,
                     "DEBUGWITHREFPROP: the comparison medium of the outside property library could not be made; "
                     "the comparison stays off.\n");
  }
  prepareProperties(mixtureCache);
  prepareProperties(pureCache);
  InitializeBroyden();
  brentTemperature.reset(new CBrent<HelmholtzHydrogenMixModel>{
      this, &HelmholtzHydrogenMixModel::ResidualTemperature_p, 50, 1e-12, 1e-7});
  brentDensity.reset(new CBrent<HelmholtzHydrogenMixModel>{this, &HelmholtzHydrogenMixModel::ResidualPressure_d,
                                                           50, 1e-12, 1e-8});
  if (tables_[0]->SplineSecondDerivatives_T) derivedModelFlag = 1;
}

HelmholtzHydrogenMixModel::~HelmholtzHydrogenMixModel() {
  HelmholtzMixture::releaseRefpropMediumObject(comparisonObject, nullptr);
  if (mixtureCache) DestroyProperties(mixtureCache);
  if (pureCache) DestroyProperties(pureCache);
  mixtureCache = pureCache = nullptr;
  for (int i = 0; i < 2; ++i) {
    tables_[i].reset();
    transport_[i].reset();
    pure_[i].reset();
  }
  pTriple = TTriple = pCritical = TCritical = nullptr;
}

HydrogenMixOptions HelmholtzHydrogenMixModel::readOptions(Korvella_CMediumMixtureInformation* info,
                                                          CallbackFunctions* context) {
  HydrogenMixOptions o;
  if (!info) return o;
  const long one = KORVELLA_PARAMETER_AT_ONE_COMPONENT;
  if (const char* eos = info->getStringParameterValue(info, one, "EOS", "", context)) o.eosText = eos;
  o.debugWithRefprop = info->getBooleanParameterValue(info, one, "DEBUGWITHREFPROP", 0, context) == 1;
  if (const double* n = info->getDoubleParameter(info, one, "RECALCULATE_EXACTLY", 0, context)) {
    const double k = std::trunc(*n);
    if (k >= 11 && k <= 9999) {
      o.recalculate = true;
      o.numberOfSatTablePoints = static_cast<int>(k);
    }
  }
  if (info->getBooleanParameterValue(info, one, "RECALCULATE_EXACTLY", 0, context) == 1) {
    o.recalculate = true;
    o.numberOfSatTablePoints = 2500;
  }
  if (info->getBooleanParameterValue(info, one, "RECALCULATE", 0, context) == 1) o.recalculate = true;
  o.deactivateIteration = info->getBooleanParameterValue(info, one, "DEACTIVATEITERATION", 0, context) == 1;
  if (const double* r = info->getDoubleParameter(info, one, "RESETMODEL", 0, context)) {
    const double k = std::trunc(*r);
    if (k >= 0 && k <= 9999) o.resetModel = static_cast<int>(k);
  }
  return o;
}

bool HelmholtzHydrogenMixModel::Initialize(VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  for (int i = 0; i < 2; ++i) {
    criticalRecord[i] = PropertiesStruct_Main{};
    pure_[i].reset(new Helmholtz::HelmholtzEquationOfStateVLE(mediumName_H2Mix[i], eosText.c_str(), recalculate,
                                                              numberOfSatTablePoints, ctx));
    if (!pure_[i]->isInitialized()) {
      KORVELLA_FATAL(ctx, "HelmholtzHydrogenMixModel::Initialize", -2, "Failed to load the equation of %s.\n",
                     mediumName_H2Mix[i]);
      return false;
    }
    transport_[i].reset(new Helmholtz::TransportPropertiesCData(*pure_[i], ctx));
    tables_[i].reset(
        new Helmholtz::HelmholtzSplineInterpolationForSaturationProperties(pure_[i].get(), transport_[i].get()));
    criticalRecord[i].Rs = pure_[i]->coefficients.specificGasConstant;
    // Computed once and then read from its cache file in the data folder, so
    // that a model for another composition does not compute it again.
    if (!tables_[i]->fillTable(mediumName_H2Mix[i], "", recalculate, eosText.c_str(), cache) ||
        !tables_[i]->hasTable()) {
      KORVELLA_FATAL(ctx, "HelmholtzHydrogenMixModel::Initialize", -2, "No saturation table for %s.\n",
                     mediumName_H2Mix[i]);
      return false;
    }
    const Helmholtz::RealPartCoefficients& rp = pure_[i]->coefficients.selectedEquationOfState->RealPart;
    criticalRecord[i].T_r = criticalRecord[i].T = rp.ReducingParameterForTemperature;
    criticalRecord[i].rho_r = criticalRecord[i].d = rp.ReducingParameterForDensity_SI;
    criticalRecord[i].v = 1 / criticalRecord[i].d;
    criticalRecord[i].M = M_i[i] = pure_[i]->coefficients.MolarMass_SI;
    pCritical_[i] = pure_[i]->coefficients.CriticalPressureCalc_SI;
    TCritical_[i] = pure_[i]->coefficients.CriticalTemperatureCalc_SI;
  }
  K_rho = std::pow(std::pow(criticalRecord[0].d, -1.0 / 3) + std::pow(criticalRecord[1].d, -1.0 / 3), 3);
  K_T = std::sqrt(criticalRecord[0].T * criticalRecord[1].T);
  for (int i = 0; i < 2; ++i) {
    const double R = criticalRecord[i].Rs, M = criticalRecord[i].M;
    tables_[i]->ReferenceState(Helmholtz::SATREF_OT0, kReferenceT, kReferenceP / (R * kReferenceT),
                               kReferenceH[i] / M, kReferenceS[i] / M, cache);
    tables_[i]->PrepareSaturationSplines();
    pTriple_[i] = tables_[i]->pTriple;
    TTriple_[i] = tables_[i]->TTriple;
  }
  return true;
}

// The constants differ by design: the mixture's 8.31446 here, the pure
// equations' 8.314472 in their records and in the start rules.
void HelmholtzHydrogenMixModel::InitializeBroyden() {
  broydenPs.reset(new CBroyden<HelmholtzHydrogenMixModel, 2>(2, &HelmholtzHydrogenMixModel::OAE_ps,
                                                             &HelmholtzHydrogenMixModel::JacobiMatrix_ps, 1e-8, 1e-5,
                                                             this));
  broydenPh.reset(new CBroyden<HelmholtzHydrogenMixModel, 2>(2, &HelmholtzHydrogenMixModel::OAE_ph,
                                                             &HelmholtzHydrogenMixModel::JacobiMatrix_ph, 1e-7, 1e-5,
                                                             this));
}

// ---- caches ----------------------------------------------------------------------

VLEFluidMixtureCache* HelmholtzHydrogenMixModel::makeCache(int ncCache, int instanceId, int depth,
                                                          CallbackFunctions* context, bool copy) {
  auto* c = static_cast<_HelmholtzHydrogenMixModelCache*>(std::calloc(1, sizeof(_HelmholtzHydrogenMixModelCache)));
  if (!c) return nullptr;
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, 2, instanceId)) {
    std::free(c);
    return nullptr;
  }
  c->baseClear = c->base.clear;
  c->base.clear = clearHydrogenCache;
  c->base.destroy = destroyHydrogenCache;
  c->xiLast[0] = c->xiLast[1] = KORVELLA_NOT_COMPUTED;
  c->muJT = c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T =
      KORVELLA_NOT_COMPUTED;
  c->pTriple = c->TTriple = KORVELLA_NOT_COMPUTED;
  c->flash = new (std::nothrow) BroydenUserData(2, 3);
  c->search = new (std::nothrow) HydrogenMixBroydenUserData();
  c->base.performanceCounters = static_cast<int*>(std::calloc(2, sizeof(int)));
  bool ok = c->flash && c->search && c->base.performanceCounters;
  if (ok) {
    c->search->cache = &c->base;
    c->base.nPerformanceCounters = 2;
  }
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  CallbackFunctions* own = c->base.callbackFunctions;
  if (ok && depth == 0) {
    c->base.auxCache1 = makeCache(ncCache, instanceId, 1, own, false);
    c->base.auxCache2 = makeCache(ncCache, instanceId, 1, own, false);
    c->base.subCaches = static_cast<VLEFluidMixtureCache**>(std::calloc(1, sizeof(VLEFluidMixtureCache*)));
    ok = c->base.auxCache1 && c->base.auxCache2 && c->base.subCaches;
    if (ok) {
      c->base.nSubCaches = 1;
      c->base.subCaches[0] = makeCache(ncCache, instanceId, 1, own, false);
      ok = c->base.subCaches[0] != nullptr;
    }
  }
  if (depth > 0) c->base.computeTransportProperties = c->base.computeDrhodxi = 0;
  if (!ok) {
    destroyHydrogenCache(&c->base);
    return nullptr;
  }
  return &c->base;
}

VLEFluidMixtureCache* HelmholtzHydrogenMixModel::ConstructProperties(int instanceId, int ncCache,
                                                                    CallbackFunctions* context, bool copy) {
  return makeCache(ncCache, instanceId, 0, context, copy);
}

void HelmholtzHydrogenMixModel::DestroyProperties(VLEFluidMixtureCache* cache) {
  if (cache) cache->destroy(cache);
}

void HelmholtzHydrogenMixModel::compositionOf(VLEFluidMixtureCache* cache, double* xi) const {
  xi[0] = cache->state.xi[0];
  xi[1] = 1 - xi[0];
}

// ---- mixing rule and records ----------------------------------------------------------

void HelmholtzHydrogenMixModel::reducing(const double* x, double* Tr, double* rhor) const {
  const double rc0 = criticalRecord[0].d, rc1 = criticalRecord[1].d;
  *Tr = x[0] * x[0] * criticalRecord[0].T + x[1] * x[1] * criticalRecord[1].T + 2 * x[0] * x[1] * K_T;
  *rhor = 1 / (x[0] * x[0] / rc0 + x[1] * x[1] / rc1 + 0.25 * x[0] * x[1] * K_rho);
}

void HelmholtzHydrogenMixModel::calculateFreeEnergy_PureComps(double rho, double T, int i, bool useMixtureReducing,
                                                              PropertiesTriple& triple,
                                                              VLEFluidMixtureCache* cache) const {
  PropertiesStruct_Main& r = triple.component[i];
  const PropertiesStruct_Main& own = hydrogenCacheOf(cache)->composition.component[i];
  r.T = T;
  r.d = rho;
  r.M = own.M;
  r.Rs = own.Rs;
  r.rho_r = own.rho_r;
  r.T_r = own.T_r;
  double* a0 = idealEntries(r);
  double* ar = residualEntries(r);
  for (int k = 0; k < 6; ++k) a0[k] = ar[k] = kNotEvaluated;
  if (useMixtureReducing) {
    r.rho_r = hydrogenCacheOf(cache)->composition.mixture.rho_r;
    r.T_r = hydrogenCacheOf(cache)->composition.mixture.T_r;
  }
  r.delta = rho / r.rho_r;
  r.tau = r.T_r / T;
  scaledParts(*pure_[i], rho / criticalRecord[i].d, criticalRecord[i].T / T, r.delta, r.tau, a0, ar);
}

void HelmholtzHydrogenMixModel::calculateFreeEnergy_IdealMixture(PropertiesTriple& triple) const {
  PropertiesStruct_Main& m = triple.mixture;
  m.delta = m.d / m.rho_r;
  m.tau = m.T_r / m.T;
  double* a0 = idealEntries(m);
  double* ar = residualEntries(m);
  for (int k = 0; k < 6; ++k) a0[k] = ar[k] = 0;
  for (int i = 0; i < 2; ++i) {
    PropertiesStruct_Main& c = triple.component[i];
    const double a = m.rho_r / c.rho_r, cT = c.T_r / m.T_r, x = m.x[i];
    const double* c0 = idealEntries(c);
    const double* cr = residualEntries(c);
    a0[0] += x * (c0[0] + m.lnx[i]);
    a0[1] += x * cT * c0[1];
    a0[2] += x * a * c0[2];
    a0[3] += x * cT * cT * c0[3];
    a0[4] += x * a * a * c0[4];
    a0[5] += x * a * cT * c0[5];
    for (int k = 0; k < 6; ++k) ar[k] += x * cr[k];
  }
}

void HelmholtzHydrogenMixModel::calculateAllProps_dTAlpha(PropertiesStruct_Main& r) {
  const double Rs = r.Rs, T = r.T, rho = r.d;
  const double t = 1 + r.ar_d - r.ar_dt, u = 1 + 2 * r.ar_d + r.ar_dd, k = r.a0_tt + r.ar_tt;
  r.p = rho * Rs * T * (1 + r.ar_d);
  r.Z = 1 + r.ar_d;
  r.h = Rs * T * (1 + r.a0_t + r.ar_t + r.ar_d);
  r.s = Rs * (r.a0_t + r.ar_t - r.a0 - r.ar);
  r.cv = -Rs * k;
  r.cp = Rs * (t * t / u - k);
  r.cp0_R = 1 - r.a0_tt;
  r.beta = t / (u * T);
  r.kappa = 1 / (rho * Rs * T * u);
  r.muJT = (r.beta * T - 1) / (rho * r.cp);
  r.drhodh_p = -rho / (Rs * T * (t - u * k / t));
  r.drhodp_h = (t - k) / (Rs * T * (t * t - u * k));
  r.dhdT_d = Rs * (t - k);
  r.dhdd_T = Rs * T * (r.ar_d + r.ar_dd + r.ar_dt) / rho;
  r.dsdT_d = -Rs * k / T;
  r.dsdd_T = -Rs * t / rho;
  r.dpdT_d = rho * Rs * t;
  r.dpdd_T = Rs * T * u;
}

void HelmholtzHydrogenMixModel::getState(double rho, double T, const double* xi, double* p, double* h, double* s,
                                         double* cp, double* beta, double* kappa, double* muJT, double* drhodh_p,
                                         double* drhodp_h, double* cv, double* cp0_R, double* dhdT_d,
                                         double* dhdd_T, double* dsdT_d, double* dsdd_T, double* dpdT_d,
                                         double* dpdd_T) const {
  PropertiesStruct_Main m{};
  const double n0 = xi[0] / criticalRecord[0].M, n1 = xi[1] / criticalRecord[1].M;
  m.M = 1 / (n0 + n1);
  m.x[0] = n0 * m.M;
  m.x[1] = n1 * m.M;
  m.Rs = kGasConstant / m.M;
  m.T = T;
  m.d = rho;
  reducing(m.x, &m.T_r, &m.rho_r);
  m.delta = rho / m.rho_r;
  m.tau = m.T_r / T;
  double* a0 = idealEntries(m);
  double* ar = residualEntries(m);
  for (int i = 0; i < 2; ++i) {
    double c0[6], cr[6];
    scaledParts(*pure_[i], rho / criticalRecord[i].d, criticalRecord[i].T / T, m.delta, m.tau, c0, cr);
    const double x = m.x[i];
    a0[0] += x * (c0[0] + std::log(std::max(x, 1e-6)));
    for (int k = 1; k < 6; ++k) a0[k] += x * c0[k];
    for (int k = 0; k < 6; ++k) ar[k] += x * cr[k];
  }
  calculateAllProps_dTAlpha(m);
  const std::pair<double*, double> outputs[] = {
      {p, m.p},           {h, m.h},           {s, m.s},           {cp, m.cp},         {beta, m.beta},
      {kappa, m.kappa},   {muJT, m.muJT},     {drhodh_p, m.drhodh_p}, {drhodp_h, m.drhodp_h}, {cv, m.cv},
      {cp0_R, m.cp0_R},   {dhdT_d, m.dhdT_d}, {dhdd_T, m.dhdd_T}, {dsdT_d, m.dsdT_d}, {dsdd_T, m.dsdd_T},
      {dpdT_d, m.dpdT_d}, {dpdd_T, m.dpdd_T}};
  for (const auto& [out, value] : outputs)
    if (out) *out = value;
}

// ---- composition, critical and triple point ---------------------------------------------

// A molar mass asked at another composition makes it the cache's: the state
// held is then not the cache's any more (written over, it answered the next
// state at that composition with the earlier one's).
double HelmholtzHydrogenMixModel::M_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc > 1 && xi) takeComposition_xi(xi, cache);
  const double xi0 = cache->state.xi[0];
  cache->state.xi[1] = 1 - xi0;
  const double n0 = xi0 / M_i[0], n1 = (1 - xi0) / M_i[1];
  cache->state.M = 1 / (n0 + n1);
  cache->state.x[0] = n0 * cache->state.M;
  cache->state.x[1] = n1 * cache->state.M;
  return cache->state.M;
}

void HelmholtzHydrogenMixModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache || !pure_[0]) return;
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  if (cache->computeTransportProperties)
    KORVELLA_ERROR(cache->callbackFunctions, "prepareProperties", cache->mediumPointerID,
                   "\nTransport properties are not available for hydrogen mixture!\n");
  for (int i = 0; i < 2; ++i) {
    PropertiesStruct_Main& r = c->composition.component[i];
    r = PropertiesStruct_Main{};
    r.xi[i] = r.x[i] = 1;
    r.x2[i] = 1;
    r.lnx[i] = 0;
    r.lnx[1 - i] = std::log(1e-6);
    r.M = criticalRecord[i].M;
    r.Rs = criticalRecord[i].Rs;
    r.rho_r = criticalRecord[i].d;
    r.T_r = criticalRecord[i].T;
    PropertiesStruct_Main& k = c->critical.component[i];
    k = r;
    calculateFreeEnergy_PureComps(criticalRecord[i].d, criticalRecord[i].T, i, false, c->critical, cache);
    calculateAllProps_dTAlpha(k);
    if (comparisonObject) {
      PropertiesStruct_Main& q = c->compareCritical.component[i];
      q = PropertiesStruct_Main{};
      q.xi[0] = k.xi[0];
      q.T = k.T;
      q.d = k.d;
      calculateFreeEnergy_Mixture_Refprop(q, comparisonObject, cache->callbackFunctions);
      calculateAllProps_dTAlpha(q);
      calcDevsOfProps(c->deviationCritical.component[i], k, q);
    }
  }
  const double xi[2] = {xiDefault0, xiDefault1};
  computeCriticalAndTriplePointsProperties_xi(xi, cache);
}

void HelmholtzHydrogenMixModel::computeCriticalAndTriplePointsProperties_xi(const double* xiIn,
                                                                            VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  const double xi0 = xiIn ? xiIn[0] : cache->state.xi[0];
  const double xi[2] = {xi0, 1 - xi0};
  for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap}) {
    s->xi[0] = xi[0];
    s->xi[1] = xi[1];
  }
  M_xi(xi, cache);
  for (PropertiesStruct_Main* m : {&c->composition.mixture, &c->critical.mixture}) {
    for (int i = 0; i < 2; ++i) {
      m->x[i] = cache->state.x[i];
      m->x2[i] = m->x[i] * m->x[i];
      m->lnx[i] = std::log(std::max(m->x[i], 1e-6));
      m->xi[i] = xi[i];
    }
    m->M = cache->state.M;
    m->Rs = kGasConstant / m->M;
    reducing(m->x, &m->T_r, &m->rho_r);
  }
  const double* x = c->composition.mixture.x;
  c->pTriple = x[0] * pTriple_[0] + x[1] * pTriple_[1];
  c->TTriple = x[0] * TTriple_[0] + x[1] * TTriple_[1];
  PropertiesStruct_Main& pc = c->critical.mixture;
  pc.T = x[0] * criticalRecord[0].T + x[1] * criticalRecord[1].T;
  const double v = x[0] / criticalRecord[0].d + x[1] / criticalRecord[1].d;
  pc.d = std::min(std::max(1 / v, 1e-20), 1e20);
  pc.v = 1 / pc.d;
  calculateFreeEnergy_IdealMixture(c->critical);
  calculateAllProps_dTAlpha(pc);
  if (comparisonObject) {
    PropertiesStruct_Main& q = c->compareCritical.mixture;
    q = PropertiesStruct_Main{};
    q.xi[0] = pc.xi[0];
    q.T = pc.T;
    q.d = pc.d;
    calculateFreeEnergy_Mixture_Refprop(q, comparisonObject, cache->callbackFunctions);
    calculateAllProps_dTAlpha(q);
    calcDevsOfProps(c->deviationCritical.mixture, pc, q);
  }
  for (KorvellaFullState* s : {&cache->state_ccb, &cache->state_cct}) {
    s->d = pc.d;
    s->h = pc.h;
    s->p = pc.p;
    s->s = pc.s;
    s->T = pc.T;
    s->cp = pc.cp;
    s->cv = pc.cv;
    s->beta = pc.beta;
    s->kappa = pc.kappa;
    s->eta = s->lambda = KORVELLA_INVALID;
  }
  cache->sigmac = KORVELLA_INVALID;
}

void HelmholtzHydrogenMixModel::computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  computeCriticalAndTriplePointsProperties_xi(xi, cache);
}

void HelmholtzHydrogenMixModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  computeCriticalAndTriplePointsProperties_xi(xi, cache);
}

// ---- saturation ----------------------------------------------------------------------

namespace {
// The saturation line ends at this pressure: states below it take its
// saturation states.
constexpr double kLowestSaturationPressure = 1e4;
}  // namespace

// A state of T under the pressure where the saturation line ends, T lying
// below that end (p NaN: at any pressure); true: reported, the state failed.
bool HelmholtzHydrogenMixModel::refusedBelowSaturationLine(double p, double T, const char* function,
                                                           VLEFluidMixtureCache* cache) {
  const KorvellaFullState& end = cache->state_l_bubble;
  if (!(end.p == kLowestSaturationPressure && T < end.T) || p >= kLowestSaturationPressure) return false;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "T=%g K lies below %g K, where the saturation line ends at %g Pa: there is no state of this "
                 "temperature below that pressure.\n",
                 T, end.T, kLowestSaturationPressure);
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

// Both pure fluids at the same reduced pressure, temperatures and densities
// mixed logarithmically with the mole fractions.
void HelmholtzHydrogenMixModel::saturationAtPressure(double p, VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  KorvellaFullState& lb = cache->state_l_bubble;
  KorvellaFullState& vd = cache->state_v_dew;
  const double pcct = cache->state_cct.p;
  const double pp = std::min(std::max(p, kLowestSaturationPressure), pcct);
  lb.p = vd.p = pp;
  lb.T = vd.T = 0;
  const PropertiesStruct_Main& pc = c->critical.mixture;
  // Both phases have the mixture's composition; a saturation at a
  // temperature starts without any, so each saturation writes it.
  for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap})
    for (int i = 0; i < 2; ++i) s->xi[i] = c->composition.mixture.xi[i];
  if (p >= pcct) {
    for (KorvellaFullState* s : {&lb, &vd}) {
      s->d = pc.d;
      s->h = pc.h;
      s->s = pc.s;
      s->T = pc.T;
      s->cp = pc.cp;
      s->cv = pc.cv;
      s->beta = pc.beta;
      s->kappa = pc.kappa;
    }
    return;
  }
  for (PropertiesTriple* t : {&c->bubble, &c->dew}) {
    for (int i = 0; i < 2; ++i) t->component[i] = c->composition.component[i];
    t->mixture = c->composition.mixture;
  }
  const bool compared = compareSaturation(pp, cache);
  const double* x = c->composition.mixture.x;
  double sums[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    const double pi = c->critical.component[i].p * pp / pc.p;
    Helmholtz::setStatePointToUnset(c->bubblePoints[i]);
    Helmholtz::setStatePointToUnset(c->dewPoints[i]);
    tables_[i]->SetSaturationProperties_p(pi, &c->bubblePoints[i], &c->dewPoints[i], cache);
    sums[0] += x[i] * std::log(c->bubblePoints[i].T * pi);
    sums[1] += x[i] * std::log(c->bubblePoints[i].d * pi);
    sums[2] += x[i] * std::log(c->dewPoints[i].T * pi);
    sums[3] += x[i] * std::log(c->dewPoints[i].d * pi);
  }
  double Tb = std::exp(sums[0]) / pp, rhob = std::exp(sums[1]) / pp;
  double Td = std::exp(sums[2]) / pp, rhod = std::exp(sums[3]) / pp;
  // The comparison mode takes the outside library's saturation states.
  if (compared) {
    Tb = c->compareBubble.mixture.T;
    rhob = c->compareBubble.mixture.d;
    Td = c->compareDew.mixture.T;
    rhod = c->compareDew.mixture.d;
  }
  for (int side = 0; side < 2; ++side) {
    PropertiesTriple& t = side == 0 ? c->bubble : c->dew;
    const double T = side == 0 ? Tb : Td, rho = side == 0 ? rhob : rhod;
    for (int i = 0; i < 2; ++i) {
      calculateFreeEnergy_PureComps(rho, T, i, true, t, cache);
      calculateAllProps_dTAlpha(t.component[i]);
    }
    t.mixture.T = T;
    t.mixture.d = rho;
    calculateFreeEnergy_IdealMixture(t);
    calculateAllProps_dTAlpha(t.mixture);
    if (compared) {
      PropertiesTriple& q = side == 0 ? c->compareBubble : c->compareDew;
      PropertiesTriple& dev = side == 0 ? c->deviationBubble : c->deviationDew;
      for (int i = 0; i < 2; ++i) calcDevsOfProps(dev.component[i], t.component[i], q.component[i]);
      calcDevsOfProps(dev.mixture, t.mixture, q.mixture);
    }
    // Next to the pseudo-critical point the mixed density can lie inside the
    // mixture equation's unstable loop (kappa' = -0.089 1/Pa at half para and
    // 0.9999 pc): a saturated phase has the stable pure phases' values there,
    // mixed logarithmically as the line itself is.
    PropertiesStruct_Main& m = t.mixture;
    if (!compared && !(m.kappa > 0 && m.cp > 0 && std::isfinite(m.kappa) && std::isfinite(m.cp))) {
      const Helmholtz::StatePointData* pure = side == 0 ? c->bubblePoints : c->dewPoints;
      double lnCp = 0, lnKappa = 0, beta = 0;
      for (int i = 0; i < 2; ++i) {
        lnCp += x[i] * std::log(pure[i].cp);
        lnKappa += x[i] * std::log(pure[i].kappa);
        beta += x[i] * pure[i].beta;
      }
      m.cp = std::exp(lnCp);
      m.kappa = std::exp(lnKappa);
      m.beta = beta;
    }
    KorvellaFullState& s = side == 0 ? lb : vd;
    s.d = t.mixture.d;
    s.h = t.mixture.h;
    s.s = t.mixture.s;
    s.T = t.mixture.T;
    s.cp = t.mixture.cp;
    s.cv = t.mixture.cv;
    s.beta = t.mixture.beta;
    s.kappa = t.mixture.kappa;
  }
}

void HelmholtzHydrogenMixModel::computeSaturationProperties_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  saturationAtPressure(p, cache);
}

double HelmholtzHydrogenMixModel::ResidualTemperature_p(void* userData, double p) {
  auto* u = static_cast<HydrogenMixBroydenUserData*>(userData);
  ++u->count;
  saturationAtPressure(p, u->cache);
  return u->cache->state_l_bubble.T - u->T_target;
}

// Below the end of the saturation line a state at T takes the end's states,
// as the (p, T) step does; a host asking for the saturation at T itself is
// told that there is none. The two-phase states of such a T lie under the
// end's pressure, where no state is given: both lines held for it are the
// end's liquid, so that no pair takes a state of T for two-phase there (the
// end's band answered a two-phase state at 1e4 Pa for a liquid's (T, h)).
void HelmholtzHydrogenMixModel::computeSaturationProperties_Txi(double T, const double* xi,
                                                               VLEFluidMixtureCache* cache) {
  const int found = saturationAtTemperature(T, xi, cache);
  if (found == kNoSaturation || (found == kBelowSaturationLine && hydrogenCacheOf(cache)->saturationRequested))
    return failSaturation_T(T, xi, cache);
  if (found == kBelowSaturationLine) KorvellaFullState_copyPhaseValues(&cache->state_v_dew, &cache->state_l_bubble);
}

void HelmholtzHydrogenMixModel::setSaturationProperties_Txi(double T, const double* xi,
                                                            VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  c->saturationRequested = 1;
  VLEFluidModel::setSaturationProperties_Txi(T, xi, cache);
  c->saturationRequested = 0;
  // A state at this T computes its own saturation, the line end's.
  if (cache->state_l_bubble.p == KORVELLA_INVALID && cache->validityLevel > 1) cache->validityLevel = 1;
}

void HelmholtzHydrogenMixModel::failSaturation_T(double T, const double* xi, VLEFluidMixtureCache* cache) {
  const double xi0 = xi && cache->nc > 1 ? xi[0] : cache->state.xi[0];
  KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzHydrogenMixModel::computeSaturationProperties_Txi",
                 cache->mediumPointerID,
                 "\nRoot finding (for saturation temperature of mixture) was unsuccessful! \n T = %g ; xi[0] = %g", T,
                 xi0);
  cache->state_l_bubble.p = cache->state_v_dew.p = KORVELLA_INVALID;
  VLEFluidMixtureCache_markFailed(cache);
}

int HelmholtzHydrogenMixModel::saturationAtTemperature(double T, const double* xi, VLEFluidMixtureCache* cache) {
  // At and above the pseudo-critical temperature the saturation states are
  // that point (the state machine asks there for every hotter state); no
  // pressure of the mixed saturation line reaches it.
  if (T >= cache->state_cct.T) {
    saturationAtPressure(cache->state_cct.p, cache);
    return kSaturationFound;
  }
  double ps[2];
  for (int i = 0; i < 2; ++i) {
    Helmholtz::StatePointData bubble, dew;
    Helmholtz::setStatePointToUnset(bubble);
    Helmholtz::setStatePointToUnset(dew);
    tables_[i]->SetSaturationProperties_T(T, &bubble, &dew, cache);
    ps[i] = bubble.p;
  }
  const double xi0 = xi && cache->nc > 1 ? xi[0] : cache->state.xi[0];
  if (xi0 < 1e-6 || 1 - xi0 < 1e-6) {
    saturationAtPressure(ps[xi0 < 1e-6 ? 1 : 0], cache);
    return kSaturationFound;
  }
  HydrogenMixBroydenUserData& u = *hydrogenCacheOf(cache)->search;
  u.xi[0] = xi0;
  u.xi[1] = 1 - xi0;
  u.T_target = T;
  u.count = 0;
  const double pcct = cache->state_cct.p;
  double lo = ps[0] > 0 ? ps[0] : pcct, hi = ps[1] > 0 ? ps[1] : pcct;
  double fLo = ResidualTemperature_p(&u, lo);
  double fHi = ResidualTemperature_p(&u, hi);
  // Below the bubble temperature at the lowest pressure of the saturation
  // line (about 14.49 K at 0.25 para) there is no root: the states held are
  // those of the line's end.
  if (fLo > 0 && fHi > 0 && ResidualTemperature_p(&u, kLowestSaturationPressure) >= 0) return kBelowSaturationLine;
  // Between the lower pure critical temperature and the pseudo-critical one
  // the mixed temperature at both pure pressures stays below T; at the
  // pseudo-critical pressure it is the pseudo-critical temperature, so the
  // bracket reaches up to there.
  if (fLo < 0 && fHi < 0 && T < cache->state_cct.T) {
    if (ps[0] >= ps[1]) {
      lo = pcct;
      fLo = ResidualTemperature_p(&u, lo);
    } else {
      hi = pcct;
      fHi = ResidualTemperature_p(&u, hi);
    }
  }
  double start = xi0 * ps[0] + (1 - xi0) * ps[1];
  if (!(start > std::min(lo, hi) && start < std::max(lo, hi))) start = 0.5 * (lo + hi);
  const double fStart = ResidualTemperature_p(&u, start);
  double root = start;
  const int code = brentTemperature->zbrentStart(&u, start, fStart, lo, fLo, hi, fHi, &root, cache->callbackFunctions);
  if (code != 0) return kNoSaturation;
  // The states of the root itself, not of the solver's last trial.
  saturationAtPressure(root, cache);
  return kSaturationFound;
}

// ---- range ------------------------------------------------------------------------------

// The equations of para- and ortho-hydrogen (Leachman et al. 2009) hold from
// their triple points to 1000 K and up to 2000 MPa, as their records state.
void HelmholtzHydrogenMixModel::validRange(const double* xi, double* Tmin, double* Tmax, double* pMax) const {
  auto weighted = [&](auto value) {
    return xi[0] * value(pure_[0]->coefficients.selectedEquationOfState->RealPart) +
           xi[1] * value(pure_[1]->coefficients.selectedEquationOfState->RealPart);
  };
  *Tmin = weighted([](const Helmholtz::RealPartCoefficients& r) { return r.TemperatureMin; });
  *Tmax = weighted([](const Helmholtz::RealPartCoefficients& r) { return r.TemperatureMax; });
  *pMax = weighted([](const Helmholtz::RealPartCoefficients& r) { return r.PressureMax_SI; });
}

// A (p, d) search spans the composition's own range: the default's ten
// times the critical temperature (330 K) cut hotter gases off.
void HelmholtzHydrogenMixModel::inversionTemperatureRange(const double* xi, VLEFluidMixtureCache* cache,
                                                          double* low, double* high) {
  double w[2], Tmin, Tmax, pMax;
  if (xi && cache->nc > 1) {
    w[0] = xi[0], w[1] = 1 - xi[0];
  } else {
    compositionOf(cache, w);
  }
  validRange(w, &Tmin, &Tmax, &pMax);
  // A (p, T) state at the lowest temperature itself is solved through an
  // enthalpy whose inversion may end a rounding below it, where it is
  // refused: the search's cold end lies just inside.
  if (Tmin > 0 && Tmax > Tmin) *low = Tmin * (1 + 1e-6), *high = Tmax;
}

// A (T, h) or (T, s) search reaches the equations' highest pressure: ten
// times the cricondenbar (13 MPa) cut compressed states off.
void HelmholtzHydrogenMixModel::inversionPressureRange(VLEFluidMixtureCache* cache, double*, double* high) {
  double w[2], Tmin, Tmax, pMax;
  compositionOf(cache, w);
  validRange(w, &Tmin, &Tmax, &pMax);
  if (pMax > *high) *high = pMax;
}

bool HelmholtzHydrogenMixModel::insideValidRange(double p, double T, const char* function,
                                                 VLEFluidMixtureCache* cache, double slack) {
  double xi[2], Tmin, Tmax, pMax;
  compositionOf(cache, xi);
  validRange(xi, &Tmin, &Tmax, &pMax);
  const char* text = nullptr;
  double value = 0, limit = 0;
  if (!std::isnan(T) && T < Tmin * (1 - slack)) {
    text = "Temperature T=%g below minimum Tmin=%g\n";
    value = T;
    limit = Tmin;
  } else if (!std::isnan(T) && T > Tmax * (1 + slack)) {
    text = "Temperature T=%g above Tmax=%g\n";
    value = T;
    limit = Tmax;
  } else if (!std::isnan(p) && pMax > 0 && p > pMax * (1 + slack)) {
    text = "Pressure p=%g above pmax=%g\n";
    value = p;
    limit = pMax;
  }
  if (!text) return true;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID, text, value, limit);
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

// ---- density at (p, T) -----------------------------------------------------------------

double HelmholtzHydrogenMixModel::ResidualPressure_d(void* userData, double rho) {
  auto* u = static_cast<HydrogenMixBroydenUserData*>(userData);
  ++u->count;
  double p = 0;
  getState(rho, u->T_target, u->xi, &p, &u->h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return p - u->p_target;
}

void HelmholtzHydrogenMixModel::rho_pT(double p, double T, double* rho, VLEFluidMixtureCache* cache) {
  const char* fn = "HelmholtzHydrogenMixModel::rho_pT";
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  HydrogenMixBroydenUserData& u = *hydrogenCacheOf(cache)->search;
  compositionOf(cache, u.xi);
  u.p_target = p;
  u.T_target = T;
  u.h = KORVELLA_NOT_COMPUTED;
  u.count = 0;
  if (!(p > 0)) {
    KORVELLA_ERROR(ctx, fn, id, "Pressure p=%g <= 0\n", p);
    *rho = -1;
    return;
  }
  const double* xi = u.xi;
  auto weighted = [&](auto value) { return xi[0] * value(0) + xi[1] * value(1); };
  const auto& rp = [&](int i) -> const Helmholtz::RealPartCoefficients& {
    return pure_[i]->coefficients.selectedEquationOfState->RealPart;
  };
  double rhoMax = weighted([&](int i) { return rp(i).DensityMax_SI; });
  double rhoAlt =
      weighted([&](int i) { return pure_[i]->coefficients.selectedEquationOfState->IdealPart.DensityMax_SI; });
  // The stated maximum density of the equations lies below the compressed
  // liquid near the triple point (77 kg/m3 against 80 kg/m3 at 15 K and
  // 5 MPa): the liquid side may reach the tables' 1.2 times the triple-point
  // liquid density.
  const double liquidBound = weighted([&](int i) { return tables_[i]->DensityMax; });
  if (!(rhoAlt > 0)) rhoAlt = liquidBound;
  const double vapour0 = weighted([&](int i) { return tables_[i]->column(6, 0); });
  double rhoMin, start = *rho;
  bool vapourSide = false;
  // Below the pseudo-critical temperature the isotherm has unstable roots
  // even above the pseudo-critical pressure: the search stays on the liquid
  // side of the saturation there.
  if (!insideValidRange(p, T, fn, cache)) {
    *rho = -1;
    return;
  }
  if (T >= cache->state_ccb.T) {
    rhoMin = 5e-5 * vapour0;
    vapourSide = true;
    if (!(rhoMax > 0)) rhoMax = rhoAlt;
    rhoMax = std::max(rhoMax, liquidBound);
    if (!(start > 0)) start = cache->state_cct.d;
  } else {
    // Below the temperature where the saturation line ends its pressure is
    // not known: a state under the end's pressure may be either phase (the
    // pressure-based pairs take it as two-phase), so none is given there; a
    // liquid at or above that pressure is one (14.42 K at 1 MPa, which (p, h)
    // answers, was refused for the failed saturation).
    const int saturation = saturationAtTemperature(T, xi, cache);
    if (saturation == kBelowSaturationLine && refusedBelowSaturationLine(p, T, fn, cache)) {
      *rho = -1;
      return;
    }
    if (saturation == kNoSaturation) {
      // Without the saturation states the phase is unknown.
      failSaturation_T(T, xi, cache);
      *rho = -1;
      return;
    }
    if (p < cache->state_l_bubble.p) {
      rhoMin = 5e-5 * vapour0;
      vapourSide = true;
      rhoMax = 1.01 * cache->state_v_dew.d;
      if (!(start > 0)) start = cache->state_v_dew.d / 1.1;
    } else {
      rhoMin = 0.99 * cache->state_l_bubble.d;
      if (!(rhoMax > 0)) rhoMax = rhoAlt;
      rhoMax = std::max(rhoMax, liquidBound);
      if (!(start > 0)) start = 1.1 * cache->state_l_bubble.d;
    }
  }
  double fMin = ResidualPressure_d(&u, rhoMin);
  double fMax = ResidualPressure_d(&u, rhoMax);
  // The equations hold to 2000 MPa, far denser than those bounds (1 GPa at
  // 300 K, or 100 MPa at 30 K, lies above 92 kg/m3): a state the bound leaves
  // out is searched for up to the ceiling the pure fluids' models use, three
  // times it.
  if (!vapourSide || T >= cache->state_ccb.T) {
    if (fMax < 0.0 && std::isfinite(fMin) && fMin < 0.0) {
      rhoMax *= 3;
      fMax = ResidualPressure_d(&u, rhoMax);
    }
  }
  // A dilute gas lies below that bound (1 Pa at 50 K: 4.8e-6 kg/m3), where
  // its pressure is all but proportional to its density: the bound moves
  // down to half the density that proportion gives.
  for (int k = 0; k < 4 && vapourSide && fMin > 0.0 && fMax > 0.0 && std::isfinite(fMin); ++k) {
    rhoMin *= 0.5 * p / (fMin + p);
    fMin = ResidualPressure_d(&u, rhoMin);
  }
  const double slope = (fMax - fMin) / (rhoMax - rhoMin);
  const bool iterating = cache->inIteration == 1 || cache->inIteration == 2;
  double bound = 0;
  if (fMin * slope > 0 && fMax * slope > 0) {
    KORVELLA_ERROR(ctx, fn, id, "Result is below rho_min=%g\n", rhoMin);
    bound = rhoMin;
  } else if (fMin * slope < 0 && fMax * slope < 0) {
    KORVELLA_ERROR(ctx, fn, id, "Result is above rho_max=%g\n", rhoMax);
    bound = rhoMax;
  }
  if (bound != 0) {
    *rho = iterating ? bound : -1;
    if (iterating) {
      // The inverse iteration goes on from the bound: the state there, not
      // the previous one's values.
      KorvellaFullState& st = cache->state;
      st.d = bound;
      st.T = T;
      getState(bound, T, xi, &st.p, &st.h, &st.s, &st.cp, &st.beta, &st.kappa, nullptr, &st.drhodh_pxi,
               &st.drhodp_hxi, &st.cv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    return;
  }
  if (!(start > rhoMin && start < rhoMax)) start = 0.5 * (rhoMin + rhoMax);
  u.count = 0;
  const double fStart = ResidualPressure_d(&u, start);
  double root = start;
  korvella::numerics::BrentState last;
  int code = brentDensity->zbrentStart(&u, start, fStart, rhoMin, fMin, rhoMax, fMax, &root, ctx, &last);
  // The solve's absolute tolerance (1e-8 kg/m3) is 1e-7 of a gas's density
  // at 10 kPa and 25 K, and the state is the equation's at the root: a root
  // below a kilogram per cubic metre goes on to 1e-9 of itself.
  if (code == 0 && root > 0.0 && root < 1.0) code = brentDensity->refine(last, 1e-9 * root, &u, &root, ctx);
  if (code != 0) {
    KORVELLA_ERROR(ctx, fn, id,
                   "Result could not be found. The limits are rho_min=%g, rho_max=%g, and the closest result is "
                   "rho=%g\n",
                   rhoMin, rhoMax, root);
    *rho = -1;
    return;
  }
  *rho = root;
  // The state is the equation's at the root. Inverting its enthalpy once more
  // gave a dilute gas (1 Pa at 18 K) no state, and one at the highest
  // temperature a rounding above it, where it was refused.
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  KorvellaFullState& st = cache->state;
  getState(root, T, xi, &st.p, &st.h, &st.s, &st.cp, &st.beta, &st.kappa, &c->muJT, &st.drhodh_pxi,
           &st.drhodp_hxi, &st.cv, &c->cp0_R, &c->dhdT_d, &c->dhdd_T, &c->dsdT_d, &c->dsdd_T, &c->dpdT_d, &c->dpdd_T);
  // Far beyond the melting line (1 GPa below about 40 K) the equations'
  // extrapolation has cp < 0: no stable fluid state is there.
  if (!(st.cp > 0) || !(c->dpdd_T > 0)) {
    KORVELLA_ERROR(ctx, fn, id, "No stable one-phase state at p=%g Pa, T=%g K: the equations give cp=%g there.\n",
                   p, T, st.cp);
    *rho = -1;
    return;
  }
  st.d = root;
  st.T = T;
  st.p = p;
  c->xiLast[0] = xi[0];
  c->xiLast[1] = xi[1];
  KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
  KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
  st.w = std::sqrt(1 / (st.drhodh_pxi / st.d + st.drhodp_hxi));
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  compositionDerivative(false, cache);
}

// ---- one-phase states ---------------------------------------------------------------------

void HelmholtzHydrogenMixModel::onePhaseFromInversion(bool enthalpy, double p, double y, const double* xi,
                                                      VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  KorvellaFullState& st = cache->state;
  const double xi0 = xi && cache->nc > 1 ? xi[0] : cache->state.xi[0];
  const double previous = enthalpy ? st.h : st.s;
  if (!(std::fabs(st.p - p) / p <= 0.03 && std::fabs(previous - y) <= 50000 && std::fabs(c->xiLast[0] - xi0) <= 1e-8 &&
        std::isfinite(st.T) && std::isfinite(st.d)))
    st.T = st.d = 0;
  if (!insideValidRange(p, NAN, enthalpy ? "HelmholtzHydrogenMixModel::compute1PProperties_phxi"
                                          : "HelmholtzHydrogenMixModel::compute1PProperties_psxi",
                        cache))
    return;
  bool ok = enthalpy ? Trho_ph(p, y, &st.T, &st.d, cache) : Trho_ps(p, y, &st.T, &st.d, cache);
  // An inversion can end outside the equations' range (a target far off),
  // or, at the highest temperature itself, a rounding above it: that one is
  // the state at the limit.
  ok = ok && insideValidRange(NAN, st.T,
                              enthalpy ? "HelmholtzHydrogenMixModel::compute1PProperties_phxi"
                                       : "HelmholtzHydrogenMixModel::compute1PProperties_psxi",
                              cache, kComputedSlack);
  st.p = p;
  if (enthalpy)
    st.h = y;
  else
    st.s = y;
  c->xiLast[0] = cache->state.xi[0];
  c->xiLast[1] = 1 - c->xiLast[0];
  if (!ok || st.d < 0) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // Below the end of the saturation line and its pressure no state is given,
  // as for (p, T) and (d, T) there.
  if (refusedBelowSaturationLine(p, st.T,
                                 enthalpy ? "HelmholtzHydrogenMixModel::compute1PProperties_phxi"
                                          : "HelmholtzHydrogenMixModel::compute1PProperties_psxi",
                                 cache))
    return;
  KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
  KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
  cache->q = qualitySinglePhase_phxi(cache);
  st.w = std::sqrt(1 / (st.drhodh_pxi / st.d + st.drhodp_hxi));
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  compositionDerivative(false, cache);
}

void HelmholtzHydrogenMixModel::compute1PProperties_phxi(double p, double h, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  onePhaseFromInversion(true, p, h, xi, cache);
}

void HelmholtzHydrogenMixModel::compute1PProperties_psxi(double p, double s, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  onePhaseFromInversion(false, p, s, xi, cache);
}

void HelmholtzHydrogenMixModel::compute1PProperties_pTxi(double p, double T, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  KorvellaFullState& st = cache->state;
  const double xi0 = xi && cache->nc > 1 ? xi[0] : cache->state.xi[0];
  if (!(std::fabs(st.p - p) / (std::fabs(p) + 1e-5) <= 0.25 && std::fabs(st.T - T) / (std::fabs(T) + 1e-5) <= 0.2 &&
        std::fabs(c->xiLast[0] - xi0) <= 1e-8 && std::isfinite(st.d)))
    st.d = 0;
  st.p = p;
  st.T = T;
  setCounters(cache, 0);
  double rho = st.d;
  rho_pT(p, T, &rho, cache);
  c->xiLast[0] = cache->state.xi[0];
  c->xiLast[1] = 1 - c->xiLast[0];
  if (rho < 0) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    st.p = p;
    st.T = T;
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // The (p, h) step ran at the root's enthalpy; the state is that of (p, T).
  st.p = p;
  st.T = T;
  cache->q = qualitySinglePhase_pTxi(cache);
}

// (d, T) is the equation's own input pair: one evaluation.
void HelmholtzHydrogenMixModel::compute1PProperties_dTxi(double d, double T, const double*,
                                                         VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  if (!insideValidRange(NAN, T, "HelmholtzHydrogenMixModel::compute1PProperties_dTxi", cache)) return;
  KorvellaFullState& st = cache->state;
  double xi[2];
  compositionOf(cache, xi);
  st.d = d;
  st.T = T;
  getState(d, T, xi, &st.p, &st.h, &st.s, &st.cp, &st.beta, &st.kappa, &c->muJT, &st.drhodh_pxi, &st.drhodp_hxi,
           &st.cv, &c->cp0_R, &c->dhdT_d, &c->dhdd_T, &c->dsdT_d, &c->dsdd_T, &c->dpdT_d, &c->dpdd_T);
  // The density (p, T) answers at the highest pressure gives that pressure
  // back to its rounding, which may lie a little above: that state is the
  // one at the limit. Beyond it the message names the host's d and T, from
  // which the pressure was computed.
  double Tmin, Tmax, pMax;
  validRange(xi, &Tmin, &Tmax, &pMax);
  if (pMax > 0 && st.p > pMax * (1 + kComputedSlack)) {
    const char* medium = mediumInformation ? mediumInformation->completeMediumName : nullptr;
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzHydrogenMixModel::compute1PProperties_dTxi",
                   cache->mediumPointerID,
                   "The state d=%g kg/m3, T=%g K of %s has p=%g Pa, above pmax=%g Pa of its equations' "
                   "range.\n",
                   d, T, medium ? medium : "the mixture", st.p, pMax);
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (refusedBelowSaturationLine(st.p, T, "HelmholtzHydrogenMixModel::compute1PProperties_dTxi", cache)) return;
  cache->q = qualitySinglePhase_dTxi(cache);
  st.w = std::sqrt(1 / (st.drhodh_pxi / st.d + st.drhodp_hxi));
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  if (cache->nc > 1 && st.drhodxi_ph) st.drhodxi_ph[0] = KORVELLA_INVALID;
}

// ---- two-phase states ---------------------------------------------------------------------

// pair 1: (p, h), 2: (p, s), 3: (p, T).
void HelmholtzHydrogenMixModel::twoPhaseState(int pair, double p, double y, VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double q = pair == 1 ? (y - l.h) / (v.h - l.h) : pair == 2 ? (y - l.s) / (v.s - l.s) : (y - l.T) / (v.T - l.T);
  cache->q = q;
  st.p = p;
  const double vm = q * std::max(1 / v.d, 1e-12) + (1 - q) * std::max(1 / l.d, 1e-12);
  st.d = vm < 1e-12 ? 1e12 : 1 / vm;
  auto mixed = [q](double a, double b) { return (1 - q) * a + q * b; };
  if (pair == 1) st.h = y;
  if (pair == 2) st.s = y;
  if (pair == 3) st.T = y;
  if (pair != 1) st.h = mixed(l.h, v.h);
  if (pair != 2) st.s = mixed(l.s, v.s);
  if (pair != 3) st.T = mixed(l.T, v.T);
  st.cp = mixed(l.cp, v.cp);
  // A (p, T) state is completed like the (p, h) and (p, s) states of the same
  // point: the cache answers those requests with the state it holds, so what
  // they read may not depend on which pair made it.
  st.cv = mixed(l.cv, v.cv);
  computeDerivatives(cache);
  const double F = (1 - q) * (1 / l.d) / l.kappa + q * (1 / v.d) / v.kappa;
  st.kappa = vm / F;
  st.beta = vm * ((1 - q) * l.beta / l.kappa + q * v.beta / v.kappa) / F;
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  if (useOldTwoPhaseGamma)
    st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  else
    st.gamma = (1 - q) * l.kappa * l.d * l.d / (l.d * l.drhodp_hxi + l.drhodh_pxi) +
               q * v.kappa * v.d * v.d / (v.d * v.drhodp_hxi + v.drhodh_pxi);
  setCounters(cache, 0);
  c->muJT = KORVELLA_INVALID;
  // The next inversion must not take this state for a one-phase solution.
  c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T = KORVELLA_NOT_COMPUTED;
  compositionDerivative(true, cache);
}

// Below the pressure where the saturation line ends the phases are those of
// the end, not of p: a mixture of them at p is no state (pure para-hydrogen's
// vapour at 1 Pa and 14 K came back by its enthalpy as a two-phase state at
// 14.43 K). The state there is the one-phase one, if any.
void HelmholtzHydrogenMixModel::compute2PProperties_phxi(double p, double h, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  if (p < kLowestSaturationPressure) {
    cache->twoPhase = 0;
    return compute1PProperties_phxi(p, h, xi, cache);
  }
  twoPhaseState(1, p, h, cache);
}

void HelmholtzHydrogenMixModel::compute2PProperties_psxi(double p, double s, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  if (p < kLowestSaturationPressure) {
    cache->twoPhase = 0;
    return compute1PProperties_psxi(p, s, xi, cache);
  }
  twoPhaseState(2, p, s, cache);
}

void HelmholtzHydrogenMixModel::compute2PProperties_pTxi(double p, double T, const double*,
                                                         VLEFluidMixtureCache* cache) {
  twoPhaseState(3, p, T, cache);
}

void HelmholtzHydrogenMixModel::compute2PProperties_dTxi(double d, double T, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  // The line end's states lie at another temperature: mixed, they would give
  // the end's pressure.
  if (refusedBelowSaturationLine(NAN, T, "HelmholtzHydrogenMixModel::compute2PProperties_dTxi", cache)) return;
  VLEFluidModel::compute2PProperties_dTxi(d, T, xi, cache);
}

// d(rho)/d(xi) at constant p and h on the sub-cache; a step past pure
// para-hydrogen goes backward. An object made without it still answers the
// derivatives by p and h, which the state has computed anyway (its w and
// gamma are made of them) and every other medium answers.
void HelmholtzHydrogenMixModel::compositionDerivative(bool twoPhase, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (!cache->computeDrhodxi) {
    if (cache->nc > 1 && st.drhodxi_ph) st.drhodxi_ph[0] = KORVELLA_INVALID;
    return;
  }
  if (cache->nc < 2 || !st.drhodxi_ph || cache->nSubCaches < 1) return;
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  VLEFluidMixtureCache* sub = cache->subCaches[0];
  if (!c->prepared) {
    prepareProperties(sub);
    c->prepared = 1;
  }
  const double xi0 = cache->state.xi[0];
  double step = xi0 + 1e-4 <= 1 ? 1e-4 : -1e-4;
  {
    // The perturbed state is the derivative's trial, not the call's: at the
    // range's edge (1000 K) one side of it lies outside, and its refusal was
    // reported on a call that succeeded. The other side serves then.
    korvella::MessageHold trial;
    double perturbed[2] = {xi0 + step, 1 - xi0 - step};
    setState_phxi(st.p, st.h, perturbed, sub);
    if (sub->failedStep != KORVELLA_FAILED_NONE && xi0 - step >= 0 && xi0 - step <= 1) {
      step = -step;
      perturbed[0] = xi0 + step;
      perturbed[1] = 1 - xi0 - step;
      setState_phxi(st.p, st.h, perturbed, sub);
    }
  }
  if (sub->failedStep != KORVELLA_FAILED_NONE) {
    st.drhodxi_ph[0] = KORVELLA_INVALID;
    return;
  }
  double d = sub->state.d;
  if (twoPhase) {
    if (sub->q >= 1 && cache->q < 1) d = sub->state_v_dew.d;
    if (sub->q <= 0 && cache->q > 0) d = sub->state_l_bubble.d;
  }
  st.drhodxi_ph[0] = (d - st.d) / step;
}

// The Prandtl number goes with the values it is made of: left alone it read
// the never-computed marker on a fresh object and -1 after a failed state.
void HelmholtzHydrogenMixModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  cache->state.eta = cache->state.lambda = KORVELLA_INVALID;
  cache->nu = cache->sigma = cache->Pr = KORVELLA_INVALID;
}

}  // namespace Korvella
