// Mixing rules of the gas-phase transport properties against the mixing
// formulas evaluated here, and the humidity operations: mass fractions from
// humidity ratio and dry-gas fractions, saturation quantities, the
// temperature at a humidity ratio and relative humidity, humidity set-states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gas/gas_mixture_model.h"
#include "gas/nasa_data.h"
#include "moist_air_reference.h"
#include "pure_gas_fixture.h"
#include "support/fake_pure_gases.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Wilke's rule on gas-phase mole fractions y, pure values v, molar masses M.
double wilke(const std::vector<double>& y, const std::vector<double>& eta, const std::vector<double>& value,
             const std::vector<double>& M) {
  double sum = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    double D = 0.0;
    for (size_t j = 0; j < y.size(); ++j) {
      // The weights are built from viscosities even when value holds conductivities, so both
      // properties share the same D.
      const double root = 1.0 + std::sqrt(eta[i] / eta[j]) * std::pow(M[j] / M[i], 0.25);
      // For j = i root is 2 and the factor is 4 / sqrt(16) = 1, so a lone component has D = y and
      // gets its own value back.
      D += y[j] * root * root / std::sqrt(8.0 * (1.0 + M[i] / M[j]));
    }
    if (y[i] > 0.0) sum += y[i] * value[i] / D;
  }
  return sum;
}

TEST(GasTransport, GenericRule) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("KORVELLA.SIMPLEMOISTAIR", context, 1);
  ASSERT_TRUE(model);
  GasCacheHandle cache = gasCache(model, context);
  const double Mw = 0.0180153;
  const double Ma = 0.028960152727272728;
  const std::vector<double> M = {Mw, Ma};
  // Compares the cache with the formula evaluated here and, where etaExpected is positive, with
  // fixed figures too; -1 leaves those out.
  auto check = [&](double p, double T, double x, double etaExpected, double lambdaExpected) {
    SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T) + " x=" + std::to_string(x));
    // One fraction is passed for two components; dry air is the remainder 1/(1 + x).
    const double xi[] = {x / (1.0 + x)};
    ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, p, T));
    const double t = T - 273.15;
    const std::vector<double> eta = {8.94e-6 + 3.3e-8 * t, 1.724e-5 + 5e-8 * t};
    const std::vector<double> lambda = {0.0168 + 7e-5 * t, 0.023956 + 7.5e-5 * t};
    // Only the vapour takes part: at most the saturation humidity ratio.
    const double ps = std::exp(23.78136013 - 4145.355055 / (T - 34.44498209));
    // x_s = eps p_s/(p - p_s), with eps the ratio of the gas constants, about 0.622. At 300 K p_s
    // is about 3538 Pa and x_s about 0.0228: x = 0.01 is all vapour, while of x = 0.08 just 0.0228
    // enters the mixing rule.
    const double xs = 287.1 / (8.314459848 / Mw) * ps / (p - ps);
    const double vapour = std::min(x, xs);
    // Moles per kilogram of dry air. For x = 0.01 this is 0.555 of water against 34.53 of air, so
    // y of the vapour is about 0.0158.
    const double nw = vapour / Mw;
    const double na = 1.0 / Ma;
    const std::vector<double> y = {nw / (nw + na), na / (nw + na)};
    const double etaMix = wilke(y, eta, eta, M);
    const double lambdaMix = wilke(y, eta, lambda, M);
    EXPECT_NEAR(cache->eta, etaMix, 1e-9 * etaMix);
    EXPECT_NEAR(cache->lambda, lambdaMix, 1e-9 * lambdaMix);
    // These figures do not depend on wilke above and carry seven digits, so they get a wider
    // tolerance than the formula.
    if (etaExpected > 0) {
      EXPECT_NEAR(cache->eta, etaExpected, 5e-7 * etaExpected);
      EXPECT_NEAR(cache->lambda, lambdaExpected, 5e-7 * lambdaExpected);
    }
    EXPECT_NEAR(cache->Pr, cache->eta * cache->cp / cache->lambda, 1e-12);
  };
  check(1e5, 300.0, 0.01, 1.843434e-5, 0.02584781);
  check(1e5, 300.0, 0.08, -1, -1);  // saturated: the condensate stays out
  // A pure gas gives its component's values.
  GM_GasMixtureModel* dry = gasModel("KORVELLA.SIMPLEDRYAIR", context);
  GasCacheHandle pure = gasCache(dry, context);
  ASSERT_TRUE(dry->operations.setState_pTxi(nullptr, pure.get(), dry, 1e5, 320.0));
  EXPECT_NEAR(pure->eta, 1.724e-5 + 5e-8 * (320.0 - 273.15), 1e-20);
  EXPECT_NEAR(pure->lambda, 0.023956 + 7.5e-5 * (320.0 - 273.15), 1e-17);
  EXPECT_TRUE(context.take().empty());
}

TEST(GasTransport, NasaRule) {
  RecordingContext context;
  FakeNasaGases fakes;
  GM_GasMixtureModel* model = gasModel("FAKE.NITROGEN(MIX=NASA)|FAKE.OXYGEN|FAKE.WATER", context, 0);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->operations.computeTransportProperties, GM_GasMixtureModel_computeTransportPropertiesNASA);
  EXPECT_TRUE(context.take().empty());
  GasCacheHandle cache = gasCache(model, context);
  const double xi[] = {0.7, 0.25};
  for (double T : {300.0, 999.0}) {
    SCOPED_TRACE(T);
    ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, 1e5, T));
    // The NASA mixing formulas with the pair coefficients of the tables.
    const char* species[] = {"N2", "O2", "H2O"};
    double y[3], eta[3], lambda[3], M[3];
    const double fractions[] = {0.7, 0.25, 0.05};
    double moles = 0.0;
    for (int i = 0; i < 3; ++i) {
      M[i] = NASA_molarMass(NASA_mediumID(species[i]));
      moles += fractions[i] / M[i];
      // Both are scaled up to the units of the tables' pair coefficients, because phi divides eta
      // by a pair viscosity. The factors 1e-7 and 1e-4 in the final comparison undo this.
      eta[i] = 1e7 * NASA_dynViscosity(NASA_mediumIDTransp(species[i]), T);
      lambda[i] = 1e4 * NASA_thermalConductivity(NASA_mediumIDTransp(species[i]), T);
    }
    for (int i = 0; i < 3; ++i) y[i] = fractions[i] / M[i] / moles;
    auto pairViscosity = [&](int k, int l) {
      for (const NasaMixRecord& r : nasaMixData) {
        if ((std::strcmp(r.species1, species[k]) == 0 && std::strcmp(r.species2, species[l]) == 0) ||
            (std::strcmp(r.species1, species[l]) == 0 && std::strcmp(r.species2, species[k]) == 0)) {
          // intervals[0][1] is the upper end of the first temperature interval; from there on the
          // second applies. Entries 2 to 5 are the coefficients of ln(eta) = A ln T + B/T + C/T^2
          // + D.
          const double* a = T < r.intervals[0][1] ? r.intervals[0] : r.intervals[1];
          return std::exp(a[2] * std::log(T) + a[3] / T + a[4] / (T * T) + a[5]);
        }
      }
      // A pair not found turns the expected value into NaN, and a comparison with NaN fails
      // instead of passing unnoticed.
      return std::nan("");
    };
    double etaMix = 0.0, lambdaMix = 0.0;
    for (int k = 0; k < 3; ++k) {
      double sumPhi = 0.0, sumPsi = 0.0;
      for (int l = 0; l < 3; ++l) {
        // The component's own term has weight 1 and enters as the y[k] added in the denominators
        // below.
        if (l == k) continue;
        const double phi = eta[k] / pairViscosity(k, l) * 2.0 * M[l] / (M[k] + M[l]);
        // For equal molar masses the correction vanishes and psi equals phi.
        const double psi =
            phi * (1.0 + 2.41 * (M[k] - M[l]) * (M[k] - 0.142 * M[l]) / ((M[k] + M[l]) * (M[k] + M[l])));
        sumPhi += y[l] * phi;
        sumPsi += y[l] * psi;
      }
      etaMix += eta[k] * y[k] / (y[k] + sumPhi);
      lambdaMix += lambda[k] * y[k] / (y[k] + sumPsi);
    }
    EXPECT_NEAR(cache->eta, 1e-7 * etaMix, 1e-12 * 1e-7 * etaMix);
    EXPECT_NEAR(cache->lambda, 1e-4 * lambdaMix, 1e-12 * 1e-4 * lambdaMix);
    // This rule supplies values without derivatives, and the cache has to say so.
    EXPECT_FALSE(cache->transportDerivativesAvailable);
  }
  // A component without pair data keeps the generic rule, said once.
  GM_GasMixtureModel* argon = gasModel("FAKE.NITROGEN(MIX=NASA)|FAKE.OXYGEN|FAKE.ARGON", context, 0);
  ASSERT_TRUE(argon);
  // One species without pair data switches the whole mixture, nitrogen and oxygen included, to the
  // generic function.
  EXPECT_EQ(argon->operations.computeTransportProperties, GM_GasMixtureModel_computeTransportProperties);
  const auto texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(contains(texts, "Unable to use specific NASA mixing-rule for transport properites, switching to "
                              "generic mixing-rule."));
}

// The guideline's gases take viscosity and conductivity from polynomials that
// end at 1500 K, half their caloric range; past that end they turn over (air
// reaches zero near 2500 K). Sutherland's law for air (1.716e-5 Pa s at
// 273.15 K, S = 110.4 K) is the independent yardstick.
TEST(GasTransport, GuidelineGasesBeyondTheirTransportRange) {
  RecordingContext context;
  GM_GasMixtureModel* air = gasModel("VDI4670.DRYAIR", context);
  ASSERT_TRUE(air);
  GasCacheHandle cache = gasCache(air, context);
  // At 273.15 K the law returns 1.716e-5 itself; at 1500 K it gives about 5.26e-5 Pa s, so the 5 %
  // band used below reaches about 2.6e-6 to either side.
  auto sutherland = [](double T) { return 1.716e-5 * std::pow(T / 273.15, 1.5) * (273.15 + 110.4) / (T + 110.4); };
  auto state = [&](double T) {
    SCOPED_TRACE(T);
    EXPECT_TRUE(air->operations.setState_pTxi(nullptr, cache.get(), air, 1e5, T));
    return std::vector<double>{cache->eta, cache->lambda};
  };
  const std::vector<double> end = state(1500.0);
  EXPECT_NEAR(end[0], sutherland(1500.0), 0.05 * sutherland(1500.0));
  EXPECT_TRUE(context.take().empty());
  // Beyond the end: the values at the end, a warning once while there.
  for (double T : {1800.0, 2500.0, 3000.0}) EXPECT_EQ(state(T), end) << T;
  std::vector<std::string> texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(textsContain(texts, "those at 1500K, the end of their range"));
  // Back inside and out again: said again.
  state(1000.0);
  // The state at 1000 K ended the excursion, so this one warns afresh and names its own
  // temperature.
  state(2000.0);
  texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(textsContain(texts, "T=2000.000000K"));
}

// ---- humidity ------------------------------------------------------------------------

struct Humidity : ::testing::Test {
  RecordingContext context;
  GM_GasMixtureModel* air = nullptr;
  // Built from air in SetUp. GoogleTest makes a new fixture object for each test, so the warning
  // flags and cached inputs of one test do not carry over to the next.
  GasCacheHandle cache;
  void SetUp() override {
    air = gasModel("KORVELLA.MOISTAIR", context, 1);
    ASSERT_TRUE(air);
    cache = gasCache(air, context);
  }
};

TEST_F(Humidity, MassFractionsFromHumidityRatio) {
  ASSERT_TRUE(GM_GasMixtureModel_computeMassFraction_humRatioxidg(nullptr, cache.get(), air, 0.02));
  EXPECT_NEAR(cache->xi[0], 0.02 / 1.02, 1e-15);
  EXPECT_NEAR(cache->xi[1], 1.0 / 1.02, 1e-15);
  // With ash, whichever component condenses: x = 0.01 and g = 0.25.
  struct Case {
    const char* medium;
    int condensing;  // host index
    std::vector<double> xidg;
  };
  // The humidity ratio counts per kilogram of dry gas without ash. Dry gas of 0.8 air and 0.2 ash
  // gives g = 0.2/0.8 = 0.25, so the total is 1 + 0.25 + 0.01 = 1.26 and the water fraction
  // 0.01/1.26 = 0.00794. xidg holds the first dry component in the order of the name: 0.8 if that
  // is air, 0.2 if it is ash.
  const Case cases[] = {
      {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", 2, {0.8}},  // ash the implicit last dry
      {"KORVELLA.SIMPLEWATER|KORVELLA.ASH|KORVELLA.DRYAIR", 1, {0.2}},  // ash first among the dry
      {"KORVELLA.ASH|KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", 3, {0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    GM_GasMixtureModel* model = gasModel(c.medium, context, c.condensing);
    ASSERT_TRUE(model);
    GasCacheHandle g = gasCache(model, context);
    ASSERT_TRUE(GM_GasMixtureModel_computeMassFraction_humRatioxidg(c.xidg.data(), g.get(), model, 0.01));
    // condensingIndex and ashIndex count from 0 and index xi directly, unlike the host index in
    // the table, which counts from 1.
    const int k = model->condensingIndex;
    const int a = model->ashIndex;
    EXPECT_NEAR(g->xi[k], 0.01 / 1.26, 1e-15);
    EXPECT_NEAR(g->xi[0] + g->xi[1] + g->xi[2], 1.0, 1e-15);
    EXPECT_NEAR(g->xi[a] / (1.0 - g->xi[k] - g->xi[a]), 0.25, 1e-14);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST_F(Humidity, SaturationQuantities) {
  GasCache* c = cache.get();
  const double p = 1e5;
  const double T = 300.0;
  const double xs = GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(nullptr, c, air, p, T);
  EXPECT_NEAR(xs, MoistAirReference::xs(p, T), 1e-12);
  EXPECT_NEAR(GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(nullptr, c, air, p, T), xs / (1.0 + xs),
              1e-14);
  // At the saturation pressure itself: unbounded.
  const double ps = MoistAirReference::saturationPressure(T);
  // Here p - p_s is 0. The humidity ratio is returned as 1e20 instead of infinity, which agrees
  // with the mass fraction of exactly 1 below, since x/(1 + x) rounds to 1 for such an x.
  EXPECT_EQ(GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(nullptr, c, air, ps, T), 1e20);
  EXPECT_EQ(GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(nullptr, c, air, ps, T), 1.0);
  ASSERT_TRUE(air->operations.setSaturationHumRatio_pTxidg(nullptr, c, air, p, T));
  EXPECT_NEAR(c->humRatioSat, xs, 1e-14);
  // The humidity ratio at a relative humidity, bounded where p_s phi/100 reaches p.
  const double eps = 287.1 / (8.314459848 / 0.0180153);
  EXPECT_NEAR(GM_GasMixtureModel_computeHumidityRatio_pTphixidg(nullptr, c, air, p, T, 50.0),
              eps * 0.5 * ps / (p - 0.5 * ps), 1e-12);
  // The vapour pressure would be p_s, twice the total pressure. It is held 1 Pa below p, so x =
  // eps (p - 1)/1 with p = 0.5 p_s stays finite and positive.
  EXPECT_NEAR(GM_GasMixtureModel_computeHumidityRatio_pTphixidg(nullptr, c, air, 0.5 * ps, T, 100.0),
              eps * (0.5 * ps - 1.0), 1e-9);
  EXPECT_TRUE(context.take().empty());

  // One component has no dry gas.
  GM_GasMixtureModel* water = gasModel("KORVELLA.SIMPLEWATER", context, 1);
  ASSERT_TRUE(water);
  GasCacheHandle w = gasCache(water, context);
  // The -1 comes with an error text, whereas the -1e30 further down marks a mixture that has no
  // condensing component at all.
  EXPECT_EQ(GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(nullptr, w.get(), water, p, T), -1.0);
  EXPECT_TRUE(contains(context.take(), "Korvella-Error(GM_GasMixtureModel_computeSaturationHumRatio_pTxidg"));
  // Without condensing component.
  GM_GasMixtureModel* dry = gasModel("KORVELLA.DRYAIR", context);
  GasCacheHandle d = gasCache(dry, context);
  EXPECT_EQ(GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(nullptr, d.get(), dry, p, T), -1e30);
}

TEST_F(Humidity, TemperatureAtHumidityRatio) {
  GasCache* c = cache.get();
  int ok = 0;
  for (double T : {250.0, 290.0, 330.0}) {
    const double xs = MoistAirReference::xs(1e5, T);
    const double found = GM_GasMixtureModel_computeTemperature_phumRatiophixidg(nullptr, c, air, 1e5, xs, 100.0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(found, T, 1e-9 * T);
  }
  EXPECT_TRUE(context.take().empty());
  // Below the saturation humidity ratio at T_min: T_min without iteration,
  // said as the range limit it is; dry gas keeps T_min without a word.
  const double below = 0.5 * MoistAirReference::xs(1e5, 213.15);
  EXPECT_EQ(GM_GasMixtureModel_computeTemperature_phumRatiophixidg(nullptr, c, air, 1e5, below, 100.0, &ok), 213.15);
  EXPECT_TRUE(contains(context.take(), "lies below 213.15K"));
  // Clears the record of the range warning just given. Without this the silence checked next could
  // merely mean that the text is not repeated.
  c->rangeWarned = 0;
  EXPECT_EQ(GM_GasMixtureModel_computeTemperature_phumRatiophixidg(nullptr, c, air, 1e5, 0.0, 100.0, &ok), 213.15);
  EXPECT_TRUE(context.take().empty());
}

TEST_F(Humidity, TemperatureSolveFailures) {
  GasCache* c = cache.get();
  struct Case {
    const char* label;
    double p, x, phi;
    bool forceFailure;
    int result;          // 1 state found
    double T;            // expected temperature
    const char* message; // nullptr: none
  };
  // In the last two rows the set-state succeeds, with the temperature held at 473.15 K and a
  // message. In the third, x = 10 at 2e6 Pa needs a vapour pressure of about 2e6 * 10/10.622 =
  // 1.88e6 Pa, which is reached above that temperature. T is -1 in the first row because a failed
  // state is not compared by temperature.
  const Case cases[] = {
      {"no root", 1e5, 0.01, 50.0, true, 0, -1, "Failed to compute the temperature at p=100000Pa, humRatio=0.01, "
                                                   "and phi=50%.\n"},
      {"phi 1e-25", 1e5, 0.01, 1e-25, false, 1, 473.15, "The dew temperature cannot be calculated"},
      {"root above T_max", 2e6, 10.0, 100.0, false, 1, 473.15, "T(=4"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // The solver entry is copied and put back right after the call, before the checks, so a forced
    // failure cannot reach the next row.
    Korvella_CNewton saved = air->solvers[GM_SOLVER_RELATIVE_HUMIDITY];
    // A NaN residual leaves the solver no root to find, although the inputs themselves are valid.
    if (k.forceFailure)
      air->solvers[GM_SOLVER_RELATIVE_HUMIDITY].callback = [](void*, double* f, double* d, double) {
        *f = std::nan("");
        *d = 1.0;
      };
    context.take();
    const int ok = air->operations.setState_phumRatiophixidg(nullptr, c, air, k.p, k.x, k.phi);
    air->solvers[GM_SOLVER_RELATIVE_HUMIDITY] = saved;
    EXPECT_EQ(ok, k.result);
    if (k.result) {
      EXPECT_EQ(c->T, k.T);
    } else {
      EXPECT_TRUE(c->stateFailed);
    }
    const auto texts = context.take();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(contains(texts, k.message)) << texts[0];
  }
}

TEST_F(Humidity, SetStatesCacheTheirInputs) {
  GasCache* c = cache.get();
  const double x = 0.01;
  ASSERT_TRUE(air->operations.setState_pThumRatioxidg(nullptr, c, air, 1e5, 300.0, x));
  EXPECT_NEAR(c->xi[0], x / (1.0 + x), 1e-15);
  // computeCount tells a calculation from a cache hit: repeating identical inputs must leave it
  // unchanged.
  const long count = c->computeCount;
  ASSERT_TRUE(air->operations.setState_pThumRatioxidg(nullptr, c, air, 1e5, 300.0, x));
  EXPECT_EQ(c->computeCount, count);
  // From here results of earlier states serve as inputs, so the different set-states have to land
  // on the same point, 300 K and x = 0.01. The order matters, because they share one cache and h
  // and d must be copied before it is overwritten.
  const double phi = c->phi;
  ASSERT_TRUE(air->operations.setState_pTphixidg(nullptr, c, air, 1e5, 300.0, phi));
  EXPECT_NEAR(c->humRatio, x, 1e-12);
  ASSERT_TRUE(air->operations.setState_phumRatiophixidg(nullptr, c, air, 1e5, x, phi));
  EXPECT_NEAR(c->T, 300.0, 1e-8);
  ASSERT_TRUE(air->operations.setState_pTxiVaporxidg(nullptr, c, air, 1e5, 300.0, x / (1.0 + x)));
  EXPECT_NEAR(c->humRatio, x, 1e-14);
  const double h = c->h;
  const double d = c->d;
  ASSERT_TRUE(air->operations.setState_phxiVaporxidg(nullptr, c, air, 1e5, h, x / (1.0 + x)));
  EXPECT_NEAR(c->T, 300.0, 1e-9);
  ASSERT_TRUE(air->operations.setState_pdhumRatioxidg(nullptr, c, air, 1e5, d, x));
  EXPECT_NEAR(c->T, 300.0, 1e-9);
  EXPECT_TRUE(context.take().empty());
  // Refused inputs.
  EXPECT_FALSE(air->operations.setState_pThumRatioxidg(nullptr, c, air, 0.0, 300.0, x));
  EXPECT_TRUE(contains(context.take(), "The pressure of the medium"));
  EXPECT_FALSE(air->operations.setState_pTphixidg(nullptr, c, air, 1e5, 300.0, -5.0));
  EXPECT_TRUE(contains(context.take(), "The relative humidity of the medium"));
  // The humidity ratio xi/(1 - xi) has no value at a vapour fraction of 1.
  EXPECT_FALSE(air->operations.setState_pTxiVaporxidg(nullptr, c, air, 1e5, 300.0, 1.0));
  EXPECT_TRUE(contains(context.take(), "leaves no dry gas"));
}

// The conversion derivatives and the saturation derivatives in the dry-gas
// fractions, on four components.
TEST(HumidityDerivatives, FourComponents) {
  RecordingContext context;
  GM_GasMixtureModel* m =
      gasModel("KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR|KORVELLA.ASH", context, 2);
  ASSERT_TRUE(m);
  GasCacheHandle base = gasCache(m, context);
  GasCacheHandle probe = gasCache(m, context);
  // Has to precede the calculations on base whose derivatives are read. No derivatives are
  // requested for probe, which supplies values for the differences.
  GasCache_requestDerivatives(base.get());
  const std::vector<double> xidg = {0.5, 0.3};
  const double x = 0.015;
  const double p = 1.2e5;
  const double T = 305.0;
  ASSERT_TRUE(GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg.data(), base.get(), m, x));
  // Copied out because base is used again for the saturation quantities.
  std::vector<double> dxi_dx(base->dxi_dhumRatio, base->dxi_dhumRatio + 4);
  // Eight entries are two dry-gas fractions times four components, with the components running
  // fastest: entry q * 4 + j.
  std::vector<double> dxi_dxidg(base->dxi_dxidg, base->dxi_dxidg + 8);
  GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(xidg.data(), base.get(), m, p, T);
  const double dxs[] = {base->dhumRatioSat_dxidg[0], base->dhumRatioSat_dxidg[1]};
  const double dxis[] = {base->dxiSat_dxidg[0], base->dxiSat_dxidg[1]};
  auto fractions = [&](const std::vector<double>& dg, double hr) {
    GM_GasMixtureModel_computeMassFraction_humRatioxidg(dg.data(), probe.get(), m, hr);
    return std::vector<double>(probe->xi, probe->xi + 4);
  };
  // Small enough for the central difference, whose error falls with the square of the step, and
  // large enough to keep rounding below the 1e-8 tolerance.
  const double h = 1e-6;
  const auto up = fractions(xidg, x + h), down = fractions(xidg, x - h);
  for (int j = 0; j < 4; ++j) EXPECT_NEAR((up[j] - down[j]) / (2 * h), dxi_dx[j], 1e-8) << j;
  for (int q = 0; q < 2; ++q) {
    std::vector<double> plus = xidg, minus = xidg;
    // Ash is the remainder, 0.2, of the dry gas. Raising one fraction lowers it by the same
    // amount, so the derivative is taken along that direction.
    plus[q] += h;
    minus[q] -= h;
    const auto a = fractions(plus, x), b = fractions(minus, x);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR((a[j] - b[j]) / (2 * h), dxi_dxidg[q * 4 + j], 1e-8) << q << " " << j;
    const double xsUp = GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(plus.data(), probe.get(), m, p, T);
    const double xsDown = GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(minus.data(), probe.get(), m, p, T);
    EXPECT_NEAR((xsUp - xsDown) / (2 * h), dxs[q], 1e-7 * std::fabs(dxs[q]) + 1e-10) << q;
    const double sUp = GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(plus.data(), probe.get(), m, p, T);
    const double sDown =
        GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(minus.data(), probe.get(), m, p, T);
    EXPECT_NEAR((sUp - sDown) / (2 * h), dxis[q], 1e-7 * std::fabs(dxis[q]) + 1e-10) << q;
  }
}

}  // namespace
