// The VLE object of spline-table media: the plain VLE object, search hints and
// six records of partial derivatives shaped like a full state (without
// composition arrays). A record with respect to p holds d2rho/dp2 in
// drhodp_hxi and d2rho/dhdp in drhodh_pxi; one with respect to h holds
// d2rho/dpdh in drhodp_hxi and d2rho/dh2 in drhodh_pxi. The bubble records
// are the derivatives of the liquid state, the dew records those of the
// vapour state. They are written while derivatives are requested.
#pragma once

#include "vlefluid/core/vlefluid_mixture_cache.h"

struct SplineInterpolationCache : VLEFluidMixtureCache {
  // While a state is set from (p,h) or (p,T) its saturated states at p are
  // needed whole only for a two-phase state: lazySaturation lets the
  // saturation step give just their pressures and enthalpies (2: and their
  // temperatures), and saturationPending (1, or 2 with the temperatures) says
  // that the rest is still to come, from the first step that reads it (a
  // two-phase state, the saturation and VLE steps). 3: the saturated states
  // of a two-phase state are whole but for their speed of sound and the
  // phases' viscosity and conductivity, which come with the rest from the VLE,
  // saturation or transport step.
  unsigned char lazySaturation;
  unsigned char saturationPending;
  int satIndex;
  int cellRow, cellColumn;
  int dewCellRow, dewCellColumn;
  int bubbleCellRow, bubbleCellColumn;
  KorvellaFullState dstate_dp;
  KorvellaFullState dbubble_dp;
  KorvellaFullState ddew_dh;
  KorvellaFullState dstate_dh;
  KorvellaFullState dbubble_dh;
  KorvellaFullState ddew_dp;
};

// Lays out a cache in caller memory for a plain model record (NULL for none):
// the base object, then the hints at their starting values and empty
// derivative records. 1, or 0 when the base could not be laid out.
int SplineInterpolationCache_initialize(SplineInterpolationCache* cache, void* record, int nc,
                                        int instanceId);
// A new zeroed and initialised cache owned by model (either may be NULL);
// NULL when memory runs out. Released by its destroy operation.
SplineInterpolationCache* SplineInterpolationCache_construct(void* record,
                                                             Korvella::VLEFluidModel* model,
                                                             int nc, int instanceId);
