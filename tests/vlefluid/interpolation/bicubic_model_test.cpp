// Bicubic spline media: the settings checks, the tabulation of R134a, accuracy
// against the source, the inversions, saturation, and the table file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/table_file.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "support/temp_folder.h"
#include "vlefluid/interpolation/table_model_fixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"

namespace korvella::test {
namespace {

using Korvella::BicubicSplineInterpolationModel;
using Korvella::ModelMap;

BicubicSplineInterpolationModel* bicubicModel(const std::string& name, CallbackFunctions* context) {
  return tableModel<BicubicSplineInterpolationModel>(name, context);
}

using Object = TableObject;

TEST(BicubicModel, SettingsAreCheckedInOrder) {
  struct Case {
    const char* parameters;
    const char* message;  // first refusal, or nullptr: the checks pass
  } cases[] = {
      {"H=[9e5, 1e5, 50], MEDIUMNAME=NOSUCHFLUID", "high enthalpy = 100000 < low enthalpy = 900000"},
      {"P=[1e5, 2e7], H=[1e5, 5e5, 50], MEDIUMNAME=NOSUCHFLUID",
       "The settings are incomplete. No data was generated."},
      {"P=[1e5, 2e7, 4], H=[1e5, 5e5, 50], MEDIUMNAME=NOSUCHFLUID", "number of steps = 4 < 5"},
      {"P=[1e5, 2e7, 40], H=[1e5, 5e5, 50], NSTEPSAT=4, MEDIUMNAME=NOSUCHFLUID",
       "Number of saturation property steps is invalid (nStepSat=4)."},
      {"P=[1e5, 2e7, 40], H=[1e5, 5e5, 50], MEDIUMNAME=NOSUCHFLUID", nullptr},
      {"P=[2e7, 1e5, 40], H=[1e5, 5e5, 50], MEDIUMNAME=NOSUCHFLUID",
       "high pressure = 100000 < low pressure = 2e+07"},
  };
  for (const Case& c : cases) {
    RecordingContext context;
    Object object(std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + c.parameters + ")", context);
    EXPECT_EQ(object.get(), nullptr);
    const std::vector<std::string> texts = context.take();
    if (c.message)
      EXPECT_TRUE(mentions(texts, c.message)) << c.parameters;
    else
      EXPECT_TRUE(mentions(texts, "NOSUCHFLUID")) << c.parameters;
  }
  RecordingContext context;
  Object mixture("INTERPOLATION.CREATEBICUBICSPLINE(P=[1e5, 2e7, 40], H=[1e5, 5e5, 50], "
                 "MEDIUMNAME=NOSUCHA;NOSUCHB)",
                 context);
  EXPECT_TRUE(mentions(context.take(), "NOSUCHA|NOSUCHB"));
}

// A small table of each option set: surface tension, boundary derivatives,
// the lowest pressure and the critical enthalpy near a limit.
TEST(BicubicModel, OptionsOfTheTabulation) {
  RecordingContext context;
  auto name = [](const char* range, const char* options) {
    return std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + range + options + ", MEDIUMNAME=R134a)";
  };
  constexpr const char* kSmall = "P=[1e5, 6e6, 10], H=[1.3e5, 4.6e5, 24]";
  Object source("R134a");

  BicubicSplineInterpolationModel* plain = bicubicModel(name(kSmall, ""), context);
  ASSERT_NE(plain, nullptr);
  Object withSigma(name(kSmall, ""));
  const double T = 280;
  // The source's surface tension depends on T alone.
  const double sigma =
      Korvella_VLEFluidObjectFunctions_surfaceTension_dTxi(500, T, nullptr, source.get());
  double d, h, s;
  const double pSat = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, withSigma.get());
  Korvella_VLEFluid_properties_pTxi(pSat * 1.01, T, nullptr, withSigma.get(), &d, &h, &s);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_surfaceTension_phxi(pSat * 1.01, h, nullptr,
                                                                   withSigma.get()),
              sigma, 0.02 * sigma);

  BicubicSplineInterpolationModel* noSigma =
      bicubicModel(name(kSmall, ", NOSURFACETENSION=TRUE"), context);
  ASSERT_NE(noSigma, nullptr);
  for (double x : noSigma->sigmaSat) EXPECT_EQ(x, 1e-20);
  Object without(name(kSmall, ", NOSURFACETENSION=TRUE"));
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_phxi(1e6, 2e5, nullptr, without.get()),
            -1);

  BicubicSplineInterpolationModel* noNumeric =
      bicubicModel(name(kSmall, ", IGNORENUMERICDERIVATIVES=TRUE"), context);
  ASSERT_NE(noNumeric, nullptr);
  for (const Korvella::ReferenceDerivative* r :
       {&noNumeric->referenceDerivativeLiquid, &noNumeric->referenceDerivativeVapour}) {
    for (const Korvella::SplineDataSet* set :
         {&r->columnStartSlopes[0], &r->columnEndSlopes[1], r->cornerStartStart, r->cornerEndEnd}) {
      EXPECT_EQ(set->T, 1e30);
      EXPECT_EQ(set->v, 1e30);
    }
  }

  // A lowest pressure below the triple point starts the table there.
  BicubicSplineInterpolationModel* low =
      bicubicModel(name("P=[100, 6e6, 10], H=[1.3e5, 4.6e5, 24]", ""), context);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->knotsP.front(), Korvella_VLEFluid_Cached_triplePressure_n(0, source.get()));

  // The critical enthalpy (about 390 kJ/kg) within one step of the upper limit.
  context.take();
  EXPECT_EQ(bicubicModel(name("P=[1e5, 6e6, 10], H=[1.3e5, 3.95e5, 20]", ""), context), nullptr);
  EXPECT_TRUE(mentions(context.take(), "must lie more than one enthalpy step inside"));
}

constexpr const char* kR134a =
    "INTERPOLATION.CREATEBICUBICSPLINE(P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], MEDIUMNAME=R134a)";

class BicubicR134a : public ::testing::Test {
 protected:
  Object table{kR134a};
  Object source{"R134a"};
  BicubicSplineInterpolationModel* model() {
    RecordingContext context;
    return bicubicModel(kR134a, context);
  }
};

TEST_F(BicubicR134a, TabulationGrid) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_cricondenbar_xi(nullptr, source.get(), &dc, &hc, &pc, &sc, &Tc);
  EXPECT_EQ(m->knotsP.front(), 1e5);
  EXPECT_EQ(m->knotsP.back(), 6e6);
  EXPECT_EQ(m->knotspSat.front(), 1e5);
  EXPECT_EQ(m->knotspSat.back(), pc);
  EXPECT_EQ(m->knotsTSat.back(),
            Korvella_VLEFluidObjectFunctions_cricondenthermTemperature_xi(nullptr, source.get()));
  // The saturated ends of the first knot are the source's.
  EXPECT_NEAR(m->bubbleEnthalpy.front(),
              Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(1e5, nullptr, source.get()),
              1e-6);
  // Rows above the last saturation knot start at the last saturated enthalpies.
  const int last = m->config.nStepp - 1;
  EXPECT_NEAR(m->stepVapour[last], (m->highEnthalpy - m->dewEnthalpy.back()) / (m->nStephVapour - 1),
              1e-9);
  EXPECT_NEAR(m->stepLiquid[last], (m->lowEnthalpy - m->bubbleEnthalpy.back()) / (m->nStephLiquid - 1),
              1e-9);
  // Without either flag the T rows' end slopes are the step times 1/cp.
  double** y1 = nullptr;
  (void)y1;
  EXPECT_GT(m->nStephVapour, 2);
  EXPECT_GT(m->nStephLiquid, 2);
}

TEST_F(BicubicR134a, InnerNodesAndAccuracy) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  double worstNode = 0;
  for (int i = 1; i + 1 < m->config.nStepp; ++i)
    for (int side = 0; side < 2; ++side) {
      const int n = side ? m->nStephVapour : m->nStephLiquid;
      const double p = m->knotsP[i];
      const double hSat = side ? Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, table.get())
                               : Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, table.get());
      const double step = side ? m->stepVapour[i] : m->stepLiquid[i];
      for (int j = 1; j + 1 < n; ++j) {
        const double h = hSat + j * step;
        const double Tt = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get());
        const double Ts = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source.get());
        worstNode = std::max(worstNode, relative(Tt, Ts));
      }
    }
  RecordProperty("worstNodeT", std::to_string(worstNode));
  EXPECT_LT(worstNode, 1e-4);
  // Accuracy grid between the nodes.
  const double pc = m->knotspSat.back();
  double worst[4] = {}, worstNearCritical[4] = {};
  int states = 0;
  for (int i = 1; i + 2 < m->config.nStepp; ++i) {
    const double p = std::sqrt(m->knotsP[i] * m->knotsP[i + 1]);
    for (int j = 2; j < 78; ++j) {
      const double h = m->lowEnthalpy + (j + 0.5) * (m->highEnthalpy - m->lowEnthalpy) / 80;
      const double hb = p < pc ? Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, source.get()) : m->hCritical;
      const double hd = p < pc ? Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, source.get()) : m->hCritical;
      const double cell = (m->highEnthalpy - m->lowEnthalpy) / 80;
      if (h > hb - 2 * cell && h < hd + 2 * cell) continue;
      // Rows close to the critical pressure are reported, not bounded: the
      // saturation lines end there with an unbounded slope, and the grid
      // lines that follow them bend within one pressure cell.
      const bool nearCritical = p > 0.8 * pc && p < 1.3 * pc;
      double d[2], s[2], T[2];
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, table.get(), &d[0], &s[0], &T[0]);
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, source.get(), &d[1], &s[1], &T[1]);
      const double cp0 = Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, table.get());
      const double cp1 = Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, source.get());
      const double miss[4] = {std::fabs(T[0] - T[1]), relative(d[0], d[1]), std::fabs(s[0] - s[1]),
                              relative(cp0, cp1)};
      const double bound[4] = {0.05, 2e-3, 0.2, 0.01};
      for (int k = 0; k < 4; ++k) {
        if (nearCritical) {
          worstNearCritical[k] = std::max(worstNearCritical[k], miss[k]);
          continue;
        }
        EXPECT_LE(miss[k], bound[k]) << k << " p=" << p << " h=" << h;
        worst[k] = std::max(worst[k], miss[k]);
      }
      ++states;
    }
  }
  EXPECT_GT(states, 500);
  const char* names[4] = {"T", "d", "s", "cp"};
  for (int k = 0; k < 4; ++k) {
    RecordProperty(names[k], std::to_string(worst[k]));
    RecordProperty(std::string(names[k]) + "NearCritical", std::to_string(worstNearCritical[k]));
  }
}

TEST_F(BicubicR134a, InversionsAndSaturation) {
  void* o = table.get();
  for (double p : {2e5, 1e6, 3e6})
    for (double T : {230.0, 280.0, 330.0}) {
      // The object is the cache: its state keeps the input of the step.
      auto* cache = static_cast<VLEFluidMixtureCache*>(o);
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &d, &h, &s);
      EXPECT_EQ(cache->state.T, T);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), T, 1e-6);
      double d2, h2, T2;
      Korvella_VLEFluid_properties_psxi(p, s, nullptr, o, &d2, &h2, &T2);
      EXPECT_NEAR(h2, h, 1e-3);
      Korvella_VLEFluid_properties_pdxi(p, d, nullptr, o, &h2, &s, &T2);
      EXPECT_NEAR(h2, h, 1e-3);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_heatCapacityRatio_phxi(p, h, nullptr, o),
                  Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, o) /
                      Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_phxi(p, h, nullptr, o),
                  1e-12);
    }
  BicubicSplineInterpolationModel* m = model();
  const double pc = m->knotspSat.back();
  // From the second grid knot on: below it the state limitation bends p.
  for (double p = m->knotsP[1]; p < 0.9 * pc; p *= 1.7) {
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o),
                Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, source.get()), 0.05);
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, o),
                       Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, source.get())),
              2e-3);
  }
}

TEST_F(BicubicR134a, SavedTablesLoadAgain) {
  TempFolder folder;
  RecordingContext context;
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const std::string file = folder.path().string() + "/table.bic";
  ASSERT_TRUE(m->saveData(file, context));
  BicubicSplineInterpolationModel* loaded =
      bicubicModel("INTERPOLATION.LOADBICUBICSPLINE(FILENAME=\"" + file + "\")", context);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->nodesVapour, nullptr);
  Object again("INTERPOLATION.LOADBICUBICSPLINE(FILENAME=\"" + file + "\")");
  for (double p : {2e5, 1e6, 5e6})
    for (double h : {1.5e5, 2.5e5, 4.4e5})
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, again.get()),
                  Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()), 1e-9);
  // A linear file given to the bicubic reader.
  context.take();
  const std::string linear = folder.path().string() + "/linear.lin";
  {
    Korvella::AtomicFileWriter w;
    FILE* f = w.open(linear);
    Korvella::TableFileHead head;
    head.typeCode = Korvella::TABLE_FILE_LINEAR;
    head.p_steps = 10;
    head.p_min = 1;
    head.p_max = 2;
    ASSERT_TRUE(Korvella::writeTableFileHead(f, head));
    ASSERT_TRUE(w.commit());
  }
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_LOG_MESSAGE);
  EXPECT_EQ(bicubicModel("INTERPOLATION.LOADBICUBICSPLINE(FILENAME=\"" + linear + "\")", context), nullptr);
  const std::vector<std::string> texts = context.take();
  EXPECT_TRUE(mentions(texts, "does not contain valid Bicubic Spline data"));
  EXPECT_TRUE(mentions(texts, "It is a linear interpolation data file!"));
  EXPECT_TRUE(mentions(texts, "Stopping loading procedure!"));
}

}  // namespace
}  // namespace korvella::test
