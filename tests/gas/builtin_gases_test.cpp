// The built-in pure gases: printed constants and correlations, their
// reference points, the consistency of h, s and cp, condensation data of the
// water models and the Diesel air-ratio blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "gas/builtin_gases.h"
#include "gas/nasa_data.h"
#include "pure_gas_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Builds each built-in gas by name through buildOne and calls the model through its table of
// function pointers, passing the model itself as an argument, as C code would. The expected
// numbers are formulas evaluated in place, so a changed coefficient shows up as a numeric
// difference. Identities between h, s, cp and the saturation curve are then checked by central
// differences. The recording context collects the messages of a build, and take() hands them over
// and empties it, so every check of messages covers just the builds since the previous take().
double h(PureGasModel* m, double T) { return m->specificEnthalpy(m, T); }
double s(PureGasModel* m, double p, double T) { return m->specificEntropy(m, p, T); }

// Values at 300 K and 1e5 Pa and the reference points, from the printed
// constants evaluated here.
TEST(BuiltinGases, PrintedValues) {
  RecordingContext context;
  // Pairs a model name with its own checks. The lambdas capture by reference and run inside this
  // test, while the local x is still alive.
  struct Case {
    std::string name;
    std::function<void(PureGasModel*)> check;
  };
  // The temperature in degrees Celsius, 26.85, in which the linear models are written.
  const double x = 300.0 - 273.15;
  const Case cases[] = {
      {"KORVELLA.DRYAIR",
       [&](PureGasModel* m) {
         EXPECT_NEAR(m->isobaricSpecificHeatCapacity(m, 300.0), 1006.5732, 5e-5);
         EXPECT_NEAR(m->dynamicViscosity(m, 300.0), 1.85617e-5, 5e-11);
         EXPECT_NEAR(m->thermalConductivity(m, 300.0), 0.0261785, 5e-8);
         // Reference state 3 puts the zero of both h and s at 273.15 K and 1e5 Pa, so the
         // tolerance has to be absolute.
         EXPECT_NEAR(h(m, 273.15), 0.0, 1e-9);
         EXPECT_NEAR(s(m, 1e5, 273.15), 0.0, 1e-9);
         EXPECT_EQ(m->referenceState, 3);
         EXPECT_NEAR(m->s0_ref(m, 298.15), 6864.2022, 5e-5);
         EXPECT_EQ(m->specificGasConstant, 287.1);
         EXPECT_EQ(m->T_max, 473.15);
       }},
      {"KORVELLA.OBSOLETE_DRYAIR",
       [&](PureGasModel* m) {
         EXPECT_NEAR(h(m, 273.15), 0.0, 1e-9);
         // Only the enthalpy has its zero at 273.15 K. The entropy is off by more than 1000 J/(kg
         // K), and the reference state stays 0.
         EXPECT_GT(std::fabs(s(m, 1e5, 273.15)), 1000.0);
         EXPECT_NEAR(m->isobaricSpecificHeatCapacity(m, 300.0), 1006.5732, 5e-5);
         EXPECT_EQ(m->referenceState, 0);
         // The record carries the same name as the current dry air model, so the name alone does
         // not tell the two apart.
         EXPECT_STREQ(m->name, "DRYAIR");
       }},
      {"KORVELLA.SIMPLEDRYAIR",
       [&](PureGasModel* m) {
         EXPECT_NEAR(h(m, 300.0), 1003.7 * x, 1e-9);
         // The entropy is cp ln T - R ln(p / 1e5) with T in kelvin and no offset. At 300 K and 2e5
         // Pa that is about 5724.89 - 199.00 = 5525.88 J/(kg K), so it does not vanish at 273.15
         // K.
         EXPECT_NEAR(s(m, 2e5, 300.0), 1003.7 * std::log(300.0) - 287.1 * std::log(2.0), 1e-9);
         EXPECT_NEAR(m->thermalConductivity(m, 300.0), 0.023956 + 7.5e-5 * x, 1e-15);
         EXPECT_NEAR(m->dynamicViscosity(m, 300.0), 1.724e-5 + 5e-8 * x, 1e-18);
         // This pointer is null here, so code that wants the reference entropy has to test it
         // before the call.
         EXPECT_EQ(m->s0_ref, nullptr);
       }},
      {"KORVELLA.SIMPLEWATER",
       [&](PureGasModel* m) {
         EXPECT_NEAR(h(m, 273.15), 2.5e6, 1e-9);
         // The vapour enthalpy starts at the latent heat of 2.5e6 J/kg, so at 300 K it is 2500000
         // + 1920 * 26.85 = 2551552 J/kg.
         EXPECT_NEAR(h(m, 300.0), 2.5e6 + 1920.0 * x, 1e-9);
         EXPECT_NEAR(m->s0_ref(m, 298.15), 10481.6087, 5e-5);
         EXPECT_EQ(m->componentKind, PGM_KIND_CONDENSING);
         EXPECT_EQ(m->T_freeze, 273.15);
         EXPECT_EQ(m->T_crit, 647.096);
         // Above freezing the curve is a power of ten: the exponent at 300 K is about -1.4476,
         // which gives roughly 3568 Pa.
         EXPECT_NEAR(m->vaporPressure(m, 300.0), 1e5 * std::pow(10.0, 5.118194735940314 - 1687.537 / (300.0 - 42.98)),
                     1e-9);
         // Below freezing another formula applies, with a natural exponential: the exponent at 260
         // K is about 5.277, which gives roughly 196 Pa.
         EXPECT_NEAR(m->vaporPressure(m, 260.0), std::exp(28.93448 - 6150.4605 / (260.0 - 0.01877)), 1e-12);
         EXPECT_EQ(m->densityLiquid(m, 300.0), 999.97);
         EXPECT_NEAR(m->enthalpyOfVaporization(m, 300.0), 2500000.0 - 2262.0 * x, 1e-9);
         // The temperature difference is negative below freezing, so the latent heat grows:
         // 2834500 + 180 * 13.15 = 2836867 J/kg.
         EXPECT_NEAR(m->enthalpyOfDesublimation(m, 260.0), 2834500.0 - 180.0 * (260.0 - 273.15), 1e-9);
       }},
      {"KORVELLA.SIMPLEWATER2",
       [&](PureGasModel* m) {
         // Starts in reference state 2: the saturated liquid at 273.15 K has h = s = 0.
         EXPECT_NEAR(h(m, 273.15), 2501130.0, 1e-9);
         // The entropy has to be taken at the saturation pressure, because the reference is the
         // liquid in equilibrium with its vapour. Evaporation at constant temperature then adds
         // h/T, here 2501130 / 273.15 or about 9156.6 J/(kg K).
         const double ps = m->vaporPressure(m, 273.15);
         EXPECT_NEAR(s(m, ps, 273.15), 2501130.0 / 273.15, 1e-9);
         EXPECT_EQ(m->referenceState, 2);
         EXPECT_STREQ(m->name, "SimpleWater2");
         // One exponential with its own constants: at 300 K the exponent is about 8.171, which
         // gives roughly 3538 Pa.
         EXPECT_NEAR(m->vaporPressure(m, 300.0), std::exp(23.78136013 - 4145.355055 / (300.0 - 34.44498209)), 1e-9);
         EXPECT_EQ(m->densityLiquid(m, 300.0), 999.8424114);
         EXPECT_NEAR(m->thermalConductivity(m, 300.0), 0.0168 + 7e-5 * x, 1e-15);
       }},
      {"KORVELLA.EXHAUSTGAS_LAMBDA_1",
       [&](PureGasModel* m) {
         const double T = 600.0;
         EXPECT_NEAR(m->isobaricSpecificHeatCapacity(m, T),
                     1129.19255468693 - 0.3194794114651 * T + 0.00100864000592321 * T * T -
                         6.80158817135637e-07 * T * T * T + 1.52840368465728e-10 * T * T * T * T,
                     1e-9);
         // The logarithm of the viscosity is a polynomial in 1/T, while cp above is a polynomial
         // in T itself.
         const double u = 1.0 / T;
         EXPECT_NEAR(m->dynamicViscosity(m, T),
                     std::exp(-8.97624373180021 - 1868.40881405873 * u + 985869.288219357 * u * u -
                              337197605.102118 * std::pow(u, 3) + 61117914886.355 * std::pow(u, 4) -
                              4468358993152.0 * std::pow(u, 5)),
                     1e-15);
         // The index is -1 because the model has no row in a data set, and it offers no enthalpy
         // of formation either.
         EXPECT_EQ(m->dataIndex[0], -1);
         EXPECT_EQ(m->h_formation, PGM_NOT_AVAILABLE);
       }},
      {"KORVELLA.ASH",
       [&](PureGasModel* m) {
         // Constants are handed back unchanged, so exact equality holds. These are the defaults
         // when the name has no parameters.
         EXPECT_EQ(m->isobaricSpecificHeatCapacity(m, 400.0), 1010.0);
         EXPECT_EQ(m->density(m, 400.0), 1000.0);
         EXPECT_EQ(m->componentKind, PGM_KIND_ASH);
         EXPECT_EQ(m->dynamicViscosity(m, 400.0), 1e-10);
       }},
      {"KORVELLA.ASH(CP=800,RHO=2500)",
       [&](PureGasModel* m) {
         // Parameters in the name replace both defaults, and the enthalpy follows the new cp: 800
         // * 126.85 = 101480 J/kg at 400 K.
         EXPECT_EQ(m->isobaricSpecificHeatCapacity(m, 400.0), 800.0);
         EXPECT_EQ(m->density(m, 400.0), 2500.0);
         EXPECT_NEAR(h(m, 400.0), 800.0 * (400.0 - 273.15), 1e-9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PureGas m = buildOne(c.name, context);
    // A failed build gives an empty handle, so the test has to stop here before the model is
    // dereferenced.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->callbackFunctions, nullptr);
    c.check(m.get());
  }
  // None of the builds may have left a message, not even a warning.
  EXPECT_TRUE(context.take().empty());
}

// Particles need a positive heat capacity and density: a negative cp makes
// the enthalpy of the carrying gas fall with temperature, a density of 0
// gives the particles no volume.
TEST(BuiltinGases, AshWithoutPositiveHeatCapacityOrDensityIsRefused) {
  RecordingContext context;
  // Each name breaks one value, and the other is either valid or left at its default. Zero is
  // refused just like a negative number.
  for (const char* name : {"KORVELLA.ASH(CP=-800)", "KORVELLA.ASH(CP=0,RHO=2000)", "KORVELLA.ASH(RHO=0)",
                           "KORVELLA.ASH(CP=800,RHO=-5)"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(buildOne(name, context));
    // Taking the messages in each round keeps the text of one name from satisfying the check of
    // the next.
    EXPECT_TRUE(contains(context.take(), "Ash needs a positive CP and RHO"));
  }
}

// h' = cp, s_T = cp/T for the consistent models, s_p = -R/p, the transport
// slopes and the saturation-curve derivatives, by central differences.
TEST(BuiltinGases, DerivativesMatchTheirFunctions) {
  RecordingContext context;
  // The list leaves out KORVELLA.OBSOLETE_DRYAIR, whose own remark calls its entropy equation
  // wrong, so s_T = cp/T cannot be demanded of it. The air ratio 1.3 brings in a blend with
  // unequal weights.
  for (const char* name : {"KORVELLA.DRYAIR", "KORVELLA.SIMPLEDRYAIR", "KORVELLA.SIMPLEWATER", "KORVELLA.SIMPLEWATER2",
                           "KORVELLA.EXHAUSTGAS_LAMBDA_1", "KORVELLA.DIESELEXHAUSTGAS_1.3", "KORVELLA.ASH"}) {
    SCOPED_TRACE(name);
    PureGas m = buildOne(name, context);
    ASSERT_TRUE(m);
    PureGasModel* g = m.get();
    for (double T : {250.0, 310.0, 420.0}) {
      const double cp = g->isobaricSpecificHeatCapacity(g, T);
      auto H = [&](double t) { return g->specificEnthalpy(g, t); };
      auto S = [&](double t) { return g->specificEntropy(g, 1.3e5, t); };
      auto Sp = [&](double p) { return g->specificEntropy(g, p, T); };
      EXPECT_NEAR(centralDifference(H, T, 1e-3), cp, 1e-7 * cp);
      // The tolerances are relative to the expected value, and looser here than for the analytic
      // derivative below, because a difference quotient carries truncation and rounding errors.
      EXPECT_NEAR(centralDifference(S, T, 1e-3), cp / T, 1e-7 * cp / T);
      EXPECT_NEAR(g->dspecificEntropydT_p(g, 1.3e5, T), cp / T, 1e-12 * cp / T);
      // The slope -R/p is only about -0.002 J/(kg K Pa) at 1.3e5 Pa for air, so the absolute
      // tolerance has to be as small as 1e-9.
      EXPECT_NEAR(centralDifference(Sp, 1.3e5, 1.0), g->dspecificEntropydp_T(g, 1.3e5, T), 1e-9);
      double hh = 0.0, cc = 0.0;
      g->temperatureDependentProperties_T(&hh, &cc, g, T);
      // The combined call has to agree bit for bit with the single functions, so callers may
      // switch between the two without a jump in their results.
      EXPECT_EQ(hh, g->specificEnthalpy(g, T));
      EXPECT_EQ(cc, cp);
      // The derivative of cp is optional: a model may leave the pointer null, and then the
      // combined derivative call is not tried either.
      if (g->der_isobaricSpecificHeatCapacity) {
        auto Cp = [&](double t) { return g->isobaricSpecificHeatCapacity(g, t); };
        EXPECT_NEAR(centralDifference(Cp, T, 1e-2), g->der_isobaricSpecificHeatCapacity(g, T), 1e-8);
        double dcp = 0.0;
        g->der_temperatureDependentProperties_T(&dcp, g, T);
        EXPECT_EQ(dcp, g->der_isobaricSpecificHeatCapacity(g, T));
      }
      auto eta = [&](double t) { return g->dynamicViscosity(g, t); };
      auto lambda = [&](double t) { return g->thermalConductivity(g, t); };
      EXPECT_NEAR(centralDifference(eta, T, 1e-2), g->dDynamicViscositydT(g, T), 1e-13);
      EXPECT_NEAR(centralDifference(lambda, T, 1e-2), g->dThermalConductivitydT(g, T), 1e-11);
      // Gases that cannot condense have no saturation functions, so this pointer decides whether
      // the whole block applies.
      if (g->vaporPressure) {
        // The extra 270 K puts a point just below freezing into every round, besides the 250 K of
        // the outer loop.
        for (double Ts : {T, 270.0}) {
          auto ps = [&](double t) { return g->vaporPressure(g, t); };
          auto dps = [&](double t) { return g->dVaporPressuredT(g, t); };
          EXPECT_NEAR(centralDifference(ps, Ts, 1e-4), g->dVaporPressuredT(g, Ts), 1e-7 * g->dVaporPressuredT(g, Ts));
          // The second derivative is checked against differences of the first, which the line
          // before has just checked. The curvature is passed through fabs because a tolerance must
          // not be negative.
          EXPECT_NEAR(centralDifference(dps, Ts, 1e-4), g->d2VaporPressuredT2(g, Ts),
                      1e-6 * std::fabs(g->d2VaporPressuredT2(g, Ts)));
          // The value -7 marks slots the call has not written.
          double out[9] = {-7, -7, -7, -7, -7, -7, -7, -7, -7};
          g->condensationProperties_T(g, Ts, 0, out, out + 1, out + 2, out + 3, out + 4, out + 5, out + 6, out + 7,
                                      out + 8);
          EXPECT_EQ(out[0], g->vaporPressure(g, Ts));
          EXPECT_EQ(out[2], g->d2VaporPressuredT2(g, Ts));
          EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, Ts));
          EXPECT_EQ(out[4], g->enthalpyOfDesublimation(g, Ts));
          EXPECT_EQ(out[5], g->dEnthalpyOfVaporizationdT(g, Ts));
          EXPECT_EQ(out[6], g->dEnthalpyOfDesublimationdT(g, Ts));
          EXPECT_EQ(out[7], -7.0);  // second derivatives only on request
          // With the flag set to 1 the last two slots are filled as well. They become exactly 0,
          // since the latent heats of these models are linear in T.
          g->condensationProperties_T(g, Ts, 1, out, out + 1, out + 2, out + 3, out + 4, out + 5, out + 6, out + 7,
                                      out + 8);
          EXPECT_EQ(out[7], 0.0);
          EXPECT_EQ(out[8], 0.0);
        }
      }
    }
  }
}

TEST(BuiltinGases, DieselAirRatio) {
  RecordingContext context;
  PureGas one = buildOne("KORVELLA.DIESELEXHAUSTGAS_1", context);
  PureGas two = buildOne("KORVELLA.DIESELEXHAUSTGAS_2", context);
  // Lies halfway between the two end sets, so both should count equally.
  PureGas half = buildOne("KORVELLA.DIESELEXHAUSTGAS_1.5", context);
  ASSERT_TRUE(one && two && half);
  const double T = 500.0;
  EXPECT_NEAR(one->isobaricSpecificHeatCapacity(one.get(), T),
              1046.96677360344 - 0.125694748483298 * T + 0.000775941691890701 * T * T -
                  5.59868206897107e-07 * T * T * T + 1.28211319382412e-10 * T * T * T * T,
              1e-9);
  // At 0 K every term with T drops out of the enthalpy polynomial, which leaves its integration
  // constant alone.
  EXPECT_NEAR(h(one.get(), 0.0), -285820.921014141, 1e-9);
  for (double t : {300.0, 900.0}) {
    // The blend is linear in lambda, so 1.5 weights both sets with 0.5. A blend linear in 1/lambda
    // would give the set of lambda 1 a weight of only 1/3.
    EXPECT_NEAR(h(half.get(), t), 0.5 * (h(one.get(), t) + h(two.get(), t)), 1e-6);
    EXPECT_NEAR(s(half.get(), 1e5, t), 0.5 * (s(one.get(), 1e5, t) + s(two.get(), 1e5, t)), 1e-9);
  }
  EXPECT_EQ(half->modelData[0], 1.5);
  // The molar mass follows from the universal gas constant divided by the blended specific one,
  // about 0.02801 kg/mol.
  EXPECT_NEAR(half->molarMass, 8.314459848 / 296.83623524203597, 1e-15);
  // This also empties the context, which the refusals below need because each of them expects
  // exactly one text.
  EXPECT_TRUE(context.take().empty());

  // Names that carry no usable air ratio are refused by the test itself. So
  // are air ratios beyond the two end sets of the fit: every lambda of 1 or
  // more blends the stoichiometric exhaust with air, so cp lies between the
  // two, and the extrapolation leaves that bound (lambda 4: 990 J/(kg K) at
  // 300 K, below the 1005 of air; lambda 1e300: -2.5e301); a negative air
  // ratio has no meaning.
  const char* const unread = "Could not read lambda.";
  // The two messages separate unusable numbers from usable ones outside the range. 1E400 overflows
  // a double and counts as unread, while 1E300 still fits and fails the range check. Zero counts
  // as unread too, although -2 is reported as out of range.
  const char* const beyond = "lambda from 1 to 2";
  const struct {
    const char* name;
    const char* message;
  } refused[] = {{"KORVELLA.DIESELEXHAUSTGAS_0", unread},     {"KORVELLA.DIESELEXHAUSTGAS_ABC", unread},
                 {"KORVELLA.DIESELEXHAUSTGAS_NAN", unread},   {"KORVELLA.DIESELEXHAUSTGAS_1E400", unread},
                 {"KORVELLA.DIESELEXHAUSTGAS_INF", unread},   {"KORVELLA.DIESELEXHAUSTGAS_0.99", beyond},
                 {"KORVELLA.DIESELEXHAUSTGAS_-2", beyond},    {"KORVELLA.DIESELEXHAUSTGAS_2.01", beyond},
                 {"KORVELLA.DIESELEXHAUSTGAS_4", beyond},     {"KORVELLA.DIESELEXHAUSTGAS_1E300", beyond}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(buildOne(c.name, context));
    const auto texts = context.take();
    // The count has to hold before texts[0] is read, and it also shows that a refusal reports its
    // reason once.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.message), std::string::npos);
  }
}

TEST(BuiltinGases, InformationRecords) {
  RecordingContext context;
  struct Case {
    const char* name;
    const char* mediumName;
    const char* remark;
  };
  const Case cases[] = {
      {"KORVELLA.DRYAIR", "DRYAIR", ""},
      {"KORVELLA.OBSOLETE_DRYAIR", "DRYAIR",
       "Obsolete variant of the Korvella.DryAir model. The specific enthalpy equation was derived with single "
       "precision, the specific entropy equation is wrong."},
      {"KORVELLA.SIMPLEWATER2", "SimpleWater2", "Constant/linear model (cp = 1863 J/kg)"},
      {"KORVELLA.EXHAUSTGAS_LAMBDA_1", "EXHAUSTGAS_LAMBDA_1",
       "Intended for gasoline/petrol exhaust gas with lambda value equal one"},
  };
  for (const Case& c : cases) {
    PureGas m = buildOne(c.name, context);
    ASSERT_TRUE(m);
    PureGasInfoStruct info;
    // Filling the record with a visible byte first makes a field that getInfoStruct leaves unset
    // fail the comparisons below, instead of passing by chance as zero.
    std::memset(&info, 'x', sizeof info);
    m->getInfoStruct(&info, m.get());
    // The medium name is the name the model itself carries, without the library prefix. Both dry
    // air models report DRYAIR, so the remark is what distinguishes them.
    EXPECT_STREQ(info.mediumName, c.mediumName);
    EXPECT_STREQ(info.remark, c.remark);
    EXPECT_STREQ(info.modelDescription, "Korvella");
    EXPECT_STREQ(info.literatureReference, "unpublished");
    EXPECT_STREQ(info.dataSource, "unpublished");
    // The limits are compared with the model rather than with numbers, so the record cannot drift
    // away from the range the model holds.
    EXPECT_EQ(info.T_min, m->T_min);
    EXPECT_EQ(info.T_max, m->T_max);
    EXPECT_EQ(info.reserved1, -1.0);
    EXPECT_EQ(info.reserved2, -1.0);
  }
}

}  // namespace
