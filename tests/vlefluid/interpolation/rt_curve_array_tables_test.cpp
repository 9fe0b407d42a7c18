// The curve tables: the CO2 conductivity they were fitted to reproduces the
// 2016 correlation's check values and an independent reference table, and
// regenerating R134a gives the committed curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curve_array_generator.h"
#include "generated/co2_conductivity_data.h"
#include "support/recording_context.h"
#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace korvella::test {
namespace {

TEST(CurveArrayTables, Co2ConductivityFollowsThe2016Correlation) {
  RecordingContext context;
  curvearrays::Co2Conductivity co2(context);
  ASSERT_TRUE(co2.ready());
  for (const auto& c : curvearrays::kCo2BlockChecks)
    EXPECT_NEAR(co2.lambda(c.d, c.T), c.lambda, 1e-4 * c.lambda) << c.T << " K " << c.d << " kg/m3";
  // The reference table's enhancement used the newer viscosity; away from the
  // critical region the two agree to 1e-3.
  const double Tc = 304.1282, dc = 467.6;
  int compared = 0;
  for (const auto& row : curvearrays::kCo2ReferenceRows) {
    if (!(row.T > 1.2 * Tc || row.d < 0.3 * dc)) continue;
    EXPECT_NEAR(co2.lambda(row.d, row.T), row.lambda, 2e-3 * row.lambda)
        << row.T << " K " << row.d << " kg/m3";
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

// The fitting code regenerates R134a's pressure and saturation tables and a
// spread of isobars; their curves evaluate like the committed ones.
TEST(CurveArrayTables, RegeneratingR134aGivesTheCommittedCurves) {
  RecordingContext context;
  const curvearrays::FluidSpec* spec = curvearrays::findFluidSpec("R134a");
  ASSERT_NE(spec, nullptr);
  const std::vector<int> isobars = {3, 22, 38, 47, 49, 52, 61, 68};
  curvearrays::FluidTables regenerated;
  std::string why;
  ASSERT_TRUE(curvearrays::generateFluid(*spec, context, regenerated, &why, isobars)) << why;
  const RTCurveArrayTables& committed = RTCurveArrayCoreModel_R134aTables;
  const int n = committed.general->numberOfIsobars;
  ASSERT_EQ(regenerated.isobars(), n);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(regenerated.pressure[i], committed.pressure[i], 1e-9 * committed.pressure[i]);
  const int cols = committed.general->criticalIndex + 1;
  for (int i = 0; i < RT_SAT_ROWS * cols; ++i)
    EXPECT_NEAR(regenerated.sat[i], committed.sat[i], 1e-6 * std::fabs(committed.sat[i])) << i;
  int compared = 0;
  for (int q = 0; q < RT_QUANTITIES; ++q)
    for (int z = 0; z < RT_ZONES; ++z) {
      if (!committed.fit[q * RT_ZONES + z]) continue;
      for (int k : isobars) {
        const curvearrays::SampleSet& s = regenerated.samples[q * RT_ZONES + z][k];
        for (size_t j = 0; j < s.a.size(); ++j) {
          const double mine = curvearrays::evaluateFit(regenerated, q, z, k, s.a[j]);
          const double theirs = curvearrays::evaluateCommitted(committed, q, z, k, s.a[j]);
          EXPECT_NEAR(mine, theirs, 1e-6 * std::fabs(theirs)) << q << " " << z << " " << k;
          ++compared;
        }
      }
    }
  EXPECT_GT(compared, 1000);
  // The regenerated isobars meet the generator's bounds.
  const curvearrays::FluidReport report = curvearrays::checkFluid(regenerated, {});
  EXPECT_TRUE(report.ok);
}

}  // namespace
}  // namespace korvella::test
