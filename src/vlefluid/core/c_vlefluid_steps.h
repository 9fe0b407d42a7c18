// The set steps, dispatch, VLE copy and default two-phase step of the plain
// model record: they compare inputs with the cache and call the record's
// compute slots for what the change requires.
#pragma once

#include "vlefluid/core/c_vlefluid_model.h"

// Stores the default steps in the record's step slots.
void Korvella_CVLEFluidModel_installDefaultSteps(Korvella_CVLEFluidModel* record);

void Korvella_CVLEFluidModel_setCricondenbar_xi(Korvella_CVLEFluidModel* record, const double* xi,
                                                VLEFluidMixtureCache* cache);
void Korvella_CVLEFluidModel_setCricondentherm_xi(Korvella_CVLEFluidModel* record,
                                                  const double* xi, VLEFluidMixtureCache* cache);
