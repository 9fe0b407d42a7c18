// The spline model: applicability, options and construction, the objects and
// their critical data, the operations forwarded to the evaluator, destruction.
#include "vlefluid/interpolation/spline_interpolation_model.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "numerics/arrays.h"
#include "korvella/vlefluid.h"

namespace Korvella {

namespace {

// Origin named in the fatal messages of checkSettings and saveAndExport. Both run only while
// construct does, so a user sees one source for every refused setting.
constexpr const char* kConstructor = "SplineInterpolationModel::SplineInterpolationModel";

// Gives null for a missing information record as well as for one without components, so callers
// test a single pointer before reading options.
Korvella_CMediumInformation* firstComponent(Korvella_CMediumMixtureInformation* information) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) < 1)
    return nullptr;
  return information->get(information, 0);
}

// Decides whether a file name stands on its own or lies in the data folder. Either kind of slash
// counts, so "sub/table" is opened as written and not looked up below the data folder, while
// "table" is.
bool hasSeparator(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// MEDIUMNAME writes the component separator as ';'.
std::string sourceNameOf(const char* text) {
  // A null text gives an empty name, since building a std::string from null is undefined. "A;B"
  // becomes "A|B"; text without a semicolon passes unchanged.
  std::string name = text ? text : "";
  for (char& c : name)
    if (c == ';') c = '|';
  return name;
}

// False for a null component and for one without parsed parameters. Only the start of a key is
// compared, so one OPTIMIZE_ option of whatever ending is enough to switch the optimisation on.
bool anyKeyStartsWith(Korvella_CMediumInformation* component, const char* prefix) {
  Korvella_CMap* map = component ? component->parsedParameters : nullptr;
  return map && map->anyKeyStartsWith(map, prefix);
}

// An option count given as a double: truncated, and a value outside int range
// made one that the range checks refuse.
int countOf(double value) {
  // Both tests are negated so that NaN, for which every comparison is false, also ends as -1. The
  // cast below is undefined for values outside int range, so it must not be reached with them.
  // 99.9 gives 99, 3e9 gives -1, and -1 then fails the lower limit of 5 in checkSettings.
  if (!(value > INT_MIN) || !(value < INT_MAX)) return -1;
  return static_cast<int>(value);
}

// One double on the C heap for pTriple and TTriple, which finish and the destructor release with
// std::free; new would not match that. Null when memory runs out.
double* singleValue(double value) {
  auto* a = static_cast<double*>(std::malloc(sizeof(double)));
  if (a) a[0] = value;
  return a;
}

}  // namespace

// Claims a medium only if it has exactly one component of library INTERPOLATION. CREATESPLINE is
// accepted without looking for a file, as its table is still to be made. LOADSPLINE must name a
// file that exists. On acceptance ncAutodetect is 1, since a spline table counts as one component
// whatever it was tabulated from.
bool SplineInterpolationModel::ThisModelMightBeApplicable(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context) {
  if (Korvella_CMediumMixtureInformation_componentCount(information) != 1) return false;
  Korvella_CMediumInformation* component = information->get(information, 0);
  if (!component || !component->library || std::strcmp(component->library, "INTERPOLATION") != 0)
    return false;
  if (std::strcmp(component->medium, "CREATESPLINE") == 0) {
    information->ncAutodetect = 1;
    return true;
  }
  const char* file = component->getStringParameterValue(component, "FILENAME", nullptr);
  // These cases are turned down without a message or an error state. Only a LOADSPLINE request
  // whose named file can't be found gets that far.
  if (std::strcmp(component->medium, "LOADSPLINE") != 0 || !file || !*file) return false;
  std::string path = file;
  bool found = false;
  if (hasSeparator(path)) {
    found = Gb_FileExists(path.c_str()) == 1;
  } else if (const char* folder = Gb_getDataPath()) {
    // path is replaced by the full name before the test, so the message below shows where the file
    // was looked for. Without a data path it keeps the bare name and found stays false.
    path = std::string(folder) + "/" + file;
    found = Gb_FileExists(path.c_str()) == 1;
  }
  if (found) {
    information->ncAutodetect = 1;
    information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  }
  KORVELLA_FATAL(context, "SplineInterpolationModel::ThisModelMightBeApplicable", -2,
                 "File %s not found. Check if the data path is correct!\n", path.c_str());
  // The error state is set besides returning false, so that a missing file can be told from a
  // medium that simply isn't meant for this model.
  information->state = TCMMIS_X_error;
  return false;
}

// The fields come first because construct needs the cache and the evaluator they set up. Failure
// is judged by the result alone: whichever step of construct gave up, a model that ends without a
// table is marked as failed.
SplineInterpolationModel::SplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  initializeFields(context);
  construct(context);
  if (!hasTable()) markConstructionFailed();
}

// The NoTable argument has no name and only selects this overload. No option is read, no cache is
// made and a missing table is not marked as a failure, so config has to be filled afterwards
// before the evaluator has data to work on.
SplineInterpolationModel::SplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context, NoTable)
    : VLEFluidModel(information, context) {
  Korvella_CVLEFluidModel_initializeBase(&evaluator);
  Korvella_CSplineInterpolationModel_baseInitialize(&evaluator);
  evaluator.modelData = &config;
  evaluator.stateLimitation = 1;
  config.betaOffset = 0.1;
}

// Brings evaluator, config and the model's own cache to a state without a table. The evaluator is
// prepared before makeCache, which hands its address to the new cache.
void SplineInterpolationModel::initializeFields(CallbackFunctions* context) {
  Korvella_CVLEFluidModel_initializeBase(&evaluator);
  Korvella_CSplineInterpolationModel_baseInitialize(&evaluator);
  evaluator.stateLimitation = 1;
  evaluator.modelData = &config;
  Korvella_CMediumInformation* component = firstComponent(mediumInformation);
  useOldOnePhaseGamma =
      component && component->getBooleanParameterValue(component, "USEOLDONEPHASEGAMMA", 0) == 1;
  // The evaluator is a plain record with its own copies of these choices. They are copied once
  // here, so a later change of the model's members alone does not reach it.
  evaluator.useOldOnePhaseGamma = useOldOnePhaseGamma;
  evaluator.useOldTwoPhaseGamma = useOldTwoPhaseGamma;
  evaluator.speedOfSoundModel = speedOfSoundModel;
  evaluator.twoPhaseViscosityModel = twoPhaseViscosityModel;
  transportPropertiesAvailable = 1;
  setPropertyPreconditioningLimited(true);
  // Assigning in place keeps evaluator.modelData valid, as it points at config itself. The
  // assignment zeroes every field, so betaOffset has to be set after it.
  config = SplineInterpolConfigStructure{};
  config.betaOffset = 0.1;
  // makeCache is called directly because ConstructProperties returns null as long as there is no
  // table, and tabulateData needs this cache to make one.
  VLEFluidMixtureCache* own = makeCache(0, nc, context, true);
  if (own) own->interpolateTransportProperties = own->computeTransportProperties = 1;
  // Both pointers name the same object, so it must be destroyed through one of them only, as the
  // destructor does.
  mixtureCache = pureCache = own;
}

// Fills config either from a file (LOADSPLINE) or by tabulating another medium (CREATESPLINE),
// then optimises, saves and exports as the options ask. finish comes last because it builds the
// evaluator's cells from the final coefficients. Without a component or a cache nothing is done,
// finish included.
void SplineInterpolationModel::construct(CallbackFunctions* context) {
  Korvella_CMediumInformation* component = firstComponent(mediumInformation);
  if (!component || !mixtureCache) return;
  if (std::strcmp(component->medium, "LOADSPLINE") == 0) {
    // path stays empty unless the file is found, and then nothing is loaded or rebuilt.
    // saveAndExport and finish still run and check for a table themselves.
    loadFileName = component->getStringParameterValue(component, "FILENAME", "");
    std::string path;
    if (!loadFileName.empty()) {
      if (hasSeparator(loadFileName)) {
        if (Gb_FileExists(loadFileName.c_str()) == 1) path = loadFileName;
      } else if (const char* folder = Gb_getDataPath()) {
        if (Gb_dataPathexists(loadFileName.c_str()) == 1)
          path = std::string(folder) + "/" + loadFileName;
      }
    }
    if (!path.empty()) {
      const char* source = component->getStringParameter(component, "MEDIUMNAME", 0, context);
      // A rebuild needs the medium to tabulate from as well as an OPTIMIZE_ or REBUILD_ option.
      // With MEDIUMNAME alone the name is only recorded and the file's tables are used as they
      // are.
      const bool rebuild = source && (anyKeyStartsWith(component, "OPTIMIZE_") ||
                                      anyKeyStartsWith(component, "REBUILD_"));
      loadData(path, context,
               rebuild ? SplineRebuild::retabulationFollows : SplineRebuild::noRetabulation);
      if (const char* newName = component->getStringParameter(component, "NEWFILENAME", 0, context)) {
        saveFileName = newName;
        // A value that kept its quotes loses its first and last character: "ab" in quotes has size
        // 4, and substr(1, 2) leaves ab. A lone quote has size 1, for which size - 2 would wrap
        // around, so it gives an empty name and nothing is saved.
        if (!saveFileName.empty() && saveFileName.front() == '"')
          saveFileName = saveFileName.size() >= 2
                             ? saveFileName.substr(1, saveFileName.size() - 2)
                             : std::string();
      }
      if (source) {
        originalMediumName = sourceNameOf(source);
        if (rebuild) {
          // The file is read a second time on either outcome, with a different SplineRebuild value
          // telling loadData which stage it serves. OptimizeSplines runs only after a successful
          // re-tabulation, and must follow the second load.
          if (tabulateData(originalMediumName, context, mixtureCache)) {
            loadData(path, context, SplineRebuild::afterRetabulation);
            OptimizeSplines(context);
          } else {
            // The file's own tables stand in for the failed re-tabulation.
            loadData(path, context, SplineRebuild::noRetabulation);
          }
        }
      }
    }
    saveAndExport(context);
  } else if (std::strcmp(component->medium, "CREATESPLINE") == 0) {
    // These values stand in for options that are not given, but do not make them optional:
    // complete turns false and checkSettings refuses. As the values pass every range check, the
    // user then reads that the settings are incomplete and not a complaint about a number never
    // entered.
    config.p_min = 1e5;
    config.p_max = 2e7;
    config.nStepp = 50;
    config.h_min = 5e4;
    config.h_max = 8e5;
    config.nSteph = 100;
    config.nStepSat = 300;
    config.sphFundamental = 0;
    bool complete = true;
    const double* values = nullptr;
    size_t count = 0;
    // P holds the low pressure, the high pressure and the number of knots, so 1e5, 2e7 and 50 ask
    // for 50 knots from 1 to 200 bar. A vector of another length is treated as missing.
    component->getDoubleVectorParameter(component, "P", &values, &count, 0, context);
    if (values && count == 3) {
      config.p_min = values[0];
      config.p_max = values[1];
      config.nStepp = countOf(values[2]);
    } else {
      complete = false;
    }
    component->getDoubleVectorParameter(component, "H", &values, &count, 0, context);
    if (values && count == 3) {
      config.h_min = values[0];
      config.h_max = values[1];
      config.nSteph = countOf(values[2]);
    } else {
      complete = false;
    }
    const double* steps = component->getDoubleParameter(component, "NSTEPSAT", 0, context);
    if (steps)
      config.nStepSat = countOf(*steps);
    else
      complete = false;
    config.sphFundamental = component->getBooleanParameterValue(component, "SPH", 0) == 1;
    saveFileName = component->getStringParameterValue(component, "FILENAME", "");
    if (component->getStringParameter(component, "NEWFILENAME", 0, context))
      KORVELLA_ERROR(messageContext(), "SplineInterpolationModel::SplineInterpolationModel",
                     messageId(),
                     "NEWFILENAME names where a loaded table (LOADSPLINE) is saved; a table made "
                     "with CREATESPLINE is saved under FILENAME%s.\n",
                     saveFileName.empty() ? ", which is not given: it is not saved" : "");
    const char* source = component->getStringParameter(component, "MEDIUMNAME", 0, context);
    if (source)
      originalMediumName = sourceNameOf(source);
    else
      complete = false;
    // On refusal the counts are zeroed, so config keeps no grid size that was turned down.
    // Returning here skips finish, as nothing has been tabulated yet.
    if (!checkSettings(component, complete)) {
      config.nStepp = config.nSteph = config.nStepSat = 0;
      return;
    }
    // The result is not looked at here; hasTable below decides whether there is something to
    // optimise and save. prepareProperties runs once now and again in finish, so the cache ends
    // with the critical data of the final table.
    tabulateData(originalMediumName, context, mixtureCache);
    prepareProperties(mixtureCache);
    if (hasTable()) {
      if (anyKeyStartsWith(component, "OPTIMIZE_")) OptimizeSplines(context);
      saveAndExport(context);
    }
  }
  finish(context);
}

// Stops at the first violated limit, reports it and returns false through the macro. Pressures
// must lie in 0 to 1e10, enthalpies in -1e7 to 1e7 and each number of knots in 5 to 10000, bounds
// included.
bool SplineInterpolationModel::checkSettings(const Korvella_CMediumInformation*, bool complete) {
  CallbackFunctions* context = messageContext();
  const SplineInterpolConfigStructure& c = config;
#define KORVELLA_REFUSE(...)                                \
  do {                                                      \
    KORVELLA_FATAL(context, kConstructor, -2, __VA_ARGS__); \
    return false;                                           \
  } while (0)
  if (c.p_min < 0) KORVELLA_REFUSE("low pressure = %g < 0\n", c.p_min);
  if (c.p_max < 0) KORVELLA_REFUSE("high pressure = %g < 0\n", c.p_max);
  if (c.nStepp < 5) KORVELLA_REFUSE("number of steps = %d < 5\n", c.nStepp);
  if (c.p_min > 1e10) KORVELLA_REFUSE("low pressure = %g > 1e10\n", c.p_min);
  if (c.p_max > 1e10) KORVELLA_REFUSE("high pressure = %g > 1e10\n", c.p_max);
  if (c.nStepp > 10000) KORVELLA_REFUSE("number of steps = %d > 10000\n", c.nStepp);
  if (c.h_min < -1e7) KORVELLA_REFUSE("low enthalpy = %g < -1e7\n", c.h_min);
  if (c.h_max < -1e7) KORVELLA_REFUSE("high enthalpy = %g < -1e7\n", c.h_max);
  if (c.nSteph < 5) KORVELLA_REFUSE("number of steps = %d < 5\n", c.nSteph);
  if (c.h_min > 1e7) KORVELLA_REFUSE("low enthalpy = %g > 1e7\n", c.h_min);
  if (c.h_max > 1e7) KORVELLA_REFUSE("high enthalpy = %g > 1e7\n", c.h_max);
  if (c.h_min > c.h_max)
    KORVELLA_REFUSE("high enthalpy = %g < low enthalpy = %g\n", c.h_max, c.h_min);
  if (c.p_min > c.p_max)
    KORVELLA_REFUSE("high pressure = %g < low pressure = %g\n", c.p_max, c.p_min);
  if (c.nSteph > 10000) KORVELLA_REFUSE("number of steps = %d > 10000\n", c.nSteph);
  if (c.nStepSat < 5 || c.nStepSat > 10000)
    KORVELLA_REFUSE("Number of saturation property steps is invalid (nStepSat=%d).\n\n",
                    c.nStepSat);
  // Tested last, so that a wrong number the user did enter is named before the general remark
  // about missing settings.
  if (!complete) KORVELLA_REFUSE("%s", "The settings are incomplete. No data was generated.\n\n");
#undef KORVELLA_REFUSE
  return true;
}

// Runs inside construct, before finish, and relies on construct having checked the component,
// which is used here without a null test. Saving and exporting are independent: an empty
// saveFileName skips only the first.
void SplineInterpolationModel::saveAndExport(CallbackFunctions* context) {
  const char* folder = Gb_getDataPath();
  if (!hasTable() || !folder) return;
  Korvella_CMediumInformation* component = firstComponent(mediumInformation);
  if (!saveFileName.empty()) {
    const std::string path =
        hasSeparator(saveFileName) ? saveFileName : std::string(folder) + "/" + saveFileName;
    // Only the exact texts V6 and V4 select the other two writers. A missing option or any other
    // text falls through to saveData.
    const std::string format = component->getStringParameterValue(component, "SAVEFORMAT", "");
    if (format == "V6")
      saveData_v6(path, context);
    else if (format == "V4")
      saveData_v4(path, context);
    else
      saveData(path, context);
  }
  if (component->getBooleanParameterValue(component, "EXPORT_CODE", 0) == 1) {
    const char* name = component->getStringParameter(component, "TABLENAME", 0, context);
    if (!name)
      KORVELLA_FATAL(context, kConstructor, -2,
                     "To export source code, a table name (TableName=...) has to be given as "
                     "parameter.\n\n");
    else if (config.Knotsp)
      export_code_C(folder, name, 5);
  }
}

// Closes construction, with or without a table. It must follow loading, tabulating and optimising,
// since the cells, the cached critical data and the triple values are all taken from config as it
// stands here.
void SplineInterpolationModel::finish(CallbackFunctions* context) {
  Korvella_CMediumInformation* component = firstComponent(mediumInformation);
  // The option is stated in the negative: NOSTATELIMITATION set to 1 gives 0, while a missing
  // option or component leaves the limitation on.
  evaluator.stateLimitation =
      component && component->getBooleanParameterValue(component, "NOSTATELIMITATION", 0) == 1 ? 0
                                                                                               : 1;
  prepareProperties(mixtureCache);
  // The table is final: its cells side by side for the evaluator.
  if (hasTable()) SplineInterpolation_buildCells(&evaluator);
  // Earlier values are released first, as both pointers are about to be overwritten; std::free
  // accepts null.
  std::free(pTriple);
  std::free(TTriple);
  // The table has no triple point of its own, so its lowest pressure knot and the second
  // saturation temperature knot take that place. Without saturation knots the temperature is -1.
  pTriple = singleValue(config.p_min_actualBounds);
  TTriple = singleValue(config.KnotsTSat ? config.KnotsTSat[1] : -1.0);
  // The medium that supplied the values is needed only while tabulating. The pointer is cleared at
  // once, so nothing can use the destroyed object through it.
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(sourceMedium, context);
  sourceMedium = nullptr;
}


// The cache goes first, while the evaluator it refers to still has its table. pureCache is the
// same object and is only cleared. The pointers end as null because the base class destructor runs
// after this one and would otherwise find released memory.
SplineInterpolationModel::~SplineInterpolationModel() {
  DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
  releaseTable();
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
}

// Releases what hangs on the evaluator, on config and on the model itself, in that order. Caches
// keep the evaluator's address, so none may be evaluated between this call and the arrival of a
// new table.
void SplineInterpolationModel::releaseTable() {
  SplineInterpolation_releaseCells(&evaluator);
  SplineInterpolation_releaseTable(&config);
  // Set again after the release so that a table loaded later starts from the same offset as a new
  // model.
  config.betaOffset = 0.1;
  // The node values and the index arrays below are members of the model, not fields of config, so
  // releasing config's table does not reach them. A new array of this kind has to be added to one
  // of these two lists.
  for (double*** nodes : {&qq2pNodes, &qT2pNodes, &qv2pNodes, &qs2pNodes, &TNodes, &vNodes,
                          &sNodes, &cpinvNodes, &betainvoffsetNodes, &kappainvNodes, &wNodes,
                          &etaNodes, &lambdainvNodes})
    NR_FreeMatrix2D(nodes);
  // Iterating over the addresses of the members lets the loop null the members themselves and not
  // copies, so a second call frees only null pointers.
  for (int** a : {&ihighp, &iOuterlowp, &iOuterhighp, &ilowp, &iOuterBubble, &iOuterDew}) {
    std::free(*a);
    *a = nullptr;
  }
}

// The cache receives the address of the evaluator and this model, so it must not outlive the
// model. It can be made before a table exists, which initializeFields depends on.
VLEFluidMixtureCache* SplineInterpolationModel::makeCache(int instanceId, int ncCache,
                                                          CallbackFunctions* context, bool copy) {
  SplineInterpolationCache* cache =
      SplineInterpolationCache_construct(&evaluator, this, ncCache, instanceId);
  if (cache) VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  return cache;
}

// Unlike makeCache it refuses while there is no table, so a caller gets null and not a cache that
// cannot be evaluated.
VLEFluidMixtureCache* SplineInterpolationModel::ConstructProperties(int instanceId, int ncCache,
                                                                    CallbackFunctions* context,
                                                                    bool copy) {
  if (!hasTable()) return nullptr;
  return makeCache(instanceId, ncCache, context, copy);
}

// Copies the molar mass and the critical data of the table into one cache. Every cache holds its
// own copy, so it has to be called again for a cache when the table changes, as finish does for
// the model's own. Without a table the base class fills the cache.
void SplineInterpolationModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  if (!hasTable()) {
    VLEFluidModel::prepareProperties(cache);
    return;
  }
  cache->state.M = config.molar_mass;
  KorvellaFullState& ccb = cache->state_ccb;
  ccb.p = pc;
  ccb.T = Tc;
  // The getters are called with a null composition: once a table is present they return the stored
  // value and read neither argument.
  ccb.d = dc_xi(nullptr, cache);
  ccb.h = hc_xi(nullptr, cache);
  ccb.s = sc_xi(nullptr, cache);
  ccb.cp = cpc_xi(nullptr, cache);
  ccb.beta = betac_xi(nullptr, cache);
  ccb.kappa = kappac_xi(nullptr, cache);
  ccb.lambda = lambdac_xi(nullptr, cache);
  ccb.eta = etac_xi(nullptr, cache);
  // The table holds no speed of sound at the critical point.
  ccb.w = -1.0;
  // Only p and T are values of this point's own. The rest repeats state_ccb, which therefore has
  // to be complete by now, including the -1 that marks the speed of sound as absent.
  KorvellaFullState& cct = cache->state_cct;
  cct.p = pCricondentherm;
  cct.T = TCricondentherm;
  cct.d = ccb.d;
  cct.h = ccb.h;
  cct.s = ccb.s;
  cct.cp = ccb.cp;
  cct.beta = ccb.beta;
  cct.kappa = ccb.kappa;
  cct.w = ccb.w;
  cct.eta = ccb.eta;
  cct.lambda = ccb.lambda;
  cache->sigmac = sigmac_xi(nullptr, cache);
}

// The type of the cache is inferred from its model, since this model makes its caches as
// SplineInterpolationCache. A null cache, a null model or another kind of model gives null, and
// the static_cast is never reached for them.
SplineInterpolationCache* SplineInterpolationModel::splineCache(VLEFluidMixtureCache* cache) {
  if (!cache || !dynamic_cast<SplineInterpolationModel*>(cache->vleFluidModel)) return nullptr;
  return static_cast<SplineInterpolationCache*>(cache);
}

// ---- critical data -------------------------------------------------------------

#define KORVELLA_X(q)                                                                     \
  double SplineInterpolationModel::q##_xi(const double* x, VLEFluidMixtureCache* cache) { \
    if (!hasTable()) return VLEFluidModel::q##_xi(x, cache);                             \
    return q;                                                                             \
  }
// Every entry q yields a getter q_xi returning the member q, so dc would give dc_xi. x plays no
// part with a table, as its composition is fixed.
KORVELLA_SPLINE_CRITICAL_GETTERS(KORVELLA_X)
#undef KORVELLA_X

double SplineInterpolationModel::sigmac_xi(const double* x, VLEFluidMixtureCache* cache) {
  // Surface tension vanishes at the critical point, where liquid and vapour become the same, so
  // zero is exact here and needs no table entry.
  if (!hasTable()) return VLEFluidModel::sigmac_xi(x, cache);
  return 0.0;
}

// ---- operations forwarded to the evaluator ---------------------------------------

// The saturated states left lazy by an earlier (p,h) or (p,T) state are made
// whole before any step that reads them; within such a state (whose set
// steps call the others) they stay as they are.
void SplineInterpolationModel::completeSaturation(VLEFluidMixtureCache* cache) {
  if (!hasTable() || !cache) return;
  // This cast is unchecked, unlike the one in splineCache: a cache given to a model with a table
  // must have been made by makeCache.
  auto* c = static_cast<SplineInterpolationCache*>(cache);
  if (!c->lazySaturation) SplineInterpolation_completeSaturation(&evaluator, c);
}

// Each override completes the pending saturated states and leaves the rest to the base class.
// Without a table completeSaturation returns at once and the base class works alone.
#define KORVELLA_X(pair)                                                                       \
  void SplineInterpolationModel::setVLE_##pair(double a, double b, const double* xi,           \
                                               VLEFluidMixtureCache* cache) {                  \
    completeSaturation(cache);                                                                 \
    VLEFluidModel::setVLE_##pair(a, b, xi, cache);                                             \
  }
// The pairs with q are added by hand because the shared list also generates the
// computeVLEAdditionalProperties overrides further down, which are not wanted for them.
KORVELLA_VLE_PAIRS(KORVELLA_X)
KORVELLA_X(pqxi)
KORVELLA_X(Tqxi)
#undef KORVELLA_X
#define KORVELLA_X(pair)                                                                       \
  void SplineInterpolationModel::setState_##pair(double a, double b, const double* xi,         \
                                                 VLEFluidMixtureCache* cache) {                \
    completeSaturation(cache);                                                                 \
    VLEFluidModel::setState_##pair(a, b, xi, cache);                                           \
  }
KORVELLA_X(dTxi)
KORVELLA_X(psxi)
KORVELLA_X(Thxi)
KORVELLA_X(Tsxi)
KORVELLA_X(pdxi)
KORVELLA_X(pqxi)
KORVELLA_X(Tqxi)
#undef KORVELLA_X
// A state clear of the saturation lines (or above the critical pressure) is
// computed without the saturation step, a two-phase (p,h) state at a new
// pressure without the general steps; any other with its saturated states
// whole only when it is two-phase.
#define KORVELLA_X(pair, member, temperatures)                                                 \
  void SplineInterpolationModel::setState_##pair(double a, double b, const double* xi,         \
                                                 VLEFluidMixtureCache* cache) {                \
    if (!hasTable() || !cache) return VLEFluidModel::setState_##pair(a, b, xi, cache);        \
    if (SplineInterpolation_sameClearState(cache, a, b, &KorvellaFullState::member)) return;                       \
    const bool held = cache->state.p == a && cache->state.member == b;                         \
    if (SplineInterpolation_clearState_##pair(&evaluator, cache, a, b) ||                      \
        SplineInterpolation_twoPhaseState_##pair(&evaluator, cache, a, b)) {                  \
      if (cache->computeTransportProperties) computeTransportProperties(cache);                \
      return;                                                                                  \
    }                                                                                          \
    SplineInterpolation_clearStepGaveUp(cache, a, b, &KorvellaFullState::member, held);        \
    SplineLazySaturation lazy(&evaluator, cache, temperatures);                                \
    VLEFluidModel::setState_##pair(a, b, xi, cache);                                           \
  }
KORVELLA_X(phxi, h, false)
KORVELLA_X(pTxi, T, true)
#undef KORVELLA_X
#define KORVELLA_X(in)                                                                         \
  void SplineInterpolationModel::setSaturationProperties_##in(double v, const double* xi,      \
                                                              VLEFluidMixtureCache* cache) {   \
    completeSaturation(cache);                                                                 \
    VLEFluidModel::setSaturationProperties_##in(v, xi, cache);                                 \
  }
KORVELLA_X(Txi)
KORVELLA_X(pxi)
KORVELLA_X(dxi)
#undef KORVELLA_X

void SplineInterpolationModel::setSaturationProperties_pT(double p, double T,
                                                          VLEFluidMixtureCache* cache) {
  completeSaturation(cache);
  VLEFluidModel::setSaturationProperties_pT(p, T, cache);
}

// With a table the evaluator answers from the splines, otherwise the base class does. The
// evaluator is passed as the plain C record, through whose modelData it finds config.
void SplineInterpolationModel::computeSaturationProperties_pxi(double p, const double* x,
                                                               VLEFluidMixtureCache* cache) {
  if (!hasTable()) return VLEFluidModel::computeSaturationProperties_pxi(p, x, cache);
  VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&evaluator, p, x, cache);
}

void SplineInterpolationModel::computeSaturationProperties_Txi(double T, const double* x,
                                                               VLEFluidMixtureCache* cache) {
  if (!hasTable()) return VLEFluidModel::computeSaturationProperties_Txi(T, x, cache);
  VLEFluid_SplineInterpolation_computeSaturationProperties_Txi(&evaluator, T, x, cache);
}

#define KORVELLA_X(pair)                                                                       \
  void SplineInterpolationModel::compute1PProperties_##pair(double a, double b, const double* x, \
                                                            VLEFluidMixtureCache* cache) {     \
    if (!hasTable()) return VLEFluidModel::compute1PProperties_##pair(a, b, x, cache);         \
    VLEFluid_SplineInterpolation_compute1PProperties_##pair(&evaluator, a, b, x, cache);       \
  }
// The pair dTxi is left out on purpose: a table with a two-phase correction needs a different path
// for it, so it is written out below.
KORVELLA_X(phxi)
KORVELLA_X(psxi)
KORVELLA_X(pTxi)
KORVELLA_X(pdxi)
#undef KORVELLA_X

// A table of a real mixture tells the phase of a (d, T) state by its lines
// at T, which end with its grid: a state it takes for one-phase is found as
// its two-phase ones are, as its (p, T) state of that density.
void SplineInterpolationModel::compute1PProperties_dTxi(double d, double T, const double* x,
                                                        VLEFluidMixtureCache* cache) {
  if (!hasTable()) return VLEFluidModel::compute1PProperties_dTxi(d, T, x, cache);
  if (twoPhaseFlash()) return computeFlashedState_dTxi(d, T, x, cache);
  VLEFluid_SplineInterpolation_compute1PProperties_dTxi(&evaluator, d, T, x, cache);
}
#define KORVELLA_X(pair)                                                                       \
  void SplineInterpolationModel::compute2PProperties_##pair(double a, double b, const double* x, \
                                                            VLEFluidMixtureCache* cache) {     \
    if (!hasTable()) return VLEFluidModel::compute2PProperties_##pair(a, b, x, cache);         \
    VLEFluid_SplineInterpolation_compute2PProperties_##pair(&evaluator, a, b, x, cache);       \
  }
KORVELLA_X(phxi)
KORVELLA_X(psxi)
KORVELLA_X(pTxi)
KORVELLA_X(pdxi)
#undef KORVELLA_X

// In a glide the phases are the saturated states at the p solved there, and
// the table mixes them as it mixes any (d, T) state. A table of a real
// mixture answers its (p, T) state of that density.
void SplineInterpolationModel::compute2PProperties_dTxi(double d, double T, const double* x,
                                                        VLEFluidMixtureCache* cache) {
  if (!hasTable() || twoPhaseFlash()) return VLEFluidModel::compute2PProperties_dTxi(d, T, x, cache);
  double p;
  // The solver runs only where T lies in a glide. It is given the specific volume, so d = 50 is
  // passed as 0.02. If it fails, the return keeps the evaluator from mixing phases that were not
  // found. The solved p is not used further here; the phases reach the evaluator through the
  // cache.
  if (glideAt(T, cache) &&
      !phasesInGlideOrFail("SplineInterpolationModel::compute2PProperties_dTxi",
                           GlideInput::volume, 1.0 / d, T, x, cache, &p))
    return;
  VLEFluid_SplineInterpolation_compute2PProperties_dTxi(&evaluator, d, T, x, cache);
}

// A fix table's two-phase states are no linear mix of the saturated states
// at p, so its states of T stay those of its own fix at T.
bool SplineInterpolationModel::twoSaturationLines() const {
  return hasTable() && SplineInterpolation_twoLines(&config);
}

// Also chooses the path of both (d, T) steps above: the one-phase step then calls
// computeFlashedState_dTxi and the two-phase step goes to the base class.
bool SplineInterpolationModel::twoPhaseFlash() const {
  return hasTable() && config.twoPhaseRegionFix;
}

// Narrows the caller's range to the pressure knots, so both values must be set on entry. With
// knots from 1e5 to 2e7, a range of 1e4 to 1e8 becomes 1e5 to 2e7, while 5e5 to 1e6 stays. A range
// wholly outside the knots comes back with low above high.
void SplineInterpolationModel::inversionPressureRange(VLEFluidMixtureCache*, double* low,
                                                      double* high) {
  if (!hasTable() || !config.Knotsp) return;
  *low = std::fmax(*low, config.Knotsp[0]);
  *high = std::fmin(*high, config.Knotsp[config.nStepp - 1]);
}

void SplineInterpolationModel::computeVLEProperties_dTxi(double d, double T, const double* x,
                                                         VLEFluidMixtureCache* cache) {
  if (!hasTable()) return VLEFluidModel::computeVLEProperties_dTxi(d, T, x, cache);
  // The phases in equilibrium are taken to be the saturated states, so state_l_bubble and
  // state_v_dew must already belong to this T when the step runs. d is not used.
  KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
  KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
}

// The evaluator's saturation step gives the phases' density derivatives.
#define KORVELLA_X(pair)                                                                     \
  void SplineInterpolationModel::computeVLEAdditionalProperties_##pair(                      \
      double a, double b, const double* x, VLEFluidMixtureCache* cache) {                    \
    if (!hasTable()) VLEFluidModel::computeVLEAdditionalProperties_##pair(a, b, x, cache);   \
  }
// With a table these bodies do nothing, so the derivatives left by the preceding saturation step
// stay in place. Only a model without a table runs the base calculation.
KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

}  // namespace Korvella
