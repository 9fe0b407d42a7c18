/*
 * Holds the phase boundary of a two-component mixture as tables and answers flash and saturation
 * questions by spline interpolation. A table is computed by calcSplineData or read by loadData,
 * and both end in completeTables, which derives the spline coefficients that evaluation needs.
 * Rows belong to pressure levels and use a temperature normalised between the two pure saturation
 * curves, Tn = (T - Tmin) / (Tmax - Tmin). Evaluation interpolates along every row first and then
 * across the pressures; pressure searches run a root finder over this. A null pressureLevels marks
 * a model without a table.
 */
#include "vlefluid/core/spline_mixture_model.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "foundation/table_file.h"
#include "numerics/arrays.h"
#include "numerics/splines.h"

namespace Korvella {

namespace {

// The constant the node placement was defined with; tables written with it
// must come out the same.
constexpr double kPiOfNodes = 3.14159265;
// As an end slope this value asks NR_spline for a natural end, where the second derivative is
// zero.
constexpr double kNatural = 1e30;

// The cache may be null, so messages then get a null context and the id -2.
CallbackFunctions* contextOf(VLEFluidMixtureCache* cache) {
  return cache ? cache->callbackFunctions : nullptr;
}
int idOf(VLEFluidMixtureCache* cache) { return cache ? cache->mediumPointerID : -2; }

// The stored matrices, in file order.
double** SplineMixtureModel::*const kStoredMatrices[] = {
    &SplineMixtureModel::xiL, &SplineMixtureModel::xiV,      &SplineMixtureModel::dL,
    &SplineMixtureModel::dV,  &SplineMixtureModel::hL,       &SplineMixtureModel::hV,
    &SplineMixtureModel::sL,  &SplineMixtureModel::sV,       &SplineMixtureModel::TnBubble,
    &SplineMixtureModel::TnDew};
// saveData and loadData both walk this list, so its order and length are part of the file format.
static_assert(sizeof kStoredMatrices / sizeof kStoredMatrices[0] == 10,
              "the table file holds ten matrices");

// Spline of one quantity over every level at the same row abscissa, then over
// the pressure levels.
struct OverLevels {
  double value = 0;
  double dp = 0;   // at constant abscissa
  double da = 0;   // with respect to the row abscissa
};

// Each row is evaluated at a, which gives L values; a spline through these over pressureLevels is
// then built and evaluated at p. Every level takes part, however far from p, so each row needs
// usable nodes. y2 must have been derived from the same x and y, as completeTables does.
OverLevels overLevels(const SplineMixtureModel& m, double** x, double** y, double** y2, double a,
                      double p, bool withSlopes) {
  const int L = m.nPressureLevels;
  // Scratch per thread, so two objects of one model can run at once without
  // allocating after the first call.
  thread_local std::vector<double> values, slopes, second;
  values.resize(static_cast<size_t>(L));
  slopes.resize(static_cast<size_t>(L));
  second.resize(static_cast<size_t>(L));
  for (int k = 0; k < L; ++k) {
    if (withSlopes)
      NR_splint_1st(x[k], y[k], y2[k], m.nNodes[k], &values[k], &slopes[k], a);
    else
      NR_splint(x[k], y[k], y2[k], m.nNodes[k], &values[k], a);
  }
  OverLevels r;
  // This spline depends on a, so it cannot be prepared ahead like the row splines.
  NR_spline(m.pressureLevels, values.data(), L, kNatural, kNatural, second.data());
  NR_splint_1st(m.pressureLevels, values.data(), second.data(), L, &r.value, &r.dp, p);
  if (withSlopes) {
    // The slopes along the rows are themselves splined over pressure. The array second is reused,
    // so this has to follow the evaluation of value and dp. Without withSlopes, da stays 0.
    NR_spline(m.pressureLevels, slopes.data(), L, kNatural, kNatural, second.data());
    NR_splint(m.pressureLevels, slopes.data(), second.data(), L, &r.da, p);
  }
  return r;
}

// Slope dT/dp at the end node e of an Antoine curve ln p = A - B/(T + C)
// through nodes a, b, c; natural when the three nodes give no finite curve.
double antoineEndSlope(const double* p, const double* T, int a, int b, int c, int e) {
  // Multiplying the curve out gives ln p * T = A * T - C * ln p + constant, which is linear in A
  // and C. Differences between neighbouring nodes remove the constant, and comparing two of them
  // gives C.
  const double La = std::log(p[a]), Lb = std::log(p[b]), Lc = std::log(p[c]);
  const double Ta = T[a], Tb = T[b], Tc = T[c];
  // Nodes with ln p of 2, 5 and 6 at T of 250, 400 and 500 give 10 - 10 in the numerator, hence C
  // = 0, and then A = (500 - 2000) / -150 = 10.
  const double C = ((La * Ta - Lb * Tb) / (Ta - Tb) - (Lb * Tb - Lc * Tc) / (Tb - Tc)) /
                   ((Lb - Lc) / (Tb - Tc) - (La - Lb) / (Ta - Tb));
  const double A = ((C + Ta) * La - (C + Tb) * Lb) / (Ta - Tb);
  const double Le = std::log(p[e]);
  // (Ta + C) * (A - La) is B, 250 * 8 = 2000 in that example. Differentiating T = B / (A - ln p) -
  // C gives B / ((A - ln p)^2 * p).
  const double slope = (Ta + C) * (A - La) / ((A - Le) * (A - Le) * p[e]);
  // Equal temperatures divide by zero above; the infinity or NaN that results becomes a natural
  // end here.
  return std::isfinite(slope) ? slope : kNatural;
}

double saturationTemperature(const double* P, const double* T, const double* T2, int n, double pe,
                             double p) {
  if (!P || n < 1) return -1;
  double value = 0;
  if (p < pe) {
    NR_splint(P, T, T2, n, &value, p);
    return value;
  }
  // Beyond the end of its curve the temperature goes on linearly in ln p.
  double slope = 0;
  NR_splint_1st(P, T, T2, n, &value, &slope, pe);
  // Value and slope both match the spline at pe. With T = 350, pe = 40 and a slope of 0.5, p = 80
  // gives 350 + 20 * ln 2 = 363.9.
  return value + pe * slope * std::log(p / pe);
}

// Equal neighbours fail too, because a spline interval of zero width would divide by zero. NaN and
// infinity are turned away as well.
bool strictlyIncreasing(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i]) || (i > 0 && !(v[i] > v[i - 1]))) return false;
  return true;
}

}  // namespace

SplineMixtureModel::SplineMixtureModel(Korvella_CMediumMixtureInformation* information,
                                       CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  // The solvers are given this object and its residual methods; the model owns them and deletes
  // them in its destructor.
  brentBubbleTemperature = new CBrent<SplineMixtureModel>{
      this, &SplineMixtureModel::ResidualBubbleTemperature, 50, 1e-12, 1e-10};
  brentDewTemperature = new CBrent<SplineMixtureModel>{
      this, &SplineMixtureModel::ResidualDewTemperature, 50, 1e-12, 1e-10};
}

SplineMixtureModel::~SplineMixtureModel() {
  freeTables();
  delete brentBubbleTemperature;
  delete brentDewTemperature;
}

// May run on an empty model or repeatedly, since free accepts null and the pointers are reset. The
// counts go to zero as well, so a caller that fills the model afterwards must set them again.
void SplineMixtureModel::freeTables() {
  for (double** array : {&pressureLevels, &satMaxP, &satMaxT, &satMaxT2, &satMinP, &satMinT,
                         &satMinT2}) {
    std::free(*array);
    *array = nullptr;
  }
#define KORVELLA_X(name) NR_FreeMatrix2D(&name);
  KORVELLA_SPLINE_MIXTURE_MATRICES(KORVELLA_X)
#undef KORVELLA_X
  std::free(nNodes);
  nNodes = nullptr;
  nPressureLevels = nCompositionNodes = nSaturationNodes = 0;
}

// C is the column capacity of the rows. Old tables are released before new ones are requested, so
// a failed allocation leaves an empty model, not the previous one.
bool SplineMixtureModel::allocateTables(int L, int S, int C) {
  freeTables();
  auto doubles = [](int n) { return static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double))); };
  pressureLevels = doubles(L);
  satMaxP = doubles(S);
  satMaxT = doubles(S);
  satMaxT2 = doubles(S);
  satMinP = doubles(S);
  satMinT = doubles(S);
  satMinT2 = doubles(S);
  nNodes = static_cast<int*>(std::calloc(static_cast<size_t>(L), sizeof(int)));
  bool ok = pressureLevels && satMaxP && satMaxT && satMaxT2 && satMinP && satMinT && satMinT2 && nNodes;
#define KORVELLA_X(name) ok = ok && (name = NR_NewMatrix2D(L, C)) != nullptr;
  KORVELLA_SPLINE_MIXTURE_MATRICES(KORVELLA_X)
#undef KORVELLA_X
  if (!ok) {
    freeTables();
    return false;
  }
  // Set last, so the counts are non-zero only alongside complete arrays.
  nPressureLevels = L;
  nSaturationNodes = S;
  nCompositionNodes = C;
  return true;
}

void SplineMixtureModel::getOuterBounds(double* pMin, double* pMax, double* TMin, double* TMax,
                                        double* xiMin, double* xiMax) {
  // Without a table the bounds are reported as -1. With one, fmin and fmax choose between the two
  // curves at the end pressures, so no order of the curves is assumed.
  if (!pressureLevels) {
    *pMin = *pMax = *TMin = *TMax = *xiMin = *xiMax = -1;
    return;
  }
  *pMin = pressureLevels[0];
  *pMax = pressureLevels[nPressureLevels - 1];
  *TMin = std::fmin(TSatMin_p(*pMin), TSatMax_p(*pMin));
  *TMax = std::fmax(TSatMin_p(*pMax), TSatMax_p(*pMax));
  *xiMin = 0;
  *xiMax = 1;
}

void SplineMixtureModel::criticalPoint_xi(double*, double*, double*, double*, VLEFluidMixtureCache*) {}

// Writes nothing, so the start densities of -1 set by calcSplineData remain and the node counts as
// invalid.
void SplineMixtureModel::bubblePoint_pxi(double, double*, double*, double*, double*, double*,
                                         double*, double*, double*, double*, VLEFluidMixtureCache*) {}

void SplineMixtureModel::xiBubbleMinMax_p(double, double* xiMin, double* xiMax,
                                          VLEFluidMixtureCache*) {
  *xiMin = 0;
  *xiMax = 1;
}

void SplineMixtureModel::Tsat_pn(double, int, double*, VLEFluidMixtureCache*) {}

double SplineMixtureModel::TSatMax_p(double p) {
  // pCritical is indexed by component, and iTSatMax names the component of this curve. Without
  // critical pressures the end of the curve is unknown, hence -1.
  if (!pCritical) return -1;
  return saturationTemperature(satMaxP, satMaxT, satMaxT2, nSaturationNodes, pCritical[iTSatMax], p);
}

double SplineMixtureModel::TSatMin_p(double p) {
  if (!pCritical) return -1;
  return saturationTemperature(satMinP, satMinT, satMinT2, nSaturationNodes, pCritical[iTSatMin], p);
}

// ---- tabulation -------------------------------------------------------------------

bool SplineMixtureModel::calcSplineData(double pMin, double pMax, int L, int S, int C, int type,
                                        VLEFluidMixtureCache* cache) {
  const char* operation = "SplineMixtureModel::calcSplineData";
  // The type says which component has the higher saturation temperature: the first for 1, the
  // second for 2. Other types keep the indices the model already has, and the check below
  // validates them.
  if (type == 1) {
    iTSatMax = 0;
    iTSatMin = 1;
  } else if (type == 2) {
    iTSatMax = 1;
    iTSatMin = 0;
  }
  // The lower limits keep L - 1, S - 1 and C - 1 from being zero, as they are divisors below. The
  // negated comparisons also reject NaN pressures.
  if (L < 2 || S < 3 || C < 2 || !(pMin > 0) || !(pMax > pMin) || !pCritical ||
      iTSatMax < 0 || iTSatMax > 1 || iTSatMin < 0 || iTSatMin > 1) {
    KORVELLA_ERROR(contextOf(cache), operation, idOf(cache),
                   "A table needs at least 2 pressure levels, 3 saturation nodes, 2 composition "
                   "nodes and 0 < pMin < pMax (got %d, %d, %d, %g, %g).\n",
                   L, S, C, pMin, pMax);
    return false;
  }
  // Tabulate into a fresh model state so a failure leaves nothing half-built.
  const int rowCapacity = C + 1;  // a closed level holds up to C - 1 nodes plus two
  if (!allocateTables(L, S, rowCapacity)) return false;
  // allocateTables stored the capacity here; the count goes back to C and grows at the end only if
  // a level needs the extra column.
  nCompositionNodes = C;

  // Saturation curves: nodes clustered at both ends up to each curve's end.
  for (int curve = 0; curve < 2; ++curve) {
    const int component = curve == 0 ? iTSatMax : iTSatMin;
    double* P = curve == 0 ? satMaxP : satMinP;
    double* T = curve == 0 ? satMaxT : satMinT;
    const double pe = pCritical[component];
    for (int i = 0; i < S; ++i) {
      // c runs from 1 to -1, so the exponent's factor runs from 0 to 1 and P from pMin to pe on a
      // logarithmic scale. For pMin = 1, pe = 100 and S = 5 the nodes are about 1, 1.96, 10, 50.9
      // and 100.
      const double c = std::cos(kPiOfNodes * i / (S - 1));
      P[i] = pMin * std::exp(std::log(pe / pMin) * (0.5 - 0.5 * c));
      T[i] = -1e300;
      Tsat_pn(P[i], component, &T[i], cache);
    }
  }
  // Needed now, since TSatMax_p and TSatMin_p read these splines in the level loop; completeTables
  // computes them again later.
  NR_spline(satMaxP, satMaxT, S, kNatural, kNatural, satMaxT2);
  NR_spline(satMinP, satMinT, S, kNatural, kNatural, satMinT2);

  // The bubble point calculations run on the model's own cache, which may be null; the cache
  // argument served the saturation curves above.
  VLEFluidMixtureCache* work = mixtureCache;
  struct Node {
    double T, xL, xV, dL, dV, hL, hV, sL, sV;
  };
  std::vector<Node> previous, nodes;
  std::vector<double> prevX, prevTn, prevXv, second1, second2;
  // Carried from node to node: the last temperature and vapour composition are the start values of
  // the next solution.
  double T = -1e300;
  double xiVnode[2] = {0, 1};
  int widest = 0;
  for (int k = 0; k < L; ++k) {
    // Levels are evenly spaced in ln p: three levels from 1 to 100 lie at 1, 10 and 100.
    const double p = pMin * std::exp(k * std::log(pMax / pMin) / (L - 1));
    pressureLevels[k] = p;
    KORVELLA_LOG(contextOf(work), "SplineMixtureModel::loadData", idOf(work), "p=%f\n", p);
    const double Tmax = TSatMax_p(p), Tmin = TSatMin_p(p);
    // Neighbouring levels sweep the compositions in opposite directions, so a level begins at the
    // end where the previous one stopped, unless that one was closed early, and the carried start
    // values fit.
    const bool ascending = (k % 2) == 1;
    nodes.clear();
    bool closed = false;
    // Start values come from the previous level's row, once there is one.
    const int prevN = k > 0 ? nNodes[k - 1] : 0;
    // A spline needs two nodes; with fewer, the values carried from the last node serve as the
    // start.
    if (prevN >= 2) {
      prevX.assign(xiL[k - 1], xiL[k - 1] + prevN);
      prevTn.assign(TnBubble[k - 1], TnBubble[k - 1] + prevN);
      prevXv.assign(xiV[k - 1], xiV[k - 1] + prevN);
      second1.resize(static_cast<size_t>(prevN));
      second2.resize(static_cast<size_t>(prevN));
      // Both are splined over the liquid composition, the quantity known before a node is solved.
      NR_spline(prevX.data(), prevTn.data(), prevN, kNatural, kNatural, second1.data());
      NR_spline(prevX.data(), prevXv.data(), prevN, kNatural, kNatural, second2.data());
    }
    for (int step = 0; step < C && !closed; ++step) {
      const int j = ascending ? step : C - 1 - step;
      double xiMin = 0, xiMax = 1;
      xiBubbleMinMax_p(p, &xiMin, &xiMax, work);
      double xL[2];
      // The cosine places the nodes densely at both ends. With xiMin = 0, xiMax = 1 and C = 5, j
      // from 0 to 4 gives about 0, 0.15, 0.5, 0.85 and 1.
      xL[0] = xiMax - (0.5 * std::cos(kPiOfNodes * j / (C - 1)) + 0.5) * (1 - xiMin);
      xL[1] = 1 - xL[0];
      if (work) copyMassFaction_xi(xL, work);
      if (prevN >= 2) {
        double Tn = 0, xv = 0;
        NR_splint(prevX.data(), prevTn.data(), second1.data(), prevN, &Tn, xL[0]);
        NR_splint(prevX.data(), prevXv.data(), second2.data(), prevN, &xv, xL[0]);
        // Tn and not T is taken from the previous level, because the saturation temperatures shift
        // with p. For Tn = 0.25 and limits of 300 and 340 the start is 310.
        T = Tmin + (Tmax - Tmin) * Tn;
        xiVnode[0] = xv;
        xiVnode[1] = 1 - xv;
        if (work && work->xi_vbubble && work->nc >= 2) {
          work->xi_vbubble[0] = xiVnode[0];
          work->xi_vbubble[1] = xiVnode[1];
        }
      }
      Node n{};
      n.T = T;
      // Negative densities mark a node for which no solution was written; the tests below then
      // drop it.
      n.dL = n.dV = -1;
      bubblePoint_pxi(p, xL, xiVnode, &n.dL, &n.hL, &n.sL, &n.dV, &n.hV, &n.sV, &n.T, work);
      T = n.T;
      n.xL = xL[0];
      n.xV = xiVnode[0];
      // Densities within 1 percent of the liquid value count as near critical: 500 and 496 differ
      // by 0.8 percent and do, 500 and 490 do not. The sign tests come first, so the division
      // cannot meet a zero.
      const bool nearCritical = n.dV > 0 && n.dL > 0 && std::fabs(n.dV - n.dL) / n.dL < 0.01;
      const bool valid = Tmin <= n.T && n.T <= Tmax && n.dV > 0 && n.dL > 0;
      // Tested before valid, so a near-critical node can close the level even when its temperature
      // lies outside the limits.
      if (nearCritical) {
        // The closing rule extrapolates from two nodes; with fewer the node is
        // left out like an invalid one.
        const size_t m = nodes.size();
        if (m < 2) continue;
        Node& last = nodes[m - 1];
        const Node& before = nodes[m - 2];
        last.hV = last.hL;
        const double dc = (last.dL + last.dV) / 2;
        // The temperature is extrapolated along the last two nodes as last + 0.55 * (last -
        // before): 340 and 350 give 355.5. Liquid and vapour get the same composition and the mean
        // density, so the two lines meet in this node.
        Node critical{1.55 * last.T - 0.55 * before.T, n.xL, n.xL, dc, dc,
                      0.5 * last.hL, 0.5 * last.hL, n.sL, n.sL};
        // This node sits at Tmax, which normalises to Tn = 1, so the row goes on beyond the
        // critical node.
        Node end{Tmax, 0, 0, dc, dc, 0.25 * last.hL, 0.25 * last.hL, n.sL, n.sL};
        nodes.push_back(critical);
        nodes.push_back(end);
        closed = true;
      } else if (valid) {
        nodes.push_back(n);
      }
    }
    const int count = static_cast<int>(nodes.size());
    for (int i = 0; i < count; ++i) {
      // Upward sweeps are written back to front, so a row does not take its orientation from the
      // sweep direction.
      const Node& n = nodes[static_cast<size_t>(ascending ? count - 1 - i : i)];
      const double Tn = (n.T - Tmin) / (Tmax - Tmin);
      // Bubble and dew rows share one abscissa because a node holds two coexisting phases at one
      // temperature; the flash relies on that when it reads both at the same Tn.
      TnBubble[k][i] = TnDew[k][i] = Tn;
      xiL[k][i] = n.xL;
      xiV[k][i] = n.xV;
      dL[k][i] = n.dL;
      dV[k][i] = n.dV;
      hL[k][i] = n.hL;
      hV[k][i] = n.hV;
      sL[k][i] = n.sL;
      sV[k][i] = n.sV;
    }
    nNodes[k] = count;
    if (count > widest) widest = count;
  }
  // Rows are as wide as the widest level, which a closed level may make one
  // wider than the number of composition nodes.
  if (widest > nCompositionNodes) nCompositionNodes = widest;
  // Usable at once, also when the table can never be written.
  completeTables(false);
  return true;
}

// Derives what evaluation needs beyond the stored values. It reads the node counts, the saturation
// curves and the value matrices, so those must be complete first.
void SplineMixtureModel::completeTables(bool antoineEnds) {
  const int S = nSaturationNodes;
  for (int curve = 0; curve < 2; ++curve) {
    const double* P = curve == 0 ? satMaxP : satMinP;
    const double* T = curve == 0 ? satMaxT : satMinT;
    double* T2 = curve == 0 ? satMaxT2 : satMinT2;
    double first = kNatural, last = kNatural;
    if (antoineEnds && S >= 3) {
      // The three lowest nodes fix the curve whose slope is taken at node 0, the three highest the
      // one for the last node.
      first = antoineEndSlope(P, T, 0, 1, 2, 0);
      last = antoineEndSlope(P, T, S - 3, S - 2, S - 1, S - 1);
    }
    NR_spline(P, T, S, first, last, T2);
  }
  for (int k = 0; k < nPressureLevels; ++k) {
    const int n = nNodes[k];
    NR_spline_1st_and_2nd(TnBubble[k], dL[k], n, kNatural, kNatural, dL1[k], dL2[k]);
    NR_spline_1st_and_2nd(TnBubble[k], hL[k], n, kNatural, kNatural, hL1[k], hL2[k]);
    NR_spline_1st_and_2nd(TnBubble[k], xiL[k], n, kNatural, kNatural, xiL1[k], xiL2[k]);
    NR_spline_1st_and_2nd(TnDew[k], dV[k], n, kNatural, kNatural, dV1[k], dV2[k]);
    NR_spline_1st_and_2nd(TnDew[k], hV[k], n, kNatural, kNatural, hV1[k], hV2[k]);
    NR_spline_1st_and_2nd(TnDew[k], xiV[k], n, kNatural, kNatural, xiV1[k], xiV2[k]);
    // Entropy gets second derivatives alone, since the flash reads its values but not its slopes.
    NR_spline(TnBubble[k], sL[k], n, kNatural, kNatural, sL2[k]);
    NR_spline(TnDew[k], sV[k], n, kNatural, kNatural, sV2[k]);
    // The inverse relation, Tn over composition, is what lineTemperature starts from.
    NR_spline(xiL[k], TnBubble[k], n, kNatural, kNatural, TnBubble2[k]);
    NR_spline(xiV[k], TnDew[k], n, kNatural, kNatural, TnDew2[k]);
  }
}

// ---- table file ---------------------------------------------------------------------

std::string SplineMixtureModel::resolveTableFile(const std::string& fileName) {
  // A name with a slash or backslash is a path and is used as it is. A bare name goes under the
  // data path, so a.tab with the data path /data becomes /data/a.tab; without a data path it stays
  // bare.
  if (fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos)
    return fileName;
  const char* dataPath = Gb_getDataPath();
  return dataPath ? std::string(dataPath) + "/" + fileName : fileName;
}

bool SplineMixtureModel::saveData(std::string fileName, VLEFluidMixtureCache* cache) {
  const char* operation = "SplineMixtureModel::saveData";
  const std::string path = resolveTableFile(fileName);
  if (!pressureLevels) {
    KORVELLA_ERROR(contextOf(cache), operation, idOf(cache),
                   "There is no table to write to \"%s\".\n", path.c_str());
    return false;
  }
  const int L = nPressureLevels, S = nSaturationNodes, C = nCompositionNodes;
  AtomicFileWriter writer;
  FILE* f = writer.open(path);
  // The chain stops at the first failed write, also when the file could not be opened. The zeros
  // written between the blocks are the gaps that loadData skips, 4 bytes for an integer and 8 for
  // a double.
  bool ok = f && writeInt32(f, C) && writeInt32(f, L) && writeInt32(f, S);
  for (int k = 0; ok && k < L; ++k) ok = writeInt32(f, nNodes[k]);
  ok = ok && writeInt32(f, 0) && writeDoubles(f, pressureLevels, L);
  // loadData reads in this same order: both pressure arrays, then both temperature arrays. The
  // second derivatives are not stored, as completeTables rebuilds them.
  for (const double* array : {satMaxP, satMinP, satMaxT, satMinT})
    ok = ok && writeDouble(f, 0) && writeDoubles(f, array, S);
  ok = ok && writeDouble(f, 0) && writeInt32(f, iTSatMin) && writeInt32(f, iTSatMax);
  for (auto matrix : kStoredMatrices) ok = ok && writeDoubleMatrix(f, this->*matrix, L, C);
  if (ok && writer.commit()) return true;
  KORVELLA_ERROR(contextOf(cache), operation, idOf(cache), "Failed to write \"%s\".\n", path.c_str());
  return false;
}

bool SplineMixtureModel::loadData(std::string fileName, VLEFluidMixtureCache* cache,
                                  bool antoineEnds) {
  const char* operation = "SplineMixtureModel::loadData";
  const std::string path = resolveTableFile(fileName);
  // A file that cannot be opened gives false with no message from this method, unlike one that is
  // refused.
  FILE* f = openFile(path, 0);
  if (!f) return false;
  // Closes the file before reporting, so a return through refuse needs no cleanup of its own.
  auto refuse = [&](const char* why) {
    closeFile(f);
    KORVELLA_ERROR(contextOf(cache), operation, idOf(cache),
                   "The table file \"%s\" is refused: %s.\n", path.c_str(), why);
    return false;
  };
  int32_t C = 0, L = 0, S = 0;
  if (!readInt32(f, &C) || !readInt32(f, &L) || !readInt32(f, &S)) return refuse("it is too short");
  // With antoineEnds a curve needs three nodes, the number antoineEndSlope reads.
  if (C < 1 || L < 1 || S < (antoineEnds ? 3 : 2)) return refuse("a count is too small");
  // The whole layout must be in the file before anything is allocated for it.
  // (In doubles, so that no product of damaged counts can overflow.)
  const double needed = 52.0 + 12.0 * L + 32.0 * S + 10.0 * (4.0 + L * (4.0 + 8.0 * C));
  const long long rest = remainingBytes(f);
  if (rest < 0 || needed > static_cast<double>(rest)) return refuse("it is shorter than its counts say");

  // Read into a second model state, so a refused file changes nothing.
  SplineMixtureModel fresh(nullptr, nullptr);
  // The arrays belong to fresh, so leaving through refuse frees them in its destructor.
  if (!fresh.allocateTables(L, S, C)) return refuse("out of memory");
  bool ok = true;
  for (int k = 0; ok && k < L; ++k) {
    ok = readInt32(f, &fresh.nNodes[k]);
    // Later loops run to nNodes[k] within rows of C columns, so a larger count would read past the
    // row.
    if (ok && (fresh.nNodes[k] < 0 || fresh.nNodes[k] > C)) return refuse("a level has more nodes than columns");
  }
  ok = ok && skipBytes(f, 4) && readDoubles(f, fresh.pressureLevels, L);
  for (double* array : {fresh.satMaxP, fresh.satMinP, fresh.satMaxT, fresh.satMinT})
    ok = ok && skipBytes(f, 8) && readDoubles(f, array, S);
  int32_t iMin = 0, iMax = 0;
  ok = ok && skipBytes(f, 8) && readInt32(f, &iMin) && readInt32(f, &iMax);
  for (auto matrix : kStoredMatrices)
    ok = ok && readDoubleMatrixOldFormat(f, fresh.*matrix, L, C);
  if (!ok) return refuse("it is truncated or a matrix does not fit");
  // The indices select a component's entry in pCritical.
  if (iMin < 0 || iMin > 1 || iMax < 0 || iMax > 1) return refuse("a component index is not 0 or 1");
  // Splines need ascending abscissas, and the end slopes and the extrapolation take logarithms of
  // pressure, so zero and negative values are refused.
  if (!strictlyIncreasing(fresh.pressureLevels, L) || fresh.pressureLevels[0] <= 0 ||
      !strictlyIncreasing(fresh.satMaxP, S) || !strictlyIncreasing(fresh.satMinP, S) ||
      fresh.satMaxP[0] <= 0 || fresh.satMinP[0] <= 0)
    return refuse("its pressures are not positive and ascending");
  closeFile(f);

  // The file is accepted at this point, so the old table can go. The swaps then leave fresh with
  // null pointers, and its destructor frees nothing that this model now uses.
  freeTables();
  std::swap(pressureLevels, fresh.pressureLevels);
  std::swap(satMaxP, fresh.satMaxP);
  std::swap(satMaxT, fresh.satMaxT);
  std::swap(satMaxT2, fresh.satMaxT2);
  std::swap(satMinP, fresh.satMinP);
  std::swap(satMinT, fresh.satMinT);
  std::swap(satMinT2, fresh.satMinT2);
  std::swap(nNodes, fresh.nNodes);
#define KORVELLA_X(name) std::swap(name, fresh.name);
  KORVELLA_SPLINE_MIXTURE_MATRICES(KORVELLA_X)
#undef KORVELLA_X
  nPressureLevels = L;
  // The counts are set again because freeTables zeroed them, and completeTables below depends on
  // them.
  nSaturationNodes = S;
  nCompositionNodes = C;
  iTSatMin = iMin;
  iTSatMax = iMax;
  completeTables(antoineEnds);
  return true;
}

// ---- evaluation ---------------------------------------------------------------------

// Bubble line: Tn from the liquid composition, the incipient vapour's
// composition out. Dew line: the other way round.
double SplineMixtureModel::lineTemperature(bool bubble, double p, const double* xi, double* dLout,
                                           double* dVout, double* otherOut,
                                           VLEFluidMixtureCache* cache) {
  // The return value alone tells that there is no table; the outputs are not written.
  if (!pressureLevels) return -1;
  const double Tmax = TSatMax_p(p), Tmin = TSatMin_p(p);
  // The lookups build on each other: xi[0] gives Tn on the line asked for, and Tn then gives both
  // densities and the composition of the other phase. xi[1] is not read.
  const double Tn = bubble ? overLevels(*this, xiL, TnBubble, TnBubble2, xi[0], p, false).value
                           : overLevels(*this, xiV, TnDew, TnDew2, xi[0], p, false).value;
  *dLout = overLevels(*this, TnBubble, dL, dL2, Tn, p, false).value;
  *dVout = overLevels(*this, TnDew, dV, dV2, Tn, p, false).value;
  otherOut[0] = bubble ? overLevels(*this, TnDew, xiV, xiV2, Tn, p, false).value
                       : overLevels(*this, TnBubble, xiL, xiL2, Tn, p, false).value;
  otherOut[1] = 1 - otherOut[0];
  const double T = Tmin + Tn * (Tmax - Tmin);
  // A value of this size is reported but still returned.
  if (T > 1e12 || T < -1e12)
    KORVELLA_ERROR(contextOf(cache),
                   bubble ? "SplineMixtureModel::TernowscherTBubble_pxi"
                          : "SplineMixtureModel::TernowscherTDew_pxi",
                   idOf(cache), "T=%f at p=%f and xi=%f\n", T, p, xi[0]);
  return T;
}

double SplineMixtureModel::TernowscherTBubble_pxi(double p, const double* xi, double* dLout,
                                                  double* dVout, double* xiVout,
                                                  VLEFluidMixtureCache* cache) {
  return lineTemperature(true, p, xi, dLout, dVout, xiVout, cache);
}

double SplineMixtureModel::TernowscherTDew_pxi(double p, const double* xi, double* dLout,
                                               double* dVout, double* xiLout,
                                               VLEFluidMixtureCache* cache) {
  return lineTemperature(false, p, xi, dLout, dVout, xiLout, cache);
}

double SplineMixtureModel::ResidualBubbleTemperature(void* record, double p) {
  auto* r = static_cast<InversionRecord*>(record);
  double d1, d2, x[2];
  // Zero at the pressure where the bubble line passes through the wanted temperature. The
  // densities and the vapour composition are computed on the way and dropped.
  return r->T - TernowscherTBubble_pxi(p, r->xi, &d1, &d2, x, r->cache);
}

double SplineMixtureModel::ResidualDewTemperature(void* record, double p) {
  auto* r = static_cast<InversionRecord*>(record);
  double d1, d2, x[2];
  return r->T - TernowscherTDew_pxi(p, r->xi, &d1, &d2, x, r->cache);
}

namespace {

// Finds the pressure between the lowest and highest level at which the line has temperature T. atP
// must be the line that the solver's residual evaluates, since it is called once more at the root
// to fill the outputs the residual dropped.
template <class TAtP>
double solvePressure(SplineMixtureModel& m, CBrent<SplineMixtureModel>* brent, TAtP atP, double T,
                     const double* xi, double* dLout, double* dVout, double* xiOut,
                     VLEFluidMixtureCache* cache) {
  double composition[2] = {xi[0], 1 - xi[0]};
  InversionRecord record{2, composition, -1e300, T, -1e300, -1e300, -1e300, cache};
  double p = -1;
  // A temperature whose line lies beyond the table's pressures is not
  // bracketed: that is the -1 below, for the caller to judge, not a failure
  // of the solver to report here.
  korvella::MessageHold search;
  // The table check comes first, because the bracket reads pressureLevels.
  if (m.hasTables() &&
      brent->zbrent(&record, m.pressureLevels[0], m.pressureLevels[m.nPressureLevels - 1], &p,
                    contextOf(cache)) == 0) {
    (m.*atP)(p, composition, dLout, dVout, xiOut, cache);
    return p;
  }
  *dLout = *dVout = xiOut[0] = xiOut[1] = -1;
  return -1;
}

}  // namespace

double SplineMixtureModel::TernowscherpBubble_Txi(double T, const double* xi, double* dLout,
                                                  double* dVout, double* xiVout,
                                                  VLEFluidMixtureCache* cache) {
  return solvePressure(*this, brentBubbleTemperature, &SplineMixtureModel::TernowscherTBubble_pxi, T,
                       xi, dLout, dVout, xiVout, cache);
}

double SplineMixtureModel::TernowscherpDew_Txi(double T, const double* xi, double* dLout,
                                               double* dVout, double* xiLout,
                                               VLEFluidMixtureCache* cache) {
  return solvePressure(*this, brentDewTemperature, &SplineMixtureModel::TernowscherTDew_pxi, T, xi,
                       dLout, dVout, xiLout, cache);
}

void SplineMixtureModel::TernowscherFlashMixing(double p, double T, const double* xi, bool entropy, double* q,
                                                double* yL, double* yV) {
  if (!pressureLevels) {
    *q = *yL = *yV = -1;
    return;
  }
  const double Tmin = TSatMin_p(p), Tmax = TSatMax_p(p);
  const double Tn = (T - Tmin) / (Tmax - Tmin);
  const double xl = overLevels(*this, TnBubble, xiL, xiL2, Tn, p, false).value;
  const double xv = overLevels(*this, TnDew, xiV, xiV2, Tn, p, false).value;
  *yL = entropy ? overLevels(*this, TnBubble, sL, sL2, Tn, p, false).value
                : overLevels(*this, TnBubble, hL, hL2, Tn, p, false).value;
  *yV = entropy ? overLevels(*this, TnDew, sV, sV2, Tn, p, false).value
                : overLevels(*this, TnDew, hV, hV2, Tn, p, false).value;
  *q = (xi[0] - xl) / (xv - xl);
}

// Gives the phases at p and T, the vapour fraction, and the derivatives of the mixture density.
// The last seven outputs are unnamed and stay unwritten.
void SplineMixtureModel::TernowscherFlash(double p, double T, const double* xi, double* q,
                                          double* xiLout, double* xiVout, double* dLout,
                                          double* dVout, double* hLout, double* hVout,
                                          double* sLout, double* sVout, double* drhodp_hxi,
                                          double* drhodh_pxi, double* drhodxi_ph, double*, double*,
                                          double*, double*, double*, double*, double*) {
  if (!pressureLevels) {
    for (double* out : {q, xiLout, xiLout + 1, xiVout, xiVout + 1, dLout, dVout, hLout, hVout, sLout,
                        sVout, drhodp_hxi, drhodh_pxi, drhodxi_ph})
      *out = -1;
    return;
  }
  const double Tmin = TSatMin_p(p), Tmax = TSatMax_p(p);
  const double Tn = (T - Tmin) / (Tmax - Tmin);
  // Slopes are requested here: dp is the change with pressure at constant Tn, da the change with
  // Tn at constant p. Entropy enters no derivative and is read without them.
  const OverLevels rl = overLevels(*this, TnBubble, dL, dL2, Tn, p, true);
  const OverLevels rv = overLevels(*this, TnDew, dV, dV2, Tn, p, true);
  const OverLevels hl = overLevels(*this, TnBubble, hL, hL2, Tn, p, true);
  const OverLevels hv = overLevels(*this, TnDew, hV, hV2, Tn, p, true);
  const OverLevels xl = overLevels(*this, TnBubble, xiL, xiL2, Tn, p, true);
  const OverLevels xv = overLevels(*this, TnDew, xiV, xiV2, Tn, p, true);
  *sLout = overLevels(*this, TnBubble, sL, sL2, Tn, p, false).value;
  *sVout = overLevels(*this, TnDew, sV, sV2, Tn, p, false).value;
  *dLout = rl.value;
  *dVout = rv.value;
  *hLout = hl.value;
  *hVout = hv.value;
  xiLout[0] = xl.value;
  xiLout[1] = 1 - xl.value;
  xiVout[0] = xv.value;
  xiVout[1] = 1 - xv.value;

  const double dXi = xv.value - xl.value;
  *q = (xi[0] - xl.value) / dXi;
  const double dh = hv.value - hl.value;
  // Shared part of the quotient rule for q = (xi - xl) / (xv - xl), used in q_p and q_Tn.
  const double P = (xi[0] - xl.value) / (dXi * dXi);
  // Volumes are mixed and not densities, because specific volume is linear in q. vL = 0.001, vV =
  // 0.05 and q = 0.2 give v = 0.0108, a density of about 92.6.
  const double vL = 1 / rl.value, vV = 1 / rv.value, dv = vV - vL;
  const double vL_p = -rl.dp / (rl.value * rl.value), vL_Tn = -rl.da / (rl.value * rl.value);
  const double vV_p = -rv.dp / (rv.value * rv.value), vV_Tn = -rv.da / (rv.value * rv.value);
  const double q_p = -xl.dp / dXi - P * (xv.dp - xl.dp);
  const double q_Tn = -xl.da / dXi - P * (xv.da - xl.da);
  // Product rule on h = hl + q * dh: the change of the phases weighted by q, plus the change of q
  // itself. The volume follows the same pattern.
  const double h_Tn = hl.da + *q * (hv.da - hl.da) + dh * q_Tn;
  const double h_p = hl.dp + *q * (hv.dp - hl.dp) + dh * q_p;
  const double v_Tn = vL_Tn + *q * (vV_Tn - vL_Tn) + dv * q_Tn;
  const double v_p = vL_p + *q * (vV_p - vL_p) + dv * q_p;
  // The density derivatives follow by eliminating Tn: at constant h, Tn moves by -h_p / h_Tn per
  // unit of p, and rho = 1 / v brings in -1 / v^2. The scaling of Tn cancels in v_Tn / h_Tn, so
  // the slopes of the saturation temperatures are not needed. For xi, q changes by 1 / dXi at
  // constant p and Tn. h_Tn must not be zero.
  const double v = vL + *q * dv;
  *drhodp_hxi = -(v_p - h_p / h_Tn * v_Tn) / (v * v);
  *drhodh_pxi = -(v_Tn / h_Tn) / (v * v);
  *drhodxi_ph = -(dv / dXi - (dh / dXi) / h_Tn * v_Tn) / (v * v);

  // The method has no cache parameter, so its messages go through the model's own cache, which may
  // be null.
  VLEFluidMixtureCache* diag = mixtureCache;
  const char* op = "SplineMixtureModel::TernowscherFlash";
  const double values[3] = {*drhodp_hxi, *drhodh_pxi, *drhodxi_ph};
  static const char* const names[3] = {"drho_dp_hxi", "drho_dh_pxi", "drho_dxi_ph"};
  // The suffix tells which test fired: none for too large, 2 for too small, 3 for NaN. The outputs
  // keep their values in these cases.
  for (int i = 0; i < 3; ++i)
    if (values[i] > 1e12) KORVELLA_ERROR(contextOf(diag), op, idOf(diag), "%s\n", names[i]);
  for (int i = 0; i < 3; ++i)
    if (values[i] < -1e12) KORVELLA_ERROR(contextOf(diag), op, idOf(diag), "%s2\n", names[i]);
  for (int i = 0; i < 3; ++i)
    if (std::isnan(values[i])) KORVELLA_ERROR(contextOf(diag), op, idOf(diag), "%s3\n", names[i]);
}

}  // namespace Korvella
