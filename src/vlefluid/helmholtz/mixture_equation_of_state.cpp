/*
 * Computes states, fugacity coefficients and densities of a two-component mixture, water and
 * ammonia in the built-in equation, from one reduced Helmholtz energy. CalculateFreeEnergy turns
 * T, density and mass fractions into that energy and its derivatives in a MixtureEvaluation, which
 * also remembers the last state; properties, fugacities and the density solver read them there. In
 * library mode the outside property library fills the same record, once attachRefprop has supplied
 * its object. The pure equations form the mixture's ends, and their saturation tables bound the
 * density searches. The older class wraps the newer one and shifts its 1-based compositions.
 */
#include "vlefluid/helmholtz/mixture_equation_of_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/message.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/helmholtz/mixture_refprop_session.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella::HelmholtzMixture {

using Helmholtz::HelmholtzEquationOfStateVLE;
using Helmholtz::HelmholtzSplineInterpolationForSaturationProperties;
using Helmholtz::StatePointData;

// The four tables are read in parallel, and departure relies on their ranges: t a multiple of 1/4
// below 16 in size, d a whole number up to 15, e from 0 to 2. The position matters as well, since
// it decides the power of the ammonia fraction a term carries.
const double a_AMWA[kDepartureTerms] = {-0.01855822,  0.0525801,   3.552874e-10, 5.451379e-06, -5.998546e-13,
                                        -3.687808e-06, 0.2586192,  -1.368072e-08, 0.01226146,  -0.07181443,
                                        0.09970849,   0.0010584086, -0.1963687,  -0.7777897};
const double t_AMWA[kDepartureTerms] = {1.5, 0.5, 6.5, 1.75, 15, 6, -1, 4, 3.5, 0, -1, 8, 7.5, 4};
const double d_AMWA[kDepartureTerms] = {4, 5, 15, 12, 12, 15, 4, 15, 4, 5, 6, 10, 6, 2};
const int e_AMWA[kDepartureTerms] = {0, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 2, 2, 2};

namespace {

constexpr const char* kPureNames[2] = {"WATER", "AMMONIA"};
// Both are widths of the final density bracket relative to the root, used by bracketHoldsRoot when
// the pressure residual alone has not settled the matter.
constexpr double kLiquidStepTolerance = 1e-9;
constexpr double kVapourStepTolerance = 1e-12;

CallbackFunctions* contextOf(VLEFluidMixtureCache* cache) { return cache ? cache->callbackFunctions : nullptr; }
int idOf(VLEFluidMixtureCache* cache) { return cache ? cache->mediumPointerID : -2; }

// Rejects NaN, infinity, 0 and the negative values that mark a density not yet computed.
bool usable(double v) { return std::isfinite(v) && v > 0; }

void refuseInRefpropMode(CallbackFunctions* context, const char* function) {
  KORVELLA_ERROR(context, function, -2,
                 "The equation on the outside property library offers no such operation.\n");
}

// Density of a pure fluid at (p, T) on the branch the ideal gas starts on; the
// reference states are set on vapours at low pressure, where Newton from the
// ideal gas converges at once.
double pureVapourDensity(const HelmholtzEquationOfStateVLE& eos, double p, double T) {
  // The ideal-gas density p / (R T) is the start value, which puts the iteration on the vapour
  // side.
  double rho = p / (eos.coefficients.specificGasConstant * T);
  for (int i = 0; i < 100; ++i) {
    double pe = 0, dpdd = 0;
    eos.getState(rho, T, &pe, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
    const double step = (pe - p) / dpdd;
    // The test stands before the subtraction, so a step that is not finite leaves the last finite
    // density as the result.
    if (!std::isfinite(step)) break;
    rho -= step;
    if (std::fabs(step) <= 1e-15 * rho) break;
  }
  return rho;
}

}  // namespace

// The pure fluid's default reference state, as the pure-fluid model applies it,
// so that a mixture at either end gives that model's h and s.
void applyDefaultReferenceState(HelmholtzEquationOfStateVLE& eos,
                                HelmholtzSplineInterpolationForSaturationProperties& table,
                                VLEFluidMixtureCache* cache) {
  const Helmholtz::HelmholtzCoefficients& rec = eos.coefficients;
  const Helmholtz::IdealPartCoefficients& ip = rec.selectedEquationOfState->IdealPart;
  // Lead constants of their own put the equation on its published scale.
  if (ip.a && Helmholtz::idealTermCount(ip) > 1 && ip.a[1] != 0.0) return;
  const int code = rec.DefaultReferenceState;
  if (code == Helmholtz::SATREF_OTH || code == Helmholtz::SATREF_OT0) {
    // SATREF_OTH places the reference point at the real vapour density of the record's p and T,
    // SATREF_OT0 at the ideal-gas density of the same pair.
    const double T = rec.T_reference;
    const double d = code == Helmholtz::SATREF_OTH ? pureVapourDensity(eos, rec.p_reference_SI, T)
                                                   : rec.p_reference_SI / (rec.specificGasConstant * T);
    table.ReferenceState(code, T, d, rec.h_reference_SI, rec.s_reference_SI, cache);
  } else if (code >= Helmholtz::SATREF_IIR && code <= Helmholtz::SATREF_ASHRAE) {
    table.ReferenceState(code, 0, 0, 0, 0, cache);
  }
  // The splines are prepared last, after the reference state has been applied to the table.
  table.PrepareSaturationSplines();
}

// ---- construction -------------------------------------------------------------

HelmholtzMixtureEquationOfState::HelmholtzMixtureEquationOfState(const char* mixtureKey,
                                                                 VLEFluidMixtureCache* cache, bool useRefprop)
    : refpropMode_(useRefprop) {
  // A key longer than the buffer is cut off with its terminator in place, and a null key becomes
  // an empty one.
  std::snprintf(key_, sizeof key_, "%s", mixtureKey ? mixtureKey : "");
  // In library mode no pure fluid is built here; attachRefprop later supplies the molar masses and
  // sets ready_.
  if (useRefprop) return;
  ready_ = buildPureFluid(0, cache) && buildPureFluid(1, cache);
}

HelmholtzMixtureEquationOfState::~HelmholtzMixtureEquationOfState() {
  // Tables point into their equations.
  for (auto& t : tables_) t.reset();
  for (auto& p : pure_) p.reset();
}

bool HelmholtzMixtureEquationOfState::buildPureFluid(int i, VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = contextOf(cache);
  pure_[i].reset(new HelmholtzEquationOfStateVLE(kPureNames[i], "", false, 300, ctx));
  // The equation is tested before the table is made, because the table keeps a pointer to it.
  if (!pure_[i]->isInitialized()) return false;
  tables_[i].reset(new HelmholtzSplineInterpolationForSaturationProperties(pure_[i].get(), nullptr));
  // Water links the compiled-in table; ammonia's is computed once and then
  // read from its cache file in the data folder by every later model.
  if (!tables_[i]->fillTable(kPureNames[i], "", false, "", cache) || !tables_[i]->hasTable()) return false;
  applyDefaultReferenceState(*pure_[i], *tables_[i], cache);
  // The reducing constants of the mixture rules come from the residual part of each pure equation,
  // so at a pure end the mixture's tau and delta are those of the pure fluid.
  const Helmholtz::RealPartCoefficients& rp = pure_[i]->coefficients.selectedEquationOfState->RealPart;
  M_[i] = pure_[i]->coefficients.MolarMass_SI;
  Tc_[i] = rp.ReducingParameterForTemperature;
  rhoRed_[i] = rp.ReducingParameterForDensity_SI;
  // A molar volume in m3/mol: 0.018 kg/mol over 322 kg/m3 gives 5.59e-5.
  Vc_[i] = M_[i] / rhoRed_[i];
  return true;
}

// ---- composition --------------------------------------------------------------

double HelmholtzMixtureEquationOfState::MM(const double* xi) const {
  // Mass fractions average the reciprocal molar masses: half and half of 0.018 and 0.017 kg/mol
  // gives 0.01749 kg/mol, not 0.0175.
  return 1.0 / (xi[0] / M_[0] + xi[1] / M_[1]);
}

double HelmholtzMixtureEquationOfState::Mole(const double* xi, double* x) const {
  // Dividing by the same sum that MM forms makes x[0] + x[1] equal 1 up to rounding, even if the
  // mass fractions do not quite add up to 1.
  const double M = MM(xi);
  x[0] = M / M_[0] * xi[0];
  x[1] = M / M_[1] * xi[1];
  return M;
}

void HelmholtzMixtureEquationOfState::Mass(const double* x, double* xi) const {
  // The inverse of Mole; the division by the sum normalizes the result in the same way.
  const double sum = M_[0] * x[0] + M_[1] * x[1];
  xi[0] = M_[0] * x[0] / sum;
  xi[1] = M_[1] * x[1] / sum;
}

void HelmholtzMixtureEquationOfState::attachRefprop(VLEFluidMixtureCache* object,
                                                    const double* componentMolarMasses,
                                                    const double* criticalDensities) {
  // The object is borrowed: the destructor does not release it, so it must outlive its use here.
  // The molar masses serve MM and Mole, the critical densities stand in for saturated densities
  // when a search needs bounds.
  rpObject_ = object;
  rpCriticalDensity_[0] = criticalDensities[0];
  rpCriticalDensity_[1] = criticalDensities[1];
  rpModel_ = object ? dynamic_cast<RefpropModel*>(object->vleFluidModel) : nullptr;
  M_[0] = componentMolarMasses[0];
  M_[1] = componentMolarMasses[1];
  // Without library mode, or with an object whose model is not the library bridge, the equation
  // counts as not ready.
  ready_ = refpropMode_ && rpModel_ != nullptr;
}

void HelmholtzMixtureEquationOfState::refpropReducing(const double* xi, double* Tred, double* rhoRed) const {
  *Tred = *rhoRed = NAN;
  // Both outputs are NaN by now, so a session that is not ready hands NaN on to Tcn, Vcn and rhoc.
  // The library's molar density in mol/L becomes kg/m3 through 1000 M.
  RefpropSession session(rpModel_, rpObject_, nullptr);
  if (!session.ready()) return;
  double x[Refprop::kMaxComponents], T = 0, D = 0;
  const double M = session.moleFractions(xi, x);
  session.routines().REDXdll(x, &T, &D);
  *Tred = T;
  *rhoRed = D * 1000 * M;
}

bool HelmholtzMixtureEquationOfState::refpropLimits(const double* xi, double* Tmin, double* Tmax, double* dmax,
                                                    double* pmax) const {
  RefpropSession session(rpModel_, rpObject_, nullptr);
  if (!session.ready()) return false;
  double x[Refprop::kMaxComponents], tmin = 0, tmax = 0, Dmax = 0, Pmax = 0;
  // The second fraction follows from the first, so xi[1] is not read.
  const double w[2] = {xi[0], 1 - xi[0]};
  const double M = session.moleFractions(w, x);
  char type[4] = "EOS";
  // The trailing 3 is the length of the type string. The limits come back in mol/L and kPa and are
  // converted to kg/m3 and Pa below.
  session.routines().LIMITSdll(type, x, &tmin, &tmax, &Dmax, &Pmax, 3);
  *Tmin = tmin;
  *Tmax = tmax;
  *dmax = M * Dmax * 1000;
  *pmax = Pmax * 1000;
  return true;
}

void HelmholtzMixtureEquationOfState::powersOf(double xa, double* xaPow) {
  // The three powers are formed once per composition and shared by the reducing rules, their
  // slopes, the departure factor and FugAux, which pick them by index.
  xaPow[0] = std::pow(xa, alphaT);
  xaPow[1] = std::pow(xa, betaV);
  xaPow[2] = std::pow(xa, gamma);
}

void HelmholtzMixtureEquationOfState::reducing(const double* x, const double* xaPow, double& Tn,
                                               double& Vn) const {
  const double xw = x[0], xa = x[1];
  const double sT = Tc_[0] + Tc_[1], sV = Vc_[0] + Vc_[1];
  // With xw + xa = 1 the first three terms amount to xw^2 Tc[0] + xa^2 Tc[1]. The last term
  // vanishes at xa = 0 and at xa = 1, so both ends give the pure fluid's own value. The volume
  // follows the same pattern.
  Tn = xw * Tc_[0] + xa * Tc_[1] - xw * xa * sT + xa * (1 - xaPow[0]) * kT * sT;
  Vn = xw * Vc_[0] + xa * Vc_[1] - xw * xa * sV + xa * (1 - xaPow[1]) * kV * sV;
}

void HelmholtzMixtureEquationOfState::reducingSlopes(double xa, const double* xaPow, double& dTn,
                                                     double& dVn) const {
  // Derivatives of the two rules in reducing with respect to xa, taken with xw = 1 - xa: xw^2
  // Tc[0] contributes (2 xa - 2) Tc[0]. A change to reducing must be carried over here, or the
  // fugacities no longer match the energy.
  dTn = kT * (1 - (1 + alphaT) * xaPow[0]) * (Tc_[0] + Tc_[1]) + 2 * xa * Tc_[1] + (2 * xa - 2) * Tc_[0];
  dVn = kV * (1 - (1 + betaV) * xaPow[1]) * (Vc_[0] + Vc_[1]) + 2 * xa * Vc_[1] + (2 * xa - 2) * Vc_[0];
}

double HelmholtzMixtureEquationOfState::Tcn(const double* xi) const {
  if (refpropMode_) {
    double T, rho;
    refpropReducing(xi, &T, &rho);
    return T;
  }
  // The result is the reducing temperature of the mixture, the Tn in tau = Tn / T.
  double x[2], xaPow[3], Tn, Vn;
  Mole(xi, x);
  powersOf(x[1], xaPow);
  reducing(x, xaPow, Tn, Vn);
  return Tn;
}

double HelmholtzMixtureEquationOfState::Vcn(const double* xi) const {
  if (refpropMode_) {
    double T, rho;
    refpropReducing(xi, &T, &rho);
    // The library's reducing density is in kg/m3; M / rho turns it into the molar volume in m3/mol
    // that the built-in rule gives.
    return MM(xi) / rho;
  }
  double x[2], xaPow[3], Tn, Vn;
  Mole(xi, x);
  powersOf(x[1], xaPow);
  reducing(x, xaPow, Tn, Vn);
  return Vn;
}

double HelmholtzMixtureEquationOfState::rhoc(const double* xi) const {
  if (refpropMode_) {
    double T, rho;
    refpropReducing(xi, &T, &rho);
    return rho;
  }
  // The reducing molar volume converted to a mass density in kg/m3.
  return MM(xi) / Vcn(xi);
}

// ---- free energy --------------------------------------------------------------

namespace {
// x^k for 0 <= k < 2^n from the table x, x^2, x^4, ..., x^(2^(n-1)).
inline double powerFromSquares(const double* squares, int k) {
  // Bit b of k selects squares[b]: k = 26 is 16 + 8 + 2 and multiplies entries 4, 3 and 1. k must
  // not be negative, as its right shift would not reach 0; departure passes the positive exponent
  // and takes the reciprocal.
  double r = 1;
  for (int b = 0; k != 0; ++b, k >>= 1)
    if (k & 1) r *= squares[b];
  return r;
}
}  // namespace

void HelmholtzMixtureEquationOfState::departure(MixtureEvaluation& e) const {
  const double xa = e.x[1];
  const double tau = e.tau, delta = e.delta;
  // Every tau exponent is a multiple of 1/4 and every delta exponent an
  // integer: products of squares, no exp or pow per term.
  double quarter[6], deltaSquares[4];
  // The table runs tau^(1/4), tau^(1/2), tau, up to tau^8, enough for exponents up to 63/4; the
  // delta table up to delta^8 reaches delta^15. A larger exponent in the coefficient tables needs
  // longer arrays here.
  quarter[0] = std::sqrt(std::sqrt(tau));
  for (int b = 1; b < 6; ++b) quarter[b] = quarter[b - 1] * quarter[b - 1];
  deltaSquares[0] = delta;
  for (int b = 1; b < 4; ++b) deltaSquares[b] = deltaSquares[b - 1] * deltaSquares[b - 1];
  const double deltaE[3] = {1.0, delta, delta * delta};
  // Indexed by e: entry 0 is 1, so a term without damping passes through the same product.
  const double damping[3] = {1.0, std::exp(-delta), std::exp(-delta * delta)};
  double* D = e.departure;
  for (int k = 0; k < A_COUNT; ++k) D[k] = 0;
  double dX = 0;
  for (int i = 0; i < kDepartureTerms; ++i) {
    const int ei = e_AMWA[i];
    const double t = t_AMWA[i], d = d_AMWA[i];
    // The exponent in quarters: t = 6.5 gives 26, and t = -1 gives -4, which becomes the
    // reciprocal of tau.
    const int t4 = static_cast<int>(4 * t);
    const double tauT = t4 >= 0 ? powerFromSquares(quarter, t4) : 1 / powerFromSquares(quarter, -t4);
    double g = a_AMWA[i] * tauT * powerFromSquares(deltaSquares, static_cast<int>(d)) * damping[ei];
    // Terms 0 to 5 do not depend on composition, 6 to 12 carry xa and 13 carries xa^2. The
    // derivative dX is added before g takes its factor: g for the linear terms, 2 xa g for the
    // quadratic one.
    if (i >= 6 && i <= 12) {
      dX += g;
      g *= xa;
    } else if (i == 13) {
      dX += 2 * xa * g;
      g *= xa * xa;
    }
    // For the factor exp(-delta^e), delta times the logarithmic derivative is -e delta^e = -de. So
    // the delta derivative of a term is (d - de) g / delta, and the second one has the extra term
    // -e de from differentiating de itself.
    const double de = ei == 0 ? 0.0 : ei * deltaE[ei];
    D[A_VALUE] += g;
    D[A_TAU] += t * g / tau;
    D[A_TAUTAU] += t * (t - 1) * g / (tau * tau);
    D[A_DELTA] += (d - de) * g / delta;
    D[A_DELTADELTA] += (d * d - d - de * (2 * d + ei - 1 - de)) * g / (delta * delta);
    D[A_DELTATAU] += t * (d - de) * g / (tau * delta);
  }
  e.departureX = dX;
}

void HelmholtzMixtureEquationOfState::CalculateFreeEnergy(MixtureEvaluation& e, double T, double rho,
                                                         const double* xi) const {
  // The comparison is exact, so repeated calls for one state, as from a residual and then its
  // slope, cost a single evaluation. A NaN equals nothing and forces a new one. An evaluation
  // record must therefore not be shared between different equations.
  if (T == e.lastT && rho == e.lastRho && xi[0] == e.lastXi[0] && xi[1] == e.lastXi[1]) return;
  if (refpropMode_) return CalculateFreeEnergy_Refprop(e, T, rho, xi);
  ++e.evaluations;
  e.M = Mole(xi, e.x);
  e.Rs = kGasConstant / e.M;
  e.V = e.M / rho;
  powersOf(e.x[1], e.xaPow);
  reducing(e.x, e.xaPow, e.Tn, e.Vn);
  e.tau = e.Tn / T;
  // Vn / V equals rho Vn / M, the density over the mixture's reducing density.
  e.delta = e.Vn / e.V;

  e.alpha0 = e.tau_alpha0_tau = e.tau2_alpha0_tautau = 0;
  for (int i = 0; i < 2; ++i) {
    // A component with fraction 0 is left out: 0 times ln(0) would make the whole ideal part NaN.
    if (e.x[i] == 0) continue;
    // The ideal part of each component is taken at its own reducing point, with the total molar
    // density of the mixture; the x ln x below then accounts for the mixing.
    const double delta_i = (rho / e.M) / (rhoRed_[i] / M_[i]);
    const double tau_i = Tc_[i] / T;
    double a0, a0t, a0d, a0tt, a0dd, a0dt, lnT, lnD;
    pure_[i]->CalculateFreeEnergy_IdealPart_deltatau(delta_i, tau_i, &a0, &a0t, &a0d, &a0tt, &a0dd, &a0dt, &lnT,
                                                     &lnD);
    e.alpha0 += e.x[i] * (a0 + std::log(e.x[i]));
    // The tau_i differ between the components, so derivatives are summed as products with tau_i.
    // That is why getState multiplies the residual derivatives by tau but not these.
    e.tau_alpha0_tau += e.x[i] * tau_i * a0t;
    e.tau2_alpha0_tautau += e.x[i] * tau_i * tau_i * a0tt;
  }

  departure(e);
  const double lnTau = std::log(e.tau), lnDelta = std::log(e.delta);
  for (int k = 0; k < A_COUNT; ++k) e.alphar[k] = 0;
  // Unlike the ideal part, both residual parts are evaluated at the mixture's tau and delta. A
  // component with fraction 0 is evaluated too, since FugAux needs the difference of the two.
  for (int i = 0; i < 2; ++i) {
    double* r = e.alpharPure[i];
    pure_[i]->CalculateFreeEnergy_RealPart_deltatau(e.delta, e.tau, &r[A_VALUE], &r[A_TAU], &r[A_DELTA],
                                                    &r[A_TAUTAU], &r[A_DELTADELTA], &r[A_DELTATAU], lnTau,
                                                    lnDelta);
    for (int k = 0; k < A_COUNT; ++k) e.alphar[k] += e.x[i] * r[k];
  }
  const double xa = e.x[1];
  // The factor is 0 at xa = 0 and at xa = 1, so the departure vanishes at both pure ends.
  const double factor = xa * (1 - e.xaPow[2]);
  for (int k = 0; k < A_COUNT; ++k) e.alphar[k] += factor * e.departure[k];

  // The state is recorded after the results are complete, so the test at the top cannot match a
  // half-filled record.
  e.lastT = T;
  e.lastRho = rho;
  e.lastXi[0] = xi[0];
  e.lastXi[1] = xi[1];
}

void HelmholtzMixtureEquationOfState::CalculateFreeEnergy_Refprop(MixtureEvaluation& e, double T, double rho,
                                                                 const double* xi) const {
  ++e.evaluations;
  // A failed set-up leaves NaN behind, which every solver and step refuses.
  e.lastT = e.lastRho = NAN;
  e.alpha0 = e.tau_alpha0_tau = e.tau2_alpha0_tautau = NAN;
  for (double& a : e.alphar) a = NAN;
  e.Rs = e.tau = e.delta = NAN;
  RefpropSession session(rpModel_, rpObject_, e.context);
  if (!session.ready()) return;
  Refprop::Routines& r = session.routines();
  double x[Refprop::kMaxComponents];
  e.M = session.moleFractions(xi, x);
  e.x[0] = x[0];
  e.x[1] = x[1];
  // kg/m3 over kg/mol gives mol/m3, and 0.001 turns this into mol/L. The reciprocal of Dred takes
  // the same factor to become m3/mol in Vn.
  double D = rho / e.M * 0.001;
  double R = 0, Tred = 0, Dred = 0;
  r.RMIX2dll(x, &R);
  e.Rs = R / e.M;
  r.REDXdll(x, &Tred, &Dred);
  double tau = Tred / T, delta = D / Dred;
  e.Tn = Tred;
  e.Vn = 0.001 / Dred;
  e.V = e.M / rho;
  e.tau = tau;
  e.delta = delta;
  double phi[3];
  // Orders 0, 1 and 2 in tau; the products with powers of tau are just what the three ideal fields
  // hold, so they are copied unchanged.
  for (int i = 0; i < 3; ++i) {
    int itau = i, idelta = 0;
    r.PHI0dll(&itau, &idelta, &T, &D, x, &phi[i]);
  }
  e.alpha0 = phi[0];
  e.tau_alpha0_tau = phi[1];
  e.tau2_alpha0_tautau = phi[2];
  // The library returns tau^i delta^j times each derivative.
  static constexpr int orders[A_COUNT][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}};
  for (int k = 0; k < A_COUNT; ++k) {
    int itau = orders[k][0], idelta = orders[k][1];
    double value = 0;
    r.PHIXdll(&itau, &idelta, &tau, &delta, x, &value);
    // The factors are divided out because alphar holds bare derivatives, as the built-in equation
    // leaves them, and getState multiplies by tau and delta itself.
    e.alphar[k] = value / (std::pow(tau, itau) * std::pow(delta, idelta));
  }
  e.lastT = T;
  e.lastRho = rho;
  e.lastXi[0] = xi[0];
  e.lastXi[1] = xi[1];
}

bool HelmholtzMixtureEquationOfState::getState_Refprop(MixtureEvaluation& e, double rho, double T, const double* xi,
                                                       const MixtureStateOutputs& out, int fugacityFlag) const {
  RefpropSession session(rpModel_, rpObject_, e.context);
  if (!session.ready()) return false;
  Refprop::Routines& r = session.routines();
  double x[Refprop::kMaxComponents];
  const double M = session.moleFractions(xi, x);
  double D = rho / M * 0.001;
  double p, energy, h, s, cv, cp, w, hjt;
  // The library works per mole and in kPa. Below, energies are divided by M, pressure is
  // multiplied by 1000, and compressibility and the Joule-Thomson coefficient, which are per kPa,
  // are divided by 1000.
  r.THERMdll(&T, &D, x, &p, &energy, &h, &s, &cv, &cp, &w, &hjt);
  double kappa, beta, isentropic, kT, betas, bs, kkt, throttling, internal, soundHeat;
  r.THERM3dll(&T, &D, x, &kappa, &beta, &isentropic, &kT, &betas, &bs, &kkt, &throttling, &internal, &soundHeat);
  if (out.p) *out.p = p * 1000;
  if (out.h) *out.h = h / M;
  if (out.s) *out.s = s / M;
  if (out.cp) *out.cp = cp / M;
  if (out.cv) *out.cv = cv / M;
  if (out.beta) *out.beta = beta;
  if (out.kappa) *out.kappa = kappa / 1000;
  if (out.w) *out.w = w;
  if (out.muJT) *out.muJT = hjt / 1000;
  if (fugacityFlag == 1 && out.phi) {
    double f[Refprop::kMaxComponents] = {0};
    int ierr = 0;
    // One character more than the length passed to the library leaves room for the terminator set
    // before printing.
    char herr[Refprop::kErrorLength + 1] = {0};
    r.FUGCOFdll(&T, &D, x, f, &ierr, herr, Refprop::kErrorLength);
    if (ierr != 0) {
      herr[Refprop::kErrorLength] = '\0';
      KORVELLA_ERROR(e.context, "HelmholtzMixtureEquationOfState::getState", -2,
                     "Refprop Error Message (T=%g,d=%g,z[0]=%g,z[1]=%g):\n%s\n", T, rho, x[0], x[1], herr);
      // The caller gets NaN fugacities and false, while the other requested outputs have already
      // been written.
      out.phi[0] = out.phi[1] = NAN;
      return false;
    }
    out.phi[0] = f[0];
    out.phi[1] = f[1];
  }
  return true;
}

double HelmholtzMixtureEquationOfState::FugAux(MixtureEvaluation& e, double T, double rho, const double* xi) const {
  // The derivative needs the pure residual parts, the departure and the powers of xa, which the
  // library evaluation does not fill.
  if (refpropMode_) {
    refuseInRefpropMode(e.context, "HelmholtzMixtureEquationOfState::FugAux");
    return NAN;
  }
  // This has to come first: the lines below read the evaluation, and lnFugacityCoefficients in
  // turn relies on this call for its own values.
  CalculateFreeEnergy(e, T, rho, xi);
  const double xa = e.x[1];
  const double xg = e.xaPow[2];
  // The composition derivative at constant tau and delta, analytic: the
  // reducing-function terms follow separately, and a shifted composition would
  // leave [0, 1] at the ends.
  const double Dx = e.alpharPure[1][A_VALUE] - e.alpharPure[0][A_VALUE] +
                    (1 - (1 + gamma) * xg) * e.departure[A_VALUE] + xa * (1 - xg) * e.departureX;
  double dTn, dVn;
  // At constant T and molar volume, tau and delta still move with composition through Tn and Vn.
  // The return line adds these two chain-rule terms, so the result is the full derivative of the
  // residual energy with respect to xa.
  reducingSlopes(xa, e.xaPow, dTn, dVn);
  return Dx + e.delta * e.alphar[A_DELTA] / e.Vn * dVn + e.tau * e.alphar[A_TAU] / e.Tn * dTn;
}

void HelmholtzMixtureEquationOfState::lnFugacityCoefficients(MixtureEvaluation& e, double T, double rho,
                                                             const double* xi, double* lnPhi) const {
  const double F = FugAux(e, T, rho, xi);
  const double ad = e.delta * e.alphar[A_DELTA];
  // 1 + ad is the compressibility factor. Where it is negative, at a state with negative pressure,
  // the logarithm and both results are NaN.
  const double lnZ = std::log(1 + ad);
  // The composition term enters as -xa F for component 0 and +xw F for component 1, so it cancels
  // in the mole-weighted sum of the two.
  lnPhi[0] = e.alphar[A_VALUE] + ad - e.x[1] * F - lnZ;
  lnPhi[1] = e.alphar[A_VALUE] + ad + e.x[0] * F - lnZ;
}

void HelmholtzMixtureEquationOfState::Fugacity_(MixtureEvaluation& e, double T, double rho1, double rho2,
                                                const double* xi1, const double* xi2, double* K) const {
  if (refpropMode_) {
    refuseInRefpropMode(e.context, "HelmholtzMixtureEquationOfState::Fugacity_");
    K[0] = K[1] = NAN;
    return;
  }
  double l1[2], l2[2];
  lnFugacityCoefficients(e, T, rho1, xi1, l1);
  lnFugacityCoefficients(e, T, rho2, xi2, l2);
  // The ratio of the fugacity coefficients of state 1 to state 2. With liquid as state 1, vapour
  // as state 2 and equal pressures, it is the equilibrium ratio y / x of each component. The
  // evaluation is left at state 2.
  K[0] = std::exp(l1[0] - l2[0]);
  K[1] = std::exp(l1[1] - l2[1]);
}

void HelmholtzMixtureEquationOfState::getState(MixtureEvaluation& e, double rho, double T, const double* xi,
                                               const MixtureStateOutputs& out, int fugacityFlag) const {
  CalculateFreeEnergy(e, T, rho, xi);
  const double Rs = e.Rs, delta = e.delta, tau = e.tau;
  const double ad = delta * e.alphar[A_DELTA];
  const double add = delta * delta * e.alphar[A_DELTADELTA];
  const double adt = delta * tau * e.alphar[A_DELTATAU];
  // A is the compressibility factor, B is (dp/dT) at constant density over R rho, and C is
  // (dp/drho) at constant T over R T. C reaches 0 at the stability limit, where cp, beta and kappa
  // diverge.
  const double A = 1 + ad;
  const double B = 1 + ad - adt;
  const double C = 1 + 2 * ad + add;
  const double D = e.tau_alpha0_tau + tau * e.alphar[A_TAU];
  // E is the negative of cv / R, since the second tau derivative of the energy is negative for a
  // stable state.
  const double E = e.tau2_alpha0_tautau + tau * tau * e.alphar[A_TAUTAU];
  const double cp = Rs * (B * B / C - E);
  const double beta = B / (C * T);
  const double kappa = T > 0 ? 1 / (C * Rs * T * rho) : 0;
  if (out.p) *out.p = Rs * T * rho * A;
  if (out.h) *out.h = Rs * T * (1 + D + ad);
  if (out.s) *out.s = Rs * (D - e.alpha0 - e.alphar[A_VALUE]);
  if (out.cp) *out.cp = cp;
  if (out.cv) *out.cv = -Rs * E;
  if (out.beta) *out.beta = beta;
  if (out.kappa) *out.kappa = kappa;
  // The root of (dp/drho) at constant entropy, written with cp, beta and kappa. For an ideal gas
  // it reduces to sqrt(cp / cv R T).
  if (out.w) {
    const double v = 1 / rho;
    *out.w = T > 0 ? v * std::sqrt(cp / (kappa * v * cp - T * beta * beta * v * v)) : 0;
  }
  if (out.muJT) *out.muJT = T > 0 ? (T * beta - 1) / (rho * cp) : 0;
  if (out.dpdT_d) *out.dpdT_d = Rs * rho * B;
  if (out.dpdd_T) *out.dpdd_T = Rs * T * C;
  if (out.dhdT_d) *out.dhdT_d = Rs * (B - E);
  if (out.dhdd_T) *out.dhdd_T = Rs * T * (ad + add + adt) / rho;
  if (out.dsdT_d) *out.dsdT_d = -Rs * E / T;
  if (out.dsdd_T) *out.dsdd_T = -Rs * B / rho;
  if (fugacityFlag == 1 && out.phi && refpropMode_) {
    // Just phi is set in this second output set, so the properties computed above from the
    // Helmholtz energy are not overwritten by the library's own.
    MixtureStateOutputs fugacity;
    fugacity.phi = out.phi;
    getState_Refprop(e, rho, T, xi, fugacity, 1);
  } else if (fugacityFlag == 1 && out.phi) {
    double lnPhi[2];
    lnFugacityCoefficients(e, T, rho, xi, lnPhi);
    out.phi[0] = std::exp(lnPhi[0]);
    out.phi[1] = std::exp(lnPhi[1]);
  }
}

// ---- densities on a branch ----------------------------------------------------

double HelmholtzMixtureEquationOfState::residualPressure(DensitySolver* solver, double rho) {
  const DensityTarget& f = solver->fields;
  MixtureEvaluation& e = *f.evaluation;
  // The residual p(rho) - p is in Pa. The evaluation it leaves behind serves dpdd_Txi at the same
  // density without further work.
  CalculateFreeEnergy(e, f.T, rho, f.xi);
  return e.Rs * f.T * rho * (1 + e.delta * e.alphar[A_DELTA]) - f.p;
}

double HelmholtzMixtureEquationOfState::dpdd_Txi(DensitySolver* solver, double rho) {
  const DensityTarget& f = solver->fields;
  // An infinite slope makes the Newton correction 0 where T is not a valid temperature.
  if (f.T <= 0) return -HUGE_VAL;
  MixtureEvaluation& e = *f.evaluation;
  CalculateFreeEnergy(e, f.T, rho, f.xi);
  const double d = e.delta;
  // The sign is reversed: this is -(dp/drho), so a negative value means a mechanically stable
  // state. Callers test for < 0 and add residual over slope where Newton's rule subtracts.
  return -e.Rs * f.T * (1 + 2 * d * e.alphar[A_DELTA] + d * d * e.alphar[A_DELTADELTA]);
}

namespace {
bool densityInputsUsable(double T, double p, const double* xi, double lower, double upper) {
  return std::isfinite(T) && std::isfinite(p) && std::isfinite(xi[0]) && std::isfinite(xi[1]) &&
         std::isfinite(lower) && std::isfinite(upper) && T > 0 && p > 0 && upper > lower;
}
}  // namespace

namespace {
// A bracket that has shrunk below the step tolerance is a root only where one
// lies inside it. The solver narrows its bracket by the Newton direction, not
// by a sign change of the residual, so a bracket walked onto an end of the
// interval where no root lies collapses there just the same (the liquid
// bracket of an 85 % water mixture at 200 K, whose dense end gives 53 MPa
// where 1 MPa was asked). The iterate is an end of the final bracket: its
// residual must be one the bracket's width explains at the iterate's slope,
// or the residual at the far end must have the other sign.
bool bracketHoldsRoot(DensitySolver& s, double root, double residual, double negativeSlope,
                      double stepTolerance) {
  const double width = s.xmax - s.xmin;
  // The negated form also refuses a NaN root and a root of 0, whose relative width is not finite.
  if (!(width / std::fabs(root) <= stepTolerance)) return false;
  if (std::fabs(residual) <= std::fabs(negativeSlope) * width) return true;
  // This evaluates the other end of the bracket, so the evaluation record no longer describes the
  // root afterwards; a later request at the root computes it anew.
  const double farResidual = s.object->residualPressure(&s, root == s.xmin ? s.xmax : s.xmin);
  return farResidual == 0 || (farResidual > 0) != (residual > 0);
}
}  // namespace

bool HelmholtzMixtureEquationOfState::solveDensity(MixtureEvaluation& e, double T, double p, const double* xi,
                                                   double lower, double upper, double start,
                                                   double stepTolerance, double* rho,
                                                   double residualTolerance) const {
  DensitySolver& s = e.solver;
  // A state the equation cannot evaluate would cost the solver all its steps.
  if (!densityInputsUsable(T, p, xi, lower, upper)) {
    // A finite start value of the caller is kept; otherwise rho receives start, so it does not
    // come back as NaN from an uninitialized value when start is finite.
    if (!std::isfinite(*rho)) *rho = start;
    return false;
  }
  s.residualTolerance = residualTolerance;
  s.bracketTolerance = stepTolerance;
  s.start = start;
  // The solver keeps pointers to xi and e, so both must stay alive while it is used, including the
  // slope tests solveBranch makes after this function returns.
  s.fields = DensityTarget{p, T, xi, &e};
  s.xmin = lower;
  s.xmax = upper;
  s.scale = p;
  // The solver's callbacks are called on a non-const object; the two used here are handed the
  // evaluation through the fields and change that alone.
  s.object = const_cast<HelmholtzMixtureEquationOfState*>(this);
  s.residual = &HelmholtzMixtureEquationOfState::residualPressure;
  s.derivative = &HelmholtzMixtureEquationOfState::dpdd_Txi;
  double root = s.GetRoot();
  // The iterate's residual and slope are the last evaluation: free.
  const double r = s.object->residualPressure(&s, root);
  const double negativeSlope = s.object->dpdd_Txi(&s, root);
  const bool converged =
      std::isfinite(root) && std::isfinite(r) &&
      (std::fabs(r) / std::fabs(p) <= residualTolerance ||
       bracketHoldsRoot(s, root, r, negativeSlope, stepTolerance));
  // One more Newton step on those values squares the remaining error at no
  // cost; the state then matches its pressure far below the stopping test.
  const double polished = root + r / negativeSlope;
  if (converged && std::isfinite(polished) && polished >= s.xmin && polished <= s.xmax) root = polished;
  *rho = root;
  return converged;
}

bool HelmholtzMixtureEquationOfState::solveBranch(bool liquid, MixtureEvaluation& e, double T, double p,
                                                  const double* xi, double lower, double upper, double start,
                                                  double stepTolerance, double* rho, double residualTolerance) const {
  bool ok = solveDensity(e, T, p, xi, lower, upper, start, stepTolerance, rho, residualTolerance);
  // A refused state leaves the solver as an earlier call set it, or unset:
  // its composition may lie in a stack frame long gone.
  if (!densityInputsUsable(T, p, xi, lower, upper)) return ok;
  // A pressure can also be met on the unstable part of the isotherm between the two branches. Such
  // a root is not accepted, and the search below starts again on its outer side.
  if (e.solver.object->dpdd_Txi(&e.solver, *rho) < 0) return ok;  // -(dp/drho) < 0: a stable root
  const double root = *rho;
  const DensitySolver kept = e.solver;
  // Liquid is sought from the root up to the dense end, vapour from the thin end up to the root.
  // Each starts at the outer end, away from the unstable part.
  if (liquid)
    ok = solveDensity(e, T, p, xi, root, upper, upper, stepTolerance, rho, residualTolerance);
  else
    ok = solveDensity(e, T, p, xi, lower, root, lower, stepTolerance, rho, residualTolerance);
  if (!(e.solver.object->dpdd_Txi(&e.solver, *rho) < 0)) {
    // Solver and density are put back together, because the callers compare the returned density
    // with the solver's final bracket.
    e.solver = kept;
    *rho = root;
    return false;
  }
  return ok;
}

namespace {
bool outsideFinalBracket(const DensitySolver& s, double rho) { return rho < s.xmin || rho > s.xmax; }
}  // namespace

bool HelmholtzMixtureEquationOfState::rhoBubble(MixtureEvaluation& e, double T, double p, const double* xi,
                                                double rhoMax, double* rho, VLEFluidMixtureCache* cache,
                                                double residualTolerance) const {
  // The known bubble density, less a small margin, is the lower bound of the liquid. It has to
  // belong to the same pressure and composition as the call.
  double lower = cache ? cache->state_l_bubble.d * (1 - kRecordSlack) : -1;
  if (!usable(lower) || lower >= rhoMax) {
    // No saturation record to start from: the pure fluids' liquids bound it.
    double liquid[2], vapour[2];
    pureSaturatedDensities(p, liquid, vapour, cache);
    // The smaller pure liquid density with a 30 % margin: 958 and 600 kg/m3 give 420.
    lower = 0.7 * std::min(liquid[0], liquid[1]);
  }
  double start = *rho;
  // A start that is NaN, unset or out of range is replaced by the middle of the interval.
  if (!(start <= 1.5 * rhoMax && start >= lower)) start = 0.5 * (lower + rhoMax);
  const bool ok =
      solveBranch(true, e, T, p, xi, lower, rhoMax, start, kLiquidStepTolerance, rho, residualTolerance);
  // This is a message alone; the density and the return value stay as the solver gave them.
  if (outsideFinalBracket(e.solver, *rho))
    KORVELLA_LOG(contextOf(cache), "HelmholtzMixtureEquationOfState::rhoBubble", idOf(cache), "%f\n", *rho);
  return ok;
}

bool HelmholtzMixtureEquationOfState::rhoDew(MixtureEvaluation& e, double T, double p, const double* xi,
                                             double rhoMin, double* rho, VLEFluidMixtureCache* cache,
                                             double residualTolerance) const {
  // The mirror image of rhoBubble: the dew density plus the margin bounds the vapour from above,
  // and a bound that cannot be used is replaced by the larger pure vapour density plus 20 %.
  double upper = cache ? cache->state_v_dew.d * (1 + kRecordSlack) : -1;
  if (!usable(upper) || upper <= rhoMin) {
    double liquid[2], vapour[2];
    pureSaturatedDensities(p, liquid, vapour, cache);
    upper = 1.2 * std::max(vapour[0], vapour[1]);
  }
  double start = *rho;
  if (!(start <= upper && start >= 0.8 * rhoMin)) start = 0.5 * (rhoMin + upper);
  const bool ok =
      solveBranch(false, e, T, p, xi, rhoMin, upper, start, kVapourStepTolerance, rho, residualTolerance);
  if (outsideFinalBracket(e.solver, *rho))
    KORVELLA_LOG(contextOf(cache), "HelmholtzMixtureEquationOfState::rhoDew", idOf(cache), "%f\n", *rho);
  return ok;
}

// ---- pure saturation ----------------------------------------------------------

void HelmholtzMixtureEquationOfState::pureSaturation(bool atPressure, double value, StatePointData* bubble,
                                                     StatePointData* dew, VLEFluidMixtureCache* cache) const {
  for (int i = 0; i < 2; ++i) {
    // The points are unset first, so a fluid without a table can be told from one with a result.
    Helmholtz::setStatePointToUnset(bubble[i]);
    Helmholtz::setStatePointToUnset(dew[i]);
    if (!tables_[i]) continue;
    if (atPressure)
      tables_[i]->SetSaturationProperties_p(value, &bubble[i], &dew[i], cache);
    else
      tables_[i]->SetSaturationProperties_T(value, &bubble[i], &dew[i], cache);
  }
}

void HelmholtzMixtureEquationOfState::GetTSat(double p, double* T, VLEFluidMixtureCache* cache) const {
  if (refpropMode_) {
    refuseInRefpropMode(contextOf(cache), "HelmholtzMixtureEquationOfState::GetTSat");
    T[0] = T[1] = -1;
    return;
  }
  StatePointData bubble[2], dew[2];
  pureSaturation(true, p, bubble, dew, cache);
  // Entry 0 is water and entry 1 ammonia, 0-based also when called through the older class. The
  // bubble side is read, as a pure fluid boils at one temperature.
  for (int i = 0; i < 2; ++i) T[i] = bubble[i].T;
}

void HelmholtzMixtureEquationOfState::GetpSat(double T, double* p, VLEFluidMixtureCache* cache) const {
  if (refpropMode_) {
    refuseInRefpropMode(contextOf(cache), "HelmholtzMixtureEquationOfState::GetpSat");
    p[0] = p[1] = -1;
    return;
  }
  StatePointData bubble[2], dew[2];
  pureSaturation(false, T, bubble, dew, cache);
  for (int i = 0; i < 2; ++i) p[i] = bubble[i].p;
}

void HelmholtzMixtureEquationOfState::pureSaturatedDensities(double p, double* liquid, double* vapour,
                                                             VLEFluidMixtureCache* cache) const {
  if (refpropMode_) {
    // No pure tables on the library: the components' critical densities
    // separate the branches well enough to bracket them.
    for (int i = 0; i < 2; ++i) liquid[i] = vapour[i] = rpCriticalDensity_[i];
    return;
  }
  StatePointData bubble[2], dew[2];
  pureSaturation(true, p, bubble, dew, cache);
  for (int i = 0; i < 2; ++i) {
    liquid[i] = bubble[i].d;
    vapour[i] = dew[i].d;
  }
}

// ---- the older form -----------------------------------------------------------

Old_HelmholtzMixtureEquationOfState::Old_HelmholtzMixtureEquationOfState(const char* mixtureKey,
                                                                         VLEFluidMixtureCache* cache)
    : key_(mixtureKey) {
  // key_ holds the caller's pointer and not a copy, so the string must live as long as
  // initialization may be repeated.
  InitializeHelmholtzMixture(cache);
}

void Old_HelmholtzMixtureEquationOfState::InitializeHelmholtzMixture(VLEFluidMixtureCache* cache) {
  // A second call replaces the equation with a newly built one. The false selects the built-in
  // equation, so this class does not enter library mode.
  eos_.reset(new HelmholtzMixtureEquationOfState(key_, cache, false));
}

namespace {
// Entries 1 and 2 of an older composition as a 0-based pair.
struct Pair {
  double v[2];
  // Entry 0 of the older arrays is not read. A temporary Pair lasts until the end of the call it
  // is passed to, which suffices where the callee copies the values.
  explicit Pair(const double* oneBased) : v{oneBased[1], oneBased[2]} {}
};
}  // namespace

double Old_HelmholtzMixtureEquationOfState::MM(const double* xi) const { return eos_->MM(Pair(xi).v); }

double Old_HelmholtzMixtureEquationOfState::Mole(const double* xi, double* x) const {
  double x0[2];
  const double M = eos_->Mole(Pair(xi).v, x0);
  // x[0] is left untouched here, while getState and Fugacity_ set their unused entry 0 to 0.
  x[1] = x0[0];
  x[2] = x0[1];
  return M;
}

void Old_HelmholtzMixtureEquationOfState::Mass(const double* x, double* xi) const {
  double w[2];
  eos_->Mass(Pair(x).v, w);
  xi[1] = w[0];
  xi[2] = w[1];
}

double Old_HelmholtzMixtureEquationOfState::Tcn(const double* xi) const { return eos_->Tcn(Pair(xi).v); }
double Old_HelmholtzMixtureEquationOfState::Vcn(const double* xi) const { return eos_->Vcn(Pair(xi).v); }
double Old_HelmholtzMixtureEquationOfState::rhoc(const double* xi) const { return eos_->rhoc(Pair(xi).v); }

void Old_HelmholtzMixtureEquationOfState::CalculateFreeEnergy(MixtureEvaluation& e, double T, double rho,
                                                             const double* xi) const {
  eos_->CalculateFreeEnergy(e, T, rho, Pair(xi).v);
}

void Old_HelmholtzMixtureEquationOfState::getState(MixtureEvaluation& e, double rho, double T, const double* xi,
                                                   double* p, double* h, double* s, double* cp, double* cv,
                                                   double* beta, double* kappa, double* w, double* muJT,
                                                   double* phi, int flag) const {
  double phi0[2];
  MixtureStateOutputs out;
  out.p = p;
  out.h = h;
  out.s = s;
  out.cp = cp;
  out.cv = cv;
  out.beta = beta;
  out.kappa = kappa;
  out.w = w;
  out.muJT = muJT;
  // The 0-based pair goes to a local array first, because writing into phi directly would put the
  // values one place too low.
  out.phi = phi0;
  eos_->getState(e, rho, T, Pair(xi).v, out, flag);
  if (flag == 1 && phi) {
    phi[0] = 0;
    phi[1] = phi0[0];
    phi[2] = phi0[1];
  }
}

double Old_HelmholtzMixtureEquationOfState::FugAux(MixtureEvaluation& e, double T, double rho,
                                                  const double* xi) const {
  return eos_->FugAux(e, T, rho, Pair(xi).v);
}

void Old_HelmholtzMixtureEquationOfState::Fugacity_(MixtureEvaluation& e, double T, double rho1, double rho2,
                                                    const double* xi1, const double* xi2, double* K) const {
  double k[2];
  eos_->Fugacity_(e, T, rho1, rho2, Pair(xi1).v, Pair(xi2).v, k);
  K[0] = 0;
  K[1] = k[0];
  K[2] = k[1];
}

bool Old_HelmholtzMixtureEquationOfState::rhoBubble(MixtureEvaluation& e, double T, double p, const double* xi,
                                                    double* rho, VLEFluidMixtureCache* cache,
                                                    double residualTolerance) const {
  double liquid[2], vapour[2];
  eos_->pureSaturatedDensities(p, liquid, vapour, cache);
  const double least = std::min(liquid[0], liquid[1]);
  // Without a start value the denser of the two pure liquids is taken, which lies inside the
  // interval below as long as it does not exceed 1050 kg/m3.
  double start = *rho == KORVELLA_NOT_COMPUTED ? std::max(liquid[0], liquid[1]) : *rho;
  const Pair x(xi);
  // The pair's values are read during the solve: keep them alive here.
  const bool ok =
      eos_->solveBranch(true, e, T, p, x.v, 0.7 * least, 1050, start, kLiquidStepTolerance, rho, residualTolerance);
  // The message covers the lowest part of the interval: with pure liquids of 958 and 600 kg/m3 the
  // search starts at 420 and densities below 480 are reported, but still returned.
  if (*rho < 0.8 * least)
    KORVELLA_LOG(contextOf(cache), "Old_HelmholtzMixtureEquationOfState::rhoBubble", idOf(cache), "%f\n", *rho);
  return ok;
}

bool Old_HelmholtzMixtureEquationOfState::rhoDew(MixtureEvaluation& e, double T, double p, const double* xi,
                                                 double* rho, VLEFluidMixtureCache* cache,
                                                 double residualTolerance) const {
  double liquid[2], vapour[2];
  eos_->pureSaturatedDensities(p, liquid, vapour, cache);
  const double most = std::max(vapour[0], vapour[1]);
  // The vapour search starts from the thinner pure vapour. With 0.6 and 8 kg/m3 the interval is
  // 0.1 to 9.6, and densities above 8.8 are reported.
  double start = *rho == KORVELLA_NOT_COMPUTED ? std::min(vapour[0], vapour[1]) : *rho;
  // A named pair is needed for the same reason as in rhoBubble: the solver keeps its address
  // during the solve.
  const Pair x(xi);
  const bool ok =
      eos_->solveBranch(false, e, T, p, x.v, 0.1, 1.2 * most, start, kVapourStepTolerance, rho, residualTolerance);
  if (*rho > 1.1 * most)
    KORVELLA_LOG(contextOf(cache), "Old_HelmholtzMixtureEquationOfState::rhoDew", idOf(cache), "%f\n", *rho);
  return ok;
}

void Old_HelmholtzMixtureEquationOfState::GetTSat(double p, double* T, VLEFluidMixtureCache* cache) const {
  eos_->GetTSat(p, T, cache);
}

void Old_HelmholtzMixtureEquationOfState::GetpSat(double T, double* p, VLEFluidMixtureCache* cache) const {
  eos_->GetpSat(T, p, cache);
}

void Old_HelmholtzMixtureEquationOfState::GetTmax(double* T) const {
  // The upper temperature limits of the two pure equations, written to entries 0 and 1, not 1 and
  // 2 as in the compositions.
  for (int i = 0; i < 2; ++i)
    T[i] = eos_->pureEquation(i)->coefficients.selectedEquationOfState->RealPart.TemperatureMax;
}

}  // namespace Korvella::HelmholtzMixture
