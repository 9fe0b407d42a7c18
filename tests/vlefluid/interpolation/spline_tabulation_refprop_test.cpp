// Spline tables sampled from a medium of the REFPROP library (the test
// library in its place): a mixture source without a composition takes the
// library's default mass fractions and computes its saturation with the
// library's own saturation splines; a pure source does neither.
#include <gtest/gtest.h>

#include <string>

#include "korvella/korvella.h"
#include "vlefluid/external/refprop_fixture.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

// P and H of a table of the source: an enthalpy range half a latent heat
// beyond the saturation lines at the lowest pressure, below its critical
// pressure.
std::string tableName(const char* source, int nc, double pMin, double pMax, const char* extra) {
  const double xi[2] = {0.5, 0.5};
  void* o = Korvella_VLEFluid_createExternalObject(source, 0, xi, nc, "s");
  EXPECT_NE(o, nullptr);
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_pxi(pMin, xi, o, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv,
                                             &sv, &Tv);
  Korvella_VLEFluid_destroyExternalObject(o);
  const double L = hv - hl;
  std::string name = source;
  for (char& c : name)
    if (c == '|') c = ';';
  char text[512];
  std::snprintf(text, sizeof text,
                "INTERPOLATION.CREATESPLINE(P=[%.17g, %.17g, 12], H=[%.17g, %.17g, 40], "
                "NSTEPSAT=40, MEDIUMNAME=%s, NOSURFACETENSION%s)",
                pMin, pMax, hl - 0.5 * L, hv + 0.8 * L, name.c_str(), extra);
  return text;
}

TEST(SplineTabulationOfARefpropSource, AMixtureUsesTheLibrarysDefaultsAndSaturationSplines) {
  RefpropDataFolder folder;
  RefpropDouble library;
  RecordingContext host;
  const std::string name = tableName("REFPROP.ANALYTICA|REFPROP.ANALYTICB", 2, 1e5, 1.5e6, "");
  library.reset();
  void* table =
      Korvella_VLEFluid_createExternalObject_callbackFunctions(name.c_str(), 0, nullptr, 1, host);
  std::string messages;
  for (const std::string& t : host.take()) messages += t;
  ASSERT_NE(table, nullptr) << messages;
  auto* m = dynamic_cast<SplineInterpolationModel*>(
      static_cast<VLEFluidMixtureCache*>(table)->vleFluidModel);
  ASSERT_NE(m, nullptr);
  // Equal mass shares when the medium name gives none, the last closing the
  // sum.
  EXPECT_EQ(m->xi[0], 0.5);
  EXPECT_EQ(m->xi[1], 0.5);
  EXPECT_EQ(m->config.twoPhaseRegionFix, 1);
  EXPECT_GT(library.count("SATSPLNdll"), 0);
  EXPECT_GT(library.count("MAXPdll"), 0);
  Korvella_VLEFluid_destroyExternalObject(table);
}

TEST(SplineTabulationOfARefpropSource, APureSourceKeepsTheLibrarysPlainSaturation) {
  RefpropDataFolder folder;
  RefpropDouble library;
  const std::string name = tableName("REFPROP.R134A", 1, 1e5, 3e6, ", NOTRANSPORTPROPERTIES");
  library.reset();
  void* table = Korvella_VLEFluid_createExternalObject(name.c_str(), 0, nullptr, 1, "table");
  ASSERT_NE(table, nullptr);
  auto* m = dynamic_cast<SplineInterpolationModel*>(
      static_cast<VLEFluidMixtureCache*>(table)->vleFluidModel);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->config.twoPhaseRegionFix, 0);
  EXPECT_EQ(library.count("SATSPLNdll"), 0);
  Korvella_VLEFluid_destroyExternalObject(table);
}

}  // namespace
}  // namespace korvella::test
