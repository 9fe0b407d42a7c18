// Ancillary equations and the melting and sublimation lines against published
// equations and their check values (IAPWS 1992 vapour pressure, IAPWS 2011
// melting and sublimation releases).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vlefluid/helmholtz/ancillary.h"
#include "vlefluid/helmholtz/melting_sublimation.h"
#include "vlefluid/helmholtz/saturation_solver.h"

using namespace Korvella::Helmholtz;

namespace {

// A record over caller-owned arrays; the SI twins set directly.
struct Ancillary {
  std::vector<double> a, p;
  AncillaryCoefficients record{};
  Ancillary(const char* code, double Tr, double pr, double rhor, std::vector<double> coefficients,
            std::vector<double> exponents, int n1, int n2 = 0, int n3 = 0)
      : a(std::move(coefficients)), p(std::move(exponents)) {
    record.BaseModel = code;
    record.ReducingParameterForTemperature = Tr;
    record.ReducingParameterForPressure_SI = pr;
    record.ReducingParameterForDensity_SI = rhor;
    record.N1 = n1;
    record.N2 = n2;
    record.N3 = n3;
    record.a = a.data();
    record.p = p.data();
  }
};

// IAPWS 1992 saturation pressure, theta^(1, 1.5, 3, 3.5, 4, 7.5) written as
// the square-root form's doubled exponents.
Ancillary iapws1992() {
  return Ancillary("PS6", 647.096, 22.064e6, 0,
                   {-7.85951783, 1.84408259, -11.7866497, 22.6807411, -15.9618719, 1.80122502},
                   {2, 3, 6, 7, 8, 15}, 6);
}

void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
      << what << ": " << actual << " against " << expected;
}

}  // namespace

TEST(AncillaryEquations, SquareRootPressureFormIsTheIapws1992VapourPressure) {
  Ancillary ps = iapws1992();
  const auto vp = [&](double T) {
    return evaluateAncillary(&ps.record, AncillaryQuantity::Pressure, T, kMissingPressure);
  };
  EXPECT_NEAR(vp(300), 3536.72, 0.005);
  // Values of the 1992 equation evaluated independently.
  const double checks[][2] = {{273.16, 611.6570697405119},
                              {373.1243, 101325.01516961289},
                              {500.0, 2639222.674718366},
                              {647.0, 22038358.010324474}};
  for (const auto& c : checks) expectRelative(vp(c[0]), c[1], 1e-12, "p at " + std::to_string(c[0]));
}

TEST(AncillaryEquations, FormDigitSelectsScalingAndExponentFactor) {
  // One term 0.5 theta^(f 2) at theta = 0.2: pressure factor 1/2, density 1/3 for even forms.
  const double Tr = 500, T = 400, theta = 0.2, Xr = 1000;
  struct Case {
    const char* code;
    AncillaryQuantity q;
    double expected;
  };
  const double Sp1 = 0.5 * std::pow(theta, 2.0);
  const double Sp2 = 0.5 * std::pow(theta, 1.0);
  const double Sd2 = 0.5 * std::pow(theta, 2.0 / 3);
  const Case cases[] = {
      {"DL1", AncillaryQuantity::Density, Xr * (1 + Sp1)},
      {"DL2", AncillaryQuantity::Density, Xr * (1 + Sd2)},
      {"DV3", AncillaryQuantity::Density, Xr * std::exp(Sp1)},
      {"DV4", AncillaryQuantity::Density, Xr * std::exp(Sd2)},
      {"PS5", AncillaryQuantity::Pressure, Xr * std::exp(Tr / T * Sp1)},
      {"PS6", AncillaryQuantity::Pressure, Xr * std::exp(Tr / T * Sp2)},
      {"DV6", AncillaryQuantity::Density, Xr * std::exp(Tr / T * Sd2)},
      {"PS7", AncillaryQuantity::Pressure, Xr * Sp1},
      {"PS8", AncillaryQuantity::Pressure, Xr * Sp2},
      {"DL9", AncillaryQuantity::Density, Xr * Sp1},
      {"DLZ", AncillaryQuantity::Density, Xr * Sp1},  // anything above '9' is form 9
      {"PS0", AncillaryQuantity::Pressure, Xr * Sp2},
      {"DL0", AncillaryQuantity::Density, Xr * Sd2},
      {"D", AncillaryQuantity::Density, Xr * Sd2},  // no third character: form 0
  };
  for (const Case& c : cases) {
    Ancillary r(c.code, Tr, Xr, Xr, {0.5}, {2.0}, 1);
    expectRelative(evaluateAncillary(&r.record, c.q, T, -1), c.expected, 1e-14, c.code);
  }
  // Above the reducing temperature theta enters by its magnitude.
  Ancillary r("DL1", Tr, Xr, Xr, {0.5}, {1.5}, 1);
  expectRelative(evaluateAncillary(&r.record, AncillaryQuantity::Density, 600, -1),
                 Xr * (1 + 0.5 * std::pow(0.2, 1.5)), 1e-14, "theta below zero");
}

TEST(AncillaryEquations, MissingOrEmptyRecordsGiveTheFallbacks) {
  Ancillary empty("PS5", 500, 1e6, 0, {}, {}, 0);
  EXPECT_EQ(evaluateAncillary(&empty.record, AncillaryQuantity::Pressure, 300, kMissingPressure), 0.001);
  EXPECT_EQ(evaluateAncillary(nullptr, AncillaryQuantity::Pressure, 300, kMissingPressure), 0.001);
  EXPECT_EQ(evaluateAncillary(nullptr, AncillaryQuantity::Density, 300, kMissingBubbleDensity), 1700.0);
  EXPECT_EQ(evaluateAncillary(nullptr, AncillaryQuantity::Density, 300, kMissingDewDensity), 0.001);
}

TEST(MeltingLine, WaterIcePhasesFollowTheIapwsMeltingRelease) {
  Ancillary mlw("MLW", 273.16, 611.657, 0, {}, {}, 0);
  const auto pm = [&](double T) { return meltingPressure(&mlw.record, T); };
  EXPECT_EQ(pm(250), 0.0);
  EXPECT_EQ(pm(251.164), 0.0);
  // Published check values (MPa, six digits) of the phases MLW returns.
  expectRelative(pm(260) / 1e6, 138.268, 5e-6, "ice Ih at 260 K");
  expectRelative(pm(320) / 1e6, 1356.76, 5e-6, "ice VI at 320 K");
  expectRelative(pm(550) / 1e6, 6308.71, 5e-6, "ice VII at 550 K");
  // At its lower bound ice III is the only phase; inside the overlap ice Ih wins.
  expectRelative(pm(251.165), 208.566e6, 1e-15, "ice III at 251.165 K");
  EXPECT_EQ(pm(254), waterMeltingPressureIceIh(254));
  EXPECT_EQ(pm(265), waterMeltingPressureIceIh(265));
  EXPECT_EQ(pm(273.16), waterMeltingPressureIceIh(273.16));
  expectRelative(pm(273.16), 611.657, 1e-12, "the triple point");
  // Ice III and ice V are not on the returned line; their own equations.
  expectRelative(waterMeltingPressureIceIII(254) / 1e6, 268.685, 5e-6, "ice III at 254 K");
  expectRelative(waterMeltingPressureIceV(265) / 1e6, 479.64, 5e-6, "ice V at 265 K");
  // Ice VI and VII meet at 355 K.
  expectRelative(waterMeltingPressureIceVI(355), 2216.0022571602276e6, 1e-12, "ice VI at 355 K");
  expectRelative(pm(355), 2216e6, 1e-15, "ice VII at 355 K");
  expectRelative(pm(700), std::exp(0.00805246 * 700 + 4.27074) * 1e6, 1e-15, "above ice VII");
}

TEST(MeltingLine, GeneralFormsSumTheirThreeGroups) {
  // At T = T_r only the theta^0 term of the first group survives.
  Ancillary ml1("ML1", 216.592, 517950, 0, {1, 1955.539, 2055.4593, 7, 3}, {0, 1, 2, 1, 2}, 1, 2, 2);
  EXPECT_DOUBLE_EQ(meltingPressure(&ml1.record, 216.592), 517950.0);
  const double v = 250 / 216.592;
  const double S = 1 + 1955.539 * (v - 1) + 2055.4593 * (v - 1) * (v - 1) + 7 * std::log(v) +
                   3 * std::log(v) * std::log(v);
  expectRelative(meltingPressure(&ml1.record, 250), 517950 * S, 1e-14, "ML1");
  Ancillary ml2("ML2", 100, 1e5, 0, {0.3}, {2}, 1);
  expectRelative(meltingPressure(&ml2.record, 150), 1e5 * std::exp(0.3 * 2.25), 1e-14, "ML2");
  Ancillary other("MLX", 100, 1e5, 0, {0.3}, {2}, 1);
  expectRelative(meltingPressure(&other.record, 150), 0.3 * 2.25, 1e-14, "unscaled");
  Ancillary emptyMl2("ML2", 100, 1e5, 0, {}, {}, 0);
  EXPECT_EQ(meltingPressure(&emptyMl2.record, 150), 1e5);
  EXPECT_EQ(meltingPressure(nullptr, 150), 0.0);
}

TEST(MeltingLine, ParahydrogenTwoBranchSimonLaw) {
  // The published Simon laws p = p0 + a ((T/T0)^c - 1), T0 = 1 K, one up to
  // 22 K and one above, through the database record.
  HelmholtzEquationOfStateVLE eos("PARAHYDROGEN", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  const auto simon = [](double T, double p0, double a, double c) { return p0 + a * (std::pow(T, c) - 1); };
  expectRelative(eos.MeltingPressure(20), simon(20, -21155737.752, 125746.643, 1.955), 1e-9, "20 K");
  expectRelative(eos.MeltingPressure(22), simon(22, -21155737.752, 125746.643, 1.955), 1e-9, "22 K");
  expectRelative(eos.MeltingPressure(40), simon(40, -26280332.904, 248578.596, 1.764739), 1e-9, "40 K");
}

TEST(SublimationLine, IceIhReleaseAndOverflowGuard) {
  Ancillary sb3("SB3", 273.16, 611.657, 0, {-21.2144006, 27.3203819, -6.1059813},
                {0.00333333333, 1.20666667, 1.70333333}, 3);
  expectRelative(sublimationPressure(&sb3.record, 230), 8.94735, 5e-7, "230 K");
  expectRelative(sublimationPressure(&sb3.record, 273.16), 611.657, 1e-12, "triple point");
  // A sum of 200 or more is refused for every code rather than overflowing.
  for (const char* code : {"SB1", "SB2", "SB3", "SBX"}) {
    Ancillary big(code, 100, 1e5, 0, {250}, {0}, 1);
    EXPECT_EQ(sublimationPressure(&big.record, 50), 0.0) << code;
  }
  Ancillary sb1("SB1", 100, 1e5, 0, {2, 3}, {1, 2}, 1, 1);
  expectRelative(sublimationPressure(&sb1.record, 50), 1e5 * (2 * 0.5 + 3 * 0.25), 1e-14, "SB1");
  Ancillary sb2("SB2", 100, 1e5, 0, {2}, {1}, 0, 0, 1);
  expectRelative(sublimationPressure(&sb2.record, 50), 1e5 * std::exp(2 * std::log(0.5)), 1e-14, "SB2");
  EXPECT_EQ(sublimationPressure(nullptr, 50), 0.0);
}

TEST(AncillaryEquations, WaterRecordCarriesTheIapwsLines) {
  HelmholtzEquationOfStateVLE water("WATER", "", false, 150, nullptr);
  ASSERT_TRUE(water.isInitialized());
  EXPECT_NEAR(water.VaporPressure(300), 3536.72, 0.005);
  expectRelative(water.SublimationPressure(230), 8.94735, 5e-7, "sublimation at 230 K");
  expectRelative(water.MeltingPressure(260) / 1e6, 138.268, 5e-6, "melting at 260 K");
  expectRelative(water.BubbleDensity(450), 890.34125, 1e-3, "liquid density ancillary at 450 K");
  expectRelative(water.DewDensity(450), 4.8120036, 1e-3, "vapour density ancillary at 450 K");
}
