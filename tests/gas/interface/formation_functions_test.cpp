// Enthalpies on the formation scale and absolute entropies of the components
// of gas objects, as gas, liquid and solid: against the published standard
// values, independent of the medium's reference state, their failures and
// their time derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gas/interface/gas_test_host.h"
#include "korvella/korvella.h"

using namespace korvella::test;

namespace {

// Checks the enthalpies on the formation scale and the absolute entropies of single components,
// reached by a component index on a gas object. Short wrappers shared by the tests call the
// exported functions, and the results are held against standard values, thermodynamic identities,
// difference quotients or the values of a second object. A recording host is set up first in each
// test, so that the messages, or their absence, can be checked along with the returned numbers. A
// failed value is -1e30, a failed time derivative 0.
constexpr double kFailed = -1e30;
constexpr double R = 8.314459848;
// Molar masses of the media's equations of state, kg/mol.
constexpr double kMWater = 0.018015268;
constexpr double kMCO2 = 0.0440098;
// CODATA key values at 298.15 K and 1e5 Pa: enthalpy of formation (J/mol)
// and entropy (J/(mol K)).
constexpr double kHfWaterGas = -241826.0, kSWaterGas = 188.835;
// The gas value lies 44004 J/mol above this one, which is the latent heat at 298.15 K that the
// condensed-phase test has to reproduce.
constexpr double kHfWaterLiquid = -285830.0, kSWaterLiquid = 69.95;
constexpr double kHfCO2 = -393510.0, kSCO2 = 213.785;

// The order fixes the component indices used below: 0 is water, 1 is carbon dioxide.
const char* const kWaterCO2 = "KorvellaXTR.Water|KorvellaXTR.Carbon_Dioxide";

// Creates the object without a given composition, which is enough because the functions under test
// address one component by its index. The caller owns the result and has to destroy it. A
// condensing index of 1 names the first component, while the default 0 names none.
void* gasObject(const char* name, int condensing = 0) {
  return Korvella_Gas_createExternalObject(name, 0, nullptr, 1, condensing, "formation");
}

double hGas(double T, int n, void* o) { return Korvella_GasObjectFunctions_specificGasEnthalpy_refStateHf_Tn(T, n, o); }
double hLiquid(double T, int n, void* o) {
  return Korvella_GasObjectFunctions_specificLiquidEnthalpy_refStateHf_Tn(T, n, o);
}
double hSolid(double T, int n, void* o) {
  return Korvella_GasObjectFunctions_specificSolidEnthalpy_refStateHf_Tn(T, n, o);
}
double sGas(double p, double T, int n, void* o) {
  return Korvella_GasObjectFunctions_specificAbsoluteGasEntropy_pTn(p, T, n, o);
}
double sLiquid(double p, double T, int n, void* o) {
  return Korvella_GasObjectFunctions_specificAbsoluteLiquidEntropy_pTn(p, T, n, o);
}
double sSolid(double p, double T, int n, void* o) {
  return Korvella_GasObjectFunctions_specificAbsoluteSolidEntropy_pTn(p, T, n, o);
}

TEST(FormationScale, StandardValuesWhateverTheReferenceState) {
  HostMessages host;
  const char* media[] = {kWaterCO2,
                         "KorvellaXTR.Water(ReferenceState=1)|KorvellaXTR.Carbon_Dioxide(ReferenceState=1)",
                         "KorvellaXTR.Water(ReferenceState=2)|KorvellaXTR.Carbon_Dioxide(ReferenceState=6)"};
  // The interface works per kilogram, so the molar values are divided by the molar mass: -241826 /
  // 0.018015268 gives about -13.42e6 J/kg for water vapour.
  const double hf[] = {kHfWaterGas / kMWater, kHfCO2 / kMCO2};
  const double s0[] = {kSWaterGas / kMWater, kSCO2 / kMCO2};
  std::vector<double> first;
  for (const char* medium : media) {
    SCOPED_TRACE(medium);
    void* o = gasObject(medium);
    ASSERT_NE(o, nullptr);
    // Read before any call on the formation scale, so that the exact comparison further down shows
    // whether those calls shifted the object's own enthalpy scale.
    const double before = Korvella_GasObjectFunctions_specificEnthalpyOfPureGas_Tn(400.0, 0, o);
    std::vector<double> values;
    for (int n = 0; n < 2; ++n) {
      EXPECT_NEAR(hGas(298.15, n, o), Korvella_GasObjectFunctions_specificEnthalpyOfFormation_n(n, o),
                  1e-9 * std::fabs(hf[n]));
      // The relative tolerance of 1e-4 allows about 1342 J/kg for water. The much tighter check
      // above only compares two functions of the same object with each other.
      EXPECT_NEAR(hGas(298.15, n, o), hf[n], 1e-4 * std::fabs(hf[n]));
      EXPECT_NEAR(sGas(1e5, 298.15, n, o), s0[n], 1e-4 * s0[n]);
      // Kept for the comparison between the media, at a state away from the standard one so that
      // the whole temperature and pressure dependence takes part.
      values.push_back(hGas(850.0, n, o));
      values.push_back(sGas(3e5, 850.0, n, o));
    }
    // The record itself keeps its own scale.
    EXPECT_EQ(Korvella_GasObjectFunctions_specificEnthalpyOfPureGas_Tn(400.0, 0, o), before);
    // The first medium supplies the reference values, so its own pass compares them with
    // themselves and only the later two passes test anything here.
    if (first.empty()) first = values;
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], first[i], 1e-9 * std::fabs(first[i])) << i;
    // Compares pointers, not text, which works because the loop variable is a copy of that very
    // array element.
    if (medium == media[1]) {
      // Already on the formation scale: nothing to correct.
      for (int n = 0; n < 2; ++n) {
        EXPECT_NEAR(hGas(700.0, n, o), Korvella_GasObjectFunctions_specificEnthalpyOfPureGas_Tn(700.0, n, o),
                    1e-9 * std::fabs(hf[n]));
        EXPECT_NEAR(sGas(2e5, 700.0, n, o),
                    Korvella_GasObjectFunctions_specificEntropyOfPureGas_pTxin(2e5, 700.0, nullptr, n, o),
                    1e-9 * s0[n]);
      }
    }
    Korvella_Gas_destroyExternalObject(o);
  }
  // The streamed text is evaluated only when the expectation fails, so indexing the first message
  // is fine with an empty list.
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];
}

TEST(FormationScale, ObjectStateServesTheGasEntropy) {
  HostMessages host;
  void* fresh = gasObject(kWaterCO2);
  void* stated = gasObject(kWaterCO2);
  ASSERT_TRUE(fresh && stated);
  // A mixture of two components has one independent mass fraction, hence one rate.
  const double rates[] = {0.1};
  // The first derivative call switches the object's derivatives on.
  Korvella_GasObjectFunctions_der_specificEntropy_pTxi(2e5, 350.0, nullptr, 1.0, 1.0, rates, stated);
  // Leaves the object with a state at the same pressure and temperature as the entropy calls
  // below. The other object gets no such call, so both ways to the entropy are compared.
  ASSERT_GT(Korvella_GasObjectFunctions_density_pTxi(2e5, 350.0, nullptr, stated), 0.0);
  for (int n = 0; n < 2; ++n) {
    EXPECT_NEAR(sGas(2e5, 350.0, n, stated), sGas(2e5, 350.0, n, fresh), 1e-12 * std::fabs(sGas(2e5, 350.0, n, fresh)));
    const double a = Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(2e5, 350.0, -40.0, 0.3, n, stated);
    const double b = Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(2e5, 350.0, -40.0, 0.3, n, fresh);
    EXPECT_NEAR(a, b, 1e-12 * std::fabs(b));
  }
  Korvella_Gas_destroyExternalObject(fresh);
  Korvella_Gas_destroyExternalObject(stated);
}

TEST(FormationScale, CondensedPhases) {
  HostMessages host;
  void* o = gasObject("KorvellaXTR.Water|KorvellaXTR.Carbon_Dioxide", 1);
  ASSERT_NE(o, nullptr);
  const double T = 298.15;
  const double ps = Korvella_GasObjectFunctions_saturationPartialPressure_T(T, o);
  const double dhv = Korvella_GasObjectFunctions_specificEnthalpyOfVaporisation_T(T, o);
  // Liquid water against its published standard values.
  EXPECT_NEAR(hLiquid(T, 0, o), kHfWaterLiquid / kMWater, 1e-3 * std::fabs(kHfWaterLiquid / kMWater));
  // The pressure passed is the saturation pressure, so the logarithm of the pressure ratio between
  // vapour and liquid vanishes and only the latent heat divided by T remains.
  EXPECT_NEAR(sLiquid(ps, T, 0, o), kSWaterLiquid / kMWater, 2e-3 * kSWaterLiquid / kMWater);
  // At the saturation pressure only the latent heat separates the phases.
  EXPECT_NEAR(sLiquid(ps, T, 0, o), sGas(ps, T, 0, o) - dhv / T, 1e-9 * kSWaterLiquid / kMWater);
  EXPECT_NEAR(hLiquid(T, 0, o), hGas(T, 0, o) - dhv, 1e-6);
  // A saturation pressure below 1e-12 p is held there inside the logarithm.
  const double pHigh = 1e18;
  // Here 1e-12 p is 1e6 Pa, far above the roughly 3.2 kPa at which water boils at 298.15 K, so the
  // limit takes effect. The logarithm is then -27.63, and times 461.5 J/(kg K) the term is about
  // -12752 J/(kg K).
  EXPECT_NEAR(sLiquid(pHigh, T, 0, o), sGas(pHigh, T, 0, o) - (R / kMWater * std::log(1e-12) + dhv / T), 1e-6);
  // Ice below the freezing point.
  const double dhd = Korvella_GasObjectFunctions_specificEnthalpyOfDesublimation_T(260.0, o);
  const double pIce = Korvella_GasObjectFunctions_saturationPartialPressure_T(260.0, o);
  EXPECT_NEAR(hSolid(260.0, 0, o), hGas(260.0, 0, o) - dhd, 1e-6);
  EXPECT_NEAR(sSolid(pIce, 260.0, 0, o), sGas(pIce, 260.0, 0, o) - dhd / 260.0, 1e-8);
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];

  // Carbon dioxide carries no condensation data.
  struct Case {
    // The call is stored, not its result, so that it runs after the messages have been cleared.
    std::function<double()> call;
    std::vector<std::string> messages;
  };
  // The messages name the substance itself, not the medium string the object was made with.
  const std::string evaporation = "The specific enthalpy of evaporation of Carbon dioxide is unknown.";
  const std::string sublimation = "The specific enthalpy of sublimation of Carbon dioxide is unknown.";
  const std::string pressure = "The saturation pressure of Carbon dioxide is unknown.";
  const Case cases[] = {
      {[&] { return hLiquid(T, 1, o); }, {evaporation}},
      {[&] { return hSolid(T, 1, o); }, {sublimation}},
      {[&] { return sLiquid(1e5, T, 1, o); }, {pressure, evaporation}},
      {[&] { return sSolid(1e5, T, 1, o); }, {pressure, sublimation}},
  };
  for (const Case& c : cases) {
    clearRecordedMessages();
    EXPECT_EQ(c.call(), kFailed);
    const auto texts = recordedTexts();
    // Has to hold before the loop, which uses one index for both lists. The order counts too: for
    // the entropies the missing saturation pressure is reported before the missing latent heat.
    ASSERT_EQ(texts.size(), c.messages.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_NE(texts[i].find(c.messages[i]), std::string::npos) << texts[i];
  }
  clearRecordedMessages();
  // A derivative that cannot be had is 0 and not the large negative failure value, but the message
  // is the same.
  EXPECT_EQ(Korvella_GasObjectFunctions_der_specificLiquidEnthalpy_refStateHf_Tn(T, 1.0, 1, o), 0.0);
  EXPECT_TRUE(contains(recordedTexts(), evaporation));
  Korvella_Gas_destroyExternalObject(o);
}

TEST(FormationScale, Failures) {
  HostMessages host;
  // The exhaust-gas component of this medium has no enthalpy of formation.
  void* o = gasObject("Korvella.ExhaustGas_Lambda_1|KorvellaXTR.Water");
  ASSERT_NE(o, nullptr);
  struct Case {
    // One signature serves all functions, and the enthalpies simply ignore the pressure.
    std::function<double(int, double, double)> call;  // component, p, T
    double failed;
  };
  const Case cases[] = {
      {[&](int n, double, double T) { return hGas(T, n, o); }, kFailed},
      {[&](int n, double, double T) { return hLiquid(T, n, o); }, kFailed},
      {[&](int n, double, double T) { return hSolid(T, n, o); }, kFailed},
      {[&](int n, double p, double T) { return sGas(p, T, n, o); }, kFailed},
      {[&](int n, double p, double T) { return sLiquid(p, T, n, o); }, kFailed},
      {[&](int n, double p, double T) { return sSolid(p, T, n, o); }, kFailed},
      {[&](int n, double, double T) {
         return Korvella_GasObjectFunctions_der_specificGasEnthalpy_refStateHf_Tn(T, 1.0, n, o);
       }, 0.0},
      {[&](int n, double, double T) {
         return Korvella_GasObjectFunctions_der_specificLiquidEnthalpy_refStateHf_Tn(T, 1.0, n, o);
       }, 0.0},
      {[&](int n, double p, double T) {
         return Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(p, T, 1.0, 1.0, n, o);
       }, 0.0},
      {[&](int n, double p, double T) {
         return Korvella_GasObjectFunctions_der_specificAbsoluteLiquidEntropy_pTn(p, T, 1.0, 1.0, n, o);
       }, 0.0},
  };
  struct Input {
    int n;
    double p, T;
    std::string message;  // empty: silent
  };
  // Each input runs through all ten functions, 50 calls in total. Index -1 and a component without
  // enthalpy of formation fail silently, while index 2, one past the last component, is reported.
  const Input inputs[] = {
      {0, 1e5, 300.0, ""},  // no enthalpy of formation
      {-1, 1e5, 300.0, ""},
      {2, 1e5, 300.0, "Index 2 is out of bounds {0, ..., 1}"},
      {1, 1e5, NAN, "it must be a finite number above 0"},
      {1, 1e5, -5.0, "The temperature of the medium"},
  };
  for (const Input& in : inputs) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE("component " + std::to_string(in.n) + " T " + std::to_string(in.T) + " member " + std::to_string(i));
      clearRecordedMessages();
      EXPECT_EQ(cases[i].call(in.n, in.p, in.T), cases[i].failed);
      const auto texts = recordedTexts();
      if (in.message.empty())
        EXPECT_TRUE(texts.empty()) << texts[0];
      else
        EXPECT_TRUE(contains(texts, in.message)) << (texts.empty() ? "" : texts[0]);
    }
  }
  clearRecordedMessages();
  // Only the entropies depend on the pressure, so this case stands outside the table above.
  // Component 1 is valid, which leaves the pressure as the sole reason to fail.
  EXPECT_EQ(sGas(0.0, 300.0, 1, o), kFailed);
  EXPECT_TRUE(contains(recordedTexts(), "The pressure of the medium"));
  EXPECT_EQ(hGas(300.0, 1, nullptr), kFailed);
  EXPECT_EQ(Korvella_GasObjectFunctions_der_specificGasEnthalpy_refStateHf_Tn(300.0, 1.0, 1, nullptr), 0.0);
  Korvella_Gas_destroyExternalObject(o);
  clearRecordedMessages();
  // The pointer is used after its destruction on purpose: the call must notice it, return the
  // failure value and name the likely cause.
  EXPECT_EQ(sGas(1e5, 300.0, 1, o), kFailed);
  EXPECT_TRUE(contains(recordedTexts(), "Most likely the instance was already deleted"));
}

TEST(FormationScale, TimeDerivativesFollowTheValues) {
  HostMessages host;
  void* o = gasObject(kWaterCO2);
  ASSERT_NE(o, nullptr);
  const double p = 5e4, T = 310.0, dp = -300.0, dT = 0.7;
  const double hT = 1e-3, hp = 1.0;
  // Total time derivative by central differences: the slope in T times dT plus the slope in p
  // times dp. For the enthalpies the callback ignores the pressure, so the second part cancels to
  // exactly 0. For an ideal gas entropy of water that part is -461.5 * (-300) / 5e4, about 2.77
  // J/(kg K) per second.
  auto central = [&](const std::function<double(double, double)>& f) {
    return (f(p, T + hT) - f(p, T - hT)) / (2 * hT) * dT + (f(p + hp, T) - f(p - hp, T)) / (2 * hp) * dp;
  };
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const double a = Korvella_GasObjectFunctions_der_specificGasEnthalpy_refStateHf_Tn(T, dT, n, o);
    const double fa = central([&](double, double t) { return hGas(t, n, o); });
    EXPECT_NEAR(a, fa, 1e-6 * std::fabs(fa));
    const double b = Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(p, T, dp, dT, n, o);
    const double fb = central([&](double q, double t) { return sGas(q, t, n, o); });
    EXPECT_NEAR(b, fb, 1e-6 * std::fabs(fb));
  }
  // Only water is checked as a liquid, since carbon dioxide has no condensation data.
  const double c = Korvella_GasObjectFunctions_der_specificLiquidEnthalpy_refStateHf_Tn(T, dT, 0, o);
  const double fc = central([&](double, double t) { return hLiquid(t, 0, o); });
  EXPECT_NEAR(c, fc, 1e-6 * std::fabs(fc));
  const double d = Korvella_GasObjectFunctions_der_specificAbsoluteLiquidEntropy_pTn(p, T, dp, dT, 0, o);
  const double fd = central([&](double q, double t) { return sLiquid(q, t, 0, o); });
  EXPECT_NEAR(d, fd, 1e-6 * std::fabs(fd));
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];
  Korvella_Gas_destroyExternalObject(o);
}

TEST(FormationScale, ObjectsOnSeveralThreads) {
  HostMessages host;
  const char* medium = "KorvellaXTR.Water(ReferenceState=4)|KorvellaXTR.Carbon_Dioxide(ReferenceState=3)";
  // Creates, uses and destroys an object of its own in each call, so the threads share only the
  // medium's name. A full run gives 200 * (2 * 3 + 1) = 1400 numbers.
  auto values = [&]() {
    std::vector<double> out;
    void* o = gasObject(medium);
    if (!o) return out;
    for (int i = 0; i < 200; ++i) {
      const double T = 280.0 + i, p = 1e5 + 100.0 * i;
      for (int n = 0; n < 2; ++n) {
        out.push_back(hGas(T, n, o));
        out.push_back(sGas(p, T, n, o));
        out.push_back(Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(p, T, 1.0, 1.0, n, o));
      }
      out.push_back(hLiquid(T, 0, o));
    }
    Korvella_Gas_destroyExternalObject(o);
    return out;
  };
  // Sized before the threads start, so the references they hold to their elements stay valid.
  std::vector<std::vector<double>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &values] { r = values(); });
  for (auto& t : threads) t.join();
  const std::vector<double> serial = values();
  // If creation failed everywhere, all lists would be empty and equal, and the comparison below
  // would pass without testing anything.
  ASSERT_FALSE(serial.empty());
  // Exact equality is meant: running in parallel may not change a single bit.
  for (const auto& r : results) EXPECT_EQ(r, serial);
}

}  // namespace
