// CoolProp media through the exported functions on the CoolProp test
// library: published states, saturation, two-phase states, critical
// records, the medium-name and option cases, transport switches, failed
// updates, threads and the lock; the library is loaded once per process, so
// cases that need another library or none run in processes of their own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/globals.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "shared_library_host.h"
#include "support/recording_context.h"
#include "support/recording_host.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/coolprop_model.h"
#include "vlefluid/helmholtz/generated/model_checks.h"

using namespace korvella::test;
using Korvella::CoolPropModel;
namespace fs = std::filesystem;

namespace {

// A data folder whose CoolProp/linux64 holds the test library, and the
// library's control functions from the same file.
class CoolPropFolder {
 public:
  // Builds a private data folder, links the chosen library into it and opens that same file
  // directly. dlopen knows an object already loaded by its file, not by its path, so the control
  // functions found here act on the very copy that the code under test reaches through the link.
  explicit CoolPropFolder(const char* library = KORVELLA_COOLPROP_DOUBLE) {
    char pattern[] = "/tmp/korvella_coolprop_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // not a pointer to a literal.
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "CoolProp" / "linux64");
    if (library) fs::create_symlink(library, root_ / "CoolProp" / "linux64" / "libCoolProp.so");
    const char* paths[] = {root_.c_str()};
    Gb_setDataPaths(paths, 1);
    // Without a library the folder is for a test of its absence: nothing is loaded.
    handle_ = library ? dlopen(library, RTLD_NOW) : nullptr;
    // With no handle the four control pointers stay null, so a test that passes nullptr for the
    // library must not call them.
    if (!handle_) return;
    reset = reinterpret_cast<void (*)()>(dlsym(handle_, "coolpropDouble_reset"));
    drop = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle_, "coolpropDouble_drop"));
    failUpdates = reinterpret_cast<void (*)(int)>(dlsym(handle_, "coolpropDouble_failUpdates"));
    updates = reinterpret_cast<int (*)()>(dlsym(handle_, "coolpropDouble_updates"));
    reset();
  }
  // The order matters: models go first, while the library is still open, then the data path is
  // given up, then the library is reset and released. Tests declare the folder first so that it is
  // destroyed last, after their external objects; pointers from modelNamed must not be used beyond
  // this point.
  ~CoolPropFolder() {
    Korvella::ModelMap::freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
    if (handle_) {
      reset();
      // Gives back only the reference taken in the constructor; dlopen counts references, so the
      // library stays mapped as long as another user holds it.
      dlclose(handle_);
    }
    // remove_all deletes the symbolic link itself and does not follow it, so the linked library
    // file stays.
    fs::remove_all(root_);
  }
  const fs::path& root() const { return root_; }
  void (*reset)() = nullptr;
  void (*drop)(const char*, const char*) = nullptr;
  void (*failUpdates)(int) = nullptr;
  int (*updates)() = nullptr;

 private:
  fs::path root_;
  void* handle_;
};

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Compares with a tolerance that scales with the expected value: 1e-6 on a density of 1000 allows
// 0.001. An expected value of zero would allow no deviation at all.
void expectRelative(double actual, double expected, double tolerance, const char* what) {
  // In the table -1 marks a quantity without a reference value. It is skipped, so a row may carry,
  // say, a density but no viscosity.
  if (expected == -1.0) return;
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

// The rows of checks/ for one fluid, by object, by name and in blocks.
void checkRows(const char* medium, const char* fluid, bool transport, bool speedOfSound = true) {
  // Walks the whole check table and picks the comparison by the row's section; sections other than
  // those named below are passed over without being counted. Turning transport or speedOfSound off
  // leaves out only those comparisons, and the rest of the row is still checked.
  SCOPED_TRACE(medium);
  void* o = Korvella_VLEFluid_createExternalObject(medium, 1, nullptr, 1, "rows");
  ASSERT_NE(o, nullptr);
  // The table gives enthalpy and entropy as differences from the state at 101325 Pa and 298.15 K.
  // Subtracting the medium's own values there cancels its choice of zero point, and adding h0 to a
  // row's dh gives the absolute enthalpy needed as input for the ph rows.
  const double h0 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(101325, 298.15, nullptr, o);
  const double s0 = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(101325, 298.15, nullptr, o);
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
  int rows = 0;
  for (const ModelCheck& r : kModelChecks) {
    if (std::strcmp(r.fluid, fluid) != 0) continue;
    const std::string section = r.section;
    SCOPED_TRACE(section + " T=" + std::to_string(r.T) + " p=" + std::to_string(r.p));
    // Close to the critical point density and heat capacity change steeply with p and T, so the
    // tolerance is widened there. With Tc = 374.21, a row at 373 K and 4 MPa is 1.21 K away and
    // gets 1e-4; the same temperature at 0.1 MPa keeps 1e-6.
    const double one = std::fabs(r.T - Tc) < 2 && r.p > 0.9e6 ? 1e-4 : 1e-6;
    if (section == "pT" || section == "anchor") {
      ++rows;
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(r.p, r.T, nullptr, o, &d, &h, &s);
      expectRelative(d, r.rho, one, "d block");
      // The absolute part keeps the check meaningful where the difference is zero or tiny, as at
      // the reference state itself. For dh = 2e5 the allowance is 0.2 + 0.001; for dh = 0 it is
      // 0.001 alone.
      EXPECT_NEAR(h - h0, r.dh, one * std::fabs(r.dh) + 1e-3) << "dh";
      EXPECT_NEAR(s - s0, r.ds, one * std::fabs(r.ds) + 1e-6) << "ds";
      // The same density is asked for once more without an object, with the medium name passed in
      // the call, so both routes are held to the same table value.
      expectRelative(Korvella_VLEFluidFunctions_density_pTxi(r.p, r.T, nullptr, medium, 1), r.rho, one, "d by name");
      expectRelative(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(r.p, r.T, nullptr, o), r.cp,
                     one, "cp");
      if (speedOfSound)
        expectRelative(Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(r.p, r.T, nullptr, o), r.w, one, "w");
      if (transport) {
        expectRelative(Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(r.p, r.T, nullptr, o), r.eta, 1e-4, "eta");
        expectRelative(Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi(r.p, r.T, nullptr, o), r.lambda, 1e-4,
                       "lambda");
      }
    } else if (section == "ph") {
      ++rows;
      // Only a mass fraction strictly between 0 and 1 counts as two-phase. Rows with q at either
      // limit or outside keep the tighter tolerance, and their steam fraction is not compared.
      const bool twoPhase = r.q > 0 && r.q < 1;
      const double tolerance = twoPhase ? 1e-5 : one;
      double d, s, T;
      Korvella_VLEFluid_properties_phxi(r.p, h0 + r.dh, nullptr, o, &d, &s, &T);
      expectRelative(T, r.T, tolerance, "T");
      expectRelative(d, r.rho, tolerance, "d");
      EXPECT_NEAR(s - s0, r.ds, tolerance * std::fabs(r.ds) + 1e-6) << "ds";
      if (twoPhase)
        expectRelative(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(r.p, h0 + r.dh, nullptr, o), r.q, 1e-5,
                       "q");
    } else if (section == "sat_liq" || section == "sat_vap") {
      ++rows;
      const bool liquid = section == "sat_liq";
      // One saturated state is reached from both sides, from the row's temperature and from its
      // pressure, and both must give the row's density.
      const double dT = liquid ? Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(r.T, nullptr, o)
                               : Korvella_VLEFluidObjectFunctions_dewDensity_Txi(r.T, nullptr, o);
      const double dp = liquid ? Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(r.p, nullptr, o)
                               : Korvella_VLEFluidObjectFunctions_dewDensity_pxi(r.p, nullptr, o);
      expectRelative(dT, r.rho, 1e-5, "saturated density at T");
      expectRelative(dp, r.rho, 1e-5, "saturated density at p");
      // The bubble pressure serves vapour rows as well, because a pure fluid boils and condenses
      // at the same pressure for a given temperature.
      expectRelative(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(r.T, nullptr, o), r.p, 1e-5, "p_sat");
    }
  }
  // Guards against an empty pass: a fluid name that matches no row would otherwise skip everything
  // and succeed.
  EXPECT_GT(rows, 10);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// Returns null both when the name is refused and when the model found is of another class, since
// dynamic_cast yields null in either case. The caller does not delete the result; the model map
// frees it.
CoolPropModel* modelNamed(const char* name, CallbackFunctions* context) {
  return dynamic_cast<CoolPropModel*>(
      Korvella::ModelMap::getVLEFluidModel(name, 7, nullptr, 1, nullptr, nullptr, context, 1));
}

}  // namespace

TEST(CoolPropStates, PublishedStatesThroughTheInterface) {
  CoolPropFolder folder;
  checkRows("COOLPROP.R134a", "R134A", true);
  checkRows("COOLPROP.Water", "WATER", true);
  // CO2 is named with its backend prefix, and its viscosity and conductivity are left out of the
  // comparison.
  checkRows("COOLPROP.HEOS::CO2", "CO2", false);
}

TEST(CoolPropStates, TwoPhaseStateAndCriticalRecords) {
  CoolPropFolder folder;
  void* o = Korvella_VLEFluid_createExternalObject("COOLPROP.R134a", 1, nullptr, 1, "wet");
  ASSERT_NE(o, nullptr);
  auto* cache = static_cast<VLEFluidMixtureCache*>(o);
  const double p = 1e6;
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o);
  // Places the enthalpy 30 percent of the way from the bubble to the dew line, so by the lever
  // rule the steam mass fraction must come back as 0.3.
  const double h = hl + 0.3 * (hv - hl);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), 0.3, 1e-6);
  // This is a reference into the cache, not a copy. It shows the state left by the call above, so
  // cp and w are read before another call can change it.
  const KorvellaFullState& s = cache->state;
  // The expected two-phase heat capacity is the mass-weighted mean of the two coexisting phases,
  // 0.7 liquid and 0.3 vapour.
  EXPECT_NEAR(s.cp, 0.7 * cache->state_liq.cp + 0.3 * cache->state_vap.cp, 1e-9 * s.cp);
  // Follows from 1/w² = (∂ρ/∂p)_h + (∂ρ/∂h)_p/ρ, so the speed of sound has to agree with the
  // density derivatives stored in the same state.
  EXPECT_NEAR(s.w, std::sqrt(std::fabs(1 / (s.drhodh_pxi / s.d + s.drhodp_hxi))), 1e-9 * s.w);
  // Critical records: the library's critical point, no compressibility.
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
  EXPECT_NEAR(Tc, 374.21, 0.05);
  // Temperature, pressure and density tie state_cct exactly to state_ccb; the -1 checks concern
  // both records.
  for (const KorvellaFullState* r : {&cache->state_ccb, &cache->state_cct}) {
    EXPECT_EQ(r->T, cache->state_ccb.T);
    EXPECT_EQ(r->p, cache->state_ccb.p);
    EXPECT_EQ(r->d, cache->state_ccb.d);
    EXPECT_EQ(r->beta, -1);
    EXPECT_EQ(r->kappa, -1);
  }
  // At the critical pressure the saturation records are the critical one.
  Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(cache->state_ccb.p, nullptr, o);
  // Exact equality is meant: the pressure passed in is the cached critical value itself, so no
  // rounding comes between, and the saturation records must be the critical record and not a
  // result close to it.
  EXPECT_EQ(cache->state_l_bubble.d, cache->state_ccb.d);
  EXPECT_EQ(cache->state_v_dew.d, cache->state_ccb.d);
  Korvella_VLEFluid_destroyExternalObject(o);
}

TEST(CoolPropStates, UpdatesAStateCostsAndThePhaseCodes) {
  CoolPropFolder folder;
  void* o = Korvella_VLEFluid_createExternalObject("COOLPROP.R134a", 1, nullptr, 1, "cost");
  ASSERT_NE(o, nullptr);
  auto* cache = static_cast<VLEFluidMixtureCache*>(o);
  const double p = 1e6;
  struct Step {
    const char* what;
    std::function<void()> call;
    int updates;
  };
  double h = 0;
  // The steps share one object and must stay in this order, since each count depends on what
  // earlier steps left in the cache. The first two-phase state costs 4 updates, while the next at
  // the same pressure costs 1 because the saturation found there is kept, and the bubble point
  // then costs none.
  const Step steps[] = {
      {"a new one-phase (p,T) state: one update, no saturation",
       [&] { Korvella_VLEFluidObjectFunctions_density_pTxi(p, 350, nullptr, o); }, 1},
      {"its other outputs and a repeat", [&] {
         // Saves the enthalpy for the later (p,h) step, which adds 1e3 to it and so asks for a
         // state that is not yet cached.
         h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 350, nullptr, o);
         Korvella_VLEFluidObjectFunctions_density_pTxi(p, 350, nullptr, o);
       }, 0},
      {"its transport values read on the state as it stands",
       [&] { Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(p, 350, nullptr, o); }, 0},
      {"density, then temperature at one (p,h)", [&] {
         Korvella_VLEFluidObjectFunctions_density_phxi(p, h + 1e3, nullptr, o);
         Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h + 1e3, nullptr, o);
       }, 1},
      {"a first two-phase state: the saturation at p, the state again",
       [&] { Korvella_VLEFluidObjectFunctions_density_phxi(p, 3e5, nullptr, o); }, 4},
      {"another two-phase state at that pressure", [&] { Korvella_VLEFluidObjectFunctions_density_phxi(p, 3.2e5, nullptr, o); }, 1},
      {"the bubble point at that pressure", [&] { Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, o); }, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The library's counter keeps running over the whole test, so each step is judged by the
    // difference across its call.
    const int before = folder.updates();
    s.call();
    EXPECT_EQ(folder.updates() - before, s.updates);
  }
  EXPECT_NE(cache->state_l_bubble.d, cache->state_v_dew.d);
  // The phase code reads the coexisting phases at the state's pressure.
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(2e6, nullptr, o);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(2e6, nullptr, o);
  // Expected codes are 0 below the bubble enthalpy, 1 between the two lines and 2 above the dew
  // enthalpy. The offsets of 2e4 keep the one-phase points clear of the boundary.
  for (auto [pressure, enthalpy, code] : {std::tuple{2e6, hl - 2e4, 0}, {2e6, hv + 2e4, 2}, {2e6, 0.5 * (hl + hv), 1},
                                          {5e5, hv + 2e4, 2}, {5e5, 1.5e5, 0}}) {
    // Starts at a value that is no expected code, so an output left unwritten fails the
    // comparison.
    int phase = -1;
    // Brings the object to the state first; the phase is then asked for at the same pressure and
    // enthalpy.
    Korvella_VLEFluidObjectFunctions_density_phxi(pressure, enthalpy, nullptr, o);
    Korvella_VLEFluid_Cached_phase_phxi(pressure, enthalpy, nullptr, o, &phase);
    EXPECT_EQ(phase, code) << pressure << " " << enthalpy;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}

TEST(CoolPropMediumNames, RefusalsOptionsAndTransportSwitches) {
  CoolPropFolder folder;
  RecordingContext context;
  struct Case {
    const char* name;
    bool accepted;
    const char* message;  // nullptr: no message
  };
  // A refused medium and an invalid option differ: the unknown fluid gives no model, while an
  // option value of 1.5 is reported and the model is still delivered. The limits 0 and 1 are both
  // valid and pass without a message.
  const Case cases[] = {
      {"COOLPROP.R134a|COOLPROP.Water", false, nullptr},
      {"KORVELLA.NOSUCHFLUID", false, nullptr},
      {"COOLPROP.NoSuchFluid", false, "was not found"},
      {"COOLPROP.R134a(TWOPHASE_DERIVSMOOTHING_XEND=1.5)", true, "Invalid value for twophase_derivsmoothing_xend"},
      {"COOLPROP.R134a(TWOPHASE_DERIVSMOOTHING_XEND=0)", true, nullptr},
      {"COOLPROP.R134a(TWOPHASE_DERIVSMOOTHING_XEND=1)", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the record, so that messages from an earlier case or its setup are not counted for
    // this one.
    context.take();
    CoolPropModel* model = modelNamed(c.name, context);
    EXPECT_EQ(model != nullptr, c.accepted);
    const std::vector<std::string> messages = context.take();
    // Without an expected text only messages that mention CoolProp are ruled out; others may
    // appear. The failure output shows the first message, if there is one.
    if (c.message)
      EXPECT_TRUE(anyContains(messages, c.message));
    else
      EXPECT_FALSE(anyContains(messages, "CoolProp")) << (messages.empty() ? "" : messages[0]);
  }
  // A fluid without a viscosity model: said once, at construction.
  folder.drop("WATER", "viscosity");
  CoolPropModel* water = modelNamed("COOLPROP.Water", context);
  ASSERT_NE(water, nullptr);
  EXPECT_TRUE(anyContains(context.take(), "Viscosity model is not available for WATER."));
  EXPECT_FALSE(water->viscosityAvailable);
  // Transport is asked for here by the second argument, so the -1 below comes from the missing
  // viscosity model and not from the switch.
  void* o = Korvella_VLEFluid_createExternalObject("COOLPROP.Water", 1, nullptr, 1, "w");
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(1e5, 300, nullptr, o), -1);
  Korvella_VLEFluid_destroyExternalObject(o);
  // Transport not asked for: -1 though the library has the models.
  void* r = Korvella_VLEFluid_createExternalObject("COOLPROP.R134a", 0, nullptr, 1, "r");
  auto* cache = static_cast<VLEFluidMixtureCache*>(r);
  // Only density is requested, but the call fills the whole cached state, where eta and lambda can
  // then be inspected.
  Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, r);
  EXPECT_EQ(cache->state.eta, -1);
  EXPECT_EQ(cache->state.lambda, -1);
  // A failed update gives -1, not the previous state; the next one recovers.
  const double before = Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, r);
  EXPECT_GT(before, 0);
  // Makes the next update fail. The calls that follow use new temperatures, 310 and 320 K, because
  // a repeat at 300 K would be answered from the cache without any update and the failure would
  // not show.
  folder.failUpdates(1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 310, nullptr, r), -1);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 320, nullptr, r), 0);
  Korvella_VLEFluid_destroyExternalObject(r);
}

TEST(CoolPropInformation, RecordFromTheLibrary) {
  CoolPropFolder folder;
  const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_name("COOLPROP.R134a");
  // The length 36 covers exactly the expected text, so the model name may go on after the version
  // number.
  EXPECT_EQ(std::strncmp(info.modelName, "Korvella Interface to CoolProp 6.4.1", 36), 0) << info.modelName;
  EXPECT_STREQ(info.casNumber, "811-97-2");
  EXPECT_STREQ(info.modelType, "HelmholtzEOSBackend");
  EXPECT_STREQ(info.eosModel, "Equation of State");
  // Entry 3 holds the critical temperature in kelvin.
  EXPECT_NEAR(info.fluidConstants[3], 374.21, 0.05);
}

TEST(CoolPropLock, TwoThreadsOnTwoObjectsGetTheirSingleThreadResults) {
  CoolPropFolder folder;
  const char* media[2] = {"COOLPROP.R134a", "COOLPROP.Water"};
  // Thirty densities at 1 MPa from 300 K to 445 K in steps of 5 K. No two neighbouring calls share
  // a temperature, so the library is needed again and again instead of the cached state.
  auto series = [](void* o) {
    std::vector<double> out;
    for (int i = 0; i < 30; ++i) out.push_back(Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 300 + 5 * i, nullptr, o));
    return out;
  };
  std::vector<double> expected[2], got[2];
  // The reference series run one after the other before any thread starts, so they are free of
  // interference.
  for (int k = 0; k < 2; ++k) {
    void* o = Korvella_VLEFluid_createExternalObject(media[k], 0, nullptr, 1, "single");
    expected[k] = series(o);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  std::thread threads[2];
  for (int k = 0; k < 2; ++k)
    threads[k] = std::thread([&, k] {
      // Each thread has its own object and writes only its own element of got, so the library is
      // what they contend for. k is captured by value because the loop goes on changing it.
      void* o = Korvella_VLEFluid_createExternalObject(media[k], 0, nullptr, 1, "thread");
      // Repeating the series lengthens the time in which the threads overlap; the last round is
      // the one compared.
      for (int round = 0; round < 3; ++round) got[k] = series(o);
      Korvella_VLEFluid_destroyExternalObject(o);
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 2; ++k)
    for (size_t i = 0; i < got[k].size(); ++i) EXPECT_NEAR(got[k][i], expected[k][i], 1e-9 * expected[k][i]);
  // After both threads have ended, every entry into the lock must have been matched by an exit.
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_coolprop), 0);
}

namespace {

// Kept at namespace scope because the error callback is a plain function pointer and cannot
// capture anything.
std::jmp_buf g_escape;
// Behaves like a host that never returns from an error. longjmp runs no destructors on the frames
// it leaves, so a lock held by a guard object there would stay taken.
int longJumpingError(const char*, ...) { std::longjmp(g_escape, 1); }

// Runs in a child process and reports by exit code: 2 no object, 3 lock not held exactly once, 4
// the error function returned, 5 the other thread still waiting, 6 a wrong density. Returning
// normally is the success case.
void longJumpUnderTheCoolPropLock(void*) {
  CoolPropFolder folder;
  void* object = Korvella_VLEFluid_createExternalObject_errorInterface(
      "COOLPROP.R134a", 0, nullptr, 1, "jumping host", nullptr, longJumpingError, nullptr, nullptr);
  if (!object) _exit(2);
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  // setjmp returns 0 on the direct pass and 1 after the jump, so the branch is entered once and
  // execution resumes below it.
  if (setjmp(g_escape) == 0) {
    // Takes the CoolProp lock, as the count of 1 confirms. No matching exit is called here, so the
    // lock can only be freed on the way through the fatal message.
    cache->vleFluidModel->enterModel(cache->callbackFunctions);
    if (Korvella_getRefCount(KORVELLA_MUTEX_lock_coolprop) != 1) _exit(3);
    Korvella_fatal_error_message_function(cache->callbackFunctions, "test", 0, "stop\n");
    _exit(4);
  }
  std::atomic<bool> done{false};
  double d = 0;
  // A different thread has to ask for the lock, since a lock that its owner may enter again would
  // not reveal that it was still held.
  std::thread other([&] {
    void* own = Korvella_VLEFluid_createExternalObject("COOLPROP.Water", 0, nullptr, 1, "other");
    d = Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, own);
    Korvella_VLEFluid_destroyExternalObject(own);
    // Set last, so the polling loop sees it only when the object has been used and destroyed. d is
    // a plain double and is read only after join.
    done = true;
  });
  // Waits at most 500 times 10 ms, about five seconds, so a lock that stays taken gives a result
  // instead of a hang.
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Leaves without joining, because a thread blocked on the lock would never end.
  if (!done) _exit(5);
  other.join();
  // Written as a negation so that NaN fails too, along with the -1 of a failed call. Liquid water
  // at 1 bar and 300 K has a density of about 996.
  if (!(d > 990)) _exit(6);
}

}  // namespace

TEST(CoolPropLock, HostLongJumpingOutOfAFatalMessageLeavesTheLockFree) {
  EXPECT_EQ(runInChildProcess(longJumpUnderTheCoolPropLock, nullptr), 0);
}

TEST(CoolPropRenumbered, StatesWithTheLaterNumbering) {
  // The skip returns before the folder is built, so the renumbered library is not loaded into a
  // process that serves the other tests.
  if (!std::getenv("KORVELLA_COOLPROP_RENUMBERED_TEST")) GTEST_SKIP() << "runs in a process of its own";
  CoolPropFolder folder(KORVELLA_COOLPROP_DOUBLE_RENUMBERED);
  // This release does not know "speed_of_sound": the output is off, said
  // when the medium is set up, and nothing else suffers.
  RecordingContext context;
  ASSERT_NE(modelNamed("COOLPROP.Water", context), nullptr);
  EXPECT_TRUE(anyContains(context.take(), "does not know \"speed_of_sound\": the speed of sound is not available"));
  EXPECT_EQ(Korvella_VLEFluidFunctions_speedOfSound_pTxi(1e5, 300, nullptr, "COOLPROP.Water", 1), -1);
  EXPECT_GT(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, "COOLPROP.Water", 1), 990);
  // The last argument leaves out the speed of sound, which would be -1 here and miss every table
  // value.
  checkRows("COOLPROP.R134a", "R134A", true, false);
  // Resolved by name when the library was loaded, none assumed.
  EXPECT_EQ(CoolPropModel::numbers().Dmass, 39);
  EXPECT_EQ(CoolPropModel::numbers().viscosity, 51);
  // -1 stands for a name the library could not resolve.
  EXPECT_EQ(CoolPropModel::numbers().speed_of_sound, -1);
}

TEST(CoolPropNoLibrary, DataPathAndSearchPathMessages) {
  if (!std::getenv("KORVELLA_COOLPROP_NO_LIBRARY_TEST")) GTEST_SKIP() << "runs in a process of its own";
  RecordingContext context;
  // A count of 0 sets up the case without a data path; the call with -1 at the end is the same one
  // the folder's destructor uses to give its path up.
  Gb_setDataPaths(nullptr, 0);
  EXPECT_EQ(modelNamed("COOLPROP.R134a", context), nullptr);
  EXPECT_TRUE(anyContains(context.take(), "The KorvellaDataPath was not found"));
  {
    // The folder exists but holds no library, so the path lookup succeeds and the refusal moves on
    // to the loading step with its own message.
    CoolPropFolder folder(nullptr);
    EXPECT_EQ(modelNamed("COOLPROP.R134a", context), nullptr);
    EXPECT_TRUE(anyContains(context.take(), "Failed to load CoolProp binary. The search path is"));
  }
  Gb_setDataPaths(nullptr, -1);
}

// Without its library a bridge's medium is refused by one fatal message per
// call, the one that says why: a Modelica host stops at the first, and a
// by-name call is made again at every step.
TEST(CoolPropNoLibrary, EachRefusedCallSaysOneFatalMessage) {
  if (!std::getenv("KORVELLA_COOLPROP_NO_LIBRARY_TEST")) GTEST_SKIP() << "runs in a process of its own";
  RecordingContext context;
  // Calls by name take no context to record through, so the global format functions are redirected
  // instead.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  struct Case {
    const char* medium;
    bool dataFolder;
    const char* reason;
  };
  // Both bridges are tried with and without a data folder, and each of the four combinations has
  // its own reason text. The folder made below contains only an empty CoolProp branch.
  const Case cases[] = {
      {"COOLPROP.Water", true, "Failed to load CoolProp binary"},
      {"REFPROP.R134A", true, "could not be loaded"},
      {"COOLPROP.Water", false, "The KorvellaDataPath was not found"},
      {"REFPROP.R134A", false, "the data path could not be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium) + (c.dataFolder ? " in a folder without it" : " without a data folder"));
    CoolPropFolder folder(nullptr);
    // Must follow the folder's construction, which sets a path of its own.
    if (!c.dataFolder) Gb_setDataPaths(nullptr, 0);
    // The messages of one call: one, which names the reason.
    auto expectOneReason = [&](const char* call) {
      // Collects what was said since the last clearing and clears it again, so the next call is
      // counted on its own.
      const std::vector<std::string> said = recordedTexts();
      std::string all;
      for (const std::string& text : said) all += text + "\n";
      EXPECT_EQ(said.size(), 1u) << call << ":\n" << all;
      EXPECT_NE(all.find(c.reason), std::string::npos) << call << ":\n" << all;
      clearRecordedMessages();
    };
    // The second round shows that a refusal is not remembered silently: the same call must fail
    // again and state its reason again, once.
    for (int call = 0; call < 2; ++call) {
      clearRecordedMessages();
      EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, c.medium, 1), -1);
      expectOneReason("by name");
      EXPECT_EQ(Korvella_VLEFluid_createExternalObject(c.medium, 0, nullptr, 1, "missing"), nullptr);
      expectOneReason("object");
    }
  }
  Korvella_freeAllMemory();
}
