// The REFPROP bridge's saturation states and critical records of pure fluids
// against published values, and the saturation table of the option
// HYBRIDMODE against the library it was computed from.
#include <algorithm>
#include <cstring>
#include <string>

#include "korvella/vlefluid.h"
#include "refprop_fixture.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/external/refprop_saturation_table.h"
#include "vlefluid/helmholtz/generated/model_checks.h"

using namespace korvella::test;
using Korvella::RefpropModel;

namespace {

// Walks the published saturation rows of one fluid and asks for each state twice, once by
// temperature and once by pressure. Past the critical point it then checks the fixed answers and
// that they cost no library call.
void checkSaturation(const char* fluid) {
  SCOPED_TRACE(fluid);
  RefpropDataFolder folder;
  RefpropDouble library;
  const std::string name = std::string("REFPROP.") + fluid;
  void* object = Korvella_VLEFluid_createExternalObject(name.c_str(), 0, nullptr, 1, "sat");
  ASSERT_NE(object, nullptr);
  // Enthalpy and entropy depend on an arbitrary zero point. The table gives differences to the
  // state at 101325 Pa and 298.15 K, so the same state is subtracted here and the zero point
  // cancels.
  const double h0 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(101325, 298.15, nullptr, object);
  const double s0 = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(101325, 298.15, nullptr, object);
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, object);
  int rows = 0;
  for (const ModelCheck& r : kModelChecks) {
    const std::string section = r.section;
    if (std::strcmp(r.fluid, fluid) != 0 || section.compare(0, 4, "sat_") != 0) continue;
    // Counting the matching rows lets the check after the loop fail when a misspelt fluid or
    // section would otherwise pass with nothing compared.
    ++rows;
    SCOPED_TRACE(section + " T=" + std::to_string(r.T));
    const double toCritical = std::fabs(r.T - Tc);
    // Saturation properties change ever faster towards the critical point, so the tolerance widens
    // there. With Tc = 374.21 K, a row at 373.5 K gets 1e-3, one at 372.5 K gets 1e-4 and one at
    // 300 K gets 1e-5.
    const double tolerance = toCritical < 1 ? 1e-3 : toCritical < 2 ? 1e-4 : 1e-5;
    const bool liquid = section == "sat_liq";
    // The row's section picks one of the two functions, and only that one is called; both must
    // have the same signature for the conditional to compile.
    auto byT = [&](auto bubble, auto dew) { return (liquid ? bubble : dew)(r.T, nullptr, object); };
    auto byP = [&](auto bubble, auto dew) { return (liquid ? bubble : dew)(r.p, nullptr, object); };
    using namespace std;
    EXPECT_LT(relative(byT(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi,
                           Korvella_VLEFluidObjectFunctions_dewPressure_Txi), r.p), tolerance);
    EXPECT_LT(relative(byT(Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi,
                           Korvella_VLEFluidObjectFunctions_dewDensity_Txi), r.rho), tolerance);
    // The absolute term of 1e-2 J/kg keeps the check usable for rows whose enthalpy difference is
    // close to zero, where a purely relative bound would shrink to nothing.
    EXPECT_NEAR(byT(Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi,
                    Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi) - h0,
                r.dh, tolerance * std::fabs(r.dh) + 1e-2);
    EXPECT_NEAR(byT(Korvella_VLEFluidObjectFunctions_bubbleSpecificEntropy_Txi,
                    Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_Txi) - s0,
                r.ds, tolerance * std::fabs(r.ds) + 1e-5);
    // One pressure for both sides at T, one temperature for both at p.
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(r.T, nullptr, object),
              Korvella_VLEFluidObjectFunctions_dewPressure_Txi(r.T, nullptr, object));
    EXPECT_LT(relative(byP(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi,
                           Korvella_VLEFluidObjectFunctions_dewTemperature_pxi), r.T), tolerance);
    EXPECT_LT(relative(byP(Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi,
                           Korvella_VLEFluidObjectFunctions_dewDensity_pxi), r.rho), tolerance);
    EXPECT_NEAR(byP(Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi,
                    Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi) - h0,
                r.dh, tolerance * std::fabs(r.dh) + 1e-2);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(r.p, nullptr, object),
              Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(r.p, nullptr, object));
  }
  EXPECT_GT(rows, 0);

  // At and above the critical temperature (pressure): the critical state with
  // the given temperature (pressure), without a library call.
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, object);
  const double dc = Korvella_VLEFluidObjectFunctions_criticalDensity_xi(nullptr, object);
  // Tc, pc and dc are fetched before the log is emptied, so a length of zero speaks for the four
  // calls that follow and for nothing else.
  library.reset();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(Tc + 3, nullptr, object), pc);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewDensity_Txi(Tc + 3, nullptr, object), dc);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(pc * 1.2, nullptr, object), Tc);
  // Exactly the critical pressure already counts as critical, which is why the density is compared
  // for equality at pc itself.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(pc, nullptr, object), dc);
  EXPECT_EQ(library.logLength(), 0);
  Korvella_VLEFluid_destroyExternalObject(object);
}

TEST(RefpropSaturation, R134AMatchesPublishedValues) { checkSaturation("R134A"); }
TEST(RefpropSaturation, WaterMatchesPublishedValues) { checkSaturation("WATER"); }

TEST(RefpropSaturation, CriticalRecordsAreTheLibrarysCriticalPoint) {
  RefpropDataFolder folder;
  void* object = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 1, nullptr, 1, "crit");
  ASSERT_NE(object, nullptr);
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  // Both critical records of a pure fluid must hold the same point, so each is checked against the
  // same numbers.
  for (const KorvellaFullState* record : {&cache->state_ccb, &cache->state_cct}) {
    EXPECT_EQ(record->T, 374.21);
    // The temperature is passed on unchanged and compared exactly, while the density goes through
    // a unit conversion and is allowed a few units of rounding.
    EXPECT_LT(relative(record->d, 5.017053 * 102.032), 1e-15);
    // The equation's pressure there (its reducing temperature is 374.18 K),
    // not the fluid file's 4.05928 MPa.
    EXPECT_LT(relative(record->p, 4.059112e6), 1e-6);
  }
  EXPECT_EQ(cache->state_cct.eta, cache->state_ccb.eta);
  EXPECT_GT(cache->state_ccb.eta, 0);
  EXPECT_EQ(cache->sigmac, 0);
  Korvella_VLEFluid_destroyExternalObject(object);
}

// Library values at one temperature, the way a table row is made.
struct LibrarySide {
  // One side of the saturation line in SI units and per kilogram: Pa, kg/m3, J/kg, J/(kg K), Pa s
  // and W/(m K).
  double p, d, h, s, cp, eta, lambda;
};
// Fills side[0] with the bubble state and side[1] with the dew state, so the caller must pass room
// for two. T is a copy because the Fortran routines take their arguments by address.
void librarySaturation(RefpropModel* m, double T, LibrarySide side[2]) {
  double* z = m->mixtureCache->state.x;
  const double M = m->mixtureCache->state.M;
  for (int kph = 1; kph <= 2; ++kph) {
    double P = 0, Dl = 0, Dv = 0, xl[20], xv[20], e, H, S, cv, Cp, w, Z, hjt, A, G, K, B, d1, d2,
           d3, d4, d5, d6, d7, s3, s4, eta, lambda;
    int ierr = 0;
    char herr[256] = {0};
    m->routines.SATTdll(&T, z, &kph, &P, &Dl, &Dv, xl, xv, &ierr, herr, 255);
    double D = kph == 1 ? Dl : Dv;
    // THERM2dll takes temperature and density as input and returns the pressure, so P now holds
    // the equation's pressure at D instead of the one from SATTdll.
    m->routines.THERM2dll(&T, &D, z, &P, &e, &H, &S, &cv, &Cp, &w, &Z, &hjt, &A, &G, &K, &B, &d1,
                          &d2, &d3, &d4, &d5, &d6, &d7, &s3, &s4);
    m->routines.TRNPRPdll(&T, &D, z, &eta, &lambda, &ierr, herr, 255);
    // The library works in kPa, mol/l, J/mol and uPa s. With M in kg/mol, 5.017053 mol/l at M =
    // 0.102032 becomes 1000 * 0.102032 * 5.017053, about 511.9 kg/m3.
    side[kph - 1] = {1000 * P, 1000 * M * D, H / M, S / M, Cp / M, eta / 1e6, lambda};
  }
}

// The result never falls below 1e-20, also for a negative x: 1000 gives 0.001 and -2 gives 1e-20.
// Heat capacity grows without bound near the critical point, where its reciprocal stays smooth
// enough to interpolate.
double reciprocal(double x) { return x > 1e20 ? 1e-20 : std::max(1e-20, 1 / x); }

// Compares the table with fresh library calls in two passes, first on its rows and then halfway
// between them, so a wrong row can be told from a poor spline.
void checkTable(const char* name) {
  SCOPED_TRACE(name);
  RefpropDataFolder folder;
  RecordingContext context;
  auto* m = dynamic_cast<RefpropModel*>(Korvella::ModelMap::getVLEFluidModel(
      name, 7, nullptr, 1, nullptr, nullptr, context, 1));
  ASSERT_NE(m, nullptr);
  // This has to hold before the table pointer is dereferenced below.
  ASSERT_TRUE(m->useSaturationTable);
  Korvella::RefpropSplineInterpolationForSaturationProperties& t = *m->saturationTable;
  const int n = t.DimArraySaturation;
  ASSERT_GT(n, 400);
  const double Ttriple = t.column(0, 0), Tc = t.CriticalState.T;
  // Every row (the critical row aside) is the library's state at its T.
  for (int i = 0; i + 1 < n; ++i) {
    const double T = t.column(0, i);
    LibrarySide side[2];
    librarySaturation(m, T, side);
    // The columns compared here lie in pairs, bubble first and dew next, so adding k selects the
    // side: density is column 5 for the bubble line and column 6 for the dew line.
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("row " + std::to_string(i) + " side " + std::to_string(k));
      EXPECT_LT(relative(t.column(1 + k, i), side[k].p), 1e-9);
      EXPECT_LT(relative(t.column(5 + k, i), side[k].d), 1e-9);
      EXPECT_LT(relative(t.column(7 + k, i), side[k].h), 1e-9);
      EXPECT_LT(relative(t.column(9 + k, i), side[k].s), 1e-9);
      // cp and lambda are stored as bounded reciprocals.
      EXPECT_LT(relative(t.column(11 + k, i), reciprocal(side[k].cp)), 1e-9);
      EXPECT_LT(relative(t.column(17 + k, i), reciprocal(side[k].lambda)), 1e-9);
      EXPECT_LT(relative(t.column(19 + k, i), side[k].eta), 1e-9);
    }
    // The Clapeyron slope against the library's pressure.
    const double T96 = Ttriple + 0.96 * (Tc - Ttriple);
    // The central difference reaches 0.01 K to both sides, so T must keep clear of the triple
    // point, and the steep end near the critical point is left out. With 170 K and 370 K as ends,
    // the upper limit would be 362 K.
    if (T > Ttriple + 0.02 && T < T96) {
      LibrarySide low[2], high[2];
      librarySaturation(m, T - 0.01, low);
      librarySaturation(m, T + 0.01, high);
      EXPECT_LT(relative(t.column(3, i), (high[0].p - low[0].p) / 0.02), 1e-6) << T;
    }
  }
  // Between the rows, the splines against the library (the first interval
  // joins the table's soft lower end).
  for (int i = 1; i + 2 < n; ++i) {
    // The midpoint lies as far as possible from both neighbouring rows, where an interpolation has
    // least support.
    const double T = 0.5 * (t.column(0, i) + t.column(0, i + 1));
    // Temperatures rise with the row index, so the first midpoint within 1 K of the critical
    // temperature ends the pass.
    if (T > Tc - 1) break;
    const double tolerance = T < Ttriple + 0.96 * (Tc - Ttriple) ? 1e-6 : 1e-4;
    Korvella::Helmholtz::StatePointData bubble, dew;
    t.SetSaturationProperties_T(T, &bubble, &dew, nullptr);
    LibrarySide side[2];
    librarySaturation(m, T, side);
    SCOPED_TRACE("T=" + std::to_string(T));
    EXPECT_LT(relative(bubble.p, side[0].p), tolerance);
    EXPECT_LT(relative(bubble.d, side[0].d), tolerance);
    EXPECT_LT(relative(dew.d, side[1].d), tolerance);
    EXPECT_LT(relative(bubble.h, side[0].h), tolerance);
    EXPECT_LT(relative(dew.h, side[1].h), tolerance);
  }
}

TEST(RefpropSaturationTable, RowsAndSplinesAgreeWithTheLibrary) {
  checkTable("REFPROP.R134A(HYBRIDMODE)");
}

// The option counts by being present: "=false" builds the table just as "=1" does.
TEST(RefpropSaturationTable, AnyValueOfTheOptionBuildsTheTable) {
  RefpropDataFolder folder;
  RefpropDouble library;
  RecordingContext context;
  for (const char* name : {"REFPROP.R134A(HYBRIDMODE=false)", "REFPROP.R134A(HYBRIDMODE=1)"}) {
    auto* m = dynamic_cast<RefpropModel*>(Korvella::ModelMap::getVLEFluidModel(
        name, 7, nullptr, 1, nullptr, nullptr, context, 1));
    ASSERT_NE(m, nullptr) << name;
    EXPECT_TRUE(m->useSaturationTable) << name;
  }
  void* object = Korvella_VLEFluid_createExternalObject("REFPROP.R134A(HYBRIDMODE)", 0, nullptr, 1, "h");
  // Building the table calls the library, so the log is emptied after the object exists. The zero
  // count below then shows that the boiling temperature came from the table.
  library.reset();
  const double T = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(1e6, nullptr, object);
  EXPECT_LT(relative(T, 312.5376), 1e-5);
  EXPECT_EQ(library.count("SATPdll") + library.count("SATTdll"), 0);
  Korvella_VLEFluid_destroyExternalObject(object);
}

}  // namespace
