// What the spline model answers from its table without a state: saturation
// values at a pressure, surface tension, the two-phase transport additions,
// the tabulated quantity at a point and the information record.
#include <cmath>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

namespace {

using Table = double**** SplineInterpolConfigStructure::*;

// How a stored value becomes the property.
enum Transform { AS_STORED = 0, RECIPROCAL = 1, RECIPROCAL_OFFSET = 2 };

double untransform(double c, int transform) {
  if (transform == AS_STORED) return c;
  // The per-thread switch is read only for a value the cap would catch.
  if ((!(c <= 1e20) || c < 0.0) && propertyPreconditioningLimited()) return 1e20;
  return transform == RECIPROCAL ? 1.0 / c : 1.0 / c - 0.1;
}

// The getters move the cache's search hints only; the slopes along the
// saturation line belong to the cache's saturation state and are kept.
struct SlopeGuard {
  // Copies four consecutive entries starting at the liquid dh/dp slot, so the loop relies on the
  // order of the KORVELLA_SATDER constants.
  explicit SlopeGuard(VLEFluidMixtureCache* c) : cache(c) {
    for (int k = 0; k < 4; ++k) saved[k] = c->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat + k];
  }
  // Runs after the return expression has been evaluated, on whichever path leaves the getter, so
  // the result is finished before the old slopes go back.
  ~SlopeGuard() {
    for (int k = 0; k < 4; ++k) cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat + k] = saved[k];
  }
  // Borrowed, and dereferenced without a test: a getter must have rejected a null cache before it
  // creates the guard.
  VLEFluidMixtureCache* cache;
  double saved[4];
};

// Cuts text that is too long to size - 1 characters and still terminates it; a null text gives an
// empty field. The "%s" format keeps percent signs in the text literal.
void copyText(char* field, size_t size, const char* text) {
  std::snprintf(field, size, "%s", text ? text : "");
}

}  // namespace

// Reads a property at the critical knot straight from the patch coefficients, without a cell
// search. The rows that use it are stored untransformed, so the result can serve as the critical
// value as it is.
double SplineInterpolationModel::criticalNodeValue(double**** table) const {
  const SplineInterpolConfigStructure& c = config;
  if (!table) return -1.0;
  const int i = c._pcIndex, j = c.critical_enthalpy_index;
  // The critical knot is the lower pressure edge of cell i + 1, where both local coordinates are 0
  // and only coefficient [0][0] remains. With nStepp = 50 the cells run from 0 to 48, so _pcIndex
  // = 47 reads cell 48, while 48 has no cell above it and takes the path below.
  if (i + 1 <= c.nStepp - 2 && table[i + 1][j]) return table[i + 1][j][0][0];
  // The critical knot is the last one: the upper edge of the cell below.
  double* const* cell = table[i][j];
  if (!cell) return -1.0;
  // At local pressure coordinate 1 and enthalpy coordinate 0 each power of the first is 1 and the
  // higher powers of the second vanish, which leaves the sum of the first column.
  return cell[0][0] + cell[1][0] + cell[2][0] + cell[3][0];
}

// Turns a one-dimensional question into a patch evaluation: find the pressure row, get the
// enthalpy on the dew or bubble line, find its column, evaluate the patch there and undo the
// storage transform.
double SplineInterpolationModel::saturationValue(double p, VLEFluidMixtureCache* cache, bool dew,
                                                 Table table, double critical, int transform) {
  double**** t = config.*table;
  if (!t) return -1.0;
  // The critical value is already in property form, so it must not go through untransform.
  if (p >= pc) return critical;
  auto* c = static_cast<SplineInterpolationCache*>(cache);
  // Has to exist before the line enthalpy is computed, since that call overwrites the slopes.
  SlopeGuard keep(cache);
  double x = p;
  // Dew and bubble keep separate hints, so alternating calls for the two sides do not displace
  // each other's cell.
  int* row = dew ? &c->dewCellRow : &c->bubbleCellRow;
  int* column = dew ? &c->dewCellColumn : &c->bubbleCellColumn;
  // The search gets x by address along with the limitation setting, so the steps after it use x
  // and not p, to stay consistent with the row found.
  spline::pressureIndex(evaluator.stateLimitation, &x, row, &config);
  double h = dew ? VLEFluid_SplineInterpolation_h_dew_pxi(&evaluator, nullptr, cache, x)
                 : VLEFluid_SplineInterpolation_h_bubble_pxi(&evaluator, nullptr, cache, x);
  spline::enthalpyIndex(evaluator.stateLimitation, &h, column, &config);
  double value, byP, byH;
  NR_bcu_evaluate(config.Knotsp, config.Knotsh, t, *row, *column, &value, x, h, &byP, &byH);
  return untransform(value, transform);
}

// Columns: property, coefficient table, value at or above the critical pressure, storage form.
// Density comes from the specific volume table, so a stored 0.02 reads as 50. The third column is
// returned untransformed, so it must be the property itself, whatever the fourth says.
#define KORVELLA_SPLINE_SATURATION_ROWS(X)                                                \
  X(d, vCMatrix, dc, RECIPROCAL)                                                          \
  X(s, sCMatrix, criticalNodeValue(config.sCMatrix), AS_STORED)                           \
  X(T, TCMatrix, Tc, AS_STORED)                                                           \
  X(cp, cpinvCMatrix, cpc, RECIPROCAL)                                                    \
  X(beta, betainvoffsetCMatrix, betac, RECIPROCAL_OFFSET)                                 \
  X(kappa, kappainvCMatrix, kappac, RECIPROCAL)                                           \
  X(w, wCMatrix, criticalNodeValue(config.wCMatrix), AS_STORED)                           \
  X(eta, etaCMatrix, criticalNodeValue(config.etaCMatrix), AS_STORED)                     \
  X(lambda, lambdainvCMatrix, lambdac, RECIPROCAL)

// Getters with a slot fall back to the base for a model without table.
#define KORVELLA_BASE_FALLBACK_1(q, side)                                                 \
  if (!hasTable()) return VLEFluidModel::q##_##side##_pxi(p, x, cache);
// For the rows flagged 0 below: without a table the answer is -1.0 and no base getter is called.
#define KORVELLA_BASE_FALLBACK_0(q, side) \
  (void)x;                                \
  if (!hasTable()) return -1.0;
// Each flag is pasted into a macro name, so it must be a bare 0 or 1, and a new row in the list
// above needs one too.
#define KORVELLA_HAS_SLOT_d 1
#define KORVELLA_HAS_SLOT_s 1
#define KORVELLA_HAS_SLOT_T 1
#define KORVELLA_HAS_SLOT_cp 1
#define KORVELLA_HAS_SLOT_beta 1
#define KORVELLA_HAS_SLOT_kappa 1
#define KORVELLA_HAS_SLOT_w 0
#define KORVELLA_HAS_SLOT_eta 0
#define KORVELLA_HAS_SLOT_lambda 0
// The extra level lets KORVELLA_HAS_SLOT_d expand to 1 before ## pastes it. Pasting directly in
// KORVELLA_FALLBACK would form a name from the unexpanded flag.
#define KORVELLA_FALLBACK_(slot, q, side) KORVELLA_BASE_FALLBACK_##slot(q, side)
#define KORVELLA_FALLBACK(slot, q, side) KORVELLA_FALLBACK_(slot, q, side)

// The fallback comes before the null test, so a model without a table hands even a null cache to
// the base for the slotted properties.
#define KORVELLA_X(q, table, critical, transform)                                            \
  double SplineInterpolationModel::q##_dew_pxi(double p, const double* x,                    \
                                               VLEFluidMixtureCache* cache) {                \
    KORVELLA_FALLBACK(KORVELLA_HAS_SLOT_##q, q, dew)                                         \
    if (!cache) return -1.0;                                                                 \
    return saturationValue(p, cache, true, &SplineInterpolConfigStructure::table, critical,  \
                           transform);                                                       \
  }                                                                                          \
  double SplineInterpolationModel::q##_bubble_pxi(double p, const double* x,                 \
                                                  VLEFluidMixtureCache* cache) {             \
    KORVELLA_FALLBACK(KORVELLA_HAS_SLOT_##q, q, bubble)                                      \
    if (!cache) return -1.0;                                                                 \
    return saturationValue(p, cache, false, &SplineInterpolConfigStructure::table, critical, \
                           transform);                                                       \
  }
KORVELLA_SPLINE_SATURATION_ROWS(KORVELLA_X)
#undef KORVELLA_X

double SplineInterpolationModel::h_dew_pxi(double p, const double* x, VLEFluidMixtureCache* cache) {
  // Enthalpy needs no patch: the line spline gives it directly, so there is no row in the list
  // above and no critical branch here.
  if (!hasTable()) return VLEFluidModel::h_dew_pxi(p, x, cache);
  if (!cache) return -1.0;
  SlopeGuard keep(cache);
  return VLEFluid_SplineInterpolation_h_dew_pxi(&evaluator, x, cache, p);
}

double SplineInterpolationModel::h_bubble_pxi(double p, const double* x,
                                              VLEFluidMixtureCache* cache) {
  if (!hasTable()) return VLEFluidModel::h_bubble_pxi(p, x, cache);
  if (!cache) return -1.0;
  SlopeGuard keep(cache);
  return VLEFluid_SplineInterpolation_h_bubble_pxi(&evaluator, x, cache, p);
}

double SplineInterpolationModel::sigma_T(double T, VLEFluidMixtureCache*) {
  return SplineInterpolation_surfaceTension(&evaluator, T, TCricondentherm);
}

void SplineInterpolationModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  if (!hasTable()) return VLEFluidModel::computeTransportProperties(cache);
  KorvellaFullState& st = cache->state;
  // The saturated states may still be lazy after a (p,h) or (p,T) state; both branches for mixing
  // below read them, so they are completed first.
  if (cache->twoPhase)
    SplineInterpolation_completeSaturation(&evaluator, static_cast<SplineInterpolationCache*>(cache));
  if (cache->twoPhase && cache->interpolateTransportProperties) {
    // Mixing needs a positive viscosity in both phases; otherwise -1.0 marks the value as absent.
    // Conductivity is decided separately, so one can be present without the other.
    if (cache->state_liq.eta > 0.0 && cache->state_vap.eta > 0.0)
      Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
    else
      st.eta = cache->nu = -1.0;
    const double ll = cache->state_liq.lambda, lv = cache->state_vap.lambda;
    st.lambda = ll > 0.0 && lv > 0.0 ? Gb_linearInterpolation(cache->q, ll, lv) : -1.0;
  } else if (cache->twoPhase) {
    // Not mixed from the phases, a two-phase state has no transport values:
    // those of the state held before must not stand for its own.
    st.eta = st.lambda = cache->nu = -1.0;
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_TWO_PHASE_TRANSPORT,
                                    "SplineInterpolationModel::computeTransportProperties");
  }
  cache->sigma = sigma_T(st.T, cache);
  // Comes last because it needs the final eta and lambda; a two-phase state left at -1.0 therefore
  // gets -1.0 here too. With eta = 1e-3, cp = 4000 and lambda = 0.5 the result is 8.
  cache->Pr = st.eta > 0.0 && st.lambda > 0.0 && st.cp > 0.0
                  ? st.eta * st.cp / (st.lambda > 1e-12 ? st.lambda : 1e-12)
                  : -1.0;
}

// Returns the quantity in its preconditioned form, not as the plain property: a density request on
// separate tables yields the stored specific volume. There is no cache here, so the search starts
// from cell 0.
double SplineInterpolationModel::Value(double p, double h, int, PredefinedPropertyPreconditioning type) {
  const SplineInterpolConfigStructure& c = config;
  double**** table;
  switch (type) {
    case PPP_density: table = c.vCMatrix; break;
    case PPP_temperature: table = c.TCMatrix; break;
    case PPP_specificIsobaricHeatCapacity: table = c.cpinvCMatrix; break;
    case PPP_isobaricExpansionCoefficient: table = c.betainvoffsetCMatrix; break;
    case PPP_isothermalCompressibility: table = c.kappainvCMatrix; break;
    case PPP_velocityOfSound: table = c.wCMatrix; break;
    case PPP_dynamicViscosity: table = c.etaCMatrix; break;
    case PPP_thermalConductivity: table = c.lambdainvCMatrix; break;
    default: table = c.sCMatrix; break;
  }
  int row = 0, column = 0;
  spline::pressureIndex(evaluator.stateLimitation, &p, &row, &c);
  spline::enthalpyIndex(evaluator.stateLimitation, &h, &column, &c);
  // Separate tables hold each quantity; a fundamental table holds only s(p,h), and the rest
  // follows from its derivatives.
  if (!c.sphFundamental) {
    if (!table) return -1.0;
    double value;
    NR_bcu_evaluate_simple(c.Knotsp, c.Knotsh, table, row, column, &value, p, h);
    return value;
  }
  if (!c.sCMatrix) return -1.0;
  double s, a, b, sPP, sHH, m;
  // a and b are the slopes of s over p and h. From ds = dh/T - v/T dp, b = 1/T and a = -v/T, so b
  // = 0.0025 and a = -2.5e-6 give T = 400 and a density of 1000.
  NR_bcu_evaluate_full(c.Knotsp, c.Knotsh, c.sCMatrix, row, column, &s, p, h, &a, &b, &sPP, &sHH, &m);
  switch (type) {
    case PPP_temperature: return 1.0 / b;
    case PPP_density: return Korvella_PropertyPreconditioning(PPP_density, -b / a);
    case PPP_specificIsobaricHeatCapacity:
      // The slope of 1/T over h at constant p is -1/(T² cp), which solves to cp = -b²/sHH.
      return Korvella_PropertyPreconditioning(PPP_specificIsobaricHeatCapacity, -b * b / sHH);
    case PPP_isobaricExpansionCoefficient:
      // This is (dv/dh)·cp/v with v = -a/b. When T depends on h alone, m is 0 and the result is
      // 1/T, as for an ideal gas.
      return Korvella_PropertyPreconditioning(PPP_isobaricExpansionCoefficient,
                                              b - m * b * b / (sHH * a));
    default: return s;
  }
}

VLEFluidInfoStruct SplineInterpolationModel::getVLEFluidInfoStruct(CallbackFunctions*) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  copyText(info.modelName, sizeof info.modelName,
           "Korvella Bicubic Spline Interpolation Model v1.0.6");
  copyText(info.modelLiterature, sizeof info.modelLiterature,
           "Bicubic spline interpolation in the pressure-enthalpy plane with saturation-line "
           "splines; see the Korvella documentation of interpolation media.");
  const SplineInterpolConfigStructure& c = config;
  // Other mixtures, or a model without knots, return with only the model name and literature
  // filled over the defaults.
  if (nc != 1 || !c.Knotsp) return info;
  Korvella_CMediumInformation* component =
      mediumInformation ? mediumInformation->get(mediumInformation, 0) : nullptr;
  if (component) copyText(info.mediumName, sizeof info.mediumName, component->medium);
  copyText(info.modelType, sizeof info.modelType, "Interpolation based method");
  copyText(info.eosModel, sizeof info.eosModel,
           c.sphFundamental ? "Bicubic spline interpolation of a fundamental equation s(p,h)"
                            : "Bicubic spline interpolation of each property");
  copyText(info.eosLiterature, sizeof info.eosLiterature,
           "Hermite bicubic patches over a pressure-enthalpy grid fitted to a source medium.");
  // The reported limits leave out the outermost knot on each side: with nStepp = 100, p_max is
  // knot 98 of 0 to 99. The step counts still include those knots.
  std::snprintf(info.eosComment, sizeof info.eosComment,
                "Actual region: p_min = %g, p_steps = %d, p_max = %g, h_min = %g, h_steps = %d, "
                "h_max = %g, nStepsSat = %d. The two phase region fix for a temperature glide is "
                "%s.",
                c.Knotsp[1], c.nStepp, c.Knotsp[c.nStepp - 2], c.Knotsh[1], c.nSteph,
                c.Knotsh[c.nSteph - 2], c.nStepSat, c.twoPhaseRegionFix ? "active" : "not active");
  info.fluidConstants[0] = c.molar_mass;
  // Without a mixture cache these entries read -1.0. Entry 2 is not written and keeps its default.
  info.fluidConstants[1] = mixtureCache ? TT_n(0, mixtureCache) : -1.0;
  info.fluidConstants[3] = mixtureCache ? mixtureCache->state_ccb.T : -1.0;
  info.fluidConstants[4] = mixtureCache ? mixtureCache->state_ccb.p : -1.0;
  info.viscosityRange[0] = info.viscosityRange[1] = -1.0;
  return info;
}

}  // namespace Korvella
