// REFPROP media end to end: one- and two-phase states, transport and surface
// tension through the exported functions, round trips between the input
// pairs, derivatives of two-phase states, and the retries of the one-phase
// (p,h) state.
#include <algorithm>
#include <cstring>
#include <string>

#include "support/raoult_binary.h"
#include "korvella/vlefluid.h"
#include "refprop_fixture.h"
#include "shared_library_host.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/helmholtz/generated/model_checks.h"

using namespace korvella::test;
using Korvella::RefpropModel;

namespace {

// The comparison with -1 is exact because -1 is a marker, not a measured value. The bound scales
// with the expected value, so an expected zero demands an exact zero.
void expectRelative(double actual, double expected, double tolerance, const char* what) {
  if (expected == -1.0) return;  // not given by the table
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

// Runs one fluid's published one-phase and two-phase rows through functions looked up by name in
// the shared library. Each density is asked for by object, by medium name and as part of a block,
// so the three routes are held to the same table.
void checkRows(const SharedLibraryHost& host, const char* fluid, bool transport) {
  SCOPED_TRACE(fluid);
  const std::string medium = std::string("REFPROP.") + fluid;
  void* o = host.create(medium.c_str(), 1);
  ASSERT_NE(o, nullptr);
  // The outputs are d, h, s for the (p,T) block but d, s, T for the (p,h) block. Both pointers
  // have the same type, so the compiler would not notice a mix-up.
  auto block_pT = host.function<void (*)(double, double, const double*, void*, double*, double*,
                                         double*)>("Korvella_VLEFluid_properties_pTxi");
  auto block_ph = host.function<void (*)(double, double, const double*, void*, double*, double*,
                                         double*)>("Korvella_VLEFluid_properties_phxi");
  const double h0 = host.object("specificEnthalpy", "pTxi", 101325, 298.15, o);
  const double s0 = host.object("specificEntropy", "pTxi", 101325, 298.15, o);
  const double Tc = host.object("criticalTemperature", "xi", 0, 0, o);
  // The critical temperature takes only a composition and an object, so it is looked up with that
  // signature. The value tc decides below which rows count as near-critical.
  auto critical = host.function<double (*)(const double*, void*)>(
      "Korvella_VLEFluidObjectFunctions_criticalTemperature_xi");
  const double tc = critical(nullptr, o);
  (void)Tc;
  // The bridge evaluates transport at the limits of the library's transport
  // models outside them (with a warning); compare inside them only.
  RecordingContext context;
  // This second model serves only to read the transport limits and the molar mass; the compared
  // values come from the shared library's object.
  auto* limits = dynamic_cast<RefpropModel*>(Korvella::ModelMap::getVLEFluidModel(
      medium.c_str(), 7, nullptr, 1, nullptr, nullptr, context, 1));
  ASSERT_NE(limits, nullptr);
  const double M = limits->M_i[0];
  // The density limit is molar, so d is converted first: 1000 kg/m3 at 0.018 kg/mol is about 55.6
  // mol/l. The margins of 0.001 keep rows lying right on a limit out of the comparison.
  auto inRange = [&](double T, double d) {
    return T > std::max(limits->viscosityTmin, limits->thermalConductivityTmin) + 0.001 &&
           0.001 * d / M < limits->thermalConductivityDmax - 0.001;
  };
  int rows = 0;
  for (const ModelCheck& r : kModelChecks) {
    if (std::strcmp(r.fluid, fluid) != 0) continue;
    const std::string section = r.section;
    SCOPED_TRACE(section + " T=" + std::to_string(r.T) + " p=" + std::to_string(r.p));
    // Closeness in temperature alone is not enough: a thin gas at 0.1 MPa and the critical
    // temperature behaves smoothly and keeps the tight bound of 1e-6.
    const bool nearCritical = std::fabs(r.T - tc) < 2 && r.p > 0.9e6;
    const double one = nearCritical ? 1e-4 : 1e-6;
    if (section == "pT" || section == "anchor") {
      ++rows;
      expectRelative(host.object("density", "pTxi", r.p, r.T, o), r.rho, one, "d");
      expectRelative(host.byName("density", "pTxi", r.p, r.T, medium.c_str()), r.rho, one, "d by name");
      double d, h, s;
      block_pT(r.p, r.T, nullptr, o, &d, &h, &s);
      expectRelative(d, r.rho, one, "d block");
      EXPECT_NEAR(h - h0, r.dh, one * std::fabs(r.dh) + 1e-3) << "dh";
      EXPECT_NEAR(s - s0, r.ds, one * std::fabs(r.ds) + 1e-6) << "ds";
      expectRelative(host.object("specificIsobaricHeatCapacity", "pTxi", r.p, r.T, o), r.cp, one, "cp");
      expectRelative(host.object("specificIsochoricHeatCapacity", "pTxi", r.p, r.T, o), r.cv, one, "cv");
      expectRelative(host.object("speedOfSound", "pTxi", r.p, r.T, o), r.w, one, "w");
      if (transport && inRange(r.T, r.rho)) {
        expectRelative(host.object("dynamicViscosity", "pTxi", r.p, r.T, o), r.eta, 1e-4, "eta");
        expectRelative(host.object("thermalConductivity", "pTxi", r.p, r.T, o), r.lambda, 1e-4, "lambda");
      }
    } else if (section == "ph") {
      ++rows;
      // Strictly between 0 and 1 means two phases. The marker -1 and the end values 0 and 1 are
      // treated as one phase.
      const bool twoPhase = r.q > 0 && r.q < 1;
      const double tolerance = twoPhase ? 1e-5 : one;
      // The table holds enthalpy differences, so the library's own value at the reference state is
      // added to get an input on its scale.
      const double h = h0 + r.dh;
      double d, s, T;
      block_ph(r.p, h, nullptr, o, &d, &s, &T);
      expectRelative(T, r.T, tolerance, "T");
      expectRelative(d, r.rho, tolerance, "d");
      EXPECT_NEAR(s - s0, r.ds, tolerance * std::fabs(r.ds) + 1e-6) << "ds";
      expectRelative(host.byName("temperature", "phxi", r.p, h, medium.c_str()), r.T, tolerance, "T by name");
      // Quality is compared inside the dome; heat capacity, speed of sound and viscosity are
      // compared for one-phase rows only.
      if (twoPhase) {
        expectRelative(host.object("steamMassFraction", "phxi", r.p, h, o), r.q, 1e-5, "q");
      } else {
        expectRelative(host.object("specificIsobaricHeatCapacity", "phxi", r.p, h, o), r.cp, one, "cp");
        expectRelative(host.object("speedOfSound", "phxi", r.p, h, o), r.w, one, "w");
        if (transport && inRange(r.T, r.rho))
          expectRelative(host.object("dynamicViscosity", "phxi", r.p, h, o), r.eta, 1e-4, "eta");
      }
    }
  }
  // Guards against a table or a name that matches hardly any rows, which would let the loop pass
  // unnoticed.
  EXPECT_GT(rows, 10);
  host.destroy(o);
}

TEST(RefpropStates, PublishedStatesThroughTheSharedLibrary) {
  SharedLibraryHost host;
  ASSERT_TRUE(host.loaded());
  RefpropDataFolder folder;
  // The shared library is told the data folder by its own call, which has to come before checkRows
  // creates the first object.
  host.setDataPath(folder.root().string());
  checkRows(host, "R134A", true);
  checkRows(host, "WATER", true);
  checkRows(host, "CO2", false);
}

// Gives each test one object, a call log of the library and a record of the messages. TearDown
// runs before the members are destroyed, so the object goes while the folder, library and context
// still exist.
class RefpropPure : public ::testing::Test {
 protected:
  // The callback variant is used so that the object's messages arrive in the context, where tests
  // can read them.
  void open(const char* name) {
    object = Korvella_VLEFluid_createExternalObject_callbackFunctions(name, 1, nullptr, 1, context);
    ASSERT_NE(object, nullptr) << name;
    cache = static_cast<VLEFluidMixtureCache*>(object);
  }
  void TearDown() override {
    if (object) Korvella_VLEFluid_destroyExternalObject(object);
  }
  RefpropDataFolder folder;
  RefpropDouble library;
  RecordingContext context;
  // Stays null until an object is made, and TearDown relies on that to skip the release when
  // creation failed.
  void* object = nullptr;
  // Points into the object itself and shows the state of the latest call, so it must not be used
  // once the object is destroyed.
  VLEFluidMixtureCache* cache = nullptr;
};

// Each state starts from (p,h). Its density, entropy and temperature are then fed back in through
// the other pairs, which must lead to the same enthalpy or pressure.
TEST_F(RefpropPure, OnePhaseStatesRoundTripThroughEveryPair) {
  open("REFPROP.R134A");
  const double points[][2] = {{1e5, 4.3e5}, {1e6, 2.2e5},  {1e6, 4.6e5},
                              {5e6, 3.0e5}, {8e6, 5.5e5},  {2e4, 3.9e5}};
  for (const auto& pt : points) {
    const double p = pt[0], h = pt[1];
    SCOPED_TRACE(std::to_string(p) + " " + std::to_string(h));
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, object, &d, &s, &T);
    ASSERT_GT(d, 0);
    // A quality of exactly 0 or 1 marks a single phase. Between them, pressure and temperature
    // would no longer fix the state and the first round trip could not work.
    ASSERT_TRUE(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, object) == 0 ||
                Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, object) == 1);
    // These are reused by all blocks below, and the output order follows the input pair: (p,T)
    // returns d, h, s, whereas (d,T) returns h, p, s.
    double dd, hh, ss, pp, TT;
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, object, &dd, &hh, &ss);
    EXPECT_LT(relative(hh, h), 1e-8);
    Korvella_VLEFluid_properties_psxi(p, s, nullptr, object, &dd, &hh, &TT);
    EXPECT_LT(relative(hh, h), 1e-8);
    Korvella_VLEFluid_properties_pdxi(p, d, nullptr, object, &hh, &ss, &TT);
    EXPECT_LT(relative(hh, h), 1e-8);
    Korvella_VLEFluid_properties_dTxi(d, T, nullptr, object, &hh, &pp, &ss);
    EXPECT_LT(relative(pp, p), 1e-8);
    EXPECT_LT(relative(hh, h), 1e-8);
    Korvella_VLEFluid_properties_Tsxi(T, s, nullptr, object, &dd, &hh, &pp);
    EXPECT_LT(relative(pp, p), 1e-8);
    // (T,h) names a compressed liquid and a two-phase state of tiny quality
    // alike (its enthalpy exceeds the saturated liquid's at T): vapour only.
    if (T > Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, object)) {
      Korvella_VLEFluid_properties_Thxi(T, h, nullptr, object, &dd, &pp, &ss);
      EXPECT_LT(relative(pp, p), 1e-8);
    }
  }
}

// With density and temperature given, the two saturated densities already settle the quality, so
// no flash routine may appear in the log.
TEST_F(RefpropPure, DensityAndTemperatureInsideTheDomeCallNoFlash) {
  open("REFPROP.R134A");
  const double T = 280, dl = Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(T, nullptr, object);
  const double dv = Korvella_VLEFluidObjectFunctions_dewDensity_Txi(T, nullptr, object);
  const double d = 0.5 * (dl + dv);
  // The saturated densities are fetched before the log is emptied, so that only the quality call
  // is examined.
  library.reset();
  const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(d, T, nullptr, object);
  // Quality is a mass share and therefore linear in specific volume, not in density. With 1000 and
  // 20 kg/m3 the mean density of 510 kg/m3 gives a quality of only 0.0196.
  EXPECT_NEAR(q, (1 / d - 1 / dl) / (1 / dv - 1 / dl), 1e-14);
  for (int i = 0; i < library.logLength(); ++i) {
    const std::string e = library.logEntry(i);
    EXPECT_TRUE(e.find("FLSH") == std::string::npos && e.find("ABFL2") == std::string::npos &&
                e.find("FL1") == std::string::npos)
        << e;
  }
}

// Checks derivatives inside the dome against central differences of the same model's states, so
// the reference needs no outside data.
TEST_F(RefpropPure, TwoPhaseDerivativesAgreeWithFiniteDifferences) {
  open("REFPROP.R134A");
  const double p = 8e5, h = 3.2e5;
  // A quality well above zero keeps the small steps below inside the dome, where the density has
  // no kink.
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, object), 0.1);
  const double drhodp = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi(p, h, nullptr, object);
  const double drhodh = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(p, h, nullptr, object);
  const double d = Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, object);
  const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, object);
  const double cv = Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_phxi(p, h, nullptr, object);
  // Steps in Pa, J/kg and K.
  const double dp = 50, dh = 20, dT = 0.01;
  auto rho = [&](double pp, double hh) {
    return Korvella_VLEFluidObjectFunctions_density_phxi(pp, hh, nullptr, object);
  };
  EXPECT_LT(relative((rho(p + dp, h) - rho(p - dp, h)) / (2 * dp), drhodp), 1e-4);
  EXPECT_LT(relative((rho(p, h + dh) - rho(p, h - dh)) / (2 * dh), drhodh), 1e-4);
  // The isochoric heat capacity is the slope of internal energy at fixed density, so u is formed
  // as h - p/d with d held and only the temperature moved.
  auto u = [&](double TT) {
    double hh, pp, ss;
    Korvella_VLEFluid_properties_dTxi(d, TT, nullptr, object, &hh, &pp, &ss);
    return hh - pp / d;
  };
  EXPECT_LT(relative((u(T + dT) - u(T - dT)) / (2 * dT), cv), 1e-4);

  // kappa and beta of a two-phase state weight the phases' by volume: they
  // meet the saturated liquid's at the bubble line and the vapour's at the dew
  // line.
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, object);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, object);
  const double kl = Korvella_VLEFluidObjectFunctions_bubbleIsothermalCompressibility_pxi(p, nullptr, object);
  const double bv = Korvella_VLEFluidObjectFunctions_dewIsobaricThermalExpansionCoefficient_pxi(p, nullptr, object);
  // A shift of 1e-6 J/kg puts the state just inside the dome, so the two-phase weighting is used
  // while the other phase has next to no share.
  EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi(p, hl + 1e-6, nullptr, object), kl), 1e-6);
  EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi(p, hv - 1e-6, nullptr, object), bv), 1e-6);
}

// Two objects of the same fluid answer the same state, one with the default and one with the
// option, and each result is rebuilt from its own cache.
TEST_F(RefpropPure, HeatCapacityRatioOfTwoPhaseStatesByModel) {
  open("REFPROP.R134A");
  void* old = Korvella_VLEFluid_createExternalObject("REFPROP.R134A(USEOLDTWOPHASEGAMMA=TRUE)", 1,
                                                     nullptr, 1, "old");
  ASSERT_NE(old, nullptr);
  const double p = 8e5, h = 3.2e5;
  const double gamma = Korvella_VLEFluidObjectFunctions_heatCapacityRatio_phxi(p, h, nullptr, object);
  const double gammaOld = Korvella_VLEFluidObjectFunctions_heatCapacityRatio_phxi(p, h, nullptr, old);
  auto* c = static_cast<VLEFluidMixtureCache*>(old);
  // The cache still holds the (p,h) state of the call above; another call on this object before
  // the check would replace it.
  const KorvellaFullState& s = c->state;
  // With the option the ratio comes from the compressibility and density derivatives of the
  // two-phase state as a whole.
  EXPECT_LT(relative(gammaOld, s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi)), 1e-12);
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  // The heat capacity ratio of one phase, as isothermal over isentropic compressibility. The two
  // density derivatives at constant enthalpy and constant pressure are first built from d, kappa,
  // beta and cp, and together they give the isentropic slope.
  auto G = [](const KorvellaFullState& x) {
    const double dp = x.d * x.kappa - x.beta * (x.T * x.beta - 1) / x.cp, dh = -x.d * x.beta / x.cp;
    return x.kappa * x.d * x.d / (x.d * dp + dh);
  };
  const double q = cache->q;
  // By default the ratios of the saturated liquid and vapour are weighted by mass.
  EXPECT_LT(relative(gamma, (1 - q) * G(l) + q * G(v)), 1e-12);
  // The two models must differ by more than 0.1 percent here, otherwise the option could be
  // ignored without either check noticing.
  EXPECT_GT(std::fabs(gamma - gammaOld), 1e-3 * gamma);
  Korvella_VLEFluid_destroyExternalObject(old);
}

TEST_F(RefpropPure, TransportAndSurfaceTension) {
  // The fixture's open() passes 1, which yields no surface tension, so the object is made here
  // with 5. Storing it in the same member leaves its release to TearDown.
  object = Korvella_VLEFluid_createExternalObject_callbackFunctions("REFPROP.WATER", 5, nullptr, 1,
                                                                   context);
  ASSERT_NE(object, nullptr);
  double Pr, lambda, eta, sigma;
  Korvella_VLEFluid_transportProperties_pTxi(1e5, 300, nullptr, object, &Pr, &lambda, &eta, &sigma);
  EXPECT_GT(eta, 0);
  EXPECT_GT(lambda, 0);
  // The Prandtl number must be consistent with the separately queried heat capacity: Pr = eta * cp
  // / lambda.
  EXPECT_LT(relative(Pr, eta * Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(1e5, 300, nullptr, object) / lambda), 1e-12);
  // IAPWS: 71.69 mN/m at 300 K.
  EXPECT_LT(relative(sigma, 0.07169), 1e-3);
  // At and above the critical temperature there is no surface.
  Korvella_VLEFluid_transportProperties_pTxi(3e7, 700, nullptr, object, &Pr, &lambda, &eta, &sigma);
  // Zero is a real answer here, while -1 below means that the value is not available.
  EXPECT_EQ(sigma, 0);
  EXPECT_GT(eta, 0);
  // Without surface tension asked for, none.
  void* plain = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 1, nullptr, 1, "plain");
  Korvella_VLEFluid_transportProperties_pTxi(1e5, 300, nullptr, plain, &Pr, &lambda, &eta, &sigma);
  EXPECT_EQ(sigma, -1);
  EXPECT_GT(eta, 0);
  Korvella_VLEFluid_destroyExternalObject(plain);
}

// Missing transport values are all reported as -1, and the medium stays usable for thermodynamic
// states, as the density shows.
TEST_F(RefpropPure, PseudoPureMediaHaveNoTransport) {
  open("REFPROP.R404A.PPF");
  double Pr, lambda, eta, sigma;
  Korvella_VLEFluid_transportProperties_pTxi(1e5, 300, nullptr, object, &Pr, &lambda, &eta, &sigma);
  EXPECT_EQ(Pr, -1);
  EXPECT_EQ(lambda, -1);
  EXPECT_EQ(eta, -1);
  EXPECT_EQ(sigma, -1);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, object), 0);
}

// Makes the library's (p,h) routines fail a set number of times and reads from the call log which
// routine was tried next.
TEST_F(RefpropPure, RetriesOfTheOnePhaseEnthalpyState) {
  open("REFPROP.R134A");
  const double p = 2e5, h = 4.3e5;
  const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, object);
  // Keeps the order of the calls and drops everything that is not a (p,h) flash; a log entry
  // starts with the routine name, followed by a blank. The prefix matches both PHFL1dll and
  // PHFLSHdll.
  auto routines = [&]() {
    std::vector<std::string> names;
    for (int i = 0; i < library.logLength(); ++i) {
      const std::string e = library.logEntry(i);
      const std::string name = e.substr(0, e.find(' '));
      if (name.find("PHFL") == 0) names.push_back(name);
    }
    return names;
  };
  // The routine to fail, the error code it returns, how many of its calls fail, and the sequence
  // of calls expected as a result.
  struct Case {
    const char* inject;
    int code;
    int count;
    std::vector<std::string> calls;
  };
  // One failure is cured by a second PHFL1dll call, whether the code is positive or negative. Only
  // two failures in a row lead on to PHFLSHdll.
  const Case cases[] = {
      {"PHFL1dll", 5, 1, {"PHFL1dll", "PHFL1dll"}},
      {"PHFL1dll", -1, 1, {"PHFL1dll", "PHFL1dll"}},
      {"PHFL1dll", 5, 2, {"PHFL1dll", "PHFL1dll", "PHFLSHdll"}},
  };
  double shift = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inject) + " " + std::to_string(c.code));
    library.reset();
    library.inject(c.inject, c.code, 0, c.count);
    shift += 1000;  // a new state each time, far enough to take the guess from the saturation
    const double t = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h + shift, nullptr, object);
    EXPECT_EQ(routines(), c.calls);
    EXPECT_GT(t, T);
  }
  // Every attempt failing: the message, q -1 and every value -1.
  library.reset();
  // Two failures of PHFL1dll and one of PHFLSHdll use up all three attempts.
  library.inject("PHFL1dll", -1, 0, 2);
  library.inject("PHFLSHdll", 5, 0, 1);
  // Taking the messages empties the record, so the one searched for below must come from the
  // failing call.
  context.take();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h + 5e4, nullptr, object), -1);
  EXPECT_EQ(routines(), (std::vector<std::string>{"PHFL1dll", "PHFL1dll", "PHFLSHdll"}));
  bool reported = false;
  for (const std::string& m : context.take()) reported |= m.find("Could not calculate dT from ph") != std::string::npos;
  EXPECT_TRUE(reported);
  // The injected failures are spent by now, so -1 here shows that the failed state is kept for the
  // same inputs and not computed again.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h + 5e4, nullptr, object), -1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(p, h + 5e4, nullptr, object), -1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(p, h + 5e4, nullptr, object), -1);
}

// A plain gfortran build of an older release: every routine only as a
// lower-case name with a trailing underscore, and no FLAGSdll.
TEST(RefpropOlderLibrary, UnderscoredNamesWithoutFlagsServeEveryState) {
  // The folder and the call log both have to name the underscored build, so that the log read here
  // belongs to the library the models load.
  RefpropDataFolder folder({"R134A.FLD", "WATER.FLD"}, KORVELLA_REFPROP_DOUBLE_UNDERSCORED);
  RefpropDouble library(KORVELLA_REFPROP_DOUBLE_UNDERSCORED);
  RecordingContext context;
  // The option asks for something that needs FLAGSdll. Creation must still succeed, with a message
  // naming both the routine and the option.
  void* object = Korvella_VLEFluid_createExternalObject_callbackFunctions("REFPROP.R134A(GASCONSTANT=1)", 0,
                                                                          nullptr, 1, context);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(library.count("FLAGSdll"), 0);
  // Each call takes the messages away, so it answers only for those that arrived since the last
  // take.
  auto saidFlags = [&] {
    const std::vector<std::string> said = context.take();
    return std::any_of(said.begin(), said.end(), [](const std::string& m) {
      return m.find("does not export FLAGSdll") != std::string::npos &&
             m.find("GASCONSTANT") != std::string::npos;
    });
  };
  EXPECT_TRUE(saidFlags());
  for (double h : {4.3e5, 4.4e5, 2.0e5})
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(2e5, h, nullptr, object), 200);
  // Calls are counted under the usual routine name, although this build exports it in lower case
  // with an underscore.
  EXPECT_GT(library.count("PHFL1dll"), 0);
  context.take();
  // Another model in between makes the first one set itself up again: the
  // missing routine is not said again.
  void* water = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 0, nullptr, 1, "w");
  ASSERT_NE(water, nullptr);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, water), 990);
  context.take();
  // Messages and log are both emptied before the next call, so the single SETUPdll and the missing
  // message belong to that one R134A density.
  library.reset();
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 300, nullptr, object), 1000);
  EXPECT_EQ(library.count("SETUPdll"), 1);
  EXPECT_FALSE(saidFlags());
  Korvella_VLEFluid_destroyExternalObject(water);
  Korvella_VLEFluid_destroyExternalObject(object);
}

// Sets up a two-component mixture whose properties can be calculated independently with the binary
// helper functions.
class RefpropBinaryStates : public ::testing::Test {
 protected:
  void SetUp() override {
    object = Korvella_VLEFluid_createExternalObject("REFPROP.ANALYTICA|REFPROP.ANALYTICB", 1, xi, 2, "b");
    ASSERT_NE(object, nullptr);
    cache = static_cast<VLEFluidMixtureCache*>(object);
  }
  void TearDown() override { Korvella_VLEFluid_destroyExternalObject(object); }
  // Takes the mass fraction of the first component and gives the rest to the second, so a shifted
  // composition still sums to one.
  double density(double p, double h, double x0) {
    const double c[] = {x0, 1 - x0};
    return Korvella_VLEFluidObjectFunctions_density_phxi(p, h, c, object);
  }
  RefpropDataFolder folder;
  void* object = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  // Mass fractions, already initialised when SetUp passes them on; the density helper uses its own
  // composition instead.
  double xi[2] = {0.4, 0.6};
};

TEST_F(RefpropBinaryStates, CompositionDerivativesAgreeWithFiniteDifferences) {
  namespace B = korvella::test::binary;
  // The binary helpers work with mole fractions, so the mass fraction 0.4 is converted first.
  const double z = B::moleFraction(0.4), p = 8e5;
  const double Tb = B::bubbleTemperature(p, z), Td = B::dewTemperature(p, z);
  // Halfway between the bubble and dew temperatures the mixture is certain to be split into two
  // phases.
  const B::Split mid = B::split(0.5 * (Tb + Td), p, z);
  // The helper's enthalpy is molar and is divided by the molar mass to suit the interface. Being
  // 20 K below the bubble temperature makes this a plain liquid, so the loop covers both a
  // two-phase and a one-phase state.
  const double liquidH = B::hLiquid(Tb - 20, p, z) / B::molarMass(z);
  for (double h : {mid.h, liquidH}) {
    SCOPED_TRACE(h);
    const double derivative =
        Korvella_VLEFluidObjectFunctions_densityDerivativeWRTmassFraction_phxin(p, h, xi, 0, object);
    // The derivative is taken with the second fraction as the remainder, so the difference
    // quotient moves both fractions: 0.4001 goes with 0.5999.
    const double dx = 1e-4;
    EXPECT_LT(relative(derivative, (density(p, h, 0.4 + dx) - density(p, h, 0.4 - dx)) / (2 * dx)), 1e-3);
  }
  // Within 5 J/kg of the bubble enthalpy the enthalpy quotient runs from the
  // bubble point to the point 10 J/kg above it.
  const double hb = B::hLiquid(Tb, p, z) / B::molarMass(z), db = B::liquidDensity(Tb, p, z);
  const double atEdge =
      Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(p, hb + 2, xi, object);
  // At hb + 2 the quotient is anchored to the bubble point, so it spans hb to hb + 10. The density
  // at hb comes from the closed formula and the other one from the library.
  const double d10 = density(p, hb + 10, 0.4);
  EXPECT_LT(relative(atEdge, (d10 - db) / 10), 1e-9);
  // Near the dew enthalpy the upper point is the dew point.
  const double hd = B::hGas(Td, z) / B::molarMass(z), dd = B::vapourDensity(Td, p, z);
  // At hd - 2 the interval starts 5 J/kg lower, at hd - 7, and ends at the dew point instead of
  // beyond it, which makes it 7 J/kg wide.
  const double nearDew =
      Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(p, hd - 2, xi, object);
  EXPECT_LT(relative(nearDew, (dd - density(p, hd - 7, 0.4)) / 7), 1e-9);
}

}  // namespace
