/*
 * Keeps the data behind a real-mixture object: its computed values, its composition summary and
 * the last inputs with their change flags. Creation fills the values with a not-computed marker
 * and then derives the summary from the given composition. Each property request first compares
 * its inputs with the stored ones, which lets the interface skip a repeated computation, and
 * afterwards reads single values back by id. The marker is what separates a value the model does
 * not supply from a -1 left by a failed state.
 */
#include "realmixture/realmixture_records.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "foundation/external_object.h"

namespace {

// Bounds each loop over the fixed-size component arrays. A summary reset to nc = -1 counts as
// having no components, so nothing is copied or compared for it.
int clampCount(int nc) {
  if (nc < 0) return 0;
  return nc < KORVELLA_REALMIXTURE_MAX_COMPONENTS ? nc : KORVELLA_REALMIXTURE_MAX_COMPONENTS;
}

// A NaN input never equals the stored one, so it always counts as changed.
bool differs(double a, double b) { return !(a == b); }

}  // namespace

void setValues_PropertiesStruct_Main(PropertiesStruct_Main* main, double v) {
  for (double& value : main->value) value = v;
}

// An id of -1 is a valid request for nothing and returns 1, while any other id outside the table
// returns 0. Both write -1, so only the return value tells them apart.
int getValue_PropertiesStruct_Main(int id, const PropertiesStruct_Main* main, double* out) {
  if (id >= 0 && id < KORVELLA_REALMIXTURE_MAIN_VALUES) {
    out[0] = main->value[id];
    return 1;
  }
  out[0] = -1.0;
  return id == -1 ? 1 : 0;
}

void setValues_PropertiesStruct_MoleAndMassRelated(PropertiesStruct_MoleAndMassRelated* summary, double v) {
  summary->nc = -1;
  for (int i = 0; i < KORVELLA_REALMIXTURE_MAX_COMPONENTS; ++i) summary->x[i] = summary->xi[i] = v;
  summary->totalMass = summary->totalAmount = summary->molarMass = summary->unused = v;
}

// Ids 3 and 4 write one value per component, so out needs room for all of them; the other ids
// write a single value. Returns 0 for an id it does not know.
int getValue_PropertiesStruct_MoleAndMassRelated(int id, const PropertiesStruct_MoleAndMassRelated* summary,
                                                 double* out) {
  const int nc = clampCount(summary->nc);
  switch (id) {
    case -1:
      out[0] = -1.0;
      return 1;
    case 0:
      out[0] = summary->nc;
      return 1;
    case 3:
      for (int i = 0; i < nc; ++i) out[i] = summary->x[i];
      return 1;
    case 4:
      for (int i = 0; i < nc; ++i) out[i] = summary->xi[i];
      return 1;
    case 5:
      out[0] = summary->totalMass;
      return 1;
    case 6:
      out[0] = summary->totalAmount;
      return 1;
    case 7:
      out[0] = summary->molarMass;
      return 1;
    case 8:
      out[0] = summary->unused;
      return 1;
    default:
      out[0] = -1.0;
      return 0;
  }
}

// Entries beyond the source's component count are left as they were in the target.
void copyValues_PropertiesStruct_MoleAndMassRelated(const PropertiesStruct_MoleAndMassRelated* source,
                                                    PropertiesStruct_MoleAndMassRelated* target) {
  target->nc = source->nc;
  for (int i = 0; i < clampCount(source->nc); ++i) {
    target->x[i] = source->x[i];
    target->xi[i] = source->xi[i];
  }
  target->totalMass = source->totalMass;
  target->totalAmount = source->totalAmount;
  target->molarMass = source->molarMass;
  target->unused = source->unused;
}

void calculateValues_PropertiesStruct_MoleAndMassRelated(const double* values, int xiType, int nc,
                                                         const RealMixtureModel* model,
                                                         PropertiesStruct_MoleAndMassRelated* summary) {
  summary->nc = nc;
  const int n = clampCount(nc);
  auto M = [model](int k) { return model->component[k].value[KORVELLA_REALMIXTURE_MOLAR_MASS]; };
  // Type -1 stands for no composition: every field is set to -1, including the nc stored just
  // above.
  if (xiType == -1) {
    setValues_PropertiesStruct_MoleAndMassRelated(summary, -1.0);
    return;
  }
  // Without values or with another type, only nc has been updated, and the fields keep what the
  // initialisation gave them.
  if (!values || xiType < 1 || xiType > 4) return;
  double mass = 0.0, amount = 0.0;
  switch (xiType) {
    case 1:  // mass fractions
      // With the molar masses of moist air, {0.01, 0.99} gives 0.5551 + 33.8719 = 34.4270 mol per
      // kg. The water mole fraction is then 0.0161 and the molar mass 1 / 34.4270 = 0.02905
      // kg/mol.
      for (int k = 0; k < n; ++k) amount += values[k] / M(k);
      summary->totalMass = 1.0;
      summary->totalAmount = amount;
      for (int k = 0; k < n; ++k) {
        summary->xi[k] = values[k];
        summary->x[k] = values[k] / M(k) / amount;
      }
      summary->molarMass = 1.0 / amount;
      break;
    case 2:  // mole fractions
      // For one mole of mixture the mass sum is itself the molar mass, so the same number is
      // stored in both fields.
      for (int k = 0; k < n; ++k) mass += values[k] * M(k);
      summary->totalAmount = 1.0;
      summary->totalMass = mass;
      for (int k = 0; k < n; ++k) {
        summary->x[k] = values[k];
        summary->xi[k] = values[k] * M(k) / mass;
      }
      summary->molarMass = mass;
      break;
    case 3:  // masses
      for (int k = 0; k < n; ++k) {
        mass += values[k];
        amount += values[k] / M(k);
      }
      summary->totalMass = mass;
      summary->totalAmount = amount;
      for (int k = 0; k < n; ++k) {
        summary->xi[k] = values[k] / mass;
        summary->x[k] = values[k] / M(k) / amount;
      }
      summary->molarMass = mass / amount;
      break;
    default:  // amounts
      // Amounts {1, 3} weigh 0.10570 kg in 4 mol: the mole fractions are {0.25, 0.75}, the water
      // mass fraction is 0.1704 and the molar mass 0.02642 kg/mol.
      for (int k = 0; k < n; ++k) {
        mass += values[k] * M(k);
        amount += values[k];
      }
      summary->totalMass = mass;
      summary->totalAmount = amount;
      for (int k = 0; k < n; ++k) {
        summary->x[k] = values[k] / amount;
        summary->xi[k] = values[k] * M(k) / mass;
      }
      summary->molarMass = mass / amount;
      break;
  }
}

void setValues_DataStruct_Inputs(DataStruct_Inputs* inputs, double v) {
  inputs->x1 = inputs->x2 = v;
  for (double& x : inputs->xa) x = v;
  // All change flags start set and all ids at -1, so a first request with real ids cannot pass for
  // a repeat.
  inputs->x1Changed = inputs->x2Changed = inputs->xaChanged = 1;
  inputs->x1Id = inputs->x2Id = inputs->xaId = -1;
  inputs->x1IdChanged = inputs->x2IdChanged = inputs->xaIdChanged = 1;
  inputs->idSum = -1;
  inputs->idChangeMask = 3;
  inputs->outputMode = -1;
  inputs->outputModeChanged = 1;
}

// Expects a zeroed block. On a return of 0 no context is owned and the caller still has to free
// the block.
int RealMixture_Base_Cache_GeneralMembers_initialize(int nc, int instanceId, CallbackFunctions* context,
                                                     RealMixtureCache* object) {
  object->magicNumber = KORVELLA_OBJECT_ALIVE;
  object->objectKind = KORVELLA_OBJECT_REALMIXTURE;
  object->mediumPointerID = instanceId;
  object->flag = 1;
  object->reservedOne = 1;
  object->reservedZero = 0;
  setValues_PropertiesStruct_MoleAndMassRelated(&object->composition, KORVELLA_REALMIXTURE_NOT_COMPUTED);
  // Has to follow the reset above, which puts -1 into nc.
  object->composition.nc = nc;
  setValues_PropertiesStruct_Main(&object->main, KORVELLA_REALMIXTURE_NOT_COMPUTED);
  setValues_DataStruct_Inputs(&object->inputs, KORVELLA_REALMIXTURE_NOT_COMPUTED);
  object->callbackFunctions = CallbackFunctions_construct();
  if (!object->callbackFunctions) return 0;
  // The object gets the caller's settings but keeps its own locks, and it does not depend on the
  // caller's context afterwards.
  if (context) object->callbackFunctions->copyAllButLocks(context, object->callbackFunctions);
  object->ownsCallbackFunctions = 1;
  return 1;
}

void RealMixture_Base_Cache_compareAndSetInputs(int x1Id, int x2Id, int xaId, const double* xa,
                                                int outputMode, RealMixtureCache* object, double x1,
                                                double x2) {
  DataStruct_Inputs& in = object->inputs;
  in.idChangeMask = 0;
  // Any two ints a host passes: their sum is held to the int range, which
  // changes no sum a model's input pair can have.
  in.idSum = static_cast<int>(std::clamp<long long>(static_cast<long long>(x1Id) + x2Id, INT_MIN, INT_MAX));
  if (x1Id == in.x1Id) {
    in.x1IdChanged = 0;
    // The stored value is written only when it differs; the flag tells the interface whether the
    // last answer still holds.
    in.x1Changed = differs(x1, in.x1);
    if (in.x1Changed) in.x1 = x1;
  } else {
    in.idChangeMask = 1;
    // Under a new id the same number means another quantity, so the value counts as changed
    // without being compared.
    in.x1IdChanged = in.x1Changed = 1;
    in.x1Id = x1Id;
    in.x1 = x1;
  }
  if (x2Id == in.x2Id) {
    in.x2IdChanged = 0;
    in.x2Changed = differs(x2, in.x2);
    if (in.x2Changed) in.x2 = x2;
  } else {
    // Bit 1 stands for the first input's id and bit 2 for the second's. If both ids changed the
    // mask is 3, if only the second did it is 2.
    in.idChangeMask = in.x1IdChanged ? 3 : 2;
    in.x2IdChanged = in.x2Changed = 1;
    in.x2Id = x2Id;
    in.x2 = x2;
  }
  const int nc = clampCount(object->composition.nc);
  // A null xa takes the other branch even under an unchanged id, as there is nothing to compare.
  if (xaId == in.xaId && xa) {
    in.xaIdChanged = 0;
    in.xaChanged = 0;
    for (int i = 0; i < nc; ++i) {
      if (differs(xa[i], in.xa[i])) {
        in.xa[i] = xa[i];
        in.xaChanged = 1;
      }
    }
  } else {
    // A null xa leaves the stored composition in place but still marks it as changed, so the flag
    // alone cannot show what the last answer was based on; the interface tracks that itself.
    in.xaIdChanged = xaId != in.xaId;
    in.xaChanged = 1;
    in.xaId = xaId;
    for (int i = 0; xa && i < nc; ++i) in.xa[i] = xa[i];
  }
  in.outputModeChanged = outputMode != in.outputMode;
  in.outputMode = outputMode;
}

RealMixtureValueKind RealMixture_getValueFromCache(int outputMode, int id, const RealMixtureCache* object,
                                                   double* out) {
  // In another output mode nothing is written, so the caller's slot keeps its content.
  if (outputMode != 0) return KORVELLA_REALMIXTURE_VALUE_NOT_ASKED;
  double value = -1.0;
  if (!getValue_PropertiesStruct_Main(id, &object->main, &value)) {
    out[0] = -1.0;
    return KORVELLA_REALMIXTURE_VALUE_UNKNOWN_ID;
  }
  // Handled before the marker test, so a slot that asks for nothing is not counted as a missing
  // value.
  if (id == -1) {
    out[0] = -1.0;
    return KORVELLA_REALMIXTURE_VALUE_NONE;
  }
  // A value the model never computes is a missing value to the host.
  if (value == KORVELLA_REALMIXTURE_NOT_COMPUTED) {
    out[0] = -1.0;
    return KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED;
  }
  // A failed state arrives here as an ordinary -1 and counts as computed. The marker therefore has
  // to differ from -1, or each failed state would also be reported as a value the model lacks.
  out[0] = value;
  return KORVELLA_REALMIXTURE_VALUE_COMPUTED;
}

// Releases the context and the block at once, without the quarantine that exported objects go
// through, and does not touch any hold on the model.
void RealMixture_Base_Cache_destruct(RealMixtureCache* object) {
  if (!object) return;
  if (object->ownsCallbackFunctions && object->callbackFunctions)
    object->callbackFunctions->destroy(object->callbackFunctions);
  std::free(object);
}
