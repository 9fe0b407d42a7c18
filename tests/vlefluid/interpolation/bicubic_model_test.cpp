// Bicubic spline media: the settings checks, the tabulation of R134a, accuracy
// against the source, the inversions, saturation, and the table file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/table_file.h"
#include "korvella/vlefluid.h"
#include "numerics/bicubic.h"
#include "support/recording_context.h"
#include "support/two_phase_states_of_t.h"
#include "support/temp_folder.h"
#include "vlefluid/interpolation/faulty_source.h"
#include "vlefluid/interpolation/table_model_fixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/interpolation/bicubic_row_root.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_cell.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/spline_row.h"

namespace korvella::test {
namespace {

using Korvella::BicubicSplineInterpolationModel;
using Korvella::ModelMap;

BicubicSplineInterpolationModel* bicubicModel(const std::string& name, CallbackFunctions* context) {
  return tableModel<BicubicSplineInterpolationModel>(name, context);
}

using Object = TableObject;

// Node values and derivatives of one coefficient table, as the patches give
// them.
struct NodeData {
  std::vector<std::vector<double>> y, y1, y2, y12;
};

NodeData nodeData(const BicubicSplineInterpolationModel* m, int side, int q) {
  const int rows = m->config.nStepp, n = side ? m->nStephVapour : m->nStephLiquid;
  NodeData d;
  std::vector<double*> rowsOf[4];
  for (auto* layer : {&d.y, &d.y1, &d.y2, &d.y12}) layer->assign(rows, std::vector<double>(n, 0.0));
  int k = 0;
  for (auto* layer : {&d.y, &d.y1, &d.y2, &d.y12}) {
    for (auto& row : *layer) rowsOf[k].push_back(row.data());
    ++k;
  }
  NR_getRelevantData(m->knotsP.data(), (side ? m->KnotshVapour : m->KnotshLiquid).data(),
                     (side ? m->vapour : m->liquid)[q], rows, n, rowsOf[0].data(), rowsOf[1].data(),
                     rowsOf[2].data(), rowsOf[3].data());
  return d;
}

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
         {&r->columnStartSlopes[0], &r->columnEndSlopes[1]}) {
      EXPECT_EQ(set->T, 1e30);
      EXPECT_EQ(set->v, 1e30);
    }
  }

  // A lowest pressure below the triple point starts the table there (its
  // bubble line there at 71.5 kJ/kg).
  BicubicSplineInterpolationModel* low =
      bicubicModel(name("P=[100, 6e6, 10], H=[5e4, 4.6e5, 24]", ""), context);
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
  // The table saved into folder; empty when it could not be saved.
  std::string saved(const TempFolder& folder, CallbackFunctions* context) {
    BicubicSplineInterpolationModel* m = model();
    const std::string file = folder.path().string() + "/table.bic";
    return m && m->saveData(file, context) ? file : std::string();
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
  // Without either flag the T rows' end slopes are the step times 1/cp of
  // the end nodes.
  for (int side = 0; side < 2; ++side) {
    const int n = side ? m->nStephVapour : m->nStephLiquid;
    const double* steps = side ? m->stepVapour.data() : m->stepLiquid.data();
    double*** nodes = side ? m->nodesVapour : m->nodesLiquid;
    const NodeData T = nodeData(m, side, 0);
    for (int i = 0; i < m->config.nStepp; ++i)
      for (int j : {0, n - 1})
        EXPECT_NEAR(T.y2[i][j], steps[i] * nodes[3][i][j], 1e-9 * std::fabs(steps[i] * nodes[3][i][j]))
            << side << " " << i << " " << j;
  }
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

// A state the table gives at the lowest or highest enthalpy of its grid comes
// back by (p,T), (p,s) and (p,d) without an error: the general inversions
// find the row's end a rounding (next to the critical pressure, the blend)
// away from the target and take it, as the end's state meets the target. A
// temperature truly beyond the end is still said.
TEST_F(BicubicR134a, StatesAtTheGridsEnthalpyEndsComeBackWithoutAnError) {
  RecordingContext context;
  Object o(kR134a, context);
  ASSERT_NE(o.get(), nullptr);
  context.take();
  std::vector<std::string> said;
  for (int i = 0; i <= 300; i += 3) {
    const double p = std::exp(std::log(1e5) + (std::log(6e6) - std::log(1e5)) * i / 300.0);
    for (double h : {1.3e5, 4.6e5}) {
      double d, s, T, d2, h2, x2;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, o.get(), &d, &s, &T);
      ASSERT_GT(T, 0.0) << p << " " << h;
      // The phase call leaves the (p,T) call to the general steps.
      int phase;
      Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, o.get(), &phase);
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o.get(), &d2, &h2, &x2);
      EXPECT_NEAR(h2, h, 1e-9 * h) << "(p,T) at p=" << p;
      Korvella_VLEFluid_properties_psxi(p, s, nullptr, o.get(), &d2, &h2, &x2);
      EXPECT_NEAR(h2, h, 1e-9 * h) << "(p,s) at p=" << p;
      Korvella_VLEFluid_properties_pdxi(p, d, nullptr, o.get(), &h2, &x2, &d2);
      EXPECT_NEAR(h2, h, 1e-9 * h) << "(p,d) at p=" << p;
      for (const std::string& text : context.take()) said.push_back(text);
    }
  }
  EXPECT_TRUE(said.empty()) << said.size() << " messages, the first: " << said.front();
  double d, s, T, h;
  Korvella_VLEFluid_properties_phxi(2e6, 4.6e5, nullptr, o.get(), &d, &s, &T);
  Korvella_VLEFluid_properties_pTxi(2e6, T + 1.0, nullptr, o.get(), &d, &h, &s);
  EXPECT_TRUE(mentions(context.take(), "could not calculate h from T"));
}

// The saturation step reads a saturated state from the lower edge of its
// row's first cell alone; each of the nine quantities must be the patch's own
// value there, which the numerics' bicubic evaluation gives independently.
TEST_F(BicubicR134a, SaturatedStatesAreTheirPatchesValues) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  auto* cache = static_cast<VLEFluidMixtureCache*>(table.get());
  const double pc = m->knotspSat.back();
  int checked = 0;
  for (int i = 0; i + 1 < m->config.nStepp && m->knotsP[i] < pc; ++i)
    for (double w : {0.0, 0.37, 0.91}) {
      const double p = m->knotsP[i] + w * (m->knotsP[i + 1] - m->knotsP[i]);
      if (p >= pc) continue;
      m->computeSaturationProperties_pxi(p, nullptr, cache);
      for (int side = 0; side < 2; ++side) {
        const KorvellaFullState& got = side ? cache->state_v_dew : cache->state_l_bubble;
        using Getter = double (BicubicSplineInterpolationModel::*)(double, const double*,
                                                                   VLEFluidMixtureCache*);
        const struct {
          const char* name;
          double value;
          Getter bubble, dew;
        } quantities[] = {
            {"d", got.d, &BicubicSplineInterpolationModel::d_bubble_pxi,
             &BicubicSplineInterpolationModel::d_dew_pxi},
            {"s", got.s, &BicubicSplineInterpolationModel::s_bubble_pxi,
             &BicubicSplineInterpolationModel::s_dew_pxi},
            {"T", got.T, &BicubicSplineInterpolationModel::T_bubble_pxi,
             &BicubicSplineInterpolationModel::T_dew_pxi},
            {"cp", got.cp, &BicubicSplineInterpolationModel::cp_bubble_pxi,
             &BicubicSplineInterpolationModel::cp_dew_pxi},
            {"beta", got.beta, &BicubicSplineInterpolationModel::beta_bubble_pxi,
             &BicubicSplineInterpolationModel::beta_dew_pxi},
            {"kappa", got.kappa, &BicubicSplineInterpolationModel::kappa_bubble_pxi,
             &BicubicSplineInterpolationModel::kappa_dew_pxi},
            {"w", got.w, &BicubicSplineInterpolationModel::w_bubble_pxi,
             &BicubicSplineInterpolationModel::w_dew_pxi},
            {"eta", got.eta, &BicubicSplineInterpolationModel::eta_bubble_pxi,
             &BicubicSplineInterpolationModel::eta_dew_pxi},
            {"lambda", got.lambda, &BicubicSplineInterpolationModel::lambda_bubble_pxi,
             &BicubicSplineInterpolationModel::lambda_dew_pxi},
        };
        for (const auto& q : quantities) {
          const double want = (m->*(side ? q.dew : q.bubble))(p, nullptr, cache);
          EXPECT_NEAR(q.value, want, 1e-12 * std::fabs(want))
              << q.name << (side ? " dew" : " bubble") << " p=" << p;
          ++checked;
        }
      }
    }
  EXPECT_GT(checked, 500);
}

// The saturation lines' knot intervals come from bins and a short walk; they
// must be the bisection's: the last knot at or below x (at most the
// second-last), the first below the first knot, on the knots themselves too.
TEST(BicubicModel, KnotIntervalsAreTheBisections) {
  std::vector<std::vector<double>> sets;
  std::vector<double> cosine(200), clustered;
  for (int i = 0; i < 200; ++i)
    cosine[i] = 1e5 + 4e6 * (1 - std::cos(i * 3.141592653589793 / 199)) / 2;
  for (int i = 0; i < 40; ++i) clustered.push_back(i < 30 ? 250.0 + 1e-9 * i : 300.0 + i);
  sets.push_back(cosine);
  sets.push_back(clustered);
  for (const auto& knots : sets) {
    Korvella::KnotIntervals intervals;
    const int n = static_cast<int>(knots.size());
    intervals.build(knots.data(), n);
    std::vector<double> xs = {knots.front() - 1.0, knots.back() + 1.0, -1e300, 1e300};
    for (int k = 0; k < n; ++k)
      for (double x : {knots[k], std::nextafter(knots[k], -1e300), std::nextafter(knots[k], 1e300)})
        xs.push_back(x);
    for (int k = 0; k + 1 < n; ++k) xs.push_back(0.3 * knots[k] + 0.7 * knots[k + 1]);
    for (double x : xs) {
      int want = 0;
      for (int k = 1; k <= n - 2; ++k)
        if (knots[k] <= x) want = k;
      EXPECT_EQ(intervals.find(x), want) << "x=" << x;
    }
    EXPECT_EQ(intervals.find(std::nan("")), -1);
  }
  // Knots that do not increase strictly are left to the bisection.
  Korvella::KnotIntervals flat;
  const double repeated[] = {1.0, 2.0, 2.0, 3.0};
  flat.build(repeated, 4);
  EXPECT_EQ(flat.find(2.5), -1);
}

// The cell blocks are laid out for cache lines: a block's first patch (T)
// must start one, or the three patches a state reads span a line more.
TEST(BicubicModel, CellBlockStorageStartsOnACacheLine) {
  for (size_t n : {size_t{1}, size_t{7}, size_t{144}, size_t{1} << 20}) {
    std::vector<double, Korvella::CacheLineAllocator<double>> block(n);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 64, 0u) << n;
  }
}

// In the cells around the critical pressure a (p,T) state's enthalpy comes
// from an iteration on the blended values that may end without evaluating its
// last step; it must still end where the (p,h) call at that enthalpy gives
// back T to the iteration's tolerance (1e-12 of T), for T of the liquid and
// the vapour side, the blended band next to the lines and far from them.
TEST_F(BicubicR134a, NearCriticalTemperatureSearchEndsAtItsTolerance) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  ASSERT_GE(m->nearCriticalFirst, 0);
  const double pLow = m->knotsP[m->nearCriticalFirst], pHigh = m->knotsP[m->nearCriticalLast + 1];
  Object pT{kR134a};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> ps(pLow, pHigh), hs(1.5e5, 4.5e5);
  int states = 0, misses = 0;
  double worst = 0;
  while (states < 400) {
    const double p = ps(random), h = hs(random);
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, table.get(), &d, &s, &T);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, table.get());
    if (q > 0.0 && q < 1.0) continue;
    ++states;
    double dBack, hBack, sBack;
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, pT.get(), &dBack, &hBack, &sBack);
    const double TBack = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hBack, nullptr, table.get());
    const double miss = std::fabs(TBack - T) / T;
    worst = std::max(worst, miss);
    if (!(miss <= 1.5e-12) && misses++ < 3)
      ADD_FAILURE() << "p=" << p << " T=" << T << ": h=" << hBack << " gives T=" << TBack;
  }
  EXPECT_EQ(misses, 0) << "worst " << worst;
}

// Around the critical pressure a state's record and a search for T read the
// two rows of a cell as cubics in h, the edges of its cells, kept with the
// table; a search reads the grid's own patch as a cubic in h, formed once per
// cell and read again while its steps stay in the cell. The record's T, v
// and s must be those of a whole state to the bit (a record call answers as
// the general steps do), and, as the search's T over enthalpies taken in
// random order along one pressure, the full patch sums' to rounding, its
// slope over h theirs (a central difference); on both sides, next to the
// lines and far from them.
TEST_F(BicubicR134a, NearCriticalBlendFromRowEdgesIsTheFullSums) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  ASSERT_GE(m->nearCriticalFirst, 0);
  using Near = BicubicSplineInterpolationModel::NearCritical;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int blended = 0, differing = 0, off = 0;
  double worstT = 0.0, worstSlope = 0.0;
  std::string first, firstOff;
  for (int line = 0; line < 80; ++line) {
    const int row = m->nearCriticalFirst + line % (m->nearCriticalLast - m->nearCriticalFirst + 1);
    const int side = line / 2 % 2;
    const double p = m->knotsP[row] + unit(random) * (m->knotsP[row + 1] - m->knotsP[row]);
    const double hSat = m->saturationEnthalpy(side, p);
    const double limit = side ? m->highEnthalpy : m->lowEnthalpy;
    const int n = side ? m->nStephVapour : m->nStephLiquid;
    const double* knotsH = (side ? m->KnotshVapour : m->KnotshLiquid).data();
    const double offset = m->startOffset(side, row, p, hSat);
    BicubicSplineInterpolationModel::TemperatureLine along(*m, side, row, p, offset, hSat);
    for (int k = 0; k < 50; ++k) {
      // Densest next to the line, where the blend moves.
      const double f = unit(random);
      const double h = hSat + f * f * f * 0.5 * (limit - hSat);
      const double x = m->indexFrom(side, offset, h, hSat);
      const int j = !(x > 0.0) ? 0 : x >= n - 2 ? n - 2 : static_cast<int>(x);
      double**** const* tables = side ? m->vapour : m->liquid;
      if (!tables[0][row][j]) continue;
      const Korvella::spline::CellPoint at =
          Korvella::spline::cellPoint(m->knotsP.data(), knotsH, row, j, p, x, false);
      double full[Korvella::kBicubicQuantities];
      for (int q = 0; q < Korvella::kBicubicQuantities; ++q)
        full[q] = tables[q][row][j] ? Korvella::spline::dot16(tables[q][row][j], at.value) : 0.0;
      const double patchT = full[0];
      double record[Korvella::kBicubicQuantities];
      std::copy(full, full + Korvella::kBicubicQuantities, record);
      m->nearCriticalValues(side, row, p, h, full, Near::Temperature);
      double slope = 0.0;
      const double T = along.at(h, &slope);
      double lean[3] = {record[0], record[1], record[2]};
      double whole[Korvella::kBicubicQuantities], sums[Korvella::kBicubicQuantities];
      std::copy(record, record + Korvella::kBicubicQuantities, whole);
      std::copy(record, record + Korvella::kBicubicQuantities, sums);
      m->nearCriticalValues(side, row, p, h, record, Near::Record);
      m->nearCriticalValues(side, row, p, h, whole, Near::All);
      // A search for s or v blends T, v and s from the patch sums.
      m->nearCriticalValues(side, row, p, h, sums, Near::Search);
      double rows[3], weight = 0.0;
      if (m->nearCriticalRows(side, row, p, h, rows, &weight))
        for (int q = 0; q < 3; ++q) lean[q] = BicubicSplineInterpolationModel::blended(lean[q], rows[q], weight);
      if (full[0] != patchT) ++blended;
      if ((std::memcmp(lean, record, sizeof lean) != 0 || std::memcmp(lean, whole, sizeof lean) != 0) &&
          differing++ == 0)
        first = "side " + std::to_string(side) + " p=" + std::to_string(p) + " h=" + std::to_string(h);
      // A few units in the last place (other sums of the same terms).
      double dRecord = 0.0;
      for (int q = 0; q < 3; ++q) dRecord = std::max(dRecord, std::fabs(lean[q] - sums[q]) / std::fabs(sums[q]));
      const double dT = std::max(std::fabs(T - full[0]) / full[0], dRecord);
      // The full sums' T a small step to either side.
      double beside[2] = {NAN, NAN};
      const double dh = 1e-6 * std::fabs(h);
      for (int k = 0; k < 2; ++k) {
        const double hk = h + (k ? dh : -dh), xk = m->indexFrom(side, offset, hk, hSat);
        const int jk = !(xk > 0.0) ? 0 : xk >= n - 2 ? n - 2 : static_cast<int>(xk);
        if (!tables[0][row][jk] || !tables[3][row][jk]) continue;
        double y[Korvella::kBicubicQuantities];
        const Korvella::spline::CellPoint point =
            Korvella::spline::cellPoint(m->knotsP.data(), knotsH, row, jk, p, xk, false);
        for (int q = 0; q < Korvella::kBicubicQuantities; ++q)
          y[q] = tables[q][row][jk] ? Korvella::spline::dot16(tables[q][row][jk], point.value) : 0.0;
        m->nearCriticalValues(side, row, p, hk, y, Near::Temperature);
        beside[k] = y[0];
      }
      const double difference = (beside[1] - beside[0]) / (2.0 * dh);
      // (where a cell beside lacks T or 1/cp, no difference: 0)
      const double dSlope =
          std::isfinite(difference) ? std::fabs(slope - difference) / std::fabs(difference) : 0.0;
      worstT = std::max(worstT, dT);
      worstSlope = std::max(worstSlope, dSlope);
      if (!(dT <= 4e-15 && dSlope <= 1e-6) && off++ == 0)
        firstOff = "side " + std::to_string(side) + " p=" + std::to_string(p) +
                   " h=" + std::to_string(h) + ": T " + std::to_string(T) + " for " +
                   std::to_string(full[0]);
    }
  }
  EXPECT_GT(blended, 1000);
  EXPECT_EQ(differing, 0) << "first record at " << first;
  EXPECT_EQ(off, 0) << "first value at " << firstOff << "; worst T, v, s " << worstT
                    << ", slope " << worstSlope;
}

// A (p,T) search skips evaluating its row's ends where the target lies
// between bounds kept per row: the ends' temperatures (the liquid side's
// negated, as they fall along the row) must stay within them everywhere in
// the row's pressure cell, and the bounds must leave room for most targets;
// a row given a guide to its cell must rise (negated) from edge to edge.
TEST_F(BicubicR134a, TemperatureRowBoundsHoldAlongEveryRow) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  int bounded = 0, guided = 0, rows = 0, outside = 0;
  std::string first;
  for (int side = 0; side < 2; ++side) {
    ASSERT_FALSE(m->temperatureStretch[side].empty());
    const int n = side ? m->nStephVapour : m->nStephLiquid;
    const double sign = side ? 1.0 : -1.0;
    for (int i = 0; i + 1 < m->config.nStepp; ++i) {
      const Korvella::spline::RowStretch& s = m->temperatureStretch[side][i];
      ++rows;
      if (!(s.loMax < s.hiMin)) continue;
      ++bounded;
      // A guide is only kept for a row whose edges rise (negated: fall) at
      // every pressure of the cell.
      if (s.guide) {
        ++guided;
        for (int k = 0; k <= 16; ++k) {
          const double p = m->knotsP[i] + k / 16.0 * (m->knotsP[i + 1] - m->knotsP[i]);
          const Korvella::spline::Row row((side ? m->vapour : m->liquid)[0], i, m->knotsP.data(),
                                          p, (side ? m->KnotshVapour : m->KnotshLiquid).data(), n,
                                          1.0);
          for (int j = 0; j + 2 < n; ++j)
            if (!(sign * row.edge(j + 1) > sign * row.edge(j)) && outside++ == 0)
              first = "guided side " + std::to_string(side) + " row " + std::to_string(i);
        }
      }
      for (int k = 0; k <= 64; ++k) {
        const double p = m->knotsP[i] + k / 64.0 * (m->knotsP[i + 1] - m->knotsP[i]);
        const Korvella::spline::Row row((side ? m->vapour : m->liquid)[0], i, m->knotsP.data(), p,
                                        (side ? m->KnotshVapour : m->KnotshLiquid).data(), n, 1.0);
        double a[4];
        ASSERT_TRUE(row.cubic(n - 2, a));
        const double low = sign * row.edge(0), high = sign * Korvella::spline::cubicAt(a, 1.0);
        if (!(low <= s.loMax && high >= s.hiMin) && outside++ == 0)
          first = "side " + std::to_string(side) + " row " + std::to_string(i) +
                  " p=" + std::to_string(p);
      }
    }
  }
  EXPECT_EQ(outside, 0) << "first at " << first;
  EXPECT_GT(bounded, rows * 3 / 4);
  EXPECT_GT(guided, rows / 2);
}

// The temperature's root along a guided row, found from the guide's cell,
// is the whole row's: across every guided row, at pressures across its cell
// and temperatures between its bounds, the cell must be the whole row's
// search's and the row's temperature at the point the target to a few units
// in its last place (the rounding of the cubic's sum). So must it be from
// the start table's cell, and from a start two or more cells astray, which
// neither the cell nor its neighbour brackets.
TEST_F(BicubicR134a, GuidedRowRootsAreTheWholeRowsRoots) {
  namespace spline = Korvella::spline;
  BicubicSplineInterpolationModel* m = model();
  ASSERT_TRUE(m);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  bool guided = false;
  for (int side = 0; side < 2; ++side) {
    const int n = side ? m->nStephVapour : m->nStephLiquid;
    const double* knotsRow = side ? m->KnotshVapour.data() : m->KnotshLiquid.data();
    for (int i = 0; i + 1 < m->config.nStepp; ++i) {
      const spline::RowStretch& stretch = m->temperatureStretch[side][i];
      if (!stretch.guide) continue;
      guided = true;
      for (int k = 0; k < 40; ++k) {
        const double p = m->knotsP[i] + unit(random) * (m->knotsP[i + 1] - m->knotsP[i]);
        const double rising = stretch.loMax + unit(random) * (stretch.hiMin - stretch.loMax);
        const spline::Row row(side ? m->vapour[0] : m->liquid[0], i, m->knotsP.data(), p, knotsRow,
                              n, 1.0);
        const Korvella::bicubic::Negated<spline::Row> falling(m->liquid[0], i, m->knotsP.data(), p,
                                                              knotsRow, n, 1.0);
        const spline::RowRoot whole =
            spline::solveRow(row, side ? rising : -rising, 0.0, n - 1, 0, n - 2);
        SCOPED_TRACE("side " + std::to_string(side) + " row " + std::to_string(i) +
                     " p=" + std::to_string(p) + " T=" + std::to_string(std::fabs(rising)));
        ASSERT_TRUE(whole.found);
        const int start = m->temperatureStart(side, i, p, rising);
        EXPECT_GE(start, 0);
        const int astray = whole.j >= 2 ? whole.j - 2 : whole.j + 2;
        for (int from : {-1, start, astray}) {
          SCOPED_TRACE("start " + std::to_string(from));
          const spline::RowRoot root =
              side ? Korvella::bicubic::rowRoot(row, rising, stretch, -1, from)
                   : Korvella::bicubic::rowRoot(falling, rising, stretch, -1, from);
          ASSERT_TRUE(root.found);
          EXPECT_EQ(root.j, whole.j);
          double a[4];
          ASSERT_TRUE(side ? row.cubic(root.j, a) : falling.cubic(root.j, a));
          EXPECT_LE(std::fabs(spline::cubicAt(a, root.u) - rising), 4e-16 * std::fabs(rising));
        }
      }
    }
  }
  EXPECT_TRUE(guided);
}

// A saturated enthalpy at p is summed from the saturation knots' interval
// the bins give; it must be the lines' own (their general evaluation) to the
// bit, on both lines, one at a time and both at once, on and between the
// knots, from the second pressure row up to the critical pressure.
TEST_F(BicubicR134a, SaturatedEnthalpiesAreTheLinesOwn) {
  BicubicSplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  VLEFluidMixtureCache* cache = m->mixtureCache;
  const double pc = m->knotspSat.back();
  std::vector<double> ps(m->knotspSat.begin(), m->knotspSat.end());
  std::mt19937 random(3);
  std::uniform_real_distribution<double> lnP(std::log(m->knotsP[1]), std::log(pc));
  for (int k = 0; k < 3000; ++k) ps.push_back(std::exp(lnP(random)));
  int summed = 0, differing = 0;
  std::string first;
  for (double p : ps) {
    if (p < m->knotsP[1] || p >= pc) continue;
    const double lines[2] = {m->h_bubble_pxi(p, nullptr, cache), m->h_dew_pxi(p, nullptr, cache)};
    double both[2];
    m->h_bubble_dew_pxi(p, cache, &both[0], &both[1]);
    const double alone[2] = {m->hSaturated(0, p, cache), m->hSaturated(1, p, cache)};
    if (m->lineInterval(p, cache) >= 0) ++summed;
    if ((std::memcmp(lines, both, sizeof lines) != 0 || std::memcmp(lines, alone, sizeof lines) != 0) &&
        differing++ == 0)
      first = "p=" + std::to_string(p);
  }
  EXPECT_GT(summed, 2500);
  EXPECT_EQ(differing, 0) << "first at " << first;
}

// Above the critical pressure the steam mass fraction says which side of the
// critical temperature (374.21 K for R134a) the state lies on; it must be the
// state's own, whatever state the object held before.
TEST_F(BicubicR134a, PhaseAboveTheCriticalPressureIsTheStatesOwn) {
  void* o = table.get();
  const double p = 5e6, Tc = 374.21;
  for (double T : {360.0, 390.0}) {
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &d, &h, &s);
    const double want = T > Tc ? 1.0 : 0.0;
    for (double previous : {250.0, 420.0}) {
      auto after = [&](double q) {
        return ::testing::Message() << "T=" << T << " after " << previous << " K: " << q;
      };
      const auto setPrevious = [&] {
        double d0, h0, s0;
        Korvella_VLEFluid_properties_pTxi(p, previous, nullptr, o, &d0, &h0, &s0);
      };
      setPrevious();
      const double qT = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, nullptr, o);
      EXPECT_EQ(qT, want) << after(qT);
      setPrevious();
      const double qh = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o);
      EXPECT_EQ(qh, want) << after(qh);
      setPrevious();
      const double qs = Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(p, s, nullptr, o);
      EXPECT_EQ(qs, want) << after(qs);
    }
  }
}

// An object's answer for (p,T), (p,s) or (p,d) must not depend on the state
// it held before: two objects reach the same states from different previous
// ones, below and above the critical pressure, and must agree to the bit.
TEST_F(BicubicR134a, InversionsDoNotDependOnThePreviousState) {
  Object other{kR134a};
  void* objects[2] = {table.get(), other.get()};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> lnP(std::log(1.2e5), std::log(5.5e6)), Ts(250.0, 420.0);
  auto previous = [&](void* o) {
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(std::exp(lnP(random)), Ts(random), nullptr, o, &d, &h, &s);
  };
  int differing = 0;
  std::string first;
  for (int k = 0; k < 3000; ++k) {
    const double p = std::exp(lnP(random)), T = Ts(random);
    double a[2][9];
    for (int m = 0; m < 2; ++m) {
      double* r = a[m];
      previous(objects[m]);
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, objects[m], &r[0], &r[1], &r[2]);
      previous(objects[m]);
      Korvella_VLEFluid_properties_psxi(p, a[0][2], nullptr, objects[m], &r[3], &r[4], &r[5]);
      previous(objects[m]);
      Korvella_VLEFluid_properties_pdxi(p, a[0][0], nullptr, objects[m], &r[6], &r[7], &r[8]);
    }
    if (std::memcmp(a[0], a[1], sizeof a[0]) != 0 && differing++ == 0)
      first = "p=" + std::to_string(p) + " T=" + std::to_string(T);
  }
  EXPECT_EQ(differing, 0) << "first at " << first;
}

// A call that reads only d, h, p, s, T (a properties block, those getters,
// the quality) may leave the rest of the state for later; what it answers
// must be, to the bit, what an object that computed the state whole answers,
// and what a later call reads of the rest too: one- and two-phase (p,h), (p,T)
// at the state's temperature, states beside the saturation lines and in the
// cells around the critical pressure, with and without transport, after
// previous states of every kind.
TEST_F(BicubicR134a, RecordCallsAnswerAsObjectsThatComputeWhole) {
  Object record[2] = {Object(kR134a, nullptr, 0), Object(kR134a, nullptr, 1)};
  // Whole (p,h) and (p,T) states on objects of their own: an object holding
  // a two-phase state answers a (p,T) call at its temperature with it.
  Object whole{kR134a}, wholeT{kR134a}, lines{kR134a};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto logBetween = [&](double a, double b) {
    return std::exp(std::log(a) + unit(random) * (std::log(b) - std::log(a)));
  };
  // Each record object starts from a state of its own.
  auto previous = [&](void* o) {
    double a, b, c;
    const double p = logBetween(1.2e5, 5.5e6), h = 1.4e5 + unit(random) * 3.1e5;
    if (unit(random) < 0.5)
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, o, &a, &b, &c);
    else
      Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, o, &a, &b, &c, &a, &b, &c, &a,
                                                  &b, &c, &a);
  };
  struct Answers {
    double record[4], rest[10];
  };
  // The record (d, s or h, T or s, q) and then the rest: the quality of a
  // (p,T) state is its rest's first value.
  auto answers = [](void* o, bool byT, double p, double y, bool wholeFirst) {
    Answers a;
    double* r = a.rest;
    auto rest = [&] {
      if (byT)
        Korvella_VLEFluid_additionalProperties_pTxi(p, y, nullptr, o, &r[0], &r[1], &r[2], &r[3],
                                                    &r[4], &r[5], &r[6], &r[7], &r[8], &r[9]);
      else
        Korvella_VLEFluid_additionalProperties_phxi(p, y, nullptr, o, &r[0], &r[1], &r[2], &r[3],
                                                    &r[4], &r[5], &r[6], &r[7], &r[8], &r[9]);
    };
    if (wholeFirst) rest();
    if (byT) {
      Korvella_VLEFluid_properties_pTxi(p, y, nullptr, o, &a.record[0], &a.record[1],
                                        &a.record[2]);
      a.record[3] = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, y, nullptr, o);
    } else {
      Korvella_VLEFluid_properties_phxi(p, y, nullptr, o, &a.record[0], &a.record[1],
                                        &a.record[2]);
      a.record[3] = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, y, nullptr, o);
    }
    if (!wholeFirst) rest();
    r[7] = 0.0;  // the row of a pure medium is not written
    return a;
  };
  std::vector<std::pair<double, double>> states;
  for (int k = 0; k < 600; ++k) {
    const double p = logBetween(1.2e5, 5.5e6);
    states.push_back({p, 1.4e5 + unit(random) * 3.1e5});
    // The cells around the critical pressure (4.06 MPa).
    states.push_back({3.4e6 + unit(random) * 1.1e6, 2.2e5 + unit(random) * 2.2e5});
    // Beside and on the saturation lines, inside and outside the rows'
    // bounds of them.
    const double pl = logBetween(1.2e5, 4e6);
    const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pl, nullptr, lines.get());
    const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(pl, nullptr, lines.get());
    const double off = (unit(random) - 0.5) * 2e-2 * (hd - hb);
    states.push_back({pl, (k % 2 ? hb : hd) + (k % 5 == 0 ? 0.0 : off)});
  }
  int differing = 0;
  std::string first;
  for (const auto& [p, h] : states) {
    const Answers wholePh = answers(whole.get(), false, p, h, true);
    const double T = wholePh.record[2];
    const Answers wholePT = answers(wholeT.get(), true, p, T, true);
    for (Object& o : record)
      for (bool byT : {false, true}) {
        previous(o.get());
        const Answers got = answers(o.get(), byT, p, byT ? T : h, false);
        const Answers& want = byT ? wholePT : wholePh;
        if (std::memcmp(&got, &want, sizeof got) != 0 && differing++ == 0)
          first = "p=" + std::to_string(p) + " h=" + std::to_string(h) + (byT ? " (p,T)" : " (p,h)") +
                  (&o == &record[0] ? " without" : " with") + " transport";
      }
  }
  EXPECT_EQ(differing, 0) << "first at " << first;
}

// Byte positions in a saved file, counted from its end (the head before the
// grid sizes has strings of any length).
struct FileLayout {
  long long size, sizes, hCritical, bubbleEnthalpy, knotsP, knotsTSat, vapourBlock, liquidBlock,
      sigma;
  FileLayout(long long bytes, const BicubicSplineInterpolationModel* m) : size(bytes) {
    const long long R = m->config.nStepp, S = m->config.nStepSat, H = m->config.nSteph;
    const long long blocks = 36 * R * (m->nStephVapour + m->nStephLiquid);
    hCritical = size - 8 * (3 * R + 6 * S + 2 * H + blocks + S) - 8;
    sizes = hCritical - 20;
    bubbleEnthalpy = hCritical + 8 + 8 * 2 * R;
    knotsP = bubbleEnthalpy + 8 * 4 * S;
    knotsTSat = knotsP + 8 * (R + S);
    vapourBlock = size - 8 * (S + blocks);
    liquidBlock = vapourBlock + 8 * 36 * R * m->nStephVapour;
    sigma = size - 8 * S;
  }
  // Layer 4 q + k (k: value, d/dp, d/dindex, cross derivative) of quantity q
  // of a side's node block, at row r and column j.
  long long node(const BicubicSplineInterpolationModel* m, int side, int layer, int r,
                 int j) const {
    const long long R = m->config.nStepp, n = side ? m->nStephVapour : m->nStephLiquid;
    return (side ? vapourBlock : liquidBlock) + 8 * ((layer * R + r) * n + j);
  }
};

std::vector<char> readBytes(const std::string& file) {
  std::vector<char> bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

void writeBytes(const std::string& file, const std::vector<char>& bytes) {
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

template <typename T>
void put(std::vector<char>& bytes, long long offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

std::string loadName(const std::string& file) {
  return "INTERPOLATION.LOADBICUBICSPLINE(FILENAME=\"" + file + "\")";
}

// A copy of the saved table file of m with the temperature node of the
// vapour block at row r and column j set to value, written as name in folder.
std::string withVapourNode(const TempFolder& folder, const std::string& file,
                           const BicubicSplineInterpolationModel* m, int r, int j, double value,
                           const char* name) {
  std::vector<char> bytes = readBytes(file);
  const FileLayout at(static_cast<long long>(bytes.size()), m);
  put<double>(bytes, at.vapourBlock + 8 * (static_cast<long long>(r) * m->nStephVapour + j), value);
  const std::string changed = folder.path().string() + "/" + name;
  writeBytes(changed, bytes);
  return changed;
}

TEST_F(BicubicR134a, SavedTablesLoadAgain) {
  TempFolder folder;
  RecordingContext context;
  BicubicSplineInterpolationModel* m = model();
  const std::string file = saved(folder, context);
  ASSERT_FALSE(file.empty());
  BicubicSplineInterpolationModel* loaded = bicubicModel(loadName(file), context);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->nodesVapour, nullptr);
  EXPECT_EQ(loaded->nodesLiquid, nullptr);
  // Node values, first and cross derivatives of every table survive.
  double worst = 0;
  for (int side = 0; side < 2; ++side)
    for (int q = 0; q < Korvella::kBicubicQuantities; ++q) {
      const NodeData a = nodeData(m, side, q), b = nodeData(loaded, side, q);
      const std::vector<std::vector<double>> NodeData::*layers[] = {&NodeData::y, &NodeData::y1,
                                                                    &NodeData::y2, &NodeData::y12};
      // Rounding is relative to the largest entry of a layer: the patches
      // mix the node data of a cell.
      for (auto layer : layers) {
        double scale = 0;
        for (const auto& row : a.*layer)
          for (double x : row) scale = std::max(scale, std::fabs(x));
        for (size_t i = 0; i < (a.*layer).size(); ++i)
          for (size_t j = 0; j < (a.*layer)[i].size(); ++j) {
            const double x = (a.*layer)[i][j], y = (b.*layer)[i][j];
            const double miss = x == y ? 0 : std::fabs(x - y) / scale;
            worst = std::max(worst, miss);
            ASSERT_LE(miss, 1e-12) << side << " " << q << " " << i << " " << j << ": " << x << " " << y;
          }
      }
    }
  RecordProperty("worstRelativeNodeMiss", std::to_string(worst));
  // Rebuilding the coefficients of a loaded model keeps every patch.
  const double**** before = const_cast<const double****>(loaded->vapour[0]);
  const double sample = loaded->liquid[2][3][4][1][2];
  loaded->tabulateSpline();
  EXPECT_EQ(const_cast<const double****>(loaded->vapour[0]), before);
  EXPECT_EQ(loaded->liquid[2][3][4][1][2], sample);
  Object again(loadName(file));
  for (double p : {2e5, 1e6, 5e6})
    for (double h : {1.5e5, 2.5e5, 4.4e5})
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, again.get()),
                  Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()), 1e-9);
}

// A table file of another kind names what it is and stops the load.
TEST(BicubicModel, OtherTableFilesAreNamedAndRefused) {
  TempFolder folder;
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_LOG_MESSAGE);
  const struct {
    int code;
    const char* log;
  } cases[] = {{Korvella::TABLE_FILE_LINEAR, "It is a linear interpolation data file!"},
               {Korvella::TABLE_FILE_SPLINE, "It is an old Spline interpolation data file!"}};
  for (const auto& c : cases) {
    const std::string file = folder.path().string() + "/other" + std::to_string(c.code) + ".tab";
    {
      Korvella::AtomicFileWriter w;
      FILE* f = w.open(file);
      Korvella::TableFileHead head;
      head.typeCode = c.code;
      head.p_steps = 10;
      head.p_min = 1;
      head.p_max = 2;
      ASSERT_TRUE(Korvella::writeTableFileHead(f, head));
      ASSERT_TRUE(w.commit());
    }
    context.take();
    EXPECT_EQ(bicubicModel(loadName(file), context), nullptr);
    const std::vector<std::string> texts = context.take();
    EXPECT_TRUE(mentions(texts, "does not contain valid Bicubic Spline data")) << c.code;
    EXPECT_TRUE(mentions(texts, c.log)) << c.code;
    EXPECT_TRUE(mentions(texts, "Stopping loading procedure!")) << c.code;
  }
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
}

TEST_F(BicubicR134a, DamagedFilesAreRefused) {
  TempFolder folder;
  RecordingContext context;
  BicubicSplineInterpolationModel* m = model();
  const std::string file = saved(folder, context);
  ASSERT_FALSE(file.empty());
  const std::vector<char> good = readBytes(file);
  const FileLayout at(static_cast<long long>(good.size()), m);
  const struct {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
  } cases[] = {
      {"cut short in the liquid block", [&](std::vector<char>& b) { b.erase(b.end() - 1000, b.end()); }},
      {"without its last byte", [&](std::vector<char>& b) { b.pop_back(); }},
      {"rows differ from the head", [&](std::vector<char>& b) { put<int32_t>(b, at.sizes + 8, m->config.nStepp + 1); }},
      {"more vapour nodes than index knots",
       [&](std::vector<char>& b) { put<int32_t>(b, at.sizes, m->config.nSteph + 1); }},
      {"a negative saturation count", [&](std::vector<char>& b) { put<int32_t>(b, at.sizes + 12, -7); }},
      {"a huge index count", [&](std::vector<char>& b) { put<int32_t>(b, at.sizes + 16, 0x7fffffff); }},
      {"a pressure knot out of order", [&](std::vector<char>& b) { put<double>(b, at.knotsP + 8 * 3, 1e9); }},
      {"a NaN pressure knot", [&](std::vector<char>& b) { put<double>(b, at.knotsP + 8, std::nan("")); }},
  };
  for (const auto& c : cases) {
    std::vector<char> bytes = good;
    c.damage(bytes);
    const std::string damaged = folder.path().string() + "/damaged.bic";
    writeBytes(damaged, bytes);
    context.take();
    Object o(loadName(damaged), context);
    EXPECT_EQ(o.get(), nullptr) << c.what;
    EXPECT_TRUE(mentions(context.take(), "was not loaded")) << c.what;
  }
  // One value that is no number where states are answered from; the message
  // names the place. The stored value is checked first, so that each damage
  // lands where it is said to.
  const double nan = std::nan(""), inf = HUGE_VAL;
  const int nV = m->nStephVapour, nL = m->nStephLiquid, rows = m->config.nStepp;
  const NodeData liquidT = nodeData(m, 0, 0), vapourW = nodeData(m, 1, 6);
  const struct {
    const char* what;
    long long offset;
    double stored, damage;
    const char* named;
  } values[] = {
      {"liquid temperature node", at.node(m, 0, 0, rows / 2, nL / 3),
       liquidT.y[rows / 2][nL / 3], nan, "a liquid-side node value"},
      {"vapour speed-of-sound cross derivative", at.node(m, 1, 4 * 6 + 3, rows - 2, nV - 1),
       vapourW.y12[rows - 2][nV - 1], inf, "a vapour-side node value"},
      {"bubble enthalpy", at.bubbleEnthalpy + 8 * 5, m->bubbleEnthalpy[5], nan,
       "a saturation value"},
      {"saturation surface tension", at.sigma + 8 * 3, m->sigmaSat[3], inf,
       "a saturation surface tension"},
      {"saturation temperature knot", at.knotsTSat + 8 * 2, m->knotsTSat[2], -inf, "a grid knot"},
      {"critical pressure", 52, m->critical_pressure, nan, "a head value"},
      {"critical enthalpy", at.hCritical, m->hCritical, nan, "a head value"},
  };
  int copy = 0;
  for (const auto& v : values) {
    SCOPED_TRACE(v.what);
    double stored;
    std::memcpy(&stored, good.data() + v.offset, 8);
    ASSERT_EQ(stored, v.stored);
    std::vector<char> bytes = good;
    put<double>(bytes, v.offset, v.damage);
    // A file name of its own: a medium name that was made once is not read again.
    const std::string damaged =
        folder.path().string() + "/not_a_number" + std::to_string(++copy) + ".bic";
    writeBytes(damaged, bytes);
    context.take();
    Object o(loadName(damaged), context);
    EXPECT_EQ(o.get(), nullptr);
    EXPECT_TRUE(mentions(context.take(), std::string(v.named) + " is not a finite number"));
  }
}

// A node without data (-1) in a file leaves the cells around it without
// patches: the model answers them as missing, and the host gets -1.
TEST_F(BicubicR134a, NodeWithoutDataLeavesItsCellsMissing) {
  TempFolder folder;
  RecordingContext context;
  BicubicSplineInterpolationModel* m = model();
  const std::string file = saved(folder, context);
  ASSERT_FALSE(file.empty());
  const int nV = m->nStephVapour, r = 10, j = nV / 2;
  const std::string holed = withVapourNode(folder, file, m, r, j, -1.0, "holed.bic");
  BicubicSplineInterpolationModel* loaded = bicubicModel(loadName(holed), context);
  ASSERT_NE(loaded, nullptr);
  auto missingCells = [](const BicubicSplineInterpolationModel* t) {
    int count = 0;
    for (int i = 0; i + 1 < t->config.nStepp; ++i)
      for (int k = 0; k + 1 < t->nStephVapour; ++k) count += t->vapour[0][i][k] == nullptr;
    return count;
  };
  EXPECT_EQ(missingCells(loaded), 4);
  const double p = std::sqrt(m->knotsP[r] * m->knotsP[r + 1]);
  Object holedObject(loadName(holed), context);
  const double hDew =
      Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, holedObject.get());
  const double h = hDew + (j + 0.5) * (m->highEnthalpy - hDew) / (nV - 1);
  KorvellaFullState state{};
  int row, column;
  loaded->Values(p, h, &state, &row, &column, hDew, 1);
  EXPECT_EQ(row, r);
  EXPECT_EQ(column, j);
  EXPECT_EQ(state.T, -1e20);
  context.take();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, holedObject.get()), -1);
  EXPECT_TRUE(mentions(context.take(), "The table has no data at"));
  // Saved again, the valid nodes of the missing cells are kept.
  const std::string resaved = folder.path().string() + "/resaved.bic";
  ASSERT_TRUE(loaded->saveData(resaved, context));
  BicubicSplineInterpolationModel* again = bicubicModel(loadName(resaved), context);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(missingCells(again), 4);
}

// A damaged node value that passes the reader (a finite temperature far
// below zero) gives the cells around it states without a positive
// temperature: the host gets -1 there, never such a state.
TEST_F(BicubicR134a, StatesWithoutAPositiveTemperatureAreNoAnswer) {
  TempFolder folder;
  RecordingContext context;
  BicubicSplineInterpolationModel* m = model();
  const std::string file = saved(folder, context);
  ASSERT_FALSE(file.empty());
  const int nV = m->nStephVapour, r = 10, j = nV / 2;
  const std::string damaged = withVapourNode(folder, file, m, r, j, -1e4, "cold.bic");
  Object o(loadName(damaged), context);
  ASSERT_NE(o.get(), nullptr);
  const double p = std::sqrt(m->knotsP[r] * m->knotsP[r + 1]);
  const double hDew = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o.get());
  const double h = hDew + j * (m->highEnthalpy - hDew) / (nV - 1);
  context.take();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o.get()), -1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o.get()), -1);
  EXPECT_FALSE(context.take().empty());
  // After a whole state at the same pressure, which the object holds, the
  // shortcut's attempt must not pass for the general steps' answer.
  Object after(loadName(damaged), context);
  const double hLiquid = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, after.get());
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, 0.5 * (hLiquid + hDew), nullptr, after.get()), 0);
  context.take();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, after.get()), -1);
  EXPECT_FALSE(context.take().empty());
}

// A source that fails at some states: the failed nodes are counted and
// reported, and their cells answer -1 instead of a value. A source without
// a saturation line stops the tabulation.
TEST(BicubicModel, SourceFailures) {
  FaultySourceScope scope;
  Object source("FAULTY.SOURCE");
  ASSERT_NE(source.get(), nullptr);
  const FaultyBand band = placeFaultyBand(source.get());
  const std::string name = faultyTableName("CREATEBICUBICSPLINE", band);
  {
    RecordingContext context;
    BicubicSplineInterpolationModel* m = bicubicModel(name, context);
    ASSERT_NE(m, nullptr) << ::testing::PrintToString(context.take());
    EXPECT_GT(m->failedNodes, 0);
    EXPECT_GT(m->firstFailedH, FaultySource::bandLow);
    EXPECT_LT(m->firstFailedH, FaultySource::bandHigh);
    EXPECT_TRUE(mentions(context.take(), "The source could not compute " +
                                             std::to_string(m->failedNodes) + " sampled states"));
    {
      Object table(name, context);
      const double h = 0.5 * (FaultySource::bandLow + FaultySource::bandHigh);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(1.5e5, h, nullptr, table.get()), -1);
      // Away from the band the table holds values.
      EXPECT_GT(
          Korvella_VLEFluidObjectFunctions_temperature_phxi(1.5e5, band.hv + 0.1 * band.L, nullptr, table.get()), 0);
    }
    Korvella::ModelMap::deleteVLEFluidModel(m);
    delete m;
  }
  FaultySource::bandLow = FaultySource::bandHigh = 0;
  FaultySource::failSaturation = true;
  RecordingContext context;
  EXPECT_EQ(bicubicModel(name, context), nullptr);
  EXPECT_TRUE(mentions(context.take(), "The saturation line of the source could not be tabulated"));
  FaultySource::failSaturation = false;
}

// A table of a pseudo-pure blend has the blend's two lines, at two pressures
// for one T. Its two-phase states of T must be its own (p, h) states, as the
// blend's are: the lever rule at T answered every one of these off (R407C
// by 1 % in p and up to 18 % in d).
TEST(BicubicModel, GlideStatesOfTemperatureAreStatesOfTheirPressure) {
  Object table{"INTERPOLATION.CREATEBICUBICSPLINE(P=[1e5, 4e6, 30], H=[1.3e5, 4.6e5, 60], "
               "NSTEPSAT=100, MEDIUMNAME=R407CPPF)"};
  void* f = table.get();
  ASSERT_NE(f, nullptr);
  for (double p : {1.5e5, 6e5, 2e6})
    for (double q : {0.1, 0.6, 0.95})
      expectStatesOfTemperatureAreThePressuresState(
          f, p, q, 1e-9, "p = " + std::to_string(p) + " Pa, q = " + std::to_string(q));
}

// Each row's liquid and vapour grids run from its saturation line to an end
// of the enthalpy range. A grid whose range did not hold the lines (R134a's
// bubble line at its triple point lies at 71.5 kJ/kg, its dew line reaches
// 419 kJ/kg at 2.4 MPa) was built all the same and answered 3.9e14 K
// (from the triple point) or 1.8 K off in the dome at 0.1 MPa (the range
// ending at 410 kJ/kg). Such a grid is refused with a message; one whose
// range holds them, from the triple point too, keeps to the source. The
// first row lay a rounding below a triple point the table starts at, where
// the source has no saturation, and its -1 set the table at 1e19 K.
TEST(BicubicModel, GridsHoldTheSaturationLinesOrAreRefused) {
  const char* refused[] = {"P=[100, 6e6, 20], H=[1.3e5, 4.6e5, 40]",
                           "P=[1e3, 6e6, 20], H=[1.3e5, 4.6e5, 40]",
                           "P=[1e5, 6e6, 20], H=[1.3e5, 4.1e5, 40]"};
  for (const char* grid : refused) {
    SCOPED_TRACE(grid);
    RecordingContext context;
    EXPECT_EQ(bicubicModel(std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + grid +
                               ", MEDIUMNAME=R134a)",
                           context),
              nullptr);
    EXPECT_TRUE(mentions(context.take(), "must hold the saturation lines"));
  }
  Object source("R134a");
  Object table("INTERPOLATION.CREATEBICUBICSPLINE(P=[100, 6e6, 40], H=[2e4, 4.6e5, 80], "
               "MEDIUMNAME=R134a)");
  ASSERT_NE(table.get(), nullptr);
  // Liquid, dome and vapour, clear of the first cells, whose pressures the
  // state limitation bends and whose saturation knots lie far apart.
  for (double p : {2e4, 1e5, 1e6})
    for (double h : {1e5, 2.5e5, 3.5e5, 4.3e5}) {
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source.get());
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()), T,
                  0.01)
          << p << " Pa, " << h << " J/kg";
    }
}

}  // namespace
}  // namespace korvella::test
