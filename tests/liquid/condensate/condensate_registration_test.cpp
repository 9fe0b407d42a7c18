// The gas models read the liquid functions they need through their own
// registration point; a process that never called a liquid function must
// find it filled. This program calls nothing of the liquid subsystem first.
#include <gtest/gtest.h>

#include "gas/liquid_condensate_registration.h"
#include "liquid/liquid_models.h"

namespace {

TEST(LiquidCondensateRegistration, FilledWithoutAnyLiquidCallBefore) {
  const LiquidCondensateFunctions f = Korvella_getLiquidCondensateFunctions();
  ASSERT_NE(f.constructModels, nullptr);
  ASSERT_NE(f.thisModelMightBeApplicable, nullptr);
  ASSERT_NE(f.setReferenceState, nullptr);
  ASSERT_NE(f.releaseModel, nullptr);

  // The functions work on a parsed liquid name as the gas side hands it over.
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct("KORVELLA.SIMPLEOIL(REFERENCESTATE=4)", nullptr);
  ASSERT_TRUE(info->processParameters(info, nullptr));
  ASSERT_EQ(f.thisModelMightBeApplicable(info, nullptr), 1);
  EXPECT_EQ(info->ncAutodetect, 1u);
  PureLiquidModel** models = f.constructModels(info, nullptr);
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(models[0]->referenceState, 4);
  EXPECT_NEAR(models[0]->h(models[0], 298.15), 0, 1e-9);
  f.setReferenceState(2, models[0], nullptr);
  EXPECT_NEAR(models[0]->h(models[0], 273.15), 0, 1e-9);
  f.releaseModel(models[0]);
  std::free(models);
  info->destroy(info);
}

TEST(LiquidCondensateRegistration, AStandInReplacesAndTheSubsystemDoesNotOverwriteIt) {
  Korvella_getLiquidCondensateFunctions();
  LiquidCondensateFunctions standIn{};
  standIn.releaseModel = [](PureLiquidModel* m) { std::free(m); };
  Korvella_setLiquidCondensateFunctions(&standIn);
  Korvella_offerLiquidCondensateFunctions(&standIn);
  const LiquidCondensateFunctions f = Korvella_getLiquidCondensateFunctions();
  EXPECT_EQ(f.constructModels, nullptr);
  EXPECT_EQ(f.releaseModel, standIn.releaseModel);
}

}  // namespace
