// LOADSPLINE_C media: a compiled-in table served through the exported
// functions, its objects answering like the table itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "korvella/korvella.h"
#include "registered_tables.h"
#include "support/recording_context.h"
#include "support/recording_host.h"
#include "vlefluid/interpolation/spline_interpolation_model_rt.h"

namespace korvella::test {
namespace {

struct CompiledTable : testing::Test {
  RecordingContext host;
  RegisteredTables tables;
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    host.take();
  }
  void TearDown() override { Korvella_freeAllMemory(); }
};

bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b) + 1e-300; }

TEST_F(CompiledTable, ObjectsAnswerLikeTheTable) {
  void* object = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.LOADSPLINE_C(FILENAME=R134a_25X50)", 0, nullptr, 1, "compiled");
  ASSERT_NE(object, nullptr);
  SyntheticTable& source = tables.table();
  SplineInterpolationCache* reference = source.newCache(host);
  for (const auto& [p, h] : {std::pair{2e5, 3.5e5}, std::pair{7e5, 5e5}, std::pair{2.5e6, 6e5},
                             std::pair{4e6, 4e5}}) {
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, object, &d, &s, &T);
    reference->derivativesRequested = 0;
    VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(
        &source.record, std::fmin(p, reference->state_ccb.p), nullptr, reference);
    VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(reference);
    const bool twoPhase = p < reference->state_ccb.p && h > reference->state_liq.h &&
                          h < reference->state_vap.h;
    if (twoPhase)
      VLEFluid_SplineInterpolation_compute2PProperties_phxi(&source.record, p, h, nullptr, reference);
    else
      VLEFluid_SplineInterpolation_compute1PProperties_phxi(&source.record, p, h, nullptr, reference);
    EXPECT_TRUE(near(d, reference->state.d)) << p << " " << h << ": " << d << " " << reference->state.d;
    EXPECT_TRUE(near(s, reference->state.s)) << p << " " << h;
    EXPECT_TRUE(near(T, reference->state.T)) << p << " " << h;
    auto* cache = static_cast<VLEFluidMixtureCache*>(object);
    EXPECT_TRUE(cache->twoPhase == 0 || cache->twoPhase == 1);
  }
  double crit[5];
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, object, &crit[0], &crit[1], &crit[2], &crit[3],
                                          &crit[4]);
  const KorvellaFullState& c = reference->state_ccb;
  const double critical[5] = {c.d, c.h, c.p, c.s, c.T};
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(near(crit[k], critical[k])) << k;

  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  auto* model = dynamic_cast<Korvella::SplineInterpolationModel_RT*>(cache->vleFluidModel);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->pT_n(0, cache), g_tables[0].p_min_actualBounds);
  EXPECT_EQ(model->TT_n(0, cache), g_tables[0].TSatLow);
  for (auto values : {&Korvella::SplineInterpolationModel_RT::computeSaturationValues_hp,
                      &Korvella::SplineInterpolationModel_RT::computeSaturationValues_sp,
                      &Korvella::SplineInterpolationModel_RT::computeSaturationValues_sT}) {
    double out[2] = {5.0, 5.0};
    (model->*values)(3e5, 1e5, 300.0, nullptr, cache, out);
    EXPECT_EQ(out[0], -1.0);
  }
  Korvella_VLEFluid_destroyExternalObject(object);
}

TEST_F(CompiledTable, ANameWithoutARegisteredTableMakesNoModel) {
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject("INTERPOLATION.LOADSPLINE_C(FILENAME=NOSUCH)",
                                                   0, nullptr, 1, "none"),
            nullptr);
  bool invalid = false;
  for (const std::string& text : host.take())
    invalid = invalid || text.find("Model invalid!") != std::string::npos;
  EXPECT_TRUE(invalid);
}

}  // namespace
}  // namespace korvella::test
