// Tabulation of a source medium: the source is opened as an ordinary external
// object (as a host would), the range is checked against its critical point
// and two-phase region, the grids are placed, and the saturation lines, the
// pressure rows with their one-sided references, the columns' crossings of
// the saturation lines and the critical data are sampled before the
// coefficient tables are built. Only the checks before the storage is
// allocated can fail; every later difficulty is absorbed with a warning, so
// a table always comes out of a source that passed them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/preconditioning.h"
#include "numerics/splines.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

namespace {

constexpr const char* kTabulate = "SplineInterpolationModel::tabulateData";
constexpr const char* kModel = "SplineInterpolationModel";
constexpr int kQuantities = 9;
constexpr int kEta = 7, kLambda = 8;
// Transform codes of T, v, s, cpinv, betainvoffset, kappainv, w, eta, lambdainv.
constexpr unsigned kCode[kQuantities] = {4, 0, 3, 5, 6, 7, 8, 9, 10};
constexpr const char* kFallingSourceBubble =
    "d_h_liq_d_p_sat of original fluid properties is negative at p=%g! Plot saturation "
    "enthalpy over pressure near critical region!\n";

struct Sample {
  double d, s, T, x, cp, beta, kappa, w, eta, lambda;
  double raw(int q) const {
    switch (q) {
      case 0: return T;
      case 1: return d;
      case 2: return s;
      case 3: return cp;
      case 4: return beta;
      case 5: return kappa;
      case 6: return w;
      case 7: return eta;
      default: return lambda;
    }
  }
  double stored(int q) const { return Korvella_PropertyPreconditioning(kCode[q], raw(q)); }
  // A one-phase state is stable: cp > 0 and kappa > 0. A hair from the
  // equation's critical point its derivatives can come out of the other
  // sign (R134a 44 Pa above it: cp = -2e6, beta = -35), and the capped node
  // of 1/(beta + 0.1) set the whole supercritical region of the table
  // ringing (beta 1e20 and -0.1, cv -4e47).
  bool stable() const { return cp > 0.0 && kappa > 0.0; }
};
// The places of the quantities that lose their sign with the state's
// stability: 1/cp, 1/(beta + 0.1) and 1/kappa (w stays: the equation's speed
// of sound is finite and continuous there).
constexpr int kDerivedQuantities[] = {3, 4, 5};

struct Saturated {
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
};

// The roles of the sixteen reference arrays of one side: value, derivative by
// p and by h.
struct Slots {
  int value, byP, byH;
};
constexpr Slots kBubbleRow{1, 3, 5}, kDewRow{0, 2, 4}, kUpper{8, 10, 12}, kLower{9, 11, 13};

enum class Crossing { upperBubble, upperDew, lowerDew };

// One tabulation run: the source, its switches and the steps of the
// difference quotients.
class Tabulation {
 public:
  Tabulation(SplineInterpolationModel& model, CallbackFunctions* context, int id)
      : m(model), c(model.config), context(context), id(id) {}

  SplineInterpolationModel& m;
  SplineInterpolConfigStructure& c;
  CallbackFunctions* context;
  int id;
  void* source = nullptr;
  bool transport = true;
  double delta = 1.0, eps = 0.0;
  double dcSource = 0, hcSource = 0, pcSource = 0, scSource = 0, TcSource = 0;
  double** nodes[kQuantities] = {};

  Sample evaluate(double p, double h) const {
    Sample r{};
    double cv, drhodp, drhodh, gamma, Pr, sigma;
    Korvella_VLEFluid_properties_phxi(p, h, m.xi, source, &r.d, &r.s, &r.T);
    Korvella_VLEFluid_additionalProperties_phxi(p, h, m.xi, source, &r.x, &r.cp, &cv, &r.beta,
                                                &r.kappa, &drhodp, &drhodh, nullptr, &r.w, &gamma);
    if (transport) {
      Korvella_VLEFluid_transportProperties_phxi(p, h, m.xi, source, &Pr, &r.lambda, &r.eta,
                                                 &sigma);
    } else {
      r.eta = r.lambda = -1.0;
    }
    return r;
  }

  bool twoPhase(double p, double h) const {
    int phase = 0;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, m.xi, source, &phase);
    return phase == 1;
  }

  Saturated saturationAtP(double p) const {
    Saturated s;
    Korvella_VLEFluid_saturationProperties_pxi(p, m.xi, source, &s.dl, &s.hl, &s.pl, &s.sl, &s.Tl,
                                               &s.dv, &s.hv, &s.pv, &s.sv, &s.Tv);
    return s;
  }

  // Never below the lowest pressure: the curve's round trip put the first
  // knot a hair below a triple point the table starts at, where the source
  // has no saturation.
  double knotPressure(int i) const {
    return std::max(std::pow(1.5, i * m.logpStep + m.logpMin), c.Knotsp[0]);
  }
  double knotEnthalpy(int j) const { return j * c.h_stepsize + c.h_min_actualBounds; }

  // The cell of h (bent onto the grid in its outermost cell, the bent value
  // written back).
  int enthalpyCell(double* h) const {
    int k = -1;
    VLEFluid_SplineInterpolation_getEnthalpyIndex(&m.evaluator, h, &k, &c);
    return k;
  }
  int pressureCell(double* p) const {
    int k = -1;
    VLEFluid_SplineInterpolation_getPressureIndex(&m.evaluator, p, &k, &c);
    return k;
  }

  // References of one side from the states C (on the line), B (one enthalpy
  // step into the phase) and A (one pressure step into it). T, v and s take
  // their derivatives from thermodynamic relations when `analytic`, the other
  // quantities from the difference quotients when `quotients`.
  void writeReferences(int index, Slots slot, const Sample& A, const Sample& B, const Sample& C,
                       double hSign, double pStep, bool analytic, bool quotients) {
    for (int q = 0; q < kQuantities; ++q) {
      double** v = m.satReference[q].values;
      if (q < 3) {
        v[slot.value][index] = C.stored(q);
        if (!analytic) continue;
        const double cpd = C.cp * C.d;
        if (q == 0) {
          v[slot.byH][index] = 1.0 / C.cp;
          v[slot.byP][index] = -(1.0 - C.beta * C.T) / cpd;
        } else if (q == 1) {
          v[slot.byH][index] = C.beta / cpd;
          v[slot.byP][index] = (C.T * C.beta - 1.0) * C.beta / (cpd * C.d) - C.kappa / C.d;
        } else {
          v[slot.byH][index] = 1.0 / C.T;
          v[slot.byP][index] = -1.0 / (C.d * C.T);
        }
        continue;
      }
      if (!transport && (q == kEta || q == kLambda)) continue;
      v[slot.value][index] = C.stored(q);
      if (!quotients) {
        v[slot.byH][index] = v[slot.byP][index] = 1e30;
        continue;
      }
      v[slot.byH][index] =
          B.raw(q) == C.raw(q) ? 1e30 : hSign * (B.stored(q) - C.stored(q)) / delta;
      v[slot.byP][index] = A.raw(q) == C.raw(q) ? 1e30 : (A.stored(q) - C.stored(q)) / pStep;
    }
  }

  void noTransportReferences(int index, Slots slot) {
    if (transport) return;
    m.satReference[kEta].values[slot.value][index] = 1e-20;
    m.satReference[kLambda].values[slot.value][index] = 1e20;
    for (int q : {kEta, kLambda})
      m.satReference[q].values[slot.byP][index] = m.satReference[q].values[slot.byH][index] = 1e30;
  }

  void storeNode(int i, int j, const Sample* s) {
    for (int q = 0; q < kQuantities; ++q) {
      double value = s ? s->stored(q) : -1.0;
      if (!transport && q == kEta) value = 1e-20;
      if (!transport && q == kLambda) value = 1e20;
      nodes[q][i][j] = value;
    }
  }

  void fixRow(int i, double p, const Saturated& sat, std::vector<double> lists[5]);
  void row(int i, std::vector<double> lists[5]);
  void lowEnthalpyEdge(int i);
  void repairFailedNodes();
  std::vector<std::pair<int, int>> failed;
  void columns();
  void crossing(Crossing kind, int i, int j, double pLo, double pHi, bool* withholding,
                bool* solvedBefore, double* pSolved);
};

void Tabulation::fixRow(int i, double p, const Saturated& sat, std::vector<double> lists[5]) {
  double** fix[4] = {m.qq2pNodes, m.qT2pNodes, m.qv2pNodes, m.qs2pNodes};
  const int n = c.nSteph2p;
  for (double** t : fix) {
    t[i][0] = 0.0;
    t[i][n - 1] = 1.0;
  }
  // The critical row has no two-phase region to sample; the top row of a
  // table that ends below the critical point has one.
  if (i == c._pcIndex + 1 && pcSource <= c.p_max) {
    for (double** t : fix)
      for (int k = 1; k < n - 1; ++k) t[i][k] = i > 0 ? t[i - 1][k] : -1.0;
    return;
  }
  for (int l = 0; l < 5; ++l) lists[l].assign(1, 0.0);
  bool invalid = false;
  for (int k = 1; k < n - 1; ++k) {
    const double h = sat.hl + k * (sat.hv - sat.hl) / (n - 1);
    const Sample s = evaluate(p, h);
    if (!(s.T > 1.0 && s.d > 1e-4 && s.x >= 0.001 && s.x <= 0.999)) {
      for (double** t : fix) t[i][k] = -1.0;
      invalid = true;
      continue;
    }
    const double values[4] = {s.x, (s.T - sat.Tl) / (sat.Tv - sat.Tl),
                              (1.0 / s.d - 1.0 / sat.dl) / (1.0 / sat.dv - 1.0 / sat.dl),
                              (s.s - sat.sl) / (sat.sv - sat.sl)};
    lists[0].push_back((h - sat.hl) / (sat.hv - sat.hl));
    for (int l = 0; l < 4; ++l) {
      fix[l][i][k] = values[l];
      lists[l + 1].push_back(values[l]);
    }
  }
  if (!invalid) return;
  for (int l = 0; l < 5; ++l) lists[l].push_back(1.0);
  const int count = static_cast<int>(lists[0].size());
  std::vector<double> second(count);
  for (int l = 0; l < 4; ++l) {
    NR_spline(lists[0].data(), lists[l + 1].data(), count, 1e30, 1e30, second.data());
    for (int k = 1; k < n - 1; ++k)
      NR_splint(lists[0].data(), lists[l + 1].data(), second.data(), count, &fix[l][i][k],
                double(k) / (n - 1));
  }
}

void Tabulation::row(int i, std::vector<double> lists[5]) {
  const double p = knotPressure(i);
  // The lines' directions from a neighbour below, or above on the first row,
  // which may lie on the triple point: the source has no saturation below it.
  const Saturated beside = saturationAtP(i == 0 ? p + delta : p - delta);
  const Saturated sat = saturationAtP(p);
  const Saturated& below = i == 0 ? sat : beside;
  const Saturated& above = i == 0 ? beside : sat;
  if (c.twoPhaseRegionFix == 1 && i <= c._pcIndex + 1) fixRow(i, p, sat, lists);
  m.hDewRow[i] = sat.hv;
  m.hBubbleRow[i] = sat.hl;
  if (i < c._pcIndex) {
    m.hDewRow[i] += eps;
    m.hBubbleRow[i] -= eps;
  }
  const double sv = above.hv - below.hv > 0 ? -delta : delta;
  const double sl = above.hl - below.hl >= 0 ? delta : -delta;
  double hl = sat.hl, hv = sat.hv;
  {
    // Only the cell comes from the search: its soft limit would move a
    // saturation enthalpy in the outermost cell into the two-phase region,
    // and the references sampled there would not be those of the line. A
    // line that has left the grid keeps the bent point (the row has no
    // one-phase side on the grid to sample there).
    auto cellOf = [this](double* h) {
      double bent = *h;
      const int k = enthalpyCell(&bent);
      if (!(c.h_min_actualBounds <= *h && *h <= c.h_max_actualBounds)) *h = bent;
      return k;
    };
    const int k = cellOf(&hl);
    const double hk = knotEnthalpy(k);
    if ((hl - hk) / (knotEnthalpy(k + 1) - hk) < 0.1) hl = hk;
    const int kv = cellOf(&hv);
    const double hkv = knotEnthalpy(kv);
    if ((hv - hkv) / (knotEnthalpy(kv + 1) - hkv) > 0.9) hv = knotEnthalpy(kv + 1);
  }
  if (sl < 0) KORVELLA_ERROR(context, kModel, id, kFallingSourceBubble, p);
  {
    const Sample A = evaluate(p + sl, hl), B = evaluate(p, hl - delta), C = evaluate(p, hl);
    writeReferences(i, kBubbleRow, A, B, C, -1.0, sl, true, true);
    noTransportReferences(i, kBubbleRow);
  }
  {
    const Sample A = evaluate(p + sv, hv), B = evaluate(p, hv + delta), C = evaluate(p, hv);
    writeReferences(i, kDewRow, A, B, C, 1.0, sv, true, true);
    noTransportReferences(i, kDewRow);
  }
  KORVELLA_DEBUG(context, kTabulate, id, "p=%f\n", p);
  const bool gap = hv - eps != hl + eps;
  for (int j = 0; j < c.nSteph; ++j) {
    const double h = knotEnthalpy(j);
    if (gap && hl < h && h < hv) {
      storeNode(i, j, nullptr);
      continue;
    }
    const Sample s = evaluate(p, h);
    storeNode(i, j, s.d == -1.0 ? nullptr : &s);
    if (s.d == -1.0) {
      failed.push_back({i, j});
    } else if (!s.stable()) {
      // Its T, v and s stand; its derivatives are the neighbours'.
      for (int q : kDerivedQuantities) nodes[q][i][j] = -1.0;
      failed.push_back({i, j});
    }
  }
}

// A node the source could not compute (or whose derivatives it gave of the
// wrong sign) between computed nodes of its row would leave a hole the gap
// filling does not reach (it fills towards the saturation lines only): each
// missing quantity takes the cubic through the two computed nodes on either
// side, or the straight line between the nearest ones where the row has no
// second one.
void Tabulation::repairFailedNodes() {
  const int nH = c.nSteph;
  for (int q = 0; q < kQuantities; ++q) {
    if (!transport && (q == kEta || q == kLambda)) continue;
    double** X = nodes[q];
    auto computed = [&](int i, int j) { return j >= 0 && j < nH && X[i][j] != -1.0; };
    for (const auto& [i, j] : failed) {
      if (computed(i, j)) continue;  // mended with an earlier node of its run
      int lo = j, hi = j;
      while (lo >= 0 && !computed(i, lo)) --lo;
      while (hi < nH && !computed(i, hi)) ++hi;
      if (lo < 0 || hi >= nH) continue;
      // A run that reaches into the two-phase gap is the gap filling's.
      const double p = knotPressure(i);
      bool gap = false;
      for (int k = lo + 1; k < hi && !gap; ++k) {
        const double h = knotEnthalpy(k);
        gap = m.hBubbleRow[i] < h && h < m.hDewRow[i];
      }
      if (gap && p < m.pc) continue;
      int x[4] = {lo - 1, lo, hi, hi + 1};
      const bool cubic = computed(i, x[0]) && computed(i, x[3]);
      for (int k = lo + 1; k < hi; ++k) {
        if (!cubic) {
          X[i][k] = X[i][lo] + (X[i][hi] - X[i][lo]) * (k - lo) / double(hi - lo);
          continue;
        }
        double value = 0.0;
        for (int a = 0; a < 4; ++a) {
          double w = 1.0;
          for (int b = 0; b < 4; ++b)
            if (b != a) w *= double(k - x[b]) / double(x[a] - x[b]);
          value += w * X[i][x[a]];
        }
        X[i][k] = value;
      }
    }
  }
}

void Tabulation::lowEnthalpyEdge(int i) {
  const int next = std::min(i + 1, c.nStepp - 1);
  int count = 0;
  for (int j = c.nSteph - 1; j >= 0; --j) {
    if (nodes[0][i][j] == -1.0 && nodes[0][next][j] == -1.0)
      ++count;
    else
      count = 0;
  }
  const int n = std::min(count, c.nSteph - 2);
  for (int j = n - 1; j >= 0; --j)
    for (int q = 0; q < kQuantities; ++q) {
      double** X = nodes[q];
      if (!transport && q == kEta) X[i][j] = 1e-20;
      else if (!transport && q == kLambda) X[i][j] = 1e20;
      else X[i][j] = 1.1 * X[i][j + 1] - 0.1 * X[i][j + 2];
    }
}

void Tabulation::crossing(Crossing kind, int i, int j, double pLo, double pHi, bool* withholding,
                          bool* solvedBefore, double* pSolved) {
  const bool bubble = kind == Crossing::upperBubble;
  const bool belowCritical = i < c._pcIndex;
  const int cc = c.critical_enthalpy_index;
  const double hj = knotEnthalpy(j);
  SplineInterpolationModel::SaturationSolverData data{};
  std::copy(m.xi, m.xi + 20, data.xi);
  data.hTarget = hj;
  CBrent<SplineInterpolationModel>* solver =
      bubble ? (belowCritical ? m.bubblePressureSolver : m.splineBubblePressureSolver)
             : (belowCritical ? m.dewPressureSolver : m.splineDewPressureSolver);
  // A first solve that fails keeps the cell's lower bound; later ones the
  // previous crossing's pressure.
  if (!*solvedBefore) *pSolved = pLo;
  solver->zbrent(&data, pLo, pHi, pSolved, context);
  *solvedBefore = true;
  double p = *pSolved;
  // The cell search bends a pressure in an outermost cell towards the grid;
  // only its cell is taken, so the values sampled and stored belong to the
  // column's own crossing.
  double bent = p;
  const int k = pressureCell(&bent);
  const double pk = knotPressure(k), pk1 = knotPressure(k + 1);
  (kind == Crossing::lowerDew ? m.pDewColumn : m.pBubbleColumn)[j] = p;

  double hl, hv, sl, sv;
  if (belowCritical) {
    const Saturated up = saturationAtP(p + delta), at = saturationAtP(p);
    hl = at.hl - eps;
    hv = at.hv + eps;
    sv = up.hv > at.hv ? -delta : delta;
    sl = delta;
    if (!(up.hl >= at.hl)) {
      sl = -delta;
      KORVELLA_WARNING(context, bubble ? kModel : kTabulate, id, kFallingSourceBubble, p);
    }
  } else {
    VLEFluidMixtureCache* own = m.mixtureCache;
    hl = VLEFluid_SplineInterpolation_h_bubble_pxi(&m.evaluator, m.xi, own, p);
    const double dhl = own->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat];
    hv = VLEFluid_SplineInterpolation_h_dew_pxi(&m.evaluator, m.xi, own, p);
    const double dhv = own->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
    if (j != cc) {
      hl -= eps;
      hv += eps;
    }
    sv = dhv > 0 ? -delta : delta;
    sl = delta;
    if (dhl < 0) {
      sl = -delta;
      KORVELLA_WARNING(context, kTabulate, id,
                       "d_h_liq_d_p_sat of interpolated saturation enthalpy is negative at p=%g! "
                       "Plot saturation enthalpy over pressure near critical region!\n",
                       p);
    }
  }

  double h;
  if (kind == Crossing::lowerDew) {
    h = hv;
  } else if ((p - pk) / (pk1 - pk) > 0.9) {
    p = pk1;
    h = bubble ? hj : hj + eps;
  } else {
    h = bubble ? hl : hv;
  }
  const double step = bubble ? sl : sv;
  const double hStep = bubble ? -delta : delta;
  const double pA = p + step, hB = h + hStep;
  static constexpr const char* kPhaseTexts[3][3] = {
      {"saturation enthalpy is inside twophase region in difference quotient high p bubble dp "
       "for liquid at p=%g. This may mess up the critical region\n",
       "saturation enthalpy is inside twophase region in difference quotient high p bubble dh "
       "for liquid at p=%g. This may mess up the critical region\n",
       "saturation enthalpy is inside twophase region high p bubble for liquid! p=%g. This may "
       "mess up the critical region\n"},
      {"saturation enthalpy is inside twophase region in difference quotient high p dew dp for "
       "vapour at p=%g. This may mess up the critical region\n",
       "saturation enthalpy is inside twophase region in difference quotient high p dew dh for "
       "vapour at p=%g. This may mess up the critical region\n",
       "saturation enthalpy is inside twophase region high p dew for vapour! p=%g. This may mess "
       "up the critical region\n"},
      {"saturation enthalpy is inside twophase region in difference quotient low p dp for vapour "
       "at p=%g. This may mess up the critical region\n",
       "saturation enthalpy is inside twophase region in difference quotient low p dh for vapour "
       "at p=%g. This may mess up the critical region\n",
       "saturation enthalpy is inside twophase region low p for vapour! p=%g. This may mess up "
       "the critical region\n"}};
  const char* const* texts = kPhaseTexts[static_cast<int>(kind)];
  const double points[3][2] = {{pA, h}, {p, hB}, {p, h}};
  Sample s[3];
  for (int n = 0; n < 3; ++n) {
    s[n] = evaluate(points[n][0], points[n][1]);
    if (twoPhase(points[n][0], points[n][1])) {
      KORVELLA_WARNING(context, kTabulate, id, texts[n], p);
      *withholding = false;
    }
  }
  const bool lower = kind == Crossing::lowerDew;
  writeReferences(j, lower ? kLower : kUpper, s[0], s[1], s[2], bubble ? -1.0 : 1.0, step,
                  lower || j != cc, !*withholding && j != cc);
}

void Tabulation::columns() {
  const int nH = c.nSteph;
  m.pBubbleColumn.assign(nH, -1.0);
  m.pDewColumn.assign(nH, -1.0);
  for (int q = 0; q < kQuantities; ++q) {
    double** v = m.satReference[q].values;
    const double initial = q == kEta ? 1e-20 : (q == kLambda ? 1e20 : -1.0);
    for (int j = 0; j < nH; ++j) {
      v[8][j] = v[9][j] = initial;
      for (int k = 10; k <= 13; ++k) v[k][j] = 1e30;
    }
  }
  m.lastTwoPhaseRow = 0;
  auto* own = static_cast<SplineInterpolationCache*>(m.mixtureCache);
  own->satIndex = -1;
  // The table's own saturation splines end at its critical pressure; a
  // table that ends below the source's critical point ends them on an
  // ordinary saturation state.
  own->state_ccb.p = std::max(m.pc, pcSource);
  bool solvedBefore = false;
  double pSolved = c.Knotsp[0];
  const int last = std::min(c.nStepp - 2, c._pcIndex + 1);
  auto cellOf = [this](double h) { return enthalpyCell(&h); };
  auto inRange = [nH](int j) { return j >= 0 && j < nH; };
  for (int i = 0; i <= last; ++i) {
    const double pLo = c.Knotsp[i], pHi = knotPressure(i + 1);
    bool withholding = true;
    const int kb = cellOf(m.hBubbleRow[i]), kb1 = cellOf(m.hBubbleRow[i + 1]);
    if (kb != kb1) {
      const int n =
          static_cast<int>(std::floor((m.hBubbleRow[i + 1] - c.h_min_actualBounds) / c.h_stepsize)) -
          static_cast<int>(std::floor((m.hBubbleRow[i] - c.h_min_actualBounds) / c.h_stepsize));
      for (int k = 0; k < n; ++k)
        if (inRange(kb + 1 + k))
          crossing(Crossing::upperBubble, i, kb + 1 + k, pLo, pHi, &withholding, &solvedBefore,
                   &pSolved);
    }
    const int kd = cellOf(m.hDewRow[i]), kd1 = cellOf(m.hDewRow[i + 1]);
    if (kd1 < kd) {
      for (int j = kd; j > kd1; --j)
        if (inRange(j))
          crossing(Crossing::upperDew, i, j, pLo, pHi, &withholding, &solvedBefore, &pSolved);
    } else if (kd1 > kd) {
      for (int j = kd1; j > kd; --j)
        if (inRange(j))
          crossing(Crossing::lowerDew, i, j, pLo, pHi, &withholding, &solvedBefore, &pSolved);
    } else if (pcSource < c.p_max_actualBounds) {
      m.pBubbleColumn[c.critical_enthalpy_index] = c.Knotsp[i];
    }
    if (m.hDewRow[i + 1] > m.hDewRow[i]) m.lastTwoPhaseRow = i + 1;
  }
}

double* heapArray(int n) { return static_cast<double*>(std::calloc(n > 0 ? n : 1, sizeof(double))); }

}  // namespace

// ---- solvers -------------------------------------------------------------------

double SplineInterpolationModel::residualBubbleSpecificEnthalpy(void* data, double p) {
  auto* d = static_cast<SaturationSolverData*>(data);
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_pxi(p, d->xi, sourceMedium, &dl, &hl, &pl, &sl, &Tl, &dv,
                                             &hv, &pv, &sv, &Tv);
  return hl - d->hTarget;
}

double SplineInterpolationModel::residualDewSpecificEnthalpy(void* data, double p) {
  auto* d = static_cast<SaturationSolverData*>(data);
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_pxi(p, d->xi, sourceMedium, &dl, &hl, &pl, &sl, &Tl, &dv,
                                             &hv, &pv, &sv, &Tv);
  return hv - d->hTarget;
}

namespace {
double splineSaturationEnthalpy(const SplineInterpolationModel& m, double p, bool dew) {
  const SplineInterpolConfigStructure& c = m.config;
  int k = 0;
  double x = p;
  VLEFluid_SplineInterpolation_getSatPressureIndex(&m.evaluator, &x, &k, &c);
  double value, slope;
  NR_splint_index_1st(c.KnotspSat, dew ? c.dewEnthalpy : c.bubbleEnthalpy,
                      dew ? c.dewEnthalpy_2 : c.bubbleEnthalpy_2, k, &value, &slope, x);
  return value;
}
}  // namespace

double SplineInterpolationModel::residualSplineBubbleSpecificEnthalpy(void* data, double p) {
  return splineSaturationEnthalpy(*this, p, false) -
         static_cast<SaturationSolverData*>(data)->hTarget;
}

double SplineInterpolationModel::residualSplineDewSpecificEnthalpy(void* data, double p) {
  return splineSaturationEnthalpy(*this, p, true) -
         static_cast<SaturationSolverData*>(data)->hTarget;
}

int SplineInterpolationModel::pressure_hDew(double h, double pLow, double pHigh, double* p,
                                            CallbackFunctions* context) {
  if (!splineDewPressureSolver) return 3;
  SaturationSolverData data{};
  data.xi[0] = 1.0;
  data.hTarget = h;
  return splineDewPressureSolver->zbrent(&data, pLow, pHigh, p, context);
}

int SplineInterpolationModel::pressure_hBubble(double h, double pLow, double pHigh, double* p,
                                               CallbackFunctions* context) {
  if (!splineBubblePressureSolver) return 3;
  SaturationSolverData data{};
  data.xi[0] = 1.0;
  data.hTarget = h;
  return splineBubblePressureSolver->zbrent(&data, pLow, pHigh, p, context);
}

// ---- the tabulation ------------------------------------------------------------

bool SplineInterpolationModel::tabulateData(const std::string& sourceMediumName,
                                            CallbackFunctions* callbacks,
                                            VLEFluidMixtureCache* cache) {
  CallbackFunctions* context = cache ? cache->callbackFunctions : messageContext();
  const int id = cache ? cache->mediumPointerID : messageId();
  SplineInterpolConfigStructure& c = config;
  Korvella_CMediumInformation* component =
      mediumInformation ? mediumInformation->get(mediumInformation, 0) : nullptr;
  if (!component || !mixtureCache) return false;
  auto flag = [&](const char* key) {
    return component->getBooleanParameterValue(component, key, 0) == 1;
  };

  // A loaded table that is tabulated again must keep its grid: the file's
  // node data and the new tables are combined cell by cell.
  const bool retabulation = c._flagInitialized == 1 && c.Knotsp && c.Knotsh;
  std::vector<double> fileKnotsp, fileKnotsh;
  if (retabulation) {
    fileKnotsp.assign(c.Knotsp, c.Knotsp + c.nStepp);
    fileKnotsh.assign(c.Knotsh, c.Knotsh + c.nSteph);
    const SplineInterpolConfigStructure kept = c;
    releaseTable();
    c = SplineInterpolConfigStructure{};
    c.betaOffset = 0.1;
    c.p_min = kept.p_min;
    c.p_max = kept.p_max;
    c.h_min = kept.h_min;
    c.h_max = kept.h_max;
    c.nStepp = kept.nStepp;
    c.nSteph = kept.nSteph;
    c.nStepSat = kept.nStepSat;
    c.sphFundamental = kept.sphFundamental;
  }

  // 1. Composition.
  std::fill(xi, xi + 20, 0.0);
  const double* xiOption = nullptr;
  size_t xiCount = 0;
  component->getDoubleVectorParameter(component, "XI", &xiOption, &xiCount, 0, callbacks);
  if (xiOption && xiCount >= 20) {
    KORVELLA_ERROR(context, kTabulate, id,
                   "The composition XI has %zu values; at most 19 are accepted. No table is "
                   "made.\n",
                   xiCount);
    return false;
  }
  if (xiOption)
    for (size_t k = 0; k < xiCount; ++k) xi[k] = xiOption[k];

  // 2. Source flags.
  auto sourceFlags = [&]() {
    if (flag("NOTRANSPORTPROPERTIES")) return 16;
    return flag("NOSURFACETENSION") ? 17 : 21;
  };
  int flags = sourceFlags();
  Tabulation t(*this, context, id);
  t.transport = flags != 16;
  const bool surfaceTension = flags != 17;

  // 3., 4. Open the source and read its critical point. A mixture is opened
  // with the component count of its name, in equal shares unless XI gives
  // the composition: a model that fixes its composition when it is made
  // refuses a composition of one component.
  const int ncName = static_cast<int>(std::min<std::ptrdiff_t>(
      20, 1 + std::count(sourceMediumName.begin(), sourceMediumName.end(), '|')));
  if (ncName > 1 && !xiOption)
    for (int k = 0; k < ncName; ++k) xi[k] = 1.0 / ncName;
  sourceMedium =
      Korvella_VLEFluid_createExternalObject_callbackFunctions(sourceMediumName.c_str(), flags, xi,
                                                               ncName, callbacks);
  if (!sourceMedium) return false;
  VLEFluidMixtureCache_sampleUnstableStates(sourceMedium);
  auto* sourceCache = static_cast<VLEFluidMixtureCache*>(sourceMedium);
  Korvella_VLEFluid_criticalDataRecord_xi(xi, sourceMedium, &t.dcSource, &hc, &t.pcSource,
                                          &t.scSource, &t.TcSource);

  // 5. Pure source or mixture.
  VLEFluidModel* sourceModel = sourceCache->vleFluidModel;
  int nc = sourceModel ? sourceModel->nc : 1;
  double pTripleLowest;
  if (nc <= 1) {
    pTripleLowest = Korvella_VLEFluid_Cached_triplePressure_n(0, sourceMedium);
    c.twoPhaseRegionFix = 0;
    nc = 1;
    xi[0] = 1.0;
  } else {
    // Without XI the source's own default composition: a REFPROP mixture's
    // default mass fractions with the last one closing the sum, any other
    // mixture its model's default.
    if (!xiOption) {
      if (auto* refprop = dynamic_cast<RefpropModel*>(sourceModel)) {
        double sum = 0.0;
        for (int k = 0; k < nc - 1 && k < 19; ++k) sum += xi[k] = refprop->defaultMassFractions[k];
        xi[std::min(nc, 20) - 1] = 1.0 - sum;
      } else if (sourceModel->xiDefault) {
        for (int k = 0; k < nc && k < 20; ++k) xi[k] = sourceModel->xiDefault[k];
      }
    }
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(sourceMedium, callbacks);
    flags = sourceFlags();
    sourceMedium = Korvella_VLEFluid_createExternalObject_callbackFunctions(
        sourceMediumName.c_str(), flags, xi, nc, callbacks);
    if (!sourceMedium) return false;
    VLEFluidMixtureCache_sampleUnstableStates(sourceMedium);
    sourceCache = static_cast<VLEFluidMixtureCache*>(sourceMedium);
    pTripleLowest = 1e300;
    for (int k = 0; k < nc; ++k)
      pTripleLowest =
          std::min(pTripleLowest, Korvella_VLEFluid_Cached_triplePressure_n(k, sourceMedium));
    // REFPROP's own saturation splines serve the mixture's saturation and
    // cricondenbar from here on.
    if (auto* refprop = dynamic_cast<RefpropModel*>(sourceCache->vleFluidModel))
      refprop->setUseRefpropInternalSplines(true);
    sourceCache->validityLevel = 0;
    Korvella_VLEFluid_criticalDataRecord_xi(xi, sourceMedium, &t.dcSource, &hc, &t.pcSource,
                                            &t.scSource, &t.TcSource);
    if (!flag("NOTWOPHASEREGIONFIX")) {
      c.twoPhaseRegionFix = 1;
      c.nSteph2p = 20;
    } else {
      c.twoPhaseRegionFix = 0;
    }
    t.delta = 3.0;
    t.eps = 1.0;
  }
  t.source = sourceMedium;
  t.hcSource = hc;

  // 6., 7. Limits and the critical enthalpy inside the enthalpy range.
  c.h_min_actualBounds = c.h_min;
  c.h_max_actualBounds = c.h_max;
  if (c.p_min < pTripleLowest) c.p_min = pTripleLowest;
  hcSource = hc;
  auto failFatal = [&]() {
    c.nStepp = c.nSteph = c.nStepSat = 0;
    // The host may never return from a fatal message: the source goes first.
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(sourceMedium, callbacks);
    sourceMedium = nullptr;
  };
  if (!(c.p_min < c.p_max)) {
    KORVELLA_ERROR(context, kTabulate, id,
                   "The pressure range from %g Pa to %g Pa is empty (the table starts no lower "
                   "than the source's triple point, %g Pa). No table is made.\n",
                   c.p_min, c.p_max, pTripleLowest);
    return false;
  }
  const double margin = 3.0 * (c.h_max - c.h_min) / c.nSteph;
  if (hc > c.h_max - margin || hc < c.h_min + margin) {
    const double hMax = c.h_max_actualBounds, hMin = c.h_min_actualBounds, h = hc;
    failFatal();
    KORVELLA_FATAL(context, kTabulate, id,
                   "Failed to calculate the data field because the upper limit (=%g) and lower "
                   "limit (=%g) for the specific enthalpy don't enclose the critical point (=%g)",
                   hMax, hMin, h);
    return false;
  }

  // 8., 9., 10.
  c.molar_mass = Korvella_VLEFluid_Cached_molarMass_xi(xi, sourceMedium);
  if (M_i) M_i[0] = c.molar_mass;
  std::free(c.Knotsp);
  c.Knotsp = heapArray(c.nStepp);
  if (!c.Knotsp) return false;
  KORVELLA_LOG(context, kTabulate, id,
               "Caching fluid properties from p=%g to p=%g and from h=%g to h=%g\n", c.p_min,
               c.p_max, c.h_min, c.h_max);

  // 11., 12. Grids.
  const double increase = [&] {
    const double* v = component->getDoubleParameter(component, "CRITICALPRESSUREINCREASE", 0,
                                                    callbacks);
    return v ? *v : 1e-4;
  }();
  if (adaptPressureCurveGrid(t.pcSource, increase) < 0) return false;
  adaptEnthalpyCurveGrid(hc);
  if (!c.Knotsh) return false;

  // 13. The range at the lowest pressure.
  if (c.p_min < t.pcSource) {
    const Saturated s = t.saturationAtP(c.p_min + 1.0);
    const double margin2 = 2.0 * (c.h_max - c.h_min) / c.nSteph;
    if (s.hl < c.h_min + margin2) {
      const double hMin = c.h_min_actualBounds;
      failFatal();
      KORVELLA_FATAL(context, kTabulate, id,
                     "Failed to calculate the data field because the lower limit (=%g) for the "
                     "specific enthalpy is too close to the two phase region at the lowest "
                     "pressure (h_bubble=%g), minimum enthalpy should stay below %g",
                     hMin, s.hl, s.hl - margin2);
      return false;
    }
    if (s.hv > c.h_max - margin2) {
      const double hMax = c.h_max_actualBounds;
      failFatal();
      KORVELLA_FATAL(context, kTabulate, id,
                     "Failed to calculate the data field because the upper limit (=%g) for the "
                     "specific enthalpy is too close to the two phase region at the lowest "
                     "pressure (h_dew=%g), maximum enthalpy should stay above %g",
                     hMax, s.hv, s.hv + margin2);
      return false;
    }
  }
  {
    const Saturated s = t.saturationAtP(c.Knotsp[0] + 1.0);
    if (s.hl < c.h_min_actualBounds || s.hv > c.h_max_actualBounds) {
      KORVELLA_ERROR(context, kModel, id,
                     "The enthalpy range of the interpolation region doesn't cover both, the "
                     "liquid and the vapour region.\n");
      return false;
    }
  }

  // 14. Storage.
  const int nP = c.nStepp, nH = c.nSteph;
  double*** nodeTables[kQuantities] = {&TNodes, &vNodes, &sNodes, &cpinvNodes,
                                       &betainvoffsetNodes, &kappainvNodes, &wNodes, &etaNodes,
                                       &lambdainvNodes};
  bool memory = true;
  for (int q = 0; q < kQuantities; ++q) {
    NR_FreeMatrix2D(nodeTables[q]);
    *nodeTables[q] = NR_NewMatrix2D(nP, nH);
    t.nodes[q] = *nodeTables[q];
    memory = memory && t.nodes[q];
  }
  for (double*** fix : {&qq2pNodes, &qT2pNodes, &qv2pNodes, &qs2pNodes}) {
    NR_FreeMatrix2D(fix);
    if (c.twoPhaseRegionFix == 1) {
      *fix = NR_NewMatrix2D(c._pcIndex + 2, c.nSteph2p);
      memory = memory && *fix;
    }
  }
  for (SaturationReferenceDeriative& r : satReference)
    memory = memory && r.resize(static_cast<size_t>(std::max(nP, nH)));
  if (!memory) {
    KORVELLA_ERROR(context, kTabulate, id, "Out of memory for a table of %d x %d nodes.\n", nP,
                   nH);
    return false;
  }
  hDewRow.assign(nP, 0.0);
  hBubbleRow.assign(nP, 0.0);
  KORVELLA_LOG(context, kTabulate, id, "Caching\n");

  // 16. Saturation knots over pressure.
  if (!tabulateSaturationPressureTable(sourceMedium, xi, t.dcSource, t.pcSource,
                                       c.p_min_actualBounds))
    return false;

  // 17., 18. Pressure rows and the low-enthalpy edge.
  {
    std::vector<double> lists[5];
    for (std::vector<double>& l : lists) l.reserve(c.nSteph2p + 1);
    for (int i = 0; i < nP; ++i) t.row(i, lists);
    t.repairFailedNodes();
    if (flag("EXTRAPOLATELOWENTHALPYEDGE"))
      for (int i = 0; i < nP; ++i) t.lowEnthalpyEdge(i);
  }

  // 19. Enthalpy columns.
  {
    using Solver = CBrent<SplineInterpolationModel>;
    auto make = [this](Solver::Residual r) {
      return std::make_unique<Solver>(Solver{this, r, 50, 1e-12, 1e-9});
    };
    auto dew = make(&SplineInterpolationModel::residualDewSpecificEnthalpy);
    auto splineDew = make(&SplineInterpolationModel::residualSplineDewSpecificEnthalpy);
    auto bubble = make(&SplineInterpolationModel::residualBubbleSpecificEnthalpy);
    auto splineBubble = make(&SplineInterpolationModel::residualSplineBubbleSpecificEnthalpy);
    dewPressureSolver = dew.get();
    splineDewPressureSolver = splineDew.get();
    bubblePressureSolver = bubble.get();
    splineBubblePressureSolver = splineBubble.get();
    t.columns();
    dewPressureSolver = splineDewPressureSolver = bubblePressureSolver =
        splineBubblePressureSolver = nullptr;
  }

  // 20. Critical data of the table.
  if (nP <= c._pcIndex + 1) c._pcIndex = nP - 2;
  {
    const int r = c._pcIndex + 1, cc = c.critical_enthalpy_index;
    if (TNodes[r][cc] < 0) {
      // A critical node the source could not compute: the source's own
      // critical record, and no caloric derivatives.
      Tc = t.TcSource;
      pc = t.pcSource;
      hc = t.hcSource;
      dc = t.dcSource;
      sc = t.scSource;
      cpc = betac = kappac = lambdac = etac = -1.0;
    } else {
      Tc = TNodes[r][cc];
      pc = c.Knotsp[r];
      hc = c.Knotsh[cc];
      dc = 1.0 / vNodes[r][cc];
      sc = sNodes[r][cc];
      cpc = 1.0 / cpinvNodes[r][cc];
      betac = 1.0 / betainvoffsetNodes[r][cc] - 0.1;
      kappac = 1.0 / kappainvNodes[r][cc];
      lambdac = 1.0 / lambdainvNodes[r][cc];
      etac = etaNodes[r][cc];
    }
    TCricondentherm = Korvella_VLEFluidObjectFunctions_cricondenthermTemperature_xi(xi,
                                                                                    sourceMedium);
    pCricondentherm = Korvella_VLEFluidObjectFunctions_cricondenthermPressure_xi(xi, sourceMedium);
  }

  // 21., 22. Saturation knots over temperature.
  if (!tabulateSaturationTemperatureTable(sourceMedium, xi, surfaceTension)) return false;
  if (nc == 1 && t.pcSource <= c.p_max) endSaturationLinesOnCriticalPoint();
  c.TSatLow = TSatLow;
  c.logpMin = logpMin;
  c.logpMax = logpMax;
  c.logpStep = logpStep;
  c._flagInitialized = 1;

  // 23. Two-phase coefficient tables of mixtures.
  if (c.twoPhaseRegionFix == 1) {
    std::free(c.Knotsh2p);
    c.Knotsh2p = heapArray(c.nSteph2p);
    if (!c.Knotsh2p) return false;
    for (int k = 0; k < c.nSteph2p; ++k) c.Knotsh2p[k] = double(k) / (c.nSteph2p - 1);
    NR_GetCoefficientsForData(c.Knotsp, c.Knotsh2p, &c.qq2pCMatrix, c._pcIndex + 2, c.nSteph2p,
                              qq2pNodes);
    NR_GetCoefficientsForData(c.Knotsp, c.Knotsh2p, &c.qT2pCMatrix, c._pcIndex + 2, c.nSteph2p,
                              qT2pNodes);
    NR_GetCoefficientsForData(c.Knotsp, c.Knotsh2p, &c.qv2pCMatrix, c._pcIndex + 2, c.nSteph2p,
                              qv2pNodes);
    NR_GetCoefficientsForData(c.Knotsp, c.Knotsh2p, &c.qs2pCMatrix, c._pcIndex + 2, c.nSteph2p,
                              qs2pNodes);
  }

  // 24. Coefficients.
  if (!tabulateSpline(callbacks)) {
    c._flagInitialized = 0;
    return false;
  }
  if (retabulation) {
    bool same = fileKnotsp.size() == static_cast<size_t>(c.nStepp) &&
                fileKnotsh.size() == static_cast<size_t>(c.nSteph);
    for (int i = 0; same && i < c.nStepp; ++i)
      same = std::fabs(c.Knotsp[i] - fileKnotsp[i]) <= 1e-12 * std::fabs(fileKnotsp[i]);
    for (int j = 0; same && j < c.nSteph; ++j)
      same = std::fabs(c.Knotsh[j] - fileKnotsh[j]) <= 1e-12 * std::max(1.0, std::fabs(fileKnotsh[j]));
    if (!same) {
      KORVELLA_ERROR(context, kTabulate, id,
                     "The source %s gives another grid than the table file's; the file's tables "
                     "are kept.\n",
                     sourceMediumName.c_str());
      c._flagInitialized = 0;
      return false;
    }
  }

  // 25.
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(sourceMedium, callbacks);
  sourceMedium = nullptr;
  KORVELLA_LOG(context, kTabulate, id, "Finished caching\n");
  return true;
}

}  // namespace Korvella
