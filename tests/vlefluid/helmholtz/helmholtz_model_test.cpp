// The Helmholtz pure-fluid model through the model registry and its objects:
// one-phase, saturation, two-phase and transport values against published
// property tables, and the model's failure behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "support/recording_context.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/generated/model_checks.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"

namespace {

using Korvella::HelmholtzModel;
using Korvella::ModelMap;
using Korvella::VLEFluidModel;
using korvella::test::kModelChecks;
using korvella::test::ModelCheck;
using korvella::test::RecordingContext;
using korvella::test::TempFolder;

// An object of a registry model, destroyed with the fixture.
struct Object {
  VLEFluidModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  Object(const char* name, CallbackFunctions* context, int flags = 1) {
    model = ModelMap::getVLEFluidModel(name, flags, nullptr, 1, nullptr, nullptr, context, 0);
    if (!model) return;
    cache = model->ConstructProperties(7, 1, context, true);
    Korvella::VLEFluidMixtureCache_applyCreationFlags(cache, flags, model, context);
    model->prepareProperties(cache);
  }
  ~Object() {
    if (cache && model) model->DestroyProperties(cache);
  }
};

// Models are built with a data folder of their own, so that the saturation
// tables they compute are cached there and not in the source tree.
class HelmholtzModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new TempFolder();
    dataPath = folder->path().string();
    const char* paths[] = {dataPath.c_str()};
    Gb_setDataPaths(paths, 1);
  }
  static void TearDownTestSuite() {
    ModelMap::freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
    delete folder;
    folder = nullptr;
  }
  static TempFolder* folder;
  static std::string dataPath;
};
TempFolder* HelmholtzModelTest::folder = nullptr;
std::string HelmholtzModelTest::dataPath;

void expectRelative(double actual, double expected, double tolerance, const char* what) {
  if (expected == -1.0) return;  // not defined in the table
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

// Every published row of one fluid: one-phase states at (p,T) and (p,h),
// saturated liquid and vapour at T; h and s as differences to the anchor.
void checkFluid(const char* fluid, const char* mediumName, bool transport) {
  RecordingContext context;
  Object object(mediumName, context);
  ASSERT_NE(object.model, nullptr) << mediumName;
  VLEFluidModel* m = object.model;
  VLEFluidMixtureCache* c = object.cache;
  m->setState_pTxi(101325, 298.15, nullptr, c);
  const double h0 = c->state.h, s0 = c->state.s;
  const double Tc = c->state_ccb.T;
  int rows = 0;
  for (const ModelCheck& r : kModelChecks) {
    if (std::strcmp(r.fluid, fluid) != 0) continue;
    ++rows;
    SCOPED_TRACE(std::string(fluid) + " " + r.section + " T=" + std::to_string(r.T) +
                 " p=" + std::to_string(r.p));
    const std::string section = r.section;
    if (section == "pT" || section == "anchor") {
      m->setState_pTxi(r.p, r.T, nullptr, c);
      expectRelative(c->state.d, r.rho, 1e-6, "d");
      expectRelative(c->state.cp, r.cp, 1e-6, "cp");
      expectRelative(c->state.cv, r.cv, 1e-6, "cv");
      expectRelative(c->state.w, r.w, 1e-6, "w");
      EXPECT_NEAR(c->state.h - h0, r.dh, 1e-6 * std::fabs(r.dh) + 1e-3) << "dh";
      EXPECT_NEAR(c->state.s - s0, r.ds, 1e-6 * std::fabs(r.ds) + 1e-6) << "ds";
      // Fluids whose record carries no transport forms yet give 1e-20.
      if (transport && m->transportPropertiesAvailable) {
        expectRelative(c->state.eta, r.eta, 1e-4, "eta");
        expectRelative(c->state.lambda, r.lambda, 1e-4, "lambda");
      }
    } else if (section == "ph") {
      m->setState_phxi(r.p, h0 + r.dh, nullptr, c);
      const bool twoPhase = r.q > 0 && r.q < 1;
      // The mixture values rest on the saturation table's interpolation.
      const double tolerance = twoPhase ? 1e-5 : 1e-6;
      expectRelative(c->state.T, r.T, tolerance, "T");
      expectRelative(c->state.d, r.rho, tolerance, "d");
      EXPECT_NEAR(c->state.s - s0, r.ds, tolerance * std::fabs(r.ds) + 1e-6) << "ds";
      if (!twoPhase) {
        expectRelative(c->state.cp, r.cp, 1e-6, "cp");
        expectRelative(c->state.w, r.w, 1e-6, "w");
      }
    } else {
      m->setSaturationProperties_Txi(r.T, nullptr, c);
      const KorvellaFullState& sat = section == "sat_liq" ? c->state_l_bubble : c->state_v_dew;
      // Within 1 K of the critical point, and at pressures of a few mPa near the
      // triple point, the table's splines are good to 1e-3; between 1 and 2 K
      // below it to 1e-4 (propane's dew enthalpy 1.4 K below: 2.8e-5).
      const double toCritical = std::fabs(r.T - Tc);
      const double tolerance = toCritical < 1 || r.p < 1 ? 1e-3 : toCritical < 2 ? 1e-4 : 1e-5;
      expectRelative(sat.d, r.rho, tolerance, "d");
      expectRelative(sat.p, r.p, tolerance, "p");
      EXPECT_NEAR(sat.h - h0, r.dh, tolerance * std::fabs(r.dh) + 1e-2) << "dh";
      EXPECT_NEAR(sat.s - s0, r.ds, tolerance * std::fabs(r.ds) + 1e-5) << "ds";
    }
  }
  EXPECT_GT(rows, 0);
}

TEST_F(HelmholtzModelTest, WaterMatchesPublishedValues) { checkFluid("WATER", "Korvella.Water", true); }
TEST_F(HelmholtzModelTest, R134aMatchesPublishedValues) { checkFluid("R134A", "Korvella.R134a", true); }
// The table's CO2 transport values come from newer correlations than the
// database's.
TEST_F(HelmholtzModelTest, CO2MatchesPublishedValues) { checkFluid("CO2", "Korvella.CO2", false); }
TEST_F(HelmholtzModelTest, PropaneMatchesPublishedValues) {
  checkFluid("PROPANE", "Korvella.Propane", true);
}
TEST_F(HelmholtzModelTest, NitrogenMatchesPublishedValues) {
  checkFluid("NITROGEN", "Korvella.Nitrogen", true);
}

}  // namespace

namespace {

// SES36's published vapour-pressure line (its liquid line is the same), fitted
// to the equation's saturation pressure to 0.011 %.
double ses36VapourPressure(double T) {
  const double n[] = {0.0074229398001144425, -8.947924311081916, 2.4455850233209473,
                      -6.449704516156368,    13.607518741300712, -27.19167556046972};
  const double t[] = {0.383, 1.0, 1.1666666666666667, 3.0, 4.333333333333333, 18.5};
  const double Tc = 450.7, theta = 1 - T / Tc;
  double sum = 0;
  for (int i = 0; i < 6; ++i) sum += n[i] * std::pow(theta, t[i]);
  return 2849000.0 * std::exp(Tc / T * sum);
}

// SES36's liquid line leaves the equation's liquid states about 1 K below the
// critical point; its table ends there and closes at the critical point.
TEST_F(HelmholtzModelTest, SES36FollowsItsPublishedLinesUpToTheCriticalPoint) {
  RecordingContext context;
  Object o("Korvella.SES36", context, 0);  // the fluid has no transport models
  ASSERT_NE(o.model, nullptr);
  // Only the note that the record carries no transport models.
  for (const std::string& text : context.take())
    if (text.find("Transport properties are not available for SES36") == std::string::npos) ADD_FAILURE() << text;
  VLEFluidMixtureCache* c = o.cache;
  constexpr double M = 0.18485;
  EXPECT_NEAR(c->state_ccb.T, 450.7, 1e-9);
  // The table's critical row is the equation's own critical state, whose
  // pressure lies 0.29 % above the published lines' end point.
  EXPECT_NEAR(c->state_ccb.p, 2849000.0, 3e-3 * 2849000.0);
  for (double T : {205.0, 300.0, 400.0, 445.0, 449.5, 450.0, 450.5}) {
    o.model->setSaturationProperties_Txi(T, nullptr, c);
    const double p = ses36VapourPressure(T);
    // In the last kelvin the table runs from its last solved row to that
    // critical state.
    const double tolerance = T <= 449.5 ? 1.1e-4 : 1.1e-3;
    EXPECT_NEAR(c->state_l_bubble.p, p, tolerance * p) << T;
    EXPECT_NEAR(c->state_v_dew.p, p, tolerance * p) << T;
    EXPECT_GT(c->state_l_bubble.d, c->state_v_dew.d) << T;
  }
  // Published states of the equation: the saturated liquid at the triple
  // point and a supercritical state.
  o.model->setSaturationProperties_Txi(200, nullptr, c);
  EXPECT_NEAR(c->state_l_bubble.d, 8604.642607036263 * M, 1e-5 * 8604.642607036263 * M);
  o.model->setState_pTxi(4973463.003872624, 495.77, nullptr, c);
  EXPECT_NEAR(c->state.d, 2520.0 * M, 1e-7 * 2520.0 * M);
  for (const std::string& text : context.take()) ADD_FAILURE() << text;
}

}  // namespace
