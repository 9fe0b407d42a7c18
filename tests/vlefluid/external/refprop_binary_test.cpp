// The REFPROP bridge on the test library's analytic binary: saturation states
// with their incipient phases, the VLE steps of the nine input pairs, the
// retries and failures of the library's routines, and the critical records.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "support/raoult_binary.h"
#include "korvella/vlefluid.h"
#include "refprop_fixture.h"
#include "vlefluid/external/refprop_model.h"

using namespace korvella::test;
namespace B = korvella::test::binary;
using Korvella::RefpropModel;

namespace {

constexpr double kXi = 0.4;  // mass fraction of ANALYTICA

// Gives each test a fresh mixture object on the test library. The object works with the data
// folder, the library and the context, so TearDown destroys it while these members still exist.
class RefpropBinary : public ::testing::Test {
 protected:
  void SetUp() override { open("REFPROP.ANALYTICA|REFPROP.ANALYTICB"); }
  void TearDown() override { close(); }
  // Closes a previous object first, so a test can reopen with other options. Cache and model
  // belong to the object and change with it, so pointers taken before a reopening must not be used
  // after it. The assertions leave this function, not the test.
  void open(const char* name) {
    close();
    const double xi[] = {kXi, 1 - kXi};
    object = Korvella_VLEFluid_createExternalObject_callbackFunctions(name, 0, xi, 2, context);
    ASSERT_NE(object, nullptr);
    cache = static_cast<VLEFluidMixtureCache*>(object);
    // The dynamic cast yields null if the name led to another kind of model, so the tests cannot
    // run against the wrong one unnoticed.
    model = dynamic_cast<RefpropModel*>(cache->vleFluidModel);
    ASSERT_NE(model, nullptr);
  }
  // Resetting the pointer makes a second call harmless, which open and TearDown rely on.
  void close() {
    if (object) Korvella_VLEFluid_destroyExternalObject(object);
    object = nullptr;
  }
  const double* xi() const { return xiArray; }

  RefpropDataFolder folder;
  RefpropDouble library;
  RecordingContext context;
  void* object = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  RefpropModel* model = nullptr;
  double xiArray[2] = {kXi, 1 - kXi};
  // The closed-form functions take mole fractions and the model takes mass fractions, so expected
  // compositions pass through massFraction before they are compared.
  const double z = B::moleFraction(kXi);
};

TEST_F(RefpropBinary, SaturationStatesAreTheClosedFormRaoultStates) {
  for (double T : {250.0, 300.0, 350.0}) {
    SCOPED_TRACE(T);
    model->setSaturationProperties_Txi(T, xi(), cache);
    // Raoult's law sets y times p equal to x times the vapour pressure. At the bubble point the
    // liquid has the overall composition z, which gives y; at the dew point the vapour has it,
    // which gives x. The incipient densities below are therefore taken at y and x, not at z.
    const double pb = B::bubblePressure(T, z), y = z * B::psatA(T) / pb;
    const double pd = B::dewPressure(T, z), x = z * pd / B::psatA(T);
    EXPECT_LT(relative(cache->state_l_bubble.p, pb), 1e-8);
    EXPECT_LT(relative(cache->state_v_dew.p, pd), 1e-8);
    EXPECT_LT(relative(cache->xi_vbubble[0], B::massFraction(y)), 1e-8);
    EXPECT_LT(relative(cache->xi_ldew[0], B::massFraction(x)), 1e-8);
    EXPECT_LT(relative(cache->state_l_bubble.d, B::liquidDensity(T, pb, z)), 1e-8);
    EXPECT_LT(relative(cache->state_v_dew.d, B::vapourDensity(T, pd, z)), 1e-8);
    EXPECT_LT(relative(cache->d_vbubble, B::vapourDensity(T, pb, y)), 1e-8);
    EXPECT_LT(relative(cache->d_ldew, B::liquidDensity(T, pd, x)), 1e-8);
  }
  for (double p : {2e5, 1e6, 3e6}) {
    SCOPED_TRACE(p);
    model->setSaturationProperties_pxi(p, xi(), cache);
    // At a given pressure the two saturation temperatures differ, so the vapour pressure of the
    // first component is taken at Tb for the bubble side and at Td for the dew side.
    const double Tb = B::bubbleTemperature(p, z), Td = B::dewTemperature(p, z);
    EXPECT_LT(relative(cache->state_l_bubble.T, Tb), 1e-8);
    EXPECT_LT(relative(cache->state_v_dew.T, Td), 1e-8);
    EXPECT_LT(relative(cache->xi_vbubble[0], B::massFraction(z * B::psatA(Tb) / p)), 1e-8);
    EXPECT_LT(relative(cache->xi_ldew[0], B::massFraction(z * p / B::psatA(Td))), 1e-8);
    EXPECT_LT(relative(cache->state_l_bubble.d, B::liquidDensity(Tb, p, z)), 1e-8);
    EXPECT_LT(relative(cache->state_v_dew.d, B::vapourDensity(Td, p, z)), 1e-8);
  }
  // Through the interface, by name of the functions a host calls.
  EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(320, xi(), object),
                     B::bubblePressure(320, z)),
            1e-8);
  EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(5e5, xi(), object),
                     B::dewTemperature(5e5, z)),
            1e-8);
}

TEST_F(RefpropBinary, AWarmSaturationCallAtPressureCostsTwoSaturationCallsAndNoSetUp) {
  // The first call does the one-time work, which the reset then removes from the counts. The
  // second pressure differs, so a stored saturation state cannot answer for it.
  Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(5e5, xi(), object);
  library.reset();
  Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(6e5, xi(), object);
  EXPECT_EQ(library.count("SATPdll"), 2);
  EXPECT_EQ(library.count("SETUPdll"), 0);
}

TEST_F(RefpropBinary, AFailingBubblePointAtPressureIsRetriedWithoutMessage) {
  // Empties the context, so the check for silence below covers just this call.
  context.take();
  library.inject("SATPdll", 1, 0, 1);
  model->setSaturationProperties_pxi(7e5, xi(), cache);
  EXPECT_EQ(library.count("SATTPdll"), 1);
  EXPECT_TRUE(context.take().empty());
  EXPECT_LT(relative(cache->state_l_bubble.T, B::bubbleTemperature(7e5, z)), 1e-8);
}

TEST_F(RefpropBinary, TwoPhaseStatesOfAllNinePairs) {
  const double T = 300, pb = B::bubblePressure(T, z), pd = B::dewPressure(T, z);
  // Midway between dew and bubble pressure the mixture is two-phase at T. The closed-form split
  // then supplies h, s, d and q, so all nine pairs describe one and the same state.
  const double p = 0.5 * (pb + pd);
  const B::Split s = B::split(T, p, z);
  using Set = std::function<void()>;
  const struct {
    const char* pair;
    Set set;
  } cases[] = {
      {"pT", [&] { model->setState_pTxi(p, T, xi(), cache); }},
      {"ph", [&] { model->setState_phxi(p, s.h, xi(), cache); }},
      {"ps", [&] { model->setState_psxi(p, s.s, xi(), cache); }},
      {"pd", [&] { model->setState_pdxi(p, s.d, xi(), cache); }},
      {"Th", [&] { model->setState_Thxi(T, s.h, xi(), cache); }},
      {"Ts", [&] { model->setState_Tsxi(T, s.s, xi(), cache); }},
      {"dT", [&] { model->setState_dTxi(s.d, T, xi(), cache); }},
      {"pq", [&] { model->setState_pqxi(p, s.q, xi(), cache); }},
      {"Tq", [&] { model->setState_Tqxi(T, s.q, xi(), cache); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    // The previous pair left the very state that is expected here. Without invalidating it, a step
    // that computes nothing would still pass.
    cache->validityLevel = 0;
    c.set();
    EXPECT_LT(relative(cache->q, s.q), 1e-8);
    EXPECT_LT(relative(cache->state.T, T), 1e-8);
    EXPECT_LT(relative(cache->state.p, p), 1e-8);
    EXPECT_LT(relative(cache->state_liq.xi[0], B::massFraction(s.x)), 1e-8);
    EXPECT_LT(relative(cache->state_vap.xi[0], B::massFraction(s.y)), 1e-8);
    EXPECT_LT(relative(cache->state_liq.d, B::liquidDensity(T, p, s.x)), 1e-8);
    EXPECT_LT(relative(cache->state_vap.d, B::vapourDensity(T, p, s.y)), 1e-8);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST_F(RefpropBinary, OutsideTheDomeTheSaturatedPhaseAndItsIncipientPartner) {
  const double p = 1e6, Tb = B::bubbleTemperature(p, z), Td = B::dewTemperature(p, z);
  // At 10 K below the bubble temperature the phases are not evaluated at the given temperature but
  // on the bubble line at Tb: the liquid with the overall composition, the vapour as the first
  // bubble with composition y.
  model->setVLE_pTxi(p, Tb - 10, xi(), cache);
  const double y = z * B::psatA(Tb) / p;
  EXPECT_LT(relative(cache->state_liq.d, B::liquidDensity(Tb, p, z)), 1e-8);
  EXPECT_LT(relative(cache->state_liq.xi[0], kXi), 1e-12);
  EXPECT_LT(relative(cache->state_vap.xi[0], B::massFraction(y)), 1e-8);
  EXPECT_LT(relative(cache->state_vap.d, B::vapourDensity(Tb, p, y)), 1e-8);
  // The closed form gives enthalpy per mole, so dividing by the molar mass of the vapour, not of
  // the mixture, gives the value per mass.
  EXPECT_LT(relative(cache->state_vap.h, B::hGas(Tb, y) / B::molarMass(y)), 1e-8);
  EXPECT_LT(relative(cache->state_vap.T, Tb), 1e-12);

  // The mirror case: above the dew temperature the vapour has the overall composition and the
  // liquid is the first drop, both at Td.
  model->setVLE_pTxi(p, Td + 10, xi(), cache);
  const double x = z * p / B::psatA(Td);
  EXPECT_LT(relative(cache->state_vap.d, B::vapourDensity(Td, p, z)), 1e-8);
  EXPECT_LT(relative(cache->state_liq.xi[0], B::massFraction(x)), 1e-8);
  EXPECT_LT(relative(cache->state_liq.d, B::liquidDensity(Td, p, x)), 1e-8);

  // Beyond the cricondenbar both phases are the cricondenbar state at p.
  const double above = cache->state_ccb.p * 1.1;
  model->setVLE_phxi(above, 1e5, xi(), cache);
  EXPECT_EQ(cache->state_liq.d, cache->state_ccb.d);
  EXPECT_EQ(cache->state_vap.d, cache->state_ccb.d);
  // The pressure asked for is 1.1 times that of the cricondenbar, so the minimum is the
  // cricondenbar pressure: the phases do not carry the higher input value.
  EXPECT_EQ(cache->state_vap.p, std::min(above, cache->state_ccb.p));
  // Beyond the cricondentherm: the cricondentherm state at T.
  const double hotter = cache->state_cct.T + 20;
  model->setVLE_Thxi(hotter, 1e5, xi(), cache);
  EXPECT_EQ(cache->state_liq.h, cache->state_cct.h);
  EXPECT_EQ(cache->state_vap.h, cache->state_cct.h);
}

TEST_F(RefpropBinary, InjectedFailuresLeaveNothingReadableAndTheNextCallRecovers) {
  const double T = 300, p = 0.5 * (B::bubblePressure(T, z) + B::dewPressure(T, z));
  const B::Split s = B::split(T, p, z);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case: the routine to fail, the set step that calls it, and the
  // getter of the same request (none where the interface has none).
  const struct {
    const char* routine;
    std::function<void()> set;
    std::function<double()> get;
  } cases[] = {
      {"TPFLSHdll", [&] { model->setState_pTxi(p, T, xi(), cache); },
       [&] { return Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xi(), object); }},
      {"ABFL2dll", [&] { model->setState_phxi(p, s.h, xi(), cache); },
       [&] { return Korvella_VLEFluidObjectFunctions_temperature_phxi(p, s.h, xi(), object); }},
      {"PSFLSHdll",
       [&] {
         // The entropy step tries ABFL2dll first and reaches PSFLSHdll only when that fails, so
         // both failures have to be injected.
         library.inject("ABFL2dll", 1, 0, 1);
         model->setState_psxi(p, s.s, xi(), cache);
       },
       [&] { return Korvella_VLEFluidObjectFunctions_density_psxi(p, s.s, xi(), object); }},
      {"PDFLSHdll", [&] { model->setState_pdxi(p, s.d, xi(), cache); }, nullptr},
      {"THFLSHdll", [&] { model->setState_Thxi(T, s.h, xi(), cache); }, nullptr},
      {"TSFLSHdll", [&] { model->setState_Tsxi(T, s.s, xi(), cache); }, nullptr},
      {"PQFLSHdll", [&] { model->setState_pqxi(p, s.q, xi(), cache); }, nullptr},
      {"TQFLSHdll", [&] { model->setState_Tqxi(T, s.q, xi(), cache); }, nullptr},
      {"QMASSdll", [&] { model->setState_pTxi(p, T, xi(), cache); },
       [&] { return Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, xi(), object); }},
      {"SATTPdll",
       [&] {
         // SATTPdll is the fallback for SATPdll at a given pressure, so it takes a failure of the
         // first routine to reach it.
         library.inject("SATPdll", 1, 0, 1);
         model->setState_phxi(p, s.h, xi(), cache);
       },
       [&] { return Korvella_VLEFluidObjectFunctions_density_phxi(p, s.h, xi(), object); }},
      {"SATTdll", [&] { model->setState_dTxi(s.d, T, xi(), cache); },
       [&] { return Korvella_VLEFluidObjectFunctions_pressure_dTxi(s.d, T, xi(), object); }},
      {"CRITPdll",
       [&] {
         // A composition not used before makes the model ask for a critical point, which is when
         // CRITPdll is called.
         const double other[] = {0.3, 0.7};
         model->setState_pTxi(p, T, other, cache);
       },
       nullptr},
  };
  (void)nan;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    cache->validityLevel = 0;
    // Drops the messages of the previous case, so the injected error found below belongs to this
    // one.
    context.take();
    library.inject(c.routine, 7, 0, 1);
    c.set();
    const std::vector<std::string> messages = context.take();
    bool reported = false;
    for (const std::string& m : messages) reported |= m.find("injected error") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(cache->q, -1);
    for (double v : {cache->state.d, cache->state.h, cache->state.T, cache->state.p,
                     cache->state_liq.d, cache->state_vap.d, cache->state_liq.xi[0],
                     cache->state_vap.xi[0]})
      EXPECT_EQ(v, -1);
    // A case built with nullptr holds an empty function, which tests as false. Otherwise the
    // getter repeats the failed request with the injection already used up, and must still return
    // -1 instead of an old value.
    if (c.get) {
      EXPECT_EQ(c.get(), -1);
    }
    // The slightly higher temperature, 300.3 K, makes this a new request, so a correct density
    // shows that the failure did not stick to the object.
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T * 1.001, xi(), object),
                       B::split(T * 1.001, p, z).d),
              1e-8);
  }
}

TEST_F(RefpropBinary, CriticalRecordsFromTheCriticalPointOrTheSaturationMaxima) {
  namespace A = korvella::test::analytic;
  const double Tc = z * A::kComponents[0].Tc + (1 - z) * A::kComponents[1].Tc;
  const double Dc = z * A::kComponents[0].Dc + (1 - z) * A::kComponents[1].Dc;
  const double M = B::molarMass(z);
  // Without a saturation spline both extreme points are set to the critical point, whose
  // temperature and density are the mole-fraction averages of the pure values in this test
  // library.
  model->setCricondenbar_xi(xi(), cache);
  EXPECT_LT(relative(cache->state_ccb.T, Tc), 1e-12);
  EXPECT_LT(relative(cache->state_cct.T, Tc), 1e-12);
  EXPECT_LT(relative(cache->state_ccb.d, 1000 * M * Dc), 1e-12);
  // The library's pressure of its equation at that point: an ideal gas here.
  EXPECT_LT(relative(cache->state_ccb.p, Dc * 1000 * A::R * Tc), 1e-12);

  open("REFPROP.ANALYTICA(REFPROPSATSPLINE=TRUE)|REFPROP.ANALYTICB(REFPROPSATSPLINE=TRUE)");
  model->setCricondenbar_xi(xi(), cache);
  // With the spline the two maxima lie apart, 5 K above and below Tc with densities of 0.95 and
  // 1.05 times the critical one, so swapping the two records would be noticed.
  EXPECT_LT(relative(cache->state_cct.T, Tc + 5), 1e-12);
  EXPECT_LT(relative(cache->state_cct.d, 1000 * M * Dc * 0.95), 1e-12);
  EXPECT_LT(relative(cache->state_ccb.T, Tc - 5), 1e-12);
  EXPECT_LT(relative(cache->state_ccb.d, 1000 * M * Dc * 1.05), 1e-12);
  EXPECT_GT(library.count("SATSPLNdll"), 0);
}

TEST_F(RefpropBinary, ASaturationTableServesItsOwnCompositionOnly) {
  open("REFPROP.ANALYTICA(HYBRIDMODE)|REFPROP.ANALYTICB");
  ASSERT_TRUE(model->useSaturationTable);
  // Reset after opening, so calls made while the table was built do not count against the request
  // that the table must answer alone.
  library.reset();
  model->setSaturationProperties_pxi(8e5, xi(), cache);
  EXPECT_EQ(library.count("SATPdll") + library.count("SATTdll"), 0);
  // The table interpolates, hence the wider tolerance of 1e-6. The other composition below goes to
  // the library with two calls and has to meet 1e-8 again.
  EXPECT_LT(relative(cache->state_l_bubble.T, B::bubbleTemperature(8e5, z)), 1e-6);
  const double other[] = {0.3, 0.7};
  model->setSaturationProperties_pxi(8e5, other, cache);
  EXPECT_EQ(library.count("SATPdll"), 2);
  EXPECT_LT(relative(cache->state_l_bubble.T, B::bubbleTemperature(8e5, B::moleFraction(0.3))),
            1e-8);
}

}  // namespace
