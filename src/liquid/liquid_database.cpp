// Pure liquids of the compiled-in database. Each property's evaluator is
// chosen once, by the record's polynomial order, at construction: fixed
// lengths 2 to 6 run unrolled Horner forms, other orders the general loop;
// the integral, entropy and density-derivative coefficients are computed
// once into the record's coefficient area.
#include "liquid/liquid_database.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "liquid/liquid_kinds.h"
#include "numerics/correlations.h"

namespace {

// Places in the record's coefficient area.
enum CoefficientArray { ENTHALPY = 0, ENTROPY = 1, DRHO = 2, D2RHO = 3 };

// The data pointer is set when the model is built and is not checked here, so these operations may
// be called only on models that point at a database record.
const LiquidDatabaseRecord& record(const PureLiquidModel* m) {
  return *static_cast<const LiquidDatabaseRecord*>(m->data);
}

// Sum c_i t^i: N terms for N > 0; N == 0 is the general loop over n terms.
template <int N>
inline double horner(const double* c, int n, double t) {
  // A fixed N ignores n and reads exactly N coefficients. Where a class is longer than the
  // record's order, as for order 1 in the two-term member, the spare coefficients must be zero for
  // the result to match the loop.
  if constexpr (N == 0) {
    double r = 0;
    // For c = {2, 3, 4} and t = 10 the loop gives 4, 43 and 432. With n = 0 it does not run and
    // the sum is 0.
    for (int i = n - 1; i >= 0; --i) r = r * t + c[i];
    return r;
  } else {
    double r = c[N - 1];
    for (int i = N - 2; i >= 0; --i) r = r * t + c[i];
    return r;
  }
}

// Sum i c_i t^(i-1) over N (or n) coefficients.
template <int N>
inline double hornerSlope(const double* c, int n, double t) {
  // With c = {2, 3, 4} and t = 10 this gives 8, then 83, which is 3 + 2*4*10. The constant term is
  // left out, so one coefficient or none gives 0.
  const int terms = N == 0 ? n : N;
  double r = 0;
  for (int i = terms - 1; i >= 1; --i) r = r * t + i * c[i];
  return r;
}

// Orders beyond an array's length are cut to it.
int cut(int order, int length) { return std::clamp(order, 0, length); }

// ---- polynomial properties, member N (0 general) ----------------------------------

template <int N>
double density(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  return horner<N>(r.rho, cut(r.rhoOrder, 6), T - r.T0);
}
template <int N>
double drhodT(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  // The derivative coefficients keep the index of the term they come from, so evaluation starts at
  // index 1 with one term fewer: a density of order 4 leaves three. The template length shrinks
  // alike, and an empty sum returns 0.
  const int n = (N == 0 ? cut(r.rhoOrder, 6) : N) - 1;
  if (n <= 0) return 0;
  return horner<(N > 1 ? N - 1 : 0)>(m->coefficients[DRHO] + 1, n, T - r.T0);
}
template <int N>
double d2rhodT2(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  // As for the first derivative, but starting at index 2 with two terms fewer. The two-term member
  // therefore has nothing left and returns 0.
  const int n = (N == 0 ? cut(r.rhoOrder, 6) : N) - 2;
  if (n <= 0) return 0;
  return horner<(N > 2 ? N - 2 : 0)>(m->coefficients[D2RHO] + 2, n, T - r.T0);
}
template <int N>
double beta(PureLiquidModel* m, double T, double rho) {
  // Thermal expansion from the caller's density, which must belong to the same temperature and
  // must not be zero.
  return -drhodT<N>(m, T) / rho;
}
template <int N>
double heatCapacity(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  return horner<N>(r.cp, cut(r.cpOrder, 6), T - r.T0);
}
template <int N>
double heatCapacitySlope(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  return hornerSlope<N>(r.cp, cut(r.cpOrder, 6), T - r.T0);
}
template <int N>
double enthalpy(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  const double t = T - r.T0;
  // Factoring one t out of the integral leaves a polynomial with as many terms as cp, so the cp
  // length class serves here too. At T = T0 the result is exactly h_offset.
  return m->h_offset + t * horner<N>(m->coefficients[ENTHALPY], cut(r.cpOrder, 6), t);
}
template <int N>
double entropy(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  const double* b = m->coefficients[ENTROPY];
  // Integrating cp/T gives a logarithm and powers of T itself, not of T - T0. For cp = c0 + c1 (T
  // - T0) the integral is (c0 - c1 T0) ln T + c1 T, so b[0] goes with the logarithm and the powers
  // start at b[1]. T must be positive.
  const int n = (N == 0 ? cut(r.cpOrder, 6) : N) - 1;
  const double powers = n > 0 ? T * horner<(N > 1 ? N - 1 : 0)>(b + 1, n, T) : 0.0;
  return m->s_offset + b[0] * std::log(T) + powers;
}
template <int N>
double conductivity(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  // The conductivity array has seven places against six for density and heat capacity. Order 7 has
  // no member of its own and runs through the general loop.
  return horner<N>(r.lambda, cut(r.lambdaOrder, 7), T - r.T0);
}
template <int N>
double conductivitySlope(PureLiquidModel* m, double T) {
  const LiquidDatabaseRecord& r = record(m);
  return hornerSlope<N>(r.lambda, cut(r.lambdaOrder, 7), T - r.T0);
}

// Members by length class: index 0 the general loop, 1 and 2 the two-term
// member, 3..6 their own.
#define KORVELLA_LDB_MEMBERS(name, type)                                                    \
  constexpr type name##Members[] = {name<0>, name<2>, name<2>, name<3>, name<4>, name<5>, \
                                    name<6>};
KORVELLA_LDB_MEMBERS(density, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(drhodT, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(d2rhodT2, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(beta, PureLiquidModel_ofTrho)
KORVELLA_LDB_MEMBERS(heatCapacity, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(heatCapacitySlope, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(enthalpy, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(entropy, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(conductivity, PureLiquidModel_ofT)
KORVELLA_LDB_MEMBERS(conductivitySlope, PureLiquidModel_ofT)
#undef KORVELLA_LDB_MEMBERS

// 1 and 2 take the two-term member, 3..6 their own, anything else the loop.
int lengthClass(int order) { return order >= 1 && order <= 6 ? order : 0; }

// ---- viscosity --------------------------------------------------------------------
// f(T) of each family and its slope; the dynamic members return f, the
// kinematic ones rho f.

// exp(P(t)); three terms for orders up to 3.
template <int N>
double expPolyFit(const LiquidDatabaseRecord& r, double T, double* slope) {
  // The cut to seven matters only to the general member; a fixed length ignores n. The slope is
  // the chain rule, f times P'(t), and is worked out only when a caller passes a pointer for it.
  const int n = cut(r.etaOrder, 7);
  const double t = T - r.T0;
  const double f = std::exp(horner<N>(r.eta, n, t));
  if (slope) *slope = f * hornerSlope<N>(r.eta, n, t);
  return f;
}

// P(t)^v_n: the exponent follows the last polynomial coefficient.
template <int N>
double powPolyFit(const LiquidDatabaseRecord& r, double T, double* slope) {
  // The order is cut to 6 rather than 7 because eta[n] must still lie inside the seven-entry
  // array. For order 3 the polynomial uses eta[0..2] and the exponent is eta[3].
  const int n = N == 0 ? cut(r.etaOrder, 6) : N;
  const double t = T - r.T0;
  const double P = horner<N>(r.eta, n, t);
  const double exponent = r.eta[n];
  // Unless the exponent is a whole number, P must not be negative, since std::pow then returns
  // NaN.
  const double f = std::pow(P, exponent);
  if (slope) *slope = exponent * std::pow(P, exponent - 1) * hornerSlope<N>(r.eta, n, t);
  return f;
}

// exp(sum_{i < n-1} v_{1+i} w^i), w = 1/(T - v0).
template <int N>
double inverseFit(const LiquidDatabaseRecord& r, double T, double* slope) {
  // The order counts v0 as well, so order 4 means three terms, v1 + v2 w + v3 w^2. With no term
  // left the exponent is 0 and the fit returns 1. T must differ from v0.
  const int n = (N == 0 ? cut(r.etaOrder, 7) : N) - 1;
  const double w = 1 / (T - r.eta[0]);
  const double f = std::exp(n > 0 ? horner<(N > 1 ? N - 1 : 0)>(r.eta + 1, n, w) : 0.0);
  // The factor -w*w is dw/dT, which turns the slope in w into a slope in temperature.
  if (slope) *slope = n > 0 ? -f * w * w * hornerSlope<(N > 1 ? N - 1 : 0)>(r.eta + 1, n, w) : 0.0;
  return f;
}

// exp(R(T/T0) + (v0 + v2/(T - v1))/(T - v1)), R the polynomial of v3..
// in T/T0 (n - 3 terms).
double poleFit(const LiquidDatabaseRecord& r, double T, double* slope) {
  const double* v = r.eta;
  // The first three coefficients belong to the pole part and are read whatever the order is. Order
  // 5 leaves two polynomial terms, v3 + v4 T/T0; order 3 or less leaves none.
  const int n = cut(r.etaOrder, 7) - 3;
  const double u = T / r.T0;
  const double d = T - v[1];
  const double inner = (v[0] + v[2] / d) / d;
  const double f = std::exp((n > 0 ? horner<0>(v + 3, n, u) : 0.0) + inner);
  if (slope) {
    // R is a polynomial in T/T0, hence the division by T0. The pole part v0/d + v2/d^2 has the
    // slope -(v0 + 2 v2/d)/d^2, which is subtracted below.
    const double dR = n > 1 ? hornerSlope<0>(v + 3, n, u) / r.T0 : 0.0;
    *slope = f * (dR - (v[0] + 2 * v[2] / d) / (d * d));
  }
  return f;
}

// v4 exp(x^(1/3) (v0 + v1 x)), x = (v2 - T)/(T - v3).
double cubeRootFit(const LiquidDatabaseRecord& r, double T, double* slope) {
  const double* v = r.eta;
  // With v2 = 500, v3 = 100 and T = 300, x is 1. At T = v2 it is 0 and the fit returns v4. This
  // form reads exactly five coefficients and ignores the record's order.
  const double x = (v[2] - T) / (T - v[3]);
  // std::cbrt also takes a negative x, which arises above v2 when v2 is greater than v3; std::pow
  // with a fractional exponent would give NaN there.
  const double c = std::cbrt(x);
  const double f = v[4] * std::exp(c * (v[0] + v[1] * x));
  if (slope) {
    // Quotient rule rewritten in terms of x: with v2 = 500, v3 = 100 and T = 300 it gives -2/200 =
    // -0.01 per kelvin.
    const double dxdT = -(1 + x) / (T - v[3]);
    *slope = f * ((v[0] + v[1] * x) * c / (3 * x) + v[1] * c) * dxdT;
  }
  return f;
}

using Fit = double (*)(const LiquidDatabaseRecord& r, double T, double* slope);

// The fit is a template argument, so each combination becomes a plain function that fits the
// model's pointer type. The density parameter is ignored here but kept so that dynamic and
// kinematic members share one signature.
template <Fit F>
double dynamicViscosity(PureLiquidModel* m, double T, double) {
  return F(record(m), T, nullptr);
}
template <Fit F>
double kinematicViscosity(PureLiquidModel* m, double T, double rho) {
  return rho * F(record(m), T, nullptr);
}
template <Fit F>
double dynamicViscositySlope(PureLiquidModel* m, double T, double, double, double) {
  double slope = 0;
  F(record(m), T, &slope);
  return slope;
}
template <Fit F>
double kinematicViscositySlope(PureLiquidModel* m, double T, double rho, double drho, double eta) {
  double slope = 0;
  F(record(m), T, &slope);
  // Product rule for eta = rho nu: rho nu' + nu rho', with nu recovered as eta/rho. The caller
  // must pass rho, drho and eta for the same temperature, and eta must be the dynamic viscosity.
  return rho * slope + eta / rho * drho;
}

// Value and slope travel as a pair so that a model cannot end up with a slope from another fit.
struct ViscosityMember {
  PureLiquidModel_ofTrho eta;
  PureLiquidModel_detadT slope;
};
template <Fit F>
constexpr ViscosityMember member(bool dynamic) {
  return dynamic ? ViscosityMember{dynamicViscosity<F>, dynamicViscositySlope<F>}
                 : ViscosityMember{kinematicViscosity<F>, kinematicViscositySlope<F>};
}

// The member of a form, its order and the dynamic flag.
ViscosityMember viscosityMember(int form, int order, bool dynamic) {
  // Lengths: 1 to 3 the three-term member, 4..6 their own, else the loop.
  const int length = order >= 1 && order <= 3 ? 3 : order >= 4 && order <= 6 ? order : 0;
  switch (form) {
    case LDB_VISCOSITY_POWER_POLYNOMIAL:
      // The exponent is read behind the last coefficient of every order, so
      // orders 1 and 2 take the loop rather than a three-term member.
      switch (order >= 3 ? length : 0) {
        // A fixed member here has exactly as many coefficients as the order, so the exponent sits
        // at index 3 for this one.
        case 3: return member<powPolyFit<3>>(dynamic);
        case 4: return member<powPolyFit<4>>(dynamic);
        case 5: return member<powPolyFit<5>>(dynamic);
        case 6: return member<powPolyFit<6>>(dynamic);
        default: return member<powPolyFit<0>>(dynamic);
      }
    case LDB_VISCOSITY_EXP_POLYNOMIAL:
      switch (length) {
        case 3: return member<expPolyFit<3>>(dynamic);
        case 4: return member<expPolyFit<4>>(dynamic);
        case 5: return member<expPolyFit<5>>(dynamic);
        case 6: return member<expPolyFit<6>>(dynamic);
        default: return member<expPolyFit<0>>(dynamic);
      }
    // Neither this form nor the cube root has variants by length, so the order plays no part in
    // the choice; the pole fit still reads it from the record at evaluation.
    case LDB_VISCOSITY_EXP_POLE:
      return member<poleFit>(dynamic);
    case LDB_VISCOSITY_CUBE_ROOT:
      return member<cubeRootFit>(dynamic);
    default:
      // Unknown form values end up here too, without a message. Orders 1 and 2 share the
      // three-term member, so their unused coefficients up to v2 must be zero; order 7 goes
      // through the loop.
      switch (length) {
        case 3: return member<inverseFit<3>>(dynamic);
        case 4: return member<inverseFit<4>>(dynamic);
        case 5: return member<inverseFit<5>>(dynamic);
        case 6: return member<inverseFit<6>>(dynamic);
        default: return member<inverseFit<0>>(dynamic);
      }
  }
}

// One row per table of records. The count is held by address because the sizes are extern
// constants defined elsewhere, and it is read at each use.
struct DataSet {
  int identifier;
  const char* library;  // in the medium name
  const char* displayLibrary;
  const LiquidDatabaseRecord* records;
  const int* count;
};

// In the order the applicability test searches them.
const DataSet kDataSets[] = {
    {PLM_ID_IIRSWF, "IIR_SWF", "IIR - Secondary Working Fluid", IIRSWF_pureCoeffs,
     &PLM_KorvellaLiquidIIRSWF_numberOfMediums},
    {PLM_ID_BRANAN_PURE, "BRANANSRULESOFTHUMB", "Branan's Rules Of Thumb",
     PLM_KorvellaLiquidBranansRulesOfThumb_pure,
     &PLM_KorvellaLiquidBranansRulesOfThumb_pure_numberOfMediums},
    {PLM_ID_BRANAN_MIXTURES, "BRANANSRULESOFTHUMB", "Branan's Rules Of Thumb",
     PLM_KorvellaLiquidBranansRulesOfThumb_mixture,
     &PLM_KorvellaLiquidBranansRulesOfThumb_mixture_numberOfMediums},
    {PLM_ID_BAACK_PURE, "BAACK2020", "Baack 2020", PLM_KorvellaLiquidBaack2020_pure,
     &PLM_KorvellaLiquidBaack2020_pure_numberOfMediums},
    {PLM_ID_BAACK_MIXTURES, "BAACK2020", "Baack 2020", PLM_KorvellaLiquidBaack2020_mixture,
     &PLM_KorvellaLiquidBaack2020_mixture_numberOfMediums},
    {PLM_ID_DATABASE, "KORVELLA", "Korvella", PLM_KorvellaLiquid_data,
     &PLM_KorvellaLiquid_numberOfMediums},
    {PLM_ID_DATABASE_MIXTURES, "KORVELLA", "Korvella", PLM_KorvellaLiquid_mixtureData,
     &PLM_KorvellaLiquidMixtures_numberOfMediums},
};

const DataSet* dataSetOf(int identifier) {
  for (const DataSet& set : kDataSets)
    if (set.identifier == identifier) return &set;
  return nullptr;
}

}  // namespace

const LiquidDatabaseRecord* PLM_KorvellaLiquid_dataSet(int identifier, int* count) {
  const DataSet* set = dataSetOf(identifier);
  if (count) *count = set ? *set->count : 0;
  return set ? set->records : nullptr;
}

int PLM_KorvellaLiquid_Data_exists(const LiquidDatabaseRecord* table, int count, const char* medium) {
  if (!table || !medium || std::strlen(medium) <= 1) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(table[i].key, medium) == 0) return i;
  return -1;
}

int PLM_KorvellaLiquid_thisModelMightBeApplicable(Korvella_CMediumInformation* component) {
  // A component without a library or medium name is declined, which also keeps the string
  // comparisons below from receiving null.
  if (!component || !component->library || !component->medium) return 0;
  // The first set whose library matches decides which sets are searched.
  const char* library = nullptr;
  for (const DataSet& set : kDataSets) {
    if (library && std::strcmp(set.library, library) != 0) continue;
    if (std::strcmp(component->library, set.library) != 0) continue;
    library = set.library;
    const int index = PLM_KorvellaLiquid_Data_exists(set.records, *set.count, component->medium);
    // A library may be split over two sets, such as pure liquids and mixtures. A name missing from
    // the first is still looked up in the second, and the first hit wins.
    if (index < 0) continue;
    Korvella_CMap* keys = component->customModelInfo;
    // Identifier and index together name the record. The factory picks the constructor by the
    // identifier, and the constructor finds the record by both.
    keys->setDouble(keys, kKeyPureLiquidModelIdentifier, set.identifier);
    keys->setDouble(keys, kKeyMediumID, index);
    return 1;
  }
  return 0;
}

PureLiquidModel* PLM_KorvellaLiquid_construct(Korvella_CMediumInformation* component,
                                              CallbackFunctions* context) {
  if (!component) return nullptr;
  Korvella_CMap* keys = component->customModelInfo;
  const double identifier = keys->getDouble(keys, kKeyPureLiquidModelIdentifier, 0);
  const double index = keys->getDouble(keys, kKeyMediumID, -1);
  // Missing keys give 0 and -1, and -1 fails here. The upper bound only keeps the cast within int;
  // the check against the set's real size follows in constructRecord.
  if (!dataSetOf(static_cast<int>(identifier)) || !(index >= 0 && index < 1e9)) return nullptr;
  return PLM_KorvellaLiquid_constructRecord(static_cast<int>(identifier), static_cast<int>(index), context);
}

PureLiquidModel* PLM_KorvellaLiquid_constructRecord(int identifier, int mediumId, CallbackFunctions* context) {
  const DataSet* set = dataSetOf(identifier);
  if (!set || mediumId < 0 || mediumId >= *set->count) return nullptr;
  const LiquidDatabaseRecord& r = set->records[mediumId];
  // An unavailable record passes the applicability test and fails only here, so the user gets its
  // description as the reason rather than an unknown name.
  if (!r.available) {
    KORVELLA_FATAL(context, "PLM_KorvellaLiquid_construct", -2, "The pure liquid %s is not available.\n%s\n",
                   r.key, r.description);
    return nullptr;
  }
  return PLM_KorvellaLiquid_modelOfRecord(&r, identifier, mediumId);
}

PureLiquidModel* PLM_KorvellaLiquid_modelOfRecord(const LiquidDatabaseRecord* record, int identifier,
                                                  int mediumId) {
  if (!record) return nullptr;
  const LiquidDatabaseRecord& r = *record;
  PureLiquidModel* m = PureLiquidModel_baseConstructor();
  if (!m) return nullptr;
  m->identifier = identifier;
  m->mediumIndex = mediumId;
  m->T_min = r.T_min;
  m->T_max = r.T_max;
  m->h_offset = r.h_offset;
  m->s_offset = r.s_offset;
  // The model keeps a pointer to the record, and the operations read polynomials, orders and T0
  // through it at each call.
  m->data = &r;
  m->name = r.key;
  m->getInfoStruct = PLM_KorvellaLiquid_getInfoStruct;

  // The same cuts are applied by the evaluators, so the prepared arrays and the general loops
  // agree on the number of terms.
  const int nCp = cut(r.cpOrder, 6);
  const int nRho = cut(r.rhoOrder, 6);
  Korvella_Math_Equation_polynomial_int_getCoefficients(r.cp, m->coefficients[ENTHALPY], nCp);
  // T0 is passed because cp is a polynomial in T - T0 while the entropy is evaluated in powers of
  // T.
  Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(r.cp, m->coefficients[ENTROPY], nCp, r.T0);
  Korvella_Math_Equation_polynomial_der_getCoefficients(r.rho, m->coefficients[DRHO], nRho, 1);
  Korvella_Math_Equation_polynomial_der_getCoefficients(r.rho, m->coefficients[D2RHO], nRho, 2);

  // One class per polynomial serves the property and everything derived from it: density with its
  // derivatives and beta, heat capacity with slope, enthalpy and entropy. Choosing them separately
  // could make a value and its derivative use different numbers of terms.
  const int rhoClass = lengthClass(r.rhoOrder);
  const int cpClass = lengthClass(r.cpOrder);
  const int lambdaClass = lengthClass(r.lambdaOrder);
  m->rho = densityMembers[rhoClass];
  m->drhodT = drhodTMembers[rhoClass];
  m->d2rhodT2 = d2rhodT2Members[rhoClass];
  m->beta = betaMembers[rhoClass];
  m->cp = heatCapacityMembers[cpClass];
  m->dcpdT = heatCapacitySlopeMembers[cpClass];
  m->h = enthalpyMembers[cpClass];
  m->s = entropyMembers[cpClass];
  m->lambda = conductivityMembers[lambdaClass];
  m->dlambdadT = conductivitySlopeMembers[lambdaClass];
  // The order is passed uncut, since the fits that depend on it apply their own limits. Any
  // nonzero flag counts as dynamic.
  const ViscosityMember viscosity = viscosityMember(r.viscosityForm, r.etaOrder, r.dynamicViscosity != 0);
  m->eta = viscosity.eta;
  m->detadT = viscosity.slope;
  return m;
}

LiquidInfoStruct* PLM_KorvellaLiquid_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* model) {
  if (!destination || !model) return destination;
  const LiquidDatabaseRecord& r = record(model);
  // modelOfRecord accepts any identifier, so there may be no matching set; the library text then
  // falls back to a fixed name.
  const DataSet* set = dataSetOf(model->identifier);
  LiquidInfoStruct_clear(destination);
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, r.key);
  LiquidInfoStruct_setText(destination->displayName, sizeof destination->displayName, r.displayName);
  LiquidInfoStruct_setText(destination->library, sizeof destination->library,
                           set ? set->displayLibrary : "Korvella");
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature, "unpublished");
  LiquidInfoStruct_setText(destination->description, sizeof destination->description, r.description);
  LiquidInfoStruct_setText(destination->source, sizeof destination->source, r.source);
  destination->T_min = r.T_min;
  destination->T_max = r.T_max;
  destination->T_min_data = r.T_min_data;
  destination->T_max_data = r.T_max_data;
  // A pure liquid has no concentration limit of its own, so the whole range from 0 to 1 is
  // reported.
  destination->xi_min = 0;
  destination->xi_max = 1;
  return destination;
}

// The returned function still needs a model with a record. For orders 1 to 6 it uses its own fixed
// length, and only the general loop reads the record's order, so the result for order 0 can be
// compared with a fixed member on the same model.
PureLiquidModel_ofT PLM_KorvellaLiquid_densityEvaluator(int order) {
  return densityMembers[lengthClass(order)];
}
PureLiquidModel_ofT PLM_KorvellaLiquid_heatCapacityEvaluator(int order) {
  return heatCapacityMembers[lengthClass(order)];
}
PureLiquidModel_ofT PLM_KorvellaLiquid_conductivityEvaluator(int order) {
  return conductivityMembers[lengthClass(order)];
}
// Order 0 selects the general loop for the forms that have length variants. The returned function
// expects a density, which matters only when the kinematic variant was chosen.
PureLiquidModel_ofTrho PLM_KorvellaLiquid_viscosityEvaluator(int form, int order, int dynamic) {
  return viscosityMember(form, order, dynamic != 0).eta;
}
