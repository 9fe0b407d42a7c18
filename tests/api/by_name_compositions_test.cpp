// By-name calls of media that take a composition: one model per medium name
// however many compositions a host passes, the time of a call flat in their
// number, and answers equal to those of an object made at the composition of
// the call, after calls at other compositions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/model_map.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "support/process_meters.h"
#include "support/temp_folder.h"
#include "vlefluid/core/vle_model_registry.h"

namespace {

using korvella::test::residentBytes;
using korvella::test::TempFolder;
using korvella::test::threadSeconds;

// The water-ammonia models read their mixture table from the data folder.
class ByNameCompositions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder();
    const std::filesystem::path table =
        std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat";
    std::filesystem::copy_file(table, folder_->path() / "AmWa.dat");
    path_ = folder_->path().string();
  }
  static void TearDownTestSuite() {
    Korvella_freeAllMemory();
    Korvella_setDataPaths(nullptr, -1);
    delete folder_;
  }
  void SetUp() override {
    const char* paths[1] = {path_.c_str()};
    Korvella_setDataPaths(paths, 1);
  }

  static TempFolder* folder_;
  static std::string path_;
};
TempFolder* ByNameCompositions::folder_ = nullptr;
std::string ByNameCompositions::path_;

// Models kept for all three families.
size_t modelCount() {
  Korvella_CMap* map = Korvella_CModelMap_get();
  return Korvella::ModelMap::size() + (map ? map->length : 0);
}

// One call of a sequence: a property function by name and the same on an
// object.
struct Call {
  std::function<double(const double*, const char*)> byName;
  std::function<double(const double*, void*)> onObject;
};

#define KORVELLA_VLE(word, suffix, ...)                                                       \
  Call {                                                                                      \
    [](const double* xi, const char* n) {                                                     \
      return Korvella_VLEFluidFunctions_##word##_##suffix(__VA_ARGS__, xi, n, 2);             \
    },                                                                                        \
        [](const double* xi, void* o) {                                                       \
          return Korvella_VLEFluidObjectFunctions_##word##_##suffix(__VA_ARGS__, xi, o);      \
        }                                                                                     \
  }
#define KORVELLA_LIQUID(word, suffix, ...)                                                    \
  Call {                                                                                      \
    [](const double* xi, const char* n) {                                                     \
      return Korvella_LiquidFunctions_##word##_##suffix(__VA_ARGS__, xi, n, 2);               \
    },                                                                                        \
        [](const double* xi, void* o) {                                                       \
          return Korvella_LiquidObjectFunctions_##word##_##suffix(__VA_ARGS__, xi, o);        \
        }                                                                                     \
  }

// The object functions of a family.
struct Family {
  void* (*create)(const char* name, int flags, const double* xi, int nc, const char* instance);
  void (*destroy)(void* object);
};
const Family kVLE{&Korvella_VLEFluid_createExternalObject, &Korvella_VLEFluid_destroyExternalObject};
const Family kLiquid{&Korvella_Liquid_createExternalObject, &Korvella_Liquid_destroyExternalObject};

struct Medium {
  const Family* family;
  const char* name;
  std::vector<double> compositions;  // first mass fraction of each
  std::vector<Call> calls;
  // Its models keep data of their construction composition, so by name it
  // gets a model of its own for each composition.
  bool modelPerComposition = false;
};

// The calls at each composition in turn by name, and each time on a new
// object made at that composition which first repeats what the by-name
// model's cache has seen (the calls at the compositions before, when the
// model is shared), so that both caches start their searches alike.
void expectByNameAsObjects(const Medium& m) {
  for (size_t i = 0; i < m.compositions.size(); ++i) {
    const double xi[1] = {m.compositions[i]};
    void* object = m.family->create(m.name, 0, xi, 2, "at w");
    ASSERT_NE(object, nullptr) << m.name << " w=" << xi[0];
    for (size_t j = 0; j < i && !m.modelPerComposition; ++j) {
      const double before[1] = {m.compositions[j]};
      for (const Call& c : m.calls) c.onObject(before, object);
    }
    for (size_t k = 0; k < m.calls.size(); ++k) {
      const double expected = m.calls[k].onObject(xi, object);
      EXPECT_NE(expected, -1) << m.name << " w=" << xi[0] << " call " << k;
      EXPECT_EQ(m.calls[k].byName(xi, m.name), expected) << m.name << " w=" << xi[0] << " call " << k;
    }
    m.family->destroy(object);
  }
}

// Each model class that takes a composition, one- and two-phase states and
// saturation; liquid mixtures of each kind.
TEST_F(ByNameCompositions, AnswersAreThoseOfAnObjectMadeAtTheComposition) {
  const Medium media[] = {
      {&kVLE, "Korvella.Water|Korvella.Ammonia",
       {0.7116734998, 0.3, 0.9},
       {KORVELLA_VLE(density, pTxi, 2e6, 300), KORVELLA_VLE(specificEnthalpy, pTxi, 1e5, 450),
        KORVELLA_VLE(temperature, phxi, 1e5, 1.0e6), KORVELLA_VLE(steamMassFraction, phxi, 1e5, 1.0e6),
        KORVELLA_VLE(density, phxi, 1e5, 1.0e6), KORVELLA_VLE(temperature, psxi, 1e5, 4000),
        KORVELLA_VLE(bubbleTemperature, pxi, 1e5), KORVELLA_VLE(dewDensity, Txi, 400),
        KORVELLA_VLE(speedOfSound, phxi, 1e6, 2e5)}},
      {&kVLE, "KorvellaOld.Water|KorvellaOld.Ammonia",
       {0.7, 0.4},
       {KORVELLA_VLE(density, pTxi, 2e6, 300), KORVELLA_VLE(temperature, phxi, 1e5, 1.0e6),
        KORVELLA_VLE(specificEntropy, phxi, 1e5, 1.0e6), KORVELLA_VLE(dewTemperature, pxi, 1e5)}},
      {&kVLE, "KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN",
       {0.5, 0.4, 0.75},
       {KORVELLA_VLE(density, pTxi, 2e5, 25), KORVELLA_VLE(temperature, phxi, 2e5, 3e5),
        KORVELLA_VLE(density, phxi, 2e5, 3e5), KORVELLA_VLE(specificEnthalpy, pTxi, 2e5, 22),
        KORVELLA_VLE(temperature, phxi, 2e5, 8e5), KORVELLA_VLE(bubbleDensity, pxi, 2e5)}},
      // Its reference state is that of the mixture at the composition of the call.
      {&kVLE, "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN",
       {0.7, 0.6},
       {KORVELLA_VLE(density, pTxi, 1e6, 300), KORVELLA_VLE(specificEnthalpy, pTxi, 1e6, 250),
        KORVELLA_VLE(temperature, phxi, 0.8e6, 4e5), KORVELLA_VLE(steamMassFraction, phxi, 0.8e6, 4e5),
        KORVELLA_VLE(dewTemperature, pxi, 0.8e6)}},
      {&kVLE, "KORVELLA.WATER|KORVELLA.SILIKAGELGRACE125",
       {0.1, 0.05},
       {KORVELLA_VLE(bubblePressure, Txi, 320), KORVELLA_VLE(bubbleTemperature, pxi, 2000),
        KORVELLA_VLE(bubbleSpecificEnthalpy, pxi, 2000)}},
      {&kVLE, "KORVELLA.WATER|KORVELLA.LITHIUMBROMIDE",
       {0.45, 0.4},
       {KORVELLA_VLE(bubblePressure, Txi, 330), KORVELLA_VLE(bubbleTemperature, pxi, 2000)}},
      {&kVLE, "KORVELLA.OIL_THOME|KORVELLA.R134A",
       {0.9, 0.7},
       {KORVELLA_VLE(density, pTxi, 1e6, 260), KORVELLA_VLE(temperature, phxi, 5e5, 3e5),
        KORVELLA_VLE(steamMassFraction, phxi, 5e5, 3e5), KORVELLA_VLE(bubbleTemperature, pxi, 5e5)}},
      {&kVLE, "KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF",
       {0.9, 0.7},
       {KORVELLA_VLE(density, pTxi, 5e5, 300), KORVELLA_VLE(temperature, phxi, 5e5, 3e5),
        KORVELLA_VLE(steamMassFraction, phxi, 5e5, 3e5), KORVELLA_VLE(bubbleTemperature, pxi, 5e5)}},
      {&kLiquid, "IIR_SWF.ETHYLENEGLYCOL-WATER",
       {0.3, 0.45},
       {KORVELLA_LIQUID(density, Txi, 300), KORVELLA_LIQUID(dynamicViscosity, Txi, 280),
        KORVELLA_LIQUID(temperature, hxi, 5e4), KORVELLA_LIQUID(specificEntropy, pTxi, 2e5, 310)}},
      {&kLiquid, "KORVELLA.PROPYLENEGLYCOL",
       {0.4, 0.55},
       {KORVELLA_LIQUID(density, Txi, 300), KORVELLA_LIQUID(specificIsobaricHeatCapacity, Txi, 270),
        KORVELLA_LIQUID(temperature, hxi, 5e4), KORVELLA_LIQUID(thermalConductivity, hxi, 1e4)}},
      {&kLiquid, "KORVELLA.POTASSIUMHYDROXIDE",
       {0.3, 0.2},
       {KORVELLA_LIQUID(density, Txi, 300), KORVELLA_LIQUID(specificEnthalpy, Txi, 310),
        KORVELLA_LIQUID(dynamicViscosity, Txi, 290)}},
      {&kLiquid, "VDIWA2006.ETHANOL|KORVELLA.WATER",
       {0.3, 0.6},
       {KORVELLA_LIQUID(density, Txi, 300), KORVELLA_LIQUID(dynamicViscosity, Txi, 300),
        KORVELLA_LIQUID(specificEnthalpy, Txi, 310), KORVELLA_LIQUID(prandtlNumber, Txi, 320)}},
  };
  for (const Medium& m : media) expectByNameAsObjects(m);
}

// A by-name call and the same on an object, at the first mass fraction w.
struct Sweep {
  const char* label;
  const Family* family;
  const char* name;
  double wLow, wHigh;
  Call call;
};

TEST_F(ByNameCompositions, ModelsAndCallTimeStayFlatOverNewCompositions) {
  const Sweep sweeps[] = {
      {"glycol", &kLiquid, "IIR_SWF.ETHYLENEGLYCOL-WATER", 0.05, 0.3, KORVELLA_LIQUID(density, Txi, 300)},
      {"water-ammonia", &kVLE, "Korvella.Water|Korvella.Ammonia", 0.5, 0.9, KORVELLA_VLE(density, pTxi, 2e6, 300)},
      {"sorption pair", &kVLE, "KORVELLA.WATER|KORVELLA.SILIKAGELGRACE125", 0.05, 0.15,
       KORVELLA_VLE(bubblePressure, Txi, 320)},
      // h, so that the last answer tells the reference state of its composition.
      {"cubic mixture", &kVLE, "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0.6, 0.7,
       KORVELLA_VLE(specificEnthalpy, pTxi, 1e6, 300)},
  };
  constexpr int kCompositions = 20000, kBlock = 500, kBlocks = kCompositions / kBlock;
  for (const Sweep& s : sweeps) {
    SCOPED_TRACE(s.label);
    auto wOf = [&](int i) { return s.wLow + (s.wHigh - s.wLow) * i / kCompositions; };
    const double first[1] = {wOf(0)};
    ASSERT_GT(s.call.byName(first, s.name), 0);
    const size_t models = modelCount();
    const double resident = residentBytes();
    std::vector<double> blockSeconds;
    for (int b = 0; b < kBlocks; ++b) {
      const double start = threadSeconds();
      for (int i = b * kBlock + 1; i <= (b + 1) * kBlock; ++i) {
        const double xi[1] = {wOf(i)};
        s.call.byName(xi, s.name);
      }
      blockSeconds.push_back(threadSeconds() - start);
    }
    const double perComposition = (residentBytes() - resident) / kCompositions;
    // The fastest of a few blocks, so that a stray slow one does not decide.
    const double early = *std::min_element(blockSeconds.begin(), blockSeconds.begin() + 4);
    const double late = *std::min_element(blockSeconds.end() - 4, blockSeconds.end());
    std::printf("%s: %.3f kB per composition, %.2f us per call first, %.2f us last\n", s.label,
                perComposition / 1e3, early / kBlock * 1e6, late / kBlock * 1e6);
    EXPECT_EQ(modelCount(), models);
    EXPECT_LT(late, 3 * early);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed blocks back, so only a plain build
    // measures what the calls keep.
    EXPECT_LT(perComposition, 200);
#endif
    // The last answer is that of an object made at its composition, after
    // the same call at the composition before; a search that starts from
    // the state before (which by name followed a chain of such starts)
    // meets it within its tolerance.
    const double last[1] = {wOf(kCompositions)}, before[1] = {wOf(kCompositions - 1)};
    void* object = s.family->create(s.name, 0, last, 2, "last");
    ASSERT_NE(object, nullptr);
    s.call.onObject(before, object);
    const double expected = s.call.onObject(last, object);
    EXPECT_NEAR(s.call.byName(last, s.name), expected, 1e-12 * expected);
    s.family->destroy(object);
  }
}

}  // namespace
