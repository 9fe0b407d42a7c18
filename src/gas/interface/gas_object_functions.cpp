// The exported single-value gas functions on objects and by medium name,
// their time derivatives on objects and the moist-air functions, expanded
// from the gas property tables.
#include "gas/interface/gas_function_table.h"
#include "gas/interface/gas_interface.h"
#include "korvella/gas.h"

using namespace korvella::gas;

namespace {

// ---- the rate formulas of the derivative table --------------------------------------

// Entry i of the composition term: the object's nc-1 fractions.
double compositionSum(const double* vector, const GasRates& r) {
  // With a count of 0 the loop body never runs, so dxi may be null in that case. Above 0, both the
  // vector and dxi need at least count entries.
  double sum = 0.0;
  for (int i = 0; i < r.count; ++i) sum += vector[i] * r.dxi[i];
  return sum;
}

// Chain rule for a quantity of two state inputs and the composition: each partial derivative times
// the rate of its input. With byA 2, da 3, byB 0.5, db 4 and no composition rates the result is 6
// + 2 = 8.
double linear(const GasRates& r, double byA, double byB, const double* byXi) {
  return byA * r.da + byB * r.db + compositionSum(byXi, r);
}

// Row `row` of an N x N matrix, each entry less the row's last: the
// derivatives by the independent fractions.
double rowSum(const GasCache* c, const double* matrix, int row, const GasRates& r) {
  // The fractions sum to one, so the last one falls by whatever the others gain; subtracting the
  // last entry of the row accounts for that. For N = 3, a row {4, 6, 1} and rates {0.1, 0.2} give
  // 3 * 0.1 + 5 * 0.2 = 1.3. The stride is the full component count, not count.
  const int N = c->model->nc;
  double sum = 0.0;
  for (int i = 0; i < r.count; ++i) sum += (matrix[row * N + i] - matrix[row * N + N - 1]) * r.dxi[i];
  return sum;
}

// Rate of h as a function of p, s and composition, built from derivatives at constant temperature.
// A turns an entropy change x into the enthalpy change that makes up for it at constant p, because
// entropy is the held input. With ds_dT 2 and dT_dh 0.25, A(x) is x / 0.5 = 2x, which agrees with
// dividing by a ds_dh of 0.5.
double enthalpyRateAtEntropy(const GasCache* c, const GasRates& r) {
  // All three are divisors below, so a zero in one of them gives the large finite bound instead of
  // an infinity or NaN.
  if (c->ds_dT_pxi == 0.0 || c->dT_dh_pxi == 0.0 || c->ds_dh_pxi == 0.0) return KORVELLA_GAS_DIVISION_BOUND;
  auto A = [c](double x) { return x / c->ds_dT_pxi / c->dT_dh_pxi; };
  double value = (c->dh_dp_Txi - A(c->ds_dp_Txi)) * r.da + r.db / c->ds_dh_pxi;
  for (int i = 0; i < r.count; ++i) value += (c->dh_dxi_pT[i] - A(c->ds_dxi_pT[i])) * r.dxi[i];
  return value;
}

// Rate of T as a function of p, s and composition. It starts from the derivatives at constant
// enthalpy, and B(x) is the temperature change at constant p that offsets an entropy change x:
// dT/dh over ds/dh is dT/ds.
double temperatureRateAtEntropy(const GasCache* c, const GasRates& r) {
  // dT_dh_pxi is not tested here because it is only multiplied; the two derivatives tested are the
  // divisors.
  if (c->ds_dh_pxi == 0.0 || c->ds_dT_pxi == 0.0) return KORVELLA_GAS_DIVISION_BOUND;
  auto B = [c](double x) { return x * c->dT_dh_pxi / c->ds_dh_pxi; };
  double value = (c->dT_dp_hxi - B(c->ds_dp_hxi)) * r.da + r.db / c->ds_dT_pxi;
  for (int i = 0; i < r.count; ++i) value += (c->dT_dxi_ph[i] - B(c->ds_dxi_ph[i])) * r.dxi[i];
  return value;
}

// The cache holds dT/dh at constant pressure, so the temperature term divides by it: with 0.001 a
// temperature rate of 2 contributes 2000. The entries of dh_dxi_pT are summed as they stand,
// without the subtraction rowSum makes, so they must already be derivatives by the independent
// fractions.
double enthalpyRateAtTemperature(const GasCache* c, const GasRates& r) {
  if (c->dT_dh_pxi == 0.0) return KORVELLA_GAS_DIVISION_BOUND;
  return c->dh_dp_Txi * r.da + r.db / c->dT_dh_pxi + compositionSum(c->dh_dxi_pT, r);
}

// The quantity is itself a derivative by mass fraction n, hence the second derivatives. The
// composition matrix is stored by rows of nc-1 entries, unlike the nc-wide rows of rowSum: with nc
// = 4, row n = 2 starts at entry 6. An n of nc-1 would read past the last row.
double massFractionDensityRate(const GasCache* c, const GasRates& r, int n) {
  const int rowLength = c->model->nc - 1;
  return c->d2d_dpdxi[n] * r.da + c->d2d_dhdxi[n] * r.db + compositionSum(c->d2d_dxi2 + n * rowLength, r);
}

// Here n may be any of the nc components, the last included, since the matrix has a row for each
// of them while only the columns are reduced to the independent fractions.
double partialPressureRate(const GasCache* c, const GasRates& r, int n) {
  return c->dpPartial_dp_Txi[n] * r.da + c->dpPartial_dT_pxi[n] * r.db + rowSum(c, c->dpPartial_dxi_pT, n, r);
}

// Without a condensing component the vapour fraction is the constant 0.
double gaseousFractionRate(const GasCache* c, const GasRates& r) {
  // The row comes from the model and not from the caller. The sign has to be tested before k is
  // used, as a negative k would read in front of the arrays.
  const int k = c->model->condensingIndex;
  if (k < 0) return 0.0;
  return c->dxiGas_dp_Txi[k] * r.da + c->dxiGas_dT_pxi[k] * r.db + rowSum(c, c->dxiGas_dxi_pT, k, r);
}

// Only composition rates enter, without a pressure or temperature term. The derivative vector has
// one entry per component, so the last is subtracted as in rowSum: entries {5, 2} and a first rate
// of 0.1 give 0.3.
double humidityRatioRate(const GasCache* c, const GasRates& r) {
  const int N = c->model->nc;
  double sum = 0.0;
  for (int i = 0; i < r.count; ++i) sum += (c->dhumRatio_dxi[i] - c->dhumRatio_dxi[N - 1]) * r.dxi[i];
  return sum;
}

}  // namespace

// The formulas as the table names them.
#define LIN(byA, byB, byXi) linear(r, c->byA, c->byB, c->byXi)
// These macros are expressions, not functions: they use the names c, r and n, which exist only as
// parameters of the lambda in KORVELLA_GAS_DER_ON_OBJECT. Renaming a parameter there breaks every
// formula here. This one has no pressure term, so a pressure rate has no effect on the result.
#define LIN_NO_P(byB, byXi) linear(r, 0.0, c->byB, c->byXi)
#define ONLY_B(byB) (c->byB * r.db)
// The time derivative of 1/p, so p = 2 and a pressure rate of 1 give -0.25. The pressure is taken
// from the rates because the lambda captures nothing and cannot see the function's own p.
#define COMPRESSIBILITY (-r.da / (r.p * r.p))
#define ENTHALPY_PS enthalpyRateAtEntropy(c, r)
#define TEMPERATURE_PS temperatureRateAtEntropy(c, r)
#define ENTHALPY_PT enthalpyRateAtTemperature(c, r)
#define MASS_FRACTION_DENSITY massFractionDensityRate(c, r, n)
#define PARTIAL_PRESSURE partialPressureRate(c, r, n)
#define GASEOUS_FRACTION gaseousFractionRate(c, r)
#define PURE_HEAT_CAPACITY (c->dcpPure_dT[n] * r.db)
#define HUMIDITY_RATIO humidityRatioRate(c, r)

// Arguments before the object, and the request they make.
#define KORVELLA_GAS_ARGS_phxi double p, double h, const double* xi,
// Each list ends in a comma so that the object or the medium name can follow directly. The list
// for no inputs is empty, comma included, which leaves a valid parameter list.
#define KORVELLA_GAS_ARGS_psxi double p, double s, const double* xi,
#define KORVELLA_GAS_ARGS_pTxi double p, double T, const double* xi,
#define KORVELLA_GAS_ARGS_phxin double p, double h, const double* xi, int n,
#define KORVELLA_GAS_ARGS_psxin double p, double s, const double* xi, int n,
#define KORVELLA_GAS_ARGS_pTxin double p, double T, const double* xi, int n,
#define KORVELLA_GAS_ARGS_T double T,
#define KORVELLA_GAS_ARGS_Tn double T, int n,
#define KORVELLA_GAS_ARGS_xi const double* xi,
#define KORVELLA_GAS_ARGS_n int n,
#define KORVELLA_GAS_ARGS_none
// The values follow the member order of GasRequest: pair, a, b, xi, n. Reordering the struct would
// silently swap p with h, s or T.
#define KORVELLA_GAS_REQUEST_phxi {GAS_PAIR_ph, p, h, xi, 0}
#define KORVELLA_GAS_REQUEST_psxi {GAS_PAIR_ps, p, s, xi, 0}
#define KORVELLA_GAS_REQUEST_pTxi {GAS_PAIR_pT, p, T, xi, 0}
#define KORVELLA_GAS_REQUEST_phxin {GAS_PAIR_ph, p, h, xi, n}
#define KORVELLA_GAS_REQUEST_psxin {GAS_PAIR_ps, p, s, xi, n}
#define KORVELLA_GAS_REQUEST_pTxin {GAS_PAIR_pT, p, T, xi, n}
// The temperature stands in b, as it does in a pressure and temperature request, and a is 0.
#define KORVELLA_GAS_REQUEST_T {GAS_PAIR_T, 0, T, nullptr, 0}
#define KORVELLA_GAS_REQUEST_Tn {GAS_PAIR_T, 0, T, nullptr, n}
#define KORVELLA_GAS_REQUEST_xi {GAS_PAIR_xi, 0, 0, xi, 0}
#define KORVELLA_GAS_REQUEST_n {GAS_PAIR_none, 0, 0, nullptr, n}
#define KORVELLA_GAS_REQUEST_none {GAS_PAIR_none, 0, 0, nullptr, 0}
// The rates of a derivative function, and their arguments.
#define KORVELLA_GAS_RATE_ARGS_phxi double p, double h, const double* xi, double der_p, double der_h, const double* der_xi,
#define KORVELLA_GAS_RATE_ARGS_psxi double p, double s, const double* xi, double der_p, double der_s, const double* der_xi,
#define KORVELLA_GAS_RATE_ARGS_pTxi double p, double T, const double* xi, double der_p, double der_T, const double* der_xi,
#define KORVELLA_GAS_RATE_ARGS_phxin \
  double p, double h, const double* xi, double der_p, double der_h, const double* der_xi, int n,
#define KORVELLA_GAS_RATE_ARGS_pTxin \
  double p, double T, const double* xi, double der_p, double der_T, const double* der_xi, int n,
#define KORVELLA_GAS_RATE_ARGS_T double T, double der_T,
#define KORVELLA_GAS_RATE_ARGS_Tn double T, double der_T, int n,
#define KORVELLA_GAS_RATE_ARGS_xi const double* xi, const double* der_xi,
// Member order of GasRates: p, da, db, dxi, count. The count stays 0 here because the number of
// components belongs to the object, which has not been checked at this point.
#define KORVELLA_GAS_RATES_phxi {p, der_p, der_h, der_xi, 0}
#define KORVELLA_GAS_RATES_psxi {p, der_p, der_s, der_xi, 0}
#define KORVELLA_GAS_RATES_pTxi {p, der_p, der_T, der_xi, 0}
#define KORVELLA_GAS_RATES_phxin {p, der_p, der_h, der_xi, 0}
#define KORVELLA_GAS_RATES_pTxin {p, der_p, der_T, der_xi, 0}
// Without a pressure input p is 0, so a formula that divides by r.p, such as COMPRESSIBILITY,
// cannot serve these suffixes or the composition one.
#define KORVELLA_GAS_RATES_T {0, 0, der_T, nullptr, 0}
#define KORVELLA_GAS_RATES_Tn {0, 0, der_T, nullptr, 0}
#define KORVELLA_GAS_RATES_xi {0, 0, 0, der_xi, 0}

// Readers of the cache: a field, or entry n of a vector; model data.
#define KORVELLA_GAS_READ_FIELD_SCALAR(value) \
  [](const GasCache* c, const GM_GasMixtureModel*, int) { return c->value; }
// The lambdas capture nothing and so convert to the plain function pointer GasReader. No bound is
// tested here; n must have passed the index check for the vector before the reader runs.
#define KORVELLA_GAS_READ_FIELD_ALL(value) \
  [](const GasCache* c, const GM_GasMixtureModel*, int n) { return c->value[n]; }
// Reading is the same for both kinds of vector. They differ in the bound of the index, which
// travels separately as GAS_INDEX_ALL or GAS_INDEX_REDUCED.
#define KORVELLA_GAS_READ_FIELD_REDUCED(value) KORVELLA_GAS_READ_FIELD_ALL(value)
#define KORVELLA_GAS_READ_STATE(index, value) KORVELLA_GAS_READ_FIELD_##index(value)
#define KORVELLA_GAS_READ_SIMPLE(index, value) KORVELLA_GAS_READ_FIELD_##index(value)
#define KORVELLA_GAS_READ_TEMPERATURE(index, value) KORVELLA_GAS_READ_FIELD_##index(value)
#define KORVELLA_GAS_READ_COMPOSITION(index, value) KORVELLA_GAS_READ_FIELD_##index(value)
// Without an operation the value column names a function of korvella::gas with the GasReader
// signature, not a cache field, and the index kind plays no part in choosing the reader.
#define KORVELLA_GAS_READ_NONE(index, value) &korvella::gas::value

// Exported names: the word and the input suffix (none for freezingPoint).
#define KORVELLA_GAS_CAT_(a, b) a##b
// Operands of ## are pasted unexpanded, so this outer level is needed to turn a
// KORVELLA_GAS_SUFFIX_ macro into its text first. A word w with inputs phxi then gives
// Korvella_GasObjectFunctions_w_phxi.
#define KORVELLA_GAS_CAT(a, b) KORVELLA_GAS_CAT_(a, b)
#define KORVELLA_GAS_STRING_(a) #a
// Two levels again, so that messages carry the finished function name and not the text of the
// macro call.
#define KORVELLA_GAS_STRING(a) KORVELLA_GAS_STRING_(a)
#define KORVELLA_GAS_SUFFIX_phxi _phxi
#define KORVELLA_GAS_SUFFIX_psxi _psxi
#define KORVELLA_GAS_SUFFIX_pTxi _pTxi
#define KORVELLA_GAS_SUFFIX_phxin _phxin
#define KORVELLA_GAS_SUFFIX_psxin _psxin
#define KORVELLA_GAS_SUFFIX_pTxin _pTxin
#define KORVELLA_GAS_SUFFIX_T _T
#define KORVELLA_GAS_SUFFIX_Tn _Tn
#define KORVELLA_GAS_SUFFIX_xi _xi
#define KORVELLA_GAS_SUFFIX_n _n
#define KORVELLA_GAS_SUFFIX_none
#define KORVELLA_GAS_OBJECT_NAME(word, inputs) \
  KORVELLA_GAS_CAT(Korvella_GasObjectFunctions_##word, KORVELLA_GAS_SUFFIX_##inputs)
#define KORVELLA_GAS_DER_NAME(word, inputs) \
  KORVELLA_GAS_CAT(Korvella_GasObjectFunctions_der_##word, KORVELLA_GAS_SUFFIX_##inputs)

// Makes one exported function per table row: it packs its arguments into a request and leaves all
// checks and work to Korvella_Gas_onObject. The parameter list has to match the columns of the
// property table, which is also expanded with KORVELLA_GAS_BY_NAME, so family is accepted here
// although only that macro acts on it.
#define KORVELLA_GAS_ON_OBJECT(word, inputs, operation, value, index, transport, family, quantity)   \
  KORVELLA_API double KORVELLA_GAS_OBJECT_NAME(word, inputs)(KORVELLA_GAS_ARGS_##inputs void* object) { \
    const GasRequest request KORVELLA_GAS_REQUEST_##inputs;                                         \
    return Korvella_Gas_onObject(KORVELLA_GAS_STRING(KORVELLA_GAS_OBJECT_NAME(word, inputs)), object, \
                                 GAS_OPERATION_##operation, request, GAS_INDEX_##index, transport,  \
                                 KORVELLA_GAS_READ_##operation(index, value));                      \
  }

// The rate column is pasted as the body of a lambda and evaluated only when the formula is called,
// not when the arguments are packed. The casts to void keep formulas that use neither c nor n free
// of unused-parameter warnings.
#define KORVELLA_GAS_DER_ON_OBJECT(word, inputs, operation, rate, needs, quantity)                   \
  KORVELLA_API double KORVELLA_GAS_DER_NAME(word, inputs)(KORVELLA_GAS_RATE_ARGS_##inputs void* object) { \
    const GasRequest request KORVELLA_GAS_REQUEST_##inputs;                                         \
    const GasRates rates KORVELLA_GAS_RATES_##inputs;                                               \
    return Korvella_Gas_derivativeOnObject(                                                         \
        KORVELLA_GAS_STRING(KORVELLA_GAS_DER_NAME(word, inputs)), object, GAS_OPERATION_##operation, \
        request, KORVELLA_GAS_DER_INDEX_##inputs, GAS_NEEDS_##needs, rates,                          \
        [](const GasCache* c, const GasRates& r, int n) -> double {                                 \
          (void)n;                                                                                  \
          (void)c;                                                                                  \
          return rate;                                                                              \
        });                                                                                         \
  }
// The vector a derivative's index reads.
#define KORVELLA_GAS_DER_INDEX_phxi GAS_INDEX_SCALAR
#define KORVELLA_GAS_DER_INDEX_psxi GAS_INDEX_SCALAR
#define KORVELLA_GAS_DER_INDEX_pTxi GAS_INDEX_SCALAR
// The input suffix alone fixes the bound of a derivative's index. With enthalpy it is nc-1, as
// massFractionDensityRate needs, and with temperature it is nc, as for partialPressureRate. A new
// derivative row with an index must read a vector of the matching length.
#define KORVELLA_GAS_DER_INDEX_phxin GAS_INDEX_REDUCED
#define KORVELLA_GAS_DER_INDEX_pTxin GAS_INDEX_ALL
#define KORVELLA_GAS_DER_INDEX_T GAS_INDEX_SCALAR
#define KORVELLA_GAS_DER_INDEX_Tn GAS_INDEX_ALL
#define KORVELLA_GAS_DER_INDEX_xi GAS_INDEX_SCALAR

#define KORVELLA_GAS_FUNCTION_NAME(word, inputs) \
  KORVELLA_GAS_CAT(Korvella_GasFunctions_##word, KORVELLA_GAS_SUFFIX_##inputs)
// A row of this family expands to nothing and so exists only as an object function.
#define KORVELLA_GAS_BY_NAME_OBJECT(word, inputs, operation, value, index, transport)
// The by-name twin takes the medium, component count and condensing index in place of the object,
// and otherwise uses the same request, reader and index kind as the object function.
#define KORVELLA_GAS_BY_NAME_BOTH(word, inputs, operation, value, index, transport)                      \
  KORVELLA_API double KORVELLA_GAS_FUNCTION_NAME(word, inputs)(KORVELLA_GAS_ARGS_##inputs const char* mediumName, \
                                                               int nc, int condensingIndex) {               \
    const GasRequest request KORVELLA_GAS_REQUEST_##inputs;                                                 \
    return Korvella_Gas_byName(KORVELLA_GAS_STRING(KORVELLA_GAS_FUNCTION_NAME(word, inputs)), mediumName, nc,  \
                               condensingIndex, GAS_OPERATION_##operation, request, GAS_INDEX_##index,        \
                               transport, KORVELLA_GAS_READ_##operation(index, value));                     \
  }
// The family column picks the macro by pasting, so only OBJECT and BOTH are accepted; another word
// does not compile.
#define KORVELLA_GAS_BY_NAME(word, inputs, operation, value, index, transport, family, quantity) \
  KORVELLA_GAS_BY_NAME_##family(word, inputs, operation, value, index, transport)

// Moist air: the arguments, the request and the operation of each suffix.
#define KORVELLA_MOIST_AIR_ARGS_pTphi double p, double T, double phi,
#define KORVELLA_MOIST_AIR_ARGS_pTphin double p, double T, double phi, int n,
#define KORVELLA_MOIST_AIR_ARGS_pThumRatio double p, double T, double humRatio,
#define KORVELLA_MOIST_AIR_ARGS_pThumRation double p, double T, double humRatio, int n,
#define KORVELLA_MOIST_AIR_ARGS_humRatio double humRatio,
#define KORVELLA_MOIST_AIR_ARGS_pT double p, double T,
// Values in the member order of MoistAirRequest. The third one is a relative humidity or a
// humidity ratio, and only the operation passed along tells which.
#define KORVELLA_MOIST_AIR_REQUEST_pTphi {p, T, phi, 0}
#define KORVELLA_MOIST_AIR_REQUEST_pTphin {p, T, phi, n}
#define KORVELLA_MOIST_AIR_REQUEST_pThumRatio {p, T, humRatio, 0}
// The suffix is pThumRatio followed by the index letter n.
#define KORVELLA_MOIST_AIR_REQUEST_pThumRation {p, T, humRatio, n}
#define KORVELLA_MOIST_AIR_REQUEST_humRatio {0, 0, humRatio, 0}
#define KORVELLA_MOIST_AIR_REQUEST_pT {p, T, 0, 0}
#define KORVELLA_MOIST_AIR_READ(index, value) KORVELLA_MOIST_AIR_READ_##index(value)
#define KORVELLA_MOIST_AIR_READ_SCALAR(value) KORVELLA_GAS_READ_FIELD_SCALAR(value)
#define KORVELLA_MOIST_AIR_READ_ALL(value) KORVELLA_GAS_READ_FIELD_ALL(value)
#define KORVELLA_MOIST_AIR_READ_REDUCED(value) KORVELLA_GAS_READ_FIELD_ALL(value)
// The value column is ignored: the entry depends on the model's condensing component and not on
// the caller, which is why the index kind below is SCALAR.
#define KORVELLA_MOIST_AIR_READ_CONDENSING(value) &korvella::gas::condensingMassFraction
#define KORVELLA_MOIST_AIR_INDEX_SCALAR GAS_INDEX_SCALAR
#define KORVELLA_MOIST_AIR_INDEX_ALL GAS_INDEX_ALL
#define KORVELLA_MOIST_AIR_INDEX_REDUCED GAS_INDEX_REDUCED
#define KORVELLA_MOIST_AIR_INDEX_CONDENSING GAS_INDEX_SCALAR
// One level of pasting is enough because word and inputs are used literally, with no suffix macro
// to expand first.
#define KORVELLA_MOIST_AIR_NAME(prefix, word, inputs) prefix##word##_##inputs

// Each row makes both functions at once, by name and on an object, so this table needs no family
// column and is expanded a single time.
#define KORVELLA_MOIST_AIR_FUNCTIONS(word, inputs, operation, value, index, transport, quantity)                   \
  KORVELLA_API double KORVELLA_MOIST_AIR_NAME(Korvella_MoistAirFunctions_, word, inputs)(                       \
      KORVELLA_MOIST_AIR_ARGS_##inputs const char* mediumName, int nc, int condensingIndex) {                   \
    const MoistAirRequest request KORVELLA_MOIST_AIR_REQUEST_##inputs;                                          \
    return Korvella_MoistAir_byName(                                                                            \
        KORVELLA_GAS_STRING(KORVELLA_MOIST_AIR_NAME(Korvella_MoistAirFunctions_, word, inputs)), mediumName, nc,  \
        condensingIndex, MOIST_AIR_##operation, request, KORVELLA_MOIST_AIR_INDEX_##index, transport,            \
        KORVELLA_MOIST_AIR_READ(index, value));                                                                  \
  }                                                                                                             \
  KORVELLA_API double KORVELLA_MOIST_AIR_NAME(Korvella_MoistAirObjectFunctions_, word, inputs)(                 \
      KORVELLA_MOIST_AIR_ARGS_##inputs void* object) {                                                          \
    const MoistAirRequest request KORVELLA_MOIST_AIR_REQUEST_##inputs;                                          \
    return Korvella_MoistAir_onObject(                                                                          \
        KORVELLA_GAS_STRING(KORVELLA_MOIST_AIR_NAME(Korvella_MoistAirObjectFunctions_, word, inputs)), object,   \
        MOIST_AIR_##operation, request, KORVELLA_MOIST_AIR_INDEX_##index, transport,                             \
        KORVELLA_MOIST_AIR_READ(index, value));                                                                  \
  }

extern "C" {
// The property table is expanded twice, for objects and by name. C linkage allows no overloading,
// so a word and input suffix may occur only once in a table; a repeated pair is a redefinition
// error.
KORVELLA_GAS_PROPERTIES(KORVELLA_GAS_ON_OBJECT)
KORVELLA_GAS_DERIVATIVES(KORVELLA_GAS_DER_ON_OBJECT)
KORVELLA_GAS_PROPERTIES(KORVELLA_GAS_BY_NAME)
KORVELLA_MOIST_AIR_PROPERTIES(KORVELLA_MOIST_AIR_FUNCTIONS)
}
