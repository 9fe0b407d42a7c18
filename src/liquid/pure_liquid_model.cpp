/*
 * Creates and releases the records of pure liquids, shifts their enthalpy and entropy to a chosen
 * reference state, and fills the fixed-size information records. A reference state is applied by
 * changing two offsets in the model, and only after every value it needs has been found usable, so
 * a refused request leaves the model as it was. The information functions clear a record first and
 * then copy into it, with -1 standing for limits that are not known.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"
#include "liquid/liquid_models.h"
#include "liquid/liquid_range.h"

// calloc leaves every function pointer null that PureLiquidModel_initialize does not set, and the
// code below takes null as "not provided".
PureLiquidModel* PureLiquidModel_baseConstructor() {
  auto* model = static_cast<PureLiquidModel*>(std::calloc(1, sizeof(PureLiquidModel)));
  if (model) PureLiquidModel_initialize(model);
  return model;
}

// Sets only the fields listed and does not clear the others, so the memory should be zeroed
// beforehand. The caller fills in limits, molar mass and property functions afterwards.
void PureLiquidModel_initialize(PureLiquidModel* model) {
  if (!model) return;
  model->T_max = -1;
  model->T_min = -1;
  model->mediumIndex = -1;
  model->identifier = 0;
  model->molarMass = -1;
  model->h_offset = 0;
  model->s_offset = 0;
  model->hf = KORVELLA_LIQUID_UNKNOWN;
  model->referenceState = 0;
  model->setReferenceState = PureLiquidModel_setReferenceState;
}

// A model with its own destroy function is freed by that function alone; plain free is for models
// that own nothing more.
void PureLiquidModel_release(PureLiquidModel* model) {
  if (!model) return;
  if (model->destroy)
    model->destroy(model);
  else
    std::free(model);
}

namespace {

struct ReferenceState {
  double T;
  double p0;         // pressure of the ideal-gas state; 0 when not used
  bool needsVapour;  // the gas at (T, p0) is the reference
  bool formation;    // enthalpy of formation of the gas
  bool absoluteEntropy;
  bool keepEnthalpy;
};

// Codes 1 to 6.
constexpr ReferenceState kReferenceStates[] = {
    {298.15, 100000, true, true, true, false},   // formation enthalpy, absolute entropy
    {273.15, 0, false, false, false, false},     // liquid at 273.15 K
    {273.15, 100000, true, false, false, false}, // ideal gas at 273.15 K and 1 bar
    {298.15, 0, false, false, false, false},     // liquid at 298.15 K
    {298.15, 101300, true, false, false, false}, // ideal gas at 298.15 K and 1.013 bar
    {298.15, 101300, true, false, true, true},   // absolute entropy only
};

// Catches both the marker value and results that are NaN or infinite.
bool unknown(double x) { return x == KORVELLA_LIQUID_UNKNOWN || !std::isfinite(x); }

}  // namespace

// Computes the h and s the liquid should have at the reference temperature and adds the difference
// from the present values to the offsets. Codes outside 1 to 6 are ignored silently; other
// refusals are reported.
void PureLiquidModel_setReferenceState(int code, PureLiquidModel* model, CallbackFunctions* context) {
  if (!model || code < 1 || code > 6) return;
  const ReferenceState& state = kReferenceStates[code - 1];
  const char* operation = "PureLiquidModel_setReferenceState";
  const char* name = model->name ? model->name : "";
  auto refuse = [&](const char* format) {
    KORVELLA_ERROR(context, operation, -2, format, name);
  };

  // One kelvin of tolerance lets a liquid whose range starts at 274 K still use the 273.15 K
  // states. The negated form refuses NaN limits.
  if (!(state.T >= model->T_min - 1 && state.T <= model->T_max + 1)) {
    KORVELLA_ERROR(context, operation, -2,
                   "The reference point temperature of %s is not within the range of validity [%s, "
                   "%s].\n",
                   name, LiquidNumberText(model->T_min).c_str(), LiquidNumberText(model->T_max).c_str());
    return;
  }
  double dh = 0;
  double s0 = 0;
  double ps = 0;
  if (state.needsVapour) {
    // The functions are tested before they are called, and their results again afterwards, since a
    // function may exist and still give no value at this temperature.
    if (!model->delta_hv) return refuse("The specific enthalpy of evaporation of %s is unknown.\n");
    if (!model->vaporPressure) return refuse("The saturation pressure of %s is unknown.\n");
    if (!(model->molarMass > 0)) return refuse("The molar mass of %s is unknown.\n");
    if (state.formation && unknown(model->hf))
      return refuse("The specific enthalpy of formation of %s is unknown.\n");
    dh = model->delta_hv(model, state.T);
    if (state.absoluteEntropy) s0 = model->s0_ref ? model->s0_ref(model, state.T) : KORVELLA_LIQUID_UNKNOWN;
    ps = model->vaporPressure(model, state.T);
    if (unknown(dh)) return refuse("The specific enthalpy of evaporation of %s is unknown.\n");
    if (state.absoluteEntropy && unknown(s0))
      return refuse("The absolute specific entropy of %s is unknown.\n");
    if (unknown(ps)) return refuse("The saturation pressure of %s is unknown.\n");
  }

  // For codes 2 and 4 both targets stay 0: the liquid itself is the reference.
  double hTarget = 0;
  double sTarget = 0;
  if (state.needsVapour) {
    // Entropy change of an ideal gas between p0 and the saturation pressure. With ps = 3169 and p0
    // = 100000 the logarithm is about -3.45, which raises the entropy target. The lower bound
    // keeps it finite if ps is 0 or negative.
    const double pressureTerm =
        KORVELLA_LIQUID_R / model->molarMass * std::log(std::max(ps / state.p0, 1e-12));
    // The gas carries the reference value, so the liquid lies lower by the enthalpy of
    // evaporation, and its entropy by dh / T.
    hTarget = state.formation ? model->hf - dh : -dh;
    sTarget = (state.absoluteEntropy ? s0 : 0.0) - dh / state.T - pressureTerm;
  }
  const double hNow = model->h ? model->h(model, state.T) : 0.0;
  const double sNow = model->s ? model->s(model, state.T) : 0.0;
  // The last check before anything is written; a non-finite offset would spoil every later h and
  // s.
  if (!std::isfinite(hNow) || !std::isfinite(sNow) || !std::isfinite(hTarget) ||
      !std::isfinite(sTarget)) {
    KORVELLA_ERROR(context, operation, -2,
                   "The reference state %d of %s cannot be applied: a value at %g K is not finite.\n",
                   code, name, state.T);
    return;
  }
  // Code 6 moves only the entropy and keeps the enthalpy scale set earlier.
  if (!state.keepEnthalpy) model->h_offset += hTarget - hNow;
  model->s_offset += sTarget - sNow;
  model->referenceState = code;
}

// ---- information records ----------------------------------------------------------

void LiquidInfoStruct_setText(char* field, size_t size, const char* text) {
  if (!field || size == 0) return;
  // Zeroing the whole field both ends the string and removes the rest of a longer earlier text.
  // The source must therefore not lie inside the field.
  std::memset(field, 0, size);
  if (!text) return;
  // At most size - 1 characters are kept: a field of 8 takes 7 of a longer text, and the last byte
  // stays 0.
  const size_t length = strnlen(text, size - 1);
  std::memcpy(field, text, length);
}

void LiquidInfoStruct_clear(LiquidInfoStruct* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->T_min = info->T_max = info->T_min_data = info->T_max_data = -1;
  info->xi_min = info->xi_max = -1;
}

LiquidInformation LiquidInformation_empty() {
  LiquidInformation out;
  std::memset(&out, 0, sizeof out);
  out.T_min = out.T_max = out.T_min_data = out.T_max_data = out.xi_min = out.xi_max = -1;
  return out;
}

// Each text is cut to the size of its destination field, so the two record types need not have
// equal lengths.
LiquidInformation LiquidInformation_fromInfoStruct(const LiquidInfoStruct& info) {
  LiquidInformation out = LiquidInformation_empty();
  LiquidInfoStruct_setText(out.name, sizeof out.name, info.name);
  LiquidInfoStruct_setText(out.library, sizeof out.library, info.library);
  LiquidInfoStruct_setText(out.literature, sizeof out.literature, info.literature);
  LiquidInfoStruct_setText(out.description, sizeof out.description, info.description);
  LiquidInfoStruct_setText(out.source, sizeof out.source, info.source);
  out.T_min = info.T_min;
  out.T_max = info.T_max;
  out.T_min_data = info.T_min_data;
  out.T_max_data = info.T_max_data;
  out.xi_min = info.xi_min;
  out.xi_max = info.xi_max;
  return out;
}
