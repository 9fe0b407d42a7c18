/*
 * Builds PureGasModel records for the XTR media. The applicability check matches the library and
 * medium names and stores the medium number and flags in the key map; construct reads them, so it
 * depends on that check. Construct installs the fitted functions first, then may replace heat
 * capacity, enthalpy and entropy by the reference equation's ideal part, and for water adds one of
 * three condensation variants. The reference state is set after these choices, once the final
 * functions are in place.
 */
#include "gas/xtr_gas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/message.h"
#include "gas/condensate_liquid_model.h"
#include "gas/nasa_data.h"
#include "gas/pure_gas_factory.h"
#include "gas/xtr_data.h"
#include "gas/xtr_water.h"

namespace {

// dataIndex: [0] the XTR medium, [1] its NASA species (-1 when none).
const XTR_MediumData& record(PureGasModel* m) { return XTR_mediumData[m->dataIndex[0]]; }

// Goes through the record's own pointer, as tdp does, so it follows whichever heat capacity
// construct has chosen. Calling the fit directly would disagree with the entropy once the
// reference equation is in use.
double dsdT(PureGasModel* m, double, double T) { return m->isobaricSpecificHeatCapacity(m, T) / T; }
double dsdp(PureGasModel* m, double p, double) { return XTR_dspecificEntropydp_G(m, p); }
double absoluteEntropy(PureGasModel* m, double T) {
  return m->dataIndex[1] >= 0 ? NASA_specificEntropy(m->dataIndex[1], T) : PGM_NOT_AVAILABLE;
}
void tdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = m->isobaricSpecificHeatCapacity(m, T);
  *h = m->specificEnthalpy(m, T);
}
void derTdp(double* dcp, PureGasModel* m, double T) { *dcp = XTR_der1_specificIsobaricHeatCapacity_G(m, T); }

void info(PureGasInfoStruct* destination, PureGasModel* m) {
  const XTR_MediumData& r = record(m);
  PureGasInfoStruct out{};
  PGM_copyText(out.mediumName, 256, r.name);
  PGM_copyText(out.modelDescription, sizeof out.modelDescription,
               "KorvellaXTR for properties with eXtended Temperature Range (XTR)");
  PGM_copyText(out.literatureReference, sizeof out.literatureReference, "unpublished");
  PGM_copyText(out.remark, sizeof out.remark, r.displayName);
  const std::string source = std::string("Reference data from Refprop (dew line properties), fit by Nuv. ") + r.description;
  PGM_copyText(out.dataSource, sizeof out.dataSource, source.c_str());
  out.T_min = m->T_min;
  out.T_max = m->T_max;
  // The two reserved fields carry the range in which all three gas fits rest on data: the largest
  // lower and the smallest upper limit. Lower data limits of 200, 250 and 220 K give 250 K.
  out.reserved1 = std::max({r.blocks[XTR_GAS_CP].T_min_data, r.blocks[XTR_GAS_CONDUCTIVITY].T_min_data,
                            r.blocks[XTR_GAS_VISCOSITY].T_min_data});
  out.reserved2 = std::min({r.blocks[XTR_GAS_CP].T_max_data, r.blocks[XTR_GAS_CONDUCTIVITY].T_max_data,
                            r.blocks[XTR_GAS_VISCOSITY].T_max_data});
  *destination = out;
}

// The liquid-model path: vaporisation from the gas and liquid enthalpies,
// everything else simple water.
void condensateLiquid(PureGasModel* m, Korvella_CMediumInformation* component, CallbackFunctions* context,
                      bool* attached) {
  const std::string liquidName = std::string("KorvellaXTR.") + component->medium;
  *attached = PGM_attachCondensateLiquidModel(m, liquidName.c_str(), 273.15,
                                              XTR_specificEnthalpyOfEvaporation(XTR_WATER, 273.15), context);
  // Saturation functions are added only on success. After a failure the caller sees attached as
  // false and installs a complete water variant instead.
  if (*attached) XTR_installSimpleWaterSaturation(m);
}

}  // namespace

int PGM_KorvellaXTR_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions*) {
  if (!component || !component->library || !component->medium || !component->customModelInfo) return 0;
  if (std::strcmp(component->library, "KORVELLAXTR") != 0) return 0;
  const int i = XTR_getMediumIndex(component->medium);
  if (i < 0) return 0;
  Korvella_CMap* keys = component->customModelInfo;
  keys->setDouble(keys, PGM_IDENTIFIER_KEY, PGM_ID_KORVELLAXTR);
  keys->setDouble(keys, PGM_KORVELLAXTR_ID_KEY, i);
  // Water is the one medium flagged for condensation and freezing; this flag later decides whether
  // construct enters its condensation branch.
  keys->setBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, i == XTR_WATER);
  keys->setBoolean(keys, PGM_SUPPORTS_FREEZING_KEY, i == XTR_WATER);
  return 1;
}

PureGasModel* PGM_KorvellaXTR_construct(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  Korvella_CMap* keys = component ? component->customModelInfo : nullptr;
  const double index = keys ? keys->getDouble(keys, PGM_KORVELLAXTR_ID_KEY, -1.0) : -1.0;
  // The negated test also rejects NaN, and a null component or key map arrives here as -1, so both
  // pointers are valid from here on.
  if (!(index >= 0.0 && index < XTR_NUMBER_OF_MEDIUMS)) return nullptr;
  const int i = static_cast<int>(index);
  const XTR_MediumData& r = XTR_mediumData[i];
  PureGasModel* m = PureGasModel_construct();
  if (!m) return nullptr;
  m->dataIndex[0] = i;
  m->dataIndex[1] = NASA_mediumID(r.formula);
  m->name = r.displayName;
  // The record's range is the overlap of the three gas fits. Lower limits of 150, 200 and 180 K
  // give 200 K, and upper limits of 2000, 1500 and 1800 K give 1500 K.
  m->T_min = std::max({r.blocks[XTR_GAS_CP].T_min, r.blocks[XTR_GAS_CONDUCTIVITY].T_min,
                       r.blocks[XTR_GAS_VISCOSITY].T_min});
  m->T_max = std::min({r.blocks[XTR_GAS_CP].T_max, r.blocks[XTR_GAS_CONDUCTIVITY].T_max,
                       r.blocks[XTR_GAS_VISCOSITY].T_max});
  m->molarMass = r.molarMass;
  m->specificGasConstant = PGM_UNIVERSAL_GAS_CONSTANT / r.molarMass;
  m->h_formation = r.h_F;
  m->acentricFactor = r.acentricFactor;
  m->T_crit = r.T_crit;
  m->p_crit = r.p_crit;
  m->T_triple = r.T_triple;
  m->p_triple = r.p_triple;
  m->p_reference = 1e5;
  m->referenceState = 5;
  m->componentKind = PGM_KIND_IDEAL_GAS;

  m->specificEnthalpy = XTR_specificEnthalpy_G;
  m->isobaricSpecificHeatCapacity = XTR_specificIsobaricHeatCapacity_G;
  m->der_isobaricSpecificHeatCapacity = XTR_der1_specificIsobaricHeatCapacity_G;
  m->specificEntropy = XTR_specificEntropy_G;
  m->dspecificEntropydT_p = dsdT;
  m->dspecificEntropydp_T = dsdp;
  m->s0_ref = absoluteEntropy;
  m->dynamicViscosity = XTR_dynamicViscosity_G;
  m->dDynamicViscositydT = XTR_der_dynamicViscosity_G;
  m->thermalConductivity = XTR_thermalConductivity_G;
  m->dThermalConductivitydT = XTR_der_thermalConductivity_G;
  m->temperatureDependentProperties_T = tdp;
  m->der_temperatureDependentProperties_T = derTdp;
  m->getInfoStruct = info;
  // The reference equation's ideal part in place of the fit, on request or
  // where the fit is missing; methane has none.
  const bool asked = component->getBooleanParameterValue(component, "REFPROPCPPMODEL", 0) != 0;
  // A zero leading coefficient marks a missing heat-capacity fit, which forces the reference
  // equation even without the parameter.
  if (asked || r.blocks[XTR_GAS_CP].c[0] == 0.0) {
    // Methane has the last index, so a plain upper bound keeps it out of the shorter coefficient
    // tables.
    if (i < XTR_NUMBER_OF_REFPROP_MEDIUMS) {
      m->specificEnthalpy = XTR_RefpropCPPModel_h;
      m->isobaricSpecificHeatCapacity = XTR_RefpropCPPModel_cp;
      m->specificEntropy = XTR_RefpropCPPModel_s;
      // Replaces tdp, which would also give correct values through the new pointers but would
      // evaluate the sums twice.
      m->temperatureDependentProperties_T = XTR_RefpropCPPModel_h_cp;
    } else {
      // The error is reported but construction goes on, and the fitted functions installed above
      // remain.
      KORVELLA_ERROR(context, "PGM_KorvellaXTR_construct", -2,
                     "REFPROPCPPMODEL is not available for %s; the fitted heat capacity is used.\n", r.displayName);
    }
  }
  bool attached = false;
  if (keys->getBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, 0)) {
    m->componentKind = PGM_KIND_CONDENSING;
    m->T_freeze = 273.15;
    // The liquid model takes precedence: IAPWSHYLANDWEXLER is looked at only when no liquid was
    // requested or attaching it failed.
    if (component->getBooleanParameterValue(component, "USELIQUIDMODEL", 0))
      condensateLiquid(m, component, context, &attached);
    if (!attached) {
      if (component->getBooleanParameterValue(component, "IAPWSHYLANDWEXLER", 0))
        XTR_installDetailedWater(m);
      else
        XTR_installSimpleWater(m);
    }
  }
  // The fit and the reference equation have different integration constants, so the offsets can
  // only be settled after the choice between them. Moving this call above the replacement would
  // leave offsets that belong to the other form.
  m->SetReferenceState(5, m, context);
  XTR_fixDetailedWater(m);
  return m;
}
