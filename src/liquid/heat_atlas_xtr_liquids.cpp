// Pure liquids from the gas subsystem's data sets: the Heat Atlas substances
// and the extended-temperature-range (XTR) media. Both wire that data set's
// liquid correlations into the record and, unlike the liquid database, also
// give vapour pressure, enthalpy of vaporisation, standard entropy, enthalpy
// of formation and molar mass, so every reference state can be applied.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/message.h"
#include "gas/nasa_data.h"
#include "gas/vdiwa2006.h"
#include "gas/xtr_data.h"
#include "liquid/liquid_kinds.h"
#include "liquid/liquid_range.h"

namespace {

// Reads a whole-number index stored as a double. A missing key takes the default -1, and values
// that are not finite or reach 1e9 in size also become -1, because casting a double outside int's
// range is undefined. The constructors below refuse a negative index.
int keyOf(Korvella_CMediumInformation* component, const char* key) {
  const double v = component->customModelInfo->getDouble(component->customModelInfo, key, -1);
  return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : -1;
}

// Absolute ideal-gas entropy of a NASA species; unknown when the species is not there.
double nasaEntropy(const char* species, double T) {
  const int id = species ? NASA_mediumID(species) : -1;
  return id < 0 ? KORVELLA_LIQUID_UNKNOWN : NASA_specificEntropy(id, T);
}

// Indexes the table without a check, so mediumIndex must already be valid: the constructor refuses
// bad indices before setting it, and getInfoStruct tests it first.
const XTR_MediumData& xtr(const PureLiquidModel* m) { return XTR_mediumData[m->mediumIndex]; }

const XTR_Block& block(const PureLiquidModel* m, int which) { return xtr(m).blocks[which]; }

// The fits that decide the liquid's temperature range; vapour pressure and enthalpy of evaporation
// do not limit it.
constexpr int kLiquidBlocks[4] = {XTR_LIQUID_DENSITY, XTR_LIQUID_CP, XTR_LIQUID_CONDUCTIVITY, XTR_LIQUID_VISCOSITY};

// A block the data set leaves empty (no data for that property).
bool isEmpty(const XTR_Block& b) {
  for (int k = 0; k < 6; ++k)
    if (b.c[k] != 0) return false;
  return true;
}

// The range of the data the medium's liquid fits were made on (data true),
// or the wider one the fits were declared for, over the blocks that hold a
// fit: outside the data a fit is an extrapolation.
void fitRange(const PureLiquidModel* m, bool data, double* Tmin, double* Tmax) {
  *Tmin = -1e300;
  *Tmax = 1e300;
  // Intersects the ranges: fits for 200-400 K and 250-500 K give 250-400 K. If no block holds a
  // fit, the limits stay at -1e300 and 1e300.
  for (int b : kLiquidBlocks) {
    const XTR_Block& fit = block(m, b);
    // An empty block's limits must not narrow the range of the fits that exist.
    if (isEmpty(fit)) continue;
    *Tmin = std::max(*Tmin, data ? fit.T_min_data : fit.T_min);
    *Tmax = std::min(*Tmax, data ? fit.T_max_data : fit.T_max);
  }
}

// The operations of a property the data set has no fit for.
double noData(PureLiquidModel*, double) { return -1; }
// -1 can be no viscosity or conductivity, so the mixture's test for a positive finite value takes
// it as missing. The -1 of a slope function says nothing by itself; look at the property's value
// before using its slope.
double noViscosity(PureLiquidModel*, double, double) { return -1; }
double noViscositySlope(PureLiquidModel*, double, double, double, double) { return -1; }

// Where the reference state the XTR liquid takes at construction is evaluated.
constexpr double kXTRReferenceTemperature = 298.15;

}  // namespace

// ---- Heat Atlas ------------------------------------------------------------------------

double PLM_VDIWA2006_rho(PureLiquidModel* m, double T) { return VDIWA2006_density_liq(m->mediumIndex, T); }
double PLM_VDIWA2006_cp(PureLiquidModel* m, double T) {
  return VDIWA2006_isobaricSpecificHeatCapacity_liq(m->mediumIndex, T);
}
// The offset is added here and not in the table function, so a reference state can move the
// enthalpy through h_offset, and the entropy below through s_offset, without touching cp or the
// slopes.
double PLM_VDIWA2006_h(PureLiquidModel* m, double T) {
  return VDIWA2006_specificEnthalpy_liq(m->mediumIndex, T) + m->h_offset;
}
double PLM_VDIWA2006_s(PureLiquidModel* m, double T) {
  return VDIWA2006_specificEntropy_liq(m->mediumIndex, T) + m->s_offset;
}
double PLM_VDIWA2006_eta(PureLiquidModel* m, double T, double /*rho*/) {
  return VDIWA2006_dynViscosity_liq(m->mediumIndex, T);
}
double PLM_VDIWA2006_detadT(PureLiquidModel* m, double T, double /*rho*/, double /*drhodT*/, double /*eta*/) {
  return der_VDIWA2006_dynViscosity_liq(m->mediumIndex, T, 1);
}
double PLM_VDIWA2006_lambda(PureLiquidModel* m, double T) {
  return VDIWA2006_thermalConductivity_liq(m->mediumIndex, T);
}
double PLM_VDIWA2006_dlambdadT(PureLiquidModel* m, double T) {
  return der_VDIWA2006_thermalConductivity_liq(m->mediumIndex, T, 1);
}
double PLM_VDIWA2006_beta(PureLiquidModel* m, double T, double /*rho*/) { return VDIWA2006_beta_liq(m->mediumIndex, T); }
double PLM_VDIWA2006_drhodT(PureLiquidModel* m, double T) { return VDIWA2006_ddensitydT_liq(m->mediumIndex, T); }
double PLM_VDIWA2006_d2rhodT2(PureLiquidModel* m, double T) { return VDIWA2006_d2densitydT2_liq(m->mediumIndex, T); }
double PLM_VDIWA2006_dcpdT(PureLiquidModel* m, double T) {
  return VDIWA2006_disobaricSpecificHeatCapacitydT_liq(m->mediumIndex, T);
}
double PLM_VDIWA2006_delta_hv(PureLiquidModel* m, double T) {
  return VDIWA2006_enthalpyOfVaporization(m->mediumIndex, T);
}
// Ideal-gas entropy of the same substance by its NASA name; a NULL name or one the NASA data do
// not know gives KORVELLA_LIQUID_UNKNOWN.
double PLM_VDIWA2006_s0_ref(PureLiquidModel* m, double T) {
  return nasaEntropy(VDIWA2006_NASAMediumNames[m->mediumIndex], T);
}
double PLM_VDIWA2006_vaporPressure(PureLiquidModel* m, double T) { return VDIWA2006_vaporPressure(m->mediumIndex, T); }

// Besides answering, it writes the model identifier and the substance index into customModelInfo,
// and PLM_VDIWA2006_construct reads the index from there, so this test has to run before
// construction.
int PLM_VDIWA2006_thisModelMightBeApplicable(Korvella_CMediumInformation* component) {
  if (!component || !component->library) return 0;
  // The short name is rewritten in the component itself, before the medium is looked up, so the
  // change stays even when the test then answers 0. The comparison after it reads the new name.
  if (std::strcmp(component->library, "VDIWA") == 0) component->setLibrary(component, "VDIWA2006");
  if (std::strcmp(component->library, "VDIWA2006") != 0) return 0;
  const int i = VDIWA2006_getMediumIndex(component->medium);
  // A zero density coefficient marks a substance without liquid data, which is turned down even
  // though its name is known.
  if (i < 0 || VDIWA2006_A_density_liq[i] == 0) return 0;
  component->customModelInfo->setDouble(component->customModelInfo, kKeyPureLiquidModelIdentifier, PLM_ID_VDIWA2006);
  component->customModelInfo->setDouble(component->customModelInfo, kKeyVDIWA2006ID, i);
  return 1;
}

LiquidInfoStruct* PLM_VDIWA2006_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* m) {
  if (!destination) return destination;
  LiquidInfoStruct_clear(destination);
  if (!m || m->mediumIndex < 0 || m->mediumIndex >= VDIWA2006_NUMBER_OF_MEDIUMS) return destination;
  const int i = m->mediumIndex;
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, VDIWA2006_capitalMediumNames[i]);
  LiquidInfoStruct_setText(destination->library, sizeof destination->library,
                           "Incompressible liquid properties from VDI-W\xC3\xA4rmeatlas");
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature,
                           "VDI-W\xC3\xA4rmeatlas 2006 (Dca2 pp.)");
  LiquidInfoStruct_setText(destination->description, sizeof destination->description,
                           VDIWA2006_mediumNamesShort[i]);
  // This data set states one range, so the limits of use and of the data are the same.
  destination->T_min = destination->T_min_data = VDIWA2006_Tmin_liq[i];
  destination->T_max = destination->T_max_data = VDIWA2006_Tmax_liq[i];
  destination->xi_min = 0;
  destination->xi_max = 1;
  return destination;
}

PureLiquidModel* PLM_VDIWA2006_construct(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  const int i = component ? keyOf(component, kKeyVDIWA2006ID) : -1;
  // Only the applicability test writes the index; anything else is a caller's fault.
  if (i < 0 || i >= VDIWA2006_NUMBER_OF_MEDIUMS) {
    KORVELLA_FATAL(context, "PLM_VDIWA2006_construct", -2, "The Heat Atlas liquid has no valid substance.\n");
    return nullptr;
  }
  PureLiquidModel* m = PureLiquidModel_baseConstructor();
  if (!m) return nullptr;
  m->identifier = PLM_ID_VDIWA2006;
  m->mediumIndex = i;
  m->T_min = VDIWA2006_Tmin_liq[i];
  m->T_max = VDIWA2006_Tmax_liq[i];
  // The table's molar mass is divided by 1000 to give kg/mol: 18.015 becomes 0.018015. The XTR
  // constructor takes its molar mass over undivided.
  m->molarMass = VDIWA2006_molarMass[i] / 1000;
  m->hf = VDIWA2006_h_F[i];
  m->name = VDIWA2006_capitalMediumNames[i];
  m->getInfoStruct = PLM_VDIWA2006_getInfoStruct;
  m->rho = PLM_VDIWA2006_rho;
  m->cp = PLM_VDIWA2006_cp;
  m->h = PLM_VDIWA2006_h;
  m->s = PLM_VDIWA2006_s;
  m->eta = PLM_VDIWA2006_eta;
  m->detadT = PLM_VDIWA2006_detadT;
  m->lambda = PLM_VDIWA2006_lambda;
  m->dlambdadT = PLM_VDIWA2006_dlambdadT;
  m->beta = PLM_VDIWA2006_beta;
  m->drhodT = PLM_VDIWA2006_drhodT;
  m->d2rhodT2 = PLM_VDIWA2006_d2rhodT2;
  m->dcpdT = PLM_VDIWA2006_dcpdT;
  m->delta_hv = PLM_VDIWA2006_delta_hv;
  m->s0_ref = PLM_VDIWA2006_s0_ref;
  m->vaporPressure = PLM_VDIWA2006_vaporPressure;
  // Returned without a call to setReferenceState, unlike the XTR liquid; the offsets are still
  // those from PureLiquidModel_baseConstructor.
  return m;
}

// ---- XTR -------------------------------------------------------------------------------

double PLM_KorvellaXTR_density_L(PureLiquidModel* m, double T) { return XTR_density_L(m->mediumIndex, T); }
double PLM_KorvellaXTR_der_density_L(PureLiquidModel* m, double T) { return XTR_der_density_L(m->mediumIndex, T); }
double PLM_KorvellaXTR_der2_density_L(PureLiquidModel* m, double T) {
  return XTR_der2_density_L(m->mediumIndex, T);
}
// beta = -(1/rho) drho/dT with the caller's density, which must not be 0 and has to belong to the
// same T: a slope of -0.5 kg/(m3 K) at 1000 kg/m3 gives 5e-4 1/K.
double PLM_KorvellaXTR_beta(PureLiquidModel* m, double T, double rho) {
  return -XTR_der_density_L(m->mediumIndex, T) / rho;
}
double PLM_KorvellaXTR_s0_ref(PureLiquidModel* m, double T) { return nasaEntropy(xtr(m).formula, T); }

namespace {
// Drops the density arguments so that the XTR functions, which take the record and T, fit the
// viscosity slots.
double xtrViscosity(PureLiquidModel* m, double T, double /*rho*/) { return XTR_dynamicViscosity_L(m, T); }
double xtrViscosityDerivative(PureLiquidModel* m, double T, double /*rho*/, double /*drhodT*/, double /*eta*/) {
  return XTR_der_dynamicViscosity_L(m, T);
}
}  // namespace

// Accepts the exact library name and no short form; as with the Heat Atlas, the index it stores is
// what the constructor reads.
int PLM_KorvellaXTR_thisModelMightBeApplicable(Korvella_CMediumInformation* component) {
  if (!component || !component->library || std::strcmp(component->library, "KORVELLAXTR") != 0) return 0;
  const int i = XTR_getMediumIndex(component->medium);
  if (i < 0) return 0;
  component->customModelInfo->setDouble(component->customModelInfo, kKeyPureLiquidModelIdentifier, PLM_ID_XTR);
  component->customModelInfo->setDouble(component->customModelInfo, kKeyXTRModelID, i);
  return 1;
}

LiquidInfoStruct* PLM_KorvellaXTR_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* m) {
  if (!destination) return destination;
  LiquidInfoStruct_clear(destination);
  if (!m || m->mediumIndex < 0 || m->mediumIndex >= XTR_NUMBER_OF_MEDIUMS) return destination;
  const XTR_MediumData& d = xtr(m);
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, d.name);
  LiquidInfoStruct_setText(destination->library, sizeof destination->library,
                           "KorvellaXTR for properties with eXtended Temperature Range (XTR)");
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature, "unpublished");
  LiquidInfoStruct_setText(destination->description, sizeof destination->description, d.displayName);
  // Built with a fallback to empty text because description may be NULL, and adding a null pointer
  // to a std::string is undefined.
  const std::string source =
      std::string("Reference data from Refprop (bubble line properties), fit by Nuv. ") + (d.description ? d.description : "");
  LiquidInfoStruct_setText(destination->source, sizeof destination->source, source.c_str());
  // After construction T_min and T_max already hold the data range, so both pairs agree unless the
  // record has been changed since.
  destination->T_min = m->T_min;
  destination->T_max = m->T_max;
  fitRange(m, true, &destination->T_min_data, &destination->T_max_data);
  destination->xi_min = 0;
  destination->xi_max = 1;
  return destination;
}

PureLiquidModel* PLM_KorvellaXTR_construct(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  const int i = component ? keyOf(component, kKeyXTRModelID) : -1;
  if (i < 0 || i >= XTR_NUMBER_OF_MEDIUMS) {
    KORVELLA_FATAL(context, "PLM_KorvellaXTR_construct", -2, "The XTR liquid has no valid medium.\n");
    return nullptr;
  }
  PureLiquidModel* m = PureLiquidModel_baseConstructor();
  if (!m) return nullptr;
  m->identifier = PLM_ID_XTR;
  m->mediumIndex = i;
  // The reference state is taken on the declared range, as the offsets
  // always were; the liquid then states the range of its data.
  fitRange(m, false, &m->T_min, &m->T_max);
  const XTR_MediumData& d = xtr(m);
  m->name = d.displayName;
  m->getInfoStruct = PLM_KorvellaXTR_getInfoStruct;
  m->rho = PLM_KorvellaXTR_density_L;
  m->cp = XTR_specificIsobaricHeatCapacity_L;
  m->h = XTR_specificEnthalpy_L;
  m->s = XTR_specificEntropy_L;
  m->eta = xtrViscosity;
  m->detadT = xtrViscosityDerivative;
  m->lambda = XTR_thermalConductivity_L;
  m->dlambdadT = XTR_der_thermalConductivity_L;
  m->beta = PLM_KorvellaXTR_beta;
  m->drhodT = PLM_KorvellaXTR_der_density_L;
  m->d2rhodT2 = PLM_KorvellaXTR_der2_density_L;
  m->dcpdT = XTR_der_specificIsobaricHeatCapacity_L;
  // These tests come after the normal assignments because they overwrite them; value and slope are
  // swapped together so that no slope of an empty fit is left behind.
  if (isEmpty(block(m, XTR_LIQUID_CONDUCTIVITY))) {
    m->lambda = noData;
    m->dlambdadT = noData;
  }
  if (isEmpty(block(m, XTR_LIQUID_VISCOSITY))) {
    m->eta = noViscosity;
    m->detadT = noViscositySlope;
  }
  // Vaporisation enthalpy, standard entropy, formation enthalpy and molar mass go into the record
  // before setReferenceState is called, since a reference state may draw on them.
  m->delta_hv = XTR_specificEnthalpyOfEvaporation_L;
  m->s0_ref = PLM_KorvellaXTR_s0_ref;
  m->vaporPressure = XTR_vaporPressure_L;
  m->hf = d.h_F;
  m->molarMass = d.molarMass;
  // The construction's own reference state needs a liquid at 298.15 K; media
  // whose critical point lies below it keep their fits' offsets, so that no
  // host sees an error it did not ask for.
  if (kXTRReferenceTemperature >= m->T_min && kXTRReferenceTemperature <= m->T_max) {
    // Runs while T_min and T_max are still the declared limits. With a declared range of 200-320 K
    // and data for 200-290 K, the data range would leave out 298.15 K and the liquid would get no
    // reference state.
    m->setReferenceState(5, m, context);
  } else {
    KORVELLA_LOG(context, "PLM_KorvellaXTR_construct", -2,
                 "The liquid %s has no reference state: 298.15 K lies outside its range [%s K, %s K].\n", d.name,
                 LiquidNumberText(m->T_min).c_str(), LiquidNumberText(m->T_max).c_str());
    m->referenceState = 0;
  }
  // Has to stay after the reference state: from here on the record's limits are the data range,
  // which the mixture reads as this liquid's limits.
  fitRange(m, true, &m->T_min, &m->T_max);
  return m;
}
