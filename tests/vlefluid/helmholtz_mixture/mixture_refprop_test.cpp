// The water-ammonia mixture model on the REFPROP library (BELL2018), with
// the REFPROP test library computing the library's own multi-fluid equation
// in REFPROP's units: the equation, the states through the VLE interface,
// the critical line, the component data, and a second REFPROP medium on
// another thread.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "korvella/vlefluid.h"
#include "foundation/callback_functions.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/refprop_fixture.h"
#include "vlefluid/helmholtz/mixture_model.h"
#include "vlefluid/helmholtz_mixture/mixture_model_fixture.h"

namespace {

using Korvella::ModelMap;
using Korvella::HelmholtzMixture::CriticalLineTable;
using Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState;
using Korvella::HelmholtzMixture::HelmholtzMixtureModel;
using Korvella::HelmholtzMixture::MixtureEvaluation;
using Korvella::HelmholtzMixture::MixtureStateOutputs;
using korvella::test::anyContains;
using korvella::test::MixtureObject;
using korvella::test::RecordingContext;
using korvella::test::RefpropDataFolder;
using korvella::test::RefpropDouble;
using korvella::test::relative;

const char* const kOnRefprop = "KORVELLA.WATER(BELL2018=true)|KORVELLA.AMMONIA";
const char* const kMultiFluid = "KORVELLA.WATER|KORVELLA.AMMONIA";

// A data folder with the REFPROP test library, the fluid files, and the
// committed mixture table under both names (the library's mixture equation is
// the multi-fluid one, so its table serves both modes).
class MixtureOnRefprop : public ::testing::Test {
 protected:
  MixtureOnRefprop() : folder({"WATER.FLD", "AMMONIA.FLD", "R134A.FLD"}) {
    const std::filesystem::path table =
        std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat";
    std::filesystem::copy_file(table, folder.root() / "AmWa.dat");
    std::filesystem::copy_file(table, folder.root() / "AmWa_Bell2018.dat");
  }
  HelmholtzMixtureModel* model(const char* name, CallbackFunctions* context, double w = 0.5) {
    const double xi[2] = {w, 1 - w};
    // The family lock first, as the object creation takes it: the model makes
    // its comparison objects while the registry is held.
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
    return dynamic_cast<HelmholtzMixtureModel*>(
        ModelMap::getVLEFluidModel(name, 0, xi, 2, nullptr, nullptr, context, 0));
  }
  RefpropDouble library;
  RefpropDataFolder folder;
};

struct EquationOutputs {
  double v[15];
  MixtureStateOutputs out() {
    MixtureStateOutputs o;
    double** slots[] = {&o.p, &o.h, &o.s, &o.cp, &o.cv, &o.beta, &o.kappa, &o.w, &o.muJT,
                        &o.dpdT_d, &o.dpdd_T, &o.dhdT_d, &o.dhdd_T, &o.dsdT_d, &o.dsdd_T};
    for (int i = 0; i < 15; ++i) *slots[i] = &v[i];
    return o;
  }
};

TEST_F(MixtureOnRefprop, EquationThroughTheLibraryIsTheMultiFluidOne) {
  RecordingContext context;
  HelmholtzMixtureModel* onRefprop = model(kOnRefprop, context);
  HelmholtzMixtureModel* multiFluid = model(kMultiFluid, context);
  ASSERT_NE(onRefprop, nullptr);
  ASSERT_NE(multiFluid, nullptr);
  const HelmholtzMixtureEquationOfState& a = onRefprop->equation();
  const HelmholtzMixtureEquationOfState& b = multiFluid->equation();
  ASSERT_TRUE(a.refpropMode());
  ASSERT_FALSE(b.refpropMode());
  struct State {
    double d, T, w;
  };
  // Liquid, vapour, dense supercritical, and both pure ends.
  const State states[] = {{900, 350, 0.4}, {5, 450, 0.4}, {300, 650, 0.7}, {950, 330, 1.0}, {600, 300, 0.0}};
  for (const State& s : states) {
    const double xi[2] = {s.w, 1 - s.w};
    MixtureEvaluation ea, eb;
    EquationOutputs oa, ob;
    a.getState(ea, s.d, s.T, xi, oa.out(), 0);
    b.getState(eb, s.d, s.T, xi, ob.out(), 0);
    for (int i = 0; i < 15; ++i)
      EXPECT_LT(relative(oa.v[i], ob.v[i]), 1e-8) << "output " << i << " at " << s.d << ", " << s.T << ", " << s.w;
    // The library's own property routines, and its fugacity coefficients
    // (inside the composition range: the pure ends' infinite-dilution limits
    // are not the equation's).
    const int fugacity = s.w > 0 && s.w < 1 ? 1 : 0;
    EquationOutputs oc;
    double phiA[2] = {0, 0}, phiB[2] = {0, 0};
    MixtureStateOutputs withPhi = oc.out();
    withPhi.phi = phiA;
    ASSERT_TRUE(a.getState_Refprop(ea, s.d, s.T, xi, withPhi, fugacity)) << s.d << ", " << s.T << ", " << s.w;
    MixtureStateOutputs phiOnly;
    phiOnly.phi = phiB;
    b.getState(eb, s.d, s.T, xi, phiOnly, fugacity);
    for (int i = 0; i < 9; ++i) EXPECT_LT(relative(oc.v[i], ob.v[i]), 1e-8) << "library output " << i;
    for (int i = 0; i < 2 * fugacity; ++i) EXPECT_LT(relative(phiA[i], phiB[i]), 1e-8);
  }
  // The reducing point comes from the library too.
  const double xi[2] = {0.3, 0.7};
  EXPECT_LT(relative(a.Tcn(xi), b.Tcn(xi)), 1e-12);
  EXPECT_LT(relative(a.rhoc(xi), b.rhoc(xi)), 1e-12);
  context.take();
}

TEST_F(MixtureOnRefprop, OneStatesThroughTheInterfaceAgreeWithTheMultiFluidModel) {
  const double xi[2] = {0.6, 0.4};
  void* onRefprop = Korvella_VLEFluid_createExternalObject(kOnRefprop, 0, xi, 2, "on REFPROP");
  void* multiFluid = Korvella_VLEFluid_createExternalObject(kMultiFluid, 0, xi, 2, "multi-fluid");
  ASSERT_NE(onRefprop, nullptr);
  ASSERT_NE(multiFluid, nullptr);
  struct State {
    double p, T;
  };
  // Compressed liquid, superheated vapour, supercritical.
  for (const State& s : {State{2e6, 320}, State{5e5, 480}, State{9e6, 700}}) {
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(s.p, s.T, xi, multiFluid);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(s.p, s.T, xi, multiFluid);
    ASSERT_GT(d, 0);
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_density_pTxi(s.p, s.T, xi, onRefprop), d), 1e-6);
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(s.p, s.T, xi, onRefprop), h), 1e-6);
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(s.p, h, xi, multiFluid);
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_temperature_phxi(s.p, h, xi, onRefprop), T), 1e-8);
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_density_phxi(s.p, h, xi, onRefprop),
                       Korvella_VLEFluidObjectFunctions_density_phxi(s.p, h, xi, multiFluid)),
              1e-6);
  }
  Korvella_VLEFluid_destroyExternalObject(onRefprop);
  Korvella_VLEFluid_destroyExternalObject(multiFluid);
}

TEST_F(MixtureOnRefprop, CriticalLineAndComponentData) {
  RecordingContext context;
  HelmholtzMixtureModel* m = model(kOnRefprop, context);
  ASSERT_NE(m, nullptr);
  const CriticalLineTable& line = m->criticalLine();
  // The 100-point grid less the two points the water-ammonia line leaves out.
  ASSERT_EQ(line.rows(), 98);
  EXPECT_EQ(line.w.front(), 0);
  EXPECT_NEAR(line.w.back(), 1, 1e-15);
  for (int i = 0; i < line.rows(); i += 7)
    for (int c = 0; c < CriticalLineTable::COLUMNS; ++c)
      EXPECT_LT(relative(line.at(static_cast<CriticalLineTable::Column>(c), line.w[i]), line.column[c][i]), 1e-12);
  // Both pure ends are the pure fluids' critical points (published: ammonia
  // 405.4 K, 11.333 MPa, 225 kg/m3; water 647.096 K, 22.064 MPa, 322 kg/m3).
  struct End {
    double w, T, p, d;
  };
  for (const End& e : {End{0, 405.4, 11.333e6, 225}, End{1, 647.096, 22.064e6, 322}}) {
    double xi[2] = {e.w, 1 - e.w}, d = 0, T = 0, p = 0;
    m->criticalPoint_xi(xi, &d, &T, &p, nullptr);
    EXPECT_NEAR(T, e.T, 1e-9 * e.T);
    EXPECT_NEAR(d, e.d, 1e-9 * e.d);
    // The equation's pressure at its reducing point is within 0.1 % of the
    // published critical pressure.
    EXPECT_NEAR(p, e.p, 1e-3 * e.p);
  }
  // Component data from the library: molar masses (published 18.015268 and
  // 17.03026 g/mol) and triple points.
  EXPECT_NEAR(m->M_i[0], 0.018015268, 1e-12);
  EXPECT_NEAR(m->M_i[1], 0.01703026, 1e-12);
  EXPECT_NEAR(m->TTriple[0], 273.16, 1e-9);
  EXPECT_NEAR(m->pTriple[0], 611.655, 0.01);
  // The library's limits of its equation.
  double Tmin, Tmax, dmax, pmax;
  const double xi[2] = {0.5, 0.5};
  ASSERT_TRUE(m->getLimitsOfRefpropEoS(xi, &Tmin, &Tmax, &dmax, &pmax));
  EXPECT_LT(Tmin, 200);
  EXPECT_GT(Tmax, 600);
  EXPECT_EQ(m->Tmin(xi), Tmin);
  EXPECT_EQ(m->dmax(xi), dmax);
  context.take();
}

// Saturation at and above the cricondenbar hands out the critical record,
// complete.
TEST_F(MixtureOnRefprop, SaturationAboveTheCricondenbarIsComplete) {
  RecordingContext context;
  MixtureObject object(kOnRefprop, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  const double xi[2] = {0.5, 0.5};
  object.model->setSaturationProperties_pxi(9.9e6, xi, object.cache);
  const double pccb = object.cache->state_ccb.p;
  ASSERT_GT(pccb, 0);
  object.model->setSaturationProperties_pxi(pccb * 1.01, xi, object.cache);
  for (const KorvellaFullState* s : {&object.cache->state_l_bubble, &object.cache->state_v_dew}) {
    EXPECT_TRUE(std::isfinite(s->h) && std::fabs(s->h) < 1e7);
    EXPECT_TRUE(std::isfinite(s->s) && std::fabs(s->s) < 1e5);
    EXPECT_TRUE(std::isfinite(s->cp));
  }
  context.take();
}

TEST_F(MixtureOnRefprop, LibraryErrorsInTheSetUp) {
  RecordingContext context;
  // The medium the model computes through exists already, so that only the
  // model's own set-up meets the injected errors.
  const double w[2] = {0.5, 0.5};
  void* medium = Korvella_VLEFluid_createExternalObject("Refprop.Water|Refprop.Ammonia", 6, w, 2, "medium");
  ASSERT_NE(medium, nullptr);
  // Three failing cricondentherm searches: three rows fewer; a failing
  // vapour pressure at water's triple point: 1e300.
  library.inject("MAXTdll", 1, 10, 3);
  library.inject("PSATKdll", 1, 0, 1);
  HelmholtzMixtureModel* m = model(kOnRefprop, context);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->criticalLine().rows(), 95);
  EXPECT_EQ(m->pTriple[0], 1e300);
  EXPECT_GT(m->pTriple[1], 0);
  EXPECT_LT(m->pTriple[1], 1e4);
  // The library's fugacity error is reported with its text.
  library.inject("FUGCOFdll", 3, 0, 1);
  MixtureEvaluation e;
  e.context = context;
  double phi[2];
  MixtureStateOutputs out;
  out.phi = phi;
  const double xi[2] = {0.5, 0.5};
  EXPECT_FALSE(m->equation().getState_Refprop(e, 800, 350, xi, out, 1));
  EXPECT_TRUE(anyContains(context.take(), "injected error in FUGCOFdll"));
  Korvella_VLEFluid_destroyExternalObject(medium);
}

TEST_F(MixtureOnRefprop, OptionCases) {
  RecordingContext context;
  struct Case {
    std::string name;
    bool refprop;
    const char* table;  // file name the model loads
  };
  std::filesystem::copy_file(folder.root() / "AmWa.dat", folder.root() / "Other.dat");
  const std::string inFolder = (folder.root() / "Other.dat").string();
  const Case cases[] = {
      {kOnRefprop, true, "AmWa_Bell2018.dat"},
      {"KORVELLA.WATER(BELL2018=true,PH2OH2REFPROP=false)|KORVELLA.AMMONIA", false, "AmWa.dat"},
      {"KORVELLA.WATER(PH2OH2REFPROP=true)|KORVELLA.AMMONIA", true, "AmWa_Bell2018.dat"},
      {"KORVELLA.WATER(BELL2018=true,FILENAME=\"Other.dat\")|KORVELLA.AMMONIA", true, "Other.dat"},
      {"KORVELLA.WATER(BELL2018=true,FILENAME=\"" + inFolder + "\")|KORVELLA.AMMONIA", true, "Other.dat"},
  };
  for (const Case& c : cases) {
    HelmholtzMixtureModel* m = model(c.name.c_str(), context);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->refpropMode, c.refprop) << c.name;
    EXPECT_EQ(m->equation().refpropMode(), c.refprop) << c.name;
    EXPECT_EQ(std::filesystem::path(m->tableFile), folder.root() / c.table) << c.name;
  }
  context.take();
}

// TABULATE makes the mixture table with the library, writes it, reads it
// back, and the model computes from it; a later model loads the file.
TEST_F(MixtureOnRefprop, TabulatedTableIsWrittenAndUsed) {
  RecordingContext context;
  const char* tabulating =
      "KORVELLA.WATER(BELL2018=true,TABULATE=true,PMIN=1e5,PMAX=2e6,STEPSP=3,STEPSPSAT=8,STEPSTREL=12,"
      "FILENAME=\"Tab.dat\")|KORVELLA.AMMONIA";
  HelmholtzMixtureModel* made = model(tabulating, context);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(std::filesystem::exists(folder.root() / "Tab.dat"));
  ASSERT_EQ(made->nPressureLevels, 3);
  for (int k = 0; k < 3; ++k) EXPECT_GE(made->nNodes[k], 10);
  const double p = made->pressureLevels[1];
  HelmholtzMixtureModel* loaded = model("KORVELLA.WATER(BELL2018=true,FILENAME=\"Tab.dat\")|KORVELLA.AMMONIA", context);
  ASSERT_NE(loaded, nullptr);
  MixtureObject fromTable("KORVELLA.WATER(BELL2018=true,FILENAME=\"Tab.dat\")|KORVELLA.AMMONIA", 0.5, context);
  MixtureObject reference(kMultiFluid, 0.5, context);
  const double xi[2] = {0.5, 0.5};
  // At a pressure level of the new table: the bubble and dew temperatures
  // of the equation (the committed table's nodes meet them to 1e-6 K; the
  // coarse new table interpolates over 12 compositions).
  for (MixtureObject* o : {&fromTable, &reference}) o->model->setSaturationProperties_pxi(p, xi, o->cache);
  EXPECT_NEAR(fromTable.cache->state_l_bubble.T, reference.cache->state_l_bubble.T, 0.5);
  EXPECT_NEAR(fromTable.cache->state_v_dew.T, reference.cache->state_v_dew.T, 0.5);
  // A two-phase state from it.
  const double Tb = fromTable.cache->state_l_bubble.T, Td = fromTable.cache->state_v_dew.T;
  fromTable.model->setState_pTxi(p, 0.5 * (Tb + Td), xi, fromTable.cache);
  EXPECT_GT(fromTable.cache->q, 0);
  EXPECT_LT(fromTable.cache->q, 1);
  context.take();
}

// The library holds one set-up for the process: a state of this mode,
// computed while another REFPROP medium computes on another thread, is the
// one-thread state.
TEST_F(MixtureOnRefprop, AnotherLibraryMediumOnAnotherThread) {
  const double xi[2] = {0.45, 0.55};
  void* mixture = Korvella_VLEFluid_createExternalObject(kOnRefprop, 0, xi, 2, "mixture");
  void* r134a = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "r134a");
  ASSERT_NE(mixture, nullptr);
  ASSERT_NE(r134a, nullptr);
  auto sweep = [&](std::vector<double>& out) {
    out.clear();
    for (int i = 0; i < 40; ++i) {
      const double p = 1e6 + 2e4 * i, T = 480 + i;
      out.push_back(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xi, mixture));
      out.push_back(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, xi, mixture));
    }
  };
  std::vector<double> expected, got;
  sweep(expected);
  std::atomic<bool> done{false};
  std::atomic<int> calls{0};
  std::thread other([&] {
    for (int i = 0; !done; ++i, ++calls)
      Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 300 + 0.1 * (i % 400), nullptr, r134a);
  });
  while (calls < 5) std::this_thread::yield();
  for (int round = 0; round < 3; ++round) {
    sweep(got);
    EXPECT_EQ(got, expected);
  }
  done = true;
  other.join();
  Korvella_VLEFluid_destroyExternalObject(mixture);
  Korvella_VLEFluid_destroyExternalObject(r134a);
}

// The model as built, but every object cache it is asked for afterwards
// fails, as an allocation would.
class MixtureWithoutObjectMemory : public HelmholtzMixtureModel {
 public:
  using HelmholtzMixtureModel::HelmholtzMixtureModel;
  VLEFluidMixtureCache* ConstructProperties(int, int, CallbackFunctions*, bool) override {
    return nullptr;
  }
};

Korvella::VLEFluidModel* constructWithoutObjectMemory(Korvella_CMediumMixtureInformation* info,
                                                     CallbackFunctions* context) {
  return new MixtureWithoutObjectMemory(info, context);
}

// A model that makes no object is dropped while the object's creation holds
// its locks; the drop also ends the model's own medium objects on the outside
// library, which must neither take those locks again nor leave one held.
TEST_F(MixtureOnRefprop, AFailedObjectAllocationFailsWithoutHangingTheLibrary) {
  ModelMap::freeAllMemory();
  std::vector<Korvella::VLEModelClass> classes(Korvella::vleModelClasses(),
                                               Korvella::vleModelClasses() + Korvella::kVLEModelClassCount);
  for (Korvella::VLEModelClass& c : classes)
    if (std::string(c.name) == "HelmholtzMixtureModel") c.construct = constructWithoutObjectMemory;
  ModelMap::setModelClassesForTesting(classes.data());
  auto context = std::make_shared<RecordingContext>();
  auto created = std::make_shared<std::promise<void*>>();
  std::future<void*> result = created->get_future();
  std::thread([context, created] {
    const double xi[2] = {0.5, 0.5};
    created->set_value(Korvella_VLEFluid_createExternalObject_callbackFunctions(kOnRefprop, 6, xi, 2, *context));
  }).detach();
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // A hung thread holds the library's locks: nothing after this could run.
    std::fprintf(stderr, "The object creation did not return: a lock is taken twice.\n");
    std::_Exit(1);
  }
  ModelMap::setModelClassesForTesting(nullptr);
  EXPECT_EQ(result.get(), nullptr);
  EXPECT_TRUE(anyContains(context->take(), "could be made"));
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_vle), 0);
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_modelmap), 0);
  // The next request builds the model anew and gets its object.
  const double xi[2] = {0.5, 0.5};
  void* object = Korvella_VLEFluid_createExternalObject(kOnRefprop, 6, xi, 2, "again");
  ASSERT_NE(object, nullptr);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 480, xi, object), 0);
  Korvella_VLEFluid_destroyExternalObject(object);
}

}  // namespace
