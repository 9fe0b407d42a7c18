// The curve-array core: records by name, constants, the stencil search and
// four-point interpolation, the curve evaluators, saturation and the (p, h)
// properties with their memories.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace korvella::test {
namespace {

// Exercises the curve-array core directly, mostly with R744, from name lookup through table
// layout, stencil search and evaluators up to the (p, h) properties. Tests either read the
// compiled-in tables themselves or own a record, which the smart pointer hands to
// destroyRTRefrigerant at the end. A record remembers the last states computed, so the calls
// within a test share state and their order matters. Property tests often ask the core for the
// saturation values at a pressure first and build their enthalpies from them, so they check that
// the functions agree with each other; published numbers serve only the R744 record tests.
struct RecordDeleter {
  void operator()(RTRefrigerant* r) const { destroyRTRefrigerant(r); }
};
using Record = std::unique_ptr<RTRefrigerant, RecordDeleter>;

// The result is null for a name the core does not know; unique_ptr then skips the deleter, so
// callers can compare the result with nullptr.
Record record(const char* name) { return Record(createRTRefrigerant(name, 1, nullptr)); }

// Scaled by b alone, so the reference value goes second and must not be zero: relative(99, 100) is
// 0.01. A NaN result fails every EXPECT_LT that uses it.
double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// The letter case of a name is free, but one trailing blank, a bare prefix or the refrigerant
// number in place of CO2 must give no record, and so must an empty or a null name.
TEST(CurveArrayRecord, NamesAreComparedWholeAndUpperCased) {
  struct Case {
    const char* name;
    const RTCurveArrayTables* tables;
  } cases[] = {
      {"ZarnFLUID_co2", &RTCurveArrayCoreModel_R744Tables},
      {"zarnfluid_water", &RTCurveArrayCoreModel_R718Tables},
      {"ZARNFLUID_R407C", &RTCurveArrayCoreModel_R407CTables},
      {"ZarnFLUID_r1234yf", &RTCurveArrayCoreModel_R1234yfTables},
      {"ZARNFLUID_CO2 ", nullptr},
      {"ZARNFLUID_R744", nullptr},
      {"ZARNFLUID_", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Record r = record(c.name);
    // A null table pointer marks a name that must be refused; the loop moves on before c.tables is
    // dereferenced below.
    if (!c.tables) {
      EXPECT_EQ(r, nullptr) << (c.name ? c.name : "(null)");
      continue;
    }
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->tables, c.tables) << c.name;
    // Compares addresses: the record must point at the compiled-in saturation table.
    EXPECT_EQ(r->sat, c.tables->sat);
  }
}

TEST(CurveArrayRecord, FluidsWithoutL2TablesReadTheirL1TablesThere) {
  for (const char* name : {"ZARNFLUID_R134A", "ZARNFLUID_R1234YF", "ZARNFLUID_R410A",
                           "ZARNFLUID_R407C", "ZARNFLUID_CO2", "ZARNFLUID_WATER"}) {
    Record r = record(name);
    ASSERT_NE(r, nullptr);
    // fit holds RT_ZONES entries per quantity, so index RT_ZONE_L2 alone is quantity 0. Its entry
    // decides for the whole fluid: the loop expects either every quantity to have its own L2 table
    // or none.
    const bool own = r->tables->fit[RT_ZONE_L2] != nullptr;
    for (int q = 0; q < RT_QUANTITIES; ++q) {
      const double* l1 = r->fit[q * RT_ZONES + RT_ZONE_L1];
      const double* l2 = r->fit[q * RT_ZONES + RT_ZONE_L2];
      // Must come before the comparison, because two null pointers would pass as equal in the
      // shared case.
      ASSERT_NE(l2, nullptr);
      if (own)
        EXPECT_NE(l1, l2) << name << " quantity " << q;
      else
        EXPECT_EQ(l1, l2) << name << " quantity " << q;
    }
  }
}

// R744's critical point and triple point as the published tables of this
// model give them.
TEST(CurveArrayRecord, R744CriticalAndTriplePoints) {
  Record r = record("ZARNFLUID_CO2");
  ASSERT_NE(r, nullptr);
  double d, h, p, s, T;
  RTCurveArrayCoreModel_criticalDataRecord_(&d, &h, &p, &s, &T, r.get());
  // The critical pressure must match to the last bit, the other values only to a relative 1e-5,
  // which is about 0.003 K for T.
  EXPECT_EQ(p, 7377300.0);
  EXPECT_LT(relative(T, 304.128209661834), 1e-5);
  EXPECT_LT(relative(h, 332245.60614564), 1e-5);
  EXPECT_LT(relative(s, 1433.62510296268), 1e-5);
  EXPECT_LT(relative(d, 467.6005715596177), 1e-5);
  double pt, Tt;
  RTCurveArrayCoreModel_triplePoint_(&pt, &Tt, r.get());
  EXPECT_EQ(pt, 518031.917298395);
  EXPECT_LT(relative(Tt, 216.594999999285), 1e-6);
  EXPECT_EQ(RTCurveArrayCoreModel_molarMass(r.get()), 0.0440098);
}

// Column 0 of R744's saturation table against the published column of this
// model (its conductivity came from the older correlation).
TEST(CurveArrayRecord, R744TriplePointColumnMatchesThePublishedColumn) {
  const RTCurveArrayTables& t = RTCurveArrayCoreModel_R744Tables;
  // The saturation table stops at the critical isobar, so a row has criticalIndex + 1 entries. The
  // rows follow one another, which puts column 0 of a row at row * n.
  const int n = t.general->criticalIndex + 1;
  struct Row {
    int row;
    double value, tolerance;
  } rows[] = {
      {RT_SAT_H_BUBBLE, 80041.4, 3e-4},   {RT_SAT_H_DEW, 430417, 3e-4},
      {RT_SAT_T_BUBBLE, 216.595, 3e-4},   {RT_SAT_T_DEW, 216.595, 3e-4},
      {RT_SAT_CPINV_LIQ, 0.000512009, 3e-4}, {RT_SAT_CPINV_VAP, 0.00110046, 3e-4},
      {RT_SAT_V_LIQ, 0.000848571, 3e-4},  {RT_SAT_V_VAP, 0.0726607, 3e-4},
      {RT_SAT_BETAINV_LIQ, 324.305, 3e-4}, {RT_SAT_BETAINV_VAP, 163.18, 3e-4},
      {RT_SAT_KAPPAINV_LIQ, 5.59959e8, 3e-4}, {RT_SAT_KAPPAINV_VAP, 472934, 3e-4},
      {RT_SAT_S_BUBBLE, 521.346, 3e-4},   {RT_SAT_S_DEW, 2139, 3e-4},
      {RT_SAT_NUINV_LIQ, 4.59096e6, 1e-2}, {RT_SAT_NUINV_VAP, 1.25676e6, 1e-2},
  };
  for (const Row& row : rows)
    EXPECT_LT(relative(t.sat[row.row * n], row.value), row.tolerance) << "row " << row.row;
  // 1/lambda differs by the correlation: reported, not bounded.
  RecordProperty("lambdaInverseLiquid", std::to_string(t.sat[RT_SAT_LAMBDAINV_LIQ * n]));
  RecordProperty("lambdaInverseVapour", std::to_string(t.sat[RT_SAT_LAMBDAINV_VAP * n]));
}

// Four points fix a cubic uniquely, so only rounding may remain, also at -3 and 7.5 outside the
// points. The bound is absolute near zero and relative for large values: at 7.5 the cubic is
// -97.84 and about 9.9e-10 is allowed.
TEST(CurveArrayInterpolation, NevilleReproducesACubicAlsoOutsideItsPoints) {
  auto cubic = [](double x) { return 2 - 3 * x + 0.5 * x * x - 0.25 * x * x * x; };
  const double x[4] = {-1, 0.5, 2, 4};
  const double y[4] = {cubic(x[0]), cubic(x[1]), cubic(x[2]), cubic(x[3])};
  for (double at : {-3.0, -1.0, 0.0, 1.3, 4.0, 7.5})
    EXPECT_NEAR(Neville3(x, y, at), cubic(at), 1e-11 * (1 + std::fabs(cubic(at))));
}

TEST(CurveArrayInterpolation, StencilSearchHintsAndCriticalRules) {
  const RTCurveArrayTables& t = RTCurveArrayCoreModel_R744Tables;
  const double* P = t.pressure;
  const int n = t.general->numberOfIsobars, ci = t.general->criticalIndex;
  // A fresh hint gives the bisection's stencil.
  for (int i = 0; i + 1 < n; ++i) {
    // A midpoint belongs to one interval only, so no tie can blur the comparison. The 99999 lies
    // past the last isobar and keeps the critical rule out of play. The hint is an output too and
    // must hold the stencil found.
    const double x = 0.5 * (P[i] + P[i + 1]);
    int32_t hint = 0;
    EXPECT_EQ(SearchIndex_withCache(P, n, 99999, &hint, x), SearchIndex(P, n, x)) << i;
    EXPECT_EQ(hint, SearchIndex(P, n, x));
  }
  // An input on the end of the hint's interval keeps the hint.
  for (int i : {1, 10, 80, n - 4}) {
    // A stencil starting at i covers isobars i to i + 3 and serves the interval from i + 1 to i +
    // 2. With hint 10, P[12] is the upper end of that interval and must still answer 10. The
    // largest start is n - 4, whose last point is n - 1.
    int32_t hint = i;
    EXPECT_EQ(SearchIndex_withCache(P, n, 99999, &hint, P[i + 2]), i);
    EXPECT_EQ(hint, i);
  }
  // Below p_c the saturation stencil never reaches past the critical column.
  for (double x : {P[ci - 2], 0.5 * (P[ci - 2] + P[ci - 1]), P[ci - 1], std::nextafter(P[ci], 0.0)}) {
    // Between P[ci - 1] and P[ci] a centred stencil would start at ci - 2 and include ci + 1. It
    // is held at ci - 3, so its last point is the critical column, even for the largest double
    // below p_c.
    int32_t hint = 0;
    EXPECT_EQ(SearchIndex_withCache(P, n, ci, &hint, x), ci - 3) << x;
  }
  int32_t hint = 0;
  // One interval further down the centred stencil, ci - 4 to ci - 1, stays clear of the critical
  // column and is used unchanged.
  EXPECT_EQ(SearchIndex_withCache(P, n, ci, &hint, 0.5 * (P[ci - 3] + P[ci - 2])), ci - 4);
  // Below the first and above the last isobar the outer pairs extrapolate.
  EXPECT_EQ(SearchIndex(P, n, P[0] / 2), 0);
  EXPECT_EQ(SearchIndex(P, n, 2 * P[n - 1]), n - 4);
}

TEST(CurveArrayInterpolation, LinearEvaluatorsGiveTheIsobarsAtTheirPressures) {
  const RTCurveArrayTables& t = RTCurveArrayCoreModel_R744Tables;
  const int n = t.general->numberOfIsobars;
  const double* table = t.fit[RT_Q_T * RT_ZONES + RT_ZONE_R2];
  const double* P = t.pressure;
  // The evaluators get pointers shifted by i and interpolate between the two inner isobars, i + 1
  // and i + 2. At either pressure the result must therefore be that isobar's own curve, here
  // number 21 or 22.
  const int i = 20;
  const double h = 520000;
  double y1, d1, y2, d2, y, dydh;
  RTCurveArrayCoreModel_curve(table, n, i + 1, h, &y1, &d1);
  RTCurveArrayCoreModel_curve(table, n, i + 2, h, &y2, &d2);
  arctanPoly3LinearPressureInterpolation(&y, &dydh, P + i, table + i, n, P[i + 1], h);
  EXPECT_EQ(y, y1);
  EXPECT_EQ(dydh, d1);
  arctanPoly3LinearPressureInterpolation(&y, &dydh, P + i, table + i, n, P[i + 2], h);
  EXPECT_EQ(y, y2);
  EXPECT_EQ(dydh, d2);
  double dydp;
  arctanPoly3InverseLinearPressureDensityInterpolation(&y, &dydh, &dydp, P + i, table + i, n,
                                                       P[i + 1], h);
  // At an isobar's pressure the answer does not depend on how values between isobars are blended,
  // so the T table serves for the density and volume evaluators as well. Their arithmetic may
  // round, hence no exact comparison.
  EXPECT_DOUBLE_EQ(y, y1);
  arctanPoly3_v(&y, P + i, table + i, n, P[i + 2], h);
  EXPECT_NEAR(y, y2, 1e-9 * y2);
}

// GoogleTest builds a new fixture for each test, so both records start with fresh memories and no
// test sees states left by another.
class CurveArrayProperties : public ::testing::Test {
 protected:
  Record co2 = record("ZARNFLUID_CO2");
  Record r407c = record("ZARNFLUID_R407C");
};

TEST_F(CurveArrayProperties, SaturationEndsOfTheTwoPhaseRegion) {
  RTRefrigerant* r = co2.get();
  const double p = 3e6;
  double pb, pd, Tb, Td, db, dd, hb, hd, sb, sd;
  RTCurveArrayCoreModel_saturationProperties_p(&pb, &pd, &Tb, &Td, &db, &dd, p, &hb, &hd, &sb, &sd, r);
  double q, T, cp, v, dvdh, dvdp, s;
  // end is 0 on the bubble line and 1 on the dew line, which is also the quality expected there.
  // The property functions must meet the saturation values at both ends without a jump.
  for (int end = 0; end < 2; ++end) {
    const double h = end ? hd : hb;
    RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
    EXPECT_EQ(q, end);
    RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, r, p, h);
    RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v, &dvdh, &dvdp, r, p, h);
    RTCurveArrayCoreModel_specificEntropy(&s, r, p, h);
    EXPECT_DOUBLE_EQ(T, end ? Td : Tb);
    EXPECT_DOUBLE_EQ(v, 1 / (end ? dd : db));
    EXPECT_DOUBLE_EQ(s, end ? sd : sb);
  }
  // One-phase states have qualities outside [0, 1].
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, hb - 20000);
  // The quality is not clamped: its sign, or a value above 1, tells on which side of the dome a
  // one-phase state lies.
  EXPECT_LT(q, 0);
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, hd + 20000);
  EXPECT_GT(q, 1);
}

TEST_F(CurveArrayProperties, AtAndAboveTheCriticalPressureEveryStateIsOnePhase) {
  RTRefrigerant* r = co2.get();
  double q;
  for (double p : {r->pc, 1.2 * r->pc}) {
    RTCurveArrayCoreModel_steamMassFraction(&q, r, p, r->hc);
    // At p_c the bubble and dew enthalpies meet and a lever rule would divide by zero, so -1
    // stands for "no quality" from p_c upwards, p_c included.
    EXPECT_EQ(q, -1);
  }
  double v, dvdh, dvdp, T, cp;
  RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v, &dvdh, &dvdp, r, r->pc, r->hc);
  EXPECT_TRUE(std::isfinite(dvdh));
  EXPECT_TRUE(std::isfinite(dvdp));
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, r, r->pc, r->hc);
  EXPECT_NEAR(T, r->Tc, 0.5);
  double pb, pd, Tb, Td, db, dd, hb, hd, sb, sd;
  RTCurveArrayCoreModel_saturationProperties_T(&pb, &pd, &Tb, &Td, &db, &dd, r->Tc + 1, &hb, &hd,
                                               &sb, &sd, r);
  // Above T_c the saturation request is answered with the critical point on both lines.
  EXPECT_EQ(pb, r->pc);
  EXPECT_EQ(pd, r->pc);
  EXPECT_EQ(hb, r->hc);
}

TEST_F(CurveArrayProperties, BlendGlide) {
  RTRefrigerant* r = r407c.get();
  double pb, pd, Tb, Td, db, dd, hb, hd, sb, sd;
  RTCurveArrayCoreModel_saturationProperties_T(&pb, &pd, &Tb, &Td, &db, &dd, 280, &hb, &hd, &sb, &sd,
                                               r);
  EXPECT_GT(pb, pd * 1.05);
  EXPECT_EQ(Tb, 280);
  RTCurveArrayCoreModel_saturationProperties_p(&pb, &pd, &Tb, &Td, &db, &dd, 1e6, &hb, &hd, &sb, &sd,
                                               r);
  EXPECT_GT(Td, Tb + 3);
  double T[3], cp;
  for (int k = 0; k < 3; ++k)
    RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T[k], &cp, r, 1e6, hb + 0.25 * (k + 1) * (hd - hb));
  EXPECT_LT(T[0], T[1]);
  EXPECT_LT(T[1], T[2]);
  // T is linear in h along the glide. The three states have qualities 0.25, 0.5 and 0.75, so the
  // middle one must lie halfway between Tb and Td.
  EXPECT_NEAR(T[1], 0.5 * (Tb + Td), 1e-9);
  // The pure fluids have no glide.
  RTCurveArrayCoreModel_saturationProperties_T(&pb, &pd, &Tb, &Td, &db, &dd, 260, &hb, &hd, &sb, &sd,
                                               co2.get());
  EXPECT_EQ(pb, pd);
}

TEST_F(CurveArrayProperties, RepeatedInputsAreAnsweredFromTheMemories) {
  RTRefrigerant* r = co2.get();
  const double p = 2e6;
  double hb, hd;
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  const double h = 0.5 * (hb + hd);
  double T1, cp1, T2, cp2, s1, s2;
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T1, &cp1, r, p, h);
  RTCurveArrayCoreModel_specificEntropy(&s1, r, p, h);
  // Moves the saturation memories to another pressure while the property memories still hold the
  // state at p.
  computeSat_p(r, 4e6);
  computeSatAdditional_p(r, 4e6);
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T2, &cp2, r, p, h);
  RTCurveArrayCoreModel_specificEntropy(&s2, r, p, h);
  EXPECT_EQ(T1, T2);
  EXPECT_EQ(cp1, cp2);
  EXPECT_EQ(s1, s2);
  // This shows that the repeated calls were answered from memory: h is a two-phase state, and
  // computing it anew would have needed the saturation at 2e6, leaving satP there. Equal results
  // alone would not tell.
  EXPECT_EQ(r->satP, 4e6);
  EXPECT_EQ(r->addP, 4e6);
}

// Beyond the second switch the reciprocal transport property continues along
// its tangent, so the property itself is linear in h there.
TEST_F(CurveArrayProperties, TransportContinuesAlongTheTangentBeyondTheSecondSwitch) {
  RTRefrigerant* r = co2.get();
  const double p = 3e6;
  // Three equally spaced enthalpies with equal differences lie on a straight line. A negative step
  // walks towards colder liquid.
  auto linearBeyond = [&](double start, double step) {
    double l[3], nu[3];
    for (int k = 0; k < 3; ++k) {
      RTCurveArrayCoreModel_thermalConductivity(&l[k], r, p, start + k * step);
      RTCurveArrayCoreModel_kinematicViscosity(&nu[k], r, p, start + k * step);
    }
    EXPECT_NEAR(l[2] - l[1], l[1] - l[0], 1e-9 * l[1]);
    EXPECT_NEAR(nu[2] - nu[1], nu[1] - nu[0], 1e-9 * nu[1]);
  };
  linearBeyond(r->general->hMax + 1000, 20000);
  double hb, hd;
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  const RTGeneralData& g = *r->general;
  // The second switch is derived from the first, and the first from the bubble enthalpy at p, so
  // they must be computed in this order. The check starts 100 J/kg below the second switch,
  // already on the tangent.
  const double r1 = RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch1, g.liquidSwitch1Mode, hb, g.hMin);
  const double r2 = RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch2, g.liquidSwitch2Mode, r1, g.hMin);
  linearBeyond(r2 - 100, -5000);
}

TEST_F(CurveArrayProperties, SixPropertiesAgreeWithTheSingleFunctions) {
  RTRefrigerant* r = co2.get();
  // One enthalpy on each side of h_c, about 332246 J/kg, so that both liquid and vapour curves are
  // used.
  for (double h : {150000.0, 470000.0}) {
    double v, beta, T, cp, drhodp, kappa;
    RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity_drhodp_kappa(
        &v, &beta, &T, &cp, &drhodp, &kappa, 2.5e6, h, r);
    double v1, dvdh, dvdp, T1, cp1, kappa1;
    RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v1, &dvdh, &dvdp, r, 2.5e6, h);
    RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T1, &cp1, r, 2.5e6, h);
    RTCurveArrayCoreModel_compressibility(&kappa1, r, 2.5e6, h);
    EXPECT_DOUBLE_EQ(v, v1);
    EXPECT_EQ(T, T1);
    EXPECT_EQ(kappa, kappa1);
    // Since rho = 1/v, drho/dp is -dvdp / v^2: v = 0.02 and dvdp = -1e-8 give 2.5e-5. One side
    // comes from the fitted curves, the other from the slope between isobars, so 5 % is allowed.
    EXPECT_DOUBLE_EQ(beta, cp1 * dvdh / v1);
    // drho/dp at constant h of the curves against the table's own slope.
    EXPECT_NEAR(drhodp, -dvdp / (v1 * v1), 0.05 * std::fabs(drhodp)) << h;
  }
}

}  // namespace
}  // namespace korvella::test
