// Concentration mixtures through the C interface: a data-set mixture against
// its level records and its product's own concentration fit, and potassium
// hydroxide against its printed correlations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvella/korvella.h"
#include "liquid/database/generated/database_checks.h"
#include "liquid/liquid_database.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Drives liquid objects by medium name through the C interface and compares each property with a
// value obtained another way: from a single data-set record, from tabulated fit points, or from
// formulas evaluated on the spot. The helper at the top supplies the record side, and the small
// water functions further down supply the base to which the solution terms are applied. Every test
// keeps a recording context alive around its objects and ends by checking or draining the messages
// it caught, so an unexpected warning fails a test even when the numbers agree.
PureLiquidModel* level(const char* key) {
  int count = 0;
  // The set and the lookup both use data set 6, and constructRecord gets the same number again, so
  // the three arguments have to be changed together.
  const LiquidDatabaseRecord* set = PLM_KorvellaLiquid_dataSet(6, &count);
  return PLM_KorvellaLiquid_constructRecord(6, PLM_KorvellaLiquid_Data_exists(set, count, key), nullptr);
}

TEST(ConcentrationLiquids, ALevelConcentrationEqualsItsLevelRecord) {
  RecordingContext context;
  // No composition array is passed because the name carries it: 30VOL is the volume fraction 0.30,
  // which coincides with a stored level, so no second record should contribute.
  void* object = Korvella_Liquid_createExternalObject("KORVELLA.ANTIFROGEN_N_30VOL", 1, nullptr, 1, "an");
  ASSERT_NE(object, nullptr);
  PureLiquidModel* m = level("ANTIFROGEN_N_30VOL");
  for (double T : {260.0, 300.0, 340.0}) {
    const double rho = m->rho(m, T);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place. That is tight enough to show
    // that the level's own record answers, without a trace of a neighbouring level mixed in.
    EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, object), rho);
    EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, nullptr, object),
                     m->cp(m, T));
    EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, nullptr, object), m->h(m, T));
    // The record's viscosity function takes the density as an argument, so rho from the same
    // temperature is handed in; a density from another temperature could shift the expected value.
    EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, object), m->eta(m, T, rho));
    EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, nullptr, object), m->lambda(m, T));
  }
  EXPECT_DOUBLE_EQ(Korvella_Liquid_minimalTemperature_xi_(nullptr, object), m->T_min);
  const KorvellaLiquidInformation info = Korvella_getLiquidInformation_pointer(object);
  EXPECT_STREQ(info.name, "Antifrogen_N");
  EXPECT_STREQ(info.literature, "Unpublished Nuv library for incompressible liquid mixtures");
  // The record was built separately from the object and has its own release call; neither release
  // stands in for the other.
  PureLiquidModel_release(m);
  Korvella_Liquid_destroyExternalObject(object);
  EXPECT_TRUE(context.take().empty());
}

TEST(ConcentrationLiquids, BetweenTwoLevelsAgainstTheProductsFit) {
  RecordingContext context;
  void* object = Korvella_Liquid_createExternalObject("KORVELLA.ANTIFROGEN_N_32.5VOL", 1, nullptr, 1, "an");
  ASSERT_NE(object, nullptr);
  for (const LiquidBlendCheck& c : kAntifrogenNBlendChecks) {
    SCOPED_TRACE(c.T);
    // The tolerances are relative and differ by property: 0.2 % for density and heat capacity, 0.5
    // % for conductivity and 2 % for viscosity. They measure how far blending two levels departs
    // from a fit over the concentration, so they are far wider than rounding.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(c.T, nullptr, object), c.rho, 2e-3 * c.rho);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(c.T, nullptr, object), c.cp,
                2e-3 * c.cp);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(c.T, nullptr, object), c.lambda,
                5e-3 * c.lambda);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(c.T, nullptr, object), c.eta, 2e-2 * c.eta);
  }
  // Halfway between the levels 0.30 and 0.35: the mean of the two records.
  PureLiquidModel* a = level("ANTIFROGEN_N_30VOL");
  PureLiquidModel* b = level("ANTIFROGEN_N_35VOL");
  EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, object),
                   0.5 * a->rho(a, 300) + 0.5 * b->rho(b, 300));
  PureLiquidModel_release(a);
  PureLiquidModel_release(b);
  Korvella_Liquid_destroyExternalObject(object);
  EXPECT_TRUE(context.take().empty());
}

// The water fits and solution correlations of potassium hydroxide, written
// out here from their published forms.
double waterXtr(const double* c, double T) {
  const double t = T / 647.096;
  return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t + c[4] / (t + c[5]);
}
const double kCp[6] = {5212.12571211168,  -7153.41070817495, 9638.56499493806,
                       -5244.22900333581, -417.424103834005, -1.02689536352109};
const double kRho[6] = {13950.6724918188, 10270.0519534772, -4283.14764346799,
                        6680.01808971307, 28276.7460116534, -2.0830536476177};
// These six numbers are plain polynomial coefficients in ascending powers, not the cubic-plus-pole
// layout of the neighbouring arrays, so they must not be passed to waterXtr.
const double kEtaL[6] = {54.4748528496237,  -406.124305337608, 1093.03736933696,
                         -1513.03408533651, 1060.24477147494,  -299.161801044251};
const double kEtaV[6] = {-1.16332080902476e-05, 3.58329228619644e-05, -3.58424327358476e-06,
                         2.04784752586588e-07,  2.56770706644201e-06,  0};
double waterEta(double T) {
  const double t = T / 647.096;
  double s = 0;
  // Horner's scheme from the highest coefficient down. The sum is the logarithm of the first
  // viscosity part, which is why it goes through exp before the second part is added.
  for (int i = 5; i >= 0; --i) s = s * t + kEtaL[i];
  return std::exp(s) + waterXtr(kEtaV, T);
}

TEST(ConcentrationLiquids, PotassiumHydroxide) {
  RecordingContext context;
  const char* name = "KORVELLA.POTASSIUMHYDROXIDE";
  // Built without a default composition, so each property call below has to bring its own xi.
  void* object = Korvella_Liquid_createExternalObject(name, 1, nullptr, 0, "koh");
  ASSERT_NE(object, nullptr);
  // w = 0 removes every solution term and leaves the pure water fits, while 0.5 is the upper end
  // of the permitted range.
  for (double w : {0.0, 0.3, 0.5}) {
    SCOPED_TRACE(w);
    const double xi[1] = {w};
    for (double T : {280.0, 298.15, 350.0}) {
      const double theta = T - 273.15;
      // Multiplied out this is 0.6228 w + 5.8007 sqrt(w). The root makes the heat capacity change
      // steeply near w = 0, yet the term itself vanishes there.
      const double a = std::sqrt(w) * (0.622798746862816 * std::sqrt(w) + 5.80072237071167);
      const double cp = (1 - w) * waterXtr(kCp, T) +
                        1000 * w * (a - 3.60446938447884 + 0.0321145808660874 * theta -
                                    0.000131219250337848 * theta * theta - 0.047591716648864 * w * theta);
      const double rho = waterXtr(kRho, T) * std::exp(0.86 * w);
      const double lambda = (0.5545 + 0.00246 * theta - 1.184e-5 * theta * theta) * (1 - 0.128 * w);
      // The solution factor is a power of ten. At w = 0.3 and 25 °C the bracket is about 1.5275,
      // the exponent 0.458 and the factor about 2.87 times the viscosity of water.
      const double eta = waterEta(T) * std::pow(10.0, w * (1.58422062582506 - 0.00232635280193533 * theta +
                                                           2.30282775752708e-6 * theta * theta));
      EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, xi, object), cp, 1e-12 * cp);
      EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(T, xi, object), rho, 1e-12 * rho);
      EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, xi, object), lambda, 1e-12 * lambda);
      EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, xi, object), eta, 1e-12 * eta);
      // h and s are the integrals of cp and cp/T.
      const double dT = 1e-3;
      // The central difference spans 2 * dT = 0.002 K. Its truncation and cancellation errors are
      // why the tolerance is 1e-6 here and not the 1e-12 of the direct comparisons.
      const double dh = (Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T + dT, xi, object) -
                         Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T - dT, xi, object)) / (2 * dT);
      EXPECT_NEAR(dh, cp, 1e-6 * cp);
      // Both calls use the same pressure, so only the temperature contributes to the difference.
      const double ds = (Korvella_Liquid_specificEntropy_pTxi(101300, T + dT, xi, object) -
                         Korvella_Liquid_specificEntropy_pTxi(101300, T - dT, xi, object)) / (2 * dT);
      EXPECT_NEAR(ds, cp / T, 1e-6 * cp / T);
    }
  }
  const double water[1] = {0};
  // The slope checks leave the integration constant open; this absolute value at 298.15 K pins it.
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(298.15, water, object), -2441676.175, 1e-6);
  EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, (const double[]){0.5}, object),
                   waterXtr(kRho, 300) * std::exp(0.43));
  // 400 K lies above the range: extrapolated from 393.15 K.
  const double half[1] = {0.3};
  const double h393 = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(393.15, half, object);
  const double cp393 = Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(393.15, half, object);
  // Beyond the limit the heat capacity keeps its value at 393.15 K, so the enthalpy goes on as a
  // straight line: 400 - 393.15 = 6.85 K times cp393.
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(400, half, object), h393 + 6.85 * cp393,
              1e-9 * std::fabs(h393));
  EXPECT_EQ(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(400, half, object), cp393);
  const std::vector<std::string> texts = context.take();
  // Two calls were made at 400 K, but only one message is expected. The in-range calls before them
  // must have added none, since the recorder was not emptied until here.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("went above T_max (= 393.15 K)"), std::string::npos) << texts[0];
  // A later composition outside 0..0.5 fails the state with an error.
  const double tooMuch[1] = {0.6};
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, tooMuch, object), -1);
  EXPECT_FALSE(context.take().empty());
  // The name's concentration.
  void* named = Korvella_Liquid_createExternalObject("KORVELLA.POTASSIUMHYDROXIDE_30", 1, nullptr, 1, "koh");
  EXPECT_DOUBLE_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, named),
                   waterXtr(kRho, 300) * std::exp(0.86 * 0.3));
  const KorvellaLiquidInformation info = Korvella_getLiquidInformation_pointer(named);
  EXPECT_STREQ(info.name, "PotassiumHydroxide");
  EXPECT_EQ(info.xi_max, 0.5);
  // drho/dT of the printed density law; cp, eta and lambda have no slopes:
  // -1, and the host hears why once.
  EXPECT_TRUE(context.take().empty());
  // The central difference covers 0.02 K. The concentration factor exp(0.86 * 0.3) does not depend
  // on temperature and can be multiplied in afterwards.
  const double rhoSlope = (waterXtr(kRho, 300.01) - waterXtr(kRho, 299.99)) / 0.02 * std::exp(0.86 * 0.3);
  // The argument 2 is the rate of change of the temperature, so the chain rule gives 2 * drho/dT,
  // not the bare slope.
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_der_density_Txi(300, nullptr, 2, nullptr, named), 2 * rhoSlope,
              1e-6 * std::fabs(rhoSlope));
  const auto derCp = Korvella_LiquidObjectFunctions_der_specificIsobaricHeatCapacity_Txi;
  EXPECT_EQ(derCp(300, nullptr, 2, nullptr, named), -1);
  EXPECT_TRUE(textsContain(context.take(), "no temperature derivatives dcp/dT"));
  // Another temperature still yields -1, but the explanation is not repeated for this object.
  EXPECT_EQ(derCp(310, nullptr, 2, nullptr, named), -1);
  EXPECT_TRUE(context.take().empty());
  Korvella_Liquid_destroyExternalObject(named);
  Korvella_Liquid_destroyExternalObject(object);
}

}  // namespace
