// The para-/ortho-hydrogen pair on the REFPROP library: the mixture model
// with PH2OH2REFPROP tabulating its table, and the hydrogen model's
// comparison records (DEBUGWITHREFPROP), with the REFPROP test library
// computing the hydrogen model's own mixing rule.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "korvella/vlefluid.h"
#include "support/fld_fixture_writer.h"
#include "vlefluid/external/refprop_fixture.h"
#include "vlefluid/helmholtz/hydrogen_mix_model.h"
#include "vlefluid/helmholtz/mixture_model.h"
#include "vlefluid/helmholtz_mixture/mixture_model_fixture.h"

namespace {

using Korvella::HelmholtzHydrogenMixModel;
using Korvella::PropertiesStruct_Main;
using Korvella::HelmholtzMixture::HelmholtzMixtureModel;
using korvella::test::MixtureObject;
using korvella::test::RecordingContext;
using korvella::test::RefpropDataFolder;
using korvella::test::RefpropDouble;

class HydrogenOnRefprop : public ::testing::Test {
 protected:
  HydrogenOnRefprop() : folder(std::vector<std::string>{}) {
    folder.write("PARAHYD.FLD", korvella::test::fluidFileText("PARAHYDROGEN"));
    folder.write("ORTHOHYD.FLD", korvella::test::fluidFileText("ORTHOHYDROGEN"));
  }
  RefpropDouble library;
  RefpropDataFolder folder;
};

TEST_F(HydrogenOnRefprop, MixtureModelTabulatesAndLoadsItsTable) {
  RecordingContext context;
  const double xi[2] = {0.25, 0.75};
  testing::internal::CaptureStdout();
  HelmholtzMixtureModel* made = nullptr;
  {
    // The family lock first, as the object creation takes it: the model makes
    // its comparison objects while the registry is held.
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
    made = dynamic_cast<HelmholtzMixtureModel*>(Korvella::ModelMap::getVLEFluidModel(
        "RORUDIRIZURAZIVA.PARAHYDROGEN(PH2OH2REFPROP=true,TABULATE=true,PMIN=1e5,STEPSP=4,STEPSPSAT=8,"
        "STEPSTREL=12)|RORUDIRIZURAZIVA.ORTHOHYDROGEN",
        0, xi, 2, nullptr, nullptr, context, 0));
  }
  const std::string listing = testing::internal::GetCapturedStdout();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(listing.rfind("Nr. xMolar[0] xMolar[1] pct Tct Dct pcb Tcb Dcb pcc Tcc Dcc \n", 0), 0u);
  EXPECT_NE(listing.find("\n99 1 0 "), std::string::npos);
  // No error: all 100 rows of the critical line.
  EXPECT_EQ(made->criticalLine().rows(), 100);
  // Every pressure level of the table has bubble points.
  for (int k = 0; k < made->nPressureLevels; ++k) EXPECT_GE(made->nNodes[k], 4) << made->pressureLevels[k];
  ASSERT_TRUE(std::filesystem::exists(folder.root() / "pH2oH2_Refprop.dat"));
  // A later model reads the file, and computes a two-phase state from it.
  testing::internal::CaptureStdout();
  MixtureObject object("RORUDIRIZURAZIVA.PARAHYDROGEN(PH2OH2REFPROP=true)|RORUDIRIZURAZIVA.ORTHOHYDROGEN", 0.25,
                       context);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(object.cache, nullptr);
  object.model->setSaturationProperties_pxi(2e5, xi, object.cache);
  const double Tb = object.cache->state_l_bubble.T, Td = object.cache->state_v_dew.T;
  // Normal hydrogen boils near 20.4 K at 1 atm; at 2 bar about 22.8 K.
  EXPECT_NEAR(Tb, 22.8, 0.5);
  EXPECT_GE(Td, Tb);
  object.model->setState_phxi(2e5, 0.5 * (object.cache->state_l_bubble.h + object.cache->state_v_dew.h), xi,
                              object.cache);
  EXPECT_GT(object.cache->q, 0.2);
  EXPECT_LT(object.cache->q, 0.8);
  context.take();
}

// The comparison records equal the model's where both evaluate the same
// mixing rule: at the pure critical points, at the pseudo-critical point
// of a pure composition, and at the mixture records of a saturation step,
// whose states are the library's.
TEST_F(HydrogenOnRefprop, ComparisonRecordsAgreeWithTheModel) {
  RecordingContext context;
  MixtureObject object("KORVELLA.PARAHYDROGEN(DEBUGWITHREFPROP=true)|KORVELLA.ORTHOHYDROGEN", 1.0, context);
  ASSERT_NE(object.cache, nullptr);
  auto* model = dynamic_cast<HelmholtzHydrogenMixModel*>(object.model);
  ASSERT_TRUE(model->debugWithRefprop);
  const Korvella::_HelmholtzHydrogenMixModelCache* c = Korvella::hydrogenCacheOf(object.cache);
  // Deviations are in percent.
  auto physical = [](const PropertiesStruct_Main& d, double tolerance, const char* where) {
    const double values[] = {d.p, d.T, d.d, d.h, d.s, d.cp, d.cv, d.Z, d.ar, d.ar_t, d.ar_d, d.ar_tt, d.ar_dd, d.ar_dt};
    for (double v : values) EXPECT_LT(v, tolerance) << where;
  };
  physical(c->deviationCritical.component[0], 1e-6, "para critical point");
  physical(c->deviationCritical.component[1], 1e-6, "ortho critical point");
  // The mixture record takes R = 8.31446 J/(mol K), the pure equation its
  // own 8.314472: 1.4e-4 % apart.
  physical(c->deviationCritical.mixture, 2e-4, "pseudo-critical point");
  EXPECT_GT(c->compareCritical.mixture.p, 1e6);

  const double xi[2] = {0.4, 0.6};
  library.reset();
  object.model->setSaturationProperties_pxi(2e5, xi, object.cache);
  EXPECT_GT(library.count("SATPdll"), 0);
  physical(c->deviationBubble.mixture, 1e-6, "bubble point");
  physical(c->deviationDew.mixture, 1e-6, "dew point");
  // The saturation states are the library's.
  void* comparison = model->comparisonObject;
  EXPECT_EQ(object.cache->state_l_bubble.T, Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(2e5, xi, comparison));
  EXPECT_EQ(object.cache->state_v_dew.d, Korvella_VLEFluidObjectFunctions_dewDensity_pxi(2e5, xi, comparison));
  context.take();
}

}  // namespace
