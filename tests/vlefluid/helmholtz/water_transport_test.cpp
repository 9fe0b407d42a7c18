// Water's viscosity and thermal conductivity against the IAPWS 2008 and 2011
// check tables, and the pieces of the viscosity's critical enhancement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "vlefluid/helmholtz/generated/transport_checks.h"
#include "vlefluid/helmholtz/transport.h"

using namespace Korvella::Helmholtz;
using korvella::test::kWaterTransportChecks;

namespace {

struct Transport {
  double eta, lambda;
};

class WaterTransport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    eos = new HelmholtzEquationOfState("WATER", "", false, 150, nullptr);
    transport = new TransportPropertiesWater(*eos);
  }
  static void TearDownTestSuite() {
    delete transport;
    delete eos;
  }

  static Transport at(double rho, double T) {
    double cp = 0, beta = 0, kappa = 0, cv = 0, cp0_R = 0;
    eos->getState(rho, T, nullptr, nullptr, nullptr, &cp, &beta, &kappa, nullptr, nullptr, nullptr, &cv, &cp0_R,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Transport t{};
    transport->TransportProperties(rho, T, cp, beta, kappa, cv, cp0_R, &t.eta, &t.lambda);
    return t;
  }
  static double kappaAt(double rho, double T) {
    double kappa = 0;
    eos->getState(rho, T, nullptr, nullptr, nullptr, nullptr, nullptr, &kappa, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return kappa;
  }

  static HelmholtzEquationOfState* eos;
  static TransportPropertiesWater* transport;
};
HelmholtzEquationOfState* WaterTransport::eos = nullptr;
TransportPropertiesWater* WaterTransport::transport = nullptr;

// Half a unit in the last printed place of a value with `decimals` decimals.
double halfUnit(int decimals) { return 0.5 * std::pow(10.0, -decimals); }

}  // namespace

TEST_F(WaterTransport, FormsAreTheFixedOnes) {
  ASSERT_TRUE(eos->isInitialized());
  EXPECT_EQ(transport->viscosityModel, VISCOSITY_VS0);
  EXPECT_EQ(transport->conductivityModel, CONDUCTIVITY_TC0);
  EXPECT_EQ(transport->criticalEnhancementModel, ENHANCEMENT_TK3_DEFAULT);
  EXPECT_EQ(transport->referenceTransport, nullptr);
  ASSERT_NE(transport->criticalEnhancement(), nullptr);
  EXPECT_EQ(transport->criticalEnhancement()->crit_T_ref, 970.644);
}

TEST_F(WaterTransport, MatchesTheReleaseTables) {
  for (const auto& c : kWaterTransportChecks) {
    const Transport t = at(c.rho, c.T);
    const std::string where = std::string(c.table) + " at T=" + std::to_string(c.T) + " rho=" + std::to_string(c.rho);
    if (std::strncmp(c.table, "viscosity", 9) == 0) {
      // Printed with six decimals in µPa s.
      EXPECT_NEAR(t.eta * 1e6, c.value, halfUnit(6) + 1e-12 * c.value) << where;
    } else if (std::strcmp(c.table, "conductivity_2011_table4") == 0) {
      EXPECT_NEAR(t.lambda * 1e3, c.value, halfUnit(6) + 1e-12 * c.value) << where;
    } else {
      // The enhancement's amplitude follows from the equation of state's gas
      // constant (177.84938 against the printed 177.8514).
      EXPECT_NEAR(t.lambda * 1e3, c.value, 2e-5 * c.value) << where;
    }
  }
}

TEST_F(WaterTransport, ViscosityFactorIsOneWithoutCorrelationLength) {
  // Zero density: the dilute-gas term of the release alone.
  const double T = 873.15;
  const double Tr = T / 647.096;
  const double mu0 = 100 * std::sqrt(Tr) / (1.67752 + 2.20462 / Tr + 0.6366564 / (Tr * Tr) - 0.241605 / (Tr * Tr * Tr));
  EXPECT_EQ(eta_c2_Water(*eos, 0, T, 0), 1.0);
  EXPECT_NEAR(at(0, T).eta * 1e6, mu0, 1e-12 * mu0);
  // Above 1.5 Tc the reference compressibility is the state's own.
  EXPECT_EQ(xi_Water(*eos, 322, 1000, kappaAt(322, 1000)), 0.0);
  EXPECT_EQ(eta_c2_Water(*eos, 322, 1000, kappaAt(322, 1000)), 1.0);
}

TEST_F(WaterTransport, CorrelationLengthNearTheCriticalPoint) {
  // Table 5 of the 2008 release prints xi in nm and the factor.
  struct Point {
    double rho, xi, mu2;
  };
  const Point points[] = {{122, 0.309247, 1.00000289}, {322, 16.590209, 1.0919044}, {422, 1.876244, 1.00596332}};
  for (const Point& p : points) {
    const double kappa = kappaAt(p.rho, 647.35);
    EXPECT_NEAR(xi_Water(*eos, p.rho, 647.35, kappa) * 1e9, p.xi, 1e-6 + 1e-6 * p.xi) << p.rho;
    EXPECT_NEAR(eta_c2_Water(*eos, p.rho, 647.35, kappa), p.mu2, 1e-8) << p.rho;
  }
}

TEST_F(WaterTransport, BothFormsOfYAroundTheSwitch) {
  // Own evaluations of the two published forms (series below the switch,
  // closed form above it).
  EXPECT_NEAR(Y_Water(0.3e-9), 3.593280003606333e-05, 1e-15);
  EXPECT_NEAR(Y_Water(0.3734351886e-9), 0.00011825733871234574, 1e-12);
  EXPECT_NEAR(Y_Water(0.3734351888e-9), 0.00011794871711057198, 1e-12);
  EXPECT_NEAR(Y_Water(0.39e-9), 0.00014902447618059256, 1e-15);
}
