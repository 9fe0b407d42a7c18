// Medium-name catalogues a host offers its user: built once per process into
// the foundation's tables under the family's mutex, handed out as heap copies.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "gas/nasa_data.h"
#include "gas/vdi4670.h"
#include "gas/vdiwa2006.h"
#include "gas/xtr_data.h"
#include "korvella/library.h"
#include "liquid/liquid_concentration_database.h"
#include "liquid/liquid_database.h"
#include "vlefluid/external/coolprop_model.h"
#include "vlefluid/external/coolprop_routines.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/mixture_model_common.h"
#include "vlefluid/solutions/adsorption_model.h"
#include <vector>

namespace {

// A table being filled: stops at its capacity and remembers how many names
// did not fit, so a huge data folder cannot write past the foundation's array.
struct TableBuilder {
  // The table belongs to the foundation and outlives the builder. The strings put into it are
  // malloc'd here and stay there for later requests, so hosts get duplicates and not these
  // pointers.
  char** table;
  // Must not exceed the length of the array behind table, since add checks against nothing else.
  // Table and capacity are filled by position in the brace initialisers below, so they have to
  // stay the first two fields.
  int capacity;
  int count = 0;
  int dropped = 0;

  // Formats in two passes: the first snprintf writes nothing and returns the length, the second
  // fills a buffer of exactly that length plus the terminator. "NASA.%s" with "Ar" gives n = 7 and
  // 8 bytes. The format must hold exactly one %s, for text.
  void add(const char* format, const char* text) {
    if (count >= capacity) {
      ++dropped;
      return;
    }
    const int n = std::snprintf(nullptr, 0, format, text);
    // A formatting error or a failed malloc skips the name without counting it as dropped, so the
    // warning in finish speaks of lack of room alone.
    if (n < 0) return;
    char* name = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!name) return;
    std::snprintf(name, static_cast<size_t>(n) + 1, format, text);
    // The count moves on only once the name is complete, so the entries below count are usable
    // strings.
    table[count++] = name;
  }
  // The name goes in as the argument and not as the format, so a percent sign in it is kept as
  // plain text. It is copied, so a temporary string may be passed.
  void addPlain(const char* name) { add("%s", name); }

  // The returned count is what the builders hand back and what request stores as the size of the
  // table. Names left out are reported once per build here, not one by one in add.
  int finish(CallbackFunctions* context, const char* catalogue) {
    if (dropped > 0)
      KORVELLA_WARNING(context, "Korvella_getAll", -2, "The %s catalogue holds at most %d names; %d names were left out.\n",
                       catalogue, capacity, dropped);
    return count;
  }
};

// Duplicates the array and each string, so the host can free its list without touching the shared
// table. An empty table gives a null list with count 0.
void copyOut(char* const* table, int count, char*** names, int* numberOfNames) {
  char** copy = count > 0 ? static_cast<char**>(std::calloc(static_cast<size_t>(count), sizeof(char*))) : nullptr;
  // Without memory for the array the host is told 0 names, so the count does not promise entries
  // behind a null list.
  if (count > 0 && !copy) count = 0;
  for (int i = 0; i < count; ++i) copy[i] = Gb_strdup(table[i]);
  if (names) *names = copy;
  else std::free(copy);
  if (numberOfNames) *numberOfNames = count;
}

// Releases a list made by copyOut. The count has to be the one handed out with the list, because
// the array has no end mark; a smaller one would leave strings behind, a larger one would read
// past the array. The pointer is set to null afterwards, so a second call with the same variable
// returns at the first test.
void freeList(char*** names, const int* count) {
  if (!names || !*names) return;
  const int n = count ? *count : 0;
  for (int i = 0; i < n; ++i) std::free((*names)[i]);
  std::free(*names);
  *names = nullptr;
}

// ---- gases --------------------------------------------------------------------------------------

constexpr const char* kBuiltInGases[] = {"Korvella.Ash",          "Korvella.DryAir",
                                         "Korvella.Obsolete_DryAir", "Korvella.SimpleDryAir",
                                         "Korvella.SimpleWater",  "Korvella.SimpleWater2",
                                         "Korvella.ExhaustGas_Lambda_1", "Korvella.DieselExhaustGas_1.5"};
// Moist airs have fixed names no data set lists; without them a host could
// not discover the family at all.
constexpr const char* kMoistAirs[] = {"Korvella.MoistAir", "KorvellaXTR.MoistAir", "VDI4670.MoistAir",
                                      "VDI4670_original.MoistAir", "Korvella.SimpleMoistAir"};

// The order here is the order the host sees. It also decides what is lost when the table is full:
// names added last, the moist airs, are the first to be left out.
int buildGasNames(CallbackFunctions* context) {
  TableBuilder b{Globals_allGasNames, 3000};
  for (const char* name : kBuiltInGases) b.addPlain(name);
  for (int i = 0; i < XTR_NUMBER_OF_MEDIUMS; ++i) b.add("KorvellaXTR.%s", XTR_mediumData[i].identifier);
  b.addPlain("KorvellaXTR.ExhaustGas");
  for (int i = 0; i < VDI4670_NUMBER_OF_MEDIUMS; ++i) b.add("VDI4670.%s", VDI4670_mediumNames[i]);
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i) b.add("VDIWA2006.%s", VDIWA2006_mediumNames[i]);
  // The number of NASA media comes from a call and not from a constant, so it is fetched once
  // before the loop.
  const int nasa = NASA_numMediums();
  for (int i = 0; i < nasa; ++i) b.add("NASA.%s", NASA_capitalizedMediumName(i));
  for (const char* name : kMoistAirs) b.addPlain(name);
  return b.finish(context, "gas");
}

// Offers four fixed names and then those VDIWA2006 media that have vaporization data. The same
// index i must address the data test and the name table.
int buildCondensingGasNames(CallbackFunctions* context) {
  TableBuilder b{Globals_CondensingGasNames, 500};
  for (const char* name : {"Korvella.SimpleWater", "Korvella.SimpleWater2", "KorvellaXTR.Water", "VDI4670.WATER"})
    b.addPlain(name);
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i)
    if (VDIWA2006_hasVaporizationData(i)) b.add("VDIWA2006.%s", VDIWA2006_mediumNames[i]);
  return b.finish(context, "condensing gas");
}

// ---- liquids ------------------------------------------------------------------------------------

void addLiquidRecords(TableBuilder& b, const char* format, const LiquidDatabaseRecord* records, int count) {
  // A record is tested by its key but offered under its list name, and the two may differ. The
  // prefix in format must be the library name that goes with this record array.
  for (int i = 0; i < count; ++i) {
    // The oil SPA2 is kept in the database for its number but never offered.
    if (!records[i].available || std::strcmp(records[i].key, "SPA2") == 0) continue;
    b.add(format, records[i].listName);
  }
}

// Each source brings its own filter: the database arrays go through addLiquidRecords, the
// VDIWA2006 media need liquid density data, and the XTR media are taken over without a test.
int buildLiquidNames(CallbackFunctions* context) {
  TableBuilder b{Globals_allLiquidNames, 1000};
  addLiquidRecords(b, "Korvella.%s", PLM_KorvellaLiquid_data, PLM_KorvellaLiquid_numberOfMediums);
  for (int i = 0; i < XTR_NUMBER_OF_MEDIUMS; ++i) b.add("KorvellaXTR.%s", XTR_mediumData[i].identifier);
  addLiquidRecords(b, "IIR_SWF.%s", IIRSWF_pureCoeffs, PLM_KorvellaLiquidIIRSWF_numberOfMediums);
  addLiquidRecords(b, "BranansRulesOfThumb.%s", PLM_KorvellaLiquidBranansRulesOfThumb_pure,
                   PLM_KorvellaLiquidBranansRulesOfThumb_pure_numberOfMediums);
  addLiquidRecords(b, "Baack2020.%s", PLM_KorvellaLiquidBaack2020_pure, PLM_KorvellaLiquidBaack2020_pure_numberOfMediums);
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i)
    if (VDIWA2006_hasLiquidDensityData(i)) b.add("VDIWA2006.%s", VDIWA2006_mediumNames[i]);
  return b.finish(context, "liquid");
}

// ---- liquid mixtures ----------------------------------------------------------------------------

using LimitsOf = int (*)(int, double*, double*, double*, double*);

// Counterpart of TableBuilder for fixed-size records: the entries are written in place into the
// global array, so there is no allocation for each name and nothing to free.
struct MixtureBuilder {
  int count = 0;
  int dropped = 0;
  void add(const char* format, const char* name, LimitsOf limits, int index) {
    // The limit has to agree with the length of Globals_allLiquidMixtureInfo and with the number
    // quoted in the warning of buildLiquidMixtureInfo.
    if (count >= 42) {
      ++dropped;
      return;
    }
    Globals_LiquidMixtureInfo& r = Globals_allLiquidMixtureInfo[count];
    // The records are later copied to the host as raw bytes, so the whole record is cleared first,
    // including the bytes behind a short name.
    std::memset(&r, 0, sizeof r);
    // Unlike in TableBuilder the room for the name is fixed, so a longer name is cut to the field
    // and still ends in a terminator.
    std::snprintf(r.mediumName, sizeof r.mediumName, format, name);
    limits(index, &r.minMassFraction, &r.maxMassFraction, &r.minVolumeFraction, &r.maxVolumeFraction);
    // A negative minimum marks a kind of fraction the mixture does not support. Minima of 0 for
    // mass and -1 for volume give supportsMassFraction = 1 and supportsVolumeFraction = 0; a
    // minimum of exactly 0 is a valid limit.
    r.supportsMassFraction = r.minMassFraction >= 0 ? 1 : 0;
    r.supportsVolumeFraction = r.minVolumeFraction >= 0 ? 1 : 0;
    ++count;
  }
};

// Index i serves the availability test, the display name and the limits function alike, so
// records, row and limits must all belong to the same database.
void addDatabaseMixtures(MixtureBuilder& b, const char* format, const LiquidConcentrationRecord* records, int count,
                         int row, LimitsOf limits) {
  for (int i = 0; i < count; ++i)
    if (LM_LCMM_KorvellaLiquidDB_recordAvailable(i, row)) b.add(format, records[i].displayName, limits, i);
}

// The Glysantin record stays out: its maker's data are not public, so the
// model refuses it.
int buildLiquidMixtureInfo(CallbackFunctions* context) {
  MixtureBuilder b;
  // The name is already complete, so the format is a bare %s; add takes no name without a format.
  b.add("%s", "Korvella.PropyleneGlycol", LM_LCMM_PropyleneGlycol_getConcentrationLimits, 1);
  addDatabaseMixtures(b, "Korvella.%s", LM_LCMM_KorvellaLiquidDB_data, LM_LCMM_KorvellaLiquidDB_numberOfMixtureMediums,
                      3, LM_LCMM_KorvellaLiquidDB_getConcentrationLimits);
  addDatabaseMixtures(b, "BranansRulesOfThumb.%s", LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_data,
                      LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_numberOfMixtureMediums, 4,
                      LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_getConcentrationLimits);
  addDatabaseMixtures(b, "Baack2020.%s", LM_LCMM_KorvellaLiquidDBBaack2020_data,
                      LM_LCMM_KorvellaLiquidDBBaack2020_numberOfMixtureMediums, 5,
                      LM_LCMM_KorvellaLiquidDBBaack2020_getConcentrationLimits);
  // These records have no availability test, so each one is offered until the array is full.
  for (int i = 0; i < LM_LCMM_IIRSWF_numberOfMixtureMediums; ++i)
    b.add("IIR_SWF.%s", LM_LCMM_IIRSWF_mixCoeffs[i].displayName, LM_LCMM_IIRSWF_getConcentrationLimits, i);
  if (b.dropped > 0)
    KORVELLA_WARNING(context, "Korvella_getAllLiquidMixtureNames", -2,
                     "The liquid-mixture catalogue holds at most 42 records; %d were left out.\n", b.dropped);
  return b.count;
}

// ---- VLE fluids ---------------------------------------------------------------------------------

// Whether "<library>.<medium>" reads back as that one medium without options.
// A fluid or coefficient file of the data folder may be called anything, but
// a '|' splits a medium name and a '(' opens its options: such a file cannot
// be named, and a catalogue entry for it would only fail.
bool namesOneMedium(const char* library, const char* medium) {
  CallbackFunctions quiet;  // the parser's complaints are not the host's
  // The local context is initialised before the parser sees it and cleared after the parsed
  // information is destroyed, as the parser was given a pointer to it.
  CallbackFunctions_initialize(&quiet);
  const std::string complete = std::string(library) + "." + medium;
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(complete.c_str(), &quiet);
  bool one = false;
  // The test parses the name just as it would be offered and looks at the outcome, so the parser's
  // own rules decide and need not be repeated here. A name that cannot be parsed gives no info and
  // counts as unusable.
  if (info && Korvella_CMediumMixtureInformation_componentCount(info) == 1) {
    const Korvella_CMediumInformation* component = info->get(info, 0);
    // The parameter text must be present and empty, and the medium must come back as it went in,
    // apart from upper and lower case. The pointers are tested first because the later terms read
    // through them. The result is settled before info is destroyed below.
    one = component && component->medium && component->parameters && !*component->parameters &&
          strcasecmp(component->medium, medium) == 0;
  }
  if (info) info->destroy(info);
  CallbackFunctions_clear(&quiet);
  return one;
}

// Compares the last four characters without regard to case. For "R32.fld" n is 7, so ext points at
// index 3 and reads ".fld". Names shorter than four characters are turned away first, as the
// pointer would otherwise start before the text.
bool hasFluidFileExtension(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* ext = name + n - 4;
  return strcasecmp(ext, ".FLD") == 0 || strcasecmp(ext, ".PPF") == 0 || strcasecmp(ext, ".MIX") == 0;
}

void addRefpropFiles(TableBuilder& b, const char* dataPath) {
  const std::string folder = std::string(dataPath) + "/Refprop";
  // Loading the library serves as a test: if it cannot be loaded, its fluid files are of no use to
  // the host and none is listed. No routine of it is called here, so it is unloaded again at the
  // end.
  void* library = LoadDynamicLibrary(folder.c_str(), "librefprop.so", nullptr);
  if (!library) return;
  if (DIR* dir = opendir(folder.c_str())) {
    // readdir gives the entries in no fixed order, so the order of the Refprop names may differ
    // between machines.
    while (const dirent* entry = readdir(dir)) {
      const std::string path = folder + "/" + entry->d_name;
      struct stat st {};
      // stat follows symbolic links, so a link to a fluid file counts as a file. Directories, "."
      // and ".." among them, drop out here, as do entries that cannot be examined.
      if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!hasFluidFileExtension(entry->d_name)) continue;
      // The bridge opens a fluid file by its name; one it would refuse is not offered.
      if (Korvella::safeFileNamePart(entry->d_name) != entry->d_name) continue;
      // The costliest test comes last, since it builds a context and runs the parser for each file
      // that is left.
      if (!namesOneMedium("Refprop", entry->d_name)) continue;
      // The file extension stays part of the medium name, as in "Refprop.R32.FLD".
      b.add("Refprop.%s", entry->d_name);
    }
    closedir(dir);
  }
  unloadDynamicLibrary(library);
}

// The list is read into a buffer that holds it whole: a cut list would end
// in a broken name. A failed call lists nothing.
void addCoolPropFluids(TableBuilder& b, const char* dataPath) {
  void* library = Korvella::CoolPropModel::loadLibrary(std::string(dataPath) + "/CoolProp");
  const auto getList = Korvella::CoolPropModel::libraryRoutines().get_global_param_string;
  // Either the library or this one routine may be absent; both cases leave the catalogue without
  // CoolProp fluids and are not reported.
  if (!library || !getList) return;
  std::vector<char> list;
  // Tries 2048 bytes, then 4096 and so on up to 16 MiB (2 to the power 24), asking for the full
  // list anew each time.
  for (size_t size = 2048; size <= (size_t{1} << 24); size *= 2) {
    list.assign(size, '\0');
    if (getList("FluidsList", list.data(), static_cast<int>(size)) != 1) return;
    // Ends the text within the buffer whatever the routine wrote, so the strlen below cannot run
    // past it.
    list.back() = '\0';
    // A text that fills the buffer up to the terminator may have been cut. With 2048 bytes a
    // length of 2046 is accepted, while 2047 leads to another round with 4096.
    if (std::strlen(list.data()) < size - 1) break;
    // The largest buffer was full as well, so the list may be cut and is given up as a whole.
    if (size == (size_t{1} << 24)) return;
  }
  // The list is split in place at its commas, and position carries the place between the calls.
  // The pieces point into list, which therefore must not change during the loop; addPlain copies
  // what is kept.
  char* position = nullptr;
  for (char* piece = Gb_localStrTok(list.data(), ",", &position); piece;
       piece = Gb_localStrTok(nullptr, ",", &position)) {
    if (*piece) b.addPlain(Korvella::CoolPropModel::catalogueName(piece).c_str());
  }
}

// The cubic model needs a critical point, so both values must be finite and above zero. The
// isfinite tests also turn away NaN and infinity, and infinity would pass the comparisons with
// zero. Index i is the one of VDIWA2006_mediumNames.
bool cubicModelCanBuild(int i) {
  const double Tc = VDIWA2006_criticalTemperature[i], pc = VDIWA2006_criticalPressure[i];
  return std::isfinite(Tc) && std::isfinite(pc) && Tc > 0 && pc > 0;
}

constexpr const char* kCurveArrayRefrigerants[] = {"R407C", "CO2", "R134a", "R1234yf", "R410A", "Water"};
// Each entry holds a '|' and would fail namesOneMedium, so these names go into the table directly.
constexpr const char* kFixedVLEMixtures[] = {"Korvella.ParaHydrogen|Korvella.OrthoHydrogen",
                                            "KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF"};

// Collects the names from the compiled-in tables and, where a data path is set, from the external
// libraries. The result is kept for the process, so a data folder set or filled after a successful
// build does not change the catalogue.
int buildVLEFluidNames(CallbackFunctions* context) {
  TableBuilder b{Globals_allVLEFluidNames, 3000};
  // The visible Helmholtz names are a list of their own that is filled on first use. The loop
  // tests the pointer again, so a list that is still absent afterwards adds nothing.
  if (!Globals_visibleHelmholtzVLEFluidNames) Korvella::HelmholtzModel::InitializeNameList();
  for (int i = 0; i < Globals_visibleHelmholtzVLEFluidNamesLength && Globals_visibleHelmholtzVLEFluidNames; ++i)
    if (namesOneMedium("Korvella", Globals_visibleHelmholtzVLEFluidNames[i]))
      b.add("Korvella.%s", Globals_visibleHelmholtzVLEFluidNames[i]);
  // These two carry options in parentheses, which namesOneMedium would reject, so they are added
  // without that test.
  b.addPlain("Korvella.CO2(EOS=RuxlibReferenceProperties)");
  b.addPlain("Korvella.CO2(EOS=RuxlibTechnical)");
  for (const char* name : kCurveArrayRefrigerants) b.add("VivadidaZA.%s", name);
  // Without a data path there is no folder to search, and the names from both external libraries
  // are skipped.
  if (const char* dataPath = Gb_getDataPath()) {
    addRefpropFiles(b, dataPath);
    addCoolPropFluids(b, dataPath);
  }
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i)
    if (cubicModelCanBuild(i)) b.add("VDIWA2006.%s", VDIWA2006_mediumNames[i]);
  for (int i = 0; i < XTR_NUMBER_OF_MEDIUMS; ++i) b.add("KorvellaXTR.%s", XTR_mediumData[i].identifier);
  // Mixtures with fixed names, which no data set lists. Water-ammonia needs
  // its mixture table, which a data folder set by the host may lack.
  for (const char* name : kFixedVLEMixtures) b.addPlain(name);
  if (Korvella::HelmholtzMixture::waterAmmoniaTableAvailable()) b.addPlain("Korvella.Water|Korvella.Ammonia");
  return b.finish(context, "VLE fluid");
}

using Builder = int (*)(CallbackFunctions*);

// The whole request runs under the family's mutex, so a table is built once
// and never read half-built by another thread.
void request(KorvellaMutex mutex, Builder build, char** table, int* tableCount, char*** names, int* count) {
  // The callers are C functions of the library's interface, and no exception may leave them. A
  // failure shows to the host as a null list with count 0.
  try {
    Gb_initialize();
    korvella::StackContext context;
    // Declared after the context, so it is destroyed first: the mutex is released while the
    // context it was taken with still exists.
    korvella::ContextLock lock(context, mutex);
    // A count of 0 means not built yet, so a build that found no names is repeated on the next
    // request.
    if (*tableCount <= 0) *tableCount = build(context);
    // Copying happens under the lock too, so the table and its count belong together.
    copyOut(table, *tableCount, names, count);
  } catch (...) {
    if (names) *names = nullptr;
    if (count) *count = 0;
  }
}

}  // namespace

extern "C" {

// This catalogue and the adsorption names share the VLE mutex, the two gas catalogues share the
// gas mutex, and liquids and liquid mixtures share the liquid one. Each table must be reached
// through the same mutex everywhere.
KORVELLA_API void Korvella_getAllVLEFluidNames(char*** names, int* count) {
  request(KORVELLA_MUTEX_lock_vle, buildVLEFluidNames, Globals_allVLEFluidNames, &Globals_numberOfAllVLEFluidNames,
          names, count);
}
KORVELLA_API void Korvella_getAllGasNames(char*** names, int* count) {
  request(KORVELLA_MUTEX_lock_gas, buildGasNames, Globals_allGasNames, &Globals_numberOfAllGasNames, names, count);
}
KORVELLA_API void Korvella_getAllCondensingGasNames(char*** names, int* count) {
  request(KORVELLA_MUTEX_lock_gas, buildCondensingGasNames, Globals_CondensingGasNames,
          &Globals_numberOfCondensingGasNames, names, count);
}
KORVELLA_API void Korvella_getAllLiquidNames(char*** names, int* count) {
  request(KORVELLA_MUTEX_lock_liq, buildLiquidNames, Globals_allLiquidNames, &Globals_numberOfAllLiquidNames, names,
          count);
}

KORVELLA_API void Korvella_getAllLiquidMixtureNames(LiquidMixtureInfoIntern** records, int* count) {
  // The records are copied as raw bytes between the two types. The assertion checks their size
  // alone, so a change to the fields of one has to be made in the other in the same order.
  static_assert(sizeof(LiquidMixtureInfoIntern) == sizeof(Globals_LiquidMixtureInfo));
  try {
    Gb_initialize();
    korvella::StackContext context;
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_liq);
    // Follows the same rule as request: built under the lock on first use, and again as long as
    // the count is 0.
    if (Globals_numberOfAllLiquidMixtureInfo <= 0) Globals_numberOfAllLiquidMixtureInfo = buildLiquidMixtureInfo(context);
    const int n = Globals_numberOfAllLiquidMixtureInfo;
    auto* copy = n > 0 ? static_cast<LiquidMixtureInfoIntern*>(
                             std::calloc(static_cast<size_t>(n), sizeof(LiquidMixtureInfoIntern)))
                       : nullptr;
    if (copy) std::memcpy(copy, Globals_allLiquidMixtureInfo, static_cast<size_t>(n) * sizeof *copy);
    if (records) *records = copy;
    else std::free(copy);
    // Gives 0 when the copy could not be allocated, so a count above zero does not come with a
    // failed copy.
    if (count) *count = copy ? n : 0;
  } catch (...) {
    if (records) *records = nullptr;
    if (count) *count = 0;
  }
}
// The names lie inside the records, so one free releases everything and no count is needed.
KORVELLA_API void Korvella_getAllLiquidMixtureNames_freeMemory(LiquidMixtureInfoIntern** records) {
  if (!records) return;
  std::free(*records);
  *records = nullptr;
}

KORVELLA_API void Korvella_getAllAdsorptionAndAbsorptionNames(char*** names, char*** displayNames, int* count) {
  try {
    Gb_initialize();
    korvella::StackContext context;
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_vle);
    // Names and display names are kept in two parallel global tables, each with its own count. If
    // the water-ammonia pair is due but cannot be appended, the sorbents are not appended either.
    if (Globals_numberOfAdsorptionAndAbsorptionNames <= 0) {
      // The absorption pair first, where its mixture table is (as in the VLE
      // catalogue); the sorbents follow in their table's order.
      if (!Korvella::HelmholtzMixture::waterAmmoniaTableAvailable() ||
          Gb_appendAdsorptionAndAbsorptionName("KORVELLA.WATER|KORVELLA.AMMONIA", "Water & Ammonia"))
        Korvella::appendAdsorptionNamesToGlobalList();
    }
    // Takes the shorter of the two tables, so each name handed out has a display name at the same
    // index.
    const int n = std::min(Globals_numberOfAdsorptionAndAbsorptionNames,
                           Globals_numberOfPrettyAdsorptionAndAbsorptionNames);
    char** nameCopy = nullptr;
    char** displayCopy = nullptr;
    int nameCount = 0, displayCount = 0;
    // Both copies go to local variables first, so the host sees either the full pair of lists or
    // none.
    copyOut(Globals_AdsorptionAndAbsorptionNames, n, &nameCopy, &nameCount);
    copyOut(Globals_PrettyAdsorptionAndAbsorptionNames, n, &displayCopy, &displayCount);
    // Both lists have one length for the host, so a half-failed copy gives none.
    if (nameCount != n || displayCount != n) {
      freeList(&nameCopy, &nameCount);
      freeList(&displayCopy, &displayCount);
      nameCount = 0;
    }
    // A list the host did not ask for is released here, strings included. At this point both lists
    // have nameCount entries, which is why that count serves for the display names as well.
    if (names) *names = nameCopy;
    else freeList(&nameCopy, &nameCount);
    if (displayNames) *displayNames = displayCopy;
    else freeList(&displayCopy, &nameCount);
    if (count) *count = nameCount;
  } catch (...) {
    if (names) *names = nullptr;
    if (displayNames) *displayNames = nullptr;
    if (count) *count = 0;
  }
}
// One count covers both lists, as they were handed out with equal length. The lists are set to
// null, but the count keeps its value.
KORVELLA_API void Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(char*** names, char*** displayNames,
                                                                         int* count) {
  freeList(names, count);
  freeList(displayNames, count);
}

KORVELLA_API void Korvella_getAllVLEFluidNames_freeMemory(char*** names, int* count) { freeList(names, count); }
KORVELLA_API void Korvella_getAllGasNames_freeMemory(char*** names, int* count) { freeList(names, count); }
KORVELLA_API void Korvella_getAllCondensingGasNames_freeMemory(char*** names, int* count) { freeList(names, count); }
KORVELLA_API void Korvella_getAllLiquidNames_freeMemory(char*** names, int* count) { freeList(names, count); }
}
