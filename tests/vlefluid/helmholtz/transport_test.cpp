// Viscosity, thermal conductivity and surface tension of the database fluids
// against published property tables; the choice of correlation forms from
// the coefficient record; extended corresponding states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "support/recording_host.h"
#include "vlefluid/helmholtz/generated/transport_checks.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/transport.h"

using namespace Korvella::Helmholtz;
using korvella::test::kFluidTransportChecks;

namespace {

struct StateProperties {
  double cp, beta, kappa, cv, cp0_R;
};

StateProperties propertiesAt(const HelmholtzEquationOfState& eos, double d, double T) {
  StateProperties s{};
  eos.getState(d, T, nullptr, nullptr, nullptr, &s.cp, &s.beta, &s.kappa, nullptr, nullptr, nullptr, &s.cv, &s.cp0_R,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return s;
}

struct Transport {
  double eta, lambda;
};

Transport transportAt(const BaseTransportProperties& t, double d, double T) {
  const StateProperties s = propertiesAt(t.equationOfState(), d, T);
  Transport out{};
  t.TransportProperties(d, T, s.cp, s.beta, s.kappa, s.cv, s.cp0_R, &out.eta, &out.lambda);
  return out;
}

// A database fluid whose transport set a test replaces by its own; the
// database copy never releases the set, so the original is put back.
class SwappedSet {
 public:
  explicit SwappedSet(const char* fluid) : eos(fluid, "", false, 150, nullptr) {
    original = eos.coefficients.TransportProperties;
    if (original != nullptr) set = *original;
    eos.coefficients.TransportProperties = &set;
  }
  ~SwappedSet() { eos.coefficients.TransportProperties = original; }
  // The fluid's own forms removed, the given ECS entry in their place.
  void onlyEcs(ECSCoefficients* ecs) {
    set.Viscosity = nullptr;
    set.ThermalConductivity = nullptr;
    set.ExtendedCorrespondingStates = ecs;
  }

  HelmholtzEquationOfState eos;
  TransportCoefficientsSet set{};

 private:
  TransportCoefficientsSet* original = nullptr;
};

// An ECS entry on a reference fluid with its own Lennard-Jones parameters.
ECSCoefficients ecsEntry(const char* reference, const char* code, double sigma, double epsilonOverK) {
  ECSCoefficients e{};
  e.BaseModel = "ECS";
  e.eosModel = "FEQ";
  e.mediumName = reference;
  e.CriticalEnhancement = code;
  e.LJ_flag = 1;
  e.LJ_sigma = sigma;
  e.LJ_epskappa = epsilonOverK;
  e.N_fint = -1;
  return e;
}

}  // namespace

TEST(HelmholtzTransport, MatchesPublishedTables) {
  for (const char* fluid : {"R134A", "PROPANE", "NITROGEN"}) {
    HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << fluid;
    TransportPropertiesCData t(eos, nullptr);
    EXPECT_EQ(t.viscosityModel, VISCOSITY_VS1) << fluid;
    EXPECT_EQ(t.conductivityModel, CONDUCTIVITY_TC1) << fluid;
    EXPECT_EQ(t.criticalEnhancementModel, ENHANCEMENT_TK3) << fluid;
    int rows = 0;
    for (const auto& c : kFluidTransportChecks) {
      if (std::strcmp(c.fluid, fluid) != 0) continue;
      ++rows;
      const Transport x = transportAt(t, c.rho, c.T);
      EXPECT_NEAR(x.eta, c.eta, 1e-4 * c.eta) << fluid << " " << c.section << " T=" << c.T << " rho=" << c.rho;
      EXPECT_NEAR(x.lambda, c.lambda, 1e-4 * c.lambda)
          << fluid << " " << c.section << " T=" << c.T << " rho=" << c.rho;
    }
    EXPECT_GT(rows, 50) << fluid;
  }
}

TEST(HelmholtzTransport, SurfaceTension) {
  HelmholtzEquationOfState water("WATER", "", false, 150, nullptr);
  TransportPropertiesWater w(water);
  // The IAPWS surface-tension equation gives 71.69 mN/m at 300 K.
  EXPECT_NEAR(w.SurfaceTension(300) * 1e-6, 71.69e-3, 0.005e-3);
  const double Tc = water.coefficients.TransportProperties->SurfaceTension->ReducingParameterForTemperature;
  EXPECT_EQ(w.SurfaceTension(Tc), 0.0);
  EXPECT_EQ(w.SurfaceTension(Tc + 10), 0.0);
  EXPECT_GT(w.SurfaceTension(Tc - 1), 0.0);

  SwappedSet none("R134A");
  none.set.SurfaceTension = nullptr;
  EXPECT_EQ(TransportPropertiesCData(none.eos, nullptr).SurfaceTension(300), -1.0);
}

TEST(HelmholtzTransport, NoTransportSetGivesTinyValues) {
  HelmholtzEquationOfState eos("R134A", "", false, 150, nullptr);
  TransportCoefficientsSet* original = eos.coefficients.TransportProperties;
  eos.coefficients.TransportProperties = nullptr;
  {
    TransportPropertiesCData t(eos, nullptr);
    EXPECT_EQ(t.viscosityModel, 0);
    EXPECT_EQ(t.conductivityModel, 0);
    EXPECT_EQ(t.criticalEnhancementModel, 0);
    const Transport x = transportAt(t, 1200, 300);
    EXPECT_EQ(x.eta, 1e-20);
    EXPECT_EQ(x.lambda, 1e-20);
    EXPECT_EQ(t.SurfaceTension(300), -1.0);
  }
  eos.coefficients.TransportProperties = original;
}

TEST(HelmholtzTransport, OwnFormsWinOverAnEcsEntry) {
  SwappedSet s("R134A");
  ECSCoefficients ecs = ecsEntry("PROPANE", "TK3", 0.5, 300);
  s.set.ExtendedCorrespondingStates = &ecs;
  TransportPropertiesCData t(s.eos, nullptr);
  EXPECT_EQ(t.viscosityModel, VISCOSITY_VS1);
  EXPECT_EQ(t.conductivityModel, CONDUCTIVITY_TC1);
  EXPECT_EQ(t.criticalEnhancementModel, ENHANCEMENT_TK3);
  EXPECT_EQ(t.referenceEquationOfState, nullptr);
  EXPECT_EQ(t.hardCodedViscosity, nullptr);
}

TEST(HelmholtzTransport, EcsCodesThatSelectNothing) {
  struct Case {
    const char* reference;
    const char* code;
    int viscosity, conductivity;
  };
  // An unknown code, and a reference the database does not hold, leave the
  // fluid without ECS; NH3 gives the ECS conductivity only.
  const Case cases[] = {{"R134A", "TK6", 0, 0}, {"NOSUCHFLUID", "NUL", 0, 0}, {"R134A", "NH3", 0, CONDUCTIVITY_ECS}};
  for (const Case& c : cases) {
    SwappedSet s("R134A");
    ECSCoefficients ecs = ecsEntry(c.reference, c.code, 0.468932, 299.363);
    s.onlyEcs(&ecs);
    TransportPropertiesCData t(s.eos, nullptr);
    EXPECT_EQ(t.viscosityModel, c.viscosity) << c.code << " " << c.reference;
    EXPECT_EQ(t.conductivityModel, c.conductivity) << c.code << " " << c.reference;
    if (c.viscosity == 0) {
      const Transport x = transportAt(t, 1200, 300);
      EXPECT_EQ(x.eta, 1e-20);
      EXPECT_EQ(x.lambda, 1e-20);
    }
  }
  // TK6 beside an own conductivity: still no viscosity, so neither value.
  SwappedSet s("R134A");
  s.set.Viscosity = nullptr;
  ECSCoefficients ecs = ecsEntry("R134A", "TK6", 0.468932, 299.363);
  s.set.ExtendedCorrespondingStates = &ecs;
  TransportPropertiesCData t(s.eos, nullptr);
  EXPECT_EQ(t.conductivityModel, CONDUCTIVITY_TC1);
  const Transport x = transportAt(t, 1200, 300);
  EXPECT_EQ(x.eta, 1e-20);
  EXPECT_EQ(x.lambda, 1e-20);
}

TEST(HelmholtzTransport, EcsOnTheFluidItselfMapsOntoTheSameState) {
  SwappedSet s("R134A");
  s.set.CriticalEnhancement = nullptr;
  ECSCoefficients ecs = ecsEntry("R134A", "NUL", 0.468932, 299.363);
  s.onlyEcs(&ecs);
  TransportPropertiesCData t(s.eos, nullptr);
  ASSERT_EQ(t.viscosityModel, VISCOSITY_ECS);
  ASSERT_EQ(t.conductivityModel, CONDUCTIVITY_ECS);
  ASSERT_NE(t.referenceTransport, nullptr);
  EXPECT_TRUE(t.ownsCriticalEnhancement);
  ASSERT_NE(t.criticalEnhancement(), nullptr);
  EXPECT_EQ(t.criticalEnhancement()->qdinvers, 5e-10);
  EXPECT_EQ(t.referenceEquationOfState->coefficients.numberOfSatTablePoints, 300);
  const BaseTransportProperties& ref = *t.referenceTransport;
  EXPECT_EQ(ref.viscosityModel, VISCOSITY_VS1);

  // Gas states take the simple scaling, liquid ones the conformal solver:
  // both must give f = h = 1, so the background terms are the reference's.
  struct Point {
    double d, T;
  } points[] = {{20, 300}, {1200, 300}, {1000, 350}};
  for (const Point& p : points) {
    const Transport x = transportAt(t, p.d, p.T);
    const double kappa = propertiesAt(s.eos, p.d, p.T).kappa;
    const double eta0 = t.VS0_diluteGas_HardCoded(p.T) * 1e-6;
    const double etaB = ref.etaB(p.d, p.T, kappa);
    EXPECT_NEAR(x.eta - eta0, etaB, 1e-8 * x.eta) << p.d << " " << p.T;
    EXPECT_GT(x.lambda, 0.0);
  }
  // Starting off the state, the solver comes back to it.
  double ar, ar_t, ar_d, ar_tt, ar_dd, ar_dt;
  const auto& rp = s.eos.coefficients.selectedEquationOfState->RealPart;
  const double delta = 1200 / rp.ReducingParameterForDensity_SI, tau = rp.ReducingParameterForTemperature / 300;
  s.eos.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &ar, &ar_t, &ar_d, &ar_tt, &ar_dd, &ar_dt, std::log(tau),
                                              std::log(delta));
  double T0 = 310, d0 = 1150;
  const int iterations = t.CONFTD(ar, 1 + delta * ar_d, T0, d0);
  EXPECT_LT(iterations, 50);
  EXPECT_NEAR(T0, 300, 1e-7);
  EXPECT_NEAR(d0, 1200, 1e-7);
}

// Builds objects with a recording host and tells whether a message held
// every given piece of text.
class HelmholtzTransportMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    korvella::test::clearRecordedMessages();
    host = korvella::test::newRecordingContext();
  }
  void TearDown() override { host->destroy(host); }
  static bool reported(std::initializer_list<const char*> pieces) {
    for (const std::string& m : korvella::test::recordedTexts()) {
      bool all = true;
      for (const char* piece : pieces) all = all && m.find(piece) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  korvella::test::MessageStateGuard guard;
  CallbackFunctions* host = nullptr;
};

TEST_F(HelmholtzTransportMessages, ReferenceThatNeedsEcsItselfIsRefused) {
  // R12 maps onto R134A in the database: as a reference it would chain, and
  // as its own reference it would come straight back.
  for (const char* fluid : {"R134A", "R12"}) {
    korvella::test::clearRecordedMessages();
    SwappedSet s(fluid);
    ECSCoefficients ecs = ecsEntry("R12", "NUL", 0.5186, 297.24);
    s.onlyEcs(&ecs);
    TransportPropertiesCData t(s.eos, host);
    EXPECT_EQ(t.viscosityModel, 0) << fluid;
    EXPECT_EQ(t.conductivityModel, 0) << fluid;
    EXPECT_EQ(t.referenceTransport, nullptr) << fluid;
    EXPECT_TRUE(reported({"R12", "no correlation of its own"})) << fluid;
  }
}

TEST_F(HelmholtzTransportMessages, UnsupportedLennardJonesEstimateFailsWithAMessage) {
  SwappedSet s("R134A");
  ECSCoefficients ecs = ecsEntry("R134A", "NUL", 0.468932, 299.363);
  ecs.LJ_flag = 2;
  s.onlyEcs(&ecs);
  TransportPropertiesCData t(s.eos, host);
  const Transport x = transportAt(t, 1200, 300);
  EXPECT_EQ(x.eta, -1.0);
  EXPECT_EQ(x.lambda, -1.0);
  EXPECT_TRUE(reported({"LJ_flag 2", "not implemented"}));
}

TEST(HelmholtzTransport, ConductivityFormDetails) {
  SwappedSet s("R134A");
  // A heat-capacity factor as the second dilute term multiplies only the first.
  ThermalConductivityCoefficients k = *s.set.ThermalConductivity;
  double c[] = {0.01, 0.5};
  double e[] = {0, -99};
  k.N_diluteNumerator = 2;
  k.N_diluteDenominator = 0;
  k.c_dn = c;
  k.e_dn = e;
  s.set.ThermalConductivity = &k;
  TransportPropertiesCData t(s.eos, nullptr);
  const double R = s.eos.coefficients.selectedEquationOfState->RealPart.GasConstant;
  EXPECT_DOUBLE_EQ(t.TCX1_diluteGasContribution(0, 300, 4.0), 0.01 * (1 + 0.5 * R * 1.5));

  // The cut-off of the correlation length is continuous at T_ref - 5.
  CriticalEnhancementCoefficients ce = *t.criticalEnhancement();
  ce.cutoff = 1;
  ce.crit_T_ref = 400;
  const double d = 515, Tcut = ce.crit_T_ref - 5;
  const double below = t.TK3_CorrelationLength(ce, d, Tcut, propertiesAt(s.eos, d, Tcut).kappa);
  ASSERT_GT(below, 0.0);
  const double above = t.TK3_CorrelationLength(ce, d, Tcut + 1e-9, propertiesAt(s.eos, d, Tcut + 1e-9).kappa);
  EXPECT_NEAR(above, below, 1e-6 * below);
  const double later = t.TK3_CorrelationLength(ce, d, Tcut + 10, propertiesAt(s.eos, d, Tcut + 10).kappa);
  EXPECT_NEAR(later, below * std::exp(-1.0), 1e-9 * below);
}

TEST(HelmholtzTransport, EveryDatabaseFluidGivesPlausibleValues) {
  // Supercritical gas and dense states: whatever form a fluid has (own,
  // corresponding states, ammonia's enhancement), a value is either the
  // "no form" marker or a physical magnitude.
  int withViscosity = 0, withConductivity = 0, onCorrespondingStates = 0;
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const std::string name = helmholtzDatabase[i].fluidName;
    if (name == "WATER") continue;
    HelmholtzEquationOfState eos(name.c_str(), "", false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << name;
    TransportPropertiesCData t(eos, nullptr);
    withViscosity += t.viscosityModel != 0;
    withConductivity += t.conductivityModel != 0;
    onCorrespondingStates += t.viscosityModel == VISCOSITY_ECS;
    const double Tc = eos.coefficients.CriticalTemperatureCalc_SI, rhoc = eos.coefficients.CriticalDensityCalc_SI;
    for (const double dr : {0.05, 1.0, 2.0}) {
      const Transport x = transportAt(t, dr * rhoc, 1.3 * Tc);
      if (t.viscosityModel != 0) {
        EXPECT_TRUE(x.eta > 1e-7 && x.eta < 1e-3) << name << " " << dr << " eta " << x.eta;
      } else {
        EXPECT_EQ(x.eta, 1e-20) << name;
      }
      if (t.viscosityModel != 0 && t.conductivityModel != 0) {
        EXPECT_TRUE(x.lambda > 1e-3 && x.lambda < 1) << name << " " << dr << " lambda " << x.lambda;
      } else {
        EXPECT_EQ(x.lambda, 1e-20) << name;
      }
    }
  }
  EXPECT_GT(withViscosity, 30);
  EXPECT_GT(withConductivity, 30);
  EXPECT_GT(onCorrespondingStates, 10);
}

TEST(HelmholtzTransport, AmmoniaUsesItsOwnEnhancement) {
  HelmholtzEquationOfState eos("AMMONIA", "", false, 150, nullptr);
  TransportPropertiesCData t(eos, nullptr);
  EXPECT_EQ(t.criticalEnhancementModel, ENHANCEMENT_NH3);
  // Largest next to the critical point, and finite on both sides of it.
  const double far = t.NH3_CriticalEnhancementConductivity({}, 400, 500, 0, 0, 0, 0);
  const double near = t.NH3_CriticalEnhancementConductivity({}, 230, 406, 0, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(far) && std::isfinite(near));
  EXPECT_GT(near, far);
  EXPECT_GE(far, 0.0);
}

TEST(HelmholtzTransport, CompiledInRecordsAreNeverWritten) {
  const HelmholtzCoefficients* entry = nullptr;
  for (int i = 0; i < helmholtzDatabase_size; ++i)
    if (std::strcmp(helmholtzDatabase[i].fluidName, "R134A") == 0) entry = &helmholtzDatabase[i];
  ASSERT_NE(entry, nullptr);
  HelmholtzEquationOfState eos("R134A", "", false, 150, nullptr);
  TransportPropertiesWater water(eos);  // writes the water constants into its own entry
  EXPECT_GT(eos.coefficients.TransportProperties->Viscosity->BackgroundReducingParameterForDensity_SI, 0.0);
  EXPECT_EQ(entry->TransportProperties->Viscosity->BackgroundReducingParameterForDensity_SI, 0.0);
  EXPECT_EQ(entry->TransportProperties->CriticalEnhancement->r0,
            eos.coefficients.TransportProperties->CriticalEnhancement->r0);
  EXPECT_NE(water.criticalEnhancement()->r0, entry->TransportProperties->CriticalEnhancement->r0);
}

TEST(HelmholtzTransport, CompiledSaturationTablesCarryTransport) {
  // The compiled-in tables were made with the fluids' transport objects:
  // saturated states read from them match the published saturation rows.
  for (const char* fluid : {"R134A", "WATER"}) {
    HelmholtzEquationOfStateVLE eos(fluid, "", false, 150, nullptr);
    HelmholtzSplineInterpolationForSaturationProperties table(&eos);
    ASSERT_TRUE(table.LinkSaturationData(fluid) && table.PrepareSaturationSplines()) << fluid;
    int rows = 0;
    for (const auto& c : kFluidTransportChecks) {
      const bool liquid = std::strcmp(c.section, "sat_liq") == 0;
      if (std::strcmp(c.fluid, fluid) != 0 || (!liquid && std::strcmp(c.section, "sat_vap") != 0)) continue;
      // Away from the critical point, where the table's splines are smooth.
      if (c.T > 0.95 * eos.coefficients.CriticalTemperatureCalc_SI) continue;
      ++rows;
      StatePointData bubble{}, dew{};
      table.SetSaturationProperties_T(c.T, &bubble, &dew, nullptr);
      const StatePointData& s = liquid ? bubble : dew;
      EXPECT_NEAR(s.eta, c.eta, 1e-4 * c.eta) << fluid << " " << c.section << " " << c.T;
      EXPECT_NEAR(s.lambda, c.lambda, 1e-4 * c.lambda) << fluid << " " << c.section << " " << c.T;
    }
    EXPECT_GE(rows, 4) << fluid;
  }
}

TEST(HelmholtzTransport, LennardJonesParametersScaledFromTheReference) {
  // R12 on R134A with the parameters estimated from R134A's: energy by the
  // reducing temperatures, diameter by the cube root of the molar volumes.
  SwappedSet s("R12");
  ECSCoefficients ecs = *s.set.ExtendedCorrespondingStates;
  ecs.LJ_flag = 0;
  s.set.ExtendedCorrespondingStates = &ecs;
  TransportPropertiesCData t(s.eos, nullptr);
  ASSERT_NE(t.hardCodedViscosity, nullptr);
  HelmholtzEquationOfState r134a("R134A", "", false, 150, nullptr);
  const auto& own = s.eos.coefficients.selectedEquationOfState->RealPart;
  const auto& ref = r134a.coefficients.selectedEquationOfState->RealPart;
  const ViscosityCoefficients& rv = *r134a.coefficients.TransportProperties->Viscosity;
  EXPECT_DOUBLE_EQ(t.hardCodedViscosity->epsilonOverK,
                   own.ReducingParameterForTemperature / ref.ReducingParameterForTemperature * rv.LJ_epskappa);
  EXPECT_DOUBLE_EQ(t.hardCodedViscosity->sigma,
                   rv.LJ_sigma * std::cbrt(ref.ReducingParameterForDensity / own.ReducingParameterForDensity));
  EXPECT_GT(transportAt(t, 1300, 300).eta, 0.0);
}
