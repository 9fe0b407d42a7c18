// The exported routines of the REFPROP test library and its control
// functions. One fluid set-up at a time, like the library it stands for; not
// re-entrant (the bridge serialises every call).
#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "refprop_double/analytic_mixture.h"
#include "refprop_double/helmholtz_fluid.h"
#include "refprop_double/helmholtz_pair.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"

// C linkage leaves the routine names unmangled, so a caller can look them up by their plain names.
// Default visibility keeps them exported even when the build hides symbols by default.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using refprop_double::AnalyticMixture;
using refprop_double::Flash;
using refprop_double::HelmholtzFluid;
using refprop_double::HelmholtzPair;
using refprop_double::PhaseState;
using Len = std::int64_t;
namespace A = korvella::test::analytic;

// An injected failure for one routine: the first skip calls pass, the next count calls are hit,
// and later ones pass again. With code 5, skip 2 and count 1, calls 1 and 2 run normally, call 3
// reports error 5 and call 4 runs normally. begin() counts both numbers down in place, so an entry
// is used up rather than removed.
struct Injection {
  int code = 0;
  int skip = 0;
  int count = 0;
};

// The state shared by the exported routines. SETUPdll chooses the model, and after a successful
// set-up exactly one of pure, analytic and pair is set; the other routines branch on which one it
// is. pure and pair are borrowed from the maps below, while analytic is owned here and rebuilt by
// each set-up that needs it.
struct Library {
  std::string path;
  // Set as the last step of a successful SETUPdll. Routines that dereference a model without
  // testing it first go through notReady(), which reads this flag.
  bool ready = false;
  int nc = 0;
  std::vector<std::string> files;
  // Kept after set-up because SETREFdll needs the name to open the same fluid again with another
  // reference state.
  std::string fluid;  // database name of a Helmholtz fluid
  std::string reference;
  // Points into fluids, whose entries are not erased, so the pointer stays valid when SETREFdll
  // switches to another entry.
  HelmholtzFluid* pure = nullptr;
  std::unique_ptr<AnalyticMixture> analytic;
  HelmholtzPair* pair = nullptr;
  // Binary Helmholtz mixtures by file pair, kept for the process.
  std::map<std::string, std::unique_ptr<HelmholtzPair>> pairs;
  // Helmholtz fluids by name and reference options, kept for the process so
  // that a set-up switch costs no model construction.
  std::map<std::string, std::unique_ptr<HelmholtzFluid>> fluids;
  bool logging = true;
  std::vector<std::string> log;
  // Counts a call before any injection is applied, so calls that were made to fail are included.
  std::map<std::string, int> counts;
  // Keyed by the full exported name, such as "PHFLSHdll", because that is the name the routines
  // hand to begin().
  std::map<std::string, Injection> injections;
  // Holds the text behind the pointer that refpropDouble_logEntry returns.
  std::string entry;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
// It is not deleted, so no destructor of the models runs at process exit.
Library& lib() {
  static Library* library = new Library();  // lives as long as the process
  return *library;
}

// The library stays loaded once loaded: the Helmholtz models it built are
// kept for the process.
__attribute__((constructor)) void pinAndQuiet() {
  // The constructor attribute runs this when the shared object is loaded, before any exported
  // routine can be called. dladdr finds the file name of the object that contains this very
  // function, so no path has to be known in advance. RTLD_NOLOAD then loads nothing new, but adds
  // RTLD_NODELETE to the object already in memory, and a later dlclose leaves it mapped.
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&pinAndQuiet), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  Gb_setDataPaths(nullptr, 0);
  Korvella_set_debug_level(0);
}

// Reads a text argument that comes with its length. It stops at n characters or at the first NUL,
// whichever comes first, so both blank-padded and NUL-terminated buffers work. Trailing blanks are
// cut and leading ones stay: "DEF  " with n = 5 gives "DEF".
std::string text(const char* s, Len n) {
  std::string t;
  for (Len i = 0; i < n && s[i]; ++i) t += s[i];
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t;
}

// Fills the whole target of n characters in the Fortran manner: a value that is too long is cut, a
// short one is padded with blanks, and no NUL is written. "NUL" in a field of 5 becomes "NUL" and
// two blanks, so the reader must go by the length.
void setText(char* target, Len n, const std::string& value) {
  Len i = 0;
  for (; i < n && i < static_cast<Len>(value.size()); ++i) target[i] = value[static_cast<size_t>(i)];
  for (; i < n; ++i) target[i] = ' ';
}

void setError(int* ierr, char* herr, Len lerr, int code, const std::string& message) {
  *ierr = code;
  // The message is cut to the buffer length. A terminator is added when there is room for it, so a
  // message of lerr characters or more fills the buffer without a NUL.
  const Len n = std::min<Len>(lerr, static_cast<Len>(message.size()));
  std::memcpy(herr, message.data(), static_cast<size_t>(n));
  if (n < lerr) herr[n] = '\0';
}

std::string number(double v) {
  char b[40];
  // Seventeen significant digits let a double be read back exactly. That keeps log entries
  // comparable with the values passed in, and keeps the reference values that SETREFdll writes
  // into its option string free of rounding loss.
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Starts a routine: logs it and applies an injected failure (true: the
// routine must return). *tiny is set for an injected tiny density.
bool begin(const char* name, const std::string& detail, int* ierr, char* herr, Len lerr,
           bool* tiny = nullptr) {
  Library& l = lib();
  // Success is reported first, even with logging off, so a routine need only write ierr when
  // something fails. Routines without an error argument pass NULL.
  if (ierr) {
    *ierr = 0;
    if (herr && lerr > 0) herr[0] = '\0';
  }
  // With logging off, the counters and the injections are bypassed too, not just the log text.
  if (!l.logging) return false;
  l.log.push_back(std::string(name) + (detail.empty() ? "" : " " + detail));
  ++l.counts[name];
  // Looks up the injection with find() so that routines without one add no empty entry to the map.
  // An entry whose count has run down to zero stays in place and has no further effect.
  auto found = l.injections.find(name);
  if (found == l.injections.end() || found->second.count <= 0) return false;
  Injection& inj = found->second;
  if (inj.skip > 0) {
    --inj.skip;
    return false;
  }
  --inj.count;
  // Code -1 is not an error but a request for a tiny density. The call goes on as usual, and a
  // routine that passed the tiny flag changes its result afterwards; for other routines the
  // injection is used up without effect.
  if (inj.code == -1) {
    if (tiny) *tiny = true;
    return false;
  }
  if (ierr) setError(ierr, herr, lerr, inj.code, std::string("injected error in ") + name);
  // A routine without an error argument cannot report the failure, so it is told to carry on,
  // although the injection has still been counted down.
  return ierr != nullptr;
}

// Returns true, with error 1 set, when the caller must stop. Routines call it after begin(), so a
// call made without a fluid is still logged and counted, and an injected error takes precedence
// over this one.
bool notReady(int* ierr, char* herr, Len lerr) {
  if (lib().ready) return false;
  setError(ierr, herr, lerr, 1, "no fluid is set up");
  return true;
}

// Gives 1 for a pure fluid and also when nothing is set up, so loops over the components run at
// least once.
int componentCount() { return lib().analytic ? lib().analytic->size() : lib().pair ? 2 : 1; }

// Takes i from 0, unlike the exported routines, which number components from 1. Without a set-up
// the mass is 0, which XMASSdll relies on to avoid a division.
double componentMass(int i) {
  Library& l = lib();
  if (l.analytic) return l.analytic->component(i).M;
  if (l.pair) return l.pair->molarMass(i);
  return l.pure ? l.pure->molarMass() : 0;
}

double mixtureMass(const double* x) {
  double W = 0;
  for (int i = 0; i < componentCount(); ++i) W += x[i] * componentMass(i);
  return W;
}

// Clears 20 entries, the largest component count SETUPdll accepts, so the target must have room
// for all 20 even though a pure fluid uses just the first.
void unit(double* x) {
  for (int i = 0; i < 20; ++i) x[i] = 0;
  x[0] = 1;
}

// Writes as many entries as the set-up has components. Later entries of the caller's array keep
// their old values.
void copy(double* to, const double* from) {
  for (int i = 0; i < componentCount(); ++i) to[i] = from[i];
}

// Common source of THERMdll, THERM2dll and THERM3dll. The composition z matters for the two
// mixture models and is ignored for a pure fluid.
void therm2Into(double T, double D, double* z, double* p, double* e, double* h, double* s,
                double* cv, double* cp, double* w, double* Z, double* hjt, double* A, double* G,
                double* kappa, double* beta, double* dpdD, double* d2pdD2, double* dpdT,
                double* dDdT, double* dDdp, double* d2pdT2, double* d2pdTdD, double* s3,
                double* s4) {
  Library& l = lib();
  // Value-initialised, so that a call without any set-up gives zeros instead of indeterminate
  // numbers. The three second derivatives of pressure and the two spare outputs at the end are not
  // part of a state and are set to zero for every model.
  PhaseState st{};
  if (l.analytic)
    st = l.analytic->state(T, D, z);
  else if (l.pair)
    st = l.pair->state(T, D, z);
  else if (l.pure)
    st = l.pure->state(T, D);
  *p = st.p;
  *e = st.e;
  *h = st.h;
  *s = st.s;
  *cv = st.cv;
  *cp = st.cp;
  *w = st.w;
  *Z = st.Z;
  *hjt = st.hjt;
  *A = st.A;
  *G = st.G;
  *kappa = st.kappa;
  *beta = st.beta;
  *dpdD = st.dpdD;
  *d2pdD2 = 0;
  *dpdT = st.dpdT;
  *dDdT = st.dDdT;
  *dDdp = st.dDdp;
  *d2pdT2 = *d2pdTdD = *s3 = *s4 = 0;
}

// A flash of the current set-up by pair; false (with the error set) when it
// has no solution.
bool flash(const char* pair, double a, double b, double* z, Flash& f, int* ierr, char* herr,
           Len lerr) {
  // The two letters of pair say what a and b are, in that order: for "PH", a is the pressure and b
  // the enthalpy. The pure model interprets the letters itself, while the analytic one is
  // dispatched here. A Helmholtz pair matches neither branch, so ok stays false and the caller
  // gets error 248.
  Library& l = lib();
  bool ok = false;
  if (l.pure) {
    ok = l.pure->flash(pair, a, b, f);
  } else if (l.analytic) {
    AnalyticMixture& m = *l.analytic;
    const std::string p = pair;
    if (p == "TP") {
      // flashTp reports no failure of its own, unlike its siblings, so success is set by hand.
      m.flashTp(a, b, z, f);
      ok = true;
    } else if (p == "PH") {
      ok = m.flashPH(a, b, z, f);
    } else if (p == "PS") {
      ok = m.flashPS(a, b, z, f);
    } else if (p == "PD") {
      ok = m.flashPD(a, b, z, f);
    } else if (p == "TH") {
      ok = m.flashTH(a, b, z, f);
    } else if (p == "TS") {
      ok = m.flashTS(a, b, z, f);
    } else if (p == "TD") {
      ok = m.flashTD(a, b, z, f);
    } else if (p == "PQ") {
      ok = m.flashPQ(a, b, z, f);
    } else if (p == "TQ") {
      ok = m.flashTQ(a, b, z, f);
    }
  }
  if (!ok) setError(ierr, herr, lerr, 248, std::string("no state for the inputs ") + pair);
  return ok;
}

// A quality flash as the library's releases take it: kq = 1 a molar quality,
// anything else a mass quality (what older releases make of every other
// value), converted through the molar masses of the coexisting phases.
bool qualityFlash(const char* pair, double a, double q, int kq, double* z, Flash& f, int* ierr,
                  char* herr, Len lerr) {
  // The flashes work with molar quality, so a mass quality must be converted with the molar masses
  // of phases that are themselves a result of the flash. The loop starts with the mass value as a
  // guess, flashes, converts again and repeats until the molar value settles.
  double molar = q;
  for (int iteration = 0; iteration < 50; ++iteration) {
    if (!flash(pair, a, molar, z, f, ierr, herr, lerr)) return false;
    // At the ends, molar and mass quality coincide, and beyond them the conversion has no meaning,
    // so one flash is enough. This also keeps the denominator below from mixing signs.
    if (kq == 1 || q <= 0 || q >= 1) return true;
    const double Ml = mixtureMass(f.x), Mv = mixtureMass(f.y);
    // A mass share q of vapour holds q/Mv moles and the liquid (1-q)/Ml; multiplying through by Ml
    // Mv gives this form. With q = 0.2, Ml = 20 and Mv = 5 the result is 4 / (4 + 4) = 0.5.
    const double next = q * Ml / (q * Ml + (1 - q) * Mv);
    // f belongs to the molar quality just used, so it can be returned as it is once the next value
    // no longer differs. For a pure fluid both masses are equal and next is q itself. If 50 rounds
    // do not settle it, the last flash is returned.
    if (std::fabs(next - molar) <= 1e-15) return true;
    molar = next;
  }
  return true;
}

// Copies a flash into the argument list shared by the flash routines. D, q, h and s may be NULL: a
// routine passes NULL for the one that is its own input, so the caller's input is not overwritten.
// T and p are left to the routine for the same reason.
void putFlash(const Flash& f, double* D, double* Dl, double* Dv, double* x, double* y, double* q,
              double* e, double* h, double* s, double* cv, double* cp, double* w) {
  if (D) *D = f.D;
  *Dl = f.Dl;
  *Dv = f.Dv;
  copy(x, f.x);
  copy(y, f.y);
  if (q) *q = f.q;
  *e = f.e;
  if (h) *h = f.h;
  if (s) *s = f.s;
  *cv = f.cv;
  *cp = f.cp;
  *w = f.w;
}

// Tests that the path can be examined, not that it is a regular file or readable.
bool fileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int analyticIndex(const std::string& file) {
  // Cuts the extension at the last dot; without a dot rfind gives npos and the whole name is kept.
  // Upper-casing the ASCII letters makes the match independent of case in the file name, so
  // "abc.fld" is looked up as "ABC".
  std::string stem = file.substr(0, file.rfind('.'));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int i = 0; i < A::kComponentCount; ++i)
    if (stem == A::kComponents[i].name) return i;
  return -1;
}

// Returns a borrowed pointer owned by the cache, or NULL when the model cannot be opened. Failures
// are not stored, so the next request tries again. The reference options are part of the key
// because one fluid on two enthalpy scales needs two models: "name|" is the default and
// "name|REF=NBP" another entry.
HelmholtzFluid* fluidFor(const std::string& name, const std::string& reference) {
  Library& l = lib();
  const std::string key = name + "|" + reference;
  auto found = l.fluids.find(key);
  if (found != l.fluids.end()) return found->second.get();
  std::unique_ptr<HelmholtzFluid> fluid = HelmholtzFluid::open(name, reference);
  HelmholtzFluid* raw = fluid.get();
  if (raw) l.fluids[key] = std::move(fluid);
  return raw;
}

}  // namespace

// ---- control -----------------------------------------------------------------------------

EXPORT void refpropDouble_reset() {
  // Clears what a test observes and injects. The fluid set-up, the path, the cached models and the
  // logging switch survive, so a test can reset between steps without a new SETUPdll.
  Library& l = lib();
  l.log.clear();
  l.counts.clear();
  l.injections.clear();
}
EXPORT int refpropDouble_logLength() { return static_cast<int>(lib().log.size()); }
EXPORT const char* refpropDouble_logEntry(int i) {
  Library& l = lib();
  // An index outside the log gives an empty text instead of an error, so a caller can read until
  // refpropDouble_logLength without special cases.
  if (i < 0 || i >= static_cast<int>(l.log.size())) return "";
  // The entry is copied so that the returned pointer survives a reset or growth of the log. The
  // next successful call overwrites it, so the caller must copy the text if it needs two entries
  // at once.
  l.entry = l.log[static_cast<size_t>(i)];
  return l.entry.c_str();
}
EXPORT int refpropDouble_count(const char* routine) {
  auto found = lib().counts.find(routine ? routine : "");
  return found == lib().counts.end() ? 0 : found->second;
}
EXPORT void refpropDouble_inject(const char* routine, int code, int skip, int count) {
  // Replaces an earlier injection for the same routine, including what was left of its skip and
  // count.
  lib().injections[routine ? routine : ""] = Injection{code, skip, count};
}
EXPORT void refpropDouble_setLogging(int on) { lib().logging = on != 0; }

// ---- set-up ------------------------------------------------------------------------------

EXPORT void SETPATHdll(char* path, Len lPath) {
  // Stored before begin(), whose result is ignored because this routine has no error argument. The
  // path takes effect at the next SETUPdll; the current model stays as it is.
  lib().path = text(path, lPath);
  begin("SETPATHdll", "path=" + lib().path + " len=" + std::to_string(lPath), nullptr, nullptr, 0);
}

EXPORT void FLAGSdll(char* name, int* value, int* previous, int* ierr, char* herr, Len lName,
                     Len lErr) {
  if (begin("FLAGSdll",
            "name=" + text(name, lName) + " value=" + std::to_string(*value) +
                " len=" + std::to_string(lName) + "," + std::to_string(lErr),
            ierr, herr, lErr))
    return;
  *previous = 0;
}

EXPORT void GERG08dll(int* nc, int* flag, int* ierr, char* herr, Len lErr) {
  begin("GERG08dll", "nc=" + std::to_string(*nc) + " flag=" + std::to_string(*flag), ierr, herr,
        lErr);
}

EXPORT void PREOSdll(int* flag) {
  begin("PREOSdll", "flag=" + std::to_string(*flag), nullptr, nullptr, 0);
}

EXPORT void SETMODdll(int* nc, char* type, char* mixture, char* components, int* ierr, char* herr,
                      Len lType, Len lMixture, Len lComponents, Len lErr) {
  std::string codes;
  // components is one block of fixed-width fields without separators, so field i starts at i *
  // lComponents: with a width of 3, the second code starts at byte 3. The codes are logged joined
  // together and choose no model here.
  for (int i = 0; i < *nc; ++i) codes += text(components + i * lComponents, lComponents);
  begin("SETMODdll",
        "nc=" + std::to_string(*nc) + " type=" + text(type, lType) + " mix=" +
            text(mixture, lMixture) + " codes=" + codes + " len=" + std::to_string(lType) + "," +
            std::to_string(lMixture) + "," + std::to_string(lComponents) + "," +
            std::to_string(lErr),
        ierr, herr, lErr);
}

EXPORT void SETUPdll(int* nc, char* files, char* mixingRules, char* reference, int* ierr,
                     char* herr, Len lFiles, Len lMixingRules, Len lReference, Len lErr) {
  Library& l = lib();
  const std::string list = text(files, lFiles);
  // An injected failure must also withdraw readiness, or later calls would go on answering for the
  // previous fluid as though this set-up had worked.
  if (begin("SETUPdll",
            "nc=" + std::to_string(*nc) + " files=" + list + " mix=" +
                text(mixingRules, lMixingRules) + " ref=" + text(reference, lReference) +
                " len=" + std::to_string(lFiles) + "," + std::to_string(lMixingRules) + "," +
                std::to_string(lReference) + "," + std::to_string(lErr),
            ierr, herr, lErr))
    return void(l.ready = false);
  // Readiness and the old model are dropped before anything is checked. The error returns below
  // therefore leave the library without a usable fluid instead of falling back to the previous
  // one. The cached fluids and pairs are kept.
  l.ready = false;
  l.pure = nullptr;
  l.pair = nullptr;
  l.analytic.reset();
  l.files.clear();
  l.reference.clear();
  size_t start = 0;
  // Splits the list at the bars, trims blanks and skips empty pieces: "a.fld| b.fld" with nc = 2
  // gives "a.fld" and "b.fld". Reading stops once nc names are found, so further names are
  // ignored, while too few lead to error 101 below.
  while (static_cast<int>(l.files.size()) < *nc && start < list.size()) {
    size_t bar = list.find('|', start);
    std::string file = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    while (!file.empty() && file.front() == ' ') file.erase(file.begin());
    while (!file.empty() && file.back() == ' ') file.pop_back();
    if (!file.empty()) l.files.push_back(file);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (*nc < 1 || *nc > 20 || static_cast<int>(l.files.size()) != *nc)
    return setError(ierr, herr, lErr, 101, "the fluid-file list does not name " +
                                               std::to_string(*nc) + " files");
  // Checked before any model is chosen, so a missing file is an error even for fluids whose
  // equations are built in. Without a path the test is skipped.
  for (const std::string& file : l.files)
    if (!l.path.empty() && !fileExists(l.path + "/" + file))
      return setError(ierr, herr, lErr, 101, "fluid file " + file + " not found in " + l.path);
  std::vector<int> analytic;
  for (const std::string& file : l.files)
    if (analyticIndex(file) >= 0) analytic.push_back(analyticIndex(file));
  // The analytic mixture is used when every file names an analytic fluid, which includes a single
  // one. A list that mixes analytic and other fluids falls through to the branches below.
  if (static_cast<int>(analytic.size()) == *nc) {
    l.analytic = std::make_unique<AnalyticMixture>(analytic);
  } else if (*nc == 1) {
    l.fluid = refprop_double::databaseFluidFor(l.files[0]);
    if (l.fluid.empty())
      return setError(ierr, herr, lErr, 101, "fluid file " + l.files[0] + " names no fluid");
    // Starts from the default reference state, so a state chosen by an earlier SETREFdll does not
    // carry over to a new set-up.
    l.pure = fluidFor(l.fluid, "");
    if (!l.pure) return setError(ierr, herr, lErr, 101, "fluid " + l.fluid + " could not be built");
  } else if (*nc == 2) {
    // Per folder: the water-ammonia pair reads its mixture table from there.
    const std::string key = l.path + ":" + l.files[0] + "|" + l.files[1];
    // Unlike fluidFor(), this also stores a NULL result, so a combination that was refused once is
    // refused again without another attempt to open it.
    auto found = l.pairs.find(key);
    if (found == l.pairs.end()) {
      // The data folder lies above the fluid files' folder.
      std::string root = l.path;
      while (!root.empty() && root.back() == '/') root.pop_back();
      // Takes the parent folder: "/data/fluids/" loses its trailing slash above and becomes
      // "/data" here. A path without any slash gives an empty root.
      root = root.substr(0, root.find_last_of('/') == std::string::npos ? 0 : root.find_last_of('/'));
      found = l.pairs.emplace(key, HelmholtzPair::open(l.files[0], l.files[1], root)).first;
    }
    l.pair = found->second.get();
    if (!l.pair)
      return setError(ierr, herr, lErr, 117,
                      "mixtures of this test library are those of the analytic fluids, water + ammonia "
                      "and para- + ortho-hydrogen");
  } else {
    return setError(ierr, herr, lErr, 117,
                    "mixtures of this test library are those of the analytic fluids");
  }
  // Reached when a model has been stored; ready goes last so that it cannot be true without one.
  l.nc = *nc;
  l.ready = true;
}

EXPORT void SETREFdll(char* reference, int* ixflag, double* x0, double* h0, double* s0,
                      double* T0, double* p0, int* ierr, char* herr, Len lReference, Len lErr) {
  (void)x0;
  Library& l = lib();
  const std::string code = text(reference, lReference);
  if (begin("SETREFdll",
            "ref=" + code + " ixflag=" + std::to_string(*ixflag) + " h0=" + number(*h0) +
                " s0=" + number(*s0) + " T0=" + number(*T0) + " p0=" + number(*p0) +
                " len=" + std::to_string(lReference) + "," + std::to_string(lErr),
            ierr, herr, lErr))
    return;
  // Mixtures return here with ierr still 0, so the call succeeds and their reference state is
  // unchanged.
  if (notReady(ierr, herr, lErr) || !l.pure) return;
  std::string option;
  // Converts g/mol to kg/mol, because the options take values per kilogram. With M = 0.020 kg/mol,
  // an h0 of 1000 J/mol becomes 50000 J/kg.
  const double M = l.pure->molarMass() / 1000;
  if (code == "DEF") {
    // The empty option is the one SETUPdll uses, so DEF finds the same cached model again.
    option = "";
  } else if (code == "NBP" || code == "IIR") {
    option = "REF=" + code;
  } else if (code == "ASH") {
    option = "REF=ASHRAE";
  } else if (code == "OTH" || code == "OT0") {
    // Only these two codes use h0, s0, T0 and p0. The pressure goes from kPa to Pa, so 100 becomes
    // 100000.
    option = "REF=" + code + ",HREFERENCE=" + number(*h0 / M) + ",SREFERENCE=" + number(*s0 / M) +
             ",TREFERENCE=" + number(*T0) + ",PREFERENCE=" + number(*p0 * 1000);
  } else {
    return setError(ierr, herr, lErr, 22, "unknown reference state " + code);
  }
  // The switch replaces the active model rather than altering it. On failure l.pure is not
  // touched, so the former reference state stays in force.
  HelmholtzFluid* fluid = fluidFor(l.fluid, option);
  if (!fluid) return setError(ierr, herr, lErr, 22, "reference state " + code + " failed");
  l.pure = fluid;
}

EXPORT void SATSPLNdll(double* x, int* ierr, char* herr, Len lErr) {
  (void)x;
  begin("SATSPLNdll", "", ierr, herr, lErr);
}

// ---- constants ---------------------------------------------------------------------------

EXPORT void INFOdll(int* icomp, double* M, double* Ttrp, double* Tnbp, double* Tc, double* pc,
                    double* Dc, double* Zc, double* acentric, double* dipole, double* R) {
  begin("INFOdll", "i=" + std::to_string(*icomp), nullptr, nullptr, 0);
  Library& l = lib();
  *M = *Ttrp = *Tnbp = *Tc = *pc = *Dc = *Zc = *acentric = *dipole = *R = 0;
  // icomp counts from 1. There is no error argument, so an index out of range, or a call without a
  // fluid, is answered by the zeros set above.
  const int i = *icomp - 1;
  if (l.analytic && i >= 0 && i < l.analytic->size()) {
    // The normal boiling point below is the temperature at which a * exp(-B / T) equals p0, solved
    // for T.
    const A::Component& c = l.analytic->component(i);
    *M = c.M;
    *Ttrp = c.Ttriple;
    *Tnbp = c.B / std::log(c.a / A::p0);
    *Tc = c.Tc;
    *pc = c.pc;
    *Dc = c.Dc;
    *acentric = c.acentric;
    *R = A::R;
  } else if (l.pair && (i == 0 || i == 1)) {
    const auto& real = l.pair->pure(i);
    *M = l.pair->molarMass(i);
    *Ttrp = real.TripleTemperature;
    *Tnbp = real.NormalBoilingPoint;
    *Tc = real.CriticalTemperature;
    *pc = real.CriticalPressure;
    *Dc = real.CriticalDensity;
    *acentric = real.AcentricFactor;
    *R = l.pair->gasConstant();
  } else if (l.pure && i == 0) {
    const auto& r = l.pure->record();
    const auto& real = r.selectedEquationOfState->RealPart;
    *M = real.MolarMass;
    *Ttrp = real.TripleTemperature;
    *Tnbp = real.NormalBoilingPoint;
    *Tc = real.CriticalTemperature;
    *pc = real.CriticalPressure;
    *Dc = real.CriticalDensity;
    *acentric = real.AcentricFactor;
    *dipole = r.DipoleMoment;
    *R = real.GasConstant;
  }
  // kPa times L is J, so the units cancel without a factor. The test keeps Zc at 0 instead of
  // dividing by zero when no component was found.
  if (*Dc > 0 && *Tc > 0 && *R > 0) *Zc = *pc / (*Dc * *R * *Tc);
}

EXPORT void LIMITSdll(char* type, double* x, double* Tmin, double* Tmax, double* Dmax,
                      double* pmax, Len lType) {
  // type picks whose range is asked for. The values are set from general to specific: fixed
  // defaults, then the equation of state, then a transport record, so the order of the assignments
  // matters. The analytic fluids keep the defaults.
  const std::string kind = text(type, lType);
  begin("LIMITSdll", "type=" + kind + " len=" + std::to_string(lType), nullptr, nullptr, 0);
  Library& l = lib();
  *Tmin = 100;
  *Tmax = 600;
  *Dmax = 20;
  *pmax = 50000;
  if (l.pair) return l.pair->limits(x, *Tmin, *Tmax, *Dmax, *pmax);
  if (!l.pure) return;
  const auto& r = l.pure->record();
  const auto& real = r.selectedEquationOfState->RealPart;
  *Tmin = real.TemperatureMin;
  *Tmax = real.TemperatureMax;
  *Dmax = real.DensityMax;
  *pmax = real.PressureMax;
  // Transport models without a record of their own take the equation's
  // temperatures and a density range that covers compressed liquids.
  if (kind == "ETA" || kind == "TCX") *Dmax = 1.2 * real.DensityMax;
  // A record counts when its minimum temperature is above zero. Such a record changes the lower
  // temperature limit, and for ETA and TCX also the density limit; the upper temperature and the
  // pressure stay those of the equation.
  const auto* t = r.TransportProperties;
  if (kind == "ETA" && t && t->Viscosity && t->Viscosity->TemperatureMin > 0) {
    *Tmin = t->Viscosity->TemperatureMin;
    *Dmax = t->Viscosity->DensityMax;
  } else if (kind == "TCX" && t && t->ThermalConductivity &&
             t->ThermalConductivity->TemperatureMin > 0) {
    *Tmin = t->ThermalConductivity->TemperatureMin;
    *Dmax = t->ThermalConductivity->DensityMax;
  } else if (kind == "STN" && t && t->SurfaceTension && t->SurfaceTension->TemperatureMin > 0) {
    *Tmin = t->SurfaceTension->TemperatureMin;
  }
}

EXPORT void GETMODdll(int* icomp, char* type, char* code, char* citation, Len lType, Len lCode,
                      Len lCitation) {
  const std::string kind = text(type, lType);
  begin("GETMODdll",
        "i=" + std::to_string(*icomp) + " type=" + kind + " len=" + std::to_string(lType) + "," +
            std::to_string(lCode) + "," + std::to_string(lCitation),
        nullptr, nullptr, 0);
  Library& l = lib();
  // "NUL" stands for a property without a model, and is also the answer when no fluid is set up.
  std::string value = "NUL";
  if (l.pure)
    value = l.pure->modelCode(kind);
  else if (l.pair)
    value = kind == "EOS" ? "FEQ" : "NUL";
  else if (l.analytic)
    value = (kind == "EOS" || kind == "ETA" || kind == "TCX" || kind == "STN") ? "ANA" : "NUL";
  // Both outputs are blank-padded to their full width, not NUL-terminated, so the caller must read
  // them by length.
  setText(code, lCode, value);
  setText(citation, lCitation, "test library model " + value);
}

// Not logged and not open to injection, like XMASSdll, because neither goes through begin().
EXPORT void WMOLdll(double* x, double* M) { *M = mixtureMass(x); }

EXPORT void XMASSdll(double* xmol, double* xkg, double* M) {
  const double W = mixtureMass(xmol);
  // Multiplies each mole fraction by its molar mass and divides by the mean. Without a set-up the
  // mean is 0 and the fractions are set to 0.
  for (int i = 0; i < componentCount(); ++i) xkg[i] = W > 0 ? xmol[i] * componentMass(i) / W : 0;
  *M = W;
}

EXPORT void XMOLEdll(double* xkg, double* xmol, double* M) {
  begin("XMOLEdll", "", nullptr, nullptr, 0);
  double sum = 0;
  // The sum of mass fraction over molar mass is the number of moles per gram, so its inverse is
  // the mean molar mass. Equal masses of components with 20 and 5 g/mol give 0.025 + 0.1 = 0.125,
  // mole fractions 0.2 and 0.8, and a mean of 8 g/mol.
  for (int i = 0; i < componentCount(); ++i) sum += xkg[i] / componentMass(i);
  for (int i = 0; i < componentCount(); ++i) xmol[i] = xkg[i] / componentMass(i) / sum;
  *M = 1 / sum;
}

EXPORT void REDXdll(double* x, double* Tred, double* Dred) {
  Library& l = lib();
  begin("REDXdll", "", nullptr, nullptr, 0);
  // The pair computes both values together from the composition. For the analytic mixture the
  // critical point of the composition is the reducing point, and a pure fluid uses the reducing
  // parameters of its selected equation.
  if (l.pair) return l.pair->reducing(x, *Tred, *Dred);
  *Tred = l.analytic ? l.analytic->criticalTemperature(x) : (l.pure ? l.pure->record().selectedEquationOfState->RealPart.ReducingParameterForTemperature : 0);
  *Dred = l.analytic ? l.analytic->criticalDensity(x) : (l.pure ? l.pure->record().selectedEquationOfState->RealPart.ReducingParameterForDensity : 0);
}

EXPORT void RMIX2dll(double* x, double* R) {
  begin("RMIX2dll", "", nullptr, nullptr, 0);
  *R = lib().pair ? lib().pair->gasConstant(x) : A::R;
}

// ---- critical points ---------------------------------------------------------------------

static void criticalPoint(const char* name, double* x, double* T, double* p, double* D, int* ierr,
                          char* herr, Len lErr, double dT, double fp, double fD) {
  // dT, fp and fD shift the analytic critical point so that the three routines below return points
  // a test can tell apart. Pure fluids and Helmholtz pairs ignore them and give the same point
  // three times.
  if (begin(name, "", ierr, herr, lErr) || notReady(ierr, herr, lErr)) return;
  Library& l = lib();
  if (l.pair) {
    // The mixtures' equations have no critical search here: the reducing
    // point stands for all three points.
    l.pair->reducingPoint(x, *T, *p, *D);
  } else if (l.analytic) {
    *T = l.analytic->criticalTemperature(x) + dT;
    *p = l.analytic->criticalPressure(x) * fp;
    *D = l.analytic->criticalDensity(x) * fD;
  } else {
    const auto& real = l.pure->record().selectedEquationOfState->RealPart;
    *T = real.CriticalTemperature;
    *p = real.CriticalPressure;
    *D = real.CriticalDensity;
  }
}

EXPORT void CRITPdll(double* x, double* T, double* p, double* D, int* ierr, char* herr, Len lErr) {
  criticalPoint("CRITPdll", x, T, p, D, ierr, herr, lErr, 0, 1, 1);
}
EXPORT void MAXTdll(double* x, double* T, double* p, double* D, int* ierr, char* herr, Len lErr) {
  // An analytic mixture with a critical temperature of 400 K gives 405 K here, at the critical
  // pressure and 0.95 times the critical density.
  criticalPoint("MAXTdll", x, T, p, D, ierr, herr, lErr, 5, 1, 0.95);
}
EXPORT void MAXPdll(double* x, double* T, double* p, double* D, int* ierr, char* herr, Len lErr) {
  // With the same 400 K this gives 395 K, at 1.05 times both the critical pressure and the
  // critical density.
  criticalPoint("MAXPdll", x, T, p, D, ierr, herr, lErr, -5, 1.05, 1.05);
}

// ---- states ------------------------------------------------------------------------------

EXPORT void THERM2dll(double* T, double* D, double* x, double* p, double* e, double* h, double* s,
                      double* cv, double* cp, double* w, double* Z, double* hjt, double* A,
                      double* G, double* kappa, double* beta, double* dpdD, double* d2pdD2,
                      double* dpdT, double* dDdT, double* dDdp, double* d2pdT2, double* d2pdTdD,
                      double* s3, double* s4) {
  // The numbers are formatted only when they will be logged, which spares the cost in a routine
  // that may be called many times. There is no error argument, so an injected error cannot stop
  // the call.
  begin("THERM2dll", lib().logging ? "T=" + number(*T) + " D=" + number(*D) : "", nullptr, nullptr, 0);
  therm2Into(*T, *D, x, p, e, h, s, cv, cp, w, Z, hjt, A, G, kappa, beta, dpdD, d2pdD2, dpdT, dDdT,
             dDdp, d2pdT2, d2pdTdD, s3, s4);
}

EXPORT void THERMdll(double* T, double* D, double* x, double* p, double* e, double* h, double* s,
                     double* cv, double* cp, double* w, double* hjt) {
  // Receives the outputs of therm2Into that this routine does not offer. The call leaves no log
  // entry and is not counted.
  double Z, A, G, k, b, a1, a2, a3, a4, a5, a6, a7, a8, a9;
  therm2Into(*T, *D, x, p, e, h, s, cv, cp, w, &Z, hjt, &A, &G, &k, &b, &a1, &a2, &a3, &a4, &a5, &a6,
             &a7, &a8, &a9);
}

EXPORT void THERM3dll(double* T, double* D, double* x, double* kappa, double* beta,
                      double* isentropicExponent, double* kT, double* betas, double* bs,
                      double* kkt, double* throttling, double* internalPressure,
                      double* soundSpeedHeatCapacity) {
  // Locals for the values that are computed but not returned. Like THERMdll, the routine bypasses
  // begin().
  double p, e, h, s, cv, cp, w, Z, hjt, A, G, a1, a2, a3, a4, a5, a6, a7, a8, a9;
  therm2Into(*T, *D, x, &p, &e, &h, &s, &cv, &cp, &w, &Z, &hjt, &A, &G, kappa, beta, &a1, &a2, &a3,
             &a4, &a5, &a6, &a7, &a8, &a9);
  *isentropicExponent = cp / cv;
  *kT = *betas = *bs = *kkt = *throttling = *internalPressure = *soundSpeedHeatCapacity = 0;
}

EXPORT void FUGCOFdll(double* T, double* D, double* x, double* f, int* ierr, char* herr, Len lErr) {
  if (begin("FUGCOFdll", "", ierr, herr, lErr)) return;
  Library& l = lib();
  if (l.pair) {
    // Whether coefficients exist is up to the pair, which reports it by its return value.
    if (!l.pair->fugacity(*T, *D, x, f)) setError(ierr, herr, lErr, 1, "no fugacity coefficients for this pair");
    return;
  }
  for (int i = 0; i < componentCount(); ++i) f[i] = x[i];
}
EXPORT void PHI0dll(int* itau, int* idelta, double* T, double* D, double* x, double* phi) {
  begin("PHI0dll", "", nullptr, nullptr, 0);
  *phi = lib().pair ? lib().pair->ideal(*itau, *idelta, *T, *D, x) : 0;
}
EXPORT void PHIKdll(int* icomp, int* itau, int* idelta, double* tau, double* delta, double* phi) {
  begin("PHIKdll", "", nullptr, nullptr, 0);
  // The component number is checked before use because pureResidual counts from 0. An invalid
  // number, or a set-up other than a Helmholtz pair, gives 0.
  const bool valid = lib().pair && (*icomp == 1 || *icomp == 2);
  *phi = valid ? lib().pair->pureResidual(*icomp - 1, *itau, *idelta, *tau, *delta) : 0;
}
EXPORT void PHIXdll(int* itau, int* idelta, double* tau, double* delta, double* x, double* phi) {
  begin("PHIXdll", "", nullptr, nullptr, 0);
  *phi = lib().pair ? lib().pair->residual(*itau, *idelta, *tau, *delta, x) : 0;
}

EXPORT void TPRHOdll(double* T, double* p, double* x, int* kph, int* guess, double* D, int* ierr,
                     char* herr, Len lErr) {
  if (begin("TPRHOdll",
            "T=" + number(*T) + " p=" + number(*p) + " kph=" + std::to_string(*kph) +
                " guess=" + std::to_string(*guess) + " D=" + number(*D),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Library& l = lib();
  // The analytic mixture takes the phase from kph: 1 is liquid and anything else an ideal gas with
  // D = p / (R T). It does not test which phase is stable, so a metastable density can be
  // obtained.
  if (l.analytic) {
    *D = *kph == 1 ? l.analytic->liquidDensity(*T, *p, x) : *p / (A::R * *T);
    return;
  }
  Flash f;
  // For a pure fluid the flash settles the phase, and kph, guess and the incoming D serve the log
  // alone. A Helmholtz pair ends here with error 248.
  if (flash("TP", *T, *p, x, f, ierr, herr, lErr)) *D = f.D;
}

EXPORT void PDFL1dll(double* p, double* D, double* x, double* T, int* ierr, char* herr, Len lErr) {
  if (begin("PDFL1dll", "p=" + number(*p) + " D=" + number(*D) + " T=" + number(*T), ierr, herr,
            lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Library& l = lib();
  if (l.analytic) {
    // Tries the ideal gas first, since its temperature follows directly from p and D, and keeps it
    // unless liquidBranch places the density on the liquid side at that temperature.
    const double Tg = *p / (*D * A::R);
    if (!l.analytic->liquidBranch(Tg, *D, x)) {
      *T = Tg;
      return;
    }
    // The liquid case inverts 1/D = v00 (1 + alpha (T - T0)) (1 - kappa p) for T, with v00
    // averaged by mole fraction. If 1/D divided by the pressure factor is 1 % above v00, T is T0 +
    // 0.01 / alpha.
    double v00 = 0;
    for (int i = 0; i < l.analytic->size(); ++i) v00 += x[i] * l.analytic->component(i).v00;
    *T = A::T0 + (1 / *D / (1 - A::kappa * *p) / v00 - 1) / A::alpha;
    return;
  }
  Flash f;
  if (flash("PD", *p, *D, x, f, ierr, herr, lErr)) *T = f.T;
}

// One-phase (p,h) and (p,s) states of the phase kph.
static void onePhase(const char* name, const char* pair, double* p, double* y, double* x, int* kph,
                     double* T, double* D, int* ierr, char* herr, Len lErr) {
  bool tiny = false;
  if (begin(name,
            std::string(pair) + " p=" + number(*p) + " y=" + number(*y) + " kph=" +
                std::to_string(*kph) + " T=" + number(*T) + " D=" + number(*D),
            ierr, herr, lErr, &tiny) ||
      notReady(ierr, herr, lErr))
    return;
  Library& l = lib();
  if (l.analytic) {
    AnalyticMixture& m = *l.analytic;
    // The heat capacity is constant, so T follows in closed form from the value at T0: linear for
    // enthalpy, exponential for entropy. With cp = 50 and an enthalpy 500 above that at T0, T is
    // T0 + 10. An entropy higher by cp multiplies T0 by e.
    double cp = 0;
    for (int i = 0; i < m.size(); ++i) cp += x[i] * m.component(i).cp;
    const bool enthalpy = pair[1] == 'H';
    // kph decides the phase without a stability test, so a state can be continued past the
    // saturation line. The liquid functions depend on pressure, while the gas enthalpy does not.
    if (*kph == 1) {
      *T = enthalpy ? A::T0 + (*y - m.hLiquid(A::T0, *p, x)) / cp
                    : A::T0 * std::exp((*y - m.sLiquid(A::T0, *p, x)) / cp);
      *D = m.liquidDensity(*T, *p, x);
    } else {
      *T = enthalpy ? A::T0 + (*y - m.hGas(A::T0, x)) / cp
                    : A::T0 * std::exp((*y - m.sGas(A::T0, *p, x)) / cp);
      *D = *p / (A::R * *T);
    }
  } else {
    Flash f;
    // For a pure fluid the flash chooses the phase itself and kph is not used. A failure returns
    // before T and D are written.
    if (!flash(pair, *p, *y, x, f, ierr, herr, lErr)) return;
    *T = f.T;
    *D = f.D;
  }
  // Applied last so that it replaces the density just computed, while T keeps its regular value.
  // This is the effect of an injection with code -1.
  if (tiny) *D = 1e-5;
}

EXPORT void PHFL1dll(double* p, double* h, double* x, int* kph, double* T, double* D, int* ierr,
                     char* herr, Len lErr) {
  onePhase("PHFL1dll", "PH", p, h, x, kph, T, D, ierr, herr, lErr);
}
EXPORT void PSFL1dll(double* p, double* s, double* x, int* kph, double* T, double* D, int* ierr,
                     char* herr, Len lErr) {
  onePhase("PSFL1dll", "PS", p, s, x, kph, T, D, ierr, herr, lErr);
}

EXPORT void PHFLSHdll(double* p, double* h, double* z, double* T, double* D, double* Dl,
                      double* Dv, double* x, double* y, double* q, double* e, double* s,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("PHFLSHdll", "p=" + number(*p) + " h=" + number(*h), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  if (!flash("PH", *p, *h, z, f, ierr, herr, lErr)) return;
  *T = f.T;
  // NULL stands for h, which is the input here; the entropy is returned instead.
  putFlash(f, D, Dl, Dv, x, y, q, e, nullptr, s, cv, cp, w);
}

EXPORT void PSFLSHdll(double* p, double* s, double* z, double* T, double* D, double* Dl,
                      double* Dv, double* x, double* y, double* q, double* e, double* h,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("PSFLSHdll", "p=" + number(*p) + " s=" + number(*s), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  if (!flash("PS", *p, *s, z, f, ierr, herr, lErr)) return;
  *T = f.T;
  // NULL stands for s, the input of this flash.
  putFlash(f, D, Dl, Dv, x, y, q, e, h, nullptr, cv, cp, w);
}

EXPORT void PDFLSHdll(double* p, double* D, double* z, double* T, double* Dl, double* Dv,
                      double* x, double* y, double* q, double* e, double* h, double* s,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("PDFLSHdll", "p=" + number(*p) + " D=" + number(*D), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  if (!flash("PD", *p, *D, z, f, ierr, herr, lErr)) return;
  *T = f.T;
  // NULL stands for D, which was given by the caller.
  putFlash(f, nullptr, Dl, Dv, x, y, q, e, h, s, cv, cp, w);
}

EXPORT void THFLSHdll(double* T, double* h, double* z, int* kr, double* p, double* D, double* Dl,
                      double* Dv, double* x, double* y, double* q, double* e, double* s,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("THFLSHdll", "T=" + number(*T) + " h=" + number(*h) + " kr=" + std::to_string(*kr),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  // kr is written to the log and not passed on, so the choice between several solutions is left to
  // the model's flash. TSFLSHdll does the same.
  if (!flash("TH", *T, *h, z, f, ierr, herr, lErr)) return;
  *p = f.p;
  putFlash(f, D, Dl, Dv, x, y, q, e, nullptr, s, cv, cp, w);
}

EXPORT void TSFLSHdll(double* T, double* s, double* z, int* kr, double* p, double* D, double* Dl,
                      double* Dv, double* x, double* y, double* q, double* e, double* h,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("TSFLSHdll", "T=" + number(*T) + " s=" + number(*s) + " kr=" + std::to_string(*kr),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  if (!flash("TS", *T, *s, z, f, ierr, herr, lErr)) return;
  *p = f.p;
  putFlash(f, D, Dl, Dv, x, y, q, e, h, nullptr, cv, cp, w);
}

EXPORT void TPFLSHdll(double* T, double* p, double* z, double* D, double* Dl, double* Dv,
                      double* x, double* y, double* q, double* e, double* h, double* s,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("TPFLSHdll", "T=" + number(*T) + " p=" + number(*p), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  if (!flash("TP", *T, *p, z, f, ierr, herr, lErr)) return;
  // T and p are both inputs, so there is nothing further to write and no output is left out.
  putFlash(f, D, Dl, Dv, x, y, q, e, h, s, cv, cp, w);
}

EXPORT void PQFLSHdll(double* p, double* q, double* z, int* kq, double* T, double* D, double* Dl,
                      double* Dv, double* x, double* y, double* e, double* h, double* s,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("PQFLSHdll", "p=" + number(*p) + " q=" + number(*q) + " kq=" + std::to_string(*kq),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  // kq decides how q is read; qualityFlash turns a mass quality into the molar one that the flash
  // needs.
  if (!qualityFlash("PQ", *p, *q, *kq, z, f, ierr, herr, lErr)) return;
  *T = f.T;
  // The quality is not written back: f.q need not equal the caller's number when that was a mass
  // quality.
  putFlash(f, D, Dl, Dv, x, y, nullptr, e, h, s, cv, cp, w);
}

EXPORT void TQFLSHdll(double* T, double* q, double* z, int* kq, double* p, double* D, double* Dl,
                      double* Dv, double* x, double* y, double* e, double* h, double* s,
                      double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr) {
  if (begin("TQFLSHdll", "T=" + number(*T) + " q=" + number(*q) + " kq=" + std::to_string(*kq),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Flash f;
  // Same path as PQFLSHdll with the temperature given, so here the pressure is the result.
  if (!qualityFlash("TQ", *T, *q, *kq, z, f, ierr, herr, lErr)) return;
  *p = f.p;
  putFlash(f, D, Dl, Dv, x, y, nullptr, e, h, s, cv, cp, w);
}

EXPORT void ABFL2dll(double* a, double* b, double* z, int* kq, int* ksat, char* code,
                     double* Tbub, double* Tdew, double* pbub, double* pdew, double* Dlbub,
                     double* Dvdew, double* ybub, double* xdew, double* T, double* p, double* Dl,
                     double* Dv, double* x, double* y, double* q, int* ierr, char* herr,
                     Len lCode, Len lErr) {
  (void)Tbub, (void)Tdew, (void)pbub, (void)pdew, (void)Dlbub, (void)Dvdew, (void)ybub, (void)xdew;
  // Only the first two letters of the code count, so longer codes with the same start are treated
  // alike. a and b follow the order of the letters: for "TD", a is the temperature and b the
  // density.
  const std::string pair = text(code, std::min<Len>(lCode, 2));
  if (begin("ABFL2dll",
            "code=" + pair + " a=" + number(*a) + " b=" + number(*b) + " kq=" +
                std::to_string(*kq) + " ksat=" + std::to_string(*ksat) + " len=" +
                std::to_string(lCode) + "," + std::to_string(lErr),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  // Other input pairs are refused even though flash() knows more of them.
  if (pair != "TD" && pair != "PH" && pair != "PS")
    return setError(ierr, herr, lErr, 1, "ABFL2dll does not take the inputs " + pair);
  Flash f;
  if (!flash(pair.c_str(), *a, *b, z, f, ierr, herr, lErr)) return;
  *T = f.T;
  *p = f.p;
  *Dl = f.Dl;
  *Dv = f.Dv;
  // Both inputs are written again from the flash result where they are T or p. The bubble-point
  // and dew-point arguments are not written, so the caller must not read them after this call.
  copy(x, f.x);
  copy(y, f.y);
  *q = f.q;
}

EXPORT void QMASSdll(double* qmol, double* xl, double* xv, double* qkg, double* xlkg,
                     double* xvkg, double* Ml, double* Mv, int* ierr, char* herr, Len lErr) {
  if (begin("QMASSdll", "q=" + number(*qmol), ierr, herr, lErr)) return;
  // These calls come first because the conversion below needs both molar masses. XMASSdll does not
  // log, so one QMASSdll call remains one log entry.
  XMASSdll(xl, xlkg, Ml);
  XMASSdll(xv, xvkg, Mv);
  // The reverse of the step in qualityFlash: q = 0.5 with Ml = 20 and Mv = 5 gives 2.5 / (10 +
  // 2.5) = 0.2. Values at or beyond the ends are passed through unchanged.
  const double q = *qmol;
  *qkg = (q <= 0 || q >= 1) ? q : q * *Mv / ((1 - q) * *Ml + q * *Mv);
}

// ---- saturation --------------------------------------------------------------------------

static void saturation(bool atT, double value, double* x, int kph, double* other, double* Dl,
                       double* Dv, double* xl, double* xv, int* ierr, char* herr, Len lErr) {
  // Serves SATTdll, SATPdll and SATTPdll. value is the temperature when atT is true and otherwise
  // the pressure, and other receives the one that was not given. The callers must have passed
  // notReady(), because the last branch dereferences the analytic mixture untested.
  Library& l = lib();
  if (l.pure) {
    const bool ok = atT ? l.pure->saturationAtT(value, kph, *other, *Dl, *Dv)
                        : l.pure->saturationAtP(value, kph, *other, *Dl, *Dv);
    if (!ok)
      return setError(ierr, herr, lErr, 121,
                      std::string("no saturation state at ") + (atT ? "T=" : "p=") + number(value));
    // A pure fluid has the same composition in both phases, so both arrays are set to pure
    // component 1.
    unit(xl);
    unit(xv);
    return;
  }
  if (l.pair) {
    // Pairs can be solved at a given pressure only. The test of atT comes first, so a request at
    // given temperature fails without a call to the model.
    if (atT || !l.pair->saturationAtP(value, x, kph, *other, *Dl, *Dv, xl, xv))
      setError(ierr, herr, lErr, 121,
               std::string("no saturation state at ") + (atT ? "T=" : "p=") + number(value));
    return;
  }
  AnalyticMixture& m = *l.analytic;
  // Phase compositions are collected in local arrays and copied out after success, so a failure
  // leaves the caller's arrays as they were.
  double xs[20] = {0}, ys[20] = {0};
  const bool ok = atT ? m.saturationAtT(value, x, kph, *other, xs, ys)
                      : m.saturationAtP(value, x, kph, *other, xs, ys);
  if (!ok)
    return setError(ierr, herr, lErr, 121,
                    std::string("no saturation state at ") + (atT ? "T=" : "p=") + number(value));
  // Brings given and solved values back into T and p so that both densities use the same pair. The
  // liquid density uses the liquid composition; the vapour is an ideal gas, whose molar density
  // needs no composition.
  const double T = atT ? value : *other, p = atT ? *other : value;
  *Dl = m.liquidDensity(T, p, xs);
  *Dv = p / (A::R * T);
  copy(xl, xs);
  copy(xv, ys);
}

EXPORT void SATTdll(double* T, double* x, int* kph, double* p, double* Dl, double* Dv, double* xl,
                    double* xv, int* ierr, char* herr, Len lErr) {
  if (begin("SATTdll", "T=" + number(*T) + " kph=" + std::to_string(*kph), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  saturation(true, *T, x, *kph, p, Dl, Dv, xl, xv, ierr, herr, lErr);
}

EXPORT void SATPdll(double* p, double* x, int* kph, double* T, double* Dl, double* Dv, double* xl,
                    double* xv, int* ierr, char* herr, Len lErr) {
  if (begin("SATPdll", "p=" + number(*p) + " kph=" + std::to_string(*kph), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  saturation(false, *p, x, *kph, T, Dl, Dv, xl, xv, ierr, herr, lErr);
}

EXPORT void SATTPdll(double* T, double* p, double* x, int* kph, int* guess, double* D, double* Dl,
                     double* Dv, double* xl, double* xv, double* q, int* ierr, char* herr,
                     Len lErr) {
  if (begin("SATTPdll",
            "T=" + number(*T) + " p=" + number(*p) + " kph=" + std::to_string(*kph) +
                " guess=" + std::to_string(*guess),
            ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  // kph 2 and 4 select the dew point and every other value the bubble point. A dew point returns q
  // = 1 with the vapour density, a bubble point q = 0 with the liquid density.
  const int side = (*kph == 4 || *kph == 2) ? 2 : 1;
  // Solves at the given pressure. T is logged as it came in and then overwritten with the
  // saturation temperature.
  saturation(false, *p, x, side, T, Dl, Dv, xl, xv, ierr, herr, lErr);
  *q = side == 2 ? 1 : 0;
  *D = side == 2 ? *Dv : *Dl;
}

EXPORT void PSATKdll(int* icomp, double* T, double* p, int* ierr, char* herr, Len lErr) {
  if (begin("PSATKdll", "i=" + std::to_string(*icomp) + " T=" + number(*T), ierr, herr, lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Library& l = lib();
  if (l.pair) {
    // The range is tested before the index is shifted to count from 0, so psat does not see an
    // invalid component. For a pure fluid icomp has no influence.
    if (*icomp < 1 || *icomp > 2 || !l.pair->psat(*icomp - 1, *T, *p))
      setError(ierr, herr, lErr, 1, "no vapour pressure at T=" + number(*T));
    return;
  }
  *p = l.analytic ? l.analytic->psat(*icomp - 1, *T) : l.pure->ancillaryVapourPressure(*T);
}

// ---- lines, transport, surface tension ---------------------------------------------------

static void line(const char* name, bool melting, double* T, double* p, int* ierr, char* herr,
                 Len lErr) {
  if (begin(name, "T=" + number(*T), ierr, herr, lErr) || notReady(ierr, herr, lErr)) return;
  Library& l = lib();
  // Only the pure model has these lines. For mixtures the value is 0, which the next test turns
  // into an error.
  const double value = l.pure ? (melting ? l.pure->meltingPressure(*T) : l.pure->sublimationPressure(*T)) : 0;
  // Written as a negation so that a NaN is rejected together with zero and negative values. p is
  // written only for a positive result.
  if (!(value > 0))
    return setError(ierr, herr, lErr, 1, std::string("no ") + (melting ? "melting" : "sublimation") + " line");
  *p = value;
}

EXPORT void MELTTdll(double* T, double* x, double* p, int* ierr, char* herr, Len lErr) {
  (void)x;
  line("MELTTdll", true, T, p, ierr, herr, lErr);
}
EXPORT void SUBLTdll(double* T, double* x, double* p, int* ierr, char* herr, Len lErr) {
  (void)x;
  line("SUBLTdll", false, T, p, ierr, herr, lErr);
}

EXPORT void TRNPRPdll(double* T, double* D, double* x, double* eta, double* lambda, int* ierr,
                      char* herr, Len lErr) {
  if (begin("TRNPRPdll", lib().logging ? "T=" + number(*T) + " D=" + number(*D) : "", ierr, herr,
            lErr) ||
      notReady(ierr, herr, lErr))
    return;
  Library& l = lib();
  if (l.analytic) {
    // The analytic model fills both outputs and has no failure to report, unlike the pure model
    // below.
    l.analytic->transport(*T, *D, x, *eta, *lambda);
    return;
  }
  if (l.pair) return setError(ierr, herr, lErr, 1, "no transport model");
  // Both properties come from one call, so a fluid that fails for one of them gives an error for
  // the call as a whole.
  if (!l.pure->transport(*T, *D, *eta, *lambda))
    setError(ierr, herr, lErr, 1, "no transport model");
}

EXPORT void SURTENdll(double* T, double* Dl, double* Dv, double* xl, double* xv, double* sigma,
                      int* ierr, char* herr, Len lErr) {
  (void)Dl, (void)Dv, (void)xv;
  if (begin("SURTENdll", "T=" + number(*T), ierr, herr, lErr) || notReady(ierr, herr, lErr)) return;
  Library& l = lib();
  if (l.analytic) {
    // The critical temperature is that of the liquid composition; the vapour composition and the
    // two densities are not used.
    const double Tc = l.analytic->criticalTemperature(xl);
    // At or above the critical point the base of the power would be zero or negative. Below it,
    // half the critical temperature gives 0.025 * 0.5^1.26, about 0.0104. The negated form also
    // refuses a NaN.
    if (!(*T < Tc)) return setError(ierr, herr, lErr, 1, "temperature above the critical point");
    *sigma = 0.025 * std::pow(1 - *T / Tc, 1.26);
    return;
  }
  if (l.pair) return setError(ierr, herr, lErr, 1, "no surface-tension model");
  const double value = l.pure->surfaceTension(*T);
  // A negative value marks a missing model, so zero is accepted as a result.
  if (value < 0) return setError(ierr, herr, lErr, 1, "no surface-tension model");
  *sigma = value;
}
