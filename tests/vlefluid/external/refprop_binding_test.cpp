// The REFPROP bridge's binding, set-up and construction: which medium names it
// takes, what it asks of the library (call log), the active-model switch, the
// lock, and loading the library.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "refprop_fixture.h"
#include "vlefluid/external/refprop_files.h"
#include "vlefluid/external/refprop_model.h"

using namespace korvella::test;
using Korvella::ModelMap;
using Korvella::RefpropModel;

namespace {

// Null comes back in two cases: the registry refuses the name, or it builds a model that is not a
// RefpropModel. Callers that expect a refusal therefore also check the message text.
RefpropModel* modelNamed(const char* name, RecordingContext& context, const double* xi = nullptr,
                         int nc = 1) {
  return dynamic_cast<RefpropModel*>(
      ModelMap::getVLEFluidModel(name, 7, xi, nc, nullptr, nullptr, context, 1));
}

// Plain substring search, so a test can name the telling part of a message without its prefix or
// path. An empty list gives false.
bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
}

// Each row runs through the registry with its own context. The second half of the test then reads
// the fields of a few accepted models, which the table does not cover.
TEST(RefpropMediumNames, AcceptedAndRefusedNames) {
  RefpropDataFolder folder;
  // One name line ends in CR LF and the fractions are spread over two lines, so the file covers
  // both variations. The values 0.2, 0.3 and 0.5 are compared with defaultMoleFractions further
  // down.
  folder.write("THREE.MIX", "three analytic fluids\n0 0 0\n3 components\nANALYTICA.FLD\r\n"
                            "ANALYTICB.FLD\nANALYTICC.FLD\n0.2 0.3\n0.5\n");
  folder.write("ZERO.MIX", "t\nc\n0\n");
  // 21 is the first count above the accepted range of 1 to 20. No names follow, because the
  // expected message is about the count itself.
  folder.write("MANY.MIX", "t\nc\n21\n");
  // The fractions add up to 1 (1.2 - 0.2), so a check of the sum alone would let this file
  // through. The sign has to be tested for each entry.
  folder.write("NEGATIVE.MIX", "t\nc\n2\nANALYTICA.FLD\nANALYTICB.FLD\n1.2 -0.2\n");
  folder.write("NAN.MIX", "t\nc\n2\nANALYTICA.FLD\nANALYTICB.FLD\nnan 0.5\n");
  folder.write("SHORT.MIX", "t\nc\n2\nANALYTICA.FLD\nANALYTICB.FLD\n0.5\n");
  folder.write("PARAMETERS.MIX", "t\nc\n2\nANALYTICA.FLD(X=1)\nANALYTICB.FLD\n0.5 0.5\n");
  const std::string dir = folder.refprop().string();
  struct Row {
    const char* name;
    int nc;               // 0: refused
    const char* message;  // "" : no message
  };
  // Refusal and message are independent of each other. A pseudo-pure file mixed with another fluid
  // is refused without a message, while two different REF flags give a message and still yield a
  // two-component model.
  const Row rows[] = {
      {"REFPROP.R134A", 1, ""},
      {"Refprop.r134a.fld", 1, ""},
      {"REFPROP.R134A|KORVELLA.WATER", 0, "A Refprop fluid cannot be mixed with non-Refprop mediums."},
      {"REFPROP.X.TXT", 0, "X.TXT not a Refprop FLD file."},
      {"REFPROP.NOSUCHFLUID", 0, "Failed to open \"" },
      {"REFPROP.R404A.PPF", 1, ""},
      {"REFPROP.R404A.PPF|REFPROP.R134A", 0, ""},
      {"REFPROP.THREE.MIX", 3, ""},
      {"REFPROP.ANALYTICA|REFPROP.ANALYTICB|REFPROP.ANALYTICC", 3, ""},
      {"REFPROP.ZERO.MIX", 0, "is not between 1 and 20"},
      {"REFPROP.MANY.MIX", 0, "is not between 1 and 20"},
      {"REFPROP.NEGATIVE.MIX", 0, "negative or not finite"},
      {"REFPROP.NAN.MIX", 0, "negative or not finite"},
      {"REFPROP.SHORT.MIX", 0, "fewer mole fractions"},
      {"REFPROP.PARAMETERS.MIX", 0, "has a character that is not allowed"},
      {"REFPROP.R134A(ETA=VS1X)", 0, "longer than the library's 3 characters"},
      {"REFPROP.R134A(REF=NBP)", 1, ""},
      {"REFPROP.ANALYTICA(REF=NBP)|REFPROP.ANALYTICB(REF=NBP)", 2, ""},
      {"REFPROP.ANALYTICA(REF=NBP)|REFPROP.ANALYTICB(REF=IIR)", 2,
       "The flag \"REF=...\" must be given only once or they have to be equal!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingContext context;
    // Starts at a value that no row expects, so an accepted medium whose component count is not
    // written back fails the comparison.
    int nc = -1;
    Korvella::VLEFluidModel* model =
        ModelMap::getVLEFluidModel(row.name, 7, nullptr, 0, &nc, nullptr, context, 1);
    // Taken before the checks so that a failing expectation can print what the bridge reported.
    const std::vector<std::string> messages = context.take();
    EXPECT_EQ(model != nullptr, row.nc > 0) << joined(messages);
    if (row.nc > 0) {
      EXPECT_EQ(nc, row.nc);
      EXPECT_NE(dynamic_cast<RefpropModel*>(model), nullptr);
    }
    if (*row.message) {
      EXPECT_TRUE(anyContains(messages, row.message)) << joined(messages);
    } else {
      EXPECT_TRUE(messages.empty()) << joined(messages);
    }
  }

  RecordingContext context;
  RefpropModel* ppf = modelNamed("REFPROP.R404A.PPF", context);
  ASSERT_NE(ppf, nullptr);
  // A pseudo-pure fluid is accepted as one component, but it must announce that transport
  // properties and surface tension are not available.
  EXPECT_EQ(ppf->transportPropertiesAvailable, 0);
  EXPECT_FALSE(ppf->surfaceTensionAvailable);
  EXPECT_TRUE(ppf->isPseudoPureFluid);

  RefpropModel* mix = modelNamed("REFPROP.THREE.MIX", context);
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->nc, 3);
  const double expected[] = {0.2, 0.3, 0.5};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mix->defaultMoleFractions[i], expected[i], 1e-15);
  EXPECT_TRUE(mix->mediumInformation->isShortName);

  // Passes no composition and a count of 0, so the model has to take the number of components from
  // the name and choose the fractions itself.
  RefpropModel* three =
      modelNamed("REFPROP.ANALYTICA|REFPROP.ANALYTICB|REFPROP.ANALYTICC", context, nullptr, 0);
  ASSERT_NE(three, nullptr);
  // Without a given composition the default is equal parts by mass, 1/3 each. The mixture file
  // above is different: its fractions are mole fractions.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(three->defaultMassFractions[i], 1.0 / 3, 1e-15);

  RefpropModel* reference = modelNamed("REFPROP.R134A(REF=NBP)", context);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->referenceStateName, "NBP");
  (void)dir;
}

// Needs a file system that tells upper from lower case, since Water.fld and WATER.FLD must exist
// side by side. One match in another case is accepted; two matches are ambiguous and refuse the
// medium.
TEST(RefpropMediumNames, FilesAreFoundWithoutRegardToCase) {
  RefpropDataFolder folder({"co2.fld", "Water.fld", "WATER.FLD"});
  RecordingContext context;
  RefpropModel* co2 = modelNamed("REFPROP.CO2", context);
  ASSERT_NE(co2, nullptr) << joined(context.take());
  Korvella_CMediumMixtureInformation* info = co2->mediumInformation;
  // The stored medium is the file's name as it is spelled on disk, not as the caller wrote it.
  EXPECT_STREQ(info->get(info, 0)->medium, "co2.fld");
  EXPECT_EQ(modelNamed("REFPROP.WATER", context), nullptr);
  EXPECT_TRUE(anyContains(context.take(), "differ only by case"));
}

// Calls the parser directly, without a folder or a library, so file names need only be well formed
// and not exist.
TEST(RefpropMediumNames, MixtureFileReader) {
  using namespace Korvella::Refprop;
  struct Case {
    const char* text;
    bool accepted;
  };
  // Accepted variations are text after the count, CR LF endings, a missing last newline, and blank
  // lines or indents between fractions. Refused are missing names, a name with a path or a space,
  // a count that is no number, an infinite fraction and empty text.
  const Case cases[] = {
      {"t\nc\n2 two\nA.FLD\nB.FLD\n0.4 0.6", true},
      {"t\r\nc\r\n1\r\nA.FLD\r\n1.0\r\n", true},
      {"t\nc\n2\nA.FLD\nB.FLD\n0.4\n\n  0.6\n", true},
      {"t\nc\n2\nA.FLD\n", false},
      {"t\nc\n2\nA.FLD\n../B.FLD\n0.5 0.5", false},
      {"t\nc\n2\nA.FLD\nB FLD\n0.5 0.5", false},
      {"t\nc\nx\n", false},
      {"t\nc\n2\nA.FLD\nB.FLD\ninf 0.5", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MixFile mix;
    std::string why;
    EXPECT_EQ(parseMixFile(c.text, std::strlen(c.text), mix, &why), c.accepted) << why;
  }
  MixFile mix;
  const char* text = "t\nc\n2\nA.FLD\nB.FLD\n0.4 0.6";
  // The reason pointer is optional: null is passed here for a text that parses.
  ASSERT_TRUE(parseMixFile(text, std::strlen(text), mix, nullptr));
  EXPECT_EQ(mix.files, (std::vector<std::string>{"A.FLD", "B.FLD"}));
  EXPECT_EQ(mix.moleFractions, (std::vector<double>{0.4, 0.6}));
}

TEST(RefpropSetup, CallLogOfSetUpsAndOptions) {
  RefpropDataFolder folder({"R134A.FLD", "WATER.FLD", "ANALYTICA.FLD", "ANALYTICB.FLD",
                            "ACETONE.FLD"});
  // The constructor resets the library, so the log read below begins with this test's first
  // medium.
  RefpropDouble library;
  RecordingContext context;

  RefpropModel* r134a = modelNamed("REFPROP.R134A(GASCONSTANT=1)", context);
  ASSERT_NE(r134a, nullptr);
  // No model option was given in the name, so the library's own choice of models must be left
  // alone.
  EXPECT_EQ(library.entries("SETMODdll").size(), 0u);
  const std::vector<std::string> setups = library.entries("SETUPdll");
  ASSERT_EQ(setups.size(), 1u);
  // The len values are the string lengths passed along with the texts. A length that does not
  // match its buffer would make the library read or write the wrong number of characters, so they
  // are compared too.
  EXPECT_EQ(setups[0], "SETUPdll nc=1 files=R134A.FLD| mix=hmx.bnc ref=DEF len=10000,255,3,255");
  EXPECT_EQ(library.entries("SETPATHdll"),
            std::vector<std::string>{"SETPATHdll path=" + folder.refprop().string() + " len=255"});
  EXPECT_EQ(library.entries("FLAGSdll"),
            std::vector<std::string>{"FLAGSdll name=Gas constant value=1 len=255,255"});
  EXPECT_TRUE(anyContains(library.entries("GETMODdll"), "type=TCX len=3,3,255"));
  EXPECT_TRUE(anyContains(library.entries("LIMITSdll"), "type=EOS len=3"));

  // The checks that follow compare whole lists of entries, so the calls made for the first medium
  // must be gone.
  library.reset();
  const double xi[] = {0.4, 0.6};
  RefpropModel* binary = modelNamed("REFPROP.ANALYTICA(ETA=VS1)|REFPROP.ANALYTICB", context, xi, 2);
  ASSERT_NE(binary, nullptr);
  // Only the first component names a viscosity model. The code string holds three characters for
  // each component, so the second is filled with NBS: VS1 + NBS gives VS1NBS.
  EXPECT_EQ(library.entries("SETMODdll"),
            std::vector<std::string>{"SETMODdll nc=2 type=ETA mix=NBS codes=VS1NBS len=3,3,3,255"});

  // Acetone's record has had a corresponding-states transport set since the
  // transport data set was merged.
  RefpropModel* acetone = modelNamed("REFPROP.ACETONE", context);
  ASSERT_NE(acetone, nullptr);
  EXPECT_EQ(acetone->transportPropertiesAvailable, 1);
  EXPECT_EQ(r134a->transportPropertiesAvailable, 1);

  // A folder given with the long-path prefix reaches the library without it.
  r134a->refpropPath = "\\\\?\\" + folder.refprop().string();
  library.reset();
  // Acetone was constructed last, so r134a is no longer the active model. This check has to set it
  // up again, and that passes the changed path to SETPATHdll.
  ASSERT_TRUE(r134a->checkCurrentMedium(r134a->mixtureCache));
  EXPECT_EQ(library.entries("SETPATHdll"),
            std::vector<std::string>{"SETPATHdll path=" + folder.refprop().string() + " len=255"});

  RefpropModel* withReference = modelNamed("REFPROP.R134A(REF=NBP)", context);
  ASSERT_NE(withReference, nullptr);
  const std::vector<std::string> references = library.entries("SETREFdll");
  // The log still holds the renewed set-up of r134a since the last reset. A single entry thus also
  // shows that a medium without a REF flag makes no SETREFdll call.
  ASSERT_EQ(references.size(), 1u);
  // rfind with start position 0 finds a match only at the beginning, so this tests the prefix and
  // leaves the rest of the entry free.
  EXPECT_EQ(references[0].rfind("SETREFdll ref=NBP ixflag=1", 0), 0u) << references[0];
  EXPECT_NE(references[0].find("len=3,255"), std::string::npos);
}

// The counts accumulate after the reset. Water was created last and is active, so its first call
// costs no set-up; going to r134a gives 1, staying there keeps 1, and returning to water gives 2.
TEST(RefpropSetup, OneSetUpPerModelSwitch) {
  RefpropDataFolder folder;
  RefpropDouble library;
  void* r134a = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "a");
  void* water = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 0, nullptr, 1, "b");
  ASSERT_TRUE(r134a && water);
  library.reset();
  Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, water);
  EXPECT_EQ(library.count("SETUPdll"), 0);
  Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, r134a);
  EXPECT_EQ(library.count("SETUPdll"), 1);
  Korvella_VLEFluidObjectFunctions_density_pTxi(2e5, 300, nullptr, r134a);
  EXPECT_EQ(library.count("SETUPdll"), 1);
  Korvella_VLEFluidObjectFunctions_density_pTxi(2e5, 350, nullptr, water);
  EXPECT_EQ(library.count("SETUPdll"), 2);

  // Destroying the active model's last object deletes the model and leaves
  // no active model; the next call sets its model up again.
  const size_t models = ModelMap::size();
  Korvella_VLEFluid_destroyExternalObject(water);
  EXPECT_EQ(ModelMap::size(), models - 1);
  EXPECT_EQ(RefpropModel::activeModel(), nullptr);
  library.reset();
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(3e5, 300, nullptr, r134a), 0);
  EXPECT_EQ(library.count("SETUPdll"), 1);
  Korvella_VLEFluid_destroyExternalObject(r134a);
  EXPECT_EQ(ModelMap::size(), models - 2);
}

// The injected error hits a single SETUPdll call. It is used once during construction and once
// during a property call, and both times no active model may remain, because the library's state
// is then unknown.
TEST(RefpropSetup, FailingSetUpFailsConstructionAndCallsButNotLaterOnes) {
  RefpropDataFolder folder;
  RefpropDouble library;
  RecordingContext context;
  library.inject("SETUPdll", 101, 0, 1);
  EXPECT_EQ(modelNamed("REFPROP.R134A", context), nullptr);
  EXPECT_TRUE(anyContains(context.take(), "injected error in SETUPdll"));
  EXPECT_EQ(RefpropModel::activeModel(), nullptr);

  CallbackFunctions* recording = newRecordingContext();
  void* r134a = Korvella_VLEFluid_createExternalObject_callbackFunctions("REFPROP.R134A", 0, nullptr,
                                                                         1, recording);
  void* water = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 0, nullptr, 1, "b");
  ASSERT_TRUE(r134a && water);
  const double good = Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, r134a);
  // Makes water the active model, so that the next call on r134a needs a set-up and runs into the
  // injected error.
  Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, water);
  // Construction and the calls so far must not supply the text that is searched for below.
  clearRecordedMessages();
  library.inject("SETUPdll", 101, 0, 1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(2e5, 300, nullptr, r134a), -1);
  EXPECT_TRUE(anyContains(recordedTexts(), "injected error in SETUPdll"));
  EXPECT_EQ(RefpropModel::activeModel(), nullptr);
  // Repeats the first call exactly. With no active model left behind, it sets r134a up anew and
  // has to return the identical number.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, r134a), good);
  Korvella_VLEFluid_destroyExternalObject(water);
  Korvella_VLEFluid_destroyExternalObject(r134a);
  // Destroyed last, since the r134a object was created with these callbacks.
  recording->destroy(recording);
}

TEST(RefpropSetup, TriplePointAndMolarMassThroughTheInterface) {
  RefpropDataFolder folder;
  const size_t models = ModelMap::size();
  void* object = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "r");
  ASSERT_NE(object, nullptr);
  // The tolerance is relative, 1e-4 of the value: about 0.017 K here and about 0.039 Pa for the
  // pressure.
  EXPECT_NEAR(Korvella_VLEFluid_Cached_tripleTemperature_n(0, object), 169.85, 169.85 * 1e-4);
  EXPECT_NEAR(Korvella_VLEFluid_Cached_triplePressure_n(0, object), 389.56, 389.56 * 1e-4);
  EXPECT_DOUBLE_EQ(Korvella_VLEFluidObjectFunctions_molarMass_n(0, object), 0.102032);
  Korvella_VLEFluid_destroyExternalObject(object);
  EXPECT_EQ(ModelMap::size(), models);
}

TEST(RefpropSetup, MeltingAndSublimationLines) {
  RefpropDataFolder folder;
  RecordingContext context;
  RefpropModel* water = modelNamed("REFPROP.WATER", context);
  ASSERT_NE(water, nullptr);
  VLEFluidMixtureCache* cache = water->pureCache;
  const double melting = water->meltingPressure_Txi(260, nullptr, cache);
  // Water's melting temperature falls as pressure rises, so ice at 260 K, some 13 K below the
  // triple point, melts only above 100 MPa.
  EXPECT_GT(melting, 1e8);
  EXPECT_GT(water->sublimationPressure_Txi(260, nullptr, cache), 100);
  // Clearing the pointer imitates a library that lacks this routine. The model must then report
  // the gap and return -1 rather than call through null.
  water->routines.MELTTdll = nullptr;
  EXPECT_EQ(water->meltingPressure_Txi(260, nullptr, cache), -1);
  EXPECT_TRUE(anyContains(context.take(), "gives no melting line"));
  RefpropModel* r134a = modelNamed("REFPROP.R134A", context);
  ASSERT_NE(r134a, nullptr);
  EXPECT_EQ(r134a->sublimationPressure_Txi(200, nullptr, r134a->pureCache), -1);
  EXPECT_TRUE(anyContains(context.take(), "no sublimation line"));
}

// The folder links a library that loads but lacks required routines, so the refusal comes from
// looking up the exports and names the missing one.
TEST(RefpropLibrary, MissingRoutinesRefuseTheMedium) {
  RefpropDataFolder folder({"R134A.FLD"}, KORVELLA_THROWAWAY_LIBRARY);
  RecordingContext context;
  EXPECT_EQ(modelNamed("REFPROP.R134A", context), nullptr);
  EXPECT_TRUE(anyContains(context.take(), "does not export SETPATHdll"));
}

// The loader reports why the library failed to load once per process, and
// only when the file exists.
void loaderTextOnce(void*) {
  char output[] = "/tmp/korvella_refprop_stdout_XXXXXX";
  const int fd = mkstemp(output);
  // The loader's text goes to stdout, so stdout is redirected to a file that can be read back.
  // This lasts for the rest of the process, one reason for running in a child; each exit code
  // marks the step that failed.
  if (fd < 0 || !std::freopen(output, "w", stdout)) _exit(2);
  {
    RefpropDataFolder missing({"R134A.FLD"}, nullptr);
    RecordingContext context;
    if (modelNamed("REFPROP.R134A", context)) _exit(3);
    if (!anyContains(context.take(), "could not be loaded")) _exit(4);
  }
  std::fflush(stdout);
  // After the flush, the stream position equals the number of bytes written. Zero proves that a
  // missing file caused no output, only the message in the context.
  if (std::ftell(stdout) != 0) _exit(5);
  RefpropDataFolder broken({"R134A.FLD"}, nullptr);
  broken.write("linux64/librefprop.so", "not a library");
  RecordingContext context;
  // Two attempts on the same broken file, because a single one could not show that the text is
  // held back the second time.
  for (int i = 0; i < 2; ++i)
    if (modelNamed("REFPROP.R134A", context)) _exit(6);
  std::fflush(stdout);
  std::ifstream in(output);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(output);
  size_t count = 0;
  for (size_t at = text.find("librefprop.so"); at != std::string::npos;
       at = text.find("librefprop.so", at + 1))
    ++count;
  // Counts occurrences of the file name, which relies on the loader's text naming the file once. 0
  // means the text was lost, 2 that it was repeated.
  if (count != 1) _exit(7);
}

TEST(RefpropLibrary, LoaderTextShownOnceAndOnlyForAnExistingFile) {
  EXPECT_EQ(runInChildProcess(loaderTextOnce, nullptr), 0);
}

// Run by a CTest entry that puts the test library of lower-case underscored
// names (without FLAGSdll) on the search path.
TEST(RefpropSearchPath, DataFolderBeforeSearchPath) {
  if (!std::getenv("KORVELLA_REFPROP_SEARCH_PATH_TEST")) GTEST_SKIP() << "needs LD_LIBRARY_PATH";
  RecordingContext context;
  {
    RefpropDataFolder folder;
    RefpropModel* model = modelNamed("REFPROP.R134A", context);
    ASSERT_NE(model, nullptr);
    // The two libraries are told apart by FLAGSdll: present in the one in the data folder, absent
    // from the one on the search path.
    EXPECT_NE(model->routines.FLAGSdll, nullptr);
  }
  RefpropDataFolder folder({"R134A.FLD"}, nullptr);
  // Removes the whole library directory, so that only the search path can still supply a library.
  std::filesystem::remove_all(folder.refprop() / "linux64");
  RefpropModel* model = modelNamed("REFPROP.R134A", context);
  ASSERT_NE(model, nullptr) << joined(context.take());
  EXPECT_EQ(model->routines.FLAGSdll, nullptr);
  VLEFluidMixtureCache* cache = model->pureCache;
  model->setState_phxi(1e6, 4.5e5, nullptr, cache);
  EXPECT_GT(cache->state.T, 300);
}

// Global because the error callback receives only the format and its arguments, with no pointer
// through which a buffer could be passed.
std::jmp_buf g_escape;
int longJumpingError(const char*, ...) { std::longjmp(g_escape, 1); }

void longJumpUnderTheRefpropLock(void*) {
  RefpropDataFolder folder;
  void* object = Korvella_VLEFluid_createExternalObject_errorInterface(
      "REFPROP.R134A", 0, nullptr, 1, "jumping host", nullptr, longJumpingError, nullptr, nullptr);
  if (!object) _exit(2);
  // Set before setjmp and not changed afterwards, so object and cache still have defined values
  // once longjmp has returned here.
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  // The direct call returns 0 and enters the block; the jump comes back with 1 and skips it. Exit
  // code 4 is reached only if the fatal message returns normally.
  if (setjmp(g_escape) == 0) {
    cache->vleFluidModel->enterModel(cache->callbackFunctions);
    if (Korvella_getRefCount(KORVELLA_MUTEX_lock_refprop) != 1) _exit(3);
    // The jump abandons everything that would run after the host's function, so releasing the lock
    // must not depend on code behind that call.
    Korvella_fatal_error_message_function(cache->callbackFunctions, "test", 0, "stop\n");
    _exit(4);
  }
  std::atomic<bool> done{false};
  double d = 0;
  std::thread other([&] {
    void* own = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 0, nullptr, 1, "other");
    d = Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, own);
    Korvella_VLEFluid_destroyExternalObject(own);
    done = true;
  });
  // Waits at most about 5 s (500 times 10 ms). Joining at once would hang the test if the lock
  // were still held; this way it ends with exit code 5.
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done) _exit(5);
  other.join();
  // Written as a negated comparison so that NaN fails as well. Liquid water at 300 K and 1 bar has
  // about 997 kg/m3.
  if (!(d > 990)) _exit(6);
  // The jumped-out call's own bracket is over: its object computes again.
  if (!(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, object) > 0)) _exit(7);
  if (Korvella_getRefCount(KORVELLA_MUTEX_lock_refprop) != 0) _exit(8);
}

TEST(RefpropLock, HostLongJumpingOutOfAFatalMessageLeavesTheLockFree) {
  EXPECT_EQ(runInChildProcess(longJumpUnderTheRefpropLock, nullptr), 0);
}

TEST(RefpropLock, TwoThreadsOnTwoModelsGetTheirSingleThreadResults) {
  RefpropDataFolder folder;
  struct Fluid {
    const char* name;
    double h0, h1;  // J/kg range of the (p,h) states at 1 MPa
  };
  const Fluid fluids[] = {{"REFPROP.R134A", 2.0e5, 4.6e5}, {"REFPROP.WATER", 2e5, 3.0e6}};
  // Alternates two kinds of flash over 40 points, giving 80 values. Dividing by 39 makes the last
  // point land exactly on h1; for R134A the step is 2.6e5 / 39, about 6667 J/kg.
  auto series = [&](const Fluid& f, void* object) {
    std::vector<double> out;
    for (int i = 0; i < 40; ++i) {
      const double h = f.h0 + (f.h1 - f.h0) * i / 39;
      out.push_back(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e6, h, nullptr, object));
      out.push_back(Korvella_VLEFluidObjectFunctions_density_pTxi(1e6, 280 + i, nullptr, object));
    }
    return out;
  };
  std::vector<double> expected[2];
  for (int k = 0; k < 2; ++k) {
    // Each reference series runs with one thread and one object at a time, so no other model takes
    // over the library in the middle of it.
    void* object = Korvella_VLEFluid_createExternalObject(fluids[k].name, 0, nullptr, 1, "single");
    expected[k] = series(fluids[k], object);
    Korvella_VLEFluid_destroyExternalObject(object);
  }
  std::vector<double> got[2];
  std::thread threads[2];
  // k is captured by value because the loop moves on while the thread runs. Each thread writes
  // only its own element of got, so the results need no lock.
  for (int k = 0; k < 2; ++k)
    threads[k] = std::thread([&, k] {
      void* object = Korvella_VLEFluid_createExternalObject(fluids[k].name, 0, nullptr, 1, "thread");
      // Three rounds give the threads more chance to interleave and force model switches; the last
      // round is the one compared.
      for (int round = 0; round < 3; ++round) got[k] = series(fluids[k], object);
      Korvella_VLEFluid_destroyExternalObject(object);
    });
  for (std::thread& t : threads) t.join();
  // Warm starts of the flashes differ from the single-thread run, so the
  // results agree to the flashes' resolution, not bit for bit.
  for (int k = 0; k < 2; ++k) {
    // Stops here if the lengths differ, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(got[k].size(), expected[k].size());
    for (size_t i = 0; i < got[k].size(); ++i)
      EXPECT_LT(relative(got[k][i], expected[k][i]), 1e-9) << fluids[k].name << " " << i;
  }
  // Every entry to the lock must have been matched by a release after both threads have ended.
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_refprop), 0);
}

}  // namespace
