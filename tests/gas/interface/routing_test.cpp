// Every exported gas object function of the shared library, found by its
// name, runs the state its property needs and answers that state's value;
// index arguments are checked and a refused call leaves the object as it was.
// The table below is written out from the property list of the gas
// functions, independently of the library's own table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gas/gas_cache.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

using Create = void* (*)(const char*, int, const double*, int, int, const char*, TPrintFormatMessageFunction,
                         TPrintFormatMessageFunction, TCustomErrorMessageFunction, void*);
using Destroy = void (*)(void*);
using Pair = double (*)(double, double, const double*, void*);
using PairN = double (*)(double, double, const double*, int, void*);
using Temperature = double (*)(double, void*);
using TemperatureN = double (*)(double, int, void*);
using Composition = double (*)(const double*, void*);
using Index = double (*)(int, void*);
using Plain = double (*)(void*);

// Ties the loaded library to one test's scope. The members of the object under test are code
// inside this library, so each test calls destroy before its `Library` goes out of scope. An early
// return from a failed ASSERT still runs the destructor.
struct Library {
  // RTLD_NOW resolves undefined function symbols at load, so a missing dependency shows up as a
  // null handle here instead of at some later call. RTLD_LOCAL keeps the library's symbols out of
  // the global scope, which leaves dlsym on this handle as the way to reach them.
  void* handle = dlopen(KORVELLA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (handle) {
      // Has to come before dlclose, because the function itself lives in the library that dlclose
      // may unmap.
      reinterpret_cast<void (*)()>(dlsym(handle, "Korvella_freeAllMemory"))();
      dlclose(handle);
    }
  }
  // F is not checked against the exported function: the cast accepts any pointer type, so the
  // aliases above must match the library's signatures exactly. An unknown name gives null, which
  // the tests use to prove that a form is absent.
  template <typename F>
  F get(const std::string& name) {
    return reinterpret_cast<F>(dlsym(handle, name.c_str()));
  }
};

using Field = std::function<double(const GasCache*)>;
// Captures which member to read, not its value. The read happens when the Field is invoked, so it
// must follow the library call whose result it is compared with.
Field scalar(double GasCache::*f) {
  return [f](const GasCache* c) { return c->*f; };
}

// The host sees -1 for a marker, 1e20 for an unbounded saturation humidity ratio.
double host(double v) {
  // Maps a raw cache value to what the exported function is expected to return: -1e300 becomes
  // -1.0, 1e300 becomes 1e20, and 0.012 passes unchanged. The markers are compared exactly, so a
  // value merely close to one is not translated.
  if (v == -1e300 || v == -1e30) return -1.0;
  if (v >= 1e299) return 1e20;
  return v;
}

// One property row. Position k in `forms` belongs to `pairs[k]` and `inputs[k]`: "CS-" for
// temperature means a simple step from ph, a complete state from ps, and no pT function.
struct Word {
  const char* word;
  Field field;
  const char* forms;  // per input pair ph, ps, pT: S complete state, C simple step, - none
};

TEST(GasRouting, EveryObjectFunctionRunsItsStateAndReadsItsValue) {
  Library lib;
  ASSERT_TRUE(lib.handle) << dlerror();
  clearRecordedMessages();
  auto create = lib.get<Create>("Korvella_Gas_createExternalObject_errorInterface");
  auto destroy = lib.get<Destroy>("Korvella_Gas_destroyExternalObject");
  ASSERT_TRUE(create && destroy);
  // A single fraction describes the two-component mixture; the second component takes the
  // remainder, 1 - 0.012 = 0.988, which the humidity ratio check below relies on.
  const double xi[] = {0.012};
  void* object =
      create("KORVELLA.MOISTAIR", 1, xi, 2, 1, "router", recordFormatMessage, recordFormatError, nullptr, nullptr);
  ASSERT_TRUE(object);
  // Reads the opaque object's internals directly, so this test and the library must be built with
  // the same GasCache layout.
  auto* c = static_cast<GasCache*>(object);
  const double p = 1.1e5;
  // A state to take h and s from.
  auto density = lib.get<Pair>("Korvella_GasObjectFunctions_density_pTxi");
  ASSERT_GT(density(p, 300.0, xi, object), 0.0);
  // h and s are copied out of the state just computed at p and 300 K, so all three pairs describe
  // the same point. Copies are needed because every later call overwrites the cache.
  const double inputs[3] = {c->h, c->s, 300.0};
  const char* pairs[3] = {"phxi", "psxi", "pTxi"};

  const std::vector<Word> words = {
      {"density", scalar(&GasCache::d), "SSS"},
      {"specificEntropy", scalar(&GasCache::s), "S-S"},
      {"specificEnthalpy", scalar(&GasCache::h), "-SC"},
      {"temperature", scalar(&GasCache::T), "CS-"},
      {"specificIsobaricHeatCapacity", scalar(&GasCache::cp), "CSC"},
      {"specificIsochoricHeatCapacity", scalar(&GasCache::cv), "CSC"},
      {"isobaricThermalExpansionCoefficient", scalar(&GasCache::beta), "CSC"},
      {"isothermalCompressibility", scalar(&GasCache::kappa), "SSS"},
      {"speedOfSound", scalar(&GasCache::w), "CSC"},
      {"densityDerivativeWRTspecificEnthalpy", scalar(&GasCache::dd_dh_pxi), "SSS"},
      {"densityDerivativeWRTpressure", scalar(&GasCache::dd_dp_hxi), "SSS"},
      {"gaseousMassFraction", scalar(&GasCache::xiVapour), "SSS"},
      {"relativeHumidity", scalar(&GasCache::phi), "SSS"},
      {"saturationMassFraction", scalar(&GasCache::xiSat), "SSS"},
      {"saturationHumidityRatio", scalar(&GasCache::humRatioSat), "SSS"},
      {"specificEnthalpy1px", scalar(&GasCache::h1px), "SSS"},
      {"prandtlNumber", scalar(&GasCache::Pr), "SSS"},
      {"thermalConductivity", scalar(&GasCache::lambda), "SSS"},
      {"dynamicViscosity", scalar(&GasCache::eta), "SSS"},
      {"fractionSolidWRTnonGaseousMass", scalar(&GasCache::fractionSolid), "S--"},
  };
  // Counts the functions found, so that a row dropped from a table is noticed at the end.
  int functions = 0;
  for (const Word& w : words) {
    for (int k = 0; k < 3; ++k) {
      const std::string name = std::string("Korvella_GasObjectFunctions_") + w.word + "_" + pairs[k];
      auto fn = lib.get<Pair>(name);
      if (w.forms[k] == '-') {
        EXPECT_FALSE(fn) << name << " should not exist";
        continue;
      }
      ASSERT_TRUE(fn) << name;
      ++functions;
      // Move the object away first, so the call has to compute.
      density(2e5, 280.0, xi, object);
      // The result is kept before the cache is read, so the field compared below is the one this
      // call left behind.
      const double value = fn(p, inputs[k], xi, object);
      // Exact equality is intended: both sides come from the same stored double, and a tolerance
      // could hide a function that returns a neighbouring field.
      EXPECT_EQ(value, host(w.field(c))) << name;
      // Catches a function routed through the wrong amount of work even when its value is right.
      // The density call before it leaves level 3, so finding 2 also shows that the simple step
      // replaced that state.
      EXPECT_EQ(c->validityLevel, w.forms[k] == 'S' ? 3 : 2) << name;
      EXPECT_EQ(c->p, p) << name;
      // Needs a tolerance because the ph and ps forms recover the temperature from h or s instead
      // of receiving it.
      EXPECT_NEAR(c->T, 300.0, 1e-8) << name;
    }
  }

  // Component vectors: nc entries, or nc-1 for the derivative by a fraction.
  struct Indexed {
    const char* name;
    std::function<double(const GasCache*, int)> field;
    // Number of valid indices, 0 to count - 1; it also supplies the upper bound expected in the
    // error text.
    int count;
    int pairsMask;  // bits: ph, ps, pT
  };
  const std::vector<Indexed> indexed = {
      {"densityDerivativeWRTmassFraction", [](const GasCache* g, int n) { return g->dd_dxi_ph[n]; }, 1, 7},
      {"partialPressure", [](const GasCache* g, int n) { return g->partialPressure[n]; }, 2, 7},
      {"specificEntropyOfPureGas", [](const GasCache* g, int n) { return g->sPure[n]; }, 2, 4},
  };
  for (const Indexed& f : indexed) {
    for (int k = 0; k < 3; ++k) {
      const std::string name = std::string("Korvella_GasObjectFunctions_") + f.name + "_" + pairs[k] + "n";
      auto fn = lib.get<PairN>(name);
      // Shift binds tighter than &, so this tests bit k. Mask 4 gives 0, 0, 1 for k = 0, 1, 2,
      // meaning pT only; mask 7 gives all three.
      if (!(f.pairsMask >> k & 1)) {
        EXPECT_FALSE(fn) << name;
        continue;
      }
      ASSERT_TRUE(fn) << name;
      ++functions;
      for (int n = 0; n < f.count; ++n) {
        density(2e5, 280.0, xi, object);
        const double value = fn(p, inputs[k], xi, n, object);
        EXPECT_EQ(value, host(f.field(c, n))) << name << " " << n;
        EXPECT_EQ(c->validityLevel, 3) << name;
      }
      // A refused index computes nothing and leaves the object as it was.
      for (int n : {f.count, -1}) {
        // Parks the object at 2e5, which differs from the p passed next, so an unchanged c->p
        // proves the refused call stored nothing.
        density(2e5, 280.0, xi, object);
        clearRecordedMessages();
        EXPECT_EQ(fn(p, inputs[k], xi, n, object), -1.0) << name;
        EXPECT_EQ(c->p, 2e5) << name;
        EXPECT_EQ(c->validityLevel, 3) << name;
        const auto texts = recordedTexts();
        // Must be an ASSERT, since texts[0] is read next.
        ASSERT_EQ(texts.size(), 1u) << name;
        // The message names the object as given to create and the full exported function name. For
        // partialPressure with index -1 it ends in "Index -1 is out of bounds {0, ..., 1}".
        const std::string expected = "Korvella-Fatal-Error(router, " + name + "): Index " + std::to_string(n) +
                                     " is out of bounds {0, ..., " + std::to_string(f.count - 1) + "}";
        EXPECT_NE(texts[0].find(expected), std::string::npos) << texts[0];
      }
    }
  }

  // At a temperature, a composition, an index, or nothing.
  struct AtT {
    const char* name;
    Field field;
  };
  for (const AtT& f : {AtT{"saturationPartialPressure", scalar(&GasCache::pSat)},
                       AtT{"specificEnthalpyOfVaporisation", scalar(&GasCache::deltaHv)},
                       AtT{"specificEnthalpyOfDesublimation", scalar(&GasCache::deltaHd)}}) {
    auto fn = lib.get<Temperature>(std::string("Korvella_GasObjectFunctions_") + f.name + "_T");
    ASSERT_TRUE(fn) << f.name;
    ++functions;
    // The object arrives here at 280 K, so the first function has to compute. The other two repeat
    // 265 K and would also pass if the stored temperature state were reused.
    const double value = fn(265.0, object);
    EXPECT_EQ(value, host(f.field(c))) << f.name;
    EXPECT_EQ(c->T, 265.0);
    EXPECT_EQ(c->validityLevel, 1);
  }
  for (const char* word : {"specificEnthalpyOfPureGas", "specificIsobaricHeatCapacityOfPureGas"}) {
    auto fn = lib.get<TemperatureN>(std::string("Korvella_GasObjectFunctions_") + word + "_Tn");
    ASSERT_TRUE(fn) << word;
    ++functions;
    const bool enthalpy = std::string(word) == "specificEnthalpyOfPureGas";
    for (int n = 0; n < 2; ++n) {
      const double value = fn(265.0, n, object);
      EXPECT_EQ(value, enthalpy ? c->hPure[n] : c->cpPure[n]) << word;
    }
    // Index 2 is the first one past the two components.
    EXPECT_EQ(fn(265.0, 2, object), -1.0);
  }
  auto molar = lib.get<Composition>("Korvella_GasObjectFunctions_averageMolarMass_xi");
  auto ratio = lib.get<Composition>("Korvella_GasObjectFunctions_humidityRatio_xi");
  ASSERT_TRUE(molar && ratio);
  functions += 2;
  const double mean = molar(xi, object);
  EXPECT_EQ(mean, c->M);
  // Expected value is 0.012 / 0.988, about 0.012146. The small tolerance allows for rounding when
  // the library forms the remainder itself.
  EXPECT_NEAR(ratio(xi, object), 0.012 / 0.988, 1e-15);
  auto molarMass = lib.get<Index>("Korvella_GasObjectFunctions_molarMass_n");
  auto formation = lib.get<Index>("Korvella_GasObjectFunctions_specificEnthalpyOfFormation_n");
  auto freezing = lib.get<Plain>("Korvella_GasObjectFunctions_freezingPoint");
  ASSERT_TRUE(molarMass && formation && freezing);
  functions += 3;
  // These constants are compared exactly, so changing a component's data in the library means
  // changing the literals here too.
  EXPECT_EQ(molarMass(0, object), 0.0180153);
  EXPECT_EQ(molarMass(1, object), 0.028960152727272728);
  EXPECT_EQ(formation(0, object), -13419533.8512764);
  EXPECT_EQ(formation(1, object), 0.0);
  EXPECT_EQ(freezing(object), 273.15);
  EXPECT_EQ(molarMass(2, object), -1.0);
  // The sum is 55 from the word table, 7 indexed by pair, 3 at a temperature, 2 for pure gases, 2
  // at a composition and 3 for constants. Adding or removing a form in any table changes it.
  EXPECT_EQ(functions, 72);

  // NULL objects answer -1 silently.
  clearRecordedMessages();
  EXPECT_EQ(density(p, 300.0, xi, nullptr), -1.0);
  EXPECT_EQ(freezing(nullptr), -1.0);
  EXPECT_TRUE(recordedTexts().empty());
  destroy(object);
}

// The 34 time derivatives exist, check their index first and leave the object
// alone when it is refused.
TEST(GasRouting, TimeDerivativesExistAndCheckTheirIndex) {
  Library lib;
  ASSERT_TRUE(lib.handle) << dlerror();
  const char* names[] = {
      "density_phxi", "specificEntropy_phxi", "temperature_phxi", "specificIsobaricHeatCapacity_phxi",
      "specificIsochoricHeatCapacity_phxi", "isobaricThermalExpansionCoefficient_phxi",
      "isothermalCompressibility_phxi", "speedOfSound_phxi", "densityDerivativeWRTspecificEnthalpy_phxi",
      "densityDerivativeWRTpressure_phxi", "densityDerivativeWRTmassFraction_phxin", "relativeHumidity_phxi",
      "saturationHumidityRatio_phxi", "specificEnthalpy_psxi", "temperature_psxi", "specificEnthalpy_pTxi",
      "specificEntropy_pTxi", "specificIsobaricHeatCapacity_pTxi", "specificIsochoricHeatCapacity_pTxi",
      "isobaricThermalExpansionCoefficient_pTxi", "isothermalCompressibility_pTxi", "speedOfSound_pTxi",
      "partialPressure_pTxin", "gaseousMassFraction_pTxi", "relativeHumidity_pTxi", "saturationHumidityRatio_pTxi",
      "prandtlNumber_pTxi", "thermalConductivity_pTxi", "dynamicViscosity_pTxi", "saturationPartialPressure_T",
      "specificEnthalpyOfVaporisation_T", "specificEnthalpyOfDesublimation_T",
      "specificIsobaricHeatCapacityOfPureGas_Tn", "humidityRatio_xi"};
  // Guards the list itself, so an entry deleted by accident cannot pass unnoticed.
  EXPECT_EQ(std::size(names), 34u);
  for (const char* name : names)
    EXPECT_TRUE(dlsym(lib.handle, (std::string("Korvella_GasObjectFunctions_der_") + name).c_str())) << name;

  clearRecordedMessages();
  auto create = lib.get<Create>("Korvella_Gas_createExternalObject_errorInterface");
  const double xi[] = {0.01};
  void* object =
      create("KORVELLA.MOISTAIR", 1, xi, 2, 1, "", recordFormatMessage, recordFormatError, nullptr, nullptr);
  ASSERT_TRUE(object);
  auto* c = static_cast<GasCache*>(object);
  using RatePairN = double (*)(double, double, const double*, double, double, const double*, int, void*);
  auto massFraction = lib.get<RatePairN>("Korvella_GasObjectFunctions_der_densityDerivativeWRTmassFraction_phxin");
  auto partial = lib.get<RatePairN>("Korvella_GasObjectFunctions_der_partialPressure_pTxin");
  const double rates[] = {0.0};
  // Each index is the first invalid one for its function: 1 where a single fraction is
  // independent, 2 where there are two components.
  EXPECT_EQ(massFraction(1e5, 5e4, xi, 1.0, 1.0, rates, 1, object), -1.0);
  EXPECT_EQ(partial(1e5, 300.0, xi, 1.0, 1.0, rates, 2, object), -1.0);
  // Must be read before the accepted call below, which switches the flag to 1. Still 0 here, it
  // shows that the index check comes before derivatives are enabled.
  EXPECT_EQ(c->computeDerivatives, 0);
  const auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Unnamed instance"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Index 1 is out of bounds {0, ..., 0}"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Index 2 is out of bounds {0, ..., 1}"), std::string::npos) << texts[1];
  // With composition fixed and both scalar rates positive, the second component's partial pressure
  // must rise, so the sign alone is checked.
  EXPECT_GT(partial(1e5, 300.0, xi, 1.0, 1.0, rates, 1, object), 0.0);
  EXPECT_EQ(c->computeDerivatives, 1);
  lib.get<Destroy>("Korvella_Gas_destroyExternalObject")(object);
}

}  // namespace
