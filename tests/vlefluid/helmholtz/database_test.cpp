// The compiled-in Helmholtz database: what it holds, and that every one of
// its equations behaves like an equation of state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vlefluid/helmholtz/generated/published_states.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

using namespace Korvella::Helmholtz;

namespace {

const HelmholtzCoefficients* entry(const char* name) {
  for (int i = 0; i < helmholtzDatabase_size; ++i)
    if (std::strcmp(helmholtzDatabase[i].fluidName, name) == 0) return &helmholtzDatabase[i];
  return nullptr;
}

std::string code(const EOSCoefficients& e) { return e.RealPart.BaseModel ? e.RealPart.BaseModel : ""; }

const char* const kPseudoPure[] = {"R404APPF", "R407CPPF", "R410APPF", "R507APPF", "SES36"};

bool isPseudoPure(const std::string& name) {
  for (const char* p : kPseudoPure)
    if (name == p) return true;
  return false;
}

// An ancillary of the vapour-pressure family as the saturation solver reads
// it: third code character k, theta = 1 - T/T_r, exponents halved for even k.
double pressureAncillary(const AncillaryCoefficients& a, double T) {
  const int k = a.BaseModel[2] - '0';
  const double f = k % 2 == 0 ? 0.5 : 1.0;
  const double theta = 1 - T / a.ReducingParameterForTemperature;
  double S = 0;
  for (int i = 0; i < a.N1; ++i) S += a.a[i] * std::pow(std::fabs(theta), f * a.p[i]);
  const double pr = 1000 * a.ReducingParameterForPressure;
  return k >= 5 ? pr * std::exp(a.ReducingParameterForTemperature / T * S) : pr * std::exp(S);
}

TEST(HelmholtzDatabase, HoldsTheSeventyEightFluidsInByteOrder) {
  const std::vector<std::string> expected = {
      "1-BUTENE", "ACETONE", "AMMONIA", "ARGON", "CARBONYLSULFIDE", "CO2", "CYCLOPENTANE", "D4", "D5",
      "DEUTERIUM", "DIMETHYLCARBONATE", "DIMETHYLETHER", "ETHANE", "ETHANOL", "ETHYLBENZENE", "ETHYLENE",
      "HEAVYWATER", "HELIUM", "HYDROGEN", "HYDROGENSULFIDE", "ISOBUTANE", "ISOPENTANE", "KRYPTON", "M-XYLENE",
      "MD4M", "METHANE", "METHANOL", "METHYLLINOLEATE", "METHYLOLEATE", "METHYLPALMITATE", "METHYLSTEARATE", "MM",
      "N-BUTANE", "N-DODECANE", "N-NONANE", "NEON", "NEOPENTANE", "NITROGEN", "NITROUSOXIDE", "O-XYLENE",
      "ORTHOHYDROGEN", "OXYGEN", "P-XYLENE", "PARAHYDROGEN", "PROPANE", "PROPYLENE", "R113", "R116", "R12",
      "R1233ZDE", "R1234YF", "R1234ZEE", "R1234ZEZ", "R124", "R125", "R1336MZZZ", "R134A", "R141B", "R142B",
      "R143A", "R161", "R218", "R22", "R227EA", "R23", "R245FA", "R32", "R365MFC", "R404APPF", "R407CPPF",
      "R410APPF", "R507APPF", "RC318", "SES36", "SULFURHEXAFLUORIDE", "TOLUENE", "WATER", "XENON"};
  ASSERT_EQ(helmholtzDatabase_size, 78);
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    EXPECT_EQ(helmholtzDatabase[i].fluidName, expected[i]);
    if (i > 0) {
      EXPECT_LT(std::strcmp(helmholtzDatabase[i - 1].fluidName, helmholtzDatabase[i].fluidName), 0);
    }
  }
}

TEST(HelmholtzDatabase, EquationCodesFormsAndSelection) {
  // The public files hold one equation per fluid plus a second one for eleven
  // fluids: methanol's association equation (E1), five twelve-term short
  // forms (FES: D4, D5, MD4M, MM, R245FA) and five older equations (FE1:
  // HELIUM, NEON, R1234YF, R1234ZEE, R1234ZEZ). The FEK equations, the
  // further FES, FE1 and FE2 equations and CO2's two others have no public
  // coefficients.
  std::map<std::string, int> counts;
  int total = 0;
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const HelmholtzCoefficients& c = helmholtzDatabase[i];
    const std::string name = c.fluidName;
    ASSERT_NE(c.SelectedEOS, nullptr) << name;
    const std::string selected = name == "METHANOL" ? "E1" : name == "R125" ? "FE4" : "FEQ";
    EXPECT_EQ(c.SelectedEOS, selected) << name;
    int selectedFound = 0;
    std::set<std::string> codes;
    for (uint64_t k = 0; k < c.numberOfEOS; ++k) {
      const EOSCoefficients& e = *c.EOSArray[k];
      const std::string eqCode = code(e);
      ++counts[eqCode];
      ++total;
      EXPECT_TRUE(codes.insert(eqCode).second) << name << " has two " << eqCode;
      if (eqCode == selected) ++selectedFound;
      const bool ph0 = name == "HEAVYWATER" || name == "SES36";
      EXPECT_EQ(e.IdealPart.BaseModel, ph0 ? IDEAL_PH0 : IDEAL_CPP) << name << " " << eqCode;
      EXPECT_LE(idealTermCount(e.IdealPart), kMaxIdealTerms) << name;
      // Term kinds a form does not use are counted -1, never 0.
      const IdealPartCoefficients& ip = e.IdealPart;
      for (int n : {ip.NPOLY, ip.NLOG, ip.NTAU, ip.NEXP, ip.NCOSH, ip.NSINH}) EXPECT_NE(n, 0) << name;
      EXPECT_LE(e.RealPart.N2 + e.CriticalPart.N3 + (e.SaftAssociating ? 1 : 0), kMaxResidualTerms) << name;
      EXPECT_EQ(e.SaftAssociating != nullptr, name == "METHANOL" && eqCode == "E1") << name;
      // Polynomial terms first: e is 0 exactly for the first N1 terms.
      for (int t = 0; t < e.RealPart.N2; ++t) EXPECT_EQ(e.RealPart.e[t] == 0, t < e.RealPart.N1) << name << " " << t;
      EXPECT_LE(e.CriticalPart.N1, e.CriticalPart.N2);
      EXPECT_LE(e.CriticalPart.N2, e.CriticalPart.N3);
    }
    EXPECT_EQ(selectedFound, 1) << name;
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"FEQ", 77}, {"FE4", 1}, {"E1", 1}, {"FES", 5}, {"FE1", 5}}));
  EXPECT_EQ(total, 89);
  EXPECT_EQ(entry("METHANOL")->numberOfEOS, 2u);
  EXPECT_EQ(entry("R125")->numberOfEOS, 1u);
}

TEST(HelmholtzDatabase, PseudoPureFluidsAndSaturationTableSettings) {
  struct Start {
    const char* name;
    double liquid, vapour;
  };
  const Start starts[] = {{"R404APPF", 1400, 1.2},
                          {"R407CPPF", 1500, 0.6},
                          {"R410APPF", 1400, 1.2},
                          {"R507APPF", 1400, 1.2},
                          {"SES36", 1590.56818591065, 0.0638020918951183}};
  const std::map<std::string, int> points = {{"ETHANOL", 350},  {"R1234YF", 250},  {"R134A", 250},
                                             {"WATER", 700},    {"R404APPF", 212}, {"R407CPPF", 307},
                                             {"SES36", 307},    {"R410APPF", 195}, {"R507APPF", 152}};
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const HelmholtzCoefficients& c = helmholtzDatabase[i];
    const std::string name = c.fluidName;
    const auto it = points.find(name);
    EXPECT_EQ(c.numberOfSatTablePoints, it == points.end() ? 0 : it->second) << name;
    EXPECT_EQ(c.PseudoPureFluid, isPseudoPure(name)) << name;
    ASSERT_NE(c.Ancillaries, nullptr) << name;
    const AncillaryCoefficientsSet& a = *c.Ancillaries;
    if (c.PseudoPureFluid) {
      EXPECT_TRUE(a.VaporPressure && a.LiquidPressure && !a.BubbleDensity && !a.DewDensity && !a.MeltingPressure &&
                  !a.SublimationPressure)
          << name;
      // Bubble pressure not below dew pressure inside the two-phase range
      // (SES36's published lines are the same curve).
      const double T = 0.8 * c.CriticalTemperatureCalc;
      EXPECT_GE(pressureAncillary(*a.LiquidPressure, T), pressureAncillary(*a.VaporPressure, T)) << name;
    } else {
      EXPECT_EQ(c.satTableStartLiquidDensity, 0) << name;
      EXPECT_EQ(c.satTableStartVapourDensity, 0) << name;
      EXPECT_TRUE(a.VaporPressure && a.BubbleDensity && a.DewDensity && !a.LiquidPressure) << name;
    }
    EXPECT_EQ(a.SublimationPressure != nullptr, name == "WATER") << name;
    AncillaryCoefficientsSet slots = a;
    for (int k = 0; k < kNumberOfAncillaries; ++k)
      if (const AncillaryCoefficients* x = *ancillarySlot(slots, k)) {
        EXPECT_NE(x->N1, 0) << name << " " << kAncillaryNames[k];
        EXPECT_NE(x->N2, 0) << name << " " << kAncillaryNames[k];
        EXPECT_NE(x->N3, 0) << name << " " << kAncillaryNames[k];
      }
    const bool noTransport = name == "SES36";
    EXPECT_EQ(c.TransportProperties == nullptr, noTransport) << name;
    if (name == "ORTHOHYDROGEN") {
      ASSERT_NE(c.TransportProperties, nullptr);
      const TransportCoefficientsSet& t = *c.TransportProperties;
      EXPECT_TRUE(!t.Viscosity && !t.ThermalConductivity && !t.ViscosityReducedCrossSection &&
                  !t.CriticalEnhancement && !t.ExtendedCorrespondingStates && !t.SurfaceTension);
    }
  }
  for (const Start& s : starts) {
    EXPECT_EQ(entry(s.name)->satTableStartLiquidDensity, s.liquid) << s.name;
    EXPECT_EQ(entry(s.name)->satTableStartVapourDensity, s.vapour) << s.name;
  }
}

TEST(HelmholtzDatabase, DefaultReferenceStates) {
  struct Fixed {
    const char* name;
    int state;
    double T, p;
  };
  const Fixed fixed[] = {{"AMMONIA", REFSTATE_OTH, 300, 1},         {"WATER", REFSTATE_OTH, 300, 1},
                         {"ARGON", REFSTATE_OT0, 298.15, 101.325},  {"NITROGEN", REFSTATE_OT0, 298.15, 101.325},
                         {"OXYGEN", REFSTATE_OT0, 298.15, 101.325}, {"ORTHOHYDROGEN", REFSTATE_OT0, 25, 0.1}};
  const std::set<std::string> iir = {"CO2",   "ETHANOL", "ISOBUTANE", "N-BUTANE",          "PROPANE",
                                     "PROPYLENE", "RC318", "SES36", "SULFURHEXAFLUORIDE"};
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const HelmholtzCoefficients& c = helmholtzDatabase[i];
    const std::string name = c.fluidName;
    const Fixed* f = nullptr;
    for (const Fixed& x : fixed)
      if (name == x.name) f = &x;
    if (f != nullptr) {
      EXPECT_EQ(c.DefaultReferenceState, f->state) << name;
      EXPECT_EQ(c.T_reference, f->T) << name;
      EXPECT_EQ(c.p_reference, f->p) << name;
      EXPECT_NE(c.h_reference, 0) << name;
      EXPECT_NE(c.s_reference, 0) << name;
      continue;
    }
    const bool isIIR = iir.count(name) || (name[0] == 'R' && std::isdigit(static_cast<unsigned char>(name[1])));
    EXPECT_EQ(c.DefaultReferenceState, isIIR ? REFSTATE_IIR : REFSTATE_NBP) << name;
    EXPECT_EQ(c.T_reference, 0) << name;
    EXPECT_EQ(c.p_reference, 0) << name;
    EXPECT_EQ(c.h_reference, 0) << name;
    EXPECT_EQ(c.s_reference, 0) << name;
  }
}

TEST(HelmholtzDatabase, WaterLinesAreTheIapwsEquations) {
  const AncillaryCoefficientsSet& a = *entry("WATER")->Ancillaries;
  ASSERT_STREQ(a.VaporPressure->BaseModel, "PS6");
  // IAPWS 1992 saturation pressure.
  EXPECT_NEAR(pressureAncillary(*a.VaporPressure, 300), 3536.72, 0.01);
  EXPECT_NEAR(pressureAncillary(*a.VaporPressure, 273.16), 611.6570697405119, 1e-9);
  EXPECT_NEAR(pressureAncillary(*a.VaporPressure, 500), 2639222.674718366, 1e-6);
  EXPECT_STREQ(a.MeltingPressure->BaseModel, "MLW");
  // IAPWS 2011 sublimation pressure, p = p_t exp(sum a theta^b / theta).
  const AncillaryCoefficients& sub = *a.SublimationPressure;
  ASSERT_STREQ(sub.BaseModel, "SB3");
  auto sublimation = [&](double T) {
    const double th = T / sub.ReducingParameterForTemperature;
    double S = 0;
    for (int i = 0; i < sub.N1; ++i) S += sub.a[i] * std::pow(th, sub.p[i]);
    return 1000 * sub.ReducingParameterForPressure * std::exp(S / th);
  };
  EXPECT_NEAR(sublimation(230), 8.94735, 1e-5);
  EXPECT_NEAR(sublimation(273.16), 611.657, 1e-9);
  EXPECT_STREQ(entry("PARAHYDROGEN")->Ancillaries->MeltingPressure->BaseModel, "MLP");
  EXPECT_EQ(entry("PARAHYDROGEN")->Ancillaries->MeltingPressure->N1, 4);
}

// ---- every equation as an equation of state ------------------------------------

struct State {
  double p, h, s, cv, dhdT, dhdrho, dsdT, dsdrho, dpdT, dpdrho;
};

State stateAt(const HelmholtzEquationOfState& eos, double rho, double T) {
  State x{};
  eos.getState(rho, T, &x.p, &x.h, &x.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &x.cv, nullptr,
               &x.dhdT, &x.dhdrho, &x.dsdT, &x.dsdrho, &x.dpdT, &x.dpdrho);
  return x;
}

bool finite(const State& x) {
  for (double v : {x.p, x.h, x.s, x.cv, x.dhdT, x.dhdrho, x.dsdT, x.dsdrho, x.dpdT, x.dpdrho})
    if (!std::isfinite(v)) return false;
  return true;
}

// Calls f(eos, label) for every equation of every database fluid.
template <class F>
void forEveryEquation(F f) {
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const HelmholtzCoefficients& c = helmholtzDatabase[i];
    for (uint64_t k = 0; k < c.numberOfEOS; ++k) {
      const std::string eqCode = code(*c.EOSArray[k]);
      HelmholtzEquationOfState eos(c.fluidName, eqCode.c_str(), false, 150, nullptr);
      ASSERT_TRUE(eos.isInitialized()) << c.fluidName;
      ASSERT_EQ(code(*eos.coefficients.selectedEquationOfState), eqCode);
      f(eos, std::string(c.fluidName) + " " + eqCode);
    }
  }
}

TEST(HelmholtzDatabase, EveryEquationIsFiniteAndItsDerivativesAgreeWithCentralDifferences) {
  forEveryEquation([](const HelmholtzEquationOfState& eos, const std::string& label) {
    const RealPartCoefficients& rp = eos.coefficients.selectedEquationOfState->RealPart;
    const double M = eos.coefficients.MolarMass_SI;
    const double Tmin = rp.TemperatureMin, Tmax = rp.TemperatureMax;
    const double rhoMax = rp.DensityMax * M * 1000;
    ASSERT_GT(Tmax, Tmin) << label;
    ASSERT_GT(rhoMax, 0) << label;
    const double R = eos.coefficients.specificGasConstant;
    // Temperatures and densities spread over the range, the critical region included.
    // The lowest temperature stays clear of the association term's cap at TemperatureMin.
    for (double fT : {0.01, 0.3, 0.7, 1.0}) {
      const double T = Tmin + fT * (Tmax - Tmin);
      for (double fr : {1e-4, 0.1, 0.35, 0.6, 0.9, 0.999}) {
        const double rho = fr * rhoMax;
        const State x = stateAt(eos, rho, T);
        const std::string at = label + " at " + std::to_string(T) + " K, " + std::to_string(rho) + " kg/m3";
        ASSERT_TRUE(finite(x)) << at;
        const double hT = T * 1e-6, hr = rho * 1e-6;
        const State tp = stateAt(eos, rho, T + hT), tm = stateAt(eos, rho, T - hT);
        const State rp2 = stateAt(eos, rho + hr, T), rm = stateAt(eos, rho - hr, T);
        // Tolerances relative to the natural scale of each derivative, so
        // that derivatives passing through 0 (inside the two-phase dome,
        // where cv can turn negative) are judged fairly; a wrong derivative
        // is off by far more than the rounding of the differences.
        auto near = [&](double analytic, double fd, double scale, const char* what) {
          EXPECT_NEAR(analytic, fd, 1e-5 * (std::fabs(analytic) + scale)) << what << " of " << at;
        };
        near(x.dpdT, (tp.p - tm.p) / (2 * hT), rho * R, "dp/dT");
        near(x.dpdrho, (rp2.p - rm.p) / (2 * hr), R * T, "dp/drho");
        near(x.dhdT, (tp.h - tm.h) / (2 * hT), R, "dh/dT");
        near(x.dhdrho, (rp2.h - rm.h) / (2 * hr), R * T / rho, "dh/drho");
        near(x.dsdT, (tp.s - tm.s) / (2 * hT), R / T, "ds/dT");
        near(x.dsdrho, (rp2.s - rm.s) / (2 * hr), R / rho, "ds/drho");
        near(x.cv, T * (tp.s - tm.s) / (2 * hT), R, "cv");
      }
    }
  });
}

TEST(HelmholtzDatabase, EveryEquationTendsToTheIdealGas) {
  forEveryEquation([](const HelmholtzEquationOfState& eos, const std::string& label) {
    const RealPartCoefficients& rp = eos.coefficients.selectedEquationOfState->RealPart;
    const double R = eos.coefficients.specificGasConstant;
    for (double T : {rp.TemperatureMin, rp.ReducingParameterForTemperature, rp.TemperatureMax}) {
      const double rho = 1e-10;
      double p = 0;
      eos.getState(rho, T, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_NEAR(p, rho * R * T, 1e-8 * rho * R * T) << label << " at " << T << " K";
    }
  });
}

TEST(HelmholtzDatabase, PressureIsFlatAtTheCriticalPoint) {
  int checked = 0;
  forEveryEquation([&](const HelmholtzEquationOfState& eos, const std::string& label) {
    // Two published equations are not flat at the point they are reduced
    // with (an independent evaluation of the published coefficients agrees):
    // methanol's association equation (E1), whose critical point lies a few
    // kelvin higher, and the 1993 ammonia equation, where (dp/drho)_T at the
    // reducing point is -3e-3 of its value at half the density.
    if (eos.coefficients.PseudoPureFluid || label == "METHANOL E1" || label == "AMMONIA FEQ") return;
    const RealPartCoefficients& rp = eos.coefficients.selectedEquationOfState->RealPart;
    if (rp.ReducingParameterForTemperature != rp.CriticalTemperature ||
        rp.ReducingParameterForDensity != rp.CriticalDensity)
      return;
    const double Tc = rp.ReducingParameterForTemperature, rhoc = rp.ReducingParameterForDensity_SI;
    double atCritical = 0, atHalf = 0;
    eos.getState(rhoc, Tc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &atCritical);
    eos.getState(rhoc / 2, Tc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &atHalf);
    EXPECT_LT(std::fabs(atCritical), 1e-3 * atHalf) << label << ": " << atCritical << " against " << atHalf;
    ++checked;
  });
  EXPECT_GT(checked, 60);
}

// Enthalpy and entropy differences to the tables' anchor state (298.15 K,
// 101325 Pa): the tables' reference states differ from the fluids' own, the
// differences do not. p, cp, cv and w are compared in the equation-of-state
// tests.
TEST(HelmholtzDatabase, EnthalpyAndEntropyDifferencesOfThePropertyTables) {
  using korvella::test::kPublishedStates;
  using korvella::test::PublishedState;
  for (const char* fluid : {"WATER", "R134A", "CO2", "PROPANE", "NITROGEN"}) {
    HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << fluid;
    const PublishedState* anchor = nullptr;
    for (const PublishedState& row : kPublishedStates)
      if (std::string(row.fluid) == fluid && std::string(row.section) == "anchor") anchor = &row;
    ASSERT_NE(anchor, nullptr) << fluid;
    auto hs = [&](const PublishedState& row, double& h, double& s) {
      eos.getState(row.rho, row.T, nullptr, &h, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    double h0 = 0, s0 = 0;
    hs(*anchor, h0, s0);
    const double R = eos.coefficients.specificGasConstant;
    int rows = 0;
    for (const PublishedState& row : kPublishedStates) {
      if (std::string(row.fluid) != fluid) continue;
      ++rows;
      double h = 0, s = 0;
      hs(row, h, s);
      const std::string at = std::string(fluid) + " " + row.section + " at " + std::to_string(row.T) + " K, " +
                             std::to_string(row.rho) + " kg/m3";
      // 1e-8 of the difference, and of R T where the difference is small;
      // near the critical point the tables promise less (as for cp, cv, w).
      const auto& c = eos.coefficients;
      const bool nearCritical = std::fabs(row.T / c.CriticalTemperatureCalc_SI - 1) < 0.05 &&
                                std::fabs(row.rho / c.CriticalDensityCalc_SI - 1) < 0.6;
      const double tolerance = nearCritical ? 1e-7 : 1e-8;
      EXPECT_NEAR(h - h0, row.dh, tolerance * (std::fabs(row.dh) + R * row.T)) << "dh " << at;
      EXPECT_NEAR(s - s0, row.ds, tolerance * (std::fabs(row.ds) + R)) << "ds " << at;
    }
    EXPECT_GT(rows, 20) << fluid;
  }
}

// The committed coefficient files the database was generated from read back
// into the same records (the reader and the generator agree on every field).
TEST(HelmholtzDatabase, GeneratedCoefficientFilesReadBackIntoTheEntries) {
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    HelmholtzCoefficients expected = helmholtzDatabase[i];
    const std::string path = std::string(KORVELLA_TEST_SOURCE_DIR) +
                             "/src/vlefluid/helmholtz/generated/fluids/VLEFluid_" + expected.fluidName + ".json";
    HelmholtzCoefficients read = readCoefficientsFromJSONFile(path.c_str(), nullptr);
    ASSERT_NE(read.selectedEquationOfState, nullptr) << path;
    for (uint64_t k = 0; k < expected.numberOfEOS; ++k)
      if (read.selectedEquationOfState == read.EOSArray[k]) expected.selectedEquationOfState = expected.EOSArray[k];
    EXPECT_TRUE(coefficientsAreEqual(read, expected)) << expected.fluidName;
    freeDynamicMemoryOfHelmholtzCoefficients(&read);
  }
}

}  // namespace
