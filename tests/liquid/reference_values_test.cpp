// The Heat Atlas and XTR liquids against independent reference values (public
// equations of state, the Heat Atlas tables of saturated states, the checks
// folder), over the temperature range each liquid states: within 3 % in
// density and heat capacity, 10 % in viscosity and conductivity. A liquid
// that claims more range than its data hold meets references it misses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "korvella/liquid.h"
#include "liquid/generated/liquid_reference_values.h"
#include "liquid/liquid_registration.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

double tolerance(const std::string& property) { return property == "rho" || property == "cp" ? 0.03 : 0.10; }

double valueOf(void* object, const std::string& property, double T) {
  if (property == "rho") return Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, object);
  if (property == "cp") return Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, nullptr, object);
  if (property == "eta") return Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, object);
  return Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, nullptr, object);
}

struct Worst {
  double deviation = 0;
  std::string where;
  int points = 0;
};

TEST(LiquidReferenceValues, HeatAtlasAndXTRLiquidsOverTheRangeTheyState) {
  Korvella_Liquid_registerSubsystem();
  RecordingContext context;
  std::map<std::string, Worst> worst;  // "library property"
  const LiquidReferenceValue* end = kLiquidReferenceValues + std::size(kLiquidReferenceValues);
  for (const LiquidReferenceValue* r = kLiquidReferenceValues; r != end;) {
    const std::string medium = r->medium;
    void* object = Korvella_Liquid_createExternalObject_callbackFunctions(medium.c_str(), 1, nullptr, 1, context);
    const LiquidReferenceValue* next = r;
    while (next != end && medium == next->medium) ++next;
    if (!object) {
      // Substances without liquid data are no liquids.
      EXPECT_EQ(Korvella_Liquid_isValid(medium.c_str()), 0) << medium;
      r = next;
      continue;
    }
    const KorvellaLiquidInformation info = Korvella_getLiquidInformation_pointer(object);
    int inside = 0;
    for (; r != next; ++r) {
      if (!(r->T >= info.T_min && r->T <= info.T_max)) continue;
      const double value = valueOf(object, r->property, r->T);
      if (value == -1) continue;  // a property the data set has no data for (reported)
      ++inside;
      const double deviation = value / r->value - 1;
      EXPECT_LE(std::fabs(deviation), tolerance(r->property))
          << medium << " " << r->property << " at " << r->T << " K (" << r->source << "): " << value << " against "
          << r->value << "; stated range " << info.T_min << " to " << info.T_max << " K";
      Worst& w = worst[medium.substr(0, medium.find('.')) + " " + r->property];
      ++w.points;
      if (std::fabs(deviation) > std::fabs(w.deviation)) {
        char where[160];
        std::snprintf(where, sizeof where, "%s at %.2f K (%s)", medium.c_str(), r->T, r->source);
        w.deviation = deviation;
        w.where = where;
      }
    }
    // The stated range holds at least one of the liquid's references.
    EXPECT_GT(inside, 0) << medium << " states " << info.T_min << " to " << info.T_max << " K";
    Korvella_Liquid_destroyExternalObject(object);
    context.take();
  }
  for (const auto& [key, w] : worst)
    std::printf("%-18s %5d points, worst %+6.2f %% %s\n", key.c_str(), w.points, 100 * w.deviation, w.where.c_str());
}

}  // namespace
