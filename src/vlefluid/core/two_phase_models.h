// Speed of sound and viscosity of a two-phase state from its liquid and vapour
// states, by the model a medium selects.
#pragma once

#include "vlefluid/core/vlefluid_mixture_cache.h"

// Codes of SPEEDOFSOUNDMODEL.
enum KorvellaSpeedOfSoundModel : int {
  KORVELLA_SOS_DEFAULT = 0,
  KORVELLA_SOS_WOOD = 1,
  KORVELLA_SOS_HENRY = 2,
  KORVELLA_SOS_RAUCHANDWOOD = 3,
  KORVELLA_SOS_TANGREN = 4,
};
// Codes of TWOPHASEVISCOSITYMODEL.
enum KorvellaTwoPhaseViscosityModel : int {
  KORVELLA_VISC_MCADAMSNU = 0,
  KORVELLA_VISC_DEFAULT = 1,
  KORVELLA_VISC_CICCHITTI = 2,
  KORVELLA_VISC_DUKLER = 3,
  KORVELLA_VISC_MAXWELLEUCKEN1 = 4,
  KORVELLA_VISC_MAXWELLEUCKEN2 = 5,
  KORVELLA_VISC_MAXWELLEUCKENAVG = 6,
};

// Writes state.w from q, the phase states and the state's d, p and density
// derivatives; any unknown code gives the default model.
void Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(int model, VLEFluidMixtureCache* cache);
// Writes state.eta and nu from q, d and the phase densities and viscosities.
void Korvella_CVLEFluidModel_computeTwoPhaseViscosity(int model, VLEFluidMixtureCache* cache);

// Index of an input pair in the two-phase mixing rules.
enum KorvellaMixPair : int {
  KORVELLA_MIX_dTxi,
  KORVELLA_MIX_phxi,
  KORVELLA_MIX_psxi,
  KORVELLA_MIX_pTxi,
  KORVELLA_MIX_Thxi,
  KORVELLA_MIX_Tsxi,
  KORVELLA_MIX_pdxi,
};
// The two-phase state between state_liq and state_vap for the inputs of a
// pair: quality, the state variables, volume, density derivatives, cv, beta,
// kappa, w and gamma, -1 for the composition derivatives of a mixture.
void Korvella_mixTwoPhaseStates(int pair, double in1, double in2, int speedOfSoundModel,
                                bool useOldTwoPhaseGamma, VLEFluidMixtureCache* cache);
// The record alone (d, h, p, s, T and q) of the two-phase (p,h) state between
// the phase states l and v, by the same sums as Korvella_mixTwoPhaseStates: a
// model that leaves the saturated states unset for a record-only call mixes
// its record with the bits of the whole state.
void Korvella_mixTwoPhaseRecord_phxi(double p, double h, const KorvellaFullState& l,
                                     const KorvellaFullState& v, VLEFluidMixtureCache* cache);
