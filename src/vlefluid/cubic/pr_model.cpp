// The cubic model's medium names, construction from the gas and liquid data
// sets, options, caches, composition data and one-phase states.
#include "vlefluid/cubic/pr_model.h"
#include "vlefluid/core/vlefluid_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/table_file.h"
#include "gas/pure_gas_factory.h"
#include "gas/pure_gas_model.h"
#include "gas/vdiwa2006.h"
#include "gas/xtr_data.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_models.h"

namespace Korvella {

namespace {
// The side of a one-phase state from its saturation temperatures at p (a
// missing line's is -1) and the midpoint test between them: a state that a
// single line bounds lies beyond it, below a bubble line or above a dew line,
// and the midpoint of a line and -1 is none.
bool liquidBeside(double T_bubble, double T_dew, bool belowMidpoint) {
  if (T_bubble < 0.0) return false;
  if (T_dew < 0.0) return true;
  return belowMidpoint;
}

// The quality of a homogeneous state that no line at p bounds: beyond a
// missing bubble line it lies below the split (its liquid side); without
// either line the side is that of the cricondenbar state, as above it.
double unboundedQuality(double T, VLEFluidMixtureCache* cache) {
  const PRModelCache* c = prCacheOf(cache);
  if (c->bubbleMissing != c->dewMissing) return c->bubbleMissing ? 0.0 : 1.0;
  return T >= cache->state_ccb.T - 1e-6 ? 1.0 : 0.0;
}

const char* const kConstruct = "PRModel::PRModel";

bool isVdiwa(const char* library) {
  return std::strcmp(library, "VDIWA") == 0 || std::strcmp(library, "VDIWA2006") == 0;
}

void clearPRCache(VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  PRModelCache* subs[] = {c->pressureDerivativeCache, c->temperatureDerivativeCache, c->enthalpyWork, c->entropyWork};
  for (PRModelCache* s : subs)
    if (s) s->base.destroy(&s->base);
  c->pressureDerivativeCache = c->temperatureDerivativeCache = c->enthalpyWork = c->entropyWork = nullptr;
  for (PRModelCache*& s : c->compositionDerivativeCaches) {
    if (s) s->base.destroy(&s->base);
    s = nullptr;
  }
  if (c->baseClear) c->baseClear(cache);
}

void destroyPRCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearPRCache(cache);
  std::free(cache);
}

// Acentric factors the model uses in place of the data sets' for four
// Heat Atlas names, whatever the component's library.
double omegaOverride(const char* medium, double value) {
  switch (VDIWA2006_getMediumIndex(medium)) {
    case 2:
      return -0.00219;
    case 7:
      return 0.0372;
    case 8:
      return 0.0222;
    case 32:
      return 0.22394;
    default:
      return value;
  }
}

}  // namespace

bool PRModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information, CallbackFunctions*) {
  const size_t n = Korvella_CMediumMixtureInformation_componentCount(information);
  if (n < 1) return false;
  for (size_t i = 0; i < n; ++i) {
    const Korvella_CMediumInformation* c = information->get(information, i);
    if (!c || !c->library || !c->medium) return false;
    if (std::strcmp(c->library, "KORVELLAXTR") == 0 && XTR_getMediumIndex(c->medium) >= 0) continue;
    if (isVdiwa(c->library) && VDIWA2006_getMediumIndex(c->medium) >= 0) continue;
    return false;
  }
  information->ncAutodetect = n;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

PRModel::PRModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : SplineMixtureModel(information, context) {
  if (!constructionSucceeded()) return;
  transportPropertiesAvailable = 1;
  brentEnthalpyPR = new CBrent<PRModel>{this, &PRModel::specificEnthalpyResiduum, 50, 1e-12, 1e-9};
  brentEntropyPR = new CBrent<PRModel>{this, &PRModel::specificEntropyResiduum, 50, 1e-12, 1e-9};
  brentDensityPR = new CBrent<PRModel>{this, &PRModel::densityResiduum, 50, 1e-12, 1e-9};
  // The component tables hold ten entries; the per-state records too.
  if (nc < 1 || nc > PR_MAX_COMPONENTS) {
    KORVELLA_ERROR(context, kConstruct, -2, "A cubic equation medium has 1 to %d components, not %d.\n",
                   PR_MAX_COMPONENTS, nc);
    markConstructionFailed();
    return;
  }
  TCritical = TCritical_;
  pCritical = pCritical_;
  TTriple = TTriple_;
  pTriple = pTriple_;
  if (!xiDefault) {
    xiDefault = static_cast<double*>(std::calloc(20, sizeof(double)));
    if (!xiDefault) {
      markConstructionFailed();
      return;
    }
    for (int i = 0; i < nc; ++i) xiDefault[i] = 1.0 / nc;
  }
  pureGasModels = PureGasModelFactory_constructModels(mediumInformation, context);
  if (!pureGasModels) {
    markConstructionFailed();  // the gas factory said why
    return;
  }
  // Liquid transport where the liquid data sets have the component; their
  // messages are not the host's business here.
  CallbackFunctions* silent = CallbackFunctions_construct();
  for (int i = 0; i < nc; ++i) {
    Korvella_CMediumInformation* component = mediumInformation->get(mediumInformation, static_cast<size_t>(i));
    if (silent && PureLiquidModelFactory_isValidModel(component))
      pureLiquidModels[i] = PureLiquidModelFactory_constructModel(component, silent);
    if (!pureLiquidModels[i]) transportPropertiesAvailable = 0;
  }
  if (silent) silent->destroy(silent);

  for (int i = 0; i < nc; ++i) {
    const Korvella_CMediumInformation* c = mediumInformation->get(mediumInformation, static_cast<size_t>(i));
    const bool vdi = isVdiwa(c->library);
    if (std::strcmp(c->medium, vdi ? "CARBON DIOXIDE" : "CARBON_DIOXIDE") == 0) indexCO2 = i;
    if (std::strcmp(c->medium, "NITROGEN") == 0) indexN2 = i;
    if (std::strcmp(c->medium, "OXYGEN") == 0) indexO2 = i;
    if (std::strcmp(c->medium, "ARGON") == 0) indexAr = i;
    if (std::strcmp(c->medium, "WATER") == 0) indexH2O = i;
  }
  for (int i = 0; i < nc; ++i) {
    PureGasModel* g = pureGasModels[i];
    const Korvella_CMediumInformation* c = mediumInformation->get(mediumInformation, static_cast<size_t>(i));
    // Missing critical data or molar mass would flow into kappa and b as -1e300.
    if (!(g->T_crit > 0.0) || !(g->p_crit > 0.0) || !(g->molarMass > 0.0) || g->acentricFactor == -1e300) {
      KORVELLA_ERROR(context, kConstruct, -2,
                     "The gas %s.%s lacks critical data, acentric factor or molar mass for a cubic equation.\n",
                     c->library, c->medium);
      markConstructionFailed();
      return;
    }
    Tmax = std::min(Tmax, g->T_max);
    Tmin = std::max(Tmin, g->T_min);
    hIdealOffset[i] = -g->specificEnthalpy(g, 273.15);
    sIdealOffset[i] = -g->specificEntropy(g, 1e5, 273.15);
    omega[i] = omegaOverride(c->medium, g->acentricFactor);
    M_i[i] = g->molarMass;
    TCritical[i] = g->T_crit;
    pCritical[i] = g->p_crit;
    translationOnlyBelow[i] = translationBound(i);
    // The component's own triple point where its data give one below the
    // critical point: raised to the gas data's lower limit it lay above the
    // critical point of a light gas (neon: 200 K against 44.49 K).
    TTriple[i] = g->T_triple > 0.0 && g->T_triple < g->T_crit ? g->T_triple : std::max(g->T_triple, Tmin);
    // A curve carried down to a placeholder triple temperature gives 0 or an
    // infinite pressure; the closed-form curve needs a finite one.
    pTriple[i] = g->p_triple > 0.0 && std::isfinite(g->p_triple) ? g->p_triple : 1e-4;
  }
  const Korvella_CMediumInformation* first = mediumInformation->get(mediumInformation, 0);
  readOptions(first->parameters ? first->parameters : "");
  calc_constants();

  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache || !pureCache) {
    markConstructionFailed();
    return;
  }
  prepareProperties(mixtureCache);
  prepareProperties(pureCache);
  // Only a parameter named REF counts: a substring test would also take the
  // gas options REFPROPCPPMODEL and REFERENCESTATE and drop the fallback.
  const std::string text = first->parameters ? first->parameters : "";
  refText = text;
  for (const std::string& item : splitStr(text, ',', 999)) {
    std::string name = splitStr(item, '=', 999).empty() ? "" : splitStr(item, '=', 999)[0];
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "REF") refGiven = true;
  }
  chooseReference(mixtureCache);
  // Switched on only now, so that the reference state is found without.
  for (const std::string& item : splitStr(text, ',', 999))
    if (!splitStr(item, '=', 999).empty() && splitStr(item, '=', 999)[0] == "SPINODALS") computeSpinodals = true;
  prepareProperties(mixtureCache);
  mixtureCache->validityLevel = 0;
}

PRModel::~PRModel() {
  // It reports through the mixture cache's message functions.
  if (referenceWork) destroyPRCache(&referenceWork->base);
  referenceWork = nullptr;
  if (mixtureCache) DestroyProperties(mixtureCache);
  if (pureCache) DestroyProperties(pureCache);
  mixtureCache = pureCache = nullptr;
  if (pureGasModels) PureGasModel_releaseArray(pureGasModels, nc);
  for (PureLiquidModel*& l : pureLiquidModels) {
    if (l) PureLiquidModel_release(l);
    l = nullptr;
  }
  delete brentEnthalpyPR;
  delete brentEntropyPR;
  delete brentDensityPR;
  TCritical = pCritical = TTriple = pTriple = nullptr;
}

void PRModel::readOptions(const char* parameterText) {
  for (const std::string& item : splitStr(parameterText, ',', 999)) {
    const std::vector<std::string> parts = splitStr(item, '=', 999);
    if (parts.size() < 2) continue;  // EOS needs a value; SPINODALS is read later
    std::string name = parts[0];
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name != "EOS") continue;
    if (parts[1] == "PR") eosType = PR;
    else if (parts[1] == "SRK") eosType = SRK;
    else if (parts[1] == "RK") eosType = RK;
    else if (parts[1] == "VDW") eosType = VDW;
  }
  switch (eosType) {
    case SRK:
    case RK:
      u = 1.0, w = 0.0, sqrtDelta = 1.0;
      break;
    case VDW:
      u = 0.0, w = 0.0, sqrtDelta = 0.0;
      break;
    default:
      u = 2.0, w = -1.0, sqrtDelta = std::sqrt(8.0);
  }
}

void PRModel::chooseReference(VLEFluidMixtureCache* cache) {
  // Asked for, or the first of IIR, NBP, SATP that works.
  if (refGiven) {
    setRefPoint(refText.c_str(), cache);
  } else if (!setRefPoint("REF=IIR", cache) && !setRefPoint("REF=NBP", cache)) {
    setRefPoint("REF=SATP", cache);
  }
}

bool PRModel::setRefPoint(const char* textIn, VLEFluidMixtureCache* c) {
  hRefOffset = sRefOffset = 0.0;
  const std::string text = textIn ? textIn : "";
  enum Ref { IIR, NBP, SATP, STP, NONE } ref = NONE;
  if (text.find("REF=IIR") != std::string::npos) ref = IIR;
  else if (text.find("REF=NBP") != std::string::npos) ref = NBP;
  else if (text.find("REF=SATP") != std::string::npos) ref = SATP;
  else if (text.find("REF=STP") != std::string::npos) ref = STP;
  if (ref == NONE || !c) return false;
  const bool applies = ref == IIR ? c->state_cct.T > 273.15 : c->state_cct.p > (ref == STP ? 100000.0 : 101300.0);
  if (!applies) return false;
  double T = ref == IIR ? 273.15 : (ref == SATP ? 298.15 : 273.15);
  double p = ref == STP ? 100000.0 : 101300.0;
  double dl = 0.0, dv = 0.0, Tb = 0.0;
  bool ok = false;
  if (ref == IIR) ok = pBubble_xi(T, &dl, &dv, c->xi_vbubble, &p, false, true, c);
  else ok = TBubble_xi(p, &dl, &dv, c->xi_vbubble, &Tb, true, true, c);
  if (!ok || !(dl > 0.0) || !(dv > 0.0)) return false;
  PR_EOS_cache record = prCacheOf(c)->eos_l_bubble;
  double d = dl;
  if (ref == NBP) T = Tb;
  if (ref == SATP || ref == STP) {
    calc_values(T, c->state.xi, true, c->state.x, &record);
    if (T < Tb) rhol(T, p, R / record.M, &d, true, &record);
    else rhov(T, p, &d, true, &record);
  }
  const double hTarget = ref == IIR ? 200000.0 : 0.0, sTarget = ref == IIR ? 1000.0 : 0.0;
  KorvellaFullState& st = c->state;
  cp_h_s_beta_kappa(p, T, st.xi, st.x, d, &record, &st.cp, &st.h, &st.s, &st.beta, &st.kappa);
  hRefOffset = hTarget - st.h;
  cp_h_s_beta_kappa(p, T, st.xi, st.x, d, &record, &st.cp, &st.h, &st.s, &st.beta, &st.kappa);
  sRefOffset = sTarget - st.s;
  cp_h_s_beta_kappa(p, T, st.xi, st.x, d, &record, &st.cp, &st.h, &st.s, &st.beta, &st.kappa);
  if (!std::isfinite(hRefOffset) || !std::isfinite(sRefOffset)) {
    hRefOffset = sRefOffset = 0.0;
    return false;
  }
  return true;
}

// ---- information and saturated-phase transport -------------------------------------------

namespace {
void copyInfo(char* field, size_t size, const char* text) {
  std::snprintf(field, size, "%s", text ? text : "");
}
const char* const kHeatAtlas = "VDI Heat Atlas, 2006 (VDI-Waermeatlas, 10th edition), section Da: material properties of pure substances";
}  // namespace

VLEFluidInfoStruct PRModel::getVLEFluidInfoStruct(CallbackFunctions*) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  copyInfo(info.modelName, sizeof info.modelName, "Korvella Cubic Equation Of State Model 1.2.0");
  copyInfo(info.modelLiterature, sizeof info.modelLiterature, "unpublished");
  if (nc != 1) return info;
  const Korvella_CMediumInformation* c = mediumInformation->get(mediumInformation, 0);
  copyInfo(info.mediumName, sizeof info.mediumName, c->medium);
  static const char* const descriptions[] = {"Peng-Robinson equation of state (cubic equation of state)",
                                             "Soave-Redlich-Kwong equation of state (cubic equation of state)",
                                             "Redlich-Kwong equation of state (cubic equation of state)",
                                             "Van-der-Waals equation of state (cubic equation of state)"};
  static const char* const shortNames[] = {"PR", "SRK", "RK", "VDW"};
  copyInfo(info.modelType, sizeof info.modelType, descriptions[eosType]);
  copyInfo(info.availableEOS, sizeof info.availableEOS, "PR, RK, SRK, VDW");
  copyInfo(info.selectedEOS, sizeof info.selectedEOS, shortNames[eosType]);
  const int v = isVdiwa(c->library) ? VDIWA2006_getMediumIndex(c->medium) : -1;
  if (v < 0) return info;
  const PureGasModel* g = pureGasModels[0];
  copyInfo(info.synonyms, sizeof info.synonyms, VDIWA2006_mediumNamesShort[v]);
  info.fluidConstants[0] = g->molarMass;
  info.fluidConstants[1] = VDIWA2006_TTriple[v] == 0.0 ? -1.0 : VDIWA2006_TTriple[v];
  info.fluidConstants[2] = VDIWA2006_normalBoilingPoint[v];
  info.fluidConstants[3] = g->T_crit;
  info.fluidConstants[4] = g->p_crit;
  info.fluidConstants[6] = g->acentricFactor;
  copyInfo(info.idealGasHeatCapacityModel, sizeof info.idealGasHeatCapacityModel, "ideal gas heat capacity");
  copyInfo(info.idealGasHeatCapacityLiterature, sizeof info.idealGasHeatCapacityLiterature, kHeatAtlas);
  info.eosRange[0] = g->T_min;
  info.eosRange[1] = g->T_max;
  copyInfo(info.eosModel, sizeof info.eosModel, "Real gas correction calculated from cubic equation of state");
  copyInfo(info.eosLiterature, sizeof info.eosLiterature,
           "VDI Heat Atlas, 2006, section Da: real-gas corrections; Reid, Prausnitz, Poling: The Properties of "
           "Gases and Liquids, 4th edition, 1988");
  info.thermalConductivityRange[0] = g->T_min;
  info.thermalConductivityRange[1] = g->T_max;
  copyInfo(info.thermalConductivityModel, sizeof info.thermalConductivityModel,
           "Liquid and vapor thermal conductivity");
  copyInfo(info.thermalConductivityLiterature, sizeof info.thermalConductivityLiterature, kHeatAtlas);
  copyInfo(info.thermalConductivityComment, sizeof info.thermalConductivityComment,
           "Only the thermal conductivity of saturated liquid and vapour are implemented");
  copyInfo(info.viscosityModel, sizeof info.viscosityModel, "Liquid and vapor dynamic viscosity");
  copyInfo(info.viscosityLiterature, sizeof info.viscosityLiterature, kHeatAtlas);
  copyInfo(info.viscosityComment, sizeof info.viscosityComment,
           "Only the viscosity of saturated liquid and vapour are implemented");
  return info;
}

void PRModel::computeVLETransportProperties_dTxi(double, double, const double*, VLEFluidMixtureCache* cache) {
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  if (!transportPropertiesAvailable) {
    liq.eta = liq.lambda = vap.eta = vap.lambda = 1e-20;
    return;
  }
  if (!(liq.T > 0.0) || !(vap.T > 0.0)) {  // no phase records (a mixture's saturation by T)
    liq.eta = liq.lambda = vap.eta = vap.lambda = -1.0;
    return;
  }
  double eta[PR_MAX_COMPONENTS], lambda[PR_MAX_COMPONENTS];
  for (int i = 0; i < nc; ++i) {
    PureGasModel* g = pureGasModels[i];
    eta[i] = std::max(g->dynamicViscosity(g, vap.T), 1e-15);
    lambda[i] = std::max(g->thermalConductivity(g, vap.T), 1e-15);
  }
  const double* y = vap.x;
  double etaV = 0.0, lambdaV = 0.0;
  for (int j = 0; j < nc; ++j) {
    if (!(y[j] > 0.0)) continue;
    double sum = 0.0;
    for (int k = 0; k < nc; ++k) {
      const double r = 1.0 + std::sqrt(eta[j] / eta[k]) * std::pow(M_i[k] / M_i[j], 0.25);
      sum += y[k] * r * r / std::sqrt(8.0 * (1.0 + M_i[j] / M_i[k]));
    }
    etaV += y[j] * eta[j] / sum;
    lambdaV += y[j] * lambda[j] / sum;
  }
  vap.eta = etaV;
  vap.lambda = lambdaV;
  const double* x = liq.x;
  double volume[PR_MAX_COMPONENTS], total = 0.0, lnEta = 0.0;
  for (int i = 0; i < nc; ++i) {
    PureLiquidModel* l = pureLiquidModels[i];
    const double rho = l->rho(l, liq.T);
    lambda[i] = std::max(l->lambda(l, liq.T), 1e-15);
    eta[i] = std::max(l->eta(l, liq.T, rho), 1e-15);
    volume[i] = x[i] * M_i[i] / rho;
    total += volume[i];
    lnEta += x[i] * std::log(eta[i]);
  }
  double lambdaL = 0.0;
  for (int j = 0; j < nc; ++j)
    for (int k = 0; k < nc; ++k) lambdaL += volume[j] * volume[k] / (total * total) * 2.0 / (1.0 / lambda[j] + 1.0 / lambda[k]);
  liq.lambda = lambdaL;
  liq.eta = std::exp(lnEta);
}

void PRModel::computeVLEProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) {
  VLEFluidModel::computeVLEProperties_dTxi(d, T, xi, cache);
  if (cache->computeVLETransportProperties && !cache->skipVLE) computeVLETransportProperties_dTxi(d, T, xi, cache);
}

// The phases' transport depends on the phases alone, not on the pair that
// found them: a pure fluid's phases are shared between the pairs at one
// saturation, and the pressure pairs answered 1e-20 (a Prandtl number that
// was cp) or what an earlier (d, T) request had computed.
void PRModel::computeVLETransportProperties_phxi(double a, double b, const double* xi, VLEFluidMixtureCache* cache) {
  computeVLETransportProperties_dTxi(a, b, xi, cache);
}
void PRModel::computeVLETransportProperties_psxi(double a, double b, const double* xi, VLEFluidMixtureCache* cache) {
  computeVLETransportProperties_phxi(a, b, xi, cache);
}
void PRModel::computeVLETransportProperties_pTxi(double a, double b, const double* xi, VLEFluidMixtureCache* cache) {
  computeVLETransportProperties_phxi(a, b, xi, cache);
}

// ---- caches ------------------------------------------------------------------------

PRModelCache* PRModel::makeCache(int ncCache, int arrayLength, int instanceId, bool withWork,
                                 CallbackFunctions* context, bool copy) {
  auto* c = static_cast<PRModelCache*>(std::calloc(1, sizeof(PRModelCache)));
  if (!c) return nullptr;
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, arrayLength, instanceId)) {
    std::free(c);
    return nullptr;
  }
  c->baseClear = c->base.clear;
  c->base.clear = clearPRCache;
  c->base.destroy = destroyPRCache;
  for (PR_EOS_cache* r : {&c->eos_state, &c->eos_liq, &c->eos_vap, &c->eos_l_bubble, &c->eos_v_bubble,
                          &c->eos_l_dew, &c->eos_v_dew})
    PR_EOS_cache_initialize(r);
  c->base.performanceCounters = static_cast<int*>(std::calloc(2, sizeof(int)));
  bool ok = c->base.performanceCounters != nullptr;
  if (ok) c->base.nPerformanceCounters = 2;
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  if (ok && withWork) {
    CallbackFunctions* own = c->base.callbackFunctions;
    c->enthalpyWork = makeCache(ncCache, arrayLength, instanceId, false, own, false);
    c->entropyWork = makeCache(ncCache, arrayLength, instanceId, false, own, false);
    ok = c->enthalpyWork && c->entropyWork;
    // The flashes of the two-phase (p, h) derivatives of a mixture: made
    // with the object so that no state allocates.
    if (ok && nc > 1) {
      c->temperatureDerivativeCache = makeCache(ncCache, arrayLength, instanceId, false, own, false);
      c->pressureDerivativeCache = makeCache(ncCache, arrayLength, instanceId, false, own, false);
      ok = c->temperatureDerivativeCache && c->pressureDerivativeCache;
      for (int j = 0; ok && j < std::max(2, nc); ++j) {
        c->compositionDerivativeCaches[j] = makeCache(ncCache, arrayLength, instanceId, false, own, false);
        ok = c->compositionDerivativeCaches[j] != nullptr;
      }
    }
  }
  if (!ok) {
    destroyPRCache(&c->base);
    return nullptr;
  }
  return c;
}

VLEFluidMixtureCache* PRModel::ConstructProperties(int instanceId, int ncCache, CallbackFunctions* context,
                                                   bool copy) {
  const int n = std::max(2, std::max(ncCache, nc));
  PRModelCache* c = makeCache(ncCache, n, instanceId, true, context, copy);
  if (!c) return nullptr;
  prepareProperties(&c->enthalpyWork->base);
  prepareProperties(&c->entropyWork->base);
  return &c->base;
}

void PRModel::DestroyProperties(VLEFluidMixtureCache* cache) {
  if (cache) cache->destroy(cache);
}

// ---- composition data --------------------------------------------------------------

void PRModel::prepareProperties(VLEFluidMixtureCache* cache) {
  // A cache with one component computes the model's own composition: for a
  // mixture model that is the default composition, prepared like a mixture.
  if (nc == 1) {
    prepareOne(cache);
    return;
  }
  prepareComposition(xiDefault, cache);
}

void PRModel::prepareComposition(const double* xi, VLEFluidMixtureCache* cache) {
  copyMassFaction_xi(xi, cache);
  if (cache->nc < 2) {
    double sum = 0.0;
    for (int i = 0; i < nc - 1; ++i) {
      cache->state.xi[i] = xi[i];
      sum += xi[i];
    }
    cache->state.xi[nc - 1] = 1.0 - sum;
  }
  for (KorvellaFullState* s : {&cache->state_cct, &cache->state_ccb}) s->d = s->h = s->s = s->T = 0.0;
  computeCricondenbar_xi(xi, cache);
}

void PRModel::followEveryComposition(VLEFluidModel* model) {
  auto* pr = dynamic_cast<PRModel*>(model);
  if (!pr || pr->nc < 2 || !pr->mixtureCache) return;
  pr->offsetsFollowComposition = true;
  // The constructor's offsets are those of the composition it was built with.
  CompositionOffsets& first = pr->rememberedOffsets[0];
  for (int i = 0; i < pr->nc; ++i) first.xi[i] = pr->mixtureCache->state.xi[i];
  first.h = pr->hRefOffset;
  first.s = pr->sRefOffset;
  pr->rememberedCount = 1;
  pr->rememberedNext = 1 % kRememberedOffsets;
  std::copy(first.xi, first.xi + pr->nc, pr->byNameComposition);
  pr->byNameCompositionKnown = true;
}

namespace {
// Compositions are compared as the cricondenbar step leaves them (fractions a
// hair below 0 held at 0), so that one is found again after that step.
bool sameComposition(const double* held, const double* xi, int nc) {
  for (int i = 0; i < nc; ++i)
    if (held[i] != std::max(xi[i], 0.0)) return false;
  return true;
}
}  // namespace

bool PRModel::sameByNameComposition(const VLEFluidMixtureCache* cache) const {
  return byNameCompositionKnown && sameComposition(byNameComposition, cache->state.xi, nc);
}

bool PRModel::offsetsForComposition(VLEFluidMixtureCache* cache) {
  const double* xi = cache->state.xi;
  for (int k = 0; k < rememberedCount; ++k) {
    const CompositionOffsets& r = rememberedOffsets[k];
    if (!sameComposition(r.xi, xi, nc)) continue;
    hRefOffset = r.h;
    sRefOffset = r.s;
    return true;
  }
  if (!referenceWork) {
    const int n = std::max(2, nc);
    referenceWork = makeCache(nc, n, 0, false, cache->callbackFunctions, false);
    if (!referenceWork) {
      KORVELLA_ERROR(cache->callbackFunctions, "PRModel::computeCricondenbar_xi", cache->mediumPointerID,
                     "No memory for the reference state of a new composition.\n");
      return false;
    }
  }
  // The searches start from nothing, as on the caches of a new model; the
  // fractions are the host's, as a model built for them takes them.
  VLEFluidMixtureCache* work = &referenceWork->base;
  for (PR_EOS_cache* r : {&referenceWork->eos_state, &referenceWork->eos_liq, &referenceWork->eos_vap,
                          &referenceWork->eos_l_bubble, &referenceWork->eos_v_bubble, &referenceWork->eos_l_dew,
                          &referenceWork->eos_v_dew})
    PR_EOS_cache_initialize(r);
  for (double* v : {work->x_vbubble, work->xi_vbubble, work->x_ldew, work->xi_ldew})
    std::fill(v, v + std::max(2, nc), KORVELLA_NOT_COMPUTED);
  work->state_l_bubble.p = work->state_v_dew.p = KORVELLA_NOT_COMPUTED;
  double fractions[PR_MAX_COMPONENTS];
  std::copy(xi, xi + nc, fractions);
  prepareComposition(fractions, work);
  chooseReference(work);
  CompositionOffsets& r = rememberedOffsets[rememberedNext];
  for (int i = 0; i < nc; ++i) r.xi[i] = std::max(xi[i], 0.0);
  r.h = hRefOffset;
  r.s = sRefOffset;
  rememberedNext = (rememberedNext + 1) % kRememberedOffsets;
  rememberedCount = std::min(rememberedCount + 1, kRememberedOffsets);
  return true;
}

void PRModel::prepareOne(VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  for (double* v : {&cache->state.xi[0], &cache->state.x[0], &cache->state_liq.xi[0], &cache->state_liq.x[0],
                    &cache->state_vap.xi[0], &cache->state_vap.x[0], &cache->xi_vbubble[0], &cache->xi_ldew[0]})
    *v = 1.0;
  cache->state.M = 1.0 / (cache->state.xi[0] / M_i[0]);
  cache->state.x[0] = cache->state.xi[0] * cache->state.M / M_i[0];
  KorvellaFullState& cct = cache->state_cct;
  cct.p = pCritical[0];
  cct.T = TCritical[0];
  // The records stand for both phases of every state above the critical
  // pressure, whose expansion and compressibility come from the root's
  // derivatives.
  calc_values(cct.T, cache->state.xi, true, cache->state.x, &c->eos_state);
  rhov(cct.T, cct.p, &cct.d, true, &c->eos_state);
  KorvellaFullState& ccb = cache->state_ccb;
  ccb.p = cct.p;
  ccb.T = cct.T;
  ccb.d = cct.d;
  cp_h_s_beta_kappa(cct.p, cct.T, cache->state.xi, cache->state.x, cct.d, &c->eos_state, &cct.cp, &cct.h, &cct.s,
                    &cct.beta, &cct.kappa);
  cp_h_s_beta_kappa(ccb.p, ccb.T, cache->state.xi, cache->state.x, ccb.d, &c->eos_state, &ccb.cp, &ccb.h, &ccb.s,
                    &ccb.beta, &ccb.kappa);
}

void PRModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  // Every caller has made the composition the cache's own first.
  if (nc == 1) return;
  PRModelCache* c = prCacheOf(cache);
  const bool byName = offsetsFollowComposition && cache == mixtureCache;
  // Saturation points of another composition are no start for this one.
  c->lastBubble.known = c->lastDew.known = false;
  // A by-name cache at a new composition answers as a model built for it:
  // the offsets of that composition, set before any h or s of it (the
  // cricondenbar's below), and no flash starting from another composition.
  if (byName && !sameByNameComposition(cache)) {
    if (!offsetsForComposition(cache)) {
      VLEFluidMixtureCache_markFailed(cache);
      return;
    }
    for (int i = 0; i < nc; ++i) byNameComposition[i] = std::max(cache->state.xi[i], 0.0);
    byNameCompositionKnown = true;
    for (PRModelCache* s : {c, c->enthalpyWork, c->entropyWork, c->temperatureDerivativeCache,
                            c->pressureDerivativeCache})
      if (s) s->base.state_liq.xi[0] = KORVELLA_NOT_COMPUTED;
    for (PRModelCache* s : c->compositionDerivativeCaches)
      if (s) s->base.state_liq.xi[0] = KORVELLA_NOT_COMPUTED;
  }
  // A host's fraction may lie up to 1e-12 below 0 (an implied last fraction
  // of 1 - sum): that component is absent, and no phase may get a negative
  // share of it.
  for (int i = 0; i < nc; ++i) cache->state.xi[i] = std::max(cache->state.xi[i], 0.0);
  const double* xi = cache->state.xi;
  double p = 0.0, T = 0.0;
  for (int i = 0; i < nc; ++i) {
    p += xi[i] * pCritical[i];
    T += xi[i] * TCritical[i];
  }
  cache->state_cct.p = cache->state_ccb.p = p;
  cache->state_cct.T = cache->state_ccb.T = T;
  M_withCachedValues_xi(cache);
  KorvellaFullState& ccb = cache->state_ccb;
  calc_values(T, xi, true, cache->state.x, &c->eos_state);
  rhov(T, p, &ccb.d, true, &c->eos_state);
  cp_h_s_beta_kappa(p, T, xi, cache->state.x, ccb.d, &c->eos_state, &ccb.cp, &ccb.h, &ccb.s, &ccb.beta, &ccb.kappa);
}

// (d, T) inputs reach the composition data through this slot.
void PRModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  computeCricondenbar_xi(xi, cache);
}

// ---- one-phase states -----------------------------------------------------------------

// A mixture's homogeneous state is answered only where it is the
// equilibrium. A vapour beyond the dew line it has at p is; a liquid below
// its bubble line may part into two liquids, above the cricondenbar no line
// bounds the state, and a (d, T) state has no line at all: those are tested.
// Above the temperatures the saturation is searched at no split is looked
// for, and an object that skips the saturation work takes the equation's
// state as it is.
bool PRModel::onePhaseIsEquilibrium(VLEFluidMixtureCache* cache, bool liquidSide, bool dGiven) {
  const KorvellaFullState& st = cache->state;
  double Tlow = 0.0, Thigh = 0.0;
  saturationRange(&Tlow, &Thigh);
  if (nc == 1 || cache->skipVLE || !(st.T <= Thigh)) return true;
  const PRModelCache* c = prCacheOf(cache);
  const bool bounded = !c->dewMissing && !c->dewUnstable && !(st.p >= cache->state_ccb.p);
  if (!dGiven && !liquidSide && bounded) return true;
  PR_EOS_cache& r = prCacheOf(cache)->eos_state;
  double lnRef[PR_MAX_COMPONENTS];
  lnFugacity(st.p, st.T, false, false, false, lnRef, nullptr, nullptr, nullptr, &r);
  if (homogeneousIsStable(st.T, st.p, st.x, lnRef)) return true;
  if (dGiven)
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties_dTxi", cache->mediumPointerID,
                   "The state d=%g kg/m3, T=%g K of the mixture lies inside its two-phase region, which "
                   "this model reaches from (p, T), (p, h), (p, s), (p, d), (T, h) and (T, s) only.\n",
                   st.d, st.T);
  else
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties", cache->mediumPointerID,
                   "The mixture at p=%g Pa, T=%g K is no homogeneous phase: it parts into phases of other "
                   "compositions, a split this model does not compute here.\n",
                   st.p, st.T);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

void PRModel::finishOnePhase(VLEFluidMixtureCache* cache, bool liquidSide, bool dGiven) {
  PRModelCache* c = prCacheOf(cache);
  KorvellaFullState& st = cache->state;
  const double p = st.p, T = st.T, M = st.M, dGivenValue = st.d;
  calc_values(T, st.xi, true, st.x, &c->eos_state);
  c->eos_state.M = M;
  const double Rs = R / M;
  if (dGiven)
    rootAt(T, p, Rs, p * M / (st.d * R * T), &st.d, true, &c->eos_state);
  else if (liquidSide)
    rhol(T, p, Rs, &st.d, true, &c->eos_state);
  else
    rhov(T, p, &st.d, true, &c->eos_state);
  st.d = p / (c->eos_state.Z * Rs * T);
  // The repulsive term diverges where the molar volume reaches the
  // co-volume b: no state lies at or below it, and within 1e-6 b of it
  // (above some 1e14 Pa) the root's v - b, which every property depends on,
  // is lost in the rounding of the cubic's coefficients. A density beyond
  // M/b gave a pressure of another branch (1e6 kg/m3 at 300 K: 123 MPa), and
  // 1e38 Pa a root on b itself; both were answered.
  const double b = c->eos_state.bMix;
  if (!(M / st.d - b > 1e-6 * b)) {
    // A given density is the host's input; the pressure was computed from it.
    const char* medium = mediumInformation ? mediumInformation->completeMediumName : nullptr;
    if (dGiven)
      KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties", cache->mediumPointerID,
                     "The cubic equation of %s has no state at d=%g kg/m3, T=%g K: the density lies at or "
                     "beyond the equation's limit M/b=%g kg/m3 (to 1e-6 of it).\n",
                     medium ? medium : "the medium", dGivenValue, T, M / b);
    else
      KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties", cache->mediumPointerID,
                     "The cubic equation of %s has no state at p=%g Pa, T=%g K: the density %g kg/m3 lies at "
                     "or beyond the equation's limit M/b=%g kg/m3 (to 1e-6 of it).\n",
                     medium ? medium : "the medium", p, T, st.d, M / b);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (!onePhaseIsEquilibrium(cache, liquidSide, dGiven)) return;
  cp_h_s_beta_kappa_derivatives(p, T, st.xi, st.x, st.d, &c->eos_state, &st.cp, &st.h, &st.s, &st.beta, &st.kappa,
                                &st.drhodh_pxi, &st.drhodp_hxi, st.drhodxi_ph);
  st.cv = st.w = st.gamma = -1.0;
  if (nc == 1 || cache->twoPhase == 0) {
    const double inverseW2 = st.drhodp_hxi + st.drhodh_pxi / st.d;
    if (inverseW2 > 0.0 && std::isfinite(inverseW2)) {
      st.w = std::sqrt(1.0 / inverseW2);
      st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
    } else {
      KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties", cache->mediumPointerID,
                     "No speed of sound at p=%g, T=%g: the state lies in the unstable region.\n", p, T);
    }
  }
  const bool bad = !std::isfinite(st.d) || !(st.d > 0.0) || !std::isfinite(st.h) || !std::isfinite(st.s);
  if (bad) {
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties", cache->mediumPointerID,
                   "The cubic equation has no valid state at p=%g, T=%g.\n", p, T);
    VLEFluidMixtureCache_markFailed(cache);
  }
}

void PRModel::compute1PProperties_dTxi(double d, double T, const double*, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  c->statePair = KORVELLA_FAILED_dTxi;
  KorvellaFullState& st = cache->state;
  st.d = d;
  st.T = T;
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
  if (refuseTemperature(T, "PRModel::compute1PProperties_dTxi", cache)) return;
  cache->q = qualitySinglePhase_dTxi(cache);
  calc_values(T, st.xi, true, st.x, &c->eos_state);
  st.p = pressure(T, st.M / d, &c->eos_state);
  if (!(st.p > 0.0) || !std::isfinite(st.p)) {
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties_dTxi", cache->mediumPointerID,
                   "The cubic equation gives no positive pressure at d=%g, T=%g.\n", d, T);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // A mixture has no saturated states at T here to tell a state inside the
  // dome: the equation's homogeneous state there is not the equilibrium one
  // (CO2-nitrogen at 30.46 kg/m3 and 204.85 K: 1.372 MPa, where the
  // equilibrium state of that density lies at 1.207 MPa), nor where the
  // density lies between the phases at T (nitrogen at 1 MPa and half vapour,
  // 79 kg/m3 and 103.69 K, gave 1.48 MPa, where the equilibrium is a liquid
  // of 728 kg/m3). The tangent plane of the state itself tells it, at any
  // pressure: the states were once placed by a (p, T) state at the
  // equation's pressure, which cost its saturation lines (some 14 us a gas
  // state) and found none above the mean of the critical pressures.
  // The state of the root that has the input density, whatever side it lies on.
  finishOnePhase(cache, false, true);
  st.d = d;
  st.T = T;
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzModel::compute1PProperties_dTxi", cache->mediumPointerID,
                   "calculated one phase properties at d=%g, T=%g\n", d, T);
}

void PRModel::compute1PProperties_pTxi(double p, double T, const double*, VLEFluidMixtureCache* cache) {
  prCacheOf(cache)->statePair = KORVELLA_FAILED_pTxi;
  KorvellaFullState& st = cache->state;
  if (refuseTemperature(T, "PRModel::compute1PProperties_pTxi", cache)) return;
  st.p = p;
  st.T = T;
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
  cache->q = vapourOnly(cache) ? 1.0 : qualitySinglePhase_pTxi(cache);
  // The saturation records lie at p, or at T where a (T, s) or (T, h) state
  // ends in this step: there both have T itself, and the side is the
  // pressure's (a liquid's p lies above the saturation pressures).
  const KorvellaFullState& b = cache->state_l_bubble;
  const KorvellaFullState& w = cache->state_v_dew;
  const bool atT = b.T == T && w.T == T && b.p > 0.0 && w.p > 0.0;
  // Without saturation states (an object that skips that work), or beyond
  // the line a composition lacks at p, the stable root tells the side.
  const bool unbounded = !atT && (beyondMissingLine(T, &KorvellaFullState::T, cache) || withoutLines(cache));
  const bool liquid = cache->skipVLE || unbounded
                          ? liquidRootStable(T, p, st.x)
                          : !vapourOnly(cache) && (atT ? p > (b.p + w.p) / 2.0
                                                       : liquidBeside(b.T, w.T, T < (b.T + w.T) / 2.0));
  if (unbounded) cache->q = unboundedQuality(T, cache);
  finishOnePhase(cache, liquid, false);
  st.p = p;
  st.T = T;
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzModel::compute1PProperties_pTxi", cache->mediumPointerID,
                   "calculated one phase properties at p=%g, T=%g\n", p, T);
}

namespace {
// Only a state of the asked pair holds everything that pair's step delivers;
// another pair's state at the same inputs is redone from the saturation
// records on. A stored failure is left to the set step to answer.
void recomputeAnotherPairsState(int pair, VLEFluidMixtureCache* cache) {
  if (cache->failedStep == KORVELLA_FAILED_NONE && prCacheOf(cache)->statePair != pair &&
      cache->validityLevel > 2)
    cache->validityLevel = 2;
}
}  // namespace

void PRModel::setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) {
  recomputeAnotherPairsState(KORVELLA_FAILED_phxi, cache);
  VLEFluidModel::setState_phxi(p, h, xi, cache);
}

void PRModel::setState_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) {
  recomputeAnotherPairsState(KORVELLA_FAILED_psxi, cache);
  VLEFluidModel::setState_psxi(p, s, xi, cache);
}

void PRModel::loadComposition(VLEFluidMixtureCache* cache, PRModelCache* work) const {
  for (int i = 0; i < nc; ++i) work->base.state.xi[i] = cache->state.xi[i];
  M_withCachedValues_xi(&work->base);
}

// The temperatures the model answers: its components' data reach up to Tmax;
// downwards the equation and the ideal-gas parts carry the liquid below the
// gas data's lower limit (200 K for most Heat Atlas gases, above the whole
// liquid range of nitrogen or neon), to half the lowest triple point.
void PRModel::temperatureRange(double* Tlow, double* Thigh) const {
  double triple = 1e300;
  for (int i = 0; i < nc; ++i) triple = std::min(triple, liquidLimit(i));
  *Tlow = 0.5 * triple;
  *Thigh = Tmax;
}

// A substance of the Heat Atlas set without a triple point in its data has
// 1 K in its gas record (hydrogen 0.31 K), while no real triple point lies
// below a tenth of the critical temperature (1-pentene's, among the lowest,
// at 0.18). Carried down there the equation's liquid has h and s falling
// with T (dibromomethane below 20 K at 1 bar), and a (p, h) or (p, s) search
// over the range had no bracket.
double PRModel::liquidLimit(int i) const {
  const double own = dataTriple(i);
  if (tripleInData(i)) return own;
  const PureGasModel* g = pureGasModels[i];
  const double plausible = 0.1 * TCritical[i];
  if (g->T_freeze >= plausible && g->T_freeze < TCritical[i]) return g->T_freeze;
  return g->T_min >= plausible && g->T_min < TCritical[i] ? g->T_min : own;
}

double PRModel::dataTriple(int i) const {
  const PureGasModel* g = pureGasModels ? pureGasModels[i] : nullptr;
  return g && g->T_triple > 0.0 ? g->T_triple : TTriple[i];
}

bool PRModel::tripleInData(int i) const {
  return !pureGasModels || !pureGasModels[i] || dataTriple(i) >= 0.1 * TCritical[i];
}

// Where the data hold none, the placeholder (1 K and 1e-4 Pa) is no triple
// point to hand a host, which would take it for the medium's lower limit;
// the information record says -1 there too.
bool PRModel::reportsTriple(int n, const char* function, VLEFluidMixtureCache* cache) const {
  if (n < 0 || n >= nc || tripleInData(n)) return true;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "The data of component %d hold no triple point.\n", n);
  return false;
}

double PRModel::pT_n(int n, VLEFluidMixtureCache* cache) {
  return reportsTriple(n, "PRModel::pT_n", cache) ? VLEFluidModel::pT_n(n, cache) : KORVELLA_INVALID;
}

double PRModel::TT_n(int n, VLEFluidMixtureCache* cache) {
  return reportsTriple(n, "PRModel::TT_n", cache) ? VLEFluidModel::TT_n(n, cache) : KORVELLA_INVALID;
}

bool PRModel::refuseTemperature(double T, const char* function, VLEFluidMixtureCache* cache) const {
  double Tlow = 0.0, Thigh = 0.0;
  temperatureRange(&Tlow, &Thigh);
  if (T >= Tlow && T <= Thigh) return false;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "T=%g K lies outside the range %g K to %g K of the medium.\n", T, Tlow, Thigh);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

// The one-phase temperature at p whose h, s or density (kind 'h', 's', 'd')
// is the target: every temperature of the range is searched, beside the
// saturation states at p where they bound the phase.
bool PRModel::oneTemperatureSearch(double p, double target, char kind, VLEFluidMixtureCache* cache, double* Tout) {
  PRModelCache* c = prCacheOf(cache);
  const bool enthalpy = kind == 'h', density = kind == 'd';
  PRModelCache* work = enthalpy || density ? c->enthalpyWork : c->entropyWork;
  CBrent<PRModel>* brent = enthalpy ? brentEnthalpyPR : density ? brentDensityPR : brentEntropyPR;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  InversionData data{p, lb.T, vd.T, enthalpy ? target : -1e300, kind == 's' ? target : -1e300, 0, work, false,
                     density ? target : -1e300};
  // Beyond the line a composition lacks at p the VLE step found the
  // homogeneous state's temperature.
  double KorvellaFullState::*member = enthalpy ? &KorvellaFullState::h
                                      : density ? &KorvellaFullState::d
                                                : &KorvellaFullState::s;
  if (c->beyondLine == kBeyondLineHomogeneous && beyondMissingLine(target, member, cache)) {
    *Tout = c->beyondLineT;
    return true;
  }
  double Tlow = 0.0, Thigh = 0.0;
  temperatureRange(&Tlow, &Thigh);
  if (!cache->skipVLE && p < cache->state_ccb.p) {
    const double bubble = enthalpy ? lb.h : density ? lb.d : lb.s;
    const double dew = enthalpy ? vd.h : density ? vd.d : vd.s;
    // The density falls where h and s rise.
    // A line the composition does not have at p bounds nothing.
    const bool liquid = !c->bubbleMissing && (density ? target >= bubble : target <= bubble);
    const bool vapour = !c->dewMissing && (density ? target <= dew : target >= dew);
    if (liquid) Thigh = data.T_bubble;
    else if (vapour) Tlow = data.T_dew;
  }
  auto residual = [&](double T) {
    return enthalpy ? specificEnthalpyResiduum(&data, T)
           : density ? densityResiduum(&data, T)
                     : specificEntropyResiduum(&data, T);
  };
  double Tstart = cache->state.T;
  if (!(Tstart >= Tlow && Tstart <= Thigh)) Tstart = 0.5 * (Tlow + Thigh);
  loadComposition(cache, work);
  // The trial states' own failures are not the call's: one message says
  // what failed.
  std::optional<korvella::MessageHold> trial(std::in_place);
  const double fHigh = residual(Thigh);
  const double fLow = residual(Tlow);
  const double fStart = residual(Tstart);
  double T = Tstart;
  const int code = fStart == 0.0 ? 0
                                 : brent->zbrentStart(&data, Tstart, fStart, Tlow, fLow, Thigh, fHigh, &T,
                                                      cache->callbackFunctions);
  trial.reset();
  if (cache->nPerformanceCounters > 0) cache->performanceCounters[PR_EVALUATIONS] += data.evaluations;
  if (code != 0 || data.flashFailed) {
    KORVELLA_ERROR(cache->callbackFunctions,
                   enthalpy  ? "PRModel::compute1PProperties_phxi"
                   : density ? "PRModel::compute1PProperties_pdxi"
                             : "PRModel::compute1PProperties_psxi",
                   cache->mediumPointerID,
                   "No solution found: no temperature between %g K and %g K has %s=%g at p=%g Pa.\n", Tlow,
                   Thigh, enthalpy ? "h" : density ? "d" : "s", target, p);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  *Tout = T;
  return true;
}

// The (p, h) and (p, s) states: the temperature found, then the state there
// with the pair's own derivatives; the inputs stay as given.
void PRModel::oneTemperatureState(double p, double value, char kind, VLEFluidMixtureCache* cache) {
  const bool enthalpy = kind == 'h';
  double KorvellaFullState::*const member = enthalpy ? &KorvellaFullState::h : &KorvellaFullState::s;
  prCacheOf(cache)->statePair = enthalpy ? KORVELLA_FAILED_phxi : KORVELLA_FAILED_psxi;
  KorvellaFullState& st = cache->state;
  st.*member = value;
  st.p = p;
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
  double T = 0.0;
  if (!oneTemperatureSearch(p, value, kind, cache, &T)) return;
  st.T = T;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  // (p, h) by h, not T: a pure fluid's saturated vapour shares its
  // temperature with the liquid.
  const bool vapour = vapourOnly(cache);
  cache->q = vapour ? 1.0 : enthalpy ? qualitySinglePhase_phxi(cache) : qualitySinglePhase_psxi(cache);
  // Beyond the line a composition lacks at p the stable root tells the side.
  const bool unbounded = beyondMissingLine(value, member, cache) || withoutLines(cache);
  const bool liquid =
      cache->skipVLE || unbounded
          ? liquidRootStable(T, p, st.x)
          : !vapour && liquidBeside(lb.T, vd.T, enthalpy ? value < (lb.h + vd.h) / 2.0 : T < (lb.T + vd.T) / 2.0);
  if (unbounded) cache->q = unboundedQuality(T, cache);
  finishOnePhase(cache, liquid, false);
  if (cache->computeFailed) return;
  // The search ends at a jump of the residual as it ends at a root: an
  // object that skips the saturation work, given an h or s inside the dome,
  // ends where the stable root changes sides, and neither root has the
  // target there. The tolerance is that of 1e-7 T in temperature.
  const double reached = st.*member;
  if (!(std::fabs(reached - value) <= 1e-7 * st.cp * (enthalpy ? T : 1.0))) {
    KORVELLA_ERROR(cache->callbackFunctions,
                   enthalpy ? "PRModel::compute1PProperties_phxi" : "PRModel::compute1PProperties_psxi",
                   cache->mediumPointerID,
                   "No one-phase state at p=%g Pa has %s=%g: the state at T=%.10g K, where the search ended, "
                   "has %g.\n",
                   p, enthalpy ? "h" : "s", value, T, reached);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  st.p = p;
  st.*member = value;
  KORVELLA_DEBUG(cache->callbackFunctions,
                 enthalpy ? "HelmholtzModel::compute1PProperties_phxi" : "HelmholtzModel::compute1PProperties_psxi",
                 cache->mediumPointerID, "calculated one phase properties at p=%g, %s=%g\n", p, enthalpy ? "h" : "s",
                 value);
}

void PRModel::compute1PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  oneTemperatureState(p, h, 'h', cache);
}

void PRModel::compute1PProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  oneTemperatureState(p, s, 's', cache);
}

// The (p, T) state at the temperature found, checked against the density.
void PRModel::compute1PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  st.p = p;
  st.d = d;
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
  double T = 0.0;
  if (!oneTemperatureSearch(p, d, 'd', cache, &T)) return;
  const int evaluations = cache->nPerformanceCounters > 0 ? cache->performanceCounters[PR_EVALUATIONS] : 0;
  compute1PProperties_pTxi(p, T, xi, cache);
  if (cache->nPerformanceCounters > 0) cache->performanceCounters[PR_EVALUATIONS] += evaluations;
  if (cache->computeFailed) return;
  if (!(std::fabs(st.d - d) <= 1e-6 * d)) {
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute1PProperties_pdxi", cache->mediumPointerID,
                   "No solution found for p=%g Pa, d=%g kg/m3: the state found at T=%g K has d=%.10g.\n", p, d, T,
                   st.d);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  st.d = d;
}

// h and s at (p, T) in a work cache: one root outside [T_bubble, T_dew], the
// flashed split inside it. False when that flash did not converge.
namespace {
bool stateInWork(PRModel& model, double p, double T, double T_bubble, double T_dew, PRModelCache* work) {
  VLEFluidMixtureCache& w = work->base;
  KorvellaFullState& st = w.state;
  st.T = T;
  st.p = p;
  w.state_l_bubble.T = T_bubble;
  w.state_v_dew.T = T_dew;
  // Beyond a line the composition lacks at p (its -1) nothing bounds the
  // split: the equilibrium at T itself, a split or the homogeneous feed;
  // neither (two liquids, three phases) is no value.
  const bool unbounded = model.nc > 1 && ((T_bubble == KORVELLA_INVALID && T_dew > 0.0 && T < T_dew) ||
                                          (T_dew == KORVELLA_INVALID && T_bubble > 0.0 && T > T_bubble));
  int phases = 0;
  if (unbounded) {
    phases = model.phasesWithoutBound(T, p, T_dew > 0.0, &w, 1e-13);
    if (phases == 0) return false;
  }
  if (unbounded ? phases == kBeyondLineSplit : model.nc > 1 && T_bubble < T && T < T_dew) {
    KorvellaFullState& l = w.state_liq;
    KorvellaFullState& v = w.state_vap;
    // Converged as the state's own flash is: beside a pure fluid the sum's
    // default tolerance leaves q uncertain in its fifth digit, and a search
    // on such a residual ends off its target.
    if (!unbounded && !model.flash(T, p, st.xi, &w.q, l.xi, v.xi, &l.d, &v.d, &w, 1e-13)) {
      l.xi[0] = KORVELLA_NOT_COMPUTED;  // the next flash starts afresh
      return false;
    }
    model.cp_h_s_beta_kappa(p, T, v.xi, v.x, v.d, &work->eos_vap, &v.cp, &v.h, &v.s, &v.beta, &v.kappa);
    model.cp_h_s_beta_kappa(p, T, l.xi, l.x, l.d, &work->eos_liq, &l.cp, &l.h, &l.s, &l.beta, &l.kappa);
    const double q = w.q;
    st.h = (1.0 - q) * l.h + q * v.h;
    st.s = (1.0 - q) * l.s + q * v.s;
    st.d = 1.0 / std::max((1.0 - q) * Korvella_calculateVolume(l.d) + q * Korvella_calculateVolume(v.d), 1e-12);
    return true;
  }
  model.calc_values(T, st.xi, false, st.x, &work->eos_state);
  work->eos_state.M = st.M;
  const double Rs = model.R / st.M;
  // Without saturation states (an object that skips that work) the stable
  // root tells the side.
  // Nor with neither line at p (a mixture's -1 for both).
  const bool noSaturation = (T_bubble == KORVELLA_NOT_COMPUTED && T_dew == KORVELLA_NOT_COMPUTED) ||
                            (model.nc > 1 && T_bubble == KORVELLA_INVALID && T_dew == KORVELLA_INVALID);
  const bool below = T < (T_bubble + T_dew) / 2.0;
  if (noSaturation || unbounded ? model.liquidRootStable(T, p, st.x) : liquidBeside(T_bubble, T_dew, below))
    model.rhol(T, p, Rs, &st.d, false, &work->eos_state);
  else
    model.rhov(T, p, &st.d, false, &work->eos_state);
  st.d = p / (work->eos_state.Z * Rs * T);
  model.cp_h_s_beta_kappa(p, T, st.xi, st.x, st.d, &work->eos_state, &st.cp, &st.h, &st.s, &st.beta, &st.kappa);
  return true;
}
}  // namespace

double PRModel::specificEnthalpy_pTxi(double p, double T, double T_bubble, double T_dew, PRModelCache* work) {
  if (!stateInWork(*this, p, T, T_bubble, T_dew, work)) return std::nan("");
  return work->base.state.h;
}

double PRModel::specificEntropy_pTxi(double p, double T, double T_bubble, double T_dew, PRModelCache* work) {
  if (!stateInWork(*this, p, T, T_bubble, T_dew, work)) return std::nan("");
  return work->base.state.s;
}

// After a failed flash the search is lost: the rest of it costs nothing.
double PRModel::specificEnthalpyResiduum(void* record, double T) {
  InversionData* d = static_cast<InversionData*>(record);
  ++d->evaluations;
  if (d->flashFailed) return std::nan("");
  const double f = d->h - specificEnthalpy_pTxi(d->p, T, d->T_bubble, d->T_dew, d->work);
  if (std::isnan(f)) d->flashFailed = true;
  return f;
}

double PRModel::specificEntropyResiduum(void* record, double T) {
  InversionData* d = static_cast<InversionData*>(record);
  ++d->evaluations;
  if (d->flashFailed) return std::nan("");
  const double f = d->s - specificEntropy_pTxi(d->p, T, d->T_bubble, d->T_dew, d->work);
  if (std::isnan(f)) d->flashFailed = true;
  return f;
}

double PRModel::densityResiduum(void* record, double T) {
  InversionData* d = static_cast<InversionData*>(record);
  ++d->evaluations;
  if (d->flashFailed) return std::nan("");
  if (!stateInWork(*this, d->p, T, d->T_bubble, d->T_dew, d->work)) {
    d->flashFailed = true;
    return std::nan("");
  }
  return d->d - d->work->base.state.d;
}

}  // namespace Korvella
