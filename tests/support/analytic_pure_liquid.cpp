/*
 * Builds pure-liquid records whose property functions are closed formulas, and joins several of
 * them into an ideal mixture with a cache. The callbacks receive only the record, so each finds
 * its parameters through the record's data pointer, which leads to a copy stored inside the record
 * itself. The public closed forms serve both the callbacks and the expected values of tests; the
 * callbacks add the record's offsets for enthalpy and entropy, the closed forms do not. The
 * mixture's cache is made from its model and has to be destroyed before it.
 */
#include "support/analytic_pure_liquid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/medium_mixture_information.h"
#include "liquid/liquid_kinds.h"

namespace korvella::test {

namespace {

constexpr double kT0 = 273.15;

const AnalyticLiquidParameters& of(PureLiquidModel* m) {
  return *static_cast<const AnalyticLiquidParameters*>(m->data);
}

double rho(PureLiquidModel* m, double T) { return analyticDensity(of(m), T); }
double drho(PureLiquidModel* m, double T) { return of(m).r1 + 2 * of(m).r2 * (T - kT0); }
double d2rho(PureLiquidModel* m, double) { return 2 * of(m).r2; }
double cp(PureLiquidModel* m, double T) { return of(m).c0 + of(m).c1 * (T - kT0); }
double dcp(PureLiquidModel* m, double) { return of(m).c1; }
double h(PureLiquidModel* m, double T) { return analyticEnthalpy(of(m), T) + m->h_offset; }
double s(PureLiquidModel* m, double T) { return analyticEntropy(of(m), T) + m->s_offset; }
// A viscosity parameter e0 of zero or less means the liquid has no viscosity, reported as -1 here
// and in the derivative.
double eta(PureLiquidModel* m, double T, double) {
  return of(m).e0 > 0 ? of(m).e0 * std::exp(of(m).e1 / T) : -1;
}
double deta(PureLiquidModel* m, double T, double, double, double) {
  return of(m).e0 > 0 ? -of(m).e1 / (T * T) * of(m).e0 * std::exp(of(m).e1 / T) : -1;
}
double lambda(PureLiquidModel* m, double T) { return of(m).l0 + of(m).l1 * (T - kT0); }
double dlambda(PureLiquidModel* m, double) { return of(m).l1; }
// Uses the density the caller passes in as r, which therefore has to belong to the same T as the
// derivative.
double beta(PureLiquidModel* m, double T, double r) { return -drho(m, T) / r; }
double dhv(PureLiquidModel* m, double T) { return of(m).a - of(m).b * T; }
double pv(PureLiquidModel* m, double T) { return of(m).p0 * std::exp(of(m).q * (1 - 300 / T)); }
double s0(PureLiquidModel* m, double T) { return of(m).g0 + of(m).g1 * std::log(T); }

// The parameters live as long as the record: a copy in its coefficient area.
static_assert(sizeof(AnalyticLiquidParameters) <= sizeof(PureLiquidModel::coefficients));

}  // namespace

double analyticDensity(const AnalyticLiquidParameters& p, double T) {
  const double t = T - kT0;
  return p.r0 + p.r1 * t + p.r2 * t * t;
}

double analyticEnthalpy(const AnalyticLiquidParameters& p, double T) {
  const double t = T - kT0;
  return p.c0 * t + p.c1 * t * t / 2;
}

// This is the integral of cp / T from 273.15 K: cp / T splits into (c0 - 273.15 c1) / T and the
// constant c1. It is zero at 273.15 K, as is the enthalpy.
double analyticEntropy(const AnalyticLiquidParameters& p, double T) {
  return (p.c0 - kT0 * p.c1) * std::log(T / kT0) + p.c1 * (T - kT0);
}

PureLiquidModel* makeAnalyticLiquid(const AnalyticLiquidParameters& parameters) {
  PureLiquidModel* m = PureLiquidModel_baseConstructor();
  std::memcpy(m->coefficients, &parameters, sizeof parameters);
  m->data = m->coefficients;
  m->name = parameters.name;
  m->T_min = parameters.Tmin;
  m->T_max = parameters.Tmax;
  m->molarMass = parameters.molarMass;
  m->hf = parameters.hf;
  m->rho = rho;
  m->drhodT = drho;
  m->d2rhodT2 = d2rho;
  m->cp = cp;
  m->dcpdT = dcp;
  m->h = h;
  m->s = s;
  m->eta = eta;
  m->detadT = deta;
  m->lambda = lambda;
  m->dlambdadT = dlambda;
  m->beta = beta;
  // Without the vapour flag these three operations stay as the base constructor left them.
  if (parameters.vapour) {
    m->delta_hv = dhv;
    m->vaporPressure = pv;
    m->s0_ref = s0;
  }
  return m;
}

AnalyticMixture::AnalyticMixture(std::vector<AnalyticLiquidParameters> parameters,
                                 CallbackFunctions* context)
    : p(std::move(parameters)) {
  std::string name;
  // Makes one name part per component, such as FIXTURE.L0|FIXTURE.L1 for two.
  for (size_t i = 0; i < p.size(); ++i) name += (i ? "|FIXTURE.L" : "FIXTURE.L") + std::to_string(i);
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct(name.c_str(), context);
  info->ncAutodetect = p.size();
  // Equal fractions that sum to one serve as the default composition, for instance 0.5 each for
  // two components.
  std::vector<double> xi(p.size(), 1.0 / static_cast<double>(p.size()));
  info->setXiDefault(info, xi.data());
  auto** components = static_cast<PureLiquidModel**>(std::calloc(p.size(), sizeof(PureLiquidModel*)));
  for (size_t i = 0; i < p.size(); ++i) components[i] = makeAnalyticLiquid(p[i]);
  model = LM_LiquidIdealModel_constructWithComponents(info, components, context);
  info->destroy(info);
  cache = model->Cache_construct(context, 11, model);
}

AnalyticMixture::~AnalyticMixture() {
  cache->destroy(cache);
  model->destroy(model);
}

}  // namespace korvella::test
