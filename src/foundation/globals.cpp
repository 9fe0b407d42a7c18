#include "foundation/globals.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>

#include "foundation/message.h"
#include "korvella/common.h"

const char* _version_str = "1.9.0 Morva";

char* Globals_allVLEFluidNames[3000];
int Globals_numberOfAllVLEFluidNames = 0;
char* Globals_allLiquidNames[1000];
int Globals_numberOfAllLiquidNames = 0;
Globals_LiquidMixtureInfo Globals_allLiquidMixtureInfo[42];
int Globals_numberOfAllLiquidMixtureInfo = 0;
char* Globals_allGasNames[3000];
int Globals_numberOfAllGasNames = 0;
char* Globals_CondensingGasNames[500];
int Globals_numberOfCondensingGasNames = 0;
char* Globals_AdsorptionAndAbsorptionNames[50];
int Globals_numberOfAdsorptionAndAbsorptionNames = 0;
char* Globals_PrettyAdsorptionAndAbsorptionNames[50];
int Globals_numberOfPrettyAdsorptionAndAbsorptionNames = 0;
char** Globals_visibleHelmholtzVLEFluidNames = nullptr;
char** Globals_visibleHelmholtzVLEFluidNamesCapitalLetters = nullptr;
int Globals_visibleHelmholtzVLEFluidNamesLength = 0;

namespace {

// Guards initialisation, the candidate list and the found data folder. Nothing
// reports a message while holding it (the log writer asks for the data path).
std::recursive_mutex g_globalsMutex;
std::atomic<bool> g_initialized{false};
char* g_dataPaths[KORVELLA_MAX_DATA_PATHS];
int g_numberOfDataPaths = -1;
const char* g_dataPath = nullptr;

// The data folder is handed out as a bare pointer, to model constructors on
// other threads and to hosts, who read it after the lock is gone; a host may
// set new paths meanwhile. So each distinct folder text handed out stays as
// long as the library is loaded (a handful of texts, however often they are
// set); a library a host unloads takes them with it. Read and written under
// g_globalsMutex.
const char* keptText(const char* text) {
  static std::set<std::string> texts;
  return texts.insert(text).first->c_str();
}

template <size_t N>
void releaseTable(char* (&table)[N], int& count) {
  for (int i = 0; i < count && i < static_cast<int>(N); ++i) {
    std::free(table[i]);
    table[i] = nullptr;
  }
  count = 0;
}

void releaseNameArray(char**& names, int length) {
  if (!names) return;
  for (int i = 0; i < length; ++i) std::free(names[i]);
  std::free(names);
  names = nullptr;
}

void releaseDataPaths() {
  for (int i = 0; i < g_numberOfDataPaths && i < KORVELLA_MAX_DATA_PATHS; ++i) {
    std::free(g_dataPaths[i]);
    g_dataPaths[i] = nullptr;
  }
  g_numberOfDataPaths = -1;
  g_dataPath = nullptr;
}

// Appends a candidate built with a format; a candidate that does not fit the
// path buffer is left out rather than cut into a different folder.
int appendCandidate(char** out, int count, int maxCount, const char* format, const char* a,
                    const char* b = nullptr) {
  if (count >= maxCount) return count;
  char buffer[KORVELLA_PATH_BUFFER_SIZE];
  int n = std::snprintf(buffer, sizeof buffer, format, a, b);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return count;
  out[count] = Gb_strdup(buffer);
  return out[count] ? count + 1 : count;
}

void anchorForDladdr() {}

}  // namespace

void Gb_msn_initialize() { Messenger_C_createMessage(); }

void Gb_initialize() {
  if (g_initialized.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  if (g_initialized.load(std::memory_order_relaxed)) return;
  Gb_msn_initialize();
  Gb_setStandardPaths();
  g_initialized.store(true, std::memory_order_release);
}

bool Gb_findLibraryFile(char* buffer, size_t size) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&anchorForDladdr), &info) || !info.dli_fname ||
      !info.dli_fname[0])
    return false;
  char name[2048];
  if (std::snprintf(name, sizeof name, "%s", info.dli_fname) >= static_cast<int>(sizeof name))
    return false;
  if (!std::strchr(name, '/')) {
    // The loader gave a bare name: find the mapped file of that name.
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
      char line[2048];
      while (std::fgets(line, sizeof line, maps)) {
        unsigned long long from, to;
        char perms[64], offset[64], device[64], inode[64], path[2048];
        if (std::sscanf(line, "%llx-%llx %63s %63s %63s %63s %2047s", &from, &to, perms, offset,
                        device, inode, path) != 7)
          continue;
        const char* slash = std::strrchr(path, '/');
        const char* last = slash ? slash + 1 : path;
        if (std::strcmp(last, name) == 0) {
          std::snprintf(name, sizeof name, "%s", path);
          break;
        }
      }
      std::fclose(maps);
    }
  }
  char resolved[PATH_MAX];
  if (!realpath(name, resolved)) return false;
  int n = std::snprintf(buffer, size, "%s", resolved);
  return n >= 0 && static_cast<size_t>(n) < size;
}

int Gb_buildStandardCandidates(const char* libraryFile, const char* envValue, char** out,
                               int maxCount) {
  int count = 0;
  if (libraryFile) {
    char folder[KORVELLA_PATH_BUFFER_SIZE];
    int n = std::snprintf(folder, sizeof folder, "%s", libraryFile);
    bool deepEnough = n >= 0 && static_cast<size_t>(n) < sizeof folder;
    // The folder three levels above the library file; a library installed
    // fewer than three folders deep has none.
    for (int i = 0; deepEnough && i < 3; ++i) {
      char* slash = std::strrchr(folder, '/');
      if (!slash) deepEnough = false;
      else *slash = '\0';
    }
    if (deepEnough) {
      count = appendCandidate(out, count, maxCount, "%s/KorvellaDataPath", folder);
      count = appendCandidate(out, count, maxCount, "%s/Resources/KorvellaDataPath", folder);
    }
  }
  count = appendCandidate(out, count, maxCount, "/opt/Quenmark/Korvella/%s", _version_str);
  count = appendCandidate(out, count, maxCount, "/usr/local/lib/Quenmark/Korvella/%s", _version_str);
  if (envValue) {
    size_t len = std::strlen(envValue);
    bool endsWithSeparator = len > 0 && (envValue[len - 1] == '/' || envValue[len - 1] == '\\');
    count = appendCandidate(out, count, maxCount,
                            endsWithSeparator ? "%sKorvella/%s" : "%s/Korvella/%s", envValue,
                            _version_str);
    if (len < KORVELLA_PATH_BUFFER_SIZE && count < maxCount) {
      char value[KORVELLA_PATH_BUFFER_SIZE];
      std::memcpy(value, envValue, len + 1);
      if (endsWithSeparator) value[len - 1] = '\0';
      count = appendCandidate(out, count, maxCount, "%s", value);
    }
  }
  return count;
}

void Gb_setStandardPaths() {
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  if (g_numberOfDataPaths != -1) return;
  char library[KORVELLA_PATH_BUFFER_SIZE];
  bool found = Gb_findLibraryFile(library, sizeof library);
  g_numberOfDataPaths = Gb_buildStandardCandidates(found ? library : nullptr,
                                                   std::getenv("KorvellaDataPath"), g_dataPaths,
                                                   KORVELLA_MAX_DATA_PATHS);
}

const char* Gb_getDataPath() {
  Gb_initialize();
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  for (int i = 0; i < g_numberOfDataPaths; ++i)
    if (g_dataPaths[i] && Gb_FileExists(g_dataPaths[i])) return keptText(g_dataPaths[i]);
  return nullptr;
}

bool Gb_dataFilePath(const char* name, char* buffer, size_t size) {
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  if (!g_dataPath) g_dataPath = Gb_getDataPath();
  if (!g_dataPath || !name) return false;
  int n = std::snprintf(buffer, size, "%s/%s", g_dataPath, name);
  return n >= 0 && static_cast<size_t>(n) < size;
}

int Gb_dataPathexists(const char* name) {
  char path[KORVELLA_PATH_BUFFER_SIZE];
  if (!Gb_dataFilePath(name, path, sizeof path)) return 0;
  return Gb_FileExists(path);
}

int Gb_FileExists(const char* path) {
  struct stat info;
  return path && stat(path, &info) == 0 ? 1 : 0;
}

int Gb_numberOfDataPaths() {
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  return g_numberOfDataPaths;
}

const char* Gb_dataPathCandidate(int i) {
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  return i >= 0 && i < g_numberOfDataPaths && i < KORVELLA_MAX_DATA_PATHS && g_dataPaths[i]
             ? keptText(g_dataPaths[i])
             : nullptr;
}

bool Gb_appendAdsorptionAndAbsorptionName(const char* name, const char* prettyName) {
  constexpr int capacity = static_cast<int>(std::size(Globals_AdsorptionAndAbsorptionNames));
  const int n = Globals_numberOfAdsorptionAndAbsorptionNames;
  if (!name || !prettyName || n >= capacity ||
      Globals_numberOfPrettyAdsorptionAndAbsorptionNames != n)
    return false;
  char* copy = Gb_strdup(name);
  char* prettyCopy = Gb_strdup(prettyName);
  if (!copy || !prettyCopy) {
    std::free(copy);
    std::free(prettyCopy);
    return false;
  }
  Globals_AdsorptionAndAbsorptionNames[n] = copy;
  Globals_PrettyAdsorptionAndAbsorptionNames[n] = prettyCopy;
  Globals_numberOfAdsorptionAndAbsorptionNames = Globals_numberOfPrettyAdsorptionAndAbsorptionNames = n + 1;
  return true;
}

namespace {

// The catalogues read and fill the name tables under their family's mutex
// (lock_vle for the VLE and sorption names, lock_gas, lock_liq), and another
// thread may be doing so while a host sets new data paths: each table is
// released under the same mutex. Those mutexes rank before g_globalsMutex
// (a catalogue asks for the data folder), so it is not held here.
void releaseCatalogues() {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  {
    korvella::ContextLock lock(&context, KORVELLA_MUTEX_lock_vle);
    releaseTable(Globals_allVLEFluidNames, Globals_numberOfAllVLEFluidNames);
    releaseTable(Globals_AdsorptionAndAbsorptionNames, Globals_numberOfAdsorptionAndAbsorptionNames);
    releaseTable(Globals_PrettyAdsorptionAndAbsorptionNames,
                 Globals_numberOfPrettyAdsorptionAndAbsorptionNames);
    releaseNameArray(Globals_visibleHelmholtzVLEFluidNames, Globals_visibleHelmholtzVLEFluidNamesLength);
    releaseNameArray(Globals_visibleHelmholtzVLEFluidNamesCapitalLetters,
                     Globals_visibleHelmholtzVLEFluidNamesLength);
    Globals_visibleHelmholtzVLEFluidNamesLength = 0;
  }
  {
    korvella::ContextLock lock(&context, KORVELLA_MUTEX_lock_liq);
    releaseTable(Globals_allLiquidNames, Globals_numberOfAllLiquidNames);
    Globals_numberOfAllLiquidMixtureInfo = 0;
  }
  {
    korvella::ContextLock lock(&context, KORVELLA_MUTEX_lock_gas);
    releaseTable(Globals_allGasNames, Globals_numberOfAllGasNames);
    releaseTable(Globals_CondensingGasNames, Globals_numberOfCondensingGasNames);
  }
}

}  // namespace

int freeMemoryGlobal() {
  releaseCatalogues();
  {
    std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
    releaseDataPaths();
  }
  Korvella_closeToLogFile();
  g_initialized.store(false, std::memory_order_release);
  return 0;
}

void Gb_setDataPaths(const char** paths, int count) {
  if (count > KORVELLA_MAX_DATA_PATHS) {
    // The list stays as it is; without a word the host would go on believing
    // its folders were set.
    korvella::StackContext context;
    KORVELLA_ERROR(context, "Korvella_setDataPaths", -2,
                   "%d data folders are more than the %d the list holds; the data folders are "
                   "left as they were.\n",
                   count, KORVELLA_MAX_DATA_PATHS);
    return;
  }
  freeMemoryGlobal();
  std::lock_guard<std::recursive_mutex> guard(g_globalsMutex);
  // Another thread may have built the standard list since.
  releaseDataPaths();
  int stored = 0;
  for (int i = 0; i < count && paths; ++i)
    if (paths[i]) g_dataPaths[stored++] = Gb_strdup(paths[i]);
  // A NULL entry is skipped rather than read; the others keep their order.
  g_numberOfDataPaths = count < 0 ? count : stored;
}

void* LoadDynamicLibrary(const char* dataPath, const char* filename, int* linuxErrorShown) {
  if (!filename) return nullptr;
  void* handle = nullptr;
  char fullPath[KORVELLA_PATH_BUFFER_SIZE];
  bool haveFullPath = false;
  char firstError[1024] = "";
  if (dataPath) {
    int n = std::snprintf(fullPath, sizeof fullPath, "%s%c%s%c%s", dataPath, '/', "linux64", '/',
                          filename);
    haveFullPath = n >= 0 && static_cast<size_t>(n) < sizeof fullPath;
    if (haveFullPath) {
      handle = dlopen(fullPath, RTLD_LAZY);
      if (!handle) {
        const char* error = dlerror();
        std::snprintf(firstError, sizeof firstError, "%s", error ? error : "");
      }
    }
  }
  if (!handle) handle = dlopen(filename, RTLD_LAZY);
  if (!handle && haveFullPath && linuxErrorShown && *linuxErrorShown == 0 &&
      Gb_FileExists(fullPath)) {
    std::printf("%s\n", firstError);
    *linuxErrorShown = 1;
  }
  return handle;
}

void unloadDynamicLibrary(void* dllInstance) {
  if (dllInstance) dlclose(dllInstance);
}

char* Gb_strdup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

double Gb_linearInterpolation(double w, double a, double b) { return (1 - w) * a + w * b; }

// Only a density that is no density (zero, or a -1 left by a failed step)
// takes the floor: a real vapour may be far thinner than 1e-12 kg/m3 (R124
// at 76 K, 1.3e-10 Pa: 2.9e-14 kg/m3), and a floor there made the two-phase
// volume mixed from it 34 times too small.
double Korvella_calculateVolume(double d) {
  if (std::isnan(d)) return d;
  double v = 1 / (d > 0 ? d : 1e-12);
  return v > 1e-12 ? v : 1e-12;
}

void Gb_toUpcase(char* text, size_t from, size_t n) {
  if (!text) return;
  size_t end = std::strlen(text);
  if (n != static_cast<size_t>(-1) && n < end) end = n;
  for (size_t i = from; i < end; ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

char* Gb_localStrTok(char* text, const char* separators, char** position) {
  if (text) *position = text;
  char* start = *position;
  if (!start || !*start) return nullptr;
  char* separator = std::strpbrk(start, separators);
  if (separator) {
    *separator = '\0';
    *position = separator + 1;
  } else {
    *position = nullptr;
  }
  return start;
}

char Gb_inputIsEqual(double a, double b) { return a == b ? 1 : 0; }

char Gb_inputsAreEqual_ab(double a, double aCached, double b, double bCached) {
  return a == aCached && b == bCached ? 1 : 0;
}

char Gb_inputsAreEqual_abc(double a, double aCached, double b, double bCached, double c,
                           double cCached) {
  return a == aCached && b == bCached && c == cCached ? 1 : 0;
}

char Gb_inputsAreEqual_xi(const double* xi, const double* xiCached, int n) {
  for (int i = 0; i < n - 1; ++i)
    if (!(xi[i] == xiCached[i])) return 0;
  return 1;
}

char Gb_inputsAreEqual_axi(const double* xi, const double* xiCached, int n, double a,
                           double aCached) {
  return a == aCached && Gb_inputsAreEqual_xi(xi, xiCached, n) ? 1 : 0;
}

char Gb_inputsAreEqual_abxi(const double* xi, const double* xiCached, int n, double a,
                            double aCached, double b, double bCached) {
  return a == aCached && b == bCached && Gb_inputsAreEqual_xi(xi, xiCached, n) ? 1 : 0;
}

char Gb_inputsAreEqual_xidg(const double* xidg, const double* xiCached, int n,
                            int condensingIndex) {
  const double w = xiCached[condensingIndex];
  if (w >= 1) return 0;
  if (n <= 1) return 1;
  int j = 0;
  for (int i = 0; i <= n - 2; ++i) {
    if (i == condensingIndex) continue;
    if (std::isnan(xiCached[i])) return 0;
    if (j < n - 2) {
      if (!(xiCached[i] / (1 - w) == xidg[j])) return 0;
      ++j;
    }
  }
  return 1;
}

namespace Korvella {
std::string safeFileNamePart(const char* text) {
  if (text == nullptr) return {};
  std::string s(text);
  for (char& ch : s) {
    const bool allowed = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                         std::strchr("_-.(),=", ch) != nullptr;
    if (!allowed) ch = '_';
  }
  if (s.empty() || s.find("..") != std::string::npos) return {};
  return s;
}
}  // namespace Korvella
