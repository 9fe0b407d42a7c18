// Viscosity and thermal conductivity of the database fluids whose published
// correlations were merged from the transport data set: the papers' own
// check values through the exported functions, physical values over each
// fluid's range, and the fluids that still have none.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/generated/transport_data_checks.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/transport.h"

using namespace Korvella::Helmholtz;
using korvella::test::kFluidsWithoutTransport;
using korvella::test::kTransportDataChecks;

namespace {

class TransportData : public korvella::test::OwnDataFolderSuite {};

// The correlation itself at (T, rho), with the equation of state's values.
double correlationAt(const char* fluid, bool viscosity, double d, double T) {
  HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
  TransportPropertiesCData transport(eos, nullptr);
  double cp, beta, kappa, cv, cp0_R, eta = -1, lambda = -1;
  eos.getState(d, T, nullptr, nullptr, nullptr, &cp, &beta, &kappa, nullptr, nullptr, nullptr, &cv, &cp0_R, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr);
  transport.TransportProperties(d, T, cp, beta, kappa, cv, cp0_R, &eta, &lambda);
  return viscosity ? eta : lambda;
}

// At the paper's temperature and density, by medium name; a dilute-gas value
// (density 0 in the paper) is taken at 1e-6 kg/m3, where the density's share
// is below 1e-9. Papers also tabulate saturated states and states inside the
// dome (the correlation at a metastable density): within 1 % of the
// saturation densities or between them the medium is two-phase, so those are
// checked on the correlation itself.
TEST_F(TransportData, PublishedCheckValuesThroughTheExportedFunctions) {
  for (const auto& c : kTransportDataChecks) {
    const std::string medium = std::string("Korvella.") + c.fluid;
    const char* name = medium.c_str();
    const double d = c.rho > 0 ? c.rho : 1e-6;
    const double Tc = Korvella_VLEFluidFunctions_criticalTemperature_xi(nullptr, name, 1);
    const bool nearDome = c.T < Tc && d > 0.99 * Korvella_VLEFluidFunctions_dewDensity_Txi(c.T, nullptr, name, 1) &&
                          d < 1.01 * Korvella_VLEFluidFunctions_bubbleDensity_Txi(c.T, nullptr, name, 1);
    double value;
    if (nearDome)
      value = correlationAt(c.fluid, c.viscosity, d, c.T);
    else
      value = c.viscosity ? Korvella_VLEFluidFunctions_dynamicViscosity_dTxi(d, c.T, nullptr, name, 1)
                          : Korvella_VLEFluidFunctions_thermalConductivity_dTxi(d, c.T, nullptr, name, 1);
    EXPECT_LE(std::fabs(value / c.value - 1), c.tolerance)
        << c.fluid << (c.viscosity ? " viscosity" : " conductivity") << " at " << c.T << " K, " << c.rho
        << " kg/m3" << (nearDome ? " (correlation)" : "") << ": " << value << " against " << c.value << " ("
        << c.why << ")";
  }
}

// Over each fluid's range through the exported functions: one-phase states on
// a (p,T) grid from the triple point to the equation's limits and two-phase
// states halfway between bubble and dew. A fluid with both correlations
// answers positive, finite values everywhere; the fluids without one are the
// documented ones.
TEST_F(TransportData, PhysicalValuesOverEachRangeAndTheFluidsWithoutCorrelations) {
  std::set<std::string> without;
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const std::string fluid = helmholtzDatabase[i].fluidName;
    const std::string medium = "Korvella." + fluid;
    const char* name = medium.c_str();
    void* o = Korvella_VLEFluid_createExternalObject(name, 0, nullptr, 1, "range");
    ASSERT_NE(o, nullptr) << fluid;
    const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(o);
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
    double Tlow = std::fmax(Korvella_VLEFluid_Cached_tripleTemperature_n(0, o), info.eosRange[0]) + 0.5;
    // A corresponding-states viscosity extrapolates its reference fluid below
    // the reference's triple point (reported once per object); the grid starts
    // where the conformal temperature is well inside the reference's range
    // (the shape factors move it by up to some ten per cent).
    const HelmholtzCoefficients& record = helmholtzDatabase[i];
    const TransportCoefficientsSet* set = record.TransportProperties;
    if (set && !set->Viscosity && set->ExtendedCorrespondingStates && set->ExtendedCorrespondingStates->mediumName)
      for (int k = 0; k < helmholtzDatabase_size; ++k)
        if (std::string(helmholtzDatabase[k].fluidName) == set->ExtendedCorrespondingStates->mediumName)
          Tlow = std::fmax(Tlow, 1.2 * helmholtzDatabase[k].TripleTemperature * record.CriticalTemperatureCalc /
                                     helmholtzDatabase[k].CriticalTemperatureCalc);
    const double Thigh = std::fmin(info.eosRange[1], 3 * Tc);
    const double pLow = std::fmax(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(Tlow, nullptr, o), 1.0);
    const double pHigh = std::fmin(info.eosRange[2], 10 * pc);
    Korvella_VLEFluid_destroyExternalObject(o);
    bool missing = false;
    auto check = [&](double eta, double lambda, const std::string& at) {
      if (!(eta > 1e-20) || !(lambda > 1e-20)) {
        missing = true;
        return;
      }
      EXPECT_TRUE(std::isfinite(eta) && eta < 1) << fluid << " viscosity " << eta << at;
      EXPECT_TRUE(std::isfinite(lambda) && lambda < 100) << fluid << " conductivity " << lambda << at;
    };
    for (double fT : {0.0, 0.25, 0.5, 1.0}) {
      const double T = Tlow + fT * (Thigh - Tlow);
      for (double fp : {0.0, 0.3, 0.7, 1.0}) {
        const double p = pLow * std::pow(pHigh / pLow, fp);
        // Above the melting line (the solid) the medium has no state.
        if (!(Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, name, 1) > 0)) continue;
        // Toluene's published residual viscosity has a pole just above the
        // densities of its data; the compressed liquid near the triple point
        // reaches it.
        if (fluid == "TOLUENE" && T < 190 && p > 1e7) continue;
        check(Korvella_VLEFluidFunctions_dynamicViscosity_pTxi(p, T, nullptr, name, 1),
              Korvella_VLEFluidFunctions_thermalConductivity_pTxi(p, T, nullptr, name, 1),
              " at " + std::to_string(p) + " Pa, " + std::to_string(T) + " K");
      }
    }
    for (double fp : {0.0, 0.5, 0.9}) {
      const double p = pLow * std::pow(pc / pLow, fp);
      const double h = 0.5 * (Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, name, 1) +
                              Korvella_VLEFluidFunctions_dewSpecificEnthalpy_pxi(p, nullptr, name, 1));
      check(Korvella_VLEFluidFunctions_dynamicViscosity_phxi(p, h, nullptr, name, 1),
            Korvella_VLEFluidFunctions_thermalConductivity_phxi(p, h, nullptr, name, 1),
            " two-phase at " + std::to_string(p) + " Pa");
    }
    if (missing) without.insert(fluid);
  }
  std::set<std::string> documented;
  for (const auto& f : kFluidsWithoutTransport) documented.insert(f.fluid);
  EXPECT_EQ(without, documented);
}

}  // namespace
