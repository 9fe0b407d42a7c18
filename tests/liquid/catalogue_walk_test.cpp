// Every liquid and liquid mixture the library lists, walked name by name: each
// makes an object and answers density, heat capacity and viscosity at the
// middle of its range; a property its data set lacks is reported as missing,
// never a silent -1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// The state at the middle of the object's range; an unusable value must have
// been reported as a missing property.
void expectUsableAtMidRange(const std::string& name, const double* xi, int nc, RecordingContext& context) {
  void* object = Korvella_Liquid_createExternalObject_callbackFunctions(name.c_str(), 1, xi, nc, context);
  ASSERT_NE(object, nullptr) << name;
  const double T = 0.5 * (Korvella_Liquid_minimalTemperature_xi_(xi, object) +
                          Korvella_Liquid_maximalTemperature_xi_(xi, object));
  const double rho = Korvella_LiquidObjectFunctions_density_Txi(T, xi, object);
  const double cp = Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, xi, object);
  const double eta = Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, xi, object);
  const std::vector<std::string> texts = context.take();
  EXPECT_TRUE(rho > 0 && std::isfinite(rho)) << name << " at " << T << " K: rho " << rho;
  if (!(cp > 0 && std::isfinite(cp))) {
    EXPECT_TRUE(textsContain(texts, "specific heat capacity") && textsContain(texts, "is not available"))
        << name << " at " << T << " K: cp " << cp;
  }
  if (!(eta > 0 && std::isfinite(eta))) {
    EXPECT_TRUE(textsContain(texts, "dynamic viscosity") && textsContain(texts, "is not available"))
        << name << " at " << T << " K: eta " << eta;
  }
  Korvella_Liquid_destroyExternalObject(object);
}

TEST(LiquidCatalogue, EveryListedLiquidIsUsable) {
  char** names = nullptr;
  int count = 0;
  Korvella_getAllLiquidNames(&names, &count);
  ASSERT_NE(names, nullptr);
  RecordingContext context;
  for (int i = 0; i < count; ++i) expectUsableAtMidRange(names[i], nullptr, 1, context);
  Korvella_getAllLiquidNames_freeMemory(&names, &count);
}

TEST(LiquidCatalogue, EveryListedMixtureIsUsable) {
  LiquidMixtureInfoIntern* records = nullptr;
  int count = 0;
  Korvella_getAllLiquidMixtureNames(&records, &count);
  ASSERT_NE(records, nullptr);
  RecordingContext context;
  for (int i = 0; i < count; ++i) {
    const LiquidMixtureInfoIntern& r = records[i];
    if (r.supportForMassFraction) {
      // A mass fraction in the middle of the listed range, passed by the host.
      const double xi[1] = {0.5 * (r.minimumMassFraction + r.maximumMassFraction)};
      expectUsableAtMidRange(r.mediumName, xi, 2, context);
    } else {
      // A volume fraction is written into the name, at a level of 5 %.
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "_%dVOL",
                    5 * static_cast<int>(std::lround(10 * (r.minimumVolumeFraction + r.maximumVolumeFraction))));
      expectUsableAtMidRange(std::string(r.mediumName) + suffix, nullptr, 1, context);
    }
    // The ends of the listed ranges are compositions the mixture takes, the
    // volume fractions to the digits the list gives: propylene glycol refused
    // its smallest, converted to a mass fraction a hair below its mass range.
    for (const double end : {r.minimumMassFraction, r.maximumMassFraction}) {
      if (!r.supportForMassFraction) break;
      const double xi[1] = {end};
      expectUsableAtMidRange(r.mediumName, xi, 2, context);
    }
    for (const double end : {r.minimumVolumeFraction, r.maximumVolumeFraction}) {
      if (!r.supportForVolumeFraction) break;
      char suffix[48];
      std::snprintf(suffix, sizeof suffix, "_%.6gVOL", 100 * end);
      expectUsableAtMidRange(std::string(r.mediumName) + suffix, nullptr, 1, context);
    }
  }
  Korvella_getAllLiquidMixtureNames_freeMemory(&records);
}

}  // namespace
