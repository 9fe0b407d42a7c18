// The model record of a pair of media and the closed-form pieces of the
// exchanger computation: effectiveness-NTU relations, the property dispatch
// by medium type, saturation states and the sizing of zones.
#include "ntu/ntu_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"
#include "korvella/gas.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "ntu/ntu_cache.h"
#include "numerics/correlations.h"

namespace {

constexpr const char* kCreate = "Korvella_NTU_createExternalObject_errorInterface";
constexpr const char* kSizing = "caculateNeededLength_HX";

const char* nameOf(const char* name) { return name ? name : ""; }

// Checks one side and counts it into the model (when one is given).
bool checkSide(NTU_MediumPairDescription* d, int side, NTU_Model* model, CallbackFunctions* context,
               bool report) {
  const char* type = d->fluidType[side];
  const char* name = nameOf(d->mediumName[side]);
  auto refuse = [&](const char* format) {
    if (report) KORVELLA_FATAL(context, kCreate, -2, format, name);
    return false;
  };
  if (d->nc[side] < 1 || d->nc[side] > NTU_MAX_COMPONENTS) {
    if (report)
      KORVELLA_FATAL(context, kCreate, -2,
                     "\n The number of components (=%i) of '%s' must be 1 to %i for an NTU side!\n",
                     d->nc[side], name, NTU_MAX_COMPONENTS);
    return false;
  }
  if (type && std::strcmp(type, "VLEFluid") == 0) {
    if (model) model->numberOfVLEFluids += 1;
    d->fluidTypeId[side] = NTU_FLUID_VLE;
    d->condensingIndex[side] = -1;
    int nc = 0;
    if (!d->mediumName[side] || !Korvella_VLEFluid_isValid_noError(name, &nc))
      return refuse("\n '%s' is not a valid VLEFluid medium!\n");
    return true;
  }
  if (type && std::strcmp(type, "Gas") == 0) {
    if (model) model->numberOfGases += 1;
    d->fluidTypeId[side] = NTU_FLUID_GAS;
    int nc = 0;
    if (!d->mediumName[side] || !Korvella_Gas_isValid_noError(name, d->condensingIndex[side], &nc))
      return refuse("\n '%s' is not a valid Gas medium!\n");
    if (model && (d->gasFlags[side] & 1)) {
      model->isCondensing[side] = 1;
      if (d->gasFlags[side] & 2) model->condensingFlag2[side] = 1;
    }
    return true;
  }
  if (type && std::strcmp(type, "Liquid") == 0) {
    if (model) model->numberOfLiquids += 1;
    d->fluidTypeId[side] = NTU_FLUID_LIQUID;
    // The _getInfo form knows the names of several components too (brines
    // of a mass fraction per call, ideal mixtures), which the plain test
    // refuses for want of a composition.
    int nc = 0;
    if (!d->mediumName[side] || !Korvella_Liquid_isValid_getInfo(name, &nc, nullptr, 0))
      return refuse("\n '%s' is not a valid Liquid medium!\n");
    return true;
  }
  if (type && std::strcmp(type, "RealMixture") == 0) {
    d->fluidTypeId[side] = NTU_FLUID_REALMIXTURE;
    if (report) KORVELLA_FATAL(context, kCreate, -2, "\n There is no defined model for RealMixture-medium!\n");
    return false;
  }
  if (report)
    KORVELLA_FATAL(context, kCreate, -2, "\n Only the following fluid-types are acceptable:\n  VLEFluid, Liquid, or Gas\n");
  return false;
}

int combinationOf(int vle, int liquids, int gases) {
  if (liquids == 2) return NTU_LIQUID_LIQUID;
  if (liquids == 1 && vle == 1) return NTU_VLE_LIQUID;
  if (liquids == 1 && gases == 1) return NTU_LIQUID_GAS;
  if (vle == 2) return NTU_VLE_VLE;
  if (vle == 1 && gases == 1) return NTU_VLE_GAS;
  return NTU_GAS_GAS;
}

}  // namespace

void NTU_setFluidTypeIds(NTU_MediumPairDescription* d) {
  for (int side = 0; side < 2; ++side) {
    const char* type = d->fluidType[side];
    if (!type) continue;
    if (std::strcmp(type, "VLEFluid") == 0) {
      d->fluidTypeId[side] = NTU_FLUID_VLE;
      d->condensingIndex[side] = -1;  // a VLE fluid has none
    } else if (std::strcmp(type, "Liquid") == 0)
      d->fluidTypeId[side] = NTU_FLUID_LIQUID;
    else if (std::strcmp(type, "Gas") == 0)
      d->fluidTypeId[side] = NTU_FLUID_GAS;
  }
}

bool NTU_checkMediumPair(NTU_MediumPairDescription* d, CallbackFunctions* context, bool report) {
  return checkSide(d, 0, nullptr, context, report) && checkSide(d, 1, nullptr, context, report);
}

NTU_Model* NTU_constructModel(NTU_MediumPairDescription* d, const char* /*instanceName*/,
                              CallbackFunctions* context) {
  auto* model = static_cast<NTU_Model*>(std::calloc(1, sizeof(NTU_Model)));
  if (!model) return nullptr;
  model->computeNTUs = computeNTUs;
  model->ntuHX_epsHXCDotRatio = ntuHX_epsHXCDotRatio;
  model->epsHX_ntuHXCDotRatio = epsHX_ntuHXCDotRatio;
  model->T_phxi = NTU_T_phxi;
  model->h_pTxi = NTU_h_pTxi;
  model->condensingIndex[0] = model->condensingIndex[1] = -1;
  for (int side = 0; side < 2; ++side) {
    if (!checkSide(d, side, model, context, true)) {
      NTU_destructModel(model);
      return nullptr;
    }
  }
  model->fluidTypeId[0] = d->fluidTypeId[0];
  model->fluidTypeId[1] = d->fluidTypeId[1];
  model->combinationType = combinationOf(model->numberOfVLEFluids, model->numberOfLiquids, model->numberOfGases);
  const int type = model->combinationType;
  if (type == NTU_VLE_GAS || type == NTU_LIQUID_GAS || type == NTU_GAS_GAS) {
    for (int side = 0; side < 2; ++side) {
      if (model->fluidTypeId[side] != NTU_FLUID_GAS) continue;
      if (d->condensingIndex[side] > 0 && model->isCondensing[side])
        model->condensingIndex[side] = d->condensingIndex[side] - 1;
    }
  }
  return model;
}

void NTU_destructModel(NTU_Model* model) { std::free(model); }
void NTU_removeModel(NTU_Model* model) { NTU_destructModel(model); }

// ---- Effectiveness-NTU relations ----------------------------------------------------------

// The textbook forms are rearranged so that nothing cancels: 1 - exp(x) is
// taken as -expm1(x), and in counter flow 1 - Cr e = (1 - e) + (1 - Cr) e, two
// terms of one sign (1 - Cr is exact near balance). Otherwise a capacity ratio
// a few ulps off 1, or a tiny NTU, gives an effectiveness of 0, and a large
// NTU with Cr > 1 overflows exp into NaN.
double epsHX_ntuHXCDotRatio(int flowArrangement, double NTU, double Cr) {
  if (flowArrangement == NTU_PARALLEL_FLOW) return -std::expm1(-NTU * (1.0 + Cr)) / (1.0 + Cr);
  if (flowArrangement == NTU_COUNTER_FLOW) {
    if (std::fabs(Cr - 1.0) > 1e-30) {
      const double x = NTU * (Cr - 1.0);
      if (x <= 0.0) {
        const double oneMinusE = -std::expm1(x);
        return oneMinusE / (oneMinusE + (1.0 - Cr) * (1.0 - oneMinusE));
      }
      // Cr > 1: numerator and denominator divided by e, which may overflow.
      const double oneMinusInverse = -std::expm1(-x);
      return oneMinusInverse / (oneMinusInverse + (Cr - 1.0));
    }
    return 1.0 / (1.0 + 1.0 / NTU);
  }
  return 0.0;
}

double ntuHX_epsHXCDotRatio(int flowArrangement, double eps, double Cr) {
  if (flowArrangement == NTU_PARALLEL_FLOW) return -std::log1p(-eps * (1.0 + Cr)) / (1.0 + Cr);
  if (flowArrangement == NTU_COUNTER_FLOW) {
    // (1 - eps Cr)/(1 - eps) = 1 + eps (1 - Cr)/(1 - eps).
    if (Cr > 1.0000001 || Cr < 0.9999999) return std::log1p(eps * (1.0 - Cr) / (1.0 - eps)) / (1.0 - Cr);
    return eps / (1.0 - eps);
  }
  return -1.0;
}

// ---- Property dispatch ---------------------------------------------------------------------

double NTU_T_phxi(const double* xi, int typeId, void* mediumObject, double p, double h) {
  switch (typeId) {
    case NTU_FLUID_VLE:
      return Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, mediumObject);
    case NTU_FLUID_LIQUID:
      return Korvella_LiquidObjectFunctions_temperature_hxi(h, xi, mediumObject);
    case NTU_FLUID_GAS:
      return Korvella_GasObjectFunctions_temperature_phxi(p, h, xi, mediumObject);
    default:
      return NTU_NOT_COMPUTED;
  }
}

double NTU_h_pTxi(const double* xi, int typeId, void* mediumObject, double p, double T) {
  switch (typeId) {
    case NTU_FLUID_VLE:
      return Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, xi, mediumObject);
    case NTU_FLUID_LIQUID:
      return Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, xi, mediumObject);
    case NTU_FLUID_GAS:
      return Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, mediumObject);
    default:
      return NTU_NOT_COMPUTED;
  }
}

void calcSatProperties(double p, double pCrit, const double* xi, void* mediumObject, int typeId,
                       int condensingIndex, int which, double* h, double* T) {
  *h = NTU_NOT_COMPUTED;
  *T = -1.0;
  if (typeId == NTU_FLUID_VLE && pCrit > 0.0 && p <= pCrit) {
    if (which == NTU_BUBBLE_POINT) {
      *h = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, mediumObject);
      *T = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, mediumObject);
    } else {
      *h = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, mediumObject);
      *T = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, mediumObject);
    }
    return;
  }
  if (typeId != NTU_FLUID_GAS || condensingIndex < 0 || condensingIndex >= NTU_MAX_FRACTIONS || !xi ||
      which != NTU_DEW_POINT)
    return;
  const double x = xi[condensingIndex];
  if (!(x > 0.0) || !(x < 1.0)) return;
  // The saturated state is asked per kg of dry gas, so the dry components'
  // fractions are taken relative to the dry gas.
  double xidg[NTU_MAX_FRACTIONS] = {};
  for (int j = 0, k = 0; j < NTU_MAX_FRACTIONS; ++j) {
    if (j == condensingIndex) continue;
    xidg[k++] = xi[j] / (1.0 - x);
  }
  double d = 0.0, s = 0.0, Y = 0.0;
  Korvella_MoistAir_properties_phumRatiophixidg(p, x / (1.0 - x), 99.999999, xidg, mediumObject, &d, h, &s, T, &Y);
}

// ---- Zone sizing ---------------------------------------------------------------------------

void caculateNeededLength_HX(int iHX, NTU_Cache* cache) {
  NTU_HeatExchangerRecord& hx = cache->hx[iHX];
  if (hx.dT_pp_HX <= 0.0)
    KORVELLA_ERROR(cache->context, kSizing, cache->instanceId,
                   "\nNTU-DEBUG: hx[iHX=%i].dT_pp_HX (=%e) must be always positive!!!\n", iHX, hx.dT_pp_HX);
  hx.UA_HX = 0.0;
  const int zones = std::min(hx.nZones, NTU_MAX_ZONES);
  for (int i = 0; i < zones; ++i) {
    const double a = hx.dT_HC[i];
    const double b = hx.dT_HC[i + 1];
    const double dTmax = std::max(a, b);
    const double dTmin = std::min(a, b);
    // ln(dTmax/dTmin) as log1p of the relative difference: with end
    // differences microkelvins apart the quotient alone would round away the
    // digits the mean difference is made of.
    const double LMTD = std::fabs(a - b) >= 1e-6 ? (dTmax - dTmin) / std::log1p((dTmax - dTmin) / dTmin)
                                                 : (dTmax + dTmin) * 0.5;
    const double QDot = std::fabs(hx.dHDot_zone[0][i + 1]);
    const double UA = QDot / LMTD;
    hx.UA_HX += UA;
    hx.dTmax_zone[i] = dTmax;
    hx.dTmin_zone[i] = dTmin;
    hx.LMTD_zone[i] = LMTD;
    hx.QDot_zone[i] = QDot;
    hx.UA_zone[i] = UA;
    hx.UA_zone2[i] = UA;
    hx.UA_sum = hx.UA_HX;
    for (int side = 0; side < 2; ++side) {
      const double dT = hx.dT_zone[side][i + 1];
      const double cp = std::fabs(dT) > 0.0 ? std::min(hx.dh_zone[side][i + 1] / dT, 1e15) : 1e15;
      hx.cp_zone[side][i] = cp;
      hx.C_zone[side][i] = cp * hx.mDot[side][i];
    }
  }
  if (Korvella_isInvalid(hx.UA_HX) || hx.UA_HX < 0.0)
    KORVELLA_ERROR(cache->context, kSizing, cache->instanceId,
                   "\nNTU-DEBUG: hx[iHX=%i].UA_HX (=%e) must be valid and positive (or zero)!!!\n", iHX, hx.UA_HX);
}
