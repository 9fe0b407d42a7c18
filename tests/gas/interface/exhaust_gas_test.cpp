// The exhaust-gas medium of the XTR family: its composition from the fuel,
// the air ratio and the intake air, the refusals of its parameters and the
// composition report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gas/interface/gas_test_host.h"
#include "gas/interface/generated/iapws_vapour_pressure.h"
#include "korvella/korvella.h"

using namespace korvella::test;

namespace {

// Water, nitrogen, oxygen, carbon dioxide.
constexpr int kSpecies = 4;
constexpr double kDryAir[kSpecies] = {0.0, 0.786, 0.21, 0.004};

struct Fuel {
  double n = 8, m = 14.5, CO = 0, H2 = 0, CH4 = 0, O2 = 0, CnHm = 1;
};

// Exhaust mole fractions by the combustion balance, for intake air of mole
// fractions air.
std::vector<double> exhaust(const Fuel& f, double lambda, const double* air) {
  const double sum = f.CO + f.H2 + f.CH4 + f.O2 + f.CnHm;
  const double co = f.CO / sum, h2 = f.H2 / sum, ch4 = f.CH4 / sum, o2 = f.O2 / sum, fuel = f.CnHm / sum;
  const double O = (f.m / 4 + f.n) * fuel + co / 2 + h2 / 2 + 2 * ch4 - o2;
  const double A = lambda * O / air[2];
  std::vector<double> amount = {f.m / 2 * fuel + 2 * ch4 + h2 + A * air[0], A * air[1], A * air[2] - O,
                                co + ch4 + f.n * fuel + A * air[3]};
  double total = 0;
  for (double a : amount) total += a;
  for (double& a : amount) a /= total;
  return amount;
}

// Mole fractions of an object's medium, from its partial pressures.
std::vector<double> moleFractions(void* object) {
  const double p = 1e5;
  std::vector<double> y;
  for (int i = 0; i < kSpecies; ++i)
    y.push_back(Korvella_GasObjectFunctions_partialPressure_pTxin(p, 500.0, nullptr, i, object) / p);
  return y;
}

void* exhaustObject(const std::string& name, int condensing = 0) {
  return Korvella_Gas_createExternalObject(name.c_str(), 0, nullptr, 1, condensing, "exhaust");
}

TEST(ExhaustGas, CompositionFromFuelAndAirRatio) {
  HostMessages host;
  double humid[kSpecies];
  // Humid intake at 298.15 K and 50 %: the water partial pressure is half the
  // saturation pressure, the dry air shares the rest.
  const double pv = 0.5 * iapws::saturationPressureIF97(298.15) / 101300.0;
  for (int i = 0; i < kSpecies; ++i) humid[i] = i == 0 ? pv : kDryAir[i] * (1 - pv);
  Fuel gasMix;
  gasMix.CO = 0.2, gasMix.H2 = 0.3, gasMix.CH4 = 0.4, gasMix.O2 = 0.05, gasMix.CnHm = 0.05;
  struct Case {
    std::string name;
    std::vector<double> expected;
    double tolerance;
  };
  const Case cases[] = {
      {"KorvellaXTR.ExhaustGas", exhaust(Fuel{}, 1, kDryAir), 1e-12},
      {"KorvellaXTR.ExhaustGas(LAMBDA=2)", exhaust(Fuel{}, 2, kDryAir), 1e-12},
      {"KorvellaXTR.ExhaustGas(LAMBDA=1.3,X_CO=0.2,X_H2=0.3,X_CH4=0.4,X_O2=0.05,X_CNHM=0.05,N=3,M=8)",
       exhaust([&] { Fuel f = gasMix; f.n = 3, f.m = 8; return f; }(), 1.3, kDryAir), 1e-12},
      // The model's water vapour pressure is its own fit, not IF97.
      {"KorvellaXTR.ExhaustGas(PHI_INTAKE=50,T_INTAKE=298.15)", exhaust(Fuel{}, 1, humid), 2e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* object = exhaustObject(c.name);
    ASSERT_NE(object, nullptr) << (recordedTexts().empty() ? "" : recordedTexts()[0]);
    const std::vector<double> y = moleFractions(object);
    for (int i = 0; i < kSpecies; ++i) EXPECT_NEAR(y[i], c.expected[i], c.tolerance) << i;
    Korvella_Gas_destroyExternalObject(object);
  }
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];

  // The default exhaust leaves no oxygen; its mass fractions follow with the
  // molar masses of the equations of state.
  void* object = exhaustObject("KorvellaXTR.ExhaustGas");
  ASSERT_NE(object, nullptr);
  const std::vector<double> y = moleFractions(object);
  const double expectedY[kSpecies] = {0.12291856, 0.73769301, 0.0, 0.13938843};
  const double M[kSpecies] = {18.015268, 28.01348, 31.9988, 44.0098};
  const double expectedXi[kSpecies] = {0.0763216, 0.7122491, 0.0, 0.2114294};
  double mass = 0;
  for (int i = 0; i < kSpecies; ++i) mass += y[i] * M[i];
  for (int i = 0; i < kSpecies; ++i) {
    EXPECT_NEAR(y[i], expectedY[i], 1e-8) << i;
    EXPECT_NEAR(y[i] * M[i] / mass, expectedXi[i], 1e-7) << i;
    EXPECT_NEAR(Korvella_GasObjectFunctions_molarMass_n(i, object), M[i] / 1000.0, 1e-9) << i;
  }
  EXPECT_EQ(y[2], 0.0);
  Korvella_Gas_destroyExternalObject(object);

  // By name the medium works as well, with the name's composition.
  const double yByName =
      Korvella_GasFunctions_partialPressure_pTxin(1e5, 400.0, nullptr, 0, "KorvellaXTR.ExhaustGas", 1, 0) / 1e5;
  EXPECT_NEAR(yByName, expectedY[0], 1e-8);
}

TEST(ExhaustGas, RefusedParameters) {
  HostMessages host;
  const std::string failed = "Exhaust gas model could not be instantiated.";
  struct Case {
    const char* parameters;
    int condensing;
    std::string message;
  };
  const Case cases[] = {
      {"LAMBDA=0.9", 0, "KorvellaXTR.ExhaustGas does not support lambda < 1!"},
      {"T_INTAKE=-1", 0, "T_intake is below 0 K!"},
      {"P_INTAKE=-1", 0, "p_intake is below 0 Pa!"},
      {"PHI_INTAKE=-0.5", 0, "phi_intake is below 0%!"},
      {"PHI_INTAKE=101", 0, "phi_intake is above 100%!"},
      {"X_CNHM=0", 0, "The fuel amounts add up to 0!"},
      {"M=-1", 0, "M is below 0!"},
      {"X_O2=-1", 0, "X_O2 is below 0!"},
      {"X_O2=30", 0, "The fuel needs no oxygen"},
      {"P_INTAKE=0,PHI_INTAKE=50", 0, "p_intake must be above 0 Pa for humid intake air!"},
      // Water's vapour pressure (2.46 bar at 400 K, 32 mbar at 298 K) at or
      // above the intake pressure: there is no air to burn the fuel with.
      {"T_INTAKE=400,PHI_INTAKE=100", 0, "no humid air has it!"},
      {"P_INTAKE=2000,PHI_INTAKE=70", 0, "no humid air has it!"},
      {"LAMBDA=fast", 0, "LAMBDA must be a finite number!"},
      {"", -1, "Condensation is not supported by this exhaust gas model."},
      {"", 1, "Condensation is not supported by this exhaust gas model."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameters) + " condensing " + std::to_string(c.condensing));
    clearRecordedMessages();
    const std::string name = std::string("KorvellaXTR.ExhaustGas(") + c.parameters + ")";
    EXPECT_EQ(exhaustObject(name, c.condensing), nullptr);
    const auto texts = recordedTexts();
    EXPECT_TRUE(contains(texts, c.message)) << (texts.empty() ? "" : texts[0]);
    if (c.condensing == 0) {
      EXPECT_TRUE(contains(texts, failed));
    }
  }
}

// The intake is dry unless a humidity is given; the report names the dew
// point of the exhaust's water at the intake pressure.
TEST(ExhaustGas, ReportsTheComposition) {
  HostMessages host;
  void* object = exhaustObject("KorvellaXTR.ExhaustGas(SHOWINFO,VERBOSELEVEL=11,P_INTAKE=2e5)");
  ASSERT_NE(object, nullptr);
  const auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string& text = texts[0];
  EXPECT_NE(text.find("The exhaust gas is composed of:\n12.292% by mole, or  7.632% by mass of Water\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" 0.000% by mole, or  0.000% by mass of Oxygen\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Since condensation is not possible using this interface, you should not calculate "
                      "properties below the dew point.\n"),
            std::string::npos);
  double dewC = 0, dewK = 0;
  const size_t at = text.find("The dew point at 2 bar is at ");
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + at, "The dew point at 2 bar is at %lf degC or %lf K", &dewC, &dewK), 2);
  EXPECT_NEAR(dewK - dewC, 273.15, 1e-3);
  // Water partial pressure y_w p on the IF97 saturation line.
  const double pv = 0.12291856 * 2e5;
  double lo = 280, hi = 400;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    (iapws::saturationPressureIF97(mid) < pv ? lo : hi) = mid;
  }
  EXPECT_NEAR(dewK, lo, 0.1);
  Korvella_Gas_destroyExternalObject(object);

  clearRecordedMessages();
  object = exhaustObject("KorvellaXTR.ExhaustGas(SHOWINFO,VERBOSELEVEL=11,X_CO=1,X_CNHM=0,N=1,M=0)");
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(recordedTexts().size(), 1u);
  EXPECT_NE(recordedTexts()[0].find(" 0.000% by mole, or  0.000% by mass of Water\n"), std::string::npos);
  EXPECT_NE(recordedTexts()[0].find("\n\nThere is no water in the exhaust gas\n"), std::string::npos)
      << recordedTexts()[0];
  Korvella_Gas_destroyExternalObject(object);
}

}  // namespace
