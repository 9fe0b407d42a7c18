// Every single-value function, by name and on objects, reaches the getter its
// name promises, with the host's inputs in order, on the right cache, between
// one enterModel and one leaveModel; refused calls reach no getter.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "recording_model.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// The property vocabulary as the host documentation lists it: word, getter
// stem, the input suffixes it exists for, whether it takes a component index.
struct Word {
  const char* word;
  const char* stem;
  // Separated by spaces and without the trailing n of indexed functions, which expectedRoutes
  // adds.
  const char* suffixes;
  bool indexed;
  // True for words that have no by-name function; they are expected in the object table alone.
  bool objectsOnly;
};

constexpr const char* ALL = "dTxi phxi psxi pTxi";
// Written out in full rather than expanded from the row macros that generate the recording
// getters. A wrong pairing of name and getter in those rows therefore shows up as a difference and
// is not repeated on both sides.
const Word kWords[] = {
    {"density", "d", "phxi psxi pTxi", false, false},
    {"specificEnthalpy", "h", "dTxi psxi pTxi", false, false},
    {"pressure", "p", "dTxi", false, false},
    {"specificEntropy", "s", "dTxi phxi pTxi", false, false},
    {"temperature", "T", "phxi psxi", false, false},
    {"moleFraction", "x", ALL, true, false},
    {"steamMassFraction", "q", ALL, false, false},
    {"specificIsobaricHeatCapacity", "cp", ALL, false, false},
    {"specificIsochoricHeatCapacity", "cv", ALL, false, false},
    {"isobaricThermalExpansionCoefficient", "beta", ALL, false, false},
    {"isothermalCompressibility", "kappa", ALL, false, false},
    {"speedOfSound", "w", ALL, false, false},
    {"densityDerivativeWRTspecificEnthalpy", "drhodh_pxi", ALL, false, false},
    {"densityDerivativeWRTpressure", "drhodp_hxi", ALL, false, false},
    {"densityDerivativeWRTmassFraction", "drhodxi_ph", ALL, true, false},
    {"heatCapacityRatio", "gamma", ALL, false, false},
    {"prandtlNumber", "Pr", ALL, false, false},
    {"thermalConductivity", "lambda", ALL, false, false},
    {"dynamicViscosity", "eta", ALL, false, false},
    {"surfaceTension", "sigma", ALL, false, false},
    {"liquidDensity", "d_l", ALL, false, false},
    {"vapourDensity", "d_v", ALL, false, false},
    {"liquidSpecificEnthalpy", "h_l", ALL, false, false},
    {"vapourSpecificEnthalpy", "h_v", ALL, false, false},
    {"liquidPressure", "p_l", "dTxi", false, false},
    {"vapourPressure", "p_v", "dTxi", false, false},
    {"liquidSpecificEntropy", "s_l", ALL, false, false},
    {"vapourSpecificEntropy", "s_v", ALL, false, false},
    {"liquidTemperature", "T_l", "phxi psxi pTxi", false, false},
    {"vapourTemperature", "T_v", "phxi psxi pTxi", false, false},
    {"liquidMassFraction", "xi_l", ALL, true, false},
    {"vapourMassFraction", "xi_v", ALL, true, false},
    {"liquidSpecificHeatCapacity", "cp_l", ALL, false, false},
    {"vapourSpecificHeatCapacity", "cp_v", ALL, false, false},
    {"liquidIsobaricThermalExpansionCoefficient", "beta_l", ALL, false, false},
    {"vapourIsobaricThermalExpansionCoefficient", "beta_v", ALL, false, false},
    {"liquidIsothermalCompressibility", "kappa_l", ALL, false, false},
    {"vapourIsothermalCompressibility", "kappa_v", ALL, false, false},
    {"dewDensity", "d_dew", "Txi pxi", false, false},
    {"bubbleDensity", "d_bubble", "Txi pxi", false, false},
    {"dewSpecificEnthalpy", "h_dew", "Txi pxi", false, false},
    {"bubbleSpecificEnthalpy", "h_bubble", "Txi pxi", false, false},
    {"dewPressure", "p_dew", "Txi", false, false},
    {"bubblePressure", "p_bubble", "Txi", false, false},
    {"dewTemperature", "T_dew", "pxi", false, false},
    {"bubbleTemperature", "T_bubble", "pxi", false, false},
    {"dewSpecificEntropy", "s_dew", "Txi pxi", false, false},
    {"bubbleSpecificEntropy", "s_bubble", "Txi pxi", false, false},
    {"dewLiquidMassFraction", "xi_ldew", "Txi pxi", true, false},
    {"bubbleVapourMassFraction", "xi_vbubble", "Txi pxi", true, false},
    {"dewSpecificIsobaricHeatCapacity", "cp_dew", "Txi pxi", false, false},
    {"bubbleSpecificIsobaricHeatCapacity", "cp_bubble", "Txi pxi", false, false},
    {"dewIsobaricThermalExpansionCoefficient", "beta_dew", "Txi pxi", false, false},
    {"bubbleIsobaricThermalExpansionCoefficient", "beta_bubble", "Txi pxi", false, false},
    {"dewIsothermalCompressibility", "kappa_dew", "Txi pxi", false, false},
    {"bubbleIsothermalCompressibility", "kappa_bubble", "Txi pxi", false, false},
    {"meltingPressure", "meltingPressure", "Txi", false, true},
    {"sublimationPressure", "sublimationPressure", "Txi", false, true},
    {"averageMolarMass", "M", "xi", false, false},
    {"criticalDensity", "dc", "xi", false, false},
    {"criticalSpecificEnthalpy", "hc", "xi", false, false},
    {"criticalPressure", "pc", "xi", false, false},
    {"criticalSpecificEntropy", "sc", "xi", false, false},
    {"criticalTemperature", "Tc", "xi", false, false},
    {"criticalSpecificIsobaricHeatCapacity", "cpc", "xi", false, false},
    {"criticalIsobaricThermalExpansionCoefficient", "betac", "xi", false, false},
    {"criticalIsothermalCompressibility", "kappac", "xi", false, false},
    {"criticalThermalConductivity", "lambdac", "xi", false, false},
    {"criticalDynamicViscosity", "etac", "xi", false, false},
    {"criticalSurfaceTension", "sigmac", "xi", false, false},
    {"cricondenbarTemperature", "T_ccb", "xi", false, false},
    {"cricondenthermTemperature", "T_cct", "xi", false, false},
    {"cricondenbarPressure", "p_ccb", "xi", false, false},
    {"cricondenthermPressure", "p_cct", "xi", false, false},
    // The one component function: name suffix "n", getter M_i_n.
    {"molarMass", "M_i", "n", false, false},
};

// Exported name -> getter it must reach.
std::map<std::string, std::string> expectedRoutes(const std::string& prefix, bool objects) {
  // Each word is combined with each of its suffixes. With the by-name prefix, density and "phxi
  // psxi pTxi" give three entries, the first being Korvella_VLEFluidFunctions_density_phxi with
  // getter d_phxi.
  std::map<std::string, std::string> routes;
  for (const Word& w : kWords) {
    if (w.objectsOnly && !objects) continue;
    std::istringstream suffixes(w.suffixes);
    std::string suffix;
    while (suffixes >> suffix) {
      // The n goes on both the exported name and the getter, so moleFraction with phxi becomes
      // moleFraction_phxin and leads to x_phxin.
      if (w.indexed) suffix += "n";
      routes[prefix + w.word + "_" + suffix] = std::string(w.stem) + "_" + suffix;
    }
  }
  return routes;
}

std::map<std::string, std::string> tableRoutes(const KorvellaVLEFunctionEntry* table, int size) {
  std::map<std::string, std::string> routes;
  // Two entries of the same name would merge into one here. The separate checks of the table sizes
  // bring such a duplicate to light.
  for (int i = 0; i < size; ++i) routes[table[i].name] = table[i].getter;
  return routes;
}

// True for the shapes whose functions take a component index n. The tests use it to decide what
// the getter must have received as n and which entries the bounds test applies to.
bool isIndexed(KorvellaVLEFunctionShape shape) {
  return shape == KORVELLA_VLE_SHAPE_PAIR_INDEXED || shape == KORVELLA_VLE_SHAPE_ONE_INDEXED ||
         shape == KORVELLA_VLE_SHAPE_COMPONENT;
}

// The host inputs a shape passes, in order.
std::vector<double> inputsOf(KorvellaVLEFunctionShape shape, double a, double b) {
  switch (shape) {
    case KORVELLA_VLE_SHAPE_PAIR:
    case KORVELLA_VLE_SHAPE_PAIR_INDEXED:
      return {a, b};
    case KORVELLA_VLE_SHAPE_ONE:
    case KORVELLA_VLE_SHAPE_ONE_INDEXED:
      return {a};
    // Composition and component functions have no state inputs. Their mass fractions or index are
    // compared separately through xi and n of the logged call.
    default:
      return {};
  }
}

template <class F>
F as(void (*f)()) {
  return reinterpret_cast<F>(f);
}

double callOnObject(const KorvellaVLEFunctionEntry& e, double a, double b, const double* xi, int n,
                    void* object) {
  // The shape alone decides the signature; arguments the shape does not have are dropped. The
  // object comes last in each of them, after the index where there is one.
  switch (e.shape) {
    case KORVELLA_VLE_SHAPE_PAIR:
      return as<double (*)(double, double, const double*, void*)>(e.function)(a, b, xi, object);
    case KORVELLA_VLE_SHAPE_PAIR_INDEXED:
      return as<double (*)(double, double, const double*, int, void*)>(e.function)(a, b, xi, n,
                                                                                  object);
    case KORVELLA_VLE_SHAPE_ONE:
      return as<double (*)(double, const double*, void*)>(e.function)(a, xi, object);
    case KORVELLA_VLE_SHAPE_ONE_INDEXED:
      return as<double (*)(double, const double*, int, void*)>(e.function)(a, xi, n, object);
    case KORVELLA_VLE_SHAPE_COMPOSITION:
      return as<double (*)(const double*, void*)>(e.function)(xi, object);
    case KORVELLA_VLE_SHAPE_COMPONENT:
      return as<double (*)(int, void*)>(e.function)(n, object);
  }
  // Reached only for a shape without a case above. NaN compares unequal to everything, itself
  // included, so the comparison of the result fails.
  return NAN;
}

double callByName(const KorvellaVLEFunctionEntry& e, double a, double b, const double* xi, int n,
                  const char* name, int nc) {
  using S = const char*;
  // The same signatures as on objects, with the medium name and the component count in place of
  // the object pointer.
  switch (e.shape) {
    case KORVELLA_VLE_SHAPE_PAIR:
      return as<double (*)(double, double, const double*, S, int)>(e.function)(a, b, xi, name, nc);
    case KORVELLA_VLE_SHAPE_PAIR_INDEXED:
      return as<double (*)(double, double, const double*, int, S, int)>(e.function)(a, b, xi, n,
                                                                                   name, nc);
    case KORVELLA_VLE_SHAPE_ONE:
      return as<double (*)(double, const double*, S, int)>(e.function)(a, xi, name, nc);
    case KORVELLA_VLE_SHAPE_ONE_INDEXED:
      return as<double (*)(double, const double*, int, S, int)>(e.function)(a, xi, n, name, nc);
    case KORVELLA_VLE_SHAPE_COMPOSITION:
      return as<double (*)(const double*, S, int)>(e.function)(xi, name, nc);
    case KORVELLA_VLE_SHAPE_COMPONENT:
      return as<double (*)(int, S, int)>(e.function)(n, name, nc);
  }
  return NAN;
}

// Holds one object on a recording model for each test. The class table is installed when the
// members are constructed, before SetUp asks for the medium, and it stays until after TearDown, so
// the object and the models are released with the table still in place.
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    object_ = static_cast<VLEFluidMixtureCache*>(Korvella_VLEFluid_createExternalObject_errorInterface(
        kName, 0, xi_, 2, "routing", recordFormatMessage, recordFormatError, nullptr, nullptr));
    ASSERT_NE(object_, nullptr);
    // The cast yields null if some other class had taken the name. The test stops there, because
    // the tests read the log through model_.
    model_ = dynamic_cast<RecordingModel*>(object_->vleFluidModel);
    ASSERT_NE(model_, nullptr);
    // Creation may leave messages behind; the tests below count from an empty record.
    clearRecordedMessages();
  }
  void TearDown() override {
    // The object goes before the library's memory is freed.
    Korvella_VLEFluid_destroyExternalObject(object_);
    Korvella_freeAllMemory();
  }

  static constexpr const char* kName = "RECORDING.MIX";
  MessageStateGuard guard_;
  RecordingClasses classes_;
  // One value for two components: the mass fraction of the last component is not passed, so a
  // medium of nc components takes nc - 1 of them.
  double xi_[1] = {0.25};
  VLEFluidMixtureCache* object_ = nullptr;
  RecordingModel* model_ = nullptr;
};

TEST(FunctionTables, NameEveryPropertyWithItsGetter) {
  // Comparing whole maps catches a missing, an extra and a wrongly routed function alike.
  EXPECT_EQ(tableRoutes(Korvella_VLEFluidFunctionsTable, Korvella_VLEFluidFunctionsTableSize),
            expectedRoutes("Korvella_VLEFluidFunctions_", false));
  EXPECT_EQ(tableRoutes(Korvella_VLEFluidObjectFunctionsTable,
                        Korvella_VLEFluidObjectFunctionsTableSize),
            expectedRoutes("Korvella_VLEFluidObjectFunctions_", true));
  // With the validity test, 186 functions by name; 187 on objects.
  EXPECT_EQ(Korvella_VLEFluidFunctionsTableSize, 185);
  // The two more than by name are meltingPressure and sublimationPressure, each with the one
  // suffix Txi.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctionsTableSize, 187);
}

TEST_F(RoutingTest, ObjectFunctionsReachTheirGetterWithTheHostInputs) {
  const auto routes = expectedRoutes("Korvella_VLEFluidObjectFunctions_", true);
  for (int i = 0; i < Korvella_VLEFluidObjectFunctionsTableSize; ++i) {
    const KorvellaVLEFunctionEntry& e = Korvella_VLEFluidObjectFunctionsTable[i];
    SCOPED_TRACE(e.name);
    // The log is emptied for each function, so exactly one call must be found afterwards, and an
    // additional getter call would be noticed.
    model_->calls.clear();
    const int entered = model_->entered, left = model_->left;
    // Inputs the input rule accepts for every pair (T and d positive).
    const double a = 1.5 + i, b = 0.5 + 2.25 * i;
    // Alternates between 0 and 1, the two valid indices of the medium.
    const int n = i % 2;
    const double result = callOnObject(e, a, b, xi_, n, object_);
    // Fatal, because the next line reads the first entry of the log.
    ASSERT_EQ(model_->calls.size(), 1u);
    const GetterCall& call = model_->calls[0];
    EXPECT_EQ(call.getter, routes.at(e.name));
    EXPECT_EQ(call.inputs, inputsOf(e.shape, a, b));
    // Compares addresses: the getter must receive the host's own array. Component functions have
    // no such parameter, so null is expected for them.
    EXPECT_EQ(call.xi, e.shape == KORVELLA_VLE_SHAPE_COMPONENT ? nullptr : xi_);
    EXPECT_EQ(call.n, isIndexed(e.shape) ? n : -1);
    EXPECT_EQ(call.cache, object_);
    EXPECT_EQ(result, call.result);
    // Compared with the counts taken before the call, since the model has been in use since SetUp.
    // Exactly one enter and one leave may be added.
    EXPECT_EQ(model_->entered, entered + 1);
    EXPECT_EQ(model_->left, left + 1);
    EXPECT_EQ(model_->lastContext, object_->callbackFunctions);
  }
  EXPECT_TRUE(recordedMessages().empty());
}

TEST_F(RoutingTest, ByNameFunctionsReachTheirGetterOnTheModelsOwnCache) {
  const auto routes = expectedRoutes("Korvella_VLEFluidFunctions_", false);
  for (int i = 0; i < Korvella_VLEFluidFunctionsTableSize; ++i) {
    const KorvellaVLEFunctionEntry& e = Korvella_VLEFluidFunctionsTable[i];
    SCOPED_TRACE(e.name);
    // A by-name call finds its model through the library, which need not be the one behind
    // object_. The logs of all living recording models are cleared here and searched after the
    // call.
    for (RecordingModel* m : RecordingClasses::models()) m->calls.clear();
    // Again two values that never coincide: i = 0 gives 3.5 and 0.125.
    const double a = 3.5 + i, b = 0.125 * (i + 1);
    const int n = (i + 1) % 2;
    const double result = callByName(e, a, b, xi_, n, kName, 2);
    RecordingModel* used = nullptr;
    for (RecordingModel* m : RecordingClasses::models())
      if (!m->calls.empty()) used = m;
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->calls.size(), 1u);
    const GetterCall& call = used->calls[0];
    EXPECT_EQ(call.getter, routes.at(e.name));
    EXPECT_EQ(call.inputs, inputsOf(e.shape, a, b));
    EXPECT_EQ(call.xi, e.shape == KORVELLA_VLE_SHAPE_COMPONENT ? nullptr : xi_);
    EXPECT_EQ(call.n, isIndexed(e.shape) ? n : -1);
    // With nc = 2 the call has no host object to work on, so the state belongs on the mixture
    // cache of the model that answered.
    EXPECT_EQ(call.cache, used->mixtureCache);
    EXPECT_EQ(result, call.result);
    // Only the balance is checked, because the model in use is known after the call and no earlier
    // counts were taken for it.
    EXPECT_EQ(used->entered, used->left);
  }
  EXPECT_TRUE(recordedMessages().empty());
  // After all these calls the lock for by-name access must be fully released again.
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_vle), 0);
}

TEST_F(RoutingTest, ByNameComponentCountSelectsTheCache) {
  // For this medium of two components 2 is the right count, 1 selects the single-component cache,
  // and 0 and 3 are refused.
  for (int nc : {0, 1, 2, 3}) {
    SCOPED_TRACE(nc);
    for (RecordingModel* m : RecordingClasses::models()) m->calls.clear();
    // Without mass fractions a count of 1 takes the cache of one component.
    Korvella_VLEFluidFunctions_density_phxi(1e5, 2e5, nc > 1 ? xi_ : nullptr, kName, nc);
    RecordingModel* used = nullptr;
    for (RecordingModel* m : RecordingClasses::models())
      if (!m->calls.empty()) used = m;
    if (nc == 3) {
      EXPECT_EQ(used, nullptr);
      EXPECT_EQ(countContaining("The length of the mass fraction vector is wrong"), 1u);
      continue;
    }
    // No count and no fractions for a medium of two components: no state.
    if (nc == 0) {
      EXPECT_EQ(used, nullptr);
      EXPECT_EQ(countContaining("The mass fractions of the medium \"RECORDING.MIX\" (2 components) were not given"),
                1u);
      continue;
    }
    ASSERT_NE(used, nullptr);
    // The nc = 1 call must land on pureCache and the nc = 2 call on mixtureCache; both belong to
    // the same model, so only the pointer tells them apart.
    EXPECT_EQ(used->calls[0].cache, nc > 1 ? used->mixtureCache : used->pureCache);
  }
}

// A negative count is no count: it used to reach the getter on the cache of
// one component, as a count of 1 does, in every by-name function.
TEST_F(RoutingTest, NegativeComponentCountReachesNoGetter) {
  for (int i = 0; i < Korvella_VLEFluidFunctionsTableSize; ++i) {
    const KorvellaVLEFunctionEntry& e = Korvella_VLEFluidFunctionsTable[i];
    SCOPED_TRACE(e.name);
    for (RecordingModel* m : RecordingClasses::models()) m->calls.clear();
    clearRecordedMessages();
    // Index 0 and the mass fractions are valid, so the count of -1 is the one reason for the
    // refusal. The functions return -1 as their failure value, which is not the count handed back.
    EXPECT_EQ(callByName(e, 1e5, 3e5, xi_, 0, kName, -1), -1.0);
    for (RecordingModel* m : RecordingClasses::models()) EXPECT_TRUE(m->calls.empty());
    EXPECT_EQ(countContaining("The number of components nc of the medium \"RECORDING.MIX\" is -1"), 1u);
  }
  clearRecordedMessages();
  // The validity test answers with 0 for "not valid" where the property functions return -1, but
  // it gives the same message.
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(kName, -1), 0);
  EXPECT_EQ(countContaining("The number of components nc of the medium \"RECORDING.MIX\" is -1"), 1u);
  // Refused calls too must leave the lock released.
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_vle), 0);
}

// A count that is not the medium's says which medium and both counts.
TEST_F(RoutingTest, WrongComponentCountNamesTheMediumAndBothCounts) {
  // Two fractions, as a medium of three components would take, so the array agrees with the count
  // and only the medium disagrees.
  const double three[] = {0.25, 0.25};
  const char* text = "the call gives nc = 3, but the medium \"RECORDING.MIX\" has 2 components";
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_phxi(1e5, 2e5, three, kName, 3), -1.0);
  EXPECT_EQ(countContaining(text), 1u);
  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(kName, 3), 0);
  EXPECT_EQ(countContaining(text), 1u);
}

TEST_F(RoutingTest, IndexOutsideTheMediumReachesNoGetter) {
  // Runs one indexed function with the indices just outside the valid range 0 to 1, on the object
  // or by name.
  auto check = [&](const KorvellaVLEFunctionEntry& e, bool onObject) {
    for (int n : {-1, 2}) {
      SCOPED_TRACE(std::string(e.name) + " n=" + std::to_string(n));
      for (RecordingModel* m : RecordingClasses::models()) m->calls.clear();
      clearRecordedMessages();
      // Meaningful for object calls only, where model_ is sure to be the model concerned; a
      // by-name call may use another one, so the count is not compared there.
      const int entered = model_->entered;
      double v = onObject ? callOnObject(e, 1e5, 3e5, xi_, n, object_)
                          : callByName(e, 1e5, 3e5, xi_, n, kName, 2);
      EXPECT_EQ(v, -1.0);
      for (RecordingModel* m : RecordingClasses::models()) EXPECT_TRUE(m->calls.empty());
      if (onObject) {
        // The index is refused before the model is entered, so not even enterModel may have run.
        EXPECT_EQ(model_->entered, entered);
      }
      const std::string text = "Index " + std::to_string(n) + " is out of bounds {0, ..., 1}";
      // Exactly one message is expected; it must name the index, the valid range and the exported
      // function, and come through the error callback.
      ASSERT_EQ(recordedMessages().size(), 1u);
      EXPECT_NE(recordedMessages()[0].text.find(text), std::string::npos);
      EXPECT_NE(recordedMessages()[0].text.find(e.name), std::string::npos);
      EXPECT_EQ(recordedMessages()[0].route, "error");
    }
  };
  // Shapes without an index are skipped, since they would ignore n and reach their getter.
  for (int i = 0; i < Korvella_VLEFluidObjectFunctionsTableSize; ++i)
    if (isIndexed(Korvella_VLEFluidObjectFunctionsTable[i].shape))
      check(Korvella_VLEFluidObjectFunctionsTable[i], true);
  for (int i = 0; i < Korvella_VLEFluidFunctionsTableSize; ++i)
    if (isIndexed(Korvella_VLEFluidFunctionsTable[i].shape))
      check(Korvella_VLEFluidFunctionsTable[i], false);
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_vle), 0);
}

TEST_F(RoutingTest, RefusedObjectsNameTheFunctionAndReachNoGetter) {
  // A destroyed object stays readable in the quarantine.
  void* destroyed = Korvella_VLEFluid_createExternalObject(kName, 0, xi_, 2, nullptr);
  ASSERT_NE(destroyed, nullptr);
  Korvella_VLEFluid_destroyExternalObject(destroyed);
  // Plain integers in place of an object: a pointer that is not null but never came from the
  // library.
  int foreign[16] = {4711, 0};
  for (int i = 0; i < Korvella_VLEFluidObjectFunctionsTableSize; ++i) {
    const KorvellaVLEFunctionEntry& e = Korvella_VLEFluidObjectFunctionsTable[i];
    SCOPED_TRACE(e.name);
    model_->calls.clear();
    clearRecordedMessages();
    // Null gives -1 without a message, unlike the two other bad pointers. The two messages counted
    // below therefore belong to the destroyed and the foreign object, in that order.
    EXPECT_EQ(callOnObject(e, 1.0, 2.0, xi_, 0, nullptr), -1.0);
    EXPECT_TRUE(recordedMessages().empty());
    EXPECT_EQ(callOnObject(e, 1.0, 2.0, xi_, 0, destroyed), -1.0);
    EXPECT_EQ(callOnObject(e, 1.0, 2.0, xi_, 0, foreign), -1.0);
    ASSERT_EQ(recordedMessages().size(), 2u);
    // Only the destroyed object is recognised as a former instance and gets the hint about
    // deletion. For the foreign pointer the line ends right after the function name.
    EXPECT_NE(recordedMessages()[0].text.find(std::string("passed to function ") + e.name +
                                              "! Most likely the instance was already deleted!"),
              std::string::npos);
    EXPECT_NE(recordedMessages()[1].text.find(std::string("passed to function ") + e.name + "!\n"),
              std::string::npos);
    EXPECT_TRUE(model_->calls.empty());
  }
}

TEST_F(RoutingTest, NonFiniteInputsAndMissingMassFractionsAreRefused) {
  const double nan = std::nan(""), inf = INFINITY;
  // One fraction that is not finite and one that is finite but above the upper limit of 1.
  const double badXi[1] = {nan}, outside[1] = {1.5};
  // Each case spoils a single input and leaves the others valid, so the expected text names the
  // actual reason for the refusal.
  struct Case {
    double p, h;
    const double* xi;
    const char* text;
  } cases[] = {
      {nan, 3e5, xi_, "The pressure of the medium \"RECORDING.MIX\" is nan"},
      {-1e5, 3e5, xi_, "The pressure of the medium \"RECORDING.MIX\" is -100000"},
      {1e5, inf, xi_, "The specific enthalpy of the medium \"RECORDING.MIX\" is inf"},
      {1e5, 3e5, badXi, "The mass fraction xi[0] of the medium \"RECORDING.MIX\" is nan"},
      {1e5, 3e5, outside, "The mass fraction xi[0] of the medium \"RECORDING.MIX\" is 1.5; it must lie in [0, 1]"},
      {1e5, 3e5, nullptr, "The mass fractions of the medium \"RECORDING.MIX\" (2 components) were not given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (RecordingModel* m : RecordingClasses::models()) m->calls.clear();
    clearRecordedMessages();
    // The same bad state goes through the object function and the by-name function; both must
    // return -1 and reach no getter.
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(c.p, c.h, c.xi, object_), -1.0);
    EXPECT_EQ(Korvella_VLEFluidFunctions_density_phxi(c.p, c.h, c.xi, kName, 2), -1.0);
    for (RecordingModel* m : RecordingClasses::models()) EXPECT_TRUE(m->calls.empty());
    // At least one, not exactly one, because both calls of the case may report the same text.
    EXPECT_GE(countContaining(c.text), 1u);
  }
  // The object's own messages carry its instance name.
  EXPECT_GE(countContaining("routing"), 1u);
}

}  // namespace
