// The Cavestri solution (KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF, xi[0] the
// oil mass fraction): the compiled-in spinodal against the library's own
// equation, names and options, the refrigerant density, the metastable
// liquid, and the bubble line against the solubility relation evaluated here
// from R1234YF's own saturation pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/solutions/cavestri_model.h"

namespace {

using Korvella::HelmholtzCavestriModel;
using Korvella::ModelMap;
using korvella::test::RecordingContext;

const char* const kName = "KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF";
const char* const kRefrigerant = "KORVELLA.R1234YF";

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// The published solubility relation with R1234YF's own saturation pressure.
double solubility(double T, double x, double psat) {
  const double r = 1 - x;
  const double F = 1.1192 + 0.0156 * T - 2.5509e-5 * T * T - 4.4112 * r - 8e-4 * r * T + 1.915 * r * r;
  return (1 + x * F) * r * psat;
}

class CavestriModel : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { ModelMap::freeAllMemory(); }
  static HelmholtzCavestriModel* model(const char* name, CallbackFunctions* context, double w = 0.1) {
    const double xi[2] = {w, 1 - w};
    return dynamic_cast<HelmholtzCavestriModel*>(
        ModelMap::getVLEFluidModel(name, 0, xi, 2, nullptr, nullptr, context, 0));
  }
};

struct CavestriObject {
  HelmholtzCavestriModel* model;
  VLEFluidMixtureCache* cache = nullptr;
  CavestriObject(HelmholtzCavestriModel* m, double w, CallbackFunctions* context) : model(m) {
    if (!m) return;
    cache = m->ConstructProperties(5, 2, context, true);
    m->prepareProperties(cache);
    const double xi[2] = {w, 1 - w};
    m->setCricondenbar_xi(xi, cache);
  }
  ~CavestriObject() {
    if (cache) model->DestroyProperties(cache);
  }
};

TEST_F(CavestriModel, SpinodalTableIsTheLibraryEquationsSpinodal) {
  RecordingContext context;
  Korvella::Helmholtz::HelmholtzEquationOfStateVLE eos("R1234YF", "", false, 150, context);
  ASSERT_TRUE(eos.isInitialized());
  const double R = eos.coefficients.specificGasConstant;
  const auto& t = Korvella::cavestriSpinodalTable;
  for (int i = 0; i < Korvella::kCavestriSpinodalRows; ++i) {
    double slope = 0;
    eos.getState(t[1][i], t[0][i], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &slope);
    EXPECT_LT(std::fabs(slope), 1e-8 * R * t[0][i]) << i;
    if (i > 0) {
      EXPECT_GT(t[1][i], t[1][i - 1]) << i;
    }
  }
  EXPECT_EQ(t[0][Korvella::kCavestriSpinodalRows - 1], 220.0);
  EXPECT_NEAR(t[1][Korvella::kCavestriSpinodalRows - 1], 1131.2126428221018, 0.01 * 1131.2126428221018);
  EXPECT_EQ(t[2][0], 0);
  EXPECT_EQ(t[2][Korvella::kCavestriSpinodalRows - 1], 0);
}

TEST_F(CavestriModel, NamesAndConstruction) {
  RecordingContext context;
  auto applicable = [&](const char* name, int* state) {
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name, context);
    Korvella_CMediumMixtureInformation_processParameters(info, context);
    const bool yes = HelmholtzCavestriModel::ThisModelMightBeApplicable(info, context);
    *state = info->state;
    Korvella_CMediumMixtureInformation_destroy(info);
    return yes;
  };
  int state = 0;
  EXPECT_TRUE(applicable(kName, &state));
  EXPECT_EQ(state, TCMMIS_D_ncAndMaybeNameCompositionWereSet);
  EXPECT_FALSE(applicable("REFPROP.OIL_CAVESTRI|KORVELLA.R1234YF", &state));
  EXPECT_TRUE(context.take().empty());
  EXPECT_FALSE(applicable("KORVELLA.OIL_CAVESTRI|KORVELLA.NOSUCHFLUID", &state));
  EXPECT_EQ(state, TCMMIS_X_error);
  EXPECT_TRUE(anyContains(context.take(), "The fluid name \"NOSUCHFLUID\" is unknown."));

  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  // The correlation's oil has no public data: a warning, the simple oil.
  EXPECT_TRUE(anyContains(context.take(), "only the SPA2 as oil"));
  EXPECT_EQ(m->h_oil(273.15), 200000.0);
  const double p0 = Korvella_VLEFluidFunctions_bubblePressure_Txi(273.15, nullptr, kRefrigerant, 1);
  EXPECT_NEAR(m->s_oil(273.15, p0), 1000.0, 1e-9);
  EXPECT_EQ(m->TTriple[0], m->TTriple[1]);
  EXPECT_EQ(m->pTriple[0], m->pTriple[1]);
  EXPECT_EQ(m->M_i[0], m->M_i[1]);
  EXPECT_TRUE(m->spinodalReduction);
  EXPECT_FALSE(m->mirrorExtrapolation);
  EXPECT_STREQ(m->getVLEFluidInfoStruct(context).mediumName, "OIL_CAVESTRI");

  HelmholtzCavestriModel* other = model("KORVELLA.OIL_CAVESTRI|KORVELLA.R134A", context);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(anyContains(context.take(), "only the R1234yf as refrigerant"));

  struct Recalculation {
    const char* option;
    bool recalculate;
    int points;
  };
  for (const Recalculation& k : {Recalculation{"RECALCULATE_EXACTLY=10", false, 150},
                                 Recalculation{"RECALCULATE_EXACTLY=40", true, 40},
                                 Recalculation{"RECALCULATE_EXACTLY", true, 2500}}) {
    const std::string name = std::string("KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF(") + k.option + ")";
    HelmholtzCavestriModel* r = model(name.c_str(), context);
    ASSERT_NE(r, nullptr) << k.option;
    EXPECT_EQ(r->refrigerantModel()->recalculate, k.recalculate) << k.option;
    EXPECT_EQ(r->refrigerantModel()->numberOfSatTablePoints, k.points) << k.option;
  }
  context.take();
}

TEST_F(CavestriModel, RefrigerantDensity) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  CavestriObject o(m, 0.1, context);
  struct Case {
    double T, p, start;
    const char* message;  // nullptr: a density is found
  };
  const Case cases[] = {{300, 0, -1e300, "Pressure p=0 <= 0"},
                        {300, -5, -1e300, "Pressure p=-5 <= 0"},
                        {50, 1e6, -1e300, "below minimum"},
                        {300, 2e6, 5000, nullptr},
                        {300, 2e6, -1e300, nullptr},
                        {300, 1e5, -1e300, nullptr},
                        {400, 5e6, -1e300, nullptr}};
  for (const Case& k : cases) {
    double d = k.start;
    m->rho_pT(k.T, k.p, &d, o.cache);
    const auto texts = context.take();
    if (k.message) {
      EXPECT_TRUE(anyContains(texts, k.message)) << k.T << " " << k.p;
      if (k.p <= 0) {
        EXPECT_EQ(d, -1);
      }
      continue;
    }
    ASSERT_GT(d, 0) << k.T << " " << k.p;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_pressure_dTxi(d, k.T, nullptr, kRefrigerant, 1), k.p, 1e-6 * k.p);
  }
}

// The three liquids where the refrigerant alone would boil.
TEST_F(CavestriModel, MetastableLiquid) {
  RecordingContext context;
  const double T = 300;
  const double pSat = Korvella_VLEFluidFunctions_bubblePressure_Txi(T, nullptr, kRefrigerant, 1);
  const double dSat = Korvella_VLEFluidFunctions_bubbleDensity_Txi(T, nullptr, kRefrigerant, 1);
  const double xi[2] = {0.1, 0.9};
  auto pressureAt = [&](HelmholtzCavestriModel* m, double d) {
    double p = 0;
    m->equationOfState()->getState(d, T, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return p;
  };

  HelmholtzCavestriModel* mirror = model(
      "KORVELLA.OIL_CAVESTRI(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(MIRROREXTRAPOLATION)\")|KORVELLA.R1234YF", context);
  ASSERT_NE(mirror, nullptr);
  CavestriObject a(mirror, 0.1, context);
  for (double p : {0.9 * pSat, 0.5 * pSat}) {
    ASSERT_TRUE(mirror->extrapolateLiquidProperties_pTxi(p, T, xi, a.cache));
    const double dm = Korvella_VLEFluidFunctions_density_pTxi(2 * pSat - p, T, nullptr, kRefrigerant, 1);
    EXPECT_NEAR(Korvella::cavestriCacheOf(a.cache)->refrigerantLiquid.d, 2 * dSat - dm, 1e-6) << p;
  }

  HelmholtzCavestriModel* m = model(kName, context);
  CavestriObject b(m, 0.1, context);
  auto* bc = Korvella::cavestriCacheOf(b.cache);
  ASSERT_TRUE(m->extrapolateLiquidProperties_pTxi(pSat, T, xi, b.cache));
  EXPECT_NEAR(bc->refrigerantLiquid.d, dSat, 1e-6 * dSat);
  for (double p : {0.5 * pSat, 1e3, -1e8}) {
    ASSERT_TRUE(m->extrapolateLiquidProperties_pTxi(p, T, xi, b.cache)) << p;
    EXPECT_GT(bc->refrigerantLiquid.d, bc->spinodalPoint.d) << p;
    EXPECT_LT(bc->refrigerantLiquid.d, dSat) << p;
  }

  HelmholtzCavestriModel* scan = model(
      "KORVELLA.OIL_CAVESTRI(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(SPINODALREDUCTION=false)\")|KORVELLA.R1234YF", context);
  ASSERT_NE(scan, nullptr);
  ASSERT_FALSE(scan->spinodalReduction);
  CavestriObject c(scan, 0.1, context);
  const double p = 0.8 * pSat;
  ASSERT_TRUE(scan->extrapolateLiquidProperties_pTxi(p, T, xi, c.cache));
  const double d = Korvella::cavestriCacheOf(c.cache)->refrigerantLiquid.d;
  EXPECT_NEAR(pressureAt(scan, d), p, 1e-6 * p);
  EXPECT_LT(d, dSat);
  EXPECT_GT(d, bc->spinodalPoint.d);
  // Only the oil warnings: no solve failed.
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
}

// The bubble line: at w = 0 the refrigerant's own; with oil the solubility
// relation with R1234YF's bubble pressure; near the critical point the
// parabola from p_lim to the critical point.
TEST_F(CavestriModel, BubbleLine) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double Tc = m->saturationTable()->CricondenbarState.T;
  const double pc = m->saturationTable()->CricondenbarState.p;
  const double Tlim = Tc - (Tc - m->TTriple[1]) / 10;
  for (double T = 230; T <= Tlim; T += 15) {
    const double p = Korvella_VLEFluidFunctions_bubblePressure_Txi(T, nullptr, kRefrigerant, 1);
    const double xi0[1] = {0};
    const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi0, kName, 2);
    EXPECT_NEAR(Tb, T, 1e-5) << T;
    const double pb = Korvella_VLEFluidFunctions_bubblePressure_Txi(Tb, nullptr, kRefrigerant, 1);
    EXPECT_NEAR(pb, p, 1e-8 * p) << T;
  }
  for (double w : {0.1, 0.3}) {
    const double xi[1] = {w};
    for (double p : {1e5, 5e5, 1e6}) {
      const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, kName, 2);
      ASSERT_LT(Tb, Tlim) << w << " " << p;
      const double psat = Korvella_VLEFluidFunctions_bubblePressure_Txi(Tb, nullptr, kRefrigerant, 1);
      EXPECT_NEAR(solubility(Tb, w, psat), p, 1e-7 * p) << w << " " << p;
    }
    // The parabola starts at p_lim = P(T_lim, w) with T_lim, ends at T_c.
    const double plim = solubility(Tlim, w, Korvella_VLEFluidFunctions_bubblePressure_Txi(Tlim, nullptr, kRefrigerant, 1));
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(plim, xi, kName, 2), Tlim, 1e-5) << w;
    EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(pc * (1 - 1e-12), xi, kName, 2), Tc, 1e-3) << w;
  }
  // At and above the cricondenbar both states are its record.
  CavestriObject o(m, 0.2, context);
  const double xi[2] = {0.2, 0.8};
  m->setSaturationProperties_pxi(1.2 * pc, xi, o.cache);
  EXPECT_EQ(o.cache->state_l_bubble.T, o.cache->state_ccb.T);
  EXPECT_EQ(o.cache->state_v_dew.h, o.cache->state_ccb.h);
  EXPECT_EQ(o.cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat], -1);
  // Below it there is no dew line.
  m->setSaturationProperties_pxi(5e5, xi, o.cache);
  EXPECT_EQ(o.cache->state_v_dew.T, 1000);
  EXPECT_EQ(o.cache->state_v_dew.h, 1e300);
  // Saturation by temperature is no state of this model.
  m->setSaturationProperties_Txi(280, xi, o.cache);
  EXPECT_EQ(o.cache->state_l_bubble.p, -1);

  // The mirror cricondenbar: the solubility pressure at T_c.
  HelmholtzCavestriModel* mirror = model(
      "KORVELLA.OIL_CAVESTRI(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(MIRROREXTRAPOLATION)\")|KORVELLA.R1234YF", context);
  ASSERT_NE(mirror, nullptr);
  CavestriObject mo(mirror, 0.2, context);
  const double psatC = Korvella_VLEFluidFunctions_bubblePressure_Txi(Tc, nullptr, kRefrigerant, 1);
  EXPECT_NEAR(mo.cache->state_ccb.p, solubility(Tc, 0.2, psatC), 1e-9 * pc);
  context.take();
}

}  // namespace

namespace {

// States through the exported functions at w = 0.1 and 0.3: the liquid
// solution's refrigerant at its partial density is R1234YF at p; (p,T) gives
// h and s, and (p,h) and (p,s) give T back in one- and two-phase states.
TEST_F(CavestriModel, StatesByPressureAndTemperatureAndTheirInversions) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const char* oil = "KORVELLA.SIMPLEOIL";
  Korvella::Helmholtz::HelmholtzEquationOfStateVLE eos("R1234YF", "", false, 150, context);
  ASSERT_TRUE(eos.isInitialized());
  int twoPhase = 0, metastable = 0;
  for (double w : {0.1, 0.3}) {
    const double xi[1] = {w};
    for (double p : {3e5, 1e6}) {
      const double Tb = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, kName, 2);
      const double Tsat = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, nullptr, kRefrigerant, 1);
      for (double T : {240.0, Tsat - 5, 0.5 * (Tsat + Tb), Tb + 5, Tb + 30}) {
        const double d = Korvella_VLEFluidFunctions_density_pTxi(p, T, xi, kName, 2);
        const double h = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(p, T, xi, kName, 2);
        const double s = Korvella_VLEFluidFunctions_specificEntropy_pTxi(p, T, xi, kName, 2);
        ASSERT_GT(d, 0) << w << " " << p << " " << T;
        if (T > Tb) ++twoPhase;
        const double rhoOil = Korvella_LiquidFunctions_density_Txi(T, nullptr, oil, 1);
        const double rhoR = (1 - w) / (1 / d - w / rhoOil);
        if (T < Tsat) {
          EXPECT_NEAR(Korvella_VLEFluidFunctions_pressure_dTxi(rhoR, T, nullptr, kRefrigerant, 1), p, 1e-9 * p + 1e-3)
              << w << " " << p << " " << T;
        } else if (T < Tb) {
          // The dissolved refrigerant is a metastable liquid: denser than the
          // spinodal (the isotherm still rises there), lighter than d'(T).
          double slope = -1;
          eos.getState(rhoR, T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &slope);
          EXPECT_GT(slope, 0) << w << " " << p << " " << T;
          EXPECT_LT(rhoR, Korvella_VLEFluidFunctions_bubbleDensity_Txi(T, nullptr, kRefrigerant, 1))
              << w << " " << p << " " << T;
          ++metastable;
        }
        EXPECT_NEAR(Korvella_VLEFluidFunctions_temperature_phxi(p, h, xi, kName, 2), T, 1e-7 * T)
            << w << " " << p << " " << T;
        EXPECT_NEAR(Korvella_VLEFluidFunctions_temperature_psxi(p, s, xi, kName, 2), T, 1e-7 * T)
            << w << " " << p << " " << T;
      }
    }
  }
  EXPECT_GT(twoPhase, 3);
  EXPECT_EQ(metastable, 4);
  // (d,T) is no input of this model.
  const double xi[1] = {0.1};
  EXPECT_EQ(Korvella_VLEFluidFunctions_pressure_dTxi(1000, 280, xi, kName, 2), -1);
  EXPECT_TRUE(anyContains(context.take(), "Input choice dTxi is not implemented yet"));
}

// An object of the solution made with the test's context.
struct SolutionObject {
  void* object;
  SolutionObject(const double* xi, CallbackFunctions* context)
      : object(Korvella_VLEFluid_createExternalObject_callbackFunctions(kName, 0, xi, 2, context)) {}
  ~SolutionObject() { Korvella_VLEFluid_destroyExternalObject(object); }
  operator void*() const { return object; }
};

struct DensityEnthalpyEntropy {
  double d, h, s;
};

DensityEnthalpyEntropy stateAt(void* object, double p, double T, const double* xi) {
  DensityEnthalpyEntropy r;
  Korvella_VLEFluid_properties_pTxi(p, T, xi, object, &r.d, &r.h, &r.s);
  return r;
}

// Where the refrigerant alone would boil, its share of the liquid is the
// metastable liquid; a state reached again after states above T_c (where the
// refrigerant is no liquid at all) must be the same state as on a fresh
// object, one- or two-phase.
TEST_F(CavestriModel, StatesDoNotDependOnTheStatesBefore) {
  RecordingContext context;
  int metastable = 0;
  for (double w : {0.05, 0.3, 0.7}) {
    const double xi[2] = {w, 1 - w};
    for (double p : {1.5e5, 7e5}) {
      const double Tsat = Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, nullptr, kRefrigerant, 1);
      for (double T : {Tsat + 3, Tsat + 12, Tsat + 30}) {
        SolutionObject fresh(xi, context), used(xi, context);
        ASSERT_TRUE(fresh.object && used.object);
        const DensityEnthalpyEntropy first = stateAt(fresh, p, T, xi);
        ASSERT_GT(first.d, 0) << w << " " << p << " " << T;
        for (double before : {T, 550.0, 385.0}) stateAt(used, p, before, xi);
        const DensityEnthalpyEntropy again = stateAt(used, p, T, xi);
        EXPECT_NEAR(again.d, first.d, 1e-9 * first.d) << w << " " << p << " " << T;
        EXPECT_NEAR(again.h, first.h, 1e-9 * std::fabs(first.h)) << w << " " << p << " " << T;
        EXPECT_NEAR(again.s, first.s, 1e-9 * std::fabs(first.s)) << w << " " << p << " " << T;
        ++metastable;
      }
    }
  }
  EXPECT_EQ(metastable, 18);
}

// A (p, h) state comes back from its h whatever state the object held
// before: the search first tried the 20 K around the last temperature and,
// where the residual fell towards zero there without changing sign, failed
// instead of searching the whole range (the refrigerant without oil at
// 1.015 MPa and 257.5 K after states at 312 K to 478 K).
TEST_F(CavestriModel, StatesByPressureAndEnthalpyDoNotDependOnTheStateBefore) {
  RecordingContext context;
  const double xi[2] = {0, 1};
  const struct {
    double p, T, pBefore, TBefore;
  } cases[] = {{1.01531e6, 257.495, 3.04594e6, 349.457},
               {1.01531e6, 257.495, 6.76875e6, 478.205},
               {1.01531e6, 257.495, 169219, 312.673},
               {3.04594e6, 349.4575, 6.76875e6, 478.205}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " Pa, " << c.T << " K after " << c.pBefore << " Pa, " << c.TBefore
                                    << " K");
    SolutionObject forward(xi, context), used(xi, context);
    ASSERT_TRUE(forward.object && used.object);
    const DensityEnthalpyEntropy state = stateAt(forward, c.p, c.T, xi);
    ASSERT_GT(state.d, 0);
    ASSERT_GT(stateAt(used, c.pBefore, c.TBefore, xi).d, 0);
    double d = 0, s = 0, T = 0;
    Korvella_VLEFluid_properties_phxi(c.p, state.h, xi, used, &d, &s, &T);
    EXPECT_NEAR(T, c.T, 1e-8 * c.T);
    EXPECT_NEAR(d, state.d, 1e-7 * state.d);
    EXPECT_NEAR(s, state.s, 1e-7 * std::fabs(state.s));
  }
  context.take();
}

// Above its bubble density every state of the solution at p is a split, and
// the state of a given density is the (p, T) state that has it: the (p, d)
// answer must give back the temperature and enthalpy of the (p, T) state the
// density came from, with and without oil.
TEST_F(CavestriModel, TwoPhaseStatesByPressureAndDensityAreTheirOwnPressureTemperatureStates) {
  RecordingContext context;
  int checked = 0;
  for (double w : {0.0, 0.1, 0.3, 0.7}) {
    const double xi[2] = {w, 1 - w};
    SolutionObject forward(xi, context), inverse(xi, context);
    ASSERT_TRUE(forward.object && inverse.object);
    for (double p : {2e5, 8e5}) {
      const double Tb = Korvella_VLEFluid_Cached_bubbleTemperature_pxi(p, xi, forward);
      ASSERT_GT(Tb, 0) << w << " " << p;
      for (double T : {Tb + 2, Tb + 15, Tb + 40}) {
        const DensityEnthalpyEntropy state = stateAt(forward, p, T, xi);
        ASSERT_GT(state.d, 0) << w << " " << p << " " << T;
        double h, s, Tfound;
        Korvella_VLEFluid_properties_pdxi(p, state.d, xi, inverse, &h, &s, &Tfound);
        EXPECT_NEAR(Tfound, T, 1e-6 * T) << w << " " << p << " " << T;
        EXPECT_NEAR(h, state.h, 1e-6 * std::fabs(state.h)) << w << " " << p << " " << T;
        EXPECT_NEAR(s, state.s, 1e-6 * std::fabs(state.s)) << w << " " << p << " " << T;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 24);
}

// Relative deviation of the (p,h) density derivatives of the two-phase state
// at (p, T) from central differences of the model's own density (10 Pa,
// 100 J/kg), the larger of the two.
double derivativeDeviation(HelmholtzCavestriModel* m, VLEFluidMixtureCache* cache, double p, double T,
                           const double* xi) {
  m->setState_pTxi(p, T, xi, cache);
  if (cache->twoPhase != 1) return -1;
  const double h = cache->state.h;
  const double dp = Korvella_VLEFluidFunctions_densityDerivativeWRTpressure_phxi(p, h, xi, kName, 2);
  const double dh = Korvella_VLEFluidFunctions_densityDerivativeWRTspecificEnthalpy_phxi(p, h, xi, kName, 2);
  const double dpNum = (Korvella_VLEFluidFunctions_density_phxi(p + 10, h, xi, kName, 2) -
                        Korvella_VLEFluidFunctions_density_phxi(p - 10, h, xi, kName, 2)) /
                       20;
  const double dhNum = (Korvella_VLEFluidFunctions_density_phxi(p, h + 100, xi, kName, 2) -
                        Korvella_VLEFluidFunctions_density_phxi(p, h - 100, xi, kName, 2)) /
                       200;
  return std::fmax(std::fabs(dp - dpNum) / std::fabs(dpNum), std::fabs(dh - dhNum) / std::fabs(dhNum));
}

// The split: the liquid's oil fraction from the solubility relation, the
// transition to pure oil towards the critical point, and the (p,h) density
// derivatives against differences of the model's own density: analytic
// below T_c - 20 K, by differences of the solubility relation in the
// transition band up to T_c - 5 K.
TEST_F(CavestriModel, TwoPhaseSplitAndDerivatives) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double Tc = m->saturationTable()->CricondenbarState.T;
  double largestAnalytic = 0, largestTransition = 0;
  for (double w : {0.1, 0.3}) {
    CavestriObject o(m, w, context);
    const double xi[2] = {w, 1 - w};
    for (double p : {3e5, 8e5, 1.5e6}) {
      m->setSaturationProperties_pxi(p, xi, o.cache);
      const double Tb = o.cache->state_l_bubble.T;
      for (double T : {Tb + 3, Tb + 20}) {
        if (T >= Tc - 20) continue;
        m->setState_pTxi(p, T, xi, o.cache);
        ASSERT_EQ(o.cache->twoPhase, 1) << T;
        const double y = o.cache->q * (1 - w), x = w / (1 - y);
        const double psat = Korvella_VLEFluidFunctions_bubblePressure_Txi(T, nullptr, kRefrigerant, 1);
        EXPECT_NEAR(solubility(T, x, psat), p, 1e-7 * p) << w << " " << T;
        const double deviation = derivativeDeviation(m, o.cache, p, T, xi);
        EXPECT_LT(deviation, 0.05) << w << " " << p << " " << T;
        largestAnalytic = std::fmax(largestAnalytic, deviation);
      }
    }
    // Two-phase states in the transition band: the bubble pressure, from the
    // solubility relation, of a temperature below the band.
    const double pBand =
        solubility(Tc - 25, w, Korvella_VLEFluidFunctions_bubblePressure_Txi(Tc - 25, nullptr, kRefrigerant, 1));
    ASSERT_GT(pBand, 0) << w;
    for (double T : {Tc - 18, Tc - 12, Tc - 7}) {
      const double deviation = derivativeDeviation(m, o.cache, pBand, T, xi);
      ASSERT_GE(deviation, 0) << w << " " << T;
      EXPECT_LT(deviation, 0.10) << w << " " << pBand << " " << T;
      largestTransition = std::fmax(largestTransition, deviation);
    }
    // From T_c - 5 K on all refrigerant is vapour.
    const double pHigh = 2.8e6;
    m->setState_pTxi(pHigh, Tc - 4, xi, o.cache);
    if (o.cache->twoPhase) {
      EXPECT_NEAR(o.cache->q, 1, 1e-12) << w;
    }
  }
  RecordProperty("largestAnalyticDeviation", std::to_string(largestAnalytic));
  RecordProperty("largestTransitionDeviation", std::to_string(largestTransition));
}

// Near the critical point the bubble line is a parabola towards the
// refrigerant's critical point. Where it lies below the solubility
// relation's own bubble temperature, the relation's liquid at T holds more
// refrigerant than the solution has, and the split took it all the same: a
// negative vapour share (quality -2.2 at 99 % oil, 3 bar, 348 K), a density
// of 1e12 kg/m3 and an enthalpy falling with T. There the liquid holds all
// refrigerant until the relation's own bubble temperature.
TEST_F(CavestriModel, AboveTheBubbleParabolaTheLiquidHoldsAllRefrigerantUntilTheRelationFrees) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double Tc = m->saturationTable()->CricondenbarState.T;
  struct Case {
    double w, p;
  };
  for (const Case c : {Case{0.2, 2e6}, {0.5, 2e6}, {0.9, 1e6}, {0.99, 1e5}, {0.99, 3e5}}) {
    const double xi[1] = {c.w};
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "parabola");
    ASSERT_NE(o, nullptr);
    context.take();
    const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(c.p, xi, o);
    const double db = Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(c.p, xi, o);
    ASSERT_GT(Tb, 0) << c.w << " " << c.p;
    double hBefore = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, Tb, xi, o);
    bool dissolvedSeen = false;
    for (double T = Tb + 0.05; T < Tb + 12; T += 0.5) {
      const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(c.p, T, xi, o);
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, T, xi, o);
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, T, xi, o);
      EXPECT_GE(q, 0) << c.w << " " << c.p << " " << T;
      EXPECT_LE(q, 1) << c.w << " " << c.p << " " << T;
      EXPECT_GT(d, 0) << c.w << " " << c.p << " " << T;
      EXPECT_LT(d, db) << c.w << " " << c.p << " " << T;
      EXPECT_GT(h, hBefore) << c.w << " " << c.p << " " << T;
      hBefore = h;
      const double psat = Korvella_VLEFluidFunctions_bubblePressure_Txi(T, nullptr, kRefrigerant, 1);
      if (T < Tc - 15 && solubility(T, c.w, psat) < c.p) {
        EXPECT_EQ(q, 0) << c.w << " " << c.p << " " << T;
        dissolvedSeen = true;
      }
    }
    EXPECT_TRUE(dissolvedSeen) << c.w << " " << c.p;
    EXPECT_TRUE(context.take().empty()) << c.w << " " << c.p;
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  Korvella_freeAllMemory();
}

// With much oil the refrigerant's pressure over the liquid stays below p up
// to 550 K: no bubble point, so no state at that pressure. Each call said
// so with a bracket message of the solver and a tabbed text over three
// lines; now one line names the medium, the pressure and the oil fraction.
TEST_F(CavestriModel, NoBubblePointWithMuchOilIsOneLineNamingTheMedium) {
  RecordingContext context;
  struct Case {
    double w, p;
  };
  for (const Case c : {Case{0.98, 2e6}, {0.99, 1e6}, {0.999, 3e5}}) {
    const double xi[1] = {c.w};
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "much oil");
    ASSERT_NE(o, nullptr);
    context.take();
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(c.p, xi, o), -1) << c.w;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, 320, xi, o), -1) << c.w;
      const std::vector<std::string> said = context.take();
      ASSERT_EQ(said.size(), 2u) << c.w;
      for (const std::string& t : said) {
        EXPECT_NE(t.find("KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF has no bubble point at p="), std::string::npos) << t;
        EXPECT_EQ(t.find('\n'), t.size() - 1) << t;
        EXPECT_EQ(t.find('\t'), std::string::npos) << t;
      }
    }
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  Korvella_freeAllMemory();
}

// Transport of the solution: 1e-20 throughout without transport models,
// the two-phase viscosity interpolated geometrically between the phases on
// request, and a conductivity of zero cleaned to a Prandtl number of 1e20.
TEST_F(CavestriModel, TransportProperties) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  const double w = 0.1, xi[2] = {w, 1 - w}, p = 8e5;
  CavestriObject o(m, w, context);
  // The model warns about its oil when this test is the first to build it.
  context.take();
  VLEFluidMixtureCache* c = o.cache;
  c->computeTransportProperties = 1;
  c->interpolateTransportProperties = 1;
  m->setSaturationProperties_pxi(p, xi, c);
  m->setState_pTxi(p, c->state_l_bubble.T + 10, xi, c);
  ASSERT_EQ(c->twoPhase, 1);
  const double etaL = c->state_liq.eta, etaV = c->state_vap.eta, q = c->q;
  ASSERT_GT(etaL, etaV);
  ASSERT_GT(etaV, 0);
  EXPECT_NEAR(c->state.eta, std::pow(etaL, 1 - q) * std::pow(etaV, q), 1e-12 * etaL);
  c->q = 0.5;
  m->computeTransportProperties(c);
  EXPECT_NEAR(c->state.eta, std::sqrt(etaL * etaV), 1e-12 * etaL);
  EXPECT_NEAR(c->Pr, c->state.eta * c->state.cp / c->state.lambda, 1e-12 * c->Pr);
  c->state_liq.lambda = c->state_vap.lambda = 0;
  m->computeTransportProperties(c);
  EXPECT_EQ(c->state.lambda, 0);
  EXPECT_EQ(c->Pr, 1e20);
  // The model shared by the suite is given back its transport afterwards.
  const unsigned char available = m->transportPropertiesAvailable;
  m->transportPropertiesAvailable = 0;
  m->computeTransportProperties(c);
  m->transportPropertiesAvailable = available;
  for (double v : {c->state.eta, c->state.lambda, c->nu, c->sigma, c->Pr}) EXPECT_EQ(v, 1e-20);
  EXPECT_TRUE(context.take().empty());
}

// The liquid's oil fraction across the critical transition: from the
// solubility relation below T_c - 20 K, ramped towards pure oil up to
// T_c - 5 K, pure oil with all refrigerant in the vapour above; shown in the
// phase compositions only with EXPOSECONCENTRATION.
TEST_F(CavestriModel, CriticalTransitionAndExposedConcentration) {
  RecordingContext context;
  HelmholtzCavestriModel* hidden = model(kName, context);
  HelmholtzCavestriModel* exposed = model(
      "KORVELLA.OIL_CAVESTRI(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(EXPOSECONCENTRATION)\")|KORVELLA.R1234YF", context);
  ASSERT_TRUE(hidden && exposed);
  context.take();
  const double w = 0.1, xi[2] = {w, 1 - w};
  CavestriObject a(hidden, w, context), b(exposed, w, context);
  const double Tc = Korvella::cavestriCacheOf(b.cache)->T_c_refrigerant;
  const double p =
      solubility(Tc - 25, w, Korvella_VLEFluidFunctions_bubblePressure_Txi(Tc - 25, nullptr, kRefrigerant, 1));
  for (double T : {Tc - 22, Tc - 17, Tc - 12, Tc - 4}) {
    // The liquid's oil fraction in equilibrium, by bisection of the relation.
    const double psat = Korvella_VLEFluidFunctions_bubblePressure_Txi(std::fmin(T, Tc - 1e-3), nullptr, kRefrigerant, 1);
    double lo = w, hi = 1;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      (solubility(T, mid, psat) > p ? lo : hi) = mid;
    }
    double x = 0.5 * (lo + hi), y = 1 - w / x;
    const double ramp = std::clamp((T - (Tc - 20)) / 10, 0.0, 1.0), ramp2 = std::clamp((T - (Tc - 15)) / 10, 0.0, 1.0);
    const double blend = ramp * (y * (1 - ramp2) + ramp2);
    x = (1 - blend) * x + blend;
    y = 1 - w / x;
    exposed->setState_pTxi(p, T, xi, b.cache);
    hidden->setState_pTxi(p, T, xi, a.cache);
    ASSERT_EQ(b.cache->twoPhase, 1) << T;
    EXPECT_NEAR(b.cache->state_liq.xi[0], x, 1e-7) << T;
    EXPECT_EQ(b.cache->state_vap.xi[0], 0) << T;
    EXPECT_NEAR(b.cache->q, y / (1 - w), 1e-7) << T;
    EXPECT_NEAR(a.cache->q, b.cache->q, 1e-12) << T;
    EXPECT_EQ(a.cache->state_liq.xi[0], w) << T;
    EXPECT_EQ(a.cache->state_vap.xi[0], 0) << T;
    if (T > Tc - 5) {
      EXPECT_EQ(b.cache->state_liq.xi[0], 1);
      EXPECT_NEAR(b.cache->q, 1, 1e-12);
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// An object of fixed composition (one component, the medium's composition)
// gets the two-phase states of an object created with that composition, by
// (p,T) and by (p,h), each split at its own state.
TEST_F(CavestriModel, FixedCompositionObjectSplitsAtItsOwnState) {
  RecordingContext context;
  HelmholtzCavestriModel* m = model(kName, context);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->xiDefault, nullptr);
  context.take();
  const double w = m->xiDefault[0], xi[2] = {w, 1 - w}, p = 8e5;
  CavestriObject free(m, w, context);
  VLEFluidMixtureCache* fixed = m->ConstructProperties(9, 1, context, true);
  m->prepareProperties(fixed);
  ASSERT_EQ(fixed->state.xi[0], w);
  m->setCricondenbar_xi(xi, fixed);
  m->setSaturationProperties_pxi(p, xi, free.cache);
  const double Tb = free.cache->state_l_bubble.T;
  for (double T : {Tb + 4, Tb + 15, Tb + 8}) {
    m->setState_pTxi(p, T, xi, free.cache);
    m->setState_pTxi(p, T, xi, fixed);
    ASSERT_EQ(fixed->twoPhase, 1) << T;
    EXPECT_NEAR(fixed->q, free.cache->q, 1e-10) << T;
    EXPECT_NEAR(fixed->state.d, free.cache->state.d, 1e-10 * free.cache->state.d) << T;
    EXPECT_NEAR(fixed->state.h, free.cache->state.h, 1e-6) << T;
    const double h = free.cache->state.h;
    m->setState_phxi(p, h, xi, fixed);
    EXPECT_NEAR(fixed->state.T, T, 1e-7 * T) << T;
    EXPECT_NEAR(fixed->q, free.cache->q, 1e-7) << T;
  }
  m->DestroyProperties(fixed);
  EXPECT_TRUE(context.take().empty());
}

}  // namespace

namespace {

// The composition derivative of the density at constant p and h against a
// difference of the (p, h) density over the oil fraction: the liquid
// solution, two-phase splits below the transition band and one inside it
// (whose drhodh_pxi, which enters here, is itself only a few 1e-4 close).
// The (p, h) call once answered the never-computed marker there.
TEST_F(CavestriModel, CompositionDerivativeOfTheDensityAgainstDifferences) {
  RecordingContext context;
  struct Case {
    double w, p, T, tolerance;
  };
  const Case cases[] = {{0.5, 5e5, 273.0, 1e-3},  {0.9, 1e6, 273.0, 1e-3},  {0.2, 2e6, 335.0, 1e-3},
                        {0.2, 1.4e5, 252.0, 1e-3}, {0.5, 5e5, 302.0, 1e-3}, {0.2, 1.3e6, 327.0, 1e-3},
                        {0.2, 2.5e6, 355.0, 1e-2}, {0.3, 2.2e6, 350.0, 1e-2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.p) + " " + std::to_string(c.T));
    const double xi[1] = {c.w};
    SolutionObject o(xi, context), other(xi, context);
    ASSERT_NE(o.object, nullptr);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.T, xi, other);
    ASSERT_NE(h, -1);
    double a[10];
    Korvella_VLEFluid_additionalProperties_phxi(c.p, h, xi, o, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7,
                                                a + 8, a + 9);
    const double step = 1e-5, more[1] = {c.w + step}, less[1] = {c.w - step};
    const double difference = (Korvella_VLEFluidObjectFunctions_density_phxi(c.p, h, more, other) -
                               Korvella_VLEFluidObjectFunctions_density_phxi(c.p, h, less, other)) /
                              (2 * step);
    ASSERT_GT(std::fabs(difference), 10.0);
    EXPECT_NEAR(a[7], difference, c.tolerance * std::fabs(difference)) << "quality " << a[0];
  }
}

// The slopes a host's solver takes against differences of the solution's
// own density and enthalpy. Where the refrigerant alone would boil its
// liquid meets a pressure compressed towards the spinodal, and its slopes
// were the equation's at that pressure: the compressibility 59 % off and
// the (p, h) density slopes up to ten times off 28 K above the boiling
// point. Without oil every state above the bubble point is the
// refrigerant's vapour, whose slopes were -1 (oil fraction 0 / 0).
TEST_F(CavestriModel, SlopesAgainstDifferencesOfTheSolutionsOwnStates) {
  RecordingContext context;
  struct Case {
    double w, p, T;
    bool liquid;  // one phase: cp, beta and kappa have their own value
  };
  // Between 20 and 5 K below the critical point the split's share moves on
  // its ramp towards pure oil; its pressure slope came from a one-sided step
  // against a looser solve (drho/dp 47 % off at 80 % oil and 1.5 MPa).
  const Case cases[] = {{0.9, 1e6, 340, true},     {0.95, 5e5, 330, true},      {0.8, 6e5, 305, true},
                        {0.9, 1e6, 352, false},    {0.0, 2e4, 300, false},      {0.0, 1e6, 330, false},
                        {0.0, 2e6, 450, false},    {0.5, 5e5, 290, true},       {0.8, 1.51875e6, 356.48, false},
                        {0.9, 2e5, 352.48, false}, {0.85, 1.0125e6, 360.48, false}};
  for (const Case& c : cases) {
    const double xi[1] = {c.w};
    // The differences run on an object of their own, so that the slopes
    // come from a state set by (p, h) alone.
    SolutionObject o(xi, context), other(xi, context);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xi, other);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.T, xi, other);
    SCOPED_TRACE("w " + std::to_string(c.w) + ", p " + std::to_string(c.p) + ", T " + std::to_string(c.T));
    ASSERT_GT(d, 0);
    const double dp = 1e-5 * c.p, dh = 1e-6 * std::fabs(h), dT = 1e-3;
    auto dOfPH = [&](double pp, double hh) { return Korvella_VLEFluidObjectFunctions_density_phxi(pp, hh, xi, other); };
    const double byP = (dOfPH(c.p + dp, h) - dOfPH(c.p - dp, h)) / (2 * dp);
    const double byH = (dOfPH(c.p, h + dh) - dOfPH(c.p, h - dh)) / (2 * dh);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi(c.p, h, xi, o), byP,
                1e-4 * std::fabs(byP));
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(c.p, h, xi, o), byH,
                1e-4 * std::fabs(byH));
    if (!c.liquid) continue;
    auto at = [&](double pp, double TT, bool density) {
      return density ? Korvella_VLEFluidObjectFunctions_density_pTxi(pp, TT, xi, other)
                     : Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(pp, TT, xi, other);
    };
    const double cp = (at(c.p, c.T + dT, false) - at(c.p, c.T - dT, false)) / (2 * dT);
    const double beta = -(at(c.p, c.T + dT, true) - at(c.p, c.T - dT, true)) / (2 * dT) / d;
    const double kappa = (at(c.p + dp, c.T, true) - at(c.p - dp, c.T, true)) / (2 * dp) / d;
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(c.p, c.T, xi, o), cp, 1e-5 * cp);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_pTxi(c.p, c.T, xi, o), beta,
                1e-4 * beta);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_isothermalCompressibility_pTxi(c.p, c.T, xi, o), kappa,
                1e-4 * kappa);
  }
}

}  // namespace

namespace {

// Towards the critical point the enthalpy of the (p, T) states jumps at the
// bubble temperature (44 kJ/kg at 30 bar for xi = 0.2). A (p, h) state
// inside the jump once came back as the temperature of the jump, whose own
// h is another: every (p, h) answer must give its h back through the (p, T)
// state, and one that cannot fails with a message.
TEST_F(CavestriModel, StatesByPressureAndEnthalpyReproduceTheirEnthalpy) {
  RecordingContext context;
  const double xi[1] = {0.2}, p = 3e6;
  SolutionObject o(xi, context), forward(xi, context);
  int answered = 0, refused = 0;
  for (double h = 3.3e5; h <= 4.1e5; h += 5e3) {
    SCOPED_TRACE(h);
    context.take();
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, o);
    if (T == -1) {
      EXPECT_TRUE(anyContains(context.take(), "was unsuccessful"));
      ++refused;
      continue;
    }
    ++answered;
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, xi, forward), h, 1e-6 * h);
  }
  // The states on both sides of the jump are answered.
  EXPECT_GE(answered, 6);
  EXPECT_GE(refused, 1);
}

}  // namespace

namespace {

// Values a step leaves uncomputed answer as on a new object, whatever an
// earlier state of the object left: the split's liquid has no expansion or
// compressibility of its own (it answered the critical point's clamped
// 2.3e10 1/K after a state beyond the cricondenbar), and the cricondentherm
// is the solution's bound (its enthalpy read the refrigerant's 369,927 J/kg
// on a new object and the solution's 370,693 after a (p, T) state).
TEST(CavestriEarlierStates, ValuesOfNoStepAnswerAsOnANewObject) {
  const double xi[1] = {0.05};
  using Getter = double (*)(double, double, const double*, void*);
  const Getter phases[] = {Korvella_VLEFluidObjectFunctions_liquidIsobaricThermalExpansionCoefficient_pTxi,
                           Korvella_VLEFluidObjectFunctions_liquidIsothermalCompressibility_pTxi};
  for (const Getter g : phases) {
    void* used = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "used");
    void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
    ASSERT_TRUE(used && fresh);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi(5e6, 380, xi, used), 0);
    // Two-phase at 5 bar and 300 K.
    EXPECT_EQ(g(5e5, 300, xi, used), g(5e5, 300, xi, fresh));
    EXPECT_EQ(g(5e5, 300, xi, used), -1.0);
    Korvella_VLEFluid_destroyExternalObject(used);
    Korvella_VLEFluid_destroyExternalObject(fresh);
  }
  // The bounds on a new object, and after a state of each kind of pair.
  double first[5], bar[5];
  void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
  ASSERT_NE(fresh, nullptr);
  Korvella_VLEFluid_cricondentherm_xi(xi, fresh, first, first + 1, first + 2, first + 3, first + 4);
  Korvella_VLEFluid_cricondenbar_xi(xi, fresh, bar, bar + 1, bar + 2, bar + 3, bar + 4);
  // One bound: the solution's critical enthalpy, the oil mixed in.
  EXPECT_EQ(first[1], bar[1]);
  for (const bool byPressure : {true, false}) {
    void* used = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "used");
    ASSERT_NE(used, nullptr);
    if (byPressure)
      ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(5e5, 270, xi, used), 0);
    else
      Korvella_VLEFluidObjectFunctions_pressure_dTxi(1100, 270, xi, used);
    double after[5], barAfter[5];
    Korvella_VLEFluid_cricondentherm_xi(xi, used, after, after + 1, after + 2, after + 3, after + 4);
    Korvella_VLEFluid_cricondenbar_xi(xi, used, barAfter, barAfter + 1, barAfter + 2, barAfter + 3, barAfter + 4);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(after[i], first[i]) << byPressure << " " << i;
      EXPECT_EQ(barAfter[i], bar[i]) << byPressure << " " << i;
    }
    Korvella_VLEFluid_destroyExternalObject(used);
  }
  Korvella_VLEFluid_destroyExternalObject(fresh);
}

}  // namespace

namespace {

// The phases of a one-phase state are the saturated states at its pressure
// whichever steps ran on the object before. The one-phase step wrote this
// state's own liquid and the refrigerant vapour at its T into them, beside
// the bubble's T, so a phase request answered other values once that step
// had run: the liquid cp at 5 bar and 270 K read 1374.9 J/(kg K) on a new
// object and 1312.7 after the state's density, and a (p, h) request read
// the liquid of a (p, d) state of 1150 kg/m3.
TEST(CavestriEarlierStates, OnePhaseStatesAnswerTheSaturatedPhases) {
  const double xi[1] = {0.05};
  using Getter = double (*)(double, double, const double*, void*);
  using Before = void (*)(void*, const double*);
  struct Case {
    const char* what;
    Before before;
    Getter asked;
    double a, b;
    // Below the critical pressure the state does not split and has no
    // vapour: -1 on every object.
    bool noVapour = false;
  };
  const Case cases[] = {
      {"liquid cp after the state's density",
       [](void* o, const double* x) {
         Korvella_VLEFluidObjectFunctions_liquidSpecificHeatCapacity_pTxi(5e5, 270, x, o);
         Korvella_VLEFluidObjectFunctions_density_pTxi(5e5, 270, x, o);
       },
       Korvella_VLEFluidObjectFunctions_liquidSpecificHeatCapacity_pTxi, 5e5, 270},
      {"liquid density after the state's density",
       [](void* o, const double* x) { Korvella_VLEFluidObjectFunctions_density_pTxi(5e5, 270, x, o); },
       Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi, 5e5, 270},
      {"vapour density after the state's density",
       [](void* o, const double* x) { Korvella_VLEFluidObjectFunctions_density_pTxi(5e5, 270, x, o); },
       Korvella_VLEFluidObjectFunctions_vapourDensity_pTxi, 5e5, 270, true},
      {"liquid density beyond the cricondenbar",
       [](void* o, const double* x) { Korvella_VLEFluidObjectFunctions_density_pTxi(5e6, 400, x, o); },
       Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi, 5e6, 400},
      {"(p,h) liquid after a (p,d) liquid",
       [](void* o, const double* x) {
         Korvella_VLEFluidObjectFunctions_density_phxi(5e5, 2e5, x, o);
         double h, s, T;
         Korvella_VLEFluid_properties_pdxi(5e5, 1150, x, o, &h, &s, &T);
       },
       Korvella_VLEFluidObjectFunctions_liquidDensity_phxi, 5e5, 2e5},
      {"(p,h) liquid enthalpy after its own state",
       [](void* o, const double* x) { Korvella_VLEFluidObjectFunctions_density_phxi(5e5, 2e5, x, o); },
       Korvella_VLEFluidObjectFunctions_liquidSpecificEnthalpy_phxi, 5e5, 2e5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
    void* used = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "used");
    ASSERT_TRUE(fresh && used);
    const double expected = k.asked(k.a, k.b, xi, fresh);
    if (k.noVapour)
      EXPECT_EQ(expected, -1);
    else
      EXPECT_GT(expected, 0);
    k.before(used, xi);
    EXPECT_NEAR(k.asked(k.a, k.b, xi, used), expected, 1e-9 * std::fabs(expected));
    Korvella_VLEFluid_destroyExternalObject(fresh);
    Korvella_VLEFluid_destroyExternalObject(used);
  }
}

}  // namespace

namespace {

// The oil's data end at 760 K, where its density vanishes. Beyond, the
// liquid of a state took the oil's extrapolated density: 5 % of oil made
// the solution at 9.3 MPa and 977 K 0.0315 kg/m3, where R1234YF alone has
// about 120. Such states are refused with a message, one-phase (above the
// cricondenbar) or split (below it); states below the oil's end still answer.
TEST_F(CavestriModel, StatesBeyondTheOilsDataAreRefused) {
  RecordingContext context;
  const double xi[2] = {0.05, 0.95};
  const struct {
    double p, T;
    bool answered;
  } cases[] = {{9280550, 976.8308, false}, {9280550, 770, false}, {411629.4, 900, false},
               {9280550, 700, true},       {411629.4, 700, true}};
  for (const auto& c : cases) {
    SolutionObject object(xi, context);
    const DensityEnthalpyEntropy r = stateAt(object, c.p, c.T, xi);
    const std::vector<std::string> messages = context.take();
    if (c.answered) {
      // Additive volumes: the solution is no denser than its refrigerant
      // share alone and no thinner than that share spread over the whole.
      const double dr = Korvella_VLEFluidFunctions_density_pTxi(c.p, c.T, nullptr, kRefrigerant, 1);
      EXPECT_GT(r.d, (1 - xi[0]) * dr) << c.p << " " << c.T;
      EXPECT_LT(r.d, dr / (1 - xi[0])) << c.p << " " << c.T;
    } else {
      EXPECT_EQ(r.d, -1) << c.p << " " << c.T;
      EXPECT_EQ(r.h, -1) << c.p << " " << c.T;
      EXPECT_TRUE(anyContains(messages, "above the range of the oil's data")) << c.p << " " << c.T;
    }
  }
}

}  // namespace

namespace {

// One-phase states above the cricondenbar inside the model's temperatures:
// (p,d) left them to the general search over T, which ran into temperatures
// where (p,T) has no state and gave up (0.3 of oil at 31.6 MPa and 393 K).
TEST_F(CavestriModel, OnePhaseStatesOfAGivenDensityInsideTheModelsTemperatures) {
  RecordingContext context;
  int states = 0;
  for (double w : {0.05, 0.3}) {
    const double xi[2] = {w, 1 - w};
    for (double p : {5e6, 31608220.1}) {
      for (double T : {250.0, 393.281289, 500.0}) {
        SolutionObject forward(xi, context), back(xi, context);
        const DensityEnthalpyEntropy r = stateAt(forward, p, T, xi);
        ASSERT_GT(r.d, 0) << w << " " << p << " " << T;
        double h = -1, s = -1, Tback = -1;
        Korvella_VLEFluid_properties_pdxi(p, r.d, xi, back, &h, &s, &Tback);
        EXPECT_NEAR(Tback, T, 1e-7 * T) << w << " " << p << " " << T;
        EXPECT_NEAR(h, r.h, 1e-7 * std::fabs(r.h)) << w << " " << p << " " << T;
        ++states;
      }
    }
  }
  EXPECT_EQ(states, 12);
  for (auto& t : context.take())
    if (t.find("Warning") == std::string::npos) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// The solution has no saturation states at a temperature: they read -1, and
// an object says why once (a host read a bare -1 and nothing else), also
// after states at a pressure; a new object says it again.
TEST(CavestriSaturation, StatesAtATemperatureAreMinusOneSaidOncePerObject) {
  RecordingContext context;
  const double xi[1] = {0.1};
  for (int object = 0; object < 2; ++object) {
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "saturation");
    ASSERT_NE(o, nullptr);
    context.take();
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(280, xi, o), -1);
    const std::vector<std::string> first = context.take();
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(anyContains(first, "no saturation states at a given temperature"));
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(5e5, xi, o), 0);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(300, xi, o), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(290, xi, o), -1);
    EXPECT_TRUE(context.take().empty());
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

}  // namespace

namespace {

// Without oil the bubble point is the refrigerant's saturated liquid. At its
// own saturation temperature both of the refrigerant's phases meet p, and
// the density search took the vapour: the bubble enthalpy at 5 bar read
// 372.6 kJ/kg (the dew's) and jumped with 1e-12 of oil at 20 bar.
TEST(CavestriSaturation, WithoutOilTheBubblePointIsTheRefrigerantsSaturatedLiquid) {
  RecordingContext context;
  for (const double w : {0.0, 1e-9}) {
    const double xi[1] = {w};
    for (const double p : {1e5, 5e5, 2e6}) {
      const double h = Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, kRefrigerant, 1);
      const double d = Korvella_VLEFluidFunctions_bubbleDensity_pxi(p, nullptr, kRefrigerant, 1);
      EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, xi, kName, 2), h, 1e-7 * h) << w << " " << p;
      EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleDensity_pxi(p, xi, kName, 2), d, 1e-6 * d) << w << " " << p;
    }
  }
  for (const std::string& m : context.take())
    if (m.find("Error") != std::string::npos) ADD_FAILURE() << m;
  // The by-name calls' models are the process's until freed.
  Korvella_freeAllMemory();
}

}  // namespace

namespace {

// The solution has no dew line: below the critical pressure every state
// above the bubble point splits, and the dew record holds the bounds of that
// split. A host read them as a dew state of 1000 K and 1e-300 kg/m3 (and
// the refrigerant's own dew cp); it reads -1 now, hears why once per object,
// and at and above the critical pressure reads the critical state, where
// dew and bubble meet.
TEST(CavestriSaturation, DewStatesBelowTheCriticalPressureAreMinusOneSaidOncePerObject) {
  RecordingContext context;
  const double xi[1] = {0.1};
  using Getter = double (*)(double, const double*, void*);
  const Getter dewGetters[] = {Korvella_VLEFluidObjectFunctions_dewTemperature_pxi,
                               Korvella_VLEFluidObjectFunctions_dewDensity_pxi,
                               Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi,
                               Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_pxi,
                               Korvella_VLEFluidObjectFunctions_dewSpecificIsobaricHeatCapacity_pxi,
                               Korvella_VLEFluidObjectFunctions_dewIsobaricThermalExpansionCoefficient_pxi,
                               Korvella_VLEFluidObjectFunctions_dewIsothermalCompressibility_pxi,
                               Korvella_VLEFluid_Cached_dewTemperature_pxi};
  EXPECT_EQ(Korvella_VLEFluidFunctions_dewTemperature_pxi(5e5, xi, kName, 2), -1);
  EXPECT_EQ(Korvella_VLEFluidFunctions_dewDensity_pxi(5e5, xi, kName, 2), -1);
  for (int object = 0; object < 2; ++object) {
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "dew");
    ASSERT_NE(o, nullptr);
    context.take();
    for (const double p : {5e5, 2e6}) {
      for (const Getter get : dewGetters) EXPECT_EQ(get(p, xi, o), -1) << p;
      double l[5], v[5];
      Korvella_VLEFluid_saturationProperties_pxi(p, xi, o, l, l + 1, l + 2, l + 3, l + 4, v, v + 1, v + 2, v + 3,
                                                 v + 4);
      for (int i = 0; i < 5; ++i) {
        EXPECT_GT(l[i], 0) << p << " " << i;
        EXPECT_EQ(v[i], -1) << p << " " << i;
      }
      EXPECT_NEAR(l[4], Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, o), 1e-9 * l[4]);
    }
    const std::vector<std::string> said = context.take();
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(anyContains(said, "no dew line below its critical pressure"));
    const double Tc = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(4e6, xi, o);
    EXPECT_GT(Tc, 300);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(4e6, xi, o), Tc);
    EXPECT_TRUE(context.take().empty());
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

}  // namespace

namespace {

// Below the critical pressure a state the solution does not split (a
// liquid below its bubble point) has no vapour: its phases are the
// saturated states, and the dew record holds only the bounds of the split.
// The VLE blocks and the vapour getters handed out those bounds as the
// vapour (1e-300 kg/m3 at 1000 K beside the refrigerant's own dew cp, and
// the overall oil fraction as the vapour's), and the incipient liquid at
// the dew point said "not computed" on every call. They are -1 now, said
// once per object; a split's vapour is pure R1234YF at the state's p and T.
TEST(CavestriSaturation, VapourOfAStateItDoesNotSplitIsMinusOneSaidOncePerObject) {
  RecordingContext context;
  const double xi[1] = {0.1};
  const double p = 5e5, T = 270;  // the bubble point at 5 bar is near 288 K
  for (int object = 0; object < 2; ++object) {
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "vapour");
    ASSERT_NE(o, nullptr);
    context.take();
    const double hLiquid = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, xi, o);
    ASSERT_GT(hLiquid, 0);
    std::vector<double> vapour;
    for (const bool byEnthalpy : {false, true}) {
      double l[6], v[6];
      if (byEnthalpy)
        Korvella_VLEFluid_VLEProperties_phxi(p, hLiquid, xi, o, l, l + 1, l + 2, l + 3, l + 4, l + 5, v, v + 1, v + 2,
                                             v + 3, v + 4, v + 5);
      else
        Korvella_VLEFluid_VLEProperties_pTxi(p, T, xi, o, l, l + 1, l + 2, l + 3, l + 4, l + 5, v, v + 1, v + 2,
                                             v + 3, v + 4, v + 5);
      EXPECT_NEAR(l[4], Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, o), 1e-9 * l[4]);
      vapour.insert(vapour.end(), v, v + 6);
      double a[6];
      Korvella_VLEFluid_VLEAdditionalProperties_pTxi(p, T, xi, o, a, a + 1, a + 2, a + 3, a + 4, a + 5);
      EXPECT_GT(a[0], 0);
      vapour.insert(vapour.end(), a + 3, a + 6);
    }
    double t[6];
    Korvella_VLEFluid_VLETransportProperties_phxi(p, hLiquid, xi, o, t, t + 1, t + 2, t + 3, t + 4, t + 5);
    EXPECT_GT(t[4], 0);
    vapour.insert(vapour.end(), {t[1], t[3], t[5]});
    vapour.push_back(Korvella_VLEFluidObjectFunctions_vapourDensity_pTxi(p, T, xi, o));
    vapour.push_back(Korvella_VLEFluidObjectFunctions_vapourTemperature_pTxi(p, T, xi, o));
    vapour.push_back(Korvella_VLEFluidObjectFunctions_vapourSpecificHeatCapacity_pTxi(p, T, xi, o));
    vapour.push_back(Korvella_VLEFluidObjectFunctions_vapourMassFraction_pTxin(p, T, xi, 0, o));
    for (int call = 0; call < 2; ++call)
      vapour.push_back(Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_pxin(p, xi, 0, o));
    double s[12], xiDew = 0;
    _Korvella_VLEFluid_saturationProperties_pxi(p, xi, o, s, nullptr, nullptr, s + 1, s + 2, s + 3, s + 4, s + 5,
                                                s + 6, &xiDew, s + 7, s + 8, s + 9, s + 10);
    vapour.insert(vapour.end(), {s[6], xiDew});
    for (size_t i = 0; i < vapour.size(); ++i) EXPECT_EQ(vapour[i], -1) << i;
    const std::vector<std::string> said = context.take();
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(anyContains(said, "no dew line below its critical pressure"));
    // A split's vapour is the refrigerant alone at the state's p and T.
    const double dv = Korvella_VLEFluidObjectFunctions_vapourDensity_pTxi(p, 300, xi, o);
    EXPECT_NEAR(dv, Korvella_VLEFluidFunctions_density_pTxi(p, 300, nullptr, kRefrigerant, 1), 1e-6 * dv);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_vapourMassFraction_pTxin(p, 300, xi, 0, o), 0);
    EXPECT_TRUE(context.take().empty());
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  Korvella_freeAllMemory();
}

}  // namespace

namespace {

// No step forms the first vapour at the bubble point, and a split's liquid,
// mixed from the refrigerant and the oil, has no expansion or compressibility
// of its own. Those values are -1 for good; they said "does not compute" on
// every call, as a failed computation does, because the object's set of
// lacks said once had no room for them. Now each is said once per object,
// and the rest of the state stands (the split's vapour is R1234YF's own).
// The solution forms no speed of sound or heat-capacity ratio: a host's
// block heard "does not compute" twice on every call (about 2e6 lines for a
// million states); it hears why once per object, and the rest stands.
TEST(CavestriSaturation, SpeedOfSoundAndHeatCapacityRatioAreMinusOneSaidOncePerObject) {
  RecordingContext context;
  const double xi[1] = {0.2};
  const double p = 3e5;  // the bubble point at 3 bar is near 273 K
  for (int object = 0; object < 2; ++object) {
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "sound");
    ASSERT_NE(o, nullptr);
    context.take();
    for (const double T : {260.0, 270.0, 280.0, 290.0}) {
      double a[10];
      Korvella_VLEFluid_additionalProperties_pTxi(p, T, xi, o, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7,
                                                  a + 8, a + 9);
      EXPECT_GT(a[1], 0) << T;
      EXPECT_EQ(a[8], -1) << T;
      EXPECT_EQ(a[9], -1) << T;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(p, T, xi, o), -1) << T;
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_heatCapacityRatio_pTxi(p, T, xi, o), -1) << T;
    }
    const std::vector<std::string> said = context.take();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(anyContains(said, "no speed of sound"));
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  Korvella_freeAllMemory();
}

// The oil's density depends on T alone: it expands but takes no pressure,
// so with much oil T v beta^2 / kappa outgrows cp and the liquid's cv came
// out negative (-3673 J/(kg K) at 99 % oil, 1 bar and 200 K), answered as
// success. Such a cv is -1, said once per object, and the rest of the state
// stands; with less oil cv lies between 0 and cp, and nothing is said.
TEST(CavestriSaturation, NoPositiveIsochoricHeatCapacityIsMinusOneSaidOncePerObject) {
  RecordingContext context;
  const double p = 1e5;
  const struct {
    double w;
    bool lacks;
  } cases[] = {{0.99, true}, {0.98, true}, {0.5, false}};
  for (const auto& c : cases) {
    const double xi[1] = {c.w};
    for (int object = 0; object < 2; ++object) {
      void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "cv");
      ASSERT_NE(o, nullptr);
      context.take();
      for (const double T : {200.0, 220.0, 240.0}) {
        SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(T));
        const double cv = Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_pTxi(p, T, xi, o);
        const double cp = Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(p, T, xi, o);
        EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, xi, o), 0);
        EXPECT_GT(cp, 0);
        EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xi, o), 0);
        EXPECT_GT(Korvella_VLEFluidObjectFunctions_isothermalCompressibility_pTxi(p, T, xi, o), 0);
        EXPECT_GT(Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_pTxi(p, T, xi, o), 0);
        if (c.lacks) {
          EXPECT_EQ(cv, -1);
        } else {
          EXPECT_GT(cv, 0);
          EXPECT_LT(cv, cp);
        }
      }
      const std::vector<std::string> said = context.take();
      EXPECT_EQ(said.size(), c.lacks ? 1u : 0u) << c.w;
      if (c.lacks) {
        EXPECT_TRUE(anyContains(said, "no positive isochoric heat capacity")) << c.w;
      }
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
  Korvella_freeAllMemory();
}

TEST(CavestriSaturation, IncipientVapourAndSplitLiquidExpansionAreMinusOneSaidOncePerObject) {
  RecordingContext context;
  const double xi[1] = {0.1};
  const double p = 5e5, T = 300;  // the bubble point at 5 bar is near 288 K
  for (int object = 0; object < 2; ++object) {
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "lacks");
    ASSERT_NE(o, nullptr);
    context.take();
    std::vector<double> lacking;
    for (int call = 0; call < 3; ++call) {
      double s[12], dVapour = 0, xiVapour = 0;
      _Korvella_VLEFluid_saturationProperties_pxi(p, xi, o, s, &dVapour, &xiVapour, s + 1, s + 2, s + 3, s + 4,
                                                  s + 5, nullptr, nullptr, s + 7, s + 8, s + 9, s + 10);
      EXPECT_GT(s[0], 0);
      lacking.insert(lacking.end(), {dVapour, xiVapour});
      lacking.push_back(Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_pxin(p, xi, 0, o));
      double a[6];
      Korvella_VLEFluid_VLEAdditionalProperties_pTxi(p, T, xi, o, a, a + 1, a + 2, a + 3, a + 4, a + 5);
      EXPECT_GT(a[0], 0);
      const double vapourBeta = Korvella_VLEFluidFunctions_isobaricThermalExpansionCoefficient_pTxi(
          p, T, nullptr, kRefrigerant, 1);
      EXPECT_NEAR(a[4], vapourBeta, 1e-6 * vapourBeta);
      lacking.insert(lacking.end(), {a[1], a[2]});
      lacking.push_back(Korvella_VLEFluidObjectFunctions_liquidIsobaricThermalExpansionCoefficient_pTxi(p, T, xi, o));
      lacking.push_back(Korvella_VLEFluidObjectFunctions_liquidIsothermalCompressibility_pTxi(p, T, xi, o));
    }
    for (size_t i = 0; i < lacking.size(); ++i) EXPECT_EQ(lacking[i], -1) << i;
    const std::vector<std::string> said = context.take();
    // The saturation block tells the dew line's lack too.
    EXPECT_EQ(said.size(), 3u);
    EXPECT_TRUE(anyContains(said, "no dew line below its critical pressure"));
    EXPECT_TRUE(anyContains(said, "no vapour formed at its bubble point"));
    EXPECT_TRUE(anyContains(said, "no expansion coefficient or compressibility of its own"));
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  Korvella_freeAllMemory();
}

}  // namespace
