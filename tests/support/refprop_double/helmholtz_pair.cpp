/*
 * Serves two binary mixtures, water with ammonia and para- with orthohydrogen, behind one
 * interface in molar units. Each pair class supplies a reducing point and the ideal and residual
 * Helmholtz energies with their derivatives, scaled by the powers of tau and delta; the shared
 * base code turns these into pressure, caloric values and speed of sound. Saturation at a given
 * pressure takes another route, through the library's mixture models, which work in mass
 * fractions, Pa and kg/m³, so those calls convert on the way in and out.
 */
#include "refprop_double/helmholtz_pair.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/hydrogen_mix_model.h"
#include "vlefluid/helmholtz/mixture_equation_of_state.h"
#include "vlefluid/helmholtz/mixture_model_common.h"

namespace refprop_double {

namespace {

using Korvella::Helmholtz::HelmholtzEquationOfStateVLE;
using Korvella::HelmholtzMixture::A_COUNT;
using Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState;
using Korvella::HelmholtzMixture::MixtureEvaluation;
using Korvella::HelmholtzMixture::MixtureStateOutputs;

// Drops the extension, then the folders: "fluids/water.fld" gives "WATER". The cast to unsigned
// char is needed because toupper is undefined for negative values other than EOF.
std::string upperStem(const std::string& file) {
  std::string s = file.substr(0, file.rfind('.'));
  const size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The orders of the six derivatives in the library's sequence.
int orderIndex(int itau, int idelta) {
  // The row number is also the index into the arrays that the equations fill, so this order must
  // match theirs; {2, 0} gives 3, for example. Any other order gives -1, for which the callers
  // return zero.
  static const int orders[A_COUNT][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}};
  for (int k = 0; k < A_COUNT; ++k)
    if (orders[k][0] == itau && orders[k][1] == idelta) return k;
  return -1;
}

// The scaled derivatives of an ideal part that depends on delta only through
// ln(delta).
double idealDeltaTerm(int itau, int idelta) {
  // delta times the derivative of ln(delta) is 1, and delta² times its second derivative, -1 /
  // delta², is -1. Mixed terms vanish because ln(delta) does not contain tau.
  if (itau == 0 && idelta == 1) return 1;
  if (itau == 0 && idelta == 2) return -1;
  return 0;
}

double residualOf(const HelmholtzEquationOfStateVLE& eos, int itau, int idelta, double tau, double delta) {
  const int k = orderIndex(itau, idelta);
  if (k < 0) return 0;
  double v[6];
  eos.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], std::log(tau),
                                            std::log(delta));
  return v[k] * std::pow(tau, itau) * std::pow(delta, idelta);
}

// Calls that take a composition turn mole fractions into mass fractions first, as the equation
// expects those and kg/m³. Evaluations land in e_, which ideal, residual and fugacity share, so
// each result has to be read before the next call.
class WaterAmmonia : public HelmholtzPair {
 public:
  explicit WaterAmmonia(const std::string& dataRoot) : root_(dataRoot) {
    eos_ = std::make_unique<HelmholtzMixtureEquationOfState>("WATERAMMONIA", nullptr, false);
  }
  bool ready() const { return eos_ && eos_->isReady(); }
  double molarMass(int i) const override { return eos_->componentMolarMass(i) * 1000; }
  double gasConstant() const override { return HelmholtzMixtureEquationOfState::kGasConstant; }
  const Korvella::Helmholtz::RealPartCoefficients& pure(int i) const override {
    return eos_->pureEquation(i)->coefficients.selectedEquationOfState->RealPart;
  }
  void reducing(const double* x, double& T, double& D) const override {
    double xi[2];
    eos_->Mass(x, xi);
    T = eos_->Tcn(xi);
    D = eos_->rhoc(xi) / mixtureMass(x);
  }
  double ideal(int itau, int idelta, double T, double D, const double* x) const override {
    if (idelta != 0) return idealDeltaTerm(itau, idelta);
    double xi[2];
    eos_->Mass(x, xi);
    eos_->CalculateFreeEnergy(e_, T, D * mixtureMass(x), xi);
    return itau == 0 ? e_.alpha0 : itau == 1 ? e_.tau_alpha0_tau : e_.tau2_alpha0_tautau;
  }
  double residual(int itau, int idelta, double tau, double delta, const double* x) const override {
    const int k = orderIndex(itau, idelta);
    if (k < 0) return 0;
    double xi[2], Tred, Dred;
    eos_->Mass(x, xi);
    reducing(x, Tred, Dred);
    // The equation takes temperature and density, so tau and delta are undone with the reducing
    // point of the same composition: a Tred of 600 K and a tau of 2 give 300 K.
    eos_->CalculateFreeEnergy(e_, Tred / tau, delta * Dred * mixtureMass(x), xi);
    return e_.alphar[k] * std::pow(tau, itau) * std::pow(delta, idelta);
  }
  bool psat(int i, double T, double& p) const override {
    double ps[2];
    eos_->GetpSat(T, ps, nullptr);
    p = ps[i] / 1000;
    return std::isfinite(p) && p > 0;
  }
  bool fugacity(double T, double D, const double* x, double* phi) const override {
    double xi[2];
    eos_->Mass(x, xi);
    MixtureStateOutputs out;
    out.phi = phi;
    eos_->getState(e_, D * mixtureMass(x), T, xi, out, 1);
    // An absent component's coefficient is its infinite-dilution limit, which
    // the equation's composition terms do not reach at x = 0.
    return (x[0] == 0 || std::isfinite(phi[0])) && (x[1] == 0 || std::isfinite(phi[1]));
  }
  bool saturationAtP(double p, const double* x, int kph, double& T, double& Dl, double& Dv, double* xl,
                     double* xv) const override;

 private:
  Korvella::HelmholtzMixture::WaterAmmoniaModel* model() const;
  std::string root_;
  std::unique_ptr<HelmholtzMixtureEquationOfState> eos_;
  mutable MixtureEvaluation e_;
  mutable Korvella::HelmholtzMixture::WaterAmmoniaModel* model_ = nullptr;
  mutable VLEFluidMixtureCache* cache_ = nullptr;
};

// The library's own multi-fluid model serves the phase equilibria, from the
// mixture table in the data folder above the fluid files.
Korvella::HelmholtzMixture::WaterAmmoniaModel* WaterAmmonia::model() const {
  if (model_) return model_;
  // One context for all WaterAmmonia objects, created on first use and kept for the rest of the
  // run.
  static CallbackFunctions* context = CallbackFunctions_construct();
  const char* paths[] = {root_.c_str()};
  // Has to precede the model request, which needs the mixture table from this folder.
  Gb_setDataPaths(paths, 1);
  const double xi[2] = {0.5, 0.5};
  Korvella::VLEFluidModel* m = Korvella::ModelMap::getVLEFluidModel("KORVELLA.WATER|KORVELLA.AMMONIA", 0, xi, 2,
                                                                    nullptr, nullptr, context, 1);
  model_ = dynamic_cast<Korvella::HelmholtzMixture::WaterAmmoniaModel*>(m);
  if (model_) cache_ = model_->ConstructProperties(1, 2, context, true);
  return model_;
}

bool WaterAmmonia::saturationAtP(double p, const double* x, int kph, double& T, double& Dl, double& Dv, double* xl,
                                 double* xv) const {
  if (!model() || !cache_) return false;
  double xi[2], other[2], dl = KORVELLA_NOT_COMPUTED, dv = KORVELLA_NOT_COMPUTED;
  eos_->Mass(x, xi);
  const double P = p * 1000;
  T = kph == 1 ? model_->TBubble_xi(P, xi, &dl, &dv, other, cache_) : model_->TDew_xi(P, xi, &dl, &dv, other, cache_);
  if (!(std::isfinite(T) && T > 0 && dl > 0 && dv > 0)) return false;
  double xOther[2];
  eos_->Mole(other, xOther);
  // The phases differ in composition, so each density is divided by the molar mass of its own
  // phase. At the bubble point the liquid has composition x and the vapour the other one; at the
  // dew point it is the reverse.
  const double Mmix = mixtureMass(x), Mother = mixtureMass(xOther);
  if (kph == 1) {
    xl[0] = x[0], xl[1] = x[1], xv[0] = xOther[0], xv[1] = xOther[1];
    Dl = dl / Mmix;
    Dv = dv / Mother;
  } else {
    xv[0] = x[0], xv[1] = x[1], xl[0] = xOther[0], xl[1] = xOther[1];
    Dl = dl / Mother;
    Dv = dv / Mmix;
  }
  return true;
}

class ParaOrthoHydrogen : public HelmholtzPair {
 public:
  ParaOrthoHydrogen() {
    context_ = CallbackFunctions_construct();
    const double xi[2] = {0.5, 0.5};
    model_ = dynamic_cast<Korvella::HelmholtzHydrogenMixModel*>(Korvella::ModelMap::getVLEFluidModel(
        "KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN", 0, xi, 2, nullptr, nullptr, context_, 1));
    if (model_) cache_ = model_->ConstructProperties(1, 2, context_, true);
    if (cache_) model_->prepareProperties(cache_);
  }
  bool ready() const { return model_ && cache_; }
  double molarMass(int i) const override { return eos(i).coefficients.MolarMass_SI * 1000; }
  double gasConstant() const override { return Korvella::HelmholtzHydrogenMixModel::kGasConstant; }
  // A pure composition takes the component's own constant, in line with that component's equation.
  // The comparison is exact: a fraction of 0.999999 already uses the mixture constant.
  double gasConstant(const double* x) const override {
    for (int i = 0; i < 2; ++i)
      if (x[i] == 1) return eos(i).coefficients.specificGasConstant * eos(i).coefficients.MolarMass_SI;
    return gasConstant();
  }
  const Korvella::Helmholtz::RealPartCoefficients& pure(int i) const override {
    return eos(i).coefficients.selectedEquationOfState->RealPart;
  }
  void reducing(const double* x, double& T, double& D) const override {
    double rho;
    model_->reducing(x, &T, &rho);
    D = rho / mixtureMass(x);
  }
  double ideal(int itau, int idelta, double T, double D, const double* x) const override {
    const int k = orderIndex(itau, idelta);
    if (k < 0) return 0;
    const double rho = D * mixtureMass(x);
    double sum = 0;
    for (int i = 0; i < 2; ++i) {
      if (x[i] == 0) continue;
      // Each component is reduced with its own critical point here, unlike in residual(), where
      // both see the mixture's tau and delta.
      const double deltaI = rho / model_->criticalRecord[i].d, tauI = model_->criticalRecord[i].T / T;
      double v[6], lnT, lnD;
      eos(i).CalculateFreeEnergy_IdealPart_deltatau(deltaI, tauI, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &lnT,
                                                   &lnD);
      // Each component's scaled derivatives equal the mixture's: its tau and
      // delta are the mixture's times a constant.
      double term = v[k] * std::pow(tauI, itau) * std::pow(deltaI, idelta);
      // The ideal mixing term belongs to the energy alone, since ln(x) does not depend on tau or
      // delta. In an equal mixture it adds 2 · 0.5 · ln(0.5) = -0.693 in total. The floor acts
      // only on fractions below 1e-6.
      if (k == 0) term += std::log(std::max(x[i], 1e-6));
      sum += x[i] * term;
    }
    return sum;
  }
  double residual(int itau, int idelta, double tau, double delta, const double* x) const override {
    // Both equations are evaluated at the same tau and delta and weighted by mole fraction, with
    // no further mixing term.
    return x[0] * residualOf(eos(0), itau, idelta, tau, delta) + x[1] * residualOf(eos(1), itau, idelta, tau, delta);
  }
  bool psat(int i, double T, double& p) const override {
    const double xi[2] = {i == 0 ? 1.0 : 0.0, i == 0 ? 0.0 : 1.0};
    model_->setSaturationProperties_Txi(T, xi, cache_);
    p = cache_->state_l_bubble.p / 1000;
    return std::isfinite(p) && p > 0;
  }
  // This pair offers no coefficients; phi is left untouched.
  bool fugacity(double, double, const double*, double*) const override { return false; }
  // The model's own saturation states, mixed from the pure lines at equal
  // reduced pressure; the incipient phase has the same composition.
  bool saturationAtP(double p, const double* x, int kph, double& T, double& Dl, double& Dv, double* xl,
                     double* xv) const override {
    const double M0 = molarMass(0), M1 = molarMass(1);
    const double w0 = x[0] * M0 / (x[0] * M0 + x[1] * M1);
    const double xi[2] = {w0, 1 - w0};
    model_->setSaturationProperties_pxi(p * 1000, xi, cache_);
    const double M = mixtureMass(x);
    T = kph == 1 ? cache_->state_l_bubble.T : cache_->state_v_dew.T;
    Dl = cache_->state_l_bubble.d / M;
    Dv = cache_->state_v_dew.d / M;
    xl[0] = xv[0] = x[0];
    xl[1] = xv[1] = x[1];
    return std::isfinite(T) && T > 0 && Dl > 0 && Dv > 0;
  }
  const HelmholtzEquationOfStateVLE& eos(int i) const { return *model_->pureEquation(i); }

 private:
  CallbackFunctions* context_ = nullptr;
  Korvella::HelmholtzHydrogenMixModel* model_ = nullptr;
  VLEFluidMixtureCache* cache_ = nullptr;
};

}  // namespace

// The order counts: "AMMONIA" before "WATER" finds nothing, because index 0 belongs to the first
// name throughout. A pair that is not ready is released on leaving its block, and null is
// returned.
std::unique_ptr<HelmholtzPair> HelmholtzPair::open(const std::string& first, const std::string& second,
                                                   const std::string& dataRoot) {
  const std::string a = upperStem(first), b = upperStem(second);
  if (a == "WATER" && b == "AMMONIA") {
    auto pair = std::make_unique<WaterAmmonia>(dataRoot);
    if (pair->ready()) return pair;
  } else if (a == "PARAHYD" && b == "ORTHOHYD") {
    auto pair = std::make_unique<ParaOrthoHydrogen>();
    if (pair->ready()) return pair;
  }
  return nullptr;
}

double HelmholtzPair::pureResidual(int i, int itau, int idelta, double tau, double delta) const {
  double value = 0;
  const double x[2] = {i == 0 ? 1.0 : 0.0, i == 0 ? 0.0 : 1.0};
  // A pure composition leaves only that component's residual part.
  value = residual(itau, idelta, tau, delta, x);
  return value;
}

PhaseState HelmholtzPair::state(double T, double D, const double* x) const {
  double Tred, Dred;
  reducing(x, Tred, Dred);
  const double tau = Tred / T, delta = D / Dred, R = gasConstant(x);
  const double a0 = ideal(0, 0, T, D, x), a0t = ideal(1, 0, T, D, x), a0tt = ideal(2, 0, T, D, x);
  const double ar = residual(0, 0, tau, delta, x), art = residual(1, 0, tau, delta, x);
  const double ard = residual(0, 1, tau, delta, x), artt = residual(2, 0, tau, delta, x);
  const double ardd = residual(0, 2, tau, delta, x), ardt = residual(1, 1, tau, delta, x);
  // B is dp/dT over D · R, C is dp/dD over R · T, and E holds the second temperature derivatives,
  // so that cv is -R · E.
  const double B = 1 + ard - ardt, C = 1 + 2 * ard + ardd, E = a0tt + artt;
  PhaseState s{};
  s.p = D * R * T * (1 + ard);
  s.Z = 1 + ard;
  s.h = R * T * (1 + a0t + art + ard);
  s.s = R * (a0t + art - a0 - ar);
  s.e = s.h - s.p / D;
  s.cv = -R * E;
  // For an ideal gas B and C are 1 and this becomes cv + R; where C goes to zero, cp diverges.
  s.cp = R * (B * B / C - E);
  s.A = R * T * (a0 + ar);
  s.G = s.A + s.p / D;
  s.dpdD = R * T * C;
  s.dpdT = D * R * B;
  s.dDdp = 1 / s.dpdD;
  s.dDdT = -s.dpdT / s.dpdD;
  s.kappa = 1 / (D * s.dpdD);
  s.beta = s.dpdT / (D * s.dpdD);
  const double M = mixtureMass(x) / 1000;
  // dpdD in kPa per mol/L equals J/mol, and dividing by M in kg/mol gives m²/s².
  s.w = std::sqrt(s.cp / s.cv * s.dpdD / M);
  // In K/kPa; zero for an ideal gas, where beta is 1 / T.
  s.hjt = (T * s.beta - 1) / (D * s.cp);
  return s;
}

void HelmholtzPair::reducingPoint(const double* x, double& T, double& p, double& D) const {
  reducing(x, T, D);
  // T and D have to be filled first. The pressure is the equation's value at the reducing point,
  // not a stored critical pressure.
  p = state(T, D, x).p;
}

void HelmholtzPair::limits(const double* x, double& Tmin, double& Tmax, double& Dmax, double& pmax) const {
  const auto& a = pure(0);
  const auto& b = pure(1);
  // Takes the lower minimum and the higher maxima, so a state within these limits may still lie
  // outside the range of one component.
  Tmin = std::min(a.TemperatureMin, b.TemperatureMin);
  Tmax = std::max(a.TemperatureMax, b.TemperatureMax);
  pmax = std::max(a.PressureMax, b.PressureMax);
  // The mass-weighted harmonic mean of the maximum densities, as the
  // library's own mixture model bounds its liquids.
  const double M0 = molarMass(0), M1 = molarMass(1), M = mixtureMass(x);
  const double w0 = x[0] * M0 / M, w1 = x[1] * M1 / M;
  // Specific volumes add, not densities: equal mass fractions with limits of 1000 and 500 kg/m³
  // give 1 / (0.0005 + 0.001), about 667 kg/m³.
  const double d = 1 / (w0 / a.DensityMax_SI + w1 / b.DensityMax_SI);
  Dmax = d / M;
}

}  // namespace refprop_double
