/*
 * Turns one row of the VDI Heat Atlas tables into a PureGasModel: small adapters look up the
 * substance index in the record and forward to the data set's functions. The applicability check
 * resolves the name and leaves the index and capability flags in the component's key map, and
 * construct reads them back, so the check has to run first. Construct copies the constants, then
 * installs function pointers only for properties the tables have data for. The condensate's
 * enthalpies come from the data set's correlations, or from an attached liquid model if one is
 * requested and can be built.
 */
#include "gas/vdiwa2006_gas.h"

#include <cmath>
#include <cstring>

#include <string>

#include "gas/condensate_liquid_model.h"
#include "gas/nasa_data.h"
#include "gas/pure_gas_factory.h"
#include "gas/vdiwa2006.h"

namespace {

// dataIndex: [0] the substance, [1] its NASA species (-1 when none).
int substance(PureGasModel* m) { return m->dataIndex[0]; }

// h_offset is added here and s_offset in gasS, so shifting the reference state changes the record
// only and leaves the tables alone.
double gasH(PureGasModel* m, double T) { return VDIWA2006_specificEnthalpy_gas_ideal(substance(m), T) + m->h_offset; }
double gasCp(PureGasModel* m, double T) { return VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(substance(m), T); }
double gasDcp(PureGasModel* m, double T) {
  return VDIWA2006_disobaricSpecificHeatCapacitydT_gas_ideal(substance(m), T);
}
// The data set's own gas constant: its entropies were made with it.
double gasS(PureGasModel* m, double p, double T) {
  const int i = substance(m);
  // The tabulated entropy holds at p_reference, where the logarithm is zero; at ten times that
  // pressure the result is lower by 2.303 R. The pressure is not clamped, so p must be positive.
  return m->s_offset + VDIWA2006_specificEntropy_gas_ideal(i, T) -
         VDIWA2006_specificGasConstant[i] * std::log(p / m->p_reference);
}
double gasDsdT(PureGasModel* m, double, double T) { return gasCp(m, T) / T; }
// Uses the same gas constant as gasS, so that this stays the exact pressure derivative of that
// entropy. The record's specificGasConstant is computed separately and may differ slightly.
double gasDsdp(PureGasModel* m, double p, double) { return -VDIWA2006_specificGasConstant[substance(m)] / p; }
double absoluteEntropy(PureGasModel* m, double T) {
  // Taken from the NASA species, not the Heat Atlas, and without s_offset, so it does not move
  // with the reference state.
  return m->dataIndex[1] >= 0 ? NASA_specificEntropy(m->dataIndex[1], T) : PGM_NOT_AVAILABLE;
}
void gasTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = gasCp(m, T);
  *h = gasH(m, T);
}
void gasDerTdp(double* dcp, PureGasModel* m, double T) { *dcp = gasDcp(m, T); }

double eta(PureGasModel* m, double T) { return VDIWA2006_dynViscosity_gas(substance(m), T); }
// The trailing 1.0 is the derivative of T itself; with it the chain-rule form returns the plain
// slope with respect to T. The other der_ and der2_ calls use the same seed.
double detadT(PureGasModel* m, double T) { return der_VDIWA2006_dynViscosity_gas(substance(m), T, 1.0); }
double lambda(PureGasModel* m, double T) { return VDIWA2006_thermalConductivity_gas(substance(m), T); }
double dlambdadT(PureGasModel* m, double T) { return der_VDIWA2006_thermalConductivity_gas(substance(m), T, 1.0); }

double ps(PureGasModel* m, double T) { return VDIWA2006_vaporPressure(substance(m), T); }
double dps(PureGasModel* m, double T) { return der_VDIWA2006_vaporPressure(substance(m), T, 1.0); }
double d2ps(PureGasModel* m, double T) { return der2_VDIWA2006_vaporPressure(substance(m), T, 1.0); }

struct Vaporization {
  double h, dh, d2h;
};
Vaporization vaporization(PureGasModel* m, double T) {
  // Zeroed first, so a derivative the data set leaves unwritten reads as 0. Each of the three
  // wrappers below evaluates the whole triple and keeps one member; condensation() gets them in a
  // single call.
  Vaporization v{};
  VDIWA2006_enthalpyOfVaporizatonPlusDerAndDer2(substance(m), &v.h, &v.dh, &v.d2h, T, 1.0);
  return v;
}
double dhv(PureGasModel* m, double T) { return vaporization(m, T).h; }
double ddhv(PureGasModel* m, double T) { return vaporization(m, T).dh; }
double d2dhv(PureGasModel* m, double T) { return vaporization(m, T).d2h; }

double rhoL(PureGasModel* m, double T) { return VDIWA2006_density_liq(substance(m), T); }
double drhoL(PureGasModel* m, double T) { return VDIWA2006_ddensitydT_liq(substance(m), T); }
double d2rhoL(PureGasModel* m, double T) { return VDIWA2006_d2densitydT2_liq(substance(m), T); }

// Fills vapour pressure and phase-change enthalpies in one pass. The second derivatives d2p, d2hv
// and d2hd are written only when second is nonzero, so a caller passing 0 must not read them. The
// data set has no separate sublimation enthalpy here, so the desublimation outputs hd, dhd_dT and
// d2hd are copies of the vaporisation ones.
void condensation(PureGasModel* m, double T, int second, double* p, double* dp, double* d2p, double* hv,
                  double* hd, double* dhv_dT, double* dhd_dT, double* d2hv, double* d2hd) {
  const int i = substance(m);
  if (second) {
    // From Tc on the data set leaves the curvature unwritten; it is 0 there.
    *d2p = 0.0;
    VDIWA2006_vaporPressurePlusDerAndDer2(i, p, dp, d2p, T);
    VDIWA2006_enthalpyOfVaporizatonPlusDerAndDer2(i, hv, dhv_dT, d2hv, T, 1.0);
    *d2hd = *d2hv;
  } else {
    VDIWA2006_vaporPressurePlusDer(i, p, dp, T);
    VDIWA2006_enthalpyOfVaporizatonPlusDer(i, hv, dhv_dT, T, 1.0);
  }
  *hd = *hv;
  *dhd_dT = *dhv_dT;
}

// With a condensate liquid the enthalpies come from the gas and liquid
// records, the vapour pressure still from the data set.
void condensationWithLiquid(PureGasModel* m, double T, int second, double* p, double* dp, double* d2p, double* hv,
                            double* hd, double* dhv_dT, double* dhd_dT, double* d2hv, double* d2hd) {
  // The vaporisation call delivers the curvature in either case; the local takes it up so that
  // d2hv and d2hd stay untouched when second is 0.
  double curvature = 0.0;
  PGM_condensateVaporization(m, T, hv, dhv_dT, &curvature);
  if (second) {
    *d2p = 0.0;
    VDIWA2006_vaporPressurePlusDerAndDer2(substance(m), p, dp, d2p, T);
    *d2hv = *d2hd = curvature;
  } else {
    VDIWA2006_vaporPressurePlusDer(substance(m), p, dp, T);
  }
  *hd = *hv;
  *dhd_dT = *dhv_dT;
}

void info(PureGasInfoStruct* destination, PureGasModel* m) {
  // Built in a zeroed local and assigned at the end, so fields not set here reach the destination
  // as zero rather than as leftovers of an earlier call.
  PureGasInfoStruct record{};
  const int i = substance(m);
  PGM_copyText(record.mediumName, 256, VDIWA2006_mediumNames[i]);
  PGM_copyText(record.modelDescription, sizeof record.modelDescription, "Ideal gas properties from VDIWA2006");
  PGM_copyText(record.literatureReference, sizeof record.literatureReference, "VDI-W\xC3\xA4rmeatlas 2006 (Dca2 pp.)");
  PGM_copyText(record.remark, sizeof record.remark, VDIWA2006_mediumNamesShort[i]);
  record.T_min = m->T_min;
  record.T_max = m->T_max;
  record.reserved1 = -1.0;
  record.reserved2 = -1.0;
  *destination = record;
}

// A row with both leading coefficients at zero counts as having no data; one nonzero coefficient
// is enough to install the property.
bool hasTransport(int i, const double* A, const double* B) { return A[i] != 0.0 || B[i] != 0.0; }

}  // namespace

int PGM_VDIWA2006_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions*) {
  if (!component || !component->library || !component->medium || !component->customModelInfo) return 0;
  // The next comparison reads component->library again, so the rename must come first. It stays in
  // the component even if the substance then proves unknown and 0 is returned.
  if (std::strcmp(component->library, "VDIWA") == 0) component->setLibrary(component, "VDIWA2006");
  if (std::strcmp(component->library, "VDIWA2006") != 0) return 0;
  const int i = VDIWA2006_getMediumIndex(component->medium);
  if (i < 0) return 0;
  Korvella_CMap* keys = component->customModelInfo;
  // The keys are written only after every check has passed, so a rejected component gets none of
  // them from here. Construct depends on this index and on the condensation flag.
  keys->setDouble(keys, PGM_VDIWA2006_ID_KEY, i);
  keys->setDouble(keys, PGM_IDENTIFIER_KEY, PGM_ID_VDIWA2006);
  keys->setBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, VDIWA2006_hasVaporizationData(i));
  keys->setBoolean(keys, PGM_SUPPORTS_FREEZING_KEY, 0);
  return 1;
}

PureGasModel* PGM_VDIWA2006_construct(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  Korvella_CMap* keys = component ? component->customModelInfo : nullptr;
  const double index = keys ? keys->getDouble(keys, PGM_VDIWA2006_ID_KEY, -1.0) : -1.0;
  // Written as a negated range test so that NaN is refused too, along with the default -1. A null
  // component or key map also ends here, which is why both can be used unchecked further down.
  if (!(index >= 0.0 && index < VDIWA2006_NUMBER_OF_MEDIUMS)) return nullptr;
  const int i = static_cast<int>(index);
  PureGasModel* m = PureGasModel_construct();
  if (!m) return nullptr;
  m->dataIndex[0] = i;
  m->dataIndex[1] = NASA_mediumID(VDIWA2006_NASAMediumNames[i]);
  m->name = VDIWA2006_capitalMediumNames[i];
  m->p_reference = 1e5;
  // The lower bound stays above zero because T is a divisor in gasDsdT. fmax and fmin also return
  // the finite limit when the table holds NaN, so the range ends up as numbers either way.
  m->T_min = std::fmax(VDIWA2006_Tmin_gas[i], 1e-10);
  m->T_max = std::fmin(VDIWA2006_Tmax_gas[i], 1e10);
  m->acentricFactor = VDIWA2006_acentricFactor[i];
  m->T_freeze = VDIWA2006_meltingPoint[i];
  m->T_crit = VDIWA2006_criticalTemperature[i];
  m->p_crit = VDIWA2006_criticalPressure[i];
  m->T_triple = std::fmax(VDIWA2006_TTriple[i], 1.0);
  m->h_formation = VDIWA2006_h_F[i];
  // The table is in g/mol and the record in kg/mol: 28 becomes 0.028, which gives a gas constant
  // of about 8.314 / 0.028 = 297 J/(kg K).
  m->molarMass = VDIWA2006_molarMass[i] / 1000.0;
  m->specificGasConstant = PGM_UNIVERSAL_GAS_CONSTANT / m->molarMass;
  const bool condenses = keys->getBoolean(keys, PGM_SUPPORTS_CONDENSATION_KEY, 0);
  m->componentKind = condenses ? PGM_KIND_CONDENSING : PGM_KIND_IDEAL_GAS;

  m->specificEnthalpy = gasH;
  m->isobaricSpecificHeatCapacity = gasCp;
  m->der_isobaricSpecificHeatCapacity = gasDcp;
  m->temperatureDependentProperties_T = gasTdp;
  m->der_temperatureDependentProperties_T = gasDerTdp;
  m->specificEntropy = gasS;
  m->dspecificEntropydT_p = gasDsdT;
  m->dspecificEntropydp_T = gasDsdp;
  m->s0_ref = absoluteEntropy;
  // A substance without published transport data offers none.
  if (hasTransport(i, VDIWA2006_A_dynViscosity_gas, VDIWA2006_B_dynViscosity_gas)) {
    m->dynamicViscosity = eta;
    m->dDynamicViscositydT = detadT;
  }
  if (hasTransport(i, VDIWA2006_A_thermalConductivity_gas, VDIWA2006_B_thermalConductivity_gas)) {
    m->thermalConductivity = lambda;
    m->dThermalConductivitydT = dlambdadT;
  }
  // Every substance with a vapour pressure has the condensation operations,
  // also one that cannot be the condensing component.
  if (VDIWA2006_A_vaporPressure[i] != 0.0) {
    // Needs the T_triple set above, which is already raised to at least 1 K, so the curve is not
    // evaluated at zero.
    m->p_triple = VDIWA2006_vaporPressure(i, m->T_triple);
    m->vaporPressure = ps;
    m->dVaporPressuredT = dps;
    m->d2VaporPressuredT2 = d2ps;
    if (VDIWA2006_hasVaporizationData(i)) {
      // Vaporisation and desublimation share one function, in line with the equal outputs of
      // condensation().
      m->enthalpyOfVaporization = m->enthalpyOfDesublimation = dhv;
      m->dEnthalpyOfVaporizationdT = m->dEnthalpyOfDesublimationdT = ddhv;
      m->d2EnthalpyOfVaporizationdT2 = m->d2EnthalpyOfDesublimationdT2 = d2dhv;
      m->condensationProperties_T = condensation;
    }
    if (VDIWA2006_hasLiquidDensityData(i)) {
      m->densityLiquid = rhoL;
      m->ddensityLiquiddT = drhoL;
      m->d2densityLiquiddT2 = d2rhoL;
    }
  }
  // A liquid model as condensate, when asked for and buildable; otherwise
  // the data set's correlations above stay.
  if (m->condensationProperties_T && std::isfinite(m->T_freeze) && m->T_freeze > 0.0 &&
      component->getBooleanParameterValue(component, "USELIQUIDMODEL", 0)) {
    const std::string liquidName = std::string("VDIWA2006.") + VDIWA2006_capitalMediumNames[i];
    // The liquid is tied to the gas by the enthalpy of vaporisation at the melting point. The
    // combined function is swapped only on success, since condensationWithLiquid needs the
    // attached liquid.
    if (PGM_attachCondensateLiquidModel(m, liquidName.c_str(), m->T_freeze,
                                        VDIWA2006_enthalpyOfVaporization(i, m->T_freeze), context))
      m->condensationProperties_T = condensationWithLiquid;
  }
  m->getInfoStruct = info;
  return m;
}
