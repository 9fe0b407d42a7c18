// Secondary working fluids (row 2 of LCD): the 2010 handbook's 18-term
// correlations in the deviations of concentration and temperature from the
// fluid's mean point; the freezing point is the lower limit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "liquid/liquid_concentration_database.h"
#include "liquid/liquid_kinds.h"

namespace {

// Every loop below runs over this many terms, so the exponent tables and each coefficient row of a
// record must hold at least as many entries.
constexpr int kTerms = 18;

// Powers of X (up to 5) and Theta (up to 4, for the enthalpy), formed once
// per call.
struct Powers {
  // The tabulated exponents index these arrays directly. X must stay within 0..5, and a
  // temperature exponent within 0..3, because the enthalpy reads one power of Theta higher than
  // the table gives.
  double X[6];
  double Theta[5];
};

Powers powersOf(const IIRSWFRecord& r, double x, double T) {
  Powers p;
  // The fits take concentration in percentage points but callers pass a fraction, hence the factor
  // 100: x = 0.30 with x_m = 0.25 gives X = 5. Theta is a plain difference in kelvin.
  const double X = 100 * (x - r.xm), Theta = T - r.Tm;
  p.X[0] = p.Theta[0] = 1;
  for (int i = 1; i < 6; ++i) p.X[i] = p.X[i - 1] * X;
  for (int j = 1; j < 5; ++j) p.Theta[j] = p.Theta[j - 1] * Theta;
  return p;
}

const int* concentrationExponents() { return LM_LCMM_IIRSWF_globalCoeffs.concentration; }
const int* temperatureExponents() { return LM_LCMM_IIRSWF_globalCoeffs.temperature; }

// Term k is c[k] X^i Theta^j, with i and j taken from the shared tables. With i = 2, j = 1, X = 5
// and Theta = 10 a term adds 250 c[k].
double sum(const double* c, const Powers& p) {
  double f = 0;
  for (int k = 0; k < kTerms; ++k) f += c[k] * p.X[concentrationExponents()[k]] * p.Theta[temperatureExponents()[k]];
  return f;
}

// The coefficients of Theta^j (j = 0..3) at the call's concentration.
void temperaturePolynomial(const double* c, const Powers& p, double a[4]) {
  // Several terms can share a temperature exponent and are added into the same slot, so the slots
  // must start at zero.
  a[0] = a[1] = a[2] = a[3] = 0;
  for (int k = 0; k < kTerms; ++k) a[temperatureExponents()[k]] += c[k] * p.X[concentrationExponents()[k]];
}

// The index is not checked here; it relies on the construct function having accepted it.
const IIRSWFRecord& recordOf(LiquidConcentrationModel* model) {
  return LM_LCMM_IIRSWF_mixCoeffs[model->recordIndex];
}

}  // namespace

// Only the first component is looked at. The library must match exactly but the medium only has to
// begin with a record's key; the length of that key is handed back so the caller can read what
// follows it.
int LM_LCMM_IIRSWF_test(Korvella_CMediumMixtureInformation* info, size_t* suffixStart) {
  Korvella_CMediumInformation* component = info->get(info, 0);
  if (std::strcmp(component->library, "IIR_SWF") != 0) return 0;
  for (int i = 0; i < LM_LCMM_IIRSWF_numberOfMixtureMediums; ++i) {
    const char* key = LM_LCMM_IIRSWF_mixCoeffs[i].key;
    const size_t length = std::strlen(key);
    // The first key that is a prefix of the name wins, so a key that begins another key has to
    // stand after the longer one in the table.
    if (std::strncmp(component->medium, key, length) != 0) continue;
    Korvella_CMap* keys = info->customModelInfo;
    keys->setDouble(keys, kKeyLiquidConcentrationMixtureModel, 2);
    // This index is what the construct function reads back to find the record.
    keys->setDouble(keys, kKeyIIRSWFMixtureIndex, i);
    info->ncAutodetect = 2;
    *suffixStart = length;
    return 1;
  }
  return 0;
}

int LM_LCMM_IIRSWF_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* /*context*/,
                             LiquidConcentrationModel* model) {
  // A missing key yields -1 and fails the range test below, which is written in negated form so
  // that NaN fails as well.
  const double index = info->customModelInfo->getDouble(info->customModelInfo, kKeyIIRSWFMixtureIndex, -1);
  if (!(index >= 0 && index < LM_LCMM_IIRSWF_numberOfMixtureMediums)) return 0;
  model->recordIndex = static_cast<int>(index);
  return 1;
}

// Integrates each heat-capacity term over Theta, so h is zero at T_m for every concentration. For
// a term with j = 1, X^i = 1 and Theta = 10, cp gains 10 c and h gains 50 c.
void LM_LCMM_IIRSWF_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double T,
                             double* h, double* cp) {
  const IIRSWFRecord& r = recordOf(model);
  const Powers p = powersOf(r, cache->base.xi[0], T);
  *cp = sum(r.heatCapacity, p);
  double enthalpy = 0;
  for (int k = 0; k < kTerms; ++k) {
    const int j = temperatureExponents()[k];
    enthalpy += r.heatCapacity[k] * p.X[concentrationExponents()[k]] * p.Theta[j + 1] / (j + 1);
  }
  *h = enthalpy;
}

int LM_LCMM_IIRSWF_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                            LiquidConcentrationPoint* point) {
  const IIRSWFRecord& r = recordOf(model);
  LiquidBasePropertyCache& base = cache->base;
  // The bit in reported limits the message to one per cache while it stays set. The request does
  // not stop the evaluation: the point is still filled and 1 returned.
  if (base.computeDerivatives && !(base.reported & LIQUID_REPORTED_DERIVATIVES)) {
    base.reported |= LIQUID_REPORTED_DERIVATIVES;
    KORVELLA_ERROR(LiquidBasePropertyCache_context(&base), "LM_LCMM_IIRSWF_computeState_Txi",
                   LiquidBasePropertyCache_instanceId(&base), "Derivatives are not available for IIR_SWF mediums.\n");
  }
  const Powers p = powersOf(r, base.xi[0], Tc);
  point->d = sum(r.density, p);
  double drho = 0;
  for (int k = 0; k < kTerms; ++k) {
    const int j = temperatureExponents()[k];
    // Terms with j = 0 have no slope, and without the guard they would read Theta[-1].
    if (j >= 1) drho += j * r.density[k] * p.X[concentrationExponents()[k]] * p.Theta[j - 1];
  }
  point->drhodT = drho;
  LM_LCMM_IIRSWF_enthalpy(cache, model, Tc, &point->h, &point->cp);
  // The entropy is the integral of cp/T from T_m, where it takes the value
  // a0 ln(T_m): cp(Theta)/(T_m + Theta) = q(Theta) + rest/(T_m + Theta).
  double a[4];
  temperaturePolynomial(r.heatCapacity, p, a);
  // Polynomial division of cp by (T_m + Theta), from the highest power down. For a linear cp, a[2]
  // = a[3] = 0 gives q2 = q1 = 0, q0 = a[1] and rest = a[0] - T_m a[1].
  const double q2 = a[3], q1 = a[2] - r.Tm * q2, q0 = a[1] - r.Tm * q1, rest = a[0] - r.Tm * q0;
  const double Theta = Tc - r.Tm;
  // The nested product is q integrated term by term, q0 Theta + q1 Theta^2/2 + q2 Theta^3/3. It
  // and the second logarithm vanish at Tc = T_m, leaving the reference value.
  point->s = a[0] * std::log(r.Tm) + rest * std::log(Tc / r.Tm) +
             Theta * (q0 + Theta * (q1 / 2 + Theta * q2 / 3));
  return 1;
}

int LM_LCMM_IIRSWF_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                             bool /*inside*/) {
  const IIRSWFRecord& r = recordOf(model);
  const Powers p = powersOf(r, cache->base.xi[0], Tc);
  cache->base.lambda = sum(r.conductivity, p);
  // The fit gives the natural logarithm of the viscosity in mPa s and the factor converts to Pa s,
  // so a fitted 0 means 0.001 Pa s.
  cache->base.eta = 0.001 * std::exp(sum(r.viscosity, p));
  return 1;
}

int LM_LCMM_IIRSWF_limits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double* Tmin,
                          double* Tmax) {
  const IIRSWFRecord& r = recordOf(model);
  const Powers p = powersOf(r, cache->base.xi[0], r.Tm);
  // Only the terms without temperature dependence count for the freezing point.
  double freezing = 0;
  // The sum is in degrees Celsius. A result of -20 gives 253.15 K, but with a T_lo of 258.15 K the
  // lower limit becomes 258.15 K.
  for (int k = 0; k < kTerms; ++k)
    if (temperatureExponents()[k] == 0) freezing += r.freezing[k] * p.X[concentrationExponents()[k]];
  // Towards the end of a fit's concentration range its freezing line can
  // fall below the lowest temperature of the data; the fits hold only there.
  *Tmin = std::max(273.15 + freezing, r.Tlo);
  *Tmax = r.Thi;
  return 1;
}

int LM_LCMM_IIRSWF_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, const double* xi,
                          double* tested, double* cmin, double* cmax, bool* /*store*/) {
  // Only supplies the value to test and its bounds; the comparison is left to the caller. The
  // cache's own concentration is used when it holds exactly one or when no array is passed,
  // otherwise the first entry of xi.
  const IIRSWFRecord& r = recordOf(model);
  *tested = cache->base.nXi == 1 || !xi ? cache->base.xi[0] : xi[0];
  *cmin = r.xMin;
  *cmax = r.xMax;
  return 1;
}

LiquidInfoStruct* LM_LCMM_IIRSWF_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* head) {
  if (!destination) return destination;
  const IIRSWFRecord& r = recordOf(concentrationModel(head));
  // Clearing comes first, so fields not set below keep their cleared state instead of old
  // contents.
  LiquidInfoStruct_clear(destination);
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, r.key);
  LiquidInfoStruct_setText(destination->displayName, sizeof destination->displayName, r.shortCode);
  LiquidInfoStruct_setText(destination->library, sizeof destination->library, "IIRSWF");
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature, LM_LCMM_IIRSWF_literature);
  LiquidInfoStruct_setText(destination->description, sizeof destination->description, r.description);
  LiquidInfoStruct_setText(destination->source, sizeof destination->source, r.source);
  // These are the limits of the fit itself, independent of concentration; the limits function may
  // raise the lower one to the freezing line.
  destination->T_min = r.Tlo;
  destination->T_max = r.Thi;
  destination->xi_min = r.xMin;
  destination->xi_max = r.xMax;
  return destination;
}

// Volume limits are reported as -1 even for a valid index, since the records read here supply mass
// limits only. An index outside the table sets all four outputs to -1 and returns 0.
int LM_LCMM_IIRSWF_getConcentrationLimits(int index, double* minMass, double* maxMass, double* minVolume,
                                          double* maxVolume) {
  *minVolume = *maxVolume = -1;
  if (index < 0 || index >= LM_LCMM_IIRSWF_numberOfMixtureMediums) {
    *minMass = *maxMass = -1;
    return 0;
  }
  *minMass = LM_LCMM_IIRSWF_mixCoeffs[index].xMin;
  *maxMass = LM_LCMM_IIRSWF_mixCoeffs[index].xMax;
  return 1;
}
