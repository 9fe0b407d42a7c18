// The plain model record (options, factory test, getters and defaults) and the
// heap records of compiled-in tables with their shared cell structure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/medium_mixture_information.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "registered_tables.h"
#include "vlefluid/interpolation/spline_table_registry.h"

namespace korvella::test {
namespace {

// The object is released through its own destroy pointer, not with delete. unique_ptr skips the
// deleter for a null pointer, so an Information left empty by a failed construction never reaches
// this call.
struct InformationDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const { info->destroy(info); }
};
using Information = std::unique_ptr<Korvella_CMediumMixtureInformation, InformationDeleter>;

// Runs the two setup steps in order, construct and then processParameters, and folds a failure of
// either into an empty Information. Callers therefore need just one ASSERT_TRUE(info) to cover
// both.
Information information(const char* name, CallbackFunctions* context) {
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct(name, context);
  // The object already exists when processParameters fails, so it is destroyed here and the
  // pointer cleared; otherwise the returned owner would destroy it a second time.
  if (info && !info->processParameters(info, context)) {
    info->destroy(info);
    info = nullptr;
  }
  return Information(info);
}

// For records whose block the test allocates itself with calloc. The nested information and the
// name are released before the block that holds their pointers. The information stored in the
// record has to be a different object from the one passed to initialize, because the test's own
// Information destroys that one separately.
struct RecordDeleter {
  void operator()(Korvella_CVLEFluidModel* r) const {
    if (r->mediumInformation) r->mediumInformation->destroy(r->mediumInformation);
    std::free(r->mediumName);
    std::free(r);
  }
};

// Each row gives an option string and the three settings expected from it. Unknown values such as
// WOODS or OTHER end at the same settings as no option at all, 0 for sound and 1 for viscosity.
// Viscosity 0 is thus a real choice, reached with MCADAMSNU, and not the default.
TEST(ModelRecord, OptionsOfTheFirstComponentAreComparedExactly) {
  RecordingContext host;
  const struct {
    const char* name;
    int sound, viscosity;
    unsigned char oldGamma;
  } cases[] = {
      {"INTERPOLATION.LOADSPLINE_C", 0, 1, 0},
      {"INTERPOLATION.LOADSPLINE_C(SPEEDOFSOUNDMODEL=HENRY)", 2, 1, 0},
      {"INTERPOLATION.LOADSPLINE_C(SPEEDOFSOUNDMODEL=RAUCHANDWOOD)", 3, 1, 0},
      {"INTERPOLATION.LOADSPLINE_C(SPEEDOFSOUNDMODEL=WOODS)", 0, 1, 0},
      {"INTERPOLATION.LOADSPLINE_C(TWOPHASEVISCOSITYMODEL=MCADAMSNU)", 0, 0, 0},
      {"INTERPOLATION.LOADSPLINE_C(TWOPHASEVISCOSITYMODEL=MAXWELLEUCKENAVG)", 0, 6, 0},
      {"INTERPOLATION.LOADSPLINE_C(TWOPHASEVISCOSITYMODEL=OTHER)", 0, 1, 0},
      {"INTERPOLATION.LOADSPLINE_C(USEOLDTWOPHASEGAMMA)", 0, 1, 1},
  };
  for (const auto& k : cases) {
    Information info = information(k.name, host);
    ASSERT_TRUE(info) << k.name;
    // calloc zeroes the record, so the deleter's null checks hold even before initialize has run.
    // Being declared after info, the record is also destroyed before it.
    std::unique_ptr<Korvella_CVLEFluidModel, RecordDeleter> r(
        static_cast<Korvella_CVLEFluidModel*>(std::calloc(1, sizeof(Korvella_CVLEFluidModel))));
    Korvella_CVLEFluidModel_initialize(r.get(), info.get(), host);
    EXPECT_EQ(r->speedOfSoundModel, k.sound) << k.name;
    EXPECT_EQ(r->twoPhaseViscosityModel, k.viscosity) << k.name;
    EXPECT_EQ(r->useOldTwoPhaseGamma, k.oldGamma) << k.name;
    EXPECT_STREQ(r->mediumName, "LOADSPLINE_C");
    // The block started as zeros, so an exact -1e300 shows that initialize wrote this marker into
    // each of the five constants.
    for (double v : {r->molarMass, r->criticalPressure, r->criticalTemperature,
                     r->triplePressure, r->tripleTemperature})
      EXPECT_EQ(v, -1e300);
  }
  // Unrecognised option values are accepted silently: no message came from any row.
  EXPECT_TRUE(host.take().empty());
}

// The answer is 0 for a rejected name, 1 for the accepted name without a table file, and 2 when
// FILENAME leads to a registered table. The rows with 2 depend on the tables registered at the top
// of the test.
TEST(ModelRecord, FactoryTestNamesThePlainRecordModels) {
  RegisteredTables tables;
  RecordingContext host;
  const struct {
    const char* name;
    int answer;
  } cases[] = {
      {"VIVADIDAZA.R134A", 1},
      {"VIVADIDAZA.R32", 0},
      {"INTERPOLATION.LOADSPLINE_C", 0},
      {"INTERPOLATION.LOADSPLINE_C(FILENAME=NOSUCHTABLE)", 0},
      // Unquoted values arrive upper-cased; the registration is mixed case.
      {"INTERPOLATION.LOADSPLINE_C(FILENAME=SYNTH_25X50)", 2},
      {"INTERPOLATION.LOADSPLINE(FILENAME=\"data/SYNTH_25X50.dat\")", 2},
      {"INTERPOLATION.LOADSPLINE(FILENAME=\"C:\\\\tables\\\\SYNTH_25X50\")", 2},
      // The directory is cut before the lookup.
      {"INTERPOLATION.LOADSPLINE(FILENAME=\"SYNTH_25X50/other\")", 0},
      {"KORVELLA.R134A", 0},
  };
  for (const auto& k : cases) {
    Information info = information(k.name, host);
    ASSERT_TRUE(info) << k.name;
    // Discards whatever was recorded while the name was parsed, so that the count below belongs to
    // isValid alone.
    host.take();
    EXPECT_EQ(Korvella_CVLEFluidModelFactory_isValid(info->get(info.get(), 0), host), k.answer)
        << k.name;
    const std::vector<std::string> texts = host.take();
    // A rejection must report exactly one message, and an accepted name must report none.
    if (k.answer == 0) {
      ASSERT_EQ(texts.size(), 1u) << k.name;
      EXPECT_NE(texts[0].find("Model invalid!"), std::string::npos);
    } else {
      EXPECT_TRUE(texts.empty()) << k.name;
    }
  }
}

TEST(ModelRecord, GettersAndDefaults) {
  SyntheticTable t{CovolumeGas(), SyntheticGrid()};
  RecordingContext host;
  SplineInterpolationCache* c = t.newCache(host);
  Korvella_CVLEFluidModel* r = &t.record;
  // Drops messages from building the cache, so the later emptiness check covers just the getters.
  host.take();
  EXPECT_EQ(r->d_phxi(r, 1e5, 4e5, nullptr, nullptr), -1.0);
  EXPECT_EQ(r->T_bubble_pxi(r, 1e5, nullptr, nullptr), -1.0);
  EXPECT_EQ(r->M_xi(r, nullptr, nullptr), -1.0);
  EXPECT_EQ(r->M_i_n(r, 0, nullptr), -1.0);
  // A one-component object has no composition arrays: no set step runs.
  EXPECT_EQ(r->x_phxin(r, 1e5, 4e5, nullptr, 0, c), -1.0);
  EXPECT_EQ(r->xi_l_phxin(r, 1e5, 4e5, nullptr, 0, c), -1.0);
  EXPECT_TRUE(host.take().empty());

  // The values are set after the cache was built, and pT_n and TT_n receive only an index and the
  // cache. Reading them back shows that the cache leads to this record and that the fields are
  // read at call time.
  r->triplePressure = 1234.0;
  r->tripleTemperature = 170.0;
  r->molarMass = 0.102;
  EXPECT_EQ(r->pT_n(0, c), 1234.0);
  EXPECT_EQ(r->TT_n(0, c), 170.0);
  EXPECT_EQ(r->M_i_n(r, 0, c), 0.102);
  // Index 1 is past the only component, so the getter answers -1 instead of the 1234.0 stored for
  // index 0.
  EXPECT_EQ(r->pT_n(1, c), -1.0);

  // The 5.0 in out is a sentinel: finding -1 afterwards proves that the function wrote the marker.
  // Each of the three calls also leaves one message, hence the count of 3 below.
  for (auto values : {r->computeSaturationValues_hp, r->computeSaturationValues_sp,
                      r->computeSaturationValues_sT}) {
    double out[2] = {5.0, 5.0};
    values(r, 1.0, 2.0, 3.0, nullptr, c, out);
    EXPECT_EQ(out[0], -1.0);
  }
  EXPECT_EQ(host.take().size(), 3u);
  // The marker is written with error messages off as well.
  Korvella_set_debug_level(0);
  double out = 5.0;
  r->computeSaturationValues_sp(r, 1.0, 2.0, 3.0, nullptr, c, &out);
  EXPECT_EQ(out, -1.0);
  EXPECT_TRUE(host.take().empty());
}

TEST(ModelRecord, HeapRecordsShareTheirTableAndReleaseItWithTheLast) {
  RegisteredTables tables;
  RecordingContext host;
  Information first = information("INTERPOLATION.LOADSPLINE_C(FILENAME=SYNTH_25X50)", host);
  Information second = information("INTERPOLATION.LOADSPLINE_C(FILENAME=SYNTH_25X50_LONG)", host);
  first->ncAutodetect = second->ncAutodetect = 1;
  // The counter is global, so the checks compare against its value at this point and not against
  // zero.
  const int records = SplineCacheCounter;

  CSplineInterpolationModel* a = SplineInterpolation_InterfaceConstructor(first.get(), host);
  CSplineInterpolationModel* b = SplineInterpolation_InterfaceConstructor(first.get(), host);
  CSplineInterpolationModel* other = SplineInterpolation_InterfaceConstructor(second.get(), host);
  ASSERT_TRUE(a && b && other);
  EXPECT_EQ(a->modelData, &g_tables[0]);
  EXPECT_EQ(b->modelData, &g_tables[0]);
  // The earlier registration wins for a name that contains both.
  EXPECT_EQ(other->modelData, &g_tables[0]);
  // Three records were constructed but the table was built once; the record counter, in contrast,
  // rises by one per record.
  EXPECT_EQ(g_builds[0], 1);
  EXPECT_EQ(SplineCacheCounter, records + 3);
  // Fixed points of the record: the first pressure knot, the table's lowest
  // saturation temperature, the critical state of its own object.
  EXPECT_EQ(a->triplePressure, g_tables[0].p_min_actualBounds);
  EXPECT_EQ(a->tripleTemperature, g_tables[0].TSatLow);
  EXPECT_EQ(a->criticalPressure, g_tables[0].Knotsp[g_tables[0]._pcIndex + 1]);
  EXPECT_GT(a->criticalTemperature, 0.0);
  EXPECT_EQ(a->mixtureCache->state_ccb.p, a->criticalPressure);

  // Records go in a different order from their creation, so the first one made does not own the
  // table. After a and other are gone, b still keeps it initialised; destroying b, the third of
  // three, clears the flag.
  Korvella_CVLEFluidModel_destroy(a);
  Korvella_CVLEFluidModel_destroy(other);
  EXPECT_EQ(g_tables[0]._flagInitialized, 1);
  Korvella_CVLEFluidModel_destroy(b);
  EXPECT_EQ(g_tables[0]._flagInitialized, 0);
  EXPECT_EQ(SplineCacheCounter, records);

  // A third request builds the structure again.
  CSplineInterpolationModel* c = SplineInterpolation_InterfaceConstructor(first.get(), host);
  ASSERT_TRUE(c);
  EXPECT_EQ(g_tables[0]._flagInitialized, 1);
  // The build count is cumulative: release does not reset it, so the rebuild brings it from 1 to
  // 2.
  EXPECT_EQ(g_builds[0], 2);
  Korvella_CVLEFluidModel_destroy(c);
  EXPECT_TRUE(host.take().empty());

  Information none = information("INTERPOLATION.LOADSPLINE_C(FILENAME=UNKNOWN)", host);
  EXPECT_EQ(SplineInterpolation_InterfaceConstructor(none.get(), host), nullptr);
  // An unknown table name still yields an information object; the constructor is what refuses it,
  // with a null result and a single message.
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Medium name is not valid."), std::string::npos);
}

TEST(ModelRecord, TablesAreReleasedIndependently) {
  RegisteredTables tables;
  RecordingContext host;
  // Quoted, so the second table's full name reaches the lookup first.
  Information first = information("INTERPOLATION.LOADSPLINE_C(FILENAME=\"SYNTH_25X50\")", host);
  first->ncAutodetect = 1;
  // This record must be created before the first entry is renamed below, while its name can still
  // be found. The rename then stops SYNTH_25X50_LONG from matching the shorter first name, which
  // would put both records on g_tables[0].
  CSplineInterpolationModel* a = SplineInterpolation_InterfaceConstructor(first.get(), host);
  // Registered as the first entry, found through a name only it matches.
  Korvella_SMI_MediumNames[Korvella_SMI_MediumNameCounter - 2] = "NOT_THIS_ONE";
  Information second =
      information("INTERPOLATION.LOADSPLINE_C(FILENAME=\"SYNTH_25X50_LONG\")", host);
  second->ncAutodetect = 1;
  CSplineInterpolationModel* b = SplineInterpolation_InterfaceConstructor(second.get(), host);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->modelData, &g_tables[0]);
  EXPECT_EQ(b->modelData, &g_tables[1]);
  // Destroying b releases just the second table; the first stays initialised until a, its own last
  // record, is destroyed.
  Korvella_CVLEFluidModel_destroy(b);
  EXPECT_EQ(g_tables[1]._flagInitialized, 0);
  EXPECT_EQ(g_tables[0]._flagInitialized, 1);
  Korvella_CVLEFluidModel_destroy(a);
  EXPECT_EQ(g_tables[0]._flagInitialized, 0);
}

}  // namespace
}  // namespace korvella::test
