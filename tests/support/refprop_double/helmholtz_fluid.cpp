/*
 * Evaluates one compiled-in fluid through the Helmholtz model and returns the results in kPa,
 * mol/L and J/mol. A fluid file name is first mapped to a database name, from which open() builds
 * the model, its cache and a callback context. state() and transport() put temperature and density
 * straight into the equation of state, while the saturation and flash calls run the model's state
 * functions on the one shared cache. As those calls overwrite the cache, values needed later must
 * be copied out before the next one.
 */
#include "refprop_double/helmholtz_fluid.h"

#include <cmath>
#include <cstring>

#include "refprop_double/analytic_mixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/transport.h"

namespace refprop_double {

using Korvella::HelmholtzModel;
using namespace Korvella::Helmholtz;

namespace {

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Ignores case. For "r404a.ppf" the candidates are "R404APPF" and then "R404A"; as they form the
// outer loop, the first wins wherever the two stand in the table. If neither matches, the whole
// name with its extension is compared with RefpropName.
std::string databaseFluidFor(const std::string& fileName) {
  const std::string name = upper(fileName);
  const size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  const std::string candidates[] = {extension == ".PPF" ? stem + "PPF" : stem, stem};
  for (const std::string& candidate : candidates)
    for (int i = 0; i < helmholtzDatabase_size; ++i)
      if (helmholtzDatabase[i].fluidName && upper(helmholtzDatabase[i].fluidName) == candidate)
        return helmholtzDatabase[i].fluidName;
  for (int i = 0; i < helmholtzDatabase_size; ++i)
    if (helmholtzDatabase[i].RefpropName && upper(helmholtzDatabase[i].RefpropName) == name)
      return helmholtzDatabase[i].fluidName;
  return "";
}

std::unique_ptr<HelmholtzFluid> HelmholtzFluid::open(const std::string& databaseName,
                                                     const std::string& reference) {
  std::unique_ptr<HelmholtzFluid> fluid(new HelmholtzFluid());
  fluid->context_ = CallbackFunctions_construct();
  std::string name = "KORVELLA." + databaseName;
  if (!reference.empty()) name += "(" + reference + ")";
  Korvella::VLEFluidModel* model = Korvella::ModelMap::getVLEFluidModel(
      name.c_str(), 0, nullptr, 1, nullptr, nullptr, fluid->context_, 1);
  fluid->model_ = dynamic_cast<HelmholtzModel*>(model);
  if (!fluid->model_ || !fluid->model_->equationOfState()) return nullptr;
  fluid->cache_ = fluid->model_->ConstructProperties(0, 1, fluid->context_, false);
  if (!fluid->cache_) return nullptr;
  Korvella::VLEFluidMixtureCache_applyCreationFlags(fluid->cache_, 0, fluid->model_,
                                                    fluid->context_);
  fluid->model_->prepareProperties(fluid->cache_);
  return fluid;
}

// The cache goes before the context it was constructed with. The null checks cover an object that
// open() gave up on halfway and that is released on its early return.
HelmholtzFluid::~HelmholtzFluid() {
  if (model_ && cache_) model_->DestroyProperties(cache_);
  if (context_) context_->destroy(context_);
}

const HelmholtzCoefficients& HelmholtzFluid::record() const {
  return model_->equationOfState()->coefficients;
}

double HelmholtzFluid::molarMass() const { return record().MolarMass; }

bool HelmholtzFluid::pseudoPure() const { return record().PseudoPureFluid; }

// Converts to mass units, evaluates the equation once and converts back. With W = 18 g/mol, D = 50
// mol/L becomes 900 kg/m³, and 100000 J/kg becomes 1800 J/mol through M = 0.018 kg/mol. This
// method does not check whether T and D lie inside the two-phase region.
PhaseState HelmholtzFluid::state(double T, double D) const {
  const double W = molarMass(), M = W / 1000, rho = D * W;
  double p, h, s, cp, beta, kappa, muJT, drhodh, drhodp, cv, cp0, dhdT, dhdd, dsdT, dsdd, dpdT, dpdd;
  model_->equationOfState()->getState(rho, T, &p, &h, &s, &cp, &beta, &kappa, &muJT, &drhodh,
                                      &drhodp, &cv, &cp0, &dhdT, &dhdd, &dsdT, &dsdd, &dpdT, &dpdd);
  PhaseState st{};
  st.p = p / 1000;
  st.h = h * M;
  st.s = s * M;
  st.cp = cp * M;
  st.cv = cv * M;
  st.w = std::sqrt(cp / cv * dpdd);
  st.kappa = kappa * 1000;
  st.beta = beta;
  st.hjt = muJT * 1000;
  st.e = st.h - st.p / D;
  st.A = st.e - T * st.s;
  st.G = st.h - T * st.s;
  st.Z = p / (rho * record().specificGasConstant * T);
  st.dpdD = dpdd * W / 1000;
  st.dpdT = dpdT / 1000;
  st.dDdp = 1 / st.dpdD;
  // The cyclic relation of p, D and T. Both this and dDdp grow without bound where dpdD goes to
  // zero, as at the critical point.
  st.dDdT = -st.dpdT / st.dpdD;
  return st;
}

// Newton on equal pressure and Gibbs energy of the two phases at T, from the
// solver's pair: with a very dilute vapour the solver's own tolerance leaves
// the vapour density off by more than the library's states may be.
static void polishEquilibrium(const HelmholtzEquationOfState& eos, double T, double& dl, double& dv) {
  for (int i = 0; i < 8; ++i) {
    double pl, hl, sl, dpl, pv, hv, sv, dpv;
    eos.getState(dl, T, &pl, &hl, &sl, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpl);
    eos.getState(dv, T, &pv, &hv, &sv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpv);
    const double f1 = pl - pv, f2 = (hl - T * sl) - (hv - T * sv);
    // The Jacobian of f1 and f2 in the two densities. At constant temperature dG = dp / rho, so
    // the second row is the first with each entry divided by the density of its phase.
    const double a = dpl, b = -dpv, c = dpl / dl, d = -dpv / dv, det = a * d - b * c;
    // A non-positive slope means that a density has left the stable branch, so the last accepted
    // pair is kept. The negated comparisons also stop on NaN.
    if (!(dpl > 0) || !(dpv > 0) || det == 0) return;
    const double stepL = (f1 * d - b * f2) / det, stepV = (a * f2 - c * f1) / det;
    const double nl = dl - stepL, nv = dv - stepV;
    if (!(nl > nv) || !(nv > 0)) return;
    dl = nl;
    dv = nv;
    if (std::fabs(stepL) <= 1e-15 * dl && std::fabs(stepV) <= 1e-15 * dv) return;
  }
}

bool HelmholtzFluid::saturationAtT(double T, int kph, double& p, double& Dl, double& Dv,
                                   double* dpdT) const {
  const auto& real = record().selectedEquationOfState->RealPart;
  if (!(T >= real.TemperatureMin - 1e-6) || !(T < real.CriticalTemperature)) return false;
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  // The model's table gives the solver its start (the ancillaries are not
  // there for every fluid).
  model_->setSaturationProperties_Txi(T, nullptr, cache_);
  // The table's pair counts as a start only if the liquid is more than 5 % denser than the vapour:
  // 500 against 480 kg/m³ is a ratio of 1.04, so zeros are passed instead.
  const bool seeded = cache_->failedStep == KORVELLA_FAILED_NONE && cache_->state_v_dew.d > 0 &&
                      cache_->state_l_bubble.d > 1.05 * cache_->state_v_dew.d;
  bubble.d = seeded ? cache_->state_l_bubble.d : 0;
  dew.d = seeded ? cache_->state_v_dew.d : 0;
  const HelmholtzEquationOfStateVLE& eos = *model_->equationOfState();
  if (!model_->equationOfState()->CalculateSaturationProperties(T, &bubble, &dew, context_))
    return false;
  double slope = kph == 2 ? dew.dpdT : bubble.dpdT;
  // Pseudo-pure fluids are left out because their bubble and dew pressures differ, while the
  // polish forces them equal. Pairs with a density ratio of 1.5 or less are left out too: towards
  // the critical point both pressure slopes approach zero and the Newton matrix becomes singular.
  if (!pseudoPure() && bubble.d > 1.5 * dew.d) {
    polishEquilibrium(eos, T, bubble.d, dew.d);
    // The vapour's pressure: the liquid's, a small difference of large terms
    // at low pressure, carries the rounding of its density.
    double sl, sv;
    eos.getState(bubble.d, T, nullptr, nullptr, &sl, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    eos.getState(dew.d, T, &dew.p, nullptr, &sv, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    bubble.p = dew.p;
    // The Clapeyron equation, entropy difference over volume difference, in Pa/K. It keeps the
    // slope consistent with the polished densities, and one value serves both lines.
    slope = (sv - sl) / (1 / dew.d - 1 / bubble.d);
  }
  const double W = molarMass();
  p = (kph == 2 ? dew.p : bubble.p) / 1000;
  Dl = bubble.d / W;
  Dv = dew.d / W;
  if (dpdT) *dpdT = slope / 1000;
  return p > 0;
}

bool HelmholtzFluid::saturationAtP(double p, int kph, double& T, double& Dl, double& Dv) const {
  model_->setSaturationProperties_pxi(1000 * p, nullptr, cache_);
  if (cache_->failedStep != KORVELLA_FAILED_NONE || !(1000 * p < cache_->state_ccb.p)) return false;
  // Read before the loop, because saturationAtT writes to the same cache.
  T = kph == 2 ? cache_->state_v_dew.T : cache_->state_l_bubble.T;
  // Newton from the table's temperature on the solver's line.
  double deviation = 1;
  for (int i = 0; i < 30; ++i) {
    double pT = 0, slope = 0;
    if (!saturationAtT(T, kph, pT, Dl, Dv, &slope)) return false;
    if (!(slope > 0)) {
      // A line without the solver's slope (pseudo-pure fluids): a difference.
      double p2 = 0, l2, v2;
      // The difference is taken backwards, so the second point stays below the critical
      // temperature whenever T does.
      const double dT = 1e-4;
      if (!saturationAtT(T - dT, kph, p2, l2, v2)) return false;
      slope = (pT - p2) / dT;
      if (!(slope > 0)) return false;
    }
    // With pT = 101 kPa, a target of 100 kPa and a slope of 4 kPa/K, the step is 0.25 K and T is
    // lowered by it.
    const double step = (pT - p) / slope;
    deviation = std::fabs(pT - p) / p;
    if (deviation <= 1e-12 || std::fabs(step) <= 1e-13 * T) return true;
    T -= step;
  }
  return deviation <= 1e-9;
}

// The values a and b follow the letters of pair, whereas the model's functions take SI mass units
// and sometimes the other order: "TP" passes the pressure first, "TD" the density.
bool HelmholtzFluid::flash(const char* pair, double a, double b, Flash& f) const {
  const double W = molarMass(), M = W / 1000;
  VLEFluidMixtureCache* c = cache_;
  HelmholtzModel* m = model_;
  if (!std::strcmp(pair, "TP"))
    m->setState_pTxi(1000 * b, a, nullptr, c);
  else if (!std::strcmp(pair, "PD"))
    m->setState_pdxi(1000 * a, b * W, nullptr, c);
  else if (!std::strcmp(pair, "PH"))
    m->setState_phxi(1000 * a, b / M, nullptr, c);
  else if (!std::strcmp(pair, "PS"))
    m->setState_psxi(1000 * a, b / M, nullptr, c);
  else if (!std::strcmp(pair, "TH"))
    m->setState_Thxi(a, b / M, nullptr, c);
  else if (!std::strcmp(pair, "TS"))
    m->setState_Tsxi(a, b / M, nullptr, c);
  else if (!std::strcmp(pair, "TD"))
    m->setState_dTxi(b * W, a, nullptr, c);
  else if (!std::strcmp(pair, "PQ"))
    m->setState_pqxi(1000 * a, b, nullptr, c);
  else if (!std::strcmp(pair, "TQ"))
    m->setState_Tqxi(a, b, nullptr, c);
  else
    return false;
  const KorvellaFullState& st = c->state;
  // Checked before f is written, so a failed flash leaves f as it was.
  if (c->failedStep != KORVELLA_FAILED_NONE || !(st.d > 0) || !(st.T > 0)) return false;
  f.T = st.T;
  f.p = st.p / 1000;
  f.D = st.d / W;
  f.x[0] = f.y[0] = 1;
  // A pair with a given quality is reported as two-phase even when the cache's flag is clear.
  f.twoPhase = c->twoPhase != 0 || !std::strcmp(pair, "PQ") || !std::strcmp(pair, "TQ");
  if (f.twoPhase) {
    f.q = c->q;
    f.Dl = c->state_liq.d / W;
    f.Dv = c->state_vap.d / W;
    f.cv = f.cp = f.w = -9999990;
  } else {
    // In one phase only the side counts: a quality above 0.5 becomes 998 for vapour, anything else
    // -998 for liquid.
    f.q = c->q > 0.5 ? 998 : -998;
    f.Dl = f.Dv = f.D;
    f.cv = st.cv * M;
    f.cp = st.cp * M;
    f.w = st.w;
  }
  f.h = st.h * M;
  f.s = st.s * M;
  f.e = f.h - f.p / f.D;
  return true;
}

// Needs both correlations: if either code is "NUL", as for pseudo-pure fluids, nothing is computed
// and eta and lambda keep their values.
bool HelmholtzFluid::transport(double T, double D, double& eta, double& lambda) const {
  BaseTransportProperties* t = model_->transportObject();
  if (!t || modelCode("ETA") == "NUL" || modelCode("TCX") == "NUL") return false;
  const double rho = D * molarMass();
  double cp, beta, kappa, cv, cp0;
  model_->equationOfState()->getState(rho, T, nullptr, nullptr, nullptr, &cp, &beta, &kappa,
                                      nullptr, nullptr, nullptr, &cv, &cp0, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  // The negative start values make the check below fail if the call leaves a result unset.
  double e = -1, l = -1;
  t->TransportProperties(rho, T, cp, beta, kappa, cv, cp0, &e, &l);
  if (!(e > 1e-20) || !(l > 1e-20)) return false;
  eta = e * 1e6;
  lambda = l;
  return true;
}

double HelmholtzFluid::surfaceTension(double T) const {
  BaseTransportProperties* t = model_->transportObject();
  if (!t) return -1;
  const double sigma = t->SurfaceTension(T);
  return sigma < 0 ? -1 : sigma * 1e-6;
}

double HelmholtzFluid::meltingPressure(double T) const {
  return model_->equationOfState()->MeltingPressure(T) / 1000;
}

double HelmholtzFluid::sublimationPressure(double T) const {
  return model_->equationOfState()->SublimationPressure(T) / 1000;
}

double HelmholtzFluid::ancillaryVapourPressure(double T) const {
  return model_->equationOfState()->VaporPressure(T) / 1000;
}

// Returns at the first kind that applies; an unknown kind reaches the end with line still null and
// gives "NUL". transport() relies on the ETA and TCX codes, so a change there also decides which
// fluids have transport values.
std::string HelmholtzFluid::modelCode(const std::string& kind) const {
  const HelmholtzCoefficients& r = record();
  if (kind == "EOS") return r.SelectedEOS ? r.SelectedEOS : "FEQ";
  if (kind == "CP0") return r.selectedEquationOfState->IdealPart.BaseModel == IDEAL_PH0 ? "PH0" : "CPP";
  BaseTransportProperties* t = model_->transportObject();
  if (kind == "ETA") {
    if (r.PseudoPureFluid || !t) return "NUL";
    switch (t->viscosityModel) {
      case VISCOSITY_VS0: return "VS0";
      case VISCOSITY_VS1: return "VS1";
      case VISCOSITY_ECS: return "ECS";
      default: return "NUL";
    }
  }
  if (kind == "TCX") {
    if (r.PseudoPureFluid || !t) return "NUL";
    switch (t->conductivityModel) {
      case CONDUCTIVITY_TC0: return "TC0";
      case CONDUCTIVITY_TC1: return "TC1";
      case CONDUCTIVITY_ECS: return "ECS";
      default: return "NUL";
    }
  }
  const TransportCoefficientsSet* transport = r.TransportProperties;
  if (kind == "STN")
    return transport && transport->SurfaceTension && !r.PseudoPureFluid ? "ST1" : "NUL";
  const AncillaryCoefficientsSet* a = r.Ancillaries;
  const AncillaryCoefficients* line = nullptr;
  if (a) {
    if (kind == "DL") line = a->BubbleDensity;
    if (kind == "DV") line = a->DewDensity;
    if (kind == "PS") line = a->VaporPressure;
    if (kind == "PL") line = a->LiquidPressure;
    if (kind == "MLT") line = a->MeltingPressure;
    if (kind == "SBL") line = a->SublimationPressure;
  }
  return line && line->BaseModel ? line->BaseModel : "NUL";
}

}  // namespace refprop_double
