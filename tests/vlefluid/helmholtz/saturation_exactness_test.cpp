// Saturation asked to be exact (RECALCULATE_EXACTLY): the saturated liquid
// and vapour the model hands out coexist on the equation itself, for every
// database fluid from 1e-5 p_c to 0.99 p_c, and match propane's equation solved
// in 40-digit arithmetic. Without the option the table answers, to its own
// accuracy.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/generated/propane_saturation_checks.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/equation_phase.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/saturation_solver.h"

using namespace Korvella::Helmholtz;
using korvella::test::kPropaneSaturationAtP;
using korvella::test::kPropaneSaturationAtT;
using korvella::test::Phase;
using korvella::test::phaseAt;
using korvella::test::PropaneSaturation;

namespace {

struct Object {
  void* handle;
  explicit Object(const std::string& medium)
      : handle(Korvella_VLEFluid_createExternalObject(medium.c_str(), 0, nullptr, 1, "exact")) {}
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

// The rounding of the equation's pressure at a liquid density: the scatter of
// p over the neighbouring doubles of d (terms of order one cancel to a small
// reduced pressure) plus one step of d itself.
double pressureRounding(const HelmholtzEquationOfStateVLE& eos, double d, double T) {
  double p[9];
  for (int k = 0; k < 9; ++k) p[k] = phaseAt(eos, d * (1 + (k - 4) * DBL_EPSILON), T).p;
  double scatter = 0;
  for (int k = 0; k < 9; ++k) scatter = std::fmax(scatter, std::fabs(p[k] - (p[0] + (p[8] - p[0]) * k / 8.0)));
  return scatter + DBL_EPSILON * d * phaseAt(eos, d, T).dpdd;
}

class ExactSaturation : public korvella::test::OwnDataFolderSuite {};

}  // namespace

// Equal pressure: the vapour's equals p to 1e-10 and the liquid's to 1e-10 or,
// at low pressures, to the rounding of the equation's own liquid pressure
// (about 1e-13 of rho R T, far above 1e-10 p there). Equal Gibbs energy to
// 1e-10 of R T. A pseudo-pure fluid's bubble and dew states each lie on their
// published pressure line instead; SES36's liquid line leaves every liquid of
// its equation above 449.6 K, so its bubble side at 0.99 p_c is the table's.
TEST_F(ExactSaturation, EveryDatabaseFluidCoexistsOnItsEquation) {
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const std::string name = helmholtzDatabase[i].fluidName;
    // 40 table rows: starts a few kelvin off for the Newton steps, at a
    // fraction of the cost of the default table.
    Object o("Korvella." + name + "(RECALCULATE_EXACTLY=40)");
    ASSERT_NE(o.handle, nullptr) << name;
    const HelmholtzEquationOfStateVLE eos(name.c_str(), "", false, 150, nullptr);
    const bool pseudoPure = eos.coefficients.PseudoPureFluid;
    const double R = eos.coefficients.specificGasConstant;
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o.handle);
    const double pTriple = Korvella_VLEFluid_Cached_triplePressure_n(0, o.handle);
    for (double ratio : {1e-5, 1e-3, 0.1, 0.6, 0.99}) {
      const double p = std::fmax(ratio * pc, pTriple);
      const std::string at = name + " at " + std::to_string(p) + " Pa";
      const double dl = Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, o.handle);
      const double dv = Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, o.handle);
      const double Tl = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o.handle);
      const double Tv = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, o.handle);
      const Phase l = phaseAt(eos, dl, Tl), v = phaseAt(eos, dv, Tv);
      EXPECT_LE(std::fabs(v.p - p), 1e-10 * p) << "p'' " << at;
      if (pseudoPure && name == "SES36" && ratio == 0.99) continue;
      const double liquidTolerance = 1e-10 * p + 4 * pressureRounding(eos, dl, Tl);
      EXPECT_LE(std::fabs(l.p - p), liquidTolerance) << "p' " << at;
      if (pseudoPure) {
        EXPECT_LE(std::fabs(eos.LiquidPressure(Tl) - p), 1e-10 * p) << "bubble line " << at;
        EXPECT_LE(std::fabs(eos.VaporPressure(Tv) - p), 1e-10 * p) << "dew line " << at;
      } else {
        EXPECT_EQ(Tl, Tv) << at;
        EXPECT_LE(std::fabs(l.g - v.g), 1e-10 * R * Tv) << "g' - g'' " << at;
      }
    }
  }
}

// The state (1180.92 Pa) and four more against the independent
// solution; at a temperature as well. The default object answers from its
// table, whose stated accuracy is 1e-5.
TEST_F(ExactSaturation, PropaneMatchesAnIndependentSolution) {
  Object exact("Korvella.Propane(RECALCULATE_EXACTLY=40)");
  Object table("Korvella.Propane");
  ASSERT_NE(exact.handle, nullptr);
  ASSERT_NE(table.handle, nullptr);
  void* o = exact.handle;
  auto expectRelative = [](double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
        << what << ": " << actual << " against " << expected;
  };
  using Word = double (*)(double, const double*, void*);
  struct Check {
    const char* what;
    Word word;
    double PropaneSaturation::*expected;
  };
  using P = PropaneSaturation;
  const Check atP[] = {{"T''", Korvella_VLEFluidObjectFunctions_dewTemperature_pxi, &P::T},
                       {"T'", Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi, &P::T},
                       {"rho''", Korvella_VLEFluidObjectFunctions_dewDensity_pxi, &P::vapourDensity},
                       {"rho'", Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi, &P::liquidDensity}};
  const Check atT[] = {{"p''", Korvella_VLEFluidObjectFunctions_dewPressure_Txi, &P::p},
                       {"p'", Korvella_VLEFluidObjectFunctions_bubblePressure_Txi, &P::p},
                       {"rho''", Korvella_VLEFluidObjectFunctions_dewDensity_Txi, &P::vapourDensity},
                       {"rho'", Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi, &P::liquidDensity}};
  for (const PropaneSaturation& r : kPropaneSaturationAtP) {
    const std::string at = " at " + std::to_string(r.p) + " Pa";
    for (const Check& c : atP) expectRelative(c.word(r.p, nullptr, o), r.*c.expected, 1e-10, c.what + at);
    expectRelative(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(r.p, nullptr, table.handle), r.T, 1e-5,
                   "table T''" + at);
  }
  for (const PropaneSaturation& r : kPropaneSaturationAtT) {
    const std::string at = " at " + std::to_string(r.T) + " K";
    for (const Check& c : atT) expectRelative(c.word(r.T, nullptr, o), r.*c.expected, 1e-10, c.what + at);
  }
  // A two-phase state mixes the exact saturated phases.
  const PropaneSaturation& r = kPropaneSaturationAtP[1];
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(r.p, nullptr, o);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(r.p, nullptr, o);
  const double d = Korvella_VLEFluidObjectFunctions_density_phxi(r.p, 0.5 * (hl + hv), nullptr, o);
  expectRelative(d, 2 / (1 / r.liquidDensity + 1 / r.vapourDensity), 1e-10, "two-phase density");
  expectRelative(Korvella_VLEFluidObjectFunctions_temperature_phxi(r.p, 0.5 * (hl + hv), nullptr, o), r.T, 1e-10,
                 "two-phase T");
}

// Without the option: from just above the triple point, where the line's
// pressure spans decades within a few kelvin, to 0.6 of the way to the
// critical point. Each table pressure at T is the equation's (solved by the
// exact object) to 1e-5, the table's temperature at the equation's pressure
// is T to 2e-6, its vapour density at either is the equation's to 1e-5, and
// each table temperature at the table's pressure gives T back to 1e-5. A
// table whose bubble column held the liquid's own pressure, rounding at a
// millipascal and below, answered R124 at 78 K with a negative dew pressure
// and METHYLOLEATE's bubble temperature 60 K off; splines in p rather than
// ln p missed R124's pressure at 91 K by 4e-4, its temperature by 6 mK and
// its vapour density, which goes as p, by 4e-4.
TEST_F(ExactSaturation, TablesFollowTheEquationDownToTheTriplePoint) {
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const std::string name = helmholtzDatabase[i].fluidName;
    const HelmholtzEquationOfStateVLE eos(name.c_str(), "", false, 150, nullptr);
    if (eos.coefficients.PseudoPureFluid) continue;
    Object table("Korvella." + name);
    Object exact("Korvella." + name + "(RECALCULATE_EXACTLY=40)");
    ASSERT_NE(table.handle, nullptr) << name;
    ASSERT_NE(exact.handle, nullptr) << name;
    const double Tt = Korvella_VLEFluid_Cached_tripleTemperature_n(0, table.handle);
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, table.handle);
    for (double share : {0.002, 0.01, 0.05, 0.15, 0.3, 0.6}) {
      const double T = Tt + share * (Tc - Tt);
      const std::string at = name + " at " + std::to_string(T) + " K";
      const double p = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, exact.handle);
      ASSERT_GT(p, 0) << at;
      const double Tp = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, table.handle);
      EXPECT_LE(std::fabs(Tp - T), 2e-6 * T) << "T''(p) " << at << ": " << Tp;
      const double dv = Korvella_VLEFluidObjectFunctions_dewDensity_Txi(T, nullptr, exact.handle);
      const double dvAtP = Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, table.handle);
      const double dvAtT = Korvella_VLEFluidObjectFunctions_dewDensity_Txi(T, nullptr, table.handle);
      EXPECT_LE(std::fabs(dvAtP - dv), 1e-5 * dv) << "rho''(p) " << at << ": " << dvAtP << " vs " << dv;
      EXPECT_LE(std::fabs(dvAtT - dv), 1e-5 * dv) << "rho''(T) " << at << ": " << dvAtT << " vs " << dv;
      const double bubble = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, table.handle);
      const double dew = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, table.handle);
      EXPECT_LE(std::fabs(bubble - p), 1e-5 * p) << "p' " << at << ": " << bubble << " against " << p;
      EXPECT_LE(std::fabs(dew - p), 1e-5 * p) << "p'' " << at << ": " << dew << " against " << p;
      const double Tl = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(bubble, nullptr, table.handle);
      const double Tv = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(dew, nullptr, table.handle);
      EXPECT_LE(std::fabs(Tl - T), 1e-5 * T) << "T'(p'(T)) " << at << ": " << Tl;
      EXPECT_LE(std::fabs(Tv - T), 1e-5 * T) << "T''(p''(T)) " << at << ": " << Tv;
    }
  }
}

// The saturation at a pressure is the same on a fresh object as on one that
// has just computed the saturation at the temperature the pressure came from,
// and the other way round. A pure
// fluid's saturation at T holds p' = p'', and a request at that p answered
// with the states of T gave T itself where a fresh object gave its own T(p)
// (5 mK apart for R124 at low pressure). Water is checked at the saturation
// states IAPWS-95 publishes (R6-95(2018), Table 8).
TEST_F(ExactSaturation, AnswersDoNotDependOnTheCallOrder) {
  struct Published {
    double T, p, liquidDensity, vapourDensity, enthalpyOfVaporization;
  };
  const Published water[] = {{275.0, 698.451167, 999.887406, 0.00550664919, 2504289.95 - 7759.72202},
                             {450.0, 932203.564, 890.34125, 4.8120036, 2774410.78 - 749161.585},
                             {625.0, 16908269.3, 567.090385, 118.29028, 2550716.25 - 1686269.76}};
  using Word = double (*)(double, const double*, void*);
  const struct {
    const char* what;
    Word word;
  } atP[] = {{"T''", Korvella_VLEFluidObjectFunctions_dewTemperature_pxi},
             {"T'", Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi},
             {"rho'", Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi},
             {"rho''", Korvella_VLEFluidObjectFunctions_dewDensity_pxi},
             {"h'", Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi},
             {"h''", Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi}};
  for (const char* medium : {"Korvella.WATER", "Korvella.R124", "Korvella.PROPANE(RECALCULATE_EXACTLY=40)"}) {
    Object used(medium);
    ASSERT_NE(used.handle, nullptr) << medium;
    const bool isWater = std::string(medium) == "Korvella.WATER";
    const double Tt = Korvella_VLEFluid_Cached_tripleTemperature_n(0, used.handle);
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, used.handle);
    for (int i = 0; i < 3; ++i) {
      const double T = isWater ? water[i].T : Tt + (i == 0 ? 0.05 : i == 1 ? 0.3 : 0.9) * (Tc - Tt);
      const std::string at = std::string(medium) + " at " + std::to_string(T) + " K";
      const double p = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, used.handle);
      ASSERT_GT(p, 0) << at;
      Object fresh(medium);
      for (const auto& w : atP)
        EXPECT_EQ(w.word(p, nullptr, used.handle), w.word(p, nullptr, fresh.handle)) << w.what << " " << at;
      // Back at the temperature the pressure gave: the object that has just
      // computed the saturation at p against a fresh one.
      const double Tp = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, fresh.handle);
      Object again(medium);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(Tp, nullptr, fresh.handle),
                Korvella_VLEFluidObjectFunctions_dewPressure_Txi(Tp, nullptr, again.handle))
          << "p''(T(p)) " << at;
      if (!isWater) continue;
      const Published& r = water[i];
      const auto expectRelative = [&](double actual, double expected, double tolerance, const char* what) {
        EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
            << what << " " << at << ": " << actual << " against " << expected;
      };
      expectRelative(p, r.p, 1e-8, "p''(T)");
      expectRelative(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(r.p, nullptr, fresh.handle), r.T, 1e-9,
                     "T''(p)");
      expectRelative(Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(r.p, nullptr, fresh.handle),
                     r.liquidDensity, 1e-8, "rho'(p)");
      expectRelative(Korvella_VLEFluidObjectFunctions_dewDensity_pxi(r.p, nullptr, fresh.handle),
                     r.vapourDensity, 1e-8, "rho''(p)");
      expectRelative(Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(r.p, nullptr, fresh.handle) -
                         Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(r.p, nullptr, fresh.handle),
                     r.enthalpyOfVaporization, 1e-8, "h'' - h'");
    }
  }
}
