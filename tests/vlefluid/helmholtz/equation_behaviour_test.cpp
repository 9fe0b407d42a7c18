// Construction, term kinds, ideal-gas states, reference-state offsets and the
// closest compiled-in critical point of the Helmholtz equation of state.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "support/recording_context.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

using namespace Korvella::Helmholtz;
using namespace korvella::test;

namespace {

// Value and partial derivatives of one part of the free energy at a reduced state: t and d are the
// first derivatives in tau and delta, tt, dd and dt the second ones. The fields stand in the order
// in which the evaluation functions take their output pointers.
struct Alpha {
  double v, t, d, tt, dd, dt;
};

Alpha ideal(const HelmholtzEquationOfState& eos, double delta, double tau) {
  Alpha a{};
  double lt, ld;
  // The ideal part also hands out the logarithms of tau and delta, which residual() computes for
  // itself, so they are dropped here.
  eos.CalculateFreeEnergy_IdealPart_deltatau(delta, tau, &a.v, &a.t, &a.d, &a.tt, &a.dd, &a.dt, &lt, &ld);
  return a;
}

Alpha residual(const HelmholtzEquationOfState& eos, double delta, double tau) {
  Alpha a{};
  // The logarithms are inputs here, tau's before delta's although delta leads the argument list.
  // All are plain doubles, so a swap would compile and merely give wrong numbers.
  eos.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &a.v, &a.t, &a.d, &a.tt, &a.dd, &a.dt, std::log(tau),
                                            std::log(delta));
  return a;
}

// Every partial derivative against fourth-order central differences of the
// one below it (the non-analytic terms curve too sharply for second order).
template <class F>
void expectConsistentDerivatives(F alpha, double delta, double tau, const std::string& what) {
  // Steps scale with the point, so the outermost samples lie at 1 ± 2e-4 times delta or tau and
  // stay positive, as the logarithms need. At delta 0.3 the step is 3e-5.
  const double hd = 1e-4 * delta, ht = 1e-4 * tau;
  // Five-point stencil without the centre value. For f(x) = x the numerator is -2h + 8h + 8h - 2h
  // = 12h, so the quotient is 1. The member pointer picks the field to difference, which lets the
  // same eight shifted evaluations serve all the checks below.
  auto diff = [](const Alpha& p2, const Alpha& p1, const Alpha& m1, const Alpha& m2, double Alpha::*field,
                 double h) { return (-(p2.*field) + 8 * (p1.*field) - 8 * (m1.*field) + (m2.*field)) / (12 * h); };
  Alpha x = alpha(delta, tau);
  Alpha d2 = alpha(delta + 2 * hd, tau), d1 = alpha(delta + hd, tau), dm1 = alpha(delta - hd, tau),
        dm2 = alpha(delta - 2 * hd, tau);
  Alpha t2 = alpha(delta, tau + 2 * ht), t1 = alpha(delta, tau + ht), tm1 = alpha(delta, tau - ht),
        tm2 = alpha(delta, tau - 2 * ht);
  auto near = [&](double analytic, double fd, const char* name) {
    // The value itself enters the tolerance because the quotient subtracts numbers of its size:
    // where a derivative is near zero, their rounding is all that remains. With a derivative of 2
    // and a value of -1 the allowance is 3e-8 + 1e-10.
    EXPECT_NEAR(analytic, fd, 1e-8 * (std::fabs(analytic) + std::fabs(x.v)) + 1e-10)
        << what << " " << name << " at delta " << delta << ", tau " << tau;
  };
  near(x.d, diff(d2, d1, dm1, dm2, &Alpha::v, hd), "d/ddelta");
  near(x.t, diff(t2, t1, tm1, tm2, &Alpha::v, ht), "d/dtau");
  near(x.dd, diff(d2, d1, dm1, dm2, &Alpha::d, hd), "d2/ddelta2");
  near(x.tt, diff(t2, t1, tm1, tm2, &Alpha::t, ht), "d2/dtau2");
  // The mixed derivative is checked along both routes, as the tau slope of d and as the delta
  // slope of t, so an error in either first derivative cannot hide behind the other.
  near(x.dt, diff(t2, t1, tm1, tm2, &Alpha::d, ht), "d2/ddelta dtau");
  near(x.dt, diff(d2, d1, dm1, dm2, &Alpha::t, hd), "d2/dtau ddelta");
}

}  // namespace

TEST(HelmholtzTerms, EveryTermKindHasConsistentDerivatives) {
  TempFolder folder;
  const std::string path = folder.write("fixture.json", kAllTermsFixture);
  for (const char* code : {"FEQ", "FE1"}) {
    HelmholtzEquationOfState eos(("FILENAME=" + path).c_str(), code, false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << code;
    // The points lie on both sides of delta = 1 and tau = 1. They also keep clear of the
    // association caps at delta 3 and tau 2 that the next test uses: the largest samples are 2.6 *
    // 1.0002 = 2.6005 and 1.9 * 1.0002 = 1.9004. A stencil across a cap would difference over a
    // kink.
    for (auto [delta, tau] : {std::pair{0.3, 1.4}, {0.8, 1.05}, {1.3, 0.8}, {2.6, 1.9}}) {
      expectConsistentDerivatives([&](double d, double t) { return ideal(eos, d, t); }, delta, tau,
                                  std::string(code) + " ideal");
      expectConsistentDerivatives([&](double d, double t) { return residual(eos, d, t); }, delta, tau,
                                  std::string(code) + " residual");
    }
  }
  // The converted fluids, whose published terms use only some of the kinds.
  for (const char* fluid : {"WATER", "CO2", "NITROGEN", "PROPANE", "R134A"}) {
    HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
    for (auto [delta, tau] : {std::pair{0.2, 1.3}, {0.9, 1.02}, {1.1, 0.98}, {2.8, 2.0}}) {
      expectConsistentDerivatives([&](double d, double t) { return ideal(eos, d, t); }, delta, tau,
                                  std::string(fluid) + " ideal");
      expectConsistentDerivatives([&](double d, double t) { return residual(eos, d, t); }, delta, tau,
                                  std::string(fluid) + " residual");
    }
  }
}

TEST(HelmholtzTerms, AssociationCapsKeepTheExpressionAtTheLimits) {
  TempFolder folder;
  const std::string path = folder.write("fixture.json", kAllTermsFixture);
  HelmholtzEquationOfState eos(("FILENAME=" + path).c_str(), "", false, 150, nullptr);
  // Above DensityMax / rho_red = 3 and below T_red / TemperatureMin = 2 the
  // association term is frozen; the other terms still change.
  HelmholtzEquationOfState plain(("FILENAME=" + path).c_str(), "", false, 150, nullptr);
  // Taking the association term out of one of two otherwise equal equations lets a subtraction
  // isolate its contribution. The pointer has to be cleared after the delete, because plain is
  // still evaluated and later destroyed.
  delete plain.coefficients.selectedEquationOfState->SaftAssociating;
  plain.coefficients.selectedEquationOfState->SaftAssociating = nullptr;
  // Delta 3.0 sits exactly on the density cap and 3.5 lies beyond it, while tau 1.5 is below its
  // own cap, so density alone is tested. The check against zero matters: if the term contributed
  // nothing, the two differences would agree trivially.
  const double atCap = residual(eos, 3.0, 1.5).v - residual(plain, 3.0, 1.5).v;
  const double beyond = residual(eos, 3.5, 1.5).v - residual(plain, 3.5, 1.5).v;
  EXPECT_NE(atCap, 0.0);
  EXPECT_DOUBLE_EQ(atCap, beyond);
}

TEST(HelmholtzTerms, WaterAtTheCriticalReducedPointStaysFinite) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  // Water's non-analytic terms are built on a distance from the critical point that is exactly
  // zero here, so their derivatives can run into zero divided by zero. The test asks for finite
  // results and does not fix their values.
  Alpha r = residual(eos, 1.0, 1.0);
  for (double v : {r.v, r.t, r.d, r.tt, r.dd, r.dt}) EXPECT_TRUE(std::isfinite(v));
}

TEST(HelmholtzConstruction, EquationSelectionAndItsMessage) {
  RecordingContext context;
  TempFolder folder;
  const std::string file = "FILENAME=" + folder.write("fixture.json", kAllTermsFixture);

  clearRecordedMessages();
  // An empty code leaves the choice to the record, which gives FEQ; naming FE1 selects the second
  // entry of EOSArray. Both are valid requests, so the message list must still be empty after the
  // two constructions.
  HelmholtzEquationOfState own(file.c_str(), "", false, 150, context);
  EXPECT_STREQ(own.coefficients.selectedEquationOfState->RealPart.BaseModel, "FEQ");
  HelmholtzEquationOfState asked(file.c_str(), "FE1", false, 150, context);
  EXPECT_STREQ(asked.coefficients.selectedEquationOfState->RealPart.BaseModel, "FE1");
  // Only the selected equation is converted to SI units.
  EXPECT_EQ(asked.coefficients.EOSArray[1]->RealPart.ReducingParameterForDensity_SI, 200.0);
  // An equation that was not selected keeps 0 in its _SI fields. Code that reads those fields must
  // therefore go through selectedEquationOfState and not pick an entry of EOSArray directly.
  EXPECT_EQ(asked.coefficients.EOSArray[0]->RealPart.ReducingParameterForDensity_SI, 0.0);
  EXPECT_EQ(asked.coefficients.EOSArray[0]->IdealPart.PressureMax_SI, 0.0);
  EXPECT_TRUE(recordedMessages().empty());

  // An unknown equation code is not fatal: the object falls back to FEQ and reports it. The ASSERT
  // on the message list protects the indexing after it.
  HelmholtzEquationOfState water("WATER", "FEK", false, 150, context);
  EXPECT_TRUE(water.fromDatabase);
  EXPECT_STREQ(water.coefficients.selectedEquationOfState->RealPart.BaseModel, "FEQ");
  ASSERT_FALSE(recordedMessages().empty());
  EXPECT_NE(recordedMessages()[0].text.find("Unknown equation of state \"FEK\", using \"FEQ\" instead"),
            std::string::npos);
  // A compiled-in fluid without transport data: said once at conversion.
  clearRecordedMessages();
  HelmholtzEquationOfState ses36("SES36", "", false, 150, context);
  EXPECT_EQ(recordedMessages().size(), 1u);
  // The size check above does not stop the test, so at() is used: on an empty list it throws,
  // where operator[] would read out of bounds.
  EXPECT_NE(recordedMessages().at(0).text.find("Transport properties are not available for SES36."),
            std::string::npos);
}

TEST(HelmholtzConstruction, UnknownOrUnreadableFluidsStayUninitialised) {
  // The names cover the different ways of loading: an unknown fluid, a lower-case name (the lookup
  // is case-sensitive), a missing user file, a missing path, and a path made of a single quote
  // mark, which the quote removal has to survive. Construction does not throw; callers find out
  // through isInitialized().
  for (const char* name : {"NOSUCHFLUID", "water", "USER_NOSUCHFILE", "FILENAME=/nonexistent/x.json", "FILENAME=\""}) {
    HelmholtzEquationOfState eos(name, "", false, 150, nullptr);
    EXPECT_FALSE(eos.isInitialized()) << name;
  }
}

TEST(HelmholtzConstruction, SaturationTableSizeRule) {
  TempFolder folder;
  const std::string file = "FILENAME=\"" + folder.write("fixture.json", kAllTermsFixture) + "\"";
  // The fixture record brings its own table size of 700. Passing 150 leaves it alone, passing 300
  // replaces it, and for PROPANE the 150 itself ends up in the record.
  HelmholtzEquationOfState keeps(file.c_str(), "", false, 150, nullptr);
  EXPECT_EQ(keeps.coefficients.numberOfSatTablePoints, 700);  // record value kept, quotes removed
  HelmholtzEquationOfState replaced(file.c_str(), "", false, 300, nullptr);
  EXPECT_EQ(replaced.coefficients.numberOfSatTablePoints, 300);
  HelmholtzEquationOfState filled("PROPANE", "", true, 150, nullptr);
  EXPECT_EQ(filled.coefficients.numberOfSatTablePoints, 150);
  EXPECT_TRUE(filled.coefficients.recalculate);
}

TEST(HelmholtzConstruction, UserFluidExportedAndLoadedBackGivesTheSameStates) {
  MessageStateGuard guard;
  TempFolder folder;
  const std::string dataPath = folder.path().string();
  // The array holds a pointer into dataPath, so that string needs a name and must outlive the
  // call; a temporary would leave the pointer dangling.
  const char* paths[] = {dataPath.c_str()};
  Gb_setDataPaths(paths, 1);
  HelmholtzEquationOfState water("WATER", "", false, 150, nullptr);
  // Both offsets are moved before the export so that the file has something particular to carry.
  // If they were lost on the way, p would still agree below but h and s would not.
  ASSERT_TRUE(water.h_resetCoefficient(400, 1.0, 2.0e6));
  ASSERT_TRUE(water.s_resetCoefficient(400, 1.0, 7.0e3));
  writeCoefficientsFromJSONFile("MY/WATER", water.coefficients, nullptr);  // '/' becomes '_'
  HelmholtzEquationOfState user("USER_MY/WATER", "", false, 150, nullptr);
  // The data paths are global state, so they are put back as soon as the fluid is loaded and
  // before the assertion that could end the test.
  Gb_setDataPaths(nullptr, -1);
  ASSERT_TRUE(user.isInitialized());
  // Shows that the record came from the exported file. Ending up at the compiled-in WATER would
  // also give a plausible fluid.
  EXPECT_FALSE(user.fromDatabase);
  for (auto [rho, T] : {std::pair{1.0, 400.0}, {990.0, 320.0}, {300.0, 700.0}}) {
    double p1, h1, s1, p2, h2, s2;
    water.getState(rho, T, &p1, &h1, &s1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    user.getState(rho, T, &p2, &h2, &s2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(p1, p2);
    EXPECT_NEAR(h1, h2, 1e-9 * std::fabs(h1));
    EXPECT_NEAR(s1, s2, 1e-9 * std::fabs(s1) + 1e-9);
  }
}

TEST(HelmholtzStates, NonPositiveTemperatureWritesNothing) {
  HelmholtzEquationOfState eos("NITROGEN", "", false, 150, nullptr);
  double out[17];
  // 42 marks an output as untouched. A non-positive temperature must leave the caller's variables
  // as they were, so a caller that does not check T itself keeps old values, not zeros or NaN.
  for (double& x : out) x = 42.0;
  eos.getState(10, 0, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8], &out[9],
               &out[10], &out[11], &out[12], &out[13], &out[14], &out[15], &out[16]);
  eos.getState_IdealGas(10, -5, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  eos.getState_IdealGas_pT(1e5, 0, &out[0]);
  for (double x : out) EXPECT_EQ(x, 42.0);
}

TEST(HelmholtzStates, IdealGasStateFollowsItsDefinitions) {
  HelmholtzEquationOfState eos("CO2", "", false, 150, nullptr);
  const double R = eos.coefficients.specificGasConstant;
  double rho = 0;
  // Density from pressure and temperature, then pressure back from that density: the round trip
  // ties the two ideal-gas functions together. With p = rho R T, beta reduces to 1/T and kappa to
  // 1/p.
  eos.getState_IdealGas_pT(1e5, 300, &rho);
  EXPECT_DOUBLE_EQ(rho, 1e5 / (R * 300));
  double p, h, s, cp, beta, kappa, hp, hm, sp, sm;
  eos.getState_IdealGas(rho, 300, &p, &h, &s, &cp, &beta, &kappa);
  EXPECT_DOUBLE_EQ(p, 1e5);
  EXPECT_DOUBLE_EQ(beta, 1.0 / 300);
  EXPECT_DOUBLE_EQ(kappa, 1.0 / 1e5);
  // cp = dh/dT of the ideal gas; (ds/dT) at constant p = cp/T.
  eos.getState_IdealGas(rho, 300.01, nullptr, &hp, nullptr, nullptr, nullptr, nullptr);
  // Ideal-gas enthalpy depends on temperature alone, so rho can stay fixed although p then
  // changes. The two samples are 0.02 K apart, hence the divisor.
  eos.getState_IdealGas(rho, 299.99, nullptr, &hm, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(cp, (hp - hm) / 0.02, 1e-6 * cp);
  // Entropy does depend on density, so rho is recomputed at each temperature to hold p at 1e5.
  // With rho fixed the slope would be cv/T instead of cp/T.
  eos.getState_IdealGas(1e5 / (R * 300.01), 300.01, nullptr, nullptr, &sp, nullptr, nullptr, nullptr);
  eos.getState_IdealGas(1e5 / (R * 299.99), 299.99, nullptr, nullptr, &sm, nullptr, nullptr, nullptr);
  EXPECT_NEAR(cp / 300, (sp - sm) / 0.02, 1e-6 * cp / 300);
}

TEST(HelmholtzReferenceState, ResetsReproduceTheChosenValues) {
  HelmholtzEquationOfState eos("R134A", "", false, 150, nullptr);
  auto hs = [&](double rho, double T, bool idealGas) {
    double h = 0, s = 0;
    if (idealGas)
      eos.getState_IdealGas(rho, T, nullptr, &h, &s, nullptr, nullptr, nullptr);
    else
      eos.getState(rho, T, nullptr, &h, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return std::pair{h, s};
  };
  ASSERT_TRUE(eos.s_resetCoefficient(273.15, 1294.8, 1000.0));
  ASSERT_TRUE(eos.h_resetCoefficient(273.15, 1294.8, 200000.0));
  auto [h, s] = hs(1294.8, 273.15, false);
  // The tolerance is absolute: 1e-8 on 200000 is 5e-14 of the value, close to what double
  // precision can give.
  EXPECT_NEAR(h, 200000.0, 1e-8);
  EXPECT_NEAR(s, 1000.0, 1e-10);
  // A second reset starts from zero again; the order does not matter.
  ASSERT_TRUE(eos.h_resetCoefficient(300, 10, -5000.0));
  ASSERT_TRUE(eos.s_resetCoefficient(300, 10, 2.0));
  std::tie(h, s) = hs(10, 300, false);
  EXPECT_NEAR(h, -5000.0, 1e-8);
  EXPECT_NEAR(s, 2.0, 1e-10);

  // The ideal-gas resets are read back through the ideal-gas state. The full state at the same
  // point would differ by the residual part.
  ASSERT_TRUE(eos.h_resetCoefficient_IdealGas(250, 1, 12345.0));
  ASSERT_TRUE(eos.s_resetCoefficient_IdealGas(250, 1, 67.0));
  std::tie(h, s) = hs(1, 250, true);
  EXPECT_NEAR(h, 12345.0, 1e-8);
  EXPECT_NEAR(s, 67.0, 1e-10);

  // Zero or negative temperature, a NaN density and an infinite target are each refused with
  // false. The stored offsets are then compared exactly, since a refused reset must not leave a
  // half-updated reference state.
  const double hOffset = eos.coefficients.hResetCoefficient, sOffset = eos.coefficients.sResetCoefficient;
  EXPECT_FALSE(eos.h_resetCoefficient(0, 1, 1.0));
  EXPECT_FALSE(eos.s_resetCoefficient(-3, 1, 1.0));
  EXPECT_FALSE(eos.h_resetCoefficient(300, NAN, 1.0));
  EXPECT_FALSE(eos.s_resetCoefficient_IdealGas(300, 1, INFINITY));
  EXPECT_FALSE(eos.h_resetCoefficient_IdealGas(0, 1, 1.0));
  EXPECT_EQ(eos.coefficients.hResetCoefficient, hOffset);
  EXPECT_EQ(eos.coefficients.sResetCoefficient, sOffset);
}

TEST(HelmholtzClosestCriticalPoint, NearestCompiledInFluidOrNone) {
  const HelmholtzCoefficients* water = nullptr;
  for (int i = 0; i < helmholtzDatabase_size; ++i)
    if (std::string(helmholtzDatabase[i].fluidName) == "WATER") water = &helmholtzDatabase[i];
  ASSERT_NE(water, nullptr);
  // Computed from the record's own units: density times molar mass gives kg/m3 and kPa times 1000
  // gives Pa, so the test does not rely on the _SI fields of a database entry.
  const double dc = water->CriticalDensityCalc * water->MolarMass;
  const double pc = water->CriticalPressureCalc * 1000;
  EXPECT_STREQ(getClosestCriticalVector(dc, pc, water->CriticalTemperatureCalc), "WATER");
  EXPECT_STREQ(getClosestCriticalVector(dc * 1.02, pc * 0.98, 645), "WATER");
  // Ten per cent off in density and pressure is nearer heavy water's critical point.
  EXPECT_STREQ(getClosestCriticalVector(dc * 1.1, pc * 0.9, 640), "HEAVYWATER");
  // A dilute state far from the critical points gives a null pointer and not the least distant
  // fluid, so callers must test the result.
  EXPECT_EQ(getClosestCriticalVector(1, 1e5, 300), nullptr);
  EXPECT_STREQ(getClosestCriticalVector(467.6, 7.3773e6, 304.13), "CO2");

  // Exported from the shared library.
  void* library = dlopen(KORVELLA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // dlsym returns an untyped address, so the compiler cannot check this signature; it has to be
  // kept in step with the exported function by hand.
  auto exported = reinterpret_cast<const char* (*)(double, double, double)>(
      dlsym(library, "Korvella_VLEFluid_getClosestMedium_dpT"));
  ASSERT_NE(exported, nullptr);
  // The returned text is compared by content, and before dlclose, because a string belonging to
  // the library may vanish when it is unloaded.
  EXPECT_STREQ(exported(dc, pc, water->CriticalTemperatureCalc), "WATER");
  EXPECT_EQ(exported(1, 1e5, 300), nullptr);
  dlclose(library);
}

TEST(HelmholtzCoefficientRecord, ConversionToSIUnits) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  const HelmholtzCoefficients& c = eos.coefficients;
  const double M = c.MolarMass;
  EXPECT_DOUBLE_EQ(c.MolarMass_SI, M / 1000);
  EXPECT_DOUBLE_EQ(c.CriticalPressureCalc_SI, c.CriticalPressureCalc * 1000);
  EXPECT_DOUBLE_EQ(c.CriticalDensityCalc_SI, c.CriticalDensityCalc * M);
  EXPECT_DOUBLE_EQ(c.p_reference_SI, 1000.0);
  EXPECT_DOUBLE_EQ(c.h_reference_SI, c.h_reference / (0.001 * M));
  const RealPartCoefficients& rp = c.selectedEquationOfState->RealPart;
  EXPECT_DOUBLE_EQ(rp.ReducingParameterForDensity_SI, rp.ReducingParameterForDensity * M);
  // The record stores a molar density, so the product with M meets the published 322 kg/m3 only to
  // rounding; 1e-12 leaves a few units in the last place.
  EXPECT_NEAR(rp.ReducingParameterForDensity_SI, 322.0, 1e-12);
  EXPECT_DOUBLE_EQ(c.specificGasConstant, rp.GasConstant / c.MolarMass_SI);
  // "Not given" (-1) is converted without a sign test.
  const AncillaryCoefficients* vp = c.Ancillaries->VaporPressure;
  ASSERT_NE(vp, nullptr);
  // The marker is scaled like a real value: -1 * 1000 = -1000 and -1 * M = -M. A test for "not
  // given" on an _SI field therefore cannot compare with -1.
  EXPECT_EQ(vp->PressureMax_SI, -1000.0);
  EXPECT_EQ(vp->DensityMax_SI, -M);
  EXPECT_DOUBLE_EQ(vp->ReducingParameterForPressure_SI, 22.064e6);

  // Converting again changes nothing; a transport density twin within 1e-6
  // of 1 becomes exactly 1, one further away keeps its value.
  HelmholtzCoefficients copy = c;
  ViscosityCoefficients near{}, far{};
  // Dividing by M cancels the conversion's factor M, so the converted values land at 1.0000009 and
  // 1.0000011, just inside and just outside the 1e-6 window.
  near.BackgroundReducingParameterForDensity = (1 + 0.9e-6) / M;
  far.BackgroundReducingParameterForDensity = (1 + 1.1e-6) / M;
  TransportCoefficientsSet set{&near, nullptr, nullptr, nullptr, nullptr, nullptr};
  copy.TransportProperties = &set;
  convertHelmholtzCoefficientsToSIUnits(copy, nullptr);
  // Exact equality shows that the result is derived from the unconverted field each time. Scaling
  // in place would apply the factor M twice.
  EXPECT_EQ(copy.CriticalDensityCalc_SI, c.CriticalDensityCalc_SI);
  EXPECT_EQ(near.BackgroundReducingParameterForDensity_SI, 1.0);
  set.Viscosity = &far;
  convertHelmholtzCoefficientsToSIUnits(copy, nullptr);
  EXPECT_NE(far.BackgroundReducingParameterForDensity_SI, 1.0);
}

TEST(HelmholtzCoefficientRecord, CachedExponentsAreRebuiltInOneBlock) {
  EOSCoefficients e{};
  int d[] = {1, 2}, ex[] = {0, 3}, cd[] = {4}, xa[] = {2}, xb[] = {5};
  double D[] = {0.5};
  e.RealPart.N2 = 2;
  e.RealPart.d = d;
  e.RealPart.e = ex;
  e.CriticalPart.N3 = 1;
  e.CriticalPart.d = cd;
  e.CriticalPart.XA = xa;
  e.CriticalPart.XB = xb;
  e.CriticalPart.D = D;
  getEquationOfStateCachedValues(e);
  getEquationOfStateCachedValues(e);  // releases the first block (the leak check would say otherwise)
  EXPECT_EQ(e.cached_d, e.cachedValues);
  EXPECT_EQ(e.cached_e[1], 3.0);
  EXPECT_EQ(e.cached_critical_d[0], 4.0);
  EXPECT_EQ(e.cached_XA[0], 2.0);
  EXPECT_EQ(e.cached_XB[0], 5.0);
  EXPECT_EQ(e.cached_D[0], 0.5);
  // The block holds the integer exponents as doubles. Two d, two e and one each of critical d, XA
  // and XB make 2 + 2 + 3 = 7 entries, so D starts at index 7.
  EXPECT_EQ(e.cached_D, e.cachedValues + 7);
  // The cached_ pointers point into this one block, so a single delete[] releases them all and
  // none may be freed on its own.
  delete[] e.cachedValues;
  EOSCoefficients empty{};
  getEquationOfStateCachedValues(empty);
  // An equation without terms still gets a block, so the pointer is non-null and has to be
  // released like the others.
  EXPECT_NE(empty.cachedValues, nullptr);
  delete[] empty.cachedValues;
}

// The density solve of a (p,T) state evaluates p and dp/drho from temperature
// factors made once per isotherm, the temperature solve of a (p,rho) state p
// and dp/dT from density factors made once per isochore; they must be the
// full evaluation's values, for every term kind (the fixture) and every
// database equation, across the dense liquid, the critical region and the
// association term's caps.
TEST(HelmholtzTerms, PressureAlongAnIsothermOrIsochoreIsTheFullEvaluation) {
  TempFolder folder;
  const std::string path = folder.write("fixture.json", kAllTermsFixture);
  auto check = [](const HelmholtzEquationOfState& eos, const std::string& label) {
    const RealPartCoefficients& rp = eos.coefficients.selectedEquationOfState->RealPart;
    const double R = eos.coefficients.specificGasConstant;
    // Twenty per cent above the density limit, and below from 0.9 of the lowest temperature, to
    // pass the association caps. For the fixture's delta cap of 3 and tau cap of 2 this reaches
    // delta 3 * 1.2 = 3.6 and tau 2 / 0.9 = 2.22.
    const double rhoMax = rp.DensityMax * eos.coefficients.MolarMass_SI * 1000 * 1.2;
    IsothermFactors f;
    for (double fT : {0.0, 0.2, 0.5, 1.0}) {
      const double T = rp.TemperatureMin * 0.9 + fT * (rp.TemperatureMax - rp.TemperatureMin * 0.9);
      eos.prepareIsotherm(T, f);
      // Without fast set, the comparison would not be exercising the shortcut. A failing ASSERT
      // leaves this lambda only, so the remaining equations are still checked.
      ASSERT_TRUE(f.fast) << label;
      for (double fr : {1e-6, 0.05, 0.3, 0.5, 0.8, 1.0}) {
        const double rho = fr * rhoMax;
        double p = 0, dpdrho = 0, pFull = 0, dpdrhoFull = 0;
        eos.pressure_isotherm(rho, f, &p, &dpdrho);
        eos.getState(rho, T, &pFull, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdrhoFull);
        // Relative to rho R T as well as p: in a liquid p is a small difference
        // of terms of that size.
        EXPECT_NEAR(p, pFull, 1e-12 * (rho * R * T + std::fabs(pFull)))
            << label << " p at " << T << " K, " << rho << " kg/m3";
        EXPECT_NEAR(dpdrho, dpdrhoFull, 1e-11 * (std::fabs(dpdrhoFull) + R * T))
            << label << " dp/drho at " << T << " K, " << rho << " kg/m3";
        // Isochore factors belong to one density and so are made inside the density loop, while f
        // belongs to the temperature and is reused for all densities of the isotherm.
        IsochoreFactors g;
        eos.prepareIsochore(rho, g);
        ASSERT_TRUE(g.fast) << label;
        double pIsochore = 0, dpdT = 0, dpdTFull = 0;
        eos.pressure_isochore(T, g, &pIsochore, &dpdT);
        eos.getState(rho, T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdTFull, nullptr);
        EXPECT_NEAR(pIsochore, pFull, 1e-12 * (rho * R * T + std::fabs(pFull)))
            << label << " isochore p at " << T << " K, " << rho << " kg/m3";
        EXPECT_NEAR(dpdT, dpdTFull, 1e-11 * (std::fabs(dpdTFull) + rho * R))
            << label << " dp/dT at " << T << " K, " << rho << " kg/m3";
        // The full evaluation that ends a density solve takes the isotherm's
        // factors: all seventeen outputs as without them. Each is compared
        // on its own scale (h and s cross zero at the reference state).
        double with[17], without[17];
        auto all = [&](double* o, const IsothermFactors* factors) {
          eos.getState(rho, T, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &o[9], &o[10],
                       &o[11], &o[12], &o[13], &o[14], &o[15], &o[16], factors);
        };
        all(with, &f);
        all(without, nullptr);
        // One ideal-gas magnitude per output, in getState's argument order: p against rho R T, h
        // against R T, s and cp against R, down to dp/drho against R T. Reordering the outputs
        // means reordering this list too.
        const double scale[17] = {rho * R * T, R * T,     R,           R,       1 / T, 1 / (rho * R * T),
                                  1 / (rho * R), rho / (R * T), 1 / (R * T), R,  1,     R,
                                  R * T / rho,   R / T,         R / rho,     rho * R, R * T};
        for (int k = 0; k < 17; ++k)
          EXPECT_NEAR(with[k], without[k], 1e-11 * (std::fabs(without[k]) + scale[k]))
              << label << " output " << k << " at " << T << " K, " << rho << " kg/m3";
      }
    }
  };
  for (const char* code : {"FEQ", "FE1"}) {
    HelmholtzEquationOfState eos(("FILENAME=" + path).c_str(), code, false, 150, nullptr);
    check(eos, std::string("fixture ") + code);
  }
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    HelmholtzEquationOfState eos(helmholtzDatabase[i].fluidName, "", false, 150, nullptr);
    check(eos, helmholtzDatabase[i].fluidName);
  }
}

// The density solve's first step is steered by (d2p/drho2)_T, which the
// isotherm evaluation gives from the polynomial and exponential terms: for
// every database equation made of those terms alone it is the slope of
// dp/drho, here by a central difference, from dilute gas to dense liquid.
TEST(HelmholtzTerms, SecondPressureDerivativeAlongAnIsothermIsTheSlopeOfTheFirst) {
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    HelmholtzEquationOfState eos(helmholtzDatabase[i].fluidName, "", false, 150, nullptr);
    const EOSCoefficients& eq = *eos.coefficients.selectedEquationOfState;
    // With critical or association terms present the second derivative is not the complete slope,
    // so those equations are passed over.
    if (eq.CriticalPart.N3 > 0 || eq.SaftAssociating != nullptr) continue;
    const RealPartCoefficients& rp = eq.RealPart;
    const double R = eos.coefficients.specificGasConstant;
    const double rhoMax = rp.DensityMax * eos.coefficients.MolarMass_SI * 1000;
    IsothermFactors f;
    for (double fT : {0.0, 0.4, 1.0}) {
      const double T = rp.TemperatureMin + fT * (rp.TemperatureMax - rp.TemperatureMin);
      eos.prepareIsotherm(T, f);
      for (double fr : {1e-3, 0.3, 0.7, 1.0}) {
        const double rho = fr * rhoMax, step = 1e-5 * rho;
        double p = 0, dpdrho = 0, d2pdrho2 = 0, below = 0, above = 0;
        eos.pressure_isotherm(rho, f, &p, &dpdrho, &d2pdrho2);
        // The same factors serve the shifted densities because temperature is unchanged, and p is
        // not wanted, so it is passed as null.
        eos.pressure_isotherm(rho - step, f, nullptr, &below);
        eos.pressure_isotherm(rho + step, f, nullptr, &above);
        const double slope = (above - below) / (2 * step);
        // In dilute gas dp/drho is nearly constant and its slope is small, so a purely relative
        // tolerance would test little but rounding. R T / rho supplies the natural scale.
        EXPECT_NEAR(d2pdrho2, slope, 1e-4 * (std::fabs(slope) + R * T / rho))
            << helmholtzDatabase[i].fluidName << " at " << T << " K, " << rho << " kg/m3";
      }
    }
  }
}

// Isotherm factors carry the ideal part's temperature terms, which a new
// reference state moves: factors made before it are not used after it.
TEST(HelmholtzTerms, IsothermFactorsFromBeforeANewReferenceStateAreNotUsed) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  IsothermFactors f;
  // The factors are made first and the reference state moved afterwards, which makes f stale
  // although its temperature still matches the state requested below.
  eos.prepareIsotherm(400, f);
  ASSERT_TRUE(eos.h_resetCoefficient(400, 900, 1.0e5));
  ASSERT_TRUE(eos.s_resetCoefficient(400, 900, 2.0e3));
  double h = 0, s = 0, hStale = 0, sStale = 0;
  eos.getState(900, 400, nullptr, &h, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  eos.getState(900, 400, nullptr, &hStale, &sStale, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &f);
  // The fresh values must hit the new targets first; otherwise the equality below would also hold
  // if the resets had done nothing. Exact equality then shows that passing stale factors gives the
  // same result as passing none.
  EXPECT_NEAR(h, 1.0e5, 1e-6);
  EXPECT_NEAR(s, 2.0e3, 1e-9);
  EXPECT_EQ(hStale, h);
  EXPECT_EQ(sStale, s);
}
