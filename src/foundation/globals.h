// Process-wide settings: lazy initialisation, the data folder, loading outside
// libraries, and small helpers every property cache relies on.
#pragma once

#include <cstddef>
#include <string>

inline constexpr int KORVELLA_MAX_DATA_PATHS = 20;
// Candidate folders and joined data-file paths are built in buffers of this size.
inline constexpr size_t KORVELLA_PATH_BUFFER_SIZE = 1024;

#include "korvella/library.h"  // _version_str

// Runs once per process (again after freeMemoryGlobal); thread-safe.
void Gb_initialize();
void Gb_msn_initialize();
// Builds the standard candidate list unless a list exists (built or host-given).
void Gb_setStandardPaths();

// The first candidate data folder that exists, or NULL. The text stays valid
// until the data paths change (Korvella_setDataPaths) or freeMemoryGlobal runs.
const char* Gb_getDataPath();
// 1 when <data folder>/name exists, else 0.
int Gb_dataPathexists(const char* name);
// <data folder>/name into buffer; false when there is no data folder or the
// path does not fit.
bool Gb_dataFilePath(const char* name, char* buffer, size_t size);
int Gb_FileExists(const char* path);

// Releases name tables and data paths, closes the log file, marks the globals
// uninitialised.
int freeMemoryGlobal();

// Replaces the candidate list with the host's (at most 20; count -1: the
// standard list is built again at the next initialisation).
void Gb_setDataPaths(const char** paths, int count);

// Candidates for a library file at libraryFile (NULL: unknown) and the value of
// KorvellaDataPath (NULL: unset), in the order they are tried. Writes at most
// maxCount heap strings to out and returns their number.
int Gb_buildStandardCandidates(const char* libraryFile, const char* envValue, char** out,
                               int maxCount);
// The file this library was loaded from, resolved; false when unknown.
bool Gb_findLibraryFile(char* buffer, size_t size);
// Number of candidates (-1: not built) and candidate i; for tests and catalogues.
int Gb_numberOfDataPaths();
const char* Gb_dataPathCandidate(int i);

// Opens <dataPath>/linux64/<filename>, else filename by the system search path.
// When both fail the loader's text for the first attempt is shown once per
// *linuxErrorShown flag.
void* LoadDynamicLibrary(const char* dataPath, const char* filename, int* linuxErrorShown);
void unloadDynamicLibrary(void* dllInstance);

// A heap copy of text (released with free); NULL for NULL.
char* Gb_strdup(const char* text);

double Gb_linearInterpolation(double w, double a, double b);
double Korvella_calculateVolume(double d);
void Gb_toUpcase(char* text, size_t from, size_t n);
char* Gb_localStrTok(char* text, const char* separators, char** position);

// Cache-reuse tests: exact IEEE equality, a NaN never equal; compositions over
// their first n-1 entries. Scalars are (new, cached).
char Gb_inputIsEqual(double a, double b);
char Gb_inputsAreEqual_ab(double a, double aCached, double b, double bCached);
char Gb_inputsAreEqual_abc(double a, double aCached, double b, double bCached, double c,
                           double cCached);
char Gb_inputsAreEqual_xi(const double* xi, const double* xiCached, int n);
char Gb_inputsAreEqual_axi(const double* xi, const double* xiCached, int n, double a,
                           double aCached);
char Gb_inputsAreEqual_abxi(const double* xi, const double* xiCached, int n, double a,
                            double aCached, double b, double bCached);
char Gb_inputsAreEqual_xidg(const double* xidg, const double* xiCached, int n,
                            int condensingIndex);

// Name tables the catalogues and model subsystems fill; released by
// freeMemoryGlobal.
struct Globals_LiquidMixtureInfo {
  char mediumName[256];
  char supportsMassFraction;
  char supportsVolumeFraction;
  double minVolumeFraction;
  double maxVolumeFraction;
  double minMassFraction;
  double maxMassFraction;
};
extern char* Globals_allVLEFluidNames[3000];
extern int Globals_numberOfAllVLEFluidNames;
extern char* Globals_allLiquidNames[1000];
extern int Globals_numberOfAllLiquidNames;
extern Globals_LiquidMixtureInfo Globals_allLiquidMixtureInfo[42];
extern int Globals_numberOfAllLiquidMixtureInfo;
extern char* Globals_allGasNames[3000];
extern int Globals_numberOfAllGasNames;
extern char* Globals_CondensingGasNames[500];
extern int Globals_numberOfCondensingGasNames;
extern char* Globals_AdsorptionAndAbsorptionNames[50];
extern int Globals_numberOfAdsorptionAndAbsorptionNames;
extern char* Globals_PrettyAdsorptionAndAbsorptionNames[50];
extern int Globals_numberOfPrettyAdsorptionAndAbsorptionNames;
// Appends a pair name and its display name (heap copies) to the sorption
// catalogue; false, adding nothing, when it is full or memory runs out.
bool Gb_appendAdsorptionAndAbsorptionName(const char* name, const char* prettyName);
extern char** Globals_visibleHelmholtzVLEFluidNames;
extern char** Globals_visibleHelmholtzVLEFluidNamesCapitalLetters;
extern int Globals_visibleHelmholtzVLEFluidNamesLength;

namespace Korvella {
// Medium-name text made safe as a file-name part: letters, digits and
// _-.(),= kept, anything else replaced by '_'; empty when the result would be
// empty or contain "..".
std::string safeFileNamePart(const char* text);
}  // namespace Korvella
