// The mean density over an enthalpy interval is the exact integral where the
// density is linear in h on each one-phase side, whatever regions the faces
// lie in; its edge cases and its time derivative on a spline-like model.
#include <cmath>

#include "interface_fixture.h"

using namespace korvella::test;

namespace {

using MeanDensityTest = InterfaceTest;
using Model = LinearDensityModel;

// Simpson's rule on each smooth piece of the fixture's density.
double exactMean(double p, double hA, double hB) {
  // The interval is sorted first, so the faces may come in either order. They must differ, because
  // the sum is divided by hi - lo at the end.
  const double lo = std::fmin(hA, hB), hi = std::fmax(hA, hB);
  // Clamping hl and hv into [lo, hi] gives three pieces: liquid, two-phase and vapour. For an
  // interval wholly in the liquid both inner cuts become hi, so the second and third pieces have
  // zero length and are skipped.
  double cuts[4] = {lo, std::fmin(std::fmax(Model::hl(p), lo), hi),
                    std::fmin(std::fmax(Model::hv(p), lo), hi), hi};
  double sum = 0;
  for (int piece = 0; piece < 3; ++piece) {
    const double a = cuts[piece], b = cuts[piece + 1];
    if (b <= a) continue;
    // Simpson's weights 1, 4, 2, ..., 4, 1 need an even number of steps.
    const int n = 2000;
    const double step = (b - a) / n;
    // The end samples are moved inward by a tiny part of a step, so that each is taken on this
    // piece's own side of the saturation boundary.
    double s = Model::density(p, a + 1e-9 * step) + Model::density(p, b - 1e-9 * step);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * Model::density(p, a + i * step);
    sum += s * step / 3;
  }
  return sum / (hi - lo);
}

struct Outputs {
  double mean, dp, dA, dB, share;
};

Outputs meanDensity(double p, double hA, double hB, void* a, void* b) {
  // The tests below expect no 9 in any output, so an output the function leaves unwritten fails
  // the comparison.
  Outputs o{9, 9, 9, 9, 9};
  Korvella_VLEFluid_meanDensity_phAhB(p, hA, hB, nullptr, a, b, &o.mean, &o.dp, &o.dA, &o.dB,
                                      &o.share);
  return o;
}

TEST_F(MeanDensityTest, IsTheExactIntegralForEveryPairOfRegions) {
  void* A = make("LINEARDENSITY.X");
  void* B = make("LINEARDENSITY.X");
  const double p = 10e5, hl = Model::hl(p), hv = Model::hv(p);
  // One point well inside each region; together with the points close to hl and hv below they
  // place the faces in the same region, in different regions, and in both orders.
  const double liquid = hl - 5e4, vapour = hv + 6e4, mid = 0.5 * (hl + hv);
  struct Case {
    const char* regions;
    double hA, hB;
  } cases[] = {
      {"L,L", liquid, hl - 1e4},   {"V,V", vapour, hv + 1e3}, {"L,T", liquid, mid},
      {"T,L", mid, liquid},        {"T,V", mid, vapour},      {"V,T", vapour, mid},
      {"L,V", liquid, vapour},     {"V,L", vapour, liquid},   {"hl to hv", hl, hv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regions);
    const Outputs o = meanDensity(p, c.hA, c.hB, A, B);
    const double exact = exactMean(p, c.hA, c.hB);
    EXPECT_NEAR(o.mean, exact, 1e-8 * exact);
    // The share is the part of the interval outside the two-phase region. For L,V the overlap is
    // hv - hl and the length hv - hl + 1.1e5, so the share is 1.1e5 / (hv - hl + 1.1e5). For L,L
    // the difference is -1e4, which fmax turns into 0, giving share 1; for hl to hv the share is
    // 0.
    const double overlap = std::fmax(
        0.0, std::fmin(std::fmax(c.hA, c.hB), hv) - std::fmax(std::fmin(c.hA, c.hB), hl));
    EXPECT_NEAR(o.share, 1 - overlap / std::fabs(c.hB - c.hA), 1e-12);
  }
  // Unregularised face derivatives of L,V are those of the exact integral.
  const Outputs lv = meanDensity(p, liquid, vapour, A, B);
  // Half width of the central differences. It is small against the distances of 5e4 and 6e4 to the
  // saturation boundaries, so a shifted face stays in its region.
  const double e = 10;
  EXPECT_NEAR(lv.dA, (exactMean(p, liquid + e, vapour) - exactMean(p, liquid - e, vapour)) / (2 * e),
              1e-6 * std::fabs(lv.dA));
  EXPECT_NEAR(lv.dB, (exactMean(p, liquid, vapour + e) - exactMean(p, liquid, vapour - e)) / (2 * e),
              1e-6 * std::fabs(lv.dB));
  // Swapped faces give the same mean with regularised face derivatives.
  const Outputs vl = meanDensity(p, vapour, liquid, A, B);
  EXPECT_NEAR(vl.mean, lv.mean, 1e-10 * lv.mean);
  // Only the sign is checked here: raising either face enthalpy must not raise the mean density.
  EXPECT_LE(vl.dA, 0);
  EXPECT_LE(vl.dB, 0);
}

TEST_F(MeanDensityTest, EdgeCases) {
  void* A = make("LINEARDENSITY.X");
  void* B = make("LINEARDENSITY.X");
  const double p = 10e5, hl = Model::hl(p), hv = Model::hv(p), mid = 0.5 * (hl + hv);
  // A zero-length interval on one side: the face density, share 1.
  Outputs o = meanDensity(p, hl - 1e4, hl - 1e4, A, B);
  EXPECT_EQ(o.mean, Model::density(p, hl - 1e4));
  EXPECT_EQ(o.share, 1);
  // The same inside the two-phase region: the share is 1 here too, although mid lies between hl
  // and hv, since an interval of zero length has no overlap fraction to form.
  o = meanDensity(p, mid, mid, A, B);
  EXPECT_NEAR(o.mean, Model::density(p, mid), 1e-12 * o.mean);
  EXPECT_EQ(o.share, 1);
  // At or above the critical pressure the trapezoid holds whatever the
  // enthalpies, and the share still comes from the saturated enthalpies.
  const double pc = Model::pc, a = 2e5, b = 4e5;
  o = meanDensity(pc, a, b, A, B);
  EXPECT_NEAR(o.mean, 0.5 * (Model::density(pc, a) + Model::density(pc, b)), 1e-9 * o.mean);
  // Unlike the overlap above, w is not clamped at 0, so a and b must be chosen such that [a, b]
  // meets the range from hl to hv at pc.
  const double w = std::fmin(b, Model::hv(pc)) - std::fmax(a, Model::hl(pc));
  EXPECT_NEAR(o.share, 1 - w / (b - a), 1e-12);

  // Refusals: -1 in all five, a message only for the destroyed object.
  o = meanDensity(NAN, a, b, A, B);
  for (double v : {o.mean, o.dp, o.dA, o.dB, o.share}) EXPECT_EQ(v, -1);
  EXPECT_TRUE(recordedTexts().empty());
  // Created directly and not through make(), which would store the pointer and let TearDown
  // destroy it a second time.
  void* gone = Korvella_VLEFluid_createExternalObject("LINEARDENSITY.X", 0, nullptr, 1, "gone");
  Korvella_VLEFluid_destroyExternalObject(gone);
  o = meanDensity(p, a, b, A, gone);
  for (double v : {o.mean, o.dp, o.dA, o.dB, o.share}) EXPECT_EQ(v, -1);
  EXPECT_TRUE(messageContains("Korvella_VLEFluid_meanDensity_phAhB! Most likely the instance was "
                              "already deleted!"));
}

TEST_F(MeanDensityTest, FailedStatesGiveMinusOneNotANumberFromMarkers) {
  void* A = make("ANALYTICFULL.FLUID");
  void* B = make("ANALYTICFULL.FLUID");
  // The negative pressure makes the states fail. All five outputs must then be -1, not a mean
  // worked out from the failure values of the two faces.
  Outputs o = meanDensity(-1e5, 1e5, 2e5, A, B);
  for (double v : {o.mean, o.dp, o.dA, o.dB, o.share}) EXPECT_EQ(v, -1);
  EXPECT_TRUE(messageContains("could not be computed"));
}

TEST_F(MeanDensityTest, TimeDerivativeFollowsTheFaces) {
  void* A = make("LINEARDENSITY.X");
  void* B = make("LINEARDENSITY.X");
  // The finite differences run on objects of their own, so A and B see only the derivative calls
  // and their derivativesRequested flags below stem from those.
  void* plainA = make("LINEARDENSITY.X");
  void* plainB = make("LINEARDENSITY.X");
  const double p = 10e5, hl = Model::hl(p), hv = Model::hv(p);
  struct Case {
    double hA, hB, dhA, dhB;
  } cases[] = {{hl - 5e4, hv + 6e4, 300, -200}, {hl - 5e4, hl - 1e4, -100, 400}};
  for (const Case& c : cases) {
    double d[5];
    // The pressure rate is 0, so only the moving faces contribute. d[0] is the time derivative of
    // the mean and d[4] that of the share.
    Korvella_VLEFluid_der_meanDensity_phAhB(p, c.hA, c.hB, nullptr, A, B, 0, c.dhA, c.dhB, nullptr,
                                            &d[0], &d[1], &d[2], &d[3], &d[4]);
    // A time step. In the first case it moves hA by 3 and hB by -2, in the second by -1 and 4, so
    // no face leaves its region.
    const double e = 1e-2;
    const Outputs up = meanDensity(p, c.hA + c.dhA * e, c.hB + c.dhB * e, plainA, plainB);
    const Outputs down = meanDensity(p, c.hA - c.dhA * e, c.hB - c.dhB * e, plainA, plainB);
    // The absolute part matters where the derivative vanishes: in the second case both faces stay
    // liquid, the share stays 1, and a purely relative tolerance would be 0.
    EXPECT_NEAR(d[0], (up.mean - down.mean) / (2 * e), 1e-6 * std::fabs(d[0]) + 1e-12);
    EXPECT_NEAR(d[4], (up.share - down.share) / (2 * e), 1e-6 * std::fabs(d[4]) + 1e-12);
  }
  EXPECT_EQ(static_cast<VLEFluidMixtureCache*>(A)->derivativesRequested, 1);
  EXPECT_EQ(static_cast<VLEFluidMixtureCache*>(B)->derivativesRequested, 1);

  void* other = make("ANALYTICFULL.FLUID");
  // Preset to a value other than -1, so the check below proves that the refused call wrote all
  // five outputs.
  double d[5] = {7, 7, 7, 7, 7};
  Korvella_VLEFluid_der_meanDensity_phAhB(1e5, 2e5, 3e5, nullptr, other, other, 1, 1, 1, nullptr,
                                          &d[0], &d[1], &d[2], &d[3], &d[4]);
  EXPECT_TRUE(messageContains("Derivatives are not supported for this medium!"));
  for (double v : d) EXPECT_EQ(v, -1);
}

}  // namespace
