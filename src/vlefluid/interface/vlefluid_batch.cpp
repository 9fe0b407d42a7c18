// The batch caller: a list of numbered property functions run over many
// points of one object, inputs and outputs in host columns. Numbers and
// names come from one fixed table; the column use of every number is in the
// same table, so a refused entry still moves the later outputs to their
// places.
#include <cstring>

#include "foundation/external_object.h"
#include "foundation/message.h"
#include "gas/gas_cache.h"
#include "korvella/gas.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "liquid/liquid_models.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"

namespace {

// The longest input string in the table, "ssxssx", fills all six slots, and the longest output
// string, "ssxssssssxssss", all fourteen. A longer entry needs a larger limit here, since the
// loops that fill the slots do not test the position.
constexpr int kMaxInputs = 6;
constexpr int kMaxOutputs = 14;

// Arguments of one call at one point: scalar inputs point to the point's
// element, composition inputs to its row; the same for outputs.
struct BatchArgs {
  // Indexed by the position in the entry's input string, not by the host's column number. A
  // position with code i leaves its slot here null and uses intIn instead.
  const double* in[kMaxInputs];
  // There is a single slot for an int input and one for an int output, so an entry can have at
  // most one i in each string.
  const int* intIn;
  double* out[kMaxOutputs];
  int* intOut;
};

using BatchHandler = void (*)(void* object, const BatchArgs& a);

// inputs: s scalar, x mass-fraction row (nc-1), g dry-gas row (nc-2), i int.
// outputs: s scalar, x row of nc-1, g row of nc-2, c row of nc, i int.
struct BatchFunction {
  // Holds the family in the bits above the lowest ten: 4097 is 4 * 1024 + 1, the first function of
  // family 4.
  int uid;
  const char* name;
  int kind;
  // Position m in this string is at once the index into the entry's row of argument columns and
  // the k of IN(k) or ROW(k) in its handler, so string and handler must be changed together.
  const char* inputs;
  // Also sets how many output columns the entry takes. Each i takes the next int column and each
  // other letter the next real column, even where its row is empty.
  const char* outputs;
  BatchHandler handler;  // NULL: the family is not available in this library
};

// IN reads the value and so fits only scalar positions. ROW and OUT pass the address on, which may
// be null for a row of width zero.
#define IN(k) (*a.in[k])
#define ROW(k) (a.in[k])
#define OUT(k) (a.out[k])

// Handlers by argument shape of the VLE functions.
#define ONE_INT(fn) [](void* o, const BatchArgs& a) { fn(IN(0), IN(1), ROW(2), o, a.intOut); }
// Handler lambdas capture nothing, which is what lets them convert to the plain function pointer
// BatchHandler.
#define XI_5(fn) \
  [](void* o, const BatchArgs& a) { fn(ROW(0), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4)); }
#define PAIR_3(fn) \
  [](void* o, const BatchArgs& a) { fn(IN(0), IN(1), ROW(2), o, OUT(0), OUT(1), OUT(2)); }
// Fits "sssssxsssssx": OUT(5) and OUT(11) are the rows of nc-1 fractions, the other ten are
// scalars.
#define PAIR_VLE(fn)                                                                         \
  [](void* o, const BatchArgs& a) {                                                          \
    fn(IN(0), IN(1), ROW(2), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4), OUT(5), OUT(6),      \
       OUT(7), OUT(8), OUT(9), OUT(10), OUT(11));                                            \
  }
// Fits "ssxssssssxssss": OUT(2) and OUT(9) are fraction rows among fourteen outputs.
#define ONE_SAT(fn)                                                                           \
  [](void* o, const BatchArgs& a) {                                                           \
    fn(IN(0), ROW(1), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4), OUT(5), OUT(6), OUT(7),      \
       OUT(8), OUT(9), OUT(10), OUT(11), OUT(12), OUT(13));                                   \
  }
#define PAIR_10(fn)                                                                          \
  [](void* o, const BatchArgs& a) {                                                          \
    fn(IN(0), IN(1), ROW(2), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4), OUT(5), OUT(6),      \
       OUT(7), OUT(8), OUT(9));                                                              \
  }
#define PAIR_4(fn) \
  [](void* o, const BatchArgs& a) { fn(IN(0), IN(1), ROW(2), o, OUT(0), OUT(1), OUT(2), OUT(3)); }
#define PAIR_6(fn)                                                                        \
  [](void* o, const BatchArgs& a) {                                                       \
    fn(IN(0), IN(1), ROW(2), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4), OUT(5));          \
  }
// For functions that return their result: the handler stores it in the point's element of the only
// output column. VLE and liquid entries share this shape.
#define ONE_RESULT(fn) [](void* o, const BatchArgs& a) { *OUT(0) = fn(IN(0), ROW(1), o); }
#define XI_RESULT(fn) [](void* o, const BatchArgs& a) { *OUT(0) = fn(ROW(0), o); }
#define ONE_3(fn) [](void* o, const BatchArgs& a) { fn(IN(0), ROW(1), o, OUT(0), OUT(1), OUT(2)); }
#define ONE_4(fn) \
  [](void* o, const BatchArgs& a) { fn(IN(0), ROW(1), o, OUT(0), OUT(1), OUT(2), OUT(3)); }
// ROW(2) is a fraction row in most entries but the dry-gas row of nc-2 in the "ssg" entry; the
// handler passes only the address, and the letter decides the stride.
#define PAIR_RESULT(fn) [](void* o, const BatchArgs& a) { *OUT(0) = fn(IN(0), IN(1), ROW(2), o); }
// Handlers of the gas block calls.
#define ONE_ROW(fn) [](void* o, const BatchArgs& a) { fn(IN(0), ROW(1), o, OUT(0)); }
#define XI_2(fn) [](void* o, const BatchArgs& a) { fn(ROW(0), o, OUT(0), OUT(1)); }
// Takes no composition at all; OUT(3) is a row with one value for each of the nc components.
#define SCALAR_4(fn) [](void* o, const BatchArgs& a) { fn(IN(0), o, OUT(0), OUT(1), OUT(2), OUT(3)); }
// Fits "ssssxcs": OUT(4) has nc-1 values per point and OUT(5) has nc, so the two rows advance by
// different strides.
#define PAIR_7(fn)                                                                         \
  [](void* o, const BatchArgs& a) {                                                        \
    fn(IN(0), IN(1), ROW(2), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4), OUT(5), OUT(6));   \
  }
// Six inputs, with composition rows at positions 2 and 5, matching "ssxssx".
#define PAIR_RATE_4(fn)                                                                        \
  [](void* o, const BatchArgs& a) {                                                            \
    fn(IN(0), IN(1), ROW(2), IN(3), IN(4), ROW(5), o, OUT(0), OUT(1), OUT(2), OUT(3));         \
  }
// Three scalars, then the dry-gas row at position 3, as "sssg" says.
#define THREE_RESULT(fn) [](void* o, const BatchArgs& a) { *OUT(0) = fn(IN(0), IN(1), IN(2), ROW(3), o); }
#define THREE_5(fn) \
  [](void* o, const BatchArgs& a) { fn(IN(0), IN(1), IN(2), ROW(3), o, OUT(0), OUT(1), OUT(2), OUT(3), OUT(4)); }
#define PAIR_RATE_RESULT(fn) \
  [](void* o, const BatchArgs& a) { *OUT(0) = fn(IN(0), IN(1), ROW(2), IN(3), IN(4), ROW(5), o); }

constexpr int VLE = KORVELLA_OBJECT_VLEFLUID;
constexpr int LIQ = KORVELLA_OBJECT_LIQUID;
constexpr int GAS = KORVELLA_OBJECT_GAS;

// Each family must stay one unbroken block, because findFunction starts at fixed indices: 30 VLE
// entries from 0, 8 liquid entries from 30 and 23 gas entries from 38.
const BatchFunction kFunctions[] = {
    {4097, "Korvella_VLEFluid_Cached_phase_phxi", VLE, "ssx", "i",
     ONE_INT(Korvella_VLEFluid_Cached_phase_phxi)},
    {4098, "Korvella_VLEFluid_Cached_phase_dTxi", VLE, "ssx", "i",
     ONE_INT(Korvella_VLEFluid_Cached_phase_dTxi)},
    {4099, "Korvella_VLEFluid_criticalDataRecord_xi", VLE, "x", "sssss",
     XI_5(Korvella_VLEFluid_criticalDataRecord_xi)},
    {4100, "Korvella_VLEFluid_cricondentherm_xi", VLE, "x", "sssss",
     XI_5(Korvella_VLEFluid_cricondentherm_xi)},
    {4101, "Korvella_VLEFluid_cricondenbar_xi", VLE, "x", "sssss",
     XI_5(Korvella_VLEFluid_cricondenbar_xi)},
    {4102, "Korvella_VLEFluid_properties_phxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_phxi)},
    {4103, "Korvella_VLEFluid_properties_pTxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_pTxi)},
    {4104, "Korvella_VLEFluid_properties_psxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_psxi)},
    {4105, "Korvella_VLEFluid_properties_dTxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_dTxi)},
    {4106, "Korvella_VLEFluid_properties_pdxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_pdxi)},
    {4107, "Korvella_VLEFluid_properties_Thxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_Thxi)},
    {4108, "Korvella_VLEFluid_properties_Tsxi", VLE, "ssx", "sss",
     PAIR_3(Korvella_VLEFluid_properties_Tsxi)},
    {4109, "Korvella_VLEFluid_VLEProperties_phxi", VLE, "ssx", "sssssxsssssx",
     PAIR_VLE(Korvella_VLEFluid_VLEProperties_phxi)},
    {4110, "Korvella_VLEFluid_VLEProperties_psxi", VLE, "ssx", "sssssxsssssx",
     PAIR_VLE(Korvella_VLEFluid_VLEProperties_psxi)},
    {4111, "Korvella_VLEFluid_VLEProperties_pTxi", VLE, "ssx", "sssssxsssssx",
     PAIR_VLE(Korvella_VLEFluid_VLEProperties_pTxi)},
    {4112, "Korvella_VLEFluid_VLEProperties_dTxi", VLE, "ssx", "sssssxsssssx",
     PAIR_VLE(Korvella_VLEFluid_VLEProperties_dTxi)},
    {4113, "_Korvella_VLEFluid_saturationProperties_Txi", VLE, "sx", "ssxssssssxssss",
     ONE_SAT(_Korvella_VLEFluid_saturationProperties_Txi)},
    {4114, "_Korvella_VLEFluid_saturationProperties_pxi", VLE, "sx", "ssxssssssxssss",
     ONE_SAT(_Korvella_VLEFluid_saturationProperties_pxi)},
    {4115, "Korvella_VLEFluid_additionalProperties_phxi", VLE, "ssx", "sssssssxss",
     PAIR_10(Korvella_VLEFluid_additionalProperties_phxi)},
    {4116, "Korvella_VLEFluid_additionalProperties_dTxi", VLE, "ssx", "sssssssxss",
     PAIR_10(Korvella_VLEFluid_additionalProperties_dTxi)},
    {4117, "Korvella_VLEFluid_transportProperties_phxi", VLE, "ssx", "ssss",
     PAIR_4(Korvella_VLEFluid_transportProperties_phxi)},
    {4118, "Korvella_VLEFluid_transportProperties_dTxi", VLE, "ssx", "ssss",
     PAIR_4(Korvella_VLEFluid_transportProperties_dTxi)},
    {4119, "Korvella_VLEFluid_VLEAdditionalProperties_phxi", VLE, "ssx", "ssssss",
     PAIR_6(Korvella_VLEFluid_VLEAdditionalProperties_phxi)},
    {4120, "Korvella_VLEFluid_VLETransportProperties_phxi", VLE, "ssx", "ssssss",
     PAIR_6(Korvella_VLEFluid_VLETransportProperties_phxi)},
    {4121, "Korvella_VLEFluid_VLEAdditionalProperties_dTxi", VLE, "ssx", "ssssss",
     PAIR_6(Korvella_VLEFluid_VLEAdditionalProperties_dTxi)},
    {4122, "Korvella_VLEFluid_VLETransportProperties_dTxi", VLE, "ssx", "ssssss",
     PAIR_6(Korvella_VLEFluid_VLETransportProperties_dTxi)},
    {4123, "Korvella_VLEFluid_getPerformanceCounter_n", VLE, "i", "i",
     [](void* o, const BatchArgs& a) {
       // The counter number is read anew at each point from the int input column. A number outside
       // the object's counters leaves that point's output element as the host had it.
       Korvella_VLEFluid_getPerformanceCounter_n(*a.intIn, o, a.intOut);
     }},
    {4124, "Korvella_VLEFluidObjectFunctions_meltingPressure_Txi", VLE, "sx", "s",
     ONE_RESULT(Korvella_VLEFluidObjectFunctions_meltingPressure_Txi)},
    {4125, "Korvella_VLEFluidObjectFunctions_sublimationPressure_Txi", VLE, "sx", "s",
     ONE_RESULT(Korvella_VLEFluidObjectFunctions_sublimationPressure_Txi)},
    {4126, "Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi", VLE, "ssx", "s",
     PAIR_RESULT(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi)},
    {3073, "Korvella_Liquid_minimalTemperature_xi_", LIQ, "x", "s",
     XI_RESULT(Korvella_Liquid_minimalTemperature_xi_)},
    {3074, "Korvella_Liquid_maximalTemperature_xi_", LIQ, "x", "s",
     XI_RESULT(Korvella_Liquid_maximalTemperature_xi_)},
    {3075, "Korvella_Liquid_properties_hxi", LIQ, "sx", "sss", ONE_3(Korvella_Liquid_properties_hxi)},
    {3076, "Korvella_Liquid_properties_Txi", LIQ, "sx", "sss", ONE_3(Korvella_Liquid_properties_Txi)},
    {3077, "Korvella_LiquidObjectFunctions_temperature_hxi", LIQ, "sx", "s",
     ONE_RESULT(Korvella_LiquidObjectFunctions_temperature_hxi)},
    {3078, "Korvella_LiquidObjectFunctions_specificEnthalpy_Txi", LIQ, "sx", "s",
     ONE_RESULT(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi)},
    {3079, "Korvella_Liquid_transportProperties_Txi", LIQ, "sx", "ssss",
     ONE_4(Korvella_Liquid_transportProperties_Txi)},
    {3080, "Korvella_Liquid_specificEntropy_pTxi", LIQ, "ssx", "s",
     PAIR_RESULT(Korvella_Liquid_specificEntropy_pTxi)},
    // Gas entries without a handler are refused until their functions exist.
    {2049, "Korvella_MoistAir_humRatio_pTphixidg", GAS, "sssg", "s", THREE_RESULT(Korvella_MoistAir_humRatio_pTphixidg)},
    {2050, "Korvella_Gas_xi_humRatioxidg_", GAS, "sg", "x", ONE_ROW(Korvella_Gas_xi_humRatioxidg_)},
    {2051, "Korvella_Gas_humRatioxidg_xi_", GAS, "x", "sg", XI_2(Korvella_Gas_humRatioxidg_xi_)},
    {2052, "Korvella_Gas_saturationHumidityRatio_pTxidg", GAS, "ssg", "s", PAIR_RESULT(Korvella_Gas_saturationHumidityRatio_pTxidg)},
    {2053, "Korvella_GasObjectFunctions_temperature_psxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_temperature_psxi)},
    {2054, "Korvella_GasObjectFunctions_temperature_phxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_temperature_phxi)},
    {2055, "Korvella_Gas_pureComponentProperties_T", GAS, "s", "sssc", SCALAR_4(Korvella_Gas_pureComponentProperties_T)},
    {2056, "Korvella_Gas_simpleCondensingProperties_pTxi", GAS, "ssx", "ssss", PAIR_4(Korvella_Gas_simpleCondensingProperties_pTxi)},
    {2057, "Korvella_Gas_additionalProperties_pTxi", GAS, "ssx", "ssssxcs", PAIR_7(Korvella_Gas_additionalProperties_pTxi)},
    {2058, "Korvella_Gas_transportProperties_pTxi", GAS, "ssx", "ssss", PAIR_4(Korvella_Gas_transportProperties_pTxi)},
    {2059, "Korvella_GasObjectFunctions_specificEnthalpy_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_specificEnthalpy_pTxi)},
    {2060, "Korvella_GasObjectFunctions_specificEntropy_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_specificEntropy_pTxi)},
    {2061, "Korvella_GasObjectFunctions_saturationMassFraction_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_saturationMassFraction_pTxi)},
    {2062, "Korvella_GasObjectFunctions_relativeHumidity_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_relativeHumidity_pTxi)},
    {2063, "Korvella_GasObjectFunctions_specificEnthalpy1px_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_specificEnthalpy1px_pTxi)},
    {2064, "Korvella_GasObjectFunctions_wetBulbTemperature_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi)},
    {2065, "Korvella_GasObjectFunctions_iceBulbTemperature_pTxi", GAS, "ssx", "s", PAIR_RESULT(Korvella_GasObjectFunctions_iceBulbTemperature_pTxi)},
    {2066, "Korvella_GasObjectFunctions_dewTemperature_pTphixidg", GAS, "sssg", "s", THREE_RESULT(Korvella_GasObjectFunctions_dewTemperature_pTphixidg)},
    {2067, "Korvella_MoistAir_properties_phumRatiophixidg", GAS, "sssg", "sssss", THREE_5(Korvella_MoistAir_properties_phumRatiophixidg)},
    {2068, "Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi", GAS, "ssxssx", "s",
     PAIR_RATE_RESULT(Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi)},
    {2069, "Korvella_GasObjectFunctions_der_specificEntropy_pTxi", GAS, "ssxssx", "s",
     PAIR_RATE_RESULT(Korvella_GasObjectFunctions_der_specificEntropy_pTxi)},
    {2070, "Korvella_Gas_der_simpleCondensingProperties_pTxi", GAS, "ssxssx", "ssss", PAIR_RATE_4(Korvella_Gas_der_simpleCondensingProperties_pTxi)},
    {2071, "Korvella_Gas_der_transportProperties_pTxi", GAS, "ssxssx", "ssss", PAIR_RATE_4(Korvella_Gas_der_transportProperties_pTxi)},
};

#undef IN
#undef ROW
#undef OUT

constexpr int kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
// Stops the build when an entry is added or removed. The start indices in findFunction have to be
// brought in line along with this number, as the assertion does not look at them.
static_assert(kFunctionCount == 61);

const BatchFunction* findFunction(int uid) {
  // Numbers are family*1024 + position within the family, so the entry is
  // found without a search.
  int first;
  // Ten bits down leaves the family: 3076 gives 3 and starts at index 30, where the scan meets it
  // at index 33. The -1 of an unknown name falls to the default.
  switch (uid >> 10) {
    case 4: first = 0; break;
    case 3: first = 30; break;
    case 2: first = 38; break;
    default: return nullptr;
  }
  // Ends at the first entry of another family or at the end of the table, so a number such as
  // 4096, whose family exists but which names no entry, yields null.
  for (int i = first; i < kFunctionCount && kFunctions[i].uid >> 10 == uid >> 10; ++i)
    if (kFunctions[i].uid == uid) return &kFunctions[i];
  return nullptr;
}

// Values one point takes in a column. For nc = 3, x is 2, g is 1 and c is 3; for nc = 1, x and g
// are 0, which means the column is not used at all. Scalars and ints take 1.
int rowWidth(char code, int nc) {
  switch (code) {
    case 'x': return nc > 1 ? nc - 1 : 0;
    case 'g': return nc > 2 ? nc - 2 : 0;
    case 'c': return nc > 0 ? nc : 0;
    default: return 1;
  }
}

// Components of the object the rows are sized by: the count its host passes
// fractions for (a gas object's own count; 1 for a liquid whose name fixes the
// composition, which reads no fractions however many components its model has).
int componentCount(void* object, int kind) {
  // The object's own count, the same one its single-property functions check the fractions
  // against.
  if (kind == KORVELLA_OBJECT_VLEFLUID) return static_cast<VLEFluidMixtureCache*>(object)->nc;
  if (kind == KORVELLA_OBJECT_LIQUID) {
    auto* liquid = static_cast<LiquidBasePropertyCache*>(object);
    return liquid->fixedComposition ? 1 : LiquidBasePropertyCache_model(liquid)->nc;
  }
  if (kind == KORVELLA_OBJECT_GAS) return static_cast<GasCache*>(object)->nc;
  return 1;
}

// Admits the kinds that componentCount can size rows for; a further kind has to be added in both
// places.
bool isBatchKind(int kind) {
  return kind == KORVELLA_OBJECT_VLEFLUID || kind == KORVELLA_OBJECT_LIQUID ||
         kind == KORVELLA_OBJECT_GAS;
}

// Where the host's tables fail an entry: the first column it would read or
// write that is not there (a NULL table, row or column, a negative index).
// Lengths cannot be seen from here, but these can, and every one of them
// would otherwise be followed into memory the host does not own.
struct MissingColumn {
  const char* what;  // NULL: all columns of the entry are given
  // Counted from 0 within the entry's input or output string, and reported to the host as such.
  int position;      // argument or output position within the entry
};

// The host's tables as passed to the batch caller, borrowed for the call. Each pointer in them is
// one column holding the points one after another, each taking rowWidth elements.
struct HostTables {
  double** realInputs;
  int** intInputs;
  int** argumentColumns;
  double** realOutputs;
  int** intOutputs;
};

// Entry l's columns; j and k are its first real and int output columns.
MissingColumn missingColumn(const BatchFunction& f, bool computes, int nc, const HostTables& t,
                            int l, int j, int k) {
  // A refused entry reads no inputs, so its argument columns may be missing. Its outputs are still
  // checked below, because they are filled with -1.
  if (computes) {
    if (!t.argumentColumns || !t.argumentColumns[l]) return {"its row of argument columns", 0};
    const int* columns = t.argumentColumns[l];
    for (int m = 0; f.inputs[m]; ++m) {
      const char code = f.inputs[m];
      // For nc = 1 the x column of "ssx" has no width, so a host may give -1 or NULL for it.
      if (code != 'i' && rowWidth(code, nc) == 0) continue;  // read nowhere
      if (columns[m] < 0) return {"an input column of negative index", m};
      // The letter chooses the table: i looks in the int columns, every other code in the real
      // ones, with the same column number from the host's row.
      if (code == 'i' ? !t.intInputs || !t.intInputs[columns[m]]
                      : !t.realInputs || !t.realInputs[columns[m]])
        return {"an input column", m};
    }
  }
  for (int m = 0; f.outputs[m]; ++m) {
    const char code = f.outputs[m];
    if (code == 'i') {
      if (!t.intOutputs || !t.intOutputs[k]) return {"an int output column", m};
      ++k;
    } else {
      // An output row of width zero may be NULL, but it still counts as a column below, so the
      // numbering of later outputs does not depend on nc.
      if (rowWidth(code, nc) > 0 && (!t.realOutputs || !t.realOutputs[j]))
        return {"an output column", m};
      ++j;
    }
  }
  return {nullptr, 0};
}

// A missing handler is named first, even if the kind is wrong as well. Only header fields are
// read, since the object may be of any batch kind.
void reportRefused(void* object, const BatchFunction& f, int kind) {
  auto* head = static_cast<KorvellaExternalObjectHeader*>(object);
  if (!f.handler)
    KORVELLA_ERROR(head->callbackFunctions, "Korvella_batch_caller", head->mediumPointerID,
                   "Function %d (%s) is not available in this library; its outputs are -1.\n",
                   f.uid, f.name);
  else
    KORVELLA_ERROR(head->callbackFunctions, "Korvella_batch_caller", head->mediumPointerID,
                   "Function %d (%s) needs an object of another kind than the one given (%d); "
                   "its outputs are -1.\n",
                   f.uid, f.name, kind);
}

// Checks every listed entry's columns before the first point, so a call with
// a broken table computes nothing rather than some points.
bool columnsGiven(void* object, int kind, int nc, int numberOfFunctions, const int* functionIds,
                  const HostTables& tables) {
  // Counts columns the way the point loop does; both walks, and the one in missingColumn, have to
  // advance alike or the check would look at other columns than the loop writes.
  int j = 0, k = 0;
  for (int l = 0; l < numberOfFunctions; ++l) {
    const BatchFunction* f = findFunction(functionIds[l]);
    // An unknown number takes no columns, so the next entry's outputs follow directly on those of
    // the entry before it.
    if (!f) continue;
    const bool computes = f->handler && f->kind == kind;
    const MissingColumn missing = missingColumn(*f, computes, nc, tables, l, j, k);
    if (missing.what) {
      auto* head = static_cast<KorvellaExternalObjectHeader*>(object);
      KORVELLA_ERROR(head->callbackFunctions, "Korvella_batch_caller", head->mediumPointerID,
                     "Entry %d of the list (function %d, %s) lacks %s (position %d); nothing "
                     "was computed.\n",
                     l, f->uid, f->name, missing.what, missing.position);
      return false;
    }
    // Both counters are ints, so the conditional yields the counter itself and the increment
    // reaches it. For 4117, 4097, 4102 the entries take real columns 0 to 3, int column 0 and real
    // columns 4 to 6.
    for (int m = 0; f->outputs[m]; ++m) ++(f->outputs[m] == 'i' ? k : j);
  }
  return true;
}

}  // namespace

extern "C" {

KORVELLA_API void Korvella_batch_get_function_uids(int numberOfNames, const char** names,
                                                   int* functionIds) {
  if (numberOfNames <= 0 || !functionIds) return;
  for (int n = 0; n < numberOfNames; ++n) {
    // Set first, so that a NULL or unknown name keeps -1, the number the batch caller skips.
    functionIds[n] = -1;
    if (!names || !names[n]) continue;
    for (const BatchFunction& f : kFunctions)
      if (std::strcmp(f.name, names[n]) == 0) {
        functionIds[n] = f.uid;
        break;
      }
  }
}

// Gives the zero-based point that the batch loop recorded before running its functions, or -1
// without a message for NULL, a dead object or a kind the batch does not serve.
KORVELLA_API int Korvella_batch_caller_currentPoint(void* object) {
  auto* head = static_cast<KorvellaExternalObjectHeader*>(object);
  if (!head || head->magicNumber != KORVELLA_OBJECT_ALIVE || !isBatchKind(head->objectKind))
    return -1;
  return Korvella_batchCurrentPoint(head);
}

KORVELLA_API void Korvella_batch_caller(void* object, double** realInputs, int** intInputs,
                                        int numberOfPoints, int numberOfFunctions,
                                        const int* functionIds, int** argumentColumns,
                                        double** realOutputs, int** intOutputs) {
  if (!object) return;
  auto* head = static_cast<KorvellaExternalObjectHeader*>(object);
  if (head->magicNumber != KORVELLA_OBJECT_ALIVE || !isBatchKind(head->objectKind)) {
    // If the kind is one the batch serves, the live mark is what failed, so the object's own kind
    // is passed as the expected one; otherwise VLE is.
    Korvella_checkObject(object, isBatchKind(head->objectKind) ? head->objectKind : VLE,
                         "Korvella_batch_caller");
    return;
  }
  const int kind = head->objectKind;
  // Clears a request left from an earlier call, which would otherwise end this one after its first
  // entry.
  Korvella_setBatchAbort(head, 0);
  // When both counts are negative only the points are reported. A negative number of functions
  // does not return here; the loops below then compute nothing.
  if (numberOfPoints < 0 || numberOfFunctions < 0)
    KORVELLA_ERROR(head->callbackFunctions, "Korvella_batch_caller", head->mediumPointerID,
                   "The number of %s is %d; a negative count computes nothing.\n",
                   numberOfPoints < 0 ? "points" : "functions",
                   numberOfPoints < 0 ? numberOfPoints : numberOfFunctions);
  if (numberOfPoints <= 0) return;
  if (numberOfFunctions > 0 && !functionIds) {
    KORVELLA_ERROR(head->callbackFunctions, "Korvella_batch_caller", head->mediumPointerID,
                   "No list of function numbers was given; nothing was computed.\n");
    return;
  }
  // Fixed once for the whole call, so the column check and the point loop use the same row widths.
  const int nc = componentCount(object, kind);
  // On a missing column the call ends with the host's outputs as they were, not set to -1.
  if (!columnsGiven(object, kind, nc, numberOfFunctions, functionIds,
                    {realInputs, intInputs, argumentColumns, realOutputs, intOutputs}))
    return;
  for (int i = 0; i < numberOfPoints; ++i) {
    Korvella_setBatchCurrentPoint(head, i);
    // Back to the first columns at every point: the columns stay the same and only the offset
    // within them moves with i.
    int j = 0, k = 0;
    for (int l = 0; l < numberOfFunctions; ++l) {
      const BatchFunction* f = findFunction(functionIds[l]);
      // A number that names no function (-1 for a name this library lacks)
      // is skipped without a word: hosts list such names on purpose.
      if (f) {
        const bool computes = f->handler && f->kind == kind;
        // Zeroed for each call, so slots the entry does not use are null rather than left from the
        // entry before.
        BatchArgs a{};
        if (computes) {
          const int* columns = argumentColumns[l];
          for (int m = 0; f->inputs[m]; ++m) {
            const char code = f->inputs[m];
            const int w = rowWidth(code, nc);
            // The offset is the point times the width: with nc = 3, point 4 finds its x row at
            // element 8. The cast comes before the multiplication, so the product is formed in
            // long.
            if (code == 'i')
              a.intIn = intInputs[columns[m]] + i;
            else if (w > 0)
              a.in[m] = realInputs[columns[m]] + static_cast<long>(i) * w;
            else  // an empty row: the function reads nothing there
              a.in[m] = realInputs && columns[m] >= 0 ? realInputs[columns[m]] : nullptr;
          }
        }
        // Run for refused entries too: it gives the addresses for their -1 and moves j and k on
        // for the entries that follow.
        for (int m = 0; f->outputs[m]; ++m) {
          const char code = f->outputs[m];
          const int w = rowWidth(code, nc);
          if (code == 'i') {
            a.intOut = intOutputs[k++] + i;
          } else {
            // Can be null only for a row of width zero, since columnsGiven has passed the others;
            // the offset is therefore added only where there is a width.
            double* column = realOutputs ? realOutputs[j] : nullptr;
            ++j;
            a.out[m] = w > 0 ? column + static_cast<long>(i) * w : column;
          }
        }
        if (computes) {
          f->handler(object, a);
        } else {
          // One message per entry at the first point, while the -1 is written at every point.
          if (i == 0) reportRefused(object, *f, kind);
          for (int m = 0; f->outputs[m]; ++m) {
            if (f->outputs[m] == 'i') {
              *a.intOut = -1;
              continue;
            }
            const int w = rowWidth(f->outputs[m], nc);
            // Fills the whole row, so for nc = 3 an x output gets two values of -1 and a row of
            // width zero gets none.
            for (int e = 0; e < w; ++e) a.out[m][e] = -1.0;
          }
        }
      }
      // Asked after every entry, skipped ones included. On a request the remaining entries of this
      // point and all later points keep what the host's columns held.
      if (Korvella_batchAbortRequested(head)) return;
    }
    // With no functions the inner loop never asks, so the request is looked at once per point
    // here.
    if (numberOfFunctions <= 0 && Korvella_batchAbortRequested(head)) return;
  }
}

}  // extern "C"
