// A mixture of pure liquids without excess properties; one component gives
// that liquid with the caching, extrapolation and transport of a liquid model.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_kinds.h"
#include "liquid/liquid_range.h"

namespace {

constexpr const char* kStateOperation = "LM_LiquidIdealModel::computeState_Txi";
constexpr const char* kCompositionOperation = "LM_LiquidIdealModel::computeState_xi";
constexpr const char* kEnthalpyOperation = "LM_LiquidIdealModel::computeState_hxi";

// The cache: the common part, then the per-component values of the last state.
struct IdealCache {
  LiquidBasePropertyCache base;
  double* x;         // mole fractions, -1 each when a molar mass is missing
  double* M_i;       // component molar masses
  double* rho_i;     // at the evaluation temperature of the last state
  double* drhodT_i;
  double* eta_i;     // of the last transport computation
  double* phi_i;     // volume fractions of the last transport computation
  double* v_i;       // xi_i/rho_i before normalisation
  double* lambda_i;  // of the last transport computation
  double* dlambdadT_i;
  int rangeState;
  void (*copyXiVector)(IdealCache* cache, const double* xi, int nc);
};
constexpr int kArrays = 9;

// The model's own data: its components and, per component, how far below
// and above its own range it still answers (lower and upper reach side by
// side; its own limits where no other component's range reaches past them).
struct IdealData {
  PureLiquidModel** components;
  double* reach;  // 2 nc, owned
};

IdealData* dataOf(LiquidBaseModel* model) { return static_cast<IdealData*>(model->kindData); }

PureLiquidModel** componentsOf(LiquidBaseModel* model) {
  IdealData* data = dataOf(model);
  return data ? data->components : nullptr;
}

IdealCache* idealCache(LiquidBasePropertyCache* cache) { return reinterpret_cast<IdealCache*>(cache); }

CallbackFunctions* contextOf(IdealCache* cache) { return LiquidBasePropertyCache_context(&cache->base); }
int idOf(IdealCache* cache) { return LiquidBasePropertyCache_instanceId(&cache->base); }

void copyXiVector(IdealCache* cache, const double* xi, int nc) {
  Korvella_CUtilities_copyMassFraction(xi, cache->base.xi, static_cast<size_t>(nc));
}

// A component without mass takes no part: at a composition at an end of its
// range (all of one liquid) a component whose correlations cannot be had at
// the temperature must not make the state fail.
bool present(const double* w, int i) { return w[i] > 0; }

bool usable(double x) { return x > 0 && std::isfinite(x); }

// What a component gives at a temperature: its density and slope, and each of
// heat capacity, viscosity and conductivity where its data set has them.
struct Answers {
  bool density, heatCapacity, viscosity, conductivity;
};

Answers answersAt(PureLiquidModel* c, double T) {
  const double rho = c->rho(c, T);
  const double drho = c->drhodT ? c->drhodT(c, T) : NAN;
  Answers a{usable(rho) && std::isfinite(drho), usable(c->cp(c, T)), false, false};
  a.viscosity = a.density && c->eta && usable(c->eta(c, T, rho));
  a.conductivity = c->lambda && usable(c->lambda(c, T));
  return a;
}

// Whether the component gives at T everything it gives at its own limit.
bool answersAsAt(PureLiquidModel* c, double T, const Answers& inside) {
  const Answers a = answersAt(c, T);
  return a.density && (a.heatCapacity || !inside.heatCapacity) && (a.viscosity || !inside.viscosity) &&
         (a.conductivity || !inside.conductivity);
}

// The mixture's limits are mass-weighted means of its components' limits, so
// a component is taken beyond its own range, where some correlations end (a
// Heat Atlas density at the critical temperature, a conductivity fit that
// falls through zero). The mixture's range then ends where that component's
// values do: every state inside the range can be computed, and states beyond
// it are held at the limit like any other. From the component's own limit
// (inside) towards the farthest limit a mixture of it can have (limit): the
// last temperature before the first one at which it no longer answers, found
// in steps (a fit can fail in a band and answer again beyond it) and then by
// halving; once per model, not at every composition.
double lastAnswered(PureLiquidModel* c, double inside, double limit) {
  constexpr int kSteps = 512;
  const Answers atInside = answersAt(c, inside);
  if (!atInside.density) return limit;
  double good = inside, bad = limit;
  for (int k = 1; k <= kSteps; ++k) {
    const double T = k == kSteps ? limit : inside + (limit - inside) * k / kSteps;
    if (!answersAsAt(c, T, atInside)) {
      bad = T;
      break;
    }
    good = T;
  }
  if (good == limit) return limit;
  for (int i = 0; i < 200 && std::fabs(bad - good) > 1e-13 * std::fabs(good); ++i) {
    const double middle = 0.5 * (good + bad);
    (answersAsAt(c, middle, atInside) ? good : bad) = middle;
  }
  return good;
}

// h and cp of the mixture at T (mass-weighted).
void mixedEnthalpy(LiquidBaseModel* model, const double* xi, double T, double* h, double* cp) {
  PureLiquidModel** components = componentsOf(model);
  double hSum = 0;
  double cpSum = 0;
  for (int i = 0; i < model->nc; ++i) {
    if (!present(xi, i)) continue;
    hSum += xi[i] * components[i]->h(components[i], T);
    cpSum += xi[i] * components[i]->cp(components[i], T);
  }
  *h = hSum;
  *cp = cpSum;
}

void enthalpyResidual(void* context, double* f, double* dfdT, double T) {
  auto* cache = static_cast<LiquidBasePropertyCache*>(context);
  mixedEnthalpy(LiquidBasePropertyCache_model(cache), cache->xi, T, f, dfdT);
}

int computeComposition(const double* xi, LiquidBasePropertyCache* base, LiquidBaseModel* model) {
  IdealCache* cache = idealCache(base);
  const int nc = model->nc;
  PureLiquidModel** components = componentsOf(model);
  // The same rounding slack as the input rule at the boundary: a fraction it
  // lets through is not refused here.
  constexpr double slack = korvella::input::kFractionSlack;
  double sum = 0;
  for (int i = 0; i + 1 < nc; ++i) {
    if (!(xi[i] >= -slack && xi[i] <= 1 + slack)) {
      KORVELLA_ERROR(contextOf(cache), kCompositionOperation, idOf(cache),
                     "The mass fraction xi[%d] = %g lies outside [0, 1].\n", i, xi[i]);
      return LIQUID_FAILED;
    }
    sum += xi[i];
  }
  if (sum > 1 + slack) {
    KORVELLA_ERROR(contextOf(cache), kCompositionOperation, idOf(cache),
                   "The mass fractions add up to %g, more than 1.\n", sum);
    return LIQUID_FAILED;
  }
  cache->copyXiVector(cache, xi, nc);
  const double* w = base->xi;
  bool molarMassKnown = true;
  double inverseM = 0;
  double Tmin = 0;
  double Tmax = 0;
  for (int i = 0; i < nc; ++i) {
    cache->M_i[i] = components[i]->molarMass;
    if (!(components[i]->molarMass > 0)) molarMassKnown = false;
    if (molarMassKnown) inverseM += w[i] / components[i]->molarMass;
    Tmin += w[i] * components[i]->T_min;
    Tmax += w[i] * components[i]->T_max;
  }
  const double* reach = dataOf(model)->reach;
  for (int i = 0; i < nc; ++i) {
    if (!present(w, i)) continue;
    Tmin = std::max(Tmin, reach[2 * i]);
    Tmax = std::min(Tmax, reach[2 * i + 1]);
  }
  base->M = molarMassKnown ? 1 / inverseM : -1;
  base->T_min = Tmin;
  base->T_max = Tmax;
  double cpBound = 0;
  mixedEnthalpy(model, w, Tmin, &base->h_Tmin, &cpBound);
  mixedEnthalpy(model, w, Tmax, &base->h_Tmax, &cpBound);
  for (int i = 0; i < nc; ++i) cache->x[i] = molarMassKnown ? w[i] / cache->M_i[i] * base->M : -1;
  if (!std::isfinite(base->h_Tmin) || !std::isfinite(base->h_Tmax) || !(Tmax >= Tmin)) {
    KORVELLA_ERROR(contextOf(cache), kCompositionOperation, idOf(cache),
                   "The enthalpy at the temperature limits [%s K, %s K] of the mixture cannot be "
                   "computed.\n",
                   LiquidNumberText(Tmin).c_str(), LiquidNumberText(Tmax).c_str());
    return LIQUID_FAILED;
  }
  return LIQUID_OK;
}

// Once per cache: a value of this model that a component cannot give.
void reportOnce(IdealCache* cache, unsigned bit, const char* text, const char* name = nullptr) {
  if (cache->base.reported & bit) return;
  cache->base.reported |= bit;
  KORVELLA_ERROR(contextOf(cache), kStateOperation, idOf(cache), text, name);
}

const char* nameOf(const PureLiquidModel* c) { return c->name ? c->name : "a component"; }

// The component present in w whose heat capacity is missing at T (its data
// set has no heat capacity), or NULL.
PureLiquidModel* withoutHeatCapacity(LiquidBaseModel* model, const double* w, double T) {
  PureLiquidModel** components = componentsOf(model);
  for (int i = 0; i < model->nc; ++i)
    if (present(w, i) && !usable(components[i]->cp(components[i], T))) return components[i];
  return nullptr;
}

int computeTemperatureState(const double* /*xi*/, LiquidBasePropertyCache* base, LiquidBaseModel* model,
                            double T) {
  IdealCache* cache = idealCache(base);
  PureLiquidModel** components = componentsOf(model);
  const int nc = model->nc;
  const double* w = base->xi;
  const double Te = LiquidRange_evaluationTemperature(&cache->rangeState, T, base->T, base->T_min,
                                                      base->T_max, contextOf(cache), kStateOperation,
                                                      idOf(cache));

  double cp = 0, h = 0, s = 0, v = 0, dv = 0;
  for (int i = 0; i < nc; ++i) {
    PureLiquidModel* c = components[i];
    if (!present(w, i)) {
      cache->rho_i[i] = 1;  // its volume w/rho stays 0
      cache->drhodT_i[i] = 0;
      continue;
    }
    const double rho = c->rho(c, Te);
    const double drho = c->drhodT ? c->drhodT(c, Te) : NAN;
    if (!(rho > 0) || !std::isfinite(rho) || !std::isfinite(drho)) {
      KORVELLA_ERROR(contextOf(cache), kStateOperation, idOf(cache),
                     "The density of %s at %s K is not available.\n", nameOf(c), LiquidNumberText(Te).c_str());
      return LIQUID_FAILED;
    }
    cache->rho_i[i] = rho;
    cache->drhodT_i[i] = drho;
    cp += w[i] * c->cp(c, Te);
    h += w[i] * c->h(c, Te);
    s += w[i] * c->s(c, Te);
    v += w[i] / rho;
    dv -= w[i] * drho / (rho * rho);
  }
  // One component keeps its own density and slope, unrounded by the volume sum.
  const double rhoE = nc == 1 ? cache->rho_i[0] : 1 / v;
  const double drho = nc == 1 ? cache->drhodT_i[0] : -rhoE * rhoE * dv;
  LiquidRangePoint r{rhoE, h, s, cp, -drho / rhoE, drho, 0, 0};
  // A liquid whose data set has no heat capacity still has a density and
  // transport; its cp, h and s are not answered.
  PureLiquidModel* missing = withoutHeatCapacity(model, w, Te);
  if (missing) {
    reportOnce(cache, LIQUID_REPORTED_NO_HEAT_CAPACITY,
               "The specific heat capacity of %s is not available: no specific heat capacity, enthalpy or "
               "entropy can be computed.\n",
               nameOf(missing));
    r.cp = r.h = r.s = 0;
  }
  LiquidRange_continue(&r, T, Te);
  if (!(r.d > 0) || !std::isfinite(r.d) || !std::isfinite(r.h) || !std::isfinite(r.s) || !std::isfinite(r.cp)) {
    KORVELLA_ERROR(contextOf(cache), kStateOperation, idOf(cache),
                   "The state of the mixture at %s K cannot be computed.\n", LiquidNumberText(T).c_str());
    return LIQUID_FAILED;
  }
  base->d = r.d;
  base->h = missing ? KORVELLA_LIQUID_UNKNOWN : r.h;
  base->s_pref = missing ? KORVELLA_LIQUID_UNKNOWN : r.s;
  base->cp = missing ? KORVELLA_LIQUID_UNKNOWN : r.cp;
  base->drhodT = r.drhodT;
  base->beta = r.beta;
  if (missing) base->unavailable |= LIQUID_NO_HEAT_CAPACITY | LIQUID_NO_DCPDT;

  if (base->computeDerivatives) {
    bool complete = true;
    for (int i = 0; i < nc; ++i)
      if (present(w, i) && (!components[i]->dcpdT || !components[i]->d2rhodT2)) complete = false;
    if (!complete) {
      reportOnce(cache, LIQUID_REPORTED_DERIVATIVES, "Derivatives are not supported by this property model.\n");
      base->dcpdT = base->d2rhodT2 = -1;
      base->unavailable |= LIQUID_NO_DCPDT | LIQUID_NO_D2RHODT2;
    } else if (T != Te) {
      base->dcpdT = missing ? -1 : 0;
      base->d2rhodT2 = 0;
    } else {
      double dcp = 0, d2v = 0;
      for (int i = 0; i < nc; ++i) {
        if (!present(w, i)) continue;
        PureLiquidModel* c = components[i];
        const double rho = cache->rho_i[i];
        const double dr = cache->drhodT_i[i];
        dcp += w[i] * c->dcpdT(c, Te);
        d2v += w[i] * (2 * dr * dr / (rho * rho * rho) - c->d2rhodT2(c, Te) / (rho * rho));
      }
      base->dcpdT = missing ? -1 : dcp;
      base->d2rhodT2 = 2 * drho * drho / base->d - base->d * base->d * d2v;
    }
  }
  base->T = T;
  return LIQUID_OK;
}

int computeEnthalpyState(const double* xi, LiquidBasePropertyCache* base, LiquidBaseModel* model,
                         double h) {
  if (PureLiquidModel* missing = withoutHeatCapacity(model, base->xi, base->T_min)) {
    KORVELLA_ERROR(contextOf(idealCache(base)), kEnthalpyOperation, idOf(idealCache(base)),
                   "The specific heat capacity of %s is not available: no temperature can be found for a "
                   "specific enthalpy.\n",
                   nameOf(missing));
    return LIQUID_FAILED;
  }
  return LiquidBaseModel_stateFromEnthalpy(xi, base, model, h, kEnthalpyOperation);
}

int computeTransport(LiquidBasePropertyCache* base, LiquidBaseModel* model) {
  IdealCache* cache = idealCache(base);
  PureLiquidModel** components = componentsOf(model);
  const int nc = model->nc;
  const double* w = base->xi;
  base->eta = base->nu = base->lambda = base->Pr = -1;
  const double Tt = std::clamp(base->T, base->T_min, base->T_max);
  const bool inside = base->T > base->T_min && base->T < base->T_max;

  bool etaKnown = true;
  bool lambdaKnown = true;
  double lnEta = 0;
  double U = 0;
  for (int i = 0; i < nc; ++i) {
    PureLiquidModel* c = components[i];
    if (!present(w, i)) {
      // Neutral values: weight and volume fraction 0 leave both rules alone.
      cache->eta_i[i] = cache->lambda_i[i] = 1;
      cache->v_i[i] = 0;
      continue;
    }
    const double eta = c->eta ? c->eta(c, Tt, cache->rho_i[i]) : -1;
    const double lambda = c->lambda ? c->lambda(c, Tt) : -1;
    cache->eta_i[i] = eta;
    cache->lambda_i[i] = lambda;
    if (!usable(eta)) {
      etaKnown = false;
      reportOnce(cache, LIQUID_REPORTED_NO_VISCOSITY, "The dynamic viscosity of %s is not available.\n", nameOf(c));
    }
    if (!usable(lambda)) {
      lambdaKnown = false;
      reportOnce(cache, LIQUID_REPORTED_NO_CONDUCTIVITY, "The thermal conductivity of %s is not available.\n",
                 nameOf(c));
    }
    const double weight = base->M > 0 ? cache->x[i] : w[i];
    if (etaKnown) lnEta += weight * std::log(eta);
    cache->v_i[i] = w[i] / cache->rho_i[i];
    U += cache->v_i[i];
  }
  for (int i = 0; i < nc; ++i) cache->phi_i[i] = cache->v_i[i] / U;
  if (etaKnown) base->eta = std::exp(lnEta);
  if (lambdaKnown) {
    double lambda = 0;
    for (int i = 0; i < nc; ++i)
      for (int j = 0; j < nc; ++j)
        lambda += cache->phi_i[i] * cache->phi_i[j] * 2 /
                  (1 / cache->lambda_i[i] + 1 / cache->lambda_i[j]);
    base->lambda = lambda;
  }
  if (etaKnown) base->nu = base->eta / base->d;
  if (etaKnown && lambdaKnown && usable(base->cp)) base->Pr = base->eta * base->cp / base->lambda;

  if (!base->computeDerivatives) return LIQUID_OK;
  bool complete = true;
  for (int i = 0; i < nc; ++i)
    if (present(w, i) && (!components[i]->detadT || !components[i]->dlambdadT)) complete = false;
  if (!complete) {
    reportOnce(cache, LIQUID_REPORTED_TRANSPORT_DERIVATIVES,
               "Derivatives of transport properties are not supported by this property model.\n");
    base->detadT = base->dlambdadT = -1;
    base->unavailable |= LIQUID_NO_DETADT | LIQUID_NO_DLAMBDADT;
    return LIQUID_OK;
  }
  if (!etaKnown) {
    base->detadT = -1;
    base->unavailable |= LIQUID_NO_DETADT;
  }
  if (!lambdaKnown) {
    base->dlambdadT = -1;
    base->unavailable |= LIQUID_NO_DLAMBDADT;
  }
  if (!inside) {
    if (etaKnown) base->detadT = 0;
    if (lambdaKnown) base->dlambdadT = 0;
    return LIQUID_OK;
  }
  // Exact slopes of the two mixing rules: ln eta linear in the ln eta_i with
  // constant weights; the conductivity through the lambda_i and, by the
  // component densities, through the volume fractions.
  double dlnEta = 0;
  double dU = 0;
  for (int i = 0; i < nc; ++i) {
    PureLiquidModel* c = components[i];
    if (!present(w, i)) {
      cache->dlambdadT_i[i] = 0;
      continue;
    }
    const double weight = base->M > 0 ? cache->x[i] : w[i];
    if (etaKnown)
      dlnEta += weight * c->detadT(c, Tt, cache->rho_i[i], cache->drhodT_i[i], cache->eta_i[i]) /
                cache->eta_i[i];
    cache->dlambdadT_i[i] = c->dlambdadT(c, Tt);
    dU -= w[i] * cache->drhodT_i[i] / (cache->rho_i[i] * cache->rho_i[i]);
  }
  if (etaKnown) base->detadT = base->eta * dlnEta;
  if (lambdaKnown) {
    double dlambda = 0;
    for (int i = 0; i < nc; ++i) {
      const double dvi = -w[i] * cache->drhodT_i[i] / (cache->rho_i[i] * cache->rho_i[i]);
      const double dphi_i = (dvi - cache->phi_i[i] * dU) / U;
      for (int j = 0; j < nc; ++j) {
        const double dvj = -w[j] * cache->drhodT_i[j] / (cache->rho_i[j] * cache->rho_i[j]);
        const double dphi_j = (dvj - cache->phi_i[j] * dU) / U;
        const double li = cache->lambda_i[i];
        const double lj = cache->lambda_i[j];
        const double L = 2 * li * lj / (li + lj);
        const double dL = 2 * (lj * lj * cache->dlambdadT_i[i] + li * li * cache->dlambdadT_i[j]) /
                          ((li + lj) * (li + lj));
        dlambda += (dphi_i * cache->phi_i[j] + cache->phi_i[i] * dphi_j) * L +
                   cache->phi_i[i] * cache->phi_i[j] * dL;
      }
    }
    base->dlambdadT = dlambda;
  }
  return LIQUID_OK;
}

void destroyCache(LiquidBasePropertyCache* base) {
  if (!base) return;
  std::free(idealCache(base)->x);
  LiquidBasePropertyCache_destroy(base);
}

LiquidBasePropertyCache* constructCache(CallbackFunctions* context, int instanceId, LiquidBaseModel* model) {
  auto* cache = static_cast<IdealCache*>(std::calloc(1, sizeof(IdealCache)));
  if (!cache) return nullptr;
  const int nc = model->nc > 0 ? model->nc : 1;
  double* block = static_cast<double*>(std::malloc(sizeof(double) * nc * kArrays));
  if (!LiquidBasePropertyCache_initialize(context, instanceId, &cache->base, model) || !block) {
    std::free(block);
    LiquidBasePropertyCache_destroy(&cache->base);
    return nullptr;
  }
  for (int i = 0; i < nc * kArrays; ++i) block[i] = KORVELLA_LIQUID_UNKNOWN;
  double** arrays[kArrays] = {&cache->x,     &cache->M_i,   &cache->rho_i,
                              &cache->drhodT_i, &cache->eta_i, &cache->phi_i,
                              &cache->v_i,   &cache->lambda_i, &cache->dlambdadT_i};
  for (int k = 0; k < kArrays; ++k) *arrays[k] = block + k * nc;
  cache->rangeState = LIQUID_RANGE_INSIDE;
  cache->copyXiVector = copyXiVector;
  cache->base.destroy = destroyCache;
  // A composition that no request changes is settled once, here.
  if (cache->base.fixedComposition || model->nc == 1) {
    const double* xi = cache->base.fixedComposition || !model->xiDefault ? cache->base.xi : model->xiDefault;
    if (computeComposition(xi, &cache->base, model)) cache->base.compositionValid = 1;
  }
  return &cache->base;
}

LiquidInfoStruct* getInfo(LiquidInfoStruct* destination, LiquidBaseModel* model) {
  if (!destination) return destination;
  PureLiquidModel* only = model && model->nc == 1 ? componentsOf(model)[0] : nullptr;
  if (only && only->getInfoStruct) return only->getInfoStruct(destination, only);
  LiquidInfoStruct_clear(destination);
  return destination;
}

void destroyModel(LiquidBaseModel* model) {
  if (!model) return;
  if (IdealData* data = dataOf(model)) {
    for (int i = 0; i < model->nc; ++i) PureLiquidModel_release(data->components[i]);
    std::free(data->components);
    std::free(data->reach);
    std::free(data);
  }
  model->kindData = nullptr;
  LiquidBaseModel_destroy(model);
}

}  // namespace

int LM_LiquidIdealModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* /*context*/) {
  if (!information) return 0;
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  for (size_t i = 0; i < count; ++i)
    if (!PureLiquidModelFactory_isValidModel(information->get(information, i))) return 0;
  information->ncAutodetect = count;
  return 1;
}

LiquidBaseModel* LM_LiquidIdealModel_construct(Korvella_CMediumMixtureInformation* information,
                                               CallbackFunctions* context) {
  if (!information || information->ncAutodetect == 0 || information->ncAutodetect == KORVELLA_NPOS)
    return nullptr;
  PureLiquidModel** components = PureLiquidModelFactory_constructModels(information, context);
  if (!components) return nullptr;
  return LM_LiquidIdealModel_constructWithComponents(information, components, context);
}

LiquidBaseModel* LM_LiquidIdealModel_constructWithComponents(
    Korvella_CMediumMixtureInformation* information, PureLiquidModel** components,
    CallbackFunctions* context) {
  auto* model = static_cast<LiquidBaseModel*>(std::calloc(1, sizeof(LiquidBaseModel)));
  auto* data = static_cast<IdealData*>(std::calloc(1, sizeof(IdealData)));
  const bool headReady = model && LiquidBaseModel_initialize(model, information);
  if (!model || !components || !data) {
    std::free(model);
    std::free(data);
    for (size_t i = 0; components && information && i < information->ncAutodetect; ++i)
      PureLiquidModel_release(components[i]);
    std::free(components);
    return nullptr;
  }
  data->components = components;
  model->kindData = data;
  model->destroy = destroyModel;
  if (!headReady || model->nc == 0) {
    destroyModel(model);
    return nullptr;
  }
  model->Cache_construct = constructCache;
  model->T_min = 1e-20;
  model->T_max = 1e30;
  double lowest = 1e30, highest = 1e-20;
  for (int i = 0; i < model->nc; ++i) {
    model->T_min = std::max(model->T_min, components[i]->T_min);
    model->T_max = std::min(model->T_max, components[i]->T_max);
    lowest = std::min(lowest, components[i]->T_min);
    highest = std::max(highest, components[i]->T_max);
  }
  // A mixture's limits are means of its components', never beyond the
  // lowest and the highest of them: how far each component answers past its
  // own range is found once here, not at every new composition.
  data->reach = static_cast<double*>(std::calloc(2 * static_cast<size_t>(model->nc), sizeof(double)));
  if (!data->reach) {
    destroyModel(model);
    return nullptr;
  }
  for (int i = 0; i < model->nc; ++i) {
    PureLiquidModel* c = components[i];
    data->reach[2 * i] = lowest < c->T_min ? lastAnswered(c, c->T_min, lowest) : c->T_min;
    data->reach[2 * i + 1] = highest > c->T_max ? lastAnswered(c, c->T_max, highest) : c->T_max;
  }
  model->computeState_Txi = computeTemperatureState;
  model->computeState_hxi = computeEnthalpyState;
  model->computeState_xi = computeComposition;
  model->computeSpecificEnthalpyResiduum_T = enthalpyResidual;
  model->computeTransportProperties = computeTransport;
  model->getInfoStruct = model->nc == 1 && components[0]->getInfoStruct ? getInfo : nullptr;
  Korvella_CNewton_initialize(model->newton, enthalpyResidual, 1e-13, 1e-13);
  model->p_ref = 500000;
  model->cache = constructCache(context, get_mediumPointer_ID(), model);
  inc_mediumPointer_ID();
  if (!model->cache) {
    destroyModel(model);
    return nullptr;
  }
  return model;
}
