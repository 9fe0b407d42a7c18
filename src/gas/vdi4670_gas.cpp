/*
 * Builds gas records for two library names that differ in the source of heat capacity, enthalpy
 * and entropy: NASA species data for one, the VDI 4670 polynomials for the other. The
 * applicability test looks the medium up and leaves its indices and flags as keys in the
 * component's map; the constructor reads them back, so those keys must be there first. The indices
 * then sit in dataIndex, where the operations find their table rows. Transport comes from the Heat
 * Atlas in both, and the saturation operations are attached only when the condensation flag is
 * set.
 */
#include "gas/vdi4670_gas.h"

#include <cmath>
#include <cstring>

#include "gas/nasa_data.h"
#include "gas/pure_gas_factory.h"
#include "gas/vdi4670.h"
#include "gas/vdiwa2006.h"
#include "gas/vdiwa2006_gas.h"

namespace {

// dataIndex: [0] the VDI 4670 medium, [1] its Heat Atlas substance, [2] its
// NASA species (-1 when none).
int medium(PureGasModel* m) { return m->dataIndex[0]; }
// Can be -1, which absoluteEntropy checks. The operations on NASA data do not; they rely on
// PGM_VDI4670_construct refusing such a record.
int nasa(PureGasModel* m) { return m->dataIndex[2]; }

// The floor keeps the logarithm finite at p = 0: with p_reference 1e5 Pa, pressures below 1e-7 Pa
// all count as 1e-7 Pa.
double logPressureRatio(PureGasModel* m, double p) { return std::log(std::fmax(p / m->p_reference, 1e-12)); }
double dsdp(PureGasModel* m, double p, double) {
  // Zero where the floor holds the entropy constant, so slope and value agree; this also avoids
  // dividing by p = 0.
  return p / m->p_reference > 1e-12 ? -m->specificGasConstant / p : 0.0;
}
double absoluteEntropy(PureGasModel* m, double T) {
  // s_offset is not added, so the value stays absolute whatever reference state the record is in,
  // and PGM_SetReferenceState can use it as a target.
  return nasa(m) >= 0 ? NASA_specificEntropy(nasa(m), T) : PGM_NOT_AVAILABLE;
}

// ---- on NASA data ----------------------------------------------------------------------
double nasaCp(PureGasModel* m, double T) { return NASA_isobaricMolarHeatCapacity(nasa(m), T) / m->molarMass; }
double nasaDcp(PureGasModel* m, double T) { return NASA_disobaricMolarHeatCapacitydT(nasa(m), T) / m->molarMass; }
double nasaH(PureGasModel* m, double T) { return NASA_molarEnthalpy(nasa(m), T) / m->molarMass + m->h_offset; }
double nasaS(PureGasModel* m, double p, double T) {
  // The last term lowers the entropy as pressure rises: for nitrogen at 2e5 Pa with p_reference
  // 1e5 Pa it takes off 296.8 ln 2 = 205.7 J/(kg K).
  return m->s_offset + NASA_molarEntropy(nasa(m), T) / m->molarMass - m->specificGasConstant * logPressureRatio(m, p);
}
double nasaDsdT(PureGasModel* m, double, double T) { return NASA_dmolarEntropydT(nasa(m), T) / m->molarMass; }
void nasaTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = nasaCp(m, T);
  *h = nasaH(m, T);
}
void nasaDerTdp(double* dcp, PureGasModel* m, double T) { *dcp = nasaDcp(m, T); }

// ---- the guideline's polynomials --------------------------------------------------------
double polyCp(PureGasModel* m, double T) { return VDI4670_isobaricMolarHeatCapacity(medium(m), T) / m->molarMass; }
double polyDcp(PureGasModel* m, double T) {
  return VDI4670_disobaricMolarHeatCapacitydT(medium(m), T) / m->molarMass;
}
double polyH(PureGasModel* m, double T) { return VDI4670_specificEnthalpy(medium(m), T) + m->h_offset; }
double polyS(PureGasModel* m, double p, double T) {
  return m->s_offset + VDI4670_molarEntropy(medium(m), T) / m->molarMass -
         m->specificGasConstant * logPressureRatio(m, p);
}
double polyDsdT(PureGasModel* m, double, double T) { return VDI4670_dmolarEntropydT(medium(m), T) / m->molarMass; }
// Both from one t = T/273.15 and its fourth root, as the guideline writes them.
void polyTdp(double* h, double* cp, PureGasModel* m, double T) {
  // These must be the same powers the single-property functions form, or this pair would drift
  // away from polyCp and polyH.
  const double t = T / VDI4670_referenceTemperature;
  const double q = std::sqrt(std::sqrt(t));
  const double r = 1.0 / q;
  *cp = VDI4670_isobaricMolarHeatCapacity_Tr25(medium(m), T, t, q, r) / m->molarMass;
  *h = VDI4670_molarEnthalpy_Tr25(medium(m), T, t, q, r) / m->molarMass + m->h_offset;
}
void polyDerTdp(double* dcp, PureGasModel* m, double T) { *dcp = polyDcp(m, T); }

// ---- transport from the Heat Atlas -------------------------------------------------------
// The Heat Atlas polynomials end at half the guideline's range and turn over
// soon after (air's viscosity falls to zero near 2500 K), so above their end
// they are taken there and do not change with T. Below their start (water
// vapour under 273.15 K) they stay smooth and are used as they are.
bool transportHeld(PureGasModel* m, double T) { return T > m->T_maxTransport; }
double transportT(PureGasModel* m, double T) { return std::fmin(T, m->T_maxTransport); }
double eta(PureGasModel* m, double T) { return VDIWA2006_dynViscosity_gas(m->dataIndex[1], transportT(m, T)); }
double detadT(PureGasModel* m, double T) {
  // The value is held above the limit, so its derivative has to be 0 there; at the limit itself
  // the polynomial's slope still applies.
  return transportHeld(m, T) ? 0.0 : der_VDIWA2006_dynViscosity_gas(m->dataIndex[1], T, 1.0);
}
double lambda(PureGasModel* m, double T) { return VDIWA2006_thermalConductivity_gas(m->dataIndex[1], transportT(m, T)); }
double dlambdadT(PureGasModel* m, double T) {
  return transportHeld(m, T) ? 0.0 : der_VDIWA2006_thermalConductivity_gas(m->dataIndex[1], T, 1.0);
}

// ---- water ------------------------------------------------------------------------------
double dhv(PureGasModel*, double T) { return VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(T); }
double ddhv(PureGasModel*, double T) { return der_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(T, 1.0); }
double dhd(PureGasModel*, double T) { return VDI4670_MoistAir_specificEnthalpyOfSublimation_T(T); }
double ddhd(PureGasModel*, double T) { return der_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(T, 1.0); }
// Serves as second derivative of the linear latent heats and as both derivatives of the constant
// liquid density.
double zero(PureGasModel*, double) { return 0.0; }
double rhoLiquid(PureGasModel*, double) { return 999.97; }

// Gives in one call what the separate water operations give, and has to stay consistent with them.
// The three second-derivative outputs are written only when second is nonzero; otherwise their
// pointers are not touched.
void condensation(PureGasModel*, double T, int second, double* p, double* dp, double* d2p, double* hv, double* hd,
                  double* dhv_dT, double* dhd_dT, double* d2hv, double* d2hd) {
  *hv = VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(T);
  *hd = VDI4670_MoistAir_specificEnthalpyOfSublimation_T(T);
  *dhv_dT = der_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(T, 1.0);
  *dhd_dT = der_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(T, 1.0);
  if (second) {
    *d2hv = 0.0;
    *d2hd = 0.0;
    VDI4670_MoistAir_saturationPartialWaterPressurePlusDerAndDer2(p, dp, d2p, T);
  } else {
    VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(p, dp, T);
  }
}

// Has to run after the ideal-gas kind is set, because it replaces it. p_crit, T_triple and
// p_triple keep PGM_NOT_AVAILABLE. T_freeze is 273.15 K, while the saturation curve changes from
// ice to liquid at 273.16 K.
void setWater(PureGasModel* m) {
  m->componentKind = PGM_KIND_CONDENSING;
  m->T_freeze = 273.15;
  m->T_crit = 647.096;
  m->vaporPressure = PGM_VDI4670_waterVaporPressure;
  m->dVaporPressuredT = PGM_VDI4670_waterDVaporPressuredT;
  m->d2VaporPressuredT2 = PGM_VDI4670_waterD2VaporPressuredT2;
  m->enthalpyOfVaporization = dhv;
  m->dEnthalpyOfVaporizationdT = ddhv;
  m->d2EnthalpyOfVaporizationdT2 = zero;
  m->enthalpyOfDesublimation = dhd;
  m->dEnthalpyOfDesublimationdT = ddhd;
  m->d2EnthalpyOfDesublimationdT2 = zero;
  m->densityLiquid = rhoLiquid;
  m->ddensityLiquiddT = zero;
  m->d2densityLiquiddT2 = zero;
  m->condensationProperties_T = condensation;
}

void info(PureGasInfoStruct* destination, PureGasModel* m, const char* description, const char* literature) {
  // Value initialisation clears the fields not set below, so remark and dataSource reach the
  // caller as empty strings.
  PureGasInfoStruct record{};
  PGM_copyText(record.mediumName, 256, m->name);
  PGM_copyText(record.modelDescription, sizeof record.modelDescription, description);
  PGM_copyText(record.literatureReference, sizeof record.literatureReference, literature);
  record.T_min = m->T_min;
  record.T_max = m->T_max;
  record.reserved1 = -1.0;
  record.reserved2 = -1.0;
  *destination = record;
}
void nasaInfo(PureGasInfoStruct* destination, PureGasModel* m) {
  info(destination, m, "Ideal gas properties from VDI4670 and NASA Glenn Coefficients.",
       "VDI-Guideline 4670 and 'NASA Glenn Coefficients for Calculating Thermodynamic Properties of Individual "
       "Species (NASA/TP-2002-211556)'. Dissociation effects are not implemented.");
}
void originalInfo(PureGasInfoStruct* destination, PureGasModel* m) {
  info(destination, m, "Ideal gas properties from VDI4670", "VDI-Guideline 4670. Dissociation effects are not implemented.");
}

// The Heat Atlas names of the three media the guideline spells otherwise.
int heatAtlasIndex(const char* medium) {
  // The name is tried as given first; an alias is looked up only after a miss, and a name without
  // one gives -1.
  const int i = VDIWA2006_getMediumIndex(medium);
  if (i >= 0) return i;
  static const char* const kAliases[][2] = {{"CARBON_DIOXIDE", "CARBON DIOXIDE"},
                                            {"CARBON_MONOXIDE", "CARBON MONOXIDE"},
                                            {"SULPHUR_DIOXIDE", "SULFUR DIOXIDE"}};
  for (const auto& alias : kAliases)
    if (std::strcmp(medium, alias[0]) == 0) return VDIWA2006_getMediumIndex(alias[1]);
  return -1;
}

// Accepts a medium only when both the guideline and the Heat Atlas know it. Each refusal comes
// before the first key is written, so the map of a refused component stays as it was.
int applicable(Korvella_CMediumInformation* component, const char* library, int identifier) {
  if (!component || !component->library || !component->medium || !component->customModelInfo) return 0;
  if (std::strcmp(component->library, library) != 0) return 0;
  const int i4670 = VDI4670_mediumID(component->medium);
  const int iWA = heatAtlasIndex(component->medium);
  if (i4670 < 0 || iWA < 0) return 0;
  Korvella_CMap* keys = component->customModelInfo;
  keys->setDouble(keys, PGM_VDI4670_ID_KEY, i4670);
  keys->setDouble(keys, PGM_VDIWA2006_ID_KEY, iWA);
  keys->setDouble(keys, PGM_IDENTIFIER_KEY, identifier);
  // construct reads this flag to decide whether to call setWater, so it must be true for water
  // alone.
  keys->setBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, i4670 == VDI4670_WATER);
  keys->setBoolean(keys, PGM_SUPPORTS_FREEZING_KEY, i4670 == VDI4670_WATER);
  return 1;
}

// What both families share.
PureGasModel* construct(Korvella_CMediumInformation* component, double tolerance) {
  Korvella_CMap* keys = component ? component->customModelInfo : nullptr;
  if (!keys) return nullptr;
  // The default -1 makes a missing key fail the range test below.
  const double i4670 = keys->getDouble(keys, PGM_VDI4670_ID_KEY, -1.0);
  const double iWA = keys->getDouble(keys, PGM_VDIWA2006_ID_KEY, -1.0);
  // Tested before the cast to int, and written as a negation so that NaN is refused too. With nine
  // guideline media 8.0 passes and 9.0 does not.
  if (!(i4670 >= 0.0 && i4670 < VDI4670_NUMBER_OF_MEDIUMS) || !(iWA >= 0.0 && iWA < VDIWA2006_NUMBER_OF_MEDIUMS))
    return nullptr;
  PureGasModel* m = PureGasModel_construct();
  if (!m) return nullptr;
  const int i = static_cast<int>(i4670);
  const int wa = static_cast<int>(iWA);
  m->dataIndex[0] = i;
  m->dataIndex[1] = wa;
  m->dataIndex[2] = VDI4670_NASAMediumID(i);
  m->T_min = 200.0;
  m->T_max = 3000.0;
  m->T_maxTransport = VDIWA2006_Tmax_gas[wa];
  m->residualTolerance = m->temperatureTolerance = tolerance;
  // Points into the table and is not a copy, in keeping with the record not owning its name.
  m->name = VDIWA2006_capitalMediumNames[wa];
  m->h_formation = VDIWA2006_h_F[wa];
  m->p_reference = 1e5;
  m->molarMass = VDI4670_molarMass[i];
  // Formed with the same constant as R in PGM_SetReferenceState, so the pressure terms of both
  // agree; VDI4670_specificGasConstant rests on a slightly different one.
  m->specificGasConstant = PGM_UNIVERSAL_GAS_CONSTANT / m->molarMass;
  m->componentKind = PGM_KIND_IDEAL_GAS;
  m->dspecificEntropydp_T = dsdp;
  m->s0_ref = absoluteEntropy;
  m->dynamicViscosity = eta;
  m->dDynamicViscositydT = detadT;
  m->thermalConductivity = lambda;
  m->dThermalConductivitydT = dlambdadT;
  // Water's saturation data are the guideline's; no other medium gets them.
  if (keys->getBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, 0)) setWater(m);
  return m;
}

}  // namespace

int PGM_VDI4670_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions*) {
  return applicable(component, "VDI4670", PGM_ID_VDI4670);
}

int PGM_VDI4670_original_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions*) {
  return applicable(component, "VDI4670_ORIGINAL", PGM_ID_VDI4670_ORIGINAL);
}

PureGasModel* PGM_VDI4670_construct(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  PureGasModel* m = construct(component, 1e-12);
  if (!m) return nullptr;
  if (m->dataIndex[2] < 0) {  // every medium of the table has its species; a table edit would show here
    PureGasModel_release(m);
    return nullptr;
  }
  m->isobaricSpecificHeatCapacity = nasaCp;
  m->der_isobaricSpecificHeatCapacity = nasaDcp;
  m->specificEnthalpy = nasaH;
  m->temperatureDependentProperties_T = nasaTdp;
  m->der_temperatureDependentProperties_T = nasaDerTdp;
  m->specificEntropy = nasaS;
  m->dspecificEntropydT_p = nasaDsdT;
  m->getInfoStruct = nasaInfo;
  m->referenceState = 3;
  // Runs after the operations are attached, because state 3 calls specificEnthalpy and
  // specificEntropy. It makes both 0 at 273.15 K and 1e5 Pa, whatever zero point the NASA data
  // have. The range of 200 to 3000 K covers that temperature, so the state is accepted.
  m->SetReferenceState(3, m, context);
  return m;
}

// Leaves the offsets at 0: the polynomials are already 0 at 273.15 K, and the pressure term
// vanishes at p_reference = 1e5 Pa. A missing NASA species does not refuse the record here; it
// only makes s0_ref return PGM_NOT_AVAILABLE.
PureGasModel* PGM_VDI4670_original_construct(Korvella_CMediumInformation* component, CallbackFunctions*) {
  PureGasModel* m = construct(component, 1e-9);
  if (!m) return nullptr;
  m->isobaricSpecificHeatCapacity = polyCp;
  m->der_isobaricSpecificHeatCapacity = polyDcp;
  m->specificEnthalpy = polyH;
  m->temperatureDependentProperties_T = polyTdp;
  m->der_temperatureDependentProperties_T = polyDerTdp;
  m->specificEntropy = polyS;
  m->dspecificEntropydT_p = polyDsdT;
  m->getInfoStruct = originalInfo;
  return m;
}

double PGM_VDI4670_waterVaporPressure(PureGasModel*, double T) { return VDI4670_MoistAir_saturationPartialWaterPressure_T(T); }
double PGM_VDI4670_waterDVaporPressuredT(PureGasModel*, double T) {
  double p = 0.0, dp = 0.0;
  VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(&p, &dp, T);
  return dp;
}
double PGM_VDI4670_waterD2VaporPressuredT2(PureGasModel*, double T) {
  double p = 0.0, dp = 0.0, d2p = 0.0;
  // Each of the three separate operations evaluates the curve again; condensationProperties_T
  // gives pressure and both derivatives from one evaluation.
  VDI4670_MoistAir_saturationPartialWaterPressurePlusDerAndDer2(&p, &dp, &d2p, T);
  return d2p;
}
