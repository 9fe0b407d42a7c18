// The CoolProp test library: a shared library that takes the place of the
// CoolProp library in tests. Fluids are the compiled-in Helmholtz fluids by
// name (case ignored), computed by the library's own models linked into this
// file's copy; a few control functions let a test drop a fluid's transport
// or surface-tension model and make updates fail. Built twice: the second
// build numbers parameters and input pairs as a later release does.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/saturation_solver.h"

using namespace Korvella;
namespace H = Korvella::Helmholtz;

namespace {

#ifdef COOLPROP_DOUBLE_RENUMBERED
// Ideal-gas h, s, u (molar and mass) come before Dmass; the pairs shift too.
constexpr int kShift = 3, kLate = 6, kPairShift = 1;
#else
// The shifts are zero in this build. In the renumbered one Dmass moves from 36 to 39, which is
// Cpmass here, so a caller with fixed numbers would read the wrong quantity and has to look
// numbers up by name.
constexpr int kShift = 0, kLate = 0, kPairShift = 0;
#endif

enum Param : long {
  molar_mass = 2, acentric = 3, T_critical = 7, rhomass_critical = 9, p_critical = 10,
  T_triple = 12, p_triple = 13, T_min = 14, T_max = 15, P_max = 16, dipole_moment = 18, T = 19, P = 20, Q = 21,
  Dmass = 36 + kShift, Hmass = 37 + kShift, Smass = 38 + kShift, Cpmass = 39 + kShift,
  Cvmass = 41 + kShift, viscosity = 45 + kLate, conductivity = 46 + kLate,
  surface_tension = 47 + kLate, speed_of_sound = 49 + kLate, isothermal_compressibility = 50 + kLate,
  isobaric_expansion_coefficient = 51 + kLate
};
// Input pairs shift by one in the renumbered build: PT goes from 9 to 10, the number that DmassT
// has in the other build.
enum Pair : long {
  QT = 1 + kPairShift, PQ = 2 + kPairShift, PT = 9 + kPairShift, DmassT = 10 + kPairShift,
  DmassP = 18 + kPairShift, HmassP = 20 + kPairShift, PSmass = 22 + kPairShift
};
constexpr long kTwoPhase = 6;

// The table behind the lookup by name. It is built from the enumerators, so names keep working
// under either numbering; a new parameter needs an entry here and a case in the keyed output.
const std::map<std::string, long>& parameterNames() {
  static const std::map<std::string, long> names = {
      {"molar_mass", molar_mass}, {"acentric", acentric}, {"T_critical", T_critical},
      {"rhomass_critical", rhomass_critical}, {"p_critical", p_critical}, {"T_triple", T_triple},
      {"p_triple", p_triple}, {"T_min", T_min}, {"T_max", T_max}, {"P_max", P_max},
      {"dipole_moment", dipole_moment},
      {"T", T}, {"P", P}, {"Q", Q}, {"Dmass", Dmass}, {"Hmass", Hmass}, {"Smass", Smass},
      {"Cpmass", Cpmass}, {"Cvmass", Cvmass}, {"viscosity", viscosity}, {"conductivity", conductivity},
      {"surface_tension", surface_tension}, {"speed_of_sound", speed_of_sound},
      {"isothermal_compressibility", isothermal_compressibility},
      {"isobaric_expansion_coefficient", isobaric_expansion_coefficient}};
  return names;
}

const std::map<std::string, long>& pairNames() {
  static const std::map<std::string, long> names = {
      {"QT_INPUTS", QT}, {"PQ_INPUTS", PQ}, {"PT_INPUTS", PT}, {"DmassT_INPUTS", DmassT},
      {"DmassP_INPUTS", DmassP}, {"HmassP_INPUTS", HmassP}, {"PSmass_INPUTS", PSmass}};
  return names;
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Finds the fluid's record by linear search. Only the requested name is converted, so an entry
// matches only if its own name is in upper case. The result points into the database and is not to
// be freed; null means no match.
const H::HelmholtzCoefficients* recordOf(const std::string& fluid) {
  const std::string name = upper(fluid);
  for (int i = 0; i < H::helmholtzDatabase_size; ++i)
    if (H::helmholtzDatabase[i].fluidName && name == H::helmholtzDatabase[i].fluidName)
      return &H::helmholtzDatabase[i];
  return nullptr;
}

// One handle's data. The cache holds the result of the last update, and scratch takes side
// computations that must not disturb it. The model belongs to the model map and is not released
// here, but it has to be alive when the destructor runs, because it destroys both caches; the
// context goes last.
struct State {
  const H::HelmholtzCoefficients* record = nullptr;
  HelmholtzModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  VLEFluidMixtureCache* scratch = nullptr;
  CallbackFunctions* context = nullptr;
  bool valid = false;
  bool saturated = false;  // set by a quality pair: the state is on the saturation line
  double quality = 0;
  ~State() {
    if (model && cache) model->DestroyProperties(cache);
    if (model && scratch) model->DestroyProperties(scratch);
    if (context) context->destroy(context);
  }
};

std::map<long, std::unique_ptr<State>> g_states;
// Handles are not numbered afresh on a reset, so one kept from before the reset is reported as
// invalid and does not reach a newer state.
long g_next = 1;
std::set<std::string> g_noViscosity, g_noConductivity, g_noSurfaceTension;
// The number of coming updates that are made to fail, reduced by one with each such failure.
int g_failUpdates = 0;
int g_updates = 0;

// Sets the error code even if the caller gave no message buffer. A text longer than the buffer is
// cut and still terminated.
void fail(long* code, char* message, long length, const std::string& text) {
  *code = 1;
  if (message && length > 0) std::snprintf(message, static_cast<size_t>(length), "%s", text.c_str());
}

// Looks up a handle and clears the error code first, so the entry points that call it need to
// touch the code only on failure. A null result means the error has been reported and the caller
// just returns.
State* stateOf(long handle, long* code, char* message, long length) {
  *code = 0;
  const auto found = g_states.find(handle);
  if (found == g_states.end()) {
    fail(code, message, length, "Handle " + std::to_string(handle) + " is not a valid state");
    return nullptr;
  }
  return found->second.get();
}

// Drops a backend prefix: HEOS::Water becomes Water, and a text without the separator is returned
// whole.
std::string fluidPart(const char* text) {
  const std::string s = text ? text : "";
  const size_t at = s.find("::");
  return at == std::string::npos ? s : s.substr(at + 2);
}

// A one-phase state at (rho, T) straight from the equation.
void phaseAt(const State& s, double rho, double T, double& cp, double& kappa) {
  double p, h, en, beta;
  s.model->equationOfState()->getState(rho, T, &p, &h, &en, &cp, &beta, &kappa, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The entry points are the library's interface: visible, C names.
#define EXPORT extern "C" __attribute__((visibility("default")))

// ---- control functions of the tests ----
// The states and the models behind them, released when a test is done and
// when the library is unloaded.
static void releaseStates() {
  // The states go first because their destructors call the models, which the next line frees.
  g_states.clear();
  ModelMap::freeAllMemory();
}
__attribute__((destructor)) static void releaseAtUnload() { releaseStates(); }

// Brings back the full set of fluid models and zeroes both counters. Existing handles become
// invalid, so states have to be made anew after it.
EXPORT void coolpropDouble_reset() {
  releaseStates();
  g_noViscosity.clear();
  g_noConductivity.clear();
  g_noSurfaceTension.clear();
  g_failUpdates = 0;
  g_updates = 0;
}
// model: "viscosity", "conductivity" or "surface_tension".
EXPORT void coolpropDouble_drop(const char* fluid, const char* model) {
  // The name is stored in upper case because the outputs look it up by the record's own name,
  // which is in upper case for every fluid that can be opened. A kind other than the three is
  // ignored.
  const std::string name = upper(fluid), kind = model;
  if (kind == "viscosity") g_noViscosity.insert(name);
  if (kind == "conductivity") g_noConductivity.insert(name);
  if (kind == "surface_tension") g_noSurfaceTension.insert(name);
}
EXPORT void coolpropDouble_failUpdates(int count) { g_failUpdates = count; }
EXPORT int coolpropDouble_updates() { return g_updates; }

// ---- the library's interface ----
EXPORT long get_param_index(const char* name) {
  // A release that does not know a name, for the bridge's handling of it.
  const char* unknown = std::getenv("KORVELLA_COOLPROP_DOUBLE_UNKNOWN");
  if (name && unknown && std::strcmp(name, unknown) == 0) return -1;
  // A null name and a name missing from the table both give -1.
  const auto found = parameterNames().find(name ? name : "");
  return found == parameterNames().end() ? -1 : found->second;
}
EXPORT long get_input_pair_index(const char* name) {
  const auto found = pairNames().find(name ? name : "");
  return found == pairNames().end() ? -1 : found->second;
}

// Returns 1 for a known parameter and 0 for an unknown one, in which case the output is not
// written. A text that does not fit in n characters is cut and still gives 1.
EXPORT long get_global_param_string(const char* param, char* output, int n) {
  std::string text;
  if (param && !std::strcmp(param, "version")) {
    text = "6.4.1 (test library)";
  } else if (param && !std::strcmp(param, "FluidsList") && std::getenv("KORVELLA_COOLPROP_DOUBLE_FLUIDS")) {
    // A test's own list, for the catalogue's handling of names.
    text = std::getenv("KORVELLA_COOLPROP_DOUBLE_FLUIDS");
  } else if (param && !std::strcmp(param, "FluidsList")) {
    for (int i = 0; i < H::helmholtzDatabase_size; ++i) {
      // The comma goes before each name but the first, so the list has none at its end.
      if (!text.empty()) text += ',';
      text += H::helmholtzDatabase[i].fluidName;
    }
  } else {
    return 0;
  }
  if (n > 0) std::snprintf(output, static_cast<size_t>(n), "%s", text.c_str());
  return 1;
}

EXPORT void set_debug_level(int) {}

// Only the fluid part is checked; a backend prefix is dropped without being looked at.
EXPORT int C_is_valid_fluid_string(const char* fluidString) { return recordOf(fluidPart(fluidString)) ? 1 : 0; }

// Splits at the first separator: HEOS::Water gives HEOS and Water. Without one the backend is a
// question mark, which the factory accepts as no particular backend.
EXPORT int C_extract_backend(const char* fluidString, char* backend, long nBackend, char* fluid, long nFluid) {
  const std::string s = fluidString ? fluidString : "";
  const size_t at = s.find("::");
  const std::string b = at == std::string::npos ? "?" : s.substr(0, at);
  const std::string f = at == std::string::npos ? s : s.substr(at + 2);
  if (nBackend > 0) std::snprintf(backend, static_cast<size_t>(nBackend), "%s", b.c_str());
  if (nFluid > 0) std::snprintf(fluid, static_cast<size_t>(nFluid), "%s", f.c_str());
  return 0;
}

// Builds a state in steps and enters it in the handle map only when all have succeeded. On an
// early return the unique pointer releases what exists so far, which is why the State destructor
// tests each pointer. Failure gives -1.
EXPORT long AbstractState_factory(const char* backend, const char* fluid, long* code, char* message, long length) {
  *code = 0;
  const std::string b = backend ? backend : "";
  if (b != "?" && upper(b) != "HEOS") {
    fail(code, message, length, "Invalid backend name [" + b + "] to factory function");
    return -1;
  }
  auto s = std::make_unique<State>();
  // The fluid is looked up as given, without dropping a prefix, so the caller has to split the
  // text beforehand.
  s->record = recordOf(fluid ? fluid : "");
  if (!s->record) {
    fail(code, message, length, std::string("key [") + (fluid ? fluid : "") + "] was not found in string_to_index_map in JSONFluidLibrary");
    return -1;
  }
  s->context = CallbackFunctions_construct();
  const std::string medium = std::string("KORVELLA.") + s->record->fluidName;
  // The cast gives null if the map returns no model or one of another type. Later functions need
  // the equation of state that only the Helmholtz type offers.
  s->model = dynamic_cast<HelmholtzModel*>(
      ModelMap::getVLEFluidModel(medium.c_str(), 0, nullptr, 1, nullptr, nullptr, s->context, 1));
  if (!s->model) {
    fail(code, message, length, "the fluid could not be built");
    return -1;
  }
  // Both caches are set up in the same way, so saturation values computed in scratch compare
  // directly with those in the main cache.
  for (VLEFluidMixtureCache** c : {&s->cache, &s->scratch}) {
    *c = s->model->ConstructProperties(0, 1, s->context, false);
    VLEFluidMixtureCache_applyCreationFlags(*c, 1 | 4, s->model, s->context);
    s->model->prepareProperties(*c);
  }
  const long handle = g_next++;
  g_states[handle] = std::move(s);
  return handle;
}

// Erasing the entry runs the State destructor, which releases the caches and the context. An
// unknown handle only reports an error.
EXPORT void AbstractState_free(long handle, long* code, char* message, long length) {
  if (stateOf(handle, code, message, length)) g_states.erase(handle);
}

// Sets a state from two inputs, whose meaning and order depend on the pair. The update is counted,
// the old state invalidated, the model called and its result checked; only then does the state
// become valid again.
EXPORT void AbstractState_update(long handle, long pair, double a, double b, long* code, char* message, long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return;
  ++g_updates;
  // Cleared before anything can fail, so that after a failed update the outputs report an error
  // and do not return values of the state before.
  s->valid = s->saturated = false;
  // Injected failures come after the counting, so the update counter includes them.
  if (g_failUpdates > 0) {
    --g_failUpdates;
    return fail(code, message, length, "injected failure of the update");
  }
  VLEFluidModel* m = s->model;
  VLEFluidMixtureCache* c = s->cache;
  switch (pair) {
    // The bridge asks quality pairs for the saturation lines only. The real
    // library answers them below the triple point too (the metastable line,
    // which the bridge's phase test of a state there relies on), where the
    // model refuses a host: its base class answers from the table as before.
    case QT:
      // The qualified call skips the derived model's override. The failure flag is cleared by hand
      // because the check after the switch reads it, and an earlier failed update may have left it
      // set.
      if (a == 0 || a == 1) c->computeFailed = 0, m->VLEFluidModel::setSaturationProperties_Txi(b, nullptr, c);
      else m->setState_Tqxi(b, a, nullptr, c);
      break;
    case PQ:
      if (b == 0 || b == 1) c->computeFailed = 0, m->VLEFluidModel::setSaturationProperties_pxi(a, nullptr, c);
      else m->setState_pqxi(a, b, nullptr, c);
      break;
    case PT: m->setState_pTxi(a, b, nullptr, c); break;
    case DmassT: m->setState_dTxi(a, b, nullptr, c); break;
    // This pair and the next give pressure second while the model takes it first, so the inputs
    // are swapped. PSmass already has pressure first.
    case DmassP: m->setState_pdxi(b, a, nullptr, c); break;
    case HmassP: m->setState_phxi(b, a, nullptr, c); break;
    case PSmass: m->setState_psxi(a, b, nullptr, c); break;
    default: return fail(code, message, length, "Input pair " + std::to_string(pair) + " is not valid");
  }
  const bool quality = pair == QT || pair == PQ;
  // Picks the record to be checked. A quality of 0 is judged by its bubble record and 1 by its dew
  // record, as these are what the saturation call fills: QT with 0 and 300 looks at the bubble
  // side, PQ with 1e5 and 1 at the dew side. Other pairs use the main state.
  const KorvellaFullState& result =
      !quality || (a != 0 && a != 1 && b != 0 && b != 1) ? c->state
      : (pair == QT ? a : b) == 0                         ? c->state_l_bubble
                                                          : c->state_v_dew;
  // The negated density test also catches NaN.
  if (c->computeFailed || !(result.d > 0) || !std::isfinite(result.T)) {
    char text[200];
    std::snprintf(text, sizeof text, "The update with the inputs %g and %g failed", a, b);
    return fail(code, message, length, text);
  }
  s->valid = true;
  s->saturated = pair == QT || pair == PQ;
  // For pairs without a quality this stores b, which does no harm because the quality is read only
  // when saturated is set.
  s->quality = pair == QT ? a : b;
}

EXPORT double AbstractState_keyed_output(long handle, long param, long* code, char* message, long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return 0;
  const H::HelmholtzCoefficients& r = *s->record;
  const H::EOSCoefficients* eos = s->model->equationOfState()->coefficients.selectedEquationOfState;
  const VLEFluidMixtureCache* c = s->cache;
  const std::string name = r.fluidName;
  // Constants of the fluid are answered before the validity check, so they can be read straight
  // after the factory call, without an update.
  switch (param) {
    // The record's molar mass is divided by 1000 here, and its triple-point pressure multiplied by
    // 1000 below, to reach kg/mol and Pa.
    case molar_mass: return r.MolarMass / 1000;
    case acentric: return r.AcentricFactor;
    case T_critical: return c->state_ccb.T;
    case p_critical: return c->state_ccb.p;
    case rhomass_critical: return c->state_ccb.d;
    case T_triple: return eos->RealPart.TripleTemperature;
    case p_triple: return eos->RealPart.TriplePressure * 1000;
    case T_min: return eos->RealPart.TemperatureMin;
    case T_max: return eos->RealPart.TemperatureMax;
    case P_max: return eos->RealPart.PressureMax_SI;
    case dipole_moment: return r.DipoleMoment;
    default: break;
  }
  if (!s->valid) {
    fail(code, message, length, "The state has not been set");
    return 0;
  }
  // A saturated state is the saturation record of its side.
  const bool onLine = s->saturated && (s->quality == 0 || s->quality == 1);
  // Only a quality of exactly 0 or 1 selects a side; a state in between, such as 0.5, is read from
  // the main state.
  const KorvellaFullState& st = !onLine ? c->state : s->quality == 0 ? c->state_l_bubble : c->state_v_dew;
  switch (param) {
    case T: return st.T;
    case P: return st.p;
    case Q: return c->q;
    case Dmass: return st.d;
    case Hmass: return st.h;
    case Smass: return st.s;
    case Cpmass: return st.cp;
    case Cvmass: return st.cv;
    case speed_of_sound: return st.w;
    case isothermal_compressibility: return st.kappa;
    case isobaric_expansion_coefficient: return st.beta;
    case viscosity:
    case conductivity: {
      // The break leaves the whole switch and ends at the messages below it, so a dropped model
      // gives a different error than a value that could not be computed.
      if (g_noViscosity.count(name) && param == viscosity) break;
      if (g_noConductivity.count(name) && param == conductivity) break;
      const double side = param == viscosity ? st.eta : st.lambda;
      const double main = param == viscosity ? c->state.eta : c->state.lambda;
      // The value of the selected side comes first, then that of the main state. Zero and negative
      // values count as missing.
      if (side > 0) return side;
      if (main > 0) return main;
      fail(code, message, length, "Transport properties could not be computed at this state");
      return 0;
    }
    case surface_tension: {
      const H::SurfaceTensionCoefficients* t =
          r.TransportProperties ? r.TransportProperties->SurfaceTension : nullptr;
      if (g_noSurfaceTension.count(name) || !t) {
        fail(code, message, length, "surface tension curve not provided for " + name);
        return 0;
      }
      // Surface tension is a sum of a (1 - T / Tr)^p, where Tr is the reducing temperature. At T =
      // 0.9 Tr the base x is 0.1; at Tr and above the loop does not run and the result is 0, which
      // also keeps pow from a negative base.
      const double x = 1 - st.T / t->ReducingParameterForTemperature;
      double sigma = 0;
      for (int i = 0; x > 0 && i < t->N1; ++i) sigma += t->a[i] * std::pow(x, t->p[i]);
      return sigma;
    }
    default:
      fail(code, message, length, "Output parameter " + std::to_string(param) + " is not valid");
      return 0;
  }
  // Reached only through the breaks for dropped transport models; all other paths have returned by
  // now.
  if (param == viscosity)
    fail(code, message, length, "Viscosity model is not available for this fluid");
  else
    fail(code, message, length, "Thermal conductivity model is not available for this fluid");
  return 0;
}

// Answers three derivatives of density: by h at constant p, by p at constant h, and by T at
// constant p. Another combination is an error, and so is a state without a successful update.
EXPORT double AbstractState_first_partial_deriv(long handle, long of, long wrt, long constant, long* code, char* message,
                                         long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return 0;
  if (!s->valid) {
    fail(code, message, length, "The state has not been set");
    return 0;
  }
  const KorvellaFullState& st = s->cache->state;
  if (of == Dmass && wrt == Hmass && constant == P) return st.drhodh_pxi;
  if (of == Dmass && wrt == P && constant == Hmass) return st.drhodp_hxi;
  if (of == Dmass && wrt == T && constant == P) {
    // At a saturation state, the derivative of the phase the quality names.
    const VLEFluidMixtureCache* c = s->cache;
    if (s->saturated) {
      // Any quality below 0.5 counts as liquid here. The expansion coefficient is computed anew
      // from the equation at that side's density, and the derivative is -d beta.
      const KorvellaFullState& side = s->quality < 0.5 ? c->state_l_bubble : c->state_v_dew;
      double p, h, en, cp, beta, kappa;
      s->model->equationOfState()->getState(side.d, st.T, &p, &h, &en, &cp, &beta, &kappa, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
      return -side.d * beta;
    }
    return -st.d * st.beta;
  }
  fail(code, message, length, "This partial derivative is not available");
  return 0;
}

EXPORT double AbstractState_first_two_phase_deriv(long handle, long of, long wrt, long constant, long* code,
                                           char* message, long length) {
  // Forwards to the function above, so it accepts the same three combinations and reports the same
  // errors.
  return AbstractState_first_partial_deriv(handle, of, wrt, constant, code, message, length);
}

// Derivative along the saturation line with respect to pressure, for T, density or, for any other
// value of the first parameter, enthalpy. It needs a state set by a quality pair.
EXPORT double AbstractState_first_saturation_deriv(long handle, long of, long wrt, long* code, char* message,
                                            long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return 0;
  const VLEFluidMixtureCache* c = s->cache;
  if (!s->valid || !s->saturated || wrt != P) {
    fail(code, message, length, "A saturation derivative needs a saturated state");
    return 0;
  }
  const bool liquid = s->quality < 0.5;
  auto at = [&](double p) {
    // Computed in scratch so that the state the caller has set stays as it is. The returned value
    // has to be read before the next call overwrites the record.
    s->model->setSaturationProperties_pxi(p, nullptr, s->scratch);
    const KorvellaFullState& side = liquid ? s->scratch->state_l_bubble : s->scratch->state_v_dew;
    return of == T ? side.T : of == Dmass ? side.d : side.h;
  };
  // A central difference over one part in 1e5 on either side: at 1e5 Pa the step is 1 Pa, and the
  // values at 100001 and 99999 Pa are divided by 2.
  const double p = c->state.p, dp = p * 1e-5;
  return (at(p + dp) - at(p - dp)) / (2 * dp);
}

// Shared by the two entry points below. It works at any quality, since it evaluates the equation
// at the density of the requested side and not at the mixture's. Only the heat capacity and the
// isothermal compressibility are offered.
static double saturatedOutput(long handle, long param, bool liquid, long* code, char* message, long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return 0;
  const VLEFluidMixtureCache* c = s->cache;
  if (!s->valid || !s->saturated) {
    fail(code, message, length, "A saturated output needs a saturated state");
    return 0;
  }
  const KorvellaFullState& side = liquid ? c->state_l_bubble : c->state_v_dew;
  double cp, kappa;
  phaseAt(*s, side.d, c->state.T, cp, kappa);
  if (param == Cpmass) return cp;
  if (param == isothermal_compressibility) return kappa;
  fail(code, message, length, "This saturated output is not available");
  return 0;
}

EXPORT double AbstractState_saturated_liquid_keyed_output(long handle, long param, long* code, char* message, long length) {
  return saturatedOutput(handle, param, true, code, message, length);
}
EXPORT double AbstractState_saturated_vapor_keyed_output(long handle, long param, long* code, char* message, long length) {
  return saturatedOutput(handle, param, false, code, message, length);
}

// The phases of the library's enumeration: liquid 0, supercritical 1,
// supercritical gas 2, supercritical liquid 3, gas 5, two-phase 6.
EXPORT int AbstractState_phase(long handle, long* code, char* message, long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return -1;
  // A state without a successful update is not an error here; it gives 7, which is none of the
  // phases listed above.
  if (!s->valid) return 7;
  const VLEFluidMixtureCache* c = s->cache;
  // This has to be tested before the temperature and pressure limits, because a saturated state
  // below the critical point would otherwise be reported as plain liquid or gas.
  if (c->twoPhase || s->saturated) return kTwoPhase;
  // Both limits count as beyond the critical point when met exactly, so a state at the critical
  // point is supercritical, 1.
  const bool hot = c->state.T >= c->state_ccb.T, compressed = c->state.p >= c->state_ccb.p;
  if (compressed) return hot ? 1 : 3;
  if (hot) return 2;
  return c->q < 0.5 ? 0 : 5;
}

EXPORT void AbstractState_fluid_param_string(long handle, const char* param, char* output, long n, long* code,
                                      char* message, long length) {
  State* s = stateOf(handle, code, message, length);
  if (!s) return;
  const H::HelmholtzCoefficients& r = *s->record;
  const H::EOSCoefficients* eos = s->model->equationOfState()->coefficients.selectedEquationOfState;
  const H::TransportCoefficientsSet* t = r.TransportProperties;
  const std::string key = param ? param : "";
  // Stays null for an unknown key, for a record without the text and for a fluid without the
  // transport model asked for; all three end in the same error. Missing aliases are the exception
  // and give an empty text.
  const char* text = nullptr;
  if (key == "CAS") text = r.CASnumber;
  else if (key == "REFPROPName") text = r.Fullname;
  else if (key == "formula") text = r.ChemicalFormula;
  else if (key == "aliases") text = r.Synonym ? r.Synonym : "";
  else if (key == "BibTeX-EOS") text = eos->RealPart.LiteratureReference;
  else if (key == "BibTeX-CP0") text = eos->IdealPart.LiteratureReference;
  else if (key == "BibTeX-VISCOSITY" && t && t->Viscosity) text = t->Viscosity->LiteratureReference;
  else if (key == "BibTeX-CONDUCTIVITY" && t && t->ThermalConductivity) text = t->ThermalConductivity->LiteratureReference;
  if (!text) return fail(code, message, length, "Input value [" + key + "] is invalid");
  if (n > 0) std::snprintf(output, static_cast<size_t>(n), "%s", text);
}

// The function takes no buffer size, so the caller has to provide room for the 19 characters and
// the terminator.
EXPORT void AbstractState_backend_name(long handle, char* output, long* code, char* message, long length) {
  if (stateOf(handle, code, message, length)) std::strcpy(output, "HelmholtzEOSBackend");
}

