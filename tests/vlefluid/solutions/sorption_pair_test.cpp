// Water-sorbent pairs (KORVELLA.WATER|KORVELLA.<sorbent>): characteristic
// curves and correlations against published values, the bounds of the valid
// region through the interface, the equilibrium end to end against the
// Dubinin relations evaluated here with the published water saturation
// equations, the isostere behind the bubble enthalpy, and the name catalogue.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/solutions/adsorption_model.h"

namespace {

using Korvella::AdsorptionModel;
using Korvella::ModelMap;
using Korvella::sorbentTable;
using korvella::test::RecordingContext;
using korvella::test::textsContain;

std::string pairName(const char* sorbent) { return std::string("KORVELLA.WATER|KORVELLA.") + sorbent; }

// Published auxiliary equations of water's saturation line (vapour pressure
// and saturated-liquid density), independent of the library's table.
double waterVapourPressure(double T) {
  const double Tc = 647.096, pc = 22.064e6, t = 1 - T / Tc;
  return pc * std::exp(Tc / T *
                       (-7.85951783 * t + 1.84408259 * std::pow(t, 1.5) - 11.7866497 * std::pow(t, 3) +
                        22.6807411 * std::pow(t, 3.5) - 15.9618719 * std::pow(t, 4) + 1.80122502 * std::pow(t, 7.5)));
}
double waterLiquidDensity(double T) {
  const double t = 1 - T / 647.096;
  return 322 * (1 + 1.99274064 * std::cbrt(t) + 1.09965342 * std::pow(t, 2.0 / 3) - 0.510839303 * std::pow(t, 5.0 / 3) -
                1.75493479 * std::pow(t, 16.0 / 3) - 45.5170352 * std::pow(t, 43.0 / 3) -
                6.74694450e5 * std::pow(t, 110.0 / 3));
}
constexpr double kRWater = 8.314462618 / 0.018015268;

// The published absorbent formulations. Lithium bromide: water's vapour
// pressure at the water-equivalent temperature.
double lithiumBromidePressure(double T, double w) {
  const struct {
    double a;
    int m, n, t;
  } terms[] = {{-241.303, 3, 0, 0}, {1.9175e7, 4, 5, 0}, {-1.75521e8, 4, 6, 0}, {3.2543e7, 8, 3, 0},
               {392.571, 1, 0, 1},  {-2126.26, 1, 2, 1}, {1.85127e8, 4, 6, 1},  {1912.16, 6, 0, 1}};
  const double x = (w / 0.08685) / ((1 - w) / 0.018015268 + w / 0.08685);
  double theta = T;
  for (const auto& k : terms) theta -= k.a * std::pow(x, k.m) * std::pow(0.4 - x, k.n) * std::pow(T / 647.096, k.t);
  return waterVapourPressure(theta);
}
// Phosphoric acid: log10(p/kPa) = P0 + P1/T + P2/T^2, cubics in the mole
// fraction of P2O5.
std::array<double, 3> phosphoricAcidTerms(double w) {
  const double c[3][4] = {{6.5315204720935185, 21.697824290070102, -247.73287369487653, 448.3121103873633},
                          {8195.455408242957, -140133.7318927908, 694719.8198783656, -981174.149171454},
                          {-5126125.807558674, 67484734.85962132, -297718913.33776253, 370594711.3616143}};
  const double x = (w / 0.14194452) / ((1 - w) / 0.018015268 + w / 0.14194452);
  std::array<double, 3> P;
  for (int i = 0; i < 3; ++i) P[i] = c[i][0] + x * (c[i][1] + x * (c[i][2] + x * c[i][3]));
  return P;
}
double phosphoricAcidPressure(double T, double w) {
  const std::array<double, 3> P = phosphoricAcidTerms(w);
  return 1000 * std::pow(10.0, P[0] + P[1] / T + P[2] / (T * T));
}

class SorptionPair : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { ModelMap::freeAllMemory(); }
  static AdsorptionModel* model(const char* sorbent, CallbackFunctions* context) {
    const double xi[2] = {0.1, 0.9};
    return dynamic_cast<AdsorptionModel*>(
        ModelMap::getVLEFluidModel(pairName(sorbent).c_str(), 0, xi, 2, nullptr, nullptr, context, 0));
  }
};

struct PairObject {
  void* object;
  explicit PairObject(const char* sorbent, double xi0 = 0.1, CallbackFunctions* context = nullptr) {
    const double xi[2] = {xi0, 1 - xi0};
    object = context ? Korvella_VLEFluid_createExternalObject_callbackFunctions(pairName(sorbent).c_str(), 0, xi, 2,
                                                                               context)
                     : Korvella_VLEFluid_createExternalObject(pairName(sorbent).c_str(), 0, xi, 2, "sorption");
  }
  ~PairObject() { Korvella_VLEFluid_destroyExternalObject(object); }
  operator void*() const { return object; }
};

// Equilibrium states of each kind of pair: sorbent, composition value,
// temperature (sodium hydroxide also richer than 0.5, valid above 333.15 K).
struct PairCase {
  const char* sorbent;
  double xi, T;
};
const PairCase kEquilibriumStates[] = {
    {"SILIKAGELGRACE125", 0.1, 320}, {"SILIKAGELN", 0.08, 330},     {"ZEOLITH13X", 0.15, 350},
    {"SILIKAGELGRACE127B", 0.05, 310}, {"LITHIUMBROMIDE", 0.55, 330}, {"NAOH", 0.4, 360},
    {"NAOH", 0.6, 360},              {"NAOH", 0.7, 480},            {"ZEOLITH4A", 0.1, 400},
    {"PAPER", 0.05, 320},            {"P2O5", 0.7, 420}};

// The saturation block of a pair object at (p, T).
struct SaturationAt {
  double dl, hl, pl, sl, Tl, xiV, dv, hv, pv, sv, Tv, xiL;
  SaturationAt(void* object, double p, double T) {
    Korvella_VLEFluid_saturationProperties_pT(p, T, object, &dl, &hl, &pl, &sl, &Tl, &xiV, &dv, &hv, &pv, &sv, &Tv,
                                              &xiL);
  }
};

TEST(SorptionCurves, PublishedValuesAndExactSlopes) {
  struct Case {
    int index;
    double A, W;
  } cases[] = {{0, 0, 1.25585e-3}, {3, 0, 2.97247e-4}, {1, 0, 3.545e-4}, {16, 1000, 1.47972e-3}, {1, 1e5, 2.51260e-4}};
  for (const Case& c : cases) {
    double W, dW;
    ASSERT_TRUE(Korvella::sorbentCharacteristicCurve(c.index, c.A, &W, &dW));
    EXPECT_NEAR(W, c.W, 5e-6 * c.W) << c.index << " at " << c.A;
  }
  // The slope every curve returns is that of its own values, over its range.
  for (int i = 0; i < Korvella::kFirstCorrelationSorbent; ++i) {
    const double lo = sorbentTable[i].Amin, hi = sorbentTable[i].Amax;
    for (double f : {0.05, 0.3, 0.6, 0.95}) {
      const double A = lo + f * (hi - lo), h = 1e-4 * A;
      double W, dW, Wp, Wm, unused;
      Korvella::sorbentCharacteristicCurve(i, A, &W, &dW);
      Korvella::sorbentCharacteristicCurve(i, A + h, &Wp, &unused);
      Korvella::sorbentCharacteristicCurve(i, A - h, &Wm, &unused);
      EXPECT_NEAR(dW, (Wp - Wm) / (2 * h), 1e-6 * std::fabs(dW) + 1e-16) << sorbentTable[i].name << " at " << A;
    }
  }
  double W, dW;
  EXPECT_FALSE(Korvella::sorbentCharacteristicCurve(Korvella::SORBENT_LITHIUMBROMIDE, 1e5, &W, &dW));
  EXPECT_EQ(W, -1);
  EXPECT_EQ(dW, -1);
}

TEST_F(SorptionPair, NamesAreRecognisedOnlyForWaterAndATableSorbent) {
  RecordingContext context;
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {{"KORVELLA.WATER|KORVELLA.SILIKAGELGRACE125", true},
               {"KORVELLA.WATER|KORVELLA.SilikagelGrace125", true},
               {"KORVELLA.WATER|KORVELLA.P2O5", true},
               {"KORVELLA.WATER|KORVELLA.AMMONIA", false},
               {"KORVELLA.WATER|KORVELLA.NAOH|KORVELLA.PAPER", false},
               {"KORVELLA.NAOH|KORVELLA.WATER", false},
               {"REFPROP.WATER|KORVELLA.NAOH", false}};
  for (const Case& c : cases) {
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(c.name, context);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(AdsorptionModel::ThisModelMightBeApplicable(info, context), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(info->ncAutodetect, 2u);
      EXPECT_EQ(info->state, TCMMIS_D_ncAndMaybeNameCompositionWereSet);
    }
    info->destroy(info);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST_F(SorptionPair, CorrelationsMeetPublishedValues) {
  RecordingContext context;
  AdsorptionModel* libr = model("LITHIUMBROMIDE", context);
  AdsorptionModel* naoh = model("NAOH", context);
  AdsorptionModel* zeolite = model("ZEOLITH4A", context);
  AdsorptionModel* paper = model("PAPER", context);
  AdsorptionModel* p2o5 = model("P2O5", context);
  ASSERT_TRUE(libr && naoh && zeolite && paper && p2o5);
  VLEFluidMixtureCache* c = libr->mixtureCache;
  struct Case {
    const char* what;
    double value, expected, tolerance;
  } cases[] = {
      {"LiBr 323.15 K, 0.5", libr->LiBr_p_Txi(323.15, 0.5, c), 3486.85, 5e-4},
      {"LiBr 300 K, 0", libr->LiBr_p_Txi(300, 0, c), waterVapourPressure(300), 5e-5},
      {"LiBr 450 K, 0", libr->LiBr_p_Txi(450, 0, c), waterVapourPressure(450), 5e-5},
      {"NaOH 300 K, 0", naoh->NaOH_p_Txi(300, 0, c), waterVapourPressure(300), 5e-5},
      {"NaOH 420 K, 0", naoh->NaOH_p_Txi(420, 0, c), waterVapourPressure(420), 5e-5},
      {"NaOH 300 K, 0.3", naoh->NaOH_p_Txi(300, 0.3, c), 1578.745, 1e-5},
      {"zeolite 4A highest loading", zeolite->ZeolithA4_p_Txi(293.15, 0.18 / 1.18, c), 247.339, 1e-5},
      {"zeolite 4A lowest loading", zeolite->ZeolithA4_p_Txi(293.15, 0.006 / 1.006, c), 0.431091, 1e-5},
      {"P2O5 300 K, 0.58", p2o5->P2O5_p_Txi(300, 0.58, c), 102.3, 1e-3},
  };
  for (const Case& k : cases) EXPECT_NEAR(k.value, k.expected, k.tolerance * k.expected) << k.what;
  // Paper never falls below 1e-4 of the vapour pressure, however dry.
  for (double T : {280.0, 350.0, 500.0})
    for (double xi : {1e-9, 1e-6, 1e-3, 0.05, 0.3})
      EXPECT_GE(paper->Paper_p_Txi(T, xi, c), 1e-4 * waterVapourPressure(T) * (1 - 5e-5)) << T << " " << xi;
  EXPECT_TRUE(context.take().empty());
}

// Rich lithium bromide solutions have water-equivalent temperatures down to
// 213 K, below the water table (235 K), where the pressure read a flat
// 22.67 Pa for 0.6 to 0.75 at 263.16 K; the formulation takes water's
// vapour-pressure equation at that temperature, written out here.
TEST_F(SorptionPair, LithiumBromideBelowTheWaterTableFollowsTheFormulation) {
  RecordingContext context;
  PairObject o("LITHIUMBROMIDE", 0.6, context);
  for (const auto& [T, w] : {std::pair{263.16, 0.5}, std::pair{263.16, 0.6}, std::pair{263.16, 0.7},
                             std::pair{263.16, 0.75}, std::pair{280.0, 0.72}, std::pair{293.16, 0.75}}) {
    SCOPED_TRACE(std::to_string(T) + " K, " + std::to_string(w));
    const double xi[2] = {w, 1 - w}, expected = lithiumBromidePressure(T, w);
    const double p = Korvella_VLEFluid_Cached_bubblePressure_Txi(T, xi, o);
    EXPECT_NEAR(p, expected, 1e-4 * expected);
    EXPECT_NEAR(Korvella_VLEFluid_Cached_bubbleTemperature_pxi(expected, xi, o), T, 1e-3);
  }
  double xiMin, xiMax, pMin, pMax, TMin, TMax;
  Korvella_VLEFluid_outerSaturationPropertyBounds(o, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
  EXPECT_NEAR(pMin, lithiumBromidePressure(263.16, 0.75), 1e-4 * pMin);
  EXPECT_NEAR(pMin, 1.937, 1e-3);
  EXPECT_TRUE(context.take().empty());
}

TEST_F(SorptionPair, SodiumHydroxideBlendsItsTemperatureRanges) {
  RecordingContext context;
  AdsorptionModel* m = model("NAOH", context);
  ASSERT_NE(m, nullptr);
  VLEFluidMixtureCache* c = m->mixtureCache;
  const double w = 0.3;
  // Above w = 0.2 each range is exactly exp(a/T + b), so the second range
  // follows from two of its own values away from any window.
  const double T1 = 345, T2 = 365, p1 = m->NaOH_p_Txi(T1, w, c), p2 = m->NaOH_p_Txi(T2, w, c);
  const double a = std::log(p1 / p2) / (1 / T1 - 1 / T2), b = std::log(p1) - a / T1;
  auto secondRange = [&](double T) { return std::exp(a / T + b); };
  const double first = m->NaOH_p_Txi(333.15, w, c);
  EXPECT_NEAR(m->NaOH_p_Txi(333.15 + 1e-9, w, c), 0.5 * (first + secondRange(333.15)), 1e-6 * first)
      << "the jump to the mean at 333.15 K";
  EXPECT_NEAR(m->NaOH_p_Txi(338.15, w, c), secondRange(338.15), 1e-9 * first) << "joined at 338.15 K";
  // The windows near 383 K and 453 K blend continuously over their width.
  for (double T : {378.15, 383.15, 388.15, 448.15, 453.15, 458.15}) {
    const double lo = m->NaOH_p_Txi(T - 1e-7, w, c), hi = m->NaOH_p_Txi(T + 1e-7, w, c);
    EXPECT_NEAR(lo, hi, 1e-6 * lo) << T;
  }
  EXPECT_TRUE(context.take().empty());
  const double outside = m->NaOH_p_Txi(350, 0.8, c);
  EXPECT_TRUE(std::isfinite(outside) && outside > 0);
  const auto texts = context.take();
  EXPECT_TRUE(textsContain(texts, "Mass fraction w=0.8 outside of polynimial definition range [0, 0.75]"));
  m->NaOH_p_Txi(270, 0.3, c);
  EXPECT_TRUE(textsContain(context.take(), "Temperature T=270 < 278.15 K, below polynimial definition range"));
}

TEST_F(SorptionPair, BoundsThroughTheInterface) {
  RecordingContext context;
  AdsorptionModel* libr = model("LITHIUMBROMIDE", context);
  ASSERT_NE(libr, nullptr);
  VLEFluidMixtureCache* c = libr->mixtureCache;
  {
    PairObject o("LITHIUMBROMIDE", 0.3);
    double xiMin, xiMax, pMin, pMax, TMin, TMax;
    Korvella_VLEFluid_outerSaturationPropertyBounds(o, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
    EXPECT_EQ(TMin, 263.16);
    EXPECT_EQ(TMax, 523.15);
    EXPECT_EQ(xiMin, 0);
    EXPECT_EQ(xiMax, 0.75);
    EXPECT_DOUBLE_EQ(pMin, libr->LiBr_p_Txi(263.16, 0.75, c));
    EXPECT_NEAR(pMax, waterVapourPressure(523.15), 5e-5 * pMax);
    const double inside[1] = {0.3}, outside[1] = {0.8};
    Korvella_VLEFluid_saturationPropertyBounds_xi(outside, o, &pMin, &pMax, &TMin, &TMax);
    EXPECT_EQ(pMin, -1);
    EXPECT_EQ(pMax, -1);
    EXPECT_EQ(TMin, -1);
    EXPECT_EQ(TMax, -1);
    Korvella_VLEFluid_saturationPropertyBounds_xi(inside, o, &pMin, &pMax, &TMin, &TMax);
    EXPECT_EQ(TMin, 263.16);
    EXPECT_EQ(TMax, 523.15);
    EXPECT_DOUBLE_EQ(pMin, libr->LiBr_p_Txi(263.16, 0.3, c));
    EXPECT_DOUBLE_EQ(pMax, libr->LiBr_p_Txi(523.15, 0.3, c));
  }
  {
    PairObject o("P2O5", 0.7);
    double xiMin, xiMax, pMin, pMax, TMin, TMax;
    Korvella_VLEFluid_outerSaturationPropertyBounds(o, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
    EXPECT_EQ(pMin, 1000);
    EXPECT_EQ(pMax, 1e6);
    EXPECT_EQ(xiMin, 0.58);
    EXPECT_EQ(xiMax, 0.82);
  }
  {
    PairObject o("NAOH", 0.6);
    const double xi[1] = {0.6};
    double pMin, pMax, TMin, TMax;
    Korvella_VLEFluid_saturationPropertyBounds_xi(xi, o, &pMin, &pMax, &TMin, &TMax);
    EXPECT_EQ(TMin, 333.15);
    EXPECT_EQ(TMax, 523.15);
  }
  EXPECT_TRUE(context.take().empty());
}

// Every pair's temperature range at a pressure is ordered where both ends
// exist.
TEST_F(SorptionPair, TemperatureRangeAtPressureIsOrdered) {
  RecordingContext context;
  for (const auto& sorbent : sorbentTable) {
    PairObject o(sorbent.name);
    ASSERT_NE(o.object, nullptr) << sorbent.name;
    int found = 0;
    for (double p : {500.0, 2000.0, 5000.0, 2e4, 1e5}) {
      double TMin, TMax;
      Korvella_VLEFluid_saturationPropertyBounds_p(p, o, &TMin, &TMax);
      if (TMin > 0 && TMax > 0) {
        ++found;
        EXPECT_LE(TMin, TMax) << sorbent.name << " at " << p;
      }
    }
    EXPECT_GT(found, 0) << sorbent.name;
  }
  context.take();
}

TEST_F(SorptionPair, EquilibriumCompositionMatchesTheDubininRelation) {
  RecordingContext context;
  PairObject o("SILIKAGELGRACE125");
  double dl, hl, pl, sl, Tl, xiV, dv, hv, pv, sv, Tv, xiL;
  Korvella_VLEFluid_saturationProperties_pT(1000, 300, o, &dl, &hl, &pl, &sl, &Tl, &xiV, &dv, &hv, &pv, &sv, &Tv,
                                            &xiL);
  const double A = kRWater * 300 * std::log(waterVapourPressure(300) / 1000), b = A / 1000;
  const double W = 1e-3 * (0.3545 + 5.66e-8 * b * b) / (1 + 4.13143e-5 * b * b);
  const double X = W * waterLiquidDensity(300);
  EXPECT_NEAR(xiV, X / (1 + X), 2e-5);
  EXPECT_NEAR(xiV, 0.135555, 2e-5);
  EXPECT_EQ(pl, 1000);
  EXPECT_EQ(Tl, 300);
  EXPECT_TRUE(context.take().empty());
}

// The composition at (p, T) is the inverse of the pressure at (T, xi), for
// every kind of sorbent and over the whole composition range at T (sodium
// hydroxide richer than 0.5 from 333.15 K on). Bubble and dew are one state
// of the pair, so both incipient compositions are the equilibrium one, also
// where the saturation at that point was set by temperature first.
TEST_F(SorptionPair, CompositionByPressureAndTemperatureInvertsThePressure) {
  RecordingContext context;
  for (const PairCase& k : kEquilibriumStates) {
    const double xi[2] = {k.xi, 1 - k.xi};
    PairObject byTemperature(k.sorbent, k.xi, context), byPressureAndTemperature(k.sorbent, k.xi, context);
    const double p = Korvella_VLEFluid_Cached_bubblePressure_Txi(k.T, xi, byTemperature);
    ASSERT_GT(p, 0) << k.sorbent << " " << k.xi;
    for (void* o : {byPressureAndTemperature.object, byTemperature.object}) {
      const SaturationAt sat(o, p, k.T);
      EXPECT_NEAR(sat.xiV, k.xi, 1e-7) << k.sorbent << " " << k.xi;
      EXPECT_NEAR(sat.xiL, k.xi, 1e-7) << k.sorbent << " " << k.xi;
      EXPECT_EQ(sat.pl, p);
      EXPECT_EQ(sat.Tl, k.T);
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// A saturation at (p, T) after one at the same T but another p is at the p
// asked for: the cache held the earlier one wherever only one of the two
// inputs had changed. The composition is the one whose bubble pressure at T
// is p.
TEST_F(SorptionPair, SaturationAtPressureAndTemperatureAfterOneAtTheSameTemperature) {
  const double T = 300;
  for (double p : {400.0, 1000.0}) {
    PairObject o("SILIKAGELGRACE125", 0.1);
    const double xi[2] = {0.1, 0.9};
    ASSERT_GT(Korvella_VLEFluid_Cached_bubblePressure_Txi(T, xi, o), 0);
    const SaturationAt sat(o, p, T);
    EXPECT_EQ(sat.pl, p);
    EXPECT_EQ(sat.Tl, T);
    ASSERT_GT(sat.xiV, 0) << p;
    PairObject check("SILIKAGELGRACE125", sat.xiV);
    const double back[2] = {sat.xiV, 1 - sat.xiV};
    EXPECT_NEAR(Korvella_VLEFluid_Cached_bubblePressure_Txi(T, back, check), p, 1e-6 * p) << p;
  }
}

// Beyond the potentials of its characteristic curve (above water's own
// vapour pressure, or drier than the Amax line) an adsorbent has no
// equilibrium at (p, T), as it has no pressure at (T, xi) there; the failed
// request leaves no composition of the state before it.
TEST_F(SorptionPair, NoCompositionBeyondTheCurvesPotentials) {
  RecordingContext context;
  const double T = 300, psat = waterVapourPressure(T);
  const double Amax = sorbentTable[Korvella::SORBENT_SILIKAGELGRACE125].Amax;
  PairObject o("SILIKAGELGRACE125", 0.1, context);
  ASSERT_NEAR(SaturationAt(o, 1000, T).xiV, 0.135555, 2e-5);
  EXPECT_TRUE(context.take().empty());
  for (double p : {1.2 * psat, 0.5 * psat * std::exp(-Amax / (kRWater * T))}) {
    const SaturationAt sat(o, p, T);
    EXPECT_EQ(sat.xiV, -1) << p;
    EXPECT_EQ(sat.xiL, -1) << p;
    EXPECT_EQ(sat.pl, -1) << p;
    EXPECT_TRUE(textsContain(context.take(), "no equilibrium composition")) << p;
  }
}

// The bubble temperature at a pressure returns the temperature whose bubble
// pressure it was, for each kind of sorbent.
TEST_F(SorptionPair, BubbleTemperatureInvertsBubblePressure) {
  RecordingContext context;
  for (const PairCase& k : kEquilibriumStates) {
    const std::string name = pairName(k.sorbent);
    const double xi[2] = {k.xi, 1 - k.xi};
    const double p = Korvella_VLEFluidFunctions_bubblePressure_Txi(k.T, xi, name.c_str(), 2);
    ASSERT_GT(p, 0) << k.sorbent;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, name.c_str(), 2), k.T, 1e-8 * k.T)
        << k.sorbent;
    // Absorbents and the explicit sorbents carry no saturation enthalpies.
    const double h = Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, xi, name.c_str(), 2);
    if (std::string(k.sorbent) == "LITHIUMBROMIDE" || std::string(k.sorbent) == "P2O5") {
      EXPECT_EQ(h, -1);
    }
  }
  context.take();
}

// (h_dew - h_bubble) - (h'' - h') is the heat of adsorption beyond that of
// condensation, R T^2 [(d ln p/dT)_xi - d ln psat/dT], both slopes from the
// library's own pressures.
TEST_F(SorptionPair, BubbleEnthalpyFollowsTheIsostere) {
  RecordingContext context;
  const double waterXi[1] = {1};
  for (const char* sorbent : {"SILIKAGELGRACE125", "ZEOLITH13X", "SILIKAGELGRACE127B"}) {
    const std::string name = pairName(sorbent);
    for (double T : {300.0, 325.0, 350.0}) {
      const double xi[2] = {0.1, 0.9}, dT = 0.01;
      auto lnp = [&](double t) { return std::log(Korvella_VLEFluidFunctions_bubblePressure_Txi(t, xi, name.c_str(), 2)); };
      auto lnpsat = [&](double t) {
        return std::log(Korvella_VLEFluidFunctions_bubblePressure_Txi(t, waterXi, "KORVELLA.WATER", 1));
      };
      const double p = std::exp(lnp(T));
      const double hBubble = Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, xi, name.c_str(), 2);
      const double hDew = Korvella_VLEFluidFunctions_dewSpecificEnthalpy_pxi(p, xi, name.c_str(), 2);
      const double hL = Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_Txi(T, waterXi, "KORVELLA.WATER", 1);
      const double hV = Korvella_VLEFluidFunctions_dewSpecificEnthalpy_Txi(T, waterXi, "KORVELLA.WATER", 1);
      const double slope = (lnp(T + dT) - lnp(T - dT)) / (2 * dT), slopeSat = (lnpsat(T + dT) - lnpsat(T - dT)) / (2 * dT);
      const double expected = kRWater * T * T * (slope - slopeSat);
      EXPECT_NEAR((hDew - hBubble) - (hV - hL), expected, 1e-3 * expected) << sorbent << " at " << T;
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// The characteristic curves run to 647.3 K, past water's critical
// temperature (647.096 K). From there on water has no liquid whose expansion
// the isostere takes: the bubble enthalpy came from the table's critical
// record at -1.3e19 J/kg. It has no value there; the pressure and the dew
// enthalpy, water's vapour at T, stand.
TEST_F(SorptionPair, NoBubbleEnthalpyAboveWatersCriticalTemperature) {
  RecordingContext context;
  const double waterXi[1] = {1};
  for (const char* sorbent : {"SILIKAGELGRACE125", "ZEOLITH13X"}) {
    const std::string name = pairName(sorbent);
    const double xi[2] = {0.05, 0.95};
    for (double T : {647.1, 647.2, 647.3}) {
      EXPECT_GT(Korvella_VLEFluidFunctions_bubblePressure_Txi(T, xi, name.c_str(), 2), 0) << sorbent << " " << T;
      EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_Txi(T, xi, name.c_str(), 2), -1)
          << sorbent << " " << T;
      EXPECT_EQ(Korvella_VLEFluidFunctions_dewSpecificEnthalpy_Txi(T, xi, name.c_str(), 2),
                Korvella_VLEFluidFunctions_dewSpecificEnthalpy_Txi(T, waterXi, "KORVELLA.WATER", 1))
          << sorbent << " " << T;
    }
  }
  context.take();
}

// At a curve's highest loading (its outer bound, on its Amin line) the
// potential found from the pressure comes back a rounding below Amin: the
// pressure was answered, but both enthalpies read -1 (zeolite 13X at 277.15
// K), while (p, T) there gave the composition. They are answered, the dew
// enthalpy water's saturated vapour at T and the bubble enthalpy that of the
// states just inside.
TEST_F(SorptionPair, EnthalpiesAtTheHighestLoading) {
  RecordingContext context;
  const double waterXi[1] = {1};
  for (const char* sorbent : {"SILIKAGELGRACE125", "ZEOLITH13X", "SILIKAGELGRACE127B"}) {
    PairObject pair(sorbent, 0.1, context);
    double xiMin, xiMax, pMin, pMax, TMin, TMax;
    Korvella_VLEFluid_outerSaturationPropertyBounds(pair, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
    const double xi[2] = {xiMax, 1 - xiMax};
    Korvella_VLEFluid_saturationPropertyBounds_xi(xi, pair, &pMin, &pMax, &TMin, &TMax);
    ASSERT_GT(TMin, 0) << sorbent;
    const double T = TMin;
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, pair), 0) << sorbent;
    const double hDew = Korvella_VLEFluidFunctions_dewSpecificEnthalpy_Txi(T, waterXi, "KORVELLA.WATER", 1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(T, xi, pair), hDew) << sorbent;
    const double h = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi(T, xi, pair);
    const double inside[2] = {xiMax * (1 - 1e-6), 1 - xiMax * (1 - 1e-6)};
    const double hInside = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi(T, inside, pair);
    ASSERT_NE(hInside, -1) << sorbent;
    // Against the heat of sorption, the scale of the bubble enthalpy.
    EXPECT_NEAR(h, hInside, 1e-4 * (hDew - hInside)) << sorbent;
  }
  for (const std::string& m : context.take())
    if (m.find("Warning") == std::string::npos) ADD_FAILURE() << m;
}

TEST_F(SorptionPair, LinesModelRecordsAndCaches) {
  RecordingContext context;
  AdsorptionModel* m = model("SILIKAGELGRACE125", context);
  AdsorptionModel* zeolite = model("ZEOLITH4A", context);
  ASSERT_TRUE(m && zeolite);
  VLEFluidMixtureCache* c = m->ConstructProperties(7, 2, context, true);
  m->prepareProperties(c);
  // Outside the band of the two line compositions there is no pressure.
  const double xi1 = m->DubininModel__xi_Aminline_T(320, c), xi2 = m->DubininModel__xi_Amaxline_T(320, c);
  EXPECT_EQ(m->DubininModel__p_Txi(320, std::max(xi1, xi2) * 1.01, c), -1);
  EXPECT_EQ(m->DubininModel__p_Txi(320, std::min(xi1, xi2) * 0.99, c), -1);
  EXPECT_GT(m->DubininModel__p_Txi(320, 0.5 * (xi1 + xi2), c), 0);
  // Where the band narrows towards one end of the temperature range, the
  // range found keeps the composition inside the band at both ends.
  for (double xi : {0.5 * (m->xi_Aminline_Tmin + m->xi_Aminline_Tmax),
                    0.5 * (m->xi_Amaxline_Tmin + m->xi_Amaxline_Tmax)}) {
    double pMin, pMax, TMin, TMax;
    m->pT_minmax_xi(xi, &pMin, &pMax, &TMin, &TMax, c);
    EXPECT_GT(pMin, 0) << xi;
    EXPECT_GT(pMax, pMin) << xi;
    EXPECT_LT(TMin, TMax) << xi;
    EXPECT_TRUE(TMin > m->T_min || TMax < m->T_max) << xi;
  }
  // Below the Amin line's lowest pressure the line is held at T_min.
  double T = 0;
  EXPECT_EQ(m->Tsat_pn_code(0.5 * m->p_Aminline_Tmin, 0, &T, c), 0);
  EXPECT_EQ(T, m->T_min);
  EXPECT_EQ(zeolite->M_i_n(1, c), -1);
  EXPECT_EQ(m->M_i_n(1, c), 0.06008);
  // The bubble and dew pressures survive preparation; the cricondenbar step
  // then sets water's critical point.
  c->state_l_bubble.p = c->state_v_dew.p = 1234;
  m->prepareProperties(c);
  EXPECT_EQ(c->state_l_bubble.p, 1234);
  EXPECT_EQ(c->state_v_dew.p, 1234);
  EXPECT_EQ(c->state_ccb.p, -1);
  m->computeCricondenbar_xi(nullptr, c);
  EXPECT_NEAR(c->state_ccb.p, 22.064e6, 1e3);
  EXPECT_NEAR(c->state_ccb.T, 647.096, 1e-9);
  double lo = -5, hi = -5;
  m->xiBubbleMinMax_p(1e4, &lo, &hi, c);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  m->DestroyProperties(c);
  EXPECT_TRUE(context.take().empty());
}

// A state the pair cannot be in fails with a message rather than leaving a
// temperature of -1 behind.
TEST_F(SorptionPair, SaturationWithoutEquilibriumFails) {
  RecordingContext context;
  const std::string name = pairName("LITHIUMBROMIDE");
  const double xi[2] = {0.3, 0.7};
  EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(1e8, xi, name.c_str(), 2), -1);
  const double beyond[2] = {0.9, 0.1};
  EXPECT_EQ(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(1e4, beyond, name.c_str(), 2), -1);
}

TEST(SorptionCatalogue, TwentyFourPairsAfterWaterAndAmmonia) {
  freeMemoryGlobal();
  ASSERT_TRUE(Gb_appendAdsorptionAndAbsorptionName("KORVELLA.WATER|KORVELLA.AMMONIA", "Water & Ammonia"));
  Korvella::appendAdsorptionNamesToGlobalList();
  ASSERT_EQ(Globals_numberOfAdsorptionAndAbsorptionNames, 24);
  EXPECT_STREQ(Globals_AdsorptionAndAbsorptionNames[0], "KORVELLA.WATER|KORVELLA.AMMONIA");
  EXPECT_STREQ(Globals_AdsorptionAndAbsorptionNames[1], "KORVELLA.WATER|KORVELLA.SELECTIVEWATERSORBENT1L");
  EXPECT_STREQ(Globals_PrettyAdsorptionAndAbsorptionNames[1], "Water & Selective Water Sorbent 1L");
  EXPECT_STREQ(Globals_AdsorptionAndAbsorptionNames[23], "KORVELLA.WATER|KORVELLA.P2O5");
  EXPECT_STREQ(Globals_PrettyAdsorptionAndAbsorptionNames[23], "Water & Phosphoric Acid (P2O5)");
  // A second append stops at the catalogue's end instead of overrunning it.
  Korvella::appendAdsorptionNamesToGlobalList();
  Korvella::appendAdsorptionNamesToGlobalList();
  EXPECT_EQ(Globals_numberOfAdsorptionAndAbsorptionNames, 50);
  freeMemoryGlobal();
  EXPECT_EQ(Globals_numberOfAdsorptionAndAbsorptionNames, 0);
  EXPECT_EQ(Globals_numberOfPrettyAdsorptionAndAbsorptionNames, 0);
}

}  // namespace

namespace {

// A pair has no state of its own at (p, h), also where h lies between its
// bubble and dew enthalpies: there the state machine once mixed the phase
// records the pair never computes, and answered a quality, a density of
// 1e-12 kg/m3, a speed of sound of 1e12 m/s and a cv that was not a number.
// Every enthalpy across the two lines fails like the others, with a message,
// and no value is a stand-in that reached the interface.
TEST_F(SorptionPair, NoStateByPressureAndEnthalpyBetweenTheLines) {
  RecordingContext context;
  for (const PairCase& c : {PairCase{"ZEOLITH13X", 0.1, 340}, PairCase{"SILIKAGELGRACE125", 0.1, 320},
                            PairCase{"SILIKAGELN", 0.08, 330}}) {
    SCOPED_TRACE(c.sorbent);
    PairObject o(c.sorbent, c.xi, context);
    ASSERT_NE(o.object, nullptr);
    const double xi[1] = {c.xi};
    const double p = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(c.T, xi, o);
    ASSERT_GT(p, 0);
    const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, o);
    const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, o);
    ASSERT_LT(hl, hv);
    context.take();
    for (double f : {-0.2, 0.1, 0.5, 0.9, 1.2}) {
      const double h = hl + f * (hv - hl);
      SCOPED_TRACE(h);
      double a[10], d, s, T;
      Korvella_VLEFluid_additionalProperties_phxi(p, h, xi, o, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7,
                                                  a + 8, a + 9);
      for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], -1) << i;
      Korvella_VLEFluid_properties_phxi(p, h, xi, o, &d, &s, &T);
      EXPECT_EQ(d, -1);
      EXPECT_EQ(s, -1);
      EXPECT_EQ(T, -1);
      const std::vector<std::string> texts = context.take();
      EXPECT_TRUE(textsContain(texts, "No state found")) << (texts.empty() ? "" : texts[0]);
      EXPECT_FALSE(textsContain(texts, "does not compute this value"));
    }
  }
}

}  // namespace

namespace {

// A pair's critical point is water's (647.096 K, 22.064 MPa) for every
// composition, and no getter of it may depend on the getter called before:
// the critical and cricondenbar temperatures read -1 until a step at a
// temperature had run on the object.
TEST_F(SorptionPair, CriticalPointIsWatersWhicheverGetterComesFirst) {
  using Getter = double (*)(const double*, void*);
  const Getter getters[] = {Korvella_VLEFluidObjectFunctions_criticalTemperature_xi,
                            Korvella_VLEFluidObjectFunctions_cricondenbarTemperature_xi,
                            Korvella_VLEFluidObjectFunctions_cricondenthermTemperature_xi};
  const double xi[2] = {0.1, 0.9};
  for (Getter first : getters) {
    PairObject pair("SILIKAGELGRACE125");
    ASSERT_TRUE(pair.object);
    first(xi, pair);
    for (Getter g : getters) EXPECT_DOUBLE_EQ(g(xi, pair), 647.096);
    EXPECT_DOUBLE_EQ(Korvella_VLEFluidObjectFunctions_criticalPressure_xi(xi, pair), 22.064e6);
  }
}

}  // namespace

namespace {

// Outside its own region (the pair's temperature range, and for a
// correlation the compositions it spans at T) a pair has no equilibrium: its
// formulas went on to answer 22.064 MPa for a lithium bromide fraction of
// 0.99, 1e-14 Pa for phosphoric acid of 0.9, and 20 MPa for silica gel at
// 700 K. Each such state is one that the pair's own bounds for the
// composition exclude, and it fails by temperature and by (p, T) alike.
TEST_F(SorptionPair, NoEquilibriumOutsideThePairsRegion) {
  RecordingContext context;
  const PairCase outside[] = {{"LITHIUMBROMIDE", 0.99, 300}, {"LITHIUMBROMIDE", 0.8, 300},
                              {"LITHIUMBROMIDE", 0.5, 600},  {"NAOH", 0.6, 300},
                              {"NAOH", 0.3, 250},            {"P2O5", 0.9, 300},
                              {"PAPER", 0.9, 300},           {"ZEOLITH4A", 0.1, 250},
                              {"SILIKAGELGRACE125", 0.1, 200}, {"SILIKAGELGRACE125", 0.1, 700}};
  for (const PairCase& k : outside) {
    SCOPED_TRACE(std::string(k.sorbent) + " " + std::to_string(k.xi) + " " + std::to_string(k.T));
    PairObject o(k.sorbent, k.xi, context);
    ASSERT_NE(o.object, nullptr);
    const double xi[2] = {k.xi, 1 - k.xi};
    double pMin, pMax, TMin, TMax;
    Korvella_VLEFluid_saturationPropertyBounds_xi(xi, o, &pMin, &pMax, &TMin, &TMax);
    EXPECT_TRUE(TMin < 0 || k.T < TMin || k.T > TMax);
    context.take();
    EXPECT_EQ(Korvella_VLEFluid_Cached_bubblePressure_Txi(k.T, xi, o), -1);
    EXPECT_EQ(Korvella_VLEFluid_Cached_dewPressure_Txi(k.T, xi, o), -1);
    EXPECT_TRUE(textsContain(context.take(), "no equilibrium pressure"));
    const SaturationAt sat(o, 1000, k.T);
    if (k.T < 263.16 || k.T > 647.3) {
      EXPECT_EQ(sat.pl, -1);
      EXPECT_EQ(sat.xiV, -1);
      EXPECT_TRUE(textsContain(context.take(), "no equilibrium composition"));
    }
  }
}

// A bubble pressure beyond the pair's pressure range is refused, as the
// bubble temperature at that pressure is: phosphoric acid's range is fixed
// (1 kPa to 1 MPa) and answered 3.85 Pa at 273.15 K, and dilute sodium
// hydroxide answered 3.998 MPa at 523.15 K, above water's own 3.976 MPa;
// the composition of the acid at 4 Pa and 273.15 K was answered too.
// At the outermost compositions of an adsorbent the temperature range stays
// inside the pair's, not inverted 1 mK beyond its end.
TEST_F(SorptionPair, NoPressureBeyondThePairsPressureRange) {
  RecordingContext context;
  const PairCase beyond[] = {{"P2O5", 0.652, 273.15}, {"P2O5", 0.58, 623.15}, {"NAOH", 0.0075, 523.15}};
  for (const PairCase& k : beyond) {
    PairObject o(k.sorbent, k.xi, context);
    const double xi[2] = {k.xi, 1 - k.xi};
    EXPECT_EQ(Korvella_VLEFluid_Cached_bubblePressure_Txi(k.T, xi, o), -1) << k.sorbent << " " << k.xi;
    EXPECT_TRUE(textsContain(context.take(), "no equilibrium pressure")) << k.sorbent;
  }
  // Nor a composition at such a pressure.
  for (const auto& [p, T] : {std::pair{4.0, 273.15}, std::pair{5e6, 623.15}}) {
    PairObject acid("P2O5", 0.7, context);
    const SaturationAt sat(acid, p, T);
    EXPECT_EQ(sat.xiV, -1) << p;
    EXPECT_EQ(sat.pl, -1) << p;
    EXPECT_TRUE(textsContain(context.take(), "no equilibrium composition")) << p;
  }
  PairObject o("SILIKAGELGRACE125", 0.1, context);
  double xiMin, xiMax, pMin, pMax, TMin, TMax;
  Korvella_VLEFluid_outerSaturationPropertyBounds(o, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
  for (double edge : {xiMin, xiMax}) {
    const double xi[2] = {edge, 1 - edge};
    double lo, hi;
    Korvella_VLEFluid_saturationPropertyBounds_xi(xi, o, &pMin, &pMax, &lo, &hi);
    EXPECT_LE(TMin, lo) << edge;
    EXPECT_LE(lo, hi) << edge;
    EXPECT_LE(hi, TMax) << edge;
  }
  context.take();
}

// The pressure range of a composition ends where the pressure meets the
// pair's own range, not at the temperature range's end: phosphoric acid of
// 0.58 was named 6.35 Pa to 5.78 MPa over 273.15 K to 623.15 K against the
// fixed 1 kPa to 1 MPa, and dilute sodium hydroxide 4.0 MPa at 523.15 K, above
// water's own; the temperatures named at those ends were then refused. The
// acid's ends follow from its formula here: log10(p/kPa) is a quadratic in 1/T.
TEST_F(SorptionPair, RangeOfACompositionStaysInsideThePairsPressures) {
  RecordingContext context;
  const double pMinPair = 1000, pMaxPair = 1e6;
  auto acidTemperature = [](double w, double p) {
    const std::array<double, 3> P = phosphoricAcidTerms(w);
    const double a = P[2], b = P[1], k = P[0] - std::log10(p / 1000);
    for (double sign : {-1.0, 1.0}) {
      const double u = (-b + sign * std::sqrt(b * b - 4 * a * k)) / (2 * a);
      if (u >= 1 / 623.15 && u <= 1 / 273.15) return 1 / u;
    }
    return -1.0;
  };
  struct Case {
    const char* sorbent;
    double xi, pMaxPair, TLow, THigh;  // -1: the end of the temperature range
  } cases[] = {{"P2O5", 0.58, pMaxPair, acidTemperature(0.58, pMinPair), acidTemperature(0.58, pMaxPair)},
               {"P2O5", 0.66, pMaxPair, acidTemperature(0.66, pMinPair), acidTemperature(0.66, pMaxPair)},
               {"P2O5", 0.76, pMaxPair, acidTemperature(0.76, pMinPair), 623.15},
               {"NAOH", 0.0075, waterVapourPressure(523.15), 278.15, -1},
               {"NAOH", 0.03, waterVapourPressure(523.15), 278.15, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.sorbent) + " " + std::to_string(k.xi));
    PairObject o(k.sorbent, k.xi, context);
    const double xi[2] = {k.xi, 1 - k.xi};
    double pMin, pMax, TMin, TMax;
    Korvella_VLEFluid_saturationPropertyBounds_xi(xi, o, &pMin, &pMax, &TMin, &TMax);
    ASSERT_GT(TMin, 0);
    EXPECT_NEAR(TMin, k.TLow, 1e-6 * k.TLow);
    if (k.THigh > 0) {
      EXPECT_NEAR(TMax, k.THigh, 1e-6 * k.THigh);
    } else {
      EXPECT_LT(TMax, 523.15);
    }
    if (std::string(k.sorbent) == "P2O5") {
      EXPECT_NEAR(pMin, pMinPair, 1e-9 * pMinPair);
    }
    EXPECT_LE(pMax, k.pMaxPair * (1 + 5e-5));
    // Every end named is a state the pair answers.
    EXPECT_GT(Korvella_VLEFluid_Cached_bubblePressure_Txi(TMin, xi, o), 0);
    EXPECT_GT(Korvella_VLEFluid_Cached_bubblePressure_Txi(TMax, xi, o), 0);
    EXPECT_NEAR(Korvella_VLEFluid_Cached_bubbleTemperature_pxi(pMin, xi, o), TMin, 1e-8 * TMin);
    EXPECT_NEAR(Korvella_VLEFluid_Cached_bubbleTemperature_pxi(pMax, xi, o), TMax, 1e-8 * TMax);
    EXPECT_TRUE(context.take().empty());
  }
}

// At either end of the temperature range at a pressure the state lies on an
// end of the pair's compositions, where the composition search met residuals
// rounded to the same side of 0 and answered none (lithium bromide at 1 kPa
// and 280.9 K, pure water there). The composition found reproduces the
// pressure by the published formula.
TEST_F(SorptionPair, CompositionAtTheEndsOfTheTemperatureRangeAtPressure) {
  RecordingContext context;
  const struct {
    const char* sorbent;
    double p;
    double (*pressure)(double T, double xi);
  } cases[] = {
      {"LITHIUMBROMIDE", 1053.11, lithiumBromidePressure},
      {"LITHIUMBROMIDE", 13.4516, lithiumBromidePressure},
      {"P2O5", 1258.93, phosphoricAcidPressure},
      {"P2O5", 3981.07, phosphoricAcidPressure},
      {"ZEOLITH4A", 2.47705,
       [](double T, double xi) {
         const double theta = (xi / (1 - xi)) / 0.1896;
         return theta / (5.62e-11 * std::exp(51240 / (8.314459848 * T))) / (1 - theta);
       }},
  };
  for (const auto& k : cases) {
    PairObject o(k.sorbent, 0.5, context);
    double TMin, TMax;
    Korvella_VLEFluid_saturationPropertyBounds_p(k.p, o, &TMin, &TMax);
    ASSERT_GT(TMin, 0) << k.sorbent;
    for (double T : {TMin, TMax}) {
      SCOPED_TRACE(std::string(k.sorbent) + " " + std::to_string(k.p) + " Pa, " + std::to_string(T) + " K");
      const SaturationAt sat(o, k.p, T);
      ASSERT_GE(sat.xiV, 0);
      EXPECT_NEAR(k.pressure(T, sat.xiV), k.p, 1e-4 * k.p);
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// The line of a sorbent's highest loading follows water's liquid density and
// peaks with it at 277.13 K (999.97 kg/m3), above its value at the range's
// lower end. Compositions up to the peak are the pair's: by temperature they
// were answered, by pressure refused, and the outer range ended below them.
TEST_F(SorptionPair, LoadingsUpToWatersDensityMaximum) {
  RecordingContext context;
  const double T = 277.13, b = 11.0;  // SILIKAGELGRACE125's lowest potential, kJ/kg
  const double X = 1e-3 * (0.3545 + 5.66e-8 * b * b) / (1 + 4.13143e-5 * b * b) * 999.97;
  const double xi[2] = {X / (1 + X) - 2e-5, 1 - X / (1 + X) + 2e-5};
  PairObject o("SILIKAGELGRACE125", xi[0], context);
  double xiMin, xiMax, pMin, pMax, TMin, TMax;
  Korvella_VLEFluid_outerSaturationPropertyBounds(o, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
  EXPECT_GT(xiMax, xi[0]);
  EXPECT_LT(xiMax, X / (1 + X) + 1e-5);
  Korvella_VLEFluid_saturationPropertyBounds_xi(xi, o, &pMin, &pMax, &TMin, &TMax);
  EXPECT_GT(TMin, 263.16 + 1);
  EXPECT_LT(TMin, T);
  EXPECT_GT(TMax, T);
  const double p = Korvella_VLEFluid_Cached_bubblePressure_Txi(T, xi, o);
  ASSERT_GT(p, 0);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, pairName("SILIKAGELGRACE125").c_str(), 2), T,
              1e-6);
  EXPECT_TRUE(context.take().empty());
}

// The pair's saturated vapour is water vapour at T: its dew enthalpy is
// water's h''(T) on the scale of the water fluid (IAPWS-95, u = s = 0 for the
// liquid at the triple point), not 2 MJ/kg below it.
TEST_F(SorptionPair, DewEnthalpyIsWatersSaturatedVapour) {
  RecordingContext context;
  struct Case {
    double T, hVapour;  // IAPWS-95 saturation table, J/kg
  } cases[] = {{275, 2504289.95}, {450, 2774410.78}};
  for (const Case& c : cases) {
    // A composition inside the band: the loading at A = 300 kJ/kg.
    const double b = 300, W = 1e-3 * (0.3545 + 5.66e-8 * b * b) / (1 + 4.13143e-5 * b * b);
    const double X = W * waterLiquidDensity(c.T), xi[2] = {X / (1 + X), 1 / (1 + X)};
    PairObject o("SILIKAGELGRACE125", xi[0], context);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(c.T, xi, o), c.hVapour, 50) << c.T;
    const double p = Korvella_VLEFluid_Cached_bubblePressure_Txi(c.T, xi, o);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, o), c.hVapour, 50) << c.T;
  }
  EXPECT_TRUE(context.take().empty());
}

}  // namespace

namespace {

// An adsorbent at pressure p lies between its two lines: from the Amin
// line's temperature up to the Amax line's, or up to the range's end where
// the Amax line reaches p only beyond it. At 1 MPa silica gel answered the
// range as (-1, 455.3 K), its lower end given as the upper; a pressure below
// both lines within the range has no temperatures at all.
TEST_F(SorptionPair, TemperatureRangeOfAnAdsorbentAtPressure) {
  RecordingContext context;
  const double Amin = sorbentTable[Korvella::SORBENT_SILIKAGELGRACE125].Amin;
  auto lineTemperature = [&](double p) {
    double lo = 300, hi = 640;
    for (int i = 0; i < 200; ++i) {
      const double T = 0.5 * (lo + hi);
      (waterVapourPressure(T) * std::exp(-Amin / (kRWater * T)) < p ? lo : hi) = T;
    }
    return 0.5 * (lo + hi);
  };
  PairObject o("SILIKAGELGRACE125", 0.1, context);
  for (double p : {1e6, 5e6}) {
    double TMin, TMax;
    Korvella_VLEFluid_saturationPropertyBounds_p(p, o, &TMin, &TMax);
    EXPECT_NEAR(TMin, lineTemperature(p), 0.01) << p;
    EXPECT_EQ(TMax, 647.3) << p;
  }
  double TMin, TMax;
  Korvella_VLEFluid_saturationPropertyBounds_p(1e-4, o, &TMin, &TMax);
  EXPECT_EQ(TMin, -1);
  EXPECT_EQ(TMax, -1);
  context.take();
}

}  // namespace

namespace {

// A failed saturation by temperature or by pressure on an object is no
// failure of the composition at (p, T) asked next: every such request after
// it answered -1 for all values, without a message, until a saturation by
// p or T succeeded again.
TEST_F(SorptionPair, CompositionAtPressureAndTemperatureAfterAFailedSaturation) {
  RecordingContext context;
  const double inBand[2] = {0.1, 0.9}, beyond[2] = {0.5, 0.5};
  const double A = kRWater * 300 * std::log(waterVapourPressure(300) / 1000), b = A / 1000;
  const double W = 1e-3 * (0.3545 + 5.66e-8 * b * b) / (1 + 4.13143e-5 * b * b);
  const double X = W * waterLiquidDensity(300), expected = X / (1 + X);
  using Failing = void (*)(void*, const double*, const double*);
  const Failing failing[] = {
      [](void* o, const double*, const double* out) { Korvella_VLEFluid_Cached_bubblePressure_Txi(300, out, o); },
      [](void* o, const double* in, const double*) { Korvella_VLEFluid_Cached_bubbleTemperature_pxi(1e9, in, o); }};
  for (Failing fail : failing) {
    PairObject o("SILIKAGELGRACE125", 0.1, context);
    fail(o, inBand, beyond);
    EXPECT_FALSE(context.take().empty());
    // Asked twice: the second answer is the cache's.
    for (int ask = 0; ask < 2; ++ask) {
      const SaturationAt sat(o, 1000, 300);
      EXPECT_NEAR(sat.xiV, expected, 2e-5) << ask;
      EXPECT_NEAR(sat.xiL, expected, 2e-5) << ask;
      EXPECT_EQ(sat.pl, 1000);
      EXPECT_EQ(sat.Tl, 300);
    }
  }
  EXPECT_TRUE(context.take().empty());
}

}  // namespace

namespace {

// Sodium hydroxide: p = 1000 exp(A(w)/T + B(w)) in four temperature ranges
// with sixth-order polynomials in the mass fraction, blended over 10 K
// windows, and joined to water's vapour pressure below w = 0.2.
double sodiumHydroxidePressure(double T, double w) {
  // Per temperature range: the coefficients of A(w) and of B(w), by power of w.
  const double A[4][7] = {
      {-5061.4018, -3269.2402, 27051.6821, -99733.4795, 97148.1485, 0, 0},
      {-5608.1224, 14906.1512, -136499.5584, 606677.0573, -1482084.6722, 1792332.8208, -831606.4905},
      {-5084.9593, 6339.3593, -56454.701, 227989.9627, -537973.6115, 638423.975, -290543.8187},
      {-4892.6006, 4733.6954, -34852.2845, 124922.1959, -296693.6959, 368415.221, -176101.2733}};
  const double B[4][7] = {
      {18.2267, 7.9925, -72.8412, 250.4581, -246.4682, 0, 0},
      {19.6651, -41.0859, 366.4877, -1631.018, 3909.9505, -4654.5684, 2134.7606},
      {18.2612, -17.6805, 149.1979, -611.5151, 1388.4817, -1591.5001, 704.6893},
      {17.7323, -11.744, 81.6499, -299.4512, 665.3126, -780.4725, 356.856}};
  auto range = [&](int g) {
    double a = 0, b = 0;
    for (int k = 6; k >= 0; --k) a = a * w + A[g][k], b = b * w + B[g][k];
    return 1000 * std::exp(a / T + b);
  };
  const int g = T <= 338.15 && w <= 0.5 ? 0 : T <= 388.15 ? 1 : T <= 458.15 ? 2 : 3;
  double p = range(g);
  const double c = g == 0 ? (T - 328.15) / 10 : g == 1 ? (T - 378.15) / 10 : (T - 448.15) / 10;
  if (g < 3 && c >= 0 && c <= 1 && (g > 0 || T > 333.15)) p += c * (range(g + 1) - p);
  if (w < 0.2) {
    const double psat = waterVapourPressure(T), r = 1 - w / 0.2;
    p = psat + (p - psat) * (1 - r * r);
  }
  return p;
}

// Where the published fits give one pressure at T to two compositions (near
// pure water sodium hydroxide's pressure rises above water's first, at 0.5
// its two fits meet with a step up to 338.15 K; phosphoric acid's pressure
// rises with the acid up to about 0.61 below 450 K), the composition at
// (p, T) is the richest of them: the same from call to call and from a new
// object, reproducing p, and its bubble pressure and temperature lead back
// to the same (p, T). These (p, T) were refused, with a solver message.
TEST_F(SorptionPair, TwoCompositionsAtOnePressureGiveTheRichest) {
  RecordingContext context;
  const struct {
    const char* sorbent;
    double T, w, hi;
    double (*pressure)(double T, double w);
  } cases[] = {{"NAOH", 300, 0.01, 0.5, sodiumHydroxidePressure},
               {"NAOH", 480, 0.005, 0.75, sodiumHydroxidePressure},
               {"NAOH", 335, 0.5, 0.75, sodiumHydroxidePressure},
               {"P2O5", 350, 0.59, 0.82, phosphoricAcidPressure},
               {"P2O5", 390, 0.585, 0.82, phosphoricAcidPressure}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.sorbent) + " " + std::to_string(k.T) + " K, " + std::to_string(k.w));
    const double p = k.pressure(k.T, k.w);
    // The richest composition with that pressure, from the rich end down.
    double a = k.hi, b = k.hi;
    const int n = 20000;
    for (int i = 1; i <= n && (k.pressure(k.T, a) - p) * (k.pressure(k.T, b) - p) > 0; ++i)
      b = a, a = k.hi - (k.hi - k.w) * i / n;
    ASSERT_LE((k.pressure(k.T, a) - p) * (k.pressure(k.T, b) - p), 0);
    for (int i = 0; i < 60; ++i) {
      const double m = 0.5 * (a + b);
      ((k.pressure(k.T, m) - p) * (k.pressure(k.T, b) - p) <= 0 ? a : b) = m;
    }
    const double richest = 0.5 * (a + b);
    ASSERT_GT(richest, k.w + 1e-4);
    // The fits below w = 0.2 lean on water's vapour pressure, which the
    // published auxiliary equation gives to 2.5e-5; where the pressure is
    // nearly flat in w that moves the root by up to 1e-4.
    for (int object = 0; object < 2; ++object) {
      PairObject o(k.sorbent, 0.3, context);
      double first = -1;
      for (int ask = 0; ask < 2; ++ask) {
        const SaturationAt sat(o, p, k.T);
        EXPECT_NEAR(sat.xiV, richest, 3e-4) << ask;
        EXPECT_EQ(sat.xiL, sat.xiV) << ask;
        EXPECT_NEAR(k.pressure(k.T, sat.xiV), p, 5e-5 * p);
        if (ask == 0) first = sat.xiV;
        EXPECT_EQ(sat.xiV, first);
      }
      const double xi[2] = {first, 1 - first};
      PairObject back(k.sorbent, 0.3, context);
      EXPECT_NEAR(Korvella_VLEFluid_Cached_bubblePressure_Txi(k.T, xi, back), p, 2e-7 * p);
      PairObject backT(k.sorbent, 0.3, context);
      EXPECT_NEAR(Korvella_VLEFluid_Cached_bubbleTemperature_pxi(p, xi, backT), k.T, 1e-6);
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// Sodium hydroxide's pressure steps at 333.15 K, where its dilute fit starts
// to blend into the next: up at 0.3, so a pressure within the step has no
// temperature (it was answered 333.15 K, whose pressure is 0.4 % off), and
// down at 0.025, so a pressure next to it has a temperature on either side:
// the lower one is answered.
TEST_F(SorptionPair, TemperatureAcrossSodiumHydroxidesStep) {
  RecordingContext context;
  const double step = 333.15;
  for (double w : {0.3, 0.025}) {
    SCOPED_TRACE(w);
    const double below = sodiumHydroxidePressure(step, w), above = sodiumHydroxidePressure(step + 1e-9, w);
    ASSERT_GT(std::fabs(above - below), 0.004 * below);
    const double p = 0.5 * (below + above), xi[2] = {w, 1 - w};
    PairObject o("NAOH", w, context);
    const double T = Korvella_VLEFluid_Cached_bubbleTemperature_pxi(p, xi, o);
    if (above > below) {
      EXPECT_EQ(T, -1);
      EXPECT_TRUE(textsContain(context.take(), "no equilibrium temperature"));
      continue;
    }
    double a = 300, b = step;
    ASSERT_LT(sodiumHydroxidePressure(a, w), p);
    for (int i = 0; i < 60; ++i) (sodiumHydroxidePressure(0.5 * (a + b), w) < p ? a : b) = 0.5 * (a + b);
    EXPECT_NEAR(T, 0.5 * (a + b), 2e-3);
    EXPECT_NEAR(sodiumHydroxidePressure(T, w), p, 5e-5 * p);
    EXPECT_TRUE(context.take().empty());
  }
}

// Phosphoric acid's pressure at T peaks near 0.61 below about 450 K, above
// that of 0.58, so its lowest temperature at p is where that peak reaches p:
// the bounds gave the temperature of 0.58 (350.48 K at 4 kPa), below which
// (p, T) was still answered a composition.
TEST_F(SorptionPair, AcidsLowestTemperatureAtPressureIsWhereItsPeakReachesIt) {
  RecordingContext context;
  const double p = 4000;
  auto peak = [](double T) {
    double highest = 0;
    for (int i = 0; i <= 24000; ++i) highest = std::max(highest, phosphoricAcidPressure(T, 0.58 + 1e-5 * i));
    return highest;
  };
  double a = 330, b = 360;
  ASSERT_LT(peak(a), p);
  ASSERT_GT(peak(b), p);
  for (int i = 0; i < 40; ++i) (peak(0.5 * (a + b)) < p ? a : b) = 0.5 * (a + b);
  const double lowest = 0.5 * (a + b);
  PairObject o("P2O5", 0.7, context);
  double TMin, TMax;
  Korvella_VLEFluid_saturationPropertyBounds_p(p, o, &TMin, &TMax);
  EXPECT_NEAR(TMin, lowest, 1e-4);
  EXPECT_GT(TMax, TMin);
  const SaturationAt at(o, p, TMin);
  ASSERT_GT(at.xiV, 0);
  EXPECT_NEAR(phosphoricAcidPressure(TMin, at.xiV), p, 1e-6 * p);
  EXPECT_TRUE(context.take().empty());
  EXPECT_EQ(SaturationAt(o, p, TMin - 0.01).xiV, -1);
  EXPECT_TRUE(textsContain(context.take(), "no equilibrium composition"));
}

}  // namespace

namespace {

// Near pure water sodium hydroxide's pressure rises above water's own (by
// 2 % at 278 K), so its lowest temperature at p is where that peak over the
// compositions reaches p, below water's saturation temperature, which the
// bounds gave: colder states were still answered a composition. At 333.15 K
// the peak falls back to water's pressure, where the dilute fit starts to
// blend into the next, so a pressure between the two is reached first below
// the step; and above about 370 K the peak again lies above water's.
TEST_F(SorptionPair, SodiumHydroxidesLowestTemperatureAtPressureIsWhereItsPeakReachesIt) {
  RecordingContext context;
  auto peak = [](double T) {
    double highest = 0;
    for (int i = 0; i <= 10000; ++i) highest = std::max(highest, sodiumHydroxidePressure(T, 2e-5 * i));
    return highest;
  };
  const double step = 333.15;
  ASSERT_GT(peak(step), 1.002 * waterVapourPressure(step));
  ASSERT_NEAR(peak(step + 1e-9), waterVapourPressure(step + 1e-9), 1e-9 * waterVapourPressure(step));
  const struct {
    double p, a, b;  // a bracket of the lowest temperature
  } cases[] = {{1000, 278.15, 290}, {0.5 * (waterVapourPressure(step) + peak(step)), 320, step}, {5e5, 400, 430}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.p);
    double a = k.a, b = k.b;
    ASSERT_LT(peak(a), k.p);
    ASSERT_GE(peak(b), k.p);
    for (int i = 0; i < 40; ++i) (peak(0.5 * (a + b)) < k.p ? a : b) = 0.5 * (a + b);
    const double lowest = 0.5 * (a + b);
    PairObject o("NAOH", 0.3, context);
    double TMin, TMax;
    Korvella_VLEFluid_saturationPropertyBounds_p(k.p, o, &TMin, &TMax);
    // The library's water table and the published auxiliary equation differ
    // by up to 5e-5 in pressure; water's own temperature lies 0.05 K or more
    // above the lowest.
    EXPECT_NEAR(TMin, lowest, 5e-3);
    EXPECT_GT(TMax, TMin);
    const SaturationAt at(o, k.p, TMin);
    ASSERT_GE(at.xiV, 0);
    EXPECT_NEAR(sodiumHydroxidePressure(TMin, at.xiV), k.p, 1e-4 * k.p);
    EXPECT_TRUE(context.take().empty());
    EXPECT_EQ(SaturationAt(o, k.p, TMin - 0.01).xiV, -1);
    EXPECT_TRUE(textsContain(context.take(), "no equilibrium composition"));
  }
}

}  // namespace
