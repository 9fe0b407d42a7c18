// The bicubic table model: options, construction, objects and files.
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"

#include <cmath>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "numerics/arrays.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/table_model_options.h"

namespace Korvella {

namespace {

// Claims table media by name, then does the whole setup in the constructor: it creates one cache,
// reads the options, and fills the tables from a file or from a source medium. Both routes meet at
// tablesValid, which decides whether the object counts as constructed. Only after that are the
// state limitation option, the cache's constants and the triple point arrays set. New caches are
// refused until the tables are valid, so a failed model hands out none.
constexpr const char* kConstructor = "BicubicSplineInterpolationModel::BicubicSplineInterpolationModel";

// An absent component or an absent key gives false, since the lookup's default is 0; only the
// value 1 switches an option on.
bool flag(Korvella_CMediumInformation* c, const char* key) {
  return c && c->getBooleanParameterValue(c, key, 0) == 1;
}

}  // namespace

// A create request is claimed on its name alone, because its options are checked later in the
// constructor. A load request is claimed only if its table file is found.
bool BicubicSplineInterpolationModel::ThisModelMightBeApplicable(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context) {
  Korvella_CMediumInformation* component = tableModelComponent(information);
  // The null tests come first because strcmp must not be given a null pointer.
  if (!component || !component->library || !component->medium ||
      std::strcmp(component->library, "INTERPOLATION") != 0)
    return false;
  if (std::strcmp(component->medium, "CREATEBICUBICSPLINE") == 0) {
    information->ncAutodetect = 1;
    information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  }
  if (std::strcmp(component->medium, "LOADBICUBICSPLINE") != 0) return false;
  const char* file = component->getStringParameterValue(component, "FILENAME", nullptr);
  // Without a file name the request is declined quietly, with no message and the information's
  // state left as it was.
  if (!file || !*file) return false;
  std::string path;
  if (findTableFile(file, &path)) {
    information->ncAutodetect = 1;
    information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  }
  KORVELLA_FATAL(context, "BicubicSplineInterpolationModel", -2, "Failed to open \"%s\".\n\n",
                 path.c_str());
  // A named file that cannot be found sets the error state as well, which tells this case apart
  // from a medium that is simply not ours.
  information->state = TCMMIS_X_error;
  return false;
}

BicubicSplineInterpolationModel::BicubicSplineInterpolationModel(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  transportPropertiesAvailable = 1;
  Korvella_CVLEFluidModel_initializeBase(&evaluator);
  Korvella_CSplineInterpolationModel_baseInitialize(&evaluator);
  evaluator.modelData = &config;
  // Limitation stays on while the tables are filled; the NOSTATELIMITATION option is applied only
  // after they prove valid.
  evaluator.stateLimitation = 1;
  // Beta is stored as 1/(beta + 0.1), so a beta of 0 gives 10 instead of a division by zero.
  config.betaOffset = 0.1;
  KorvellaFullState_initialize(&cricondenbarState, false, false, false, nullptr, 0);
  KorvellaFullState_initialize(&cricondenthermState, false, false, false, nullptr, 0);
  // Both pointers name the same object, so it must be destroyed once. The call gets past the guard
  // in ConstructProperties because mixtureCache is still null here.
  mixtureCache = pureCache = ConstructProperties(0, nc, context, true);
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  if (!component || !mixtureCache || !constructionSucceeded()) {
    markConstructionFailed();
    return;
  }
  ignoreNumericDerivatives = flag(component, "IGNORENUMERICDERIVATIVES");
  ignoreAnalyticDerivatives = flag(component, "IGNOREANALYTICDERIVATIVES");
  if (std::strcmp(component->medium, "LOADBICUBICSPLINE") == 0) {
    loadFileName = component->getStringParameterValue(component, "FILENAME", "");
    std::string path;
    if (!loadFileName.empty()) {
      // A name with a separator is taken as a path as it stands; a bare name is looked up in the
      // data folder. If neither check succeeds, path stays empty.
      if (tableFileHasSeparator(loadFileName)) {
        if (Gb_FileExists(loadFileName.c_str()) == 1) path = loadFileName;
      } else if (const char* folder = Gb_getDataPath()) {
        if (Gb_dataPathexists(loadFileName.c_str()) == 1)
          path = std::string(folder) + "/" + loadFileName;
      }
    }
    // The result is not read here; the tablesValid test after both branches decides.
    loadData(path, context);
  } else {
    // These defaults lie within the limits of checkSettings. A request lacking P or H therefore
    // passes the range checks on them and is refused for being incomplete, not for a range the
    // user never gave.
    lowPressure = 1e5;
    highPressure = 2e7;
    config.nStepp = 50;
    lowEnthalpy = 5e4;
    highEnthalpy = 8e5;
    config.nSteph = 50;
    bool complete = true;
    const double* values = nullptr;
    size_t count = 0;
    // P holds low pressure, high pressure and step count, so {1e5, 2e7, 100} asks for 100 steps
    // between 1 and 200 bar. Any other length marks the settings incomplete.
    component->getDoubleVectorParameter(component, "P", &values, &count, 0, context);
    if (values && count == 3) {
      lowPressure = values[0];
      highPressure = values[1];
      config.nStepp = tableOptionCount(values[2]);
    } else {
      complete = false;
    }
    const double* steps = component->getDoubleParameter(component, "NSTEPSAT", 0, context);
    // NSTEPSAT is optional and falls back on the pressure step count, so P has to be read before
    // this line.
    config.nStepSat = steps ? tableOptionCount(*steps) : config.nStepp;
    component->getDoubleVectorParameter(component, "H", &values, &count, 0, context);
    if (values && count == 3) {
      lowEnthalpy = values[0];
      highEnthalpy = values[1];
      config.nSteph = tableOptionCount(values[2]);
    } else {
      complete = false;
    }
    // Optional too: without a name the tables are built but not written.
    saveFileName = component->getStringParameterValue(component, "FILENAME", "");
    const char* source = component->getStringParameter(component, "MEDIUMNAME", 0, context);
    if (source)
      originalMediumName = tableSourceName(source);
    else
      complete = false;
    // Must precede tabulation, which takes its ranges and grid sizes from these members.
    if (!checkSettings(complete, context)) {
      config.nStepp = config.nSteph = 0;
      markConstructionFailed();
      return;
    }
    // Saving happens only after a successful tabulation, and its result does not affect whether
    // construction succeeds.
    if (tabulateData(originalMediumName, context) && config.nStepp > 0 && !saveFileName.empty()) {
      if (const char* folder = Gb_getDataPath())
        saveData(tableFileHasSeparator(saveFileName) ? saveFileName
                                                     : std::string(folder) + "/" + saveFileName,
                 context);
    }
  }
  if (!tablesValid) {
    markConstructionFailed();
    return;
  }
  evaluator.stateLimitation = flag(component, "NOSTATELIMITATION") ? 0 : 1;
  // The constructor's own cache was made before the molar mass was known, so its constants are
  // filled in now.
  prepareProperties(mixtureCache);
  // One-element arrays from malloc, matching the free calls in the destructor. They hold the
  // lowest pressure of the table's bounds and the first saturation temperature knot, or -1 without
  // knots.
  pTriple = static_cast<double*>(std::malloc(sizeof(double)));
  TTriple = static_cast<double*>(std::malloc(sizeof(double)));
  if (pTriple) pTriple[0] = config.p_min_actualBounds;
  if (TTriple) TTriple[0] = knotsTSat.empty() ? -1.0 : knotsTSat.front();
}

// Stops at the first violated limit and reports that one alone. Pressures must lie in 0 to 1e10,
// enthalpies in -1e7 to 1e7 and each count in 5 to 10000; with P = {1e5, 2e7, 4} the message is
// "number of steps = 4 < 5".
bool BicubicSplineInterpolationModel::checkSettings(bool complete, CallbackFunctions* context) {
// The return leaves checkSettings itself, and the do-while wrapper makes the macro a single
// statement that can follow an unbraced if.
#define KORVELLA_REFUSE(...)                                \
  do {                                                      \
    KORVELLA_FATAL(context, kConstructor, -2, __VA_ARGS__); \
    return false;                                           \
  } while (0)
  const int nP = config.nStepp, nH = config.nSteph, nSat = config.nStepSat;
  if (lowPressure < 0) KORVELLA_REFUSE("low pressure = %g < 0\n", lowPressure);
  if (highPressure < 0) KORVELLA_REFUSE("high pressure = %g < 0\n", highPressure);
  if (nP < 5) KORVELLA_REFUSE("number of steps = %d < 5\n", nP);
  if (lowPressure > 1e10) KORVELLA_REFUSE("low pressure = %g > 1e10\n", lowPressure);
  if (highPressure > 1e10) KORVELLA_REFUSE("high pressure = %g > 1e10\n", highPressure);
  if (nP > 10000) KORVELLA_REFUSE("number of steps = %d > 10000\n", nP);
  if (lowEnthalpy < -1e7) KORVELLA_REFUSE("low enthalpy = %g < -1e7\n", lowEnthalpy);
  if (highEnthalpy < -1e7) KORVELLA_REFUSE("high enthalpy = %g < -1e7\n", highEnthalpy);
  if (highEnthalpy < lowEnthalpy)
    KORVELLA_REFUSE("high enthalpy = %g < low enthalpy = %g\n", highEnthalpy, lowEnthalpy);
  if (highPressure < lowPressure)
    KORVELLA_REFUSE("high pressure = %g < low pressure = %g\n", highPressure, lowPressure);
  if (nH < 5) KORVELLA_REFUSE("number of steps = %d < 5\n", nH);
  if (lowEnthalpy > 1e7) KORVELLA_REFUSE("low enthalpy = %g > 1e7\n", lowEnthalpy);
  if (highEnthalpy > 1e7) KORVELLA_REFUSE("high enthalpy = %g > 1e7\n", highEnthalpy);
  if (nH > 10000) KORVELLA_REFUSE("number of steps = %d > 10000\n", nH);
  if (nSat < 5 || nSat > 10000)
    KORVELLA_REFUSE("Number of saturation property steps is invalid (nStepSat=%d).\n\n", nSat);
  // Tested last, so that an option that was given but is out of range is named first.
  if (!complete) KORVELLA_REFUSE("%s", "The settings are incomplete. No data was generated.\n\n");
#undef KORVELLA_REFUSE
  return true;
}

BicubicSplineInterpolationModel::~BicubicSplineInterpolationModel() {
  // Destroyed through one pointer only, as pureCache is an alias of it.
  if (mixtureCache) mixtureCache->destroy(mixtureCache);
  mixtureCache = pureCache = nullptr;
  // The node tables exist only after a tabulation, so a loaded model has null pointers here.
  if (nodesVapour) NR_FreeMatrix3D(nodesVapour, kBicubicQuantities);
  if (nodesLiquid) NR_FreeMatrix3D(nodesLiquid, kBicubicQuantities);
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
}

// Returns null once the model has its own cache but no valid tables, and also when the cache
// cannot be built; callers must test the result.
VLEFluidMixtureCache* BicubicSplineInterpolationModel::ConstructProperties(
    int instanceId, int ncCache, CallbackFunctions* context, bool copy) {
  // The model's own cache is made before the tables exist.
  if (mixtureCache && !tablesValid) return nullptr;
  SplineInterpolationCache* cache =
      SplineInterpolationCache_construct(nullptr, this, ncCache, instanceId);
  if (!cache) return nullptr;
  VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  return cache;
}

// Copies the model's molar mass and its cricondenbar and cricondentherm states into the cache, so
// it has to run after the tables are filled.
void BicubicSplineInterpolationModel::prepareProperties(VLEFluidMixtureCache* cache) {
  cache->state.M = config.molar_mass;
  KorvellaFullState_copy(&cache->state_ccb, false, false, false, 0, &cricondenbarState);
  KorvellaFullState_copy(&cache->state_cct, false, false, false, 0, &cricondenthermState);
  cache->sigmac = sigmac_xi(nullptr, cache);
}

// Reads the file straight into this object's table data, then derives the splines and the
// remaining tables from it. If reading fails it returns before any of these steps.
bool BicubicSplineInterpolationModel::loadData(const std::string& fileName,
                                               CallbackFunctions* context) {
  if (!readBicubicTableFile(fileName, *this, context)) return false;
  // A loaded model takes its molar mass from the file, as no source medium is opened to supply it.
  M_i[0] = config.molar_mass;
  tabulateSpline();
  finishTables();
  return true;
}

// Stores the component's option text, the version and the revision along with the tables.
bool BicubicSplineInterpolationModel::saveData(const std::string& fileName,
                                               CallbackFunctions* context) {
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  // A missing component or parameter text is written as an empty string, so the writer never gets
  // a null pointer for it.
  const BicubicTableTexts texts{component && component->parameters ? component->parameters : "",
                                _version_str, Korvella_revision()};
  const bool ok = writeBicubicTableFile(fileName, *this, texts, context);
  // Changed only after a successful write, so a failed save leaves the previous code in place.
  if (ok) fileTypeCode = 10;
  return ok;
}

}  // namespace Korvella
