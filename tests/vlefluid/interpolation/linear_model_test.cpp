// Linear interpolation media: the settings checks, the grid around the
// source's critical point, accuracy against the source, saturation, the
// input pairs, the table file and concurrent objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "foundation/table_file.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/analytic_vle_fluid.h"
#include "support/recording_context.h"
#include "support/two_phase_states_of_t.h"
#include "support/temp_folder.h"
#include "vlefluid/interpolation/faulty_source.h"
#include "vlefluid/interpolation/table_model_fixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::LinearInterpolationModel;
using Korvella::ModelMap;
using korvella::test::AnalyticVLEFluid;

LinearInterpolationModel* linearModel(const std::string& name, CallbackFunctions* context) {
  return tableModel<LinearInterpolationModel>(name, context);
}

using Object = TableObject;

// The tables are shared by the tests of this file through the registry and
// released once, when the program ends.
class FreeModelsAtExit : public ::testing::Environment {
 public:
  void TearDown() override { Korvella_freeAllMemory(); }
};
const ::testing::Environment* const kFreeModels =
    ::testing::AddGlobalTestEnvironment(new FreeModelsAtExit);

// ---- settings ---------------------------------------------------------------------

TEST(LinearModel, SettingsAreCheckedInOrder) {
  struct Case {
    const char* parameters;
    const char* message;  // first refusal, or nullptr: the checks pass
  } cases[] = {
      {"P=[1e5, 2e7, 4], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", "number of steps = 4 < 5"},
      {"P=[1e5, 2e7, 5], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", nullptr},
      {"P=[-1, 2e7, 50], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", "low pressure = -1 < 0"},
      {"P=[1e5, 1e10, 100], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", nullptr},
      {"P=[1e5, 1.000001e10, 100], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", "high pressure ="},
      {"P=[1e5, 2e7, 10001], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", "number of steps = 10001 > 10000"},
      {"P=[1e5, 2e7, 50], H=[-1e7, 1e7, 5], MEDIUMNAME=NOSUCHFLUID", nullptr},
      {"P=[1e5, 2e7, 50], H=[-1.1e7, 1e7, 5], MEDIUMNAME=NOSUCHFLUID", "low enthalpy = -1.1e+07 < -1e7"},
      {"P=[1e5, 2e7, 50], H=[1e5, 5e5, 100]", "The settings are incomplete. No data was generated."},
      {"H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID", "number of steps = 0 < 5"},
      {"P=[1e5, 2e7, 50], MEDIUMNAME=NOSUCHFLUID", "number of steps = 0 < 5"},
      {"P=[2e6, 2e6, 50], H=[1e5, 5e5, 100], MEDIUMNAME=NOSUCHFLUID",
       "high pressure = 2e+06 < low pressure = 2e+06"},
      {"P=[1e5, 2e7, 50], H=[5e5, 1e5, 100], MEDIUMNAME=NOSUCHFLUID",
       "high enthalpy = 100000 < low enthalpy = 500000"},
      // Below the critical pressure of water the vapour rows never reach its
      // critical temperature: the temperature rows would run backwards.
      {"P=[1e5, 1e6, 10], H=[0, 3e6, 40], MEDIUMNAME=Water", "rows of fewer than two nodes"},
  };
  const char* checkTexts[] = {"number of steps", "pressure =", "enthalpy =", "incomplete"};
  for (const Case& c : cases) {
    RecordingContext context;
    const std::string name = std::string("INTERPOLATION.CREATELINEAR(") + c.parameters + ")";
    Object object(name, context);
    EXPECT_EQ(object.get(), nullptr) << c.parameters;
    const std::vector<std::string> texts = context.take();
    if (c.message) {
      EXPECT_TRUE(mentions(texts, c.message)) << c.parameters;
    } else {
      for (const char* t : checkTexts) EXPECT_FALSE(mentions(texts, t)) << c.parameters << ": " << t;
      // It went on to the source.
      EXPECT_TRUE(mentions(texts, "NOSUCHFLUID")) << c.parameters;
    }
  }
  // A ';' of MEDIUMNAME reaches the source as the component separator.
  RecordingContext context;
  Object mixture("INTERPOLATION.CREATELINEAR(P=[1e5, 2e7, 50], H=[1e5, 5e5, 100], "
                 "MEDIUMNAME=NOSUCHA;NOSUCHB)",
                 context);
  EXPECT_TRUE(mentions(context.take(), "NOSUCHA|NOSUCHB"));
}

// ---- grid ---------------------------------------------------------------------------

TEST(LinearModel, GridAroundTheSourcesCriticalPoint) {
  RecordingContext context;
  Object co2("CO2");
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, co2.get(), &dc, &hc, &pc, &sc, &Tc);
  LinearInterpolationModel* above =
      linearModel("INTERPOLATION.CREATELINEAR(P=[1e6, 2e7, 100], H=[8e4, 6e5, 60], MEDIUMNAME=CO2)",
                  context);
  ASSERT_NE(above, nullptr);
  const double knot = above->pressureKnots[above->pcIndex];
  EXPECT_NEAR(std::log(knot) - std::log(pc), 1e-4 * above->lnpStep, 1e-9 * above->lnpStep);
  EXPECT_EQ(above->critical_pressure, knot);
  // The knot count stays; the wider step moves p_max up.
  EXPECT_NEAR(std::log(above->p_max), std::log(1e6) + 100 * above->lnpStep, 1e-12);
  EXPECT_GT(above->p_max, 2e7);
  EXPECT_LT(above->p_max, 2.1e7);
  // A pure fluid's saturation paths are symmetric.
  const int V = above->pcIndex;
  for (int i = 0; i < V; ++i) EXPECT_NEAR(above->TPathBubble[i], above->TPathDew[i], 1e-9 * Tc);
  EXPECT_EQ(above->cctIndex, V - 1);
  // The table carries its source's transport (CO2's conductivity is the 2016 correlation).
  Object table("INTERPOLATION.CREATELINEAR(P=[1e6, 2e7, 100], H=[8e4, 6e5, 60], MEDIUMNAME=CO2)");
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi(3e6, 5e5, nullptr, table.get()), 0);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(3e6, 5e5, nullptr, table.get()), 0);

  LinearInterpolationModel* below =
      linearModel("INTERPOLATION.CREATELINEAR(P=[1e6, 5e6, 50], H=[8e4, 6e5, 60], MEDIUMNAME=CO2)",
                  context);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->pcIndex, 50);
  EXPECT_EQ(below->critical_pressure, below->p_max);
  for (int i = 0; i <= 50; ++i)
    EXPECT_NEAR(below->pressureKnots[i], 1e6 * std::pow(5.0, i / 50.0), 1e-9 * below->pressureKnots[i]);
}

// A grid that ends below the critical point has its last row on both
// saturation lines; the lines by temperature run up to it. They ended a knot
// below, so every temperature above 355.1 K (R134a, grid to 3 MPa) was
// answered with the pressure of that knot, 2.53 MPa, up to the last row's
// 359.35 K, where R134a boils at 3 MPa.
TEST(LinearModel, BelowTheCriticalPointTheLinesRunToTheLastRow) {
  Object table("INTERPOLATION.CREATELINEAR(P=[1e5, 3e6, 20], H=[1.3e5, 4.6e5, 40], MEDIUMNAME=R134a)");
  Object source("R134a");
  ASSERT_NE(table.get(), nullptr);
  const double TTop = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(3e6, nullptr, source.get());
  for (double T : {356.0, 358.0, TTop - 0.01}) {
    const double p = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, source.get());
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, table.get()), p, 5e-3 * p) << T;
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, table.get()), p, 5e-3 * p) << T;
  }
  double d, h, p, s, T;
  Korvella_VLEFluid_cricondentherm_xi(nullptr, table.get(), &d, &h, &p, &s, &T);
  EXPECT_NEAR(p, 3e6, 1e-9 * p);
  EXPECT_NEAR(T, TTop, 1e-6);
}

// ---- R134a against its source ------------------------------------------------------------

constexpr const char* kR134aTable =
    "INTERPOLATION.CREATELINEAR(P=[1e5, 6e6, 60], H=[1.3e5, 4.6e5, 120], MEDIUMNAME=R134a)";

class LinearR134a : public ::testing::Test {
 protected:
  Object table{kR134aTable};
  Object source{"R134a"};
  LinearInterpolationModel* model() {
    RecordingContext context;
    return linearModel(kR134aTable, context);
  }
};

TEST_F(LinearR134a, InnerNodesAreTheSourcesValues) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  // The nodes are the states the builder samples, also those a host is
  // refused between the table's critical point and the equation's own.
  VLEFluidMixtureCache_sampleUnstableStates(source.get());
  int compared = 0;
  double worst = 0;
  for (int i = 1; i < m->p_steps; ++i)
    for (bool right : {false, true}) {
      const int n = right ? m->nRColumn : m->nLColumn;
      for (int j = 1; j + 1 < n; ++j) {
        const double p = m->pressureKnots[i];
        const double h = (right ? m->hStartR : m->hStartL)[i] + j * (right ? m->dhR : m->dhL)[i];
        if ((right ? m->TR : m->TL)[i][j] == -1) continue;
        double d[2], s[2], T[2];
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, table.get(), &d[0], &s[0], &T[0]);
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, source.get(), &d[1], &s[1], &T[1]);
        const double cp[2] = {
            Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, table.get()),
            Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, source.get())};
        const double w[2] = {Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(p, h, nullptr, table.get()),
                             Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(p, h, nullptr, source.get())};
        // The source's (p,h) solution repeats its density to about 1e-7
        // from one start to the next; the table holds the solution of its own run.
        // Next to R134a's critical point the source's state can lie on the
        // equation's loop, where cp < 0: the node takes 1/cp, 1/beta and
        // 1/kappa from its row (the cells beside it once answered beta
        // -2,475), so its cp is the row's, positive and finite.
        const bool onLoop = !(cp[1] > 0);
        if (onLoop) {
          EXPECT_TRUE(cp[0] > 0 && cp[0] < 1e20) << p << " " << h << ": cp " << cp[0];
        }
        for (auto [a, b, tol] : {std::tuple{T[0], T[1], 1e-7}, {d[0], d[1], 2e-7}, {s[0], s[1], 1e-7},
                                 {onLoop ? 1.0 : cp[0], onLoop ? 1.0 : cp[1], 1e-7}, {w[0], w[1], 1e-7}}) {
          EXPECT_NEAR(a, b, tol * std::fabs(b)) << p << " " << h;
          worst = std::max(worst, relative(a, b));
        }
        ++compared;
      }
    }
  EXPECT_GT(compared, 3000);
  RecordProperty("worstNode", std::to_string(worst));
}

// One-phase states inside inner cells, at least two enthalpy cells from the
// saturation lines, outside the box around the critical point.
TEST_F(LinearR134a, AccuracyBetweenTheNodes) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const double cell = (m->h_max - m->h_min) / m->h_steps;
  const double pc = m->critical_pressure, hc = m->hcSource;
  double worst[5] = {};
  int states = 0;
  for (int i = 1; i + 2 < m->nRow; ++i) {
    const double p = std::sqrt(m->pressureKnots[i] * m->pressureKnots[i + 1]);
    const double hb = p < pc ? Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, source.get()) : hc;
    const double hd = p < pc ? Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, source.get()) : hc;
    for (int j = 2; j < m->h_steps - 2; ++j) {
      const double h = m->h_min + (j + 0.5) * cell;
      if (h > hb - 2 * cell && h < hd + 2 * cell) continue;
      if (p > 0.8 * pc && p < 1.3 * pc && std::fabs(h - hc) < 0.15 * (m->h_max - m->h_min)) continue;
      double d[2], s[2], T[2];
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, table.get(), &d[0], &s[0], &T[0]);
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, source.get(), &d[1], &s[1], &T[1]);
      const double cp[2] = {
          Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, table.get()),
          Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, source.get())};
      const double w[2] = {Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(p, h, nullptr, table.get()),
                           Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(p, h, nullptr, source.get())};
      const double miss[5] = {std::fabs(T[0] - T[1]), relative(d[0], d[1]), std::fabs(s[0] - s[1]),
                              relative(cp[0], cp[1]), relative(w[0], w[1])};
      const double bound[5] = {0.3, 0.01, 1.0, 0.05, 0.05};
      for (int k = 0; k < 5; ++k) {
        EXPECT_LE(miss[k], bound[k]) << k << " p=" << p << " h=" << h;
        worst[k] = std::max(worst[k], miss[k]);
      }
      ++states;
    }
  }
  EXPECT_GT(states, 1500);
  const char* names[5] = {"T", "d", "s", "cp", "w"};
  for (int k = 0; k < 5; ++k) RecordProperty(names[k], std::to_string(worst[k]));
}

TEST_F(LinearR134a, InputPairsAndSaturation) {
  void* o = table.get();
  for (double p : {2e5, 1e6, 3e6})
    for (double T : {230.0, 280.0, 350.0}) {
      // The object is the cache: its state keeps the input of the step.
      auto* cache = static_cast<VLEFluidMixtureCache*>(o);
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &d, &h, &s);
      ASSERT_GT(h, 0);
      EXPECT_EQ(cache->state.T, T);
      double d2, h2, T2;
      Korvella_VLEFluid_properties_psxi(p, s, nullptr, o, &d2, &h2, &T2);
      EXPECT_EQ(cache->state.s, s);
      EXPECT_NEAR(h2, h, 2e-3 * std::fabs(h));
      EXPECT_NEAR(T2, T, 0.3);
    }
  for (double T : {250.0, 290.0, 340.0}) {
    const double pb = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o);
    // Equal up to the source's own bubble and dew temperatures of one pressure.
    EXPECT_NEAR(pb, Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, o), 1e-9 * pb);
    EXPECT_LT(relative(pb, Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, source.get())),
              0.01);
  }
}

// The table's triple point is its lowest pressure with the bubble
// temperature there; read through the bent first interval it was that of a
// higher pressure (248.1 K at 1e5 Pa, where R134a boils at 246.79 K).
TEST_F(LinearR134a, TriplePointIsTheBubblePointOfTheLowestPressure) {
  const double p = Korvella_VLEFluid_Cached_triplePressure_n(0, table.get());
  EXPECT_EQ(p, 1e5);
  EXPECT_NEAR(Korvella_VLEFluid_Cached_tripleTemperature_n(0, table.get()),
              Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, source.get()), 1e-6);
}

// A table asked to start below the triple point starts at it. Its first row
// was sampled a rounding below it, where the source has no saturation: the
// row's nodes took the source's -1 (the liquid at the triple pressure and
// 50 kJ/kg answered 61.5 K, where the equation gives 151.8 K), and the
// source's refusals went to the host.
TEST(LinearModel, TablesFromTheTriplePointHaveTheirFirstRow) {
  RecordingContext context;
  Object source("R134a");
  Object table("INTERPOLATION.CREATELINEAR(P=[100, 6e6, 40], H=[1e4, 4.6e5, 80], MEDIUMNAME=R134a)",
               context);
  ASSERT_NE(table.get(), nullptr);
  EXPECT_FALSE(mentions(context.take(), "no saturation"));
  const double pTriple = Korvella_VLEFluid_Cached_triplePressure_n(0, source.get());
  for (double p : {pTriple, 1.05 * pTriple})
    for (double h : {5e4, 4e5}) {
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source.get());
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()), T,
                  0.1)
          << p << " Pa, " << h << " J/kg";
    }
}

TEST_F(LinearR134a, DensityTemperatureInputsAreRefusedOncePerObject) {
  RecordingContext context;
  Object o(kR134aTable, context);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(20, 300, nullptr, o.get()), -1);
  EXPECT_TRUE(mentions(context.take(), "InputChoice dT is not implemented"));
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(21, 300, nullptr, o.get()), -1);
  EXPECT_FALSE(mentions(context.take(), "InputChoice"));
}

// Inverse rows end at different entropies and temperatures: states near the
// ends of the rows read no node past them (the sanitizer build checks).
TEST_F(LinearR134a, InverseRowEndsReadNoNodePastARow) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  void* o = table.get();
  for (int i = 0; i < m->p_steps; ++i) {
    const double p = m->pressureKnots[i] * (1 + 0.3 * std::exp(m->lnpStep) - 0.3);
    for (bool right : {false, true}) {
      const int nT = right ? m->nRTColumn : m->nLTColumn, ns = right ? m->nRsColumn : m->nLsColumn;
      const double Tend = (right ? m->TStartR : m->TStartL)[i] + (nT - 1) * (right ? m->dTR : m->dTL)[i];
      const double send = (right ? m->sStartR : m->sStartL)[i] + (ns - 1) * (right ? m->dsR : m->dsL)[i];
      for (double f : {-0.5, 0.0, 0.5, 3.0}) {
        const double T = Tend + f * (right ? m->dTR : m->dTL)[i];
        const double s = send + f * (right ? m->dsR : m->dsL)[i];
        EXPECT_TRUE(std::isfinite(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o)));
        EXPECT_TRUE(std::isfinite(Korvella_VLEFluidObjectFunctions_specificEnthalpy_psxi(p, s, nullptr, o)));
      }
    }
  }
}

// Between two rows the nodes are joined into triangles by taking the edges
// of both rows in the order of their midpoints (the second row's first where
// two are level). The triangle the search names for a state inside the rows
// is one of these and holds the state: its weight along the base edge lies
// between 0 and the share of the base row, in every interval of the h, T and
// s tables of both sides, close to either row and near the rows' starts,
// with and without the rows' reciprocal steps (which place the first guess).
TEST_F(LinearR134a, SearchNamesTheTriangleThatHoldsTheState) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  struct Grid {
    const std::vector<double>& start;
    const std::vector<double>& step;
    int n;
  };
  const Grid grids[6] = {{m->hStartL, m->dhL, m->nLColumn},   {m->hStartR, m->dhR, m->nRColumn},
                         {m->TStartL, m->dTL, m->nLTColumn},  {m->TStartR, m->dTR, m->nRTColumn},
                         {m->sStartL, m->dsL, m->nLsColumn},  {m->sStartR, m->dsR, m->nRsColumn}};
  int checked = 0, directedTables = 0;
  auto check = [&](const Grid& g, const double* inverse, int direction, int i, double wp,
                   double x) {
    const double a0 = g.start[i], s0 = g.step[i], a1 = g.start[i + 1], s1 = g.step[i + 1];
    const double sg = s0 > 0 ? 1 : -1, u = 1 - wp;
    const int D = g.n - 2;
    auto mid0 = [&](int j) { return sg * (a0 + (j + 0.5) * s0); };
    auto mid1 = [&](int j) { return sg * (a1 + (j + 0.5) * s1); };
    auto rung = [&](int j0, int j1) { return u * (a0 + j0 * s0) + wp * (a1 + j1 * s1); };
    const double h = a0 + x * s0;
    // Before the first rung no triangle holds h; past the first row's last
    // node but one the search bends h back, and the rows' ends take their
    // last triangles.
    if ((h - rung(0, 0)) * sg < 0 || h / s0 > a0 / s0 + D || (h - (a1 + (D + 1) * s1)) * sg >= 0)
      return;
    int j0 = -1, j1 = -1;
    double wh = 0;
    bool kind = false;
    m->GetIndexes({i, wp}, h, g.step.data(), g.n, g.start.data(), &j0, &j1, &wh, &kind, inverse,
                  direction);
    const std::string where = "row " + std::to_string(i) + " wp " + std::to_string(wp) + " x " +
                              std::to_string(x) + " columns " + std::to_string(g.n) +
                              (inverse ? " reciprocal" : "") +
                              " direction " + std::to_string(direction);
    ASSERT_TRUE(j0 >= 0 && j1 >= 0 && j0 <= D + 1 && j1 <= D + 1) << where;
    ASSERT_TRUE(kind ? j0 <= D : j1 <= D) << where;
    EXPECT_EQ(kind, mid0(j0) < mid1(j1)) << where;
    // The pair of nodes is a rung of the zipper.
    EXPECT_TRUE(j0 == 0 || mid0(j0 - 1) < mid1(j1)) << where;
    EXPECT_TRUE(j1 == 0 || mid1(j1 - 1) <= mid0(j0)) << where;
    const double share = kind ? u : wp, tolerance = 1e-9;
    EXPECT_GE(wh, -tolerance) << where;
    EXPECT_LE(wh, share + tolerance) << where;
    EXPECT_NEAR(rung(j0, j1) + wh * (kind ? s0 : s1), h, 1e-12 * std::fabs(h) + 1e-12) << where;
    ++checked;
  };
  for (const Grid& g : grids) {
    std::vector<double> inverse;
    for (double s : g.step) inverse.push_back(1 / s);
    const double* const reciprocals[2] = {nullptr, inverse.data()};
    for (const double* reciprocal : reciprocals)
      for (int i = 0; i < m->p_steps; ++i)
        for (double wp : {1e-3, 0.3, 0.5, 0.77, 0.999})
          for (double x = 0; x < g.n; x += 0.29) check(g, reciprocal, 0, i, wp, x);
    // The search for a table whose steps all have one sign, as the model
    // takes it with the reciprocals.
    const bool up = std::all_of(g.step.begin(), g.step.end(), [](double s) { return s > 0; });
    const bool down = std::all_of(g.step.begin(), g.step.end(), [](double s) { return s < 0; });
    if (!up && !down) continue;
    directedTables += 1;
    for (int i = 0; i < m->p_steps; ++i)
      for (double wp : {1e-3, 0.5, 0.999})
        for (double x = 0; x < g.n; x += 0.29) check(g, inverse.data(), up ? 1 : -1, i, wp, x);
  }
  EXPECT_GT(checked, 500000);
  // Each of the model's tables steps one way: the liquid side's down, the
  // vapour side's up.
  EXPECT_EQ(directedTables, 6);
}

// The pressure search names the interval of the knots that holds the
// pressure (bent back onto the grid in the first and last intervals), with
// no remembered interval or a wrong one: on each knot, one step of the last
// bit either side of it, between knots and at random pressures.
TEST_F(LinearR134a, PressureSearchNamesTheIntervalOfTheKnots) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const std::vector<double>& k = m->pressureKnots;
  const int n = m->p_steps;
  std::vector<double> pressures;
  for (int i = 0; i <= n; ++i)
    for (double p : {k[i], std::nextafter(k[i], 0.0), std::nextafter(k[i], 1e300),
                     i < n ? std::sqrt(k[i] * k[i + 1]) : k[i]})
      pressures.push_back(p);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> lnP(std::log(k[0]), std::log(k[n]));
  for (int r = 0; r < 20000; ++r) pressures.push_back(std::exp(lnP(random)));
  for (double p : pressures) {
    const double x = p >= m->pInnerMin && p <= m->pInnerMax ? p : m->limitPressure(p);
    int c = 0;
    while (c < n - 1 && k[c + 1] <= x) ++c;
    for (int start : {-1, n - 1 - c / 2}) {
      int hint = start;
      const LinearInterpolationModel::PressureCell cell = m->pressureCell(p, &hint);
      ASSERT_EQ(cell.m, c) << "p=" << p << " start " << start;
      EXPECT_EQ(cell.w, (x - k[c]) / (k[c + 1] - k[c])) << "p=" << p;
      EXPECT_EQ(hint, c);
    }
  }
}

// Every answer of a state at (p,h), (p,T) or (p,s), and of the saturated states at p.
std::vector<double> answersOf(void* o, char pair, double p, double y) {
  std::vector<double> a;
  if (pair == 'h') {
    for (auto f : {Korvella_VLEFluidObjectFunctions_density_phxi, Korvella_VLEFluidObjectFunctions_temperature_phxi,
                   Korvella_VLEFluidObjectFunctions_specificEntropy_phxi,
                   Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi,
                   Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi,
                   Korvella_VLEFluidObjectFunctions_speedOfSound_phxi,
                   Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi,
                   Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi,
                   Korvella_VLEFluidObjectFunctions_surfaceTension_phxi,
                   Korvella_VLEFluidObjectFunctions_liquidDensity_phxi,
                   Korvella_VLEFluidObjectFunctions_vapourSpecificEnthalpy_phxi})
      a.push_back(f(p, y, nullptr, o));
  } else if (pair == 'T') {
    for (auto f : {Korvella_VLEFluidObjectFunctions_density_pTxi, Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi,
                   Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_pTxi,
                   Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi,
                   Korvella_VLEFluidObjectFunctions_liquidSpecificEnthalpy_pTxi})
      a.push_back(f(p, y, nullptr, o));
  } else {
    for (auto f : {Korvella_VLEFluidObjectFunctions_density_psxi, Korvella_VLEFluidObjectFunctions_specificEnthalpy_psxi,
                   Korvella_VLEFluidObjectFunctions_temperature_psxi})
      a.push_back(f(p, y, nullptr, o));
    for (auto f : {Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi, Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi,
                   Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi})
      a.push_back(f(p, nullptr, o));
  }
  return a;
}

// A pressure in the first or last interval is bent back onto the grid like
// one beyond it: the answer is the same whichever call the object made
// before (one in the same interval, one far away, or none).
TEST_F(LinearR134a, AnswersDoNotDependOnThePreviousCall) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const std::vector<double>& k = m->pressureKnots;
  const int last = m->p_steps - 1, inner = m->p_steps / 3;
  auto inside = [&](int i, double f) { return k[i] + f * (k[i + 1] - k[i]); };
  const double far = inside(m->p_steps / 2, 0.5), hFar = 2.5e5;
  for (const auto& [i, f] : {std::pair{0, 0.4}, {0, 0.97}, {last, 0.5}, {last, 0.03}, {inner, 0.6},
                            {0, -0.2}, {last, 1.3}}) {
    const double p = inside(i, f);
    const int row = std::clamp(i, 0, last);
    const double hb = m->hStartL[row], hd = m->hStartR[row];
    for (double h : {hb - 4 * std::fabs(m->dhL[row]), 0.5 * (hb + hd), hd + 3 * std::fabs(m->dhR[row])}) {
      Object probe(kR134aTable);
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, probe.get());
      const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, nullptr, probe.get());
      for (const auto& [pair, y] : {std::pair{'h', h}, {'T', T}, {'s', s}}) {
        Object fresh(kR134aTable), near(kR134aTable), away(kR134aTable);
        answersOf(near.get(), 'h', inside(i, f > 0.5 ? f - 0.3 : f + 0.3), h + 2e3);
        answersOf(away.get(), 'h', far, hFar);
        const std::vector<double> expected = answersOf(fresh.get(), pair, p, y);
        EXPECT_EQ(answersOf(near.get(), pair, p, y), expected) << pair << " p=" << p << " y=" << y;
        EXPECT_EQ(answersOf(away.get(), pair, p, y), expected) << pair << " p=" << p << " y=" << y;
      }
    }
  }
}

// A one-phase state clear of the saturation lines below the critical
// pressure skips the saturation step, in the first pressure interval as well
// (where the pressure is bent back onto the grid), and so does every state on
// the grid at or above the critical pressure (on either side of the critical
// enthalpy and temperature): its answer is the one of the general steps.
TEST_F(LinearR134a, StatesClearOfTheLinesGiveTheGeneralStepsAnswer) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const std::vector<double>& k = m->pressureKnots;
  const int pc = m->pcIndex;
  ASSERT_LT(k[m->p_steps / 3], m->critical_pressure);
  ASSERT_EQ(k[pc], m->critical_pressure);
  ASSERT_LT(pc + 2, m->p_steps);
  const double hc = m->hStartR[pc];
  for (const auto& [i, f] : {std::pair{0, 0.3}, {0, 0.9}, {m->p_steps / 3, 0.5}, {pc, 0.0}, {pc, 0.1}, {pc + 1, 0.6}}) {
    const double p = k[i] + f * (k[i + 1] - k[i]);
    const int row = i;
    std::vector<double> hs = {m->hStartL[row] - 6 * std::fabs(m->dhL[row]), m->hStartR[row] + 5 * std::fabs(m->dhR[row])};
    if (i >= pc)
      for (double dh : {-2e3, -1.0, 1.0, 2e3}) hs.push_back(hc + dh);
    for (double h : hs) {
      Object shortcut(kR134aTable), general(kR134aTable);
      auto* a = static_cast<VLEFluidMixtureCache*>(shortcut.get());
      auto* b = static_cast<VLEFluidMixtureCache*>(general.get());
      // A word beyond the state record, so that the whole state is computed.
      Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, shortcut.get());
      const double T = a->state.T;
      ASSERT_NE(a->state_l_bubble.p, a->state_l_bubble.p) << "the saturation step was not skipped, p=" << p;
      m->VLEFluidModel::setState_phxi(p, h, nullptr, b);
      ASSERT_EQ(b->state_l_bubble.p, std::min(p, m->critical_pressure));
      for (double KorvellaFullState::*v : {&KorvellaFullState::T, &KorvellaFullState::d, &KorvellaFullState::s,
                                           &KorvellaFullState::cp, &KorvellaFullState::w,
                                           &KorvellaFullState::drhodp_hxi})
        EXPECT_EQ(a->state.*v, b->state.*v) << "p=" << p << " h=" << h;
      EXPECT_EQ(a->q, b->q);
      EXPECT_EQ(a->twoPhase, b->twoPhase);
      // The record alone, by (p,h) and by (p,T).
      Object record(kR134aTable);
      double r[3];
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, record.get(), &r[0], &r[1], &r[2]);
      EXPECT_EQ(r[0], b->state.d) << "p=" << p << " h=" << h;
      EXPECT_EQ(r[1], b->state.s);
      EXPECT_EQ(r[2], b->state.T);
      double d, hT, sT;
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, shortcut.get(), &d, &hT, &sT);
      ASSERT_NE(a->state_l_bubble.p, a->state_l_bubble.p) << "the saturation step was not skipped, p=" << p;
      m->VLEFluidModel::setState_pTxi(p, T, nullptr, b);
      EXPECT_EQ(hT, b->state.h) << "p=" << p << " T=" << T;
      EXPECT_EQ(d, b->state.d);
      EXPECT_EQ(sT, b->state.s);
      EXPECT_EQ(a->q, b->q);
    }
  }
}

// A call that reads only d, s and T (or d, h and s) of a state near the
// saturation lines, two-phase or not, skips the saturation step and the rest
// of the state, and answers what the general steps answer, bit for bit: on a
// fresh object and after a state at the same pressure, with and without
// transport, below and near the critical pressure.
TEST_F(LinearR134a, RecordCallsNearTheLinesGiveTheGeneralStepsRecord) {
  LinearInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const std::vector<double>& k = m->pressureKnots;
  const double pc = m->critical_pressure;
  for (double p : {0.37 * (k[7] + k[8]), 0.5 * (k[30] + k[31]), 0.985 * pc})
    for (int flags : {0, 1}) {
      Object general(kR134aTable, nullptr, flags);
      auto* g = static_cast<VLEFluidMixtureCache*>(general.get());
      m->VLEFluidModel::setState_phxi(p, 2.5e5, nullptr, g);
      const double hb = g->state_l_bubble.h, hd = g->state_v_dew.h;
      const double Tb = g->state_l_bubble.T, Td = g->state_v_dew.T;
      ASSERT_LT(hb, hd);
      const double dh = 1e-3 * (hd - hb);
      std::vector<std::pair<bool, double>> inputs;  // (by T, h or T)
      for (double h : {hb - dh, hb, hb + dh, 0.5 * (hb + hd), hd - dh, hd, hd + dh})
        inputs.push_back({false, h});
      for (double T : {Tb - 0.01, Tb, 0.5 * (Tb + Td), Td, Td + 0.01}) inputs.push_back({true, T});
      for (int before = 0; before < 2; ++before)
        for (const auto& [byT, y] : inputs) {
          SCOPED_TRACE("p=" + std::to_string(p) + (byT ? " T=" : " h=") + std::to_string(y) +
                       " flags " + std::to_string(flags) + (before ? " after another state" : ""));
          Object part(kR134aTable, nullptr, flags);
          auto* a = static_cast<VLEFluidMixtureCache*>(part.get());
          double r[3];
          // A state at the same pressure whose record no input here repeats.
          if (before)
            Korvella_VLEFluid_properties_phxi(p, byT ? hb - 0.3 * (hd - hb) : y + 0.2 * (hd - hb),
                                              nullptr, a, &r[0], &r[1], &r[2]);
          if (byT)
            Korvella_VLEFluid_properties_pTxi(p, y, nullptr, a, &r[0], &r[1], &r[2]);
          else
            Korvella_VLEFluid_properties_phxi(p, y, nullptr, a, &r[0], &r[1], &r[2]);
          // A two-phase state of an object with transport takes the general steps.
          if (byT || !(hb < y && y < hd && flags)) {
            EXPECT_NE(a->state_l_bubble.p, a->state_l_bubble.p) << "the saturation step was not skipped";
          }
          if (byT)
            m->VLEFluidModel::setState_pTxi(p, y, nullptr, g);
          else
            m->VLEFluidModel::setState_phxi(p, y, nullptr, g);
          const KorvellaFullState& e = g->state;
          const double expected[3] = {e.d, byT ? e.h : e.s, byT ? e.s : e.T};
          for (int k = 0; k < 3; ++k) EXPECT_EQ(r[k], expected[k]) << "answer " << k;
          EXPECT_EQ(a->q, g->q);
          EXPECT_EQ(a->twoPhase, g->twoPhase);
        }
    }
}

// Far below the table's lowest saturation temperature the line extrapolates
// to no pressure: the saturated states there are refused, not left over from
// the call before.
TEST_F(LinearR134a, SaturationFarBelowTheTableIsRefused) {
  RecordingContext context;
  Object o(kR134aTable, context);
  for (double before : {0.0, 260.0, 300.0}) {
    if (before > 0) {
      EXPECT_GT(Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(before, nullptr, o.get()), 0);
    }
    for (double T : {180.0, 200.0}) {
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o.get()), -1) << T;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(T, nullptr, o.get()), -1) << T;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(T, nullptr, o.get()), -1) << T;
    }
    EXPECT_TRUE(mentions(context.take(), "below the saturation temperatures of the table"));
  }
}

// Below the bubble temperature of its lowest pressure (R134a from 1e5 Pa:
// 246.79 K) the table has no saturated states: its lines only extrapolate the
// first interval. Two-phase states there came out at pressures below the
// grid (15.0 kPa at 220 K for a table from 5e4 Pa; R134a boils at 25.85 kPa
// already at 220.94 K), which the table's own (p,h) state at that p and h
// contradicts; the saturation a host asked for there was the extrapolation.
// Both are refused; from the lowest saturation temperature up they stand.
TEST_F(LinearR134a, NoSaturationAndNoTwoPhaseStatesBelowTheLowestPressure) {
  RecordingContext context;
  Object o(kR134aTable, context);
  void* f = o.get();
  const double Tmin = Korvella_VLEFluid_Cached_tripleTemperature_n(0, f);
  ASSERT_NEAR(Tmin, 246.79, 0.01);
  // Inside the dome between 230 K and 247 K (saturated liquid 133 kJ/kg and
  // 729 J/(kg K) at 220.94 K, vapour 404 kJ/kg and 1723 J/(kg K) at 282.25 K).
  const double h = 2.5e5, s = 1.3e3, d = 50;
  for (double T : {Tmin - 15, Tmin - 5, Tmin - 0.5}) {
    SCOPED_TRACE(T);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, f), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(T, nullptr, f), -1);
    EXPECT_TRUE(mentions(context.take(), "below the saturation temperatures of the table"));
    double dOut, hOut, p, sOut;
    Korvella_VLEFluid_properties_Thxi(T, h, nullptr, f, &dOut, &p, &sOut);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(dOut, -1);
    EXPECT_TRUE(mentions(context.take(), "below the table's lowest pressure"));
    Korvella_VLEFluid_properties_Tsxi(T, s, nullptr, f, &dOut, &hOut, &p);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(hOut, -1);
    EXPECT_TRUE(mentions(context.take(), "below the table's lowest pressure"));
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, f), -1);
    EXPECT_TRUE(mentions(context.take(), "below the table's lowest pressure"));
  }
  for (double T : {Tmin, Tmin + 2}) {
    SCOPED_TRACE(T);
    const double pb = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, f);
    EXPECT_GE(pb, 1e5 * (1 - 1e-12));
    double dOut, p, sOut;
    Korvella_VLEFluid_properties_Thxi(T, h, nullptr, f, &dOut, &p, &sOut);
    EXPECT_NEAR(p, pb, 1e-9 * pb);
    EXPECT_GT(dOut, 0);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, f), 0);
    EXPECT_TRUE(context.take().empty());
  }
}

// A blend condenses at its lowest pressure at a higher temperature than it
// boils there (R407C at 1e5 Pa: 229.25 K and 236.25 K). Between the two its
// dew pressure lies below the grid, where the dew line only extrapolated the
// first interval (68.2 kPa at 230 K, where the blend condenses at 72.9 kPa);
// the saturation there is refused as below the bubble temperature, and from
// the dew temperature up both lines stand inside the grid.
TEST(LinearModel, ABlendsDewLineEndsAtItsLowestPressure) {
  RecordingContext context;
  Object table("INTERPOLATION.CREATELINEAR(P=[1e5, 4e6, 60], H=[1e5, 4.8e5, 120], "
               "MEDIUMNAME=R407CPPF)",
               context);
  Object source("Korvella.R407CPPF", context);
  void* f = table.get();
  ASSERT_NE(f, nullptr);
  const double Tdew = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(1e5, nullptr, source.get());
  const double Tbubble =
      Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(1e5, nullptr, source.get());
  ASSERT_GT(Tdew, Tbubble + 5);
  context.take();
  for (double T : {Tbubble + 0.5, 0.5 * (Tbubble + Tdew), Tdew - 0.05}) {
    SCOPED_TRACE(T);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, f), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, f), -1);
    EXPECT_TRUE(mentions(context.take(), "below the saturation temperatures of the table"));
  }
  for (double T : {Tdew + 0.05, Tdew + 3}) {
    SCOPED_TRACE(T);
    const double pd = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, f);
    EXPECT_GE(pd, 1e5 * (1 - 1e-9));
    const double sourcePd = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, source.get());
    EXPECT_NEAR(pd, sourcePd, 5e-3 * sourcePd);
    EXPECT_TRUE(context.take().empty());
  }
}

// ---- near-critical rule and tables above p_c ---------------------------------------------

TEST(LinearModel, CutOffPointsAndTablesAboveTheCriticalPressure) {
  RecordingContext context;
  auto name = [](const char* cut) {
    return std::string("INTERPOLATION.CREATELINEAR(P=[1e5, 6e6, 20], H=[1.3e5, 4.6e5, 40], "
                       "MEDIUMNAME=R134a") + cut + ")";
  };
  LinearInterpolationModel* none = linearModel(name(", NUMBEROFCUTOFFPOINTS=0"), context);
  LinearInterpolationModel* one = linearModel(name(", NUMBEROFCUTOFFPOINTS=1"), context);
  ASSERT_NE(none, nullptr);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(none->numberOfCutoffPoints, 0);
  EXPECT_EQ(one->numberOfCutoffPoints, 1);
  Object o0(name(", NUMBEROFCUTOFFPOINTS=0")), o1(name(", NUMBEROFCUTOFFPOINTS=1"));
  const int V = one->pcIndex;
  const double k1 = one->pressureKnots[V - 1], k2 = one->pressureKnots[V];
  const double p = 0.5 * (k1 + k2);
  const double w = (p - k1) / (k2 - k1);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o0.get()),
              none->hStartL[V - 1] + w * (none->hStartL[V] - none->hStartL[V - 1]), 1e-6);
  // With one cut-off point the power law meets the linear value at its knot.
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(k1 * (1 + 1e-12), nullptr, o1.get()),
              one->hStartL[V - 1], 1e-3);
  EXPECT_NE(Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o1.get()),
            Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o0.get()));
  // A count the near-critical rule cannot read is refused.
  context.take();
  LinearInterpolationModel* many = linearModel(name(", NUMBEROFCUTOFFPOINTS=500"), context);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->numberOfCutoffPoints, 1);
  EXPECT_TRUE(mentions(context.take(), "NUMBEROFCUTOFFPOINTS"));

  // A grid without a row below the critical pressure (R134a: 4.06 MPa) has
  // no saturation line: its first row would be reported as the critical
  // point (5 MPa, 383.6 K) and as the triple point.
  for (const char* P : {"P=[5e6, 8e6, 10]", "P=[4.0593e6, 8e6, 10]"}) {
    context.take();
    Object table(std::string("INTERPOLATION.CREATELINEAR(") + P +
                 ", H=[1.3e5, 6e5, 40], MEDIUMNAME=R134a)", context);
    EXPECT_EQ(table.get(), nullptr) << P;
    EXPECT_TRUE(mentions(context.take(), "is not below the critical pressure")) << P;
  }
}

// ---- a source that fails at some states --------------------------------------------------

TEST(LinearModel, NodesTheSourceCannotComputeAreCountedAndReported) {
  FaultySourceScope scope;
  {
    Object source("FAULTY.SOURCE");
    ASSERT_NE(source.get(), nullptr);
    const std::string name = faultyTableName("CREATELINEAR", placeFaultyBand(source.get()));
    RecordingContext context;
    LinearInterpolationModel* m = linearModel(name, context);
    ASSERT_NE(m, nullptr) << ::testing::PrintToString(context.take());
    EXPECT_GT(m->failedNodes, 0);
    EXPECT_GT(m->firstFailedH, FaultySource::bandLow);
    EXPECT_LT(m->firstFailedH, FaultySource::bandHigh);
    EXPECT_TRUE(mentions(context.take(), "The source could not compute " +
                                             std::to_string(m->failedNodes) + " table nodes"));
    ModelMap::deleteVLEFluidModel(m);
    delete m;
  }
}

// ---- water near its density maximum ---------------------------------------------------------

TEST(LinearModel, WaterHasNoPoleInBetaAcrossItsDensityMaximum) {
  Object table(
      "INTERPOLATION.CREATELINEAR(P=[2e3, 3e7, 60], H=[0, 3.6e6, 360], MEDIUMNAME=Water)");
  Object source("Water");
  ASSERT_NE(table.get(), nullptr);
  double worst = 0;
  for (double p : {1e4, 1e5, 5e5})
    for (double T = 274; T <= 285; T += 0.37) {
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, source.get());
      const double a = Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi(p, h, nullptr, table.get());
      const double b = Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi(p, h, nullptr, source.get());
      EXPECT_NEAR(a, b, 1e-5) << p << " " << T;
      worst = std::max(worst, std::fabs(a - b));
    }
  RecordProperty("worstBeta", std::to_string(worst));
}

// ---- table file -----------------------------------------------------------------------------

// Tables of the same medium name in the test's own folder.
class LinearFile : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string path(const char* file) const { return folder.path().string() + "/" + file; }
  // The bytes of a table of kSmall saved as layout 9 (made is that table).
  std::vector<char> savedBytes(LinearInterpolationModel* made, const std::string& file,
                               CallbackFunctions* context) const {
    std::vector<char> bytes;
    if (!made->saveData(file, context)) return bytes;
    FILE* f = std::fopen(file.c_str(), "rb");
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
    std::fclose(f);
    return bytes;
  }
  static void write(const std::string& file, const std::vector<char>& content) {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  static constexpr const char* kSmall =
      "INTERPOLATION.CREATELINEAR(P=[1e5, 6e6, 12], H=[1.3e5, 4.6e5, 40], MEDIUMNAME=R134a)";
};

void expectSameTables(const LinearInterpolationModel& a, const LinearInterpolationModel& b) {
  ASSERT_EQ(a.nRow, b.nRow);
  ASSERT_EQ(a.nRColumn, b.nRColumn);
  ASSERT_EQ(a.nLColumn, b.nLColumn);
  ASSERT_EQ(a.nRsColumn, b.nRsColumn);
  ASSERT_EQ(a.nLTColumn, b.nLTColumn);
  EXPECT_EQ(a.pcIndex, b.pcIndex);
  EXPECT_EQ(a.p_max, b.p_max);
  EXPECT_EQ(a.hStartL, b.hStartL);
  EXPECT_EQ(a.dsR, b.dsR);
  EXPECT_EQ(a.TStartL, b.TStartL);
  for (int k = 0; k < 9; ++k)
    for (int i = 0; i < a.nRow; ++i) {
      for (int j = 0; j < a.nRColumn; ++j) EXPECT_EQ(a.tableR[k][i][j], b.tableR[k][i][j]);
      for (int j = 0; j < a.nLColumn; ++j) EXPECT_EQ(a.tableL[k][i][j], b.tableL[k][i][j]);
    }
  for (int i = 0; i < a.nRow; ++i) {
    for (int j = 0; j < a.nRsColumn; ++j) EXPECT_EQ(a.hsR[i][j], b.hsR[i][j]);
    for (int j = 0; j < a.nLTColumn; ++j) EXPECT_EQ(a.hTL[i][j], b.hTL[i][j]);
  }
}

TEST_F(LinearFile, SavedTablesLoadAgainInBothLayouts) {
  RecordingContext context;
  LinearInterpolationModel* made = linearModel(kSmall, context);
  ASSERT_NE(made, nullptr);
  for (bool v1 : {false, true}) {
    const std::string file = path(v1 ? "table_v1.lin" : "table.lin");
    ASSERT_TRUE(v1 ? made->saveData_v1(file, context) : made->saveData(file, context));
    FILE* f = std::fopen(file.c_str(), "rb");
    int32_t code = 0;
    ASSERT_EQ(std::fread(&code, 4, 1, f), 1u);
    std::fclose(f);
    EXPECT_EQ(code, v1 ? 1 : 9);
    LinearInterpolationModel* loaded =
        linearModel("INTERPOLATION.LOADLINEAR(FILENAME=\"" + file + "\")", context);
    ASSERT_NE(loaded, nullptr);
    expectSameTables(*made, *loaded);
    EXPECT_EQ(loaded->originalMediumName, v1 ? "" : "R134A");
  }
}

TEST_F(LinearFile, DamagedAndForeignFilesAreRefused) {
  RecordingContext context;
  LinearInterpolationModel* made = linearModel(kSmall, context);
  ASSERT_NE(made, nullptr);
  const std::vector<char> bytes = savedBytes(made, path("good.lin"), context);
  ASSERT_FALSE(bytes.empty());
  auto refused = [&](const std::vector<char>& content, const char* file) {
    const std::string p = path(file);
    write(p, content);
    context.take();
    LinearInterpolationModel* m =
        linearModel("INTERPOLATION.LOADLINEAR(FILENAME=\"" + p + "\")", context);
    return m == nullptr;
  };
  for (size_t cut : {size_t(3), size_t(60), bytes.size() / 2, bytes.size() - 8})
    EXPECT_TRUE(refused(std::vector<char>(bytes.begin(), bytes.begin() + cut),
                        ("cut" + std::to_string(cut) + ".lin").c_str()))
        << cut;
  // One value that is no number, put in the place of a stored one (found by
  // its bytes, with the values stored behind it where it alone is not
  // unique): a node of either side, a surface tension, an entry of an
  // inverse table, the critical temperature.
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct {
    const char* what;
    std::vector<double> stored;
    double damage;
  } values[] = {
      {"vapour-side node temperature", {made->TR[3][5]}, nan},
      {"liquid-side node density", {made->rhoL[4][7]}, inf},
      {"liquid-side node viscosity", {made->etaL[2][9]}, nan},
      {"bubble surface tension", {made->sigmaL[3]}, nan},
      {"inverse-table enthalpy", {made->hTR[4][6]}, -inf},
      {"critical temperature", {made->TcSource, made->TPcHmin, made->TPcHmax}, nan},
      // Numbers, but not of this grid: the critical pressure off its knot,
      // a row without a step, a row that does not end where the table does.
      {"critical pressure", {made->critical_pressure}, 0.9 * made->critical_pressure},
      {"vapour row step", {made->dhR[3], made->dhR[4]}, 0.0},
      {"liquid row start", {made->hStartL[5], made->hStartL[6]}, made->hStartL[5] - 1e4},
  };
  int file = 0;
  for (const auto& v : values) {
    SCOPED_TRACE(v.what);
    std::vector<char> damaged = bytes;
    std::vector<char> pattern(8 * v.stored.size());
    std::memcpy(pattern.data(), v.stored.data(), pattern.size());
    auto at = std::search(damaged.begin(), damaged.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, damaged.end());
    ASSERT_EQ(std::search(at + 1, damaged.end(), pattern.begin(), pattern.end()), damaged.end());
    std::memcpy(&*at, &v.damage, 8);
    context.take();
    EXPECT_TRUE(refused(damaged, ("not_a_number" + std::to_string(++file) + ".lin").c_str()));
    EXPECT_TRUE(mentions(context.take(), "is damaged or inconsistent and was not loaded"));
  }
  // A spline file: the error, the head logs and the stop.
  const std::string spline = path("spline.dat");
  {
    Korvella::AtomicFileWriter w;
    FILE* f = w.open(spline);
    Korvella::TableFileHead head;
    head.typeCode = Korvella::TABLE_FILE_SPLINE;
    head.molar_mass = 0.1;
    head.p_steps = 40;
    head.h_steps = 80;
    head.p_min = 1e5;
    head.p_max = 6e6;
    head.h_min = 1.3e5;
    head.h_max = 4.6e5;
    head.critical_pressure = 4.06e6;
    head.criticalIndex = 30;
    ASSERT_TRUE(Korvella::writeTableFileHead(f, head));
    ASSERT_TRUE(w.commit());
  }
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_LOG_MESSAGE);
  context.take();
  EXPECT_EQ(linearModel("INTERPOLATION.LOADLINEAR(FILENAME=\"" + spline + "\")", context), nullptr);
  const std::vector<std::string> texts = context.take();
  EXPECT_TRUE(mentions(texts, "does not contain linear interpolation data! File was not loaded!"));
  EXPECT_TRUE(mentions(texts, "It is a spline interpolation data file!"));
  EXPECT_TRUE(mentions(texts, "Pressure Interval: [100000.000000:6000000.000000:40]"));
  EXPECT_TRUE(mentions(texts, "Stopping loading procedure!"));
}

// A node without a density (the source could not compute it, or a file was
// damaged to -1 there) made the states in its triangles answer a negative
// density as a success (-1.43 kg/m3 in the liquid of R134a at 1.0 MPa).
TEST_F(LinearFile, StatesOfANodeWithoutADensityAreRefused) {
  RecordingContext context;
  LinearInterpolationModel* made = linearModel(kSmall, context);
  ASSERT_NE(made, nullptr);
  const std::string file = path("no_density.lin");
  std::vector<char> bytes = savedBytes(made, file, context);
  const int i = 4, j = 7;
  const double stored[2] = {made->rhoL[i][j], made->rhoL[i][j + 1]}, missing = -1;
  auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const char*>(stored),
                        reinterpret_cast<const char*>(stored) + sizeof stored);
  ASSERT_NE(at, bytes.end());
  std::memcpy(&*at, &missing, sizeof missing);
  write(file, bytes);
  Object loaded("INTERPOLATION.LOADLINEAR(FILENAME=\"" + file + "\")", context);
  ASSERT_NE(loaded.get(), nullptr);
  context.take();
  const double p = made->pressureKnots[i];
  for (double k : {j - 0.5, j + 0.0, j + 0.3}) {
    SCOPED_TRACE(k);
    const double h = made->hStartL[i] + k * made->dhL[i];
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, loaded.get()), -1);
    EXPECT_TRUE(mentions(context.take(), "No state found for the inputs"));
  }
  // The nodes beside the triangles are answered as before.
  const double h = made->hStartL[i] + 2 * made->dhL[i];
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, loaded.get()),
              1 / made->rhoL[i][2], 1e-9 / made->rhoL[i][2]);
}

// ---- concurrency ------------------------------------------------------------------------------

TEST(LinearModel, TwoObjectsOnTwoThreadsGiveOneThreadsResults) {
  Object warm(kR134aTable);
  auto run = [](std::vector<double>* out) {
    Object o(kR134aTable);
    for (int k = 0; k < 4000; ++k) {
      const double p = 1.5e5 * std::pow(30.0, (k % 97) / 97.0), h = 1.5e5 + 3e5 * ((k * 37) % 101) / 101.0;
      out->push_back(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o.get()));
    }
  };
  std::vector<double> alone, a, b;
  run(&alone);
  std::thread t1(run, &a), t2(run, &b);
  t1.join();
  t2.join();
  EXPECT_EQ(a, alone);
  EXPECT_EQ(b, alone);
}

// A blend's table has two saturation lines: its two-phase state at (p, h) is
// mixed from the saturated states at p, with T between the lines' at p. The
// lever rule at T mixed states at two pressures, no state of the table
// (every one of 300 random states of R407C, R410A, R404A and R507A).
TEST(LinearModel, GlideStatesOfTemperatureAreStatesOfTheirPressure) {
  for (const char* blend : {"R407CPPF", "R410APPF"}) {
    Object table{std::string("INTERPOLATION.CREATELINEAR(P=[1e5, 4e6, 60], H=[1e5, 4.8e5, 120], "
                             "MEDIUMNAME=") +
                 blend + ")"};
    void* f = table.get();
    ASSERT_NE(f, nullptr) << blend;
    for (double p : {1.5e5, 6e5, 2e6})
      for (double q : {1e-6, 0.1, 0.6, 0.95, 1.0 - 1e-6})
        expectStatesOfTemperatureAreThePressuresState(
            f, p, q, 1e-9, std::string(blend) + " p = " + std::to_string(p) + " Pa, q = " + std::to_string(q));
  }
}

}  // namespace
}  // namespace korvella::test
