// After a step that computes nothing of its own for a field (a failure, a
// saturation beyond the saturation's bound), the field answers what a new
// object answers there, never what an earlier step of the same object left
// behind; and after such a step an earlier state answers as it did.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "korvella/vlefluid.h"

using namespace korvella::test;

namespace {

using EarlierStateTest = InterfaceTest;

const char* const kPureCubic = "VDIWA2006.Nitrogen";
const char* const kCubicAir = "VDIWA2006.Nitrogen|VDIWA2006.Oxygen";
const char* const kOilSolution = "KORVELLA.OIL_THOME|KORVELLA.R134A";

using Incipient = void (*)(double, const double*, void*, double*, double*, double*, double*, double*, double*,
                           double*, double*, double*, double*, double*, double*, double*, double*);

// The saturation block's fourteen outputs, each composition row one entry
// (the media have at most two components).
std::vector<double> incipientBlock(Incipient block, double v, const double* xi, void* object) {
  std::vector<double> out(14, 12345.0);
  double* o = out.data();
  block(v, xi, object, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8, o + 9, o + 10, o + 11, o + 12,
        o + 13);
  return out;
}

// Beyond the critical point (the cricondenbar of a mixture) a model holds the
// bounding state as both saturated states and has no incipient phases; the
// ones of a step below the bound stayed in the cache and were answered, by
// the block and by the indexed getters, object and by name alike.
TEST_F(EarlierStateTest, SaturationBeyondTheBoundAnswersNoIncipientPhaseOfAnEarlierStep) {
  struct Case {
    const char* medium;
    int nc;
    Incipient block;
    double below, beyond;
  };
  const Case cases[] = {
      {kPureCubic, 1, _Korvella_VLEFluid_saturationProperties_pxi, 5e5, 2.5e7},
      {kPureCubic, 1, _Korvella_VLEFluid_saturationProperties_Txi, 90.0, 300.0},
      {kCubicAir, 2, _Korvella_VLEFluid_saturationProperties_pxi, 5e5, 2.5e7},
      {kOilSolution, 2, _Korvella_VLEFluid_saturationProperties_pxi, 5e5, 2.5e7},
      {kOilSolution, 2, _Korvella_VLEFluid_saturationProperties_Txi, 300.0, 960.0},
  };
  const double xi[1] = {0.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium) + " at " + std::to_string(c.beyond));
    VLEFluidMixtureCache* object = make(c.medium, c.nc, xi);
    VLEFluidMixtureCache* fresh = make(c.medium, c.nc, xi);
    ASSERT_TRUE(object && fresh);
    const std::vector<double> below = incipientBlock(c.block, c.below, xi, object);
    ASSERT_GT(below[1], 0.0);  // an incipient density below the bound
    const std::vector<double> after = incipientBlock(c.block, c.beyond, xi, object);
    const std::vector<double> expected = incipientBlock(c.block, c.beyond, xi, fresh);
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], expected[i]) << "output " << i;
  }
  // The indexed getters of a mixture's incipient compositions.
  using Getter = double (*)(double, const double*, int, void*);
  using ByName = double (*)(double, const double*, int, const char*, int);
  const struct {
    Getter object;
    ByName byName;
  } getters[] = {{Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_pxin,
                  Korvella_VLEFluidFunctions_dewLiquidMassFraction_pxin},
                 {Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_pxin,
                  Korvella_VLEFluidFunctions_bubbleVapourMassFraction_pxin}};
  for (const auto& g : getters) {
    VLEFluidMixtureCache* object = make(kCubicAir, 2, xi);
    VLEFluidMixtureCache* fresh = make(kCubicAir, 2, xi);
    const double expected = g.object(2.5e7, xi, 0, fresh);
    ASSERT_GT(g.object(5e5, xi, 0, object), 0.0);
    EXPECT_EQ(g.object(2.5e7, xi, 0, object), expected);
    ASSERT_GT(g.byName(5e5, xi, 0, kCubicAir, 2), 0.0);
    EXPECT_EQ(g.byName(2.5e7, xi, 0, kCubicAir, 2), expected);
  }
}

// A single component's phases have the composition 1 at every state. A
// failed step marked it -1, and a model that writes it once, when the object
// is made, answered -1 at every later state; at the failed state itself the
// composition getters answer -1 as every other value does.
TEST_F(EarlierStateTest, APureFluidsCompositionsOutliveAFailedStep) {
  using Getter = double (*)(double, double, const double*, int, void*);
  const struct {
    const char* name;
    Getter getter;
  } cases[] = {
      {"liquidMassFraction_dTxin", Korvella_VLEFluidObjectFunctions_liquidMassFraction_dTxin},
      {"vapourMassFraction_dTxin", Korvella_VLEFluidObjectFunctions_vapourMassFraction_dTxin},
      {"moleFraction_dTxin", Korvella_VLEFluidObjectFunctions_moleFraction_dTxin},
  };
  // Liquid nitrogen at 100 K; 30 K lies below the medium's range.
  const double d = 700.0, T = 100.0, TBelow = 30.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VLEFluidMixtureCache* object = make(kPureCubic);
    VLEFluidMixtureCache* fresh = make(kPureCubic);
    ASSERT_TRUE(object && fresh);
    const double expected = c.getter(d, T, nullptr, 0, fresh);
    EXPECT_DOUBLE_EQ(expected, 1.0);
    EXPECT_EQ(c.getter(d, T, nullptr, 0, object), expected);
    EXPECT_EQ(c.getter(d, TBelow, nullptr, 0, object), -1.0);
    EXPECT_EQ(c.getter(d, T, nullptr, 0, object), expected);
  }
}

// Models built on a plain model record (compiled spline tables) run set steps
// of their own, whose failures left the records of an earlier step readable:
// the phase of a state the table cannot compute (it has no one-phase (d,T)
// step) was read from the state of the call before, 0 after a two-phase
// state, where a new object answers -1.
TEST_F(EarlierStateTest, APlainRecordsFailedStepLeavesNothingOfAnEarlierOne) {
  const char* const table = "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";
  VLEFluidMixtureCache* object = make(table);
  VLEFluidMixtureCache* fresh = make(table);
  VLEFluidMixtureCache* density = make(table);
  ASSERT_TRUE(object && fresh && density);
  // Compressed liquid at 1 MPa and 300 K; at 250 K its density lies between
  // the saturated ones.
  const double d = Korvella_VLEFluid_Cached_density_pTxi(1e6, 300.0, nullptr, density);
  ASSERT_GT(d, 1000.0);
  const double TTwoPhase = 250.0, TOnePhase = 300.0;
  int expected = -7, before = -7, after = -7;
  Korvella_VLEFluid_Cached_phase_dTxi(d, TOnePhase, nullptr, fresh, &expected);
  Korvella_VLEFluid_Cached_phase_dTxi(d, TTwoPhase, nullptr, object, &before);
  ASSERT_NE(before, -1);
  Korvella_VLEFluid_Cached_phase_dTxi(d, TOnePhase, nullptr, object, &after);
  EXPECT_EQ(after, expected);
}

// The compiled tables compute no saturation at a density: the step fails, and
// the saturation temperature a step at T left is not answered for it.
TEST_F(EarlierStateTest, ASaturationATableDoesNotOfferIsNoEarlierOne) {
  const char* const table = "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";
  VLEFluidMixtureCache* object = make(table);
  ASSERT_TRUE(object);
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_Txi(312.54, nullptr, object, &dl, &hl, &pl, &sl, &Tl, &dv, &hv,
                                             &pv, &sv, &Tv);
  ASSERT_GT(pl, 0.0);
  Korvella_VLEFluid_saturationProperties_dxi(1100.0, nullptr, object, &dl, &hl, &pl, &sl, &Tl, &dv, &hv,
                                             &pv, &sv, &Tv);
  for (double v : {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv}) EXPECT_EQ(v, -1.0);
}

// The phases' compositions come from a saturation at a pressure; a state at
// a temperature whose model computes none there answered those of the last
// state at a pressure (cubic air 0.26 at 200 K, far above its dome), where a
// new object answers -1. Models that do compute them at a temperature answer
// them, and the earlier state answers as it did.
TEST_F(EarlierStateTest, AStateAtATemperatureAnswersNoPhaseCompositionsOfAnEarlierPressure) {
  struct Case {
    const char* medium;
    double xi, pA, TA, d, T;
  };
  const Case cases[] = {
      {kCubicAir, 0.5, 5e5, 120.0, 16.1, 200.0},
      {"KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF", 0.05, 3e5, 280.0, 20.0, 350.0},
      {kOilSolution, 0.5, 5e5, 280.0, 100.0, 300.0},  // two-phase at (d, T)
      {"Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 0.5, 5e5, 25.0, 30.0, 25.0},
  };
  using Getter = double (*)(double, double, const double*, int, void*);
  const Getter atT[] = {Korvella_VLEFluidObjectFunctions_liquidMassFraction_dTxin,
                        Korvella_VLEFluidObjectFunctions_vapourMassFraction_dTxin};
  const Getter atP[] = {Korvella_VLEFluidObjectFunctions_liquidMassFraction_pTxin,
                        Korvella_VLEFluidObjectFunctions_vapourMassFraction_pTxin};
  auto blockCompositions = [](const Case& c, void* object) {
    double v[10], liquid[2] = {9.0, 9.0}, vapour[2] = {9.0, 9.0};
    const double xi[1] = {c.xi};
    Korvella_VLEFluid_VLEProperties_dTxi(c.d, c.T, xi, object, v, v + 1, v + 2, v + 3, v + 4, liquid,
                                         v + 5, v + 6, v + 7, v + 8, v + 9, vapour);
    return std::vector<double>{liquid[0], vapour[0]};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    const double xi[1] = {c.xi};
    for (int k = 0; k < 2; ++k) {
      VLEFluidMixtureCache* object = make(c.medium, 2, xi);
      VLEFluidMixtureCache* fresh = make(c.medium, 2, xi);
      ASSERT_TRUE(object && fresh);
      const double atA = atP[k](c.pA, c.TA, xi, 0, object);
      ASSERT_GE(atA, 0.0);
      EXPECT_EQ(atT[k](c.d, c.T, xi, 0, object), atT[k](c.d, c.T, xi, 0, fresh)) << "phase " << k;
      // Searched again, from other starts.
      EXPECT_NEAR(atP[k](c.pA, c.TA, xi, 0, object), atA, 1e-9 * atA) << "phase " << k;
    }
    VLEFluidMixtureCache* object = make(c.medium, 2, xi);
    VLEFluidMixtureCache* fresh = make(c.medium, 2, xi);
    ASSERT_GE(atP[0](c.pA, c.TA, xi, 0, object), 0.0);
    EXPECT_EQ(blockCompositions(c, object), blockCompositions(c, fresh));
  }
  // By name, the medium's one model answers the calls before.
  const double xi[1] = {0.5};
  VLEFluidMixtureCache* fresh = make(kCubicAir, 2, xi);
  const double expected = Korvella_VLEFluidObjectFunctions_liquidMassFraction_dTxin(16.1, 200.0, xi, 0, fresh);
  ASSERT_GE(Korvella_VLEFluidFunctions_liquidMassFraction_pTxin(5e5, 120.0, xi, 0, kCubicAir, 2), 0.0);
  EXPECT_EQ(Korvella_VLEFluidFunctions_liquidMassFraction_dTxin(16.1, 200.0, xi, 0, kCubicAir, 2), expected);
}

// A saturation asked beyond the critical point holds the critical state with
// the asked value in place of the critical one (T = 380 K at R134a's critical
// pressure); a later request beyond the critical point at the other variable,
// held to the same critical pressure (temperature), took those states as its
// own and answered 380 K (5 MPa) for the phases' temperature (pressure).
TEST_F(EarlierStateTest, ASaturationBeyondTheCriticalPointIsNoneAtTheOtherVariable) {
  struct Case {
    const char* medium;
    double T, p, d;  // beyond the critical point; a density beyond it
  };
  const Case cases[] = {{"R134a", 380.0, 5e6, 700.0}, {"Water", 700.0, 3e7, 400.0}};
  using Saturation = void (*)(double, const double*, void*, double*, double*, double*, double*, double*,
                              double*, double*, double*, double*, double*);
  auto saturate = [](Saturation block, double v, void* object) {
    double o[10];
    block(v, nullptr, object, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8, o + 9);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    VLEFluidMixtureCache* atT = make(c.medium);
    VLEFluidMixtureCache* atP = make(c.medium);
    VLEFluidMixtureCache* fresh = make(c.medium);
    ASSERT_TRUE(atT && atP && fresh);
    saturate(Korvella_VLEFluid_saturationProperties_Txi, c.T, atT);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_liquidTemperature_pTxi(c.p, c.T + 20.0, nullptr, atT),
              Korvella_VLEFluidObjectFunctions_liquidTemperature_pTxi(c.p, c.T + 20.0, nullptr, fresh));
    saturate(Korvella_VLEFluid_saturationProperties_pxi, c.p, atP);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_liquidPressure_dTxi(c.d, c.T, nullptr, atP),
              Korvella_VLEFluidObjectFunctions_liquidPressure_dTxi(c.d, c.T, nullptr, fresh));
  }
}

// A failed state's block answered -1 for the phases' compositions, and the
// failure stands for the same inputs; a critical getter in between writes the
// hydrogen mixture's phase compositions (the feed), which the stored failure
// then answered as its own. (5 bar and h = 0 lie below the equations'
// temperatures.)
TEST_F(EarlierStateTest, AStoredFailureAnswersNoPhaseCompositionsWrittenSince) {
  const double xi[1] = {0.5};
  VLEFluidMixtureCache* object = make("Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 2, xi);
  ASSERT_TRUE(object);
  auto compositions = [&] {
    double v[10], liquid[1] = {9.0}, vapour[1] = {9.0};
    Korvella_VLEFluid_VLEProperties_phxi(5e5, 0.0, xi, object, v, v + 1, v + 2, v + 3, v + 4, liquid, v + 5,
                                         v + 6, v + 7, v + 8, v + 9, vapour);
    return std::vector<double>{v[0], liquid[0], vapour[0]};
  };
  ASSERT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(5e5, 0.0, xi, object), -1.0);
  const std::vector<double> failed = compositions();
  EXPECT_EQ(failed, (std::vector<double>{-1.0, -1.0, -1.0}));
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_criticalDensity_xi(xi, object), 0.0);
  EXPECT_EQ(compositions(), failed);
}

// A phase-only request (a phase getter, a VLE block) replaces a mixture's
// phases but leaves the main state as it was, and the set steps told whose
// phases were held by the main state's inputs: the liquid phase of a liquid
// state after a request on the vapour side was that request's incipient
// liquid (cubic air at 5 bar: 932.6 kg/m3 for 867.8), asked alone or after
// the whole state again.
TEST_F(EarlierStateTest, APhaseRequestsPhasesAreNoOtherStates) {
  struct Case {
    const char* medium;
    double xi, p, TLiquid, TVapour;
  };
  const Case cases[] = {{kCubicAir, 0.79, 5e5, 80.0, 200.0},
                        {kCubicAir, 0.79, 2e6, 90.0, 150.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    const double xi[1] = {c.xi};
    VLEFluidMixtureCache* fresh = make(c.medium, 2, xi);
    ASSERT_TRUE(fresh);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.TLiquid, xi, fresh);
    auto liquid = [&](void* object) {
      return std::vector<double>{
          Korvella_VLEFluidObjectFunctions_liquidDensity_phxi(c.p, h, xi, object),
          Korvella_VLEFluidObjectFunctions_liquidMassFraction_phxin(c.p, h, xi, 0, object),
          Korvella_VLEFluidObjectFunctions_vapourDensity_phxi(c.p, h, xi, object)};
    };
    const std::vector<double> expected = liquid(make(c.medium, 2, xi));
    ASSERT_GT(expected[0], 0.0);
    for (bool whole : {false, true}) {
      VLEFluidMixtureCache* object = make(c.medium, 2, xi);
      ASSERT_TRUE(object);
      if (whole) Korvella_VLEFluidObjectFunctions_density_phxi(c.p, h, xi, object);
      EXPECT_EQ(liquid(object), expected);
      // The vapour side's incipient liquid.
      ASSERT_NE(Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi(c.p, c.TVapour, xi, object), expected[0]);
      if (whole) Korvella_VLEFluidObjectFunctions_density_phxi(c.p, h, xi, object);
      EXPECT_EQ(liquid(object), expected) << (whole ? "whole state again" : "phase request again");
    }
  }
}

// A cubic mixture has no saturation at a temperature, so a state by density
// and temperature has no phases; beyond the cricondenbar a request by
// pressure holds the bounding state, whose temperature was taken for the
// saturation at the cricondentherm, and its phases were answered.
TEST_F(EarlierStateTest, APressureBeyondTheCricondenbarGivesNoPhasesAtATemperature) {
  const double xi[1] = {0.9};
  const char* const medium = "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN";
  VLEFluidMixtureCache* object = make(medium, 2, xi);
  VLEFluidMixtureCache* fresh = make(medium, 2, xi);
  ASSERT_TRUE(object && fresh);
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi(1e7, 230.0, xi, object), 0.0);
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(5e6, 300.0, xi, fresh);
  ASSERT_GT(d, 0.0);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_liquidDensity_dTxi(d, 300.0, xi, object),
            Korvella_VLEFluidObjectFunctions_liquidDensity_dTxi(d, 300.0, xi, fresh));
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_liquidDensity_dTxi(d, 300.0, xi, fresh), -1.0);
}

// Above the critical point every pair holds the critical state as the
// phases, and a pure fluid's phases are shared between the pairs: the
// transport a (d, T) request gave them was answered by a later (p, h) one,
// which on a new object answered 1e-20.
TEST_F(EarlierStateTest, ThePhasesTransportIsNoOtherPairs) {
  VLEFluidMixtureCache* object = make(kPureCubic);
  VLEFluidMixtureCache* fresh = make(kPureCubic);
  ASSERT_TRUE(object && fresh);
  const double p = 5e6, T = 200.0;
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, fresh);
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, fresh);
  auto byPressure = [&](void* o) {
    std::vector<double> v(6);
    Korvella_VLEFluid_VLETransportProperties_phxi(p, h, nullptr, o, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    return v;
  };
  const std::vector<double> expected = byPressure(fresh);
  EXPECT_GT(expected[4], 1e-6);  // a liquid's viscosity, in Pa s
  std::vector<double> v(6);
  Korvella_VLEFluid_VLETransportProperties_dTxi(d, T, nullptr, object, &v[0], &v[1], &v[2], &v[3], &v[4],
                                                &v[5]);
  EXPECT_EQ(byPressure(object), expected);
}

}  // namespace
