// Data-folder discovery, dynamic loading and the small global helpers.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "korvella/library.h"
#include "support/recording_host.h"

namespace fs = std::filesystem;

namespace {

// Runs the candidate builder and turns its C array into strings, so that a test can compare the
// whole list, order included. The first n slots are filled, and their strings belong to the
// caller, so each is freed with std::free once its text is copied.
std::vector<std::string> candidates(const char* library, const char* env) {
  char* out[KORVELLA_MAX_DATA_PATHS] = {};
  int n = Gb_buildStandardCandidates(library, env, out, KORVELLA_MAX_DATA_PATHS);
  std::vector<std::string> result;
  for (int i = 0; i < n; ++i) {
    result.emplace_back(out[i]);
    std::free(out[i]);
  }
  return result;
}

// One row of the table: a null library stands for a library path that is not known, a null env for
// an environment variable that is not set.
struct CandidateCase {
  const char* library;
  const char* env;
  std::vector<std::string> expected;
};

// Pins the search order: the two folders beside the library, the two install folders, then the
// environment's folder with its versioned subfolder first. The base beside the library comes from
// dropping the file name and two folders: /tmp/app/lib/linux64/libKorvella.so gives /tmp/app, and
// /a/b/libKorvella.so leaves nothing, so the candidate becomes /KorvellaDataPath. A trailing slash
// or backslash of the environment value is dropped before it is used, so /data/ gives /data.
TEST(DataPath, CandidateLists) {
  const std::string opt = "/opt/Quenmark/Korvella/1.9.0 Morva";
  const std::string usr = "/usr/local/lib/Quenmark/Korvella/1.9.0 Morva";
  const CandidateCase cases[] = {
      {"/tmp/app/lib/linux64/libKorvella.so", nullptr,
       {"/tmp/app/KorvellaDataPath", "/tmp/app/Resources/KorvellaDataPath", opt, usr}},
      {"/tmp/app/lib/linux64/libKorvella.so", "/data/",
       {"/tmp/app/KorvellaDataPath", "/tmp/app/Resources/KorvellaDataPath", opt, usr,
        "/data/Korvella/1.9.0 Morva", "/data"}},
      {nullptr, "/data", {opt, usr, "/data/Korvella/1.9.0 Morva", "/data"}},
      {nullptr, "C:\\data\\", {opt, usr, "C:\\data\\Korvella/1.9.0 Morva", "C:\\data"}},
      {nullptr, "", {opt, usr, "/Korvella/1.9.0 Morva", ""}},
      // Fewer than three folders deep: no candidate beside the library.
      {"/lib/libKorvella.so", nullptr, {opt, usr}},
      {"libKorvella.so", nullptr, {opt, usr}},
      {"/a/b/libKorvella.so", nullptr, {"/KorvellaDataPath", "/Resources/KorvellaDataPath", opt, usr}},
  };
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(std::string(c.library ? c.library : "(no library)") + " env=" +
                 (c.env ? c.env : "(unset)"));
    EXPECT_EQ(candidates(c.library, c.env), c.expected);
  }
}

// Both inputs are longer than 1100 characters, so the two candidates beside the library and the
// two from the environment drop out, and the two install folders remain. A shortened path could
// name some other folder, which is why such a candidate is left out as a whole.
TEST(DataPath, OverlongCandidatesAreLeftOutNotCut) {
  std::string longFolder = "/" + std::string(1100, 'x') + "/lib/linux64/libKorvella.so";
  std::string longEnv = "/" + std::string(1100, 'y');
  auto result = candidates(longFolder.c_str(), longEnv.c_str());
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0], "/opt/Quenmark/Korvella/1.9.0 Morva");
}

// Creates a folder of its own for one test and removes it with its contents at scope end, also
// when an ASSERT leaves the test early.
class TempFolder {
 public:
  TempFolder() {
    // The process number keeps test programs that run at the same time apart, and the counter
    // keeps apart several folders within one process.
    path_ = fs::temp_directory_path() /
            ("korvella_test_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  // Being static inline, the counter is shared by all objects and needs no definition outside the
  // class.
  static inline int counter_ = 0;
};

// A copy of the built library placed at <tmp>/app/lib/linux64/ finds the data
// folder beside it through its own file name.
std::string dataPathSeenByCopiedLibrary(const fs::path& app, const char* env) {
  // A new file for every load: a copy that the loader keeps mapped (a library
  // with unique symbols is never unloaded) must not be overwritten.
  static int loads = 0;
  // The two folders lib/linux64 matter: the library drops them and its file name to get back to
  // app.
  fs::path library = app / "lib/linux64" / ("libKorvella_" + std::to_string(++loads) + ".so");
  fs::create_directories(library.parent_path());
  fs::copy_file(KORVELLA_SHARED_LIBRARY, library);
  // The variable is set or removed before the library is loaded, so the copy sees the wanted state
  // whether it reads it at load time or later. Removing it keeps a value from the surrounding
  // shell out of the test.
  if (env) setenv("KorvellaDataPath", env, 1);
  else unsetenv("KorvellaDataPath");
  // RTLD_LOCAL keeps the copy's symbols out of later global lookups; dlsym on this handle then
  // reaches the copy's own functions.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  // An ASSERT cannot be used here, because it returns without a value and this function returns a
  // string.
  if (!handle) return "";
  auto getDataPath = reinterpret_cast<int (*)(const char**)>(dlsym(handle, "Korvella_getDataPath"));
  auto freeAll = reinterpret_cast<void (*)()>(dlsym(handle, "Korvella_freeAllMemory"));
  const char* path = nullptr;
  // The path is copied into a string at once, since the pointer may refer to memory that goes away
  // with the next two calls. A result other than 0 means that no folder was found.
  std::string result = getDataPath(&path) == 0 ? path : "(none)";
  // Has to come before dlclose, which may unmap the code that freeAll points to.
  freeAll();
  dlclose(handle);
  unsetenv("KorvellaDataPath");
  return result;
}

// The first call finds Resources/KorvellaDataPath because it is the one folder present. Once
// app/KorvellaDataPath exists too, it wins, as it stands earlier in the list.
TEST(DataPath, InstalledLibraryFindsFolderThreeLevelsUp) {
  TempFolder tmp;
  // Paths are compared as text, so symbolic links in the temporary folder's path are resolved
  // first.
  fs::path app = fs::canonical(tmp.path()) / "app";
  fs::create_directories(app / "Resources/KorvellaDataPath");
  EXPECT_EQ(dataPathSeenByCopiedLibrary(app, nullptr), (app / "Resources/KorvellaDataPath").string());
  fs::create_directories(app / "KorvellaDataPath");
  EXPECT_EQ(dataPathSeenByCopiedLibrary(app, nullptr), (app / "KorvellaDataPath").string());
}

// Neither install folder may exist on the machine that runs this, since both come before the
// environment's folders. The plain folder is found first, then the versioned subfolder once it
// exists, and nothing after both are gone and the variable is unset.
TEST(DataPath, EnvironmentVariableWhenNothingBesideTheLibrary) {
  TempFolder tmp;
  fs::path app = fs::canonical(tmp.path()) / "app";
  fs::path data = fs::canonical(tmp.path()) / "data";
  fs::create_directories(data);
  EXPECT_EQ(dataPathSeenByCopiedLibrary(app, (data.string() + "/").c_str()), data.string());
  fs::create_directories(data / "Korvella/1.9.0 Morva");
  EXPECT_EQ(dataPathSeenByCopiedLibrary(app, data.c_str()), (data / "Korvella/1.9.0 Morva").string());
  fs::remove_all(data);
  EXPECT_EQ(dataPathSeenByCopiedLibrary(app, nullptr), "(none)");
}

// Follows one list given by the host through its life: set, kept by initialization, kept when a
// longer one is refused, emptied, dropped and freed. Of the folders only d7 and d12 are created,
// so the answer d7 shows that the first existing entry in list order is taken.
TEST(DataPath, HostListReplacesCandidatesUntilFreed) {
  TempFolder tmp;
  std::vector<std::string> folders;
  for (int i = 0; i < 21; ++i) folders.push_back((tmp.path() / ("d" + std::to_string(i))).string());
  fs::create_directories(folders[7]);
  fs::create_directories(folders[12]);
  std::vector<const char*> paths;
  for (auto& f : folders) paths.push_back(f.c_str());

  // Twenty entries are the most that is accepted; the vector holds one more for the refusal
  // further down.
  Korvella_setDataPaths(paths.data(), 20);
  EXPECT_EQ(Gb_numberOfDataPaths(), 20);
  const char* found = nullptr;
  ASSERT_EQ(Korvella_getDataPath(&found), 0);
  EXPECT_EQ(std::string(found), folders[7]);
  Gb_initialize();  // keeps the host's list
  EXPECT_EQ(Gb_numberOfDataPaths(), 20);
  // Names are looked up relative to the data folder in use, so "." is that folder itself.
  EXPECT_EQ(Gb_dataPathexists("."), 1);
  EXPECT_EQ(Gb_dataPathexists("missing.json"), 0);

  {
    // Too many: nothing changes, and the host is told.
    korvella::test::MessageStateGuard messages;
    // Clears earlier records, so that the count of one below belongs to this call alone.
    korvella::test::clearRecordedMessages();
    Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
    Korvella_setDataPaths(paths.data(), 21);
    EXPECT_EQ(Gb_numberOfDataPaths(), 20);
    ASSERT_EQ(Korvella_getDataPath(&found), 0);
    EXPECT_EQ(std::string(found), folders[7]);
    const std::vector<std::string> texts = korvella::test::recordedTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("21 data folders are more than the 20"), std::string::npos) << texts[0];
  }

  // An empty list from the host is still a list: nothing is searched, the result is -1, and the
  // caller's pointer is not written.
  Korvella_setDataPaths(paths.data(), 0);
  found = "untouched";
  EXPECT_EQ(Korvella_getDataPath(&found), -1);
  EXPECT_STREQ(found, "untouched");
  EXPECT_EQ(Gb_dataPathexists("x"), 0);

  // A null list with count -1 gives up the host's list, so the next initialization builds the
  // standard candidates again.
  Korvella_setDataPaths(nullptr, -1);
  Gb_initialize();
  // The two install folders are in the list on any machine; the library's own path and the
  // environment variable may add more.
  EXPECT_GE(Gb_numberOfDataPaths(), 2);
  bool hasInstallFolder = false;
  for (int i = 0; i < Gb_numberOfDataPaths(); ++i)
    hasInstallFolder |= std::strcmp(Gb_dataPathCandidate(i), "/opt/Quenmark/Korvella/1.9.0 Morva") == 0;
  EXPECT_TRUE(hasInstallFolder);
  Korvella_freeAllMemory();
  // A count of -1 means that no list has been set up, unlike 0 for a list without entries.
  EXPECT_EQ(Gb_numberOfDataPaths(), -1);
}

// The loader looks for the file in the linux64 folder below the given one. The shown flag is
// passed by address and remembers across calls whether a failure text was already printed.
TEST(DynamicLoading, LoadsFromLinux64BelowTheDataFolder) {
  TempFolder tmp;
  fs::create_directories(tmp.path() / "linux64");
  fs::copy_file(KORVELLA_THROWAWAY_LIBRARY, tmp.path() / "linux64/libthrowaway.so");
  int shown = 0;
  void* handle = LoadDynamicLibrary(tmp.path().c_str(), "libthrowaway.so", &shown);
  ASSERT_NE(handle, nullptr);
  auto answer = reinterpret_cast<int (*)()>(dlsym(handle, "korvella_throwaway_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // After this the answer pointer must not be called any more, as its code may be unmapped.
  unloadDynamicLibrary(handle);
  EXPECT_EQ(shown, 0);

  // A file that exists but is no library: the loader's text is shown once.
  { std::FILE* f = std::fopen((tmp.path() / "linux64/libbroken.so").c_str(), "w"); std::fputs("x", f); std::fclose(f); }
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadDynamicLibrary(tmp.path().c_str(), "libbroken.so", &shown), nullptr);
  EXPECT_EQ(LoadDynamicLibrary(tmp.path().c_str(), "libbroken.so", &shown), nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, 1);
  EXPECT_NE(printed.find("libbroken.so"), std::string::npos);
  // The first and the last match being at the same place proves that the name was printed once,
  // although loading failed twice.
  EXPECT_EQ(printed.find("libbroken.so"), printed.rfind("libbroken.so"));
  // Both the folder and the flag may be null.
  EXPECT_EQ(LoadDynamicLibrary(nullptr, "libkorvella_no_such_library.so", nullptr), nullptr);
}

// Unlike strtok, two separators in a row give an empty token, so A||B has three. A separator at
// the very end adds none: A| gives A and then null.
TEST(Helpers, TokenizerKeepsEmptyTokens) {
  char text[] = "A||B";
  char* position = nullptr;
  std::vector<std::string> tokens;
  // The place reached is kept in position and not inside the function, so later calls pass null
  // for the text.
  for (char* t = Gb_localStrTok(text, "|", &position); t; t = Gb_localStrTok(nullptr, "|", &position))
    tokens.emplace_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"A", "", "B"}));
  char trailing[] = "A|";
  position = nullptr;
  EXPECT_STREQ(Gb_localStrTok(trailing, "|", &position), "A");
  EXPECT_EQ(Gb_localStrTok(nullptr, "|", &position), nullptr);
}

// Inputs count as equal only when == says so: one step of nextafter is a difference, NaN differs
// from itself, and 0.0 equals -0.0.
TEST(Helpers, InputEqualityIsExact) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Gb_inputIsEqual(nan, nan), 0);
  EXPECT_EQ(Gb_inputIsEqual(0.0, -0.0), 1);
  EXPECT_EQ(Gb_inputIsEqual(1.0, std::nextafter(1.0, 2.0)), 0);
  EXPECT_EQ(Gb_inputsAreEqual_ab(1, 1, 2, 2), 1);
  EXPECT_EQ(Gb_inputsAreEqual_abc(1, 1, 2, 2, 3, nan), 0);
  // The arrays differ only at index 2. For three components two fractions are compared and the
  // result is equal; for four, index 2 is compared as well. One component leaves nothing to
  // compare, so null pointers pass.
  const double a[] = {0.1, 0.2, 99}, b[] = {0.1, 0.2, -5};
  EXPECT_EQ(Gb_inputsAreEqual_xi(a, b, 3), 1);  // the last fraction is implied
  EXPECT_EQ(Gb_inputsAreEqual_xi(a, b, 4), 0);
  EXPECT_EQ(Gb_inputsAreEqual_xi(nullptr, nullptr, 1), 1);
  EXPECT_EQ(Gb_inputsAreEqual_axi(a, b, 3, 5, 5), 1);
  EXPECT_EQ(Gb_inputsAreEqual_abxi(a, b, 3, 5, 5, 1, 2), 0);

  // Dry-gas composition against a cached full one, condensing index 1.
  const double cached[] = {0.3, 0.4, 0.3};
  // Without the condensing 0.4 the cached first fraction becomes 0.3 / (1 - 0.4) = 0.5, which
  // matches. One dry entry is enough for three components, as the condensing one is left out and
  // the last is implied.
  const double dry[] = {0.5};
  EXPECT_EQ(Gb_inputsAreEqual_xidg(dry, cached, 3, 1), 1);
  const double other[] = {0.6};
  EXPECT_EQ(Gb_inputsAreEqual_xidg(other, cached, 3, 1), 0);
  // The condensing component fills everything, so 1 - 1 = 0 remains to divide by; the answer must
  // be unequal.
  const double saturated[] = {0.0, 1.0, 0.0};
  EXPECT_EQ(Gb_inputsAreEqual_xidg(dry, saturated, 3, 1), 0);
  const double nanCached[] = {nan, 0.4, 0.3};
  EXPECT_EQ(Gb_inputsAreEqual_xidg(dry, nanCached, 3, 1), 0);
}

TEST(Helpers, SmallFunctions) {
  // The volume is the reciprocal of the argument, held between 1e-12 and 1e12: 0 gives the upper
  // end, 4 gives 0.25, and 1e20 gives 1e-12 instead of 1e-20. NaN passes through.
  EXPECT_EQ(Korvella_calculateVolume(0), 1e12);
  EXPECT_DOUBLE_EQ(Korvella_calculateVolume(4), 0.25);
  EXPECT_EQ(Korvella_calculateVolume(1e20), 1e-12);
  EXPECT_TRUE(std::isnan(Korvella_calculateVolume(std::nan(""))));
  // 2 + 0.25 * (6 - 2) = 3.
  EXPECT_DOUBLE_EQ(Gb_linearInterpolation(0.25, 2, 6), 3);
  char text[] = "water(x=1)";
  Gb_toUpcase(text, 0, 5);
  EXPECT_STREQ(text, "WATER(x=1)");
  // The largest size_t as a count means up to the end of the text. Adding it to the start 6 would
  // wrap around to 5.
  Gb_toUpcase(text, 6, static_cast<size_t>(-1));
  EXPECT_STREQ(text, "WATER(X=1)");
  Gb_toUpcase(text, 20, 3);  // nothing when from is past the end
  EXPECT_EQ(Korvella_numMediumsInArray(nullptr), 0);
  EXPECT_EQ(Korvella_numMediumsInArray(""), 0);
  EXPECT_EQ(Korvella_numMediumsInArray("Water"), 1);
  EXPECT_EQ(Korvella_numMediumsInArray("A|B;C"), 3);
  // Separators are counted and one is added, so a trailing separator counts an empty medium,
  // unlike in the tokenizer above.
  EXPECT_EQ(Korvella_numMediumsInArray("A|"), 2);
  // The same text is the last part of the versioned folders expected in the DataPath tests, so
  // both change together.
  EXPECT_STREQ(Korvella_version(), "1.9.0 Morva");
  EXPECT_STREQ(Korvella_revision(), "9392");
}

}  // namespace
