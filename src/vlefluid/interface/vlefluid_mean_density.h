// The closed form of the mean density between two face enthalpies, shared
// by the exported mean-density function and its time derivative.
#pragma once

// Pressure, face enthalpies, face densities with their derivatives by h and
// by p, the saturated liquid (l) and vapour (v) of the pressure, and the
// critical pressure.
struct KorvellaMeanDensityInputs {
  double p, hA, hB;
  double rhoA, rhoB, rhohA, rhohB, rhopA, rhopB;
  double rhol, rhov, hl, hv, Tl, Tv, cpl, cpv, betal, betav, kappal, kappav;
  double pc;
};

// The mean density over [hA, hB], its derivatives by p, hA and hB, and the
// share of the interval outside the two-phase range. Outputs may be NULL.
void Korvella_VLEFluid_computeMeanDensity(const KorvellaMeanDensityInputs& inputs, double* mean,
                                          double* dmean_dp, double* dmean_dhA, double* dmean_dhB,
                                          double* outsideShare);
