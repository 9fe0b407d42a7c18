// Saturation bounds of two-component mixtures come from the mixture's
// tables (an ideal binary with known pure saturation curves), sorption
// pairs answer from their own routines, other media get -1.
#include <cmath>

#include "interface_fixture.h"

using namespace korvella::test;

namespace {

using SaturationBoundsTest = InterfaceTest;

TEST_F(SaturationBoundsTest, MixtureBoundsFollowThePureSaturationCurves) {
  const double xi[1] = {0.5};
  void* object = make("RAOULT.AB", 2, xi);
  const double lo = RaoultBinary::pMin, hi = RaoultBinary::pMax;
  // Component 0 is the more volatile: its curve is the lower one.
  const double tol = 1e-3;
  double b[6];
  Korvella_VLEFluid_outerSaturationPropertyBounds(object, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 1);
  EXPECT_NEAR(b[2], lo, 1e-6 * lo);
  EXPECT_NEAR(b[3], hi, 1e-6 * hi);
  EXPECT_NEAR(b[4], RaoultBinary::Tsat(0, lo), tol);
  EXPECT_NEAR(b[5], RaoultBinary::Tsat(1, hi), tol);

  for (double x : {0.1, 0.9}) {
    double c[4];
    Korvella_VLEFluid_saturationPropertyBounds_xi(&x, object, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], b[2]);
    EXPECT_EQ(c[1], b[3]);
    EXPECT_NEAR(c[2], RaoultBinary::Tsat(1, lo), tol);
    EXPECT_NEAR(c[3], RaoultBinary::Tsat(0, hi), tol);
    EXPECT_GE(c[2], b[4]);
    EXPECT_LE(c[3], b[5]);
  }
  for (double p : {1e5, 7e5}) {
    double T[2];
    Korvella_VLEFluid_saturationPropertyBounds_p(p, object, &T[0], &T[1]);
    EXPECT_NEAR(T[0], RaoultBinary::Tsat(0, p), tol);
    EXPECT_NEAR(T[1], RaoultBinary::Tsat(1, p), tol);
  }
  EXPECT_EQ(Korvella_VLEFluid_isValidAdsorptionMedium(object), 0);
}

TEST_F(SaturationBoundsTest, SorptionPairsUseTheirOwnRoutines) {
  const double xi[1] = {0.2};
  void* object = make("FAKESORPTION.WATER", 2, xi);
  EXPECT_EQ(Korvella_VLEFluid_isValidAdsorptionMedium(object), 1);
  double c[4];
  Korvella_VLEFluid_saturationPropertyBounds_xi(xi, object, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(c[0], 1.2e3);
  EXPECT_EQ(c[1], 1.2e5);
  EXPECT_EQ(c[2], 280.2);
  EXPECT_EQ(c[3], 400.2);
  double T[2];
  Korvella_VLEFluid_saturationPropertyBounds_p(1e5, object, &T[0], &T[1]);
  EXPECT_EQ(T[0], 271);
  EXPECT_EQ(T[1], 391);
  // The base gives -1 while the pair has no tables.
  double b[6];
  Korvella_VLEFluid_outerSaturationPropertyBounds(object, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  for (double v : b) EXPECT_EQ(v, -1);
}

TEST_F(SaturationBoundsTest, OtherMediaAndObjectsGetMinusOne) {
  void* pure = make("ANALYTICFULL.FLUID");
  double s[12];
  Korvella_VLEFluid_saturationProperties_pT(1e5, 300, pure, &s[0], &s[1], &s[2], &s[3], &s[4],
                                            &s[5], &s[6], &s[7], &s[8], &s[9], &s[10], &s[11]);
  for (double v : s) EXPECT_EQ(v, -1);
  double b[6];
  Korvella_VLEFluid_outerSaturationPropertyBounds(pure, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  for (double v : b) EXPECT_EQ(v, -1);
  double T[2];
  Korvella_VLEFluid_saturationPropertyBounds_p(1e5, pure, &T[0], &T[1]);
  EXPECT_EQ(T[0], -1);
  EXPECT_EQ(T[1], -1);
  EXPECT_TRUE(recordedTexts().empty());
  EXPECT_EQ(Korvella_VLEFluid_isValidAdsorptionMedium(pure), 0);
  EXPECT_EQ(Korvella_VLEFluid_isValidAdsorptionMedium(nullptr), 0);

  void* gone = Korvella_VLEFluid_createExternalObject("ANALYTICFULL.FLUID", 0, nullptr, 1, "gone");
  Korvella_VLEFluid_destroyExternalObject(gone);
  EXPECT_EQ(Korvella_VLEFluid_isValidAdsorptionMedium(gone), 0);
  EXPECT_TRUE(messageContains("Korvella_VLEFluid_isValidAdsorptionMedium! Most likely"));
}

// A mixture without a saturation of a given p and T answers -1 in every
// output: its saturated temperatures were the never-computed marker
// (-1e300), and its incipient compositions those of the saturation at p
// asked for before.
TEST_F(SaturationBoundsTest, MixturesWithoutASaturationAtPressureAndTemperatureGetMinusOne) {
  for (const char* name : {"KORVELLA.OIL_THOME|KORVELLA.R134A", "Korvella.ParaHydrogen|Korvella.OrthoHydrogen"}) {
    const double xi[1] = {0.3};
    void* object = make(name, 2, xi);
    ASSERT_NE(object, nullptr) << name;
    double before[10];
    Korvella_VLEFluid_saturationProperties_pxi(3e5, xi, object, &before[0], &before[1], &before[2], &before[3],
                                               &before[4], &before[5], &before[6], &before[7], &before[8],
                                               &before[9]);
    double s[12];
    Korvella_VLEFluid_saturationProperties_pT(3e5, 300, object, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6],
                                              &s[7], &s[8], &s[9], &s[10], &s[11]);
    for (double v : s) EXPECT_EQ(v, -1) << name;
  }
}

}  // namespace
