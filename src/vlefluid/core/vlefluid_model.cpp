/*
 * Holds the base behaviour of a fluid model: it turns a medium description into option codes and
 * component arrays, creates and destroys the property caches that work on it, and supplies
 * fallback computations. The constructor keeps its own copy of the medium information, and later
 * steps read options and reference values from that copy. Results are passed through the cache:
 * set steps leave the main, phase and bound records there, the quality functions pick a side of
 * the dome from them, and computeDerivatives needs the quality and both phase records filled
 * before it runs. Failures while building are recorded on the model, and values the base cannot
 * give come back as -1.
 */
#include "vlefluid/core/vlefluid_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"

namespace Korvella {

// One switch shared by all models; being atomic, it can be flipped on one thread while another
// reads it.
std::atomic<bool> VLEFluidModel::useMutex_{false};

namespace {

struct NamedCode {
  const char* name;
  int code;
};

// Option words in the order they are compared; any other text keeps the default.
constexpr NamedCode speedOfSoundWords[] = {
    {"WOOD", 1}, {"RAUCHANDWOOD", 3}, {"TANGREN", 4}, {"HENRY", 2}};
// No word maps to 1, the fallback the constructor passes, so code 1 results only from an absent or
// unrecognised option. Speed of sound works the same way with 0.
constexpr NamedCode viscosityWords[] = {{"MCADAMSNU", 0},      {"CICCHITTI", 2},
                                        {"DUKLER", 3},         {"MAXWELLEUCKEN1", 4},
                                        {"MAXWELLEUCKEN2", 5}, {"MAXWELLEUCKENAVG", 6}};
// The lookup of these words uses -1 for an unknown name, so a code added here must not be
// negative.
constexpr NamedCode referenceStateWords[] = {
    {"IIR", REFSTATE_IIR}, {"NBP", REFSTATE_NBP}, {"TRP", REFSTATE_TRP},
    {"ASHRAE", REFSTATE_ASHRAE}, {"OTH", REFSTATE_OTH}, {"OT0", REFSTATE_OT0},
    {"STP", REFSTATE_STP}, {"SATP", REFSTATE_SATP}};

// The match is exact and case-sensitive: "Wood" does not find "WOOD" and gives the fallback, as a
// null text does. The array length is deduced, so a table can grow without a count to maintain.
template <size_t N>
int codeOf(const char* text, const NamedCode (&words)[N], int fallback) {
  if (!text) return fallback;
  for (const NamedCode& word : words)
    if (std::strcmp(text, word.name) == 0) return word.code;
  return fallback;
}

// Gives zeroed storage for at least VLEFLUID_MAX_COMPONENTS entries, even when n is 0, or null
// when allocation fails. The memory comes from calloc, so it must be released with std::free.
double* newComponentArray(int n) {
  int size = n > VLEFLUID_MAX_COMPONENTS ? n : VLEFLUID_MAX_COMPONENTS;
  return static_cast<double*>(std::calloc(static_cast<size_t>(size), sizeof(double)));
}

}  // namespace

// The -1e20 reference values mean "not set". The array pointers start null, which accessors such
// as pT_n test before reading.
VLEFluidModel::VLEFluidModel(Korvella_CMediumMixtureInformation* information,
                             CallbackFunctions* context)
    : transportPropertiesAvailable(1),
      derivedModelFlag(0),
      cacheCount(0),
      speedOfSoundModel(0),
      twoPhaseViscosityModel(1),
      useOldTwoPhaseGamma(0),
      M_i(nullptr),
      pCritical(nullptr),
      TCritical(nullptr),
      pTriple(nullptr),
      TTriple(nullptr),
      brentDensity(nullptr),
      brentEntropy(nullptr),
      brentEnthalpy(nullptr),
      brentDewDensity(nullptr),
      brentBubbleDensity(nullptr),
      brentSaturationEnthalpy_p(nullptr),
      brentSaturationEntropy_p(nullptr),
      brentSaturationEntropy_T(nullptr),
      nc(0),
      mixtureCache(nullptr),
      pureCache(nullptr),
      xiDefault(nullptr),
      mediumInformation(nullptr),
      referenceState(REFSTATE_DEFAULT),
      referenceStateCount(0),
      referenceFlag(0),
      allReferenceValuesGiven(0),
      TReference(-1e20),
      otherReference(-1e20),
      pReference(-1e20),
      hReference(-1e20),
      sReference(-1e20) {
  if (information) {
    // The deep copy is owned by the model and destroyed with it; the caller keeps its own record.
    mediumInformation = information->deepCopy(information);
    // The largest size_t value marks a component count that was not determined; nc then stays 0.
    if (information->ncAutodetect != static_cast<size_t>(-1))
      nc = static_cast<int>(information->ncAutodetect);
  }
  if (nc > VLEFLUID_MAX_COMPONENTS) {
    // A constructor returns no status, so the refusal is recorded in this flag and the rest still
    // runs, leaving the members set up for the destructor.
    constructionSucceeded_ = false;
    KORVELLA_ERROR(context, "VLEFluidModel::VLEFluidModel", -2,
                   "A medium with %d components is not supported; at most %d components are.\n",
                   nc, VLEFLUID_MAX_COMPONENTS);
  }
  if (mediumInformation) {
    speedOfSoundModel = codeOf(mediumInformation->getStringParameter(
                                   mediumInformation, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS,
                                   "SPEEDOFSOUNDMODEL", 0, context),
                               speedOfSoundWords, 0);
    twoPhaseViscosityModel = codeOf(mediumInformation->getStringParameter(
                                        mediumInformation, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS,
                                        "TWOPHASEVISCOSITYMODEL", 0, context),
                                    viscosityWords, 1);
    if (mediumInformation->getBooleanParameterValue(
            mediumInformation, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, "USEOLDTWOPHASEGAMMA", 0,
            context) == 1)
      useOldTwoPhaseGamma = 1;
  }
  M_i = newComponentArray(nc);
  if (mediumInformation && mediumInformation->xiDefault && nc > 0) {
    xiDefault = newComponentArray(nc);
    // If the allocation fails, xiDefault stays null, the same as for a medium without a default
    // composition.
    if (xiDefault)
      Korvella_CUtilities_copyMassFraction(mediumInformation->xiDefault, xiDefault,
                                           static_cast<size_t>(nc));
  }
  createSolverRecords();
}

VLEFluidModel::~VLEFluidModel() {
  if (mediumInformation) mediumInformation->destroy(mediumInformation);
  std::free(M_i);
  std::free(xiDefault);
  destroySolverRecords();
}

void VLEFluidModel::useMutex(bool on) { useMutex_ = on; }
bool VLEFluidModel::usingMutex() { return useMutex_; }

VLEFluidInfoStruct VLEFluidModel::getVLEFluidInfoStruct(CallbackFunctions*) {
  return VLEFluidInfoStruct_default();
}

// Returns a cache the caller must hand back through DestroyProperties, or null when either
// allocation fails. A negative component count is clamped to 0 for the array size only.
VLEFluidMixtureCache* VLEFluidModel::ConstructProperties(int instanceId, int ncCache,
                                                         CallbackFunctions* context, bool copy) {
  auto* cache = static_cast<VLEFluidMixtureCache*>(std::calloc(1, sizeof(VLEFluidMixtureCache)));
  if (!cache) return nullptr;
  size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  if (!VLEFluidMixtureCache_initialize_CPP(cache, this, ncCache, arrays, instanceId)) {
    // After a failed initialisation the cache owns nothing, so freeing the bare record is enough;
    // its destroy operation must not be used here.
    std::free(cache);
    return nullptr;
  }
  VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  return cache;
}

void VLEFluidModel::DestroyProperties(VLEFluidMixtureCache* cache) {
  // Goes through the cache's own pointer, because an extension may have replaced the operation to
  // release more than the base record.
  if (cache) cache->destroy(cache);
}

// Marks both bound records as unknown with -1. VLEFluidMixtureCache_incipientPhasesHeld accepts
// only a positive bound, so -1 there means no limit. Of the cricondentherm record only p and T are
// reset, the two values the quality functions compare.
void VLEFluidModel::prepareProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& c = cache->state_ccb;
  c.d = c.h = c.p = c.s = c.T = c.cp = c.cv = c.beta = c.kappa = c.eta = c.lambda =
      KORVELLA_INVALID;
  cache->state_cct.p = cache->state_cct.T = KORVELLA_INVALID;
}

// Sets the option flags in two passes: first from the bits, then from the medium's option words,
// which have the last say. For example, flags = 21 (16 + 4 + 1) switches transport and surface
// tension on, interpolation off, keeps the VLE work and drops the composition derivatives.
void VLEFluidMixtureCache_applyCreationFlags(VLEFluidMixtureCache* cache, int flags,
                                             VLEFluidModel* model, CallbackFunctions* context) {
  cache->computeTransportProperties = (flags & 1) ? 1 : 0;
  cache->interpolateTransportProperties = (flags & 2) ? 1 : 0;
  cache->computeSurfaceTension = (flags & 4) ? 1 : 0;
  cache->skipVLE = (flags & 8) ? 1 : 0;
  // This bit is inverted: setting it switches the derivatives off, so flags = 0 computes them.
  cache->computeDrhodxi = (flags & 16) ? 0 : 1;
  Korvella_CMediumMixtureInformation* info = model ? model->mediumInformation : nullptr;
  if (!info) return;
  // Skipping the VLE work and the composition derivatives are not in this table, so only the bits
  // decide them; density smoothing has no bit and only the medium can change it here.
  const struct {
    const char* option;
    unsigned char* flag;
  } options[] = {{"COMPUTETRANSPORTPROPERTIES", &cache->computeTransportProperties},
                 {"INTERPOLATETRANSPORTPROPERTIES", &cache->interpolateTransportProperties},
                 {"COMPUTESURFACETENSION", &cache->computeSurfaceTension},
                 {"SMOOTHDENSITY", &cache->smoothDensity}};
  // The value held so far is passed along with the query, and any answer other than 1 clears the
  // flag.
  for (const auto& o : options)
    *o.flag = info->getBooleanParameterValue(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS,
                                             o.option, static_cast<char>(*o.flag), context) == 1
                  ? 1
                  : 0;
}

// Both hooks are empty, so entering the base model takes no lock even when the mutex switch is on.
void VLEFluidModel::enterModel(CallbackFunctions*) {}
void VLEFluidModel::leaveModel(CallbackFunctions*) {}

// A reference state that cannot be set leaves no model: one made with
// another zero, or with the unset reference values, would answer every h and
// s on a scale the host did not ask for.
void VLEFluidModel::getInfoOfNonDefaultReferenceState(VLEFluidMixtureCache* cache,
                                                      CallbackFunctions* context) {
  // With a cache, messages go to the cache's own callbacks and the context argument is ignored.
  CallbackFunctions* ctx = cache ? cache->callbackFunctions : context;
  int id = cache ? cache->mediumPointerID : -2;
  const char* fn = "VLEFluidModel::getInfoOfNonDefaultReferenceState";
  const char* name = referenceStateName.c_str();
  int code = codeOf(name, referenceStateWords, -1);
  if (code < 0) {
    KORVELLA_FATAL(ctx, fn, id, "\nGiven reference state (=%s) name is unknown!\n\n", name);
    markConstructionFailed();
    return;
  }
  referenceState = code;
  // Only these two codes need values from the medium; for the others the code alone is the result.
  if (code != REFSTATE_OTH && code != REFSTATE_OT0) return;
  if (!mediumInformation) return;
  // Each missing value is named in the one message below.
  auto read = [&](const char* key) {
    return mediumInformation->getDoubleParameter(
        mediumInformation, KORVELLA_PARAMETER_AT_ONE_COMPONENT, key, 0, ctx);
  };
  const double* h = read("HREFERENCE");
  if (h) hReference = *h;
  const double* s = read("SREFERENCE");
  if (s) sReference = *s;
  const double* T = read("TREFERENCE");
  if (T) {
    TReference = *T;
    // Written as a negated comparison so that NaN is refused too. The return comes before the
    // pressure is read, so a bad temperature is reported alone.
    if (!(*T >= 1e-5)) {
      KORVELLA_FATAL(ctx, fn, id, "\nGiven value for TReference (=%e K) must be larger than 1e-5 K!\n\n",
                     *T);
      markConstructionFailed();
      return;
    }
  }
  const double* p = read("PREFERENCE");
  if (p) {
    pReference = *p;
    if (!(*p >= 1e-5)) {
      KORVELLA_FATAL(ctx, fn, id,
                     "\nGiven value for pReference (=%e Pa) must be larger than 1e-5 Pa!\n\n", *p);
      markConstructionFailed();
      return;
    }
  }
  // Collects the absent keys for a single message: without T and p it reads "TREFERENCE,
  // PREFERENCE are not", and the comma is what selects "are" over "is".
  std::string missing;
  for (const auto& [value, key] : {std::pair{h, "HREFERENCE"}, std::pair{s, "SREFERENCE"},
                                   std::pair{T, "TREFERENCE"}, std::pair{p, "PREFERENCE"}})
    if (!value) missing += std::string(missing.empty() ? "" : ", ") + key;
  if (!missing.empty()) {
    KORVELLA_FATAL(ctx, fn, id,
                   "\nFor REF=%s, HREFERENCE, SREFERENCE, TREFERENCE and PREFERENCE must be given "
                   "as numbers; %s %s not.\n\n",
                   name, missing.c_str(), missing.find(',') == std::string::npos ? "is" : "are");
    markConstructionFailed();
    return;
  }
  // Reached only when all four values were read and T and p passed their limits.
  allReferenceValuesGiven = 1;
}

void VLEFluidModel::copyMassFaction_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc <= 1 || !xi || !cache->state.xi) return;
  double sum = 0.0;
  for (int i = 0; i < cache->nc - 1; ++i) {
    cache->state.xi[i] = xi[i];
    sum += xi[i];
  }
  cache->state.xi[cache->nc - 1] = 1.0 - sum;
}

// The index is not checked against nc, and for a pure fluid it is ignored.
double VLEFluidModel::M_i_n(int i, VLEFluidMixtureCache* cache) {
  if (!cache) return KORVELLA_INVALID;
  if (cache->nc > 1) return M_i[i];
  // The base M_xi runs the model's cricondenbar computation when the cache's
  // is not current and returns the main state's molar mass.
  return M_xi(cache->state.xi, cache);
}

double VLEFluidModel::pT_n(int n, VLEFluidMixtureCache*) {
  return pTriple ? pTriple[n] : KORVELLA_INVALID;
}
double VLEFluidModel::TT_n(int n, VLEFluidMixtureCache*) {
  return TTriple ? TTriple[n] : KORVELLA_INVALID;
}
double VLEFluidModel::meltingPressure_Txi(double, const double*, VLEFluidMixtureCache* cache) {
  // The lack is reported at most once per cache; without a cache there is nowhere to note it, and
  // only the -1 tells the caller.
  if (cache)
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_MELTING, "VLEFluidModel::meltingPressure_Txi");
  return KORVELLA_INVALID;
}
double VLEFluidModel::sublimationPressure_Txi(double, const double*, VLEFluidMixtureCache* cache) {
  if (cache)
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_SUBLIMATION,
                                    "VLEFluidModel::sublimationPressure_Txi");
  return KORVELLA_INVALID;
}

namespace {
// Quality a one-phase computation stores: vapour (1) or liquid (0). Beyond the
// cricondenbar (cricondentherm) the other variable decides against the bound
// record; below it the state is liquid when the liquid's y is at least its own.
// An object that skips the saturation work has no saturated liquid to hold
// the state against there: its quality is not computed (the host is told),
// not a side read from a record that was never computed.
double qualityOfOnePhase(const VLEFluidMixtureCache* c, bool pressureBound,
                         double KorvellaFullState::*y) {
  // The bound record must be current. With a bound at 7e6 Pa and 300 K, a state at 8e6 Pa is
  // vapour at 310 K and liquid at 290 K, whatever y is. The 1e-6 margin puts a state at the bound
  // itself on the vapour side.
  const KorvellaFullState& bound = pressureBound ? c->state_ccb : c->state_cct;
  if (pressureBound ? c->state.p >= bound.p : c->state.T >= bound.T)
    return (pressureBound ? c->state.T >= bound.T - 1e-6 : c->state.p >= bound.p - 1e-6) ? 1.0
                                                                                          : 0.0;
  if (c->skipVLE) return KORVELLA_NOT_COMPUTED;
  // Only the liquid record is consulted, so a two-phase state would be called vapour; callers must
  // have ruled that out. Equality counts as liquid.
  return c->state_liq.*y >= c->state.*y ? 0.0 : 1.0;
}
}  // namespace

double VLEFluidModel::qualitySinglePhase_pTxi(VLEFluidMixtureCache* c) {
  return qualityOfOnePhase(c, true, &KorvellaFullState::T);
}
double VLEFluidModel::qualitySinglePhase_phxi(VLEFluidMixtureCache* c) {
  return qualityOfOnePhase(c, true, &KorvellaFullState::h);
}
double VLEFluidModel::qualitySinglePhase_psxi(VLEFluidMixtureCache* c) {
  return qualityOfOnePhase(c, true, &KorvellaFullState::s);
}
// With the temperature given, the bound is the cricondentherm, and above it the pressure decides.
double VLEFluidModel::qualitySinglePhase_Thxi(VLEFluidMixtureCache* c) {
  return qualityOfOnePhase(c, false, &KorvellaFullState::h);
}
double VLEFluidModel::qualitySinglePhase_Tsxi(VLEFluidMixtureCache* c) {
  return qualityOfOnePhase(c, false, &KorvellaFullState::s);
}
// Density falls from liquid to vapour, so the comparison runs opposite to the one for h and s.
// Above the cricondentherm the answer is vapour at any pressure, unlike in the other pairs.
double VLEFluidModel::qualitySinglePhase_dTxi(VLEFluidMixtureCache* c) {
  // Comparisons with NaN are false and would end as liquid at the last line; vapour is returned
  // instead.
  if (std::isnan(c->state.T) || std::isnan(c->state.d) || std::isnan(c->state_cct.T) ||
      std::isnan(c->state_liq.d))
    return 1.0;
  if (c->state.T >= c->state_cct.T) return 1.0;
  if (c->skipVLE) return KORVELLA_NOT_COMPUTED;
  return c->state.d < c->state_liq.d ? 1.0 : 0.0;
}

// Fills the density derivatives of the main state and, inside the dome, the slopes along the
// saturation line and the two-phase cv. It reads d, h, T, cp, beta and kappa of both phases, so
// those must be complete first.
void VLEFluidModel::computeDerivatives(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  double* sd = cache->saturationDerivatives;
  const double q = cache->q;
  const double d = st.d, h = st.h, p = st.p, T = st.T;
  // The negated range test also sends NaN and the not-computed marker to the one-phase branch, as
  // it does q of exactly 0 or 1. The other two tests keep the divisions by dT/dp and dh below from
  // meeting zero.
  if (!(q > 0.0 && q < 1.0) || l.T == 0.0 || v.h - l.h == 0.0) {
    sd[KORVELLA_SATDER_dTdp_sat] = sd[KORVELLA_SATDER_drhodp_liq_sat] =
        sd[KORVELLA_SATDER_drhodp_vap_sat] = sd[KORVELLA_SATDER_dhdp_liq_sat] =
            sd[KORVELLA_SATDER_dhdp_vap_sat] = sd[KORVELLA_SATDER_dqdp_hxi] =
                sd[KORVELLA_SATDER_dqdh_pxi] = 0.0;
    st.drhodh_pxi = -d * st.beta / st.cp;
    // Follows from (drho/dp)_T = d kappa, (drho/dT)_p = -d beta and (dT/dp)_h = (T beta - 1)/(d
    // cp). The state's cv is left alone in this branch.
    st.drhodp_hxi = d * st.kappa - st.beta * (T * st.beta - 1.0) / st.cp;
    return;
  }
  const double vl = 1.0 / l.d, vv = 1.0 / v.d, dv = vv - vl, dh = v.h - l.h;
  // Clausius-Clapeyron: T = 300 K, dv = 0.05 m3/kg and dh = 2e5 J/kg give 7.5e-5 K/Pa.
  const double dTdp = T * dv / dh;
  // Total derivatives along the saturation line: the pressure part at constant T plus the
  // temperature part times dT/dp.
  const double drhodpL = l.d * (l.kappa - l.beta * l.T * dv / dh);
  const double drhodpV = v.d * (v.kappa - v.beta * v.T * dv / dh);
  const double dhdpL = l.cp * l.T * dv / dh + (1.0 - l.T * l.beta) * vl;
  const double dhdpV = v.cp * v.T * dv / dh + (1.0 - v.T * v.beta) * vv;
  // Quotient rule on q = (h - hl)/dh at constant h, where both hl and dh move with pressure.
  double dqdp = (-dhdpL * dh - (dhdpV - dhdpL) * (h - l.h)) / (dh * dh);
  sd[KORVELLA_SATDER_dTdp_sat] = dTdp;
  sd[KORVELLA_SATDER_drhodp_liq_sat] = drhodpL;
  sd[KORVELLA_SATDER_drhodp_vap_sat] = drhodpV;
  sd[KORVELLA_SATDER_dhdp_liq_sat] = dhdpL;
  sd[KORVELLA_SATDER_dhdp_vap_sat] = dhdpV;
  sd[KORVELLA_SATDER_dqdh_pxi] = 1.0 / dh;
  // Pressure slopes of the saturated specific volumes, from dv = -v^2 drho.
  const double G = -vl * vl * drhodpL, H = -vv * vv * drhodpV;
  st.drhodh_pxi = -d * d * dv / dh;
  st.drhodp_hxi = -d * d * (dqdp * dv + G + q * (H - G));
  // Slopes of u = h - p v with temperature along each saturation line, got by dividing the
  // pressure slopes by dT/dp.
  const double ul = (dhdpL - vl - p * G) / dTdp, uv = (dhdpV - vv - p * H) / dTdp;
  // At constant volume, heating also shifts the quality; the last term is that shift times the
  // difference of the phases' internal energies.
  st.cv = q * (uv - ul) + ul - (G + q * (H - G)) * ((v.h - p * vv) - (l.h - p * vl)) / (dv * dTdp);
  if (cache->smoothDensity) {
    constexpr double band = 5000.0;
    // drhodp_hxi above already used the unshifted value; this one only reaches the stored
    // derivative at the end.
    dqdp = (-dhdpL * dh - (dhdpV - dhdpL) * (h - l.h - band)) / (dh * dh);
    // Keeps the divisor negative and away from zero, so J is dv/dh for any larger enthalpy gap.
    const double g = std::fmin(l.h - v.h, -1e-12);
    const double J = (vl - vv) / g;
    // The one-phase (dv/dh)_p on each line, beta v/cp; times -d^2 it gives the same form as the
    // one-phase branch.
    const double K = l.beta * vl / l.cp, N = v.beta * vv / v.cp;
    // Near a saturation line both derivatives are blended linearly over the
    // band from their one-phase values on the line to their two-phase values;
    // for drhodp_hxi the one-phase value is that of the saturated phase,
    // d kappa - beta (T beta - 1)/cp.
    const double twoPhaseDrhodp = st.drhodp_hxi;
    auto onePhaseDrhodp = [](const KorvellaFullState& s) {
      return s.d * s.kappa - s.beta * (s.T * s.beta - 1.0) / s.cp;
    };
    // Distances in J/kg from the two saturation lines. At a = 1250 the weight is 0.25: a quarter
    // two-phase value and three quarters one-phase value. At a = 5000 the blend meets the plain
    // two-phase result without a jump.
    const double a = h - l.h, b = v.h - h;
    if (a < band) {
      st.drhodh_pxi = -d * d * (a / band * (J - K) + K);
      st.drhodp_hxi = a / band * twoPhaseDrhodp + (1.0 - a / band) * onePhaseDrhodp(l);
    }
    // Not an else: when dh is under twice the band, a state can lie in both bands and the vapour
    // side then overwrites the liquid side. It blends from the saved two-phase value, not from the
    // one just blended.
    if (b < band) {
      st.drhodh_pxi = -d * d * (b / band * (J - N) + N);
      st.drhodp_hxi = b / band * twoPhaseDrhodp + (1.0 - b / band) * onePhaseDrhodp(v);
    }
  }
  sd[KORVELLA_SATDER_dqdp_hxi] = dqdp;
}

}  // namespace Korvella
