// The five tabulated fluids end to end through the exported VLE functions, by
// medium name, on objects and in block calls, against published property tables.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/generated/model_checks.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"

namespace {

using korvella::test::kModelChecks;
using korvella::test::ModelCheck;

using ByName = double (*)(double, double, const double*, const char*, int);
using ByObject = double (*)(double, double, const double*, void*);

// One property at (p, T) both ways, with its published value.
struct PTProperty {
  const char* what;
  ByName byName;
  ByObject byObject;
  // A pointer to the table column, read as r.*property.expected, so one loop can compare different
  // columns of the same row.
  double ModelCheck::*expected;
  bool transport;
};

// The word is pasted into both exported names and also becomes the label, so it must be spelled
// exactly as the functions are. With density and rho the entry holds "density", the two
// density_pTxi functions and &ModelCheck::rho. A function whose signature differs from ByName or
// ByObject does not compile here.
#define KORVELLA_PT(word, member, transport)                                                  \
  PTProperty {                                                                                \
    #word, &Korvella_VLEFluidFunctions_##word##_pTxi, &Korvella_VLEFluidObjectFunctions_##word##_pTxi, \
        &ModelCheck::member, transport                                                        \
  }
const PTProperty kPTProperties[] = {
    KORVELLA_PT(density, rho, false),
    KORVELLA_PT(specificIsobaricHeatCapacity, cp, false),
    KORVELLA_PT(specificIsochoricHeatCapacity, cv, false),
    KORVELLA_PT(speedOfSound, w, false),
    KORVELLA_PT(dynamicViscosity, eta, true),
    KORVELLA_PT(thermalConductivity, lambda, true),
};
#undef KORVELLA_PT

// The bound is relative and inclusive: an expected 1000 at tolerance 1e-6 allows a deviation of
// 0.001. An expected 0 accepts nothing but 0, and a NaN result fails because the comparison is
// false.
bool near(double actual, double expected, double tolerance) {
  return std::fabs(actual - expected) <= tolerance * std::fabs(expected);
}

// Walks the published table once, picks the rows of one fluid and chooses the calls by the row's
// section. fluid must be the table's spelling and medium the library's name for the same
// substance. The ASSERT macros need a void function and leave just this helper, so the tests below
// do nothing after calling it.
void checkThroughInterface(const char* fluid, const char* medium, bool transport) {
  void* object = Korvella_VLEFluid_createExternalObject(medium, 1, nullptr, 1, "check");
  ASSERT_NE(object, nullptr) << medium;
  // Block calls on an object of their own, so they make their own set steps.
  void* blocks = Korvella_VLEFluid_createExternalObject(medium, 1, nullptr, 1, "blocks");
  ASSERT_NE(blocks, nullptr) << medium;
  // The table gives enthalpy and entropy as differences, so the values at 101325 Pa and 298.15 K
  // are taken first and subtracted later. This cancels the arbitrary zero point of both
  // quantities.
  const double h0 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(101325, 298.15, nullptr, object);
  const double s0 = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(101325, 298.15, nullptr, object);
  const double h0ByName = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(101325, 298.15, nullptr, medium, 1);
  // The ph rows add the table's difference to h0 and pass the sum to by-name calls too, which
  // works only if both routes share one zero point.
  EXPECT_DOUBLE_EQ(h0ByName, h0);
  int rows = 0;
  for (const ModelCheck& r : kModelChecks) {
    if (std::strcmp(r.fluid, fluid) != 0) continue;
    SCOPED_TRACE(std::string(fluid) + " " + r.section + " T=" + std::to_string(r.T) +
                 " p=" + std::to_string(r.p));
    const std::string section = r.section;
    if (section == "pT") {
      ++rows;
      for (const PTProperty& property : kPTProperties) {
        if (property.transport && !transport) continue;
        const double expected = r.*property.expected;
        // Transport values get a hundred times more room than the thermodynamic ones: 1e-4 against
        // 1e-6 of the published value.
        const double tolerance = property.transport ? 1e-4 : 1e-6;
        const double a = property.byName(r.p, r.T, nullptr, medium, 1);
        const double b = property.byObject(r.p, r.T, nullptr, object);
        EXPECT_TRUE(near(a, expected, tolerance)) << property.what << " by name " << a << " vs " << expected;
        EXPECT_TRUE(near(b, expected, tolerance)) << property.what << " on the object " << b << " vs " << expected;
      }
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(r.p, r.T, nullptr, object);
      const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(r.p, r.T, nullptr, object);
      // The absolute part keeps the bound usable where the difference is near zero: dh = 0 still
      // allows 1e-3, while dh = 1e5 allows 0.1 + 0.001 = 0.101.
      EXPECT_NEAR(h - h0, r.dh, 1e-6 * std::fabs(r.dh) + 1e-3);
      EXPECT_NEAR(s - s0, r.ds, 1e-6 * std::fabs(r.ds) + 1e-6);
      // Starting from 0 makes a density that was never written fail against the published one.
      double d = 0, hBlock = 0, sBlock = 0;
      Korvella_VLEFluid_properties_pTxi(r.p, r.T, nullptr, blocks, &d, &hBlock, &sBlock);
      EXPECT_TRUE(near(d, r.rho, 1e-6)) << "block density " << d;
      // h0 comes from the other object, so this also requires both objects to use the same
      // enthalpy zero point.
      EXPECT_NEAR(hBlock - h0, r.dh, 1e-6 * std::fabs(r.dh) + 1e-3);
      EXPECT_NEAR(sBlock - s0, r.ds, 1e-6 * std::fabs(r.ds) + 1e-6);
    } else if (section == "ph" && !(r.q > 0 && r.q < 1)) {
      ++rows;
      const double h = h0 + r.dh;
      EXPECT_TRUE(near(Korvella_VLEFluidFunctions_temperature_phxi(r.p, h, nullptr, medium, 1), r.T, 1e-6));
      EXPECT_TRUE(near(Korvella_VLEFluidObjectFunctions_temperature_phxi(r.p, h, nullptr, object), r.T, 1e-6));
      EXPECT_TRUE(near(Korvella_VLEFluidObjectFunctions_density_phxi(r.p, h, nullptr, object), r.rho, 1e-6));
      double d = 0, sBlock = 0, T = 0;
      // The output order depends on the input pair: density, entropy, temperature here, but
      // density, enthalpy, entropy in the pTxi call. All are double pointers, so the compiler
      // would not notice a swap.
      Korvella_VLEFluid_properties_phxi(r.p, h, nullptr, blocks, &d, &sBlock, &T);
      EXPECT_TRUE(near(T, r.T, 1e-6)) << "block temperature " << T;
      EXPECT_TRUE(near(d, r.rho, 1e-6)) << "block density " << d;
    } else if (section == "sat_liq" || section == "sat_vap") {
      ++rows;
      const bool liquid = section == "sat_liq";
      // Pressures below 1 Pa, found near a triple point, get a relative 1e-3, as the saturation
      // values are less exact there.
      const double tolerance = r.p < 1 ? 1e-3 : 1e-5;
      // Pressure is asked by name and density on the object, so the saturation rows exercise both
      // routes. Liquid rows use the bubble functions and vapour rows the dew functions.
      const double p = liquid ? Korvella_VLEFluidFunctions_bubblePressure_Txi(r.T, nullptr, medium, 1)
                              : Korvella_VLEFluidFunctions_dewPressure_Txi(r.T, nullptr, medium, 1);
      const double d = liquid ? Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(r.T, nullptr, object)
                              : Korvella_VLEFluidObjectFunctions_dewDensity_Txi(r.T, nullptr, object);
      EXPECT_TRUE(near(p, r.p, tolerance)) << p;
      // Saturated density changes steeply with temperature near the critical point, so rows less
      // than 2 K from it get 1e-3. A row 1.5 K below is loosened, one 3 K below keeps the
      // tolerance chosen above; the pressure check is not widened.
      EXPECT_TRUE(near(d, r.rho, std::fabs(r.T - Korvella_VLEFluidFunctions_criticalTemperature_xi(nullptr, medium, 1)) < 2 ? 1e-3 : tolerance)) << d;
    }
  }
  // A misspelled fluid name would match no row and pass without comparing anything. At least 21
  // compared rows are required, and rows that fall through the branches do not count.
  EXPECT_GT(rows, 20);
  Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_VLEFluid_destroyExternalObject(blocks);
}

// TEST_F names the suite after the class, so the empty subclass gives these tests a suite name of
// their own on top of the shared fixture.
class HelmholtzInterface : public korvella::test::OwnDataFolderSuite {};

TEST_F(HelmholtzInterface, Water) { checkThroughInterface("WATER", "Korvella.Water", true); }
TEST_F(HelmholtzInterface, R134a) { checkThroughInterface("R134A", "Korvella.R134a", true); }
// The published CO2 transport values rest on newer correlations than the database's, so viscosity
// and conductivity are left out.
TEST_F(HelmholtzInterface, CO2) { checkThroughInterface("CO2", "Korvella.CO2", false); }
TEST_F(HelmholtzInterface, Propane) { checkThroughInterface("PROPANE", "Korvella.Propane", true); }
TEST_F(HelmholtzInterface, Nitrogen) { checkThroughInterface("NITROGEN", "Korvella.Nitrogen", true); }

TEST_F(HelmholtzInterface, FailedStatesReadMinusOneAndCountersShowTheWork) {
  void* object = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "counters");
  ASSERT_NE(object, nullptr);
  // An enthalpy of -1e9 J/kg lies far below any state of water, so no temperature can be found.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e5, -1e9, nullptr, object), -1);
  int failed = 0;
  Korvella_VLEFluid_getPerformanceCounter_n(2, object, &failed);
  // The object has been asked for one state so far, the failing one, so the exact count belongs to
  // that call. Another state call placed above could change it.
  EXPECT_EQ(failed, 5);
  // The same object is used again on purpose: a failed state must not keep the next valid one from
  // being solved.
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e5, 4e5, nullptr, object), 0);
  int evaluations = 0;
  Korvella_VLEFluid_getPerformanceCounter_n(1, object, &evaluations);
  EXPECT_GT(evaluations, 0);
  Korvella_VLEFluid_destroyExternalObject(object);
}

// Objects of one model on two threads: each flash works in its own object.
TEST_F(HelmholtzInterface, TwoObjectsOfOneModelOnTwoThreads) {
  // Pressure cycles through 20 values from 1e5 to 1.05e6 Pa while enthalpy climbs from 2e5 to
  // 3.185e6 J/kg, taking water from liquid through boiling to vapour. For i = 25 the state is p =
  // 3.5e5, h = 5.75e5. Each run writes to its own vector, so the threads share no output.
  auto sweep = [](void* object, std::vector<double>* out) {
    for (int i = 0; i < 200; ++i) {
      const double p = 1e5 + 5e4 * (i % 20), h = 2e5 + 1.5e4 * i;
      out->push_back(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, object));
    }
  };
  void* a = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "a");
  void* b = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "b");
  void* c = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "c");
  ASSERT_TRUE(a && b && c);
  std::vector<double> alone, first, second;
  // Object c runs before the threads start and gives the single-threaded reference. All three
  // objects are new and see the same sequence of calls, so their results are comparable.
  sweep(c, &alone);
  std::thread t1(sweep, a, &first), t2(sweep, b, &second);
  // Both joins must come before the comparisons and the destroy calls, since the threads write the
  // vectors and use the objects until they end.
  t1.join();
  t2.join();
  // The comparison is exact, so even a last-digit influence of one object on the other shows.
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
  for (void* o : {a, b, c}) Korvella_VLEFluid_destroyExternalObject(o);
}

// By-name calls remember the last name's model. The name's text decides, not
// its address: a host buffer rewritten in place names another medium. And an
// object created meanwhile with other flags (which resets the shared model's
// by-name flags) does not change what the next by-name call answers.
TEST_F(HelmholtzInterface, ByNameCallsFollowTheNameTextAndItsFlags) {
  // A writable array rather than a literal, so that the second name can be copied over the first
  // at the same address. Both names take 15 bytes with the terminator.
  char name[32] = "Korvella.Water";
  void* water = Korvella_VLEFluid_createExternalObject("Korvella.Water", 1, nullptr, 1, "water");
  void* r134a = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 1, nullptr, 1, "r134a");
  const double p = 1e5, T = 300;
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, name, 1),
            Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, water));
  std::strcpy(name, "Korvella.R134a");
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, name, 1),
            Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, r134a));
  const double eta = Korvella_VLEFluidFunctions_dynamicViscosity_pTxi(p, T, nullptr, name, 1);
  EXPECT_EQ(eta, Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(p, T, nullptr, r134a));
  void* plain = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 0, nullptr, 1, "plain");
  // One kelvin more makes this a state not yet requested by name, so repeating the previous answer
  // cannot pass. The expected value comes from the object created with flag 1, not from plain.
  EXPECT_EQ(Korvella_VLEFluidFunctions_dynamicViscosity_pTxi(p, T + 1, nullptr, name, 1),
            Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(p, T + 1, nullptr, r134a));
  Korvella_VLEFluid_destroyExternalObject(plain);
  Korvella_VLEFluid_destroyExternalObject(r134a);
  Korvella_VLEFluid_destroyExternalObject(water);
}

// Next to a pure component the phases of a water-ammonia split differ in
// composition by little more than the table's interpolation error, and the
// table's compositions stray past 0 or 1 by as much. A state between the
// bubble and the dew line still splits into fractions inside [0, 1]; at
// (p, s) next to pure ammonia the split is nearly the entropy lever of the
// saturated ends, as for the pure fluid.
TEST(HelmholtzMixtureInterface, NearPureSplitsStayBetweenTheirPhases) {
  korvella::test::TempFolder folder;
  // The folder is the one data path passed below, so the mixture's table must be in it before the
  // mixture is created.
  std::filesystem::copy_file(std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat",
                             folder.path() / "AmWa.dat");
  // The string needs a name of its own because paths keeps a pointer into it.
  const std::string path = folder.path().string();
  const char* paths[] = {path.c_str()};
  Gb_setDataPaths(paths, 1);
  const struct {
    double water, p;
    bool entropy;  // (p, s) states, else (p, T)
  } cases[] = {{1 - 1e-7, 4e5, false}, {1 - 1e-7, 8e5, false}, {1 - 1e-7, 1.6e6, false},
               {1e-7, 3.2e6, false},   {1e-9, 491300, true},    {1e-9, 835210, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE("water " + std::to_string(k.water) + " p=" + std::to_string(k.p));
    // Fractions follow the order of the names in the medium string, water first, and add up to 1.
    const double xi[2] = {k.water, 1 - k.water};
    void* mixture = Korvella_VLEFluid_createExternalObject("Korvella.Water|Korvella.Ammonia", 0, xi, 2, "near pure");
    ASSERT_NE(mixture, nullptr);
    const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(k.p, xi, mixture);
    const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(k.p, xi, mixture);
    const double sb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEntropy_pxi(k.p, xi, mixture);
    const double sd = Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_pxi(k.p, xi, mixture);
    // The states below are placed between these two temperatures, so an empty or reversed interval
    // would make the split checks meaningless.
    ASSERT_LT(Tb, Td);
    // f places the state along the way from the bubble to the dew line: close to each end, where a
    // fraction would leave [0, 1] first, and in the middle.
    for (double f : {0.01, 0.5, 0.99}) {
      const double q = k.entropy
                           ? Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(k.p, sb + f * (sd - sb), xi, mixture)
                           : Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(k.p, Tb + f * (Td - Tb), xi, mixture);
      EXPECT_GE(q, 0) << f;
      EXPECT_LE(q, 1) << f;
      // Entropy is shared out linearly between the phases, so f = 0.5 must give a fraction between
      // 0.49 and 0.51. Temperature gives no such lever, so (p, T) states are held to the bounds
      // alone.
      if (k.entropy) {
        EXPECT_NEAR(q, f, 0.01);
      }
    }
    Korvella_VLEFluid_destroyExternalObject(mixture);
  }
  // Models are freed first, then the data path is changed, and the folder object goes last at the
  // end of the scope, the same order as in the model test's suite teardown.
  Korvella_freeAllMemory();
  Gb_setDataPaths(nullptr, -1);
}

// Next to the pseudo-critical point of ortho/para hydrogen the mixed
// saturated density can lie inside the mixture equation's unstable loop; the
// saturated phases and the two-phase states between them stay stable, their
// compressibility growing towards the critical point.
TEST(HelmholtzMixtureInterface, HydrogenSaturationNextToTheCriticalPointIsStable) {
  const double xi[2] = {0.5, 0.5};
  void* mixture =
      Korvella_VLEFluid_createExternalObject("Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 0, xi, 2, "hydrogen");
  ASSERT_NE(mixture, nullptr);
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(xi, mixture);
  // The value at 99 % of the critical pressure is the yardstick: nearer the critical point
  // compressibility must be larger. A state in the unstable loop would have a negative one and
  // fail.
  const double kappaFar = Korvella_VLEFluidObjectFunctions_bubbleIsothermalCompressibility_pxi(0.99 * pc, xi, mixture);
  for (double f : {0.999, 0.9999}) {
    SCOPED_TRACE(f);
    const double p = f * pc;
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_bubbleIsothermalCompressibility_pxi(p, xi, mixture), kappaFar);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_dewIsothermalCompressibility_pxi(p, xi, mixture), kappaFar);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_bubbleSpecificIsobaricHeatCapacity_pxi(p, xi, mixture), 0);
    // The mean of the two saturated enthalpies at the same pressure lies between the phases, so
    // this flash lands in the two-phase region.
    const double h = 0.5 * (Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, mixture) +
                            Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, mixture));
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi(p, h, xi, mixture), kappaFar);
  }
  Korvella_VLEFluid_destroyExternalObject(mixture);
  Korvella_freeAllMemory();
}

}  // namespace
