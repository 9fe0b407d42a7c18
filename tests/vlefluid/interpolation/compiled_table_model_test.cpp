// LOADSPLINE_C media: a compiled-in table served through the exported
// functions, its objects answering like the table itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "korvella/korvella.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "registered_tables.h"
#include "support/recording_context.h"
#include "support/recording_host.h"
#include "table_model.h"
#include "table_model_fixture.h"
#include "vlefluid/interpolation/rt_vlefluid_cache.h"
#include "vlefluid/interpolation/spline_interpolation_model_rt.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace korvella::test {
namespace {

// Checks that media loaded by name from a compiled-in table answer through the exported functions
// as the table does. The fixture tests run the steps of a synthetic table by hand on a separate
// reference cache and compare the results with an object's. The R134a tests compare the compiled
// table with a fresh tabulation node by node, then its object with one on the equation of state.
// The last test puts objects through many call histories and compares them bit for bit with their
// inner core cache and with new objects. Message redirection comes before any fixture object is
// created, and the library's memory is freed after each test.
struct CompiledTable : testing::Test {
  RecordingContext host;
  RegisteredTables tables;
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    // The result is thrown away on purpose: a test that looks at the messages should find those of
    // its own calls.
    host.take();
  }
  void TearDown() override { Korvella_freeAllMemory(); }
};

// The tolerance is relative to b, the reference: for b = 300 the two may differ by 3e-10. For b =
// 0 just the 1e-300 remains, so a must be practically zero too. A NaN on either side makes the
// comparison false and the check fail.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b) + 1e-300; }

TEST_F(CompiledTable, ObjectsAnswerLikeTheTable) {
  void* object = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.LOADSPLINE_C(FILENAME=SYNTH_25X50)", 0, nullptr, 1, "compiled");
  ASSERT_NE(object, nullptr);
  SyntheticTable& source = tables.table();
  // The reference steps write into a cache of their own, so they can't feed results to the object
  // under test.
  SplineInterpolationCache* reference = source.newCache(host);
  // The phase of these states is not written down here; the reference's own saturation values
  // decide it for each pair in the loop.
  for (const auto& [p, h] : {std::pair{2e5, 3.5e5}, std::pair{7e5, 5e5}, std::pair{2.5e6, 6e5},
                             std::pair{4e6, 4e5}}) {
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, object, &d, &s, &T);
    // The same reference cache serves all four states, so this field is put back to 0 before each
    // run of the steps. Their order matters: the saturation step comes first, because the phase
    // test below reads the liquid and vapour states.
    reference->derivativesRequested = 0;
    // Above the critical pressure there is no saturation state, so the pressure handed over is
    // capped at the critical one. The state itself is still computed at the full p further down.
    VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(
        &source.record, std::fmin(p, reference->state_ccb.p), nullptr, reference);
    VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(reference);
    // All three comparisons are strict, so a state exactly on the bubble or dew line, or at the
    // critical pressure, goes through the one-phase step.
    const bool twoPhase = p < reference->state_ccb.p && h > reference->state_liq.h &&
                          h < reference->state_vap.h;
    if (twoPhase)
      VLEFluid_SplineInterpolation_compute2PProperties_phxi(&source.record, p, h, nullptr, reference);
    else
      VLEFluid_SplineInterpolation_compute1PProperties_phxi(&source.record, p, h, nullptr, reference);
    EXPECT_TRUE(near(d, reference->state.d)) << p << " " << h << ": " << d << " " << reference->state.d;
    EXPECT_TRUE(near(s, reference->state.s)) << p << " " << h;
    EXPECT_TRUE(near(T, reference->state.T)) << p << " " << h;
    auto* cache = static_cast<VLEFluidMixtureCache*>(object);
    // Any other nonzero value would also read as true in C++, but the object's flag has to be
    // exactly 0 or 1.
    EXPECT_TRUE(cache->twoPhase == 0 || cache->twoPhase == 1);
  }
  double crit[5];
  // The outputs come in the order d, h, p, s, T, which the array of expected values below repeats;
  // k in a failure message is the position in that order.
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, object, &crit[0], &crit[1], &crit[2], &crit[3],
                                          &crit[4]);
  const KorvellaFullState& c = reference->state_ccb;
  const double critical[5] = {c.d, c.h, c.p, c.s, c.T};
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(near(crit[k], critical[k])) << k;

  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  // The cast gives null for any other model class, so the assertion after it also proves that the
  // medium name selected the spline model.
  auto* model = dynamic_cast<Korvella::SplineInterpolationModel_RT*>(cache->vleFluidModel);
  ASSERT_NE(model, nullptr);
  // Compared without a tolerance: these limits must be the table's own fields, not values
  // recomputed from them.
  EXPECT_EQ(model->pT_n(0, cache), g_tables[0].p_min_actualBounds);
  EXPECT_EQ(model->TT_n(0, cache), g_tables[0].TSatLow);
  // The three methods share one signature, so a pointer to member can run them all with the same
  // arguments. For this model each has to report -1 in the first output.
  for (auto values : {&Korvella::SplineInterpolationModel_RT::computeSaturationValues_hp,
                      &Korvella::SplineInterpolationModel_RT::computeSaturationValues_sp,
                      &Korvella::SplineInterpolationModel_RT::computeSaturationValues_sT}) {
    // Starting from 5.0 shows that the -1 was really written by the call and was not there before.
    double out[2] = {5.0, 5.0};
    (model->*values)(3e5, 1e5, 300.0, nullptr, cache, out);
    EXPECT_EQ(out[0], -1.0);
  }
  Korvella_VLEFluid_destroyExternalObject(object);
}

TEST_F(CompiledTable, ANameWithoutARegisteredTableMakesNoModel) {
  // An unknown table name must end in a null object and a message, not in an object that fails
  // later.
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject("INTERPOLATION.LOADSPLINE_C(FILENAME=NOSUCH)",
                                                   0, nullptr, 1, "none"),
            nullptr);
  const std::vector<std::string> texts = host.take();
  EXPECT_TRUE(mentions(texts, "Model invalid!"));
  // The host learns which name it gave and which tables there are.
  EXPECT_TRUE(mentions(texts, "FILENAME=NOSUCH"));
  // The request did not contain this name, so finding it in the messages shows that the registered
  // tables were listed.
  EXPECT_TRUE(mentions(texts, "SYNTH_25X50_LONG"));
}

// Beyond the second-outermost knots states are bent back onto the grid,
// unless the medium asks for none of that.
TEST_F(CompiledTable, NoStateLimitationIsTaken) {
  // Both objects use the same table and differ in one option, so a difference in temperature at
  // the same p and h comes from that option.
  TableObject limited("INTERPOLATION.LOADSPLINE_C(FILENAME=SYNTH_25X50)");
  TableObject plain("INTERPOLATION.LOADSPLINE_C(FILENAME=SYNTH_25X50, NOSTATELIMITATION)");
  ASSERT_TRUE(limited.get() && plain.get());
  const SplineInterpolConfigStructure& c = g_tables[0];
  // Midway between two inner pressure knots, so the pressure is well inside the grid and the
  // enthalpy alone can cause the bending.
  const double p = 0.5 * (c.Knotsp[2] + c.Knotsp[3]);
  // Between the last two enthalpy knots: the bent state lies nearer the
  // second-last knot than the state itself.
  const double h = c.Knotsh[c.nSteph - 2] + 0.8 * c.h_stepsize;
  const double bent = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, limited.get());
  const double straight =
      Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, plain.get());
  // The expected value comes from the table's own steps, without an object: saturation first, then
  // the one-phase step.
  SplineInterpolationCache* reference = tables.table().newCache(host);
  VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&tables.table().record, p, nullptr,
                                                               reference);
  // Called through the function pointer in the table's record, unlike the first test, which names
  // the step function directly.
  tables.table().record.compute1PProperties_phxi(&tables.table().record, p, h, nullptr, reference);
  // An exact inequality is enough here. Without it, the last check would still pass if the option
  // had no effect at all.
  EXPECT_NE(bent, straight);
  EXPECT_TRUE(near(bent, reference->state.T));
}

// Tells whether the patch of cell (i, j), pressure index first, is present. Cells strictly between
// the bubble and dew index are refused: with iBubble[i] = 10 and iDew[i] = 30 these are 11 to 29.
// The pointers are tested from the outside in, so a missing row or cell is never dereferenced. The
// temperature table stands for all the property tables.
bool cellExported(const SplineInterpolConfigStructure& t, int i, int j) {
  const double**** table = const_cast<const double****>(t.TCMatrix);
  return (j <= t.iBubble[i] || j >= t.iDew[i]) && table[i] && table[i][j] && table[i][j][0];
}

// The R134a table compiled into the library is the one the tabulation builds
// from the library's own R134a: its node values and derivatives agree to the
// flashes' reproducibility, and its objects stay close to the equation of
// state.
TEST(CompiledR134aTable, IsTheTabulatedTableAndServesObjects) {
  RecordingContext host;
  // Range and step counts have to fit those of the compiled table, because the two are compared
  // index by index.
  auto tabulated = splineModel(
      "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 25], H=[1.3e5, 4.6e5, 50], NSTEPSAT=200, "
      "MEDIUMNAME=R134a)",
      host);
  ASSERT_TRUE(tabulated->hasTable());
  // Registration has to come before the lookup by name on the next line.
  Korvella_SMI_registerCompiledTables();
  SplineInterpolConfigStructure* compiled = createSplineInterpolConfigStructure("R134A_25X50");
  ASSERT_NE(compiled, nullptr);
  const SplineInterpolConfigStructure& t = tabulated->config;
  // These are assertions, not expectations: the loops below index both tables with the tabulated
  // sizes and would read past the compiled arrays if the sizes differed.
  ASSERT_EQ(compiled->nStepp, t.nStepp);
  ASSERT_EQ(compiled->nSteph, t.nSteph);
  const int nP = t.nStepp, nH = t.nSteph;
  // The property tables as pointers to members, so one loop can read the same table from both
  // structures. The "table" number in a failure message is the position in this list.
  double**** SplineInterpolConfigStructure::*tables[] = {
      &SplineInterpolConfigStructure::TCMatrix,     &SplineInterpolConfigStructure::vCMatrix,
      &SplineInterpolConfigStructure::sCMatrix,     &SplineInterpolConfigStructure::cpinvCMatrix,
      &SplineInterpolConfigStructure::betainvoffsetCMatrix,
      &SplineInterpolConfigStructure::kappainvCMatrix, &SplineInterpolConfigStructure::wCMatrix,
      &SplineInterpolConfigStructure::etaCMatrix,   &SplineInterpolConfigStructure::lambdainvCMatrix};
  // a takes the node data of the tabulated table, b that of the compiled one. The index k is the
  // kind of node data, the value or one of its derivatives.
  double** a[4];
  double** b[4];
  for (int k = 0; k < 4; ++k) {
    a[k] = NR_NewMatrix2D(nP, nH);
    b[k] = NR_NewMatrix2D(nP, nH);
  }
  for (int q = 0; q < 9; ++q) {
    // The tabulated table as a table file gives it back: patches rebuilt
    // from its node data.
    NR_getRelevantData(t.Knotsp, t.Knotsh, t.*tables[q], nP, nH, a[0], a[1], a[2], a[3]);
    // The patches are rebuilt from a, and a is then filled again from the rebuilt patches. What is
    // compared later has thus gone through the same rebuilding as a loaded table, and any rounding
    // it brings is on both sides.
    double**** fromNodes = Korvella::splineTableFromNodes(t.Knotsp, t.Knotsh, nP, nH, a[0], a[1], a[2], a[3]);
    ASSERT_NE(fromNodes, nullptr);
    NR_getRelevantData(t.Knotsp, t.Knotsh, fromNodes, nP, nH, a[0], a[1], a[2], a[3]);
    // The node data now lies in a, so the rebuilt patches can go; each pass of the loop allocates
    // new ones.
    NR_FreeMatrix4D(fromNodes, 0, 0);
    NR_getRelevantData(compiled->Knotsp, compiled->Knotsh, compiled->*tables[q], nP, nH, b[0],
                       b[1], b[2], b[3]);
    for (int k = 0; k < 4; ++k) {
      // The largest magnitude of this kind of data on the whole grid. It gives the tolerance a
      // floor for nodes where a value or derivative passes through or near zero.
      double scale = 0;
      for (int i = 0; i < nP; ++i)
        for (int j = 0; j < nH; ++j) scale = std::max(scale, std::fabs(a[k][i][j]));
      // A grid has one cell fewer than nodes in each direction, so the last node is judged by the
      // last cell: with 25 pressures, node 24 uses cell 23.
      for (int i = 0; i < nP; ++i)
        for (int j = 0; j < nH; ++j)
          // Cells of the two-phase gap are not exported.
          if (cellExported(*compiled, std::min(i, nP - 2), std::min(j, nH - 2))) {
            // For a value of 300 in a table whose largest is 400, the allowance is 3e-6 + 4e-10.
            // At a value of exactly zero the second part alone is left.
            ASSERT_NEAR(b[k][i][j], a[k][i][j], 1e-8 * std::fabs(a[k][i][j]) + 1e-12 * scale)
                << "table " << q << " kind " << k << " node " << i << "," << j;
          }
    }
  }
  for (int k = 0; k < 4; ++k) {
    NR_FreeMatrix2D(&a[k]);
    NR_FreeMatrix2D(&b[k]);
  }
  // The saturation lines, surface tension included, as tabulated.
  ASSERT_EQ(compiled->nStepSat, t.nStepSat);
  // Each line is one array over the saturation knots. The 1e-15 matters where the reference is
  // zero, as the surface tension is at the last knot, since the relative part vanishes there.
  for (double* SplineInterpolConfigStructure::*line :
       {&SplineInterpolConfigStructure::KnotspSat, &SplineInterpolConfigStructure::KnotsTSat,
        &SplineInterpolConfigStructure::bubbleEnthalpy, &SplineInterpolConfigStructure::dewEnthalpy,
        &SplineInterpolConfigStructure::bubblePressure, &SplineInterpolConfigStructure::dewPressure,
        &SplineInterpolConfigStructure::sigmaBubble})
    for (int k = 0; k < t.nStepSat; ++k)
      ASSERT_NEAR((compiled->*line)[k], (t.*line)[k], 1e-8 * std::fabs((t.*line)[k]) + 1e-15)
          << "saturation knot " << k;
  // Surface tension vanishes at the critical point, where the saturation line ends, so the last
  // value must be exactly zero and not just small.
  EXPECT_EQ(compiled->sigmaBubble[t.nStepSat - 1], 0.0);
  // The comparison with the compiled structure ends here. The limits used below come from t, which
  // tabulated keeps alive.
  removeSplineInterpolConfigStructure(compiled);

  void* object = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)", 0, nullptr, 1, "compiled");
  void* source = Korvella_VLEFluid_createExternalObject("KORVELLA.R134A", 1 + 4, nullptr, 1, "eos");
  ASSERT_TRUE(object && source);
  // One-phase states of inner cells, two cells from the saturation lines and
  // outside the near-critical box.
  const double pc = t.Knotsp[t._pcIndex + 1], hc = t.Knotsh[t.critical_enthalpy_index];
  double worstT = 0, worstD = 0, worstS = 0, worstCp = 0;
  // Counts the states that pass the filters, so that the limits at the end can't be met by an
  // empty comparison.
  int states = 0;
  for (int i = 1; i < 40; ++i)
    for (int j = 1; j < 80; ++j) {
      // Pressures are spread evenly in the logarithm between the second and the second-last knot;
      // i = 20 gives the geometric mean of the two. Staying between these knots keeps the states
      // out of the outer cells, where the table bends states back.
      const double p = std::exp(std::log(t.Knotsp[1]) +
                                i / 40.0 * (std::log(t.Knotsp[nP - 2]) - std::log(t.Knotsp[1])));
      const double h = t.Knotsh[1] + j / 80.0 * (t.Knotsh[nH - 2] - t.Knotsh[1]);
      // Properties change very steeply near the critical point, and a grid this coarse can't
      // follow them. The box reaches from 0.8 to 1.3 times pc and 15 % of the enthalpy range to
      // either side of hc.
      if (p > 0.8 * pc && p < 1.3 * pc && std::fabs(h - hc) < 0.15 * (t.h_max - t.h_min)) continue;
      // Saturation exists just below the critical pressure, so above it there is no dome to keep
      // away from.
      if (p < pc) {
        double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
        Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, source, &dl, &hl, &pl, &sl, &Tl,
                                                   &dv, &hv, &pv, &sv, &Tv);
        // The saturation enthalpies come from the equation of state, not from the table being
        // judged. The two-phase region is widened by two enthalpy steps on both sides, so no
        // compared state lies in a cell next to the lines.
        if (h > hl - 2 * t.h_stepsize && h < hv + 2 * t.h_stepsize) continue;
      }
      // x takes every output that is not compared, so it is overwritten several times within one
      // call and its value means nothing.
      double d1, s1, T1, d2, s2, T2, cp1, cp2, x;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, object, &d1, &s1, &T1);
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, source, &d2, &s2, &T2);
      Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, object, &x, &cp1, &x, &x, &x, &x,
                                                  &x, nullptr, &x, &x);
      Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, source, &x, &cp2, &x, &x, &x, &x,
                                                  &x, nullptr, &x, &x);
      ++states;
      // Temperature and entropy are judged by absolute difference, density and heat capacity by
      // relative difference, as the limits below expect.
      worstT = std::max(worstT, std::fabs(T1 - T2));
      worstD = std::max(worstD, relative(d1, d2));
      worstS = std::max(worstS, std::fabs(s1 - s2));
      worstCp = std::max(worstCp, relative(cp1, cp2));
    }
  std::printf("compiled R134a 25x50 (%d states): T %.3g K, d %.3g, s %.3g J/(kg K), cp %.3g\n",
              states, worstT, worstD, worstS, worstCp);
  // The loops propose 39 times 79, or 3081, states; more than 1000 must be left after the filters.
  EXPECT_GT(states, 1000);
  // These limits are far wider than those at the nodes, because here the error of interpolating
  // between nodes counts as well.
  EXPECT_LT(worstT, 0.2);
  EXPECT_LT(worstD, 1e-2);
  EXPECT_LT(worstS, 1.0);
  EXPECT_LT(worstCp, 5e-2);
  // Both objects are destroyed before the library's memory is freed as a whole.
  Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_VLEFluid_destroyExternalObject(source);
  Korvella_freeAllMemory();
}

// Bit for bit, so that an unset value (not a number) matches only itself.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every value a host reads from a LOADSPLINE_C object is the one its table
// computed on the object's core, whatever the calls before: a state that
// skipped the saturation step after a whole two-phase one, a record call
// after a whole call and the other way round, steps the base class runs on
// the object itself, saturation and critical data. A record call may leave
// what it does not read (the rest of the state, nu, Pr, sigma, the saturated
// states' enthalpies, pressures and temperatures) in the core until a call
// that may read it: every call answers as the same call on a new object does.
TEST(CompiledR134aTable, ObjectHoldsWhatItsTableComputedAcrossCallHistories) {
  using M = double KorvellaFullState::*;
  // The order matters: the first six entries, d to M, are compared even after a record call, the
  // rest from restFirst on just when the object is fully up to date. A new field belongs on the
  // matching side of that border.
  const M record[] = {&KorvellaFullState::d,     &KorvellaFullState::h,
                      &KorvellaFullState::p,     &KorvellaFullState::s,
                      &KorvellaFullState::T,     &KorvellaFullState::M,
                      &KorvellaFullState::cp,    &KorvellaFullState::cv,
                      &KorvellaFullState::beta,  &KorvellaFullState::kappa,
                      &KorvellaFullState::w,     &KorvellaFullState::gamma,
                      &KorvellaFullState::eta,   &KorvellaFullState::lambda,
                      &KorvellaFullState::drhodp_hxi, &KorvellaFullState::drhodh_pxi};
  // The saturated states hold no w nor gamma; the bubble and dew states no
  // transport values nor density derivatives either.
  const M phase[] = {&KorvellaFullState::d,    &KorvellaFullState::h,     &KorvellaFullState::p,
                     &KorvellaFullState::s,    &KorvellaFullState::T,     &KorvellaFullState::cp,
                     &KorvellaFullState::cv,   &KorvellaFullState::beta,  &KorvellaFullState::kappa,
                     &KorvellaFullState::eta,  &KorvellaFullState::lambda,
                     &KorvellaFullState::drhodp_hxi, &KorvellaFullState::drhodh_pxi};
  // Entries 0 to 8 of phase, d to kappa, exist in all four saturation states; from 9 on, eta and
  // what follows are compared for the liquid and vapour states alone.
  const int phaseLine = 9;
  const int restFirst = 6;  // cp onwards in record
  // Compares the object the host sees with the core cache its table works on, field by field. It
  // reads both and changes neither, so it can run between any two calls of a history.
  auto mirrors = [&](void* object, const std::string& when) {
    const auto* o = static_cast<VLEFluidMixtureCache*>(object);
    Korvella::RTVLEFluidCache* outer =
        Korvella::RTVLEFluidCache_of(const_cast<VLEFluidMixtureCache*>(o));
    const auto* c = static_cast<const VLEFluidMixtureCache*>(outer->core);
    // Left behind by a record call (see copyRecordOnly).
    const bool behind = outer->mirrored == 2;
    int wrong = 0;
    auto check = [&](double a, double b, const std::string& what) {
      if (sameBits(a, b)) return;
      // One stale copy can make dozens of fields differ, so at most five are reported per
      // comparison; the first is enough to fail the test.
      if (++wrong <= 5) ADD_FAILURE() << when << ": " << what << " " << a << " (core " << b << ")";
    };
    for (int k = 0; k < 16; ++k) {
      const M m = record[k];
      if (!behind || k < restFirst) check(o->state.*m, c->state.*m, "state");
      // The critical and cricondentherm states don't depend on the last call, so they are compared
      // even when the object was left behind.
      check(o->state_ccb.*m, c->state_ccb.*m, "critical");
      check(o->state_cct.*m, c->state_cct.*m, "cricondentherm");
    }
    // The positions skipped below, 1, 2 and 4, are h, p and T in phase; reordering that list means
    // changing them too.
    for (int k = 0; k < 13; ++k) {
      // The saturated states' enthalpies, pressures and temperatures.
      if (behind && (k == 1 || k == 2 || k == 4)) continue;
      check(o->state_liq.*phase[k], c->state_liq.*phase[k], "liquid " + std::to_string(k));
      check(o->state_vap.*phase[k], c->state_vap.*phase[k], "vapour " + std::to_string(k));
      if (k >= phaseLine) continue;
      check(o->state_l_bubble.*phase[k], c->state_l_bubble.*phase[k], "bubble " + std::to_string(k));
      check(o->state_v_dew.*phase[k], c->state_v_dew.*phase[k], "dew " + std::to_string(k));
    }
    check(o->q, c->q, "q");
    if (!behind) {
      check(o->nu, c->nu, "nu");
      check(o->Pr, c->Pr, "Pr");
      check(o->sigma, c->sigma, "sigma");
    }
    // From here on the values are compared after every call. Flags and levels are converted to
    // double for check, which keeps equal whole numbers equal in their bits.
    check(o->sigmac, c->sigmac, "sigmac");
    check(o->validityLevel, c->validityLevel, "validity");
    check(o->restPending, c->restPending, "rest pending");
    // The core may hold any nonzero value for two-phase, while the object has to show 0 or 1, so
    // the core's value is reduced to that first.
    check(o->twoPhase, c->twoPhase != 0, "two-phase");
  };

  constexpr const char* kName = "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";
  // Liquid, two-phase and vapour at 5 bar; near the critical point; a
  // supercritical state.
  const double p1 = 5e5, p2 = 12e5, liquid = 2.0e5, inside = 3.2e5, vapour = 4.3e5;
  const double nearCritical[2] = {39.5e5, 3.9e5}, above[2] = {50e5, 4.5e5};
  // These variables are shared by all the calls below, which capture them by reference and leave
  // their outputs in them; answers collects them afterwards.
  double d, s, T, x, y;
  double v[10];
  using Call = std::function<void(void*)>;
  // Neighbouring entries are chosen to disturb each other, for example a record call followed by a
  // whole call for the same state. The names are more than labels: an entry containing "base
  // class" is exempt from the comparison with the core.
  const std::vector<std::pair<std::string, Call>> calls = {
      {"record ph liquid", [&](void* o) { Korvella_VLEFluid_properties_phxi(p1, liquid, nullptr, o, &d, &s, &T); }},
      {"VLE of the record state", [&](void* o) {
         // Same p and h as the record call before it, so values that call may have left in the
         // core have to be brought up to date here.
         Korvella_VLEFluid_VLEProperties_phxi(p1, liquid, nullptr, o, &v[0], &v[1], &v[2], &v[3], &v[4], nullptr, &v[5], &v[6], &v[7], &v[8], &v[9], nullptr);
       }},
      {"record ph two-phase", [&](void* o) { Korvella_VLEFluid_properties_phxi(p1, inside, nullptr, o, &d, &s, &T); }},
      {"whole ph two-phase", [&](void* o) {
         Korvella_VLEFluid_additionalProperties_phxi(p1, inside, nullptr, o, &x, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], nullptr, &v[6], &v[7]);
       }},
      {"record ph vapour", [&](void* o) { Korvella_VLEFluid_properties_phxi(p1, vapour, nullptr, o, &d, &s, &T); }},
      {"whole ph two-phase at a new pressure", [&](void* o) {
         // The enthalpy stays and the pressure changes, so saturation values kept from p1 would
         // show up as wrong answers.
         Korvella_VLEFluid_additionalProperties_phxi(p2, inside, nullptr, o, &x, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], nullptr, &v[6], &v[7]);
       }},
      {"whole ph vapour", [&](void* o) {
         Korvella_VLEFluid_additionalProperties_phxi(p2, vapour, nullptr, o, &x, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], nullptr, &v[6], &v[7]);
       }},
      {"VLE of a one-phase state", [&](void* o) {
         Korvella_VLEFluid_VLEProperties_phxi(p2, vapour, nullptr, o, &v[0], &v[1], &v[2], &v[3], &v[4], nullptr, &v[5], &v[6], &v[7], &v[8], &v[9], nullptr);
       }},
      {"record ph liquid again", [&](void* o) { Korvella_VLEFluid_properties_phxi(p2, liquid, nullptr, o, &d, &s, &T); }},
      {"record pT vapour", [&](void* o) { Korvella_VLEFluid_properties_pTxi(p1, 300.0, nullptr, o, &d, &x, &s); }},
      {"whole pT of the record state", [&](void* o) {
         // Same p and T as the record call before it, the pT counterpart of the VLE call above.
         Korvella_VLEFluid_additionalProperties_pTxi(p1, 300.0, nullptr, o, &x, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], nullptr, &v[6], &v[7]);
       }},
      {"whole pT liquid", [&](void* o) {
         Korvella_VLEFluid_additionalProperties_pTxi(p2, 280.0, nullptr, o, &x, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], nullptr, &v[6], &v[7]);
       }},
      {"record ph near the critical point", [&](void* o) { Korvella_VLEFluid_properties_phxi(nearCritical[0], nearCritical[1], nullptr, o, &d, &s, &T); }},
      {"Th two-phase (steps of the base class)", [&](void* o) { Korvella_VLEFluid_properties_Thxi(280.0, inside, nullptr, o, &d, &x, &s); }},
      {"Th without a state (steps of the base class)", [&](void* o) { Korvella_VLEFluid_properties_Thxi(1000.0, 1.5e5, nullptr, o, &d, &x, &s); }},
      {"record ph two-phase after them", [&](void* o) { Korvella_VLEFluid_properties_phxi(p1, inside, nullptr, o, &d, &s, &T); }},
      {"ps", [&](void* o) { x = Korvella_VLEFluidObjectFunctions_density_psxi(p2, 1500.0, nullptr, o); }},
      {"pd vapour (steps of the base class)", [&](void* o) { Korvella_VLEFluid_properties_pdxi(p1, 20.0, nullptr, o, &x, &s, &T); }},
      {"saturation at T", [&](void* o) {
         Korvella_VLEFluid_saturationProperties_Txi(290.0, nullptr, o, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
       }},
      {"record ph supercritical", [&](void* o) { Korvella_VLEFluid_properties_phxi(above[0], above[1], nullptr, o, &d, &s, &T); }},
      {"liquid density of a two-phase state", [&](void* o) { x = Korvella_VLEFluidObjectFunctions_liquidDensity_phxi(p2, inside, nullptr, o); }},
      {"record ph the same state", [&](void* o) { Korvella_VLEFluid_properties_phxi(p2, inside, nullptr, o, &d, &s, &T); }},
      {"speed of sound of a record state", [&](void* o) {
         // The record call does not return the speed of sound, so the second call must supply it
         // for a state the object already holds.
         Korvella_VLEFluid_properties_phxi(p1, vapour, nullptr, o, &d, &s, &T);
         y = Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(p1, vapour, nullptr, o);
       }},
      {"critical data", [&](void* o) { Korvella_VLEFluid_criticalDataRecord_xi(nullptr, o, &v[0], &v[1], &v[2], &v[3], &v[4]); }},
      {"record ph liquid last", [&](void* o) { Korvella_VLEFluid_properties_phxi(p1, liquid, nullptr, o, &d, &s, &T); }},
  };
  // What a call answers, every output written afresh.
  auto answers = [&](const Call& call, void* object) {
    // Calls fill different outputs. Presetting all of them makes the unused ones equal on both
    // sides; otherwise they would hold leftovers from the call before and fail the comparison of
    // bits.
    for (double* out : {&d, &s, &T, &x, &y}) *out = -7.0;
    std::fill(std::begin(v), std::end(v), -7.0);
    call(object);
    // Output numbers in a failure message follow this order: 0 to 4 are d, s, T, x and y, and 5 to
    // 14 are v[0] to v[9].
    std::vector<double> all = {d, s, T, x, y};
    all.insert(all.end(), std::begin(v), std::end(v));
    return all;
  };
  // Objects with and without transport; each call after every other one.
  for (const int flags : {0, 1}) {
    // The expected answers, one entry per call in the order of calls. Each comes from an object
    // that has seen no other call, and they are taken anew for each flags value.
    std::vector<std::vector<double>> fresh;
    for (const auto& [name, call] : calls) {
      void* object = Korvella_VLEFluid_createExternalObject(kName, flags, nullptr, 1, "fresh");
      ASSERT_NE(object, nullptr);
      fresh.push_back(answers(call, object));
      Korvella_VLEFluid_destroyExternalObject(object);
    }
    // Each history is the same list started at another place, so every call is once the first on
    // its object.
    for (size_t first = 0; first < calls.size(); ++first) {
      void* object = Korvella_VLEFluid_createExternalObject(kName, flags, nullptr, 1, "history");
      ASSERT_NE(object, nullptr);
      // Even before the first call the object must already agree with its core.
      mirrors(object, "created");
      for (size_t k = 0; k < calls.size(); ++k) {
        // The list wraps around: with 25 calls and first = 24, the order is 24, 0, 1 and so on up
        // to 23. The expected answers are looked up by this index, not by k.
        const size_t which = (first + k) % calls.size();
        const auto& [name, call] = calls[which];
        const std::vector<double> got = answers(call, object);
        for (size_t i = 0; i < got.size(); ++i)
          EXPECT_TRUE(sameBits(got[i], fresh[which][i]))
              << name << " output " << i << " " << got[i] << " (new object " << fresh[which][i]
              << "; flags " << flags << ", history from " << calls[first].first << ")";
        // The base class's steps write their results into the object itself;
        // the next call of the table's own steps copies what the core holds.
        if (name.find("base class") != std::string::npos) continue;
        mirrors(object, name + " (flags " + std::to_string(flags) + ", history from " +
                            calls[first].first + ")");
      }
      // The next history needs a new object, or it would carry on from the state this one ended
      // in.
      Korvella_VLEFluid_destroyExternalObject(object);
    }
  }
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
