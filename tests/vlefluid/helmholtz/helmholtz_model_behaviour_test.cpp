// The Helmholtz model's names, options and failure behaviour: which media it
// takes, user coefficient files, flashes that give up, the information
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "support/recording_context.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/helmholtz_json.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace {

using Korvella::HelmholtzModel;
using Korvella::ModelMap;
using Korvella::VLEFluidModel;
using korvella::test::RecordingContext;
using korvella::test::TempFolder;

class HelmholtzModelBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    dataPath_ = folder_.path().string();
    const char* paths[] = {dataPath_.c_str()};
    Gb_setDataPaths(paths, 1);
  }
  void TearDown() override {
    ModelMap::freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
  }
  HelmholtzModel* model(const char* name, RecordingContext& context) {
    return dynamic_cast<HelmholtzModel*>(
        ModelMap::getVLEFluidModel(name, 1, nullptr, 1, nullptr, nullptr, context, 1));
  }
  bool applicable(const char* name, RecordingContext& context, int* state = nullptr) {
    Korvella_CMediumMixtureInformation* info =
        Korvella_CMediumMixtureInformation_construct(name, context);
    if (!info) return false;
    Korvella_CMediumMixtureInformation_processParameters(info, context);
    const bool yes = HelmholtzModel::ThisModelMightBeApplicable(info, context);
    if (state) *state = info->state;
    Korvella_CMediumMixtureInformation_destroy(info);
    return yes;
  }
  // The propane record written as a user coefficient file.
  void writeUserFile(const std::string& fileName, RecordingContext& context) {
    Korvella::Helmholtz::HelmholtzEquationOfState propane("PROPANE", "", false, 150, context);
    ASSERT_TRUE(Korvella::Helmholtz::writeCoefficientsToJSONPath(
        (folder_.path() / fileName).string().c_str(), propane.coefficients, context));
  }
  static bool contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  TempFolder folder_;
  std::string dataPath_;
};

TEST_F(HelmholtzModelBehaviour, TakesOneComponentOfTheDatabaseAndNothingElse) {
  RecordingContext context;
  EXPECT_TRUE(applicable("Korvella.R134A", context));
  EXPECT_TRUE(applicable("R134a", context));
  EXPECT_FALSE(applicable("Korvella.R134A|Korvella.R134A", context));
  EXPECT_FALSE(applicable("Refprop.R134A", context));
  EXPECT_FALSE(applicable("Korvella.NOSUCHFLUID", context));
  EXPECT_EQ(HelmholtzModel::mediumExists("WATER"), 1);
  EXPECT_EQ(HelmholtzModel::mediumExists("water"), 0);
  EXPECT_TRUE(context.take().empty());
}

TEST_F(HelmholtzModelBehaviour, UserFilesAreFoundWhateverTheCaseOfTheName) {
  RecordingContext context;
  writeUserFile("VLEFluid_MyFluid.json", context);
  HelmholtzModel* user = model("Korvella.USER_MyFluid", context);
  ASSERT_NE(user, nullptr) << (context.take().empty() ? "" : "see messages");
  EXPECT_EQ(HelmholtzModel::mediumExists("USER_MYFLUID"), 1);
  // The user fluid is propane: its states are the database propane's.
  HelmholtzModel* propane = model("Korvella.Propane", context);
  ASSERT_NE(propane, nullptr);
  double a = 0, b = 0;
  user->rho_pT(1e5, 300, &a, user->mixtureCache);
  propane->rho_pT(1e5, 300, &b, propane->mixtureCache);
  EXPECT_DOUBLE_EQ(a, b);
}

TEST_F(HelmholtzModelBehaviour, AmbiguousAndMissingUserFilesAreRefused) {
  RecordingContext context;
  writeUserFile("VLEFluid_Twin.json", context);
  writeUserFile("VLEFluid_TWIN.json", context);
  int state = 0;
  EXPECT_FALSE(applicable("Korvella.USER_TWIN", context, &state));
  EXPECT_EQ(state, TCMMIS_X_error);
  auto texts = context.take();
  EXPECT_TRUE(contains(texts, "VLEFluid_Twin.json") && contains(texts, "VLEFluid_TWIN.json"));

  EXPECT_FALSE(applicable("Korvella.USER_ABSENT", context, &state));
  EXPECT_EQ(state, TCMMIS_X_error);
  EXPECT_TRUE(contains(context.take(), "Failed to open \"" + dataPath_ + "/VLEFluid_ABSENT.json\""));
}

TEST_F(HelmholtzModelBehaviour, AFileThatIsNoCoefficientFileBuildsNoModel) {
  RecordingContext context;
  const std::string path = folder_.write("broken.json", "{\"fluidName\": 3}");
  const std::string name = "Korvella.PATH(FILENAME=\"" + path + "\")";
  EXPECT_EQ(model(name.c_str(), context), nullptr);
  EXPECT_TRUE(contains(context.take(), "Failed to load property model!"));
  EXPECT_EQ(ModelMap::size(), 0u);
}

TEST_F(HelmholtzModelBehaviour, AUserFileWithAnImpossibleValueBuildsNoModel) {
  // A surface tension that vanishes at 0 K instead of the critical point, or
  // a viscosity reduced by 0 K, has no meaning: refused by name, not a model
  // that answers 0 N/m or 1e-20 Pa s.
  RecordingContext context;
  writeUserFile("VLEFluid_Damaged.json", context);
  std::ifstream in(folder_.path() / "VLEFluid_Damaged.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int n = 0;
  for (const char* key : {"TransportProperties/SurfaceTension/ReducingParameterForTemperature",
                          "TransportProperties/Viscosity/BackgroundReducingParameterForTemperature"}) {
    const std::string name = "Damaged" + std::to_string(++n), pointer = "/" + std::string(key);
    folder_.write("VLEFluid_" + name + ".json", korvella::test::withNumber(text, pointer.c_str(), 0));
    EXPECT_EQ(model(("Korvella.USER_" + name).c_str(), context), nullptr) << key;
    EXPECT_TRUE(contains(context.take(), "\"" + std::string(key) + "\" is not positive")) << key;
  }
}

TEST_F(HelmholtzModelBehaviour, AUserFileWithAOnePointTableBuildsNoModel) {
  // One table point leaves no row between propane's triple point (85.5 K) and
  // its critical point: a model built on it placed the triple point near
  // 369 K and answered nothing at 300 K.
  RecordingContext context;
  writeUserFile("VLEFluid_OnePoint.json", context);
  std::ifstream in(folder_.path() / "VLEFluid_OnePoint.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.insert(text.find('{') + 1, "\"numberOfSatTablePoints\": 1,");
  folder_.write("VLEFluid_OnePoint.json", text);
  EXPECT_EQ(model("Korvella.USER_OnePoint", context), nullptr);
  EXPECT_TRUE(contains(context.take(), "A saturation table of 1 points with multiplier 30 cannot"));
}

TEST_F(HelmholtzModelBehaviour, AFlashThatGivesUpLeavesMinusOne) {
  RecordingContext context;
  HelmholtzModel* water = model("Korvella.Water", context);
  ASSERT_NE(water, nullptr);
  VLEFluidMixtureCache* c = water->mixtureCache;
  double T = 0, d = 0;
  EXPECT_FALSE(water->Trho_ph(-1, 1e5, &T, &d, c));
  EXPECT_EQ(c->state.T, -1);
  EXPECT_EQ(c->state.d, -1);
  EXPECT_EQ(c->performanceCounters[Korvella::HELMHOLTZ_FAILED_ATTEMPTS], 5);
  EXPECT_TRUE(contains(context.take(), "Could not find T and rho. p=-1 h=100000"));

  double rho = 0;
  water->rho_pT(0, 300, &rho, c);
  EXPECT_EQ(rho, -1);
  EXPECT_TRUE(contains(context.take(), "Pressure p=0 <= 0"));
  // Beyond ten times the equation's highest temperature the flash does not
  // answer for another state.
  water->rho_pT(1e5, 25000, &rho, c);
  EXPECT_EQ(rho, -1);
  EXPECT_TRUE(contains(context.take(), "above Tmax"));

  // Through the state machine the whole state reads -1.
  water->setState_phxi(1e5, -1e9, nullptr, c);
  EXPECT_EQ(c->state.T, -1);
  EXPECT_EQ(c->state.d, -1);
  EXPECT_EQ(c->state.w, -1);
}

TEST_F(HelmholtzModelBehaviour, FlashesAreRetriedFromOtherStartValues) {
  RecordingContext context;
  HelmholtzModel* water = model("Korvella.Water", context);
  ASSERT_NE(water, nullptr);
  VLEFluidMixtureCache* c = water->mixtureCache;
  // A start inside the dome converges nowhere useful, or into the dome.
  water->setState_pTxi(1e5, 350, nullptr, c);
  const double h = c->state.h, s = c->state.s;
  water->setState_pTxi(2e5, 500, nullptr, c);
  double T = 372.0, d = 3.0;
  ASSERT_TRUE(water->Trho_ph(1e5, h, &T, &d, c));
  EXPECT_NEAR(T, 350, 1e-8);
  T = 372.0, d = 3.0;
  ASSERT_TRUE(water->Trho_ps(1e5, s, &T, &d, c));
  EXPECT_NEAR(T, 350, 1e-8);
  EXPECT_TRUE(context.take().empty());
}

// The flashes' bracketed last attempt on its own: liquid, vapour and
// supercritical states, a liquid a kelvin above the triple point and a
// compressed liquid above the critical pressure come back as the (p,T)
// states they were made from; a state below every temperature of the
// equation is none.
TEST_F(HelmholtzModelBehaviour, TheLastAttemptSearchesAlongTheIsobar) {
  RecordingContext context;
  for (const char* name : {"Korvella.Water", "Korvella.R134a"}) {
    HelmholtzModel* m = model(name, context);
    ASSERT_NE(m, nullptr) << name;
    VLEFluidMixtureCache* c = m->mixtureCache;
    const double pc = c->state_ccb.p, Tc = c->state_ccb.T, TT = m->TT_n(0, c);
    const std::tuple<double, double> states[] = {
        {0.1 * pc, 0.75 * Tc}, {0.01 * pc, 1.2 * Tc}, {1.5 * pc, 1.5 * Tc},
        {0.2 * pc, TT + 1},    {2 * pc, 0.8 * Tc}};
    for (const auto& [p, T] : states) {
      SCOPED_TRACE(std::string(name) + " p=" + std::to_string(p) + " T=" + std::to_string(T));
      m->setState_pTxi(p, T, nullptr, c);
      const double d = c->state.d, h = c->state.h, s = c->state.s;
      for (bool enthalpy : {true, false}) {
        double Tf = 0, df = 0;
        int evaluations = 0;
        ASSERT_TRUE(m->isobarSearch(enthalpy, p, enthalpy ? h : s, &Tf, &df, c, &evaluations));
        EXPECT_NEAR(Tf, T, 1e-10 * T);
        EXPECT_NEAR(df, d, 1e-10 * d);
        EXPECT_GT(evaluations, 0);
      }
    }
    double Tf = 0, df = 0;
    int evaluations = 0;
    EXPECT_FALSE(m->isobarSearch(true, 0.1 * pc, -1e9, &Tf, &df, c, &evaluations));
  }
  EXPECT_TRUE(context.take().empty());
}

// Below the table's lowest vapour density a dilute gas is still in the
// equation's range: the density bracket moves down to it. IAPWS-95's gas
// constant gives the ideal-gas density the state has at 1 mPa.
TEST_F(HelmholtzModelBehaviour, DensityBracketsReachBeyondTheTable) {
  RecordingContext context;
  HelmholtzModel* water = model("Korvella.Water", context);
  ASSERT_NE(water, nullptr);
  VLEFluidMixtureCache* c = water->mixtureCache;
  double d = 0;
  water->rho_pT(1e-3, 1000, &d, c);
  EXPECT_NEAR(d, 1e-3 / (461.51805 * 1000), 1e-9 * d);
  EXPECT_EQ(c->performanceCounters[Korvella::HELMHOLTZ_FALLBACK], 1);
  water->rho_pT(1e5, 1000, &d, c);
  EXPECT_EQ(c->performanceCounters[Korvella::HELMHOLTZ_FALLBACK], 0);
  EXPECT_TRUE(context.take().empty());
}

// Next to the critical point the table's saturation line and the equation's
// own coexistence part by a few kPa: a pressure the table puts on the liquid
// side can have its only stable root on the equation's vapour branch, and the
// other way round. The answer holds the pressure on a rising isotherm.
TEST_F(HelmholtzModelBehaviour, DensitiesNextToTheCriticalPointCrossTheEquationsLoop) {
  const struct {
    const char* medium;
    const char* fluid;
    double p, T, dLow, dHigh;
  } cases[] = {
      {"Korvella.SES36", "SES36", 0.997 * 2857130.744, 450.565, 440, 460},
      {"Korvella.SES36", "SES36", 0.999 * 2857130.744, 450.6, 440, 600},
      {"Korvella.R407CPPF", "R407CPPF", 4642892.1, 359.25073, 490, 510},
      {"Korvella.R407CPPF", "R407CPPF", 4642892.1, 359.27073, 490, 520},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.medium) + " T=" + std::to_string(k.T));
    RecordingContext context;
    HelmholtzModel* fluid = model(k.medium, context);
    ASSERT_NE(fluid, nullptr);
    double d = 0;
    fluid->rho_pT(k.p, k.T, &d, fluid->mixtureCache);
    EXPECT_GT(d, k.dLow);
    EXPECT_LT(d, k.dHigh);
    if (!(d > 0)) continue;
    const Korvella::Helmholtz::HelmholtzEquationOfState eos(k.fluid, "", false, 150, nullptr);
    double p = 0, dpdd = 0;
    eos.getState(d, k.T, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
    EXPECT_NEAR(p, k.p, 1e-9 * k.p);
    EXPECT_GT(dpdd, 0);
  }
}

TEST_F(HelmholtzModelBehaviour, WithoutIterationTheStartValueIsTheAnswer) {
  RecordingContext context;
  HelmholtzModel* water = model("Korvella.Water(DEACTIVATEITERATION)", context);
  ASSERT_NE(water, nullptr);
  EXPECT_TRUE(water->deactivateIteration);
  VLEFluidMixtureCache* c = water->mixtureCache;
  double d = 0;
  water->rho_pT(1e6, 300, &d, c);
  Korvella::Helmholtz::StatePointData l, v;
  water->saturationTable()->SetSaturationProperties_T(300, &l, &v, c);
  EXPECT_DOUBLE_EQ(d, 1.1 * l.d);
  EXPECT_EQ(c->performanceCounters[Korvella::HELMHOLTZ_EVALUATIONS], 1);
}

TEST_F(HelmholtzModelBehaviour, OptionsAreReadFromTheMediumName) {
  RecordingContext context;
  HelmholtzModel* m = model("Korvella.R134a(RECALCULATE_EXACTLY=60, RESETMODEL=0, EOS=FEQ)", context);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->recalculate);
  EXPECT_EQ(m->numberOfSatTablePoints, 60);
  EXPECT_EQ(m->resetModel, 0);
  EXPECT_EQ(m->eosName, "FEQ");
  HelmholtzModel* plain = model("Korvella.R134a(RECALCULATE_EXACTLY=10000)", context);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->recalculate);
  EXPECT_EQ(plain->numberOfSatTablePoints, 150);
  // Recomputed tables are cached under the name's parameter text.
  bool cached = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
    cached |= entry.path().filename().string().rfind("Cache_HelmholtzModelSatData_R134A(", 0) == 0;
  EXPECT_TRUE(cached);
}

TEST_F(HelmholtzModelBehaviour, TwoPhaseStatesMixTheSaturatedPhases) {
  RecordingContext context;
  HelmholtzModel* water = model("Korvella.Water", context);
  ASSERT_NE(water, nullptr);
  VLEFluidMixtureCache* c = water->mixtureCache;
  water->setSaturationProperties_pxi(1e5, nullptr, c);
  const double hl = c->state_l_bubble.h, hv = c->state_v_dew.h, Ts = c->state_l_bubble.T;
  const double dl = c->state_l_bubble.d, dv = c->state_v_dew.d;
  water->setState_phxi(1e5, 0.75 * hl + 0.25 * hv, nullptr, c);
  EXPECT_NEAR(c->q, 0.25, 1e-12);
  EXPECT_NEAR(c->state.T, Ts, 1e-9);
  EXPECT_NEAR(1 / c->state.d, 0.75 / dl + 0.25 / dv, 1e-12);
  EXPECT_GT(c->state.w, 0);
  EXPECT_GT(c->state.eta, 1e-6);
  // At and above the critical temperature both saturated states are the
  // critical point.
  water->setSaturationProperties_Txi(700, nullptr, c);
  EXPECT_EQ(c->state_l_bubble.d, c->state_v_dew.d);
  EXPECT_NEAR(c->state_l_bubble.p, 22.064e6, 1);
}

TEST_F(HelmholtzModelBehaviour, InformationRecordAndPhaseLines) {
  RecordingContext context;
  HelmholtzModel* water = model("Korvella.Water", context);
  ASSERT_NE(water, nullptr);
  const VLEFluidInfoStruct info = water->getVLEFluidInfoStruct(context);
  EXPECT_STREQ(info.mediumName, "WATER");
  EXPECT_STREQ(info.modelName, "Korvella Helmholtz Equation Of State Model 3.0.1");
  EXPECT_STREQ(info.selectedEOS, "FEQ");
  EXPECT_STREQ(info.availableEOS, "FEQ");
  EXPECT_STREQ(info.referenceStateText, "Undefined");  // OTH in the record
  EXPECT_DOUBLE_EQ(info.fluidConstants[3], 647.096);
  EXPECT_NE(info.viscosityModel[0], '\0');
  VLEFluidMixtureCache* c = water->mixtureCache;
  EXPECT_DOUBLE_EQ(water->sublimationPressure_Txi(300, nullptr, c),
                   water->sublimationPressure_Txi(273.16, nullptr, c));
  EXPECT_NEAR(water->sublimationPressure_Txi(273.16, nullptr, c), 611.657, 0.1);
  EXPECT_GT(water->meltingPressure_Txi(300, nullptr, c), 1e8);
}

// A fluid whose record has no melting or sublimation line answers -1 for it,
// as every model without one does, not a pressure of 0 Pa; lines that exist
// still answer (carbon dioxide's published melting line at 250 K).
TEST_F(HelmholtzModelBehaviour, FluidsWithoutAPhaseLineAnswerMinusOne) {
  for (const char* name : {"Korvella.Ammonia", "Korvella.R134a"}) {
    SCOPED_TRACE(name);
    RecordingContext context;
    HelmholtzModel* fluid = model(name, context);
    ASSERT_NE(fluid, nullptr);
    VLEFluidMixtureCache* c = fluid->mixtureCache;
    EXPECT_EQ(fluid->meltingPressure_Txi(250, nullptr, c), -1);
    EXPECT_EQ(fluid->sublimationPressure_Txi(150, nullptr, c), -1);
  }
  RecordingContext context;
  HelmholtzModel* co2 = model("Korvella.CO2", context);
  ASSERT_NE(co2, nullptr);
  const double x = 250 / 216.592 - 1;
  EXPECT_NEAR(co2->meltingPressure_Txi(250, nullptr, co2->mixtureCache),
              517.95e3 * (1 + 1955.5390 * x + 2055.4593 * x * x), 1e-6 * 1.8e8);
}

TEST_F(HelmholtzModelBehaviour, ReferenceStatesOfTheMediumName) {
  RecordingContext context;
  for (const auto& [name, p, T] : {std::tuple{"Korvella.R134a(REF=STP)", 1e5, 273.15},
                                   std::tuple{"Korvella.R134a(REF=SATP)", 101300.0, 298.15}}) {
    HelmholtzModel* m = model(name, context);
    ASSERT_NE(m, nullptr) << name;
    VLEFluidMixtureCache* c = m->mixtureCache;
    m->setState_pTxi(p, T, nullptr, c);
    EXPECT_NEAR(c->state.h, 0, 1e-6) << name;
    EXPECT_NEAR(c->state.s, 0, 1e-9) << name;
  }
  // IIR: saturated liquid at 0 C at 200 kJ/kg and 1 kJ/(kg K).
  HelmholtzModel* iir = model("Korvella.R134a(REF=IIR)", context);
  ASSERT_NE(iir, nullptr);
  iir->setSaturationProperties_Txi(273.15, nullptr, iir->mixtureCache);
  EXPECT_NEAR(iir->mixtureCache->state_l_bubble.h, 200000, 1e-6);
  EXPECT_NEAR(iir->mixtureCache->state_l_bubble.s, 1000, 1e-9);
  EXPECT_TRUE(context.take().empty());
}

// A reference state that cannot be set makes no model. A REF=OTH without all
// of its four values once said so and made the model anyway, with the unset
// values: its states then said "p=-1e+20". With all four, the state named
// has the h and s given.
TEST_F(HelmholtzModelBehaviour, ReferenceStateThatCannotBeSetMakesNoModel) {
  struct Case {
    const char* name;
    const char* said;
  };
  const Case refused[] = {
      {"Korvella.Nitrogen(REF=OTH, HREFERENCE=0, SREFERENCE=0, TREFERENCE=298.15)", "PREFERENCE is not"},
      {"Korvella.Nitrogen(REF=OTH)", "HREFERENCE, SREFERENCE, TREFERENCE, PREFERENCE are not"},
      {"Korvella.Nitrogen(REF=OT0, HREFERENCE=0, SREFERENCE=0, TREFERENCE=0, PREFERENCE=1e5)",
       "must be larger than 1e-5 K"},
      {"Korvella.Nitrogen(REF=XYZ)", "name is unknown"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    EXPECT_EQ(model(c.name, context), nullptr);
    const std::vector<std::string> texts = context.take();
    EXPECT_TRUE(contains(texts, c.said));
    EXPECT_FALSE(contains(texts, "-1e+20"));
    EXPECT_FALSE(contains(texts, "was not found"));
  }
  RecordingContext context;
  HelmholtzModel* given = model(
      "Korvella.Nitrogen(REF=OTH, HREFERENCE=1000, SREFERENCE=10, TREFERENCE=298.15, PREFERENCE=101325)",
      context);
  ASSERT_NE(given, nullptr);
  given->setState_pTxi(101325, 298.15, nullptr, given->mixtureCache);
  EXPECT_NEAR(given->mixtureCache->state.h, 1000, 1e-6);
  EXPECT_NEAR(given->mixtureCache->state.s, 10, 1e-9);
  EXPECT_TRUE(context.take().empty());
}

TEST_F(HelmholtzModelBehaviour, ExportWritesTheCoefficientFileIntoTheDataFolder) {
  RecordingContext context;
  ASSERT_NE(model("Korvella.Nitrogen(EXPORTJSONFORMAT)", context), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "VLEFluid_NITROGEN.json"));
  // The exported file is a user fluid of its own.
  HelmholtzModel* user = model("Korvella.USER_NITROGEN", context);
  ASSERT_NE(user, nullptr);
  double d = 0;
  user->rho_pT(1e5, 300, &d, user->mixtureCache);
  EXPECT_NEAR(d, 1.1233, 1e-3);
}

TEST_F(HelmholtzModelBehaviour, APseudoPureFluidFromACoefficientFileKeepsItsTriplePoint) {
  // The table of a pseudo-pure fluid starts at the triple point only from the
  // start densities of its record: the exported file and the project's own
  // file must carry them.
  RecordingContext context;
  ASSERT_NE(model("Korvella.R507APPF(EXPORTJSONFORMAT)", context), nullptr);
  const std::string projectFile = std::string(KORVELLA_TEST_SOURCE_DIR) +
                                  "/src/vlefluid/helmholtz/generated/fluids/VLEFluid_R507APPF.json";
  const std::string path = "Korvella.PATH(FILENAME=\"" + projectFile + "\")";
  HelmholtzModel* database = model("Korvella.R507APPF", context);
  ASSERT_NE(database, nullptr);
  for (const std::string& name : {std::string("Korvella.USER_R507APPF"), path}) {
    HelmholtzModel* fromFile = model(name.c_str(), context);
    ASSERT_NE(fromFile, nullptr) << name;
    EXPECT_EQ(fromFile->TTriple[0], 200.0) << name;  // the record's triple temperature
    EXPECT_NEAR(fromFile->pTriple[0], database->pTriple[0], 1e-9 * database->pTriple[0]) << name;
  }
}

TEST_F(HelmholtzModelBehaviour, RebuildingTablesNeedsADataFolder) {
  RecordingContext context;
  const char* nowhere[] = {"/nonexistent/korvella/data"};
  Gb_setDataPaths(nowhere, 1);
  HelmholtzModel* water = model("Korvella.Water(REBUILDPRECALCULATEDTABLES)", context);
  ASSERT_NE(water, nullptr);  // the model itself is complete
  EXPECT_TRUE(contains(context.take(), "Cannot rebuild tables, because the data path is not available!"));
  double d = 0;
  water->rho_pT(1e5, 300, &d, water->mixtureCache);
  EXPECT_GT(d, 990);
}

}  // namespace
