// CoolPropModel: the process-wide library, the applicability test,
// construction, the object caches, the critical point, the information
// record and the lock.
#include "vlefluid/external/coolprop_model.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>

#include "foundation/globals.h"
#include "foundation/input_rule.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/external/bridge_common.h"
#include "vlefluid/external/coolprop_internal.h"

namespace Korvella {

using namespace CoolProp;

namespace {

constexpr const char* kTestName = "CoolPropModel::ThisModelMightBeApplicable";
constexpr const char* kConstructorName = "CoolPropModel::CoolPropModel";
constexpr const char* kPrepareName = "CoolPropModel::prepareProperties";
constexpr const char* kNoViscosity = "Viscosity model is not available for this fluid";
constexpr const char* kNoViscosityReport = "Viscosity model is not available for %s.\n";
constexpr const char* kNoConductivity = "Thermal conductivity model is not available for this fluid";
constexpr const char* kNoConductivityReport = "Thermal conductivity model is not available for %s.\n";
// Room for the critical points CoolProp finds for a mixture.
constexpr long kMaxCriticalPoints = 16;

// The library is loaded once for the process and never closed; a guard of
// its own so that the test, the constructor and the name catalogue can all
// load it.
std::mutex g_libraryGuard;
void* g_library = nullptr;
int g_linuxErrorShown = 0;
Routines g_routines;
Numbers g_numbers;
// The file the library was loaded from, by its path then and its identity
// (a folder may name the same file through a link).
std::string g_libraryFile;
dev_t g_libraryDevice = 0;
ino_t g_libraryInode = 0;
bool g_libraryIdentified = false;

void identifyLibrary() {
  Dl_info info{};
  struct stat st {};
  if (!g_routines.AbstractState_factory ||
      !dladdr(reinterpret_cast<void*>(g_routines.AbstractState_factory), &info) || !info.dli_fname)
    return;
  g_libraryFile = info.dli_fname;
  if (stat(info.dli_fname, &st) != 0) return;
  g_libraryDevice = st.st_dev;
  g_libraryInode = st.st_ino;
  g_libraryIdentified = true;
}

// The file of a CoolProp library in folder when it is another one than the
// library the process has loaded, else "".
std::string otherLibraryIn(const std::string& folder) {
  const std::string file = folder + "/linux64/libCoolProp.so";
  struct stat st {};
  if (!g_library || !g_libraryIdentified || stat(file.c_str(), &st) != 0) return "";
  return st.st_dev == g_libraryDevice && st.st_ino == g_libraryInode ? "" : file;
}

void resolve(void* library, Routines& r) {
#define KORVELLA_COOLPROP_RESOLVE(name, type) r.name = reinterpret_cast<type>(dlsym(library, #name));
  KORVELLA_COOLPROP_ROUTINES(KORVELLA_COOLPROP_RESOLVE)
#undef KORVELLA_COOLPROP_RESOLVE
}

// Releases number their enumerations differently: every number is asked of
// the library by CoolProp's name for it, none is assumed.
void resolveNumbers(const Routines& r, Numbers& n) {
  if (r.get_input_pair_index) {
#define KORVELLA_COOLPROP_PAIR_BY_NAME(member, name, what) n.member = r.get_input_pair_index(name);
    KORVELLA_COOLPROP_PAIRS(KORVELLA_COOLPROP_PAIR_BY_NAME)
#undef KORVELLA_COOLPROP_PAIR_BY_NAME
  }
  if (r.get_param_index) {
#define KORVELLA_COOLPROP_PARAM_BY_NAME(member, name, what) n.member = r.get_param_index(name);
    KORVELLA_COOLPROP_PARAMETERS(KORVELLA_COOLPROP_PARAM_BY_NAME)
#undef KORVELLA_COOLPROP_PARAM_BY_NAME
  }
}

std::string folderOf(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                     bool* noDataPath) {
  return Bridge::libraryFolder(info, context, "CoolProp", noDataPath);
}

bool refuse(Korvella_CMediumMixtureInformation* info) {
  info->state = TCMMIS_X_error;
  return false;
}

// What CoolProp is asked to build for a medium text: backend, fluid names
// and, for a mixture written with its mole fractions ("R32[0.7]&R125[0.3]"),
// those fractions, which the factory does not take in the names.
struct FluidRequest {
  std::string backend;
  std::string fluids;
  std::vector<double> fractions;
  std::string error;
};

FluidRequest fluidRequestOf(const Routines& r, const char* medium) {
  FluidRequest request;
  std::vector<char> backend(kBuffer, '\0'), fluid(kBuffer, '\0');
  if (r.C_extract_backend) r.C_extract_backend(medium, backend.data(), kBuffer, fluid.data(), kBuffer);
  backend.back() = fluid.back() = '\0';
  request.backend = backend.data();
  const std::string text = fluid.data();
  // An incompressible solution carries one fraction, its solute's, the
  // water's implied: "INCOMP::MEG[0.2]", or as CoolProp also writes it
  // "INCOMP::MEG-20%".
  const bool solution = request.backend == "INCOMP";
  const auto solutionRefused = [&] {
    request.error.append("The solution \"").append(text).append(
        "\" needs one fraction of its solute inside [0, 1], as NAME[0.2] or NAME-20%.");
    return request;
  };
  if (solution && !text.empty() && text.back() == '%') {
    const size_t dash = text.rfind('-');
    char* stop = nullptr;
    const double percent = dash == std::string::npos ? NAN : std::strtod(text.c_str() + dash + 1, &stop);
    const double x = percent / 100;
    if (dash == 0 || dash == std::string::npos || stop != text.c_str() + text.size() - 1 ||
        !korvella::input::leadingFractionsAccepted(&x, 1))
      return solutionRefused();
    request.fluids = text.substr(0, dash);
    request.fractions.push_back(x);
    return request;
  }
  if (text.find('[') == std::string::npos) {
    request.fluids = text;
    // Fluids joined without fractions: CoolProp makes the state but computes
    // nothing with it.
    if (text.find('&') != std::string::npos)
      request.error.append("The mixture \"")
          .append(text)
          .append("\" needs a mole fraction in brackets after every fluid.");
    return request;
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('&', start), text.size());
    const std::string part = text.substr(start, end - start);
    const size_t open = part.find('['), close = part.rfind(']');
    char* stop = nullptr;
    const double x = open == std::string::npos ? NAN : std::strtod(part.c_str() + open + 1, &stop);
    if (open == 0 || open == std::string::npos || close != part.size() - 1 ||
        stop != part.c_str() + close || !std::isfinite(x)) {
      request.error.append("The mixture \"").append(text).append("\" needs a mole fraction in brackets after every fluid (");
      request.error.append(part).append(").");
      return request;
    }
    if (!request.fluids.empty()) request.fluids += '&';
    request.fluids.append(part, 0, open);
    request.fractions.push_back(x);
    start = end + 1;
  }
  if (solution) {
    if (request.fractions.size() != 1 || !korvella::input::leadingFractionsAccepted(request.fractions.data(), 1))
      return solutionRefused();
    return request;
  }
  // CoolProp takes fractions as given, without scaling them to 1: a
  // composition that does not add up would be answered for another mixture.
  if (!korvella::input::fullFractionsAccepted(request.fractions.data(), static_cast<int>(request.fractions.size()))) {
    double sum = 0;
    for (double x : request.fractions) sum += x;
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "\" needs mole fractions inside [0, 1] that add up to 1 (they add up to %.10g).",
                  sum);
    request.error.append("The mixture \"").append(text).append(detail);
  }
  return request;
}

// A CoolProp state for the asked backend, fluids and fractions; -1 with the
// message when CoolProp refuses it.
long createState(const Routines& r, const FluidRequest& request, ErrorTriple& e) {
  const long handle = r.AbstractState_factory(request.backend.c_str(), request.fluids.c_str(), &e.code, e.text, kBuffer);
  if (e.code || handle == -1) {
    if (!e.code) e.code = 1;
    return -1;
  }
  if (request.fractions.empty()) return handle;
  if (!r.AbstractState_set_fractions) {
    std::snprintf(e.text, kBuffer, "This CoolProp library sets no mole fractions of a mixture.");
    e.code = 1;
  } else {
    r.AbstractState_set_fractions(handle, request.fractions.data(), static_cast<long>(request.fractions.size()),
                                  &e.code, e.text, kBuffer);
  }
  if (e.code && r.AbstractState_free) {
    ErrorTriple ignored;
    r.AbstractState_free(handle, &ignored.code, ignored.text, kBuffer);
  }
  return e.code ? -1 : handle;
}

// The fluid text of a medium name. The name parser upper-cases it, and
// CoolProp knows its pure and predefined fluids in any case, but its
// incompressible ones only in their own ("INCOMP::DowQ"): the text as the
// host wrote it where CoolProp makes a state of it, else the upper-cased one
// (hosts write "CoolProp.r134a", which CoolProp knows as R134A only). The
// state made of the written text is handed to the caller in *made (else -1).
std::string fluidTextOf(const Routines& r, Korvella_CMediumInformation* component, CallbackFunctions* context,
                        long* made) {
  *made = -1;
  const std::string upper = component && component->medium ? component->medium : "";
  if (!component || !component->rawName || !r.AbstractState_factory || !r.AbstractState_free) return upper;
  char *medium = nullptr, *library = nullptr, *parameters = nullptr;
  std::string written;
  if (Gb_parseCompleteMediumName(component->rawName, &medium, &library, &parameters, 0, context) && medium)
    written = medium;
  std::free(medium);
  std::free(library);
  std::free(parameters);
  if (written.empty() || written == upper || strcasecmp(written.c_str(), upper.c_str()) != 0) return upper;
  const FluidRequest request = fluidRequestOf(r, written.c_str());
  if (!request.error.empty()) return upper;
  ErrorTriple e;
  *made = createState(r, request, e);
  return *made == -1 ? upper : written;
}

// The options of a CoolProp medium and the kind of value each takes. A value
// of another kind (DEBUG=abc) would be dropped by the typed lookups, and the
// medium made as if the option were not there.
struct Option {
  const char* name;
  Korvella_CDataType type;
  const char* takes;
};
constexpr Option kOptions[] = {
    {"ENABLE_TTSE", TCDT_boolean, "no value, TRUE or FALSE"},
    {"ENABLE_EXTTP", TCDT_boolean, "no value, TRUE or FALSE"},
    {"TWOPHASE_DERIVSMOOTHING_XEND", TCDT_double, "a number"},
    {"RHO_SMOOTHING_XEND", TCDT_double, "a number"},
    {"DEBUG", TCDT_double, "a number"},
};

// The first option given a value it cannot take, or NULL.
const Option* unreadableOption(Korvella_CMediumMixtureInformation* info) {
  for (size_t i = 0; i < Korvella_CMediumMixtureInformation_componentCount(info); ++i) {
    Korvella_CMap* map = info->get(info, i)->parsedParameters;
    for (const Option& option : kOptions) {
      void* value = nullptr;
      if (map && map->get(map, option.name, option.type, &value) == TCLAME_InvalidDataType) return &option;
    }
  }
  return nullptr;
}

template <size_t N>
void copyText(char (&field)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace

void* CoolPropModel::loadLibrary(const std::string& folder, std::string* other) {
  std::lock_guard<std::mutex> guard(g_libraryGuard);
  if (!g_library) {
    void* library = LoadDynamicLibrary(folder.c_str(), "libCoolProp.so", &g_linuxErrorShown);
    if (library) {
      resolve(library, g_routines);
      resolveNumbers(g_routines, g_numbers);
      g_library = library;
      identifyLibrary();
    }
    return g_library;
  }
  // The process keeps the library it loaded first: a folder holding another
  // one would be answered by the first library's fluids and values.
  const std::string file = otherLibraryIn(folder);
  if (file.empty()) return g_library;
  if (other)
    *other = "The CoolProp library \"" + file + "\" cannot be loaded: this process has loaded \"" + g_libraryFile +
             "\" and keeps it.";
  return nullptr;
}

const Routines& CoolPropModel::libraryRoutines() { return g_routines; }
const Numbers& CoolPropModel::numbers() { return g_numbers; }

std::string CoolPropModel::catalogueName(const char* fluid) {
  std::string name = fluid ? fluid : "";
  const size_t open = name.rfind('(');
  if (name.size() > 2 && name.back() == ')' && open != std::string::npos && open > 0)
    name = name.substr(0, open) + name.substr(open + 1, name.size() - open - 2);
  return "CoolProp." + name;
}

bool CoolPropModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                               CallbackFunctions* context) {
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 1) return false;
  Korvella_CMediumInformation* first = info->get(info, 0);
  if (!first->library || std::strcmp(first->library, "COOLPROP") != 0) return false;
  if (const Option* option = unreadableOption(info)) {
    KORVELLA_FATAL(context, kTestName, -2, "The option %s in medium name \"%s\" takes %s: its value cannot be read.\n",
                   option->name, info->completeMediumName, option->takes);
    return refuse(info);
  }
  bool noDataPath = false;
  const std::string folder = folderOf(info, context, &noDataPath);
  if (noDataPath) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The KorvellaDataPath was not found, so the CoolProp dll was not found.");
    return refuse(info);
  }
  std::string other;
  if (!loadLibrary(folder, &other)) {
    if (!other.empty())
      KORVELLA_FATAL(context, kTestName, -2, "%s\n", other.c_str());
    else
      KORVELLA_FATAL(context, kTestName, -2,
                     "Failed to load CoolProp binary. The search path is \"%s\".\n", folder.c_str());
    return refuse(info);
  }
  const Routines& r = g_routines;
  if (!r.AbstractState_factory || !r.AbstractState_free || !r.C_extract_backend) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The CoolProp binary does not export the additional Nuv interface functions.\n");
    return refuse(info);
  }
  if (!r.get_param_index || !r.get_input_pair_index) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The CoolProp binary does not export get_param_index and get_input_pair_index, "
                   "which number its parameters and input pairs.\n");
    return refuse(info);
  }
  long made = -1;
  const FluidRequest request = fluidRequestOf(r, fluidTextOf(r, first, context, &made).c_str());
  if (!request.error.empty()) {
    KORVELLA_FATAL(context, kTestName, -2, "%s\n", request.error.c_str());
    return refuse(info);
  }
  ErrorTriple e;
  const long probe = made != -1 ? made : createState(r, request, e);
  if (probe != -1) r.AbstractState_free(probe, &e.code, e.text, kBuffer);
  if (e.code != 0) {
    KORVELLA_FATAL(context, kTestName, -2, "%s\n", e.message());
    return refuse(info);
  }
  info->ncAutodetect = 1;
  info->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

void CoolPropModel::loadLibraryFunctions() {
  routines = g_routines;
  cpNumbers = g_numbers;
}

CoolPropModel::CoolPropModel(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context)
    : VLEFluidModel(info, context) {
  VLEFluidModel::useMutex(true);
  Korvella_CMediumInformation* first = mediumInformation->get(mediumInformation, 0);
  fluidString = first && first->medium ? first->medium : "";
  bool noDataPath = false;
  const std::string folder = folderOf(mediumInformation, context, &noDataPath);
  loadLibrary(folder);
  loadLibraryFunctions();

  Korvella_CMediumMixtureInformation* m = mediumInformation;
  constexpr long any = KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS;
  enableTTSE = m->getBooleanParameterValue(m, any, "ENABLE_TTSE", 0, context);
  enableExtTP = m->getBooleanParameterValue(m, any, "ENABLE_EXTTP", 0, context);
  twoPhaseDerivSmoothingXEnd = m->getDoubleParameterValue(m, any, "TWOPHASE_DERIVSMOOTHING_XEND", 0, context);
  rhoSmoothingXEnd = m->getDoubleParameterValue(m, any, "RHO_SMOOTHING_XEND", 0, context);
  if (m->getDoubleParameter(m, any, "DEBUG", 0, context) && routines.set_debug_level)
    routines.set_debug_level(static_cast<int>(m->getDoubleParameterValue(m, any, "DEBUG", 0, context)));
  if (twoPhaseDerivSmoothingXEnd < 0 || twoPhaseDerivSmoothingXEnd > 1)
    KORVELLA_FATAL(context, kConstructorName, -2,
                   "Invalid value for twophase_derivsmoothing_xend. It should be between 0 and 1.\n");
  if (rhoSmoothingXEnd < 0 || rhoSmoothingXEnd > 1)
    KORVELLA_FATAL(context, kConstructorName, -2,
                   "Invalid value for rho_smoothing_xend. It should be between 0 and 1.\n");
  KORVELLA_LOG(context, kConstructorName, -2, "Checking fluid \"%s\" against database.", fluidString.c_str());

  if (!routines.AbstractState_factory || !routines.AbstractState_keyed_output ||
      !routines.AbstractState_update || !routines.AbstractState_phase) {
    markConstructionFailed();
    return;
  }
  // A name this library does not know switches its output off: said once,
  // when the medium is set up.
#define KORVELLA_COOLPROP_UNKNOWN(member, name, what)                                              \
  if (cpNumbers.member < 0)                                                                        \
    KORVELLA_ERROR(context, kConstructorName, -2,                                                  \
                   "This CoolProp library does not know \"%s\": %s is not available for %s.\n", \
                   name, what, fluidString.c_str());
  KORVELLA_COOLPROP_PAIRS(KORVELLA_COOLPROP_UNKNOWN)
  KORVELLA_COOLPROP_PARAMETERS(KORVELLA_COOLPROP_UNKNOWN)
#undef KORVELLA_COOLPROP_UNKNOWN

  // Messages and the information record name the medium text; CoolProp is
  // given the fluid as it knows it.
  long made = -1;
  const std::string fluid = fluidTextOf(routines, first, context, &made);
  fluidType = routines.C_is_valid_fluid_string && routines.C_is_valid_fluid_string(fluid.c_str()) ? 0 : 5;
  const FluidRequest request = fluidRequestOf(routines, fluid.c_str());
  ErrorTriple e;
  stateHandle = made != -1 ? made : request.error.empty() ? createState(routines, request, e) : -1;
  // No model without a state: by-name calls would reach a cache that is not there.
  if (stateHandle == -1 || fluidType != 0) {
    markConstructionFailed();
    return;
  }
  fractions = request.fractions;
  incompressible = request.backend == "INCOMP";
  if (routines.AbstractState_get_mole_fractions) {
    double x[64];
    long n = 0;
    ErrorTriple ignored;
    routines.AbstractState_get_mole_fractions(stateHandle, x, 64, &n, &ignored.code, ignored.text, kBuffer);
    mixture = ignored.code == 0 && n > 1;
  }
  if (routines.AbstractState_backend_name) {
    // CoolProp's tabular backends answer the surface tension of the first
    // state they give one for at every later state (water: 0.0633 N/m, its
    // value at 350 K, also at 300 and 400 K).
    std::vector<char> backend(kBuffer, '\0');
    ErrorTriple ignored;
    routines.AbstractState_backend_name(stateHandle, backend.data(), &ignored.code, ignored.text, kBuffer);
    backend.back() = '\0';
    const std::string name = backend.data();
    cubic = !ignored.code && (name == "PengRobinsonBackend" || name == "SRKBackend");
    if (!ignored.code && (name == "BicubicBackend" || name == "TTSEBackend")) {
      tabular = true;
      surfaceTensionAvailable = false;
      KORVELLA_ERROR(context, kConstructorName, -2,
                     "CoolProp's tabular backend %s keeps the surface tension of its first state: the surface "
                     "tension of %s is not available.\n",
                     name.c_str(), fluidString.c_str());
    }
  }

  long e1 = 0, e2 = 0, e3 = 0;
  auto constant = [&](long param, long& code) {
    return param < 0 ? (code = 1, -1.0)
                     : routines.AbstractState_keyed_output(stateHandle, param, &code, e.text, kBuffer);
  };
  const double pt = constant(cpNumbers.p_triple, e1);
  const double Tt = constant(cpNumbers.T_triple, e2);
  const double M = constant(cpNumbers.molar_mass, e3);
  const bool ok = e1 == 0 && e2 == 0 && e3 == 0;
  pTriple = static_cast<double*>(std::calloc(1, sizeof(double)));
  TTriple = static_cast<double*>(std::calloc(1, sizeof(double)));
  if (pTriple) pTriple[0] = ok ? pt : -1;
  if (TTriple) TTriple[0] = ok ? Tt : -1;
  if (M_i) M_i[0] = e3 == 0 ? M : -1;
  long e4 = 0, e5 = 0, e6 = 0;
  const double Tmin = constant(cpNumbers.T_min, e4), Tmax = constant(cpNumbers.T_max, e5);
  const double pmax = constant(cpNumbers.p_max, e6);
  temperatureMin = e4 == 0 && Tmin > 0 ? Tmin : -1;
  temperatureMax = e5 == 0 && Tmax > 0 ? Tmax : -1;
  pressureMax = e6 == 0 && pmax > 0 ? pmax : -1;

  mixtureCache = pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache) {
    markConstructionFailed();
    return;
  }
  transportPropertiesAvailable = 1;
  mixtureCache->computeTransportProperties = 1;
  prepareProperties(mixtureCache);
  transportPropertiesAvailable = viscosityAvailable && conductivityAvailable;
  mixtureCache->computeTransportProperties = transportPropertiesAvailable;
  // Asked by the words that read it (they switch it on for good).
  mixtureCache->computeSurfaceTension = 0;
}

CoolPropModel::~CoolPropModel() {
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
  if (mixtureCache) DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
  if (stateHandle != -1 && routines.AbstractState_free) {
    ErrorTriple ignored;
    routines.AbstractState_free(stateHandle, &ignored.code, ignored.text, kBuffer);
  }
  stateHandle = -1;
}

VLEFluidMixtureCache* CoolPropModel::ConstructProperties(int instanceId, int ncCache,
                                                         CallbackFunctions* context, bool copy) {
  auto* c = static_cast<CoolPropCache*>(std::calloc(1, sizeof(CoolPropCache)));
  if (!c) return nullptr;
  const size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  if (!VLEFluidMixtureCache_initialize_CPP(c, this, ncCache, arrays, instanceId)) {
    std::free(c);
    return nullptr;
  }
  c->sourcePair = -1;
  c->stepValid = c->transportDone = c->sigmaDone = c->saturationRequested = false;
  c->stepId = KORVELLA_FAILED_NONE;
  VLEFluidMixtureCache_setMessageFunctions_Class(c, context, copy);
  return c;
}

double CoolPropModel::transportValue(bool& available, long param, const char* missingText,
                                     const char* report, CallbackFunctions* context, int id,
                                     const char* operation, bool reportOther) {
  if (!available || param < 0) return KORVELLA_INVALID;
  ErrorTriple e;
  const double v = routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  if (e.code && messageIs(e.message(), missingText)) {
    available = false;
    transportPropertiesAvailable = viscosityAvailable && conductivityAvailable;
    KORVELLA_ERROR(context, operation, id, report, fluidString.c_str());
    return KORVELLA_INVALID;
  }
  if (e.code) {
    if (reportOther) KORVELLA_ERROR(context, operation, id, "%s\n", e.message());
    return KORVELLA_INVALID;
  }
  if (!std::isfinite(v)) {
    if (!reportOther) return KORVELLA_INVALID;
    KORVELLA_ERROR(context, operation, id, "CoolProp gives no finite %s for %s here.\n",
                   param == cpNumbers.viscosity ? "viscosity" : "thermal conductivity", fluidString.c_str());
    return KORVELLA_INVALID;
  }
  return v;
}

void CoolPropModel::readTransport(KorvellaFullState& record, CallbackFunctions* context, int id,
                                  const char* operation, bool reportOther) {
  record.eta = transportValue(viscosityAvailable, cpNumbers.viscosity, kNoViscosity, kNoViscosityReport,
                              context, id, operation, reportOther);
  record.lambda = transportValue(conductivityAvailable, cpNumbers.conductivity, kNoConductivity,
                                 kNoConductivityReport, context, id, operation, reportOther);
}

// The critical point: CoolProp's critical constants, or, where it has none
// (a mixture), its one stable critical point; then the state there.
void CoolPropModel::findCritical(CallbackFunctions* context, int id) {
  CriticalPoint& c = critical;
  c = CriticalPoint();
  c.status = CriticalPoint::failed;
  handleOwner = nullptr;
  ErrorTriple e;
  auto keyed = [&](long param) {
    return param < 0 ? (e.code = 1, std::snprintf(e.text, kBuffer, "This CoolProp library does not know the critical point."), -1.0)
                     : routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  };
  if (!mixture) {
    c.T = keyed(cpNumbers.T_critical);
    if (!e.code) c.p = keyed(cpNumbers.p_critical);
    if (!e.code) c.d = keyed(cpNumbers.rhomass_critical);
  }
  if ((mixture || e.code) && routines.AbstractState_all_critical_points) {
    double T[kMaxCriticalPoints], p[kMaxCriticalPoints], rho[kMaxCriticalPoints];
    long stable[kMaxCriticalPoints];
    // CoolProp writes as many points as it finds and says nothing of the rest.
    for (long i = 0; i < kMaxCriticalPoints; ++i) {
      T[i] = p[i] = rho[i] = NAN;
      stable[i] = 0;
    }
    e.code = 0;
    routines.AbstractState_all_critical_points(stateHandle, kMaxCriticalPoints, T, p, rho, stable, &e.code,
                                               e.text, kBuffer);
    int count = 0, at = -1;
    for (int i = 0; !e.code && i < kMaxCriticalPoints; ++i)
      if (stable[i] && T[i] > 0 && p[i] > 0 && rho[i] > 0 && std::isfinite(T[i] + p[i] + rho[i])) {
        ++count;
        at = i;
      }
    if (!e.code && count == 1) {
      c.T = T[at];
      c.p = p[at];
      c.d = M_i ? rho[at] * M_i[0] : KORVELLA_INVALID;
    } else if (!e.code) {
      e.code = 1;
      std::snprintf(e.text, kBuffer, "CoolProp finds %d stable critical points for %s.", count, fluidString.c_str());
    }
  }
  if (e.code || !(c.T > 0 && c.p > 0 && c.d > 0)) {
    KORVELLA_ERROR(context, kPrepareName, id, "Failed to calculate critical point! %s\n", e.message());
    c.T = c.p = c.d = KORVELLA_INVALID;
    return;
  }
  c.status = CriticalPoint::found;
  const Numbers& n = cpNumbers;
  e.code = 0;
  update(n.QT, 1, c.T, &e.code, e.text);
  if (e.code) {
    e.code = 0;
    update(n.DmassT, c.d + 0.1, c.T + 0.1, &e.code, e.text);
  }
  if (e.code) {
    e.code = 0;
    update(n.DmassT, c.d + 0.01, c.T - 1e-5, &e.code, e.text);
  }
  if (e.code) {
    KORVELLA_ERROR(context, kPrepareName, id, "Failed to compute critical point! %s\n", e.message());
    return;
  }
  // IF97 states no value at its critical point itself and gives no text
  // why: the message names the value.
  for (auto [param, target, what] : {std::tuple{n.Hmass, &c.h, "specific enthalpy"},
                                     {n.Smass, &c.s, "specific entropy"},
                                     {n.Cpmass, &c.cp, "specific isobaric heat capacity"}}) {
    e.code = 0;
    const double v = param < 0 ? KORVELLA_INVALID : keyed(param);
    // A failed value is not a critical value: the record says so.
    *target = e.code || !std::isfinite(v) ? KORVELLA_INVALID : v;
    if (e.code) {
      e.text[kBuffer - 1] = '\0';
      KORVELLA_ERROR(context, kPrepareName, id, "CoolProp gives no %s at the critical point of %s (error %ld%s%s).\n",
                     what, fluidString.c_str(), e.code, e.text[0] ? ": " : "", e.text);
    }
  }
  // A missing transport model shows here first, for the whole medium; at
  // the critical point itself a model may have no value, which is no fault.
  KorvellaFullState atCritical{};
  readTransport(atCritical, context, id, kPrepareName, false);
  c.eta = atCritical.eta;
  c.lambda = atCritical.lambda;
  if (surfaceTensionAvailable && n.surface_tension >= 0) {
    e.code = 0;
    const double sigma = keyed(n.surface_tension);
    c.sigma = e.code || !std::isfinite(sigma) ? KORVELLA_INVALID : sigma;
    if (e.code && saysNoSurfaceTension(e.message())) {
      surfaceTensionAvailable = false;
      KORVELLA_ERROR(context, kPrepareName, id, "Surface tension not implemented for %s.\n", fluidString.c_str());
    }
  }
}

void CoolPropModel::copyCritical(VLEFluidMixtureCache* cache) {
  const CriticalPoint& c = critical;
  const bool known = c.status != CriticalPoint::notYet;
  const bool transport = cache->computeTransportProperties != 0;
  for (KorvellaFullState* r : {&cache->state_ccb, &cache->state_cct}) {
    // Not yet found (a mixture): the steps that need it see it is missing.
    r->p = known ? c.p : KORVELLA_NOT_COMPUTED;
    r->T = known ? c.T : KORVELLA_NOT_COMPUTED;
    r->d = known ? c.d : KORVELLA_NOT_COMPUTED;
    r->h = known ? c.h : KORVELLA_NOT_COMPUTED;
    r->s = known ? c.s : KORVELLA_NOT_COMPUTED;
    r->cp = known ? c.cp : KORVELLA_NOT_COMPUTED;
    r->beta = r->kappa = KORVELLA_INVALID;
    r->eta = known && transport ? c.eta : KORVELLA_INVALID;
    r->lambda = known && transport ? c.lambda : KORVELLA_INVALID;
  }
  cache->sigmac = known && transport ? c.sigma : KORVELLA_INVALID;
}

void CoolPropModel::ensureCritical(VLEFluidMixtureCache* cache) {
  if (critical.status == CriticalPoint::notYet) findCritical(cache->callbackFunctions, cache->mediumPointerID);
  if (cache->state_ccb.p == KORVELLA_NOT_COMPUTED) copyCritical(cache);
}

void CoolPropModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (fluidType != 0 || !cache) return;
  cache->state.M = M_i ? M_i[0] : KORVELLA_INVALID;
  if (critical.status == CriticalPoint::notYet && !mixture) findCritical(cache->callbackFunctions, cache->mediumPointerID);
  copyCritical(cache);
}

void CoolPropModel::setCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  ensureCritical(cache);
  if (cache->validityLevel < 1) cache->validityLevel = 1;
}

void CoolPropModel::setCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  setCricondenbar_xi(xi, cache);
}

void CoolPropModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  ensureCritical(cache);
}

void CoolPropModel::computeCricondentherm_xi(const double*, VLEFluidMixtureCache* cache) {
  ensureCritical(cache);
}

double CoolPropModel::M_xi(const double*, VLEFluidMixtureCache* cache) {
  return cache ? cache->state.M : KORVELLA_INVALID;
}

VLEFluidInfoStruct CoolPropModel::getVLEFluidInfoStruct(CallbackFunctions* context) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  ErrorTriple e;
  std::vector<char> text(kBuffer, '\0');
  std::string description = "Korvella Interface to CoolProp";
  enterModel(context);
  if (routines.get_global_param_string && routines.get_global_param_string("version", text.data(), kBuffer)) {
    text.back() = '\0';
    description += std::string(" ") + text.data();
  }
  copyText(info.modelName, description.c_str());
  copyText(info.modelLiterature, "http://www.coolprop.org");
  copyText(info.mediumName, fluidString.c_str());
  if (stateHandle != -1 && routines.AbstractState_fluid_param_string) {
    auto param = [&](const char* name, auto& field) {
      e.code = 0;
      text[0] = '\0';
      routines.AbstractState_fluid_param_string(stateHandle, name, text.data(), kBuffer, &e.code, e.text, kBuffer);
      text.back() = '\0';
      if (!e.code) copyText(field, text.data());
      return !e.code;
    };
    // CoolProp answers a mixture's texts with those of its first component
    // (R410A.mix: R32's CAS number, name, formula and literature).
    if (!mixture) {
      param("CAS", info.casNumber);
      param("REFPROPName", info.fullName);
      param("formula", info.chemicalFormula);
      param("aliases", info.synonyms);
    }
    if (routines.AbstractState_backend_name) {
      e.code = 0;
      text[0] = '\0';
      routines.AbstractState_backend_name(stateHandle, text.data(), &e.code, e.text, kBuffer);
      text.back() = '\0';
      if (!e.code) copyText(info.modelType, text.data());
    }
    // A temperature of 0 is CoolProp's "none" (the cubic backends' triple
    // point), not a value.
    auto number = [&](long p, double& field, bool temperature = false) {
      if (p < 0) return;
      e.code = 0;
      const double v = routines.AbstractState_keyed_output(stateHandle, p, &e.code, e.text, kBuffer);
      if (!e.code && std::isfinite(v) && (!temperature || v > 0)) field = v;
    };
    const Numbers& n = cpNumbers;
    if (critical.status == CriticalPoint::notYet) findCritical(context, -2);
    if (critical.status == CriticalPoint::found) {
      info.fluidConstants[3] = critical.T;
      info.fluidConstants[4] = critical.p;
      info.fluidConstants[5] = critical.d;
    }
    number(n.molar_mass, info.fluidConstants[0]);
    number(n.T_triple, info.fluidConstants[1], true);
    // CoolProp computes no acentric factor of a mixture.
    if (!mixture) number(n.acentric, info.fluidConstants[6]);
    number(n.dipole_moment, info.fluidConstants[7]);
    number(n.T_min, info.eosRange[0], true);
    number(n.T_max, info.eosRange[1], true);
    if (!mixture) {
      if (param("BibTeX-CP0", info.idealGasHeatCapacityLiterature))
        copyText(info.idealGasHeatCapacityModel, "Ideal gas heat capacity");
      if (param("BibTeX-EOS", info.eosLiterature)) copyText(info.eosModel, "Equation of State");
      if (param("BibTeX-CONDUCTIVITY", info.thermalConductivityLiterature))
        copyText(info.thermalConductivityModel, "CONDUCTIVITY");
      if (param("BibTeX-VISCOSITY", info.viscosityLiterature)) copyText(info.viscosityModel, "VISCOSITY");
    }
  }
  leaveModel(context);
  return info;
}

void CoolPropModel::enterModel(CallbackFunctions* context) {
  if (VLEFluidModel::usingMutex()) Korvella_takeLock(Bridge::contextOrThreadDefault(context), KORVELLA_MUTEX_lock_coolprop);
}

void CoolPropModel::leaveModel(CallbackFunctions* context) {
  // Releases what enterModel took even when the switch changed in between;
  // a context that holds nothing releases nothing.
  Korvella_releaseLock(Bridge::contextOrThreadDefault(context), KORVELLA_MUTEX_lock_coolprop);
}

}  // namespace Korvella
