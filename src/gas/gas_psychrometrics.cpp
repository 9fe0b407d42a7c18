// Characteristic temperatures of a gas with a condensing component (wet bulb
// over liquid or ice, dew point) and the Mollier-chart ordinate Y with the
// states it defines.
#include <algorithm>
#include <cmath>

#include "foundation/globals.h"
#include "gas/gas_internal.h"

using namespace korvella::gas;

namespace {

constexpr double kChartFailure = -1e30;
constexpr const char* kWetBulb = "GM_GasMixtureModel_computeWetBulbTemperature";
constexpr const char* kMollier = "GM_GasMixtureModel_computeState_pYphixidg";
constexpr const char* kNoVapour = "This function can only be called if there is a condensing component (Vapour).\n";

// The state's dry gas: every component but the condensing one (ash
// included), normalised. It lives in the cache, so any medium fits.
double* dryGasOfState(GasCache* c, const GM_GasMixtureModel* m) {
  const int k = m->condensingIndex;
  const double dry = std::max(1.0 - c->xi[k], 1e-20);
  int n = 0;
  for (int j = 0; j < m->nc; ++j)
    if (j != k) c->wetBulbWork[n++] = c->xi[j] / dry;
  return c->wetBulbWork;
}

// Keeps range warnings of trial temperatures from reaching the host.
struct QuietSolve {
  GasCache* c;
  char quiet;
  explicit QuietSolve(GasCache* cache) : c(cache), quiet(cache->quiet) { c->quiet = 1; }
  ~QuietSolve() { c->quiet = quiet; }
};

void wetBulbResiduum(GasCache* c, double* f, double* dfdT, double T, bool solid) {
  GM_GasMixtureModel* m = c->model;
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  const int k = m->condensingIndex;
  const double eps = m->molarMass[k] * c->RDry / Ru;
  const double p = c->p;
  const double ps = c->pSat;
  const double dps = c->dpSat_dT;
  double xs = 0.0;
  double dxs = 0.0;
  if (p > ps) {
    const double r = p / ps - 1.0;
    xs = eps / r;
    dxs = eps * p * dps / ((p - ps) * (p - ps));
  } else {
    xs = 1e20 * eps;
    dxs = eps * 1e40 / ps * dps;
  }
  double hDry = 0.0;
  double cpDry = 0.0;
  int n = 0;
  for (int j = 0; j < m->nc; ++j) {
    if (j == k) continue;
    const double w = c->xiSolver[n++];
    hDry += w * c->hPure[j];
    cpDry += w * c->cpPure[j];
  }
  const double Dh = solid ? c->deltaHd : c->deltaHv;
  const double dDh = solid ? c->ddeltaHd_dT : c->ddeltaHv_dT;
  const double hCondensate = c->hPure[k] - Dh;
  const double x = c->humRatio;
  *f = hDry + xs * c->hPure[k] + (x - xs) * hCondensate;
  *dfdT = cpDry + c->cpPure[k] * xs + c->hPure[k] * dxs + (x - xs) * (c->cpPure[k] - dDh) - hCondensate * dxs;
}

// A root of the solver's residual in [lo, hi]; a residual above the target
// already at lo puts the root at lo (reported as a range limit), one below it
// at hi at hi. False when no root could be found inside.
bool solveWithLimits(GasCache* c, Korvella_CNewton* solver, double target, double lo, double hi, double start,
                     const char* function, double* T) {
  {
    QuietSolve quiet(c);
    if (solveTemperature(c, solver, target, lo, hi, start, T)) return true;
  }
  double fLow = 0.0, fHigh = 0.0, slope = 0.0;
  {
    QuietSolve quiet(c);
    solver->callback(c, &fLow, &slope, lo);
    solver->callback(c, &fHigh, &slope, hi);
  }
  if (std::isfinite(fLow) && fLow > target) {
    *T = lo;
    reportRangeLimit(c, kRangeBelow, KORVELLA_WARNING_MESSAGE, function, "The temperature lies below %gK; %gK is used.\n", lo, lo);
    return true;
  }
  if (std::isfinite(fHigh) && fHigh < target) {
    *T = hi;
    reportRangeLimit(c, kRangeAbove, KORVELLA_WARNING_MESSAGE, function, "The temperature lies above %gK; %gK is used.\n", hi, hi);
    return true;
  }
  return false;
}

double computeWetBulbTemperature(GasCache* c, GM_GasMixtureModel* m, bool solid) {
  if (!(c->wetBulbT > 0.0) || !std::isfinite(c->wetBulbT)) c->wetBulbT = c->T;
  // Condensate already present: the gas is saturated at its own temperature.
  if (c->humRatio > c->humRatioSat) return c->T;
  const double target = c->h1px;
  const double x = c->humRatio;
  const double p = c->p;
  double* dry = dryGasOfState(c, m);
  // The saturation temperature at p bounds the wet bulb from above; where the
  // vapour pressure stays below p the model's range does, and above the
  // critical pressure, where no temperature is one, the critical temperature.
  // The bound itself is a bracket end: the residual rises without limit
  // towards it, and almost pure steam has its wet bulb within a hair of it.
  double upper = m->T_max;
  {
    QuietSolve quiet(c);
    int ok = 1;
    double Tb = GM_GasMixtureModel_computeTemperature_phumRatiophixidg(dry, c, m, p, 1e30, 100.0, &ok);
    if (!ok) Tb = condensingModel(m)->T_crit;
    if (Tb > m->T_min && Tb < m->T_max) upper = Tb;
  }
  c->p = p;
  c->humRatio = x;
  c->validityLevel = 0;
  c->xiSolver = dry;
  Korvella_CNewton* solver = &m->solvers[solid ? GM_SOLVER_WETBULB_SOLID : GM_SOLVER_WETBULB_LIQUID];
  double T = c->wetBulbT;
  const bool found = solveWithLimits(c, solver, target, m->T_min, std::max(upper, m->T_min), c->wetBulbT, kWetBulb, &T);
  c->validityLevel = 0;
  c->xiSolver = nullptr;
  if (!found) {
    KORVELLA_ERROR(GasCache_context(c), kWetBulb, GasCache_id(c),
                   "The %s temperature at p=%gPa and humRatio=%g could not be found.\n", solid ? "ice-bulb" : "wet-bulb",
                   p, x);
    return kChartFailure;
  }
  c->wetBulbT = T;
  return T;
}

enum StateInputs { PH, PS, PT };

int stateOf(StateInputs pair, const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double b) {
  const GM_GasMixtureOperations& op = m->operations;
  switch (pair) {
    case PH:
      return op.setState_phxi(xi, c, m, p, b);
    case PS:
      return op.setState_psxi(xi, c, m, p, b);
    default:
      return op.setState_pTxi(xi, c, m, p, b);
  }
}

double wetBulb(StateInputs pair, const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double b, bool solid) {
  if (!hasCondensing(m)) return kChartFailure;
  if (!stateOf(pair, xi, c, m, p, b)) return kChartFailure;
  return computeWetBulbTemperature(c, m, solid);
}

// The dew state of humidity ratio x at p, left in the cache. It is the
// library's own state: lying inside the range, it would re-arm the range
// warning of a host input outside it (inputLimited), and a host looping over
// that input would be warned on every call.
double dewState(const double* dry, GasCache* c, GM_GasMixtureModel* m, double p, double x, char inputLimited) {
  // The dew state's own excursion goes on from the last dew point; a host
  // state held at a range end has been warned of, and a dew point held at
  // the same end follows from it.
  const char hostWarned = c->rangeWarned;
  c->rangeWarned = c->dewRangeWarned ? c->dewRangeWarned : inputLimited;
  const int ok = GM_GasMixtureModel_setState_phumRatiophixidg(dry, c, m, p, x, 100.0);
  c->dewRangeWarned = ok && c->rangeLimited ? c->rangeWarned : 0;
  c->rangeWarned = inputLimited ? inputLimited : hostWarned;
  return ok ? c->T : kChartFailure;
}

double dew(StateInputs pair, const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double b) {
  if (!hasCondensing(m)) return -1.0;
  if (!stateOf(pair, xi, c, m, p, b)) return kChartFailure;
  const double* dry = dryGasOfState(c, m);
  // A dry state has the dew point of a trace of vapour.
  return dewState(dry, c, m, c->p, std::max(c->humRatio, 1e-8), c->rangeLimited);
}

// The dry-gas weights of every non-condensing component from the host's nc-2
// dry-gas fractions (the last is the rest), or of the default composition for
// an object made for one component.
const double* dryWeights(const double* xidg, GasCache* c, const GM_GasMixtureModel* m) {
  const int k = m->condensingIndex;
  const int dry = m->nc - 1;
  if (c->nc < 2) {
    const double total = std::max(1.0 - m->xiDefault[k], 1e-20);
    int n = 0;
    for (int j = 0; j < m->nc; ++j)
      if (j != k) c->wetBulbWork[n++] = m->xiDefault[j] / total;
    return c->wetBulbWork;
  }
  double rest = 1.0;
  for (int q = 0; q + 1 < dry; ++q) {
    c->wetBulbWork[q] = xidg[q];
    rest -= xidg[q];
  }
  c->wetBulbWork[dry - 1] = rest;
  return c->wetBulbWork;
}

}  // namespace

double GM_GasMixtureModel_wetBulbTemperatureLiq_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double T) {
  return wetBulb(PT, xi, c, m, p, T, false);
}
double GM_GasMixtureModel_wetBulbTemperatureSolid_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                      double T) {
  return wetBulb(PT, xi, c, m, p, T, true);
}
double GM_GasMixtureModel_wetBulbTemperatureLiq_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double h) {
  return wetBulb(PH, xi, c, m, p, h, false);
}
double GM_GasMixtureModel_wetBulbTemperatureSolid_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                      double h) {
  return wetBulb(PH, xi, c, m, p, h, true);
}
double GM_GasMixtureModel_wetBulbTemperatureLiq_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double s) {
  return wetBulb(PS, xi, c, m, p, s, false);
}
double GM_GasMixtureModel_wetBulbTemperatureSolid_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                      double s) {
  return wetBulb(PS, xi, c, m, p, s, true);
}
double GM_GasMixtureModel_dewTemperature_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                             double T) {
  return dew(PT, xi, c, m, p, T);
}
double GM_GasMixtureModel_dewTemperature_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                             double h) {
  return dew(PH, xi, c, m, p, h);
}
double GM_GasMixtureModel_dewTemperature_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                             double s) {
  return dew(PS, xi, c, m, p, s);
}

double GM_GasMixtureModel_dewTemperature_pTphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                                  double T, double phi) {
  if (!hasCondensing(m)) return -1.0;
  using korvella::input::Quantity;
  const korvella::input::Reporter where = inputReporter(c, m, "GM_GasMixtureModel_dewTemperature_pTphixidg");
  if (!korvella::input::checkInputs(where, {{Quantity::pressure, p}, {Quantity::temperature, T},
                                            {Quantity::relativeHumidity, phi}}) ||
      !dryGasFractionsAccepted(where, c, m, xidg)) {
    GasCache_markRefused(c);
    return kChartFailure;
  }
  c->rangeLimited = 0;
  const double x = GM_GasMixtureModel_computeHumidityRatio_pTphixidg(xidg, c, m, p, T, phi);
  reportVapourHeld(c, "GM_GasMixtureModel_dewTemperature_pTphixidg", p, T, phi);
  return dewState(xidg, c, m, p, x, c->rangeLimited);
}

void GM_GasMixtureModel_wetBulbLiqResiduum(void* cache, double* f, double* dfdT, double T) {
  wetBulbResiduum(static_cast<GasCache*>(cache), f, dfdT, T, false);
}

void GM_GasMixtureModel_wetBulbSolidResiduum(void* cache, double* f, double* dfdT, double T) {
  wetBulbResiduum(static_cast<GasCache*>(cache), f, dfdT, T, true);
}

// ---- the Mollier ordinate ------------------------------------------------------------------

void GM_GasMixtureModel_setYReference(GasCache* c, GM_GasMixtureModel* m, double T) {
  // A refused temperature keeps the reference in use.
  if (!hasCondensing(m) ||
      !korvella::input::checkValue(inputReporter(c, m, "GM_GasMixtureModel_setYReference"),
                                   korvella::input::Quantity::temperature, T, "reference temperature"))
    return;
  PureGasModel* pc = condensingModel(m);
  c->YReference = pc->specificEnthalpy(pc, T);
}

double GM_GasMixtureModel_computeY_pTwetBulbhumRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                         double p, double T, double x) {
  const char* function = "GM_GasMixtureModel_computeY_pTwetBulbhumRatioxidg";
  if (!hasCondensing(m)) {
    KORVELLA_FATAL(GasCache_context(c), function, GasCache_id(c), kNoVapour);
    return kChartFailure;
  }
  using korvella::input::Quantity;
  const korvella::input::Reporter where = inputReporter(c, m, function);
  if (!korvella::input::checkInputs(where, {{Quantity::pressure, p},
                                            {Quantity::temperature, T, "wet-bulb temperature"},
                                            {Quantity::humidityRatio, x}}) ||
      !dryGasFractionsAccepted(where, c, m, xidg)) {
    GasCache_markRefused(c);
    return kChartFailure;
  }
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  c->validityLevel = 0;
  const int k = m->condensingIndex;
  const double* w = dryWeights(xidg, c, m);
  double hDry = 0.0, RDry = 0.0;
  int n = 0;
  for (int j = 0; j < m->nc; ++j) {
    if (j == k) continue;
    hDry += w[n] * c->hPure[j];
    RDry += w[n] * componentR(m, j);
    ++n;
  }
  if (!(p > c->pSat)) {
    KORVELLA_ERROR(GasCache_context(c), function, GasCache_id(c),
                   "At T=%gK the saturation pressure %gPa reaches p=%gPa: there is no saturated gas.\n", T, c->pSat, p);
    return kChartFailure;
  }
  const double xs = RDry / componentR(m, k) / (p / c->pSat - 1.0);
  return hDry + xs * c->hPure[k] + (x - xs) * (c->hPure[k] - c->deltaHv) - x * c->YReference;
}

void GM_GasMixtureModel_YMollierxidgResiduum(void* cache, double* f, double* dfdT, double T) {
  auto* c = static_cast<GasCache*>(cache);
  GM_GasMixtureModel* m = c->model;
  if (!hasCondensing(m)) {
    KORVELLA_FATAL(GasCache_context(c), "GM_GasMixtureModel_YMollierxidgResiduum", GasCache_id(c), kNoVapour);
    return;
  }
  const int k = m->condensingIndex;
  const double p = c->p;
  const double phi = c->phi;
  GM_GasMixtureModel_computeMassFraction_pTphixidg(c->xiSolver, c, m, p, T, phi);
  GM_GasMixtureModel_specificEnthalpy_pTxi(c->xi, c, m, p, T);
  c->phi = phi;
  *f = c->h1px - c->humRatio * c->YReference;
  const double eps = m->molarMass[k] * c->RDry / Ru;
  const double delta = p - c->pSat * phi / 100.0;
  const double dxdT = delta > 1.0 ? eps * p / (delta * delta) * (phi * c->dpSat_dT / 100.0) : 0.0;
  double cp = 0.0;
  for (int j = 0; j < m->nc; ++j) cp += c->xi[j] * c->cpPure[j];
  *dfdT = cp / (1.0 - c->xi[k]) + (c->hPure[k] - c->YReference) * dxdT;
}

int GM_GasMixtureModel_computeState_pYphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                              double Y, double phi) {
  const double* dry = dryGasInputs(xidg, c, m);
  c->p = p;
  c->YMollier = Y;
  c->phi = phi;
  c->xiSolver = dry;
  double start = 300.0;
  if (start < m->T_min || start > m->T_max) start = 0.5 * (m->T_min + m->T_max);
  double T = start;
  const bool found =
      solveWithLimits(c, &m->solvers[GM_SOLVER_MOLLIER], Y, m->T_min, m->T_max, start, kMollier, &T);
  c->xiSolver = nullptr;
  if (!found) {
    KORVELLA_ERROR(GasCache_context(c), kMollier, GasCache_id(c),
                   "No temperature gives Y=%gJ/kg at p=%gPa and phi=%g%%.\n", Y, p, phi);
    return 0;
  }
  const double x = GM_GasMixtureModel_computeHumidityRatio_pTphixidg(dry, c, m, p, T, phi);
  if (x != -1.0) GM_GasMixtureModel_computeMassFraction_humRatioxidg(dry, c, m, x);
  return completeStateAtTemperature(c, m, p, T);
}

int GM_GasMixtureModel_setState_pYphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p, double Y,
                                          double phi) {
  const GasStateKind kind = GAS_STATE_pYphixidg;
  if (!humidityInputsAccepted(c, m, kind, "GM_GasMixtureModel_setState_pYphixidg", xidg, p,
                              {korvella::input::Quantity::value, Y, "Mollier ordinate Y"},
                              {korvella::input::Quantity::relativeHumidity, phi})) return 0;
  if (humidityStateCached(c, m, xidg, p, c->p, Y, c->YMollier, phi, c->phiFromComposition)) return 1;
  const int ok = GM_GasMixtureModel_computeState_pYphixidg(xidg, c, m, p, Y, phi);
  // The solve meets Y within its tolerance; the input is the state's key.
  if (ok) c->YMollier = Y;
  return humidityStateFinished(c, kind, xidg, m, p, Y, phi, ok);
}

int GM_GasMixtureModel_setState_pYhumRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                               double Y, double x) {
  const GasStateKind kind = GAS_STATE_pYhumRatioxidg;
  if (!humidityInputsAccepted(c, m, kind, "GM_GasMixtureModel_setState_pYhumRatioxidg", xidg, p,
                              {korvella::input::Quantity::value, Y, "Mollier ordinate Y"},
                              {korvella::input::Quantity::humidityRatio, x})) return 0;
  if (humidityStateCached(c, m, xidg, p, c->p, Y, c->YMollier, x, c->humRatio)) return 1;
  GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, x);
  const double h = (Y + x * c->YReference) / (1.0 + x);
  int ok = GM_GasMixtureModel_computeState_phxi(c->xi, c, m, p, h);
  if (ok) {
    m->operations.computeTransportProperties(c, m);
    c->YMollier = Y;
  }
  return humidityStateFinished(c, kind, xidg, m, p, Y, x, ok);
}
