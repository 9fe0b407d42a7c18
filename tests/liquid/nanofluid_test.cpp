// Nanofluids: the particle fraction and parameter rules of the name, the
// mixing of the base liquid's state with the particles, each viscosity and
// conductivity correlation against its formula on the base liquid's values,
// the inversion from enthalpy, and the names that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvella/liquid.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

const std::string kBase = "KORVELLA.WATER";
// The name fixes the composition; the host passes one entry.
const double kOne[1] = {1.0};

// Owns one handle until the end of its scope, so an ASSERT that leaves a test early still frees
// it. A refused name leaves the handle null, which the tests check before use. Do not copy an
// Object: both copies would hold the same handle and each would destroy it.
struct Object {
  void* handle;
  explicit Object(const std::string& name, int flags = 0)
      : handle(Korvella_Liquid_createExternalObject(name.c_str(), flags, kOne, 1, "nano")) {}
  ~Object() {
    if (handle) Korvella_Liquid_destroyExternalObject(handle);
  }
};

// Joins the base liquid and the particle entry with a bar: nano("C=5") gives
// "KORVELLA.WATER|KORVELLA.NANO(C=5)".
std::string nano(const std::string& parameters) { return kBase + "|KORVELLA.NANO(" + parameters + ")"; }

// Filled by position in baseAt, so the order of the fields must follow the order of the calls
// there.
struct Base {
  double d, cp, h, s, eta, lambda, beta;
};

// Asks the base liquid by name, without a nanofluid object, so the expected values do not depend
// on the mixing under test. The entropy is taken at pressure 500000; a nanofluid entropy compared
// with it has to use the same pressure.
Base baseAt(double T) {
  const char* name = kBase.c_str();
  return {Korvella_LiquidFunctions_density_Txi(T, nullptr, name, 1),
          Korvella_LiquidFunctions_specificIsobaricHeatCapacity_Txi(T, nullptr, name, 1),
          Korvella_LiquidFunctions_specificEnthalpy_Txi(T, nullptr, name, 1),
          Korvella_LiquidFunctions_specificEntropy_pTxi(500000, T, nullptr, name, 1),
          Korvella_LiquidFunctions_dynamicViscosity_Txi(T, nullptr, name, 1),
          Korvella_LiquidFunctions_thermalConductivity_Txi(T, nullptr, name, 1),
          Korvella_LiquidFunctions_isobaricThermalExpansionCoefficient_Txi(T, nullptr, name, 1)};
}

TEST(Nanofluid, ParticleFractionAndMixing) {
  const double T = 320, rhoP = 3970, cpP = 765, lambdaP = 40;
  const Base b = baseAt(T);
  // 5 and 0.05 both mean 5 %; exactly 1 means 1 %.
  for (const auto& [text, c] : {std::pair{"5", 0.05}, std::pair{"0.05", 0.05}, std::pair{"1", 0.01}}) {
    // The text of C goes into the name unchanged, because its reading as percent or fraction is
    // what the loop checks; c is the mass fraction it must come to.
    Object o(nano(std::string("C=") + text + ", D=3970, CP=765, LAMBDA=40"), 1);
    ASSERT_NE(o.handle, nullptr) << text;
    // Volume fraction from the mass fraction: c / rhoP over c / rhoP + (1 - c) / b.d, multiplied
    // through by rhoP * b.d. With c = 0.05 and a base density of 1000 it is 50 / (3771.5 + 50) =
    // 0.0131, well below c because the particles are about four times as dense.
    const double phi = c * b.d / ((1 - c) * rhoP + c * b.d);
    // Density is weighted by volume (phi), while heat capacity, enthalpy and entropy below are
    // weighted by mass (c).
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, o.handle), (1 - phi) * b.d + phi * rhoP, 1e-9);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, nullptr, o.handle),
                (1 - c) * b.cp + c * cpP, 1e-9);
    // The particles' enthalpy is zero at 273.15 K and grows with a constant cpP: at 320 K it is
    // 765 * 46.85 = 35840, of which c = 0.05 contributes 1792.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, nullptr, o.handle),
                (1 - c) * b.h + c * cpP * (T - 273.15), 1e-6);
    // The particles' entropy is zero at 273.15 K too and has no pressure term, so the pressure
    // enters through b.s alone.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificEntropy_pTxi(500000, T, nullptr, o.handle),
                (1 - c) * b.s + c * cpP * std::log(T / 273.15), 1e-9);
    // Default correlations: Einstein and linear.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, o.handle), (1 + 2.5 * phi) * b.eta,
                1e-15);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, nullptr, o.handle),
                (1 - phi) * b.lambda + phi * lambdaP, 1e-12);
  }
  // The name fixes the particle fraction: a host passes no fractions (NULL
  // with nc 1), and fractions it passes change nothing.
  const std::string five = nano("C=5, D=3970, CP=765, LAMBDA=40");
  Object withOne(five);
  void* bare = Korvella_Liquid_createExternalObject(five.c_str(), 1, nullptr, 1, "nano");
  ASSERT_NE(bare, nullptr);
  const double rho5 = Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, withOne.handle);
  const double other[1] = {0.3};
  // Exact equality is meant: fractions must not enter the calculation at all, and even a rounding
  // difference would show that they did.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, bare), rho5);
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(T, other, bare), rho5);
  EXPECT_EQ(Korvella_LiquidFunctions_density_Txi(T, nullptr, five.c_str(), 1), rho5);
  // A plain pointer outside Object, so it has to be freed by hand.
  Korvella_Liquid_destroyExternalObject(bare);
  // c = 0 is the base liquid, its expansion coefficient included.
  Object zero(nano("C=0, D=3970, CP=765, LAMBDA=40"), 1);
  // C=0 counts as a given concentration and is accepted, while a name without C is refused. With c
  // = 0, phi is 0 as well, and the mixing rules and the Einstein factor fall back to the base
  // values.
  ASSERT_NE(zero.handle, nullptr);
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, zero.handle), b.d, 1e-12);
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, zero.handle), b.eta, 1e-15);
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_isobaricThermalExpansionCoefficient_Txi(T, nullptr, zero.handle), b.beta,
              1e-15);
}

TEST(Nanofluid, CorrelationsOnTheBaseLiquidsValues) {
  const double T = 310, c = 0.04, rhoP = 6310, lambdaP = 33, cpP = 540;
  const Base b = baseAt(T);
  const double phi = c * b.d / ((1 - c) * rhoP + c * b.d);
  // Two limits help to check an edit here: at phi = 0 the quotient is 1 and leaves b.lambda, at
  // phi = 1 it is 3 * lambdaP / (3 * b.lambda) and gives lambdaP.
  const double hc = b.lambda * (2 * b.lambda + lambdaP - 2 * phi * (b.lambda - lambdaP)) /
                    (2 * b.lambda + lambdaP + phi * (b.lambda - lambdaP));
  const double f = (0.028217 * phi + 0.003917) * T / 273.15 - 0.030669 * phi - 0.00391123;
  // Called at once with the betaP of CuO, which takes phi in percent (100 * phi) while the other
  // factors take it as a fraction. The Brownian term is added to the Hamilton-Crosser value hc.
  // Another particle type needs its own betaP, as alumina has in the next test.
  const double kk = [&](double betaP) {
    return hc + 5e4 * betaP * phi * b.d * b.cp * std::sqrt(1.381e-23 * T / (rhoP * 3e-8)) * f;
  }(9.881 * std::pow(100 * phi, -0.9446));
  struct Row {
    std::string methods;
    double eta, lambda;
  };
  // The second row uses the keys ETAFCN and LAMBDAFCN, so both spellings of each key are covered.
  // The third must give the same values as the first.
  const Row rows[] = {
      {"ETAMETHOD=WANG, LAMBDAMETHOD=HAMILTON-CROSSER", (1 + 7.3 * phi + 123 * phi * phi) * b.eta, hc},
      {"ETAFCN=VAJJHA, LAMBDAFCN=KOO-KLEINSTREUER", 0.9197 * std::exp(22.8539 * phi) * b.eta, kk},
      // Names and types compare without regard to case, also when quoted.
      {"ETAMETHOD=\"wang\", LAMBDAMETHOD=\"Hamilton-Crosser\"", (1 + 7.3 * phi + 123 * phi * phi) * b.eta, hc},
  };
  for (const Row& row : rows) {
    // TYPE is given in each row because Vajjha and Koo-Kleinstreuer choose their coefficients by
    // particle type and refuse a name whose type they do not support.
    Object o(nano("C=4, D=6310, CP=540, LAMBDA=33, TYPE=\"CuO\", " + row.methods), 1);
    ASSERT_NE(o.handle, nullptr) << row.methods;
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, o.handle), row.eta, 1e-12 * row.eta)
        << row.methods;
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, nullptr, o.handle), row.lambda,
                1e-12 * row.lambda)
        << row.methods;
    const double Pr = Korvella_LiquidObjectFunctions_prandtlNumber_Txi(T, nullptr, o.handle);
    // The Prandtl number is eta * cp / lambda with the row's own eta and lambda and the
    // mass-weighted cp, so one formed from the default correlations or from the base liquid would
    // miss.
    EXPECT_NEAR(Pr, row.eta * ((1 - c) * b.cp + c * cpP) / row.lambda, 1e-9 * Pr);
  }
  // Vajjha for alumina, and the type ZnO reachable for Koo-Kleinstreuer.
  Object alumina(nano("C=4, D=6310, CP=540, LAMBDA=33, TYPE=Al2O3, ETAMETHOD=VAJJHA"), 1);
  ASSERT_NE(alumina.handle, nullptr);
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, alumina.handle),
              0.983 * std::exp(12.959 * phi) * b.eta, 1e-12);
  Object zinc(nano("C=4, D=6310, CP=540, LAMBDA=33, TYPE=\"ZnO\", LAMBDAMETHOD=KOO-KLEINSTREUER"), 1);
  // Creation alone is checked here; no conductivity is compared for this type.
  EXPECT_NE(zinc.handle, nullptr);
}

// Outside the range every value is the one at the nearer limit, the
// conductivity's Brownian term included (it grows as T^1.5).
TEST(Nanofluid, KooKleinstreuerConductivityIsHeldBeyondTheRange) {
  const double c = 0.05, rhoP = 3970, lambdaP = 40;
  Object o(nano("C=5, D=3970, CP=765, LAMBDA=40, TYPE=AL2O3, LAMBDAMETHOD=KOO-KLEINSTREUER"), 1);
  ASSERT_NE(o.handle, nullptr);
  const double limits[2] = {Korvella_Liquid_minimalTemperature_xi(o.handle, nullptr),
                            Korvella_Liquid_maximalTemperature_xi(o.handle, nullptr)};
  for (int side = 0; side < 2; ++side) {
    // The base values, phi and f are all taken at the limit Tl, not at the requested T, since that
    // is the state the object has to hold.
    const double Tl = limits[side];
    const Base b = baseAt(Tl);
    const double phi = c * b.d / ((1 - c) * rhoP + c * b.d);
    const double hc = b.lambda * (2 * b.lambda + lambdaP - 2 * phi * (b.lambda - lambdaP)) /
                      (2 * b.lambda + lambdaP + phi * (b.lambda - lambdaP));
    const double f = (0.028217 * phi + 0.003917) * Tl / 273.15 - 0.030669 * phi - 0.00391123;
    const double kk = hc + 5e4 * 8.4407 * std::pow(100 * phi, -1.07304) * phi * b.d * b.cp *
                               std::sqrt(1.381e-23 * Tl / (rhoP * 3e-8)) * f;
    // The first temperature is the limit itself, which ties the formula to the object before the
    // other two, near and far outside, check that the value is held.
    for (double T : side == 0 ? std::vector<double>{Tl, 0.9 * Tl, 1.0} : std::vector<double>{Tl, 1.1 * Tl, 1e6}) {
      EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, nullptr, o.handle), kk, 1e-9 * kk) << T;
    }
  }
}

// The particle mass fraction stays fixed as T changes (phi does not): the
// expansion coefficient and the density slope are those of the density the
// object answers, by central differences, at small and large loadings.
TEST(Nanofluid, ExpansionMatchesTheSlopeOfItsDensity) {
  // The step balances two errors: a density near 1000 is rounded at about 1e-13, which over 2 * dT
  // = 2e-3 disturbs the slope by about 1e-10, and the error of the central difference itself
  // shrinks with dT squared.
  const double T = 320, dT = 1e-3;
  for (const char* c : {"2", "20", "50"}) {
    Object o(nano(std::string("C=") + c + ", D=3970, CP=765, LAMBDA=40"), 1);
    ASSERT_NE(o.handle, nullptr) << c;
    const double d = Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, o.handle);
    const double slope = (Korvella_LiquidObjectFunctions_density_Txi(T + dT, nullptr, o.handle) -
                          Korvella_LiquidObjectFunctions_density_Txi(T - dT, nullptr, o.handle)) /
                         (2 * dT);
    const double beta = Korvella_LiquidObjectFunctions_isobaricThermalExpansionCoefficient_Txi(T, nullptr, o.handle);
    // The coefficient is -(dd/dT) / d, hence the minus sign; fabs keeps the tolerance positive for
    // a falling density.
    EXPECT_NEAR(beta, -slope / d, 1e-6 * std::fabs(slope / d)) << "C=" << c;
    // With 1 as the third argument the derivative must equal the slope in T itself.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_der_density_Txi(T, nullptr, 1, nullptr, o.handle), slope,
                1e-6 * std::fabs(slope))
        << "C=" << c;
  }
}

TEST(Nanofluid, TemperatureFromEnthalpyInsideAndOutsideTheRange) {
  Object o(nano("C=5, D=3970, CP=765, LAMBDA=40"));
  ASSERT_NE(o.handle, nullptr);
  // A round trip from T to h and back. It can work outside the range because h goes on rising
  // there with the held cp; an h held at its limit value would fit every T beyond it.
  for (double T : {250.0, 280.0, 330.0, 400.0, 460.0}) {
    const double h = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, nullptr, o.handle);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_temperature_hxi(h, nullptr, o.handle), T, 1e-9) << T;
  }
}

TEST(Nanofluid, RefusedNames) {
  RecordingContext context;
  // The message is a fragment looked for in the reported texts, so a row may quote just the part
  // that identifies its refusal. A missing D appears in its message as d=-1, whereas D=0 is
  // refused by a different check.
  const struct {
    std::string name;
    std::string message;
  } rows[] = {
      {nano("C=150, D=3970, CP=765, LAMBDA=40"), "Nano particle Concentration > 100%!"},
      {nano("D=3970, CP=765, LAMBDA=40"), "Nano particle Concentration has to be provided!"},
      {nano("C=5, CP=765, LAMBDA=40"),
       "At least one of the required parameters (d=-1, cp=765, c=0.05 or lambda=40) is missing!"},
      {nano("C=100, D=3970, CP=765, LAMBDA=40"), "100 % particles"},
      {nano("C=5, D=0, CP=765, LAMBDA=40"), "must be finite and above 0"},
      {nano("C=5, D=3970, CP=765, LAMBDA=0"), "must be finite and above 0"},
      {nano("C=5, D=3970, CP=765, LAMBDA=40, ETAMETHOD=STOKES"), "Unknown viscosity method \"STOKES\""},
      {nano("C=5, D=3970, CP=765, LAMBDA=40, LAMBDAMETHOD=MAXWELL"), "Unknown thermal conductivity method"},
      {nano("C=5, D=3970, CP=765, LAMBDA=40, ETAMETHOD=VAJJHA"),
       "Vajjha viscosity calculation method does not support specified nano particle type!"},
      {nano("C=5, D=3970, CP=765, LAMBDA=40, TYPE=SIO2, LAMBDAMETHOD=KOO-KLEINSTREUER"),
       "Koo-Kleinstreuer thermal conductivity calculation method does not support specified nano particle type!"},
      {"KORVELLA.WATER|KORVELLA.SIMPLEOIL|KORVELLA.NANO(C=5, D=3970, CP=765, LAMBDA=40)",
       "A nanofluid needs exactly one base liquid"},
      {"KORVELLA.ANTIFROGEN_N_30VOL|KORVELLA.NANO(C=5, D=3970, CP=765, LAMBDA=40)",
       "cannot carry nano particles"},
  };
  for (const auto& row : rows) {
    // The callback variant is used because it reports to the context, and the messages are taken
    // in each row so that one row's text cannot satisfy the next.
    void* object = Korvella_Liquid_createExternalObject_callbackFunctions(row.name.c_str(), 0, kOne, 1, context);
    EXPECT_EQ(object, nullptr) << row.name;
    // Reached when a name was accepted against expectation: the object is freed and the remaining
    // rows still run.
    if (object) Korvella_Liquid_destroyExternalObject(object);
    const auto messages = context.take();
    EXPECT_TRUE(textsContain(messages, row.message)) << row.name;
  }
}

// The refusal is shown for the derivative of the heat capacity, which answers -1 with a message;
// der_density does answer for a nanofluid, as the slope test above relies on.
TEST(Nanofluid, DerivativesAreNotAvailable) {
  RecordingContext context;
  void* object = Korvella_Liquid_createExternalObject_callbackFunctions(
      nano("C=5, D=3970, CP=765, LAMBDA=40").c_str(), 0, kOne, 1, context);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Korvella_LiquidObjectFunctions_der_specificIsobaricHeatCapacity_Txi(320, nullptr, 1, nullptr, object), -1);
  EXPECT_TRUE(textsContain(context.take(), "Derivatives are not available for Nano mediums."));
  // A refused derivative must leave the object usable.
  EXPECT_GT(Korvella_LiquidObjectFunctions_density_Txi(320, nullptr, object), 0);
  Korvella_Liquid_destroyExternalObject(object);
}

}  // namespace
