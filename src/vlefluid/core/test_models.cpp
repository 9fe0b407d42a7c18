/*
 * Implements two fluid models that return made-up numbers instead of properties of a real medium.
 * TestModel sets up one cache and fixed triple-point values, after an optional wait that is spread
 * over log messages. TestCachingModel exercises the caching of its base class: its constructor
 * runs a table of set calls, the base decides which compute methods are needed, and those methods
 * raise shared counters that are compared with the row's expected ones. The caches live on from
 * row to row, so the order of the rows is part of the test. Halfway through, the caches are
 * rebuilt for two components, and from then on the critical records are computed per composition.
 */
#include "vlefluid/core/test_models.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"

namespace Korvella {

// usleep takes an unsigned count, so a negative value would turn into a very long wait; zero and
// negative values therefore return at once.
void Korvella_sleep(int microseconds) {
  if (microseconds > 0) usleep(static_cast<useconds_t>(microseconds));
}

namespace {

// The null test comes first because the component count is read from the same pointer. The library
// name must match in full and in case, and an entry without a component or a library name counts
// as no match.
bool singleComponentOfLibrary(Korvella_CMediumMixtureInformation* information,
                              const char* library) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) != 1)
    return false;
  Korvella_CMediumInformation* component = information->get(information, 0);
  return component && component->library && std::strcmp(component->library, library) == 0;
}

// The entries start at zero, and the result is null when memory runs out, which the constructors
// test for. The memory comes from calloc, so it must go back through std::free, as both
// destructors do, and not through delete[].
double* newArray(int n) { return static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double))); }

}  // namespace

// ---------------------------------------------------------------- TestModel

bool TestModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                           CallbackFunctions*) {
  // The information is written to only after the library has matched, so a refused medium keeps
  // its state for whichever model is asked next.
  if (!singleComponentOfLibrary(information, "TESTMODEL")) return false;
  information->ncAutodetect = 1;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

// A null mediumInformation skips the wait and leaves the rest of the setup as it is. Each
// allocation is tested before it is used, so a failed one leaves a null pointer and the
// constructor still runs to its end.
TestModel::TestModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  KORVELLA_LOG(context, "TestModel::TestModel", -2, "Constructor of TestModel was entered\n");
  const double* wait =
      mediumInformation
          ? mediumInformation->getDoubleParameter(
                mediumInformation, KORVELLA_PARAMETER_AT_ONE_COMPONENT, "CONSTRUCTORWAIT", 0, context)
          : nullptr;
  if (wait) {
    // The number of steps sets only how finely the wait is divided, with 100 as the default passed
    // to the lookup. A count of zero or less runs no step, so the division by steps inside the
    // loop is not reached with zero.
    const int steps = static_cast<int>(mediumInformation->getDoubleParameterValue(
        mediumInformation, KORVELLA_PARAMETER_AT_ONE_COMPONENT, "CONSTRUCTORWAITMESSAGES", 100,
        context));
    // CONSTRUCTORWAIT is a number of milliseconds, so a step of w lasts w
    // microseconds.
    for (int i = 0; i < steps; ++i) {
      // The division is done in floating point and cut to whole microseconds at the end. A wait of
      // 500 ms in 100 steps gives 500 / 100 * 1000 = 5000 microseconds a step, half a second in
      // all.
      const int w = static_cast<int>(*wait / steps * 1000.0);
      Korvella_sleep(w);
      KORVELLA_LOG(context, "TestModel::TestModel", -2, "Constructor slept for %d ms\n", w);
    }
  }
  transportPropertiesAvailable = 1;
  mixtureCache = ConstructProperties(0, nc, context, true);
  // Both pointers name the same cache, because this model accepts one component only. The
  // destructor relies on this and destroys just one of them.
  pureCache = mixtureCache;
  // The qualified name calls the base version directly, without virtual dispatch. It needs a cache
  // that exists, hence the test.
  if (mixtureCache) VLEFluidModel::prepareProperties(mixtureCache);
  pTriple = newArray(1);
  TTriple = newArray(1);
  if (pTriple) pTriple[0] = 42.1;
  if (TTriple) TTriple[0] = 42.0;
  KORVELLA_LOG(context, "TestModel::TestModel", -2, "Constructor of TestModel was left\n");
}

TestModel::~TestModel() {
  std::free(pTriple);
  std::free(TTriple);
  // One call releases the cache behind both pointers; destroying pureCache as well would free it
  // twice. Both are cleared afterwards so that no dangling pointer is left for the base
  // destructor.
  DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
}

// --------------------------------------------------------- TestCachingModel

namespace {

// Critical values handed out by the getters and used as the basis of the critical records. They
// lie far above most inputs of the table, so a row reaches the supercritical branch only with a
// very large pressure such as 1000000000.
constexpr double kDc = 100101001, kHc = 200202002, kPc = 300303003, kSc = 400400404,
                 kTc = 500500505;

// Arguments read from the cache just before the call.
constexpr double kBubbleT = -7.25e77;  // T of state_l_bubble
// A marker, not a density: runSelfTest swaps it for the density the state holds at that moment.
// After a state call with p = 18721 and h = 1056, syntheticState has stored 18721 + 1056 = 19777
// there.
constexpr double kStateD = -8.25e88;   // d of state

// OP_NONE has to stay the first enumerator, with value zero: rows that list fewer than three calls
// have the rest zero-initialised, and those must do nothing.
enum SelfTestOp {
  OP_NONE,
  OP_PREPARE,
  OP_REBUILD,  // caches rebuilt with two components, then prepareProperties
  OP_SET_CCB,
  OP_SAT_P,
  OP_SAT_T,
  OP_VLE_PHXI,
  OP_VLE_DTXI,
  OP_VLE_PTXI,
  OP_STATE_PHXI,
  OP_STATE_DTXI,
  OP_STATE_PTXI,
};

// The arguments stand in the order of the set method's name, so p and h for a phxi call and d and
// T for a dTxi call. Saturation calls use a alone. Either one may be a marker that is resolved
// just before the call.
struct SelfTestCall {
  SelfTestOp op;
  double a, b;
};

struct SelfTestStep {
  // Zero cannot be set as a composition through this field, because it means that the composition
  // of the rows before stays in force.
  double xi0;  // composition to set first, or 0 for none
  SelfTestCall calls[3];
  TestCachingCounts expected;  // crit, sat, vle, 1P, 2P, transport
};

// The caching contract of the set steps, in numbers.
const SelfTestStep kSteps[TestCachingModel::kSelfTestSteps] = {
    {0, {{OP_PREPARE, 0, 0}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_STATE_PHXI, 151, 123}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_SET_CCB, 0, 0}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_SAT_P, 152, 0}}, {0, 1, 0, 0, 0, 0}},
    {0, {{OP_VLE_PHXI, 153, 123}}, {0, 1, 1, 0, 0, 0}},
    {0, {{OP_SAT_P, 154, 0}, {OP_VLE_PHXI, 154, -1}, {OP_STATE_PHXI, 154, 124}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 152.0001, 0}}, {0, 1, 1, 0, 1, 1}},
    {0, {{OP_STATE_PHXI, 152.0001, 0.001}}, {0, 0, 0, 0, 1, 1}},
    {0, {{OP_STATE_PHXI, 152.0001, 5}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_VLE_PHXI, 161, 15}}, {0, 1, 1, 0, 0, 0}},
    {0, {{OP_SAT_P, 162, 0}}, {0, 1, 0, 0, 0, 0}},
    {0, {{OP_VLE_PHXI, 161, 15}}, {0, 1, 1, 0, 0, 0}},
    {0, {{OP_SAT_P, 1221, 0}}, {0, 1, 0, 0, 0, 0}},
    {0, {{OP_SAT_T, kBubbleT, 0}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_SAT_P, 1221, 0}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_VLE_PHXI, 1721, 1056}}, {0, 1, 1, 0, 0, 0}},
    {0, {{OP_VLE_DTXI, 12, kBubbleT}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_VLE_PTXI, 1721, 300}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_STATE_PHXI, 18721, 1056}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_DTXI, 12, kBubbleT}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PTXI, 18721, 300}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202020, 1056}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202020, 10561}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202021, 10562}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202022, 10562}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 10562}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1000000000, 0}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 0}}, {0, 1, 1, 1, 0, 1}},
    {0.1, {{OP_REBUILD, 0, 0}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_STATE_PHXI, 151, 123}}, {1, 1, 1, 1, 0, 1}},
    {0.101, {{OP_SET_CCB, 0, 0}}, {1, 0, 0, 0, 0, 0}},
    {0.102, {{OP_SAT_P, 152, 0}}, {1, 1, 0, 0, 0, 0}},
    {0.103, {{OP_VLE_PHXI, 153, 123}}, {1, 1, 1, 0, 0, 0}},
    {0.104, {{OP_SAT_P, 154, 0}, {OP_VLE_PHXI, 154, 124}, {OP_STATE_PHXI, 154, 124}}, {1, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 152.0001, 0}}, {0, 1, 1, 0, 1, 1}},
    {0, {{OP_STATE_PHXI, 152.0001, 0.001}}, {0, 0, 1, 0, 1, 1}},
    {0, {{OP_STATE_PHXI, 152.0001, 5}}, {0, 0, 1, 1, 0, 1}},
    {0, {{OP_VLE_PHXI, 161, 15}}, {0, 1, 1, 0, 0, 0}},
    {0, {{OP_SAT_P, 162, 0}}, {0, 1, 0, 0, 0, 0}},
    {0, {{OP_VLE_PHXI, 161, 15}}, {0, 1, 1, 0, 0, 0}},
    {0, {{OP_SAT_P, 1221, 0}}, {0, 1, 0, 0, 0, 0}},
    {0, {{OP_SAT_T, kBubbleT, 0}}, {1, 1, 0, 0, 0, 0}},
    {0, {{OP_SAT_P, 1221, 0}}, {0, 0, 0, 0, 0, 0}},
    {0, {{OP_VLE_PHXI, 1721, 1056}}, {0, 1, 1, 0, 0, 0}},
    // Phases of another side of the dome (and a state on a line without a
    // glide, whose side is not told) are computed anew.
    {0, {{OP_VLE_DTXI, kStateD, kBubbleT}}, {0, 0, 1, 0, 0, 0}},
    {0, {{OP_VLE_PTXI, 1721, kBubbleT}}, {0, 0, 1, 0, 0, 0}},
    {0, {{OP_STATE_PHXI, 18721, 1056}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_DTXI, kStateD, kBubbleT}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PTXI, 18721, 300}}, {0, 0, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202020, 1056}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202020, 10561}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202021, 10562}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1872120202022, 10562}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 10562}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 10562.1}}, {0, 0, 0, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1000000000, 0}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 0}}, {0, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 0.001}}, {0, 0, 1, 1, 0, 1}},
    {0.105, {{OP_STATE_PHXI, 1, 0.001}}, {1, 1, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 1.001}}, {0, 0, 1, 1, 0, 1}},
    {0, {{OP_STATE_PHXI, 1, 2.001}}, {0, 0, 0, 1, 0, 1}},
    {0.104, {{OP_STATE_PHXI, 1, -2.001}}, {1, 1, 1, 1, 0, 1}},
    {0.103, {{OP_SET_CCB, 0, 0}, {OP_STATE_PHXI, 1, 2.001}}, {1, 1, 1, 1, 0, 1}},
};

}  // namespace

bool TestCachingModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                  CallbackFunctions*) {
  // Unlike TestModel, this model sets only ncAutodetect and leaves the state of the information
  // alone.
  if (!singleComponentOfLibrary(information, "TESTCACHINGMODEL")) return false;
  information->ncAutodetect = 1;
  return true;
}

TestCachingModel::TestCachingModel(Korvella_CMediumMixtureInformation* information,
                                   CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  // Set before the self-test, so that its set calls already run with this value. The synthetic
  // values follow sines and cosines and obey no physical law; densities, for one, can be negative.
  physicalStates = false;
  // Called from the constructor body, where virtual calls already reach the overrides of this
  // class. Calls made from the base constructor would not.
  runSelfTest(context);
}

// The two caches are separate objects here, unlike in TestModel, so each is destroyed. The
// self-test may have replaced them, and the pointers name the latest pair.
TestCachingModel::~TestCachingModel() {
  DestroyProperties(mixtureCache);
  DestroyProperties(pureCache);
  mixtureCache = pureCache = nullptr;
  std::free(pTriple);
  std::free(TTriple);
}

// Runs the rows in order on mixtureCache and checks each one when its calls are done. When an
// allocation fails it returns without a report, and the remaining rows are neither run nor
// checked; what was allocated is left to the destructor.
void TestCachingModel::runSelfTest(CallbackFunctions* context) {
  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  // Five zeroed entries, of which the first two are filled, one for each component the model has
  // after the rebuild.
  pTriple = newArray(5);
  TTriple = newArray(5);
  if (!mixtureCache || !pureCache || !pTriple || !TTriple) return;
  pTriple[0] = pTriple[1] = 151511;
  TTriple[0] = TTriple[1] = 151555;
  // Lives outside the loop so that a composition set by one row holds for the following ones. Only
  // the first entry changes.
  double xi[2] = {0.0, 0.0};
  for (int step = 0; step < kSelfTestSteps; ++step) {
    const SelfTestStep& row = kSteps[step];
    // Counters start from zero for each row while the caches keep their contents, so a row counts
    // only the work its own calls caused.
    counts = TestCachingCounts();
    if (row.xi0 != 0.0) xi[0] = row.xi0;
    for (const SelfTestCall& call : row.calls) {
      // Read anew for each call, because OP_REBUILD destroys the cache that an earlier call in the
      // same row may have used.
      VLEFluidMixtureCache* c = mixtureCache;
      // The markers are matched by exact equality, which works because they pass through the table
      // unchanged. Any other value is returned as it is.
      auto resolve = [c](double v) {
        return v == kBubbleT ? c->state_l_bubble.T : v == kStateD ? c->state.d : v;
      };
      // Both arguments are copied before the switch. The set call may overwrite the cache fields
      // they came from, so it must not read them through the cache while it runs.
      const double a = resolve(call.a), b = resolve(call.b);
      switch (call.op) {
        case OP_NONE:
          break;
        case OP_PREPARE:
          prepareProperties(c);
          break;
        case OP_REBUILD:
          // After this line c points to a destroyed cache, so the rest of this case uses the
          // member pointers. nc is raised before the new caches are built, since the mixture cache
          // is sized by it.
          DestroyProperties(mixtureCache);
          DestroyProperties(pureCache);
          nc = 2;
          mixtureCache = ConstructProperties(0, nc, context, true);
          pureCache = ConstructProperties(0, 1, context, true);
          if (!mixtureCache || !pureCache) return;
          // Clears whatever was counted while the caches were rebuilt, so that the row measures
          // prepareProperties alone.
          counts = TestCachingCounts();
          prepareProperties(mixtureCache);
          break;
        case OP_SET_CCB:
          setCricondenbar_xi(xi, c);
          break;
        case OP_SAT_P:
          setSaturationProperties_pxi(a, xi, c);
          break;
        case OP_SAT_T:
          setSaturationProperties_Txi(a, xi, c);
          break;
        case OP_VLE_PHXI:
          setVLE_phxi(a, b, xi, c);
          break;
        case OP_VLE_DTXI:
          setVLE_dTxi(a, b, xi, c);
          break;
        case OP_VLE_PTXI:
          setVLE_pTxi(a, b, xi, c);
          break;
        case OP_STATE_PHXI:
          setState_phxi(a, b, xi, c);
          break;
        case OP_STATE_DTXI:
          setState_dTxi(a, b, xi, c);
          break;
        case OP_STATE_PTXI:
          setState_pTxi(a, b, xi, c);
          break;
      }
    }
    // Steps are numbered from 1 here and in checkStep, which subtracts 1 again for its array
    // index.
    checkStep(step + 1, row.expected);
  }
}

// Stores the counts of the step in members, so they can be read after the constructor has
// finished, and compares the two totals. On a difference it raises failedSteps and reports both
// sets of counters; the test goes on with the next row. It needs a valid mixtureCache, which
// runSelfTest has made sure of.
void TestCachingModel::checkStep(int step, const TestCachingCounts& expectedCounts) {
  expected = expectedCounts;
  stepCounts[step - 1] = counts;
  if (counts.total() == expected.total()) return;
  ++failedSteps;
  CallbackFunctions* ctx = mixtureCache->callbackFunctions;
  const int id = mixtureCache->mediumPointerID;
  const char* format = "Crit=%d, Sat=%d, VLE=%d, 1P=%d, 2P=%d, Transp=%d\n";
  KORVELLA_ERROR(ctx, "TestCachingModel", id, format, counts.crit, counts.sat, counts.vle,
                 counts.onePhase, counts.twoPhase, counts.transport);
  KORVELLA_ERROR(ctx, "TestCachingModel", id, "Should be:\n");
  KORVELLA_ERROR(ctx, "TestCachingModel", id, format, expected.crit, expected.sat, expected.vle,
                 expected.onePhase, expected.twoPhase, expected.transport);
}

// With always false, a message for a cache of one component is dropped, which the two
// critical-point steps use. The debug level is tested before the name is formatted, so a silent
// run skips that work.
void TestCachingModel::trace(const char* operation, const char* text, VLEFluidMixtureCache* cache,
                             bool always) {
  if (!always && cache->nc <= 1) return;
  if (!Korvella_get_debug_level(KORVELLA_LOG_MESSAGE)) return;
  char function[96];
  std::snprintf(function, sizeof function, "TestCachingModel::%s", operation);
  // The text goes through a "%s" format, so a percent sign in it would be printed and not read as
  // a conversion.
  Korvella_log_message_function(cache->callbackFunctions, function, cache->mediumPointerID, "%s",
                                text);
}

// Fills a record with the critical constants shifted by offset. The cricondenbar uses 1 and the
// cricondentherm 0, so for a mixture the pressures are 300303004 and 300303003. Viscosity and
// conductivity are written only when the cache asks for transport properties, and otherwise keep
// their old values.
void TestCachingModel::setCriticalRecord(KorvellaFullState& record, double offset, double eta,
                                         double lambda, VLEFluidMixtureCache* cache) {
  record.p = kPc + offset;
  record.T = kTc + offset;
  record.d = kDc + offset;
  record.h = kHc + offset;
  record.s = kSc + offset;
  if (cache->computeTransportProperties) {
    record.eta = eta;
    record.lambda = lambda;
  }
}

// Sets the critical records of a pure fluid once, without raising a counter, which is why the pure
// rows expect no critical-point calculation. For more components it returns early, as the records
// then depend on the composition and come from the two compute methods below.
void TestCachingModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (cache->computeTransportProperties && !transportPropertiesAvailable) {
    Korvella_CMediumInformation* first =
        mediumInformation ? mediumInformation->get(mediumInformation, 0) : nullptr;
    KORVELLA_ERROR(cache->callbackFunctions, "prepareProperties", cache->mediumPointerID,
                   "Transport properties for %s are not available.\n",
                   first && first->medium ? first->medium : "");
  }
  if (cache->nc != 1) return;
  cache->state.M = 12;
  setCriticalRecord(cache->state_ccb, 1, 152, 415, cache);
  // For a pure fluid cricondenbar and cricondentherm are the same point, so pressure and
  // temperature are shared and not shifted against each other.
  cache->state_cct.p = cache->state_ccb.p;
  cache->state_cct.T = cache->state_ccb.T;
}

// Synthetic saturation line: valid below the cricondenbar pressure, the
// critical values at and above it.
#define KORVELLA_SYNTHETIC_SATURATION(getter, formula, critical)                             \
  double TestCachingModel::getter(double p, const double* xi, VLEFluidMixtureCache* cache) { \
    if (cache->state_ccb.p > p) return formula;                                             \
    return critical(xi, cache);                                                             \
  }
// The cricondenbar record must be set before these are called, because its pressure picks the
// branch. Density and enthalpy have opposite signs on the bubble and dew sides, which opens a
// two-phase range between -cos(p) and cos(p). Entropy and temperature are equal on both sides, so
// the line has no temperature glide.
KORVELLA_SYNTHETIC_SATURATION(d_bubble_pxi, -std::sin(p), dc_xi)
KORVELLA_SYNTHETIC_SATURATION(d_dew_pxi, std::sin(p), dc_xi)
KORVELLA_SYNTHETIC_SATURATION(h_bubble_pxi, -std::cos(p), hc_xi)
KORVELLA_SYNTHETIC_SATURATION(h_dew_pxi, std::cos(p), hc_xi)
KORVELLA_SYNTHETIC_SATURATION(s_bubble_pxi, std::cos(p), sc_xi)
KORVELLA_SYNTHETIC_SATURATION(s_dew_pxi, std::cos(p), sc_xi)
KORVELLA_SYNTHETIC_SATURATION(T_bubble_pxi, std::cos(p), Tc_xi)
KORVELLA_SYNTHETIC_SATURATION(T_dew_pxi, std::cos(p), Tc_xi)
#undef KORVELLA_SYNTHETIC_SATURATION

double TestCachingModel::dc_xi(const double*, VLEFluidMixtureCache*) { return kDc; }
double TestCachingModel::hc_xi(const double*, VLEFluidMixtureCache*) { return kHc; }
double TestCachingModel::pc_xi(const double*, VLEFluidMixtureCache*) { return kPc; }
double TestCachingModel::sc_xi(const double*, VLEFluidMixtureCache*) { return kSc; }
double TestCachingModel::Tc_xi(const double*, VLEFluidMixtureCache*) { return kTc; }

// Counts the call in any case but writes the record only for a mixture; the one of a pure fluid
// comes from prepareProperties and stays as it is.
void TestCachingModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  trace("computeCricondenbar_xi", "Entering\n", cache, false);
  ++counts.crit;
  if (cache->nc > 1) setCriticalRecord(cache->state_ccb, 1, 152, 415, cache);
  trace("computeCricondenbar_xi", "Leaving\n", cache, false);
}

void TestCachingModel::computeCricondentherm_xi(const double*, VLEFluidMixtureCache* cache) {
  trace("computeCricondentherm_xi", "Entering\n", cache, false);
  ++counts.crit;
  if (cache->nc > 1) setCriticalRecord(cache->state_cct, 0, 151, 414, cache);
  trace("computeCricondentherm_xi", "Leaving\n", cache, false);
}

// Checks that the base stored the pressure in both saturated states before calling, then fills
// them. A mismatch is reported and the calculation goes on with the p passed in.
void TestCachingModel::computeSaturationProperties_pxi(double p, const double* xi,
                                                       VLEFluidMixtureCache* cache) {
  const char* op = "computeSaturationProperties_pxi";
  trace(op, "Entering\n", cache, true);
  ++counts.sat;
  CallbackFunctions* ctx = cache->callbackFunctions;
  const char* fn = "TestCachingModel::computeSaturationProperties_pxi";
  if (!Gb_inputIsEqual(p, cache->state_l_bubble.p))
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID, "p!=cache->state_l_bubble.p\n");
  if (!Gb_inputIsEqual(p, cache->state_v_dew.p))
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID, "p!=cache->state_v_dew.p\n");
  KorvellaFullState& b = cache->state_l_bubble;
  KorvellaFullState& d = cache->state_v_dew;
  // Must follow the two checks above, which would otherwise compare p with itself.
  b.p = d.p = p;
  // The same strict comparison as in the getters, so each getter called here takes its formula
  // branch. A pressure equal to the cricondenbar pressure already takes the critical values.
  if (p < cache->state_ccb.p) {
    b.d = d_bubble_pxi(p, xi, cache);
    b.h = h_bubble_pxi(p, xi, cache);
    b.T = T_bubble_pxi(p, xi, cache);
    b.s = s_bubble_pxi(p, xi, cache);
    d.T = T_dew_pxi(p, xi, cache);
    d.d = d_dew_pxi(p, xi, cache);
    d.h = h_dew_pxi(p, xi, cache);
    d.s = s_dew_pxi(p, xi, cache);
  } else {
    for (KorvellaFullState* s : {&b, &d}) {
      s->d = cache->state_ccb.d;
      s->h = cache->state_ccb.h;
      s->s = cache->state_ccb.s;
      s->T = cache->state_ccb.T;
    }
  }
  trace(op, "Leaving\n", cache, true);
}

// The counterpart for a given temperature, with the same checks on T. It leaves the pressures of
// both saturated states as they were.
void TestCachingModel::computeSaturationProperties_Txi(double T, const double* xi,
                                                       VLEFluidMixtureCache* cache) {
  const char* op = "computeSaturationProperties_Txi";
  trace(op, "Entering\n", cache, true);
  ++counts.sat;
  CallbackFunctions* ctx = cache->callbackFunctions;
  const char* fn = "TestCachingModel::computeSaturationProperties_Txi";
  if (!Gb_inputIsEqual(T, cache->state_l_bubble.T))
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID, "T!=cache->state_l_bubble.T\n");
  if (!Gb_inputIsEqual(T, cache->state_v_dew.T))
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID, "T!=cache->state_v_dew.T\n");
  KorvellaFullState& b = cache->state_l_bubble;
  KorvellaFullState& d = cache->state_v_dew;
  // An invented relation between temperature and pressure, used only to feed the getters; it is
  // not the inverse of T_bubble_pxi. With T = 0.5 it gives pSat = 1 and a bubble density of
  // -sin(1), about -0.841.
  const double pSat = 2.0 * T;
  if (cache->state_cct.p > pSat) {
    b.d = d_bubble_pxi(pSat, xi, cache);
    b.h = h_bubble_pxi(pSat, xi, cache);
    b.s = s_bubble_pxi(pSat, xi, cache);
    d.d = d_dew_pxi(pSat, xi, cache);
    d.h = h_dew_pxi(pSat, xi, cache);
    d.s = s_dew_pxi(pSat, xi, cache);
  } else {
    for (KorvellaFullState* s : {&b, &d}) {
      s->d = cache->state_cct.d;
      s->h = cache->state_cct.h;
      s->s = cache->state_cct.s;
    }
  }
  // Written last, after the checks have compared T with the stored values.
  b.T = d.T = T;
  trace(op, "Leaving\n", cache, true);
}

// The base steps must have set the saturation variable of every phase state to
// the input bounded by the cricondenbar pressure (cricondentherm temperature).
void TestCachingModel::checkPhaseStates(bool atTemperature, double value, const char* operation,
                                        VLEFluidMixtureCache* cache) {
  // A pointer to member lets one loop test either T or p of all four states.
  double KorvellaFullState::*member = atTemperature ? &KorvellaFullState::T : &KorvellaFullState::p;
  // For p = 1872120202020 the bound is the cricondenbar pressure 300303004, so every higher
  // pressure expects the same value in the phase states. That fits the rows that raise p from
  // there by 1 and expect no new saturation calculation.
  const double m = std::fmin(value, atTemperature ? cache->state_cct.T : cache->state_ccb.p);
  const char* bound = atTemperature ? "min(T,cache->state_cct.T)" : "min(p,cache->state_ccb.p)";
  const char* variable = atTemperature ? "T" : "p";
  char fn[96];
  std::snprintf(fn, sizeof fn, "TestCachingModel::%s", operation);
  const struct {
    const KorvellaFullState* state;
    const char* name;
  } states[] = {{&cache->state_l_bubble, "state_l_bubble"},
                {&cache->state_v_dew, "state_v_dew"},
                {&cache->state_liq, "state_liq"},
                {&cache->state_vap, "state_vap"}};
  for (const auto& s : states)
    if (!Gb_inputIsEqual(m, s.state->*member))
      KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID, "%s!=cache->%s.%s\n",
                     bound, s.name, variable);
}

// Common body of all one-phase and two-phase steps. The counter comes in by reference, so the
// caller chooses which kind is counted.
void TestCachingModel::syntheticState(const char* operation, int& counter, bool atTemperature,
                                      double a, double b, double KorvellaFullState::*first,
                                      double KorvellaFullState::*second,
                                      VLEFluidMixtureCache* cache) {
  trace(operation, "Entering\n", cache, true);
  ++counter;
  // The saturation variable is the second input for a dTxi step and the first one for the steps
  // that start with p.
  checkPhaseStates(atTemperature, atTemperature ? b : a, operation, cache);
  // The two inputs under their own names, the other three of d, h, p, s, T as
  // their sum.
  KorvellaFullState& s = cache->state;
  // The sum goes to all five members first and the inputs overwrite two of them, so this order
  // matters. For p = 151 and h = 123 the state ends with p = 151, h = 123 and d = s = T = 274.
  s.d = s.h = s.p = s.s = s.T = a + b;
  s.*first = a;
  s.*second = b;
  trace(operation, "Leaving\n", cache, true);
}

// The name and the pair form both the method name and the text in the trace. The arguments first
// and second name the members that receive a and b, so they must follow the order of the pair.
#define KORVELLA_SYNTHETIC_STATE(name, pair, counter, atT, first, second)                       \
  void TestCachingModel::name##_##pair(double a, double b, const double*,                      \
                                       VLEFluidMixtureCache* cache) {                          \
    syntheticState(#name "_" #pair, counts.counter, atT, a, b, &KorvellaFullState::first,      \
                   &KorvellaFullState::second, cache);                                         \
  }
// Only the dTxi steps pass true, as they have no pressure input. A pTxi step has both and is
// checked by its pressure.
KORVELLA_SYNTHETIC_STATE(compute1PProperties, dTxi, onePhase, true, d, T)
KORVELLA_SYNTHETIC_STATE(compute1PProperties, phxi, onePhase, false, p, h)
KORVELLA_SYNTHETIC_STATE(compute1PProperties, psxi, onePhase, false, p, s)
KORVELLA_SYNTHETIC_STATE(compute1PProperties, pTxi, onePhase, false, p, T)
KORVELLA_SYNTHETIC_STATE(compute2PProperties, dTxi, twoPhase, true, d, T)
KORVELLA_SYNTHETIC_STATE(compute2PProperties, phxi, twoPhase, false, p, h)
KORVELLA_SYNTHETIC_STATE(compute2PProperties, psxi, twoPhase, false, p, s)
KORVELLA_SYNTHETIC_STATE(compute2PProperties, pTxi, twoPhase, false, p, T)
#undef KORVELLA_SYNTHETIC_STATE

void TestCachingModel::syntheticVLE(const char* operation, bool atTemperature, double a, double b,
                                    VLEFluidMixtureCache* cache) {
  trace(operation, "Entering\n", cache, true);
  ++counts.vle;
  checkPhaseStates(atTemperature, atTemperature ? b : a, operation, cache);
  // No equilibrium is solved: phase values are copied between each phase and its saturated state,
  // and the second input has no influence on them except as the temperature in the dTxi check.
  KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
  KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
  trace(operation, "Leaving\n", cache, true);
}

#define KORVELLA_SYNTHETIC_VLE(pair, atT)                                                       \
  void TestCachingModel::computeVLEProperties_##pair(double a, double b, const double*,        \
                                                     VLEFluidMixtureCache* cache) {            \
    syntheticVLE("computeVLEProperties_" #pair, atT, a, b, cache);                              \
  }
KORVELLA_SYNTHETIC_VLE(dTxi, true)
KORVELLA_SYNTHETIC_VLE(phxi, false)
KORVELLA_SYNTHETIC_VLE(pTxi, false)
KORVELLA_SYNTHETIC_VLE(pdxi, false)
#undef KORVELLA_SYNTHETIC_VLE

void TestCachingModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  trace("computeTransportProperties", "Entering\n", cache, true);
  ++counts.transport;
  cache->state.eta = 12;
  cache->state.lambda = 13;
  // The Prandtl number eta * cp / lambda with the two values set above written out again, so all
  // three lines must change together. The synthetic steps here do not set cp, so the result rests
  // on what the state already holds.
  cache->Pr = 12 * cache->state.cp / 13;
  trace("computeTransportProperties", "Leaving\n", cache, true);
}

}  // namespace Korvella
