// Real-mixture objects of every composition share one model: a host that
// makes objects with new compositions does not make the model map grow, and
// each object answers as the first one made does.
#include <gtest/gtest.h>

#include "foundation/model_map.h"
#include "realmixture_fixture.h"

namespace {

using SharedRealMixtureModel = korvella::test::MoistAirObjects;

TEST_F(SharedRealMixtureModel, ObjectsOfNewCompositionsMakeNoNewModel) {
  const size_t models = Korvella_CModelMap_get()->length;
  const korvella::test::Density_Enthalpy first = state(object_, 101325, 293.15, 0.005);
  for (int i = 1; i <= 500; ++i) {
    const double xi[2] = {0.01 + 1e-5 * i, 0.99 - 1e-5 * i};
    void* object = Korvella_RealMixture_createExternalObject(korvella::test::kMoistAir, 2, 0, xi,
                                                             KORVELLA_REALMIXTURE_MASS_FRACTIONS, "new", 0);
    ASSERT_NE(object, nullptr);
    const korvella::test::Density_Enthalpy s = state(object, 101325, 293.15, 0.005);
    EXPECT_EQ(s.rho, first.rho);
    EXPECT_EQ(s.h, first.h);
    Korvella_RealMixture_destroyExternalObject(object);
  }
  EXPECT_EQ(Korvella_CModelMap_get()->length, models);
}

}  // namespace
