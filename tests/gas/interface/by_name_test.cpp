// Gas and moist-air functions by medium name: the same values as on objects,
// the composition and index checks, the lock, and moist air against ideal-gas
// relations with the printed constants and with the IAPWS vapour pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <string>
#include <thread>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "gas/interface/gas_function_table.h"
#include "gas/interface/generated/iapws_vapour_pressure.h"
#include "korvella/korvella.h"
#include "gas/moist_air_reference.h"
#include "gas/interface/gas_test_host.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Each numeric check here works by comparison: one state goes through a by-name function and
// through its object counterpart, a reference formula or a second by-name call, and the two
// results must agree. The pairs for the first test are not written out by hand but expanded from
// the library's own function tables, so the macros below turn a table row into two calls. Refusals
// are checked in two parts, the returned failure value and the recorded message text, which is why
// the recorded messages are cleared between groups of calls. By-name calls share caches across
// tests and threads, whereas an object belongs to the test or thread that created it.
constexpr const char* kMoistAir = "KORVELLA.MOISTAIR";
const double kAirXi[] = {0.01};

// The tolerance scales with the larger magnitude and has no absolute floor, so 0 against 1e-300
// fails while 1.0 against 1.0 + 5e-10 passes at 1e-9. The equality test comes first because two
// equal infinities would otherwise give a NaN difference. A NaN on either side compares false and
// so fails.
bool close(double a, double b, double relative) {
  if (a == b) return true;
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// ---- every function pair: by name equals on an object ----------------------------------

#define KT_CAT_(a, b) a##b
// The extra level lets the arguments expand before they are pasted. Without it, KT_SUFFIX_pTxi
// would be glued on as a literal name; with it, Korvella_GasFunctions_density and KT_SUFFIX_pTxi
// become Korvella_GasFunctions_density_pTxi.
#define KT_CAT(a, b) KT_CAT_(a, b)
// Maps the inputs column of the table to the ending of the function name. The entry for none is
// empty, so such a row gives the bare word without a trailing underscore.
#define KT_SUFFIX_phxi _phxi
#define KT_SUFFIX_psxi _psxi
#define KT_SUFFIX_pTxi _pTxi
#define KT_SUFFIX_phxin _phxin
#define KT_SUFFIX_psxin _psxin
#define KT_SUFFIX_pTxin _pTxin
#define KT_SUFFIX_T _T
#define KT_SUFFIX_Tn _Tn
#define KT_SUFFIX_xi _xi
#define KT_SUFFIX_n _n
#define KT_SUFFIX_none
// Each non-empty list ends in a comma because the object, or the medium name, is written directly
// after it. The names p, h, s, T, xi and KT_N are resolved where the macro expands, so the
// parameters of gasPairs must keep these names.
#define KT_ARGS_phxi p, h, xi,
#define KT_ARGS_psxi p, s, xi,
#define KT_ARGS_pTxi p, T, xi,
#define KT_ARGS_phxin p, h, xi, KT_N,
#define KT_ARGS_psxin p, s, xi, KT_N,
#define KT_ARGS_pTxin p, T, xi, KT_N,
#define KT_ARGS_T T,
#define KT_ARGS_Tn T, KT_N,
#define KT_ARGS_xi xi,
#define KT_ARGS_n KT_N,
#define KT_ARGS_none
// The index column picks the component n for a two-component medium: 1 is the last entry of a
// vector over all components, and 0 is the sole entry of a reduced vector, which is one shorter.
// Rows without n ignore the value.
#define KT_N_SCALAR 0
#define KT_N_ALL 1
#define KT_N_REDUCED 0

// Filled by position in the macros below. Both values are doubles, so swapping them there would
// compile and only mislabel the failure output.
struct Pair {
  std::string name;
  double byName;
  double onObject;
};

// Both families at one state, in the table's order; n is the last entry of
// vectors of all components, the first of the reduced ones.
std::vector<Pair> gasPairs(const char* medium, int nc, const double* xi, void* object, double p, double T,
                           double h, double s) {
  std::vector<Pair> pairs;
// Table rows of family OBJECT have no by-name twin to compare with, so they expand to nothing and
// add no pair.
#define KT_BY_NAME_OBJECT(word, inputs, index)
// The braces give each row its own scope, so the same local names can be declared again for the
// next one. KT_N is marked maybe_unused because rows without an index never read it. The by-name
// call names component 1 as the condensing one, so the object passed in has to be created with the
// same index.
#define KT_BY_NAME_BOTH(word, inputs, index)                                                                 \
  {                                                                                                        \
    [[maybe_unused]] const int KT_N = KT_N_##index;                                                         \
    const double onObject = KT_CAT(Korvella_GasObjectFunctions_##word, KT_SUFFIX_##inputs)(KT_ARGS_##inputs object); \
    const double byName =                                                                                  \
        KT_CAT(Korvella_GasFunctions_##word, KT_SUFFIX_##inputs)(KT_ARGS_##inputs medium, nc, 1);           \
    pairs.push_back({#word "_" #inputs, byName, onObject});                                                \
  }
// The family column selects one of the two macros above by pasting. A family with no matching
// macro would therefore stop the build instead of being skipped.
#define KT_PAIR(word, inputs, operation, value, index, transport, family, quantity) \
  KT_BY_NAME_##family(word, inputs, index)
  KORVELLA_GAS_PROPERTIES(KT_PAIR)
#undef KT_PAIR
  return pairs;
}

// Same scheme as KT_ARGS, again with a trailing comma. Here phi is the relative humidity in
// percent and x the humidity ratio, and both must be parameter names of moistAirPairs.
#define KT_MA_ARGS_pTphi p, T, phi,
#define KT_MA_ARGS_pTphin p, T, phi, KT_N,
#define KT_MA_ARGS_pThumRatio p, T, x,
#define KT_MA_ARGS_pThumRation p, T, x, KT_N,
#define KT_MA_ARGS_humRatio x,
#define KT_MA_ARGS_pT p, T,
// The index n counts from 0, while the condensing index of a call counts from 1. Condensing index
// 1, as the test passes it, is therefore n = 0, the water.
#define KT_N_CONDENSING 0

std::vector<Pair> moistAirPairs(const char* medium, int condensingIndex, void* object, double p, double T, double phi,
                                double x) {
  std::vector<Pair> pairs;
// Each row has named inputs, so the suffix is pasted directly without the KT_SUFFIX step. The
// component count is fixed at 2, the one count moist-air functions accept by name.
#define KT_MOIST(word, inputs, operation, value, index, transport, quantity)                          \
  {                                                                                                \
    [[maybe_unused]] const int KT_N = KT_N_##index;                                                 \
    const double onObject = Korvella_MoistAirObjectFunctions_##word##_##inputs(KT_MA_ARGS_##inputs object); \
    const double byName =                                                                          \
        Korvella_MoistAirFunctions_##word##_##inputs(KT_MA_ARGS_##inputs medium, 2, condensingIndex);  \
    pairs.push_back({#word "_" #inputs, byName, onObject});                                        \
  }
  KORVELLA_MOIST_AIR_PROPERTIES(KT_MOIST)
#undef KT_MOIST
  return pairs;
}

TEST(GasByName, EveryFunctionEqualsItsObjectTwin) {
  const double xi[] = {0.012};
  // The two objects cover both ways to give a composition: one reads the mass fractions from each
  // call, the other is made with a count of 1 and no fractions and keeps the default composition.
  void* pair = Korvella_Gas_createExternalObject(kMoistAir, 1, xi, 2, 1, "pair");
  void* fixed = Korvella_Gas_createExternalObject(kMoistAir, 1, nullptr, 1, 1, "fixed");
  ASSERT_TRUE(pair && fixed);
  const double p = 1.05e5, T = 305.0;
  for (void* object : {pair, fixed}) {
    // The count must match how the object was made. With 1 the by-name call ignores xi, just as
    // the fixed object does; with 2 both sides use 0.012.
    const int nc = object == pair ? 2 : 1;
    // Enthalpy and entropy come from the same object at (p, T), so the rows with inputs (p, h) and
    // (p, s) describe the same state as those with (p, T).
    const double h = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, object);
    const double s = Korvella_GasObjectFunctions_specificEntropy_pTxi(p, T, xi, object);
    const std::vector<Pair> pairs = gasPairs(kMoistAir, nc, xi, object, p, T, h, s);
    // Pins the number of rows expanded from the table, so that a row lost or moved to another
    // family is noticed. Adding a function pair to the table means raising this count, and
    // likewise the 42 for moist air below.
    EXPECT_EQ(pairs.size(), 71u);
    for (const Pair& q : pairs) {
      EXPECT_TRUE(close(q.byName, q.onObject, 1e-9)) << q.name << " nc " << nc << ": " << q.byName << " vs "
                                                     << q.onObject;
      // Equality alone would also hold if both sides failed with -1, so the failure value is
      // excluded separately. The enthalpy of formation is exempt from that second check.
      if (q.name != "specificEnthalpyOfFormation_n") {
        EXPECT_NE(q.byName, -1.0) << q.name;
      }
    }
  }
  // One state below saturation and one above it, so condensed water is covered too. The humidity
  // ratio follows phi as phi / 4000, which gives 0.01 and 0.0325.
  for (double phi : {40.0, 130.0}) {
    const std::vector<Pair> pairs = moistAirPairs(kMoistAir, 1, pair, p, 285.0, phi, phi / 4000.0);
    EXPECT_EQ(pairs.size(), 42u);
    for (const Pair& q : pairs) {
      EXPECT_TRUE(close(q.byName, q.onObject, 1e-9)) << q.name << ": " << q.byName << " vs " << q.onObject;
      // Stricter than the check on gas functions: a value below -1 fails as well as -1 itself.
      EXPECT_GT(q.byName, -1.0) << q.name;
    }
  }
  Korvella_Gas_destroyExternalObject(pair);
  Korvella_Gas_destroyExternalObject(fixed);
}

// ---- composition, index and lookup checks -------------------------------------------------

TEST(GasByName, CompositionOfTheCallSelectsTheCache) {
  HostMessages host;
  // A name without composition defaults to equal fractions.
  const double xiDefault[] = {0.5};
  // One entry is enough for two components, since the second fraction is the remainder, here 0.7.
  // The default of equal fractions corresponds to 0.5 in the same form.
  const double other[] = {0.3};
  // nc 1 computes the default composition whatever xi says.
  EXPECT_DOUBLE_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, other, kMoistAir, 1, 1),
                   Korvella_GasFunctions_density_pTxi(1e5, 300.0, xiDefault, kMoistAir, 2, 1));
  EXPECT_NE(Korvella_GasFunctions_density_pTxi(1e5, 300.0, other, kMoistAir, 2, 1),
            Korvella_GasFunctions_density_pTxi(1e5, 300.0, xiDefault, kMoistAir, 2, 1));
  // Empties the record so that the two refusals below are the only texts counted.
  clearRecordedMessages();
  // A count that is not the medium's, or no fractions for a mixture.
  const double three[] = {0.01, 0.2};
  EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, three, kMoistAir, 3, 1), -1.0);
  EXPECT_EQ(Korvella_GasFunctions_averageMolarMass_xi(nullptr, kMoistAir, 2, 1), -1.0);
  const auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("The length of the mass fraction vector is wrong"), std::string::npos);
  EXPECT_NE(texts[1].find("The mass fractions of the medium \"KORVELLA.MOISTAIR\" (2 components) were not given"),
            std::string::npos)
      << texts[1];
  // With the error level off the same calls fail silently.
  clearRecordedMessages();
  // Only the message depends on the level; the return value of a refused call stays -1.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE);
  EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, three, kMoistAir, 3, 1), -1.0);
  EXPECT_TRUE(recordedTexts().empty());
}

// A negative count is no count: it used to take the default composition as a
// count of 1 does. A count that is not the medium's names both counts.
TEST(GasByName, ComponentCountIsNeverNegativeAndMismatchesNameBothCounts) {
  HostMessages host;
  constexpr const char* kAir = "NASA.N2|NASA.O2";
  const double xi[] = {0.77};
  const double xidg[] = {0.77};
  struct Row {
    const char* call;
    double value;
    const char* medium;
  };
  // The calls run while the array is being initialised, and a braced list is evaluated from left
  // to right. Text i therefore belongs to row i, provided each call reports exactly once, which
  // the size check below confirms.
  const Row negative[] = {
      {"density_pTxi", Korvella_GasFunctions_density_pTxi(1e5, 300.0, xi, kAir, -2, 0), kAir},
      {"density_pTxi, no xi", Korvella_GasFunctions_density_pTxi(1e5, 300.0, nullptr, kAir, -1, 0), kAir},
      {"averageMolarMass_xi", Korvella_GasFunctions_averageMolarMass_xi(xi, kAir, -2, 0), kAir},
      {"molarMass_n", Korvella_GasFunctions_molarMass_n(0, kAir, -2, 0), kAir},
      {"saturationPartialPressure_T", Korvella_GasFunctions_saturationPartialPressure_T(300.0, kMoistAir, -2, 1),
       kMoistAir},
      {"wetBulbTemperature_pTxi", Korvella_GasFunctions_wetBulbTemperature_pTxi(1e5, 300.0, xi, kMoistAir, -2, 1),
       kMoistAir},
      {"dewTemperature_pTphixidg",
       Korvella_GasFunctions_dewTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, kMoistAir, -2, 1), kMoistAir},
  };
  for (const Row& r : negative) {
    SCOPED_TRACE(r.call);
    // This holds for the wet bulb temperature too, although a refused state makes that function
    // answer -1e30. A bad count is refused with -1.
    EXPECT_EQ(r.value, -1.0);
  }
  const auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), std::size(negative));
  // The searched text stops after the minus sign, so one pattern fits both the counts of -1 and
  // those of -2.
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_NE(texts[i].find("The number of components nc of the medium \"" + std::string(negative[i].medium) +
                            "\" is -"),
              std::string::npos)
        << texts[i];
  // Counts of 0 and 1 still take the default composition.
  const double byDefault = Korvella_GasFunctions_density_pTxi(1e5, 300.0, nullptr, kAir, 1, 0);
  EXPECT_GT(byDefault, 0.0);
  // Compared exactly, because a count of 0 and a count of 1 must lead to the same default
  // composition and the same state.
  EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, nullptr, kAir, 0, 0), byDefault);

  clearRecordedMessages();
  const double three[] = {0.7, 0.2};
  EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, three, kAir, 3, 0), -1.0);
  EXPECT_EQ(Korvella_GasFunctions_dewTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, kMoistAir, 3, 1), -1.0);
  // Members of a humid state need both components; 1 was refused silently.
  EXPECT_EQ(Korvella_GasFunctions_dewTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, kMoistAir, 1, 1), -1.0);
  // Fatal on a wrong size because the checks below index the texts. Their order is that of the
  // three calls: 0 for the nitrogen and oxygen mixture, 1 and 2 for the dew temperature with
  // counts 3 and 1.
  ASSERT_EQ(recordedTexts().size(), 3u);
  EXPECT_NE(recordedTexts()[2].find("the call gives nc = 1, but the medium \"KORVELLA.MOISTAIR\" has 2 components"),
            std::string::npos)
      << recordedTexts()[2];
  EXPECT_NE(recordedTexts()[0].find("the call gives nc = 3, but the medium \"NASA.N2|NASA.O2\" has 2 components"),
            std::string::npos)
      << recordedTexts()[0];
  EXPECT_NE(recordedTexts()[1].find("the call gives nc = 3, but the medium \"KORVELLA.MOISTAIR\" has 2 components"),
            std::string::npos)
      << recordedTexts()[1];
  // By-name caches outlive the calls that made them; this drops them so that later tests do not
  // start from their states.
  Korvella_freeAllMemory();
}

TEST(GasByName, IndexChecksAndModelData) {
  HostMessages host;
  const double xi[] = {0.01};
  struct Row {
    double value;
    const char* message;
  };
  // The upper bound depends on the quantity: partial pressures exist for both components, so n
  // goes to 1, but derivatives with respect to mass fractions exist only for the reduced vector,
  // so n stops at 0. For molarMass_n the bound is 1 although the call gives nc = 1, because it
  // follows the medium's components and not the count. As above, text k belongs to row k by the
  // order of evaluation.
  const Row rows[] = {
      {Korvella_GasFunctions_partialPressure_pTxin(1e5, 300.0, xi, 2, kMoistAir, 2, 1),
       "Korvella_GasFunctions_partialPressure_pTxin): Index 2 is out of bounds {0, ..., 1}"},
      {Korvella_GasFunctions_partialPressure_pTxin(1e5, 300.0, xi, -1, kMoistAir, 2, 1),
       "Index -1 is out of bounds {0, ..., 1}"},
      {Korvella_GasFunctions_densityDerivativeWRTmassFraction_pTxin(1e5, 300.0, xi, 1, kMoistAir, 2, 1),
       "Index 1 is out of bounds {0, ..., 0}"},
      {Korvella_GasFunctions_molarMass_n(2, kMoistAir, 1, 1), "Index 2 is out of bounds {0, ..., 1}"},
      {Korvella_MoistAirFunctions_partialPressure_pTphin(1e5, 300.0, 50.0, 2, kMoistAir, 2, 1),
       "Korvella_MoistAirFunctions_partialPressure_pTphin): Index 2 is out of bounds {0, ..., 1}"},
      {Korvella_MoistAirFunctions_densityDerivativeWRTmassFraction_pTphin(1e5, 300.0, 50.0, 1, kMoistAir, 2, 1),
       "Index 1 is out of bounds {0, ..., 0}"},
  };
  const auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), std::size(rows));
  for (size_t k = 0; k < std::size(rows); ++k) {
    EXPECT_EQ(rows[k].value, -1.0) << k;
    EXPECT_NE(texts[k].find(rows[k].message), std::string::npos) << texts[k];
  }
  // Valid indices 0 and 1 together: the partial pressures must add up to the total pressure, here
  // within 1e-6 Pa of 1e5 Pa.
  EXPECT_NEAR(Korvella_GasFunctions_partialPressure_pTxin(1e5, 300.0, xi, 1, kMoistAir, 2, 1) +
                  Korvella_GasFunctions_partialPressure_pTxin(1e5, 300.0, xi, 0, kMoistAir, 2, 1),
              1e5, 1e-6);
  clearRecordedMessages();
  // No condensing component: no freezing point, no saturation values, silently.
  EXPECT_EQ(Korvella_GasFunctions_freezingPoint(kMoistAir, 1, -1), -1.0);
  EXPECT_EQ(Korvella_GasFunctions_saturationPartialPressure_T(300.0, kMoistAir, 1, -1), -1.0);
  EXPECT_GT(Korvella_GasFunctions_freezingPoint(kMoistAir, 1, 1), 270.0);
  EXPECT_TRUE(recordedTexts().empty());
  // Index 1 is accepted with a count of 1 and gives the dry air, whose molar mass in kg/mol
  // reappears below for moist air of humidity ratio 0.
  EXPECT_NEAR(Korvella_GasFunctions_molarMass_n(1, kMoistAir, 1, 1), 0.028960153, 1e-9);
  // An unknown medium: the lookup's message, then -1.
  EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, xi, "KORVELLA.NOSUCHGAS", 1, 0), -1.0);
  EXPECT_TRUE(contains(recordedTexts(), "NOSUCHGAS"));
}

// ---- locks and threads --------------------------------------------------------------------

std::jmp_buf g_escape;
// Never returns to the library. The jump target has to be a global because the callback receives
// nothing but the message format and its arguments.
int longJumpingError(const char*, ...) { std::longjmp(g_escape, 1); }

// The moist-air operation without a condensing component raises its fatal
// message while the by-name call holds lock_gas; the medium is made in the
// child, so its built-in caches report through the long-jumping host.
void longJumpOutOfAByNameCall(void*) {
  // Has to precede the first call on this medium, since the caches made by that call keep the host
  // function they were created with.
  Korvella_redirectModelicaFormatError(longJumpingError);
  // setjmp returns 0 the first time and 1 when the callback jumps back. The jump skips the
  // library's frames, so a lock still held at that moment would stay held.
  if (setjmp(g_escape) == 0) {
    Korvella_MoistAirFunctions_density_pTphi(1e5, 300.0, 50.0, "KORVELLA.SIMPLEDRYAIR|KORVELLA.SIMPLEWATER", 2, -1);
    std::_Exit(3);  // the fatal message must not return
  }
  // The exit codes tell the parent which stage failed: 3 if the message returned, 4 if the lock
  // count is not zero, 5 if the later call gave no usable density.
  if (getRefCount_lock_gas() != 0) std::_Exit(4);
  double value = -1.0;
  // A second thread is needed to prove the lock free, because a recursive lock would let the
  // thread that holds it enter again. If it were still held, the join would not return.
  std::thread other([&value] { value = Korvella_GasFunctions_density_pTxi(1e5, 300.0, nullptr, kMoistAir, 1, 1); });
  other.join();
  std::_Exit(value > 1.0 ? 0 : 5);
}

TEST(GasByName, HostLongJumpingOutOfAFatalMessageLeavesTheLockFree) {
  // Run in a child process so that the replaced host function and the jump cannot affect the tests
  // that follow in this one.
  EXPECT_EQ(runInChildProcess(longJumpOutOfAByNameCall, nullptr), 0);
}

TEST(GasByName, ThreadsByNameAndOnObjectsGiveTheSerialResults) {
  auto run = [](std::vector<double>* out) {
    // Each run makes and destroys its own object, so only the by-name calls contend for shared
    // state.
    void* object = Korvella_Gas_createExternalObject(kMoistAir, 1, nullptr, 1, 1, "thread");
    for (int i = 0; i < 300; ++i) {
      // Pressure, temperature and composition all move with i, up to 1.199e5 Pa, 319.8 K and
      // 0.00499 at i = 299, so consecutive calls rarely find their state already computed.
      const double p = 0.9e5 + 100.0 * i, T = 260.0 + 0.2 * i;
      const double xi[] = {0.002 + 1e-5 * i};
      out->push_back(Korvella_GasFunctions_specificEnthalpy_pTxi(p, T, xi, kMoistAir, 2, 1));
      out->push_back(Korvella_GasFunctions_temperature_phxi(p, 3e4 + 50.0 * i, xi, kMoistAir, 2, 1));
      out->push_back(Korvella_MoistAirFunctions_density_pTphi(p, T, 70.0, kMoistAir, 2, 1));
      out->push_back(Korvella_GasObjectFunctions_dynamicViscosity_pTxi(p, T, xi, object));
    }
    Korvella_Gas_destroyExternalObject(object);
  };
  std::vector<double> serial;
  run(&serial);
  // Sized before the threads start because each one holds a pointer to its own element; growing
  // the vector later would invalidate those pointers.
  std::vector<std::vector<double>> results(6);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back(run, &r);
  for (auto& t : threads) t.join();
  // Calls by name share one cache, so a solve may start from another
  // thread's state: equal within the solvers' tolerance.
  for (const auto& r : results) {
    // The sizes must match before the values are indexed; each run adds four values in each of 300
    // steps, so 1200.
    ASSERT_EQ(r.size(), serial.size());
    for (size_t k = 0; k < r.size(); ++k) EXPECT_TRUE(close(r[k], serial[k], 1e-9)) << k << ": " << r[k];
  }
}

// ---- moist air ------------------------------------------------------------------------------

TEST(MoistAirFunctions, HumidityRatioConversionsAndSaturation) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 1, kAirXi, 2, 1, "moist");
  ASSERT_TRUE(object);
  const double p = 1e5, T = 293.15;
  // The humidity ratio at saturation is the yardstick for the checks below: phi = 100 must
  // reproduce it and phi = 150 must exceed it.
  const double xs = Korvella_MoistAirFunctions_saturationHumidityRatio_pT(p, T, kMoistAir, 2, 1);
  EXPECT_NEAR(Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, 100.0, kMoistAir, 2, 1), xs, 1e-12);
  EXPECT_NEAR(Korvella_MoistAirObjectFunctions_humidityRatio_pTphi(p, T, 100.0, object), xs, 1e-12);
  EXPECT_GT(Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, 150.0, kMoistAir, 2, 1), xs);
  // Above saturation the gas holds only part of the water and the rest is condensate, so the
  // gaseous fraction lies below the total water fraction.
  EXPECT_LT(Korvella_MoistAirFunctions_gaseousMassFraction_pTphi(p, T, 150.0, kMoistAir, 2, 1),
            Korvella_MoistAirFunctions_waterMassFraction_pTphi(p, T, 150.0, kMoistAir, 2, 1));
  // The way back from humidity ratio to relative humidity is capped at 100, so twice the
  // saturation ratio does not give 200 and the conversion cannot be inverted there.
  EXPECT_EQ(Korvella_MoistAirFunctions_relativeHumidity_pThumRatio(p, T, 2.0 * xs, kMoistAir, 2, 1), 100.0);
  EXPECT_EQ(Korvella_MoistAirObjectFunctions_relativeHumidity_pThumRatio(p, T, 2.0 * xs, object), 100.0);
  // Water first or second in the name.
  EXPECT_DOUBLE_EQ(Korvella_MoistAirFunctions_waterMassFraction_humRatio(0.01, kMoistAir, 2, 1), 0.01 / 1.01);
  EXPECT_NEAR(
      Korvella_MoistAirFunctions_waterMassFraction_humRatio(0.01, "KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", 2, 2),
      0.01 / 1.01, 1e-16);
  EXPECT_DOUBLE_EQ(Korvella_MoistAirObjectFunctions_waterMassFraction_humRatio(0.01, object), 0.01 / 1.01);
  EXPECT_NEAR(Korvella_MoistAirFunctions_averageMolarMass_humRatio(0.0, kMoistAir, 2, 1), 0.028960153, 1e-9);
  // A conversion leaves the object to compute its next state afresh.
  const double M = Korvella_MoistAirObjectFunctions_averageMolarMass_pTphi(p, T, 60.0, object);
  // The result is ignored on purpose. The call only puts a different composition between two
  // identical states, and the repeated value must then match M exactly.
  Korvella_MoistAirObjectFunctions_averageMolarMass_humRatio(0.2, object);
  EXPECT_EQ(Korvella_MoistAirObjectFunctions_averageMolarMass_pTphi(p, T, 60.0, object), M);
  EXPECT_TRUE(recordedTexts().empty());
  // By name only for nc 2, else -1 with a message, even for a name that does
  // not exist; so for media of other than two components.
  EXPECT_EQ(Korvella_MoistAirFunctions_density_pTphi(p, T, 50.0, kMoistAir, 1, 1), -1.0);
  // The expected text is about the component count and not the unknown name, which shows that the
  // count is checked before the medium is looked up.
  EXPECT_EQ(Korvella_MoistAirFunctions_density_pTphi(p, T, 50.0, "KORVELLA.NOSUCHGAS", 3, 1), -1.0);
  void* three = Korvella_Gas_createExternalObject("KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", 1, nullptr, 1,
                                                  2, "three");
  ASSERT_TRUE(three);
  EXPECT_EQ(Korvella_MoistAirObjectFunctions_density_pTphi(p, T, 50.0, three), -1.0);
  const auto texts = recordedTexts();
  // Counts matching texts instead of all texts: one each for the count of 1, the count of 3 and
  // the object with three components.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const auto& t) { return t.find("Moist air has two components") != std::string::npos; }),
            3);
  Korvella_Gas_destroyExternalObject(three);
  Korvella_Gas_destroyExternalObject(object);
}

TEST(MoistAirFunctions, PsychrometricValuesFromThePrintedConstants) {
  const double p = 101325.0, T = 303.15, phi = 50.0;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 1, kAirXi, 2, 1, "psychro");
  // Relative humidity scales the vapour pressure, not the humidity ratio. Since x is proportional
  // to pv / (p - pv), the value at saturation, 0.02746609, is slightly more than twice the
  // 0.01343642 at 50 %.
  const double pv = phi / 100.0 * MoistAirReference::saturationPressure(T);
  const MoistAirReference ref{p, T, MoistAirReference::Ra / MoistAirReference::Rw * pv / (p - pv)};
  struct Row {
    const char* what;
    double byName, onObject, reference, printed;
  };
  const Row rows[] = {
      {"humidity ratio", Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, phi, kMoistAir, 2, 1),
       Korvella_MoistAirObjectFunctions_humidityRatio_pTphi(p, T, phi, object), ref.x, 0.0134364192},
      {"enthalpy", Korvella_MoistAirFunctions_specificEnthalpy_pTphi(p, T, phi, kMoistAir, 2, 1),
       Korvella_MoistAirObjectFunctions_specificEnthalpy_pTphi(p, T, phi, object), ref.h(), 63698.603},
      {"density", Korvella_MoistAirFunctions_density_pTphi(p, T, phi, kMoistAir, 2, 1),
       Korvella_MoistAirObjectFunctions_density_pTphi(p, T, phi, object), ref.d(), 1.15489287},
      {"saturation humidity ratio", Korvella_MoistAirFunctions_saturationHumidityRatio_pT(p, T, kMoistAir, 2, 1),
       Korvella_MoistAirObjectFunctions_saturationHumidityRatio_pT(p, T, object), MoistAirReference::xs(p, T),
       0.0274660910},
  };
  // The library must meet the reference within 1e-9, but the reference meets the printed value
  // only within 1e-8, because the printed digits are limited: 63698.603 is rounded by up to
  // 0.0005, or about 8e-9 of its value.
  for (const Row& r : rows) {
    EXPECT_NEAR(r.byName / r.reference, 1.0, 1e-9) << r.what;
    EXPECT_NEAR(r.onObject / r.reference, 1.0, 1e-9) << r.what;
    EXPECT_NEAR(r.reference / r.printed, 1.0, 1e-8) << r.what;
  }
  Korvella_Gas_destroyExternalObject(object);
}

TEST(MoistAirFunctions, SaturationHumidityRatioAgreesWithTheIapwsVapourPressure) {
  const double p = 101325.0, epsilon = MoistAirReference::Ra / MoistAirReference::Rw;
  // Starts at the triple point, 273.16 K, so the comparison stays on the liquid branch. The steps
  // of 0.5 end at 49.51, since 50.01 is past the limit, which makes 100 states.
  for (double t = 0.01; t <= 50.0; t += 0.5) {
    const double T = 273.15 + t;
    const double ps = iapws::saturationPressureIF97(T);
    const double expected = epsilon * ps / (p - ps);
    // The library and IF97 use different vapour pressure equations, so the ratio is held to 1.5 %
    // and not to solver accuracy. An expected ratio of 0.0200 would accept 0.0197 to 0.0203.
    EXPECT_NEAR(Korvella_MoistAirFunctions_saturationHumidityRatio_pT(p, T, kMoistAir, 2, 1) / expected, 1.0, 0.015)
        << T;
  }
}

}  // namespace
