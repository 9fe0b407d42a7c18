// A nanofluid: a base liquid carrying a fixed mass fraction of solid
// particles. The base liquid is a liquid model of its own with its own cache;
// the particles weight cp, h and s by mass and the density by volume, and
// one of three correlations each gives viscosity and conductivity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_kinds.h"
#include "liquid/liquid_range.h"

namespace {

constexpr const char* kApplicable = "LM_LiquidNanoModel::thisModelMightBeApplicable";
constexpr const char* kParameters = "LM_LiquidNanoModel::parseParameters";
constexpr const char* kState = "LM_LiquidNanoModel::computeState_Txi";
constexpr double kT0 = 273.15;           // particle h and s are zero here
constexpr double kBoltzmann = 1.381e-23;  // J/K
constexpr double kParticleDiameter = 3e-8;  // m
// Below this particle volume fraction three of the correlations return the base liquid's value
// unchanged.
constexpr double kSmallPhi = 1e-9;

struct NanoModel;
struct NanoCache;
using Correlation = double (*)(NanoCache* cache, NanoModel* model);

// base must stay the first member, since nanoModel casts between the two pointer types. The block
// comes from calloc, so an owned pointer that was not reached yet is null and destroyModel can run
// on a half-built model.
struct NanoModel {
  LiquidBaseModel base;
  LiquidBaseModel* liquid;  // the base liquid, owned
  char* type;               // particle type, upper-cased
  double rho_p;
  double cp_p;
  double lambda_p;
  double c;
  double sConstant;  // cp_p ln 273.15
  // Both pointers are set by readParticle, which refuses the model when a name selects no
  // correlation; computeTransport therefore calls them without a test.
  Correlation eta;
  Correlation lambda;
};

// As in NanoModel, base comes first for the cast. The nested cache holds the base liquid's last
// state, which the correlations read directly.
struct NanoCache {
  LiquidBasePropertyCache base;
  LiquidBasePropertyCache* liquid;  // the base liquid's cache, owned
  // Volume fraction of the particles in the last state. computeState_Txi writes it and the
  // correlations read it, so the state has to be computed before the transport properties.
  double phi;
};

NanoModel* nanoModel(LiquidBaseModel* m) { return reinterpret_cast<NanoModel*>(m); }
NanoCache* nanoCache(LiquidBasePropertyCache* c) { return reinterpret_cast<NanoCache*>(c); }
CallbackFunctions* contextOf(NanoCache* c) { return LiquidBasePropertyCache_context(&c->base); }
int idOf(NanoCache* c) { return LiquidBasePropertyCache_instanceId(&c->base); }

// The base liquid is a single component to its own model, so its mass fraction is 1 whatever the
// particle content.
const double kOne[1] = {1.0};

bool isType(const NanoModel* m, const char* type) { return std::strcmp(m->type, type) == 0; }

// ---- correlations ----------------------------------------------------------------------

double etaEinstein(NanoCache* c, NanoModel*) { return (1 + 2.5 * c->phi) * c->liquid->eta; }
// At phi = 0.01 the factor is 1 + 0.073 + 0.0123 = 1.0853, against 1.025 from the Einstein form.
double etaWang(NanoCache* c, NanoModel*) { return (1 + 7.3 * c->phi + 123 * c->phi * c->phi) * c->liquid->eta; }

// Serves both as the table of constants and as the test for supported particle types: readParticle
// calls it only for the result and refuses the model on false.
bool vajjhaConstants(const NanoModel* m, double* A, double* B) {
  if (isType(m, "AL2O3")) {
    *A = 0.983;
    *B = 12.959;
  } else if (isType(m, "CUO")) {
    *A = 0.9197;
    *B = 22.8539;
  } else {
    return false;
  }
  return true;
}

double etaVajjha(NanoCache* c, NanoModel* m) {
  double A = 0, B = 0;
  if (!vajjhaConstants(m, &A, &B)) return 0;  // refused at construction
  // Without this the limit would be wrong: at phi = 0 the formula gives A times the base
  // viscosity, 0.983 of it for AL2O3, instead of the viscosity itself.
  if (c->phi < kSmallPhi) return c->liquid->eta;
  // For AL2O3 at phi = 0.02 the factor is 0.983 * exp(0.25918), about 1.274.
  return A * std::exp(B * c->phi) * c->liquid->eta;
}

double lambdaLinear(NanoCache* c, NanoModel* m) { return (1 - c->phi) * c->liquid->lambda + c->phi * m->lambda_p; }

double lambdaHamiltonCrosser(NanoCache* c, NanoModel* m) {
  const double lb = c->liquid->lambda, lp = m->lambda_p, phi = c->phi;
  if (phi < kSmallPhi) return lb;
  // With lb = 0.6, lp = 30 and phi = 0.02 this is 0.6 * 32.376 / 30.612, about 0.635. For lp = lb
  // the fraction is 1 and the base value comes back.
  return lb * (2 * lb + lp - 2 * phi * (lb - lp)) / (2 * lb + lp + phi * (lb - lp));
}

bool kooKleinstreuerSupported(const NanoModel* m) {
  return isType(m, "AL2O3") || isType(m, "ZNO") || isType(m, "CUO");
}

// The Hamilton-Crosser value plus a Brownian term. The term uses density and heat capacity of the
// base liquid, not of the mixture, so both must stand in the nested cache from the same state.
double lambdaKooKleinstreuer(NanoCache* c, NanoModel* m) {
  if (!kooKleinstreuerSupported(m)) return 0;  // refused at construction
  const double phi = c->phi;
  // The guard also keeps the negative powers below away from phi = 0, where they would be
  // infinite.
  if (phi < kSmallPhi) return c->liquid->lambda;
  // Beyond the range the liquid is held at the limit; the Brownian term,
  // growing as T^1.5, would not be.
  const double T = std::clamp(c->base.T, c->base.T_min, c->base.T_max);
  // The power is taken of the fraction in percent: at phi = 0.01 its base is 1 and betaP is just
  // the leading factor. ZNO shares the second set with AL2O3.
  const double betaP = isType(m, "CUO") ? 9.881 * std::pow(100 * phi, -0.9446)
                                        : 8.4407 * std::pow(100 * phi, -1.07304);
  // f is a small difference of nearly equal terms: at phi = 0.01 and T = 300 K it is about
  // 0.004612 - 0.000307 - 0.003911 = 0.000394. Rounding the constants would change it noticeably.
  const double f = (0.028217 * phi + 0.003917) * T / kT0 - 0.030669 * phi - 0.00391123;
  return lambdaHamiltonCrosser(c, m) + 5e4 * betaP * phi * c->liquid->d * c->liquid->cp *
                                           std::sqrt(kBoltzmann * T / (m->rho_p * kParticleDiameter)) * f;
}

struct Named {
  long long index;
  const char* name;
  Correlation function;
};
// Names in both tables must be upper case, because correlationNamed converts only the requested
// name before comparing.
const Named LM_LiquidNanoModel_etaFcns[] = {
    {0, "EINSTEIN", etaEinstein}, {1, "WANG", etaWang}, {2, "VAJJHA", etaVajjha}};
const Named LM_LiquidNanoModel_lambdaFcns[] = {{0, "LINEAR", lambdaLinear},
                                               {1, "HAMILTON-CROSSER", lambdaHamiltonCrosser},
                                               {2, "KOO-KLEINSTREUER", lambdaKooKleinstreuer}};

// Converts the ASCII letters only, independent of the locale; a null text becomes an empty string.
std::string upper(const char* text) {
  std::string s = text ? text : "";
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// The correlation a name selects (compared without regard to case); NULL for
// an unknown name.
template <size_t N>
Correlation correlationNamed(const Named (&table)[N], const char* name) {
  const std::string wanted = upper(name);
  for (const Named& row : table)
    if (wanted == row.name) return row.function;
  return nullptr;
}

// ---- states ----------------------------------------------------------------------------

// The base liquid's state at T on its own cache; false when it fails.
bool baseState(NanoCache* c, NanoModel* m, double T) {
  // This one call fills everything the mixture needs from the base liquid; constructCache switched
  // on transport in the nested cache for that reason.
  m->liquid->setState_Txi(kOne, c->liquid, m->liquid, T);
  // A density that is zero, negative or NaN counts as failure too, since the mixing rules divide
  // by it.
  return c->liquid->validityLevel != LIQUID_LEVEL_FAILED && c->liquid->d > 0;
}

// Ratio of the particle volume c / rho_p to the total volume c / rho_p + (1 - c) / rho_b,
// multiplied through by both densities. With c = 0.1, rho_b = 1000 and rho_p = 4000 it is 100 /
// 3700, about 0.027, and the mixture density becomes about 1081.
double volumeFraction(const NanoModel* m, double rho_b) {
  return m->c * rho_b / ((1 - m->c) * m->rho_p + m->c * rho_b);
}

// Mass-weighted enthalpy; the particle share is linear in T and zero at kT0. States, residual and
// enthalpy bounds all use this function, so that T(h) inverts exactly the h that is reported.
double mixedH(const NanoModel* m, double h_b, double T) { return (1 - m->c) * h_b + m->c * m->cp_p * (T - kT0); }

// Gives h(T) of the nanofluid and its slope for the Newton solver. The context is the nanofluid's
// cache, from which the model is found; the base liquid is asked with its own nested cache. The
// slope must match mixedH, so a change to one needs the same change to the other.
void enthalpyResidual(void* context, double* f, double* dfdT, double T) {
  NanoCache* c = nanoCache(static_cast<LiquidBasePropertyCache*>(context));
  NanoModel* m = nanoModel(LiquidBasePropertyCache_model(&c->base));
  double fb = 0, dfb = 0;
  m->liquid->computeSpecificEnthalpyResiduum_T(c->liquid, &fb, &dfb, T);
  *f = mixedH(m, fb, T);
  *dfdT = (1 - m->c) * dfb + m->c * m->cp_p;
}

// The base liquid is evaluated first, then its values are mixed with the particles' into this
// cache. The fractions argument is ignored, since the mass fraction sits in the model.
int computeState_Txi(const double* /*xi*/, LiquidBasePropertyCache* base, LiquidBaseModel* model, double T) {
  NanoCache* c = nanoCache(base);
  NanoModel* m = nanoModel(model);
  if (base->computeDerivatives) {
    // The bit in reported limits the message to the first request on a cache; the state itself is
    // still computed, with the derivatives marked as unavailable.
    if (!(base->reported & LIQUID_REPORTED_DERIVATIVES)) {
      base->reported |= LIQUID_REPORTED_DERIVATIVES;
      KORVELLA_ERROR(contextOf(c), kState, idOf(c), "Derivatives are not available for Nano mediums.\n");
    }
    base->dcpdT = base->d2rhodT2 = base->detadT = base->dlambdadT = -1;
    base->unavailable |= LIQUID_NO_DCPDT | LIQUID_NO_D2RHODT2 | LIQUID_NO_DETADT | LIQUID_NO_DLAMBDADT;
  }
  // Leaves before any mixed value is written, so density, enthalpy and T here keep what they held
  // before.
  if (!baseState(c, m, T)) return LIQUID_FAILED;
  const LiquidBasePropertyCache* b = c->liquid;
  const double phi = volumeFraction(m, b->d);
  const double cc = m->c;
  // Weighting density by volume is the same as adding specific volumes by mass: 0.9 / 1000 + 0.1 /
  // 4000 = 0.000925, and its inverse is the 1081 of the example above.
  base->d = (1 - phi) * b->d + phi * m->rho_p;
  // The particle mass fraction is what stays fixed when T changes, not phi:
  // the specific volumes add, 1/d = (1 - c)/rho_b + c/rho_p, so the
  // particles only dilute the base liquid's expansion, beta = (1 - phi)
  // beta_b. Outside the base's range this holds like every other value
  // (0 slope, beta at the limit).
  base->beta = (1 - phi) * b->beta;
  // Derivative of 1/d = (1 - c)/rho_b + c/rho_p: it gives (1 - c) (d/rho_b)^2 times the base
  // slope, and (1 - c) d/rho_b equals 1 - phi.
  base->drhodT = (1 - phi) * b->drhodT * base->d / b->d;
  // A base liquid without heat capacity still gives a density, so the state is not refused; only
  // cp and what is integrated from it are marked unknown.
  if (b->unavailable & LIQUID_NO_HEAT_CAPACITY) {
    base->cp = base->h = base->s_pref = KORVELLA_LIQUID_UNKNOWN;
    base->unavailable |= LIQUID_NO_HEAT_CAPACITY | LIQUID_NO_DCPDT;
  } else {
    base->cp = (1 - cc) * b->cp + cc * m->cp_p;
    base->h = mixedH(m, b->h, T);
    // The particle share is cp_p ln(T / 273.15), with the logarithm of 273.15 taken once at
    // construction.
    base->s_pref = (1 - cc) * b->s_pref + cc * (m->cp_p * std::log(T) - m->sConstant);
  }
  c->phi = phi;
  base->T = T;
  // Written so that a NaN density fails as well. h and s are judged only when a heat capacity
  // exists, because otherwise they hold the unknown marker on purpose.
  if (!std::isfinite(base->d) || !(base->d > 0) || !std::isfinite(base->beta) ||
      (!(base->unavailable & LIQUID_NO_HEAT_CAPACITY) && (!std::isfinite(base->h) || !std::isfinite(base->s_pref)))) {
    KORVELLA_ERROR(contextOf(c), kState, idOf(c), "The state of the nanofluid at %s K cannot be computed.\n",
                   LiquidNumberText(T).c_str());
    return LIQUID_FAILED;
  }
  return LIQUID_OK;
}

int computeState_hxi(const double* xi, LiquidBasePropertyCache* base, LiquidBaseModel* model, double h) {
  return LiquidBaseModel_stateFromEnthalpy(xi, base, model, h, "LM_LiquidNanoModel::computeState_hxi");
}

// The composition is fixed by the name; the enthalpy bounds are the
// nanofluid's own, so that T(h) beyond the limits continues its h.
int computeState_xi(const double* xi, LiquidBasePropertyCache* base, LiquidBaseModel* model) {
  NanoCache* c = nanoCache(base);
  NanoModel* m = nanoModel(model);
  // constructCache sets nXi to 1, and with that value a fraction passed in changes nothing here.
  if (base->nXi > 1 && xi && (xi[0] != base->xi[0] || std::isnan(base->xi[0]))) base->xi[0] = xi[0];
  base->T_min = model->T_min;
  base->T_max = model->T_max;
  base->M = -1;
  double f = 0, cp = 0;
  // The base liquid's residual function returns its enthalpy in f; the slope in cp is required by
  // the signature and not used.
  m->liquid->computeSpecificEnthalpyResiduum_T(c->liquid, &f, &cp, model->T_min);
  base->h_Tmin = mixedH(m, f, model->T_min);
  m->liquid->computeSpecificEnthalpyResiduum_T(c->liquid, &f, &cp, model->T_max);
  base->h_Tmax = mixedH(m, f, model->T_max);
  return std::isfinite(base->h_Tmin) && std::isfinite(base->h_Tmax) ? LIQUID_OK : LIQUID_FAILED;
}

// Works from the nested cache and from phi, d and cp of this cache, so it belongs after a
// successful computeState_Txi.
int computeTransport(LiquidBasePropertyCache* base, LiquidBaseModel* model) {
  NanoCache* c = nanoCache(base);
  NanoModel* m = nanoModel(model);
  base->eta = base->nu = base->lambda = base->Pr = -1;
  const LiquidBasePropertyCache* b = c->liquid;
  // Missing transport data of the base liquid is no failure: the four values stay at -1 and the
  // thermal state remains usable. The negated tests catch NaN too.
  if (!(b->eta > 0) || !(b->lambda > 0)) return LIQUID_OK;
  base->eta = m->eta(c, m);
  base->nu = base->eta / base->d;
  base->lambda = m->lambda(c, m);
  // Pr needs a heat capacity and keeps its -1 without one, while eta, nu and lambda are still
  // given.
  if (!(base->unavailable & LIQUID_NO_HEAT_CAPACITY)) base->Pr = base->eta * base->cp / base->lambda;
  return LIQUID_OK;
}

// ---- life cycle ------------------------------------------------------------------------

void destroyCache(LiquidBasePropertyCache* base) {
  // The nested cache goes first, through its own destroy pointer if it has one, and then the outer
  // block. A null nested cache is accepted, which constructCache relies on when it backs out.
  if (!base) return;
  NanoCache* c = nanoCache(base);
  if (c->liquid) {
    if (c->liquid->destroy)
      c->liquid->destroy(c->liquid);
    else
      LiquidBasePropertyCache_destroy(c->liquid);
  }
  c->liquid = nullptr;
  LiquidBasePropertyCache_destroy(base);
}

LiquidBasePropertyCache* constructCache(CallbackFunctions* context, int instanceId, LiquidBaseModel* model) {
  NanoModel* m = nanoModel(model);
  auto* c = static_cast<NanoCache*>(std::calloc(1, sizeof(NanoCache)));
  if (!c) return nullptr;
  if (!LiquidBasePropertyCache_initialize(context, instanceId, &c->base, model)) {
    // destroyCache is not needed yet: the nested cache has not been constructed at this point.
    LiquidBasePropertyCache_destroy(&c->base);
    return nullptr;
  }
  c->base.destroy = destroyCache;
  // The name fixes the particle fraction: the host passes no fractions.
  c->base.fixedComposition = 1;
  c->base.nXi = 1;
  if (model->xiDefault)
    Korvella_CUtilities_copyMassFraction(model->xiDefault, c->base.xi, static_cast<size_t>(model->nc));
  // The nested cache is built by the base liquid's own constructor and tied to that model, so
  // m->liquid has to outlive it.
  c->liquid = m->liquid->Cache_construct(context, instanceId, m->liquid);
  if (!c->liquid) {
    destroyCache(&c->base);
    return nullptr;
  }
  // Needed whether or not the host asks for transport properties, as every viscosity and
  // conductivity correlation starts from the base liquid's value.
  c->liquid->computeTransport = 1;
  c->phi = 0;
  // Fills the limits and enthalpy bounds at once. If it fails the cache is still returned, only
  // without the mark of a valid composition.
  if (computeState_xi(c->base.xi, &c->base, model)) c->base.compositionValid = 1;
  return &c->base;
}

// The order matters: the cache contains a cache of the base liquid and goes before that liquid,
// and the common base part goes last. Pointers are cleared as they are released, so nothing later
// meets a dangling one.
void destroyModel(LiquidBaseModel* model) {
  if (!model) return;
  NanoModel* m = nanoModel(model);
  if (m->base.cache) {
    m->base.cache->destroy(m->base.cache);
    m->base.cache = nullptr;
  }
  if (m->liquid && m->liquid->destroy) m->liquid->destroy(m->liquid);
  m->liquid = nullptr;
  std::free(m->type);
  m->type = nullptr;
  LiquidBaseModel_destroy(model);
}

// An exact, case-sensitive comparison of library and medium name.
bool isParticle(Korvella_CMediumInformation* component) {
  return component && component->library && component->medium && std::strcmp(component->library, "KORVELLA") == 0 &&
         std::strcmp(component->medium, "NANO") == 0;
}

// The order of the names is their priority: with both D and RHO given, D is used. Null means that
// none of them is present.
const double* firstParameter(Korvella_CMediumInformation* component, std::initializer_list<const char*> names,
                             CallbackFunctions* context) {
  for (const char* name : names)
    if (const double* v = component->getDoubleParameter(component, name, 0, context)) return v;
  return nullptr;
}

const char* firstString(Korvella_CMediumInformation* component, std::initializer_list<const char*> names,
                        CallbackFunctions* context) {
  for (const char* name : names)
    if (const char* v = component->getStringParameter(component, name, 0, context)) return v;
  return nullptr;
}

// Reads and checks the particle parameters; false (with a message) refuses.
bool readParticle(NanoModel* m, Korvella_CMediumInformation* particle, CallbackFunctions* context) {
  const double* cp = firstParameter(particle, {"CP"}, context);
  const double* rho = firstParameter(particle, {"D", "RHO", "DENSITY"}, context);
  const double* lambda = firstParameter(particle, {"LAMBDA"}, context);
  m->cp_p = cp ? *cp : -1;
  m->rho_p = rho ? *rho : -1;
  m->lambda_p = lambda ? *lambda : -1;
  // The fraction was stored by thisModelMightBeApplicable, already converted from percent; -1
  // stands for absent and is refused below, like the other three.
  m->c = m->base.information->customModelInfo->getDouble(m->base.information->customModelInfo, kKeycNano, -1);
  // The negated comparisons refuse NaN along with negative values.
  if (!(m->rho_p >= 0) || !(m->cp_p >= 0) || !(m->c >= 0) || !(m->lambda_p >= 0)) {
    KORVELLA_FATAL(context, kParameters, -2,
                   "At least one of the required parameters (d=%g, cp=%g, c=%g or lambda=%g) is missing!\n",
                   m->rho_p, m->cp_p, m->c, m->lambda_p);
    return false;
  }
  // Reached with a concentration of 100, which passes the applicability test and becomes c = 1.
  if (!(m->c < 1)) {
    KORVELLA_FATAL(context, kParameters, -2, "A nanofluid of 100 %% particles has no base liquid.\n");
    return false;
  }
  // Zero passed the test above but cannot be used here: rho_p is a divisor in the correlations and
  // in 1/d. A heat capacity of 0 is allowed.
  if (!(m->rho_p > 0) || !(m->lambda_p > 0) || !std::isfinite(m->rho_p) || !std::isfinite(m->lambda_p) ||
      !std::isfinite(m->cp_p)) {
    KORVELLA_FATAL(context, kParameters, -2,
                   "The particle density (%g) and thermal conductivity (%g) must be finite and above 0.\n",
                   m->rho_p, m->lambda_p);
    return false;
  }
  const char* type = particle->getStringParameter(particle, "TYPE", 0, context);
  // Stored in upper case because isType compares exactly. The copy belongs to the model and is
  // freed in destroyModel.
  m->type = Gb_strdup(upper(type ? type : "GENERIC").c_str());
  if (!m->type) return false;
  m->eta = etaEinstein;
  m->lambda = lambdaLinear;
  if (const char* name = firstString(particle, {"ETAMETHOD", "ETAFCN"}, context)) {
    m->eta = correlationNamed(LM_LiquidNanoModel_etaFcns, name);
    if (!m->eta) {
      KORVELLA_FATAL(context, kParameters, -2,
                     "Unknown viscosity method \"%s\". Valid methods are EINSTEIN, WANG and VAJJHA.\n", name);
      return false;
    }
  }
  if (const char* name = firstString(particle, {"LAMBDAMETHOD", "LAMBDAFCN"}, context)) {
    m->lambda = correlationNamed(LM_LiquidNanoModel_lambdaFcns, name);
    if (!m->lambda) {
      KORVELLA_FATAL(context, kParameters, -2,
                     "Unknown thermal conductivity method \"%s\". Valid methods are LINEAR, HAMILTON-CROSSER and "
                     "KOO-KLEINSTREUER.\n",
                     name);
      return false;
    }
  }
  // Type and methods can only be checked against each other once both are read. Refusing here is
  // what keeps the 0 that the unsupported branches return from appearing as a property; A and B
  // are discarded.
  double A = 0, B = 0;
  if (m->eta == etaVajjha && !vajjhaConstants(m, &A, &B)) {
    KORVELLA_FATAL(context, "LM_LiquidNanoModel::calcEta_Vajjha", -2,
                   "Vajjha viscosity calculation method does not support specified nano particle type! Please choose "
                   "different calculation method or a supported particle type.\n");
    return false;
  }
  if (m->lambda == lambdaKooKleinstreuer && !kooKleinstreuerSupported(m)) {
    KORVELLA_FATAL(context, "LM_LiquidNanoModel::calcLambda_KooKleinstreuer", -2,
                   "Koo-Kleinstreuer thermal conductivity calculation method does not support specified nano "
                   "particle type! Please choose different calculation method or a supported particle type.\n");
    return false;
  }
  m->sConstant = m->cp_p * std::log(kT0);
  return true;
}

}  // namespace

int LM_LiquidNanoModel_holdsParticles(Korvella_CMediumMixtureInformation* information) {
  if (!information) return 0;
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  for (size_t i = 0; i < count; ++i)
    if (isParticle(information->get(information, i))) return 1;
  return 0;
}

// Besides answering, this prepares the information for construction: it stores the particle index
// and the mass fraction that LM_LiquidNanoModel_construct and readParticle read back. A name
// without particles gets 0 with no message.
int LM_LiquidNanoModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                  CallbackFunctions* context) {
  if (!information) return 0;
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  long particleIndex = -1;
  size_t liquids = 0;
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* component = information->get(information, i);
    if (isParticle(component)) {
      particleIndex = static_cast<long>(i);
    } else if (!PureLiquidModelFactory_isValidModel(component)) {
      return 0;
    } else {
      ++liquids;
    }
  }
  if (particleIndex < 0) return 0;
  // From here on the name does contain particles, so each refusal is reported.
  if (liquids != 1) {
    KORVELLA_FATAL(context, kApplicable, -2, "A nanofluid needs exactly one base liquid, the name gives %zu.\n",
                   liquids);
    return 0;
  }
  Korvella_CMediumInformation* particle = information->get(information, static_cast<size_t>(particleIndex));
  information->ncAutodetect = 2;
  information->customModelInfo->setDouble(information->customModelInfo, kKeyNanoIndex,
                                          static_cast<double>(particleIndex));
  const double* value = firstParameter(particle, {"C", "CONCENTRATION", "XI", "XINANO"}, context);
  if (!value) {
    KORVELLA_FATAL(context, kApplicable, -2, "Nano particle Concentration has to be provided!\n");
    return 0;
  }
  double c = *value;
  if (c > 100) {
    KORVELLA_FATAL(context, kApplicable, -2, "Nano particle Concentration > 100%%!\n");
    return 0;
  }
  // Values from 1 up are percent, smaller ones are fractions: 5 and 0.05 both give 0.05, while 1
  // gives 0.01. Negative values and NaN pass through and are refused by readParticle.
  if (c >= 1) c /= 100;
  information->customModelInfo->setDouble(information->customModelInfo, kKeycNano, c);
  information->ncAutodetect = 2;
  const double composition[2] = {c, 1 - c};
  information->setNameComposition(information, composition, 2, TCVT_MassFraction, 0);
  return 1;
}

LiquidBaseModel* LM_LiquidNanoModel_construct(Korvella_CMediumMixtureInformation* information,
                                              CallbackFunctions* context) {
  if (!information) return nullptr;
  // The default of -1 makes construction fail when the applicability test has not stored an index;
  // the comparison below also rejects NaN before the cast to size_t.
  const double index = information->customModelInfo->getDouble(information->customModelInfo, kKeyNanoIndex, -1);
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  if (!(index >= 0 && index < static_cast<double>(count)) || count != 2) return nullptr;
  const size_t particleIndex = static_cast<size_t>(index);
  auto* m = static_cast<NanoModel*>(std::calloc(1, sizeof(NanoModel)));
  if (!m) return nullptr;
  if (!LiquidBaseModel_initialize(&m->base, information)) {
    LiquidBaseModel_destroy(&m->base);
    return nullptr;
  }
  m->base.destroy = destroyModel;
  // The base liquid from its own name, without the particles.
  Korvella_CMediumInformation* baseComponent = information->get(information, particleIndex == 0 ? 1 : 0);
  // The base liquid gets an information object of its own, made from the component's raw name. It
  // is temporary, but may be released only after the factory has read it.
  Korvella_CMediumMixtureInformation* baseName =
      Korvella_CMediumMixtureInformation_construct(baseComponent->rawName, context);
  if (baseName && baseName->processParameters(baseName, context))
    m->liquid = LiquidModelFactory_construct(baseName, kOne, 1, context, LIQUID_KIND_NONE);
  if (baseName) baseName->destroy(baseName);
  // readParticle runs only when the base liquid exists. Either failure ends in destroyModel, which
  // handles whatever part has been built.
  if (!m->liquid || !readParticle(m, information->get(information, particleIndex), context)) {
    destroyModel(&m->base);
    return nullptr;
  }
  // The particles set no temperature limits, so the base liquid's range is the nanofluid's.
  m->base.T_min = m->liquid->T_min;
  m->base.T_max = m->liquid->T_max;
  m->base.getInfoStruct = nullptr;
  m->base.nc = 2;
  m->base.computeState_Txi = computeState_Txi;
  m->base.computeState_hxi = computeState_hxi;
  m->base.computeState_xi = computeState_xi;
  m->base.computeSpecificEnthalpyResiduum_T = enthalpyResidual;
  m->base.computeTransportProperties = computeTransport;
  m->base.Cache_construct = constructCache;
  m->base.p_ref = 500000;
  // The solver gets the nanofluid's residual, so a temperature found from h includes the
  // particles' share.
  Korvella_CNewton_initialize(m->base.newton, enthalpyResidual, 1e-13, 1e-13);
  // Comes after the limits, the component count and the function pointers, because constructCache
  // copies the composition and evaluates the enthalpy bounds through them.
  m->base.cache = constructCache(context, get_mediumPointer_ID(), &m->base);
  inc_mediumPointer_ID();
  if (!m->base.cache) {
    destroyModel(&m->base);
    return nullptr;
  }
  return &m->base;
}
