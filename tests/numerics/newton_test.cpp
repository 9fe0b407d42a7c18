// Bracketed Newton iterations: convergence, step safeguards and the
// convergence verdict of the C record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "numerics/newton.h"

namespace {

// Value and derivative of a function, with the points it was evaluated at.
struct Probe {
  std::function<double(double)> f;
  std::function<double(double)> dfdx;
  std::vector<double> points;
};

void probeCallback(void* context, double* f, double* dfdx, double x) {
  auto* probe = static_cast<Probe*>(context);
  probe->points.push_back(x);
  *f = probe->f(x);
  *dfdx = probe->dfdx(x);
}

// Enthalpy-like: h(T) = 1000 T + 0.5 T^2 (J/kg), strictly increasing for T > 0.
double enthalpy(double T) { return 1000.0 * T + 0.5 * T * T; }
double heatCapacity(double T) { return 1000.0 + T; }
double noValueAbove400(double T) { return T > 400.0 ? std::nan("") : enthalpy(T); }

struct CNewtonCase {
  const char* name;
  Probe probe;
  double target, xlow, xhigh, xstart;
  double bracketTolerance;
  int converged;
  double root;          // expected estimate
  double rootTolerance;
  int evaluations;      // -1 when not checked
  double firstPoint;    // where the first evaluation must happen
};

TEST(CNewtonRecord, VerdictsAndSafeguards) {
  const double h350 = enthalpy(350.0);
  const CNewtonCase cases[] = {
      {"converges from inside", {enthalpy, heatCapacity, {}}, h350, 200, 500, 300, 1e-13, 1, 350.0,
       1e-9, -1, 300},
      {"start above the bracket moves to xhigh", {enthalpy, heatCapacity, {}}, h350, 200, 500, 900,
       1e-13, 1, 350.0, 1e-9, -1, 500},
      {"start below the bracket moves to xlow", {enthalpy, heatCapacity, {}}, h350, 200, 500, -5,
       1e-13, 1, 350.0, 1e-9, -1, 200},
      // bracket narrower than its tolerance: one evaluation, loose test decides
      {"collapsed bracket near the root", {enthalpy, heatCapacity, {}}, enthalpy(350.0) + 1.0,
       349.99, 350.01, 350.0, 1e-3, 1, 350.0, 0.0, 1, 350.0},
      {"collapsed bracket far from the root", {enthalpy, heatCapacity, {}}, enthalpy(360.0), 349.99,
       350.01, 350.0, 1e-3, 0, 350.0, 0.0, 1, 350.0},
      // the root lies just beyond the given upper end: the steps close the
      // bracket on it, a residual of 0.3 % of h there is no root
      {"steps close on an end the root lies beyond", {enthalpy, heatCapacity, {}}, h350, 200, 349,
       300, 1e-13, 0, 349.0, 1e-9, -1, 300},
      // no root: the bracket closes on the lower end and the verdict is 0
      {"no root in the bracket", {[](double x) { return x * x; }, [](double x) { return 2 * x; }, {}},
       -1.0, 1.0, 2.0, 1.5, 1e-10, 0, 1.0, 1e-9, -1, 1.5},
      // a wrong, huge derivative stalls the step far from the root: stalling
      // alone is not convergence
      {"stalled step", {[](double x) { return x - 2.0; }, [](double) { return 1e30; }, {}}, 0.0, 0.5,
       3.0, 1.0, 1e-13, 0, 1.0, 1e-12, 2, 1.0},
      // no value above 400 (a state the model cannot give there): the
      // search stops where the value is missing instead of stepping on NaN
      {"no value at the start", {noValueAbove400, heatCapacity, {}}, h350, 200, 500, 450, 1e-13, 0,
       450.0, 0.0, 1, 450},
      {"a step into the part without value", {noValueAbove400, heatCapacity, {}}, enthalpy(450.0),
       200, 500, 300, 1e-13, 0, 300.0 + (enthalpy(450.0) - enthalpy(300.0)) / heatCapacity(300.0), 1e-9, 2,
       300},
  };
  for (const CNewtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    Korvella_CNewton record;
    Korvella_CNewton_initialize(&record, probeCallback, c.bracketTolerance, 1e-13);
    ASSERT_EQ(record.getRoot, &Korvella_CNewton_getRoot);
    Probe probe = c.probe;
    double root = -7.0;
    EXPECT_EQ(record.getRoot(&record, &probe, &root, c.target, c.xlow, c.xhigh, c.xstart),
              c.converged);
    EXPECT_NEAR(root, c.root, c.rootTolerance);
    ASSERT_FALSE(probe.points.empty());
    EXPECT_EQ(probe.points.front(), c.firstPoint);
    EXPECT_EQ(probe.points.back(), root);  // the estimate is the last evaluated point
    if (c.evaluations >= 0) {
      EXPECT_EQ(static_cast<int>(probe.points.size()), c.evaluations);
    }
  }
}

TEST(CNewtonRecord, ConstructedRecordSolvesAndIsFreed) {
  Korvella_CNewton* record = Korvella_CNewton_construct(probeCallback, 1e-13, 1e-13);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bracketTolerance, 1e-13);
  Probe probe{enthalpy, heatCapacity, {}};
  double root = 0.0;
  EXPECT_EQ(Korvella_CNewton_getRoot(record, &probe, &root, enthalpy(275.0), 100, 600, 590), 1);
  EXPECT_NEAR(root, 275.0, 1e-9);
  Korvella_CNewton_destroy(record);
  Korvella_CNewton_destroy(nullptr);
}

// r(x) = x^2 - 2 with its derivative; counts the value evaluations.
struct SqrtSolver {
  InternalSolver record;
  int values = 0;
};
double sqrtValue(InternalSolver* s, double x) {
  ++reinterpret_cast<SqrtSolver*>(s)->values;
  return x * x - s->target;
}
double sqrtDerivative(InternalSolver*, double x) { return 2 * x; }

TEST(InternalSolverGetRoot, ConvergesClampsAndStopsOnNarrowBrackets) {
  struct Case {
    const char* name;
    double start, xmin, xmax, bracketTolerance;
    double expected;
    int values;  // -1 when not checked
  };
  const Case cases[] = {
      {"from inside", 1.0, 0.5, 3.0, 1e-14, std::sqrt(2.0), -1},
      {"start above the bracket", 10.0, 0.5, 3.0, 1e-14, std::sqrt(2.0), -1},
      {"narrow bracket returns the limited start", 10.0, 1.0, 1.5, 0.5, 1.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqrtSolver solver{};
    InternalSolver& s = solver.record;
    s.residualTolerance = 1e-12;
    s.bracketTolerance = c.bracketTolerance;
    s.start = c.start;
    s.target = 2.0;
    s.xmin = c.xmin;
    s.xmax = c.xmax;
    s.value = sqrtValue;
    s.derivative = sqrtDerivative;
    EXPECT_NEAR(GetRoot(&s), c.expected, 1e-12);
    if (c.values >= 0) {
      EXPECT_EQ(solver.values, c.values);
    }
    EXPECT_LE(s.xmin, s.xmax);
  }
  InternalSolver* heap = constructInternalSolver(4.0);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->start, 4.0);
  destructInternalSolver(heap);
  destructInternalSolver(nullptr);
}

// Density from pressure at fixed temperature: p(d) = R T d + B d^2.
struct GasModel {
  double R = 287.0;
  double B = 50.0;
  std::vector<double> points;
  struct Fields {
    double pTarget;
    double T;
  };
  using Record = CNewNewton<GasModel, Fields>;
  double pressure(double d, double T) const { return R * T * d + B * d * d; }
  double residual(Record* record, double d) {
    points.push_back(d);
    return pressure(d, record->fields.T) - record->fields.pTarget;
  }
  double negativeSlope(Record* record, double d) { return -(R * record->fields.T + 2 * B * d); }
};

GasModel::Record gasRecord(GasModel& model, double start, double xmin, double xmax, double pTarget) {
  return GasModel::Record{1e-12, 1e-12, start, {pTarget, 300.0}, xmax, xmin, pTarget, &model,
                          &GasModel::residual, &GasModel::negativeSlope};
}

TEST(CNewNewtonSolver, ConvergesAndSafeguardsItsSteps) {
  GasModel model;
  const double dRoot = 1.5;
  const double pTarget = model.pressure(dRoot, 300.0);

  GasModel::Record record = gasRecord(model, 0.1, 1e-3, 100.0, pTarget);
  EXPECT_NEAR(record.GetRoot(), dRoot, 1e-10);
  EXPECT_LE(record.xmin, dRoot + 1e-10);

  // Already at the root: one least step of half the bracket tolerance upward first.
  model.points.clear();
  GasModel::Record atRoot = gasRecord(model, dRoot, 1e-3, 100.0, pTarget);
  atRoot.bracketTolerance = 1e-6;
  atRoot.GetRoot();
  ASSERT_GE(model.points.size(), 2u);
  EXPECT_DOUBLE_EQ(model.points[1], dRoot + 0.5e-6);

  // Start outside the bracket: clamped to the nearer bound.
  model.points.clear();
  GasModel::Record outside = gasRecord(model, 500.0, 1e-3, 100.0, pTarget);
  EXPECT_NEAR(outside.GetRoot(), dRoot, 1e-10);
  EXPECT_EQ(model.points.front(), 100.0);
}

// r(x) = x - 1 with a derivative that claims a ten times smaller slope: the
// Newton step overshoots far below the bracket.
struct OvershootModel {
  std::vector<double> points;
  using Record = CNewNewton<OvershootModel>;
  double residual(Record*, double x) {
    points.push_back(x);
    return x - 1.0;
  }
  double negativeSlope(Record*, double) { return -0.1; }
};

TEST(CNewNewtonSolver, DownwardOvershootLandsHalfwayToXmin) {
  OvershootModel model;
  OvershootModel::Record record{1e-12, 1e-12, 2.0, {}, 3.0, 1.5, 1.0, &model,
                                &OvershootModel::residual, &OvershootModel::negativeSlope};
  record.GetRoot();
  ASSERT_GE(model.points.size(), 2u);
  EXPECT_EQ(model.points[0], 2.0);
  EXPECT_EQ(model.points[1], 1.75);  // midpoint of 2 and xmin, not of the bracket
}

}  // namespace
