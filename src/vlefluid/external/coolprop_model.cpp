// CoolPropModel: the process-wide library, the applicability test,
// construction, preparation of a cache, the information record and the lock.
#include "vlefluid/external/coolprop_model.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/external/bridge_common.h"
#include "foundation/medium_information.h"

namespace Korvella {

using namespace CoolProp;

namespace {

constexpr const char* kTestName = "CoolPropModel::ThisModelMightBeApplicable";
constexpr const char* kConstructorName = "CoolPropModel::CoolPropModel";
constexpr const char* kPrepareName = "CoolPropModel::prepareProperties";
constexpr long kBuffer = 10000;

// The library is loaded once for the process and never closed; a guard of
// its own so that the test, the constructor and the name catalogue can all
// load it.
std::mutex g_libraryGuard;
void* g_library = nullptr;
int g_linuxErrorShown = 0;
Routines g_routines;
Numbers g_numbers;

void resolve(void* library, Routines& r) {
#define KORVELLA_COOLPROP_RESOLVE(name, type) r.name = reinterpret_cast<type>(dlsym(library, #name));
  KORVELLA_COOLPROP_ROUTINES(KORVELLA_COOLPROP_RESOLVE)
#undef KORVELLA_COOLPROP_RESOLVE
}

// Releases make the numbers of the enumerations differ: ask the library for
// them by name where it can tell.
void resolveNumbers(void* library, Numbers& n) {
  auto param = reinterpret_cast<get_param_index_t>(dlsym(library, "get_param_index"));
  auto pair = reinterpret_cast<get_input_pair_index_t>(dlsym(library, "get_input_pair_index"));
  if (pair) {
#define KORVELLA_COOLPROP_PAIR_BY_NAME(member, name, number) \
  if (long k = pair(name); k >= 0) n.member = k;
    KORVELLA_COOLPROP_PAIRS(KORVELLA_COOLPROP_PAIR_BY_NAME)
#undef KORVELLA_COOLPROP_PAIR_BY_NAME
  }
  if (param) {
#define KORVELLA_COOLPROP_PARAM_BY_NAME(member, name, number) \
  if (long k = param(name); k >= 0) n.member = k;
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

// Backend and fluid of a medium text ("HEOS::Water", or "Water").
void split(const Routines& r, const char* medium, char* backend, char* fluid) {
  backend[0] = fluid[0] = '\0';
  if (r.C_extract_backend) r.C_extract_backend(medium, backend, kBuffer, fluid, kBuffer);
  backend[kBuffer - 1] = fluid[kBuffer - 1] = '\0';
}

template <size_t N>
void copyText(char (&field)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace

void* CoolPropModel::loadLibrary(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_libraryGuard);
  if (!g_library) {
    void* library = LoadDynamicLibrary(folder.c_str(), "libCoolProp.so", &g_linuxErrorShown);
    if (library) {
      resolve(library, g_routines);
      resolveNumbers(library, g_numbers);
      g_library = library;
    }
  }
  return g_library;
}

const Routines& CoolPropModel::libraryRoutines() { return g_routines; }
const Numbers& CoolPropModel::numbers() { return g_numbers; }

bool CoolPropModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                               CallbackFunctions* context) {
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 1) return false;
  Korvella_CMediumInformation* first = info->get(info, 0);
  if (!first->library || std::strcmp(first->library, "COOLPROP") != 0) return false;
  bool noDataPath = false;
  const std::string folder = folderOf(info, context, &noDataPath);
  if (noDataPath) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The KorvellaDataPath was not found, so the CoolProp dll was not found.");
    return refuse(info);
  }
  if (!loadLibrary(folder)) {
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
  char backend[kBuffer], fluid[kBuffer], message[kBuffer] = {0};
  split(r, first->medium ? first->medium : "", backend, fluid);
  long error = 0;
  const long probe = r.AbstractState_factory(backend, fluid, &error, message, kBuffer);
  if (probe != -1 && error == 0) r.AbstractState_free(probe, &error, message, kBuffer);
  if (error != 0) {
    message[kBuffer - 1] = '\0';
    KORVELLA_FATAL(context, kTestName, -2, "%s\n", message);
    return refuse(info);
  }
  info->ncAutodetect = 1;
  info->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

void CoolPropModel::loadLibraryFunctions() { routines = g_routines; }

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
      !routines.AbstractState_update) {
    markConstructionFailed();
    return;
  }
  fluidType = routines.C_is_valid_fluid_string && routines.C_is_valid_fluid_string(fluidString.c_str()) ? 0 : 5;
  char backend[kBuffer], fluid[kBuffer], message[kBuffer] = {0};
  split(routines, fluidString.c_str(), backend, fluid);
  long error = 0;
  stateHandle = routines.AbstractState_factory(backend, fluid, &error, message, kBuffer);
  // No model without a state: by-name calls would reach a cache that is not there.
  if (stateHandle == -1 || error != 0 || fluidType != 0) {
    markConstructionFailed();
    return;
  }
  mixtureCache = pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache) {
    markConstructionFailed();
    return;
  }
  transportPropertiesAvailable = 1;
  mixtureCache->computeTransportProperties = 1;
  mixtureCache->computeSurfaceTension = 1;
  prepareProperties(mixtureCache);
  if (mixtureCache->computeFailed) {
    markConstructionFailed();
    return;
  }
  transportPropertiesAvailable = viscosityAvailable && conductivityAvailable;
  mixtureCache->computeTransportProperties = transportPropertiesAvailable;
  mixtureCache->computeSurfaceTension = surfaceTensionAvailable;

  const Numbers& n = g_numbers;
  long e1 = 0, e2 = 0, e3 = 0;
  const double pt = routines.AbstractState_keyed_output(stateHandle, n.P_triple, &e1, message, kBuffer);
  const double Tt = routines.AbstractState_keyed_output(stateHandle, n.T_triple, &e2, message, kBuffer);
  const double M = routines.AbstractState_keyed_output(stateHandle, n.molar_mass, &e3, message, kBuffer);
  const bool ok = e1 == 0 && e2 == 0 && e3 == 0;
  pTriple = static_cast<double*>(std::calloc(1, sizeof(double)));
  TTriple = static_cast<double*>(std::calloc(1, sizeof(double)));
  if (pTriple) pTriple[0] = ok ? pt : -1;
  if (TTriple) TTriple[0] = ok ? Tt : -1;
  if (M_i) M_i[0] = ok ? M : -1;
}

CoolPropModel::~CoolPropModel() {
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
  if (mixtureCache) DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
  if (stateHandle != -1 && routines.AbstractState_free) {
    long error = 0;
    char message[256] = {0};
    routines.AbstractState_free(stateHandle, &error, message, sizeof message);
  }
  stateHandle = -1;
}

void CoolPropModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (fluidType != 0 || !cache) return;
  const Numbers& n = g_numbers;
  char message[kBuffer] = {0};
  long error = 0;
  const int id = cache->mediumPointerID;
  auto keyed = [&](long param) {
    return routines.AbstractState_keyed_output(stateHandle, param, &error, message, kBuffer);
  };
  auto failedCritical = [&] {
    message[kBuffer - 1] = '\0';
    KORVELLA_FATAL(cache->callbackFunctions, kPrepareName, id, "Failed to calculate critical point! %s\n", message);
    VLEFluidMixtureCache_markFailed(cache);
  };
  const double M = keyed(n.molar_mass);
  if (error) return failedCritical();
  const double pc = keyed(n.P_critical);
  if (error) return failedCritical();
  const double Tc = keyed(n.T_critical);
  if (error) return failedCritical();
  const double dc = keyed(n.rhomass_critical);
  if (error) return failedCritical();
  cache->state.M = M;
  for (KorvellaFullState* s : {&cache->state_ccb, &cache->state_cct}) {
    s->p = pc;
    s->T = Tc;
    s->d = dc;
  }
  routines.AbstractState_update(stateHandle, n.QT, 1, Tc, &error, message, kBuffer);
  if (error) {
    error = 0;
    routines.AbstractState_update(stateHandle, n.DmassT, dc + 0.1, Tc + 0.1, &error, message, kBuffer);
  }
  if (error) {
    error = 0;
    routines.AbstractState_update(stateHandle, n.DmassT, dc + 0.01, Tc - 1e-5, &error, message, kBuffer);
  }
  if (error) {
    message[kBuffer - 1] = '\0';
    KORVELLA_FATAL(cache->callbackFunctions, kPrepareName, id, "Failed to compute critical point! %s\n", message);
    error = 0;
  }
  double* targets[3] = {&cache->state_ccb.h, &cache->state_ccb.s, &cache->state_ccb.cp};
  const long params[3] = {n.Hmass, n.Smass, n.Cpmass};
  for (int k = 0; k < 3; ++k) {
    error = 0;
    const double v = keyed(params[k]);
    *targets[k] = v;
    if (error) {
      // The failed value is not a critical value: the record says so.
      *targets[k] = -1;
      message[kBuffer - 1] = '\0';
      KORVELLA_ERROR(cache->callbackFunctions, kPrepareName, id, "%s\n", message);
    }
  }
  cache->state_cct.h = cache->state_ccb.h;
  cache->state_cct.s = cache->state_ccb.s;
  cache->state_cct.cp = cache->state_ccb.cp;
  cache->state_ccb.beta = cache->state_ccb.kappa = cache->state_cct.beta = cache->state_cct.kappa = -1;
  cache->state_ccb.eta = cache->state_ccb.lambda = cache->state_cct.eta = cache->state_cct.lambda = -1;
  cache->sigmac = -1;
  if (!cache->computeTransportProperties) return;
  auto transport = [&](bool& available, long param, double& target, const char* missingText,
                       const char* report) {
    if (!available) return;
    error = 0;
    const double v = keyed(param);
    target = error ? -1 : v;
    message[kBuffer - 1] = '\0';
    if (error && std::strcmp(message, missingText) == 0) {
      available = false;
      KORVELLA_ERROR(cache->callbackFunctions, kPrepareName, id, report, fluidString.c_str());
    }
  };
  transport(viscosityAvailable, n.viscosity, cache->state_ccb.eta,
            "Viscosity model is not available for this fluid", "Viscosity model is not available for %s.\n");
  transport(conductivityAvailable, n.conductivity, cache->state_ccb.lambda,
            "Thermal conductivity model is not available for this fluid",
            "Thermal conductivity model is not available for %s.\n");
  // The critical point of a pure fluid is both records: the same transport.
  cache->state_cct.eta = cache->state_ccb.eta;
  cache->state_cct.lambda = cache->state_ccb.lambda;
  if (surfaceTensionAvailable) {
    error = 0;
    const double sigma = keyed(n.surface_tension);
    cache->sigmac = error ? -1 : sigma;
    message[kBuffer - 1] = '\0';
    if (error && (std::strcmp(message, "surface tension not implemented for mixtures") == 0 ||
                  std::strstr(message, "surface tension curve not provided"))) {
      surfaceTensionAvailable = false;
      KORVELLA_ERROR(cache->callbackFunctions, kPrepareName, id, "Surface tension not implemented for %s.\n",
                     fluidString.c_str());
    }
  }
}

VLEFluidInfoStruct CoolPropModel::getVLEFluidInfoStruct(CallbackFunctions* context) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  char text[kBuffer] = {0}, message[kBuffer] = {0};
  std::string description = "Korvella Interface to CoolProp";
  enterModel(context);
  if (routines.get_global_param_string && routines.get_global_param_string("version", text, kBuffer)) {
    text[kBuffer - 1] = '\0';
    description += std::string(" ") + text;
  }
  copyText(info.modelName, description.c_str());
  copyText(info.modelLiterature, "http://www.coolprop.org");
  copyText(info.mediumName, fluidString.c_str());
  if (stateHandle != -1 && routines.AbstractState_fluid_param_string && routines.AbstractState_keyed_output) {
    long error = 0;
    auto param = [&](const char* name, auto& field) {
      error = 0;
      text[0] = '\0';
      routines.AbstractState_fluid_param_string(stateHandle, name, text, kBuffer, &error, message, kBuffer);
      text[kBuffer - 1] = '\0';
      if (!error) copyText(field, text);
      return !error;
    };
    param("CAS", info.casNumber);
    param("REFPROPName", info.fullName);
    param("formula", info.chemicalFormula);
    param("aliases", info.synonyms);
    if (routines.AbstractState_backend_name) {
      error = 0;
      text[0] = '\0';
      routines.AbstractState_backend_name(stateHandle, text, &error, message, kBuffer);
      text[kBuffer - 1] = '\0';
      if (!error) copyText(info.modelType, text);
    }
    const Numbers& n = g_numbers;
    auto number = [&](long p, double& field) {
      error = 0;
      const double v = routines.AbstractState_keyed_output(stateHandle, p, &error, message, kBuffer);
      if (!error) field = v;
    };
    number(n.T_triple, info.fluidConstants[1]);
    number(n.T_critical, info.fluidConstants[3]);
    number(n.P_critical, info.fluidConstants[4]);
    number(n.rhomass_critical, info.fluidConstants[5]);
    number(n.acentric_factor, info.fluidConstants[6]);
    number(n.dipole_moment, info.fluidConstants[7]);
    number(n.T_min, info.eosRange[0]);
    number(n.T_max, info.eosRange[1]);
    if (param("BibTeX-CP0", info.idealGasHeatCapacityLiterature))
      copyText(info.idealGasHeatCapacityModel, "Ideal gas heat capacity");
    if (param("BibTeX-EOS", info.eosLiterature)) copyText(info.eosModel, "Equation of State");
    if (param("BibTeX-CONDUCTIVITY", info.thermalConductivityLiterature))
      copyText(info.thermalConductivityModel, "CONDUCTIVITY");
    if (param("BibTeX-VISCOSITY", info.viscosityLiterature)) copyText(info.viscosityModel, "VISCOSITY");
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
