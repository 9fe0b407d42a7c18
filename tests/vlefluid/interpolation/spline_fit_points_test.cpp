// The free parameters and check points of a spline table refit, on a small
// R134a table: which cells become parameters, where the source is sampled,
// how a point is admitted, weighted or dropped, and the start values near the
// saturation lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fit_setup_fixture.h"

namespace korvella::test {
namespace {

double mid(double a, double b) { return 0.5 * (a + b); }
// The result lies one third of the way from a to b, so the order of the arguments matters:
// third(0, 3) is 1 and third(3, 0) is 2. Tests swap the arguments to reach the other third of an
// interval.
double third(double a, double b) { return (2.0 * a + b) / 3.0; }

double sourceT(void* source, double p, double h) {
  return Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source);
}

// A source that cannot give its value in one enthalpy band.
constexpr double kBadLow = 2.0e5, kBadHigh = 2.1e5;
// It has the signature of the fit's source function, so a test can put it in that place. The band
// is open at both ends: 2.05e5 gives -1.0, while 1.5e5 and 1.6e5 pass through to the real source.
double failingT(double p, double h, const double* xi, void* o) {
  return h > kBadLow && h < kBadHigh
             ? -1.0
             : Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, o);
}
double failingS(double p, double h, const double* xi, void* o) {
  return h > kBadLow && h < kBadHigh
             ? -1.0
             : Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, xi, o);
}

// The pressure cell r with P[r] <= p < P[r + 1].
int spline_row(const double* P, int n, double p) {
  // The bound r + 2 < n stops r at n - 2, so P[r + 1] stays readable even for a pressure at or
  // above the top knot. With knots 1, 2, 3, 4, a pressure of 3 gives row 2, and so does 9; a
  // pressure below the first knot gives row 0. The knots must rise.
  int r = 0;
  while (r + 2 < n && P[r + 1] <= p) ++r;
  return r;
}

size_t countTexts(const std::vector<std::string>& texts, const std::string& part) {
  size_t n = 0;
  // The comparison adds 0 or 1, so a text that holds the part twice still counts once.
  for (const std::string& t : texts) n += t.find(part) != std::string::npos;
  return n;
}

TEST(FitPoints, ATableWithoutInvalidNodesGetsItsBorderParametersWithTheirCheckPoints) {
  FitSetup s;
  ASSERT_TRUE(s.model->hasTable());
  s.prepare();
  s.run();
  const SplineInterpolConfigStructure& c = s.model->config;
  const Korvella::SplineFitWorkArea& f = s.model->fit;
  const double* P = c.Knotsp;
  const double* H = c.Knotsh;
  const int n = c.nStepp, m = c.nSteph;
  EXPECT_FALSE(f.gridRepaired);
  EXPECT_FALSE(f.useNormalSplines);
  ASSERT_EQ(c.iBubble[n - 1], c.iDew[n - 1]) << "the top row lies above the critical point";
  for (int j = 0; j < m; ++j) {
    SCOPED_TRACE(j);
    // Parameters are identified by the address of their table cell, so kindOf is given a pointer
    // and not indices. A result of 0 means that the cell was not registered.
    EXPECT_EQ(s.kindOf(&s.dp[n - 1][j]), 2);
    const auto top = s.at(mid(P[n - 2], P[n - 1]), H[j]);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top[0].kind, 1);
  }
  for (int i = 0; i < n; ++i) EXPECT_EQ(s.kindOf(&s.dh[i][0]), 3) << i;
  // Each entry holds the row and column of a corner node, then the row and column where the cell
  // touching it begins. A cell is named by its lower node, so the corner (n - 1, m - 1) belongs to
  // the cell (n - 2, m - 2).
  const int corners[4][4] = {
      {0, 0, 0, 0}, {n - 1, 0, n - 2, 0}, {n - 1, m - 1, n - 2, m - 2}, {0, m - 1, 0, m - 2}};
  for (const auto& k : corners) {
    EXPECT_EQ(s.kindOf(&s.dph[k[0]][k[1]]), 3);
    // The four quarter points of a corner cell must each carry exactly one check point, so a cell
    // sampled twice from two borders would fail here.
    for (double u : {0.25, 0.75})
      for (double v : {0.25, 0.75}) {
        const auto q = s.at(P[k[2]] + u * (P[k[2] + 1] - P[k[2]]),
                            H[k[3]] + v * (H[k[3] + 1] - H[k[3]]));
        ASSERT_EQ(q.size(), 1u) << k[0] << "," << k[1] << " " << u << " " << v;
        EXPECT_EQ(q[0].kind, 1);
      }
  }
  // The parameter list is read from index 1, so its used entries are 1 to freeParameterCount.
  // Putting the pointers in a set removes duplicates, and the sizes then agree only if no cell was
  // registered twice.
  std::set<double*> cells(f.freeParameters.begin() + 1,
                          f.freeParameters.begin() + 1 + f.freeParameterCount);
  EXPECT_EQ(static_cast<int>(cells.size()), f.freeParameterCount) << "a cell registered twice";
  // The positions are grouped in families; their sizes must add up to the number of parameters, or
  // the two records have come apart.
  size_t positions = 0;
  for (const auto& family : f.parameterPositions) positions += family.size();
  EXPECT_EQ(positions, static_cast<size_t>(f.freeParameterCount));
  // Every measurement is the source's temperature at a one-phase state.
  ASSERT_GT(f.checkpointCount, 100);
  for (const Measurement& q : s.measurements()) {
    EXPECT_NEAR(q.value, sourceT(s.source, q.p, q.h), 1e-9 * q.value) << q.p << " " << q.h;
    EXPECT_EQ(q.target, q.value);
    EXPECT_GT(q.sigma, 0.0);
    int phase = -1;
    Korvella_VLEFluid_Cached_phase_phxi(q.p, q.h, nullptr, s.source, &phase);
    EXPECT_NE(phase, 1) << q.p << " " << q.h;
  }
  EXPECT_TRUE(s.host.take().empty());
}

TEST(FitPoints, CheckWindowsAreClosedAndFitWindowsOpen) {
  FitSetup s;
  s.prepare();
  Korvella::SplineInterpolationModel& model = *s.model;
  Korvella::SplineFitWorkArea& f = model.fit;
  const double* P = model.config.Knotsp;
  const double* H = model.config.Knotsh;
  // The window limits are exact knot values, so points on the limits compare equal and show
  // whether a limit itself is admitted.
  f.pCheckMin = P[1];
  f.pCheckMax = P[3];
  f.hCheckMin = H[1];
  f.hCheckMax = H[2];
  // The first two points sit on opposite corners of the window. The last two leave it by the
  // smallest step a double can make, one below the pressure limit and one above the enthalpy
  // limit, so even a tiny tolerance in the check would be noticed.
  const struct {
    double p, h;
    bool admitted;
  } points[] = {
      {P[1], H[1], true},
      {P[3], H[2], true},
      {std::nextafter(P[1], 0.0), H[1], false},
      {P[3], std::nextafter(H[2], 1e9), false},
  };
  for (const auto& q : points) {
    const int before = f.checkpointCount;
    model.Optimization_addCheckPoint(q.p, q.h, 1.0, 1, s.host);
    EXPECT_EQ(f.checkpointCount - before, q.admitted ? 1 : 0) << q.p << " " << q.h;
  }
  // A two-phase state is dropped silently as well.
  f.hCheckMax = H[model.config.nSteph - 1];
  // The state lies halfway between the bubble and dew enthalpies of row 2. Its pressure is inside
  // the window and the upper enthalpy limit has just been moved to the last knot, so the phase is
  // what must keep it out.
  const double p2 = P[2], h2 = mid(model.hBubbleRow[2], model.hDewRow[2]);
  const int before = f.checkpointCount;
  model.Optimization_addCheckPoint(p2, h2, 1.0, 1, s.host);
  EXPECT_EQ(f.checkpointCount, before);

  f.pFitMin = P[2];
  f.pFitMax = P[5];
  f.hFitMin = H[3];
  f.hFitMax = H[6];
  // The fit window spans rows 2 to 5 and columns 3 to 6. The first two cells lie on its pressure
  // limits and the next two on its enthalpy limits, so all four are refused; (3, 4) is strictly
  // inside and is accepted.
  const struct {
    int i, j;
    bool registered;
  } cells[] = {{2, 4, false}, {5, 4, false}, {3, 3, false}, {3, 6, false}, {3, 4, true}};
  for (const auto& k : cells) {
    model.fitRegisterParameter(model.TNodes, k.i, k.j, 1, 0, s.host);
    EXPECT_EQ(s.kindOf(&model.TNodes[k.i][k.j]), k.registered ? 1 : 0) << k.i << "," << k.j;
  }
  EXPECT_TRUE(s.host.take().empty());

  // In the whole setup: a fit window that begins at the first enthalpy knot
  // leaves the slopes of that column fixed.
  FitSetup t;
  t.prepare();
  // The window has to be set before run, which registers the parameters. As the limit itself is
  // excluded, column 0 loses the slopes that are of kind 3 with the default window.
  t.model->fit.hFitMin = t.model->config.Knotsh[0];
  t.run();
  for (int i = 0; i < t.model->config.nStepp; ++i) EXPECT_EQ(t.kindOf(&t.dh[i][0]), 0) << i;
}

TEST(FitPoints, NearSaturationCellsReachOneColumnPastTheOuterLimitsPlusTheExtension) {
  for (int extension : {0, 1}) {
    SCOPED_TRACE(extension);
    FitSetup s;
    s.prepare();
    s.model->fit.regionExtension = extension;
    s.run();
    const Korvella::SplineInterpolationModel& model = *s.model;
    const double* P = model.config.Knotsp;
    const double* H = model.config.Knotsh;
    // Row 5 lies below the critical point; its cells take in the bands of
    // rows 4 to 6, which begin one column before the outer limits.
    const int i = 5;
    // The start values are the opposite extremes, so the first row replaces both. If the outer
    // bubble columns of the three rows were 6, 5 and 5, first would become 4.
    int first = model.config.nSteph, last = 0;
    for (int r = i - 1; r <= i + 1; ++r) {
      first = std::min(first, model.iOuterBubble[r] - 1);
      last = std::max(last, model.iOuterDew[r] + 1);
    }
    // These two bounds keep every knot used below, from H[first - 2] to H[last + 2], inside the
    // table.
    ASSERT_GE(first, 3);
    ASSERT_LE(last, model.config.nSteph - 3);
    const double p = mid(P[i], P[i + 1]);
    const size_t extended = extension ? 1u : 0u;
    // On each side the cell next to the band has its middle sampled in both passes. The cell one
    // column further out gets a point only when the extension is 1.
    EXPECT_EQ(s.at(p, mid(H[first - 1], H[first])).size(), 1u);
    EXPECT_EQ(s.at(p, mid(H[first - 2], H[first - 1])).size(), extended);
    EXPECT_EQ(s.at(p, mid(H[last], H[last + 1])).size(), 1u);
    EXPECT_EQ(s.at(p, mid(H[last + 1], H[last + 2])).size(), extended);
  }
}

TEST(FitPoints, CrossingPointsAreKindOneAndTheirSaturationCompanionsLieOutsideTheLine) {
  FitSetup s;
  s.prepare();
  // A weight other than 1 is chosen so that it shows in the sigma of the companions, which is
  // divided by it.
  s.model->fit.twoPhaseWeight = 4.0;
  s.run();
  const Korvella::SplineInterpolationModel& model = *s.model;
  const SplineInterpolConfigStructure& c = model.config;
  const double* P = c.Knotsp;
  const double* H = c.Knotsh;
  auto bubble = [&](double p) {
    return Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, s.source);
  };
  auto dew = [&](double p) {
    return Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, s.source);
  };
  // A measurement of kind 4 and weight 1/4 at (p, h).
  auto companion = [&](double p, double h) {
    // A failed ASSERT leaves only this lambda, so the test goes on with the remaining companions.
    const auto q = s.at(p, h);
    ASSERT_EQ(q.size(), 1u) << p << " " << h;
    EXPECT_EQ(q[0].kind, 4);
    const double V = s.model->Value(p, h, 0, PPP_temperature);
    // Sigma grows with the distance between the table's value V and the source's value. With a
    // source value of 300 and V at 300.01, it is (0.01 * 1e4 + 300) / 4 = 100; with no distance it
    // would be 75.
    EXPECT_NEAR(q[0].sigma, (std::fabs(V - q[0].value) * 1e4 + std::fabs(q[0].value)) / 4.0,
                1e-9 * q[0].sigma);
  };
  // Liquid side: column j - 1 meets the bubble line between rows 3 and 4;
  // the companions lie 1 J/kg below the line.
  const int j = 5;
  ASSERT_LT(j, c.critical_enthalpy_index);
  const double crossing = model.pBubbleColumn[j - 1];
  // The points below are placed between the crossing and rows 3 and 2, so the crossing must fall
  // strictly between rows 3 and 4.
  ASSERT_TRUE(crossing > P[3] && crossing < P[4]);
  for (double p : {mid(P[3], crossing), third(P[3], crossing), mid(P[2], crossing),
                   third(P[2], crossing)})
    companion(p, bubble(p) - 1.0);
  // Vapour side, past the critical enthalpy: the point just above the
  // crossing on the column is of kind 1, its companions 1 J/kg above the line.
  const int k = c.critical_enthalpy_index + 2;
  // The entry must be positive, because the pressures of the next three points are all derived
  // from it.
  const double crossingV = model.pBubbleColumn[k - 1];
  ASSERT_GT(crossingV, 0.0);
  const auto onColumn = s.at(1.001 * crossingV, H[k]);
  ASSERT_EQ(onColumn.size(), 1u);
  EXPECT_EQ(onColumn[0].kind, 1);
  // The row below this crossing is not fixed in advance as on the liquid side, so it is looked up.
  const int r = spline_row(P, c.nStepp, crossingV);
  companion(mid(P[r], crossingV), dew(mid(P[r], crossingV)) + 1.0);
  companion(third(P[r], crossingV), dew(third(P[r], crossingV)) + 1.0);
  // The saturation lines between two rows: a thousandth of a J/kg outside.
  const double p = mid(P[3], P[4]);
  companion(p, bubble(p) - 0.001);
  companion(p, dew(p) + 0.001);
  companion(third(P[3], P[4]), dew(third(P[3], P[4])) + 0.001);
  // With the arguments swapped, the pressure lies one third of the way down from row 4, which is
  // two thirds of the way up from row 3.
  companion(third(P[4], P[3]), bubble(third(P[4], P[3])) - 0.001);
}

TEST(FitPoints, AnEntropyTableTakesFiveMeasurementsPerPointAndDropsAGroupWhole) {
  FitSetup s(", SPH");
  ASSERT_TRUE(s.model->hasTable());
  ASSERT_EQ(s.model->config.sphFundamental, 1);
  s.prepare();
  s.run();
  const Korvella::SplineFitWorkArea& f = s.model->fit;
  ASSERT_GT(f.checkpointCount, 0);
  // The loop below steps by five and reads up to index g + 4, so an incomplete group must stop the
  // test here.
  ASSERT_EQ(f.checkpointCount % 5, 0);
  const std::vector<Measurement> all = s.measurements();
  for (size_t g = 0; g < all.size(); g += 5) {
    const double p = all[g].p, h = all[g].h;
    SCOPED_TRACE(std::to_string(p) + " " + std::to_string(h));
    // All members of a group must repeat the first member's pressure and enthalpy exactly, without
    // tolerance, since they describe one state.
    for (int k = 1; k < 5; ++k) {
      EXPECT_EQ(all[g + k].p, p);
      EXPECT_EQ(all[g + k].h, h);
    }
    EXPECT_EQ(all[g + 1].kind, 5);
    EXPECT_EQ(all[g + 2].kind, 6);
    EXPECT_EQ(all[g + 3].kind, 6);
    EXPECT_EQ(all[g + 4].kind, 6);
    void* o = s.source;
    // The order is that of the members in a group: entropy, temperature, then three reciprocals.
    // In the last one 0.1 is added before the division, so a coefficient of 0.003 gives 1 / 0.103,
    // about 9.71.
    const double expected[5] = {
        Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, nullptr, o),
        Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o),
        1.0 / Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o),
        1.0 / Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, o),
        1.0 / (Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi(p, h,
                                                                                       nullptr, o) +
               0.1)};
    // The tolerance is relative because the five quantities differ widely in size.
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(all[g + k].value, expected[k], 1e-8 * std::fabs(expected[k])) << k;
  }
}

TEST(FitPoints, APointTheSourceCannotComputeIsReportedAndDroppedWithItsGroup) {
  const struct {
    const char* options;
    double (*source)(double, double, const double*, void*);
    int members;
  } cases[] = {{"", failingT, 1}, {", SPH", failingS, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.members);
    FitSetup s(k.options);
    s.prepare();
    Korvella::SplineInterpolationModel& model = *s.model;
    // The failing function replaces only the group's first quantity. In the entropy case the other
    // four can still be computed, so their absence shows that the group is dropped as a whole.
    model.fit.fitSourceProperty = k.source;
    const double p = model.config.Knotsp[1];
    // The point that fails comes between two good ones, so the test also shows that adding
    // continues properly after a drop.
    for (double h : {1.5e5, 2.05e5, 1.6e5}) model.Optimization_addCheckPoint(p, h, 1.0, 1, s.host);
    const std::vector<std::string> texts = s.host.take();
    ASSERT_EQ(texts.size(), 1u);
    char expected[160];
    // The numbers are formatted with %g as in the message, which turns 2.05e5 into 205000.
    std::snprintf(expected, sizeof expected,
                  "Removing checkpoint, because the function value could not be calculated at "
                  "p=%g and h=%g\n",
                  p, 2.05e5);
    EXPECT_NE(texts[0].find(expected), std::string::npos) << texts[0];
    const std::vector<Measurement> all = s.measurements();
    ASSERT_EQ(all.size(), static_cast<size_t>(2 * k.members));
    // The first k.members entries belong to the first good point and the next ones to the last, so
    // equal kinds at the same offset show that no remnant of the dropped group shifted the order.
    for (int m = 0; m < k.members; ++m) {
      EXPECT_EQ(all[m].h, 1.5e5);
      EXPECT_EQ(all[k.members + m].h, 1.6e5);
      EXPECT_EQ(all[m].kind, all[k.members + m].kind) << m;
    }
  }
}

TEST(FitPoints, MeasurementsAndParametersStopAtTheirCapacityWithOneWarningEach) {
  FitSetup s;
  // The arguments are the capacities: 20 measurements and 5 free parameters, both far below what
  // this table asks for.
  s.prepare(20, 5);
  s.run();
  const Korvella::SplineFitWorkArea& f = s.model->fit;
  EXPECT_EQ(f.checkpointCount, 20);
  EXPECT_EQ(f.freeParameterCount, 5);
  // This tries to add measurements to a list that is already full. The messages are taken only
  // afterwards, so the single warning expected below covers the run and this call together.
  s.model->fitAddSignChangeMeasurements(s.host);
  EXPECT_EQ(f.checkpointCount, 20);
  const std::vector<std::string> texts = s.host.take();
  EXPECT_EQ(countTexts(texts, "largest number of measurements (20)"), 1u);
  EXPECT_EQ(countTexts(texts, "largest number of free parameters (5)"), 1u);
  EXPECT_EQ(texts.size(), 2u);
}

TEST(FitPoints, InvalidNodesAreRepairedFromTheirRowAndBecomeParameters) {
  FitSetup s;
  s.prepare();
  double** T = s.model->TNodes;
  const int m = s.model->config.nSteph;
  // The valid temperatures are kept before they are overwritten, one from each side of the
  // two-phase region, to judge the repair later.
  const double liquid = T[2][1], vapour = T[2][13];
  // A node can be invalid by being far too large or far too small; one of each is placed in row 2,
  // which keeps enough valid neighbours for a repair.
  T[2][1] = 1e20;
  T[2][13] = 1e-20;
  std::vector<double> lost(T[6], T[6] + m);
  for (int j = 0; j < m; ++j) T[6][j] = 1e20;
  s.run();
  const Korvella::SplineFitWorkArea& f = s.model->fit;
  EXPECT_TRUE(f.gridRepaired);
  EXPECT_TRUE(f.useNormalSplines);
  // Temperature varies smoothly along a one-phase row.
  EXPECT_NEAR(T[2][1], liquid, 0.5);
  EXPECT_NEAR(T[2][13], vapour, 0.5);
  EXPECT_EQ(s.kindOf(&T[2][1]), 1);
  EXPECT_EQ(s.kindOf(&T[2][13]), 1);
  // A row without a valid node is left as it is, and said so.
  for (int j = 0; j < m; ++j) EXPECT_EQ(T[6][j], 1e20);
  EXPECT_TRUE(textsContain(s.host.take(), "too few valid nodes"));
}

TEST(FitPoints, TheExtrapolationModeSetsTheStartValuesOfBandNodes) {
  // Row 3: liquid band columns 4 and 5, vapour band column 11.
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    FitSetup s;
    s.prepare();
    s.model->fit.extrapolationMode = mode;
    const Korvella::SplineInterpolationModel& model = *s.model;
    // The liquid band runs from ob to ib and the vapour band from id to od, both ends included.
    // Nodes between ib and id or outside ob and od must stay fixed.
    const int i = 3, ob = model.iOuterBubble[i], ib = model.config.iBubble[i];
    const int id = model.config.iDew[i], od = model.iOuterDew[i];
    ASSERT_TRUE(ob >= 2 && ob <= ib && id <= od && od + 2 < model.config.nSteph);
    double** T = model.TNodes;
    // The row is copied first because run writes the start values into the same table.
    const std::vector<double> before(T[i], T[i] + model.config.nSteph);
    s.run();
    for (int j = 0; j < model.config.nSteph; ++j) {
      const bool band = (ob <= j && j <= ib) || (id <= j && j <= od);
      SCOPED_TRACE(j);
      EXPECT_EQ(s.kindOf(&T[i][j]), band ? 1 : 0);
      if (!band || mode == 1) {
        EXPECT_EQ(T[i][j], before[j]);
      } else if (mode == 0) {
        // Mode 0 gives a band node the value of the nearest node outside its band. In row 3,
        // columns 4 and 5 take the value of column 3, and column 11 takes that of column 12.
        EXPECT_EQ(T[i][j], before[j <= ib ? ob - 1 : od + 1]);
      } else if (mode == 2) {
        // One spline over both sides bridges the gap.
        EXPECT_GT(T[i][j], before[ob - 1]);
        EXPECT_LT(T[i][j], before[od + 1]);
        EXPECT_GT(s.dh[i][j], 0.0);
      } else {
        // A spline over each side continues its temperature into the band.
        EXPECT_NE(T[i][j], before[j]);
        EXPECT_NEAR(T[i][j], before[j], 5.0);
        EXPECT_GT(s.dh[i][j], 0.0);
      }
    }
  }
}

TEST(FitPoints, SignChangesAreWatchedAgainstANodeTwoColumnsOutsideTheBand) {
  FitSetup s;
  s.prepare();
  // Only prepare has gone before, without run, so the list holds nothing but the measurements
  // added by this call.
  s.model->fitAddSignChangeMeasurements(s.host);
  const Korvella::SplineInterpolationModel& model = *s.model;
  const int m = model.config.nSteph;
  const std::vector<Measurement> all = s.measurements();
  ASSERT_FALSE(all.empty());
  for (const Measurement& q : all) {
    // In these measurements p and h carry the row and column of the watched node, not a pressure
    // and an enthalpy.
    const int i = static_cast<int>(q.p), j = static_cast<int>(q.h);
    SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
    EXPECT_EQ(q.value, 0.0);
    EXPECT_EQ(q.target, 0.0);
    EXPECT_EQ(q.sigma, 1e-17);
    if (q.kind < 2000) {
      // The kind encodes the side and the outer column of the band. An outer bubble column of 4
      // gives 1004, and the comparison node is then column 1004 - 1000 - 2 = 2, which must not
      // fall below 0. On the vapour side 2011 leads to column 13, which must stay below the column
      // count.
      EXPECT_EQ(q.kind, 1000 + model.iOuterBubble[i]);
      EXPECT_TRUE(model.iOuterBubble[i] <= j && j <= model.config.iBubble[i]);
      EXPECT_GE(q.kind - 1000 - 2, 0);
    } else {
      EXPECT_EQ(q.kind, 2000 + model.iOuterDew[i]);
      EXPECT_TRUE(model.config.iDew[i] <= j && j <= model.iOuterDew[i]);
      EXPECT_LT(q.kind - 2000 + 2, m);
    }
  }
  // Row 3 watches both of its bands.
  EXPECT_EQ(s.at(3, model.iOuterBubble[3]).size(), 1u);
  EXPECT_EQ(s.at(3, model.iOuterDew[3]).size(), 1u);
}

TEST(FitPoints, SuperDenseCheckPointsSampleSixthsOfTheSaturationLinesAndMoreOfEachCell) {
  for (bool dense : {false, true}) {
    SCOPED_TRACE(dense);
    FitSetup s;
    s.prepare();
    s.model->fit.superDenseCheckpoints = dense;
    s.run();
    const Korvella::SplineInterpolationModel& model = *s.model;
    const double* P = model.config.Knotsp;
    const double* H = model.config.Knotsh;
    const size_t extra = dense ? 1u : 0u;
    const int i = 3;
    for (int k = 0; k < 6; ++k) {
      // k counts sixths of the way from row 3 to row 4: 0 is row 3 itself, 2 and 4 are the thirds
      // and 3 is the middle. The loop ends at 5, since 6 would already be the next row.
      const double p = ((6 - k) * P[i] + k * P[i + 1]) / 6.0;
      const double hd =
          Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, s.source) + 0.001;
      const double hb =
          Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, s.source) - 0.001;
      // Without the option only the middle and the thirds are sampled.
      const size_t expected = dense || (k >= 2 && k <= 4) ? 1u : 0u;
      EXPECT_EQ(s.at(p, hd).size(), expected) << k;
      EXPECT_EQ(s.at(p, hb).size(), expected) << k;
    }
    // The cell on the liquid side of the band: its middle always, a quarter
    // point of its middle line only when dense.
    const int j = model.iOuterBubble[i] - 1;
    // Column j is the first one outside the outer bubble limit, so the cell between j - 1 and j
    // does not touch the band.
    EXPECT_EQ(s.at(mid(P[i], P[i + 1]), mid(H[j], H[j - 1])).size(), 1u);
    EXPECT_EQ(s.at(P[i] + 0.25 * (P[i + 1] - P[i]), mid(H[j], H[j - 1])).size(), extra);
  }
}

}  // namespace
}  // namespace korvella::test
