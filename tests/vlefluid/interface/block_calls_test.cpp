// Block calls hand out the fields of one state in their documented order,
// switch optional steps on for good, refuse bad objects with -1 in every
// scalar; their der_ forms agree with finite differences on a spline-like
// model and are refused elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/analytic_vle_fluid.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

using BlockCallTest = InterfaceTest;

using Fluid = AnalyticVLEFluid;
using Block3 = void (*)(double, double, const double*, void*, double*, double*, double*);

// The gas state is computed once from p and T, and its own d, h and s are then fed back as inputs,
// so every block must arrive at the same state whichever pair it starts from. The outputs follow
// the order d, h, p, s, T with the two inputs left out: phxi gives d, s, T and Tsxi gives d, h, p.
TEST_F(BlockCallTest, PropertiesBlocksGiveTheThreeValuesThatAreNotInputs) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  const double p = 1e5, T = 360;  // superheated gas
  const AnalyticPhase g = Fluid::gas(p, T);
  struct Case {
    const char* name;
    Block3 block;
    double a, b;
    double expected[3];
  } cases[] = {
      {"dTxi", Korvella_VLEFluid_properties_dTxi, g.d, T, {g.h, p, g.s}},
      {"phxi", Korvella_VLEFluid_properties_phxi, p, g.h, {g.d, g.s, T}},
      {"psxi", Korvella_VLEFluid_properties_psxi, p, g.s, {g.d, g.h, T}},
      {"pTxi", Korvella_VLEFluid_properties_pTxi, p, T, {g.d, g.h, g.s}},
      {"pdxi", Korvella_VLEFluid_properties_pdxi, p, g.d, {g.h, g.s, T}},
      {"Thxi", Korvella_VLEFluid_properties_Thxi, T, g.h, {g.d, p, g.s}},
      {"Tsxi", Korvella_VLEFluid_properties_Tsxi, T, g.s, {g.d, g.h, p}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double out[3] = {0, 0, 0};
    // The inputs go in the order of the block's suffix, so pdxi takes pressure first while dTxi
    // takes density first. The composition pointer may be null because the fluid is pure.
    c.block(c.a, c.b, nullptr, object, &out[0], &out[1], &out[2]);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(out[i], c.expected[i], 1e-6 * std::fabs(c.expected[i])) << "output " << i;
  }
}

TEST_F(BlockCallTest, AdditionalSaturationAndVLEBlocksKeepTheirOrder) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  const double p = 2e5, T = 380;  // superheated gas
  // Despite its letter, l holds the superheated gas here; the boiling liquid further down is bl.
  const AnalyticPhase l = Fluid::gas(p, T);
  // The row argument sits between the seventh and eighth scalar. It starts at 42 so that a stray
  // write to it shows up afterwards.
  double v[9], row = 42;
  Korvella_VLEFluid_additionalProperties_pTxi(p, T, nullptr, object, &v[0], &v[1], &v[2], &v[3],
                                              &v[4], &v[5], &v[6], &row, &v[7], &v[8]);
  // The leading 1 is the quality of a gas without liquid. Entry 6 is the density derivative with
  // respect to enthalpy at constant pressure, which equals -d * beta / cp. Entry 5 is compared
  // with itself in the loop, so its real test is the separate comparison with the single-value
  // function.
  const double expected[9] = {1,  l.cp, l.cv, l.beta, l.kappa, v[5] /* checked below */,
                              -l.d * l.beta / l.cp, l.w, l.cp / l.cv};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(v[i], expected[i], 1e-9 * std::fabs(expected[i]) + 1e-15) << "output " << i;
  EXPECT_NEAR(v[5], Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_pTxi(
                        p, T, nullptr, object),
              1e-12 * std::fabs(v[5]));
  EXPECT_EQ(row, 42) << "a pure fluid has no composition to write";

  const double Ts = Fluid::saturationTemperature(p);
  const AnalyticPhase bl = Fluid::liquid(p, Ts), dv = Fluid::gas(p, Ts);
  // Both phases use the order d, h, p, s, T, liquid first and vapour second. The same ten numbers
  // serve for the saturation block by pressure, the one by temperature and the two-phase VLE
  // block, since all three describe the equilibrium at p and Ts.
  const double expectedSat[10] = {bl.d, bl.h, p, bl.s, Ts, dv.d, dv.h, p, dv.s, Ts};
  double s[10];
  Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, object, &s[0], &s[1], &s[2], &s[3],
                                             &s[4], &s[5], &s[6], &s[7], &s[8], &s[9]);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(s[i], expectedSat[i], 1e-6 * std::fabs(expectedSat[i]));
  double u[12], xiv = 7, xil = 7;
  // This variant has twelve scalars, one more per phase, at u[1] and u[7], each followed by a
  // composition pointer. The temperature Ts belongs to p, so the phases must match those just
  // found from the pressure.
  _Korvella_VLEFluid_saturationProperties_Txi(Ts, nullptr, object, &u[0], &u[1], &xiv, &u[2],
                                              &u[3], &u[4], &u[5], &u[6], &u[7], &xil, &u[8],
                                              &u[9], &u[10], &u[11]);
  // Maps each expected value to its place in u. Expected entry 5, the vapour density, is found at
  // u[6], because u[1] has moved everything after the liquid density up by one; from entry 6 on
  // the shift is two.
  const int scalarAt[10] = {0, 2, 3, 4, 5, 6, 8, 9, 10, 11};  // without the incipient densities
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(u[scalarAt[i]], expectedSat[i], 1e-6 * std::fabs(expectedSat[i])) << i;
  EXPECT_EQ(xiv, 7);
  EXPECT_EQ(xil, 7);

  // Two-phase VLE block: the coexisting phases of the pressure.
  const double h = 0.5 * (bl.h + dv.h);
  // The enthalpy is the mean of the two saturated values, which puts the state at quality 0.5. The
  // phase values do not depend on that quality, so expectedSat still applies. The composition
  // arguments a and b come after each group of five and must keep their 5.
  double w[10], a = 5, b = 5;
  Korvella_VLEFluid_VLEProperties_phxi(p, h, nullptr, object, &w[0], &w[1], &w[2], &w[3], &w[4],
                                       &a, &w[5], &w[6], &w[7], &w[8], &w[9], &b);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(w[i], expectedSat[i], 1e-6 * std::fabs(expectedSat[i]));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 5);
}

TEST_F(BlockCallTest, CriticalBlocksOfAPureFluidAgree) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  double bar[5], rec[5], therm[5];
  Korvella_VLEFluid_cricondenbar_xi(nullptr, object, &bar[0], &bar[1], &bar[2], &bar[3], &bar[4]);
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, object, &rec[0], &rec[1], &rec[2], &rec[3],
                                          &rec[4]);
  Korvella_VLEFluid_cricondentherm_xi(nullptr, object, &therm[0], &therm[1], &therm[2], &therm[3],
                                      &therm[4]);
  // The five values again run d, h, p, s, T, so index 2 is the pressure and index 4 the
  // temperature. Only these two have an independent reference; the others are held by agreement
  // between the three blocks.
  EXPECT_NEAR(bar[2], Fluid::criticalPressure(), 1e-6 * Fluid::criticalPressure());
  EXPECT_NEAR(bar[4], Fluid::Tc, 1e-9);
  for (int i = 0; i < 5; ++i) {
    // Equality is exact, without a tolerance, so the blocks must return identical numbers and not
    // merely close ones.
    EXPECT_EQ(rec[i], bar[i]) << i;
    // The cricondentherm of a pure fluid is its critical point, all five values.
    EXPECT_EQ(therm[i], bar[i]) << i;
    // Agreement alone would also be met by three refused calls that all return -1, so each value
    // must be positive as well.
    EXPECT_GT(therm[i], 0) << i;
  }
}

TEST_F(BlockCallTest, RequestedStepsStaySwitchedOn) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  // The flag has to start at 0, otherwise finding it at 1 after the block would prove nothing.
  ASSERT_EQ(object->computeTransportProperties, 0);
  const double p = 1e5;
  const AnalyticPhase g = Fluid::gas(p, 380), l = Fluid::liquid(p, 280);
  double Pr, lambda, eta, sigma;
  Korvella_VLEFluid_transportProperties_phxi(p, g.h, nullptr, object, &Pr, &lambda, &eta, &sigma);
  EXPECT_EQ(object->computeTransportProperties, 1);
  // The Prandtl number is cp * eta / lambda. Taking cp from the analytic gas ties the returned
  // viscosity and conductivity to the right state.
  EXPECT_NEAR(Pr, g.cp * eta / lambda, 1e-9 * Pr);
  EXPECT_GT(lambda, 0);
  // A later plain block at another state computes transport values too.
  double d, s, T;
  Korvella_VLEFluid_properties_phxi(p, l.h, nullptr, object, &d, &s, &T);
  EXPECT_NEAR(d, l.d, 1e-6 * l.d);
  // The plain block has no conductivity output, so the value is read from the object's state. Had
  // it been left over from the gas state it would equal lambda, and the strict comparison would
  // fail.
  EXPECT_GT(object->state.lambda, lambda) << "the liquid conducts better than the gas";

  // Asking for transport values has not switched on the additional VLE step; each of these flags
  // is set by its own block. The values in v are not compared here, only the flags.
  ASSERT_EQ(object->computeVLEAdditionalProperties, 0);
  double v[6];
  Korvella_VLEFluid_VLEAdditionalProperties_phxi(p, l.h, nullptr, object, &v[0], &v[1], &v[2],
                                                 &v[3], &v[4], &v[5]);
  EXPECT_EQ(object->computeVLEAdditionalProperties, 1);
  Korvella_VLEFluid_VLETransportProperties_phxi(p, l.h, nullptr, object, &v[0], &v[1], &v[2],
                                                &v[3], &v[4], &v[5]);
  EXPECT_EQ(object->computeVLETransportProperties, 1);
}

TEST_F(BlockCallTest, RefusedObjectsGiveMinusOneAndKeepCompositions) {
  VLEFluidMixtureCache* live = make("ANALYTICFULL.FLUID");
  // Creation must succeed, because a null result would turn the destroyed case into a second run
  // of the null case.
  void* destroyed = Korvella_VLEFluid_createExternalObject("ANALYTICFULL.FLUID", 0, nullptr, 1, "gone");
  ASSERT_NE(destroyed, nullptr);
  Korvella_VLEFluid_destroyExternalObject(destroyed);
  (void)live;
  // Lambdas without captures convert to plain function pointers, which lets blocks with different
  // signatures share one table. Each lambda spreads the common arrays over its block's arguments,
  // with rows going to the composition places.
  struct Case {
    const char* name;
    void (*call)(void* object, double* out, double* rows);
  } cases[] = {
      {"Korvella_VLEFluid_saturationProperties_hpxi",
       [](void* o, double* v, double* r) {
         Korvella_VLEFluid_saturationProperties_hpxi(3e5, 1e4, 1e6, nullptr, o, &v[0], &v[1], &v[2],
                                                     &v[3], &v[4], &r[0], &v[5], &v[6], &v[7],
                                                     &v[8], &v[9], &r[1]);
       }},
      {"Korvella_VLEFluid_VLEProperties_psxi",
       [](void* o, double* v, double* r) {
         Korvella_VLEFluid_VLEProperties_psxi(1e5, 1e3, nullptr, o, &v[0], &v[1], &v[2], &v[3],
                                              &v[4], &r[0], &v[5], &v[6], &v[7], &v[8], &v[9],
                                              &r[1]);
       }},
      {"Korvella_VLEFluid_VLEProperties_pTxi",
       [](void* o, double* v, double* r) {
         Korvella_VLEFluid_VLEProperties_pTxi(1e5, 300, nullptr, o, &v[0], &v[1], &v[2], &v[3],
                                              &v[4], &r[0], &v[5], &v[6], &v[7], &v[8], &v[9],
                                              &r[1]);
       }},
      {"Korvella_VLEFluid_der_transportProperties_phxi",
       [](void* o, double* v, double*) {
         Korvella_VLEFluid_der_transportProperties_phxi(1e5, 3e5, nullptr, o, 1, 1, nullptr, &v[0],
                                                        &v[1], &v[2], &v[3]);
         // This block has only four outputs. The remaining six entries are filled with -1 by hand
         // so that the shared check over all ten still holds.
         for (int i = 4; i < 10; ++i) v[i] = -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null object is refused silently, whereas a destroyed one is reported with the name of the
    // called block in front of the message. Messages are cleared for each object so that one case
    // cannot satisfy the next.
    for (void* object : {static_cast<void*>(nullptr), destroyed}) {
      clearRecordedMessages();
      double v[10], rows[2] = {3, 4};
      // The 9 differs from the refusal value, so an output that the block forgets to write is
      // noticed. The two rows hold different numbers, which would also reveal a swap.
      for (double& x : v) x = 9;
      c.call(object, v, rows);
      for (double x : v) EXPECT_EQ(x, -1);
      EXPECT_EQ(rows[0], 3);
      EXPECT_EQ(rows[1], 4);
      if (object)
        EXPECT_TRUE(messageContains(std::string(c.name) + "! Most likely the instance was already deleted"));
      else
        EXPECT_TRUE(recordedTexts().empty());
    }
  }
}

TEST_F(BlockCallTest, DerivativeBlocksNeedASplineModel) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  double v[4] = {5, 5, 5, 5};
  // The object itself is valid here; it is the model that cannot supply derivatives. The two ones
  // are the rates of pressure and enthalpy, and the null after them stands in the place of the
  // composition rates.
  Korvella_VLEFluid_der_transportProperties_phxi(1e5, 3e5, nullptr, object, 1, 1, nullptr, &v[0],
                                                 &v[1], &v[2], &v[3]);
  for (double x : v) EXPECT_EQ(x, -1);
  EXPECT_TRUE(messageContains("Derivatives are not supported for this medium!"));
  EXPECT_TRUE(messageContains("Korvella_VLEFluid_der_transportProperties_phxi"));
}

// Plain and der_ blocks of the spline-like model along p(t), h(t): the der_
// outputs must be the central differences of the plain outputs.
struct Trajectory {
  // Start values and constant rates per unit of time. With p0 = 10e5 and dp = 2e4, p(1e-3) is
  // 1000020.
  double p0, h0, dp, dh;
  double p(double t) const { return p0 + dp * t; }
  double h(double t) const { return h0 + dh * t; }
};

// The callable takes p, h and an output array and must write exactly n values, or the vectors are
// overrun or partly left at zero. The states at -e and +e should lie on the same side of a phase
// boundary, since a kink between them would spoil the quotient.
template <class Plain>
std::vector<double> centralDifference(const Trajectory& tr, int n, Plain plain) {
  const double e = 1e-3;
  std::vector<double> up(n), down(n), out(n);
  plain(tr.p(e), tr.h(e), up.data());
  plain(tr.p(-e), tr.h(-e), down.data());
  // For an output equal to the pressure in the first trajectory, the values are 1000020 and
  // 999980, and 40 / 0.002 gives back the rate 2e4.
  for (int i = 0; i < n; ++i) out[i] = (up[i] - down[i]) / (2 * e);
  return out;
}

// A size mismatch leaves only this helper, before want is read out of range, and the calling test
// continues. The absolute 1e-12 keeps the tolerance above zero where the expected rate is 0, such
// as a constant quality.
void expectClose(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-6 * std::fabs(want[i]) + 1e-12) << "output " << i;
}

TEST_F(BlockCallTest, DerivativeBlocksAreTheRatesOfThePlainBlocks) {
  // The rates and the plain values come from separate make calls, so the reference values are
  // computed through a handle on which this test never calls a der_ block.
  VLEFluidMixtureCache* rates = make("FAKESPLINE.A");
  void* plainObject = make("FAKESPLINE.A");
  // This can only be checked before the loop, because the first der_ call sets the flag and it is
  // expected to be 1 in every later pass.
  ASSERT_EQ(rates->derivativesRequested, 0);
  const Trajectory cases[] = {
      {10e5, 3e5, 2e4, -3e3},    // two-phase
      {10e5, 1.5e5, -1e4, 5e3},  // liquid side
      {10e5, 5e5, 3e4, 2e3},     // vapour side
  };
  for (const Trajectory& tr : cases) {
    // All three trajectories start at the same pressure, so the starting enthalpy is what tells
    // them apart in a failure message.
    SCOPED_TRACE(tr.h0);
    const double p = tr.p0, h = tr.h0;
    std::vector<double> got(9);
    double row = 0;
    Korvella_VLEFluid_der_additionalProperties_phxi(p, h, nullptr, rates, tr.dp, tr.dh, nullptr,
                                                    &got[0], &got[1], &got[2], &got[3], &got[4],
                                                    &got[5], &got[6], &row, &got[7], &got[8]);
    EXPECT_EQ(rates->derivativesRequested, 1);
    expectClose(got, centralDifference(tr, 9, [&](double pp, double hh, double* o) {
                  double r;
                  Korvella_VLEFluid_additionalProperties_phxi(pp, hh, nullptr, plainObject, &o[0],
                                                              &o[1], &o[2], &o[3], &o[4], &o[5],
                                                              &o[6], &r, &o[7], &o[8]);
                }));
    // Outside the two-phase region the quality does not change along the path, so its rate must be
    // exactly zero and not just small.
    if (h < FakeSplineModel::hl(p) || h > FakeSplineModel::hv(p)) {
      EXPECT_EQ(got[0], 0.0);
    }

    std::vector<double> vle(10);
    double xl, xv;
    Korvella_VLEFluid_der_VLEProperties_phxi(p, h, nullptr, rates, tr.dp, tr.dh, nullptr, &vle[0],
                                             &vle[1], &vle[2], &vle[3], &vle[4], &xl, &vle[5],
                                             &vle[6], &vle[7], &vle[8], &vle[9], &xv);
    expectClose(vle, centralDifference(tr, 10, [&](double pp, double hh, double* o) {
                  double a, b;
                  Korvella_VLEFluid_VLEProperties_phxi(pp, hh, nullptr, plainObject, &o[0], &o[1],
                                                       &o[2], &o[3], &o[4], &a, &o[5], &o[6],
                                                       &o[7], &o[8], &o[9], &b);
                }));

    std::vector<double> add(6);
    Korvella_VLEFluid_der_VLEAdditionalProperties_phxi(p, h, nullptr, rates, tr.dp, tr.dh, nullptr,
                                                       &add[0], &add[1], &add[2], &add[3], &add[4],
                                                       &add[5]);
    expectClose(add, centralDifference(tr, 6, [&](double pp, double hh, double* o) {
                  Korvella_VLEFluid_VLEAdditionalProperties_phxi(pp, hh, nullptr, plainObject,
                                                                 &o[0], &o[1], &o[2], &o[3], &o[4],
                                                                 &o[5]);
                }));

    std::vector<double> tp(4);
    Korvella_VLEFluid_der_transportProperties_phxi(p, h, nullptr, rates, tr.dp, tr.dh, nullptr,
                                                   &tp[0], &tp[1], &tp[2], &tp[3]);
    // The fourth output is a fixed 1e300 and not a rate, so it is checked on its own and then
    // dropped. The plain block's sigma is likewise received and ignored, leaving three values on
    // both sides.
    EXPECT_EQ(tp[3], 1e300);
    tp.pop_back();
    expectClose(tp, centralDifference(tr, 3, [&](double pp, double hh, double* o) {
                  double sigma;
                  Korvella_VLEFluid_transportProperties_phxi(pp, hh, nullptr, plainObject, &o[0],
                                                             &o[1], &o[2], &sigma);
                }));

    std::vector<double> vt(6);
    Korvella_VLEFluid_der_VLETransportProperties_phxi(p, h, nullptr, rates, tr.dp, tr.dh, nullptr,
                                                      &vt[0], &vt[1], &vt[2], &vt[3], &vt[4],
                                                      &vt[5]);
    expectClose(vt, centralDifference(tr, 6, [&](double pp, double hh, double* o) {
                  Korvella_VLEFluid_VLETransportProperties_phxi(pp, hh, nullptr, plainObject,
                                                                &o[0], &o[1], &o[2], &o[3], &o[4],
                                                                &o[5]);
                }));
  }
}

TEST_F(BlockCallTest, VLEDerivativeBlockServesPureFluidsBelowTheCriticalPressure) {
  VLEFluidMixtureCache* pure = make("FAKESPLINE.A");
  double v[10], xl = 3, xv = 3;
  // At twice the critical pressure there are no coexisting phases, and all ten rates are exactly
  // zero even though the pressure rate is 1e4. This is an answer and not a refusal, which would
  // give -1.
  Korvella_VLEFluid_der_VLEProperties_phxi(2 * FakeSplineModel::pc, 3e5, nullptr, pure, 1e4, 0,
                                           nullptr, &v[0], &v[1], &v[2], &v[3], &v[4], &xl, &v[5],
                                           &v[6], &v[7], &v[8], &v[9], &xv);
  for (double x : v) EXPECT_EQ(x, 0.0);

  // A mixture of two components needs one fraction; the other follows as 0.6.
  const double xi[1] = {0.4};
  VLEFluidMixtureCache* binary = make("FAKESPLINE2.AB", 2, xi);
  clearRecordedMessages();
  // The array v still holds the zeros of the previous call, so finding -1 proves that this call
  // wrote it.
  Korvella_VLEFluid_der_VLEProperties_phxi(1e6, 3e5, xi, binary, 1e4, 0, nullptr, &v[0], &v[1],
                                           &v[2], &v[3], &v[4], &xl, &v[5], &v[6], &v[7], &v[8],
                                           &v[9], &xv);
  for (double x : v) EXPECT_EQ(x, -1);
  // Unlike a call on a null or destroyed object, which leaves compositions alone, this refusal of
  // a valid binary object also writes -1 to them.
  EXPECT_EQ(xl, -1);
  EXPECT_EQ(xv, -1);
  EXPECT_TRUE(messageContains("is only implemented for pure substances."));
  // The request is recorded even though the call itself was refused.
  EXPECT_EQ(binary->derivativesRequested, 1);
}

}  // namespace
