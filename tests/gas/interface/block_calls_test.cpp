// Block calls on gas objects: their outputs in order against the single-value
// functions, conversions there and back, time derivatives against finite
// differences, failures, and the batch caller.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "gas/interface/gas_test_host.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

constexpr const char* kMoistAir = "KORVELLA.MOISTAIR";
// Three components, the second condensing.
constexpr const char* kThree = "KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR";

const double kAir[] = {0.01};
// The second entry, 0.01, belongs to the condensing component; the third component gets 1 - 0.3 -
// 0.01 = 0.69.
const double kThreeXi[] = {0.3, 0.01};

// Owns the two media shared by the tests and destroys them when the test leaves its scope, also
// when a failed ASSERT returns early. Creation may give NULL, which is why the first test asserts
// both pointers before using them.
struct Objects {
  void* moist = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "moist");
  void* three = Korvella_Gas_createExternalObject(kThree, 0, kThreeXi, 3, 2, "three");
  ~Objects() {
    Korvella_Gas_destroyExternalObject(moist);
    Korvella_Gas_destroyExternalObject(three);
  }
};

// Takes one state through every block call and compares each output with the function for that
// single value. Comparisons are exact where both routes get the same inputs, so two outputs
// written in swapped order show up even if their values lie close together.
TEST(GasBlockCalls, OutputsInTheirOrder) {
  Objects o;
  ASSERT_TRUE(o.moist && o.three);
  const double p = 1.02e5, T = 296.0;
  const double xi[] = {0.3, 0.01};
  void* obj = o.three;
  double cp, cv, beta, w;
  Korvella_Gas_simpleCondensingProperties_pTxi(p, T, xi, obj, &cp, &cv, &beta, &w);
  EXPECT_EQ(cp, Korvella_GasObjectFunctions_specificIsobaricHeatCapacity_pTxi(p, T, xi, obj));
  EXPECT_EQ(cv, Korvella_GasObjectFunctions_specificIsochoricHeatCapacity_pTxi(p, T, xi, obj));
  EXPECT_EQ(beta, Korvella_GasObjectFunctions_isobaricThermalExpansionCoefficient_pTxi(p, T, xi, obj));
  EXPECT_EQ(w, Korvella_GasObjectFunctions_speedOfSound_pTxi(p, T, xi, obj));
  const double h = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, obj);
  // This state is given by h, so its temperature has to be recovered from h and rounding enters:
  // cp is compared within 1e-8 instead of exactly. The outputs overwrite those of the (p,T) call,
  // and this cp is the one the check of dh/dT further down uses.
  Korvella_Gas_simpleCondensingProperties_phxi(p, h, xi, obj, &cp, &cv, &beta, &w);
  EXPECT_NEAR(cp, Korvella_GasObjectFunctions_specificIsobaricHeatCapacity_pTxi(p, T, xi, obj), 1e-8);

  double d, kappa, ddp, ddh, ddxi[2], pi[3], xiv;
  // The vector outputs differ in length: ddxi has one entry per independent fraction, two here,
  // while pi has one per component, three here.
  Korvella_Gas_additionalProperties_pTxi(p, T, xi, obj, &d, &kappa, &ddp, &ddh, ddxi, pi, &xiv);
  EXPECT_EQ(d, Korvella_GasObjectFunctions_density_pTxi(p, T, xi, obj));
  EXPECT_EQ(kappa, Korvella_GasObjectFunctions_isothermalCompressibility_pTxi(p, T, xi, obj));
  EXPECT_EQ(ddp, Korvella_GasObjectFunctions_densityDerivativeWRTpressure_pTxi(p, T, xi, obj));
  EXPECT_EQ(ddh, Korvella_GasObjectFunctions_densityDerivativeWRTspecificEnthalpy_pTxi(p, T, xi, obj));
  for (int n = 0; n < 2; ++n)
    EXPECT_EQ(ddxi[n], Korvella_GasObjectFunctions_densityDerivativeWRTmassFraction_pTxin(p, T, xi, n, obj));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(pi[n], Korvella_GasObjectFunctions_partialPressure_pTxin(p, T, xi, n, obj));
  EXPECT_EQ(xiv, Korvella_GasObjectFunctions_gaseousMassFraction_pTxi(p, T, xi, obj));

  // The start value of sigma differs from the expected 0.0, so the check below passes only if the
  // call writes the zero itself.
  double Pr, lambda, eta, sigma = -5;
  Korvella_Gas_transportProperties_pTxi(p, T, xi, obj, &Pr, &lambda, &eta, &sigma);
  EXPECT_EQ(Pr, Korvella_GasObjectFunctions_prandtlNumber_pTxi(p, T, xi, obj));
  EXPECT_EQ(lambda, Korvella_GasObjectFunctions_thermalConductivity_pTxi(p, T, xi, obj));
  EXPECT_EQ(eta, Korvella_GasObjectFunctions_dynamicViscosity_pTxi(p, T, xi, obj));
  EXPECT_EQ(sigma, 0.0);

  double ps, dhv, dhd, hPure[3];
  // hPure gets one entry per component, the last included, and is used again below for dh/dxi.
  Korvella_Gas_pureComponentProperties_T(T, obj, &ps, &dhv, &dhd, hPure);
  EXPECT_EQ(ps, Korvella_GasObjectFunctions_saturationPartialPressure_T(T, obj));
  EXPECT_EQ(dhv, Korvella_GasObjectFunctions_specificEnthalpyOfVaporisation_T(T, obj));
  EXPECT_EQ(dhd, Korvella_GasObjectFunctions_specificEnthalpyOfDesublimation_T(T, obj));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(hPure[n], Korvella_GasObjectFunctions_specificEnthalpyOfPureGas_Tn(T, n, obj));

  double M[3];
  Korvella_Gas_molarMass(obj, M);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(M[n], Korvella_GasObjectFunctions_molarMass_n(n, obj));
  EXPECT_GT(Korvella_Gas_minimalTemperature(obj), 100.0);
  EXPECT_GT(Korvella_Gas_maximalTemperature(obj), Korvella_Gas_minimalTemperature(obj));
  // With p = d R T and a fixed composition, dd/dT is -d/T and dd/dp is d/p. That holds only while
  // nothing condenses: a water fraction of 0.01 has a partial pressure of about 1.6 kPa here,
  // below the roughly 2.8 kPa of saturation at 296 K. A colder or wetter state would break these
  // checks.
  EXPECT_NEAR(Korvella_Gas_dd_dT_pxi_pTxi(p, T, xi, obj), -d / T, 1e-9 * d / T);
  EXPECT_NEAR(Korvella_Gas_dd_dp_Txi_pTxi(p, T, xi, obj), d / p, 1e-9 * d / p);
  EXPECT_NEAR(Korvella_Gas_dhdT_pxi_pTxi(p, T, xi, obj), cp, 1e-8 * cp);
  // The enthalpy of an ideal gas does not depend on pressure, so the zero is exact and needs no
  // tolerance.
  EXPECT_EQ(Korvella_Gas_dhdp_Txi_pTxi(p, T, xi, obj), 0.0);
  // dh/dxi_n at constant T: the enthalpy difference of component n and the last.
  EXPECT_NEAR(Korvella_Gas_dhdxi_pT_pTxi(p, T, xi, 0, obj), hPure[0] - hPure[2], 1e-6);
  // Forward difference in the first fraction alone; the last component gives up the same dx.
  // Rounding in d, about 2e-16, grows to some 2e-10 after division by 1e-6, far below the
  // tolerance of 1e-5.
  const double dx = 1e-6;
  const double xiUp[] = {xi[0] + dx, xi[1]};
  EXPECT_NEAR(Korvella_Gas_dd_dxi_pT_pTxi(p, T, xi, 0, obj),
              (Korvella_GasObjectFunctions_density_pTxi(p, T, xiUp, obj) - d) / dx, 1e-5);
}

// An object made with a count of 1 and no fractions presents its mixture as a single component.
// Vector outputs then have one entry per component, thus one, and none per independent fraction.
// The arrays are larger than needed and preset to -7 to show that nothing is written past that.
TEST(GasBlockCalls, DefaultCompositionObjects) {
  void* one = Korvella_Gas_createExternalObject(kThree, 0, nullptr, 1, 2, "one");
  ASSERT_TRUE(one);
  // A name without composition defaults to equal fractions.
  const double xiDefault[] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  double M[3] = {-7, -7, -7};
  Korvella_Gas_molarMass(one, M);
  double moles = 0.0;
  // Mass fractions add up over molar masses as moles per kilogram, so the mixture has M = 1 /
  // sum(xi_j / M_j). With equal thirds this is the harmonic mean of the three molar masses, not
  // their arithmetic mean.
  for (int j = 0; j < 3; ++j) moles += xiDefault[j] / Korvella_GasFunctions_molarMass_n(j, kThree, 1, 2);
  EXPECT_NEAR(M[0], 1.0 / moles, 1e-15);
  EXPECT_EQ(M[1], -7);  // one entry only
  double h[2] = {-7, -7}, ps, dhv, dhd;
  Korvella_Gas_pureComponentProperties_T(300.0, one, &ps, &dhv, &dhd, h);
  double mixture = 0.0;
  // Specific enthalpies are per kilogram, so here the mass fractions weigh them directly.
  for (int j = 0; j < 3; ++j) mixture += xiDefault[j] * Korvella_GasFunctions_specificEnthalpyOfPureGas_Tn(300.0, j, kThree, 1, 2);
  EXPECT_NEAR(h[0], mixture, 1e-8);
  EXPECT_EQ(h[1], -7);
  double d, kappa, ddp, ddh, ddxi = -7, pi[2] = {-7, -7}, xiv;
  Korvella_Gas_additionalProperties_pTxi(1e5, 300.0, nullptr, one, &d, &kappa, &ddp, &ddh, &ddxi, pi, &xiv);
  // The single component is the whole mixture and carries the full pressure. There is no
  // independent fraction, so ddxi keeps its preset.
  EXPECT_EQ(pi[0], 1e5);
  EXPECT_EQ(pi[1], -7);
  EXPECT_EQ(ddxi, -7);
  Korvella_Gas_destroyExternalObject(one);
  // Without a condensing component no vapour.
  void* dry = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, -1, "dry");
  // Same medium and fraction as the moist-air object, but created with condensing index -1: the
  // first component is then treated as a gas like the other, and the vapour output is 0 in spite
  // of the 0.01. With two components the call fills one ddxi entry and two partial pressures,
  // hence the new arrays.
  const double xi[] = {0.01};
  double ddx2[1], pi2[2];
  Korvella_Gas_additionalProperties_pTxi(1e5, 300.0, xi, dry, &d, &kappa, &ddp, &ddh, ddx2, pi2, &xiv);
  EXPECT_EQ(xiv, 0.0);
  Korvella_Gas_destroyExternalObject(dry);
}

// Converts between fractions of the whole mixture and the pair of humidity ratio and dry-gas
// fractions. Both refer to the dry mass, here 1 - 0.02 = 0.98 per kilogram of mixture, and the
// number of values stays at two.
TEST(GasBlockCalls, HumidityRatioConversionsThereAndBack) {
  Objects o;
  const double xi[] = {0.25, 0.02};
  double v[2];
  // The order changes: the humidity ratio comes first although the condensing component is second
  // in xi. So v[0] is made from xi[1] and v[1] from xi[0].
  Korvella_Gas_humRatioxidg_xi(xi, o.three, v);
  EXPECT_NEAR(v[0], 0.02 / 0.98, 1e-15);
  EXPECT_NEAR(v[1], 0.25 / 0.98, 1e-15);
  double back[2];
  // The way back divides by 1 + v[0], which equals 1 / 0.98: 0.25 / 0.98 becomes 0.25 again, and
  // 0.02 / 0.98 becomes 0.02.
  Korvella_Gas_xi_humRatioxidg(v, o.three, back);
  EXPECT_NEAR(back[0], xi[0], 1e-15);
  EXPECT_NEAR(back[1], xi[1], 1e-15);
  double x, xidg[1];
  // The form with the trailing underscore passes the humidity ratio and the dry-gas fractions
  // through separate pointers; its values must equal the packed form exactly.
  Korvella_Gas_humRatioxidg_xi_(xi, o.three, &x, xidg);
  EXPECT_EQ(x, v[0]);
  EXPECT_EQ(xidg[0], v[1]);
  Korvella_Gas_xi_humRatioxidg_(x, xidg, o.three, back);
  EXPECT_NEAR(back[1], xi[1], 1e-15);
  // Moist air: only the humidity ratio, no dry-gas entry read or written.
  const double air[] = {0.01};
  double only[2] = {-7, -7};
  Korvella_Gas_humRatioxidg_xi(air, o.moist, only);
  EXPECT_NEAR(only[0], 0.01 / 0.99, 1e-15);
  EXPECT_EQ(only[1], -7);
  double moistXi[2] = {-7, -7};
  // Two components leave no independent dry-gas fraction, so NULL is accepted for it. The humidity
  // ratio 0.01 gives 0.01 / (1 + 0.01) in the only entry.
  Korvella_Gas_xi_humRatioxidg_(0.01, nullptr, o.moist, moistXi);
  EXPECT_NEAR(moistXi[0], 0.01 / 1.01, 1e-15);
  EXPECT_EQ(moistXi[1], -7);
}

// Moves all inputs at once along a straight line in time and compares the rates with central
// differences of the values. Every input has a rate other than zero, so a missing term of the
// chain rule makes the rate differ from the difference quotient.
TEST(GasBlockCalls, TimeDerivativesEqualFiniteDifferences) {
  Objects o;
  void* obj = o.three;
  const double p = 1e5, T = 300.0, xi[] = {0.3, 0.01};
  const double dp = 300.0, dT = 0.7, dxi[] = {1e-3, -2e-4};
  // Half width of the difference: p moves by 0.03 Pa and T by 7e-5 K to either side. The error of
  // a central difference falls with t squared, while a much smaller step would let rounding
  // dominate.
  const double t = 1e-4;
  // Evaluates the block at time s and writes its four values to out[0] to out[3], the same order
  // as the rates, so the comparison below can run over an index.
  auto at = [&](double s, double* out, bool transport) {
    const double x[] = {xi[0] + s * dxi[0], xi[1] + s * dxi[1]};
    if (transport)
      Korvella_Gas_transportProperties_pTxi(p + s * dp, T + s * dT, x, obj, out, out + 1, out + 2, out + 3);
    else
      Korvella_Gas_simpleCondensingProperties_pTxi(p + s * dp, T + s * dT, x, obj, out, out + 1, out + 2, out + 3);
  };
  for (bool transport : {false, true}) {
    double up[4], down[4], rate[4];
    at(t, up, transport);
    at(-t, down, transport);
    if (transport)
      Korvella_Gas_der_transportProperties_pTxi(p, T, xi, dp, dT, dxi, obj, rate, rate + 1, rate + 2, rate + 3);
    else
      Korvella_Gas_der_simpleCondensingProperties_pTxi(p, T, xi, dp, dT, dxi, obj, rate, rate + 1, rate + 2,
                                                       rate + 3);
    for (int k = 0; k < 4; ++k) {
      const double fd = (up[k] - down[k]) / (2 * t);
      // The absolute part is for outputs that stay constant: their difference is 0, and a purely
      // relative tolerance would then be 0 as well.
      EXPECT_NEAR(rate[k], fd, 1e-5 * std::fabs(fd) + 1e-14) << (transport ? "transport " : "caloric ") << k;
    }
  }
  // At (p, h).
  const double h = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, obj), dh = 900.0;
  // Here h is an independent input with its own rate dh, unrelated to dT above; only the centre
  // point comes from T.
  double up[4], down[4], rate[4];
  const double xu[] = {xi[0] + t * dxi[0], xi[1] + t * dxi[1]}, xd[] = {xi[0] - t * dxi[0], xi[1] - t * dxi[1]};
  Korvella_Gas_simpleCondensingProperties_phxi(p + t * dp, h + t * dh, xu, obj, up, up + 1, up + 2, up + 3);
  Korvella_Gas_simpleCondensingProperties_phxi(p - t * dp, h - t * dh, xd, obj, down, down + 1, down + 2, down + 3);
  Korvella_Gas_der_simpleCondensingProperties_phxi(p, h, xi, dp, dh, dxi, obj, rate, rate + 1, rate + 2, rate + 3);
  for (int k = 0; k < 4; ++k) {
    const double fd = (up[k] - down[k]) / (2 * t);
    EXPECT_NEAR(rate[k], fd, 1e-5 * std::fabs(fd) + 1e-14) << "ph " << k;
  }
  // Saturation values: the dry-gas composition has one entry here.
  const double xidg[] = {0.4}, dxidg[] = {0.01};
  using Sat = double (*)(double, double, const double*, void*);
  using SatRate = double (*)(double, double, const double*, double, double, const double*, void*);
  // Pairs each value function with its rate so that both run through one loop. Their dry-gas
  // vectors have two entries less than fractions of all components would: neither the condensing
  // component nor the last one is listed.
  const std::pair<Sat, SatRate> saturation[] = {
      {Korvella_Gas_saturationMassFraction_pTxidg, Korvella_Gas_der_saturationMassFraction_pTxidg},
      {Korvella_Gas_saturationHumidityRatio_pTxidg, Korvella_Gas_der_saturationHumidityRatio_pTxidg}};
  for (const auto& [value, rateOf] : saturation) {
    const double xu1[] = {xidg[0] + t * dxidg[0]}, xd1[] = {xidg[0] - t * dxidg[0]};
    const double fd = (value(p + t * dp, T + t * dT, xu1, obj) - value(p - t * dp, T - t * dT, xd1, obj)) / (2 * t);
    EXPECT_NEAR(rateOf(p, T, xidg, dp, dT, dxidg, obj), fd, 1e-5 * std::fabs(fd));
  }
}

// Goes through the kinds of failure one by one. The recorded messages are cleared between the
// parts because their number, their order or the first of them is checked.
TEST(GasBlockCalls, Failures) {
  HostMessages host;
  Objects o;
  const double xi[] = {0.3, 0.01};
  // A NULL object: scalars -1, vectors untouched, no message.
  double d = 5, kappa = 5, ddp = 5, ddh = 5, ddxi[2] = {5, 5}, pi[3] = {5, 5, 5}, xiv = 5;
  // The call has no argument for the component count; that belongs to the object. Without an
  // object only the scalars can be given the failure value, and the vectors keep their 5.
  Korvella_Gas_additionalProperties_pTxi(1e5, 300.0, xi, nullptr, &d, &kappa, &ddp, &ddh, ddxi, pi, &xiv);
  for (double v : {d, kappa, ddp, ddh, xiv}) EXPECT_EQ(v, -1.0);
  EXPECT_EQ(pi[0], 5.0);
  double Pr = 5, lambda = 5, eta = 5, sigma = 5;
  Korvella_Gas_transportProperties_pTxi(1e5, 300.0, xi, nullptr, &Pr, &lambda, &eta, &sigma);
  for (double v : {Pr, lambda, eta, sigma}) EXPECT_EQ(v, -1.0);
  EXPECT_TRUE(recordedTexts().empty());
  // A live object at a refused state: the vectors too.
  Korvella_Gas_additionalProperties_pTxi(-1.0, 300.0, xi, o.three, &d, &kappa, &ddp, &ddh, ddxi, pi, &xiv);
  // With a live object the lengths are known, so both entries of ddxi and all three of pi are set
  // to -1.
  for (double v : {d, kappa, ddp, ddh, xiv, ddxi[0], ddxi[1], pi[0], pi[1], pi[2]}) EXPECT_EQ(v, -1.0);
  // The state is valid and only the index is refused: the third component is the dependent one, so
  // its fraction has no derivative of its own and 0 and 1 are the indices allowed.
  EXPECT_EQ(Korvella_Gas_dd_dxi_pT_pTxi(1e5, 300.0, xi, 2, o.three), -1.0);
  const auto texts = recordedTexts();
  // One message per failed call, in call order. The refused block reports its pressure once, not
  // once for each output.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("The pressure of the medium"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Index 2 is out of bounds {0, ..., 1}"), std::string::npos);
  clearRecordedMessages();
  // A destroyed object.
  void* gone = Korvella_Gas_createExternalObject(kMoistAir, 0, nullptr, 1, 1, "gone");
  Korvella_Gas_destroyExternalObject(gone);
  // The deleted handle is passed on purpose. Unlike NULL, it gives a message besides the -1.
  EXPECT_EQ(Korvella_Gas_minimalTemperature(gone), -1.0);
  EXPECT_NE(recordedTexts().at(0).find("already deleted"), std::string::npos);
  clearRecordedMessages();
  // dh/dT on the freezing isotherm with condensate: undefined, not fatal.
  const double Tf = Korvella_GasFunctions_freezingPoint(kMoistAir, 1, 1);
  const double wet[] = {0.05};
  EXPECT_EQ(Korvella_Gas_dhdT_pxi_pTxi(1e5, Tf, wet, o.moist), 1e30);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].route, "format");
  EXPECT_NE(recordedMessages()[0].text.find("is undefined for p = 100000.000000"), std::string::npos);
}

// The liquid density of the condensate: the saturated liquid of IAPWS-95
// (996.51 kg/m3 at 300 K, 958.35 at 373.15 K, 831.31 at 500 K) where water
// condenses; far past the critical point the fit turns negative, which is no
// answer.
TEST(GasBlockCalls, LiquidDensityOfTheCondensate) {
  HostMessages host;
  void* air = Korvella_Gas_createExternalObject("KorvellaXTR.MoistAir", 0, kAir, 2, 1, "xtr");
  ASSERT_TRUE(air);
  const struct {
    double T, rho;
  } saturated[] = {{300.0, 996.51}, {373.15, 958.35}, {500.0, 831.31}};
  // The tolerance is half a percent, for example about 5 kg/m3 at 300 K.
  for (const auto& s : saturated) EXPECT_NEAR(Korvella_Gas_liquidDensity_T(s.T, air), s.rho, 0.005 * s.rho) << s.T;
  EXPECT_TRUE(recordedTexts().empty());
  // All these temperatures are meant to lie past the critical point of water, about 647 K.
  // Clearing inside the loop makes each temperature produce its own message instead of passing on
  // an earlier one.
  for (double T : {1000.0, 2000.0, Korvella_Gas_maximalTemperature(air)}) {
    clearRecordedMessages();
    EXPECT_EQ(Korvella_Gas_liquidDensity_T(T, air), -1e30) << T;
    EXPECT_TRUE(contains(recordedTexts(), "liquid density")) << T;
  }
  Korvella_Gas_destroyExternalObject(air);
}

// Runs nine functions over 200 points in one batch call and demands bit-equal results from direct
// calls. The order of the names fixes everything after it: uids, column lists, output columns and
// the list of expected values must follow the same order.
TEST(GasBlockCalls, BatchCallerEqualsDirectCalls) {
  Objects o;
  const char* names[] = {"Korvella_Gas_xi_humRatioxidg_",
                         "Korvella_Gas_humRatioxidg_xi_",
                         "Korvella_Gas_saturationHumidityRatio_pTxidg",
                         "Korvella_Gas_pureComponentProperties_T",
                         "Korvella_Gas_simpleCondensingProperties_pTxi",
                         "Korvella_Gas_additionalProperties_pTxi",
                         "Korvella_Gas_transportProperties_pTxi",
                         "Korvella_Gas_der_simpleCondensingProperties_pTxi",
                         "Korvella_Gas_der_transportProperties_pTxi"};
  int uids[9];
  Korvella_batch_get_function_uids(9, names, uids);
  const int expected[] = {2050, 2051, 2052, 2055, 2056, 2057, 2058, 2070, 2071};
  // The numbers are pinned, so renumbering a function fails here even if the batch results still
  // agree.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(uids[k], expected[k]);
  const int points = 200, nc = 3;
  // Inputs: p, T, humRatio, dp, dT; rows xi (2), xidg (1), dxi (2).
  std::vector<double> p(points), T(points), x(points), dp(points, 40.0), dT(points, 0.3), xi(points * 2),
      xidg(points), dxi(points * 2);
  // Every state input changes from point to point, so reading a wrong row shows up. T runs from
  // 260 to 319.7 K: the cold points have condensate below and above freezing, the warm ones are
  // unsaturated, and the batch meets these regions in one run.
  for (int i = 0; i < points; ++i) {
    p[i] = 0.9e5 + 100.0 * i;
    T[i] = 260.0 + 0.3 * i;
    x[i] = 0.001 + 1e-4 * i;
    xi[2 * i] = 0.2 + 1e-3 * i;
    xi[2 * i + 1] = 0.005 + 1e-4 * i;
    xidg[i] = 0.3 + 1e-3 * i;
    dxi[2 * i] = 1e-4;
    dxi[2 * i + 1] = -1e-5;
  }
  // The position in this list is the column number used below: 0 p, 1 T, 2 humidity ratio, 3 dp, 4
  // dT, 5 xi, 6 xidg, 7 dxi.
  double* inputs[] = {p.data(), T.data(), x.data(), dp.data(), dT.data(), xi.data(), xidg.data(), dxi.data()};
  // Each list names the input columns in the argument order of its function. The rates, for
  // example, take p, T, xi, dp, dT, dxi and so read columns 0, 1, 5, 3, 4, 7. Functions with equal
  // arguments share a list.
  int c2050[] = {2, 6}, c2051[] = {5}, pTg[] = {0, 1, 6}, c2055[] = {1}, pTx[] = {0, 1, 5}, rates[] = {0, 1, 5, 3, 4, 7};
  int* columns[] = {c2050, c2051, pTg, c2055, pTx, pTx, pTx, rates, rates};
  // Output columns in order: x rows of 2, g rows of 1, c rows of 3, scalars.
  const int widths[] = {2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int columnsOut = static_cast<int>(std::size(widths));
  std::vector<std::vector<double>> out(columnsOut);
  std::vector<double*> outputs(columnsOut);
  for (int k = 0; k < columnsOut; ++k) {
    // A column has one row of widths[k] values per point. The preset -9 makes an entry the batch
    // leaves out differ from the direct result.
    out[k].assign(static_cast<size_t>(points) * widths[k], -9.0);
    outputs[k] = out[k].data();
  }
  Korvella_batch_caller(o.three, inputs, nullptr, points, 9, uids, columns, outputs.data(), nullptr);
  // A second object of the same medium and composition, so that the expected values do not come
  // from a state the batch left behind in the first one.
  void* direct = Korvella_Gas_createExternalObject(kThree, 0, kThreeXi, nc, 2, "direct");
  int mismatches = 0;
  for (int i = 0; i < points; ++i) {
    // Collects the direct results of this point in the order of the output columns, with vectors
    // laid out entry by entry: 37 values from 31 columns.
    std::vector<double> e;
    double v[8];
    const double* xr = &xi[2 * i];
    Korvella_Gas_xi_humRatioxidg_(x[i], &xidg[i], direct, v);
    e.insert(e.end(), v, v + 2);
    Korvella_Gas_humRatioxidg_xi_(xr, direct, v, v + 1);
    e.insert(e.end(), v, v + 2);
    e.push_back(Korvella_Gas_saturationHumidityRatio_pTxidg(p[i], T[i], &xidg[i], direct));
    // Three scalars, then the three pure-component enthalpies from v + 3 on, six values in all.
    Korvella_Gas_pureComponentProperties_T(T[i], direct, v, v + 1, v + 2, v + 3);
    e.insert(e.end(), v, v + 6);
    Korvella_Gas_simpleCondensingProperties_pTxi(p[i], T[i], xr, direct, v, v + 1, v + 2, v + 3);
    e.insert(e.end(), v, v + 4);
    double a[10];
    // The offsets follow the lengths: four scalars at 0 to 3, two ddxi entries at 4 and 5, three
    // partial pressures at 6 to 8, and the vapour fraction at 9.
    Korvella_Gas_additionalProperties_pTxi(p[i], T[i], xr, direct, a, a + 1, a + 2, a + 3, a + 4, a + 6, a + 9);
    e.insert(e.end(), a, a + 10);
    Korvella_Gas_transportProperties_pTxi(p[i], T[i], xr, direct, v, v + 1, v + 2, v + 3);
    e.insert(e.end(), v, v + 4);
    Korvella_Gas_der_simpleCondensingProperties_pTxi(p[i], T[i], xr, dp[i], dT[i], &dxi[2 * i], direct, v, v + 1,
                                                     v + 2, v + 3);
    e.insert(e.end(), v, v + 4);
    Korvella_Gas_der_transportProperties_pTxi(p[i], T[i], xr, dp[i], dT[i], &dxi[2 * i], direct, v, v + 1, v + 2,
                                              v + 3);
    e.insert(e.end(), v, v + 4);
    std::vector<double> got;
    for (int k = 0; k < columnsOut; ++k)
      for (int w = 0; w < widths[k]; ++w) got.push_back(out[k][static_cast<size_t>(i) * widths[k] + w]);
    ASSERT_EQ(got.size(), e.size());
    // Written as a negated equality so that NaN counts as a mismatch too. Every mismatch is
    // counted, but only the first nine are reported one by one.
    for (size_t k = 0; k < e.size(); ++k)
      if (!(got[k] == e[k]) && ++mismatches < 10) ADD_FAILURE() << "entry " << k << " at point " << i;
  }
  EXPECT_EQ(mismatches, 0);
  Korvella_Gas_destroyExternalObject(direct);
}

}  // namespace

// A medium without condensing component has no saturation: its saturation
// values are -1, and so are their time derivatives, on a new object as after a
// state step that computed derivatives (which leaves zeros in the cache fields
// such a rate would read), at a refused pressure as at a good one, and not
// scaled by the rate of the input.
TEST(GasBlockCalls, SaturationRatesWithoutCondensingComponentFailWhateverCameBefore) {
  HostMessages host;
  const double none[] = {0.0, 0.0};
  const double threeXi[] = {0.7, 0.2};
  const double humid[] = {0.01};
  const struct {
    const char* name;
    int nc, condensingIndex;
    const double* xi;
  } media[] = {{"NASA.N2", 1, 0, none},
               {"VDI4670.NITROGEN", 1, 0, none},
               {"NASA.N2|NASA.O2|NASA.CO2", 3, 0, threeXi},
               {kMoistAir, 2, -1, humid}};
  using Rate = double (*)(void* object, double p, double derT);
  // Gives the five rates one signature so that the loops below can treat them alike. Only the
  // temperature changes in time: dp is 0 and no dry-gas rates are passed. The last three functions
  // depend on T alone and ignore p.
  const struct {
    const char* function;
    Rate rate;
  } rates[] = {
      {"der_saturationMassFraction_pTxidg",
       [](void* o, double p, double derT) {
         return Korvella_Gas_der_saturationMassFraction_pTxidg(p, 300.0, nullptr, 0.0, derT, nullptr, o);
       }},
      {"der_saturationHumidityRatio_pTxidg",
       [](void* o, double p, double derT) {
         return Korvella_Gas_der_saturationHumidityRatio_pTxidg(p, 300.0, nullptr, 0.0, derT, nullptr, o);
       }},
      {"der_saturationPartialPressure_T",
       [](void* o, double, double derT) {
         return Korvella_GasObjectFunctions_der_saturationPartialPressure_T(300.0, derT, o);
       }},
      {"der_specificEnthalpyOfVaporisation_T",
       [](void* o, double, double derT) {
         return Korvella_GasObjectFunctions_der_specificEnthalpyOfVaporisation_T(300.0, derT, o);
       }},
      {"der_specificEnthalpyOfDesublimation_T",
       [](void* o, double, double derT) {
         return Korvella_GasObjectFunctions_der_specificEnthalpyOfDesublimation_T(300.0, derT, o);
       }},
  };
  // The second row has a temperature rate of 2: a failure value wrongly scaled by the input rate
  // would come out as -2 there instead of -1. The third row adds a refused pressure.
  const struct {
    double p, derT;
  } inputs[] = {{1e5, 1.0}, {1e5, 2.0}, {-1e5, 1.0}};
  for (const auto& m : media) {
    // The plain values are asked on an object of their own, so the objects used for the rates stay
    // new.
    void* probe = Korvella_Gas_createExternalObject(m.name, 0, m.xi, m.nc, m.condensingIndex, "probe");
    ASSERT_TRUE(probe) << m.name;
    // The values whose rates these are: none to be had.
    EXPECT_EQ(Korvella_GasObjectFunctions_saturationPartialPressure_T(300.0, probe), -1.0) << m.name;
    EXPECT_EQ(Korvella_Gas_saturationMassFraction_pTxidg(1e5, 300.0, nullptr, probe), -1.0) << m.name;
    Korvella_Gas_destroyExternalObject(probe);
    for (const auto& r : rates)
      for (const auto& in : inputs)
        for (bool afterState : {false, true}) {
          // Each combination of medium, rate and input gets a fresh object with and without a
          // preceding state step; a reused one would carry the cache of the combination before.
          void* o = Korvella_Gas_createExternalObject(m.name, 0, m.xi, m.nc, m.condensingIndex, "rates");
          ASSERT_TRUE(o);
          if (afterState) {
            const double der[] = {0.0, 0.0};
            // The state step with derivatives: at constant p and composition, h rises with T, so a
            // rate above 0 confirms that the step succeeded before the saturation rate is asked.
            ASSERT_GT(Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi(1e5, 300.0, m.xi, 0.0, 1.0, der, o), 0.0)
                << m.name;
          }
          // Drops whatever creation and the state step recorded, so the message found below comes
          // from the rate call itself.
          clearRecordedMessages();
          EXPECT_EQ(r.rate(o, in.p, in.derT), -1.0)
              << m.name << " " << r.function << " p " << in.p << " der_T " << in.derT << (afterState ? " after a state" : "");
          EXPECT_FALSE(recordedTexts().empty()) << m.name << " " << r.function;
          Korvella_Gas_destroyExternalObject(o);
        }
  }
}
