// One-phase states of the spline evaluator on tables built from an analytic
// gas: node values, derivatives against finite differences, transforms and
// their limits, the heat-capacity ratio, the s(p,h) mode, soft limits and the
// inversions.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <string>
#include <thread>
#include <unistd.h>

#include "evaluator_test_model.h"
#include "foundation/message.h"
#include "korvella/korvella.h"
#include "numerics/preconditioning.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"

namespace korvella::test {
namespace {

using Member = double KorvellaFullState::*;

struct Point {
  double p, h;
};

// A point at fractions (t, u) of cell (i, j).
Point inCell(const SyntheticTable& t, int i, int j, double tp, double uh) {
  return {t.Knotsp[i] + tp * (t.Knotsp[i + 1] - t.Knotsp[i]),
          t.Knotsh[j] + uh * (t.Knotsh[j + 1] - t.Knotsh[j])};
}

// The state (and derivative records) of the evaluator at (p, h).
struct Evaluated {
  KorvellaFullState state, dp, dh;
  double q, nu;
  int row, column;
};

Evaluated evaluate(SyntheticTable& t, SplineInterpolationCache* c, double p, double h,
                   bool derivatives = false) {
  c->derivativesRequested = derivatives ? 1 : 0;
  VLEFluid_SplineInterpolation_compute1PProperties_phxi(&t.record, p, h, nullptr, c);
  return {c->state, c->dstate_dp, c->dstate_dh, c->q, c->nu, c->cellRow, c->cellColumn};
}

double relative(double a, double b) { return std::fabs(a - b) / std::fmax(std::fabs(b), 1e-300); }

TEST(SplineOnePhase, InnerNodesGiveTheTabulatedValues) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  SplineInterpolationCache* c = t.newCache();
  const CovolumeGas gas;
  for (int i = 1; i < t.config.nStepp - 1; i += 3)
    for (int j = 1; j < t.config.nSteph - 1; j += 5) {
      const double p = t.Knotsp[i], h = t.Knotsh[j];
      const SyntheticState e = gas.at(p, h);
      const KorvellaFullState s = evaluate(t, c, p, h).state;
      SCOPED_TRACE(testing::Message() << "node " << i << "," << j);
      const struct {
        double got, expected;
      } cases[] = {{s.T, e.T},     {s.s, e.s},         {s.d, 1.0 / e.v}, {s.cp, e.cp},
                   {s.beta, e.beta}, {s.kappa, e.kappa}, {s.w, e.w},       {s.eta, e.eta},
                   {s.lambda, e.lambda}};
      for (const auto& k : cases) EXPECT_LT(relative(k.got, k.expected), 1e-12);
    }
}

// Every derivative output against central differences of the values, in the
// interior of cells (second derivatives jump across cell edges).
TEST(SplineOnePhase, DerivativesAgreeWithCentralDifferences) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  SplineInterpolationCache* c = t.newCache();
  struct Case {
    const char* name;
    Member value;  // differentiated field of the state
    Member byP;    // record entry with its derivative by p
    Member byH;
  };
  // Rows for d name the derivative outputs of the density's own derivatives.
  const Case cases[] = {
      {"s", &KorvellaFullState::s, &KorvellaFullState::s, &KorvellaFullState::s},
      {"T", &KorvellaFullState::T, &KorvellaFullState::T, &KorvellaFullState::T},
      {"cp", &KorvellaFullState::cp, &KorvellaFullState::cp, &KorvellaFullState::cp},
      {"beta", &KorvellaFullState::beta, &KorvellaFullState::beta, &KorvellaFullState::beta},
      {"kappa", &KorvellaFullState::kappa, &KorvellaFullState::kappa, &KorvellaFullState::kappa},
      {"w", &KorvellaFullState::w, &KorvellaFullState::w, &KorvellaFullState::w},
      {"eta", &KorvellaFullState::eta, &KorvellaFullState::eta, &KorvellaFullState::eta},
      {"lambda", &KorvellaFullState::lambda, &KorvellaFullState::lambda, &KorvellaFullState::lambda},
      {"cv", &KorvellaFullState::cv, &KorvellaFullState::cv, &KorvellaFullState::cv},
      {"gamma", &KorvellaFullState::gamma, &KorvellaFullState::gamma, &KorvellaFullState::gamma},
      // d2rho/dp2 and d2rho/dhdp in the p record, d2rho/dpdh and d2rho/dh2 in the h record.
      {"drhodp", &KorvellaFullState::drhodp_hxi, &KorvellaFullState::drhodp_hxi,
       &KorvellaFullState::drhodp_hxi},
      {"drhodh", &KorvellaFullState::drhodh_pxi, &KorvellaFullState::drhodh_pxi,
       &KorvellaFullState::drhodh_pxi},
  };
  const double pc = t.Knotsp[t.config._pcIndex + 1];
  // Cells below, inside and above the band where gamma's weight moves.
  std::vector<Point> points = {inCell(t, 3, 7, 0.37, 0.61), inCell(t, 8, 20, 0.71, 0.23),
                               inCell(t, 15, 33, 0.45, 0.52), {0.85 * pc, 4.1e5}};
  for (const Point& x : points) {
    const Evaluated e = evaluate(t, c, x.p, x.h, true);
    const double dp = 1e-5 * x.p, dh = 1e-5 * x.h;
    const Evaluated pPlus = evaluate(t, c, x.p + dp, x.h), pMinus = evaluate(t, c, x.p - dp, x.h);
    const Evaluated hPlus = evaluate(t, c, x.p, x.h + dh), hMinus = evaluate(t, c, x.p, x.h - dh);
    // The density's own first derivatives, also against differences of d.
    EXPECT_LT(relative(e.state.drhodp_hxi, (pPlus.state.d - pMinus.state.d) / (2 * dp)), 1e-7);
    EXPECT_LT(relative(e.state.drhodh_pxi, (hPlus.state.d - hMinus.state.d) / (2 * dh)), 1e-7);
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.name << " at p=" << x.p << " h=" << x.h);
      const double fdP = (pPlus.state.*k.value - pMinus.state.*k.value) / (2 * dp);
      const double fdH = (hPlus.state.*k.value - hMinus.state.*k.value) / (2 * dh);
      EXPECT_NEAR(e.dp.*k.byP, fdP, 1e-6 * std::fabs(fdP) + 1e-9 * std::fabs(e.state.*k.value) / x.p);
      EXPECT_NEAR(e.dh.*k.byH, fdH, 1e-6 * std::fabs(fdH) + 1e-9 * std::fabs(e.state.*k.value) / x.h);
    }
  }
}

// A fluid whose stored reciprocals are negative: 1/cp, 1/(beta + 0.1),
// 1/kappa, 1/lambda and v below zero.
class NegativeStoredFluid : public SyntheticFluid {
 public:
  SyntheticState at(double p, double h) const override {
    SyntheticState s = CovolumeGas().at(p, h);
    s.cp = -1000.0;
    s.beta = -0.2;
    s.kappa = -1e-6;
    s.lambda = -0.05;
    s.v = -0.01;
    return s;
  }
};

TEST(SplineOnePhase, InverseTransformsAreLimitedOnlyWhileTheSwitchIsOn) {
  SyntheticTable t{NegativeStoredFluid(), SyntheticGrid()};
  SplineInterpolationCache* c = t.newCache();
  const Point x = inCell(t, 5, 10, 0.5, 0.5);
  KorvellaFullState s = evaluate(t, c, x.p, x.h).state;
  for (double v : {s.cp, s.beta, s.kappa, s.lambda, s.d}) EXPECT_EQ(v, 1e20);
  EXPECT_DOUBLE_EQ(s.drhodh_pxi, -1e40 * 0.0);  // v is constant in h
  setPropertyPreconditioningLimited(false);
  s = evaluate(t, c, x.p, x.h).state;
  setPropertyPreconditioningLimited(true);
  EXPECT_NEAR(s.cp, -1000.0, 1e-9);
  EXPECT_NEAR(s.beta, -0.2, 1e-12);
  EXPECT_NEAR(s.kappa, -1e-6, 1e-18);
  EXPECT_NEAR(s.lambda, -0.05, 1e-14);
  EXPECT_NEAR(s.d, -100.0, 1e-9);
}

TEST(SplineOnePhase, MissingDataGivesMinusOne) {
  SyntheticGrid grid;
  grid.transport = false;
  SyntheticTable t(CovolumeGas(), grid);
  SplineInterpolationCache* c = t.newCache();
  const Point x = inCell(t, 5, 10, 0.3, 0.6);
  KorvellaFullState s = evaluate(t, c, x.p, x.h).state;
  EXPECT_EQ(s.eta, -1.0);
  EXPECT_EQ(s.lambda, -1.0);
  EXPECT_EQ(c->nu, -1.0);
  EXPECT_GT(s.T, 0.0);

  // A table without a speed of sound, then one without entropy.
  double**** w = t.config.wCMatrix;
  t.config.wCMatrix = nullptr;
  s = evaluate(t, c, x.p, x.h).state;
  EXPECT_EQ(s.w, -1.0);
  EXPECT_GT(s.cp, 0.0);
  t.config.wCMatrix = w;
  double**** entropy = t.config.sCMatrix;
  t.config.sCMatrix = nullptr;
  s = evaluate(t, c, x.p, x.h).state;
  t.config.sCMatrix = entropy;
  for (Member m : {&KorvellaFullState::T, &KorvellaFullState::s, &KorvellaFullState::d,
                   &KorvellaFullState::cp, &KorvellaFullState::w, &KorvellaFullState::eta})
    EXPECT_EQ(s.*m, -1.0);
}

TEST(SplineOnePhase, HeatCapacityRatioBlendsItsTwoFormsByPressure) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  SplineInterpolationCache* c = t.newCache();
  const double pc = c->state_ccb.p;
  const double cp = CovolumeGas::cp, cv = CovolumeGas::cp - CovolumeGas::R;
  struct Case {
    double p, h, gamma;
  } cases[] = {
      {0.5 * pc, 4.1e5, cp / cv},
      {0.85 * pc, 4.3e5, 0.5 * (cp / cv + CovolumeGas::gammaFromDerivatives(0.85 * pc, 4.3e5))},
      {1.2 * pc, 4.4e5, CovolumeGas::gammaFromDerivatives(1.2 * pc, 4.4e5)},
  };
  // The weight exactly, on the state's own two forms; the values against the
  // gas within the table's accuracy.
  auto forms = [](const KorvellaFullState& s, double* g1, double* g2) {
    *g1 = s.cp / s.cv;
    *g2 = s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
  };
  const double weights[] = {1.0, 0.5, 0.0};
  for (int k = 0; k < 3; ++k) {
    const KorvellaFullState s = evaluate(t, c, cases[k].p, cases[k].h).state;
    double g1, g2;
    forms(s, &g1, &g2);
    EXPECT_NEAR(s.gamma, weights[k] * g1 + (1.0 - weights[k]) * g2, 1e-12) << k;
    EXPECT_NEAR(s.cv, cv, 1e-4 * cv) << k;
    EXPECT_NEAR(s.gamma, cases[k].gamma, 5e-3 * cases[k].gamma) << k;
  }
  // The old one-phase form takes only the density-derivative form.
  t.record.useOldOnePhaseGamma = 1;
  const KorvellaFullState s = evaluate(t, c, 0.5 * pc, 4.1e5).state;
  double g1, g2;
  forms(s, &g1, &g2);
  EXPECT_NEAR(s.gamma, g2, 1e-12);
}

TEST(SplineOnePhase, EntropyModeGivesTheCaloricStateFromEntropyAlone) {
  SyntheticGrid grid;
  grid.entropyOnly = grid.exactEntropy = true;
  grid.nP = 40;
  grid.nH = 80;
  grid.pcIndex = 19;
  SyntheticTable t(CovolumeGas(), grid);
  RecordingContext host;
  SplineInterpolationCache* c = t.newCache(host);
  const CovolumeGas gas;
  double worst[6] = {0, 0, 0, 0, 0, 0};
  for (const Point& x : {inCell(t, 5, 10, 0.3, 0.6), inCell(t, 20, 40, 0.5, 0.5),
                         inCell(t, 33, 70, 0.8, 0.2)}) {
    const KorvellaFullState s = evaluate(t, c, x.p, x.h).state;
    const SyntheticState e = gas.at(x.p, x.h);
    const double cv = CovolumeGas::cp - CovolumeGas::R;
    const double w = std::sqrt(e.cp / cv * x.p * x.p * e.v * e.v / (CovolumeGas::R * e.T));
    const double got[6] = {s.T, s.cp, s.d, s.beta, s.kappa, s.w};
    const double expected[6] = {e.T, e.cp, 1.0 / e.v, e.beta, e.kappa, w};
    for (int k = 0; k < 6; ++k) worst[k] = std::fmax(worst[k], relative(got[k], expected[k]));
  }
  // T, d and beta follow from first derivatives of s; cp, kappa and w need its
  // second derivatives, which a cubic patch carries less accurately.
  EXPECT_LT(worst[0], 1e-7);
  EXPECT_LT(worst[2], 1e-4);
  EXPECT_LT(worst[3], 1e-4);
  EXPECT_LT(worst[1], 5e-3);
  EXPECT_LT(worst[4], 5e-3);
  EXPECT_LT(worst[5], 5e-3);

  // Derivatives cannot be had in this mode.
  host.take();
  const Point x = inCell(t, 5, 10, 0.3, 0.6);
  const Evaluated e = evaluate(t, c, x.p, x.h, true);
  EXPECT_EQ(e.dp.T, -1.0);
  EXPECT_EQ(e.dh.drhodh_pxi, -1.0);
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("The s(p,h) mode does not provide the requested derivatives!"),
            std::string::npos);
}

TEST(SplineOnePhase, SoftLimitsBendInputsIntoTheOuterCellsOnly) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  const int nP = t.config.nStepp, nH = t.config.nSteph;
  // h on the second knot stays; a little below it moves less than its distance.
  for (double h : {t.Knotsh[1], t.Knotsh[1] - 100.0}) {
    double bent = h;
    int hint = 0;
    VLEFluid_SplineInterpolation_getEnthalpyIndex(&t.record, &bent, &hint, &t.config);
    if (h == t.Knotsh[1]) {
      EXPECT_EQ(bent, h);
    } else {
      EXPECT_GT(bent, h);
      EXPECT_LT(bent - h, t.Knotsh[1] - h);
    }
  }
  // A hint in the last cell is never taken as it is.
  for (double h : {t.Knotsh[5] + 10.0, t.Knotsh[nH - 2] + 10.0}) {
    int hint = nH - 2;
    double x = h;
    VLEFluid_SplineInterpolation_getEnthalpyIndex(&t.record, &x, &hint, &t.config);
    EXPECT_EQ(hint, h < t.Knotsh[6] ? 5 : nH - 2);
  }

  RecordingContext host;
  SplineInterpolationCache* c = t.newCache(host);
  host.take();
  // p = DBL_MAX: twice the upper pressure, bent into the top cell.
  const double h = 4.0e5;
  const Evaluated top = evaluate(t, c, DBL_MAX, h);
  EXPECT_EQ(top.row, nP - 2);
  const double Tlast = CovolumeGas().at(t.Knotsp[nP - 1], h).T;
  const double Tsecond = CovolumeGas().at(t.Knotsp[nP - 2], h).T;
  EXPECT_LT(top.state.T, Tsecond);
  EXPECT_GT(top.state.T, Tlast - 1e-6);
  std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("is in the extrapolation region"), std::string::npos);

  // The warning comes in edge cells only.
  const struct {
    int i, j;
    bool warns;
  } cells[] = {{0, 10, true}, {nP - 2, 10, true}, {5, 0, true}, {5, nH - 2, true},
               {1, 1, false}, {nP - 3, nH - 3, false}};
  for (const auto& k : cells) {
    const Point x = inCell(t, k.i, k.j, 0.5, 0.5);
    evaluate(t, c, x.p, x.h);
    EXPECT_EQ(host.take().size(), k.warns ? 1u : 0u) << k.i << "," << k.j;
  }
  // Without limiting an input beyond the grid is extrapolated, silently.
  t.record.stateLimitation = 0;
  const Evaluated far = evaluate(t, c, 1.2 * t.Knotsp[nP - 1], h);
  EXPECT_NEAR(far.state.T, CovolumeGas().at(1.2 * t.Knotsp[nP - 1], h).T, 1e-3);
  EXPECT_TRUE(host.take().empty());
}

TEST(SplineOnePhase, EntropyTemperatureAndDensityInputsReturnThroughEnthalpy) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  RecordingContext host;
  SplineInterpolationCache* c = t.newCache(host);
  host.take();
  const double pc = c->state_ccb.p;
  using Inversion = void (*)(Korvella_CVLEFluidModel*, double, double, const double*,
                             VLEFluidMixtureCache*);
  const struct {
    const char* name;
    Inversion invert;
    Member input;
  } pairs[] = {
      {"ps", VLEFluid_SplineInterpolation_compute1PProperties_psxi, &KorvellaFullState::s},
      {"pT", VLEFluid_SplineInterpolation_compute1PProperties_pTxi, &KorvellaFullState::T},
      {"pd", VLEFluid_SplineInterpolation_compute1PProperties_pdxi, &KorvellaFullState::d},
  };
  // Below the critical pressure (the vapour side of the row) and above it (the
  // whole row), in inner cells.
  for (const Point& x : {inCell(t, 3, 4, 0.4, 0.3), inCell(t, 7, 30, 0.9, 0.7),
                         inCell(t, 12, 17, 0.2, 0.95), inCell(t, 17, 36, 0.5, 0.5)}) {
    ASSERT_TRUE(x.p < pc || x.p > pc);
    const KorvellaFullState forward = evaluate(t, c, x.p, x.h).state;
    for (const auto& pair : pairs) {
      SCOPED_TRACE(testing::Message() << pair.name << " at p=" << x.p << " h=" << x.h);
      c->cellRow = c->cellColumn = 0;
      pair.invert(&t.record, x.p, forward.*pair.input, nullptr, c);
      EXPECT_NEAR(c->state.h, x.h, 1e-9 * x.h);
      EXPECT_EQ(c->state.*pair.input, forward.*pair.input);
      EXPECT_EQ(c->state.p, x.p);
    }
  }
  EXPECT_TRUE(host.take().empty());
}

TEST(SplineOnePhase, DensityTemperatureInputIsRefusedOncePerObject) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  RecordingContext host;
  SplineInterpolationCache* a = t.newCache(host);
  SplineInterpolationCache* b = t.newCache(host);
  host.take();
  for (SplineInterpolationCache* c : {a, a, b}) {
    c->computeFailed = 0;
    VLEFluid_SplineInterpolation_compute1PProperties_dTxi(&t.record, 10.0, 350.0, nullptr, c);
    EXPECT_EQ(c->computeFailed, 1);
    EXPECT_EQ(c->state.d, 10.0);
    EXPECT_EQ(c->state.T, 350.0);
  }
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("InputChoice dT is not implemented in SplineInterpolationModel"),
            std::string::npos);
}

std::jmp_buf g_escape;
int longJumpingError(const char*, ...) { std::longjmp(g_escape, 1); }

void longJumpOutOfARefusedDensityTemperatureCall(void*) {
  EvaluatorTestClasses classes;
  Korvella_redirectModelicaFormatError(longJumpingError);
  if (!(Korvella_VLEFluidFunctions_specificEntropy_phxi(2e5, 4e5, nullptr, "EVALTEST.GAS", 1) > 0))
    _exit(2);
  if (setjmp(g_escape) == 0) {
    Korvella_VLEFluidFunctions_specificEnthalpy_dTxi(2.0, 350.0, nullptr, "EVALTEST.GAS", 1);
    _exit(3);
  }
  std::atomic<bool> done{false};
  double s = 0.0;
  std::thread other([&] {
    s = Korvella_VLEFluidFunctions_specificEntropy_phxi(3e5, 4.2e5, nullptr, "EVALTEST.GAS", 1);
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done) _exit(4);
  other.join();
  if (!(s > 0.0)) _exit(5);
  if (Korvella_getRefCount(KORVELLA_MUTEX_lock_vle) != 0) _exit(6);
}

TEST(SplineOnePhase, LongJumpOutOfTheRefusalLeavesTheLockFree) {
  EXPECT_EQ(runInChildProcess(longJumpOutOfARefusedDensityTemperatureCall, nullptr), 0);
}

// An R134a table that holds only s(p,h) derives d = -s_h/s_p, cp and kappa
// from the surface's slopes and curvatures. Where these have the wrong sign
// the table has no state (or no caloric values) to give: -1 with a message,
// never a negative number as an answer. Where it answers, the Helmholtz
// equation of R134a, which the table was built from, is met within the
// table's accuracy (cells clear of the grid's edge cells).
TEST(SplineOnePhase, SphTableAnswersOnlyPhysicalValues) {
  RecordingContext host;
  const char* name =
      "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 10], H=[1e5, 5e5, 16], NSTEPSAT=50, "
      "MEDIUMNAME=R134a, NOTRANSPORTPROPERTIES, SPH)";
  void* table = Korvella_VLEFluid_createExternalObject_callbackFunctions(name, 0, nullptr, 1, host);
  void* source = Korvella_VLEFluid_createExternalObject("R134a", 0, nullptr, 1, "source");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(source, nullptr);
  using Getter = double (*)(double, double, const double*, void*);
  const struct {
    const char* what;
    Getter get;
  } quantities[] = {
      {"d", Korvella_VLEFluidObjectFunctions_density_phxi},
      {"T", Korvella_VLEFluidObjectFunctions_temperature_phxi},
      {"cp", Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi},
      {"kappa", Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi},
      {"w", Korvella_VLEFluidObjectFunctions_speedOfSound_phxi},
  };
  // Every value is -1 (then said so) or positive and finite, at the liquid
  // states where the surface's slopes turn (a negative liquid density at
  // 160 kPa, a negative compressibility at 1 MPa), a two-phase state mixed
  // with such a liquid, and over the grid and a bit beyond.
  auto check = [&](double p, double h) {
    host.take();
    bool refused = false;
    for (const auto& q : quantities) {
      const double y = q.get(p, h, nullptr, table);
      if (y == -1.0) {
        refused = true;
        continue;
      }
      EXPECT_TRUE(y > 0.0 && std::isfinite(y)) << q.what << " = " << y << " at " << p << ", " << h;
      // No R134a state of this range is thinner than its ideal gas at 30 kPa
      // and 450 K, 0.8 kg/m3.
      if (q.get == quantities[0].get) {
        EXPECT_GT(y, 0.1) << p << ", " << h;
      }
    }
    if (refused) {
      EXPECT_FALSE(host.take().empty()) << p << ", " << h;
    }
  };
  for (const Point& x : {Point{66600, 110e3}, Point{160292, 164e3}, Point{1e6, 120e3},
                         Point{1e6, 150e3}, Point{3e5, 140e3}, Point{211939, 192e3}})
    check(x.p, x.h);
  const int n = 40;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      check(std::exp(std::log(3e4) + std::log(8e6 / 3e4) * i / n), 8e4 + 4.2e5 * j / n);

  // Answered states inside the grid: liquid, vapour, supercritical.
  for (const Point& x : {Point{2e6, 200e3}, Point{5e5, 420e3}, Point{2e6, 450e3},
                         Point{4.5e6, 300e3}}) {
    const double d = Korvella_VLEFluidObjectFunctions_density_phxi(x.p, x.h, nullptr, table);
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(x.p, x.h, nullptr, table);
    const double dRef = Korvella_VLEFluidObjectFunctions_density_phxi(x.p, x.h, nullptr, source);
    const double TRef = Korvella_VLEFluidObjectFunctions_temperature_phxi(x.p, x.h, nullptr, source);
    EXPECT_NEAR(d, dRef, 0.01 * dRef) << x.p << ", " << x.h;
    EXPECT_NEAR(T, TRef, 1.0) << x.p << ", " << x.h;
  }
  Korvella_VLEFluid_destroyExternalObject(table);
  Korvella_VLEFluid_destroyExternalObject(source);
}

}  // namespace
}  // namespace korvella::test
