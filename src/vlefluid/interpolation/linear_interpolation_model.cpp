// The linear table model: options, construction, objects and the information
// record.
#include "vlefluid/interpolation/linear_interpolation_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "numerics/arrays.h"
#include "vlefluid/interpolation/table_model_options.h"

namespace Korvella {

namespace {

// Origin named in the messages of the constructor and of the two helpers it calls, checkSettings
// and setNumberOfCutoffPoints.
constexpr const char* kConstructor = "LinearInterpolationModel::LinearInterpolationModel";
constexpr const char* kThesis =
    "Numerically efficient modelling of thermodynamic systems, doctoral thesis, section 2.3: "
    "linear interpolation on triangles of a pressure-enthalpy grid split at the saturation line.";

// snprintf never writes more than capacity bytes and ends the text with a zero, so a text that is
// too long is cut, not overrun. A null text gives an empty field.
void copyText(char* field, size_t capacity, const char* text) {
  std::snprintf(field, capacity, "%s", text ? text : "");
}

// Allocated with malloc because the destructor releases pTriple and TTriple with free. The result
// is null when memory runs out, so readers test the pointer first.
double* singleValue(double value) {
  auto* a = static_cast<double*>(std::malloc(sizeof(double)));
  if (a) a[0] = value;
  return a;
}

void clearLinearCache(VLEFluidMixtureCache* cache) { VLEFluidMixtureCache_clear(cache); }

// Installed as the destroy function of each object that ConstructProperties makes. The base is the
// first member of LinearInterpolationCache, so its address is that of the whole malloc block and
// one free releases both.
void destroyLinearCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearLinearCache(cache);
  std::free(cache);
}

}  // namespace

// Claims a medium by its library and medium names alone; the P, H and MEDIUMNAME options are
// examined only in the constructor. The information record is changed only on the paths that
// return true.
bool LinearInterpolationModel::ThisModelMightBeApplicable(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context) {
  Korvella_CMediumInformation* component = tableModelComponent(information);
  if (!component || !component->library || !component->medium ||
      std::strcmp(component->library, "INTERPOLATION") != 0)
    return false;
  if (std::strcmp(component->medium, "CREATELINEAR") == 0) {
    information->ncAutodetect = 1;
    return true;
  }
  if (std::strcmp(component->medium, "LOADLINEAR") != 0) return false;
  const char* file = component->getStringParameterValue(component, "FILENAME", nullptr);
  // A missing file name declines quietly, whereas a name for which no file is found also raises a
  // message.
  if (!file || !*file) return false;
  std::string path;
  if (findTableFile(file, &path)) {
    information->ncAutodetect = 1;
    information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  }
  KORVELLA_FATAL(context, "LinearInterpolationModel", -2, "\"%s\" not found.\n\n", path.c_str());
  return false;
}

LinearInterpolationModel::LinearInterpolationModel(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  transportPropertiesAvailable = 1;
  // Must come before any table is filled: ConstructProperties returns null once mixtureCache is
  // set while TR is still null. Both pointers share one object, so the destructor destroys it
  // once.
  mixtureCache = pureCache = ConstructProperties(0, nc, context, true);
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  if (!component || !mixtureCache || !constructionSucceeded()) {
    markConstructionFailed();
    return;
  }
  if (std::strcmp(component->medium, "LOADLINEAR") == 0) {
    loadFileName = component->getStringParameterValue(component, "FILENAME", "");
    std::string path;
    // The result of loading is not tested here; a file that is not found or cannot be read leaves
    // no tables, and hasTables() below turns that into a failed construction.
    if (findTableFile(loadFileName.c_str(), &path)) loadData(path, context);
  } else {
    // Gathers missing options instead of returning at the first one, so that checkSettings can
    // report them in one place.
    bool complete = true;
    const double* values = nullptr;
    size_t count = 0;
    component->getDoubleVectorParameter(component, "P", &values, &count, 0, context);
    // Exactly three numbers are accepted: lower limit, upper limit and number of steps. With any
    // other count the members keep their earlier values.
    if (values && count == 3) {
      p_min = values[0];
      p_max = values[1];
      p_steps = tableOptionCount(values[2]);
    } else {
      complete = false;
    }
    component->getDoubleVectorParameter(component, "H", &values, &count, 0, context);
    if (values && count == 3) {
      h_min = values[0];
      h_max = values[1];
      h_steps = tableOptionCount(values[2]);
    } else {
      complete = false;
    }
    saveFileName = component->getStringParameterValue(component, "FILENAME", "");
    const char* source = component->getStringParameter(component, "MEDIUMNAME", 0, context);
    if (source)
      originalMediumName = tableSourceName(source);
    else
      complete = false;
    if (!checkSettings(complete, context)) {
      // A refused grid size is not left behind in an object that has no tables.
      p_steps = h_steps = 0;
      markConstructionFailed();
      return;
    }
    // Only freshly sampled tables are written; a loaded table never reaches saveTables.
    if (tabulateData(originalMediumName, context)) saveTables(context);
  }
  if (!hasTables()) {
    markConstructionFailed();
    return;
  }
  // From here on everything is derived from the finished tables, which must not change afterwards
  // or the node blocks, bounds and lowest temperature would no longer match them.
  setNumberOfCutoffPoints(context);
  if (!buildNodeBlocks()) {
    KORVELLA_ERROR(context, kConstructor, -2, "No memory for the tables.\n");
    markConstructionFailed();
    return;
  }
  prepareProperties(mixtureCache);
  buildClearOfDome();
  findLowestTemperature();
  // The lowest pressure of the grid stands in for the triple point pressure.
  pTriple = singleValue(p_min);
  // The bubble node of the first row, which lies at p_min; the saturation
  // line by pressure bends p_min into the first interval and would give the
  // temperature of a higher pressure.
  TTriple = singleValue(TL ? TL[0][0] : -1.0);
}

// The first broken rule ends the check with a message. Pressures must lie in 0 to 1e10, enthalpies
// in -1e7 to 1e7 and both step counts in 5 to 10000. Missing options are reported last, after the
// range tests have run on whatever the members hold.
bool LinearInterpolationModel::checkSettings(bool complete, CallbackFunctions* context) {
// The do-while makes the message and the return one statement, so both depend on the if in front.
// The return leaves checkSettings itself.
#define KORVELLA_REFUSE(...)                                \
  do {                                                      \
    KORVELLA_FATAL(context, kConstructor, -2, __VA_ARGS__); \
    return false;                                           \
  } while (0)
  if (p_min < 0) KORVELLA_REFUSE("low pressure = %g < 0\n", p_min);
  if (p_max < 0) KORVELLA_REFUSE("high pressure = %g < 0\n", p_max);
  if (p_steps < 5) KORVELLA_REFUSE("number of steps = %d < 5\n", p_steps);
  if (p_min > 1e10) KORVELLA_REFUSE("low pressure = %g > 1e10\n", p_min);
  if (p_max > 1e10) KORVELLA_REFUSE("high pressure = %g > 1e10\n", p_max);
  if (p_steps > 10000) KORVELLA_REFUSE("number of steps = %d > 10000\n", p_steps);
  if (h_min < -1e7) KORVELLA_REFUSE("low enthalpy = %g < -1e7\n", h_min);
  if (h_max < -1e7) KORVELLA_REFUSE("high enthalpy = %g < -1e7\n", h_max);
  if (h_steps < 5) KORVELLA_REFUSE("number of steps = %d < 5\n", h_steps);
  if (h_min > 1e7) KORVELLA_REFUSE("low enthalpy = %g > 1e7\n", h_min);
  if (h_max > 1e7) KORVELLA_REFUSE("high enthalpy = %g > 1e7\n", h_max);
  if (h_steps > 10000) KORVELLA_REFUSE("number of steps = %d > 10000\n", h_steps);
  // Equal or inverted limits would make a zero or negative grid step.
  if (complete && h_min >= h_max)
    KORVELLA_REFUSE("high enthalpy = %g < low enthalpy = %g\n", h_max, h_min);
  // Compared only when all options were given, since otherwise a limit may not come from the user.
  // Limits of 1e5 and 1e5 are refused as well as inverted ones.
  if (complete && p_min >= p_max)
    KORVELLA_REFUSE("high pressure = %g < low pressure = %g\n", p_max, p_min);
  if (!complete) KORVELLA_REFUSE("%s", "The settings are incomplete. No data was generated.\n\n");
#undef KORVELLA_REFUSE
  return true;
}

// Does nothing without a file name, a data path or tables. A name with a separator is used as it
// stands; a plain name such as "a.tab" becomes the data path, a slash and "a.tab". The outcome of
// writing does not affect the construction.
void LinearInterpolationModel::saveTables(CallbackFunctions* context) {
  const char* folder = Gb_getDataPath();
  if (saveFileName.empty() || !folder || !hasTables()) return;
  const std::string path = tableFileHasSeparator(saveFileName)
                               ? saveFileName
                               : std::string(folder) + "/" + saveFileName;
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  const char* format = component->getStringParameterValue(component, "SAVEFORMAT", "");
  // Only the exact text V1 selects the v1 layout; a missing option reads as empty and takes the
  // other one.
  if (std::strcmp(format, "V1") == 0)
    saveData_v1(path, context);
  else
    saveData(path, context);
}

// The near-critical rule reads knots K - 1 and K + 1 with K = pcIndex - count.
void LinearInterpolationModel::setNumberOfCutoffPoints(CallbackFunctions* context) {
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  // Keeps knot K - 1 at or above 0. With pcIndex = 4 the largest count is 3, giving K = 1 and
  // knots 0 and 2; with pcIndex of 1 or less only a count of 0 remains.
  const int largest = pcIndex > 1 ? pcIndex - 1 : 0;
  const double* requested =
      component ? component->getDoubleParameter(component, "NUMBEROFCUTOFFPOINTS", 0, context)
                : nullptr;
  // Set before the option is looked at, so both a missing and a refused value fall back to it.
  numberOfCutoffPoints = largest >= 1 ? 1 : 0;
  if (!requested) return;
  const int value = tableOptionCount(*requested);
  // A value out of range is reported but does not fail the construction.
  if (value < 0 || value > largest) {
    KORVELLA_ERROR(context, kConstructor, -2,
                   "NUMBEROFCUTOFFPOINTS = %g is not between 0 and %d; %d is used.\n", *requested,
                   largest, numberOfCutoffPoints);
    return;
  }
  numberOfCutoffPoints = value;
}

LinearInterpolationModel::~LinearInterpolationModel() {
  if (mixtureCache) mixtureCache->destroy(mixtureCache);
  mixtureCache = pureCache = nullptr;
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
}

// The molar mass read from the file is copied to the component entry only after reading succeeded,
// so a failed load leaves M_i untouched.
bool LinearInterpolationModel::loadData(const std::string& path, CallbackFunctions* context) {
  if (!readLinearTableFile(path, *this, context)) return false;
  M_i[0] = molar_mass;
  return true;
}

namespace {
// Texts handed to the writer for both layouts: the medium's parameters, empty when there are none,
// then version and revision.
LinearTableTexts textsOf(Korvella_CMediumMixtureInformation* information) {
  Korvella_CMediumInformation* component = tableModelComponent(information);
  return {component && component->parameters ? component->parameters : "", _version_str,
          Korvella_revision()};
}
}  // namespace

bool LinearInterpolationModel::saveData(const std::string& path, CallbackFunctions* context) {
  return writeLinearTableFile(path, *this, false, textsOf(mediumInformation), context);
}

bool LinearInterpolationModel::saveData_v1(const std::string& path, CallbackFunctions* context) {
  return writeLinearTableFile(path, *this, true, textsOf(mediumInformation), context);
}

VLEFluidMixtureCache* LinearInterpolationModel::ConstructProperties(int instanceId, int ncCache,
                                                                    CallbackFunctions* context,
                                                                    bool copy) {
  // The model's own cache is made before the tables exist.
  if (mixtureCache && !TR) return nullptr;
  auto* c = static_cast<LinearInterpolationCache*>(std::malloc(sizeof(LinearInterpolationCache)));
  if (!c) return nullptr;
  const size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  // After a failed initialisation the block is released with plain free, as the destroy function
  // has not been installed yet.
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, arrays, instanceId)) {
    std::free(c);
    return nullptr;
  }
  // malloc runs no constructors, so each field beyond the base needs its start value here. The
  // interval is only a search hint: a poor one costs time but does not change the cell found.
  c->lastInterval = 1;
  c->saturationRequested = false;
  c->base.destroy = destroyLinearCache;
  c->base.clear = clearLinearCache;
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  return &c->base;
}

// Fills the critical values from the tables, so the constructor calls it for its own object only
// once they exist. The composition is passed as null throughout.
void LinearInterpolationModel::prepareProperties(VLEFluidMixtureCache* cache) {
  cache->state.M = molar_mass;
  KorvellaFullState& ccb = cache->state_ccb;
  ccb.p = pc_xi(nullptr, cache);
  ccb.T = Tc_xi(nullptr, cache);
  if (!pressureKnots.empty() && cctIndex < static_cast<int>(pressureKnots.size()))
    cache->state_cct.p = pressureKnots[cctIndex];
  if (!TPathDew.empty()) cache->state_cct.T = TPathDew[cctIndex];
  ccb.d = dc_xi(nullptr, cache);
  ccb.h = hc_xi(nullptr, cache);
  ccb.s = sc_xi(nullptr, cache);
  ccb.cp = cpc_xi(nullptr, cache);
  ccb.beta = betac_xi(nullptr, cache);
  ccb.kappa = kappac_xi(nullptr, cache);
  ccb.lambda = lambdac_xi(nullptr, cache);
  ccb.eta = etac_xi(nullptr, cache);
  cache->sigmac = sigmac_xi(nullptr, cache);
}

// Model name and literature are always filled in; the medium's own data follow only for a single
// component with a known medium.
VLEFluidInfoStruct LinearInterpolationModel::getVLEFluidInfoStruct(CallbackFunctions*) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  copyText(info.modelName, sizeof info.modelName, "Korvella Linear Interpolation Model v1.0.2");
  copyText(info.eosLiterature, sizeof info.eosLiterature, kThesis);
  copyText(info.modelType, sizeof info.modelType, "Interpolation based method");
  copyText(info.viscosityModel, sizeof info.viscosityModel, "Linear interpolation of each property");
  copyText(info.viscosityLiterature, sizeof info.viscosityLiterature, kThesis);
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  if (nc != 1 || !component) return info;
  copyText(info.mediumName, sizeof info.mediumName, component->medium);
  double p1 = 0, pLast = 0;
  // Reports the inner rows, leaving out the outermost one at each end: with p_steps = 100 these
  // are rows 1 and 98. The enthalpy limits are given in full.
  getPressurefromIndex(1, &p1);
  getPressurefromIndex(p_steps - 2, &pLast);
  std::snprintf(info.viscosityComment, sizeof info.viscosityComment,
                "Actual region: p_min = %g, p_steps = %d, p_max = %g, h_min = %g, h_steps = %d, "
                "h_max = %g.",
                p1, p_steps, pLast, h_min, h_steps, h_max);
  info.viscosityRange[0] = info.viscosityRange[1] = -1;
  info.fluidConstants[0] = molar_mass;
  // A value of -1 marks a constant that is not available. Entry 2 is not set here and keeps its
  // default.
  info.fluidConstants[1] = mixtureCache && TTriple ? TTriple[0] : -1.0;
  info.fluidConstants[3] = mixtureCache ? mixtureCache->state_ccb.T : -1.0;
  info.fluidConstants[4] = mixtureCache ? mixtureCache->state_ccb.p : -1.0;
  return info;
}

}  // namespace Korvella
