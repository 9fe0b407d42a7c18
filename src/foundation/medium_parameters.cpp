/*
 * Decides which parameters of a medium name count for a model family and builds the name a shared
 * model is filed under. Korvella_mediumNameForKey splits the parameter list of each component with
 * entriesOf, asks read whether the family's table knows the name, and joins the accepted entries
 * into a new name. Dropped names go into one error message, which Korvella_firstReportOf lets
 * through once per complete name. The tables are constant; the only shared state is the set of
 * reported names, guarded by its own mutex, so callers on several threads need no lock for it.
 */
#include "foundation/medium_parameters.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/medium_information.h"
#include "foundation/message.h"

namespace {

// ---- the parameters each family reads ----------------------------------------------
// A name added to a model's option readers belongs here too; names ending in
// '_' stand for every name that starts with them.

// Read by the gas models: the factory, the pure-gas kinds, exhaust gas.
#define KORVELLA_GAS_PARAMETERS                                                                   \
  "VERBOSELEVEL", "REFERENCESTATE", "MIX", "CP", "RHO", "USELIQUIDMODEL", "REFPROPCPPMODEL",       \
      "IAPWSHYLANDWEXLER", "LAMBDA", "T_INTAKE", "P_INTAKE", "PHI_INTAKE", "N", "M", "X_CO", "X_H2", \
      "X_CH4", "X_O2", "X_CNHM", "SHOWINFO"

// Read by the liquid models: the factory, nanofluid particles, the simple oil,
// user liquids and their export.
#define KORVELLA_LIQUID_PARAMETERS                                                                     \
  "VERBOSELEVEL", "REFERENCESTATE", "CP", "D", "RHO", "DENSITY", "LAMBDA", "TYPE", "ETAMETHOD",        \
      "ETAFCN", "LAMBDAMETHOD", "LAMBDAFCN", "C", "CONCENTRATION", "XI", "XINANO", "CONFIG",            \
      "PLM_SIMPLEOIL_RHO_T_C", "RHO_MAN", "PLM_SIMPLEOIL_RHO_T_MAN", "PLM_SIMPLEOIL_RHO_EXP", "CP_SG",  \
      "CP_SLOPE", "ETA_T0", "ETA_T1", "ETA_T2", "ETA_NU0", "ETA_NU1", "ETA_NU2", "ETA_ETA0", "ETA_ETA1", \
      "ETA_ETA2", "ETA_EXP", "LAMBDA_T0", "LAMBDA_T1", "LAMBDA_LAMBDA0", "LAMBDA_LAMBDA1", "FILENAME",   \
      "CONTENT", "EXPORT_CODE", "TABLENAME"

// Read by the VLE fluid models themselves. Cubic, solution and sorption
// models also build pure gases and liquids from their components, so the
// VLE family reads the gas and liquid parameters as well.
#define KORVELLA_VLEFLUID_PARAMETERS                                                                     \
  /* model core and registry */                                                                         \
  "VERBOSELEVEL", "COMPUTETRANSPORTPROPERTIES", "INTERPOLATETRANSPORTPROPERTIES", "COMPUTESURFACETENSION", \
      "SMOOTHDENSITY", "SPEEDOFSOUNDMODEL", "TWOPHASEVISCOSITYMODEL", "USEOLDTWOPHASEGAMMA", "HREFERENCE",  \
      "PREFERENCE", "SREFERENCE", "TREFERENCE",                                                         \
      /* Helmholtz fluids, their mixtures and ortho/para hydrogen */                                     \
      "FILENAME", "PATH", "EOS", "REF", "RECALCULATE", "RECALCULATE_EXACTLY", "REBUILDPRECALCULATEDTABLES", \
      "EXPORTJSONFORMAT", "DEACTIVATEITERATION", "RESETMODEL", "DEBUGWITHREFPROP", "CHECKVLETABLELIMITS",   \
      "TABULATE", "BELL2018", "PH2OH2REFPROP", "SPINODALS", "PH_TOL_D", "PH_TOL_T", "PS_TOL_D", "PS_TOL_T", "PMIN",       \
      "PMAX", "STEPSP", "STEPSPSAT", "STEPSTREL",                                                       \
      /* solutions */                                                                                    \
      "MEDIUMNAME", "MOLARMASS", "EXPOSECONCENTRATION", "REDUCTIONCURVE", "SATCURVE", "XI_LIQ_MAX",         \
      "A1_FACTOR", "A2_FACTOR", "A3_FACTOR", "A4_FACTOR", "B1_FACTOR", "B2_FACTOR", "B3_FACTOR",          \
      "B4_FACTOR", "CRITICALTRANSITION", "MIRROREXTRAPOLATION", "SPINODALREDUCTION",                      \
      /* table models */                                                                                 \
      "XI", "P", "H", "SAVEFORMAT", "NEWFILENAME", "TABLENAME", "EXPORT_CODE", "NOSTATELIMITATION",         \
      "NSTEPSAT", "NUMBEROFCUTOFFPOINTS", "SPH", "SPH_INCONSISTENT", "USEOLDONEPHASEGAMMA",                \
      "CRITICALPRESSUREINCREASE", "EXTRAPOLATELOWENTHALPYEDGE", "NOSURFACETENSION",                       \
      "NOTRANSPORTPROPERTIES", "NOTWOPHASEREGIONFIX", "IGNOREANALYTICDERIVATIVES",                        \
      "IGNORENUMERICDERIVATIVES", "REBUILD_", "OPTIMIZE_", "ENDITER", "EXTRAPOLATIONMODE", "HCHECKMAX",     \
      "HCHECKMIN", "HFITMAX", "HFITMIN", "ITERMAX1", "ITERMAX2", "ITERMIN", "LAMBDAREDUCTION1",            \
      "LAMBDAREDUCTION2", "MINIMIZESIGNCHANGES", "NORMALIZE", "NOSIGFIX", "NOSIGMAFIX",                    \
      "OUTPUTDEBUGRESIDUUM", "OUTPUTDEBUGTABLES", "PCHECKMAX", "PCHECKMIN", "PFITMAX", "PFITMIN",           \
      "REGIONEXTENSION", "SIGMAFIXFACTOR", "SPH_SIGMA_BETA", "SPH_SIGMA_CP", "SPH_SIGMA_D", "SPH_SIGMA_T", \
      "STARTITER", "SUPERDENSECHECKPOINTS", "TWOPHASEWEIGHT", "USENORMALSPLINES",                          \
      /* test models */                                                                                  \
      "CONSTRUCTORWAIT", "CONSTRUCTORWAITMESSAGES",                                                      \
      /* the outside-library bridges */                                                                  \
      "ETA", "TCX", "STN", "EOSMIX", "ETAMIX", "TCXMIX", "STNMIX", "GASCONSTANT", "GERG", "HYBRIDMODE",      \
      "IGNOREBOUNDS", "INTERPOLATETWOPHASEPROPERTIES", "MIXTUREREFSTATE", "NAME", "PREOS",                 \
      "REFPROPSATSPLINE", "RETURNERRORS", "CAS", "CONDUCTIVITY", "VISCOSITY", "DEBUG", "ENABLE_EXTTP",     \
      "ENABLE_TTSE", "RHO_SMOOTHING_XEND", "TWOPHASE_DERIVSMOOTHING_XEND",                                \
      KORVELLA_GAS_PARAMETERS, KORVELLA_LIQUID_PARAMETERS

// The gas and liquid lists are expanded into this array as well, so a name such as VERBOSELEVEL
// stands in it three times. The lookup stops at the first match, so a repeated entry changes no
// result.
constexpr std::string_view kVLEFluidParameters[] = {KORVELLA_VLEFLUID_PARAMETERS};
constexpr std::string_view kGasParameters[] = {KORVELLA_GAS_PARAMETERS};
constexpr std::string_view kLiquidParameters[] = {KORVELLA_LIQUID_PARAMETERS};

#undef KORVELLA_VLEFLUID_PARAMETERS
#undef KORVELLA_GAS_PARAMETERS
#undef KORVELLA_LIQUID_PARAMETERS

// The rows of kFamilies must stand in the order of the KorvellaMediumFamily values, because the
// enum value is used as the row index and the index is cast back to the enum. The value none is 4,
// equal to the row count, and is recognised by being out of range. A new family needs its row and
// its enum value at the same position, before none.
struct FamilyTable {
  const char* prefix;
  // Inserted into the error text, as in "no gas model reads".
  const char* description;
  // NULL is allowed together with count 0: the lookup loop then never touches the pointer, and
  // every name counts as unread.
  const std::string_view* names;
  size_t count;
};

// The real-mixture model reads no parameter.
constexpr FamilyTable kFamilies[] = {
    {"VLEFluid", "VLE fluid", kVLEFluidParameters, std::size(kVLEFluidParameters)},
    {"Gas", "gas", kGasParameters, std::size(kGasParameters)},
    {"Liquid", "liquid", kLiquidParameters, std::size(kLiquidParameters)},
    {"RealMixture", "real-mixture", nullptr, 0},
};

// The sizes are compared first, so one index is valid for both views. The casts to unsigned char
// are needed because toupper is undefined for negative char values.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool read(const FamilyTable& family, std::string_view name) {
  for (size_t i = 0; i < family.count; ++i) {
    const std::string_view known = family.names[i];
    // A table name ending in '_' matches only names that are longer than itself: "rebuild_x" (9
    // characters) matches "REBUILD_" (8), while "REBUILD_" alone does not. Other table names must
    // match in full, so "ETA_T" is not accepted because of "ETA_T0". The call to back() requires
    // that no table name is empty.
    if (known.back() == '_' ? name.size() > known.size() && equalIgnoringCase(name.substr(0, known.size()), known)
                            : equalIgnoringCase(name, known))
      return true;
  }
  return false;
}

// ---- parameter lists ---------------------------------------------------------------

struct Entry {
  // Both views own nothing; they point into the parameter text and are valid only as long as that
  // text is.
  std::string_view name;
  std::string_view text;  // name, '=' and value as written
};

// The entries of a parameter list; false when the list is not well formed.
bool entriesOf(const char* parameters, std::vector<Entry>* entries) {
  // Each round takes a name, an optional '=' with its value, and then a comma or the end. The list
  // must not be NULL. Entries are appended as they are found, so after a false return the vector
  // may hold the ones before the fault and must not be used.
  Korvella_CMediumInformationParser parser;
  Korvella_CMediumInformationParser_initialize(&parser, parameters, std::strlen(parameters));
  for (;;) {
    Korvella_CMediumInformationToken name = Korvella_CMediumInformationParser_getNextToken(&parser);
    if (name.error != TCMITE_none) return false;
    // The end is accepted where a name could start, so an empty list is well formed and yields no
    // entries.
    if (name.kind == TCMITK_end) return true;
    if (name.kind != TCMITK_text || name.length == 0) return false;
    const char* end = name.begin + name.length;
    // This token is either the '=' of the current entry or already the separator behind a name
    // without a value.
    Korvella_CMediumInformationToken next = Korvella_CMediumInformationParser_getNextToken(&parser);
    if (next.error != TCMITE_none) return false;
    if (next.kind == TCMITK_equals) {
      Korvella_CMediumInformationToken value = Korvella_CMediumInformationParser_getNextToken(&parser);
      // The value may be of any kind except a separator or the end, so "CP=" and "CP=,N=1" both
      // make the list malformed.
      if (value.error != TCMITE_none || value.kind == TCMITK_equals || value.kind == TCMITK_comma ||
          value.kind == TCMITK_end)
        return false;
      // The entry now reaches to the end of the value, and one more token is read so that next is
      // the separator in both cases.
      end = value.begin + value.length;
      next = Korvella_CMediumInformationParser_getNextToken(&parser);
      if (next.error != TCMITE_none) return false;
    }
    // "CP=1,N" gives two entries: name "CP" with text "CP=1", and name "N" with text "N".
    entries->push_back({{name.begin, name.length}, {name.begin, static_cast<size_t>(end - name.begin)}});
    if (next.kind == TCMITK_end) return true;
    if (next.kind != TCMITK_comma) return false;
  }
}

// ---- one report per medium name ----------------------------------------------------

// Names already reported. A host that makes up ever new names would grow the
// set without end; it is emptied when full, so such a name may be reported
// again much later.
constexpr size_t kMaxReportedNames = 4096;
// Lookup and insertion happen under one hold of this lock, so two threads reporting the same name
// cannot both be told they are first.
std::mutex g_reportedLock;
std::unordered_set<std::string> g_reported;

}  // namespace

bool Korvella_firstReportOf(const std::string& name) {
  std::lock_guard<std::mutex> guard(g_reportedLock);
  if (g_reported.count(name)) return false;
  // Done after the lookup and before the insertion: a known name never empties the set, and the
  // new name survives the emptying.
  if (g_reported.size() >= kMaxReportedNames) g_reported.clear();
  g_reported.insert(name);
  return true;
}

// The comparison is case-sensitive, unlike that of parameter names: "Gas" gives gas, "gas" gives
// none. A NULL prefix skips the loop and also gives none.
KorvellaMediumFamily Korvella_mediumFamilyOfPrefix(const char* prefix) {
  for (size_t i = 0; prefix && i < std::size(kFamilies); ++i)
    if (std::strcmp(prefix, kFamilies[i].prefix) == 0) return static_cast<KorvellaMediumFamily>(i);
  return KorvellaMediumFamily::none;
}

// The name needs no terminating zero, since its length is passed along.
bool Korvella_mediumParameterIsRead(KorvellaMediumFamily family, const char* name, size_t length) {
  const auto index = static_cast<size_t>(family);
  if (index >= std::size(kFamilies)) return true;
  return read(kFamilies[index], std::string_view(name, length));
}

std::string Korvella_mediumNameForKey(KorvellaMediumFamily family, Korvella_CMediumMixtureInformation* information,
                                      CallbackFunctions* context) {
  // A NULL name is treated as an empty one.
  const std::string complete = information->completeMediumName ? information->completeMediumName : "";
  const auto index = static_cast<size_t>(family);
  if (index >= std::size(kFamilies)) return complete;
  const FamilyTable& table = kFamilies[index];
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  std::string rebuilt, unknown;
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* component = information->get(information, i);
    const char* parameters = component && component->parameters ? component->parameters : "";
    // entriesOf only appends, so the entries of the previous component have to go first.
    entries.clear();
    std::string kept;
    if (!entriesOf(parameters, &entries)) {
      // The list is kept whole, and none of its names is counted as unknown.
      kept = parameters;
    } else {
      for (const Entry& e : entries) {
        if (read(table, e.name)) {
          if (!kept.empty()) kept += ',';
          kept += e.text;
        } else {
          if (!unknown.empty()) unknown += ", ";
          unknown += e.name;
        }
      }
    }
    if (i) rebuilt += '|';
    // A missing component or part adds nothing here, but the '.' is still written, so the other
    // components keep their positions.
    rebuilt += component && component->library ? component->library : "";
    rebuilt += '.';
    rebuilt += component && component->medium ? component->medium : "";
    // Under the gas family, library "Gas", medium "X" and parameters "CP=1,FOO=2" give
    // "Gas.X(CP=1)" with FOO unknown. With "FOO=2" alone the brackets vanish too, so the key
    // equals that of the name written without parameters.
    if (!kept.empty()) rebuilt += "(" + kept + ")";
  }
  // With nothing dropped, the name is returned exactly as written, because the rebuilt one may
  // differ from it in the text between entries.
  if (unknown.empty()) return complete;
  // The complete name is the report key, so another value of the same unread parameter is reported
  // again although it leads to the same rebuilt name.
  if (Korvella_firstReportOf(complete))
    KORVELLA_ERROR(context, "Korvella_mediumNameForKey", -2,
                   "The medium name \"%s\" has parameters that no %s model reads: %s. They are ignored.\n",
                   complete.c_str(), table.description, unknown.c_str());
  return rebuilt;
}
