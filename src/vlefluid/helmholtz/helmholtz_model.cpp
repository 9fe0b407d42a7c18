// Catalogue, applicability, construction, initialisation and the information
// record of the Helmholtz pure-fluid model.
#include "vlefluid/helmholtz/helmholtz_model.h"

#include <dirent.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/table_file.h"
#include "vlefluid/helmholtz/helmholtz_json.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella {

using Helmholtz::HelmholtzCoefficients;
using Helmholtz::HelmholtzEquationOfStateVLE;
using Helmholtz::HelmholtzSplineInterpolationForSaturationProperties;
using Helmholtz::StatePointData;

namespace {

constexpr const char* kModelName = "Korvella Helmholtz Equation Of State Model 3.0.1";
// Tested against medium names in capitals, whereas kFilePrefix is compared with file names exactly
// as they are spelled on disk. A file named vlefluid_Foo.json is therefore not taken as a user
// fluid.
constexpr const char* kUserPrefix = "USER_";
constexpr const char* kFilePrefix = "VLEFluid_";
constexpr const char* kFileSuffix = ".json";

// ---- name catalogue ------------------------------------------------------

struct Catalogue {
  // Guards the three members below. Functions whose names end in Locked expect the caller to hold
  // it already and do not take it themselves, since std::mutex cannot be taken twice by one
  // thread.
  std::mutex lock;
  // While this is false the next lookup scans the data folder and the built-in database. Once it
  // is true, lookups use the lists as they stand.
  bool built = false;
  std::vector<std::string> names;
  // Runs parallel to names: entry i is names[i] in capitals. Whatever adds to one list must add to
  // the other.
  std::vector<std::string> capitals;
};

Catalogue& catalogueInstance() {
  static Catalogue* c = new Catalogue();  // never freed, like the names it lists
  return *c;
}

// Changes only the ASCII letters a to z and does not depend on the locale. The bytes of other
// characters, such as those of UTF-8 sequences, pass through unchanged.
std::string upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

// Entries of a folder in listing order; the system error number when the
// folder cannot be opened, else 0.
int getdir(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return errno;
  while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return 0;
}

bool startsWith(const std::string& text, const char* prefix) {
  // compare() cuts the range to the text's own length, so a text shorter than the prefix simply
  // compares unequal.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The user-fluid part of a coefficient file name, or "" for another entry.
std::string userPartOf(const std::string& entry) {
  const size_t prefix = std::strlen(kFilePrefix), suffix = std::strlen(kFileSuffix);
  // Demands at least one character between prefix and suffix, so "VLEFluid_.json" is no user
  // fluid. The length check also keeps the subtractions below from wrapping around, because sizes
  // are unsigned.
  if (entry.size() <= prefix + suffix || !startsWith(entry, kFilePrefix)) return "";
  const std::string ending = upper(entry.substr(entry.size() - suffix));
  if (ending != ".JSON") return "";
  // With a prefix of 9 and a suffix of 5 characters, "VLEFluid_Foo.JSON" (17 characters) gives
  // substr(9, 3), which is "Foo". The file's spelling is kept.
  return entry.substr(prefix, entry.size() - prefix - suffix);
}

// Gathers user fluids first and built-in fluids after them, then appends both spellings to the
// catalogue. It appends without clearing, so a caller that wants a fresh scan must empty the lists
// and reset built first. The caller holds c.lock.
void buildCatalogueLocked(Catalogue& c) {
  if (c.built) return;
  std::vector<std::string> names;
  if (const char* dataPath = Gb_getDataPath()) {
    std::vector<std::string> entries;
    // A folder that cannot be listed is no error here: the catalogue then holds the built-in
    // fluids alone.
    if (getdir(dataPath, entries) == 0)
      for (const std::string& entry : entries) {
        const std::string part = userPartOf(entry);
        // In capitals this becomes "USER_" and the part, which is the form that kUserPrefix and
        // the medium names are compared with.
        if (!part.empty()) names.push_back("User_" + part);
      }
  }
  for (int i = 0; i < Helmholtz::helmholtzDatabase_size; ++i)
    if (Helmholtz::helmholtzDatabase[i].fluidName)
      names.emplace_back(Helmholtz::helmholtzDatabase[i].fluidName);
  // An empty result leaves built false, so the next lookup scans again instead of keeping an empty
  // catalogue for good.
  if (names.empty()) return;
  for (const std::string& name : names) {
    c.names.push_back(name);
    c.capitals.push_back(upper(name));
  }
  c.built = true;
}

// Compares name as given with the capitals list. The caller has to supply capitals, since a
// lower-case spelling is not found.
bool inCatalogueLocked(const Catalogue& c, const char* name) {
  for (const std::string& entry : c.capitals)
    if (entry == name) return true;
  return false;
}

// The coefficient files of the data folder whose user part matches rest
// without regard to case.
std::vector<std::string> userFilesFor(const char* dataPath, const std::string& rest) {
  std::vector<std::string> entries, found;
  // A missing data path and an unreadable folder both give an empty list, just as if no file
  // matched. Callers that need to tell these cases apart must test the path themselves.
  if (!dataPath || getdir(dataPath, entries) != 0) return found;
  const std::string wanted = upper(rest);
  for (const std::string& entry : entries) {
    const std::string part = userPartOf(entry);
    if (!part.empty() && upper(part) == wanted) found.push_back(entry);
  }
  return found;
}

const char* textOr(const char* text, const char* fallback) { return text ? text : fallback; }

// A null text leaves the field as it was, so defaults set earlier survive. A text that is too long
// is cut to capacity - 1 characters and still ends with a zero byte.
void copyText(char* field, size_t capacity, const char* text) {
  if (!text) return;
  std::snprintf(field, capacity, "%s", text);
}

// Installed as the cache's clear function by ConstructProperties. It releases the flash record and
// then runs the clear function that was there before.
void clearHelmholtzCache(VLEFluidMixtureCache* cache) {
  HelmholtzModelCache* c = helmholtzCacheOf(cache);
  delete c->work;
  // Resetting the pointer makes a second clear harmless, as deleting null does nothing.
  c->work = nullptr;
  if (c->baseClear) c->baseClear(cache);
}

void destroyHelmholtzCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearHelmholtzCache(cache);
  // Matches the calloc in ConstructProperties. The pointer is that of the base member, so base has
  // to stay at the very start of HelmholtzModelCache for this to free the whole block.
  std::free(cache);
}

}  // namespace

// ---- catalogue and applicability ------------------------------------------

// Publishes the visible fluids to the foundation's list. Once that list has
// been emptied (new data paths, freeing all memory) the catalogue is read
// again, so the coefficient files of the data path now in force are listed.
void HelmholtzModel::InitializeNameList() {
  Catalogue& c = catalogueInstance();
  std::lock_guard<std::mutex> guard(c.lock);
  // A published list is left alone. The scan below runs only after the global pointer has been
  // reset to null.
  if (Globals_visibleHelmholtzVLEFluidNames) return;
  // Both steps are needed: buildCatalogueLocked returns at once while built is true, and it would
  // append to old entries if the lists were not cleared.
  c.built = false;
  c.names.clear();
  c.capitals.clear();
  buildCatalogueLocked(c);
  const size_t n = c.names.size();
  // calloc may return null for zero elements, which would look like a lack of memory. One spare
  // element avoids that when the catalogue is empty.
  auto** names = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
  auto** capitals = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
  bool complete = names && capitals;
  for (size_t i = 0; complete && i < n; ++i) {
    names[i] = Gb_strdup(c.names[i].c_str());
    capitals[i] = Gb_strdup(c.capitals[i].c_str());
    complete = names[i] && capitals[i];
  }
  if (!complete) {
    // The arrays came zeroed from calloc, so entries the copy loop never reached are null and free
    // ignores them. If one of the arrays itself is missing, no string was copied and the loop is
    // skipped.
    for (size_t i = 0; i < n && names && capitals; ++i) {
      std::free(names[i]);
      std::free(capitals[i]);
    }
    std::free(names);
    std::free(capitals);
    return;
  }
  Globals_visibleHelmholtzVLEFluidNamesCapitalLetters = capitals;
  Globals_visibleHelmholtzVLEFluidNamesLength = static_cast<int>(n);
  // Set last, after the capitals and the length that belong to it, because this is the pointer
  // tested at the top to decide whether the list exists. After a failure it stays null and the
  // next call tries again.
  Globals_visibleHelmholtzVLEFluidNames = names;
}

std::vector<std::string> HelmholtzModel::catalogue(bool capitalLetters) {
  Catalogue& c = catalogueInstance();
  std::lock_guard<std::mutex> guard(c.lock);
  buildCatalogueLocked(c);
  // Returns a copy made while the lock is held, so the caller can walk it while another thread
  // extends the catalogue.
  return capitalLetters ? c.capitals : c.names;
}

int HelmholtzModel::mediumExists(const char* name) {
  if (!name) return 0;
  Catalogue& c = catalogueInstance();
  std::lock_guard<std::mutex> guard(c.lock);
  buildCatalogueLocked(c);
  // The name is looked up as written, so only a spelling in capitals gives 1.
  return inCatalogueLocked(c, name) ? 1 : 0;
}

// Decides whether this model can serve the request: exactly one component, library KORVELLA, and a
// medium that is listed, a user file or PATH. A plain false leaves the information's state alone,
// meaning the medium is not one of this model's. A false with the state set to TCMMIS_X_error
// means it was meant for this model but its file failed.
bool HelmholtzModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                CallbackFunctions* context) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) != 1)
    return false;
  Korvella_CMediumInformation* only = information->get(information, 0);
  if (!only || !only->library || !only->medium || std::strcmp(only->library, "KORVELLA") != 0)
    return false;
  const char* fn = "HelmholtzModel";
  auto accept = [&]() {
    information->ncAutodetect = 1;
    information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  };
  const std::string medium = only->medium;
  Catalogue& c = catalogueInstance();
  {
    // Held for the whole block, because a newly found user file is added to the catalogue below.
    // The PATH case needs no catalogue and runs after the lock is released.
    std::lock_guard<std::mutex> guard(c.lock);
    buildCatalogueLocked(c);
    const bool listed = inCatalogueLocked(c, medium.c_str());
    const char* dataPath = Gb_getDataPath();
    // USER_FOO gives rest "FOO", which matches VLEFluid_Foo.json as well as VLEFluid_FOO.json.
    // Without a data path no file can be looked for, and the name is accepted only if it is
    // already listed.
    if (startsWith(medium, kUserPrefix) && dataPath) {
      // Files are matched without regard to case, so two of them may answer
      // one name, listed or not.
      const std::string rest = medium.substr(std::strlen(kUserPrefix));
      const std::vector<std::string> files = userFilesFor(dataPath, rest);
      if (files.size() > 1) {
        KORVELLA_FATAL(context, fn, -2,
                       "The user fluid %s is ambiguous: \"%s/%s\" and \"%s/%s\" differ only by case.\n",
                       medium.c_str(), dataPath, files[0].c_str(), dataPath, files[1].c_str());
        information->state = TCMMIS_X_error;
        return false;
      }
      // Comes after the ambiguity test on purpose: a listed name must still be refused when two
      // files answer to it.
      if (listed) return accept();
      if (files.empty()) {
        KORVELLA_FATAL(context, fn, -2, "Failed to open \"%s/%s%s%s\".\n\n", dataPath, kFilePrefix,
                       rest.c_str(), kFileSuffix);
        information->state = TCMMIS_X_error;
        return false;
      }
      const std::string path = std::string(dataPath) + "/" + files[0];
      // Only tests that the file can be opened. Its content is read later, when Initialize builds
      // the equation of state.
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        c.names.push_back(medium);
        c.capitals.push_back(upper(medium));
        // The scan above may have found nothing and left built false. Without this line the next
        // lookup would scan again and append the same file a second time.
        c.built = true;
        return accept();
      }
      KORVELLA_FATAL(context, fn, -2, "Failed to open \"%s\".\n\n", path.c_str());
      information->state = TCMMIS_X_error;
      return false;
    }
    if (listed) return accept();
  }
  if (medium == "PATH") {
    const char* file = only->getStringParameter(only, "FILENAME", 1, context);
    if (!file) return false;
    if (FILE* f = std::fopen(file, "rb")) {
      std::fclose(f);
      return accept();
    }
    KORVELLA_FATAL(context, fn, -2, "Failed to open \"%s\".\n\n", file);
    information->state = TCMMIS_X_error;
    return false;
  }
  return false;
}

// ---- construction ------------------------------------------------------------

void HelmholtzModel::readOptions(CallbackFunctions* context) {
  Korvella_CMediumInformation* c = component;
  if (const char* v = c->getStringParameter(c, "EOS", 0, context)) eosName = v;
  const double* exactly = c->getDoubleParameter(c, "RECALCULATE_EXACTLY", 0, context);
  // A number takes precedence over the boolean forms, and RECALCULATE is not consulted when one is
  // present. The range is tested on the double, so the cast to int cannot overflow: 11.9 becomes
  // 11 points, while 10.9 becomes 10 and is ignored.
  if (exactly) {
    const double truncated = std::trunc(*exactly);
    if (truncated >= 11 && truncated <= 9999) {
      recalculate = exactSaturation = true;
      numberOfSatTablePoints = static_cast<int>(truncated);
    }
  } else if (c->getBooleanParameterValue(c, "RECALCULATE_EXACTLY", 0) == 1) {
    recalculate = exactSaturation = true;
    // The table size used when the option is given as a flag without a number.
    numberOfSatTablePoints = 2500;
  } else if (c->getBooleanParameterValue(c, "RECALCULATE", 0) == 1) {
    recalculate = true;
  }
  rebuildPrecalculatedTables = c->getBooleanParameterValue(c, "REBUILDPRECALCULATEDTABLES", 0) == 1;
  exportJsonFormat = c->getBooleanParameterValue(c, "EXPORTJSONFORMAT", 0) == 1;
  deactivateIteration = c->getBooleanParameterValue(c, "DEACTIVATEITERATION", 0) == 1;
  // The fraction is dropped, so 0.5 counts as 0. InitializeBroyden only asks whether the result
  // differs from zero.
  if (const double* r = c->getDoubleParameter(c, "RESETMODEL", 0, context))
    resetModel = static_cast<int>(std::trunc(*r));
  if (const char* ref = c->getStringParameter(c, "REF", 0, context)) {
    referenceStateName = ref;
    ++referenceStateCount;
  }
  if (const char* f = c->getStringParameter(c, "FILENAME", 0, context)) fileName = f;
}

// Builds the model in a fixed order: options, cache, reference state option, equation and tables,
// then solvers. A failure does not throw but marks the construction as failed and returns, so the
// creator has to ask constructionSucceeded() before using the object.
HelmholtzModel::HelmholtzModel(Korvella_CMediumMixtureInformation* information,
                               CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  nc = 1;
  if (!mediumInformation || Korvella_CMediumMixtureInformation_componentCount(mediumInformation) < 1) {
    markConstructionFailed();
    return;
  }
  component = mediumInformation->get(mediumInformation, 0);
  readOptions(context);
  // The solvers hold a pointer to this object, so the model must stay at its address for as long
  // as they are used.
  brent_pT.reset(new CBrent<HelmholtzModel>{this, &HelmholtzModel::ResidualPressure_pT, 50, 1e-12, 1e-9});
  brent_pd.reset(new CBrent<HelmholtzModel>{this, &HelmholtzModel::ResidualPressure_pd, 50, 1e-12, 1e-9});
  // Both pointers lead into the object's own triplePoint_ array. They must be set before
  // Initialize, which writes the triple point through them.
  pTriple = &triplePoint_[1];
  TTriple = &triplePoint_[0];

  // The cache comes before the equation of state because Initialize takes its callbacks and medium
  // id from it and calculates the reference state in it.
  VLEFluidMixtureCache* cache = ConstructProperties(0, nc, context, true);
  if (!cache) {
    KORVELLA_FATAL(context, "HelmholtzModel::HelmholtzModel", -2, "No memory for the model cache.\n");
    markConstructionFailed();
    return;
  }
  mixtureCache = pureCache = cache;
  cache->computeTransportProperties = transportPropertiesAvailable;

  // Has to precede Initialize, whose last step applies the reference state. Without a REF option
  // applyReferenceState chooses one itself.
  if (referenceStateCount == 1) {
    getInfoOfNonDefaultReferenceState(cache, context);
  } else if (referenceStateCount > 1) {
    KORVELLA_FATAL(cache->callbackFunctions, "HelmholtzModel::HelmholtzModel", cache->mediumPointerID,
                   "\nThe flag \"REF=...\" must be given only once!\n\n");
    markConstructionFailed();
  }
  if (!constructionSucceeded()) return;
  Initialize(cache);
  if (!constructionSucceeded()) return;
  // Fills state_ccb in the cache. InitializeBroyden reads the pressure from there, so the two
  // calls cannot change places.
  prepareProperties(cache);
  InitializeBroyden();
  if (satTable->SplineSecondDerivatives_T) derivedModelFlag = 1;
  Korvella_CNewton_initialize(&newton_pd, HelmholtzModel_ResidualPressure_pd_newton, 1e-9, 1e-11);
  // The option jobs run last, on a model that is complete.
  if (rebuildPrecalculatedTables) rebuildTables(cache);
  if (exportJsonFormat) exportJson(cache);
}

HelmholtzModel::~HelmholtzModel() {
  // The cache goes first, while the objects its model works with still exist. mixtureCache and
  // pureCache are the same cache, so it is destroyed once and both pointers are cleared.
  if (mixtureCache) DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
  pTriple = TTriple = nullptr;
  // The table was built with pointers to the transport object and the equation of state, and the
  // transport object with a reference to the equation. Releasing them in this order leaves no user
  // behind with a dangling pointer.
  satTable.reset();
  transport.reset();
  eos.reset();
}

bool HelmholtzModel::hasEquationOfState() const { return eos && eos->isInitialized(); }

void HelmholtzModel::InitializeBroyden() {
  // The last tolerance of both solvers scales with this pressure: 4e6 Pa gives 1e-11 * 4e6 = 4e-5.
  // prepareProperties must have filled state_ccb before.
  const double pc = mixtureCache->state_ccb.p;
  broyden_ps.reset(new CBroyden<HelmholtzModel, 2>(2, &HelmholtzModel::OAE_ps,
                                                   &HelmholtzModel::JacobiMatrix_ps,
                                                   resetModel != 0 ? 1e-8 : 1e-10, 1e-11 * pc, this));
  broyden_ph.reset(new CBroyden<HelmholtzModel, 2>(2, &HelmholtzModel::OAE_ph,
                                                   &HelmholtzModel::JacobiMatrix_ph, 1e-7,
                                                   1e-11 * pc, this));
}

// Turns the medium into the text the equation of state is constructed from: "FILENAME=" and a path
// for PATH and user fluids, the bare name for built-in ones. The empty string means that no single
// user file was found.
std::string HelmholtzModel::equationSource(CallbackFunctions* context, int id) const {
  const std::string medium = component->medium;
  if (medium == "PATH") return "FILENAME=" + fileName;
  if (!startsWith(medium, kUserPrefix)) return medium;
  // User files are matched without regard to case, so the name the host
  // wrote need not be the file's spelling.
  const char* dataPath = Gb_getDataPath();
  const std::vector<std::string> files =
      userFilesFor(dataPath, medium.substr(std::strlen(kUserPrefix)));
  // dataPath is not null here, because userFilesFor returns no files without a path.
  if (files.size() == 1) return "FILENAME=" + std::string(dataPath) + "/" + files[0];
  if (files.size() > 1)
    KORVELLA_FATAL(context, "HelmholtzModel::Initialize", id,
                   "The user fluid %s is ambiguous: \"%s/%s\" and \"%s/%s\" differ only by case.\n",
                   medium.c_str(), dataPath, files[0].c_str(), dataPath, files[1].c_str());
  return "";
}

// Builds the parts in the order of their dependence: equation of state, transport on top of it,
// the saturation table from both, then triple point, range and reference state. On failure it
// marks the construction as failed and returns early, so satTable may be null afterwards.
void HelmholtzModel::Initialize(VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  const std::string source = equationSource(ctx, id);
  eos.reset(new HelmholtzEquationOfStateVLE(source.c_str(), eosName.c_str(), recalculate,
                                            numberOfSatTablePoints, ctx));
  if (!eos->isInitialized()) {
    KORVELLA_FATAL(ctx, "HelmholtzModel::Initialize", id, "Failed to load property model!");
    // Nothing may be computed on an empty equation of state: the registry
    // drops the model.
    markConstructionFailed();
    return;
  }
  HelmholtzCoefficients& rec = eos->coefficients;

  // Assumed available until the chosen transport object turns out to have neither a viscosity nor
  // a conductivity model. One of the two is enough to keep the flag.
  transportPropertiesAvailable = 1;
  if (std::strcmp(component->medium, "WATER") == 0) {
    transport.reset(new Helmholtz::TransportPropertiesWater(*eos));
    transportKind = 3;
  } else {
    transport.reset(new Helmholtz::TransportPropertiesCData(*eos, ctx));
  }
  if (transport->viscosityModel == Helmholtz::VISCOSITY_NONE &&
      transport->conductivityModel == Helmholtz::CONDUCTIVITY_NONE) {
    transportPropertiesAvailable = 0;
    // The cache was created before this was known, so its own flag has to be switched off as well.
    cache->computeTransportProperties = 0;
  }

  // The table receives bare pointers and owns neither object. Without transport models it gets
  // null instead of the transport object.
  satTable.reset(new HelmholtzSplineInterpolationForSaturationProperties(
      eos.get(), transportPropertiesAvailable ? transport.get() : nullptr));
  if (!satTable->fillTable(component->medium, component->parameters, recalculate, eosName.c_str(),
                           cache) ||
      !satTable->hasTable()) {
    KORVELLA_FATAL(ctx, "HelmholtzModel::Initialize", id,
                   "No saturation table for %s: the model cannot be used.\n", component->medium);
    markConstructionFailed();
    return;
  }

  M_i[0] = rec.MolarMass_SI;
  const int triple = satTable->IndexOfTriplePoint;
  // Column 0 holds temperature and column 1 pressure. The row is that of the triple point, which
  // applyReferenceState and sublimationPressure_Txi rely on later.
  TTriple[0] = satTable->column(0, triple);
  pTriple[0] = satTable->column(1, triple);
  const double storedBeta = satTable->column(15, 0);
  // The table value x is put through 1/x - 0.01 before its sign is taken. A value of 50 gives 0.02
  // - 0.01 = 0.01 and the flag 1; a value of 200 gives 0.005 - 0.01 = -0.005 and the flag 0.
  liquidExpansionPositive = (1.0 / storedBeta - 0.01) > 0 ? 1 : 0;
  setRange();
  findEquationDomeAboveTable();

  // Last, because it reads the triple point and the critical state of the table and may calculate
  // states with the model.
  applyReferenceState(cache);
}

const char* HelmholtzModel::mediumText() const {
  // Never null, so the result can go straight to a %s in the messages.
  return textOr(component ? component->rawName : nullptr, "");
}

void HelmholtzModel::setRange() {
  const Helmholtz::EOSCoefficients& e = *eos->coefficients.selectedEquationOfState;
  // A coefficient file without a limit leaves that side open.
  const double Tmin = e.RealPart.TemperatureMin, Tmax = e.RealPart.TemperatureMax;
  // The limits are wider than the published range, so solvers may step outside it. An equation
  // valid from 60 K to 2000 K is evaluated from 30 K to 20000 K.
  temperatureFloor_ = Tmin > 0 ? 0.5 * Tmin : 0.0;
  temperatureCeiling_ = Tmax > 0 ? 10 * Tmax : HUGE_VAL;
  const double dTable = satTable->DensityMax > 0
                            ? satTable->DensityMax
                            : 1.2 * satTable->column(5, satTable->IndexOfTriplePoint);
  double dMax = e.RealPart.DensityMax_SI;
  // Written as a negation so that NaN also falls back to the limit of the ideal part.
  if (!(dMax > 0)) dMax = e.IdealPart.DensityMax_SI;
  densityBound_ = std::fmax(dMax, dTable);
  // The larger of the equation's limit and the table's density counts, and three times that is the
  // ceiling. With 800 and 900 kg/m3 the bound is 900 and the ceiling 2700.
  densityCeiling_ = densityBound_ > 0 ? 3 * densityBound_ : HUGE_VAL;
}

// Ten times the critical pressure falls short of many equations' published
// range (nitrogen's 2.2 GPa against 34 MPa): a (T, h) or (T, s) state of a
// compressed fluid there was not found.
void HelmholtzModel::inversionPressureRange(VLEFluidMixtureCache*, double*, double* high) {
  const double pMax = eos->coefficients.selectedEquationOfState->RealPart.PressureMax_SI;
  // Only ever raises the limit the caller passes in. A record without a maximum pressure leaves it
  // unchanged.
  if (pMax > *high) *high = pMax;
}

bool HelmholtzModel::insideRange(double d, double T, const char* function,
                                 VLEFluidMixtureCache* cache, const char* inputFormat, double a,
                                 double b) const {
  // NaN in either argument fails these comparisons and is rejected, even where a limit is open at
  // HUGE_VAL.
  if (T >= temperatureFloor_ && T <= temperatureCeiling_ && d <= densityCeiling_) return true;
  // Without inputFormat the state itself was given and the message names d and T. With it, d and T
  // are results of an inversion, so the message shows the caller's inputs instead; the format has
  // to consume the two doubles a and b.
  if (!inputFormat) {
    KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                   "The state d=%g kg/m3, T=%g K of %s lies outside the range of its equation of "
                   "state (T from %g K to %g K, d up to %g kg/m3).\n",
                   d, T, mediumText(), temperatureFloor_, temperatureCeiling_, densityCeiling_);
    return false;
  }
  // Spares the formatting when error messages are switched off, since a solver may come here
  // often.
  if (!Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) return false;
  char input[128];
  std::snprintf(input, sizeof input, inputFormat, a, b);
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "No state of %s at %s lies within the range of its equation of state (T from %g K "
                 "to %g K, d up to %g kg/m3).\n",
                 mediumText(), input, temperatureFloor_, temperatureCeiling_, densityCeiling_);
  return false;
}

// Fixes the zero points of enthalpy and entropy from one of three sources: the REF option, the
// default in the coefficient record, or a rule based on the triple and critical points. The
// density helper leaves a calculated state in the cache, so validityLevel is reset after the shift
// and values on the old zero point are not reused.
void HelmholtzModel::applyReferenceState(VLEFluidMixtureCache* cache) {
  HelmholtzCoefficients& rec = eos->coefficients;
  auto pTDensity = [&](double p, double T) {
    setState_pTxi(p, T, nullptr, cache);
    return cache->state.d;
  };
  if (!referenceStateName.empty()) {
    // The state calculation in pTDensity needs the molar mass and the limiting states that this
    // puts into the cache.
    prepareProperties(cache);
    const int code = referenceState;
    if (code == REFSTATE_STP || code == REFSTATE_SATP) {
      // The reference point is a one-phase state of the model itself.
      const double p = code == REFSTATE_STP ? 100000.0 : 101300.0;
      const double T = code == REFSTATE_STP ? 273.15 : 298.15;
      const double d = pTDensity(p, T);
      // A density that is not positive means no state was found, and the table keeps its present
      // reference.
      if (d > 0) satTable->ReferenceState(Helmholtz::SATREF_OTH, T, d, 0.0, 0.0, cache);
      cache->state.d = cache->state.h = cache->state.p = cache->state.T = KORVELLA_NOT_COMPUTED;
      cache->validityLevel = 0;
    } else {
      double dRef = 0;
      // OTH takes the density of the real fluid at the given pressure and temperature, OT0 that of
      // the ideal gas. Other codes pass a density of 0.
      if (code == REFSTATE_OTH) dRef = pTDensity(pReference, TReference);
      if (code == REFSTATE_OT0) eos->getState_IdealGas_pT(pReference, TReference, &dRef);
      satTable->ReferenceState(code, TReference, dRef, hReference, sReference, cache);
      cache->validityLevel = 0;
    }
  } else {
    const double* a = eos->coefficients.selectedEquationOfState->IdealPart.a;
    const int terms = Helmholtz::idealTermCount(eos->coefficients.selectedEquationOfState->IdealPart);
    // A non-zero second ideal coefficient is taken as a zero point already built into the
    // equation, so neither the record's default nor the rule below is applied.
    if (a && terms > 1 && a[1] != 0.0) return;
    if (rec.DefaultReferenceState != 0) {
      referenceState = rec.DefaultReferenceState;
      prepareProperties(cache);
      double T = TReference, d = 0, h = hReference, s = sReference;
      if (referenceState == REFSTATE_OTH || referenceState == REFSTATE_OT0) {
        T = rec.T_reference;
        h = rec.h_reference_SI;
        s = rec.s_reference_SI;
        // The second branch is the ideal-gas law d = p / (R T): 90000 Pa, 300 J/(kg K) and 300 K
        // give 1 kg/m3.
        d = referenceState == REFSTATE_OTH ? pTDensity(rec.p_reference_SI, T)
                                           : rec.p_reference_SI / (rec.specificGasConstant * T);
      }
      satTable->ReferenceState(referenceState, T, d, h, s, cache);
      cache->validityLevel = 0;
    } else {
      const double Tc = satTable->CriticalState.T, pc = satTable->CriticalState.p;
      int code = referenceState;
      // IIR needs 273.15 K to lie between triple and critical temperature, NBP needs 100000 Pa to
      // lie between the two pressures, and the triple point is the last resort. Tc = 304 K with a
      // triple point at 217 K gives IIR; Tc = 126 K, pc = 3.4e6 Pa and a triple pressure of 12500
      // Pa give NBP.
      if (Tc > 273.15 && TTriple[0] < 273.15)
        code = REFSTATE_IIR;
      else if (pc > 100000 && pTriple[0] < 100000)
        code = REFSTATE_NBP;
      else if (TTriple[0] > 0)
        code = REFSTATE_TRP;
      referenceState = code;
      satTable->ReferenceState(code, 0, 0, 0, 0, cache);
    }
  }
  satTable->PrepareSaturationSplines();
}

void HelmholtzModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  // A model without equation or table leaves the work to the base class, so nothing below
  // dereferences a null pointer.
  if (!hasEquationOfState() || !satTable) {
    VLEFluidModel::prepareProperties(cache);
    return;
  }
  cache->state.M = eos->coefficients.MolarMass_SI;
  const StatePointData& ccb = satTable->CricondenbarState;
  KorvellaFullState& c = cache->state_ccb;
  c.d = ccb.d;
  c.h = ccb.h;
  c.p = ccb.p;
  c.s = ccb.s;
  c.T = ccb.T;
  c.cp = ccb.cp;
  c.beta = ccb.beta;
  c.kappa = ccb.kappa;
  c.eta = ccb.eta;
  c.lambda = ccb.lambda;
  auto clampTransport = [](double& v) {
    // The negated test also catches NaN. Negative values, NaN and values above 1e20 all become
    // 1e20, while 0 is kept.
    if (!(v <= 1e20 && v >= 0)) v = 1e20;
  };
  clampTransport(c.eta);
  clampTransport(c.lambda);
  cache->state_cct.p = satTable->CriticalState.p;
  cache->state_cct.T = satTable->CriticalState.T;
  cache->sigmac = 0;
  // Only reports the conflict; the request flag in the cache is left as it is.
  if (cache->computeTransportProperties && !transportPropertiesAvailable)
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzModel::prepareProperties",
                   cache->mediumPointerID, "Transport properties are not available for %s.\n",
                   textOr(component ? component->rawName : nullptr, ""));
}

// Allocates a cache whose base part is handed out and whose outer part carries this model's
// derivatives and flash record. Returns null when memory runs out, with everything allocated so
// far released. The cache is freed through its own destroy function.
VLEFluidMixtureCache* HelmholtzModel::ConstructProperties(int instanceId, int ncCache,
                                                          CallbackFunctions* context, bool copy) {
  auto* c = static_cast<HelmholtzModelCache*>(std::calloc(1, sizeof(HelmholtzModelCache)));
  if (!c) return nullptr;
  const size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, arrays, instanceId)) {
    std::free(c);
    return nullptr;
  }
  // calloc left these at 0, which would read as a calculated value, so they are marked explicitly.
  c->muJT = c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T =
      KORVELLA_NOT_COMPUTED;
  // The original clear function has to be saved before it is replaced, because clearHelmholtzCache
  // calls it for the base part.
  c->baseClear = c->base.clear;
  c->base.clear = clearHelmholtzCache;
  c->base.destroy = destroyHelmholtzCache;
  // The nothrow form returns null instead of throwing, so both allocations can be checked together
  // below.
  c->work = new (std::nothrow) HelmholtzFlashRecord();
  if (c->work) {
    c->work->model = this;
    c->work->cache = &c->base;
  }
  c->base.performanceCounters =
      static_cast<int*>(std::calloc(HELMHOLTZ_PERFORMANCE_COUNTERS, sizeof(int)));
  if (!c->work || !c->base.performanceCounters) {
    // From here on the base part is initialised and the hooks are in place, so plain free is no
    // longer enough. The clear function copes with a null work pointer.
    destroyHelmholtzCache(&c->base);
    return nullptr;
  }
  c->base.nPerformanceCounters = HELMHOLTZ_PERFORMANCE_COUNTERS;
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  return &c->base;
}

// ---- option jobs ----------------------------------------------------------------

void HelmholtzModel::rebuildTables(VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const char* fn = "HelmholtzModel::HelmholtzModel";
  const char* dataPath = Gb_getDataPath();
  if (!dataPath) {
    KORVELLA_FATAL(ctx, fn, cache->mediumPointerID,
                   "\nCannot rebuild tables, because the data path is not available!\n\n");
    return;
  }
  // Each file is written under a name of its own and renamed only when both
  // are complete: two processes running the job share no half-written file.
  const std::string sourcePath = std::string(dataPath) + "/test.cpp";
  const std::string headerPath = std::string(dataPath) + "/test.h";
  AtomicFileWriter source, header;
  if (!source.open(sourcePath) || !header.open(headerPath)) {
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID, "Cannot write the table files into \"%s\".\n",
                   dataPath);
    return;
  }
  bool complete = true;
  for (const char* name : Helmholtz::preCalculatedMediums) {
    KORVELLA_LOG(ctx, fn, -2, "\n\nbuilding table for %s\n", name);
    // Asks for Recalculate only. The temporary model therefore does not see the rebuild option and
    // cannot start this job again from its own constructor.
    const std::string text = std::string("Korvella.") + name + "(Recalculate)";
    Korvella_CMediumMixtureInformation* info =
        Korvella_CMediumMixtureInformation_construct(text.c_str(), ctx);
    if (!info) {
      // One failed fluid spoils the whole result, yet the loop goes on so that problems with the
      // remaining fluids are reported in the same run.
      complete = false;
      continue;
    }
    Korvella_CMediumMixtureInformation_processParameters(info, ctx);
    if (ThisModelMightBeApplicable(info, ctx)) {
      HelmholtzModel temporary(info, ctx);
      if (temporary.constructionSucceeded()) {
        temporary.satTable->TestTable(cache);
        temporary.satTable->WriteSaturationTable(name, source.file(), header.file());
      } else {
        complete = false;
      }
    } else {
      complete = false;
    }
    // The temporary model has been destroyed at the end of its block by now, so the information it
    // was built from can go.
    Korvella_CMediumMixtureInformation_destroy(info);
  }
  // If any fluid failed, the test stops before the first commit and the files already in the
  // folder keep their names and content.
  if (!complete || !source.commit() || !header.commit()) {
    KORVELLA_ERROR(ctx, fn, cache->mediumPointerID,
                   "The table files could not be written completely into \"%s\".\n", dataPath);
    return;
  }
  KORVELLA_LOG(ctx, fn, cache->mediumPointerID, "Wrote \"%s\" and \"%s\".\n", sourcePath.c_str(),
               headerPath.c_str());
}

void HelmholtzModel::exportJson(VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const char* dataPath = Gb_getDataPath();
  const std::string safe = Helmholtz::safeFileNamePart(component->medium);
  Helmholtz::writeCoefficientsFromJSONFile(component->medium, eos->coefficients, ctx);
  if (dataPath && !safe.empty())
    KORVELLA_LOG(ctx, "HelmholtzModel::HelmholtzModel", cache->mediumPointerID,
                 "Coefficients exported to \"%s/VLEFluid_%s.json\".\n", dataPath, safe.c_str());
}

// ---- information record ------------------------------------------------------------

VLEFluidInfoStruct HelmholtzModel::getVLEFluidInfoStruct(CallbackFunctions*) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  if (component) copyText(info.mediumName, sizeof info.mediumName, component->medium);
  copyText(info.modelName, sizeof info.modelName, kModelName);
  copyText(info.modelLiterature, sizeof info.modelLiterature, "unpublished");
  copyText(info.modelType, sizeof info.modelType,
           "Helmholtz free energy model (fundamental equation of state)");
  if (!hasEquationOfState()) return info;
  const HelmholtzCoefficients& r = eos->coefficients;
  // The list is built by appending, so the default text has to go first.
  info.availableEOS[0] = '\0';
  for (uint64_t i = 0; i < r.numberOfEOS; ++i)
    VLEFluidInfo_appendListItem(info.availableEOS, sizeof info.availableEOS,
                                textOr(r.EOSArray[i]->RealPart.BaseModel, ""));
  const Helmholtz::EOSCoefficients& e = *r.selectedEquationOfState;
  copyText(info.selectedEOS, sizeof info.selectedEOS, e.RealPart.BaseModel);
  copyText(info.casNumber, sizeof info.casNumber, r.CASnumber);
  copyText(info.fullName, sizeof info.fullName, r.Fullname);
  copyText(info.chemicalFormula, sizeof info.chemicalFormula, r.ChemicalFormula);
  copyText(info.synonyms, sizeof info.synonyms, r.Synonym);
  const double constants[8] = {r.MolarMass_SI,           r.TripleTemperature,
                               r.NormalBoilingPoint,     r.CriticalTemperatureCalc_SI,
                               r.CriticalPressureCalc_SI, r.CriticalDensityCalc_SI,
                               r.AcentricFactor,         r.DipoleMoment};
  for (int i = 0; i < 8; ++i) info.fluidConstants[i] = constants[i];
  const char* reference = "Undefined";
  // Codes without a case of their own, 0 among them, are shown as "Undefined".
  switch (r.DefaultReferenceState) {
    case 1: reference = "IIR"; break;
    case 2: reference = "NBP"; break;
    case 3: reference = "TriplePoint"; break;
    case 4: reference = "ASH"; break;
    case 7: reference = "Standard temperature and pressure"; break;
    case 8: reference = "Standard ambient temperature and pressure"; break;
    default: break;
  }
  copyText(info.referenceStateText, sizeof info.referenceStateText, reference);
  copyText(info.unNumber, sizeof info.unNumber, r.UNNumber);
  copyText(info.family, sizeof info.family, r.Family);
  info.environmentalData[0] = r.HeatingValue_SI;
  info.environmentalData[1] = r.GWP;
  info.environmentalData[2] = r.ODP;
  info.environmentalData[3] = r.RCL;
  copyText(info.safetyGroup, sizeof info.safetyGroup, r.SafetyGroup);
  copyText(info.idealGasHeatCapacityModel, sizeof info.idealGasHeatCapacityModel, e.IdealPart.ModelName);
  copyText(info.idealGasHeatCapacityLiterature, sizeof info.idealGasHeatCapacityLiterature,
           e.IdealPart.LiteratureReference);
  copyText(info.idealGasHeatCapacityComment, sizeof info.idealGasHeatCapacityComment,
           e.IdealPart.PrecisionComment);
  info.idealGasHeatCapacityRange[0] = e.IdealPart.TemperatureMin;
  copyText(info.eosModel, sizeof info.eosModel, e.RealPart.ModelName);
  copyText(info.eosLiterature, sizeof info.eosLiterature, e.RealPart.LiteratureReference);
  copyText(info.eosComment, sizeof info.eosComment, e.RealPart.PrecisionComment);
  info.eosRange[0] = e.RealPart.TemperatureMin;
  info.eosRange[1] = e.RealPart.TemperatureMax;
  info.eosRange[2] = e.RealPart.PressureMax_SI;
  info.eosRange[3] = e.RealPart.DensityMax_SI;
  if (!transport) return info;
  const Helmholtz::TransportCoefficientsSet* set = r.TransportProperties;
  // Picks the source of a model's name and literature by its number: 1 for the hard-coded model, 2
  // for the coefficient record, 3 for extended corresponding states. With another number both
  // fields keep their defaults.
  auto fill = [&](int model, char* name, size_t nameSize, char* literature, size_t literatureSize,
                  const char* ownName, const char* ownLiterature, const char* recordName,
                  const char* recordLiterature) {
    if (model == 1) {
      copyText(name, nameSize, ownName);
      copyText(literature, literatureSize, ownLiterature);
    } else if (model == 2) {
      copyText(name, nameSize, recordName);
      copyText(literature, literatureSize, recordLiterature);
    } else if (model == 3) {
      copyText(name, nameSize, "extended corresponding states (all fluids)");
      if (set && set->ExtendedCorrespondingStates)
        copyText(literature, literatureSize, set->ExtendedCorrespondingStates->LiteratureReference);
    }
  };
  // The set and each of its parts may be missing. The null pointers are passed on as null texts,
  // which copyText ignores.
  const auto* tc = set ? set->ThermalConductivity : nullptr;
  const auto* vs = set ? set->Viscosity : nullptr;
  const auto* hardTc = transport->hardCodedConductivity.get();
  const auto* hardVs = transport->hardCodedViscosity.get();
  fill(transport->conductivityModel, info.thermalConductivityModel, sizeof info.thermalConductivityModel,
       info.thermalConductivityLiterature, sizeof info.thermalConductivityLiterature,
       hardTc ? hardTc->modelName : nullptr, hardTc ? hardTc->literatureReference : nullptr,
       tc ? tc->ModelName : nullptr, tc ? tc->LiteratureReference : nullptr);
  fill(transport->viscosityModel, info.viscosityModel, sizeof info.viscosityModel,
       info.viscosityLiterature, sizeof info.viscosityLiterature, hardVs ? hardVs->modelName : nullptr,
       hardVs ? hardVs->literatureReference : nullptr, vs ? vs->ModelName : nullptr,
       vs ? vs->LiteratureReference : nullptr);
  return info;
}

// ---- melting and sublimation ------------------------------------------------------

// Without the line the equation's 0 Pa would read as a pressure; such a
// fluid answers as every model without one does.
double HelmholtzModel::meltingPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (!hasEquationOfState()) return KORVELLA_INVALID;
  if (!eos->hasMeltingLine()) return VLEFluidModel::meltingPressure_Txi(T, xi, cache);
  return eos->MeltingPressure(T);
}

double HelmholtzModel::sublimationPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (!hasEquationOfState()) return KORVELLA_INVALID;
  if (!eos->hasSublimationLine()) return VLEFluidModel::sublimationPressure_Txi(T, xi, cache);
  // Temperatures above the triple point are evaluated at the triple point, where the sublimation
  // line ends. With a triple point at 217 K, a request for 250 K returns the pressure at 217 K.
  return eos->SublimationPressure(std::fmin(T, TTriple[0]));
}

}  // namespace Korvella

// New data paths release the list under the VLE mutex, so a host that fills
// it itself takes that mutex too; the VLE catalogue, which already holds it,
// calls InitializeNameList directly.
extern "C" void InitializeHelmholtzFluidNames() {
  // Exceptions must not leave a function with C linkage. A failure is swallowed here and shows
  // only in a list that is still missing.
  try {
    korvella::StackContext context;
    // Taken before the catalogue's own lock, which InitializeNameList acquires inside. Code that
    // needs both must keep this order to avoid a deadlock.
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_vle);
    Korvella::HelmholtzModel::InitializeNameList();
  } catch (...) {
  }
}
