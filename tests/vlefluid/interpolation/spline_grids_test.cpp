// Pressure and enthalpy grids of a spline table and their adaptation to a
// source's critical point; the saturation-line tables sampled from a source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/korvella.h"
#include "numerics/splines.h"
#include "support/recording_context.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

// A model without a table whose grid fields a test sets.
std::unique_ptr<SplineInterpolationModel> gridModel(CallbackFunctions* context, double pMin,
                                                    double pMax, int nP) {
  // The model is built from a parsed parameter record, so processParameters has to run before the
  // constructor reads it. The record is destroyed right after construction, while the tests go on
  // using the model.
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(
      "INTERPOLATION.LOADSPLINE(FILENAME=\"none\")", context);
  info->processParameters(info, context);
  info->ncAutodetect = 1;
  auto m = std::make_unique<SplineInterpolationModel>(info, context);
  info->destroy(info);
  SplineInterpolConfigStructure& c = m->config;
  // Requested and actual bounds start out equal. An adaptation may then move the actual ones,
  // which the tests compare with the requested values.
  c.p_min = c.p_min_actualBounds = pMin;
  c.p_max = c.p_max_actualBounds = pMax;
  c.nStepp = nP;
  // The array needs room for nP values before setupPressureCurve fills it, and it starts zeroed.
  c.Knotsp = static_cast<double*>(std::calloc(nP, sizeof(double)));
  return m;
}

// Position of a pressure on the grid's logarithmic axis, the exponent of 1.5 that gives p. Equal
// steps in it make equal ratios in pressure.
double u(double p) { return std::log(p) / std::log(1.5); }

TEST(SplineGrids, RequestedPressureKnotsAreGeometricWithExactEnds) {
  RecordingContext host;
  auto m = gridModel(host, 1e5, 2e7, 50);
  m->setupPressureCurve();
  const SplineInterpolConfigStructure& c = m->config;
  // The ends must equal the bounds bit for bit, which a trip through log and pow would not ensure.
  // Inner knots need only a relative 1e-12: here each is 200^(1/49), about 1.114, times the one
  // before.
  EXPECT_EQ(c.Knotsp[0], 1e5);
  EXPECT_EQ(c.Knotsp[49], 2e7);
  for (int i = 1; i < 49; ++i)
    EXPECT_NEAR(c.Knotsp[i], std::pow(1.5, u(1e5) + i * (u(2e7) - u(1e5)) / 49), 1e-12 * c.Knotsp[i]);
  double p;
  EXPECT_NEAR(m->getPressurefromIndex(0, &p), 1e5, 1e-9);
  EXPECT_EQ(p, m->getPressurefromIndex(0, &p));
}

TEST(SplineGrids, TheCriticalPressureMovesTheGrid) {
  const struct {
    const char* what;
    double pMin, pMax;
    int nP;
    double pcSource, increase;
  } cases[] = {
      {"critical pressure inside", 1e5, 6e6, 40, 4.0593e6, 1e-4},
      {"another grid", 1e4, 3e7, 40, 2.2064e7, 1e-4},
      {"critical pressure in the last cell", 1e5, 4.1e6, 20, 4.0566e6, 1e-4},
      {"critical pressure at the upper end", 1e5, 6e6, 40, 6e6, 1e-4},
      {"critical pressure above the range", 1e5, 2e6, 20, 4.0593e6, 1e-4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingContext host;
    auto m = gridModel(host, k.pMin, k.pMax, k.nP);
    // Drops whatever the construction reported, so that the check at the end of the loop sees only
    // messages of the grid calls.
    host.take();
    std::vector<double> requested(k.nP);
    m->setupPressureCurve();
    // Copied now because adaptPressureCurveGrid changes the knots in place.
    requested.assign(m->config.Knotsp, m->config.Knotsp + k.nP);
    const double pc = m->adaptPressureCurveGrid(k.pcSource, k.increase);
    const SplineInterpolConfigStructure& c = m->config;
    EXPECT_EQ(c.Knotsp[0], k.pMin);
    EXPECT_EQ(pc, m->pc);
    // The first knot stays put and the upper bound grows, so the grid is stretched until a knot
    // meets the critical pressure. In the first case pcSource lies 35.28 requested steps above 1e5
    // Pa, between two knots. Afterwards _pcIndex names the cell holding pcSource, and the critical
    // knot is that cell's upper edge.
    if (k.pcSource < k.pMax) {
      EXPECT_GT(c.p_max_actualBounds, k.pMax);
      EXPECT_NEAR(pc, c.Knotsp[c._pcIndex + 1], 1e-9 * pc);
      // Strictly above, so the source's critical pressure falls inside the cell and not on its
      // upper edge. In the first case the distance is about 43 Pa.
      EXPECT_GT(pc, k.pcSource);
      EXPECT_GE(k.pcSource, c.Knotsp[c._pcIndex]);
      // The knot lies `increase` steps (in ln p / ln 1.5) above the source's.
      EXPECT_NEAR(pc, k.pcSource * std::pow(1.5, k.increase * m->logpStep), 1e-12 * pc);
    } else {
      // A critical pressure at or above pMax leaves the grid as requested and makes the last knot
      // the critical one: with 40 knots the cell index is 38 and the knot 39.
      EXPECT_EQ(c._pcIndex, k.nP - 2);
      EXPECT_NEAR(pc, k.pMax, 1e-9 * k.pMax);
      for (int i = 0; i < k.nP; ++i) EXPECT_NEAR(c.Knotsp[i], requested[i], 1e-12 * requested[i]);
    }
    EXPECT_TRUE(host.take().empty());
  }
}

// The message says where the critical pressure lies: in the first cell, or
// not above the grid's lowest pressure at all.
TEST(SplineGrids, ACriticalPressureInTheFirstCellOrBelowTheGridIsRefused) {
  const struct {
    double pMin, pcSource;
    const char* says;
  } cases[] = {
      {1e5, 1.05e5, "lies in the first pressure cell"},
      {5e6, 4.0566e6, "is not above the lowest pressure 5e+06 Pa"},
      {4.0566e6, 4.0566e6, "is not above the lowest pressure"},
  };
  for (const auto& k : cases) {
    RecordingContext host;
    auto m = gridModel(host, k.pMin, 8e6, 40);
    host.take();
    // A refusal returns -1, which cannot be mistaken for a pressure, and reports exactly one
    // message. With 40 knots up to 8e6 Pa the first cell from 1e5 Pa ends near 1.119e5 Pa, so
    // 1.05e5 Pa falls in it. The last case shows that equality with the lowest pressure is refused
    // too.
    EXPECT_EQ(m->adaptPressureCurveGrid(k.pcSource, 1e-4), -1.0);
    const std::vector<std::string> texts = host.take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(k.says), std::string::npos) << texts[0];
  }
}

TEST(SplineGrids, TheCriticalEnthalpyLiesOnAKnot) {
  const struct {
    const char* what;
    double hc;
    bool onKnot;
  } cases[] = {
      {"between knots", 2.77e5, false},
      {"already on a knot", 1.3e5 + 30 * (3.3e5 / 79), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingContext host;
    auto m = gridModel(host, 1e5, 6e6, 40);
    SplineInterpolConfigStructure& c = m->config;
    c.nSteph = 80;
    c.h_min = c.h_min_actualBounds = 1.3e5;
    c.h_max = c.h_max_actualBounds = 4.6e5;
    m->setupEnthalpyCurve();
    const double step = c.h_stepsize;
    const std::vector<double> requested(c.Knotsh, c.Knotsh + 80);
    m->adaptEnthalpyCurveGrid(k.hc);
    double h;
    EXPECT_NEAR(m->getEnthalpyfromIndex(c.critical_enthalpy_index, &h), k.hc, 1e-9);
    EXPECT_NEAR(c.Knotsh[c.critical_enthalpy_index], k.hc, 1e-9);
    // Unlike the pressure grid, this one is shifted as a whole and keeps its step.
    EXPECT_NEAR(c.h_stepsize, step, 1e-9);
    const double shift = c.h_min_actualBounds - 1.3e5;
    // A shift by a whole step would also put hc on a knot, so the unmoved grid is required
    // exactly. Otherwise the shift stays below one step: 2.77e5 lies 35.19 steps above 1.3e5, so
    // knot 35 moves up by about 797 J/kg.
    if (k.onKnot) {
      EXPECT_EQ(shift, 0.0);
      EXPECT_EQ(std::vector<double>(c.Knotsh, c.Knotsh + 80), requested);
    } else {
      EXPECT_GT(shift, 0.0);
      EXPECT_LT(shift, step);
    }
  }
}

// R134a from its equation of state, against published saturation states
// (/work/shared/data/checks/R134A.csv).
TEST(SaturationTables, ARegularSourceKeepsItsKnotsUpToTheCriticalPoint) {
  RecordingContext host;
  void* source = Korvella_VLEFluid_createExternalObject("KORVELLA.R134A", 0, nullptr, 1, "source");
  ASSERT_NE(source, nullptr);
  double dc, hc, pcSource, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source, &dc, &hc, &pcSource, &sc, &Tc);
  auto m = gridModel(host, 1e5, 6e6, 40);
  SplineInterpolConfigStructure& c = m->config;
  c.nStepSat = 60;
  // The returned pc lies slightly above pcSource. The pressure table below ends at pc, the
  // temperature table at pcSource.
  const double pc = m->adaptPressureCurveGrid(pcSource, 1e-4);
  host.take();
  ASSERT_TRUE(m->tabulateSaturationPressureTable(source, nullptr, dc, pcSource, 1e5));
  EXPECT_EQ(c.nStepSat, 60);
  EXPECT_EQ(c.KnotspSat[0], 1e5);
  EXPECT_EQ(c.KnotspSat[59], pc);
  for (int k = 1; k < 60; ++k) EXPECT_GT(c.KnotspSat[k], c.KnotspSat[k - 1]) << k;
  // Both lines must meet at the source's critical enthalpy. The tolerance leaves room for the last
  // knot not being exactly at the source's critical pressure.
  EXPECT_NEAR(c.bubbleEnthalpy[59], hc, 1e-3 * hc);
  EXPECT_NEAR(c.dewEnthalpy[59], hc, 1e-3 * hc);
  // Published: saturated liquid at 282.25 K, 402287.29 Pa, 212343.11 J/kg;
  // saturated vapour at 220.94 K, 25850.5 Pa lies below the table.
  double h;
  NR_splint(c.KnotspSat, c.bubbleEnthalpy, c.bubbleEnthalpy_2, 60, &h, 402287.28832346183);
  EXPECT_NEAR(h, 212343.11292166024, 2e-3 * 212343.11292166024);
  // The saturation temperature at the table's lowest pressure, about 247 K for R134a at 1e5 Pa. It
  // has to be known before the temperature table is built, whose first knot it becomes.
  EXPECT_GT(m->TSatLow, 240.0);
  EXPECT_LT(m->TSatLow, 250.0);

  // These two fields give the temperature table its upper end, so they are set before the call.
  // Bubble and dew pressure then close on the same value at the last knot.
  m->TCricondentherm = Tc;
  m->pCricondentherm = pcSource;
  ASSERT_TRUE(m->tabulateSaturationTemperatureTable(source, nullptr, false));
  EXPECT_EQ(c.KnotsTSat[0], m->TSatLow);
  EXPECT_EQ(c.KnotsTSat[59], Tc);
  EXPECT_EQ(c.bubblePressure[59], pcSource);
  EXPECT_EQ(c.dewPressure[59], pcSource);
  for (int k = 0; k < 60; ++k) EXPECT_EQ(c.sigmaBubble[k], 1e-20);
  double p;
  // The same published state read the other way round, pressure from temperature, which ties the
  // two tables to each other.
  NR_splint(c.KnotsTSat, c.bubblePressure, c.bubblePressure_2, 60, &p, 282.25);
  EXPECT_NEAR(p, 402287.28832346183, 2e-3 * 402287.28832346183);
  EXPECT_TRUE(host.take().empty());
  // The source is still read by both tabulations, so it is released only after them and before the
  // library's memory is freed.
  Korvella_VLEFluid_destroyExternalObject(source);
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
