// RefpropModel: the library binding (loading, routine table, the process-wide
// active model and lock), the applicability test with the mixture-file
// reader, construction, the object caches and destruction.
#include "vlefluid/external/refprop_model.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/external/bridge_common.h"
#include "vlefluid/external/refprop_files.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_saturation_table.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

namespace Korvella {

namespace Refprop {

namespace {
// The model whose fluids the library holds at the moment, null when there is none. The library
// keeps one set-up for the process, so checkCurrentMedium compares this pointer before a model
// relies on the library's state.
RefpropModel* g_activeModel = nullptr;
int g_linuxErrorShown = 0;
constexpr const char* kLibraryFile = "librefprop.so";
}  // namespace

int* linuxErrorShown() { return &g_linuxErrorShown; }

// A missing routine from this list does not make a library unusable, so its pointer may be null
// after resolveRoutines and has to be tested before a call, as setupDynamicMixture does with
// FLAGSdll. The comparison uses the documented spelling, whichever form is being looked up.
bool isOptionalRoutine(const char* name) {
  return std::strcmp(name, "PHFL1Nuvdll") == 0 || std::strcmp(name, "MELTTdll") == 0 ||
         std::strcmp(name, "SUBLTdll") == 0 || std::strcmp(name, "FLAGSdll") == 0;
}

namespace {

// The names a build may give a routine: as the library's documentation
// writes it, all lower case (some compilers), and lower case with the
// trailing underscore plain gfortran adds.
enum class NameForm { documented, lower, lowerUnderscore };

// Only the ASCII letters A to Z change; digits stay. PHFL1Nuvdll becomes phfl1nuvdll in the lower
// form and phfl1nuvdll_ in the underscore form.
std::string formOf(const char* name, NameForm form) {
  std::string out = name;
  if (form == NameForm::documented) return out;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (form == NameForm::lowerUnderscore) out += '_';
  return out;
}

// Fills the table from one form of the names; the number of routines the
// model needs that are missing, and the first of them.
int resolveInForm(void* handle, NameForm form, Routines& routines, const char** firstMissing) {
  int missing = 0;
  *firstMissing = nullptr;
// Expanded once for each routine in the list. Each expansion assigns its pointer even when the
// lookup fails, so a pass leaves nothing behind from an earlier form and the table never mixes two
// forms. A null handle gives null pointers throughout.
#define KORVELLA_REFPROP_RESOLVE(name, type)                                                   \
  routines.name =                                                                              \
      reinterpret_cast<type>(handle ? dlsym(handle, formOf(#name, form).c_str()) : nullptr);   \
  if (!routines.name && !isOptionalRoutine(#name)) {                                           \
    if (!*firstMissing) *firstMissing = #name;                                                 \
    ++missing;                                                                                 \
  }
  KORVELLA_REFPROP_ROUTINES(KORVELLA_REFPROP_RESOLVE)
#undef KORVELLA_REFPROP_RESOLVE
  return missing;
}

}  // namespace

// Returns null when the table is complete, otherwise the name of the first needed routine that is
// missing, spelled in the form that came closest.
const char* resolveRoutines(void* handle, Routines& routines) {
  // The first form under which every needed routine resolves serves the
  // whole table; without one, the form that came closest names what is
  // missing.
  const char* report = nullptr;
  // One more than the table can lack, so the first form tried is always recorded and report is set
  // whenever the loop runs to its end.
  int fewest = kRoutineCount + 1;
  NameForm closest = NameForm::documented;
  for (NameForm form : {NameForm::documented, NameForm::lower, NameForm::lowerUnderscore}) {
    const char* missing = nullptr;
    const int count = resolveInForm(handle, form, routines, &missing);
    if (count == 0) return nullptr;
    // On a tie the earlier form stays. If the three forms lack 5, 2 and 2 routines, the lower-case
    // form without underscore is the one reported.
    if (count < fewest) {
      fewest = count;
      report = missing;
      closest = form;
    }
  }
  const char* ignored = nullptr;
  // The last pass of the loop left the table filled from the underscore form, so the closest form
  // is resolved once more to give the caller its pointers.
  resolveInForm(handle, closest, routines, &ignored);
  // Keeps the returned text alive after the return. It holds until the next failing call on the
  // same thread.
  thread_local std::string name;
  name = formOf(report, closest);
  return name.c_str();
}

// The second parameter is ignored. With a null folder the handle stays as the caller set it, so it
// should be null beforehand.
void LoadRefpropLibrary(const char* folder, const char*, void** handle, int* shown) {
  if (folder) *handle = LoadDynamicLibrary(folder, kLibraryFile, shown);
}

void takeRefpropLock(CallbackFunctions* context) {
  Korvella_takeLock(context, KORVELLA_MUTEX_lock_refprop);
}
void releaseRefpropLock(CallbackFunctions* context) {
  Korvella_releaseLock(context, KORVELLA_MUTEX_lock_refprop);
}

// herr must have room for kErrorLength + 1 characters, as in ErrorBuffer; the whole buffer is
// zeroed so that no part of an old message shows behind a shorter new one.
void clearError(int& ierr, char* herr) {
  ierr = 0;
  std::memset(herr, 0, kErrorLength + 1);
}

const char* errorText(char* herr) {
  // The library fills a fixed-length field and adds no terminator, so the last byte is set here
  // before the text is used as a C string.
  herr[kErrorLength] = '\0';
  return herr;
}

// One component that carries the option is enough. The name is tried as a Boolean, a string and a
// number in turn, because each getter looks for its own type.
bool hasOption(Korvella_CMediumMixtureInformation* info, const char* name,
               CallbackFunctions* context) {
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    if (c->getBooleanParameter(c, name, 0, context) || c->getStringParameter(c, name, 0, context) ||
        c->getDoubleParameter(c, name, 0, context))
      return true;
  }
  return false;
}

// Model codes are three characters; the library reads exactly that many.
void copyCode(char* target, const char* code) {
  // No terminator is written, so callers either pass a zeroed buffer one longer than the code or
  // pack several codes side by side. "DL" becomes "DL " and a null code becomes three blanks.
  std::memset(target, ' ', kCodeLength);
  for (int i = 0; i < kCodeLength && code && code[i]; ++i) target[i] = code[i];
}

}  // namespace Refprop

using namespace Refprop;

namespace {

constexpr const char* kTestName = "RefpropModel";
constexpr const char* kConstructorName = "RefpropModel::RefpropModel";
constexpr const char* kSetupName = "RefpropModel::setupDynamicMixture";
constexpr const char* kSetupDebugName = "RefpropModel::setupDynamicMixture()";

// Finds the part anywhere in the text and with regard to case; it is not a test of the ending. A
// null text contains nothing.
bool contains(const char* text, const char* part) {
  return text && std::strstr(text, part) != nullptr;
}

std::string folderOf(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                     bool* noDataPath) {
  return Bridge::libraryFolder(info, context, "Refprop", noDataPath);
}

// Loads the library for the test and proves that it has every entry the
// model calls; the handle is closed by the caller.
bool loadForTest(const std::string& folder, void** handle, CallbackFunctions* context) {
  LoadRefpropLibrary(folder.c_str(), nullptr, handle, linuxErrorShown());
  if (!*handle) {
    KORVELLA_FATAL(context, kTestName, -2, "Refprop dll at \"%s\" could not be loaded.\n\n",
                   folder.c_str());
    return false;
  }
  // This table only serves the check and is dropped on return. The constructor loads the library
  // again and fills the model's own table.
  Routines table;
  if (const char* missing = resolveRoutines(*handle, table)) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The Refprop library at \"%s\" does not export %s, which the Refprop model "
                   "needs.\n\n",
                   folder.c_str(), missing);
    return false;
  }
  return true;
}

// Closes the test's library handle on every way out of ThisModelMightBeApplicable, including the
// many refusals. It closes nothing when no library was loaded.
class HandleCloser {
 public:
  ~HandleCloser() {
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
};

// The component's medium made safe as a file name, or "" when it cannot be.
std::string fileNameOf(const char* medium) { return Helmholtz::safeFileNamePart(medium); }

// The error state separates a medium that belongs to this model but is unusable from one that
// merely is not for it, where false is returned and the state is left alone. Returning false lets
// callers refuse in one statement.
bool refuseWithState(Korvella_CMediumMixtureInformation* info) {
  info->state = TCMMIS_X_error;
  return false;
}

// Finds name in folder without regard to case; reports a missing or
// ambiguous file.
bool locate(const std::string& folder, const std::string& name, std::string* actual,
            Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  // Receives the second match when two files differ only by case, so that the message can name
  // both. On success actual holds the spelling found in the folder, which may differ from the name
  // asked for.
  std::string other;
  switch (findFileIgnoringCase(folder, name, actual, &other)) {
    case FileLookup::found:
      return true;
    case FileLookup::ambiguous:
      KORVELLA_FATAL(context, kTestName, -2,
                     "The Refprop file %s is ambiguous: \"%s/%s\" and \"%s/%s\" differ only by "
                     "case.\n\n",
                     name.c_str(), folder.c_str(), actual->c_str(), folder.c_str(), other.c_str());
      return refuseWithState(info);
    case FileLookup::missing:
      break;
  }
  KORVELLA_FATAL(context, kTestName, -2, "Failed to open \"%s\".\n\n",
                 (folder + "/" + name).c_str());
  return refuseWithState(info);
}

// Replaces the one mixture-file component by the fluid files it lists.
bool expandMixFile(Korvella_CMediumMixtureInformation* info, const std::string& folder,
                   CallbackFunctions* context) {
  // Stays in use until the remove call near the end, so the fluids are appended first and this
  // component is taken out last.
  Korvella_CMediumInformation* mixComponent = info->get(info, 0);
  const std::string name = fileNameOf(mixComponent->medium);
  std::string actual;
  if (name.empty()) {
    KORVELLA_FATAL(context, kTestName, -2, "Failed to open \"%s\".\n\n",
                   (folder + "/" + (mixComponent->medium ? mixComponent->medium : "")).c_str());
    return refuseWithState(info);
  }
  if (!locate(folder, name, &actual, info, context)) return false;
  const std::string path = folder + "/" + actual;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    KORVELLA_FATAL(context, kTestName, -2, "Failed to open \"%s\".\n\n", path.c_str());
    return refuseWithState(info);
  }
  // A mixture file is a few lines; anything far larger is not one.
  constexpr std::streamsize kMaxMixFileSize = 1 << 20;
  // One byte more than the limit is requested: a file of exactly 1048576 bytes passes, while
  // 1048577 bytes read prove it too large without reading the rest.
  std::string text(kMaxMixFileSize + 1, '\0');
  file.read(text.data(), kMaxMixFileSize + 1);
  text.resize(static_cast<size_t>(file.gcount()));
  MixFile mix;
  std::string why;
  if (text.size() > static_cast<size_t>(kMaxMixFileSize) ||
      !parseMixFile(text.data(), text.size(), mix, &why)) {
    // For an oversized file the condition stops before parseMixFile runs, so no reason has been
    // given yet.
    if (why.empty()) why = "the file is too large";
    KORVELLA_FATAL(context, kTestName, -2, "The Refprop mixture file \"%s\" is refused: %s.\n\n",
                   path.c_str(), why.c_str());
    return refuseWithState(info);
  }
  // The options written on the mixture file apply to each fluid in it. With the options EOS=FEQ, a
  // listed R32.FLD becomes the component Refprop.R32.FLD(EOS=FEQ).
  const std::string parameters = mixComponent->parameters ? mixComponent->parameters : "";
  for (const std::string& fluid : mix.files) {
    const std::string component = "Refprop." + fluid + "(" + parameters + ")";
    Korvella_CMediumInformation* parsed = Korvella_CMediumInformation_construct(component.c_str(), context);
    if (!parsed || (parsed->processParameters && !parsed->processParameters(parsed, context))) {
      // Until it is appended the new component belongs to this function and has to be destroyed
      // here. After the append the list holds it, together with the functions to destroy and copy
      // it.
      if (parsed) parsed->destroy(parsed);
      KORVELLA_FATAL(context, kTestName, -2,
                     "The component \"%s\" of the Refprop mixture file \"%s\" is not a valid "
                     "medium name.\n\n",
                     fluid.c_str(), path.c_str());
      return refuseWithState(info);
    }
    info->components->append(info->components, parsed, TCDT_mediumInformation,
                             Korvella_CMediumInformation_destroyValue,
                             Korvella_CMediumInformation_deepCopyValue);
  }
  info->components->remove(info->components, mixComponent);
  // Marks the composition as coming from the name. The constructor then reads nameComposition as
  // mole fractions instead of looking at xiDefault, so this flag and the setNameComposition call
  // belong together.
  info->isShortName = 1;
  info->setNameComposition(info, mix.moleFractions.data(), mix.moleFractions.size(),
                           TCVT_MoleFraction, 1);
  return true;
}

// Per-component model options the library takes in three characters.
constexpr const char* kModelOptions[] = {"EOS", "ETA", "TCX", "STN",
                                         "EOSMIX", "ETAMIX", "TCXMIX", "STNMIX"};

// Refuses a code that copyCode would otherwise cut without notice: a four-letter code would select
// whatever its first three letters mean. Exactly three characters, or fewer, pass.
bool codesFit(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    for (const char* option : kModelOptions) {
      const char* value = c->getStringParameter(c, option, 0, nullptr);
      if (value && std::strlen(value) > static_cast<size_t>(kCodeLength)) {
        KORVELLA_FATAL(context, kTestName, -2,
                       "The Refprop option %s=%s is longer than the library's %d characters.\n\n",
                       option, value, kCodeLength);
        return refuseWithState(info);
      }
    }
  }
  return true;
}

}  // namespace

RefpropModel* RefpropModel::activeModel() { return g_activeModel; }

// Decides whether this model can serve the medium and prepares the record for the constructor:
// mixture files are expanded, names get the spelling on disk, and ncAutodetect is set. A plain
// false leaves the medium to others; a refusal also reports a message and sets the error state.
bool RefpropModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                              CallbackFunctions* context) {
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  if (count == 0) return false;
  Korvella_CMediumInformation* first = info->get(info, 0);
  // The first component alone decides whether the medium is meant for REFPROP. Foreign components
  // further on are counted below and lead to a refusal.
  if (!first->library || std::strcmp(first->library, "REFPROP") != 0) return false;

  bool noDataPath = false;
  const std::string folder = folderOf(info, context, &noDataPath);
  if (noDataPath) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The Refprop medium %s was used, but the data path could not be found.\n\n",
                   info->completeMediumName);
    return refuseWithState(info);
  }
  // setupDynamicMixture copies the folder into a buffer of kPathLength characters and would cut a
  // longer one, so it is refused here.
  if (folder.size() > static_cast<size_t>(kPathLength)) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The Refprop folder \"%s\" is longer than the library's %d characters.\n\n",
                   folder.c_str(), kPathLength);
    return refuseWithState(info);
  }
  HandleCloser library;

  // A single mixture file takes its own route, because the number of components is known only
  // after it has been read.
  if (count == 1 && contains(first->medium, ".MIX")) {
    if (!loadForTest(folder, &library.handle, context)) return refuseWithState(info);
    if (!expandMixFile(info, folder, context)) return false;
    // Counted again, since the expansion replaced the one component by the listed fluids.
    const size_t n = Korvella_CMediumMixtureInformation_componentCount(info);
    if (n == 0) return false;
    if (!codesFit(info, context)) return false;
    info->ncAutodetect = n;
    info->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  }

  size_t refpropComponents = 0;
  bool pseudoPure = false;
  size_t listLength = 0;
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    if (!c->library || std::strcmp(c->library, "REFPROP") != 0) continue;
    // The old count is compared, so the library is loaded and checked at the first REFPROP
    // component only, not once per component.
    if (refpropComponents++ == 0 && !loadForTest(folder, &library.handle, context))
      return refuseWithState(info);
    std::string medium = c->medium ? c->medium : "";
    // A name without a dot gets the default extension: WATER is looked up as WATER.FLD.
    if (medium.find('.') == std::string::npos) medium += ".FLD";
    if (!contains(medium.c_str(), ".FLD") && !contains(medium.c_str(), ".PPF") &&
        !contains(medium.c_str(), ".MIX")) {
      KORVELLA_FATAL(context, kTestName, -2, "%s not a Refprop FLD file.\n\n", medium.c_str());
      return refuseWithState(info);
    }
    // A .PPF file describes a pseudo-pure fluid, which is accepted only as the sole component.
    if (!contains(medium.c_str(), ".FLD") && contains(medium.c_str(), ".PPF")) pseudoPure = true;
    const std::string name = fileNameOf(medium.c_str());
    // A name that would have to be changed to serve as a file name is refused, so that no file
    // other than the one asked for is opened.
    if (name.empty() || name != medium) {
      KORVELLA_FATAL(context, kTestName, -2,
                     "The Refprop medium \"%s\" cannot name a file in \"%s\".\n\n", medium.c_str(),
                     folder.c_str());
      return refuseWithState(info);
    }
    std::string actual;
    if (!locate(folder, name, &actual, info, context)) return false;
    // Stores the spelling found on disk. The constructor and setupDynamicMixture later build the
    // export name and the library's file list from it, and a case-sensitive file system needs it
    // exact.
    c->setMedium(c, actual.c_str());
    // The extra character is the bar that setupDynamicMixture puts after each name. R32.FLD and
    // R125.FLD take 7 + 1 + 8 + 1 = 17 characters.
    listLength += actual.size() + 1;
  }
  // Returns without a message or an error state, so a mixture with a pseudo-pure fluid counts as
  // not applicable rather than as refused.
  if (pseudoPure && count > 1) return false;
  if (refpropComponents != count) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "A Refprop fluid cannot be mixed with non-Refprop mediums.\n\n");
    return refuseWithState(info);
  }
  // The set-up copies at most kFileListLength characters of the list, so a longer one would lose
  // fluids at its end.
  if (listLength > static_cast<size_t>(kFileListLength)) {
    KORVELLA_FATAL(context, kTestName, -2,
                   "The Refprop fluid-file list of %s is longer than the library's %d "
                   "characters.\n\n",
                   info->completeMediumName, kFileListLength);
    return refuseWithState(info);
  }
  if (!codesFit(info, context)) return false;
  info->ncAutodetect = count;
  info->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

// Builds the caches, reads the options, loads the library, and then makes this model the active
// one and evaluates both caches under the lock. Failures do not throw: they call
// markConstructionFailed, and the destructor has to cope with an object that is only partly built.
RefpropModel::RefpropModel(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  // Allocated and zeroed before the first early return. The unset members of unused components
  // read as 0.
  pTriple = new double[kMaxComponents]();
  TTriple = new double[kMaxComponents]();
  if (!constructionSucceeded()) return;
  Korvella_CMediumMixtureInformation* info = mediumInformation;
  const int ncMain = static_cast<int>(info->ncAutodetect);
  // One cache has the full number of components, the other is always for a pure fluid. Either may
  // later be handed to checkCurrentMedium.
  mixtureCache = ConstructProperties(0, ncMain, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache || !pureCache) {
    KORVELLA_ERROR(context, kConstructorName, -2, "The caches of %s could not be allocated.\n",
                   info->completeMediumName);
    markConstructionFailed();
    return;
  }
  transportPropertiesAvailable = 1;
  // The library's state is shared by the process, so locking is switched on for the models.
  // enterModel takes lock_refprop only while this switch is on.
  VLEFluidModel::useMutex(true);
  surfaceTensionAvailable = true;
  Korvella_CMediumInformation* first = info->get(info, 0);
  // Transport properties and surface tension are switched off for a pseudo-pure fluid before the
  // caches copy these settings below.
  if (contains(first->medium, ".PPF")) {
    isPseudoPureFluid = true;
    transportPropertiesAvailable = 0;
    surfaceTensionAvailable = false;
  }
  const std::string firstMedium = first->medium ? first->medium : "";
  // Drops the four characters of the extension, so WATER.FLD exports as WATER. A name of four
  // characters or fewer gives an empty name. The NAME option replaces either result.
  exportName = firstMedium.size() > 4 ? firstMedium.substr(0, firstMedium.size() - 4) : "";

  // An option that is not given counts as off through the default 0.
  auto flag = [&](const char* name) {
    return info->getBooleanParameterValue(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, name, 0,
                                          context) == 1;
  };
  useRefpropInternalSplines = flag("REFPROPSATSPLINE");
  interpolateTwoPhaseProperties = flag("INTERPOLATETWOPHASEPROPERTIES");
  const bool exportJson = flag("EXPORTJSONFORMAT");
  if (const char* name = info->getStringParameter(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS,
                                                  "NAME", 0, context))
    exportName = name;
  refpropPath = info->getStringParameterValue(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, "PATH",
                                              "", context);

  // A reference state is taken up only when the composition is fixed: by a pure fluid, by a
  // default composition that has been set, or by the name itself. Otherwise the REF option is
  // passed over.
  const bool compositionKnown = nc == 1 ||
                                (info->xiDefault && info->xiDefault[0] != KORVELLA_NOT_COMPUTED) ||
                                info->nameComposition != nullptr;
  for (size_t i = 0; i < Korvella_CMediumMixtureInformation_componentCount(info); ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    const char* reference = c->getStringParameter(c, "REF", 0, nullptr);
    if (!reference || !compositionKnown) continue;
    if (referenceStateCount > 0 && referenceStateName != reference)
      KORVELLA_FATAL(context, kConstructorName, mixtureCache->mediumPointerID,
                     "\nThe flag \"REF=...\" must be given only once or they have to be equal!\n\n");
    referenceStateName = reference;
    ++referenceStateCount;
  }
  useMixtureReferenceState = flag("MIXTUREREFSTATE");
  // Without a PATH option the library and its fluid files are looked for in the Refprop folder
  // below the data path.
  if (refpropPath.empty()) {
    const char* dataPath = Gb_getDataPath();
    refpropPath = std::string(dataPath ? dataPath : "") + "/Refprop";
  }
  LoadRefpropLibrary(refpropPath.c_str(), nullptr, &libraryHandle, linuxErrorShown());
  // May run before the handle is tested, because a null handle only yields null pointers.
  resolveRoutines(libraryHandle, routines);
  if (!libraryHandle) {
    KORVELLA_ERROR(context, kConstructorName, -2, "Refprop dll at \"%s\" could not be loaded.\n",
                   refpropPath.c_str());
    markConstructionFailed();
    return;
  }

  // For a pure fluid this is already the whole composition. For mixtures the branches below
  // replace the last entry of the array they fill.
  defaultMassFractions[nc - 1] = 1;
  defaultMoleFractions[nc - 1] = 1;
  if (info->isShortName && info->nameComposition) {
    double sum = 0;
    // The last fraction is what remains to 1: with three components and 0.2 and 0.3 given, it
    // becomes 0.5. Only the mole fractions are set here; setupDynamicMixture derives the mass
    // fractions.
    for (int i = 0; i < nc - 1; ++i) sum += defaultMoleFractions[i] = info->nameComposition[i];
    defaultMoleFractions[nc - 1] = 1 - sum;
  } else if (nc > 1) {
    double sum = 0;
    for (int i = 0; i < nc - 1; ++i)
      sum += defaultMassFractions[i] = info->xiDefault ? info->xiDefault[i] : 1.0 / nc;
    defaultMassFractions[nc - 1] = 1 - sum;
  }
  if (referenceStateCount > 0) getInfoOfNonDefaultReferenceState(mixtureCache, context);

  // Held up to the release near the end. No return lies in between; a failure is carried in ready
  // so that the lock is given up in every case.
  takeRefpropLock(context);
  // Has to exist before checkCurrentMedium, since the set-up writes the default mass fractions
  // into it.
  if (!xiDefault)
    xiDefault = static_cast<double*>(std::calloc(kMaxComponents, sizeof(double)));
  bool ready = checkCurrentMedium(mixtureCache);
  if (ready) {
    // A composition that was given by the user stays. Only a missing or arbitrary one is replaced
    // by the one the set-up worked out.
    if (!info->xiDefault || info->isArbitraryXiDefault) info->setXiDefault(info, xiDefault);
    for (VLEFluidMixtureCache* cache : {mixtureCache, pureCache}) {
      // Copied only after the set-up, which clears transportPropertiesAvailable when a fluid has
      // no viscosity or conductivity model.
      cache->computeTransportProperties = transportPropertiesAvailable;
      cache->computeSurfaceTension = surfaceTensionAvailable;
      prepareProperties(cache);
      if (cache->computeFailed) ready = false;
    }
  }
  if (ready) {
    if (mixtureCache->nc == 1) M_i[0] = mixtureCache->state.M;
    // Set before the saturation table is built, so the model already counts as ready while
    // buildSaturationTable runs.
    modelReady = true;
      if (hasOption(info, "HYBRIDMODE", context)) ready = buildSaturationTable(context);
  }
  // Still under the lock and only for a model that works.
  if (ready && exportJson) exportFLDToKorvellaFileFormat(true, exportName, context);
  releaseRefpropLock(context);
  constructing_ = false;
  if (!ready) markConstructionFailed();
}

RefpropModel::~RefpropModel() {
  if (libraryHandle) dlclose(libraryHandle);
  libraryHandle = nullptr;
  {
    // A destructor gets no context from its caller, so a local one is set up just to hold the
    // lock.
    CallbackFunctions context;
    CallbackFunctions_initialize(&context);
    takeRefpropLock(&context);
    // Without this, a later model created at the same address would be taken for the active one
    // and checkCurrentMedium would skip its set-up.
    if (g_activeModel == this) g_activeModel = nullptr;
    releaseRefpropLock(&context);
  }
  // The pointers lead into the library closed above, so they are cleared.
  routines = Routines{};
  DestroyProperties(mixtureCache);
  DestroyProperties(pureCache);
  mixtureCache = pureCache = nullptr;
  delete[] pTriple;
  delete[] TTriple;
  pTriple = TTriple = nullptr;
  delete saturationTable;
  saturationTable = nullptr;
}

// Returns null when memory runs out. A mixture cache also gets its helpers: ncCache - 1 sub-caches
// and two auxiliary ones, so four components need five helpers. A pure cache gets none.
VLEFluidMixtureCache* RefpropModel::ConstructProperties(int instanceId, int ncCache,
                                                        CallbackFunctions* context, bool copy) {
  // Every cache of the model is of its own kind, helpers included, so that a
  // step switched on later finds the fields it writes.
  auto make = [&](int n) -> VLEFluidMixtureCache* {
    auto* own = static_cast<RefpropCache*>(std::malloc(sizeof(RefpropCache)));
    if (!own) return nullptr;
    if (!VLEFluidMixtureCache_initialize_CPP(&own->base, this, n, kMaxComponents, instanceId)) {
      std::free(own);
      return nullptr;
    }
    own->transportClamped = own->saturationClamped = 0;
    return &own->base;
  };
  VLEFluidMixtureCache* cache = make(ncCache);
  if (!cache) return nullptr;
  VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  if (ncCache > 1) {
    // Helpers are built with make and not with ConstructProperties, so they have no helpers of
    // their own. They skip transport properties and composition derivatives, and they use the
    // parent's callback functions.
    auto helper = [&]() {
      VLEFluidMixtureCache* c = make(ncCache);
      if (!c) return c;
      c->computeTransportProperties = 0;
      c->computeDrhodxi = 0;
      VLEFluidMixtureCache_setCallbackFunctions(c, cache->callbackFunctions, 0);
      return c;
    };
    // Zeroed, so that a slot not filled yet reads as null.
    cache->subCaches = static_cast<VLEFluidMixtureCache**>(
        std::calloc(static_cast<size_t>(ncCache - 1), sizeof(VLEFluidMixtureCache*)));
    bool complete = cache->subCaches != nullptr;
    if (complete) {
      // Set only once the array exists, which keeps the count and the array in step for destroy.
      cache->nSubCaches = ncCache - 1;
      // The assignment comes first in the expression, so each slot is still filled after an
      // earlier one has failed.
      for (int i = 0; i < ncCache - 1; ++i) complete = (cache->subCaches[i] = helper()) && complete;
    }
    cache->auxCache1 = helper();
    cache->auxCache2 = helper();
    if (!complete || !cache->auxCache1 || !cache->auxCache2) {
      // Destroys the parent together with the helpers it has received so far, instead of returning
      // a cache that lacks some of them.
      cache->destroy(cache);
      return nullptr;
    }
  }
  return cache;
}

void RefpropModel::DestroyProperties(VLEFluidMixtureCache* cache) {
  if (cache) cache->destroy(cache);
}

void RefpropModel::enterModel(CallbackFunctions* context) {
  if (VLEFluidModel::usingMutex()) takeRefpropLock(Bridge::contextOrThreadDefault(context));
}

void RefpropModel::leaveModel(CallbackFunctions* context) {
  // Releases what enterModel took even when the switch changed in between;
  // a context that holds nothing releases nothing.
  releaseRefpropLock(Bridge::contextOrThreadDefault(context));
}

// Makes this model the one the library holds. It costs a pointer comparison when nothing changed
// and a full set-up after another model was used, so callers hold lock_refprop across this call
// and the library calls that follow.
bool RefpropModel::checkCurrentMedium(VLEFluidMixtureCache* cache) {
  if (g_activeModel == this) return true;
  // Cleared before the set-up overwrites the library's state. If the set-up fails, no model counts
  // as active and the next call starts afresh.
  g_activeModel = nullptr;
  if (!setupDynamicMixture(cache)) return false;
  // The splines belong to the fluids just loaded, so they are requested again after each switch of
  // model.
  if (useRefpropInternalSplines && routines.SATSPLNdll) {
    int ierr = 0;
    char herr[kErrorLength + 1] = {0};
    routines.SATSPLNdll(cache->state.x, &ierr, herr, kErrorLength);
  }
  g_activeModel = this;
  return true;
}

// Hands the medium to the library and reads back what the model needs. Model choices and the
// folder go in before SETUPdll, which reads the files; flags, composition, reference state and
// limits follow it. Returns false only when SETUPdll fails.
bool RefpropModel::setupDynamicMixture(VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  Korvella_CMediumMixtureInformation* info = mediumInformation;
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  int ierr = 0;
  char herr[kErrorLength + 1] = {0};
  int n = nc;

  char folder[kPathLength + 1] = {0};
  std::string path = refpropPath;
  // Removes the Windows prefix for long paths, so \\?\C:\Refprop is passed as C:\Refprop. A path
  // made of the prefix alone is left as it is.
  if (path.size() > 4 && path.compare(0, 4, "\\\\?\\") == 0) path = path.substr(4);
  std::snprintf(folder, sizeof folder, "%s", path.c_str());

  std::string list;
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    list += c->medium ? c->medium : "";
    // Each name is followed by a bar, the last one too: R32.FLD|R125.FLD|.
    list += "|";
  }
  static_assert(kFileListLength + 1 > 0);
  std::string files(kFileListLength + 1, '\0');
  std::memcpy(files.data(), list.data(), std::min(list.size(), static_cast<size_t>(kFileListLength)));
  KORVELLA_DEBUG(ctx, kSetupDebugName, id, "hf = %s.\n", files.c_str());

  // SETMODdll is called only for a kind that some component sets. Components without a choice of
  // their own get NBS, and so does the mixture entry unless a MIX option names another code.
  for (const char* type : {"EOS", "ETA", "TCX", "STN"}) {
    char mixture[kCodeLength + 1] = {0};
    copyCode(mixture, "NBS");
    std::string codes(static_cast<size_t>(kCodeLength) * kMaxComponents + 1, '\0');
    bool given = false;
    const std::string mixOption = std::string(type) + "MIX";
    for (size_t i = 0; i < count; ++i) {
      Korvella_CMediumInformation* c = info->get(info, i);
      const char* code = c->getStringParameter(c, type, 0, nullptr);
      if (code) given = true;
      // The codes are packed without separators at multiples of kCodeLength: if only the second of
      // two components asks for FEQ, the text is NBSFEQ. An empty option counts as not given.
      copyCode(&codes[i * kCodeLength], code && *code ? code : "NBS");
      if (const char* mix = c->getStringParameter(c, mixOption.c_str(), 0, nullptr)) {
        given = true;
        copyCode(mixture, mix);
      }
    }
    // Without any option the call is left out and the library keeps its own choice of models.
    if (!given || !routines.SETMODdll) continue;
    char typeText[kCodeLength + 1] = {0};
    copyCode(typeText, type);
    routines.SETMODdll(&n, typeText, mixture, codes.data(), &ierr, herr, kCodeLength, kCodeLength,
                       kCodeLength, kErrorLength);
    clearError(ierr, herr);
  }

  auto report = [&](const char* format) {
    if (ierr != 0) KORVELLA_ERROR(ctx, kSetupName, id, format, errorText(herr));
    clearError(ierr, herr);
  };
  if (hasOption(info, "GERG", ctx)) {
    int on = 1;
    routines.GERG08dll(&n, &on, &ierr, herr, kErrorLength);
    report("Refprop Error Message:\n%s\n");
  }
  // Must precede SETUPdll, which looks for the fluid files and hmx.bnc in this folder.
  if (folder[0]) routines.SETPATHdll(folder, kPathLength);
  char mixingRules[kPathLength + 1] = {0};
  std::snprintf(mixingRules, sizeof mixingRules, "%s", "hmx.bnc");
  char reference[kCodeLength + 1] = {0};
  copyCode(reference, "DEF");
  routines.SETUPdll(&n, files.data(), mixingRules, reference, &ierr, herr, kFileListLength,
                    kPathLength, kCodeLength, kErrorLength);
  // Nothing below can work without loaded fluids, so this failure ends the set-up, and
  // checkCurrentMedium leaves no model active.
  if (ierr != 0) {
    KORVELLA_ERROR(ctx, kSetupName, id, "Refprop Error Message:\n%s\n", errorText(herr));
    clearError(ierr, herr);
    return false;
  }

  struct FlagOption {
    const char* option;
    const char* flag;
  };
  bool flagsMissing = false;
  for (const FlagOption& f : {FlagOption{"GASCONSTANT", "Gas constant"},
                              FlagOption{"RETURNERRORS", "Return errors"},
                              FlagOption{"IGNOREBOUNDS", "Ignore bounds"}}) {
    const double* value =
        info->getDoubleParameter(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, f.option, 0, ctx);
    // An option that is not given leaves the library's flag untouched, which differs from passing
    // 0.
    if (!value) continue;
    if (!routines.FLAGSdll) {
      // Said once per model: the set-up runs again at every switch of model.
      if (!flagsMissingReported)
        KORVELLA_ERROR(ctx, kSetupName, id,
                       "The Refprop library does not export FLAGSdll (older releases have "
                       "none): the option %s is ignored.\n",
                       f.option);
      flagsMissing = true;
      continue;
    }
    char name[kPathLength + 1] = {0};
    std::snprintf(name, sizeof name, "%s", f.flag);
    int flagValue = static_cast<int>(*value), previous = -1;
    ierr = 0;
    routines.FLAGSdll(name, &flagValue, &previous, &ierr, herr, kPathLength, kErrorLength);
    clearError(ierr, herr);
  }
  // Updated after the loop, so the first set-up names each ignored option and later ones stay
  // silent.
  flagsMissingReported = flagsMissingReported || flagsMissing;

  double M = 0;
  if (info->isShortName) {
    // The mole fractions are the given ones here. They are converted to mass fractions and back so
    // that both arrays agree, and then stored as the default composition.
    routines.XMASSdll(defaultMoleFractions, defaultMassFractions, &M);
    routines.XMOLEdll(defaultMassFractions, defaultMoleFractions, &M);
    routines.XMASSdll(defaultMoleFractions, xiDefault, &M);
    info->state = TCMMIS_C_xiDefaultIsSet;
  } else if (nc == 1) {
    routines.XMASSdll(defaultMoleFractions, xiDefault, &M);
  } else {
    // Here the mass fractions are the given ones, so the mole fractions have to be computed first.
    routines.XMOLEdll(defaultMassFractions, defaultMoleFractions, &M);
    routines.XMASSdll(defaultMoleFractions, xiDefault, &M);
    info->state = TCMMIS_C_xiDefaultIsSet;
  }
  // The library gives g/mol and the model works in kg/mol: 18 becomes 0.018. The reference values
  // below rely on the converted figure.
  M /= 1000;
  // Only a cache that has no composition yet receives the default one; a state set by a caller
  // survives a later switch of model.
  if (cache->state.x && cache->state.x[0] == KORVELLA_NOT_COMPUTED) {
    M_i[0] = M;
    cache->state.M = M;
    double W = 0;
    routines.XMOLEdll(defaultMassFractions, cache->state.x, &W);
  }

  if (referenceStateCount > 0) {
    char code[kCodeLength + 1] = {0};
    copyCode(code, referenceStateName.c_str());
    // With 1 the reference state applies to the pure components, with 2 to the mixture at the
    // default composition.
    int ixflag = useMixtureReferenceState ? 2 : 1;
    // Multiplying by M in kg/mol turns values per kilogram into the library's values per mole, and
    // the division turns Pa into kPa.
    double h0 = M * hReference, s0 = M * sReference, T0 = TReference, p0 = pReference / 1000;
    routines.SETREFdll(code, &ixflag, defaultMoleFractions, &h0, &s0, &T0, &p0, &ierr, herr,
                       kCodeLength, kErrorLength);
    report("\nRefprop Error Message:\n%s\n");
  }
  if (const double* value =
          info->getDoubleParameter(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, "PREOS", 0, ctx)) {
    int flagValue = static_cast<int>(*value);
    routines.PREOSdll(&flagValue);
  }

  // Start values that limit nothing. They are reset at every set-up because the calls below only
  // tighten them.
  surfaceTensionTmin = viscosityTmin = thermalConductivityTmin = 0;
  viscosityDmax = thermalConductivityDmax = 999999;
  auto limits = [&](const char* type, double* Tmin, double* Dmax) {
    char typeText[kCodeLength + 1] = {0};
    copyCode(typeText, type);
    double tmin = 0, tmax = 0, dmax = 0, pmax = 0;
    routines.LIMITSdll(typeText, defaultMoleFractions, &tmin, &tmax, &dmax, &pmax, kCodeLength);
    // A limit of practically 0 means the library gave none. Otherwise the stricter value wins: a
    // stored 200 K stays when 180 K comes in and rises when 220 K does. The value returned is the
    // library's own, not the merged one.
    if (tmin > 1e-20) *Tmin = std::max(*Tmin, tmin);
    if (Dmax && dmax > 1e-20) *Dmax = std::min(*Dmax, dmax);
    return tmin;
  };
  // The pure cache layout keeps one triple point in entry 0; a mixture cache keeps one for each
  // component.
  if (cache->nc == 1) {
    pTriple[0] = TTriple[0] = 0;
    for (int i = 1; i <= nc; ++i) {
      double W, Ttrp, Tnbp, Tc, pc, Dc, Zc, acentric, dipole, R;
      int icomp = i;
      routines.INFOdll(&icomp, &W, &Ttrp, &Tnbp, &Tc, &pc, &Dc, &Zc, &acentric, &dipole, &R);
      double tmin = 0, unused = 0;
      // The merged value is discarded. Only the returned lower limit of the equation of state is
      // needed here.
      tmin = limits("EOS", &unused, nullptr);
      limits("ETA", &viscosityTmin, &viscosityDmax);
      limits("TCX", &thermalConductivityTmin, &thermalConductivityDmax);
      limits("STN", &surfaceTensionTmin, nullptr);
      // Saturation cannot be evaluated below the range of the equation of state, so the higher of
      // the two temperatures serves as the triple point: 150 K and a limit of 160 K give 160 K.
      const double Ti = std::max(Ttrp, tmin);
      TTriple[0] += defaultMoleFractions[i - 1] * Ti;
      double pi = 0;
      double T = Ti;
      routines.PSATKdll(&icomp, &T, &pi, &ierr, herr, kErrorLength);
      clearError(ierr, herr);
      pTriple[0] += defaultMoleFractions[i - 1] * pi;
    }
    double T = TTriple[0], p = 0, Dl = 0, Dv = 0;
    double xl[kMaxComponents] = {0}, xv[kMaxComponents] = {0};
    int kph = 1;
    routines.SATTdll(&T, defaultMoleFractions, &kph, &p, &Dl, &Dv, xl, xv, &ierr, herr,
                     kErrorLength);
    // The vapour pressure from PSATKdll is only the fallback; a successful saturation calculation
    // replaces it.
    if (ierr == 0) pTriple[0] = p;
    clearError(ierr, herr);
    // Both sources deliver kPa, so the conversion to Pa comes after the choice: 0.6 becomes 600.
    pTriple[0] *= 1000;
  } else {
    for (int i = 1; i <= nc; ++i) {
      double W, Ttrp, Tnbp, Tc, pc, Dc, Zc, acentric, dipole, R;
      int icomp = i;
      routines.INFOdll(&icomp, &W, &Ttrp, &Tnbp, &Tc, &pc, &Dc, &Zc, &acentric, &dipole, &R);
      M_i[i - 1] = W;
      TTriple[i - 1] = Ttrp;
      double unit[kMaxComponents] = {0};
      // A composition of 1 for this component and 0 for the others makes the saturation call treat
      // it as a pure fluid.
      unit[i - 1] = 1;
      double T = Ttrp, p = 0, Dl = 0, Dv = 0;
      double xl[kMaxComponents] = {0}, xv[kMaxComponents] = {0};
      int kph = 1;
      routines.SATTdll(&T, unit, &kph, &p, &Dl, &Dv, xl, xv, &ierr, herr, kErrorLength);
      if (ierr != 0) {
        clearError(ierr, herr);
        // The separate vapour pressure equation steps in when the saturation calculation fails at
        // the triple point.
        routines.PSATKdll(&icomp, &T, &p, &ierr, herr, kErrorLength);
        clearError(ierr, herr);
      }
      pTriple[i - 1] = p * 1000;
      M_i[i - 1] /= 1000;
    }
  }

  for (int i = 1; i <= nc; ++i) {
    for (const char* type : {"TCX", "ETA", "STN"}) {
      char typeText[kCodeLength + 1] = {0}, code[kCodeLength + 1] = {0},
           citation[kCitationLength + 1] = {0};
      copyCode(typeText, type);
      int icomp = i;
      routines.GETMODdll(&icomp, typeText, code, citation, kCodeLength, kCodeLength,
                         kCitationLength);
      // NUL means that a fluid has no such model. One component without a conductivity or
      // viscosity model switches transport properties off for the whole medium; a missing surface
      // tension model has no effect here.
      if (std::strcmp(type, "STN") != 0 && std::strncmp(code, "NUL", 3) == 0)
        transportPropertiesAvailable = 0;
    }
  }
  KORVELLA_DEBUG(ctx, kSetupDebugName, id, "called for substance %s.\n", info->completeMediumName);
  return true;
}

// Mean of the components' lowest usable temperatures, weighted by mole fraction: halves of 200 K
// and 100 K give 150 K. It asks the library about the fluids it holds, so this model must be
// active. The calls also write the viscosity, conductivity and surface tension limits of the
// model.
double RefpropModel::guessForTripleTemperature() {
  double T = 0;
  for (int i = 1; i <= nc; ++i) {
    double W, Ttrp, Tnbp, Tc, pc, Dc, Zc, acentric, dipole, R;
    int icomp = i;
    routines.INFOdll(&icomp, &W, &Ttrp, &Tnbp, &Tc, &pc, &Dc, &Zc, &acentric, &dipole, &R);
    auto limits = [&](const char* type, double* Tmin, double* Dmax) {
      char typeText[kCodeLength + 1] = {0};
      copyCode(typeText, type);
      double tmin = 0, tmax = 0, dmax = 0, pmax = 0;
      routines.LIMITSdll(typeText, defaultMoleFractions, &tmin, &tmax, &dmax, &pmax, kCodeLength);
      if (Tmin) *Tmin = tmin;
      if (Dmax) *Dmax = dmax;
      return tmin;
    };
    const double tmin = limits("EOS", nullptr, nullptr);
    limits("ETA", &viscosityTmin, &viscosityDmax);
    limits("TCX", &thermalConductivityTmin, &thermalConductivityDmax);
    limits("STN", &surfaceTensionTmin, nullptr);
    T += defaultMoleFractions[i - 1] * std::max(Ttrp, tmin);
  }
  return T;
}

double RefpropModel::meltingPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  // The first argument selects the line: true for melting, false for sublimation.
  return lineRoutinePressure(true, T, xi, cache);
}

double RefpropModel::sublimationPressure_Txi(double T, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  return lineRoutinePressure(false, T, xi, cache);
}

}  // namespace Korvella
