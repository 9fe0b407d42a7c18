// Inputs the input rule refuses in the real-mixture family: the composition
// and its type at creation, and the composition vector of a request, which
// must add up to 1. Valid rows keep the model's independent values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "realmixture/realmixture_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

void* create(const double* xi, int xiType) {
  return Korvella_RealMixture_createExternalObject_errorInterface(kMoistAir, 2, 0, xi, xiType, "probe", 0,
                                                                  recordFormatMessage, recordFormatError, nullptr,
                                                                  nullptr);
}

TEST(RealMixtureBadInput, CompositionAndTypeAtCreation) {
  RecordingContext context;
  struct Case {
    std::vector<double> xi;
    int xiType;
    const char* message;  // nullptr: the object is made
  };
  const Case cases[] = {
      {{0.01, 0.99}, KORVELLA_REALMIXTURE_MASS_FRACTIONS, nullptr},
      {{1.0, 99.0}, 3, nullptr},  // masses
      {{0.01, 0.99}, 0, "composition type 0"},
      {{0.01, 0.99}, 9, "composition type 9"},
      {{0.3, 0.3}, KORVELLA_REALMIXTURE_MASS_FRACTIONS, "add up to 0.6"},
      {{0.0, 0.0}, KORVELLA_REALMIXTURE_MASS_FRACTIONS, "add up to 0;"},
      {{-0.5, 1.5}, 2, "mole fraction xi[0]"},
      {{-1.0, 99.0}, 3, "component mass"},
      {{0.0, 0.0}, 4, "are all 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xiType) + " " + std::to_string(c.xi[0]) + " " + std::to_string(c.xi[1]));
    void* object = create(c.xi.data(), c.xiType);
    const std::vector<std::string> texts = context.take();
    if (!c.message) {
      EXPECT_NE(object, nullptr);
      EXPECT_TRUE(texts.empty()) << texts[0];
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(probe, ")) << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, c.message)) << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, kMoistAir));
    }
    Korvella_RealMixture_destroyExternalObject(object);
  }
}

TEST(RealMixtureBadInput, RequestCompositionsAddUpToOne) {
  RecordingContext context;
  const double xi[2] = {0.01, 0.99};
  void* object = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
  ASSERT_NE(object, nullptr);
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  struct Case {
    double xa0, xa1;
    double rho;  // -1: refused
  };
  // 1.20064061 kg/m3: computed for this model from the published coefficients.
  const Case cases[] = {{0.005, 0.995, 1.20064061}, {0.3, 0.3, -1}, {0.0, 0.0, -1}, {0.005, 0.995 + 1e-6, -1},
                        {0.005, 0.995, 1.20064061}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xa0) + " " + std::to_string(c.xa1));
    const double xa[2] = {c.xa0, c.xa1};
    double values[2] = {0, 0};
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object, 0, 101325, 293.15, 2, ids, values);
    const std::vector<std::string> texts = context.take();
    if (c.rho < 0) {
      EXPECT_EQ(values[0], -1);
      EXPECT_EQ(values[1], -1);
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(probe, Korvella_RealMixture_getMixtureProperties_x1x2xa"))
          << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, "must add up to 1"));
    } else {
      EXPECT_NEAR(values[0], c.rho, 1e-8 * c.rho);
      EXPECT_TRUE(texts.empty()) << texts[0];
    }
  }
  Korvella_RealMixture_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

}  // namespace
