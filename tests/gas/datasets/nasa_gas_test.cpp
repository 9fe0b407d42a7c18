// The NASA gases: species records against the published polynomials,
// condensed phases (water only condenses), transport and the information record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dataset_fixture.h"
#include "gas/nasa_data.h"
#include "gas/pure_gas_fixture.h"
#include "gas/vdi4670.h"
#include "generated/nasa_vdi4670_checks.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Builds gases from the NASA data set and compares them with reference numbers from a generated
// header, or directly with the data-set functions behind them. Carbon dioxide stands for a plain
// gas, water for the one that condenses, and bromine and carbon monoxide for gases that must not.
// Optional abilities show as function pointers that are either set or null, so many checks look at
// the pointer and not at a value.
TEST(NasaGas, CarbonDioxideAgainstThePolynomials) {
  RecordingContext context;
  PureGas m = buildOne("NASA.CO2", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  EXPECT_EQ(g->referenceState, 1);
  EXPECT_EQ(g->componentKind, PGM_KIND_IDEAL_GAS);
  EXPECT_NEAR(g->isobaricSpecificHeatCapacity(g, 1000.0), kNasaCO2Cp1000, 1e-9 * kNasaCO2Cp1000);
  // The expected enthalpy is negative, so the relative tolerance needs its magnitude. The same
  // constant is expected of h_formation below: in reference state 1 the enthalpy at 298.15 K is
  // the enthalpy of formation.
  EXPECT_NEAR(g->specificEnthalpy(g, 298.15), kNasaCO2H298, 1e-9 * std::fabs(kNasaCO2H298));
  EXPECT_NEAR(g->specificEntropy(g, 1e5, 298.15), kNasaCO2S298, 1e-9 * kNasaCO2S298);
  EXPECT_NEAR(g->h_formation, kNasaCO2H298, 1e-6 * std::fabs(kNasaCO2H298));
  EXPECT_NEAR(g->s0_ref(g, 298.15), kNasaCO2S298, 1e-9 * kNasaCO2S298);
  // The pressure ratio is not clipped.
  EXPECT_NEAR(g->specificEntropy(g, 1e-13 * 1e5, 500.0) - g->specificEntropy(g, 1e5, 500.0),
              -g->specificGasConstant * std::log(1e-13), 1e-8);
  EXPECT_EQ(g->dynamicViscosity, nullptr);  // no transport entry
  // Without a condensed phase there is no latent heat, and the pointer stays null.
  EXPECT_EQ(g->enthalpyOfVaporization, nullptr);
  PureGasInfoStruct info;
  g->getInfoStruct(&info, g);
  EXPECT_STREQ(info.mediumName, "CO2");
  EXPECT_STREQ(info.modelDescription, "NASA coefficients and calculation rules");
  // The words searched for join a second source to the first. Carbon dioxide has no transport
  // entry here, so only one source may be named.
  EXPECT_EQ(std::string(info.literatureReference).find("and '"), std::string::npos);
  EXPECT_STREQ(info.dataSource, NASA_mediumInfo(NASA_mediumID("CO2")));
  EXPECT_TRUE(context.take().empty());
}

TEST(NasaGas, WaterCondensesWithIce) {
  RecordingContext context;
  PureGas m = buildOne("NASA.H2O", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  EXPECT_EQ(g->componentKind, PGM_KIND_CONDENSING);
  EXPECT_EQ(g->T_freeze, 273.15);
  // The data set supplies no critical temperature, so the field holds the marker value and must
  // not be used as a number.
  EXPECT_EQ(g->T_crit, PGM_NOT_AVAILABLE);
  // Each latent heat is taken on its own side of freezing: vaporization at 300 K, desublimation
  // over ice at 250 K.
  EXPECT_NEAR(g->enthalpyOfVaporization(g, 300.0), kNasaWaterVaporization300, 1e-9 * kNasaWaterVaporization300);
  EXPECT_NEAR(g->enthalpyOfDesublimation(g, 250.0), kNasaWaterDesublimation250, 1e-9 * kNasaWaterDesublimation250);
  // The saturation pressure comes from VDI 4670, and the exact comparison shows that it is passed
  // on unchanged.
  EXPECT_EQ(g->vaporPressure(g, 300.0), VDI4670_MoistAir_saturationPartialWaterPressure_T(300.0));
  EXPECT_EQ(g->densityLiquid(g, 300.0), 1000.0);
  // The array may stay uninitialised because the flag 1 in the call asks for the second
  // derivatives too, so all nine slots are written.
  double out[9];
  g->condensationProperties_T(g, 250.0, 1, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7],
                              &out[8]);
  EXPECT_EQ(out[0], g->vaporPressure(g, 250.0));
  EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, 250.0));
  EXPECT_EQ(out[4], g->enthalpyOfDesublimation(g, 250.0));
  EXPECT_EQ(out[6], g->dEnthalpyOfDesublimationdT(g, 250.0));
  EXPECT_EQ(out[8], g->d2EnthalpyOfDesublimationdT2(g, 250.0));
  // Unlike in the simple water models, the slope here follows from polynomials, so it is checked
  // by differences of the latent heat itself.
  EXPECT_NEAR(g->dEnthalpyOfVaporizationdT(g, 300.0),
              centralDifference([&](double t) { return g->enthalpyOfVaporization(g, t); }, 300.0, 1e-3), 1e-3);
  EXPECT_GT(g->dynamicViscosity(g, 400.0), 0.0);
  PureGasInfoStruct info;
  g->getInfoStruct(&info, g);
  // Water also has transport data, so both sources appear. The text has no blank between the
  // closing quote and the word that joins them, and the comparison is exact.
  EXPECT_STREQ(info.literatureReference,
               "'NASA Glenn Coefficients for Calculating Thermodynamic Properties of Individual Species "
               "(NASA/TP-2002-211556)'and 'Transport Coefficients for the NASA Lewis Chemical Equilibrium Program "
               "(NASA TM-4647)'");

  // A condensed-phase name is a gas of its own.
  PureGas liquid = buildOne("NASA.H2O[L]", context);
  ASSERT_TRUE(liquid);
  // The liquid is an ordinary entry without phase change: it is classed as an ideal gas and has no
  // latent heat of its own.
  EXPECT_EQ(liquid->componentKind, PGM_KIND_IDEAL_GAS);
  EXPECT_EQ(liquid->enthalpyOfVaporization, nullptr);
  EXPECT_TRUE(context.take().empty());
}

TEST(NasaGas, OnlyWaterCondenses) {
  RecordingContext context;
  PureGas bromine = buildOne("NASA.BR2", context);
  ASSERT_TRUE(bromine);
  PureGasModel* g = bromine.get();
  // Its own liquid row gives the phase-change enthalpy, but no saturation
  // pressure of its own exists here, so it cannot condense.
  EXPECT_EQ(g->componentKind, PGM_KIND_IDEAL_GAS);
  // A latent heat alone does not make a gas condensing; the kind checked above stays that of an
  // ideal gas.
  EXPECT_NEAR(g->enthalpyOfVaporization(g, 300.0), kNasaBromineVaporization300, 1e-9 * kNasaBromineVaporization300);
  EXPECT_EQ(g->vaporPressure, nullptr);
  EXPECT_EQ(g->condensationProperties_T, nullptr);
  // "CO[L]" is liquid cobalt: carbon monoxide gets no condensed phase from it.
  PureGas monoxide = buildOne("NASA.CO", context);
  ASSERT_TRUE(monoxide);
  EXPECT_EQ(monoxide->enthalpyOfVaporization, nullptr);
  // An index of -1 in this slot means that no condensed row was matched, so a lookup by the bare
  // formula plus [L] is not enough.
  EXPECT_EQ(monoxide->dataIndex[2], -1);
  // Both gases build on their own, as shown above. In these mixtures, built with 1 as the last
  // argument, the build fails, leaves the model array null and names the condensation as the
  // reason.
  for (const char* name : {"NASA.N2|NASA.BR2", "NASA.N2|NASA.CO"}) {
    PureGasArray models;
    buildModels(models, name, context, 1);
    EXPECT_EQ(models.models, nullptr) << name;
    EXPECT_TRUE(anyContains(context.take(), "describe the condensation of")) << name;
  }
}

TEST(NasaGas, SpeciesNames) {
  RecordingContext context;
  // Covers an atom, a molecule, a name with a descriptive suffix and the mixture air, which the
  // data set treats as one species.
  for (const char* name : {"NASA.AR", "NASA.N2", "NASA.C2H2_ACETYLENE", "NASA.AIR"}) {
    PureGas m = buildOne(name, context);
    ASSERT_TRUE(m) << name;
  }
  EXPECT_FALSE(buildOne("NASA.NOSUCHSPECIES", context));
  PureGas nitrogen = buildOne("NASA.N2", context);
  // Transport data has its own index, found by NASA_mediumIDTransp, and the index from
  // NASA_mediumID must not be used in its place.
  EXPECT_EQ(nitrogen->dynamicViscosity(nitrogen.get(), 300.0), NASA_dynViscosity(NASA_mediumIDTransp("N2"), 300.0));
  PureGas argon = buildOne("NASA.AR", context);
  // A species can have thermodynamic data and still lack transport data; then both pointers are
  // null and must be tested before use.
  EXPECT_EQ(argon->dynamicViscosity, nullptr);
  EXPECT_EQ(argon->thermalConductivity, nullptr);
}

}  // namespace
