// Inputs the input rule refuses, through every route of the VLE family:
// functions by name, on objects, block calls, cached values and the batch
// caller. Each gives -1 with an error-level message naming the medium; the
// valid rows keep their published values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kRefused = -1;

// Densities at 101325 Pa and 298.15 K of the fluids' reference equations
// (../shared/data/checks, anchor rows).
constexpr double kWaterDensity = 997.04763676034702;
constexpr double kR134aDensity = 4.2578222023208392;

struct Row {
  const char* medium;
  double p, T;
  double expected;  // kRefused or the density
};

const Row kRows[] = {
    {"Korvella.Water", 101325, 298.15, kWaterDensity},
    {"Korvella.R134a", 101325, 298.15, kR134aDensity},
    {"Korvella.R134a", -1e5, 298.15, kRefused},
    {"Korvella.R134a", 0, 298.15, kRefused},
    {"Korvella.Water", 101325, 0, kRefused},
    {"Korvella.Water", 101325, -300, kRefused},
    {"Korvella.Water", kNaN, 298.15, kRefused},
    {"Korvella.Water", 101325, kInf, kRefused},
};

void expectAnswer(const Row& row, double value, RecordingContext& context, const char* route) {
  SCOPED_TRACE(std::string(route) + " " + row.medium + " p=" + std::to_string(row.p) + " T=" + std::to_string(row.T));
  const std::vector<std::string> texts = context.take();
  if (row.expected == kRefused) {
    EXPECT_EQ(value, kRefused);
    EXPECT_TRUE(textsContain(texts, "Korvella-Error(")) << (texts.empty() ? "no message" : texts[0]);
    EXPECT_TRUE(textsContain(texts, std::string("\"") + row.medium + "\""));
  } else {
    EXPECT_NEAR(value, row.expected, 1e-8 * row.expected);
    EXPECT_TRUE(texts.empty()) << texts[0];
  }
}

class VLEBadInput : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { Korvella_freeAllMemory(); }
  void* object(const char* medium) {
    void* o = Korvella_VLEFluid_createExternalObject_errorInterface(medium, 0, nullptr, 1, nullptr,
                                                                    recordFormatMessage, recordFormatError,
                                                                    nullptr, nullptr);
    objects_.push_back(o);
    return o;
  }
  void TearDown() override {
    for (void* o : objects_) Korvella_VLEFluid_destroyExternalObject(o);
  }
  std::vector<void*> objects_;
};

TEST_F(VLEBadInput, StateInputsThroughEveryRoute) {
  RecordingContext context;
  for (const Row& row : kRows) {
    expectAnswer(row, Korvella_VLEFluidFunctions_density_pTxi(row.p, row.T, nullptr, row.medium, 1), context,
                 "by name");
    void* o = object(row.medium);
    ASSERT_NE(o, nullptr);
    expectAnswer(row, Korvella_VLEFluidObjectFunctions_density_pTxi(row.p, row.T, nullptr, o), context, "object");
    expectAnswer(row, Korvella_VLEFluid_Cached_density_pTxi(row.p, row.T, nullptr, o), context, "cached");
    double d = 0, h = 0, s = 0;
    Korvella_VLEFluid_properties_pTxi(row.p, row.T, nullptr, o, &d, &h, &s);
    expectAnswer(row, d, context, "block");
    if (row.expected == kRefused) {
      EXPECT_EQ(h, kRefused);
      EXPECT_EQ(s, kRefused);
    }
    // The batch caller runs the same block on its points.
    double p = row.p, T = row.T, dOut = 0, hOut = 0, sOut = 0;
    double* inputs[] = {&p, &T, nullptr};
    const int ids[] = {4103};  // Korvella_VLEFluid_properties_pTxi
    int columns0[] = {0, 1, 2};
    int* columns[] = {columns0};
    double* outputs[] = {&dOut, &hOut, &sOut};
    Korvella_batch_caller(o, inputs, nullptr, 1, 1, ids, columns, outputs, nullptr);
    expectAnswer(row, dOut, context, "batch");
  }
}

TEST_F(VLEBadInput, OtherPairsAndSaturationInputs) {
  RecordingContext context;
  void* r134a = object("Korvella.R134a");
  // A negative pressure with a valid enthalpy (was taken as a state at 147.5 K).
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(-1e5, 2e5, nullptr, r134a), kRefused);
  EXPECT_TRUE(textsContain(context.take(), "The pressure of the medium \"Korvella.R134a\" is -100000"));
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(-5, 300, nullptr, r134a), kRefused);
  EXPECT_TRUE(textsContain(context.take(), "The density"));
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(0, nullptr, r134a), kRefused);
  EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(-2, nullptr, "Korvella.R134a", 1), kRefused);
  EXPECT_EQ(context.take().size(), 2u);
  // A negative specific enthalpy is a value like any other.
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e5, -1e4, nullptr, r134a), 0);
}

// A pure fluid by name: hosts give 1 or 0 components and no fractions; a
// negative count used to be answered like 1.
TEST_F(VLEBadInput, ComponentCountOfAPureFluidByName) {
  RecordingContext context;
  const Row water = kRows[0];
  const Row refused = {water.medium, water.p, water.T, kRefused};
  for (int nc : {1, 0, -1, -5}) {
    const std::string route = "by name, nc " + std::to_string(nc);
    const double value = Korvella_VLEFluidFunctions_density_pTxi(water.p, water.T, nullptr, water.medium, nc);
    expectAnswer(nc >= 0 ? water : refused, value, context, route.c_str());
  }
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(water.medium, 1), 1);
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(water.medium, -1), 0);
  EXPECT_TRUE(textsContain(context.take(), "The number of components nc of the medium \"Korvella.Water\" is -1"));
}

TEST_F(VLEBadInput, MixtureCompositionsByNameAndAtCreation) {
  RecordingContext context;
  struct Composition {
    const char* medium;
    double xi;
  };
  // Refused before any model is looked up, so none of these builds one.
  const Composition refused[] = {
      {"Korvella.Water|Korvella.Ammonia", -0.2},   {"KorvellaOld.Water|KorvellaOld.Ammonia", -0.2},
      {"Korvella.Water|Korvella.Ammonia", 1.2},    {"Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 1.2},
      {"Korvella.Water|Korvella.LithiumBromide", 1.4}, {"Korvella.Water|Korvella.Ammonia", kNaN},
  };
  for (const Composition& c : refused) {
    SCOPED_TRACE(std::string(c.medium) + " " + std::to_string(c.xi));
    const double xi[1] = {c.xi};
    EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(5e5, 350, xi, c.medium, 2), kRefused);
    EXPECT_EQ(Korvella_VLEFluidFunctions_bubblePressure_Txi(323.15, xi, c.medium, 2), kRefused);
    std::vector<std::string> texts = context.take();
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_TRUE(textsContain(texts, "Korvella-Error(")) << (texts.empty() ? "" : texts[0]);
    EXPECT_TRUE(textsContain(texts, std::string("\"") + c.medium + "\""));
    EXPECT_EQ(Korvella_VLEFluid_createExternalObject_errorInterface(c.medium, 0, xi, 2, nullptr, recordFormatMessage,
                                                                    recordFormatError, nullptr, nullptr),
              nullptr);
    texts = context.take();
    EXPECT_TRUE(textsContain(texts, "mass fraction xi[0]")) << (texts.empty() ? "" : texts[0]);
  }
  // Three components whose given fractions leave a negative last one.
  const double xi3[2] = {0.7, 0.6};
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, xi3, "Korvella.R32|Korvella.R125|Korvella.R134a", 3),
            kRefused);
  EXPECT_TRUE(textsContain(context.take(), "which leaves -0.3"));
}

}  // namespace
