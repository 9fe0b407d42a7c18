// Evaluation of a user liquid: natural cubic splines over the tables, with
// enthalpy and entropy as closed-form integrals of the heat-capacity spline
// (per-interval constants prepared once, so a call costs one bisection), or
// polynomials in (T - T_base) with their derivatives and integrals.
#include <cmath>

#include "foundation/message.h"
#include "liquid/liquid_range.h"
#include "liquid/user_liquid.h"
#include "numerics/correlations.h"
#include "numerics/splines.h"

namespace {

const PLM_UserLiquid* record(const PureLiquidModel* model) {
  return reinterpret_cast<const PLM_UserLiquid*>(model);
}

// Interval of T by bisection; rising or falling abscissae; the end intervals
// serve temperatures beyond the table.
int interval(const double* x, int n, double T) {
  int lo = 0, hi = n - 1;
  const bool rising = x[1] - x[0] > 0;
  while (hi - lo > 1) {
    const int mid = (hi + lo) / 2;
    if ((T < x[mid]) == rising)
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

struct Spline {
  const double* x;
  const double* y;
  const double* y2;
  int n;
};

double value(const Spline& s, double T, double* slope = nullptr) {
  double v = 0, d = 0;
  NR_splint_index_1st(s.x, s.y, s.y2, interval(s.x, s.n, T), &v, &d, T);
  if (slope) *slope = d;
  return v;
}

double slope(const Spline& s, double T) {
  double d = 0;
  value(s, T, &d);
  return d;
}

Spline density(const PLM_UserLiquid* r) { return {r->Data_rho_T, r->Data_rho, r->Data_rho_2, r->Data_rho_n}; }
Spline heatCapacity(const PLM_UserLiquid* r) { return {r->Data_cp_T, r->Data_cp, r->Data_cp_2, r->Data_cp_n}; }
Spline viscosity(const PLM_UserLiquid* r) { return {r->Data_eta_T, r->Data_eta, r->Data_eta_2, r->Data_eta_n}; }
Spline conductivity(const PLM_UserLiquid* r) {
  return {r->Data_lambda_T, r->Data_lambda, r->Data_lambda_2, r->Data_lambda_n};
}

double tableH(const PLM_UserLiquid* r, double T) {
  double h = 0;
  return NR_splint_h_index(r->Data_cp_T, r->Data_cp, r->Data_cp_2, r->Data_h_offset,
                           interval(r->Data_cp_T, r->Data_cp_n, T), &h, T);
}

double tableS(const PLM_UserLiquid* r, double T) {
  double s = 0;
  return NR_splint_s_index(r->Data_cp_T, r->Data_cp, r->Data_cp_2, r->Data_s_offset,
                           interval(r->Data_cp_T, r->Data_cp_n, T), &s, T);
}

double poly(const double* c, int n, double T, double T0) { return Korvella_Math_Equation_polynomial(c, n, T, T0); }
double polyDer(const double* c, int n, int k, double T, double T0) {
  return Korvella_Math_Equation_polynomial_der(c, n, k, T, T0);
}

// The re-expanded heat-capacity coefficients of the entropy live in the head's
// coefficient area (prepared with the operations), and the entropy at T_base
// next to them.
const double* entropyCoefficients(const PureLiquidModel* model) { return model->coefficients[0]; }
double& entropyAtBase(PureLiquidModel* model) { return model->coefficients[1][0]; }

// J[k] = integral of v^k/(1 + v) from 0 to u, k < n, u > -1. Small |u|: the
// series of the highest order, then down (J_{k-1} = u^k/k - J_k, which loses
// nothing there); else up from log(1 + u).
void logKernelIntegrals(double u, int n, double* J) {
  double power[KORVELLA_USER_LIQUID_MAX_CP_COEFFICIENTS + 1];
  power[0] = 1;
  for (int k = 1; k <= n; ++k) power[k] = power[k - 1] * u;
  if (std::fabs(u) <= 0.5) {
    const int top = n - 1;
    double term = power[n], sum = 0;
    for (int m = 0; m < 100 && term != 0; ++m, term *= -u) {
      const double t = term / (top + m + 1);
      sum += t;
      if (std::fabs(t) <= 1e-17 * std::fabs(sum)) break;
    }
    J[top] = sum;
    for (int k = top; k > 0; --k) J[k - 1] = power[k] / k - J[k];
  } else {
    J[0] = std::log1p(u);
    for (int k = 1; k < n; ++k) J[k] = power[k] / k - J[k - 1];
  }
}

}  // namespace

// ---- closed-form interval integrals ----------------------------------------------

double NR_splint_h_index(const double* x, const double* y, const double* y2, const double* constants, int k,
                         double* result, double T) {
  const double lo = x[k], hi = x[k + 1], d = hi - lo;
  const double u = T * T / 2;
  const double a = T - lo, b = hi - T;
  const double h = y[k] * (hi * T - u) / d + y[k + 1] * (u - lo * T) / d +
                   d * d / 6 *
                       (y2[k + 1] * (a * a * a * a / (4 * d * d * d) - (u - lo * T) / d) +
                        y2[k] * (-(b * b * b * b) / (4 * d * d * d) - (hi * T - u) / d)) +
                   constants[k];
  *result = h;
  return h;
}

double NR_splint_s_index(const double* x, const double* y, const double* y2, const double* constants, int k,
                         double* result, double T) {
  const double lo = x[k], hi = x[k + 1], d = hi - lo, d3 = d * d * d;
  const double L = std::log(T), T2 = T * T, T3 = T2 * T;
  const double s =
      y[k] * (hi * L - T) / d + y[k + 1] * (T - lo * L) / d +
      d * d / 6 *
          (y2[k + 1] * ((T3 / 3 - 1.5 * lo * T2 + 3 * lo * lo * T - lo * lo * lo * L) / d3 - (T - lo * L) / d) +
           y2[k] * ((hi * hi * hi * L - 3 * hi * hi * T + 1.5 * hi * T2 - T3 / 3) / d3 - (hi * L - T) / d)) +
      constants[k];
  *result = s;
  return s;
}

// ---- table mode ----------------------------------------------------------------------

double PLM_UserLiquid_rho(PureLiquidModel* model, double T) { return value(density(record(model)), T); }
double PLM_UserLiquid_drhodT(PureLiquidModel* model, double T) { return slope(density(record(model)), T); }
double PLM_UserLiquid_d2rhodT2(PureLiquidModel* model, double T) {
  const Spline s = density(record(model));
  double v = 0, d = 0, d2 = 0;
  NR_splint_index_1st_and_2nd(s.x, s.y, s.y2, interval(s.x, s.n, T), &v, &d, T, &d2);
  return d2;
}
double PLM_UserLiquid_beta(PureLiquidModel* model, double T, double rho) {
  return -PLM_UserLiquid_drhodT(model, T) / rho;
}
double PLM_UserLiquid_cp(PureLiquidModel* model, double T) { return value(heatCapacity(record(model)), T); }
double PLM_UserLiquid_dcpdT(PureLiquidModel* model, double T) { return slope(heatCapacity(record(model)), T); }
double PLM_UserLiquid_h(PureLiquidModel* model, double T) { return tableH(record(model), T) + model->h_offset; }
// No entropy at or below 0 K (ln T): -1, which no liquid state takes.
double PLM_UserLiquid_s(PureLiquidModel* model, double T) {
  if (!(T > 0)) return -1;
  return tableS(record(model), T) + model->s_offset;
}
double PLM_UserLiquid_eta(PureLiquidModel* model, double T, double /*rho*/) {
  return value(viscosity(record(model)), T);
}
double PLM_UserLiquid_detadT(PureLiquidModel* model, double T, double /*rho*/, double /*drhodT*/, double /*eta*/) {
  return slope(viscosity(record(model)), T);
}
double PLM_UserLiquid_exp_eta(PureLiquidModel* model, double T, double /*rho*/) {
  return std::exp(value(viscosity(record(model)), T));
}
double PLM_UserLiquid_exp_detadT(PureLiquidModel* model, double T, double /*rho*/, double /*drhodT*/, double eta) {
  return eta * slope(viscosity(record(model)), T);
}
double PLM_UserLiquid_lambda(PureLiquidModel* model, double T) { return value(conductivity(record(model)), T); }
double PLM_UserLiquid_dlambdadT(PureLiquidModel* model, double T) {
  return slope(conductivity(record(model)), T);
}

// ---- polynomial mode -----------------------------------------------------------------

double PLM_UserLiquid_poly_rho(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return poly(r->Data_rho, r->Data_rho_n, T, r->T_base);
}
double PLM_UserLiquid_poly_drhodT(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return polyDer(r->Data_rho, r->Data_rho_n, 1, T, r->T_base);
}
double PLM_UserLiquid_poly_d2rhodT2(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return polyDer(r->Data_rho, r->Data_rho_n, 2, T, r->T_base);
}
double PLM_UserLiquid_poly_beta(PureLiquidModel* model, double T, double rho) {
  return -PLM_UserLiquid_poly_drhodT(model, T) / rho;
}
double PLM_UserLiquid_poly_cp(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return poly(r->Data_cp, r->Data_cp_n, T, r->T_base);
}
double PLM_UserLiquid_poly_dcpdT(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return polyDer(r->Data_cp, r->Data_cp_n, 1, T, r->T_base);
}
double PLM_UserLiquid_poly_h(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return Korvella_Math_Equation_polynomial_int(r->Data_cp, r->Data_cp_n, T, r->T_base, r->Data_h_offset[0]) +
         model->h_offset;
}
// The closed form in powers of T cancels badly when T_base is far from 0 and
// the polynomial long: its terms then dwarf cp/T over the range. With T_base
// above 0 the entropy is its closed-form value at T_base plus the integral
// from there, sum c_k T_base^k J_k((T - T_base)/T_base), whose terms have the
// size of the heat capacity's own.
double PLM_UserLiquid_poly_s(PureLiquidModel* model, double T) {
  if (!(T > 0)) return -1;
  const PLM_UserLiquid* r = record(model);
  const int n = r->Data_cp_n;
  if (!(r->T_base > 0) || n < 2)
    return Korvella_Math_Equation_polynomial_intDivXBase_precalc(entropyCoefficients(model), n, T, r->T_base,
                                                                 r->Data_s_offset[0]) +
           model->s_offset;
  double J[KORVELLA_USER_LIQUID_MAX_CP_COEFFICIENTS];
  logKernelIntegrals(T / r->T_base - 1, n, J);
  double integral = 0, scale = 1;
  for (int k = 0; k < n; ++k, scale *= r->T_base) integral += r->Data_cp[k] * scale * J[k];
  return entropyAtBase(model) + integral + model->s_offset;
}
// Dynamic data give eta itself; kinematic data give nu, and eta = rho nu with
// the caller's density.
double PLM_UserLiquid_poly_eta(PureLiquidModel* model, double T, double rho) {
  const PLM_UserLiquid* r = record(model);
  const double v = poly(r->Data_eta, r->Data_eta_n, T, r->T_base);
  return r->kinematicPolynomial ? rho * v : v;
}
double PLM_UserLiquid_poly_detadT(PureLiquidModel* model, double T, double rho, double drhodT, double /*eta*/) {
  const PLM_UserLiquid* r = record(model);
  const double d = polyDer(r->Data_eta, r->Data_eta_n, 1, T, r->T_base);
  if (!r->kinematicPolynomial) return d;
  return rho * d + poly(r->Data_eta, r->Data_eta_n, T, r->T_base) * drhodT;
}
double PLM_UserLiquid_expPoly_eta(PureLiquidModel* model, double T, double rho) {
  const PLM_UserLiquid* r = record(model);
  const double v = std::exp(poly(r->Data_eta, r->Data_eta_n, T, r->T_base));
  return r->kinematicPolynomial ? rho * v : v;
}
double PLM_UserLiquid_expPoly_detadT(PureLiquidModel* model, double T, double rho, double drhodT,
                                     double /*eta*/) {
  const PLM_UserLiquid* r = record(model);
  const double v = std::exp(poly(r->Data_eta, r->Data_eta_n, T, r->T_base));
  const double d = v * polyDer(r->Data_eta, r->Data_eta_n, 1, T, r->T_base);
  return r->kinematicPolynomial ? rho * d + v * drhodT : d;
}
double PLM_UserLiquid_poly_lambda(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return poly(r->Data_lambda, r->Data_lambda_n, T, r->T_base);
}
double PLM_UserLiquid_poly_dlambdadT(PureLiquidModel* model, double T) {
  const PLM_UserLiquid* r = record(model);
  return polyDer(r->Data_lambda, r->Data_lambda_n, 1, T, r->T_base);
}

// ---- preparation ---------------------------------------------------------------------

namespace {

constexpr const char* kPrepare = "PLM_UserLiquid_prepare";
constexpr double kNaturalEnd = 1e30;

bool finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void installTable(PLM_UserLiquid* r) {
  PureLiquidModel* m = &r->base;
  m->rho = PLM_UserLiquid_rho;
  m->cp = PLM_UserLiquid_cp;
  m->h = PLM_UserLiquid_h;
  m->s = PLM_UserLiquid_s;
  m->eta = r->viscosityEquation ? PLM_UserLiquid_exp_eta : PLM_UserLiquid_eta;
  m->detadT = r->viscosityEquation ? PLM_UserLiquid_exp_detadT : PLM_UserLiquid_detadT;
  m->lambda = PLM_UserLiquid_lambda;
  m->dlambdadT = PLM_UserLiquid_dlambdadT;
  m->beta = PLM_UserLiquid_beta;
  m->drhodT = PLM_UserLiquid_drhodT;
  m->d2rhodT2 = PLM_UserLiquid_d2rhodT2;
  m->dcpdT = PLM_UserLiquid_dcpdT;
  m->T_min = r->Data_cp_T[0];
  m->T_max = r->Data_cp_T[r->Data_cp_n - 1];
}

void installPolynomial(PLM_UserLiquid* r) {
  PureLiquidModel* m = &r->base;
  m->rho = PLM_UserLiquid_poly_rho;
  m->cp = PLM_UserLiquid_poly_cp;
  m->h = PLM_UserLiquid_poly_h;
  m->s = PLM_UserLiquid_poly_s;
  m->eta = r->viscosityEquation ? PLM_UserLiquid_expPoly_eta : PLM_UserLiquid_poly_eta;
  m->detadT = r->viscosityEquation ? PLM_UserLiquid_expPoly_detadT : PLM_UserLiquid_poly_detadT;
  m->lambda = PLM_UserLiquid_poly_lambda;
  m->dlambdadT = PLM_UserLiquid_poly_dlambdadT;
  m->beta = PLM_UserLiquid_poly_beta;
  m->drhodT = PLM_UserLiquid_poly_drhodT;
  m->d2rhodT2 = PLM_UserLiquid_poly_d2rhodT2;
  m->dcpdT = PLM_UserLiquid_poly_dcpdT;
  m->T_min = r->T_min;
  m->T_max = r->T_max;
  Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(r->Data_cp, m->coefficients[0], r->Data_cp_n,
                                                                r->T_base);
  entropyAtBase(m) = r->T_base > 0 ? Korvella_Math_Equation_polynomial_intDivXBase_precalc(
                                         m->coefficients[0], r->Data_cp_n, r->T_base, r->T_base, r->Data_s_offset[0])
                                   : 0;
}

// Constants that make the piecewise integrals continuous at every knot and
// zero at T_reference.
void integrationConstants(PLM_UserLiquid* r) {
  const int n = r->Data_cp_n;
  const double *x = r->Data_cp_T, *y = r->Data_cp, *y2 = r->Data_cp_2;
  double* ch = r->Data_h_offset;
  double* cs = r->Data_s_offset;
  for (int k = 0; k < n; ++k) ch[k] = cs[k] = 0;
  double h = 0, s = 0, hPrev = 0, sPrev = 0;
  ch[0] = -NR_splint_h_index(x, y, y2, ch, 0, &h, x[0]);
  cs[0] = -NR_splint_s_index(x, y, y2, cs, 0, &s, x[0]);
  for (int k = 1; k <= n - 2; ++k) {
    NR_splint_h_index(x, y, y2, ch, k - 1, &hPrev, x[k]);
    NR_splint_s_index(x, y, y2, cs, k - 1, &sPrev, x[k]);
    ch[k] = hPrev - NR_splint_h_index(x, y, y2, ch, k, &h, x[k]);
    cs[k] = sPrev - NR_splint_s_index(x, y, y2, cs, k, &s, x[k]);
  }
  const double hRef = tableH(r, r->T_reference);
  const double sRef = tableS(r, r->T_reference);
  for (int k = 0; k <= n - 2; ++k) {
    ch[k] -= hRef;
    cs[k] -= sRef;
  }
}

}  // namespace

void PLM_UserLiquid_installOperations(PLM_UserLiquid* r) {
  if (r->mode == PLM_USERLIQUID_POLYNOMIAL)
    installPolynomial(r);
  else
    installTable(r);
  PureLiquidModel* m = &r->base;
  m->mediumIndex = -1;
  m->identifier = 4;
  m->name = "UserLiquid";
  m->getInfoStruct = PLM_UserLiquid_getInfoStruct;
}

namespace {

// Every operation gives a finite value over the liquid's range, and the
// values a state cannot do without are positive there: data that would fail
// later calls, or answer them with a negative density or viscosity near an
// end of the range, are refused now.
bool evaluatesOverItsRange(PLM_UserLiquid* r, CallbackFunctions* context) {
  PureLiquidModel* m = &r->base;
  constexpr int kPoints = 64;
  const double Tmid = 0.5 * (m->T_min + m->T_max);
  // Finite values are asked for first over the range, positive ones at the
  // middle, then everywhere: data wrong everywhere are reported there.
  auto valuesHold = [&](double T, bool positivity) {
    const double rho = m->rho(m, T), drho = m->drhodT(m, T), eta = m->eta(m, T, rho);
    const struct {
      const char* what;
      const char* key;  // where a user looks for the fault
      double value;
      bool positive;
    } values[] = {{"density", "\"rho\"", rho, true},
                  {"density slope", "\"rho\"", drho, false},
                  {"specific heat capacity", "\"cp\"", m->cp(m, T), true},
                  {"specific enthalpy", "\"cp\"", m->h(m, T), false},
                  {"specific entropy", "\"cp\"", m->s(m, T), false},
                  {"dynamic viscosity", "\"eta\" or \"nu\"", eta, true},
                  {"viscosity slope", "\"eta\" or \"nu\"", m->detadT(m, T, rho, drho, eta), false},
                  {"thermal conductivity", "\"lambda\"", m->lambda(m, T), true}};
    for (const auto& v : values) {
      if (std::isfinite(v.value) && (!positivity || !v.positive || v.value > 0)) continue;
      KORVELLA_FATAL(context, kPrepare, -2,
                     "The %s of the user liquid is %s at %s K, inside its range [%s K, %s K]. Its data are "
                     "given by the key %s.\n",
                     v.what, std::isfinite(v.value) ? "not above 0" : "not finite", LiquidNumberText(T).c_str(),
                     LiquidNumberText(m->T_min).c_str(), LiquidNumberText(m->T_max).c_str(), v.key);
      return false;
    }
    return true;
  };
  // (no entropy at 0 K: a range that starts there is sampled from its first step)
  const double step = (m->T_max - m->T_min) / kPoints;
  double previousT = 0, previousH = 0, previousCp = 0;
  for (int k = m->T_min > 0 ? 0 : 1; k <= kPoints; ++k) {
    const double T = m->T_min + step * k;
    // T(h) needs h to tell the samples apart where cp is positive: an
    // expansion point or zero of h far from the range rounds that away.
    const double h = m->h(m, T), cp = m->cp(m, T);
    if (previousCp > 0 && cp > 0 && std::isfinite(h) && !(h > previousH)) {
      KORVELLA_FATAL(context, kPrepare, -2,
                     "The specific enthalpy of the user liquid does not rise from %s K to %s K, inside its "
                     "range [%s K, %s K].\n",
                     LiquidNumberText(previousT).c_str(), LiquidNumberText(T).c_str(),
                     LiquidNumberText(m->T_min).c_str(), LiquidNumberText(m->T_max).c_str());
      return false;
    }
    previousT = T;
    previousH = h;
    previousCp = cp;
    if (!valuesHold(T, false)) return false;
  }
  if (!valuesHold(Tmid, true)) return false;
  for (int k = m->T_min > 0 ? 0 : 1; k <= kPoints; ++k)
    if (!valuesHold(m->T_min + step * k, true)) return false;
  return true;
}

}  // namespace

bool PLM_UserLiquid_prepare(PLM_UserLiquid* r, CallbackFunctions* context) {
  if (r->mode == PLM_USERLIQUID_POLYNOMIAL) {
    PLM_UserLiquid_installOperations(r);
    if (!finite(r->base.coefficients[0], r->Data_cp_n)) {
      KORVELLA_FATAL(context, kPrepare, -2,
                     "The heat capacity polynomial of the user liquid gives an entropy that is not finite.\n");
      return false;
    }
  } else {
    NR_spline(r->Data_rho_T, r->Data_rho, r->Data_rho_n, kNaturalEnd, kNaturalEnd, r->Data_rho_2);
    NR_spline(r->Data_cp_T, r->Data_cp, r->Data_cp_n, kNaturalEnd, kNaturalEnd, r->Data_cp_2);
    NR_spline(r->Data_eta_T, r->Data_eta, r->Data_eta_n, kNaturalEnd, kNaturalEnd, r->Data_eta_2);
    NR_spline(r->Data_lambda_T, r->Data_lambda, r->Data_lambda_n, kNaturalEnd, kNaturalEnd, r->Data_lambda_2);
    integrationConstants(r);
    PLM_UserLiquid_installOperations(r);
    const bool ok = finite(r->Data_rho_2, r->Data_rho_n) && finite(r->Data_cp_2, r->Data_cp_n) &&
                    finite(r->Data_eta_2, r->Data_eta_n) && finite(r->Data_lambda_2, r->Data_lambda_n) &&
                    finite(r->Data_h_offset, r->Data_cp_n) && finite(r->Data_s_offset, r->Data_cp_n);
    if (!ok) {
      KORVELLA_FATAL(context, kPrepare, -2, "The tables of the user liquid give values that are not finite.\n");
      return false;
    }
  }
  return evaluatesOverItsRange(r, context);
}
