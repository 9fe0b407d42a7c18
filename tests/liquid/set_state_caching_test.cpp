// Input caching of the liquid set-state operations on a fixture kind that
// counts its compute steps: one table per cache, each row a request with the
// steps it must run, the validity level it leaves and whether it fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "liquid/liquid_models.h"
#include "support/counting_liquid_kind.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Matched exactly in run, where it turns into a null pointer. A NaN fraction does not match it and
// is passed on in a real vector.
constexpr double kNone = -1e300;  // no composition vector passed

enum class Op { Txi, hxi, pTxi, phxi, xi, pokeNaNT };

// One request and what it must cause. The step counts are those of this row alone, not running
// totals, and in is read as T or h depending on op.
struct Row {
  const char* what;
  Op op;
  double xi0;  // kNone: NULL vector
  double in;   // T or h
  double p;
  int composition, temperature, enthalpy;  // steps the row must run
  int level;
  bool failed;    // every value -1
  int messages;   // messages the row reports
};

void run(LiquidBaseModel* model, LiquidBasePropertyCache* cache, const Row& row) {
  // A second entry behind the fractions: never compared, never read.
  double xi[2] = {row.xi0, 12345};
  const double* x = row.xi0 == kNone ? nullptr : xi;
  switch (row.op) {
    case Op::Txi: return model->setState_Txi(x, cache, model, row.in);
    case Op::hxi: return model->setState_hxi(x, cache, model, row.in);
    case Op::pTxi: return model->setState_pTxi(x, cache, model, row.p, row.in);
    case Op::phxi: return model->setState_phxi(x, cache, model, row.p, row.in);
    case Op::xi: return model->setState_xi(x, cache, model);
    // Changes the cache behind the model's back, without a request; the effect shows in the next
    // row, where T no longer equals itself and the temperature step has to run again.
    case Op::pokeNaNT: cache->T = NaN; return;
  }
}

// Runs all rows on one cache, so each row starts from the state the previous one left. Moving,
// adding or removing a row can change the steps expected of those after it.
void runTable(LiquidBaseModel* model, const std::vector<Row>& rows) {
  RecordingContext context;
  LiquidBasePropertyCache* cache = model->Cache_construct(context, 7, model);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->validityLevel, LIQUID_LEVEL_NONE);
  EXPECT_EQ(cache->d, -1e300);
  EXPECT_EQ(cache->eta, -1e300);
  context.take();
  // A live reference to the model's counters, while before is a copy made in each row; their
  // difference is the work of that row. Steps run while the cache was made are therefore not
  // charged to the first row.
  LiquidStepCounts& counts = countingLiquidSteps(model);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const LiquidStepCounts before = counts;
    run(model, cache, row);
    EXPECT_EQ(counts.composition - before.composition, row.composition);
    EXPECT_EQ(counts.temperature - before.temperature, row.temperature);
    EXPECT_EQ(counts.enthalpy - before.enthalpy, row.enthalpy);
    if (!row.failed) {
      // Transport values are computed once with each temperature or enthalpy step. Failed rows are
      // left out, since a step that fails may not get that far.
      EXPECT_EQ(counts.transport - before.transport, row.temperature + row.enthalpy);
    }
    EXPECT_EQ(cache->validityLevel, row.level);
    EXPECT_EQ(static_cast<int>(context.take().size()), row.messages);
    // T is NaN now, so the comparisons below could not hold.
    if (row.op == Op::pokeNaNT) continue;
    if (row.failed) {
      for (double v : {cache->d, cache->h, cache->p, cache->s, cache->T, cache->cp, cache->beta,
                       cache->eta, cache->lambda, cache->T_min, cache->M})
        EXPECT_EQ(v, -1);
      continue;
    }
    // The fixture's closed forms. For a fraction of 0.4 at 310 K, cp is 4400, h is 4400 * 36.85 =
    // 162140 and d is 1000 - 10 - 40 = 950.
    if (row.level >= LIQUID_LEVEL_TEMPERATURE) {
      const double cp = 4000 + 1000 * cache->xi[0];
      EXPECT_DOUBLE_EQ(cache->h, cp * (cache->T - 273.15));
      EXPECT_DOUBLE_EQ(cache->d, 1000 - (cache->T - 300) - 100 * cache->xi[0]);
      EXPECT_GT(cache->eta, 0);
    }
    // A request without pressure must reset p to the unset mark, or a pressure from an earlier row
    // would look current. Requests with a refused pressure also end at this level and are not
    // checked for p.
    if (row.level == LIQUID_LEVEL_TEMPERATURE && (row.op == Op::Txi || row.op == Op::hxi)) {
      EXPECT_EQ(cache->p, -1e300);
    }
    // The entropy at p is the one at p_ref with a linear correction, which is why a new pressure
    // needs no temperature step.
    if (row.level == LIQUID_LEVEL_PRESSURE) {
      EXPECT_EQ(cache->p, row.p);
      EXPECT_DOUBLE_EQ(cache->s, cache->s_pref - (row.p - model->p_ref) * cache->beta / cache->d);
    }
  }
  // The cache goes before its model, which the calling test destroys afterwards.
  cache->destroy(cache);
}

TEST(LiquidSetStateCaching, MixtureOfTwoFractions) {
  LiquidBaseModel* model = makeCountingLiquid(2, -1);
  // The enthalpy that belongs to 310 K at a fraction of 0.4, so the rows that start from h return
  // to a temperature used before.
  const double h310 = (4000 + 1000 * 0.4) * (310 - 273.15);
  // Levels 1, 2 and 3 mean composition, temperature and pressure. A bad T fails before any step,
  // refused fractions after the composition step, and 1500 K in the temperature step. Repeating a
  // failed request does no work and reports nothing, except with NaN, which never compares equal.
  // After a failure, a different request starts again from the composition.
  runTable(model, {
      {"first state", Op::Txi, 0.3, 300, 0, 1, 1, 0, 2, false, 0},
      {"same T and fractions", Op::Txi, 0.3, 300, 0, 0, 0, 0, 2, false, 0},
      {"new T, same fractions", Op::Txi, 0.3, 310, 0, 0, 1, 0, 2, false, 0},
      {"new fractions", Op::Txi, 0.4, 310, 0, 1, 1, 0, 2, false, 0},
      {"pressure after T: correction only", Op::pTxi, 0.4, 310, 2e5, 0, 0, 0, 3, false, 0},
      {"new positive p: entropy only", Op::pTxi, 0.4, 310, 3e5, 0, 0, 0, 3, false, 0},
      {"same p and T", Op::pTxi, 0.4, 310, 3e5, 0, 0, 0, 3, false, 0},
      {"p = 0: no entropy, T state kept", Op::pTxi, 0.4, 310, 0, 0, 0, 0, 2, false, 1},
      {"negative p likewise", Op::pTxi, 0.4, 310, -5, 0, 0, 0, 2, false, 1},
      {"p after a new T", Op::pTxi, 0.4, 320, 1e5, 0, 1, 0, 3, false, 0},
      {"T state drops the pressure", Op::Txi, 0.4, 330, 0, 0, 1, 0, 2, false, 0},
      {"from h", Op::hxi, 0.4, h310, 0, 0, 0, 1, 2, false, 0},
      {"same h", Op::hxi, 0.4, h310, 0, 0, 0, 0, 2, false, 0},
      {"same h with pressure", Op::phxi, 0.4, h310, 1.5e5, 0, 0, 0, 3, false, 0},
      {"a NaN T fails", Op::Txi, 0.4, NaN, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"a NaN never equals: fails again", Op::Txi, 0.4, NaN, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"T <= 0 fails", Op::Txi, 0.4, 0, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"after a failure everything is recomputed", Op::Txi, 0.4, 300, 0, 1, 1, 0, 2, false, 0},
      {"refused fractions fail", Op::Txi, 0.95, 300, 0, 1, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"same refused request: no work", Op::Txi, 0.95, 300, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 0},
      {"refused fractions at a new T", Op::Txi, 0.95, 310, 0, 1, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"refused fractions from h", Op::hxi, 0.95, 1e5, 0, 1, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"valid again", Op::Txi, 0.5, 310, 0, 1, 1, 0, 2, false, 0},
      {"a kind's failed step", Op::Txi, 0.5, 1500, 0, 0, 1, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"same failed step: no work", Op::Txi, 0.5, 1500, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 0},
      {"same inputs, other request", Op::pTxi, 0.5, 1500, 1e5, 1, 1, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"NaN fraction refused", Op::Txi, NaN, 300, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"no fractions for two components", Op::Txi, kNone, 300, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"composition only", Op::xi, 0.5, 0, 0, 1, 0, 0, 1, false, 0},
      {"same composition only", Op::xi, 0.5, 0, 0, 0, 0, 0, 1, false, 0},
      {"state at that composition", Op::Txi, 0.5, 300, 0, 0, 1, 0, 2, false, 0},
      {"a NaN in the cache recomputes", Op::pokeNaNT, 0.5, 0, 0, 0, 0, 0, 2, false, 0},
      {"after the NaN", Op::Txi, 0.5, 300, 0, 0, 1, 0, 2, false, 0},
  });
  model->destroy(model);
}

TEST(LiquidSetStateCaching, FixedCompositionIgnoresPassedFractions) {
  LiquidBaseModel* model = makeCountingLiquid(2, 0.25);
  // The fraction 0.25 is set when the cache is made, so the first row needs no composition step.
  // The value 0.95, refused in the mixture table, passes here because it is not looked at. A
  // failure discards the fixed composition too, hence the step in the last row.
  runTable(model, {
      {"NULL fractions accepted", Op::Txi, kNone, 300, 0, 0, 1, 0, 2, false, 0},
      {"other fractions ignored", Op::Txi, 0.8, 300, 0, 0, 0, 0, 2, false, 0},
      {"refusable fractions ignored", Op::Txi, 0.95, 310, 0, 0, 1, 0, 2, false, 0},
      {"composition request does nothing", Op::xi, 0.7, 0, 0, 0, 0, 0, 2, false, 0},
      {"failure", Op::Txi, kNone, -3, 0, 0, 0, 0, LIQUID_LEVEL_FAILED, true, 1},
      {"recovery rebuilds the fixed composition", Op::Txi, kNone, 310, 0, 1, 1, 0, 2, false, 0},
  });
  // Once when the cache was made, once for the recovery.
  EXPECT_EQ(countingLiquidSteps(model).composition, 2);
  model->destroy(model);
}

TEST(LiquidSetStateCaching, OneComponentNeedsNoFractions) {
  LiquidBaseModel* model = makeCountingLiquid(1, -1);
  // A null vector is valid for one component, though it fails for two. The composition step still
  // runs once, with the first request.
  runTable(model, {
      {"NULL fractions", Op::Txi, kNone, 300, 0, 1, 1, 0, 2, false, 0},
      {"same T", Op::Txi, kNone, 300, 0, 0, 0, 0, 2, false, 0},
      {"any vector is not read", Op::Txi, 0.99, 300, 0, 0, 0, 0, 2, false, 0},
  });
  model->destroy(model);
}

}  // namespace
