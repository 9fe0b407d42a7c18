/*
 * Computes properties of two-component liquid mixtures whose state depends on temperature and
 * concentration, with one shared frame around interchangeable correlation families. A medium name
 * is first matched to a row of the LCD table and its suffix read as a composition; the row number
 * travels in customModelInfo to the constructor, which builds the model and its first cache. For
 * each cache the composition step must come first, because it settles the temperature limits that
 * the state and transport steps rely on; transport in turn uses the density and heat capacity left
 * by the state step. The family callbacks supply the numbers, while the frame handles range
 * checks, extrapolation, messages and -1 markers.
 */
#include "liquid/liquid_concentration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "liquid/liquid_concentration_database.h"
#include "liquid/liquid_kinds.h"

namespace {

constexpr const char* kTestOperation = "LM_LiquidConcentrationMixtureModel::thisModelMightBeApplicable";
// Compositions this close outside the family's bounds are still accepted.
constexpr double kConcentrationTolerance = 1e-5;

// Joins the family's prefix and a step name, so that shared code reports under the family's name:
// "LM_LCMM_KOH" and "_getTMin" give "LM_LCMM_KOH_getTMin". The result is a temporary, so its
// c_str() lasts only to the end of the calling expression; stateAt keeps a named copy because it
// uses the text several times.
std::string operationName(const LiquidConcentrationFamily* family, const char* suffix) {
  return std::string(family->functionPrefix) + suffix;
}

// ---- the frame every family follows --------------------------------------------------

// Once per cache: the slopes a family does not give, whose time derivatives
// therefore read -1.
void reportMissingSlopes(LiquidBasePropertyCache* base, const LiquidConcentrationFamily* family,
                         const char* operation) {
  // The bit is set before the message is built, so later states of the same cache return here at
  // once.
  if (base->reported & LIQUID_REPORTED_DERIVATIVES) return;
  base->reported |= LIQUID_REPORTED_DERIVATIVES;
  // Collects the gaps as a comma-separated list. A family without the heat capacity and transport
  // slopes yields "dcp/dT, deta/dT, dlambda/dT".
  std::string missing;
  auto add = [&missing](bool given, const char* what) {
    if (given) return;
    if (!missing.empty()) missing += ", ";
    missing += what;
  };
  add(family->heatCapacitySlope, "dcp/dT");
  add(family->densityCurvature, "d2rho/dT2");
  add(family->transportSlopes, "deta/dT, dlambda/dT");
  KORVELLA_ERROR(LiquidBasePropertyCache_context(base), operation, LiquidBasePropertyCache_instanceId(base),
                 "This medium gives no temperature derivatives %s; the time derivatives built on them "
                 "are -1.\n",
                 missing.c_str());
}

// The cache's limits and the enthalpies there, for its composition.
int settleLimits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model) {
  // Asks the family for the temperature range of the cache's composition, then evaluates the
  // enthalpy at both ends. Callers use the result as a truth value, so LIQUID_FAILED has to stay
  // zero. The heat capacity that the enthalpy callback also returns is not needed here.
  const LiquidConcentrationFamily* family = familyOf(&model->head);
  double Tmin = 0, Tmax = 0;
  if (!family->limits(cache, model, &Tmin, &Tmax)) return LIQUID_FAILED;
  LiquidBasePropertyCache& b = cache->base;
  b.T_min = Tmin;
  b.T_max = Tmax;
  double cp = 0;
  family->enthalpy(cache, model, Tmin, &b.h_Tmin, &cp);
  family->enthalpy(cache, model, Tmax, &b.h_Tmax, &cp);
  // Writing the test as !(Tmax > Tmin) also refuses a NaN limit, as well as an empty or reversed
  // range. The clamp in transport depends on this order of the limits.
  if (!std::isfinite(b.h_Tmin) || !std::isfinite(b.h_Tmax) || !(Tmax > Tmin)) {
    KORVELLA_ERROR(LiquidBasePropertyCache_context(&b), operationName(family, "_getTMin").c_str(),
                   LiquidBasePropertyCache_instanceId(&b),
                   "The limits of the composition cannot be computed ([%s K, %s K]).\n",
                   LiquidNumberText(Tmin).c_str(), LiquidNumberText(Tmax).c_str());
    return LIQUID_FAILED;
  }
  return LIQUID_OK;
}

// The composition step: the family's bounds, a range check, then the limits.
int composition(const double* xi, LiquidBasePropertyCache* base, LiquidBaseModel* head) {
  // The family decides which concentration is tested and against which bounds, and through store
  // whether xi may be copied into the cache. The limits are settled last, after any new xi is in
  // place.
  LiquidConcentrationCache* cache = concentrationCache(base);
  LiquidConcentrationModel* model = concentrationModel(head);
  const LiquidConcentrationFamily* family = familyOf(head);
  double tested = 0, cmin = 0, cmax = 0;
  bool store = true;
  if (!family->bounds(cache, model, xi, &tested, &cmin, &cmax, &store)) return LIQUID_FAILED;
  // The negated form makes a NaN concentration fail. With a lower bound of 0.3, a value of
  // 0.299995 passes because it exceeds 0.29999, while 0.29955 is refused.
  if (!(tested >= cmin - kConcentrationTolerance && tested <= cmax + kConcentrationTolerance)) {
    // Out of range in the medium name stops the construction; in a state
    // request it is an error the simulation can recover from.
    const std::string operation = operationName(family, "_checkConcentrationRange");
    const char* text = "Concentration out of range (c=%s; cmin=%s, cmax=%s)!\n";
    const LiquidNumberText c(tested), low(cmin), high(cmax);
    if (model->constructing)
      KORVELLA_FATAL(LiquidBasePropertyCache_context(base), operation.c_str(),
                     LiquidBasePropertyCache_instanceId(base), text, c.c_str(), low.c_str(), high.c_str());
    else
      KORVELLA_ERROR(LiquidBasePropertyCache_context(base), operation.c_str(),
                     LiquidBasePropertyCache_instanceId(base), text, c.c_str(), low.c_str(), high.c_str());
    return LIQUID_FAILED;
  }
  // A cache whose composition is fixed by the name keeps its own fractions, and a null xi leaves
  // the stored ones in place.
  if (store && !base->fixedComposition && xi) Korvella_CUtilities_copyMassFraction(xi, base->xi, 2);
  return settleLimits(cache, model);
}

// The family's state at Tc, then the range messages and the extrapolation
// to T.
int stateAt(const double* /*xi*/, LiquidBasePropertyCache* base, LiquidBaseModel* head, double T) {
  // The composition argument is unused: the family works from what the cache holds, so composition
  // or the settling in constructCache must have set T_min and T_max before this runs.
  LiquidConcentrationCache* cache = concentrationCache(base);
  LiquidConcentrationModel* model = concentrationModel(head);
  const LiquidConcentrationFamily* family = familyOf(head);
  const double Tmin = base->T_min, Tmax = base->T_max;
  const std::string operation = operationName(family, "_computeState_Txi");
  // Receives the previous temperature, base->T, along with the new one, plus the range state kept
  // in the cache. For that reason base->T is overwritten only at the very end of this function.
  const double Tc = LiquidRange_evaluationTemperature(&cache->rangeState, T, base->T, Tmin, Tmax,
                                                      LiquidBasePropertyCache_context(base),
                                                      operation.c_str(),
                                                      LiquidBasePropertyCache_instanceId(base),
                                                      *family->rangeVariant);
  // Zeroed first, so a derivative the family does not fill in enters the extrapolation as 0 and
  // not as garbage.
  LiquidConcentrationPoint p{};
  if (!family->evaluate(cache, model, Tc, &p)) return LIQUID_FAILED;
  // Both comparisons are strict, so a temperature exactly on a limit counts as outside and gets a
  // heat capacity slope of 0 below.
  const bool inside = T > Tmin && T < Tmax;
  // The values are positional and must follow the member order of LiquidRangePoint. The fifth is
  // the expansion coefficient, -drhodT / d: a density of 1000 with a slope of -0.5 gives 5e-4 per
  // kelvin.
  LiquidRangePoint r{p.d, p.h, p.s, p.cp, -p.drhodT / p.d, p.drhodT, p.d2rhodT2, p.dcpdT};
  LiquidRange_continue(&r, T, Tc);
  // Checked after the extrapolation and before anything is copied to the cache, so a failed
  // request leaves the previous density, enthalpy and temperature there. !(r.d > 0) refuses zero,
  // negative and NaN densities alike.
  if (!(r.d > 0) || !std::isfinite(r.d) || !std::isfinite(r.h) || !std::isfinite(r.s) || !std::isfinite(r.cp)) {
    KORVELLA_ERROR(LiquidBasePropertyCache_context(base), operation.c_str(),
                   LiquidBasePropertyCache_instanceId(base),
                   "The state of the mixture at %s K cannot be computed.\n", LiquidNumberText(T).c_str());
    return LIQUID_FAILED;
  }
  base->d = r.d;
  base->h = r.h;
  base->s_pref = r.s;
  base->cp = r.cp;
  base->drhodT = r.drhodT;
  base->beta = r.beta;
  // Without a request for derivatives the two slopes below are not touched and keep whatever the
  // cache held before. With one, a slope the family lacks becomes -1 and its bit in unavailable
  // tells readers that the number is a marker.
  if (base->computeDerivatives) {
    if (!family->heatCapacitySlope || !family->densityCurvature || !family->transportSlopes)
      reportMissingSlopes(base, family, operation.c_str());
    if (family->heatCapacitySlope) {
      base->dcpdT = inside ? p.dcpdT : 0;
    } else {
      base->dcpdT = -1;
      base->unavailable |= LIQUID_NO_DCPDT;
    }
    if (family->densityCurvature) {
      base->d2rhodT2 = r.d2rhodT2;
    } else {
      base->d2rhodT2 = -1;
      base->unavailable |= LIQUID_NO_D2RHODT2;
    }
  }
  base->T = T;
  return LIQUID_OK;
}

// The inversion from enthalpy to temperature is left to the shared base model function; this
// wrapper adds the family's operation name for its messages.
int stateFromEnthalpy(const double* xi, LiquidBasePropertyCache* base, LiquidBaseModel* head, double h) {
  return LiquidBaseModel_stateFromEnthalpy(xi, base, head, h,
                                           operationName(familyOf(head), "_computeState_hxi").c_str());
}

// Callback for the Newton solver. It writes the enthalpy at T into f and its slope, the heat
// capacity, into dfdT; no target enthalpy is subtracted here. The composition comes from the cache
// passed as context.
void residual(void* context, double* f, double* dfdT, double T) {
  auto* base = static_cast<LiquidBasePropertyCache*>(context);
  LiquidBaseModel* head = LiquidBasePropertyCache_model(base);
  familyOf(head)->enthalpy(concentrationCache(base), concentrationModel(head), T, f, dfdT);
}

// A correlation can leave its physical sense near the edge of its fit (a
// negative conductivity at the lowest temperatures of a concentrated brine).
// Such a value is -1, said once per excursion: a host loop that stays there
// is not flooded, and the next one is told again.
bool usableTransport(LiquidBasePropertyCache* base, const LiquidConcentrationFamily* family, double* value,
                     double T, unsigned bit, const char* what, const char* unit) {
  // Zero, negative, infinite and NaN values all fail this test. A good value clears the bit, which
  // is what allows the next excursion to be reported.
  if (*value > 0 && std::isfinite(*value)) {
    base->reported &= ~bit;
    return true;
  }
  if (!(base->reported & bit)) {
    base->reported |= bit;
    // The message has to come before the value is replaced by -1, since it prints what the
    // correlation really gave.
    KORVELLA_ERROR(LiquidBasePropertyCache_context(base),
                   operationName(family, "_computeTransportProperties").c_str(),
                   LiquidBasePropertyCache_instanceId(base),
                   "The %s correlation of this mixture gives %g %s at %s K; the %s is not available "
                   "there.\n",
                   what, *value, unit, LiquidNumberText(T).c_str(), what);
  }
  *value = -1;
  return false;
}

// Transport at the temperature limited to the range, constant beyond it.
int transport(LiquidBasePropertyCache* base, LiquidBaseModel* head) {
  const LiquidConcentrationFamily* family = familyOf(head);
  // All four start at -1, so a failing family callback, or a viscosity or conductivity found
  // unusable below, does not leave numbers from an earlier state behind.
  base->eta = base->nu = base->lambda = base->Pr = -1;
  // std::clamp needs its lower bound not above its upper one, which settleLimits ensures when it
  // succeeds. The family is also told whether T lies strictly inside the range.
  const double Tc = std::clamp(base->T, base->T_min, base->T_max);
  const bool inside = base->T > base->T_min && base->T < base->T_max;
  if (!family->transport(concentrationCache(base), concentrationModel(head), Tc, inside)) return LIQUID_FAILED;
  // The family callback has already run here, so these markers replace anything it may have left
  // in the two slopes.
  if (base->computeDerivatives && !family->transportSlopes) {
    base->detadT = base->dlambdadT = -1;
    base->unavailable |= LIQUID_NO_DETADT | LIQUID_NO_DLAMBDADT;
  }
  if (!usableTransport(base, family, &base->eta, Tc, LIQUID_REPORTED_NO_VISCOSITY, "dynamic viscosity", "Pa s"))
    base->unavailable |= LIQUID_NO_DETADT;
  if (!usableTransport(base, family, &base->lambda, Tc, LIQUID_REPORTED_NO_CONDUCTIVITY, "thermal conductivity",
                       "W/(m K)"))
    base->unavailable |= LIQUID_NO_DLAMBDADT;
  // Derived from the density and heat capacity of the last state, so the state step must precede
  // this one. A viscosity of 0.002 with density 1000, heat capacity 3500 and conductivity 0.4
  // gives nu = 2e-6 and Pr = 17.5. If either transport value is missing, Pr stays -1; nu needs the
  // viscosity alone.
  if (base->eta > 0) base->nu = base->eta / base->d;
  if (base->eta > 0 && base->lambda > 0) base->Pr = base->eta * base->cp / base->lambda;
  return LIQUID_OK;
}

// Also serves constructCache for a half-built cache: either slot array may still be null, which
// free accepts. The slots belong to this cache and are freed before its base part is torn down.
void destroyCache(LiquidBasePropertyCache* base) {
  if (!base) return;
  LiquidConcentrationCache* cache = concentrationCache(base);
  std::free(cache->doubleSlots);
  std::free(cache->intSlots);
  LiquidBasePropertyCache_destroy(base);
}

// Builds a cache with its slot arrays, returning null if memory or the base initialization fails.
// It calls family->limits and family->enthalpy when the name fixes the composition, so the
// family's own construct must have finished first. Limits that cannot be settled do not fail the
// construction; compositionValid is then simply not set here.
LiquidBasePropertyCache* constructCache(CallbackFunctions* context, int instanceId, LiquidBaseModel* head) {
  auto* cache = static_cast<LiquidConcentrationCache*>(std::calloc(1, sizeof(LiquidConcentrationCache)));
  if (!cache) return nullptr;
  const LiquidConcentrationFamily* family = familyOf(head);
  // At least one element is requested because malloc(0) may return null, which the check below
  // would take for a failure. The Glysantin row, with slot counts of 0, depends on this.
  cache->doubleSlots = static_cast<double*>(std::malloc(sizeof(double) * std::max(1, family->doubleSlotCount)));
  cache->intSlots = static_cast<int*>(std::malloc(sizeof(int) * std::max(1, family->intSlotCount)));
  if (!LiquidBasePropertyCache_initialize(context, instanceId, &cache->base, head) || !cache->doubleSlots ||
      !cache->intSlots) {
    destroyCache(&cache->base);
    return nullptr;
  }
  // Slots start with marker values, not the indeterminate contents malloc returns, so an unfilled
  // slot can be told apart.
  for (int i = 0; i < family->doubleSlotCount; ++i) cache->doubleSlots[i] = KORVELLA_LIQUID_UNKNOWN;
  for (int i = 0; i < family->intSlotCount; ++i) cache->intSlots[i] = -1;
  cache->rangeState = LIQUID_RANGE_INSIDE;
  cache->base.destroy = destroyCache;
  // A composition fixed by the name is settled once, here.
  if (cache->base.fixedComposition && settleLimits(cache, concentrationModel(head)))
    cache->base.compositionValid = 1;
  return &cache->base;
}

// Must cope with a model at any stage of construction, since the constructor releases failed
// attempts through it. The family's extension is destroyed even if the family's construct reported
// failure, so destroyExtension has to accept a partly built one. The base part goes last because
// family and model are read through it.
void destroyModel(LiquidBaseModel* head) {
  if (!head) return;
  LiquidConcentrationModel* model = concentrationModel(head);
  const LiquidConcentrationFamily* family = familyOf(head);
  if (family && family->destroyExtension) family->destroyExtension(model);
  std::free(model->mediumName);
  LiquidBaseModel_destroy(head);
}

// ---- name tests --------------------------------------------------------------------

bool startsWith(const char* text, const char* prefix) {
  // An empty prefix matches every text, so table rows with "" cannot be selected this way.
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text is passed as an argument to "%s", so a percent sign inside it is not taken for a format
// directive.
void reportTest(CallbackFunctions* context, const char* text) {
  KORVELLA_FATAL(context, kTestOperation, -2, "%s", text);
}

// The rows tried by name prefix, after the data-set families.
int glycolTest(Korvella_CMediumMixtureInformation* info, size_t* suffixStart) {
  // Replaces the spelling PROPYLENGLYKOL, 14 characters long, and keeps what follows:
  // "PROPYLENGLYKOL_30" becomes "PROPYLENEGLYCOL_30". This happens before the library is compared,
  // so the new spelling stays even if the test then returns 0.
  Korvella_CMediumInformation* component = info->get(info, 0);
  if (startsWith(component->medium, "PROPYLENGLYKOL")) {
    const std::string renamed = "PROPYLENEGLYCOL" + std::string(component->medium + 14);
    component->setMedium(component, renamed.c_str());
  }
  if (std::strcmp(component->library, "KORVELLA") != 0) return 0;
  for (int row : {0, 1}) {
    const LiquidConcentrationFamily& family = LCD[row];
    if (!family.evaluate || !startsWith(component->medium, family.prefix)) continue;
    // Records the chosen row under the key the constructor reads back. For "PROPYLENEGLYCOL_30"
    // that is row 1, and suffixStart becomes 15, pointing at "_30".
    info->customModelInfo->setDouble(info->customModelInfo, kKeyLiquidConcentrationMixtureModel, row);
    info->ncAutodetect = 2;
    *suffixStart = std::strlen(family.prefix);
    return 1;
  }
  return 0;
}

}  // namespace

// Connects a model to the shared steps. The base model must be initialized before, because
// head->newton is used here, and this must run before the first call through Cache_construct.
void LiquidConcentration_installFrame(LiquidBaseModel* head) {
  head->computeState_Txi = stateAt;
  head->computeState_hxi = stateFromEnthalpy;
  head->computeState_xi = composition;
  head->computeTransportProperties = transport;
  head->computeSpecificEnthalpyResiduum_T = residual;
  head->Cache_construct = constructCache;
  Korvella_CNewton_initialize(head->newton, residual, 1e-13, 1e-13);
}

// ---- number and suffix grammar ------------------------------------------------------

bool LiquidConcentration_readNumber(const char* text, size_t length, double* value) {
  // Checks the grammar by hand before converting: an optional sign, digits with an optional point,
  // and an optional exponent, filling exactly length characters. So "30", ".5", "+30" and "2.5e1"
  // pass, while "inf", "nan" and "1.2.3" do not, although from_chars itself would take the first
  // two. The text may continue after length, as in "30VOL" with length 2.
  size_t i = 0;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point. This also returns for an empty text
  // before its first character is examined for a '+'.
  if (digits == 0) return false;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
    // An exponent sign without digits, as in "1e" or "1e+", is refused here, since from_chars
    // would stop before the 'e'.
    if (exponent == 0) return false;
  }
  if (i != length) return false;
  // from_chars does not take a leading '+'.
  const char* begin = text[0] == '+' ? text + 1 : text;
  // A well-formed number can still be too large for a double, such as "1e999"; the error code
  // catches that.
  const auto result = std::from_chars(begin, text + length, *value);
  return result.ec == std::errc() && result.ptr == text + length && std::isfinite(*value);
}

// Reads what follows the medium's base name and returns 1 if it is acceptable. An empty suffix
// leaves the composition open, "_30" and "_30WT" mean a mass fraction of 0.3, and "_30VOL" a
// volume fraction of 0.3. Each form is refused with a message if the medium does not support that
// kind of fraction.
int LiquidConcentration_readSuffix(Korvella_CMediumMixtureInformation* info, const char* suffix,
                                   CallbackFunctions* context) {
  const char* massRefused =
      "Mass fraction cannot be set for this medium, you have to use a medium name with a volume fraction "
      "suffix!\n";
  if (*suffix == 0) {
    if (!info->nameCompositionMassVectorSupported) {
      reportTest(context, massRefused);
      return 0;
    }
    info->ncAutodetect = 2;
    return 1;
  }
  // Text without the underscore means a different medium name, so it is refused without a message.
  if (*suffix != '_') return 0;
  const char* text = suffix + 1;
  const size_t length = std::strlen(text);
  if (length == 0) {
    reportTest(context, "Concentration length must be >=2 chars!\n");
    return 0;
  }
  size_t numberLength = length;
  Korvella_CompositionVectorType type = TCVT_MassFraction;
  // Four characters are the least that leave one for the number. A bare "_VOL" therefore takes the
  // mass fraction branch and, if that is supported, fails as an unreadable number.
  if (length >= 4 && std::strcmp(text + length - 3, "VOL") == 0) {
    if (!info->nameCompositionVolumeVectorSupported) {
      reportTest(context, "Volume fraction cannot be set for this medium!\n");
      return 0;
    }
    type = TCVT_VolumeFraction;
    numberLength = length - 3;
  } else {
    if (!info->nameCompositionMassVectorSupported) {
      reportTest(context, massRefused);
      return 0;
    }
    if (length >= 3 && std::strcmp(text + length - 2, "WT") == 0) numberLength = length - 2;
  }
  double percent = 0;
  if (!LiquidConcentration_readNumber(text, numberLength, &percent)) {
    reportTest(context, "Could not read concentration.\n");
    return 0;
  }
  // Percent becomes a pair adding up to one: "30" gives 0.3 and 0.7. The range is not checked
  // here; the family's bounds do that in the composition step.
  const double composition[2] = {percent / 100, 1 - percent / 100};
  info->setNameComposition(info, composition, 2, type, 0);
  info->ncAutodetect = 2;
  return 1;
}

// ---- the model ------------------------------------------------------------------------

int LM_LiquidConcentrationMixtureModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                                                  CallbackFunctions* context) {
  if (!info || Korvella_CMediumMixtureInformation_componentCount(info) == 0) return 0;
  Korvella_CMediumInformation* component = info->get(info, 0);
  if (!component->library || !component->medium) return 0;
  size_t suffixStart = 0;
  // Secondary working fluids, potassium hydroxide, the data sets, then the
  // glycols by prefix.
  using Test = int (*)(Korvella_CMediumMixtureInformation*, size_t*);
  // The first test that accepts wins, so the order matters. It must also set suffixStart to the
  // part of the name it consumed, since at 0 the whole name would be read as a suffix.
  const Test tests[] = {LCD[2].test, LCD[6].test, LM_LCMM_KorvellaLiquidDB_test, glycolTest};
  bool accepted = false;
  for (Test test : tests)
    if (test && test(info, &suffixStart)) {
      accepted = true;
      break;
    }
  if (!accepted) return 0;
  info->isShortName = 1;
  // The medium name is read from the component again because glycolTest may have replaced it.
  return LiquidConcentration_readSuffix(info, component->medium + suffixStart, context);
}

LiquidBaseModel* LM_LiquidConcentrationMixtureModel_construct(Korvella_CMediumMixtureInformation* info,
                                                              CallbackFunctions* context) {
  if (!info || Korvella_CMediumMixtureInformation_componentCount(info) == 0) return nullptr;
  const double row = info->customModelInfo->getDouble(info->customModelInfo,
                                                      kKeyLiquidConcentrationMixtureModel, -1);
  // The range check comes before the cast, and its negated form also rejects NaN. The 6 is the
  // last index of LCD and has to grow with the table.
  if (!(row >= 0 && row <= 6) || !LCD[static_cast<int>(row)].evaluate) return nullptr;
  const LiquidConcentrationFamily* family = &LCD[static_cast<int>(row)];
  auto* model = static_cast<LiquidConcentrationModel*>(std::calloc(1, sizeof(LiquidConcentrationModel)));
  if (!model) return nullptr;
  LiquidBaseModel* head = &model->head;
  // The result is tested only after destroy and kindData are set, because refuse goes through
  // destroyModel, which looks up the family. calloc has left the remaining pointers null.
  const bool headReady = LiquidBaseModel_initialize(head, info);
  head->destroy = destroyModel;
  // kindData is not const, but it points into the constant LCD table, so nothing may write through
  // it.
  head->kindData = const_cast<LiquidConcentrationFamily*>(family);
  model->recordIndex = -1;
  model->mediumName = Gb_strdup(info->get(info, 0)->medium);
  auto refuse = [&]() -> LiquidBaseModel* {
    destroyModel(head);
    return nullptr;
  };
  if (!headReady || !model->mediumName) return refuse();
  // Runs before the composition is worked out, since the volume conversion takes the model and the
  // limits lookup uses its recordIndex.
  if (family->construct && !family->construct(info, context, model)) return refuse();
  head->getInfoStruct = family->getInfoStruct;
  LiquidConcentration_installFrame(head);
  head->p_ref = 101300;

  // The default composition from the name when the host gave none.
  bool massUnknown = false;
  // Entered when there is no default, or when the default is arbitrary and the name gives a real
  // composition. With neither a default nor a named composition, 0.5 and 0.5 stand in and are
  // flagged as arbitrary.
  if (!info->xiDefault || (info->isArbitraryXiDefault && info->nameComposition)) {
    double xi[2] = {0.5, 0.5};
    if (info->nameComposition && info->nameCompositionType == TCVT_MassFraction) {
      xi[0] = info->nameComposition[0];
    } else if (info->nameComposition && (info->nameCompositionType == TCVT_VolumeFraction ||
                                         info->nameCompositionType == TCVT_MoleFraction)) {
      // The IIRSWF and KOH rows have no conversion function, so a volume or mole fraction in the
      // name ends the construction here.
      if (!family->volumeToMassFraction) {
        KORVELLA_FATAL(context, "LM_LiquidConcentrationMixtureModel", -2,
                       "The composition has to be provided as mass fraction.\n");
        return refuse();
      }
      const double volume = info->nameComposition[0];
      // Records without a conversion table know their levels by volume
      // only: the mass fraction is a marker, not a composition to hand out.
      massUnknown = !family->volumeToMassFraction(model, &xi[0], volume);
      // The volume-to-mass table and the limits' mass-to-volume table are
      // separate fits, not each other's inverse: a volume fraction at a
      // listed bound converted to a mass fraction just outside the mass
      // bounds (propylene glycol: 28.8362 % by volume gave 0.29955).
      double minMass, maxMass, minVolume, maxVolume;
      // The clamp applies only if the volume fraction itself lies within its bounds; otherwise the
      // converted value stays as it is for the range check to judge. If the lower mass bound were
      // 0.3, the 0.29955 above would become 0.3. Testing minMass <= maxMass first matters because
      // std::clamp is undefined for reversed bounds.
      if (family->getConcentrationLimits &&
          family->getConcentrationLimits(model->recordIndex, &minMass, &maxMass, &minVolume,
                                         &maxVolume) &&
          minMass <= maxMass && volume >= minVolume - kConcentrationTolerance &&
          volume <= maxVolume + kConcentrationTolerance)
        xi[0] = std::clamp(xi[0], minMass, maxMass);
    } else {
      info->isArbitraryXiDefault = 1;
    }
    // Computed after the clamp, so the two fractions still add up to one.
    xi[1] = 1 - xi[0];
    std::free(head->xiDefault);
    head->xiDefault = static_cast<double*>(std::malloc(sizeof xi));
    if (!head->xiDefault) return refuse();
    std::memcpy(head->xiDefault, xi, sizeof xi);
    info->setXiDefault(info, xi);
  }
  if (!head->information->xiDefault && head->xiDefault)
    head->information->setXiDefault(head->information, head->xiDefault);
  if (massUnknown) info->isArbitraryXiDefault = head->information->isArbitraryXiDefault = 1;
  // The model's own limits; a composition's limits live in the caches.
  head->T_min = 220;
  head->T_max = 550;
  // The cache comes after the frame, the family's data and the default composition, all of which
  // its construction may draw on.
  head->cache = constructCache(context, get_mediumPointer_ID(), head);
  inc_mediumPointer_ID();
  if (!head->cache) return refuse();
  if (Korvella_CMediumMixtureInformation_nameFixesComposition(info)) {
    // While this flag is set, a composition out of range is reported as fatal. It is cleared
    // straight after the check, so later requests on the same model get the recoverable error.
    model->constructing = 1;
    const int accepted = composition(head->information->xiDefault, head->cache, head);
    model->constructing = 0;
    if (!accepted) return refuse();
  }
  return head;
}

// ---- the family table ---------------------------------------------------------------

namespace {
// Format strings that take two texts, the temperature and then the limit; %% prints a single
// percent sign.
const LiquidRangeVariant kGlysantinRange = {
    "Temperature value %s K is lower than 50 %% of T_min = %s K!\n",
    "Temperature value %s K is higher than 200 %% of T_max = %s K!\n", true};
const LiquidRangeVariant kPreviousBeyondRange = {KORVELLA_LIQUID_FAR_BELOW, KORVELLA_LIQUID_FAR_ABOVE, true};
}  // namespace

// The data-set rows share every function except the one for concentration limits. The preprocessor
// replaces whole tokens only, so the limits parameter does not alter
// LM_LCMM_KorvellaLiquidDB_limits. The test pointer is null because the applicability check names
// that test directly.
#define KORVELLA_LCD_DATABASE_ROW(row, limits)                                                        \
  {row, "", 1, 8, "LM_LCMM_KorvellaLiquidDB", nullptr, LM_LCMM_KorvellaLiquidDB_construct,            \
   LM_LCMM_KorvellaLiquidDB_destroyExtension, LM_LCMM_KorvellaLiquidDB_enthalpy,                     \
   LM_LCMM_KorvellaLiquidDB_evaluate, LM_LCMM_KorvellaLiquidDB_transport,                            \
   LM_LCMM_KorvellaLiquidDB_limits, LM_LCMM_KorvellaLiquidDB_bounds,                                 \
   LM_LCMM_KorvellaLiquidDB_getInfoStruct, LM_LCMM_KorvellaLiquidDB_volumeToMassFraction, limits,     \
   &kLiquidRangeDefault, true, true, true}

// #name turns the family name into text and ## pastes it into identifiers: Glysantin gives
// "LM_LCMM_Glysantin" and LM_LCMM_Glysantin_construct. The calculations are the shared Glycol
// functions; construction, info, conversion and limits are specific to the name.
#define KORVELLA_LCD_GLYCOL_ROW(row, prefix, slots, name, range)                                        \
  {row, prefix, slots, slots, "LM_LCMM_" #name, nullptr, LM_LCMM_##name##_construct,                    \
   LM_LCMM_Glycol_destroyExtension, LM_LCMM_Glycol_enthalpy, LM_LCMM_Glycol_evaluate,                   \
   LM_LCMM_Glycol_transport, LM_LCMM_Glycol_limits, LM_LCMM_Glycol_bounds, LM_LCMM_##name##_getInfoStruct, \
   LM_LCMM_##name##_volumeToMassFraction, LM_LCMM_##name##_getConcentrationLimits, range, true, true,     \
   true}

// A row's position must equal its first field, since the name tests store row numbers and the code
// above addresses rows 0, 1, 2 and 6 directly. The three closing flags say which temperature
// slopes a family gives; a false one turns the matching derivatives into -1.
const LiquidConcentrationFamily LCD[7] = {
    KORVELLA_LCD_GLYCOL_ROW(0, "OBSOLETE_GLYSANTIN", 0, Glysantin, &kGlysantinRange),
    KORVELLA_LCD_GLYCOL_ROW(1, "PROPYLENEGLYCOL", 1, PropyleneGlycol, &kLiquidRangeDefault),
    // The handbook's fluids give no temperature derivatives.
    {2, "", 1, 1, "LM_LCMM_IIRSWF", LM_LCMM_IIRSWF_test, LM_LCMM_IIRSWF_construct, nullptr,
     LM_LCMM_IIRSWF_enthalpy, LM_LCMM_IIRSWF_evaluate, LM_LCMM_IIRSWF_transport, LM_LCMM_IIRSWF_limits,
     LM_LCMM_IIRSWF_bounds, LM_LCMM_IIRSWF_getInfoStruct, nullptr, LM_LCMM_IIRSWF_getConcentrationLimits,
     &kPreviousBeyondRange, false, false, false},
    KORVELLA_LCD_DATABASE_ROW(3, LM_LCMM_KorvellaLiquidDB_getConcentrationLimits),
    KORVELLA_LCD_DATABASE_ROW(4, LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_getConcentrationLimits),
    KORVELLA_LCD_DATABASE_ROW(5, LM_LCMM_KorvellaLiquidDBBaack2020_getConcentrationLimits),
    {6, "KOH", 1, 1, "LM_LCMM_KOH", LM_LCMM_KOH_test, LM_LCMM_KOH_construct, nullptr, LM_LCMM_KOH_enthalpy,
     LM_LCMM_KOH_evaluate, LM_LCMM_KOH_transport, LM_LCMM_KOH_limits, LM_LCMM_KOH_bounds,
     LM_LCMM_KOH_getInfoStruct, nullptr, LM_LCMM_KOH_getConcentrationLimits, &kLiquidRangeDefault, false,
     true, false},
};
#undef KORVELLA_LCD_DATABASE_ROW
#undef KORVELLA_LCD_GLYCOL_ROW
