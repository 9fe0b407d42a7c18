// What objects answer for values their creation flags or their model leave
// without a computation: -1 with a message, never a bare -1 and never a
// phase read from records that were not computed.
#include <gtest/gtest.h>

#include <string>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"
#include "vlefluid/helmholtz_mixture/mixture_fixture.h"

namespace {

using namespace korvella::test;

const char* const kSplineR134a =
    "INTERPOLATION.CREATESPLINE(P=[1e5,6e6,40], H=[1.3e5,4.6e5,80], NSTEPSAT=200, "
    "MEDIUMNAME=Korvella.R134a)";

// The mixture's table is copied into the folder of the program; tables the
// tests compute are cached there too.
class CreationFlags : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { useMixtureDataFolder(); }
  static void TearDownTestSuite() { Korvella_freeAllMemory(); }
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    clearRecordedMessages();
  }
  MessageStateGuard restore_;
};

struct Case {
  const char* where;
  const char* medium;
  int nc;
  double xi;
  double p, h;
};

// Flags 1 plan transport but no mixing of two-phase transport from the
// phases: the cubic and water-ammonia models have no transport correlations,
// and a two-phase state of a table or an oil solution has no transport value
// of its own without that mixing.
const Case kNoTransport[] = {
    {"cubic vapour", "VDIWA2006.Propane", 1, 0, 5e5, 6.5412e5},
    {"water-ammonia vapour", "Korvella.Water|Korvella.Ammonia", 2, 0.5, 1e6, 2.68979e6},
    {"spline table two-phase", kSplineR134a, 1, 0, 4e5, 2.88754e5},
    {"oil solution two-phase", "KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.1, 3e5, 2.85727e5},
};

TEST_F(CreationFlags, TransportThatCannotBeHadIsMinusOneWithAMessage) {
  using Getter = double (*)(double, double, const double*, void*);
  const Getter getters[] = {Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi,
                            Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi,
                            Korvella_VLEFluidObjectFunctions_prandtlNumber_phxi};
  for (const Case& c : kNoTransport) {
    SCOPED_TRACE(c.where);
    const double* xi = c.nc > 1 ? &c.xi : nullptr;
    void* object = Korvella_VLEFluid_createExternalObject(c.medium, 1, xi, c.nc, "flags 1");
    ASSERT_NE(object, nullptr);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(c.p, c.h, xi, object), 0);
    for (Getter g : getters) {
      clearRecordedMessages();
      EXPECT_EQ(g(c.p, c.h, xi, object), -1);
      EXPECT_FALSE(recordedTexts().empty());
    }
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

}  // namespace
