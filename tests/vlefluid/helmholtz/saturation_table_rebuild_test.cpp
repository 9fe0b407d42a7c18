// The rebuild of a table whose bubble pressure peaks before its last row (a
// fluid with a glide), on an analytic fluid whose lines are known exactly:
// row counts and indices, both pressure lines monotone, and transport values
// and slopes that stay with the density they belong to.
#include <gtest/gtest.h>

#include <cmath>

#include "vlefluid/helmholtz/saturation_table.h"

using namespace Korvella::Helmholtz;

namespace {

// T from 100 K (triple point) to 200 K; the liquid density falls and the
// vapour density rises to 500 kg/m3 like (1 - x)^0.35, pressures p = 100 d T.
// The liquid's pressure peaks at x = 0.965, before the critical point.
class AnalyticGlideTable : public SplineInterpolationForSaturationProperties {
 public:
  AnalyticGlideTable() : SplineInterpolationForSaturationProperties(200, 100, 500, 1.02e7) {}

  static double liquidDensity(double T) { return 500 + 80 * std::pow(1 - (T - 100) / 100, 0.35); }
  static double vapourDensity(double T) { return 500 - 400 * std::pow(1 - (T - 100) / 100, 0.35); }
  static double slope(double (*density)(double), double T) {
    const double h = 1e-6;
    return (100 * (T + h) * density(T + h) - 100 * (T - h) * density(T - h)) / (2 * h);
  }

  void getOnePhaseState_dT(double d, double T, double* p, double* h, double* s, double* cp, double* beta,
                           double* kappa) override {
    if (p) *p = 100 * d * T;
    if (h) *h = 1000 * T - d;
    if (s) *s = T - 0.001 * d;
    if (cp) *cp = 1000 + d;
    if (beta) *beta = 0.001;
    if (kappa) *kappa = 1 / (100 * d * T);
  }
  void getOnePhaseTransportProperties_dT(double d, double T, StatePointData* r) override {
    r->d = d;
    r->T = T;
    setTransport(r);
  }
  int CalculateSaturationProperties(double T, StatePointData* bubble, StatePointData* dew,
                                    CallbackFunctions*) override {
    bubble->T = dew->T = T;
    if (T < 100 || T > 200) return 0;
    bubble->d = liquidDensity(T);
    dew->d = vapourDensity(T);
    for (StatePointData* r : {bubble, dew}) {
      getOnePhaseState_dT(r->d, T, &r->p, &r->h, &r->s, &r->cp, &r->beta, &r->kappa);
      setTransport(r);
    }
    bubble->dpdT = slope(liquidDensity, T);
    dew->dpdT = slope(vapourDensity, T);
    return 1;
  }
  void ReferenceState(int, double, double, double, double, VLEFluidMixtureCache*) override {}

  // Transport as a function of density alone, so a value shows where it came from.
  static void setTransport(StatePointData* r) {
    r->eta = 1e-6 * r->d;
    r->lambda = 0.1 + 1e-4 * r->d;
  }
};

}  // namespace

TEST(SaturationTableRebuild, GlideTableContinuesTheDewLineBeyondTheCricondenbar) {
  AnalyticGlideTable t;
  ASSERT_TRUE(t.TableSaturationProperties(550, 100, 2, 50, 1, nullptr));
  ASSERT_TRUE(t.PrepareSaturationSplines());
  // 50 rows were computed, the highest bubble pressure in row 45 (1-based):
  // 2 * 50 - 45 rows, three fewer because more than three rows followed it.
  EXPECT_EQ(t.DimArraySaturation, 52);
  EXPECT_EQ(t.IndexOfCricondenbar, 43);
  EXPECT_EQ(t.IndexOfCricondentherm, 47);
  EXPECT_EQ(t.IndexOfLastEntry, 51);
  EXPECT_EQ(t.IndexOfTriplePoint, 0);
  for (int i = 1; i <= t.IndexOfCricondenbar; ++i) EXPECT_GT(t.column(1, i), t.column(1, i - 1)) << i;
  for (int i = 1; i <= t.IndexOfLastEntry; ++i) EXPECT_GT(t.column(2, i), t.column(2, i - 1)) << i;
  for (int i = 1; i <= t.IndexOfCricondentherm; ++i) EXPECT_GT(t.column(0, i), t.column(0, i - 1)) << i;
  EXPECT_EQ(t.CricondenbarState.p, t.column(1, t.IndexOfCricondenbar));
  const double pMax = t.CricondenbarState.p;
  for (int i = 0; i < t.DimArraySaturation; ++i) EXPECT_LE(t.column(1, i), pMax) << i;

  for (int i = 0; i < t.DimArraySaturation; ++i) {
    const double T = t.column(0, i);
    const bool swapped = i > t.IndexOfCricondentherm;
    // Each side's density is one of the two lines at the row's temperature.
    const double liquid = AnalyticGlideTable::liquidDensity(T), vapour = AnalyticGlideTable::vapourDensity(T);
    EXPECT_NEAR(t.column(5, i), swapped ? vapour : liquid, 1e-9 * liquid) << i;
    EXPECT_NEAR(t.column(6, i), swapped ? liquid : vapour, 1e-9 * liquid) << i;
    // Transport and slope belong to that density.
    for (int side = 0; side < 2; ++side) {
      const double d = t.column(5 + side, i);
      EXPECT_NEAR(t.column(19 + side, i), 1e-6 * d, 1e-15) << "eta, row " << i << " side " << side;
      EXPECT_NEAR(1 / t.column(17 + side, i), 0.1 + 1e-4 * d, 1e-12) << "lambda, row " << i << " side " << side;
      const double expected = AnalyticGlideTable::slope(
          std::fabs(d - liquid) < std::fabs(d - vapour) ? AnalyticGlideTable::liquidDensity
                                                        : AnalyticGlideTable::vapourDensity,
          T);
      EXPECT_NEAR(t.column(3 + side, i), expected, 1e-6 * std::fabs(expected)) << "dp/dT, row " << i;
    }
  }
  // The pressure evaluation finds each line's own temperature.
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  t.SetSaturationProperties_p(7.0e6, &bubble, &dew, nullptr);
  EXPECT_NEAR(100 * bubble.T * AnalyticGlideTable::liquidDensity(bubble.T), 7.0e6, 1e-3 * 7.0e6);
  EXPECT_NEAR(100 * dew.T * AnalyticGlideTable::vapourDensity(dew.T), 7.0e6, 1e-3 * 7.0e6);
}
