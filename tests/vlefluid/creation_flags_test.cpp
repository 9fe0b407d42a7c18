// What objects answer for values their creation flags or their model leave
// without a computation: -1 with a message, never a phase or a quality read
// from records that were not computed; a value the object can never give is
// said once per object, not at every call of a host's loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"
#include "vlefluid/helmholtz_mixture/mixture_fixture.h"

namespace {

using namespace korvella::test;

const char* const kSplineR134a =
    "INTERPOLATION.CREATESPLINE(P=[1e5,6e6,40], H=[1.3e5,4.6e5,80], NSTEPSAT=200, "
    "MEDIUMNAME=Korvella.R134a)";
const char* const kBicubicR134a =
    "INTERPOLATION.CREATEBICUBICSPLINE(P=[1e5,6e6,40], H=[1.3e5,4.6e5,80], NSTEPSAT=200, "
    "MEDIUMNAME=Korvella.R134a)";
const char* const kLinearR134a =
    "INTERPOLATION.CREATELINEAR(P=[1e5,6e6,40], H=[1.3e5,4.6e5,80], MEDIUMNAME=Korvella.R134a)";

// The mixture's table is copied into the folder of the program; tables the
// tests compute are cached there too.
class CreationFlags : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { useMixtureDataFolder(); }
  static void TearDownTestSuite() { Korvella_freeAllMemory(); }
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    clearRecordedMessages();
  }
  MessageStateGuard restore_;
};

// A subcooled R134a liquid (4 bar, 253 K; saturation at 282 K) and a
// water-ammonia vapour (1 MPa, 602 K) on objects whose phase records are not
// computed: with flag 8 the saturation work is skipped, and the mixture model
// has no phase split at a density. Their side is unknown there, not the
// vapour side (2) or the liquid side (0) that the uncomputed records gave.
TEST_F(CreationFlags, PhaseWithoutPhaseRecordsIsMinusOneWithAMessage) {
  void* r134a = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 8, nullptr, 1, "flags 8");
  ASSERT_NE(r134a, nullptr);
  int phase = 7;
  Korvella_VLEFluid_Cached_phase_phxi(4e5, 1.73789e5, nullptr, r134a, &phase);
  EXPECT_EQ(phase, -1);
  EXPECT_FALSE(recordedTexts().empty());
  Korvella_VLEFluid_destroyExternalObject(r134a);

  // The same state with the saturation work: the liquid side.
  r134a = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 0, nullptr, 1, "flags 0");
  Korvella_VLEFluid_Cached_phase_phxi(4e5, 1.73789e5, nullptr, r134a, &phase);
  EXPECT_EQ(phase, 0);
  Korvella_VLEFluid_destroyExternalObject(r134a);

  // Tables of R134a that skip the saturation work answered the side their
  // grid bounds gave (0 here, 2 for a vapour), where the other objects tell
  // none.
  for (const char* table : {kSplineR134a, kBicubicR134a, kLinearR134a})
    for (double h : {1.73789e5, 4.3e5}) {
      SCOPED_TRACE(std::string(table) + ", h " + std::to_string(h));
      void* object = Korvella_VLEFluid_createExternalObject(table, 8, nullptr, 1, "flags 8");
      ASSERT_NE(object, nullptr);
      clearRecordedMessages();
      phase = 7;
      Korvella_VLEFluid_Cached_phase_phxi(4e5, h, nullptr, object, &phase);
      EXPECT_EQ(phase, -1);
      EXPECT_FALSE(recordedTexts().empty());
      Korvella_VLEFluid_destroyExternalObject(object);
    }

  const double xi[1] = {0.5};
  void* mixture =
      Korvella_VLEFluid_createExternalObject("Korvella.Water|Korvella.Ammonia", 0, xi, 2, "flags 0");
  ASSERT_NE(mixture, nullptr);
  clearRecordedMessages();
  phase = 7;
  Korvella_VLEFluid_Cached_phase_dTxi(3.54938, 602.326, xi, mixture, &phase);
  EXPECT_EQ(phase, -1);
  EXPECT_FALSE(recordedTexts().empty());
  Korvella_VLEFluid_destroyExternalObject(mixture);
}

// The same subcooled liquid on objects that skip the saturation work: its
// quality answered 1 (vapour) by (p, h), (p, s) and (p, T), and a vapour's
// by (d, T) answered 0, read from a saturated liquid never computed. The
// tables of R134a answered a side by some pairs (the spline's (p, s) gave
// the liquid 1, its (p, h) 0; the bicubic's (p, T) 0 and 1). Without
// saturation work no object tells a side below the critical pressure (the
// tables have no (d, T) states).
TEST_F(CreationFlags, QualityWithoutSaturationIsMinusOneWithAMessage) {
  const char* const media[] = {"Korvella.R134a", kSplineR134a, kBicubicR134a, kLinearR134a};
  for (const char* medium : media)
    for (int flags : {8, 15, 31}) {
      SCOPED_TRACE(std::string(medium) + ", flags " + std::to_string(flags));
      void* object = Korvella_VLEFluid_createExternalObject(medium, flags, nullptr, 1, "skip");
      ASSERT_NE(object, nullptr);
      const double p = 4e5, T[2] = {253.204, 323.5};
      double h[2], s[2], d[2];
      for (int k = 0; k < 2; ++k)
        Korvella_VLEFluid_properties_pTxi(p, T[k], nullptr, object, d + k, h + k, s + k);
      ASSERT_GT(d[0], 10 * d[1]);
      // Liquid and vapour by each pair, each on an object of its own: no
      // earlier state left behind.
      using Quality = double (*)(double, double, const double*, void*);
      const Quality pairs[] = {Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi,
                               Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi,
                               Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi,
                               Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi};
      const double* first[] = {nullptr, nullptr, nullptr, d};
      const double* second[] = {h, s, T, T};
      const bool tables = medium != media[0];
      for (int pair = 0; pair < (tables ? 3 : 4); ++pair)
        for (int k = 0; k < 2; ++k) {
          void* o = Korvella_VLEFluid_createExternalObject(medium, flags, nullptr, 1, "skip");
          clearRecordedMessages();
          const double q = pairs[pair](first[pair] ? first[pair][k] : p, second[pair][k], nullptr, o);
          EXPECT_EQ(q, -1) << "pair " << pair << ", state " << k;
          EXPECT_FALSE(recordedTexts().empty()) << "pair " << pair << ", state " << k;
          Korvella_VLEFluid_destroyExternalObject(o);
        }
      // Above the critical pressure (4.06 MPa) the side needs no saturation.
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(5e6, 300, nullptr, object), 0);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(5e6, 400, nullptr, object), 1);
      Korvella_VLEFluid_destroyExternalObject(object);
    }
}

// A cubic object that skips the saturation work took the vapour root at
// every state: liquid propane at 5 bar (saturation at 274.9 K) and
// 129.64 kJ/kg came out at 187.6 K, a state whose h is 13.9 kJ/kg, and the
// liquid at (5 bar, 243.4 K) with a vapour density of 13 kg/m3. Without
// saturation states the stable root tells the side.
TEST_F(CreationFlags, CubicStatesWithoutSaturationTakeTheStableRoot) {
  const double p = 5e5, h = 1.2964e5;
  for (int flags : {0, 8}) {
    SCOPED_TRACE(flags);
    void* o = Korvella_VLEFluid_createExternalObject("VDIWA2006.Propane", flags, nullptr, 1, "cubic");
    ASSERT_NE(o, nullptr);
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o);
    EXPECT_GT(T, 200);
    EXPECT_LT(T, 274.9);
    // The state found has the h asked for, and it is a liquid.
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o), h, 1e-6 * h);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o), 400);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(p, 243.4, nullptr, o), 400);
    const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, 243.4, nullptr, o);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(p, s, nullptr, o), 243.4, 1e-6);
    // A vapour stays a vapour.
    EXPECT_LT(Korvella_VLEFluidObjectFunctions_density_pTxi(p, 320, nullptr, o), 20);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// The oil solution's (p, T) density took its side from a bubble point that an
// object skipping the saturation work never computes: the liquid at 3 bar
// and 242.5 K (its refrigerant saturates at 274 K there) was searched among
// vapour densities and refused ("above rho_max").
TEST_F(CreationFlags, OilSolutionLiquidWithoutSaturationIsALiquid) {
  const double xi[1] = {0.1};
  const char* medium = "KORVELLA.OIL_THOME|KORVELLA.R134A";
  void* skip = Korvella_VLEFluid_createExternalObject(medium, 8, xi, 2, "skip");
  void* full = Korvella_VLEFluid_createExternalObject(medium, 0, xi, 2, "full");
  ASSERT_NE(skip, nullptr);
  ASSERT_NE(full, nullptr);
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(3e5, 242.5, xi, skip);
  EXPECT_GT(d, 1000);
  EXPECT_NEAR(d, Korvella_VLEFluidObjectFunctions_density_pTxi(3e5, 242.5, xi, full), 1e-9 * d);
  // A vapour stays a vapour.
  EXPECT_LT(Korvella_VLEFluidObjectFunctions_density_pTxi(3e5, 350, xi, skip), 20);
  Korvella_VLEFluid_destroyExternalObject(skip);
  Korvella_VLEFluid_destroyExternalObject(full);
}

// An object created without the density derivatives by the mass fractions
// (flag 16) answered that derivative -1 without a word; asked for, it is
// switched on like the other unplanned values. Water-ammonia vapour at
// 1 MPa: the derivative at constant p and h against a central difference of
// the density in the water fraction.
TEST_F(CreationFlags, UnplannedMassFractionDerivativeIsComputed) {
  const char* medium = "Korvella.Water|Korvella.Ammonia";
  const double p = 1e6, h = 2.68979e6, w = 0.5, step = 1e-4;
  const double xi[1] = {w}, up[1] = {w + step}, down[1] = {w - step};
  void* object = Korvella_VLEFluid_createExternalObject(medium, 16, xi, 2, "flags 16");
  void* probe = Korvella_VLEFluid_createExternalObject(medium, 0, xi, 2, "probe");
  ASSERT_NE(object, nullptr);
  ASSERT_NE(probe, nullptr);
  const double difference = (Korvella_VLEFluidObjectFunctions_density_phxi(p, h, up, probe) -
                             Korvella_VLEFluidObjectFunctions_density_phxi(p, h, down, probe)) /
                            (2 * step);
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, xi, object), 0);
  const double derivative =
      Korvella_VLEFluidObjectFunctions_densityDerivativeWRTmassFraction_phxin(p, h, xi, 0, object);
  EXPECT_NEAR(derivative, difference, 1e-4 * std::fabs(difference));
  Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_VLEFluid_destroyExternalObject(probe);
}

// Objects made with flags 1 (transport, no two-phase mixing) at states that
// can have no transport value: the cubic and water-ammonia models have no
// transport correlations, and a two-phase state of a table or an oil
// solution has none of its own without mixing from the phases.
struct LackCase {
  const char* where;
  const char* medium;
  int nc;
  double xi;
  double p, h;
};
const LackCase kNoTransport[] = {
    {"cubic vapour", "VDIWA2006.Propane", 1, 0, 5e5, 6.5412e5},
    {"water-ammonia vapour", "Korvella.Water|Korvella.Ammonia", 2, 0.5, 1e6, 2.68979e6},
    {"spline table two-phase", kSplineR134a, 1, 0, 4e5, 2.88754e5},
    {"bicubic table two-phase", kBicubicR134a, 1, 0, 4e5, 2.88754e5},
    {"oil solution two-phase", "KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.1, 3e5, 2.85727e5},
};

// Exactly one message since the last clear, and it names what is lacking.
void expectSaidOnce(const char* lacking) {
  const std::vector<std::string> texts = recordedTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(lacking), std::string::npos) << texts[0];
}

// A host loop: the three getters and the transport block, many times over.
void askTransport(const LackCase& c, void* object, int calls) {
  const double* xi = c.nc > 1 ? &c.xi : nullptr;
  for (int i = 0; i < calls; ++i) {
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(c.p, c.h, xi, object), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi(c.p, c.h, xi, object), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_prandtlNumber_phxi(c.p, c.h, xi, object), -1);
    double Pr = 0, lambda = 0, eta = 0, sigma = 0;
    Korvella_VLEFluid_transportProperties_phxi(c.p, c.h, xi, object, &Pr, &lambda, &eta, &sigma);
    EXPECT_EQ(Pr, -1);
    EXPECT_EQ(lambda, -1);
    EXPECT_EQ(eta, -1);
  }
}

// The additional-properties block of an object made with flag 16 says that
// the derivatives by the mass fractions are -1. Some models compute them
// anyway, and the block wrote those values under the message.
TEST_F(CreationFlags, BlockWithoutMassFractionDerivativesAnswersMinusOneSaidOnce) {
  struct Case {
    const char* medium;
    double xi, p, h;
  };
  const Case cases[] = {{"Korvella.Water|Korvella.Ammonia", 0.5, 1e6, 2.68979e6},
                        {"KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0.97, 1e5, 3e5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    void* object = Korvella_VLEFluid_createExternalObject(c.medium, 16, &c.xi, 2, "flags 16");
    ASSERT_NE(object, nullptr);
    clearRecordedMessages();
    for (int call = 0; call < 3; ++call) {
      double q, cp = -1, cv, beta, kappa, dddp, dddh, dddxi = 7, w, gamma;
      Korvella_VLEFluid_additionalProperties_phxi(c.p, c.h * (1 + 1e-3 * call), &c.xi, object, &q,
                                                  &cp, &cv, &beta, &kappa, &dddp, &dddh, &dddxi,
                                                  &w, &gamma);
      EXPECT_GT(cp, 0);
      EXPECT_EQ(dddxi, -1);
    }
    expectSaidOnce("mass fractions");
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

TEST_F(CreationFlags, TransportAnObjectCannotGiveIsMinusOneSaidOncePerObjectOthersSilent) {
  for (const LackCase& c : kNoTransport) {
    SCOPED_TRACE(c.where);
    const double* xi = c.nc > 1 ? &c.xi : nullptr;
    for (int object_number = 0; object_number < 2; ++object_number) {
      void* object = Korvella_VLEFluid_createExternalObject(c.medium, 1, xi, c.nc, "flags 1");
      ASSERT_NE(object, nullptr);
      // Transport is planned (flag 1): the state of this call already lacks it.
      clearRecordedMessages();
      ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(c.p, c.h, xi, object), 0);
      askTransport(c, object, 50);
      // The state moves, as a host's does; the lack stays said.
      askTransport({c.where, c.medium, c.nc, c.xi, c.p, c.h * (1 + 1e-3)}, object, 50);
      expectSaidOnce("viscosity");
      Korvella_VLEFluid_destroyExternalObject(object);
    }
  }
  // Models that have the values answer them without a word: R134a's
  // Helmholtz fluid, and the tables when they mix a two-phase state's
  // transport from the phases (flags 3). At 4 bar (8.9 C) its saturated
  // liquid has a viscosity near 2.4e-4 Pa s, its vapour near 1.1e-5 Pa s
  // (refrigerant property tables), and a two-phase mix lies between them.
  const LackCase kWithTransport[] = {
      {"Helmholtz two-phase", "Korvella.R134a", 1, 0, 4e5, 2.88754e5},
      {"spline two-phase", kSplineR134a, 1, 0, 4e5, 2.88754e5},
      {"bicubic two-phase", kBicubicR134a, 1, 0, 4e5, 2.88754e5}};
  for (const LackCase& c : kWithTransport) {
    SCOPED_TRACE(c.where);
    void* object = Korvella_VLEFluid_createExternalObject(c.medium, 3, nullptr, 1, "flags 3");
    ASSERT_NE(object, nullptr);
    clearRecordedMessages();
    for (int i = 0; i < 20; ++i) {
      const double eta =
          Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(c.p, c.h, nullptr, object);
      EXPECT_GT(eta, 1.1e-5);
      EXPECT_LT(eta, 2.5e-4);
    }
    EXPECT_TRUE(recordedTexts().empty());
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// By name, a medium's calls share the model's cache: a host loop hears of
// the lack once, not at every call.
TEST_F(CreationFlags, TransportByNameOfACubicMediumIsSaidOnce) {
  const char* medium = "VDIWA2006.Propane";
  const double p = 5e5, h = 6.5412e5;
  ASSERT_GT(Korvella_VLEFluidFunctions_density_phxi(p, h, nullptr, medium, 1), 0);
  clearRecordedMessages();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Korvella_VLEFluidFunctions_dynamicViscosity_phxi(p, h + i, nullptr, medium, 1), -1);
    EXPECT_EQ(Korvella_VLEFluidFunctions_prandtlNumber_phxi(p, h + i, nullptr, medium, 1), -1);
  }
  expectSaidOnce("viscosity");
}

// Flag 16 leaves out the density derivatives by the mass fractions; a block
// call does not switch them on as the getter does, so its row is -1, said
// once per object. An object made without the flag has the row and says
// nothing.
TEST_F(CreationFlags, MassFractionDerivativesLeftOutAreSaidOncePerObject) {
  const char* medium = "Korvella.Water|Korvella.Ammonia";
  const double p = 1e6, h = 2.68979e6;
  const double xi[1] = {0.5};
  for (int flags : {16, 16, 0}) {
    SCOPED_TRACE(flags);
    void* object = Korvella_VLEFluid_createExternalObject(medium, flags, xi, 2, "block");
    ASSERT_NE(object, nullptr);
    clearRecordedMessages();
    for (int i = 0; i < 50; ++i) {
      double q, cp, cv, beta, kappa, dp, dh, w, gamma, drhodxi[1] = {0};
      Korvella_VLEFluid_additionalProperties_phxi(p, h + i, xi, object, &q, &cp, &cv, &beta,
                                                  &kappa, &dp, &dh, drhodxi, &w, &gamma);
      ASSERT_GT(cp, 0);
      if (flags == 16) EXPECT_EQ(drhodxi[0], -1);
      else EXPECT_NE(drhodxi[0], -1);
    }
    if (flags == 16)
      expectSaidOnce("mass fractions");
    else
      EXPECT_TRUE(recordedTexts().empty());
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// A host loop on R134a objects that skip the saturation work (4 bar, the
// subcooled liquid's enthalpy, a step of 1 J/kg per call): quality, phase,
// dew temperature and the blocks' quality are -1 at every call, and were said
// at every call with a text that did not tell why. Said once per object now,
// naming the flag; a new object says it again, and a quality above the
// critical pressure is still answered without a word.
TEST_F(CreationFlags, SaturationWorkLeftOutIsSaidOncePerObject) {
  for (int round = 0; round < 2; ++round) {
    void* object = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 8, nullptr, 1, "skip");
    ASSERT_NE(object, nullptr);
    clearRecordedMessages();
    for (int i = 0; i < 50; ++i) {
      const double p = 4e5, h = 1.73789e5 + i;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, object), -1);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p + i, nullptr, object), -1);
      int phase = 7;
      Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, object, &phase);
      EXPECT_EQ(phase, -1);
      double q, cp, cv, beta, kappa, dp, dh, w, gamma, drhodxi[1] = {0};
      Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, object, &q, &cp, &cv, &beta,
                                                  &kappa, &dp, &dh, drhodxi, &w, &gamma);
      EXPECT_EQ(q, -1);
      EXPECT_GT(cp, 0);
    }
    expectSaidOnce("flag 8");
    clearRecordedMessages();
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(5e6, 400, nullptr, object), 1);
    EXPECT_TRUE(recordedTexts().empty());
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// Media without melting and sublimation lines (a cubic medium, a table)
// answer -1 for both, each said once per object; water's lines give the
// check values of IAPWS R14-08(2011), Table 3, without a word.
TEST_F(CreationFlags, MeltingAndSublimationWithoutLinesAreSaidOncePerObject) {
  for (const char* medium : {"VDIWA2006.Propane", kSplineR134a, kSplineR134a}) {
    SCOPED_TRACE(medium);
    void* object = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "lines");
    ASSERT_NE(object, nullptr);
    clearRecordedMessages();
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_meltingPressure_Txi(260 + i, nullptr, object), -1);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_sublimationPressure_Txi(230, nullptr, object), -1);
    }
    const std::vector<std::string> texts = recordedTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("melting"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("sublimation"), std::string::npos) << texts[1];
    Korvella_VLEFluid_destroyExternalObject(object);
  }
  void* water = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "water");
  ASSERT_NE(water, nullptr);
  clearRecordedMessages();
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_meltingPressure_Txi(260, nullptr, water), 138.268e6,
              0.001e6);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_sublimationPressure_Txi(230, nullptr, water),
              8.94735, 1e-5);
  EXPECT_TRUE(recordedTexts().empty());
  Korvella_VLEFluid_destroyExternalObject(water);
}

}  // namespace
