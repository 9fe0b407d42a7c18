// Refrigerant-oil solutions (KORVELLA.OIL_THOME|<refrigerant>, xi[0] the oil
// mass fraction): which names are taken, the oil's zero points and options,
// the reduction and transfer functions against printed values, bubble and
// dew temperatures against the refrigerant's own curve, and states from
// density against additive mixing of the refrigerant and the oil.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "liquid/liquid_models.h"
#include "support/recording_context.h"
#include "support/temp_folder.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_json.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/solutions/oil_model.h"

namespace {

using Korvella::HelmholtzOilModel;
using Korvella::ModelMap;
using korvella::test::RecordingContext;
using korvella::test::TempFolder;

const char* const kName = "KORVELLA.OIL_THOME|KORVELLA.R134A";

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class OilModel : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { ModelMap::freeAllMemory(); }
  static HelmholtzOilModel* model(const char* name, CallbackFunctions* context, double w = 0.1) {
    const double xi[2] = {w, 1 - w};
    return dynamic_cast<HelmholtzOilModel*>(ModelMap::getVLEFluidModel(name, 0, xi, 2, nullptr, nullptr, context, 0));
  }
  static bool applicable(const char* name, CallbackFunctions* context, int* state = nullptr, int* nc = nullptr) {
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name, context);
    if (!info) return false;
    Korvella_CMediumMixtureInformation_processParameters(info, context);
    const bool yes = HelmholtzOilModel::ThisModelMightBeApplicable(info, context);
    if (state) *state = info->state;
    if (nc) *nc = static_cast<int>(info->ncAutodetect);
    Korvella_CMediumMixtureInformation_destroy(info);
    return yes;
  }
};

// An object of the model with composition w, made as the interface makes it.
struct OilObject {
  HelmholtzOilModel* model;
  VLEFluidMixtureCache* cache = nullptr;
  OilObject(HelmholtzOilModel* m, double w, CallbackFunctions* context) : model(m) {
    if (!m) return;
    cache = m->ConstructProperties(7, 2, context, true);
    m->prepareProperties(cache);
    const double xi[2] = {w, 1 - w};
    m->setCricondenbar_xi(xi, cache);
  }
  ~OilObject() {
    if (cache) model->DestroyProperties(cache);
  }
};

TEST_F(OilModel, NamesItTakesAndRefuses) {
  RecordingContext context;
  int state = 0, nc = 0;
  EXPECT_TRUE(applicable(kName, context, &state, &nc));
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(state, TCMMIS_D_ncAndMaybeNameCompositionWereSet);
  for (const char* refused :
       {"KORVELLA.OIL_THOME|KORVELLA.R134A|KORVELLA.R134A", "KORVELLA.OIL_OTHER|KORVELLA.R134A",
        "KORVELLA.R134A|KORVELLA.OIL_THOME", "REFPROP.OIL_THOME|KORVELLA.R134A", "KORVELLA.OIL_THOME|REFPROP.R134A",
        "KORVELLA.OIL_THOME|KORVELLA.NOSUCHFLUID", "KORVELLA.OIL_THOME|KORVELLA.PATH"})
    EXPECT_FALSE(applicable(refused, context)) << refused;
  for (auto& t : context.take()) ADD_FAILURE() << t;
}

// A pressure no liquid density reaches (1e38 Pa) is refused with one message
// that names the solution and the input: it once said the root finder's
// "Root must be bracketed" first and then named only a density bracket.
TEST_F(OilModel, PressureNoDensityReachesIsNamedWithTheSolution) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context, 0.2);
  ASSERT_NE(m, nullptr);
  OilObject o(m, 0.2, context);
  const double xi[2] = {0.2, 0.8};
  context.take();
  m->setState_pTxi(1e38, 300, xi, o.cache);
  EXPECT_EQ(o.cache->state.d, -1);
  const std::vector<std::string> texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(kName), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("p=1e+38 Pa, T=300 K"), std::string::npos) << texts[0];
}

TEST_F(OilModel, UserAndPathRefrigerants) {
  RecordingContext context;
  TempFolder folder;
  const std::string dataPath = folder.path().string();
  const char* paths[] = {dataPath.c_str()};
  Gb_setDataPaths(paths, 1);
  Korvella::Helmholtz::HelmholtzEquationOfState r134a("R134A", "", false, 150, context);
  ASSERT_TRUE(Korvella::Helmholtz::writeCoefficientsToJSONPath(folder.file("VLEFluid_MyOilRef.json").c_str(),
                                                               r134a.coefficients, context));
  // Written in another case than the file.
  EXPECT_TRUE(applicable("KORVELLA.OIL_THOME|KORVELLA.USER_MYOILREF", context));
  const double xi[1] = {0.1};
  const double byName = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(3e5, xi, kName, 2);
  const double user = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(
      3e5, xi, "KORVELLA.OIL_THOME|KORVELLA.USER_myoilref", 2);
  EXPECT_NEAR(user, byName, 1e-3);
  const std::string path = "KORVELLA.OIL_THOME|KORVELLA.PATH(FILENAME=\"" + folder.file("VLEFluid_MyOilRef.json") + "\")";
  EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(3e5, xi, path.c_str(), 2), byName, 1e-3);

  int state = 0;
  EXPECT_FALSE(applicable("KORVELLA.OIL_THOME|KORVELLA.USER_ABSENT", context, &state));
  EXPECT_EQ(state, TCMMIS_X_error);
  EXPECT_TRUE(anyContains(context.take(), "Failed to open \"" + dataPath + "/VLEFluid_ABSENT.json\""));
  ASSERT_TRUE(Korvella::Helmholtz::writeCoefficientsToJSONPath(folder.file("VLEFluid_TWIN.json").c_str(),
                                                               r134a.coefficients, context));
  ASSERT_TRUE(Korvella::Helmholtz::writeCoefficientsToJSONPath(folder.file("VLEFluid_Twin.json").c_str(),
                                                               r134a.coefficients, context));
  EXPECT_FALSE(applicable("KORVELLA.OIL_THOME|KORVELLA.USER_TWIN", context, &state));
  EXPECT_EQ(state, TCMMIS_X_error);
  EXPECT_TRUE(anyContains(context.take(), "ambiguous"));
  ModelMap::freeAllMemory();
  Gb_setDataPaths(nullptr, -1);
}

TEST_F(OilModel, ByNameAndByObject) {
  const double xi[1] = {0.3};
  const double byName = Korvella_VLEFluidFunctions_dewTemperature_pxi(5e5, xi, kName, 2);
  void* object = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "oil");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(5e5, xi, object), byName);
  EXPECT_GT(byName, 260);
  Korvella_VLEFluid_destroyExternalObject(object);
}

// A two-phase (d, T) state of a solution with oil is not the mix of its
// bubble and dew states at T, which lie at two pressures: that mix answered
// another state (p off by up to 6 %) as a success. Such a state is now either
// the one the (p, T) state of that density is, or refused.
TEST_F(OilModel, TwoPhaseDensityTemperatureStatesAreTheirsOrRefused) {
  const double xi[1] = {0.1};
  void* object = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "oil");
  void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
  ASSERT_TRUE(object && fresh);
  for (const auto& [p, T] : {std::pair{417091.323, 312.970446}, {432534.529, 292.26454},
                             {1660494.9, 342.608662}}) {
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(p, T, xi, fresh, &d, &h, &s);
    ASSERT_GT(d, 0) << p << " " << T;
    double hAnswer, pAnswer, sAnswer;
    Korvella_VLEFluid_properties_dTxi(d, T, xi, object, &hAnswer, &pAnswer, &sAnswer);
    if (pAnswer == -1) continue;
    EXPECT_NEAR(pAnswer, p, 1e-5 * p) << "d=" << d << " T=" << T;
    EXPECT_NEAR(hAnswer, h, 1e-5 * std::fabs(h)) << "d=" << d << " T=" << T;
  }
  Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_VLEFluid_destroyExternalObject(fresh);
}

// A two-phase state of a solution with oil, given by (p, d) or (d, T), is
// the solution's own (p, T) state of density d: its bubble and dew states lie
// at two temperatures at one p and at two pressures at one T, so no mix of
// them is one of its states (the mix at p answered (p, d) at another T, and
// (d, T) was refused). Random states between the bubble and dew densities,
// each checked through the (p, T) state at the answer.
TEST_F(OilModel, TwoPhaseStatesOfGivenDensityAreTheSolutionsOwnPressureTemperatureStates) {
  struct Case {
    double w;
    bool atPressure;
  };
  for (const Case& k : {Case{0.1, true}, Case{0.3, true}, Case{0.1, false}, Case{0.3, false}}) {
    const double xi[1] = {k.w};
    void* object = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "oil");
    void* forward = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "forward");
    void* saturation = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "saturation");
    ASSERT_TRUE(object && forward && saturation);
    std::mt19937 random(k.atPressure ? 17 : 29);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 40; ++i) {
      // p from 250 kPa to 3 MPa (log-uniform) or T from 270 to 360 K, where
      // the bubble line rises with the vapour share (TwoPhaseDensityNoState...
      // below), the density between the saturated ones (log-uniform, off the
      // lines).
      const double fixed = k.atPressure ? std::exp(std::log(2.5e5) + unit(random) * std::log(3e6 / 2.5e5))
                                        : 270 + 90 * unit(random);
      const double dBubble = k.atPressure ? Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(fixed, xi, saturation)
                                          : Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(fixed, xi, saturation);
      const double dDew = k.atPressure ? Korvella_VLEFluidObjectFunctions_dewDensity_pxi(fixed, xi, saturation)
                                       : Korvella_VLEFluidObjectFunctions_dewDensity_Txi(fixed, xi, saturation);
      const double d = std::exp(std::log(dDew) + (0.001 + 0.998 * unit(random)) * std::log(dBubble / dDew));
      double p = fixed, T = fixed, h = -1, s = -1;
      if (k.atPressure)
        Korvella_VLEFluid_properties_pdxi(p, d, xi, object, &h, &s, &T);
      else
        Korvella_VLEFluid_properties_dTxi(d, T, xi, object, &h, &p, &s);
      const std::string where = "w=" + std::to_string(k.w) + (k.atPressure ? " p=" : " T=") +
                                std::to_string(fixed) + " d=" + std::to_string(d);
      ASSERT_GT(k.atPressure ? T : p, 0) << where;
      // The free variable lies between its bubble and dew values.
      if (k.atPressure) {
        EXPECT_GT(T, Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, saturation)) << where;
        EXPECT_LT(T, Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, saturation)) << where;
      } else {
        EXPECT_LT(p, Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, saturation)) << where;
        EXPECT_GT(p, Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, xi, saturation)) << where;
      }
      double dForward = -1, hForward = -1, sForward = -1;
      Korvella_VLEFluid_properties_pTxi(p, T, xi, forward, &dForward, &hForward, &sForward);
      EXPECT_NEAR(dForward, d, 1e-8 * d) << where;
      EXPECT_NEAR(hForward, h, 1e-8 * std::fabs(hForward) + 1e-6) << where;
      EXPECT_NEAR(sForward, s, 1e-8 * std::fabs(sForward) + 1e-9) << where;
    }
    Korvella_VLEFluid_destroyExternalObject(object);
    Korvella_VLEFluid_destroyExternalObject(forward);
    Korvella_VLEFluid_destroyExternalObject(saturation);
  }
}

// With 10 % oil below about 0.2 MPa the bubble line first falls as the
// vapour share grows: a hair above the bubble temperature most of the
// refrigerant has boiled off already, and the densities between the bubble
// density and that vapour-rich one belong to no (p, T) state. A (p, d) state
// there is refused, not mixed from the saturated states at p.
TEST_F(OilModel, TwoPhaseDensityNoStateHasIsRefused) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double w = 0.1, p = 1e5, d = 100;
  const double xi[2] = {w, 1 - w};
  OilObject forward(m, w, context);
  m->setSaturationProperties_pxi(p, xi, forward.cache);
  const double Tb = forward.cache->state_l_bubble.T, Td = forward.cache->state_v_dew.T;
  ASSERT_GT(forward.cache->state_l_bubble.d, d);
  ASSERT_LT(forward.cache->state_v_dew.d, d);
  // The (p, T) states across the range, densest near the bubble line: the
  // offsets from Tb run from 1e-12 of the range to nearly all of it.
  double densest = 0;
  for (int i = 0; i < 600; ++i) {
    const double T = Tb + (Td - Tb) * std::pow(10.0, -12 + 12 * i / 600.0);
    m->setState_pTxi(p, T, xi, forward.cache);
    ASSERT_EQ(forward.cache->twoPhase, 1) << T;
    densest = std::fmax(densest, forward.cache->state.d);
  }
  ASSERT_LT(densest, 0.1 * d);
  OilObject o(m, w, context);
  m->setState_pdxi(p, d, xi, o.cache);
  EXPECT_NE(o.cache->failedStep, KORVELLA_FAILED_NONE);
  EXPECT_TRUE(anyContains(context.take(), "No two-phase state at p = 100000 Pa and d = 100 kg/m3"));
}

// The oil's zero points, against the liquid interface's own simple oil.
TEST_F(OilModel, OilOffsetsMolarMassAndCricondenbar) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->h_oil(273.15), 200000.0);
  const double one[1] = {1};
  const double xi0[1] = {0};
  const double T0 = 273.15;
  const double p0 = Korvella_VLEFluidFunctions_bubblePressure_Txi(T0, nullptr, "KORVELLA.R134A", 1);
  EXPECT_NEAR(m->s_oil(T0, p0), 1000.0, 1e-9);
  (void)one;
  (void)xi0;
  const char* oil = "KORVELLA.SIMPLEOIL";
  for (double T : {250.0, 300.0, 350.0}) {
    const double hLiquid = Korvella_LiquidFunctions_specificEnthalpy_Txi(T, nullptr, oil, 1) -
                           Korvella_LiquidFunctions_specificEnthalpy_Txi(T0, nullptr, oil, 1);
    EXPECT_NEAR(m->h_oil(T), 200000 + hLiquid, 1e-8 * 200000) << T;
    const double rho = Korvella_LiquidFunctions_density_Txi(T, nullptr, oil, 1);
    EXPECT_NEAR(m->rho_oil(T), rho, 1e-10 * rho) << T;
  }
  // MOLARMASS defaults to the refrigerant's.
  EXPECT_EQ(m->M_i[0], m->M_i[1]);
  EXPECT_NEAR(m->M_i[1], 0.102032, 1e-6);
  HelmholtzOilModel* heavy =
      model("KORVELLA.OIL_THOME(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(MOLARMASS=0.5)\")|KORVELLA.R134A", context);
  ASSERT_NE(heavy, nullptr);
  EXPECT_EQ(heavy->M_i[0], 0.5);

  OilObject o(m, 0.3, context);
  const Korvella::Helmholtz::StatePointData& c = m->saturationTable()->CricondenbarState;
  EXPECT_NEAR(o.cache->state_ccb.h, 0.7 * c.h + 0.3 * m->h_oil(c.T), 1e-9 * std::fabs(c.h));
  EXPECT_EQ(o.cache->state_ccb.T, c.T);
  EXPECT_EQ(o.cache->state_ccb.p, c.p);
  EXPECT_EQ(o.cache->state_ccb.d, c.d);
  EXPECT_TRUE(context.take().empty());
}

TEST_F(OilModel, OilOptionsAndTheirFallbacks) {
  RecordingContext context;
  HelmholtzOilModel* m = model(
      "KORVELLA.OIL_THOME(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(XI_LIQ_MAX=0.9,A2_FACTOR=2,B4_FACTOR=3,SATCURVE=1,"
      "REDUCTIONCURVE=4,EXPOSECONCENTRATION)\")|KORVELLA.R134A",
      context);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->xiLiqMax, 0.9);
  EXPECT_EQ(m->aFactors[2], 2);
  EXPECT_EQ(m->bFactors[4], 3);
  EXPECT_EQ(m->aFactors[0], 1);
  EXPECT_EQ(m->oilSatCurve, 1);
  EXPECT_EQ(m->reductionCurve, 4);
  EXPECT_TRUE(m->exposeConcentration);
  EXPECT_TRUE(context.take().empty());

  HelmholtzOilModel* bad = model("KORVELLA.OIL_THOME(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(SATCURVE=7)\")|KORVELLA.R134A",
                                 context);
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(anyContains(context.take(), "invalid oil calculation oilSatCurve"));
  EXPECT_EQ(bad->oilSatCurve, 7);

  // An unknown liquid gives the simple oil, the defaults and a warning.
  HelmholtzOilModel* unknown =
      model("KORVELLA.OIL_THOME(MEDIUMNAME=\"KORVELLA.NOSUCHOIL(XI_LIQ_MAX=0.5)\")|KORVELLA.R134A", context);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->xiLiqMax, 0.99);
  EXPECT_TRUE(anyContains(context.take(), "NOSUCHOIL"));
}

// Printed values of the reduction functions and of the transfer methods.
TEST_F(OilModel, ReductionAndTransferFunctions) {
  const double pc = 4.0593e6, ptr = 389.56;
  const double expected[5] = {0.760303, 0.449369, 0.137841, 0.547426, 0.707531};
  const double pHigh = pc - 1e5, pLow = ptr + 0.1 * (pHigh - ptr);
  for (int type = 0; type <= 5; ++type) {
    const double reference = expected[type == 5 ? 0 : type];
    EXPECT_NEAR(Korvella::satCurveReductionFunction(type, pc, ptr, 2e6), reference, 1e-6) << type;
    EXPECT_EQ(Korvella::satCurveReductionFunction(type, pc, ptr, pLow), 1.0) << type;
    EXPECT_EQ(Korvella::satCurveReductionFunction(type, pc, ptr, 1e3), 1.0) << type;
    EXPECT_EQ(Korvella::satCurveReductionFunction(type, pc, ptr, pHigh), 0.0) << type;
    EXPECT_EQ(Korvella::satCurveReductionFunction(type, pc, ptr, pc), 0.0) << type;
  }
  const double ones[5] = {1, 1, 1, 1, 1};
  const double A = -2394.5, B = 21.889110557964273;
  for (int method = 0; method <= 5; ++method) {
    EXPECT_NEAR(Korvella::oilSatTemperature_pq(method, 3e5, 0.1, 1, 0, 0, A, B, 4.99e6, ones, ones), 258.1487, 1e-4)
        << method;
    // Without oil every method is the refrigerant's own curve.
    EXPECT_NEAR(Korvella::oilSatTemperature_pq(method, 3e5, 0, 1, 0.99, 0, -2500, 22, 3e6, ones, ones),
                -2500 / (std::log(3e5) - 22), 1e-10)
        << method;
  }
  // The dew end: a share 0.99 of the refrigerant evaporated.
  EXPECT_NEAR(Korvella::oilSatTemperature_pq(0, 3e5, 0.1, 1, 0.99, 0.9, A, B, 4.99e6, ones, ones),
              Korvella::oilSatTemperature_pq(0, 3e5, 0.1 / (1 - 0.99 * 0.9), 1, 0, 0, A, B, 4.99e6, ones, ones),
              1e-10);
}

// The default transfer, evaluated here from R134A's own saturation curve.
TEST_F(OilModel, BubbleAndDewTemperaturesFollowTheRefrigerantCurve) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double pc = m->criticalPressure(), ptr = m->triplePressure(), pMax = m->highestTemperaturePressure();
  const double ones[5] = {1, 1, 1, 1, 1};
  for (double p : {2e4, 3e5, 1e6, 2.5e6, 3.9e6}) {
    const double T1 = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, nullptr, "KORVELLA.R134A", 1);
    const double T2 = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p + 1e4, nullptr, "KORVELLA.R134A", 1);
    const double B = (T2 * std::log(p + 1e4) - T1 * std::log(p)) / (T2 - T1);
    const double A = T2 * std::log(p + 1e4) - T2 * B;
    const double xi0[1] = {0};
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi0, kName, 2), T1, 1e-6) << p;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_dewTemperature_pxi(p, xi0, kName, 2), T1, 1e-6) << p;
    for (double w : {0.1, 0.3}) {
      const double xi[1] = {w};
      // Rational sine reduction, written out.
      const double pHigh = pc - 1e5, pLow = ptr + 0.1 * (pHigh - ptr);
      const double g = std::fmax(0, std::fmin(1, (pHigh - p) / (pHigh - pLow)));
      const double red = std::fmax(0, std::fmin(1, std::sin(M_PI / 2 * std::fmin(1, 2.5 * g * g / (g + 1.5)))));
      const double Tb = Korvella::oilSatTemperature_pq(3, p, w, red, 0.99, 0, A, B, pMax, ones, ones);
      const double Td = Korvella::oilSatTemperature_pq(3, p, w, red, 0.99, 1 - w, A, B, pMax, ones, ones);
      EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, kName, 2), Tb, 1e-6) << p << " " << w;
      EXPECT_NEAR(Korvella_VLEFluidFunctions_dewTemperature_pxi(p, xi, kName, 2), Td, 1e-6) << p << " " << w;
      // At low pressures the correlation itself lowers the boiling point.
      if (p >= 3e5 && p < 2e6) {
        EXPECT_GT(Td, Tb);
        EXPECT_GT(Tb, T1);
      }
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// CO2's and water's equations turn wildly inside the dome (CO2 at 253.6 K
// gives 22 MPa at 0.85 of the saturated liquid density), so a bracket below
// the saturated liquid held no root and the saturation states failed at
// ordinary pressures, without oil too. Published saturation states.
TEST_F(OilModel, SaturationOfRefrigerantsWhoseEquationTurnsInsideTheDome) {
  RecordingContext context;
  const struct {
    const char* name;
    double p, T, dLiquid;
  } cases[] = {{"KORVELLA.OIL_THOME|KORVELLA.CO2", 1216422.51998, 238.48, 1095.09849974},
               {"KORVELLA.OIL_THOME|KORVELLA.CO2", 2770595.68513, 264.74, 974.628403843},
               {"KORVELLA.OIL_THOME|KORVELLA.WATER", 80013.2694657, 366.64, 962.923886221},
               {"KORVELLA.OIL_THOME|KORVELLA.WATER", 1748038.27244, 478.82, 857.954146598}};
  for (const auto& c : cases) {
    const double pure[2] = {0, 1};
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(c.p, pure, c.name, 2), c.T, 1e-4) << c.name;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_dewTemperature_pxi(c.p, pure, c.name, 2), c.T, 1e-4) << c.name;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleDensity_pxi(c.p, pure, c.name, 2), c.dLiquid, 1e-6 * c.dLiquid)
        << c.name;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubblePressure_Txi(c.T, pure, c.name, 2), c.p, 1e-6 * c.p) << c.name;
    const double xi[2] = {0.1, 0.9};
    const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(c.p, xi, c.name, 2);
    ASSERT_GT(Tb, 0) << c.name;
    EXPECT_GT(Korvella_VLEFluidFunctions_dewTemperature_pxi(c.p, xi, c.name, 2), Tb + 1) << c.name;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubblePressure_Txi(Tb, xi, c.name, 2), c.p, 1e-6 * c.p) << c.name;
  }
  EXPECT_TRUE(context.take().empty());
}

// Oil alone has no bubble or dew point; the correlation's polynomials
// answered one at w = 1 (331 K at 5 bar) while every state of that
// composition failed. A hair less oil still has its lines.
TEST_F(OilModel, OilWithoutRefrigerantHasNoSaturation) {
  RecordingContext context;
  using ByPressure = double (*)(double, const double*, const char*, int);
  const struct {
    ByPressure f;
    double v;
  } lines[] = {{Korvella_VLEFluidFunctions_bubbleTemperature_pxi, 5e5},
               {Korvella_VLEFluidFunctions_dewTemperature_pxi, 5e5},
               {Korvella_VLEFluidFunctions_bubbleDensity_pxi, 5e6},
               {Korvella_VLEFluidFunctions_bubblePressure_Txi, 300},
               {Korvella_VLEFluidFunctions_dewPressure_Txi, 300}};
  for (const auto& l : lines) {
    const double oil[2] = {1, 0}, almost[2] = {1 - 1e-6, 1e-6};
    EXPECT_EQ(l.f(l.v, oil, kName, 2), -1) << l.v;
    EXPECT_TRUE(anyContains(context.take(), "without refrigerant")) << l.v;
    EXPECT_GT(l.f(l.v, almost, kName, 2), 0) << l.v;
    EXPECT_TRUE(context.take().empty()) << l.v;
  }
}

TEST_F(OilModel, SaturationByTemperatureInvertsThePressureStep) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  for (double w : {0.0, 0.2}) {
    OilObject o(m, w, context);
    const double xi[2] = {w, 1 - w};
    for (double p : {5e4, 8e5, 2.5e6}) {
      m->setSaturationProperties_pxi(p, xi, o.cache);
      const double Tb = o.cache->state_l_bubble.T, Td = o.cache->state_v_dew.T;
      const double hb = o.cache->state_l_bubble.h, dd = o.cache->state_v_dew.d;
      m->setSaturationProperties_Txi(Tb, xi, o.cache);
      EXPECT_NEAR(o.cache->state_l_bubble.p, p, 1e-6 * p) << w << " " << p;
      EXPECT_NEAR(o.cache->state_l_bubble.h, hb, 1e-6 * std::fabs(hb)) << w << " " << p;
      m->setSaturationProperties_Txi(Td, xi, o.cache);
      EXPECT_NEAR(o.cache->state_v_dew.p, p, 1e-6 * p) << w << " " << p;
      EXPECT_NEAR(o.cache->state_v_dew.d, dd, 1e-5 * dd) << w << " " << p;
    }
    // Above the table's highest temperature both states are its top row.
    m->setSaturationProperties_Txi(400, xi, o.cache);
    EXPECT_EQ(o.cache->state_l_bubble.p, m->highestTemperaturePressure());
    EXPECT_EQ(o.cache->state_v_dew.p, m->highestTemperaturePressure());
  }
  EXPECT_TRUE(context.take().empty());
}

// The residuals the two-phase steps solve: progress 0 is the bubble point,
// 1 - w the dew point, and the pressure search finds the step's own pressure.
TEST_F(OilModel, ResidualsAlongTheTwoPhaseRange) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double w = 0.2, p = 6e5;
  OilObject o(m, w, context);
  const double xi[2] = {w, 1 - w};
  m->setSaturationProperties_pxi(p, xi, o.cache);
  const Korvella::HelmholtzOilModelCache* oc = Korvella::oilCacheOf(o.cache);
  Korvella::OilModelUserData u;
  u.xi[0] = w;
  u.xi[1] = 1 - w;
  u.p = p;
  u.T = 0;
  u.reductionFactor = oc->reductionFactor;
  u.satCurveA = oc->satCurveA;
  u.satCurveB = oc->satCurveB;
  u.cache = o.cache;
  EXPECT_DOUBLE_EQ(m->temperatureOffset(&u, 0), o.cache->state_l_bubble.T);
  EXPECT_DOUBLE_EQ(m->temperatureOffset(&u, 1 - w), o.cache->state_v_dew.T);
  u.T = o.cache->state_v_dew.T;
  u.x = 1 - w;
  EXPECT_NEAR(m->temperatureResiduum(&u, p), 0, 1e-9);
  // The enthalpy line starts at the bubble liquid and ends at the dew state.
  u.h = 0;
  u.h_l_bubble = o.cache->state_l_bubble.h;
  u.h_v_dew_ref = oc->h_v_dew_ref;
  u.dhdT_l = oc->dhdT_l;
  u.dhdT_v = oc->dhdT_v;
  u.T_bubble = o.cache->state_l_bubble.T;
  u.T_dew = o.cache->state_v_dew.T;
  u.ratio_h = oc->ratio_h;
  EXPECT_NEAR(m->specificEnthalpyOffset(&u, 0), o.cache->state_l_bubble.h, 1e-9 * std::fabs(o.cache->state_l_bubble.h));
  EXPECT_NEAR(m->specificEnthalpyOffset(&u, 1 - w), o.cache->state_v_dew.h, 1e-6 * std::fabs(o.cache->state_v_dew.h));
}

// The solution from density: its own derivatives against central
// differences, and its values against additive mixing of R134A's equation
// of state at the partial density with the oil.
TEST_F(OilModel, StatesFromDensity) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  struct Case {
    double d, T, w;
  };
  const Case cases[] = {{1200, 280, 0.3}, {1100, 320, 0.1}, {20, 320, 0.05}, {900, 380, 0.3}};
  for (const Case& k : cases) {
    auto at = [&](double d, double T, double* p, double* h, double* s) {
      m->getOilState(d, T, k.w, p, h, s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    double p, h, s, cp, beta, kappa, dhdT, dhdd, dsdT, dsdd, dpdT, dpdd, drhodh, drhodp;
    m->getOilState(k.d, k.T, k.w, &p, &h, &s, &cp, &beta, &kappa, nullptr, &drhodh, &drhodp, nullptr, nullptr, &dhdT,
                   &dhdd, &dsdT, &dsdd, &dpdT, &dpdd, nullptr, nullptr);
    const double eD = 1e-5 * k.d, eT = 1e-4;
    double pa, ha, sa, pb, hb, sb;
    at(k.d + eD, k.T, &pa, &ha, &sa);
    at(k.d - eD, k.T, &pb, &hb, &sb);
    EXPECT_NEAR(dpdd, (pa - pb) / (2 * eD), 1e-6 * std::fabs(dpdd)) << k.d << " " << k.T;
    EXPECT_NEAR(dhdd, (ha - hb) / (2 * eD), 1e-6 * std::fabs(dhdd)) << k.d << " " << k.T;
    EXPECT_NEAR(dsdd, (sa - sb) / (2 * eD), 1e-6 * std::fabs(dsdd)) << k.d << " " << k.T;
    at(k.d, k.T + eT, &pa, &ha, &sa);
    at(k.d, k.T - eT, &pb, &hb, &sb);
    EXPECT_NEAR(dpdT, (pa - pb) / (2 * eT), 1e-6 * std::fabs(dpdT)) << k.d << " " << k.T;
    EXPECT_NEAR(dhdT, (ha - hb) / (2 * eT), 1e-6 * std::fabs(dhdT)) << k.d << " " << k.T;
    EXPECT_NEAR(dsdT, (sa - sb) / (2 * eT), 1e-6 * std::fabs(dsdT)) << k.d << " " << k.T;
    EXPECT_NEAR(kappa, 1 / (k.d * dpdd), 1e-12 * kappa);
    EXPECT_NEAR(beta, dpdT * kappa, 1e-12 * beta);

    // Additive mixing, the refrigerant through its equation-of-state object
    // (a partial density may lie inside its dome) and the oil through the
    // liquid interface, moved to the oil's zero points.
    const char* oil = "KORVELLA.SIMPLEOIL";
    const double T0 = 273.15;
    const double p0 = Korvella_VLEFluidFunctions_bubblePressure_Txi(T0, nullptr, "KORVELLA.R134A", 1);
    const double rhoOil = Korvella_LiquidFunctions_density_Txi(k.T, nullptr, oil, 1);
    const double rhoR = (1 - k.w) / (1 / k.d - k.w / rhoOil);
    double pr, hr, sr;
    m->equationOfState()->getState(rhoR, k.T, &pr, &hr, &sr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double hOil = 200000 + Korvella_LiquidFunctions_specificEnthalpy_Txi(k.T, nullptr, oil, 1) -
                        Korvella_LiquidFunctions_specificEnthalpy_Txi(T0, nullptr, oil, 1);
    // The oil's entropy falls with pressure by beta/rho per pascal; the
    // liquid family's own entropy has no pressure term at 5e5 Pa.
    const double betaOil = Korvella_LiquidFunctions_isobaricThermalExpansionCoefficient_Txi(k.T, nullptr, oil, 1);
    const double sOil = 1000 + Korvella_LiquidFunctions_specificEntropy_pTxi(5e5, k.T, nullptr, oil, 1) -
                        Korvella_LiquidFunctions_specificEntropy_pTxi(5e5, T0, nullptr, oil, 1) -
                        betaOil / rhoOil * (pr - p0);
    EXPECT_EQ(p, pr);
    EXPECT_NEAR(h, k.w * hOil + (1 - k.w) * hr, 1e-10 * std::fabs(h)) << k.d << " " << k.T;
    EXPECT_NEAR(s, k.w * sOil + (1 - k.w) * sr, 1e-10 * std::fabs(s) + 1e-9) << k.d << " " << k.T;
  }
  EXPECT_TRUE(context.take().empty());
}

// A refrigerant without a compiled-in table: its table is computed once and
// saved in the data folder, and the next construction loads it.
TEST_F(OilModel, SaturationTableCacheFile) {
  RecordingContext context;
  TempFolder folder;
  const std::string dataPath = folder.path().string();
  const char* paths[] = {dataPath.c_str()};
  Gb_setDataPaths(paths, 1);
  const char* name = "KORVELLA.OIL_THOME|KORVELLA.PROPANE";
  const double xi[1] = {0.2};
  const double first = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(5e5, xi, name, 2);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().filename().string().rfind("Cache_HelmholtzModelSatData_PROPANE", 0) == 0)
      files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const auto written = std::filesystem::last_write_time(files[0]);
  ModelMap::freeAllMemory();
  EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(5e5, xi, name, 2), first);
  EXPECT_EQ(std::filesystem::last_write_time(files[0]), written);
  EXPECT_GT(first, 270);
  ModelMap::freeAllMemory();
  Gb_setDataPaths(nullptr, -1);
}

}  // namespace

namespace {

// One-phase states outside the dome through the exported functions: (p,T)
// gives d, h, s; (d,T), (p,h) and (p,s) must give the state back, and R134A's
// own equation at the refrigerant's partial density must give p.
TEST_F(OilModel, OnePhaseRoundTrips) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const char* oil = "KORVELLA.SIMPLEOIL";
  int states = 0;
  for (double w : {0.05, 0.3}) {
    const double xi[1] = {w};
    for (double p : {1e4, 2e5, 1e6, 4e6}) {
      const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, kName, 2);
      const double Td = Korvella_VLEFluidFunctions_dewTemperature_pxi(p, xi, kName, 2);
      for (double T : {230.0, 260.0, 300.0, 340.0, 400.0}) {
        if (T > Tb - 1 && T < Td + 1) continue;
        ++states;
        const double d = Korvella_VLEFluidFunctions_density_pTxi(p, T, xi, kName, 2);
        const double h = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(p, T, xi, kName, 2);
        const double s = Korvella_VLEFluidFunctions_specificEntropy_pTxi(p, T, xi, kName, 2);
        ASSERT_GT(d, 0) << w << " " << p << " " << T;
        EXPECT_NEAR(Korvella_VLEFluidFunctions_pressure_dTxi(d, T, xi, kName, 2), p, 1e-8 * p) << w << " " << p << " " << T;
        EXPECT_NEAR(Korvella_VLEFluidFunctions_temperature_phxi(p, h, xi, kName, 2), T, 1e-8 * T) << w << " " << p << " " << T;
        EXPECT_NEAR(Korvella_VLEFluidFunctions_density_phxi(p, h, xi, kName, 2), d, 1e-8 * d) << w << " " << p << " " << T;
        EXPECT_NEAR(Korvella_VLEFluidFunctions_temperature_psxi(p, s, xi, kName, 2), T, 1e-8 * T) << w << " " << p << " " << T;
        // Independently: the refrigerant alone at its partial density.
        const double rhoOil = Korvella_LiquidFunctions_density_Txi(T, nullptr, oil, 1);
        const double rhoR = (1 - w) / (1 / d - w / rhoOil);
        double pr = -1;
        m->equationOfState()->getState(rhoR, T, &pr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The density search stops at 1e-9 kg/m3, worth up to 1e-3 Pa in a
        // stiff liquid.
        const double tolerance = std::fmax(1e-9 * p, 1e-3);
        EXPECT_NEAR(pr, p, tolerance) << w << " " << p << " " << T;
        const double Tsat = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, nullptr, "KORVELLA.R134A", 1);
        if (T > Tsat + 1 || T < Tsat - 1) {
          EXPECT_NEAR(Korvella_VLEFluidFunctions_pressure_dTxi(rhoR, T, nullptr, "KORVELLA.R134A", 1), p, tolerance);
        }
      }
    }
  }
  EXPECT_GT(states, 20);
  // A stalled line search the solve recovers from only warns.
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
}

// An object's solve starts from its last state. After a call at another
// composition that state is no point whose values are known at the new one:
// a (p, h) solve took it as converged on the old h (T off by up to 1.9 K a
// percent of oil later), and the (p, T) call that followed answered from it.
TEST_F(OilModel, StatesDoNotDependOnTheCompositionOfTheCallBefore) {
  struct Case {
    double p, T;
  };
  for (const Case& k : {Case{3e5, 270}, Case{1e6, 300}, Case{2e5, 330}}) {
    SCOPED_TRACE(testing::Message() << "p " << k.p << ", T " << k.T);
    const double before[1] = {0.05}, now[1] = {0.06};
    void* used = Korvella_VLEFluid_createExternalObject(kName, 0, before, 2, "used");
    void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, now, 2, "fresh");
    ASSERT_NE(used, nullptr);
    ASSERT_NE(fresh, nullptr);
    const double h = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(k.p, k.T, before, kName, 2);
    // The state before is a (p, h) state of the same h.
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, before, used), k.T, 1e-8 * k.T);
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, now, used);
    EXPECT_NEAR(T, Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, now, fresh), 1e-8 * T);
    // The same state by (p, T), after the (p, h) call, against an object
    // without that history.
    void* clean = Korvella_VLEFluid_createExternalObject(kName, 0, now, 2, "clean");
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(k.p, k.T, now, used);
    EXPECT_NEAR(d, Korvella_VLEFluidObjectFunctions_density_pTxi(k.p, k.T, now, clean), 1e-8 * d);
    Korvella_VLEFluid_destroyExternalObject(used);
    Korvella_VLEFluid_destroyExternalObject(fresh);
    Korvella_VLEFluid_destroyExternalObject(clean);
  }
}

// The phase getters run the phase step alone. Its phases were taken for
// those of a later request whenever the main state still held that
// request's inputs: the phase step of another state left them as the full
// state before had them, so that at the liquid state of that full step, or
// at any liquid state of its pair, the other state's phases were answered
// (the liquid at 5 bar and h = -1e7 J/kg read 1043.9 kg/m3 after the phases
// of a two-phase state; a new object answers the bubble density, 1098.9).
TEST_F(OilModel, PhasesAreThoseOfTheirOwnRequest) {
  enum Pair { PT, PH, PS };
  struct Step {
    Pair pair;
    double a, b;
  };
  struct Case {
    const char* what;
    Step full, otherPhases, asked;
  };
  // At 5 bar and w = 0.5 the bubble lies at 291.4 K, the dew at 330.1 K.
  const Case cases[] = {
      {"(p,T)", {PT, 5e5, 270}, {PT, 5e5, 310}, {PT, 5e5, 270}},
      {"(p,h)", {PH, 5e5, 2e5}, {PH, 5e5, 3e5}, {PH, 5e5, -1e7}},
      {"(p,s)", {PS, 5e5, 1000}, {PS, 5e5, 1400}, {PS, 5e5, 1000}},
      {"(p,h) after (p,T) phases", {PH, 5e5, 2e5}, {PT, 5e5, 310}, {PH, 5e5, 2e5}},
  };
  using Getter = double (*)(double, double, const double*, void*);
  const Getter getters[3][3] = {
      {Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi, Korvella_VLEFluidObjectFunctions_liquidTemperature_pTxi,
       Korvella_VLEFluidObjectFunctions_vapourDensity_pTxi},
      {Korvella_VLEFluidObjectFunctions_liquidDensity_phxi, Korvella_VLEFluidObjectFunctions_liquidTemperature_phxi,
       Korvella_VLEFluidObjectFunctions_vapourDensity_phxi},
      {Korvella_VLEFluidObjectFunctions_liquidDensity_psxi, Korvella_VLEFluidObjectFunctions_liquidTemperature_psxi,
       Korvella_VLEFluidObjectFunctions_vapourDensity_psxi}};
  const double xi[1] = {0.5};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    void* used = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "used");
    ASSERT_NE(used, nullptr);
    double out[3];
    const Step& f = k.full;
    if (f.pair == PT) Korvella_VLEFluid_properties_pTxi(f.a, f.b, xi, used, out, out + 1, out + 2);
    if (f.pair == PH) Korvella_VLEFluid_properties_phxi(f.a, f.b, xi, used, out, out + 1, out + 2);
    if (f.pair == PS) Korvella_VLEFluid_properties_psxi(f.a, f.b, xi, used, out, out + 1, out + 2);
    ASSERT_GT(out[0], 0);
    const Step& o = k.otherPhases;
    ASSERT_GT(getters[o.pair][0](o.a, o.b, xi, used), 0);
    const Step& a = k.asked;
    for (const Getter g : getters[a.pair]) {
      void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
      ASSERT_NE(fresh, nullptr);
      const double expected = g(a.a, a.b, xi, fresh);
      EXPECT_GT(expected, 0);
      EXPECT_EQ(g(a.a, a.b, xi, used), expected);
      Korvella_VLEFluid_destroyExternalObject(fresh);
    }
    Korvella_VLEFluid_destroyExternalObject(used);
  }
}

// A two-phase state's heat capacity ratio mixes its phases'. Their density
// derivatives were the refrigerant's own saturated states' until the
// additional phase step gave them the solution's: the ratio at 5 bar and
// 310 K read 0.739 on a new object and 0.888 once that step had run at the
// same pressure.
TEST_F(OilModel, TwoPhaseHeatCapacityRatioDoesNotDependOnAnEarlierStep) {
  const double xi[1] = {0.5}, p = 5e5, T = 310;
  void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
  void* used = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "used");
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(used, nullptr);
  const double expected = Korvella_VLEFluidObjectFunctions_heatCapacityRatio_pTxi(p, T, xi, fresh);
  ASSERT_GT(expected, 0);
  const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, xi, fresh);
  ASSERT_TRUE(q > 0 && q < 1) << q;
  // The additional phase step switched on, then run at a liquid state of
  // the same pressure.
  double v[6];
  Korvella_VLEFluid_VLEAdditionalProperties_pTxi(p, T, xi, used, v, v + 1, v + 2, v + 3, v + 4, v + 5);
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(p, 270, xi, used), 0);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_heatCapacityRatio_pTxi(p, T, xi, used), expected);
  Korvella_VLEFluid_destroyExternalObject(fresh);
  Korvella_VLEFluid_destroyExternalObject(used);
}

TEST_F(OilModel, OnePhaseSolvesTheirCountersAndFailures) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  OilObject o(m, 0.2, context);
  VLEFluidMixtureCache* c = o.cache;
  const double xi[2] = {0.2, 0.8};
  m->setState_pTxi(1e6, 260, xi, c);
  const double T = c->state.T, d = c->state.d, h = c->state.h;
  ASSERT_GT(d, 0);
  // A (p,h) state the solve has to find, then the same solve again from it:
  // one residual on the stored state, no equation-of-state evaluation.
  const double h2 = h + 500;
  m->setState_phxi(1e6, h2, xi, c);
  EXPECT_GT(c->state.T, T);
  double Ts = c->state.T, ds = c->state.d;
  ASSERT_TRUE(m->Trho_ph(1e6, h2, &Ts, &ds, c));
  EXPECT_EQ(c->performanceCounters[0], 1);
  EXPECT_EQ(c->performanceCounters[1], 0);
  EXPECT_EQ(Korvella::oilCacheOf(c)->work->count2, 0);
  EXPECT_EQ(Ts, c->state.T);
  EXPECT_TRUE(context.take().empty());

  // Failures: -1 and the message.
  for (int pair = 0; pair < 3; ++pair) {
    if (pair == 0) m->setState_pTxi(-1, 260, xi, c);
    if (pair == 1) m->setState_phxi(-1, h, xi, c);
    if (pair == 2) m->setState_psxi(-1, 1000, xi, c);
    EXPECT_EQ(c->state.d, -1) << pair;
    EXPECT_TRUE(anyContains(context.take(), "Pressure p=-1 <= 0")) << pair;
  }
  m->setState_pTxi(1e6, 50, xi, c);
  EXPECT_EQ(c->state.d, -1);
  EXPECT_TRUE(anyContains(context.take(), "below minimum"));
  // The solves themselves: three attempts without a Newton step, then -1.
  Ts = 260, ds = 1200;
  EXPECT_FALSE(m->Trho_ph(-1, h, &Ts, &ds, c));
  EXPECT_EQ(ds, -1);
  EXPECT_EQ(c->state.T, -1);
  EXPECT_EQ(c->performanceCounters[1], 5);
  EXPECT_TRUE(anyContains(context.take(), "Could not find T and rho. p=-1 h="));
  Ts = 260, ds = 1200;
  EXPECT_FALSE(m->Trho_ps(-1, 1000, &Ts, &ds, c));
  EXPECT_TRUE(anyContains(context.take(), "Could not find T and rho. p=-1 s=1000"));
  // A later good state is computed afresh.
  m->setState_pTxi(1e6, 260, xi, c);
  EXPECT_NEAR(c->state.d, d, 1e-9 * d);
}

}  // namespace

namespace {

struct SplitCase {
  const char* where;
  double fraction;  // of the way from the bubble to the dew enthalpy
};

// The split by enthalpy: the vapour share and the phase densities below the
// bubble point, inside and above the dew point; the vapour is always the
// refrigerant at (p, T_dew).
TEST_F(OilModel, SplitByEnthalpy) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double w = 0.1, p = 5e5;
  OilObject o(m, w, context);
  VLEFluidMixtureCache* c = o.cache;
  const double xi[2] = {w, 1 - w};
  m->setSaturationProperties_pxi(p, xi, c);
  const auto* oc = Korvella::oilCacheOf(c);
  const double hb = c->state_l_bubble.h, hd = c->state_v_dew.h;
  const double Tb = c->state_l_bubble.T, Td = c->state_v_dew.T, db = c->state_l_bubble.d, dld = c->d_ldew;
  const double dvRef = oc->d_v_dew_ref;
  for (const SplitCase& k : {SplitCase{"below", -0.1}, SplitCase{"inside", 0.5}, SplitCase{"above", 1.1}}) {
    m->computeVLEProperties_phxi(p, hb + k.fraction * (hd - hb), xi, c);
    const double T = c->state_liq.T;
    if (k.fraction < 0) {
      EXPECT_EQ(c->q, 0) << k.where;
      EXPECT_EQ(T, Tb) << k.where;
      EXPECT_EQ(c->state_liq.d, db) << k.where;
    } else if (k.fraction > 1) {
      EXPECT_EQ(c->q, 1 - w) << k.where;
      EXPECT_EQ(T, Td) << k.where;
      EXPECT_EQ(c->state_liq.d, dld) << k.where;
    } else {
      EXPECT_GT(c->q, 0) << k.where;
      EXPECT_LT(c->q, 1 - w) << k.where;
      EXPECT_GT(T, Tb);
      EXPECT_LT(T, Td);
    }
    EXPECT_NEAR(c->state_vap.d, dvRef, 1e-9 * dvRef) << k.where;
    EXPECT_EQ(c->state_liq.xi[0], w);
    EXPECT_EQ(c->state_vap.xi[0], w);
  }
  // Exposed concentrations: the vapour has no oil, the liquid all of it.
  HelmholtzOilModel* exposing = model(
      "KORVELLA.OIL_THOME(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(EXPOSECONCENTRATION)\")|KORVELLA.R134A", context);
  ASSERT_NE(exposing, nullptr);
  OilObject e(exposing, w, context);
  exposing->setSaturationProperties_pxi(p, xi, e.cache);
  exposing->computeVLEProperties_phxi(p, 0.5 * (e.cache->state_l_bubble.h + e.cache->state_v_dew.h), xi, e.cache);
  const double r = Korvella::oilCacheOf(e.cache)->reductionFactor;
  EXPECT_EQ(e.cache->state_vap.xi[0], 0);
  EXPECT_NEAR(e.cache->state_liq.xi[0], w / (1 - e.cache->q * r * 0.99), 1e-15);
  EXPECT_TRUE(context.take().empty());
}

// Two-phase states through the exported functions: continuous at the bubble
// and dew lines, round trips between (p,T), (p,h) and (p,s), the (p,h)
// density derivatives against differences of the model's own density, and
// a (d,T) state between the saturated ones.
TEST_F(OilModel, TwoPhaseStates) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  for (double w : {0.05, 0.3}) {
    const double xi[1] = {w};
    for (double p : {2e5, 1e6}) {
      const double hb = Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, xi, kName, 2);
      const double hd = Korvella_VLEFluidFunctions_dewSpecificEnthalpy_pxi(p, xi, kName, 2);
      for (double edge : {hb, hd}) {
        // Near the bubble line the density falls by about 1 kg/m3 per J/kg.
        const double eps = 1e-9 * std::fabs(edge);
        const double below = Korvella_VLEFluidFunctions_density_phxi(p, edge - eps, xi, kName, 2);
        const double above = Korvella_VLEFluidFunctions_density_phxi(p, edge + eps, xi, kName, 2);
        EXPECT_NEAR(below, above, 1e-6 * below) << w << " " << p << " " << edge;
        const double TBelow = Korvella_VLEFluidFunctions_temperature_phxi(p, edge - eps, xi, kName, 2);
        const double TAbove = Korvella_VLEFluidFunctions_temperature_phxi(p, edge + eps, xi, kName, 2);
        EXPECT_NEAR(TBelow, TAbove, 1e-6 * TBelow) << w << " " << p << " " << edge;
      }
      for (double f : {0.2, 0.6, 0.9}) {
        const double h = hb + f * (hd - hb);
        const double T = Korvella_VLEFluidFunctions_temperature_phxi(p, h, xi, kName, 2);
        const double d = Korvella_VLEFluidFunctions_density_phxi(p, h, xi, kName, 2);
        const double s = Korvella_VLEFluidFunctions_specificEntropy_phxi(p, h, xi, kName, 2);
        EXPECT_NEAR(Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(p, T, xi, kName, 2), h, 1e-6 * std::fabs(h));
        EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(p, T, xi, kName, 2), d, 1e-6 * d);
        EXPECT_NEAR(Korvella_VLEFluidFunctions_temperature_psxi(p, s, xi, kName, 2), T, 1e-7 * T);
        const double dp = Korvella_VLEFluidFunctions_densityDerivativeWRTpressure_phxi(p, h, xi, kName, 2);
        const double dh = Korvella_VLEFluidFunctions_densityDerivativeWRTspecificEnthalpy_phxi(p, h, xi, kName, 2);
        const double dpNum = (Korvella_VLEFluidFunctions_density_phxi(p + 10, h, xi, kName, 2) -
                              Korvella_VLEFluidFunctions_density_phxi(p - 10, h, xi, kName, 2)) /
                             20;
        const double dhNum = (Korvella_VLEFluidFunctions_density_phxi(p, h + 100, xi, kName, 2) -
                              Korvella_VLEFluidFunctions_density_phxi(p, h - 100, xi, kName, 2)) /
                             200;
        EXPECT_NEAR(dp, dpNum, 1e-2 * std::fabs(dpNum)) << w << " " << p << " " << f;
        EXPECT_NEAR(dh, dhNum, 1e-2 * std::fabs(dhNum)) << w << " " << p << " " << f;
      }
    }
  }
  EXPECT_TRUE(context.take().empty());
  // (d,T) between the bubble and dew densities at T: with oil in it the
  // solution's bubble and dew states lie at two pressures, and the lever rule
  // between them is no state of the solution. The state is the two-phase
  // (p, T) state of that density, at a pressure between the two.
  OilObject o(m, 0.2, context);
  const double xi[2] = {0.2, 0.8};
  m->setSaturationProperties_Txi(280, xi, o.cache);
  const double dl = o.cache->state_l_bubble.d, dv = o.cache->state_v_dew.d;
  const double pb = o.cache->state_l_bubble.p, pd = o.cache->state_v_dew.p;
  const double d = 1 / (0.5 / dl + 0.5 / dv);
  m->setState_dTxi(d, 280, xi, o.cache);
  ASSERT_EQ(o.cache->failedStep, KORVELLA_FAILED_NONE);
  EXPECT_EQ(o.cache->twoPhase, 1);
  const double p = o.cache->state.p, h = o.cache->state.h;
  EXPECT_GT(p, pd);
  EXPECT_LT(p, pb);
  OilObject forward(m, 0.2, context);
  m->setState_pTxi(p, 280, xi, forward.cache);
  EXPECT_EQ(forward.cache->twoPhase, 1);
  EXPECT_NEAR(forward.cache->state.d, d, 1e-8 * d);
  EXPECT_NEAR(forward.cache->state.h, h, 1e-8 * std::fabs(h));
  // These caches plan transport without two-phase mixing: that lack is said,
  // once per object; the solves themselves say nothing.
  const std::vector<std::string> texts = context.take();
  EXPECT_LE(texts.size(), 2u);
  for (const std::string& t : texts) EXPECT_NE(t.find("Two-phase states have no viscosity"), std::string::npos) << t;
}

// The density slopes of a two-phase state follow its shifting solubility
// whichever pair set it. By (p, T), (p, s) and (d, T) they came from the
// lever rule between the saturated states at p, as for a pure fluid:
// drho/dh at 5 % oil, 1 bar and 265 K read -2.5e-5 where the solution's own
// density falls by -2.66e-6 per J/kg, and a (p, h) call after a (p, T) call
// at the same state answered those instead of its own.
TEST_F(OilModel, TwoPhaseDensitySlopesAreTheSplitsOwnByEveryPair) {
  RecordingContext context;
  struct Case {
    double w, p, T;
  };
  for (const Case c : {Case{0.05, 1e5, 265}, Case{0.5, 5e5, 325}, Case{0.3, 5e5, 292}}) {
    SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.p) + " " + std::to_string(c.T));
    const double xi[1] = {c.w};
    void* reference = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "reference");
    ASSERT_NE(reference, nullptr);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.T, xi, reference);
    const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(c.p, c.T, xi, reference);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xi, reference);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(c.p, c.T, xi, reference), 0);
    auto dOf = [&](double p, double hh) { return Korvella_VLEFluidObjectFunctions_density_phxi(p, hh, xi, reference); };
    const double dp = 1e-5 * c.p, dh = 1e-6 * std::fabs(h);
    const double byP = (dOf(c.p + dp, h) - dOf(c.p - dp, h)) / (2 * dp);
    const double byH = (dOf(c.p, h + dh) - dOf(c.p, h - dh)) / (2 * dh);
    Korvella_VLEFluid_destroyExternalObject(reference);
    const struct {
      const char* pair;
      std::function<void(void*, double*)> call;
    } pairs[] = {
        {"pT", [&](void* o, double* a) { Korvella_VLEFluid_additionalProperties_pTxi(c.p, c.T, xi, o, a, a + 1, a + 2,
                                                                                      a + 3, a + 4, a + 5, a + 6,
                                                                                      a + 7, a + 8, a + 9); }},
        {"ps", [&](void* o, double* a) { Korvella_VLEFluid_additionalProperties_psxi(c.p, s, xi, o, a, a + 1, a + 2,
                                                                                      a + 3, a + 4, a + 5, a + 6,
                                                                                      a + 7, a + 8, a + 9); }},
        {"dT", [&](void* o, double* a) { Korvella_VLEFluid_additionalProperties_dTxi(d, c.T, xi, o, a, a + 1, a + 2,
                                                                                      a + 3, a + 4, a + 5, a + 6,
                                                                                      a + 7, a + 8, a + 9); }},
        {"ph after pT", [&](void* o, double* a) {
           Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xi, o);
           Korvella_VLEFluid_additionalProperties_phxi(c.p, h, xi, o, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6,
                                                       a + 7, a + 8, a + 9);
         }},
    };
    for (const auto& pair : pairs) {
      void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, pair.pair);
      ASSERT_NE(o, nullptr);
      double a[10] = {};
      pair.call(o, a);
      EXPECT_NEAR(a[5], byP, 1e-3 * std::fabs(byP)) << pair.pair;
      EXPECT_NEAR(a[6], byH, 1e-3 * std::fabs(byH)) << pair.pair;
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
  Korvella_freeAllMemory();
}

// Transport: one-phase from R134A's own transport at its partial density
// mixed with the oil; two-phase only with the interpolation flag.
TEST_F(OilModel, Transport) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double w = 0.2, p = 1e6, T = 350;  // vapour
  OilObject o(m, w, context);
  VLEFluidMixtureCache* c = o.cache;
  c->computeTransportProperties = 1;
  const double xi[2] = {w, 1 - w};
  m->setState_pTxi(p, T, xi, c);
  ASSERT_GT(c->state.d, 0);
  const char* oil = "KORVELLA.SIMPLEOIL";
  const double rhoOil = Korvella_LiquidFunctions_density_Txi(T, nullptr, oil, 1);
  const double rhoR = (1 - w) / (1 / c->state.d - w / rhoOil);
  const double etaR = Korvella_VLEFluidFunctions_dynamicViscosity_dTxi(rhoR, T, nullptr, "KORVELLA.R134A", 1);
  const double lambdaR = Korvella_VLEFluidFunctions_thermalConductivity_dTxi(rhoR, T, nullptr, "KORVELLA.R134A", 1);
  const double etaOil = Korvella_LiquidFunctions_dynamicViscosity_Txi(T, nullptr, oil, 1);
  const double lambdaOil = Korvella_LiquidFunctions_thermalConductivity_Txi(T, nullptr, oil, 1);
  const double M = 0.102032;  // both components, MOLARMASS not given
  const double xo = (w / M) / ((1 - w) / M + w / M);
  EXPECT_NEAR(c->state.eta, std::pow(etaR, 1 - xo) * std::pow(etaOil, xo), 1e-9 * c->state.eta);
  const double red = Korvella::satCurveReductionFunction(3, m->criticalPressure(), m->triplePressure(), p);
  ASSERT_GT(red, 0);
  EXPECT_NEAR(c->state.lambda, w * lambdaOil + (1 - w) * lambdaR - 0.72 * w * (1 - w) * (lambdaOil - lambdaR),
              1e-9 * c->state.lambda);
  EXPECT_NEAR(c->Pr, c->state.eta * c->state.cp / c->state.lambda, 1e-12 * c->Pr);

  // Two-phase: the geometric-mean viscosity with the flag, -1 without.
  m->setSaturationProperties_pxi(p, xi, c);
  const double h = 0.5 * (c->state_l_bubble.h + c->state_v_dew.h);
  c->interpolateTransportProperties = 1;
  m->setState_phxi(p, h, xi, c);
  ASSERT_EQ(c->twoPhase, 1);
  const double q = c->q;
  EXPECT_NEAR(c->state.eta, std::pow(c->state_liq.eta, 1 - q) * std::pow(c->state_vap.eta, q), 1e-12 * c->state.eta);
  c->interpolateTransportProperties = 0;
  m->setState_phxi(p, h + 1, xi, c);
  EXPECT_EQ(c->state.eta, -1);
  EXPECT_EQ(c->Pr, -1);
  context.take();
}

// The simple oil's density vanishes at its upper limit (760 K): above it, or
// there, a solution with oil in it has no state, where it answered densities
// of 0.005 kg/m3 as success. Below it the solution is the refrigerant and the
// oil mixed by volume; without oil the refrigerant answers on.
TEST_F(OilModel, StatesAboveTheOilsDataAreRefused) {
  RecordingContext context;
  void* oil = Korvella_Liquid_createExternalObject("Korvella.SimpleOil", 0, nullptr, 1, "oil");
  ASSERT_NE(oil, nullptr);
  const double p = 1e5;
  for (const double w : {0.3, 0.9}) {
    const double xi[1] = {w};
    void* object = Korvella_VLEFluid_createExternalObject_callbackFunctions(kName, 0, xi, 2, context);
    ASSERT_NE(object, nullptr);
    const double T = 700;
    const double rhoR = Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, "Korvella.R134a", 1);
    const double rhoOil = Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, oil);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(p, T, xi, object, &d, &h, &s);
    EXPECT_NEAR(d, 1 / ((1 - w) / rhoR + w / rhoOil), 1e-9 * d) << w;
    context.take();
    for (const double beyond : {760.0, 800.0, 5000.0}) {
      Korvella_VLEFluid_properties_pTxi(p, beyond, xi, object, &d, &h, &s);
      EXPECT_EQ(d, -1.0) << w << " " << beyond;
      double hd, pd, sd;
      Korvella_VLEFluid_properties_dTxi(1.0, beyond, xi, object, &hd, &pd, &sd);
      EXPECT_EQ(pd, -1.0) << w << " " << beyond;
      EXPECT_TRUE(anyContains(context.take(), "above the range of the oil's data")) << w << " " << beyond;
    }
    Korvella_VLEFluid_destroyExternalObject(object);
  }
  const double none[1] = {0.0};
  const double refrigerant = Korvella_VLEFluidFunctions_density_pTxi(p, 800, nullptr, "Korvella.R134a", 1);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(p, 800, none, kName, 2), refrigerant, 1e-9 * refrigerant);
  Korvella_Liquid_destroyExternalObject(oil);
}

}  // namespace

namespace {

// The phases of a one-phase (d, T) state are the solution's saturated states
// at T, with their own transport: the liquid holds the oil, the vapour is
// the refrigerant just off its own dew line. The saturation at T left the
// markers of its start, clamped to 1e20, as the phases' conductivity and
// viscosity (a liquid Prandtl number of 1553 at 5 bar and 270 K).
TEST(OilPhaseTransport, OnePhaseStatesByDensityAndTemperatureHaveTheSaturatedPhasesTransport) {
  for (const double w : {0.05, 0.5}) {
    for (const double T : {270.0, 300.0}) {
      SCOPED_TRACE(testing::Message() << "w = " << w << ", T = " << T << " K");
      const double xi[1] = {w};
      void* oil = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "oil");
      void* pure = Korvella_VLEFluid_createExternalObject("KORVELLA.R134A", 0, nullptr, 1, "pure");
      ASSERT_TRUE(oil && pure);
      // A liquid well below the bubble line: 2 MPa is above the solution's
      // and the refrigerant's saturation pressure at both temperatures.
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(2e6, T, xi, oil);
      ASSERT_GT(d, 0);
      ASSERT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(d, T, xi, oil), 0);
      double r[6], ref[6];
      Korvella_VLEFluid_VLETransportProperties_dTxi(d, T, xi, oil, r, r + 1, r + 2, r + 3, r + 4, r + 5);
      const double dPure = Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(T, nullptr, pure);
      Korvella_VLEFluid_VLETransportProperties_dTxi(dPure, T, nullptr, pure, ref, ref + 1, ref + 2, ref + 3, ref + 4,
                                                    ref + 5);
      // The vapour: the refrigerant's saturated vapour at T within a few per
      // cent (the solution's dew pressure lies below the refrigerant's).
      EXPECT_NEAR(r[3], ref[3], 0.05 * ref[3]);
      EXPECT_NEAR(r[5], ref[5], 0.05 * ref[5]);
      // Its Prandtl number takes the dew record's cp, the oil's share in it.
      EXPECT_GT(r[1], 0.5 * ref[1]);
      EXPECT_LT(r[1], 2 * ref[1]);
      // The liquid: more viscous than the refrigerant's, a liquid's
      // conductivity and a finite Prandtl number.
      EXPECT_GT(r[4], ref[4]);
      EXPECT_LT(r[4], 1.0);
      EXPECT_GT(r[2], 0.05);
      EXPECT_LT(r[2], 0.3);
      EXPECT_GT(r[0], ref[0]);
      EXPECT_LT(r[0], 1e4);
      Korvella_VLEFluid_destroyExternalObject(oil);
      Korvella_VLEFluid_destroyExternalObject(pure);
    }
  }
}

}  // namespace

namespace {

// The three outputs of one state call on a new object: the by-name
// functions start from the state the call before left.
std::array<double, 3> onNewObject(const char* pair, double w, double a, double b) {
  const double xi[2] = {w, 1 - w};
  void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "oil");
  std::array<double, 3> r = {-1, -1, -1};
  const std::string which = pair;
  if (which == "pT") Korvella_VLEFluid_properties_pTxi(a, b, xi, o, &r[0], &r[1], &r[2]);
  if (which == "ph") Korvella_VLEFluid_properties_phxi(a, b, xi, o, &r[0], &r[1], &r[2]);
  if (which == "ps") Korvella_VLEFluid_properties_psxi(a, b, xi, o, &r[0], &r[1], &r[2]);
  if (which == "pd") Korvella_VLEFluid_properties_pdxi(a, b, xi, o, &r[0], &r[1], &r[2]);
  if (which == "dT") Korvella_VLEFluid_properties_dTxi(a, b, xi, o, &r[0], &r[1], &r[2]);
  if (which == "Ts") Korvella_VLEFluid_properties_Tsxi(a, b, xi, o, &r[0], &r[1], &r[2]);
  Korvella_VLEFluid_destroyExternalObject(o);
  return r;
}

// One-phase states that the refrigerant's start rules miss: liquids of much
// oil far above the critical pressure and hot states near the oil's end.
// (p, h) refused them, and (p, s) answered a liquid at 14 MPa and 228 K with
// a state at 756 K where s falls with T. Each must come back by (p, h)
// and (p, s), and R134A's own equation at the refrigerant's partial density
// must give p.
TEST_F(OilModel, OnePhaseStatesTheStartRulesMissAreFound) {
  RecordingContext context;
  HelmholtzOilModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const struct {
    double w, p, T;
  } cases[] = {
      {0.05, 6696979, 734.4951}, {0.05, 24417387.3, 568.716367}, {0.5, 4139101, 568.7034},
      {0.5, 14220750, 228.3121}, {0.5, 8390000, 230.76},          {0.5, 23771858.2, 256.422514},
  };

  for (const auto& c : cases) {
    const std::array<double, 3> dhs = onNewObject("pT", c.w, c.p, c.T);
    const double d = dhs[0], h = dhs[1], s = dhs[2];
    ASSERT_GT(d, 0) << c.w << " " << c.p << " " << c.T;
    EXPECT_NEAR(onNewObject("ph", c.w, c.p, h)[2], c.T, 1e-8 * c.T) << c.w << " " << c.p << " " << c.T;
    EXPECT_NEAR(onNewObject("ps", c.w, c.p, s)[2], c.T, 1e-8 * c.T) << c.w << " " << c.p << " " << c.T;
    const double rhoOil = Korvella_LiquidFunctions_density_Txi(c.T, nullptr, "KORVELLA.SIMPLEOIL", 1);
    const double rhoR = (1 - c.w) / (1 / d - c.w / rhoOil);
    EXPECT_NEAR(Korvella_VLEFluidFunctions_pressure_dTxi(rhoR, c.T, nullptr, "KORVELLA.R134A", 1), c.p, 1e-6 * c.p)
        << c.w << " " << c.p << " " << c.T;
  }
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
  // With 90 % of oil the solution's liquid has no speed of sound (its
  // derivatives give no positive square, as (p,T) says); (p,h) and (p,s)
  // find it all the same, on the branch where h and s rise with T.
  for (double T : {252.470203, 275.958466, 314.089532}) {
    const std::array<double, 3> dhs = onNewObject("pT", 0.9, 10956445.8, T);
    ASSERT_GT(dhs[0], 0) << T;
    EXPECT_NEAR(onNewObject("ph", 0.9, 10956445.8, dhs[1])[2], T, 1e-8 * T) << T;
    EXPECT_NEAR(onNewObject("ps", 0.9, 10956445.8, dhs[2])[2], T, 1e-8 * T) << T;
  }
  context.take();
}

// Two-phase states of the solution inside its glide: (p, T) gives s, and
// (p, s) must come back to T as (p, h) does. The entropy split stopped at a
// vapour share 1e-5 off, which put T up to 2.5 mK off (0.1 of oil at 1 bar
// and 280 K) and the density 1e-4 off.
TEST_F(OilModel, TwoPhaseStatesComeBackByEntropyAsByEnthalpy) {
  RecordingContext context;
  const struct {
    double w, p, T;
  } cases[] = {{0.1, 1000, 180}, {0.1, 1000, 200}, {0.1, 1e5, 280}, {0.9, 1000, 240}, {0.9, 1e5, 280}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.p) + " " + std::to_string(c.T));
    const double xi[1] = {c.w};
    ASSERT_LT(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(c.p, xi, kName, 2), c.T);
    ASSERT_GT(Korvella_VLEFluidFunctions_dewTemperature_pxi(c.p, xi, kName, 2), c.T);
    const std::array<double, 3> dhs = onNewObject("pT", c.w, c.p, c.T);
    ASSERT_GT(dhs[0], 0);
    const std::array<double, 3> byH = onNewObject("ph", c.w, c.p, dhs[1]);
    const std::array<double, 3> byS = onNewObject("ps", c.w, c.p, dhs[2]);
    EXPECT_NEAR(byH[2], c.T, 1e-6);
    EXPECT_NEAR(byS[2], c.T, 1e-6);
    EXPECT_NEAR(byS[0], dhs[0], 1e-8 * dhs[0]);
  }
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
  Korvella_freeAllMemory();
}

// Cold liquids at high pressure, inside R134A's published range (to 70 MPa),
// lie beyond the equation's listed density limit (1591.1 kg/m3, its liquid
// at the triple point): the refrigerant answers them, the solution refused
// them ("Result is above rho_max=1591.11"). Reference densities of the
// refrigerant: ../shared/data/checks/R134A.csv.
TEST_F(OilModel, ColdLiquidsDenserThanTheEquationsListedLimit) {
  RecordingContext context;
  const struct {
    double p, T, rho;
  } refs[] = {{10160000, 171.85, 1597.7140462548168}, {20300000, 171.85, 1608.7742884252534}};
  for (const double w : {0.0, 0.1}) {
    for (const auto& r : refs) {
      SCOPED_TRACE(std::to_string(w) + " " + std::to_string(r.p));
      const std::array<double, 3> dhs = onNewObject("pT", w, r.p, r.T);
      ASSERT_GT(dhs[0], 0);
      if (w == 0) {
        EXPECT_NEAR(dhs[0], r.rho, 1e-6 * r.rho);
      }
      EXPECT_NEAR(onNewObject("ph", w, r.p, dhs[1])[2], r.T, 1e-6);
      EXPECT_NEAR(onNewObject("ps", w, r.p, dhs[2])[2], r.T, 1e-6);
    }
  }
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// The oil lifts the lines above R134A's triple point (389.56 Pa, 169.85 K),
// so that the dew line meets isotherms up to well above it below the triple
// pressure. The pressure step gives states there; the saturation by
// temperature searched only from the triple pressure up and refused, and
// with it (d,T) and (T,s) of liquids and two-phase states that (p,T) answers.
TEST_F(OilModel, SaturationByTemperatureBelowTheRefrigerantsTriplePressure) {
  RecordingContext context;
  const double tripleR134a = 389.56;
  const struct {
    double w, p, T;
  } cases[] = {{0.05, 3152680.11, 174.138921}, {0.5, 416.272889, 179.69581}, {0.2, 7891.454, 218.3215}};
  for (const auto& c : cases) {
    const double xi[2] = {c.w, 1 - c.w};
    const double pb = Korvella_VLEFluidFunctions_bubblePressure_Txi(c.T, xi, kName, 2);
    const double pd = Korvella_VLEFluidFunctions_dewPressure_Txi(c.T, xi, kName, 2);
    EXPECT_GT(pb, 0) << c.w << " " << c.T;
    EXPECT_GT(pd, 0) << c.w << " " << c.T;
    EXPECT_LT(pd, tripleR134a) << c.w << " " << c.T;
    const std::array<double, 3> dhs = onNewObject("pT", c.w, c.p, c.T);
    ASSERT_GT(dhs[0], 0) << c.w << " " << c.p << " " << c.T;
    EXPECT_NEAR(onNewObject("dT", c.w, dhs[0], c.T)[1], c.p, 1e-6 * c.p) << c.w << " " << c.p << " " << c.T;
    EXPECT_NEAR(onNewObject("Ts", c.w, c.T, dhs[2])[2], c.p, 1e-5 * c.p) << c.w << " " << c.p << " " << c.T;
  }
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// (p,d) of one-phase states: the general search over T reached past the
// oil's end and into cold liquids beyond the refrigerant's density limit,
// where (p,T) has no state, and gave up ("solver result 1") on states (p,T)
// answers, far from those ends too (0.5 of oil at 37 MPa and 382 K). Below
// R134A's triple point its extrapolated liquid turns in density: a search
// from there meets a state of the same density (at 105 K for one at 179 K),
// which is no answer.
TEST_F(OilModel, OnePhaseStatesOfAGivenDensityAreFoundWherePressureAndTemperatureGiveThem) {
  RecordingContext context;
  const struct {
    double w, p, T;
  } cases[] = {{0.05, 2022.64114, 744.349689}, {0.05, 19921883.4, 726.480927}, {0.05, 4328431.08, 179.223607},
               {0.5, 37148032.8, 381.537315},  {0.5, 40464303.9, 524.766598},  {0.2, 52326.2061, 745.980961}};
  for (const auto& c : cases) {
    const std::array<double, 3> dhs = onNewObject("pT", c.w, c.p, c.T);
    ASSERT_GT(dhs[0], 0) << c.w << " " << c.p << " " << c.T;
    const std::array<double, 3> back = onNewObject("pd", c.w, c.p, dhs[0]);
    EXPECT_NEAR(back[2], c.T, 1e-8 * c.T) << c.w << " " << c.p << " " << c.T;
    EXPECT_NEAR(back[0], dhs[1], 1e-8 * std::fabs(dhs[1])) << c.w << " " << c.p << " " << c.T;
  }
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// The oil's density and enthalpy depend on T alone, so with much oil the
// liquid's density derivatives, taken here by differences of (p,h) states,
// give no positive square, and no speed of sound exists in the model. The
// state stands ((p,h) gives T back) and the speed of sound is -1, said once
// per object: an error on every call had told a host its state failed.
TEST_F(OilModel, NoSpeedOfSoundIsMinusOneSaidOncePerObjectWhileTheStateStands) {
  RecordingContext context;
  const struct {
    const char* name;
    double w, p, T;
  } cases[] = {{kName, 0.999, 1e5, 280}, {"KORVELLA.OIL_THOME|KORVELLA.CO2", 0.7, 1e6, 226}};
  for (const auto& c : cases) {
    const double xi[2] = {c.w, 1 - c.w};
    for (int object = 0; object < 2; ++object) {
      void* o = Korvella_VLEFluid_createExternalObject(c.name, 0, xi, 2, "sound");
      ASSERT_NE(o, nullptr) << c.name;
      context.take();
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(c.p, c.T, xi, o), -1) << c.name;
      const std::vector<std::string> said = context.take();
      EXPECT_EQ(said.size(), 1u) << c.name;
      EXPECT_TRUE(anyContains(said, "no speed of sound")) << c.name;
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xi, o);
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.T, xi, o);
      ASSERT_GT(d, 0) << c.name;
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, h, xi, o), c.T, 1e-8 * c.T) << c.name;
      const double dh = 1000, dp = 1e-4 * c.p;
      auto density = [&](double p, double hh) { return Korvella_VLEFluidObjectFunctions_density_phxi(p, hh, xi, o); };
      const double drhodh = (density(c.p, h + dh) - density(c.p, h - dh)) / (2 * dh);
      const double drhodp = (density(c.p + dp, h) - density(c.p - dp, h)) / (2 * dp);
      EXPECT_LT(drhodh / d + drhodp, 0) << c.name;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(c.p, c.T + 1, xi, o), -1) << c.name;
      // The heat-capacity ratio is kappa d w^2: no ratio without the square
      // (it read -0.006 at 99.9 % oil, 0.1 bar and 265 K).
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_heatCapacityRatio_pTxi(c.p, c.T, xi, o), -1) << c.name;
      for (const std::string& m : context.take())
        if (m.find("Warning") == std::string::npos) ADD_FAILURE() << c.name << " " << m;
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

// Across the two-phase range at low pressure the liquid of the split holds
// up to all the oil. Its heat capacity and compressibility were read at the
// bubble temperature from a density that held the oil at T, so that the
// refrigerant's share in it fell past its liquid spinodal: kappa and cp came
// out negative (30 % oil, 0.1 bar, 244 K: kappa -1.3e-6 1/Pa) and were
// answered as success. A stable state has positive cp, cv and kappa, and a
// heat-capacity ratio, where the phases have one, above 0 (with 98 % oil the
// liquid has none; the mix read -1.8): else -1, said once per object.
TEST_F(OilModel, TwoPhaseStatesWithMuchOilHavePositiveHeatCapacitiesAndCompressibilities) {
  RecordingContext context;
  for (double w : {0.3, 0.5, 0.7, 0.9, 0.98}) {
    const double xi[2] = {w, 1 - w};
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "much oil");
    ASSERT_NE(o, nullptr);
    for (double p : {1e4, 1e5, 5e5}) {
      const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, o);
      const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, o);
      ASSERT_GT(Td, Tb) << w << " " << p;
      for (int k = 1; k < 40; ++k) {
        const double T = Tb + (Td - Tb) * k / 40;
        auto get = [&](double (*f)(double, double, const double*, void*)) { return f(p, T, xi, o); };
        const std::string at = std::to_string(w) + " " + std::to_string(p) + " " + std::to_string(T);
        const double q = get(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi);
        ASSERT_GT(q, 0) << at;
        ASSERT_LT(q, 1) << at;
        EXPECT_GT(get(Korvella_VLEFluidObjectFunctions_isothermalCompressibility_pTxi), 0) << at;
        EXPECT_GT(get(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi), 0) << at;
        EXPECT_GT(get(Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_pTxi), 0) << at;
        EXPECT_GT(get(Korvella_VLEFluidObjectFunctions_liquidIsothermalCompressibility_pTxi), 0) << at;
        EXPECT_GT(get(Korvella_VLEFluidObjectFunctions_liquidSpecificHeatCapacity_pTxi), 0) << at;
        const double gamma = get(Korvella_VLEFluidObjectFunctions_heatCapacityRatio_pTxi);
        EXPECT_TRUE(gamma > 0 || gamma == -1) << at << " " << gamma;
      }
    }
    const std::vector<std::string> said = context.take();
    EXPECT_LE(said.size(), 1u) << w;
    for (const std::string& t : said) EXPECT_NE(t.find("no speed of sound"), std::string::npos) << w << " " << t;
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

}  // namespace

namespace {

// Without oil the solution is the refrigerant alone, and CO2 has no
// saturation below its triple point (216.592 K, 517950 Pa). The solution's
// lines went on below it along the refrigerant's extrapolated fit (bubble
// and dew at 3 bar: 204.7 K), where CO2's own model says there is none. A
// host asking for them is told so as by CO2's model; the lines above it and
// the states below it (a gas at 3 bar) stand as CO2's.
TEST_F(OilModel, WithoutOilNoLinesBelowTheRefrigerantsTriplePoint) {
  RecordingContext context;
  const char* const co2 = "KORVELLA.OIL_THOME|KORVELLA.CO2";
  const double xi[1] = {0};
  using Line = double (*)(double, const double*, const char*, int);
  const struct {
    const char* what;
    Line line;
    double below, above;
  } cases[] = {{"bubble T", Korvella_VLEFluidFunctions_bubbleTemperature_pxi, 3e5, 6e5},
               {"dew T", Korvella_VLEFluidFunctions_dewTemperature_pxi, 5e5, 6e5},
               {"bubble p", Korvella_VLEFluidFunctions_bubblePressure_Txi, 210, 220},
               {"dew p", Korvella_VLEFluidFunctions_dewPressure_Txi, 216.5, 220}};
  for (const auto& c : cases) {
    context.take();
    EXPECT_EQ(c.line(c.below, xi, co2, 2), -1) << c.what;
    EXPECT_TRUE(anyContains(context.take(), "no saturation below its triple point")) << c.what;
    const double pure = c.line(c.above, nullptr, "KORVELLA.CO2", 1);
    EXPECT_NEAR(c.line(c.above, xi, co2, 2), pure, 1e-6 * pure) << c.what;
  }
  const double gas = Korvella_VLEFluidFunctions_density_pTxi(3e5, 250, nullptr, "KORVELLA.CO2", 1);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(3e5, 250, xi, co2, 2), gas, 1e-6 * gas);
  for (const std::string& m : context.take())
    if (m.find("Warning") == std::string::npos) ADD_FAILURE() << m;
  Korvella_freeAllMemory();
}

}  // namespace

namespace {

// R407CPPF has a glide: its bubble temperature at p lies below its dew
// temperature, and the solution's lines follow the bubble curve. Near the
// critical point the refrigerant's equation has no vapour at the bubble
// temperature (at 4.4 MPa and 355.9 K none below 1.2 times the dew
// density), and the saturation failed from 4.0 to 4.54 MPa ("No
// refrigerant density found"), and with it every state at those pressures.
// Without oil the bubble line is the refrigerant's own.
TEST_F(OilModel, PseudoPureRefrigerantNearItsCriticalPointHasLines) {
  RecordingContext context;
  const char* const name = "KORVELLA.OIL_THOME|KORVELLA.R407CPPF";
  const char* const pure = "KORVELLA.R407CPPF";
  for (const double w : {0.0, 0.05}) {
    const double xi[1] = {w};
    for (const double p : {4.0e6, 4.4e6, 4.5e6}) {
      const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, name, 2);
      const double Td = Korvella_VLEFluidFunctions_dewTemperature_pxi(p, xi, name, 2);
      const double db = Korvella_VLEFluidFunctions_bubbleDensity_pxi(p, xi, name, 2);
      const double dd = Korvella_VLEFluidFunctions_dewDensity_pxi(p, xi, name, 2);
      ASSERT_GT(Tb, 0) << w << " " << p;
      EXPECT_GE(Td, Tb) << w << " " << p;
      EXPECT_GT(dd, 0) << w << " " << p;
      EXPECT_LT(dd, db) << w << " " << p;
      if (w == 0) {
        const double TbPure = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, nullptr, pure, 1);
        const double dbPure = Korvella_VLEFluidFunctions_bubbleDensity_pxi(p, nullptr, pure, 1);
        EXPECT_NEAR(Tb, TbPure, 1e-3) << p;
        EXPECT_NEAR(db, dbPure, 1e-4 * dbPure) << p;
      }
      // A liquid 5 K below the bubble point is a state of its own.
      EXPECT_GT(Korvella_VLEFluidFunctions_density_pTxi(p, Tb - 5, xi, name, 2), db) << w << " " << p;
    }
  }
  for (const std::string& m : context.take())
    if (m.find("Warning") == std::string::npos) ADD_FAILURE() << m;
  Korvella_freeAllMemory();
}

}  // namespace

namespace {

// R134A's triple point is 389.56 Pa and 169.85 K. Without oil a host asking
// for a line below it is refused; with a trace of oil the lines went on
// below it along the refrigerant's extrapolated fit (a bubble point at 300 Pa
// and about 167 K for 1e-9 of oil), a jump at w = 0. A trace of oil lifts
// the lines by little: below the triple temperature they end as without oil.
// Much oil lifts the dew line far above the bubble line (0.05 of oil at
// 300 Pa: bubble 167.2 K, dew 181.5 K): such a pressure's bubble point lay
// below the triple temperature and was answered, while the same temperature
// was refused. The pair at that pressure is refused now too; a dew point
// below the triple pressure is still found by its temperature above the
// triple point (0.5 of oil at 179.7 K).
TEST_F(OilModel, WithATraceOfOilNoLinesBelowTheRefrigerantsTripleTemperature) {
  RecordingContext context;
  const double tripleT = 169.85, tripleP = 389.56;
  for (const double w : {0.0, 1e-9, 1e-4}) {
    const double xi[1] = {w};
    context.take();
    EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(300, xi, kName, 2), -1) << w;
    EXPECT_EQ(Korvella_VLEFluidFunctions_dewTemperature_pxi(300, xi, kName, 2), -1) << w;
    EXPECT_EQ(Korvella_VLEFluidFunctions_bubblePressure_Txi(165, xi, kName, 2), -1) << w;
    EXPECT_EQ(Korvella_VLEFluidFunctions_dewPressure_Txi(165, xi, kName, 2), -1) << w;
    EXPECT_TRUE(anyContains(context.take(), "no saturation below its")) << w;
    // Above the triple point the lines with a trace of oil are the
    // refrigerant's own.
    if (w < 1e-6) {
      const double pure = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(1e4, nullptr, "KORVELLA.R134A", 1);
      EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(1e4, xi, kName, 2), pure, 1e-3) << w;
    }
  }
  for (const double w : {0.05, 0.2, 0.5}) {
    const double xi[1] = {w};
    context.take();
    EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(300, xi, kName, 2), -1) << w;
    EXPECT_EQ(Korvella_VLEFluidFunctions_dewTemperature_pxi(300, xi, kName, 2), -1) << w;
    EXPECT_TRUE(anyContains(context.take(), "the bubble temperature at p=300 Pa")) << w;
    EXPECT_EQ(Korvella_VLEFluidFunctions_bubblePressure_Txi(167, xi, kName, 2), -1) << w;
    EXPECT_TRUE(anyContains(context.take(), "no saturation below its")) << w;
    // A state at that pressure is not a saturation request: its phase test
    // still reads the lines.
    EXPECT_GT(Korvella_VLEFluidFunctions_density_pTxi(300, 250, xi, kName, 2), 0) << w;
  }
  const double muchOil[1] = {0.05};
  const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(600, muchOil, kName, 2);
  EXPECT_GT(Tb, tripleT);
  EXPECT_GT(Korvella_VLEFluidFunctions_dewTemperature_pxi(600, muchOil, kName, 2), Tb);
  const double xi[1] = {0.5};
  const double pd = Korvella_VLEFluidFunctions_dewPressure_Txi(179.69581, xi, kName, 2);
  EXPECT_GT(pd, 0);
  EXPECT_LT(pd, tripleP);
  for (const std::string& m : context.take())
    if (m.find("Warning") == std::string::npos) ADD_FAILURE() << m;
  Korvella_freeAllMemory();
}

}  // namespace

namespace {

// The solution's lines follow R407CPPF's bubble curve, which ends at its
// highest pressure (4.6429 MPa, 359.2407 K), below its dew curve's highest
// temperature (359.345 K). The saturation by temperature searched only up to
// the pressure of that highest temperature (4.6318 MPa) and failed ("No
// saturation pressure of the solution found") from 358.93 K on. It meets the
// pressure step at each T now, and between the two temperatures it is the
// end of the lines, as the pressure step gives above their end.
TEST_F(OilModel, PseudoPureRefrigerantSaturationByTemperatureUpToTheEndOfItsLines) {
  RecordingContext context;
  const char* const name = "KORVELLA.OIL_THOME|KORVELLA.R407CPPF";
  const double pEnd = 4642892.1, TEnd = 359.2407;
  for (const double w : {0.0, 0.05}) {
    const double xi[1] = {w};
    for (const double T : {358.95, 359.1, 359.2}) {
      const double pb = Korvella_VLEFluidFunctions_bubblePressure_Txi(T, xi, name, 2);
      const double pure = Korvella_VLEFluidFunctions_bubblePressure_Txi(T, nullptr, "KORVELLA.R407CPPF", 1);
      ASSERT_GT(pb, 0) << w << " " << T;
      EXPECT_NEAR(pb, pure, 1e-3 * pure) << w << " " << T;
      EXPECT_LT(pb, pEnd) << w << " " << T;
      EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(pb, xi, name, 2), T, 1e-6) << w << " " << T;
      EXPECT_GT(Korvella_VLEFluidFunctions_dewPressure_Txi(T, xi, name, 2), 0) << w << " " << T;
    }
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubblePressure_Txi(359.3, xi, name, 2), pEnd, 1) << w;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(1.001 * pEnd, xi, name, 2), TEnd, 1e-3) << w;
  }
  for (const std::string& m : context.take())
    if (m.find("Warning") == std::string::npos) ADD_FAILURE() << m;
  Korvella_freeAllMemory();
}

}  // namespace
namespace {

// R407CPPF's bubble line, which the solution's follows, lies below its dew
// line. Between the two next to the critical point, and above the bubble
// line's end up to 4.75 MPa, the solution's vapour (p, T) state was refused
// ("Result is above rho_max"): the refrigerant's density there lies beyond
// 1.1 times its dew density, where the search had stopped. It is the
// refrigerant equation's own state on the rising isotherm (the blend alone
// calls the states inside its glide two-phase), mixed with the oil; (p, h)
// leads back to it. Past the vapour's spinodal, lower down the glide, there
// is none: refused as before.
TEST_F(OilModel, PseudoPureRefrigerantVapourInsideItsGlideNextToTheCriticalPoint) {
  RecordingContext context;
  const char* const name = "KORVELLA.OIL_THOME|KORVELLA.R407CPPF";
  const Korvella::Helmholtz::HelmholtzEquationOfState eos("R407CPPF", "", false, 150, nullptr);
  const struct {
    double p, T;
  } states[] = {{4.63e6, 359.1}, {4.64e6, 359.3}, {4.75e6, 359.3}};
  for (const double w : {0.0, 0.05}) {
    const double xi[1] = {w};
    for (const auto& k : states) {
      SCOPED_TRACE(std::to_string(w) + " " + std::to_string(k.p) + " " + std::to_string(k.T));
      ASSERT_LT(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(k.p, xi, name, 2), k.T);
      const double d = Korvella_VLEFluidFunctions_density_pTxi(k.p, k.T, xi, name, 2);
      ASSERT_GT(d, 0);
      const double rhoOil = Korvella_LiquidFunctions_density_Txi(k.T, nullptr, "KORVELLA.SIMPLEOIL", 1);
      const double rhoR = (1 - w) / (1 / d - w / rhoOil);
      double p = 0, dpdd = 0;
      eos.getState(rhoR, k.T, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
      EXPECT_NEAR(p, k.p, 1e-8 * k.p);
      EXPECT_GT(dpdd, 0);
      const double h = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(k.p, k.T, xi, name, 2);
      EXPECT_NEAR(Korvella_VLEFluidFunctions_temperature_phxi(k.p, h, xi, name, 2), k.T, 1e-6);
      EXPECT_NEAR(Korvella_VLEFluidFunctions_density_phxi(k.p, h, xi, name, 2), d, 1e-8 * d);
    }
  }
  EXPECT_TRUE(context.take().empty());
  // Past the spinodal: the equation's vapour branch at 356.3 K turns below
  // 4.4 MPa. The refusal was put as a density limit ("Result is above
  // rho_max=328.4"), a bound the solution does not have; it is said as a
  // state without a stable one-phase state, once for the state, however
  // often and by whichever getter it is asked.
  double pSpinodal = 0;
  for (double d = 50; d < 700; d *= 1.001) {
    double p = 0, dpdd = 0;
    eos.getState(d, 356.3, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
    if (!(dpdd > 0)) break;
    pSpinodal = p;
  }
  EXPECT_GT(pSpinodal, 4.0e6);
  EXPECT_LT(pSpinodal, 4.4e6);
  for (const double w : {0.0, 0.05}) {
    const double xi[1] = {w};
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(4.4e6, 356.3, xi, name, 2), -1) << w;
      EXPECT_EQ(Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(4.4e6, 356.3, xi, name, 2), -1) << w;
    }
    const std::vector<std::string> said = context.take();
    EXPECT_EQ(said.size(), 1u) << w;
    EXPECT_TRUE(anyContains(said, "No stable one-phase state at p=4.4e+06 Pa, T=356.3 K")) << w;
  }
  Korvella_freeAllMemory();
}

// Right above the solution's dew temperature at 4.4 MPa R407CPPF's vapour
// branch ends at its spinodal below p; its first vapour lies some tenths of
// a kelvin higher. The one-phase search over the isobar stepped over it, and
// the vapour it then found was denser than the dew vapour and refused as
// two-phase: (p, h) and (p, s) failed on a new object ("Could not find T
// and rho") for states (p, T) answers. Each comes back on its own object,
// and is the equation's own state at the refrigerant's partial density.
TEST_F(OilModel, PseudoPureRefrigerantVapourRightAboveItsSpinodalComesBackByEnthalpyAndEntropy) {
  RecordingContext context;
  const char* const name = "KORVELLA.OIL_THOME|KORVELLA.R407CPPF";
  const Korvella::Helmholtz::HelmholtzEquationOfState eos("R407CPPF", "", false, 150, nullptr);
  const double p = 4.4e6;
  auto onNew = [&](double w, int pair, double a, double b) {
    const double xi[1] = {w};
    void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "blend");
    std::array<double, 3> r = {-1, -1, -1};
    if (pair == 0) Korvella_VLEFluid_properties_pTxi(a, b, xi, o, &r[0], &r[1], &r[2]);
    if (pair == 1) Korvella_VLEFluid_properties_phxi(a, b, xi, o, &r[0], &r[1], &r[2]);
    if (pair == 2) Korvella_VLEFluid_properties_psxi(a, b, xi, o, &r[0], &r[1], &r[2]);
    Korvella_VLEFluid_destroyExternalObject(o);
    return r;
  };
  for (const double w : {0.0, 0.05, 0.3}) {
    for (const double T : {357.45, 357.6, 358.0}) {
      SCOPED_TRACE(std::to_string(w) + " " + std::to_string(T));
      const std::array<double, 3> dhs = onNew(w, 0, p, T);
      ASSERT_GT(dhs[0], 0);
      const double rhoOil = Korvella_LiquidFunctions_density_Txi(T, nullptr, "KORVELLA.SIMPLEOIL", 1);
      const double rhoR = (1 - w) / (1 / dhs[0] - w / rhoOil);
      double pR = 0;
      eos.getState(rhoR, T, &pR, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_NEAR(pR, p, 1e-8 * p);
      const std::array<double, 3> byH = onNew(w, 1, p, dhs[1]);
      const std::array<double, 3> byS = onNew(w, 2, p, dhs[2]);
      EXPECT_NEAR(byH[2], T, 1e-6);
      EXPECT_NEAR(byH[0], dhs[0], 1e-7 * dhs[0]);
      EXPECT_NEAR(byS[2], T, 1e-6);
    }
  }
  for (const std::string& m : context.take())
    if (m.find("Warning") == std::string::npos) ADD_FAILURE() << m;
  Korvella_freeAllMemory();
}

}  // namespace
