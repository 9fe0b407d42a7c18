/*
 * Builds pure-gas records on the species tables. The applicability test resolves the medium name
 * to table rows and stores them as keys in customModelInfo; the constructor reads those keys back,
 * so the test has to run first on the same component. It keeps the rows in dataIndex and installs
 * the local functions as the record's function pointers. When called, each property function takes
 * its row from dataIndex and evaluates the table there. Transport, phase-change and condensation
 * functions are installed only where the rows they need exist.
 */
#include "gas/nasa_gas.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gas/nasa_data.h"
#include "gas/pure_gas_factory.h"
#include "gas/vdi4670.h"
#include "gas/vdi4670_gas.h"

namespace {

// The map stores these row numbers as doubles, with -1 for a row that does not exist.
const char* const kLiquidKey = "NASALiquidID";
const char* const kCrystallineKey = "NASACrystallineID";
const char* const kSpeciesKey = "NASAID";
const char* const kTransportKey = "NASATransportID";

// dataIndex: [0] species row, [1] transport row (< 0 none), [2] liquid row,
// [3] crystalline row (both < 0 when none).
int row(PureGasModel* m) { return m->dataIndex[0]; }

// The offset is a constant shift, so the heat capacity and its derivative below need no correction
// for it.
double h(PureGasModel* m, double T) { return NASA_specificEnthalpy(row(m), T) + m->h_offset; }
double cp(PureGasModel* m, double T) { return NASA_isobaricSpecificHeatCapacity(row(m), T); }
double dcp(PureGasModel* m, double T) { return NASA_disobaricSpecificHeatCapacitydT(row(m), T); }
// The tables' own convention: the pressure ratio is not clipped.
double s(PureGasModel* m, double p, double T) {
  // The logarithm vanishes at p_reference, leaving the table's entropy plus the offset; doubling
  // the pressure lowers the result by specificGasConstant times ln 2.
  return m->s_offset + NASA_specificEntropy(row(m), T) - m->specificGasConstant * std::log(p / m->p_reference);
}
// The pressure term does not depend on T, so the table's derivative is the whole result and the
// pressure argument goes unused.
double dsdT(PureGasModel* m, double, double T) { return NASA_dspecificEntropydT(row(m), T); }
double dsdp(PureGasModel* m, double p, double) { return -m->specificGasConstant / p; }
// The bare table entropy, without s_offset and without the pressure term that s adds.
double s0(PureGasModel* m, double T) { return NASA_specificEntropy(row(m), T); }
void tdp(double* hOut, double* cpOut, PureGasModel* m, double T) {
  *cpOut = cp(m, T);
  *hOut = h(m, T);
}
void derTdp(double* dcpOut, PureGasModel* m, double T) { *dcpOut = dcp(m, T); }

// The transport functions index their own table through dataIndex[1]. With -1 there they would
// read outside it, so the constructor installs them only for a valid row.
double eta(PureGasModel* m, double T) { return NASA_dynViscosity(m->dataIndex[1], T); }
double detadT(PureGasModel* m, double T) { return NASA_dDynViscositydT(m->dataIndex[1], T); }
double lambda(PureGasModel* m, double T) { return NASA_thermalConductivity(m->dataIndex[1], T); }
double dlambdadT(PureGasModel* m, double T) { return NASA_dThermalConductivitydT(m->dataIndex[1], T); }

// Phase changes: the gas row against the liquid row, or against the
// crystalline row where there is one (else the liquid row again).
int solid(PureGasModel* m) { return m->dataIndex[3] >= 0 ? m->dataIndex[3] : m->dataIndex[2]; }
// Gas minus liquid enthalpy, both straight from the tables and therefore on the same formation
// reference. h_offset is left out of both, so a change of reference state does not alter the heat
// of vaporization.
double dhv(PureGasModel* m, double T) { return NASA_specificEnthalpy(row(m), T) - NASA_specificEnthalpy(m->dataIndex[2], T); }
// The temperature derivative of an enthalpy is its heat capacity, so the slope of the heat of
// vaporization is the difference of the two heat capacities.
double ddhv(PureGasModel* m, double T) {
  return NASA_isobaricSpecificHeatCapacity(row(m), T) - NASA_isobaricSpecificHeatCapacity(m->dataIndex[2], T);
}
double d2dhv(PureGasModel* m, double T) {
  return NASA_disobaricSpecificHeatCapacitydT(row(m), T) - NASA_disobaricSpecificHeatCapacitydT(m->dataIndex[2], T);
}
// Same difference against the row chosen by solid(); for a species without a crystalline row it
// equals dhv.
double dhd(PureGasModel* m, double T) { return NASA_specificEnthalpy(row(m), T) - NASA_specificEnthalpy(solid(m), T); }
double ddhd(PureGasModel* m, double T) {
  return NASA_isobaricSpecificHeatCapacity(row(m), T) - NASA_isobaricSpecificHeatCapacity(solid(m), T);
}
double d2dhd(PureGasModel* m, double T) {
  return NASA_disobaricSpecificHeatCapacitydT(row(m), T) - NASA_disobaricSpecificHeatCapacitydT(solid(m), T);
}

// The liquid is treated as incompressible and without thermal expansion, 1000 kg/m3 throughout,
// which is why both density derivatives point to zero.
double rhoLiquid(PureGasModel*, double) { return 1000.0; }
double zero(PureGasModel*, double) { return 0.0; }

void condensation(PureGasModel* m, double T, int second, double* p, double* dp, double* d2p, double* hv, double* hd,
                  double* dhv_dT, double* dhd_dT, double* d2hv, double* d2hd) {
  *hv = dhv(m, T);
  *dhv_dT = ddhv(m, T);
  *hd = dhd(m, T);
  *dhd_dT = ddhd(m, T);
  // Second derivatives are written only on request. With second equal to 0, d2p, d2hv and d2hd
  // keep whatever the caller had in them.
  if (second) {
    *d2hv = d2dhv(m, T);
    *d2hd = d2dhd(m, T);
    VDI4670_MoistAir_saturationPartialWaterPressurePlusDerAndDer2(p, dp, d2p, T);
  } else {
    VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(p, dp, T);
  }
}

void info(PureGasInfoStruct* destination, PureGasModel* m) {
  // Filled as a zeroed local and copied out whole at the end, so fields not set here reach the
  // caller as zero rather than keeping old contents.
  PureGasInfoStruct record{};
  PGM_copyText(record.mediumName, 256, NASA_mediumName(row(m)));
  PGM_copyText(record.modelDescription, sizeof record.modelDescription, "NASA coefficients and calculation rules");
  std::string literature =
      "'NASA Glenn Coefficients for Calculating Thermodynamic Properties of Individual Species (NASA/TP-2002-211556)'";
  if (m->dataIndex[1] >= 0)
    literature += "and 'Transport Coefficients for the NASA Lewis Chemical Equilibrium Program (NASA TM-4647)'";
  PGM_copyText(record.literatureReference, sizeof record.literatureReference, literature.c_str());
  PGM_copyText(record.dataSource, sizeof record.dataSource, NASA_mediumInfo(row(m)));
  record.T_min = m->T_min;
  record.T_max = m->T_max;
  record.reserved1 = -1.0;
  record.reserved2 = -1.0;
  *destination = record;
}

// The condensed row of a phase suffix, when it is the same substance: the
// keys are shared ("CO[L]" would be liquid cobalt for carbon monoxide).
int condensedRow(const char* medium, const char* suffix, int species) {
  // For medium "H2O" and suffix "[L]" this looks up "H2O[L]".
  const int condensed = NASA_mediumID((std::string(medium) + suffix).c_str());
  // The tolerance is relative to the gas's molar mass. Carbon monoxide at about 28 g/mol against
  // cobalt at about 59 fails and yields -1, while the same substance in another phase passes.
  if (condensed < 0 || std::fabs(NASA_molarMass(condensed) - NASA_molarMass(species)) > 1e-6 * NASA_molarMass(species))
    return -1;
  return condensed;
}

}  // namespace

int PGM_NASA_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions*) {
  if (!component || !component->library || !component->medium || !component->customModelInfo) return 0;
  if (std::strcmp(component->library, "NASA") != 0) return 0;
  // A missing transport row does not decline the component; it only leaves the gas without
  // viscosity and conductivity. A missing species row does decline it.
  const int transport = NASA_mediumIDTransp(component->medium);
  const int species = NASA_mediumID(component->medium);
  if (species < 0) return 0;
  int liquid = -1;
  int crystalline = -1;
  // A name with a bracket already carries a suffix of its own, so no further phase is appended to
  // it.
  if (!std::strchr(component->medium, '[')) {
    liquid = condensedRow(component->medium, "[L]", species);
    // The crystalline row is sought only beside a liquid one; the constructor applies the same
    // dependency when it reads the keys.
    if (liquid >= 0) crystalline = condensedRow(component->medium, "[CR]", species);
  }
  // Only water condenses: the saturation pressure is water's whatever the species.
  static const int water = NASA_mediumID("H2O");
  const bool condenses = liquid >= 0 && species == water;
  Korvella_CMap* keys = component->customModelInfo;
  // All keys are written on acceptance, including the -1 entries, so values from an earlier test
  // of the same component are replaced.
  keys->setDouble(keys, kLiquidKey, liquid);
  keys->setDouble(keys, kCrystallineKey, crystalline);
  keys->setDouble(keys, kSpeciesKey, species);
  keys->setDouble(keys, kTransportKey, transport);
  keys->setDouble(keys, PGM_IDENTIFIER_KEY, PGM_ID_NASA);
  keys->setBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, condenses);
  keys->setBoolean(keys, PGM_SUPPORTS_FREEZING_KEY, condenses && crystalline >= 0);
  return 1;
}

PureGasModel* PGM_NASA_construct(Korvella_CMediumInformation* component, CallbackFunctions*) {
  Korvella_CMap* keys = component ? component->customModelInfo : nullptr;
  if (!keys) return nullptr;
  const double species = keys->getDouble(keys, kSpeciesKey, -1.0);
  // Written as a negated range test so that NaN is rejected too. It comes before the allocation,
  // so this exit has nothing to release.
  if (!(species >= 0.0 && species < NASA_NUMBER_OF_SPECIES)) return nullptr;
  PureGasModel* m = PureGasModel_construct();
  if (!m) return nullptr;
  const int i = static_cast<int>(species);
  const double transport = keys->getDouble(keys, kTransportKey, -1.0);
  const double liquid = keys->getDouble(keys, kLiquidKey, -1.0);
  const double crystalline = keys->getDouble(keys, kCrystallineKey, -1.0);
  m->dataIndex[0] = i;
  // The range is checked on the double before the cast. A value outside it becomes -1, and the gas
  // is built without that feature instead of failing.
  m->dataIndex[1] = transport >= 0.0 && transport < NASA_NUMBER_OF_TRANSPORT_SPECIES ? static_cast<int>(transport) : -1;
  m->dataIndex[2] = liquid >= 0.0 && liquid < NASA_NUMBER_OF_SPECIES ? static_cast<int>(liquid) : -1;
  m->dataIndex[3] = m->dataIndex[2] >= 0 && crystalline >= 0.0 && crystalline < NASA_NUMBER_OF_SPECIES
                        ? static_cast<int>(crystalline)
                        : -1;
  // From g/mol to kg/mol; the divisions below rely on it to give J/(kg K) and J/kg.
  m->molarMass = NASA_molarMass(i) * 0.001;
  m->specificGasConstant = PGM_UNIVERSAL_GAS_CONSTANT / m->molarMass;
  m->T_min = NASA_T_min(i);
  m->T_max = NASA_T_max(i);
  m->h_formation = NASA_heatOfFormation(i) / m->molarMass;
  m->p_reference = 1e5;
  m->name = NASA_mediumName(i);
  m->componentKind = PGM_KIND_IDEAL_GAS;
  m->referenceState = 1;
  m->specificEnthalpy = h;
  m->isobaricSpecificHeatCapacity = cp;
  m->der_isobaricSpecificHeatCapacity = dcp;
  m->specificEntropy = s;
  m->dspecificEntropydT_p = dsdT;
  m->dspecificEntropydp_T = dsdp;
  m->s0_ref = s0;
  m->temperatureDependentProperties_T = tdp;
  m->der_temperatureDependentProperties_T = derTdp;
  // Without a transport row these pointers stay as PureGasModel_construct left them.
  if (m->dataIndex[1] >= 0) {
    m->dynamicViscosity = eta;
    m->dDynamicViscositydT = detadT;
    m->thermalConductivity = lambda;
    m->dThermalConductivitydT = dlambdadT;
  }
  if (m->dataIndex[2] >= 0) {
    // Every species with a liquid keeps its phase-change enthalpies (the
    // formation-referenced liquid values use them); only water gets the
    // saturation pressure, which is water's.
    m->enthalpyOfVaporization = dhv;
    m->dEnthalpyOfVaporizationdT = ddhv;
    m->d2EnthalpyOfVaporizationdT2 = d2dhv;
    m->enthalpyOfDesublimation = dhd;
    m->dEnthalpyOfDesublimationdT = ddhd;
    m->d2EnthalpyOfDesublimationdT2 = d2dhd;
    // The freezing temperature is taken from the upper limit of the crystalline fit, not from a
    // constant.
    if (m->dataIndex[3] >= 0) m->T_freeze = NASA_T_max(m->dataIndex[3]);
    // The test has already decided whether the species condenses, so its flag is read back here. A
    // missing key counts as no, and the record stays an ideal gas.
    if (keys->getBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, 0)) {
      // The factory compares this kind with the mixture's condensing component and refuses a
      // record of another kind there.
      m->componentKind = PGM_KIND_CONDENSING;
      m->vaporPressure = PGM_VDI4670_waterVaporPressure;
      m->dVaporPressuredT = PGM_VDI4670_waterDVaporPressuredT;
      m->d2VaporPressuredT2 = PGM_VDI4670_waterD2VaporPressuredT2;
      m->densityLiquid = rhoLiquid;
      m->ddensityLiquiddT = zero;
      m->d2densityLiquiddT2 = zero;
      m->condensationProperties_T = condensation;
    }
  }
  m->getInfoStruct = info;
  return m;
}
