// Every exported single-value function of a real fluid answers the same on an
// object created without the optional steps (flags 0) as on one that plans
// them, and no never-computed marker reaches the host, by name or on objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/globals.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/interface/vlefluid_function_table.h"

namespace {

constexpr double kNeverComputed = -1e300;

struct Inputs {
  double p, T, d, h, s;
};

// The inputs of a function from the suffix of its name.
struct Arguments {
  double a = 0, b = 0;
};
Arguments argumentsFor(const std::string& name, const Inputs& x) {
  std::string suffix = name.substr(name.rfind('_') + 1);
  if (suffix.size() > 2 && suffix.back() == 'n' && suffix != "n") suffix.pop_back();
  if (suffix == "dTxi") return {x.d, x.T};
  if (suffix == "phxi") return {x.p, x.h};
  if (suffix == "psxi") return {x.p, x.s};
  if (suffix == "pTxi") return {x.p, x.T};
  if (suffix == "Txi") return {x.T, 0};
  if (suffix == "pxi") return {x.p, 0};
  return {};
}

double callOnObject(const KorvellaVLEFunctionEntry& e, const Arguments& a, void* object) {
  switch (e.shape) {
    case KORVELLA_VLE_SHAPE_PAIR:
      return reinterpret_cast<double (*)(double, double, const double*, void*)>(e.function)(a.a, a.b, nullptr, object);
    case KORVELLA_VLE_SHAPE_PAIR_INDEXED:
      return reinterpret_cast<double (*)(double, double, const double*, int, void*)>(e.function)(a.a, a.b, nullptr, 0, object);
    case KORVELLA_VLE_SHAPE_ONE:
      return reinterpret_cast<double (*)(double, const double*, void*)>(e.function)(a.a, nullptr, object);
    case KORVELLA_VLE_SHAPE_ONE_INDEXED:
      return reinterpret_cast<double (*)(double, const double*, int, void*)>(e.function)(a.a, nullptr, 0, object);
    case KORVELLA_VLE_SHAPE_COMPOSITION:
      return reinterpret_cast<double (*)(const double*, void*)>(e.function)(nullptr, object);
    case KORVELLA_VLE_SHAPE_COMPONENT:
      return reinterpret_cast<double (*)(int, void*)>(e.function)(0, object);
  }
  return 0;
}

double callByName(const KorvellaVLEFunctionEntry& e, const Arguments& a, const char* medium) {
  switch (e.shape) {
    case KORVELLA_VLE_SHAPE_PAIR:
      return reinterpret_cast<double (*)(double, double, const double*, const char*, int)>(e.function)(a.a, a.b, nullptr, medium, 1);
    case KORVELLA_VLE_SHAPE_PAIR_INDEXED:
      return reinterpret_cast<double (*)(double, double, const double*, int, const char*, int)>(e.function)(a.a, a.b, nullptr, 0, medium, 1);
    case KORVELLA_VLE_SHAPE_ONE:
      return reinterpret_cast<double (*)(double, const double*, const char*, int)>(e.function)(a.a, nullptr, medium, 1);
    case KORVELLA_VLE_SHAPE_ONE_INDEXED:
      return reinterpret_cast<double (*)(double, const double*, int, const char*, int)>(e.function)(a.a, nullptr, 0, medium, 1);
    case KORVELLA_VLE_SHAPE_COMPOSITION:
      return reinterpret_cast<double (*)(const double*, const char*, int)>(e.function)(nullptr, medium, 1);
    case KORVELLA_VLE_SHAPE_COMPONENT:
      return reinterpret_cast<double (*)(int, const char*, int)>(e.function)(0, medium, 1);
  }
  return 0;
}

bool same(double a, double b) { return a == b || std::fabs(a - b) <= 1e-10 * std::fabs(b); }

class GetterSteps : public korvella::test::OwnDataFolderSuite {};

// Each function on a fresh pair of objects, so that the unplanned object
// meets every getter without a step switched on by an earlier one. Two-phase
// states are compared with flags 5: interpolated two-phase transport (flag 2)
// is a different model, not a plan.
TEST_F(GetterSteps, UnplannedObjectsAnswerWhatPlannedOnesDo) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  const char* medium = "Korvella.Water";
  void* probe = Korvella_VLEFluid_createExternalObject(medium, 7, nullptr, 1, "probe");
  ASSERT_NE(probe, nullptr);
  auto stateAt = [&](double p, double T) {
    Inputs x{p, T, 0, 0, 0};
    x.d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, probe);
    x.h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, probe);
    x.s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, T, nullptr, probe);
    return x;
  };
  // A liquid and a vapour state; a two-phase state at quality 0.3.
  const Inputs liquid = stateAt(1e6, 400), vapour = stateAt(2e5, 500);
  Inputs wet{1e5, 0, 0, 0, 0};
  {
    const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(wet.p, nullptr, probe);
    const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(wet.p, nullptr, probe);
    wet.h = hl + 0.3 * (hv - hl);
    wet.T = Korvella_VLEFluidObjectFunctions_temperature_phxi(wet.p, wet.h, nullptr, probe);
    wet.d = Korvella_VLEFluidObjectFunctions_density_phxi(wet.p, wet.h, nullptr, probe);
    wet.s = Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(wet.p, wet.h, nullptr, probe);
  }
  Korvella_VLEFluid_destroyExternalObject(probe);
  korvella::test::clearRecordedMessages();

  int compared = 0;
  for (const auto& [x, twoPhase] : {std::pair{liquid, false}, {vapour, false}, {wet, true}}) {
    for (int i = 0; i < Korvella_VLEFluidObjectFunctionsTableSize; ++i) {
      const KorvellaVLEFunctionEntry& e = Korvella_VLEFluidObjectFunctionsTable[i];
      const std::string name = e.name;
      // (p,T) does not fix a two-phase state.
      if (twoPhase && name.find("_pTxi") != std::string::npos) continue;
      SCOPED_TRACE(name + (twoPhase ? " two-phase" : " one-phase"));
      const Arguments a = argumentsFor(name, x);
      void* unplanned = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "unplanned");
      void* planned = Korvella_VLEFluid_createExternalObject(medium, twoPhase ? 5 : 7, nullptr, 1, "planned");
      const double got = callOnObject(e, a, unplanned);
      const double expected = callOnObject(e, a, planned);
      EXPECT_NE(got, kNeverComputed);
      EXPECT_TRUE(same(got, expected)) << got << " vs " << expected;
      Korvella_VLEFluid_destroyExternalObject(unplanned);
      Korvella_VLEFluid_destroyExternalObject(planned);
      ++compared;
    }
    for (int i = 0; i < Korvella_VLEFluidFunctionsTableSize; ++i) {
      const KorvellaVLEFunctionEntry& e = Korvella_VLEFluidFunctionsTable[i];
      SCOPED_TRACE(std::string(e.name) + " by name");
      EXPECT_NE(callByName(e, argumentsFor(e.name, x), medium), kNeverComputed);
    }
  }
  EXPECT_GT(compared, 400);
  // Every value could be had: nothing was refused.
  for (const std::string& text : korvella::test::recordedTexts()) ADD_FAILURE() << text;
}

// By name, the transport step of a state waits for the first word that reads
// it; whatever came between, that word answers the values of its own state.
TEST_F(GetterSteps, ByNameTransportWordsAnswerTheirOwnStateAfterOtherWords) {
  const char* medium = "Korvella.Water";
  struct State {
    double p, T;
  };
  const State a{1e6, 400}, b{2e5, 500};
  using ByNamePT = double (*)(double, double, const double*, const char*, int);
  using OnObjectPT = double (*)(double, double, const double*, void*);
  const struct {
    ByNamePT byName;
    OnObjectPT onObject;
  } words[] = {
      {Korvella_VLEFluidFunctions_dynamicViscosity_pTxi, Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi},
      {Korvella_VLEFluidFunctions_thermalConductivity_pTxi, Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi},
      {Korvella_VLEFluidFunctions_prandtlNumber_pTxi, Korvella_VLEFluidObjectFunctions_prandtlNumber_pTxi},
      {Korvella_VLEFluidFunctions_surfaceTension_pTxi, Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi},
  };
  void* object = Korvella_VLEFluid_createExternalObject(medium, 7, nullptr, 1, "reference");
  ASSERT_NE(object, nullptr);
  for (const auto& word : words) {
    const double atA = word.onObject(a.p, a.T, nullptr, object);
    const double atB = word.onObject(b.p, b.T, nullptr, object);
    ASSERT_GT(atA, 0);
    ASSERT_NE(atA, atB);
    // A density at the same state first, then the word; a density at another
    // state first; the word twice; the word after a density at its own state.
    Korvella_VLEFluidFunctions_density_pTxi(a.p, a.T, nullptr, medium, 1);
    EXPECT_TRUE(same(word.byName(a.p, a.T, nullptr, medium, 1), atA));
    Korvella_VLEFluidFunctions_density_pTxi(b.p, b.T, nullptr, medium, 1);
    EXPECT_TRUE(same(word.byName(a.p, a.T, nullptr, medium, 1), atA));
    EXPECT_TRUE(same(word.byName(a.p, a.T, nullptr, medium, 1), atA));
    Korvella_VLEFluidFunctions_density_pTxi(b.p, b.T, nullptr, medium, 1);
    EXPECT_TRUE(same(word.byName(b.p, b.T, nullptr, medium, 1), atB));
  }
  Korvella_VLEFluid_destroyExternalObject(object);
}

}  // namespace
