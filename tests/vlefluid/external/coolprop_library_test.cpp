// The CoolProp bridge on the real CoolProp library, reached the way a user
// reaches it (a data folder whose CoolProp subfolder holds linux64/
// libCoolProp.so): every value equals the library's own high-level answer,
// a repeated state makes no update, every catalogue name opens, mixtures
// open. The library is loaded once per process, so these cases run in a
// CTest entry of their own that names the library's folder; without the
// folder they are skipped.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/globals.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/coolprop_model.h"

using namespace korvella::test;
namespace fs = std::filesystem;

namespace {

using PropsSI_t = double (*)(const char*, const char*, double, const char*, double, const char*);

class CoolPropLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("KORVELLA_COOLPROP_FOLDER");
    if (!folder) GTEST_SKIP() << "runs in the CTest entry coolprop_real_library, which names the library's folder";
    const fs::path library = fs::path(folder) / "linux64" / "libCoolProp.so";
    if (!fs::exists(library))
      GTEST_SKIP() << "no CoolProp library at " << library << " (CMake cache variable KORVELLA_COOLPROP_FOLDER)";
    char pattern[] = "/tmp/korvella_coolprop_real_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory_symlink(fs::absolute(folder), root_ / "CoolProp");
    const std::string data = root_.string();
    const char* paths[] = {data.c_str()};
    Korvella_setDataPaths(paths, 1);
    handle_ = dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(handle_, nullptr) << dlerror();
    propsSI_ = reinterpret_cast<PropsSI_t>(dlsym(handle_, "PropsSI"));
    ASSERT_NE(propsSI_, nullptr);
  }
  void TearDown() override {
    if (root_.empty()) return;
    Korvella_freeAllMemory();
    Korvella_setDataPaths(nullptr, -1);
    if (handle_) dlclose(handle_);
    fs::remove_all(root_);
  }
  // CoolProp's own answer: PropsSI(output, name1, value1, name2, value2, fluid).
  double props(const char* out, const char* n1, double v1, const char* n2, double v2, const std::string& fluid) {
    return propsSI_(out, n1, v1, n2, v2, fluid.c_str());
  }
  template <class F>
  F routine(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  // What a test needs for a state of its own: the factory, the update, the
  // keyed output and the numbering of pairs and parameters.
  auto stateRoutines() {
    using namespace Korvella::CoolProp;
    return std::tuple{routine<AbstractState_factory_t>("AbstractState_factory"),
                      routine<AbstractState_update_t>("AbstractState_update"),
                      routine<AbstractState_keyed_output_t>("AbstractState_keyed_output"),
                      routine<get_input_pair_index_t>("get_input_pair_index"),
                      routine<get_param_index_t>("get_param_index")};
  }

  fs::path root_;
  void* handle_ = nullptr;
  PropsSI_t propsSI_ = nullptr;
};

void expectSame(double bridge, double library, const std::string& what) {
  EXPECT_TRUE(std::isfinite(library)) << what;
  EXPECT_NEAR(bridge, library, 1e-9 * std::fabs(library)) << what;
}

using ObjectFunction = double (*)(double, double, const double*, void*);
using SaturationFunction = double (*)(double, const double*, void*);

struct Output {
  const char* coolprop;
  ObjectFunction pT;
  ObjectFunction ph;
};

// The outputs of a one-phase state, by CoolProp's name and the bridge's
// functions at (p,T) and (p,h).
const Output kOutputs[] = {
    {"D", Korvella_VLEFluidObjectFunctions_density_pTxi, Korvella_VLEFluidObjectFunctions_density_phxi},
    {"H", Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi, nullptr},
    {"T", nullptr, Korvella_VLEFluidObjectFunctions_temperature_phxi},
    {"S", Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi, Korvella_VLEFluidObjectFunctions_specificEntropy_phxi},
    {"C", Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi,
     Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi},
    {"O", Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_pTxi,
     Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_phxi},
    {"speed_of_sound", Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi,
     Korvella_VLEFluidObjectFunctions_speedOfSound_phxi},
    {"isothermal_compressibility", Korvella_VLEFluidObjectFunctions_isothermalCompressibility_pTxi,
     Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi},
    {"isobaric_expansion_coefficient", Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_pTxi,
     Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi},
    {"d(Dmass)/d(P)|Hmass", Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_pTxi,
     Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi},
    {"d(Dmass)/d(Hmass)|P", Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_pTxi,
     Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi},
    {"V", Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi, Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi},
    {"L", Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi,
     Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi},
};

struct Saturated {
  const char* coolprop;
  double quality;
  SaturationFunction atP;
  SaturationFunction atT;
};

const Saturated kSaturated[] = {
    {"D", 0, Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi, Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi},
    {"D", 1, Korvella_VLEFluidObjectFunctions_dewDensity_pxi, Korvella_VLEFluidObjectFunctions_dewDensity_Txi},
    {"H", 0, Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi,
     Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi},
    {"S", 1, Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_pxi, Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_Txi},
    {"T", 0, Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi, nullptr},
    {"T", 1, Korvella_VLEFluidObjectFunctions_dewTemperature_pxi, nullptr},
    {"P", 0, nullptr, Korvella_VLEFluidObjectFunctions_bubblePressure_Txi},
    {"C", 0, Korvella_VLEFluidObjectFunctions_bubbleSpecificIsobaricHeatCapacity_pxi, nullptr},
    {"isothermal_compressibility", 1, Korvella_VLEFluidObjectFunctions_dewIsothermalCompressibility_pxi, nullptr},
};

struct Fluid {
  const char* medium;
  const char* coolprop;
  std::vector<std::pair<double, double>> states;  // (p, T), one-phase
  double pSat, TSat;
};

TEST_F(CoolPropLibrary, StatesSaturationAndCriticalDataEqualTheLibrarysOwn) {
  const Fluid fluids[] = {
      {"COOLPROP.Water", "Water", {{1e5, 300}, {1e5, 450}, {3e7, 700}, {5e6, 500}}, 1e5, 350},
      {"COOLPROP.R134a", "R134a", {{1e6, 300}, {1e6, 350}, {5e6, 400}, {2e5, 250}}, 1e6, 280},
      {"COOLPROP.HEOS::CO2", "HEOS::CO2", {{5e6, 250}, {5e6, 300}, {1e7, 310}, {2e5, 300}}, 5e6, 280},
      {"COOLPROP.R410A", "R410A", {{1e6, 300}, {1e6, 270}, {5e6, 360}}, 1e6, 280},
  };
  for (const Fluid& f : fluids) {
    SCOPED_TRACE(f.medium);
    void* o = Korvella_VLEFluid_createExternalObject(f.medium, 1, nullptr, 1, "real");
    ASSERT_NE(o, nullptr);
    for (const auto& [p, T] : f.states) {
      SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
      const double h = props("H", "P", p, "T", T, f.coolprop);
      for (const Output& out : kOutputs) {
        if (out.pT) expectSame(out.pT(p, T, nullptr, o), props(out.coolprop, "P", p, "T", T, f.coolprop), out.coolprop);
        if (out.ph) expectSame(out.ph(p, h, nullptr, o), props(out.coolprop, "P", p, "H", h, f.coolprop), out.coolprop);
      }
      expectSame(Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, f.medium, 1),
                 props("D", "P", p, "T", T, f.coolprop), "density by name");
    }
    // Inside the dome at pSat: CoolProp's state, q its quality.
    const double hl = props("H", "P", f.pSat, "Q", 0, f.coolprop), hv = props("H", "P", f.pSat, "Q", 1, f.coolprop);
    const double h = hl + 0.3 * (hv - hl);
    const std::pair<const char*, ObjectFunction> wet[] = {
        {"T", Korvella_VLEFluidObjectFunctions_temperature_phxi},
        {"D", Korvella_VLEFluidObjectFunctions_density_phxi},
        {"S", Korvella_VLEFluidObjectFunctions_specificEntropy_phxi},
        {"Q", Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi}};
    for (const auto& [word, fn] : wet)
      expectSame(fn(f.pSat, h, nullptr, o), props(word, "P", f.pSat, "H", h, f.coolprop), std::string("two-phase ") + word);
    // The surface tension of a state is the one on the saturation line at
    // its pressure, inside the dome and out.
    const double sigma = props("I", "P", f.pSat, "Q", 0, f.coolprop);
    expectSame(Korvella_VLEFluidObjectFunctions_surfaceTension_phxi(f.pSat, h, nullptr, o), sigma, "two-phase sigma");
    const double superheated = props("T", "P", f.pSat, "Q", 1, f.coolprop) + 20;
    expectSame(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(f.pSat, superheated, nullptr, o), sigma, "sigma");
    for (const Saturated& s : kSaturated) {
      SCOPED_TRACE(std::string(s.coolprop) + " q=" + std::to_string(s.quality));
      if (s.atP) expectSame(s.atP(f.pSat, nullptr, o), props(s.coolprop, "P", f.pSat, "Q", s.quality, f.coolprop), "at p");
      if (s.atT) expectSame(s.atT(f.TSat, nullptr, o), props(s.coolprop, "T", f.TSat, "Q", s.quality, f.coolprop), "at T");
    }
    expectSame(Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o), props("Tcrit", "", 0, "", 0, f.coolprop),
               "Tc");
    expectSame(Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o), props("pcrit", "", 0, "", 0, f.coolprop),
               "pc");
    expectSame(Korvella_VLEFluidObjectFunctions_criticalDensity_xi(nullptr, o), props("rhocrit", "", 0, "", 0, f.coolprop),
               "dc");
    expectSame(Korvella_VLEFluid_Cached_triplePressure_n(0, o), props("ptriple", "", 0, "", 0, f.coolprop), "p triple");
    const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_name(f.medium);
    expectSame(info.fluidConstants[6], props("acentric", "", 0, "", 0, f.coolprop), "acentric factor");
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // The speed of sound of liquid water at 300 K and 0.1 MPa from the
  // published IAPWS-95 tables, 1501.52 m/s.
  EXPECT_NEAR(Korvella_VLEFluidFunctions_speedOfSound_pTxi(1e5, 300, nullptr, "COOLPROP.Water", 1), 1501.52, 0.01);
}

TEST_F(CoolPropLibrary, ARepeatedStateMakesNoUpdateAndAOnePhaseStateNoSaturation) {
  void* o = Korvella_VLEFluid_createExternalObject("COOLPROP.Water", 0, nullptr, 1, "repeat");
  ASSERT_NE(o, nullptr);
  auto* cache = static_cast<VLEFluidMixtureCache*>(o);
  const long handle = dynamic_cast<Korvella::CoolPropModel*>(cache->vleFluidModel)->stateHandle;
  auto update = routine<Korvella::CoolProp::AbstractState_update_t>("AbstractState_update");
  auto keyed = routine<Korvella::CoolProp::AbstractState_keyed_output_t>("AbstractState_keyed_output");
  auto pairIndex = routine<Korvella::CoolProp::get_input_pair_index_t>("get_input_pair_index");
  auto paramIndex = routine<Korvella::CoolProp::get_param_index_t>("get_param_index");
  long code = 0;
  char message[1000];
  // The model's CoolProp state is put at 413.25 K behind the bridge's back:
  // a call that updates it moves it away from there.
  auto park = [&] { update(handle, pairIndex("PT_INPUTS"), 3e5, 413.25, &code, message, sizeof message); };
  auto untouched = [&] { return keyed(handle, paramIndex("T"), &code, message, sizeof message) == 413.25; };

  const double p = 1e5, T = 300;
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o);
  EXPECT_NE(cache->state_l_bubble.p, p) << "a one-phase state computed the saturation at its pressure";
  park();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o), d);
  Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o);
  Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(p, T, nullptr, o);
  double dd, hh, ss;
  Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &dd, &hh, &ss);
  EXPECT_TRUE(untouched()) << "the repeated (p,T) state made an update";

  // Density, then temperature at one (p,h): one update.
  const double h = 2e6;
  Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o);
  park();
  Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o);
  Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, nullptr, o);
  EXPECT_TRUE(untouched()) << "the repeated (p,h) state made an update";

  // By name: the model's own object, repeated likewise.
  Korvella_VLEFluidFunctions_density_pTxi(p, 320, nullptr, "COOLPROP.Water", 1);
  park();
  Korvella_VLEFluidFunctions_density_pTxi(p, 320, nullptr, "COOLPROP.Water", 1);
  Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(p, 320, nullptr, "COOLPROP.Water", 1);
  EXPECT_TRUE(untouched()) << "the repeated by-name state made an update";
  Korvella_VLEFluid_destroyExternalObject(o);
}

TEST_F(CoolPropLibrary, EveryCatalogueNameOpens) {
  char** names = nullptr;
  int count = 0;
  Korvella_getAllVLEFluidNames(&names, &count);
  std::vector<std::string> coolprop, failed;
  for (int i = 0; i < count; ++i)
    if (std::strncmp(names[i], "CoolProp.", 9) == 0) coolprop.push_back(names[i]);
  Korvella_getAllVLEFluidNames_freeMemory(&names, &count);
  ASSERT_GT(coolprop.size(), 100u) << "the catalogue lists the library's fluids";
  for (const std::string& name : coolprop) {
    void* o = Korvella_VLEFluid_createExternalObject(name.c_str(), 0, nullptr, 1, "catalogue");
    if (!o || !(Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o) > 0)) failed.push_back(name);
    if (o) Korvella_VLEFluid_destroyExternalObject(o);
  }
  std::string list;
  for (const std::string& name : failed) list += " " + name;
  EXPECT_TRUE(failed.empty()) << "names that do not open:" << list;
}

TEST_F(CoolPropLibrary, MixtureStringsOpen) {
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.R410A.mix", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  const std::string mix = "R410A.mix";
  expectSame(Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 300, nullptr, o), props("D", "P", 1e6, "T", 300, mix),
             "density at (p,T)");
  const double h = props("H", "P", 1e6, "T", 320, mix);
  expectSame(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e6, h, nullptr, o), props("T", "P", 1e6, "H", h, mix),
             "temperature at (p,h)");
  expectSame(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(1e6, nullptr, o), props("T", "P", 1e6, "Q", 0, mix),
             "bubble temperature");
  expectSame(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(1e6, nullptr, o), props("T", "P", 1e6, "Q", 1, mix),
             "dew temperature");
  // R-410A's critical point: 344.49 K and 4.90 MPa.
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o), 344.49, 0.1);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o), 4.90e6, 0.02e6);
  Korvella_VLEFluid_destroyExternalObject(o);

  // A mixture by its mole fractions, as CoolProp's high-level call takes it.
  const char* fractions = "COOLPROP.R32[0.697615]&R125[0.302385]";
  expectSame(Korvella_VLEFluidFunctions_density_pTxi(1e6, 300, nullptr, fractions, 1),
             props("D", "P", 1e6, "T", 300, "R32[0.697615]&R125[0.302385]"), "density of the fraction string");
  context.take();
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.R32[0.7]&R125", 0, nullptr, 1, context),
            nullptr);
  bool said = false;
  for (const std::string& m : context.take()) said |= m.find("needs a mole fraction in brackets") != std::string::npos;
  EXPECT_TRUE(said);
}

// States the library cannot flash: its one-call update with five outputs
// says nothing of the failure and writes no output, its plain update fails.
// The bridge answers -1 with the library's message, never the numbers left
// in its buffers, and the object answers a legal state afterwards.
TEST_F(CoolPropLibrary, AStateTheLibraryCannotFlashFailsWithItsMessage) {
  enum Pair { ph, ps, pd };
  struct Case {
    const char* medium;
    const char* coolprop;
    Pair pair;
    double p, T;  // the state whose enthalpy, entropy or density is given
    double h;     // else this enthalpy
  };
  // Past R134a's and R32's upper temperature limits (455 K and 435 K), a
  // cubic backend's flashes, and an enthalpy no water state has.
  const Case cases[] = {
      {"COOLPROP.R134a", "R134a", ph, 1e5, 700, 0},     {"COOLPROP.R134a", "R134a", ps, 1e5, 700, 0},
      {"COOLPROP.R134a", "R134a", pd, 1e5, 700, 0},     {"COOLPROP.R32", "R32", ph, 12836.6, 700, 0},
      {"COOLPROP.SRK::Propane", "SRK::Propane", ph, 1e5, 350, 0},
      {"COOLPROP.PR::Water", "PR::Water", pd, 1e5, 350, 0},
      {"COOLPROP.Water", "Water", ph, 1e5, 0, -1e9},
  };
  const char* letters[] = {"H", "S", "D"};
  ObjectFunction temperature[] = {Korvella_VLEFluidObjectFunctions_temperature_phxi,
                                  Korvella_VLEFluidObjectFunctions_temperature_psxi, nullptr};
  for (const Case& c : cases) {
    const char* given = letters[c.pair];
    const double y = c.h != 0 ? c.h : props(given, "P", c.p, "T", c.T, c.coolprop);
    SCOPED_TRACE(std::string(c.medium) + " p=" + std::to_string(c.p) + " " + given + "=" + std::to_string(y));
    ASSERT_TRUE(std::isfinite(y));
    ASSERT_FALSE(std::isfinite(props("T", "P", c.p, given, y, c.coolprop))) << "the library flashes this state";
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(c.medium, 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    // A legal state first: its values must not stand in for the failed one's.
    double d = 0, h = 0, s = 0, T = 0;
    Korvella_VLEFluid_properties_pTxi(c.p, 300, nullptr, o, &d, &h, &s);
    context.take();
    if (c.pair == pd) {
      Korvella_VLEFluid_properties_pdxi(c.p, y, nullptr, o, &h, &s, &T);
      EXPECT_EQ(h, -1);
    } else {
      EXPECT_EQ(temperature[c.pair](c.p, y, nullptr, o), -1);
      (c.pair == ph ? Korvella_VLEFluid_properties_phxi : Korvella_VLEFluid_properties_psxi)(c.p, y, nullptr, o, &d,
                                                                                           &s, &T);
      EXPECT_EQ(d, -1);
    }
    EXPECT_EQ(T, -1);
    EXPECT_EQ(s, -1);
    EXPECT_FALSE(context.take().empty()) << "the failure was not reported";
    const double T300 = c.pair == pd ? 350 : 300;
    expectSame(Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, T300, nullptr, o),
               props("D", "P", c.p, "T", T300, c.coolprop), "a legal state after the failure");
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// Every pair answers the same states: where CoolProp's flashes of p with h,
// s or d find none (R134a above 682.5 K and below its 169.85 K, water above
// 3000 K), its (p, T) and (d, T) states, which it would compute, are
// refused too; within them (R134a at 600 K, above its equation's 455 K)
// every pair answers CoolProp's own state, as above its equation's pressures
// where they find it (water at 2 GPa, above 1 GPa).
TEST_F(CoolPropLibrary, EveryPairAnswersTheSameStatesAtTheEndsOfTheRange) {
  struct Case {
    const char* medium;
    const char* coolprop;
    double p, T;
    bool answered;
  };
  const Case cases[] = {{"COOLPROP.R134a", "R134a", 1e5, 700, false},  {"COOLPROP.R134a", "R134a", 1e7, 700, false},
                        {"COOLPROP.R134a", "R134a", 1e6, 165, false},  {"COOLPROP.Water", "Water", 1e5, 3100, false},
                        {"COOLPROP.R134a", "R134a", 1e5, 600, true},   {"COOLPROP.Water", "Water", 1e5, 2500, true},
                        {"COOLPROP.Water", "Water", 2e9, 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium) + " p=" + std::to_string(c.p) + " T=" + std::to_string(c.T));
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(c.medium, 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    const double d = props("D", "P", c.p, "T", c.T, c.coolprop), h = props("H", "P", c.p, "T", c.T, c.coolprop);
    const double s = props("S", "P", c.p, "T", c.T, c.coolprop);
    ASSERT_TRUE(std::isfinite(d) && std::isfinite(h) && std::isfinite(s)) << "CoolProp computes the (p, T) state";
    double hpd = 0, spd = 0, Tpd = 0;
    Korvella_VLEFluid_properties_pdxi(c.p, d, nullptr, o, &hpd, &spd, &Tpd);
    const double answers[] = {Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, nullptr, o),
                              Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, c.T, nullptr, o),
                              Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, h, nullptr, o),
                              Korvella_VLEFluidObjectFunctions_temperature_psxi(c.p, s, nullptr, o), Tpd,
                              Korvella_VLEFluidFunctions_density_pTxi(c.p, c.T, nullptr, c.medium, 1)};
    const double expected[] = {d, c.p, c.T, c.T, c.T, d};
    for (size_t i = 0; i < std::size(answers); ++i) {
      if (c.answered)
        EXPECT_NEAR(answers[i], expected[i], 1e-6 * expected[i]) << "pair " << i;
      else
        EXPECT_EQ(answers[i], -1) << "pair " << i;
    }
    EXPECT_EQ(context.take().empty(), c.answered);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // CoolProp's (d, T) state of any density has a pressure: water at 300 K
  // and 5000 kg/m3 at 3e12 Pa, far above its equation's 1 GPa, where no
  // other pair finds a state.
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.Water", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(5000, 300, nullptr, o), -1);
  EXPECT_FALSE(context.take().empty());
  Korvella_VLEFluid_destroyExternalObject(o);
}

// A fluid by its medium name and its CoolProp name, at one temperature.
struct FluidAtT {
  const char* medium;
  const char* coolprop;
  double T;
};

// CoolProp refuses a (p, T) flash within 1e-6 of the saturation pressure,
// which a host reaches by setting p from the saturation line and a (T, s)
// search on its way to the saturated liquid. The state is the saturated
// phase on its side of the line (the liquid at the saturation pressure
// itself), as CoolProp gives it from its saturation at T.
TEST_F(CoolPropLibrary, AStateOnTheSaturationLineIsThePhaseOnItsSide) {
  // A (T, h) or (T, s) state on either line is that saturated phase: the
  // search for its pressure ends on the saturation pressure, where a (p, T)
  // state is the liquid, also for the vapour's h or s (IF97 tells the sides
  // by its own saturation pressure).
  auto onTheLine = [&](const FluidAtT& c, void* o, RecordingContext& context) {
    const double pSat = props("P", "T", c.T, "Q", 0, c.coolprop);
    for (const double q : {0.0, 1.0}) {
      SCOPED_TRACE(std::string(c.medium) + " on the line q=" + std::to_string(q));
      const double dq = props("D", "T", c.T, "Q", q, c.coolprop), hq = props("H", "T", c.T, "Q", q, c.coolprop);
      const double sq = props("S", "T", c.T, "Q", q, c.coolprop);
      double d = -1, p = -1, s = 0, h = 0;
      Korvella_VLEFluid_properties_Thxi(c.T, hq, nullptr, o, &d, &p, &s);
      EXPECT_NEAR(p, pSat, 1e-6 * pSat);
      EXPECT_NEAR(d, dq, 1e-6 * dq);
      EXPECT_NEAR(s, sq, 1e-6 * std::fabs(sq));
      d = p = -1;
      Korvella_VLEFluid_properties_Tsxi(c.T, sq, nullptr, o, &d, &h, &p);
      EXPECT_NEAR(p, pSat, 1e-6 * pSat);
      EXPECT_NEAR(d, dq, 1e-6 * dq);
      EXPECT_NEAR(h, hq, 1e-6 * std::fabs(hq));
      EXPECT_TRUE(context.take().empty()) << "a saturated state at T was refused";
    }
  };
  // A (p, T) state beside the saturation pressure and on it.
  auto beside = [&](const FluidAtT& c, void* o, RecordingContext& context) {
    const double pSat = props("P", "T", c.T, "Q", 0, c.coolprop);
    // The offsets from the saturation pressure and the saturated phase there.
    const std::pair<double, double> sides[] = {{-3e-7, 1}, {0, 0}, {3e-7, 0}};
    for (const auto& [offset, q] : sides) {
      const double p = pSat * (1 + offset);
      SCOPED_TRACE(std::string(c.medium) + " p/psat-1=" + std::to_string(offset));
      context.take();
      const double d = props("D", "T", c.T, "Q", q, c.coolprop);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(p, c.T, nullptr, o), d, 1e-5 * d);
      const double h = props("H", "T", c.T, "Q", q, c.coolprop);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, c.T, nullptr, o), h, 1e-5 * std::fabs(h));
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, c.T, nullptr, o), q);
      EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(p, c.T, nullptr, c.medium, 1), d, 1e-5 * d);
      const std::vector<std::string> texts = context.take();
      EXPECT_TRUE(texts.empty()) << "a state of the saturation line was refused: " << texts.front();
    }
  };
  const FluidAtT cases[] = {
      {"COOLPROP.Water", "Water", 350}, {"COOLPROP.R134a", "R134a", 300}, {"COOLPROP.HEOS::CO2", "HEOS::CO2", 280}};
  for (const FluidAtT& c : cases) {
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(c.medium, 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    beside(c, o, context);
    // Along an isotherm s falls with p: the saturated liquid's s has one
    // state, at the bubble pressure.
    const double pSat = props("P", "T", c.T, "Q", 0, c.coolprop);
    double d = 0, h = 0, p = 0;
    Korvella_VLEFluid_properties_Tsxi(c.T, props("S", "T", c.T, "Q", 0, c.coolprop), nullptr, o, &d, &h, &p);
    EXPECT_NEAR(p, pSat, 1e-6 * pSat) << c.medium;
    onTheLine(c, o, context);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // A backend without saturation derivatives (IF97) or transport (cubic)
  // says so at its first saturation, before the states are asked.
  auto afterFirstSaturation = [&](const FluidAtT& c, bool besideToo) {
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(c.medium, 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(c.T, nullptr, o);
    context.take();
    if (besideToo) beside(c, o, context);
    onTheLine(c, o, context);
    Korvella_VLEFluid_destroyExternalObject(o);
  };
  // IF97 has a state at its saturation pressure only by the phase's side.
  afterFirstSaturation({"COOLPROP.IF97::Water", "IF97::Water", 400}, true);
  // A cubic backend states its saturation pressure 1e-5 away from the
  // pressure of its coexisting phases (PR propane at 300 K: 997429.8 Pa,
  // where both phases of its saturation lie at 997441.7 Pa), so no (p, T)
  // state holds the saturated phase's h or s to more than four digits.
  for (const FluidAtT& c : {FluidAtT{"COOLPROP.PR::Propane", "PR::Propane", 300},
                            FluidAtT{"COOLPROP.PR::Propane", "PR::Propane", 340},
                            FluidAtT{"COOLPROP.SRK::Propane", "SRK::Propane", 320}})
    afterFirstSaturation(c, false);
}

// A one-phase state below the critical point is liquid above the
// saturation pressure at its temperature and vapour below it, whatever
// phase the backend names (CoolProp's cubic backends name a liquid gas).
TEST_F(CoolPropLibrary, AOnePhaseStatesQualityIsItsSideOfTheSaturationLine) {
  const FluidAtT cases[] = {{"COOLPROP.PR::Nitrogen", "PR::Nitrogen", 100},
                        {"COOLPROP.SRK::Propane", "SRK::Propane", 250},
                        {"COOLPROP.Nitrogen", "Nitrogen", 100}};
  for (const FluidAtT& c : cases) {
    void* o = Korvella_VLEFluid_createExternalObject(c.medium, 0, nullptr, 1, "side");
    ASSERT_NE(o, nullptr);
    const double pSat = props("P", "T", c.T, "Q", 0, c.coolprop);
    ASSERT_LT(2 * pSat, Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o)) << c.medium;
    for (const auto& [p, q] : {std::pair{0.5 * pSat, 1.0}, {2 * pSat, 0.0}}) {
      SCOPED_TRACE(std::string(c.medium) + " p=" + std::to_string(p));
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, c.T, nullptr, o), q);
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, c.T, nullptr, o);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(d, c.T, nullptr, o), q);
    }
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// CoolProp takes the mole fractions of a mixture string as given and
// computes another mixture when they do not add up to 1: such a name is
// refused with a message, by object and by name.
TEST_F(CoolPropLibrary, MoleFractionsThatDoNotAddUpAreRefused) {
  const char* refused[] = {"COOLPROP.R32[0.5]&R125[0.6]", "COOLPROP.R32[0.2]&R125[0.3]",
                           "COOLPROP.R32[1.5]&R125[-0.5]", "COOLPROP.R32[0.3]&R125[0.3]&R134a[0.3]"};
  for (const char* medium : refused) {
    SCOPED_TRACE(medium);
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(medium, 0, nullptr, 1, context);
    EXPECT_EQ(o, nullptr);
    if (o) Korvella_VLEFluid_destroyExternalObject(o);
    EXPECT_TRUE(textsContain(context.take(), "mole fractions inside [0, 1] that add up to 1"));
    EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(1e6, 350, nullptr, medium, 1), -1);
  }
  // Fluids without fractions make a CoolProp state that computes nothing.
  RecordingContext context;
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.R32&R125", 0, nullptr, 1, context),
            nullptr);
  EXPECT_TRUE(textsContain(context.take(), "needs a mole fraction in brackets"));
  // Fractions that add up to 1 are taken as they are.
  const char* medium = "COOLPROP.R32[0.3]&R125[0.3]&R134a[0.4]";
  expectSame(Korvella_VLEFluidFunctions_density_pTxi(1e6, 350, nullptr, medium, 1),
             props("D", "P", 1e6, "T", 350, "R32[0.3]&R125[0.3]&R134a[0.4]"), "density of a three-part mixture");
}

// Some of the library's failures come with an error code and no text (its
// IF97 backend has no critical enthalpy, entropy or heat capacity): the
// message says that much rather than nothing.
TEST_F(CoolPropLibrary, AFailureWithoutTextIsStillSaid) {
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.IF97::Water", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  Korvella_VLEFluidObjectFunctions_criticalSpecificEnthalpy_xi(nullptr, o);
  Korvella_VLEFluidObjectFunctions_temperature_phxi(1e6, 3e6, nullptr, o);
  const std::vector<std::string> texts = context.take();
  EXPECT_FALSE(texts.empty());
  for (const std::string& t : texts) {
    const size_t header = t.find("): ");
    ASSERT_NE(header, std::string::npos) << t;
    EXPECT_NE(t.find_first_not_of(" \n", header + 3), std::string::npos) << "a message without text: " << t;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}

// Two-phase states of mixtures: CoolProp derives no two-phase state of a
// mixture along its saturation line, which is no reason to refuse the
// state; its temperature, density and entropy are CoolProp's own (from a
// state of the library's own, since its high-level call sets a mixture up
// anew for every value). Its quality is the vapour's mass fraction, where
// CoolProp's counts moles (R410A at 1 MPa and molar quality 0.5: 0.4945),
// out of the state and into it from a host's (p, q) and (T, q).
TEST_F(CoolPropLibrary, TwoPhaseStatesOfMixtures) {
  using namespace Korvella::CoolProp;
  const auto [factory, update, keyed, pairIndex, paramIndex] = stateRoutines();
  long code = 0;
  char message[1000];
  const long state = factory("HEOS", "R410A.mix", &code, message, sizeof message);
  ASSERT_EQ(code, 0) << message;
  auto set = [&](const char* pair, double v1, double v2) {
    update(state, pairIndex(pair), v1, v2, &code, message, sizeof message);
    EXPECT_EQ(code, 0) << message;
  };
  auto own = [&](const char* output) { return keyed(state, paramIndex(output), &code, message, sizeof message); };
  // The vapour's mass fraction of CoolProp's state at p and molar quality
  // q: its phases' compositions weighted with the components' molar masses.
  using Fractions_t = void (*)(long, const char*, double*, long, long*, long*, char*, long);
  auto phase = routine<Fractions_t>("AbstractState_get_mole_fractions_satState");
  ASSERT_NE(phase, nullptr);
  const double molarMass[] = {props("M", "", 0, "", 0, "R32"), props("M", "", 0, "", 0, "R125")};
  auto massQuality = [&](double p, double q) {
    set("PQ_INPUTS", p, q);
    double M[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      double x[2] = {0, 0};
      long n = 0;
      phase(state, i ? "gas" : "liquid", x, 2, &n, &code, message, sizeof message);
      EXPECT_EQ(n, 2);
      M[i] = x[0] * molarMass[0] + x[1] * molarMass[1];
    }
    return q * M[1] / ((1 - q) * M[0] + q * M[1]);
  };
  EXPECT_NEAR(massQuality(1e6, 0.5), 0.4945, 5e-5);
  const std::pair<const char*, ObjectFunction> outputs[] = {
      {"T", Korvella_VLEFluidObjectFunctions_temperature_phxi},
      {"Dmass", Korvella_VLEFluidObjectFunctions_density_phxi},
      {"Smass", Korvella_VLEFluidObjectFunctions_specificEntropy_phxi}};
  void* o = Korvella_VLEFluid_createExternalObject("COOLPROP.R410A.mix", 0, nullptr, 1, "two-phase mixture");
  ASSERT_NE(o, nullptr);
  for (const double p : {3e5, 3e6})
    for (const double q : {0.1, 0.9}) {
      SCOPED_TRACE("p=" + std::to_string(p) + " q=" + std::to_string(q));
      const double x = massQuality(p, q);
      set("PQ_INPUTS", p, q);
      const double h = own("Hmass");
      set("HmassP_INPUTS", h, p);
      for (const auto& [word, fn] : outputs) expectSame(fn(p, h, nullptr, o), own(word), word);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), x, 1e-9);
      double hq = 0;
      Korvella_VLEFluid_Cached_specificEnthalpy_pqxi(p, x, nullptr, o, &hq);
      EXPECT_NEAR(hq, h, 1e-7 * std::fabs(h)) << "(p, q)";
      Korvella_VLEFluid_Cached_specificEnthalpy_Tqxi(own("T"), x, nullptr, o, &hq);
      EXPECT_NEAR(hq, h, 1e-7 * std::fabs(h)) << "(T, q)";
      // The same state by its density: CoolProp flashes a mixture's (d, T)
      // as one phase (at 30 bar and quality 0.1 it answers 27.4 bar) and has
      // no (p, d) flash of mixtures; the bridge finds the two-phase state
      // between the dew and the bubble point.
      const double T = own("T"), d = own("Dmass");
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, o), p, 1e-7 * p);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_dTxi(d, T, nullptr, o), h, 1e-7 * std::fabs(h));
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(d, T, nullptr, o), x, 1e-6);
      double hpd = 0, spd = 0, Tpd = 0;
      Korvella_VLEFluid_properties_pdxi(p, d, nullptr, o, &hpd, &spd, &Tpd);
      EXPECT_NEAR(Tpd, T, 1e-7 * T);
      EXPECT_NEAR(hpd, h, 1e-7 * std::fabs(h));
      // And by its temperature with h or s: a mix of the saturated states at
      // T is no state of a mixture, whose phases differ from the whole.
      const double s = own("Smass");
      double dT = 0, pT = 0, sT = 0, hT = 0;
      Korvella_VLEFluid_properties_Thxi(T, h, nullptr, o, &dT, &pT, &sT);
      EXPECT_NEAR(pT, p, 1e-7 * p);
      EXPECT_NEAR(dT, d, 1e-7 * d);
      Korvella_VLEFluid_properties_Tsxi(T, s, nullptr, o, &dT, &hT, &pT);
      EXPECT_NEAR(pT, p, 1e-7 * p);
      EXPECT_NEAR(hT, h, 1e-7 * std::fabs(h));
    }
  Korvella_VLEFluid_destroyExternalObject(o);
}

// CoolProp's (h, p) flash of a mixture inside the dome takes it a quarter
// of a second or more, its (p, Q) and (p, T) flashes a millisecond. A
// two-phase state of a mixture costs the bridge at most the one slow flash
// of its own pair: the state is brought back by its pressure and quality
// (after the saturation moved it, or another object did), and its (p, q)
// state is the (p, Q) state the search for its quality ends on.
TEST_F(CoolPropLibrary, AMixturesTwoPhaseStateTakesNoNeedlessSlowFlash) {
  using namespace Korvella::CoolProp;
  using Clock = std::chrono::steady_clock;
  const auto [factory, update, keyed, pairIndex, paramIndex] = stateRoutines();
  long code = 0;
  char message[1000];
  auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
  const char* medium = "COOLPROP.R410A.mix";
  void* o = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "slow flashes");
  ASSERT_NE(o, nullptr);
  const long state = factory("HEOS", "R410A.mix", &code, message, sizeof message);
  ASSERT_EQ(code, 0) << message;
  const double p = 3e5;
  update(state, pairIndex("PQ_INPUTS"), p, 0.1, &code, message, sizeof message);
  const double h = keyed(state, paramIndex("Hmass"), &code, message, sizeof message);
  // The library's own (h, p) flash of the state.
  Clock::time_point start = Clock::now();
  update(state, pairIndex("HmassP_INPUTS"), h, p, &code, message, sizeof message);
  const double slow = seconds(start);
  ASSERT_EQ(code, 0) << message;
  const double d = keyed(state, paramIndex("Dmass"), &code, message, sizeof message);
  // By name the transport waits for a word that reads it: the state is
  // brought back then, here after another object moved the model's state.
  expectSame(Korvella_VLEFluidFunctions_density_phxi(p, h, nullptr, medium, 1), d, "density");
  Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 350, nullptr, o);
  start = Clock::now();
  Korvella_VLEFluidFunctions_dynamicViscosity_phxi(p, h, nullptr, medium, 1);
  EXPECT_LT(seconds(start), 0.2 * slow) << "the state was brought back by its (h, p) flash";
  const double x = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o);
  double hq = 0;
  start = Clock::now();
  Korvella_VLEFluid_Cached_specificEnthalpy_pqxi(p, x, nullptr, o, &hq);
  EXPECT_LT(seconds(start), 0.2 * slow) << "the (p, q) state took an (h, p) flash";
  EXPECT_NEAR(hq, h, 1e-7 * std::fabs(h));
  expectSame(Korvella_VLEFluidObjectFunctions_density_phxi(p, hq, nullptr, o), d, "density of the (p, q) state");
  Korvella_VLEFluid_destroyExternalObject(o);
}

// The process keeps the CoolProp library it loaded first. A medium whose
// folder holds another library is refused with a message naming both, not
// answered with the first library's fluids and values; a folder that holds
// the loaded library under a link of its own is served.
TEST_F(CoolPropLibrary, AFolderWithAnotherLibraryIsRefused) {
  expectSame(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, "COOLPROP.Water", 1),
             props("D", "P", 1e5, "T", 300, "Water"), "the library of the data folder");
  const fs::path other = root_ / "other" / "linux64", same = root_ / "same" / "linux64";
  fs::create_directories(other);
  fs::create_directories(same);
  fs::copy_file(KORVELLA_COOLPROP_DOUBLE, other / "libCoolProp.so");
  fs::create_symlink(fs::canonical(root_ / "CoolProp" / "linux64" / "libCoolProp.so"), same / "libCoolProp.so");
  RecordingContext context;
  const std::string refused = "COOLPROP.Water(PATH=\"" + other.parent_path().string() + "\")";
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject_callbackFunctions(refused.c_str(), 0, nullptr, 1, context), nullptr);
  const std::vector<std::string> texts = context.take();
  EXPECT_TRUE(textsContain(texts, (other / "libCoolProp.so").string() + "\" cannot be loaded")) << texts.size();
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, refused.c_str(), 1), -1);
  const std::string served = "COOLPROP.Water(PATH=\"" + same.parent_path().string() + "\")";
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(served.c_str(), 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  expectSame(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, o), props("D", "P", 1e5, "T", 300, "Water"),
             "the library of the folder named by its option");
  Korvella_VLEFluid_destroyExternalObject(o);
}

// A model CoolProp does not have for a fluid (transport of a cubic
// backend, surface tension of a mixture) is said once for the medium, not
// at every call of a host's loop; its value is -1.
TEST_F(CoolPropLibrary, AMissingModelIsSaidOnce) {
  struct Case {
    const char* medium;
    ObjectFunction value;
  };
  const Case cases[] = {{"COOLPROP.PR::Water", Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi},
                        {"COOLPROP.SRK::Propane", Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi},
                        {"COOLPROP.R410A.mix", Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(c.medium, 7, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c.value(1e5 + 1e3 * i, 400, nullptr, o), -1);
    const std::vector<std::string> texts = context.take();
    for (const std::string& t : texts)
      EXPECT_EQ(std::count(texts.begin(), texts.end(), t), 1) << "said more than once: " << t;
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// An option whose value is not of its kind is refused with a message naming
// it, by object and by name, not taken as if it were absent.
TEST_F(CoolPropLibrary, AnOptionWhoseValueCannotBeReadIsRefused) {
  const std::pair<const char*, const char*> refused[] = {{"COOLPROP.Water(DEBUG=abc)", "DEBUG"},
                                                         {"COOLPROP.Water(RHO_SMOOTHING_XEND=x)", "RHO_SMOOTHING_XEND"},
                                                         {"COOLPROP.Water(ENABLE_TTSE=1)", "ENABLE_TTSE"},
                                                         {"COOLPROP.R134a(ENABLE_EXTTP=yes)", "ENABLE_EXTTP"}};
  for (const auto& [medium, option] : refused) {
    SCOPED_TRACE(medium);
    RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(medium, 0, nullptr, 1, context);
    EXPECT_EQ(o, nullptr);
    if (o) Korvella_VLEFluid_destroyExternalObject(o);
    EXPECT_TRUE(textsContain(context.take(), std::string("option ") + option));
    EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, medium, 1), -1);
  }
  for (const char* medium : {"COOLPROP.Water(DEBUG=0)", "COOLPROP.Water(ENABLE_TTSE)", "COOLPROP.Water(ENABLE_EXTTP=FALSE)",
                             "COOLPROP.Water(RHO_SMOOTHING_XEND=0.5)"})
    expectSame(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, medium, 1), props("D", "P", 1e5, "T", 300, "Water"),
               medium);
}

// CoolProp's surface-tension correlation of ammonia ends 0.1 % below the
// critical pressure of its equation: the saturated states there are
// CoolProp's own, the surface tension is -1, said once for the object.
TEST_F(CoolPropLibrary, SaturationWhereTheSurfaceTensionEndsStands) {
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.Ammonia", 4, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  const double pc = props("pcrit", "", 0, "", 0, "Ammonia");
  context.take();
  for (int i = 1; i <= 8; ++i) {
    const double p = pc * (1 - 1e-4 * i);
    SCOPED_TRACE("p/pc=" + std::to_string(p / pc));
    expectSame(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o), props("T", "P", p, "Q", 0, "Ammonia"),
               "bubble temperature");
    const double h = 0.5 * (props("H", "P", p, "Q", 0, "Ammonia") + props("H", "P", p, "Q", 1, "Ammonia"));
    expectSame(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), props("T", "P", p, "H", h, "Ammonia"),
               "two-phase temperature");
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_phxi(p, h, nullptr, o), -1);
  }
  const std::vector<std::string> texts = context.take();
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_TRUE(textsContain(texts, "surface tension is -1"));
  Korvella_VLEFluid_destroyExternalObject(o);
}

// A backend that does not compute every value (IF97 has no
// compressibility, no saturation derivatives and no two-phase cp or cv):
// what it computes is answered as the library's own, the rest is -1.
TEST_F(CoolPropLibrary, ABackendWithoutSomeValuesAnswersTheOthers) {
  const std::string fluid = "IF97::Water";
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.IF97::Water", 1, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  // IF97 has no values at its critical point itself and gives no text why:
  // the message names what is missing.
  for (const std::string& m : context.take())
    EXPECT_EQ(m.find("gave no message"), std::string::npos) << m;
  for (const auto& [p, T] : {std::pair{1e6, 350.0}, {1e5, 450.0}, {3e7, 700.0}}) {
    SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
    for (const Output& out : kOutputs)
      if (out.pT && (std::strcmp(out.coolprop, "isothermal_compressibility") == 0 ||
                     std::strcmp(out.coolprop, "isobaric_expansion_coefficient") == 0 || out.coolprop[0] == 'd'))
        EXPECT_EQ(out.pT(p, T, nullptr, o), -1) << out.coolprop;
      else if (out.pT)
        expectSame(out.pT(p, T, nullptr, o), props(out.coolprop, "P", p, "T", T, fluid), out.coolprop);
  }
  for (const double q : {0.2, 0.8}) {
    const double p = 4e5, h = props("H", "P", p, "Q", q, fluid);
    SCOPED_TRACE("two-phase q=" + std::to_string(q));
    expectSame(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), props("T", "P", p, "H", h, fluid), "T");
    expectSame(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o), props("D", "P", p, "H", h, fluid), "D");
    expectSame(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), q, "quality");
  }
  expectSame(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(4e5, nullptr, o), props("T", "P", 4e5, "Q", 0, fluid),
             "bubble temperature");
  Korvella_VLEFluid_destroyExternalObject(o);
}

// CoolProp knows its incompressible fluids only by their names' own case
// ("INCOMP::DowQ", not "INCOMP::DOWQ") and a solution by its solute's
// fraction, in brackets or as a percentage; its other fluids in any case,
// some only upper-cased ("R134A", not "r134a"). A medium name opens as its
// host wrote it where CoolProp knows it so, else upper-cased; its values are
// CoolProp's own.
TEST_F(CoolPropLibrary, FluidsOpenByTheirNamesAsWritten) {
  struct Case {
    const char* medium;
    const char* coolprop;
    double p, T;
  };
  const Case cases[] = {{"CoolProp.INCOMP::DowQ", "INCOMP::DowQ", 1e5, 300},
                        {"CoolProp.INCOMP::MEG[0.2]", "INCOMP::MEG-20%", 2e5, 270},
                        {"CoolProp.INCOMP::MEG-20%", "INCOMP::MEG[0.2]", 2e5, 320},
                        {"CoolProp.r134a", "R134a", 1e5, 300},
                        {"CoolProp.water", "Water", 1e5, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    void* o = Korvella_VLEFluid_createExternalObject(c.medium, 1, nullptr, 1, "as written");
    ASSERT_NE(o, nullptr);
    for (const char* out : {"D", "H", "C", "V"}) {
      const Output& fn = *std::find_if(std::begin(kOutputs), std::end(kOutputs),
                                       [&](const Output& k) { return std::strcmp(k.coolprop, out) == 0; });
      expectSame(fn.pT(c.p, c.T, nullptr, o), props(out, "P", c.p, "T", c.T, c.coolprop), out);
    }
    const double h = props("H", "P", c.p, "T", c.T, c.coolprop);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, h, nullptr, o), c.T, 1e-6 * c.T);
    expectSame(Korvella_VLEFluidFunctions_density_pTxi(c.p, c.T, nullptr, c.medium, 1),
               props("D", "P", c.p, "T", c.T, c.coolprop), "density by name");
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // A solution's fraction outside [0, 1] is refused, not passed on.
  for (const char* medium : {"CoolProp.INCOMP::MEG[1.2]", "CoolProp.INCOMP::MEG-120%", "CoolProp.INCOMP::MEG-x%"}) {
    SCOPED_TRACE(medium);
    RecordingContext context;
    EXPECT_EQ(Korvella_VLEFluid_createExternalObject_callbackFunctions(medium, 0, nullptr, 1, context), nullptr);
    EXPECT_TRUE(textsContain(context.take(), "needs one fraction of its solute inside [0, 1]"));
  }
}

// A cubic equation's (d, T) state denser than its covolume allows has a
// negative pressure, which CoolProp answers as a state (PR propane at 300 K
// and 1000 kg/m3: -5.1e8 Pa): it is refused with a message, while the
// equation's states of lower density are CoolProp's own.
TEST_F(CoolPropLibrary, AStateOfNegativePressureIsRefused) {
  for (const char* fluid : {"PR::Propane", "SRK::Propane", "PR::Water"}) {
    SCOPED_TRACE(fluid);
    ASSERT_LT(props("P", "D", 1000, "T", 300, fluid), 0) << "the library answers a positive pressure";
    RecordingContext context;
    const std::string medium = std::string("COOLPROP.") + fluid;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(medium.c_str(), 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    context.take();
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(1000, 300, nullptr, o), -1);
    double h = 0, p = 0, s = 0;
    Korvella_VLEFluid_properties_dTxi(1000, 300, nullptr, o, &h, &p, &s);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(s, -1);
    EXPECT_TRUE(textsContain(context.take(), "no physical state"));
    expectSame(Korvella_VLEFluidObjectFunctions_pressure_dTxi(1.8, 300, nullptr, o), props("P", "D", 1.8, "T", 300, fluid),
               "a gas");
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// CoolProp's tabular backends interpolate its equations' states, the
// saturated ones included, but give no one-phase derivatives of a saturated
// phase: the saturation stands without them (-1, said once), as CoolProp's
// own. Their surface tension is that of the first state they gave one for
// (water: its value at 350 K at every temperature): it is not answered.
TEST_F(CoolPropLibrary, TabularBackendsAnswerTheirSaturation) {
  const auto [factory, update, keyed, pairIndex, paramIndex] = stateRoutines();
  for (const char* backend : {"BICUBIC&HEOS", "TTSE&HEOS"}) {
    SCOPED_TRACE(backend);
    // The library's own state of the backend: PropsSI takes no tabular one.
    long code = 0;
    char message[1000];
    const long state = factory(backend, "Water", &code, message, sizeof message);
    ASSERT_EQ(code, 0) << message;
    auto own = [&](const char* pair, double v1, double v2, const char* output) {
      update(state, pairIndex(pair), v1, v2, &code, message, sizeof message);
      EXPECT_EQ(code, 0) << message;
      return keyed(state, paramIndex(output), &code, message, sizeof message);
    };
    RecordingContext context;
    const std::string medium = std::string("COOLPROP.") + backend + "::Water";
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(medium.c_str(), 4, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    context.take();
    for (const double T : {350.0, 300.0, 400.0}) {
      SCOPED_TRACE("T=" + std::to_string(T));
      const double p = own("QT_INPUTS", 0, T, "P");
      expectSame(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o), p, "bubble pressure");
      expectSame(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o), own("PQ_INPUTS", p, 0, "T"),
                 "bubble temperature");
      expectSame(Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, o), own("PQ_INPUTS", p, 1, "Dmass"),
                 "dew density");
      const double h = own("PQ_INPUTS", p, 0.3, "Hmass");
      expectSame(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), own("HmassP_INPUTS", h, p, "T"),
                 "two-phase temperature");
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), 0.3, 1e-6);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_phxi(p, h, nullptr, o), -1);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(p, T + 20, nullptr, o), -1);
    }
    EXPECT_LE(context.take().size(), 1u) << "a missing value was said more than once";
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// CoolProp's tables answer (p, T) states within some per cent of the
// saturation pressure with the other side's phase (TTSE water at 300 K just
// above it: the vapour's 0.0256 kg/m3) or a density of neither side
// (BICUBIC water at 300 K just below it: 348 kg/m3). The bridge answers the
// phase of the side p lies on, as the equation the table was made from has
// it, and the state's enthalpy leads back to T by (p, h).
TEST_F(CoolPropLibrary, ATablesStateNextToTheSaturationLineIsThePhaseOfItsSide) {
  const auto [factory, update, keyed, pairIndex, paramIndex] = stateRoutines();
  struct Case {
    const char* backend;
    const char* fluid;
    double T;
    double factor;  // of the table's saturation pressure at T
  };
  const Case cases[] = {{"TTSE&HEOS", "Water", 300, 1.001},        {"TTSE&HEOS", "Water", 350, 1.01},
                        {"TTSE&HEOS", "Water", 285, 1.05},         {"BICUBIC&HEOS", "Water", 300, 0.99},
                        {"BICUBIC&HEOS", "Water", 300, 1 - 1e-9}, {"BICUBIC&HEOS", "R134a", 317.6551724, 0.99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.backend) + "::" + c.fluid + " T=" + std::to_string(c.T) +
                 " factor=" + std::to_string(c.factor));
    long code = 0;
    char message[1000];
    const long state = factory(c.backend, c.fluid, &code, message, sizeof message);
    ASSERT_EQ(code, 0) << message;
    update(state, pairIndex("QT_INPUTS"), 0, c.T, &code, message, sizeof message);
    const double p = c.factor * keyed(state, paramIndex("P"), &code, message, sizeof message);
    update(state, pairIndex("PT_INPUTS"), p, c.T, &code, message, sizeof message);
    const double own = keyed(state, paramIndex("Dmass"), &code, message, sizeof message);
    const double equation = props("D", "P", p, "T", c.T, c.fluid);
    ASSERT_GT(std::fabs(own - equation), 0.1 * equation) << "the table answers this state";
    RecordingContext context;
    const std::string medium = std::string("COOLPROP.") + c.backend + "::" + c.fluid;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(medium.c_str(), 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(p, c.T, nullptr, o), equation, 2e-3 * equation);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, c.T, nullptr, o);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), c.T, 1e-6 * c.T);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // Where the table has neither state (its lowest cells), the state is
  // refused with a message.
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.BICUBIC&HEOS::Water", 0, nullptr, 1,
                                                                     context);
  ASSERT_NE(o, nullptr);
  const double p = 1.01 * Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(275, nullptr, o);
  context.take();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(p, 275, nullptr, o), -1);
  EXPECT_FALSE(context.take().empty());
  Korvella_VLEFluid_destroyExternalObject(o);
}

// CoolProp extrapolates a fluid's saturation below its triple point, to
// numbers of no sense far below it (CO2 at 100 K: 2.9e8 Pa and 2e5 kg/m3;
// R134a's vapour pressure rising again below 169.85 K). A host asking for
// the saturation there is refused with a message, at a temperature and at
// a pressure, while the line just above the triple point is CoolProp's own.
TEST_F(CoolPropLibrary, NoSaturationBelowTheTriplePoint) {
  struct Case {
    const char* fluid;
    double Tt, pt;  // the triple point: CO2 216.592 K and 517.95 kPa, water 273.16 K and 611.655 Pa
  };
  const Case cases[] = {{"CO2", 216.592, 517950}, {"Water", 273.16, 611.655}, {"R134a", 169.85, 389.56}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fluid);
    RecordingContext context;
    const std::string medium = std::string("COOLPROP.") + c.fluid;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(medium.c_str(), 0, nullptr, 1, context);
    ASSERT_NE(o, nullptr);
    context.take();
    for (const double T : {100.0, 0.99 * c.Tt}) {
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o), -1) << T;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewDensity_Txi(T, nullptr, o), -1) << T;
      EXPECT_TRUE(textsContain(context.take(), "has no saturation below its triple point")) << T;
    }
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(0.9 * c.pt, nullptr, o), -1);
    EXPECT_TRUE(textsContain(context.take(), "has no saturation below its triple point"));
    const double T = 1.01 * c.Tt;
    expectSame(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o), props("P", "T", T, "Q", 0, c.fluid),
               "above the triple point");
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// The information record holds what is known of the medium itself: a
// mixture is none of its components (CoolProp answers R410A.mix's texts
// with R32's: CAS 75-10-5, its name, formula and literature), and a
// temperature CoolProp gives as 0 (a cubic backend's triple point) is not
// known (-1), while a pure fluid's are its own (water: 7732-18-5, 273.16 K,
// 18.015268 g/mol).
TEST_F(CoolPropLibrary, TheInformationRecordHoldsOnlyTheMediumsOwnData) {
  const KorvellaVLEFluidInformation mix = Korvella_getVLEFluidInformation_name("COOLPROP.R410A.mix");
  EXPECT_STREQ(mix.mediumName, "R410A.MIX");
  for (const char* text : {mix.casNumber, mix.fullName, mix.chemicalFormula, mix.synonyms, mix.eosLiterature,
                           mix.viscosityLiterature})
    EXPECT_STREQ(text, "");
  const KorvellaVLEFluidInformation cubic = Korvella_getVLEFluidInformation_name("COOLPROP.PR::Propane");
  EXPECT_EQ(cubic.fluidConstants[1], -1);
  EXPECT_NEAR(cubic.fluidConstants[3], 369.89, 0.01);  // propane's critical temperature
  const KorvellaVLEFluidInformation water = Korvella_getVLEFluidInformation_name("COOLPROP.Water");
  EXPECT_STREQ(water.casNumber, "7732-18-5");
  EXPECT_DOUBLE_EQ(water.fluidConstants[1], 273.16);
  EXPECT_NEAR(water.fluidConstants[3], 647.096, 1e-6);
  EXPECT_NEAR(water.fluidConstants[0], 0.018015268, 1e-12);
  // R410A is half R32 and half R125 by mass: 72.585 g/mol from the two
  // molar masses (52.024 and 120.022 g/mol).
  EXPECT_NEAR(mix.fluidConstants[0], 1 / (0.5 / 0.052024 + 0.5 / 0.120022), 2e-4);
}

// CoolProp's cubic backends flash no (p, h) and no (p, s) state ("type not
// set"), wherever it lies: a host's solver, which asks a new state at every
// step, hears of it once per pair for the medium, while every such state is
// -1 and the states CoolProp computes are its own.
TEST_F(CoolPropLibrary, ACubicBackendsMissingFlashIsSaidOncePerPair) {
  const std::string fluid = "PR::Propane";
  ASSERT_FALSE(std::isfinite(props("T", "P", 1e5, "H", props("H", "P", 1e5, "T", 300, fluid), fluid)))
      << "the library flashes (p, h) of this backend";
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.PR::Propane", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  context.take();
  for (const double T : {250.0, 300.0, 350.0, 400.0}) {
    SCOPED_TRACE("T=" + std::to_string(T));
    const double p = 1e5;
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o);
    const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, T, nullptr, o);
    expectSame(h, props("H", "P", p, "T", T, fluid), "h");
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_psxi(p, s, nullptr, o), -1);
  }
  EXPECT_EQ(Korvella_VLEFluidFunctions_temperature_phxi(2e5, 7e5, nullptr, "COOLPROP.PR::Propane", 1), -1);
  int said[2] = {0, 0};
  for (const std::string& m : context.take()) {
    said[0] += m.find("computeProperties_phxi") != std::string::npos && m.find("type not set") != std::string::npos;
    said[1] += m.find("computeProperties_psxi") != std::string::npos && m.find("type not set") != std::string::npos;
  }
  EXPECT_EQ(said[0], 1);
  EXPECT_EQ(said[1], 1);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// Above its critical pressure (4.25 MPa) CoolProp's Peng-Robinson propane
// has a (p, h) and a (p, s) flash, which fails at every state ("Cubic has
// three roots, but phase not imposed"), while its (p, T) states are there:
// the bridge answers the state of the temperature that has the host's h or
// s, as CoolProp's (p, T) state gives it, and says nothing.
TEST_F(CoolPropLibrary, ACubicBackendsStateAboveTheCriticalPressureIsFoundByItsEnthalpyOrEntropy) {
  const std::string fluid = "PR::Propane";
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.PR::Propane", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  context.take();
  for (const double p : {5e6, 3e7}) {
    for (const double T : {250.0, 360.0, 600.0}) {
      SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
      const double h = props("H", "P", p, "T", T, fluid), s = props("S", "P", p, "T", T, fluid);
      ASSERT_FALSE(std::isfinite(props("T", "P", p, "H", h, fluid))) << "the library flashes the state";
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), T, 1e-7 * T);
      expectSame(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o), props("D", "P", p, "T", T, fluid),
                 "d(p, h)");
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(p, s, nullptr, o), T, 1e-7 * T);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(p, s, nullptr, o),
                Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, nullptr, o));
    }
  }
  for (const std::string& m : context.take()) ADD_FAILURE() << m;
  Korvella_VLEFluid_destroyExternalObject(o);
}

// Above the critical temperature CoolProp's free (p, T) flash of Peng-Robinson
// propane fails on many states ("Cubic has three roots", "Unable to find
// gaseous density"), while the equation, whose pressure falls with the
// volume beyond the covolume there, has one root: the state is that root, as
// CoolProp gives it with the gas phase imposed, and it holds the published
// equation written out here with CoolProp's constants.
TEST_F(CoolPropLibrary, ACubicBackendsStateAboveTheCriticalTemperatureIsItsOneRoot) {
  const std::string fluid = "PR::Propane";
  constexpr double R = 8.314462618;
  const double Tc = props("Tcrit", "", 0, "", 0, fluid), pc = props("pcrit", "", 0, "", 0, fluid);
  const double omega = props("acentric", "", 0, "", 0, fluid), M = props("M", "", 0, "", 0, fluid);
  const double a = 0.4572355289 * R * R * Tc * Tc / pc, b = 0.0777960739 * R * Tc / pc;
  const double kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
  auto pressure = [&](double d, double T) {
    const double v = M / d, alpha = std::pow(1 + kappa * (1 - std::sqrt(T / Tc)), 2);
    return R * T / (v - b) - a * alpha / (v * v + 2 * b * v - b * b);
  };
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("COOLPROP.PR::Propane", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  context.take();
  ASSERT_FALSE(std::isfinite(props("D", "P", 1e5, "T", 900, fluid))) << "the library flashes the state";
  for (const double p : {1e5, 4.5e6, 2e7}) {
    for (const double T : {900.0, 1200.0, 3000.0}) {
      SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o);
      expectSame(d, props("D", "P|gas", p, "T", T, fluid), "d");
      EXPECT_GT(M / d, b);
      EXPECT_NEAR(pressure(d, T), p, 1e-7 * p);
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o);
      expectSame(h, props("H", "P|gas", p, "T", T, fluid), "h");
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, nullptr, o), 1);
      if (p > pc) {
        EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), T, 1e-7 * T);
      }
    }
  }
  for (const std::string& m : context.take()) ADD_FAILURE() << m;
  Korvella_VLEFluid_destroyExternalObject(o);
}

}  // namespace

// CoolProp's (p, T) flash of R410A answers some compressed liquids next to
// the bubble line with a root of half the liquid's density (at 2.0488 MPa
// and 253.7 K: 494.8 kg/m3 and h = -8.25e6 J/kg, where the liquid at its
// bubble point there has 1243 kg/m3), and names it liquid, or names the
// liquid two-phase. Above the bubble
// pressure the state is the liquid: denser than the bubble liquid, as
// CoolProp's own flash with the liquid phase imposed gives it, and the
// (d, T) state of it leads back to it.
TEST_F(CoolPropLibrary, AMixturesCompressedLiquidIsTheLiquidRoot) {
  const std::string fluid = "R410A.mix";
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("CoolProp.R410A.mix", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  // The last one CoolProp names two-phase (its quality 0.75).
  const double states[][3] = {{2.0488e6, 253.7, 0},   {1478408.11, 257.0, 0},       {2.89401e6, 293.7, 0},
                              {3428581.46, 291.2, 0}, {2.89401e6, 283.70000001, 1}};
  for (const auto& [p, T, namedTwoPhase] : states) {
    SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
    ASSERT_GT(p, props("P", "Q", 0, "T", T, fluid)) << "no compressed liquid";
    const double dBubble = props("D", "Q", 0, "T", T, fluid);
    if (namedTwoPhase) {
      ASSERT_EQ(props("Phase", "P", p, "T", T, fluid), 6) << "the library names the liquid";
    } else {
      ASSERT_LT(props("D", "P", p, "T", T, fluid), dBubble) << "the library's flash answers the liquid here";
    }
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, nullptr, o), 0);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o);
    EXPECT_GT(d, dBubble);
    expectSame(d, props("D", "P|liquid", p, "T", T, fluid), "d");
    expectSame(h, props("H", "P|liquid", p, "T", T, fluid), "h");
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, o), p, 1e-6 * p);
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}

// CoolProp's (h, p) and (p, s) flashes of R410A fail on some of its
// one-phase states ("HSU_P_flash for mixture did not converge"), after half
// a second or more, next to the bubble line and above the critical
// pressure, which its (p, T)
// states reach: the bridge answers them as the state of the temperature at
// p that has the host's h or s, CoolProp's liquid.
TEST_F(CoolPropLibrary, AMixturesOnePhaseStateOfEnthalpyOrEntropyIsFound) {
  const std::string fluid = "R410A.mix";
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("CoolProp.R410A.mix", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  // Below and above the critical pressure (each such state costs CoolProp's
  // failing flash, a second: the search above it is seen by (p, h) only).
  const double states[][3] = {{2.0488e6, 253.7, 1}, {8.15643e6, 283.7, 0}};
  ASSERT_FALSE(std::isfinite(props("T", "P", 2.0488e6, "H", props("H", "P|liquid", 2.0488e6, "T", 253.7, fluid), fluid)))
      << "the library flashes the state";
  for (const auto& [p, T, entropy] : states) {
    SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
    const double h = props("H", "P|liquid", p, "T", T, fluid), s = props("S", "P|liquid", p, "T", T, fluid);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), T, 1e-6);
    expectSame(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o), props("D", "P|liquid", p, "T", T, fluid),
               "d(p, h)");
    if (entropy) {
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(p, s, nullptr, o), T, 1e-6);
    }
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}

// CoolProp's (h, p) and (p, s) flashes of R410A name some compressed liquids
// two-phase: at 2.89401 MPa, 1.8 MPa above the bubble pressure at 283.7 K,
// the liquid's enthalpy there gives quality 0.5 at the liquid's temperature
// and density. The state is the liquid, as CoolProp's (p, T) state with the
// liquid phase imposed gives it.
TEST_F(CoolPropLibrary, AMixturesCompressedLiquidOfEnthalpyOrEntropyIsNoTwoPhaseState) {
  const std::string fluid = "R410A.mix";
  const double p = 2.89401e6, T = 283.7;
  ASSERT_GT(p, props("P", "Q", 0, "T", T, fluid) + 1e6) << "no compressed liquid";
  const double h = props("H", "P|liquid", p, "T", T, fluid), s = props("S", "P|liquid", p, "T", T, fluid);
  ASSERT_EQ(props("Phase", "P", p, "H", h, fluid), 6) << "the library names the liquid";
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("CoolProp.R410A.mix", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), 0);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), T, 1e-6);
  expectSame(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o), props("D", "P|liquid", p, "T", T, fluid),
             "d(p, h)");
  expectSame(Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, nullptr, o), s, "s(p, h)");
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(p, s, nullptr, o), 0);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(p, s, nullptr, o), T, 1e-6);
  expectSame(Korvella_VLEFluidObjectFunctions_specificEnthalpy_psxi(p, s, nullptr, o), h, "h(p, s)");
  Korvella_VLEFluid_destroyExternalObject(o);
}

// CoolProp's (d, T) flash of R410A ends on a (p, T) flash of the pressure it
// finds, which lands on a spurious root at some densities of the compressed
// liquid (at 283.7 K, 1137.589272 kg/m3: a state of 548 kg/m3 and 12.5 MPa,
// where the liquid at 2.894 MPa has that density). The state holds the
// density it was given, as CoolProp's own with the liquid phase imposed.
TEST_F(CoolPropLibrary, AMixturesStateOfADensityHoldsThatDensity) {
  const std::string fluid = "R410A.mix";
  const double T = 283.7;
  RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("CoolProp.R410A.mix", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  for (const double d : {1137.589271, 1137.589272}) {
    SCOPED_TRACE("d=" + std::to_string(d));
    const double p = props("P", "D|liquid", d, "T", T, fluid);
    EXPECT_NEAR(p, 2.894e6, 1e3) << "another liquid";
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, o), p, 1e-6 * p);
    expectSame(Korvella_VLEFluidObjectFunctions_specificEnthalpy_dTxi(d, T, nullptr, o),
               props("H", "D|liquid", d, "T", T, fluid), "h");
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
