// The condensate descriptions of the XTR water gas: simple water (compact
// saturation-pressure equations over liquid and ice, linear molar latent
// heats) and detailed water (the IAPWS saturation and sublimation pressures,
// a saturated-liquid enthalpy from an auxiliary function, the Hyland-Wexler
// ice enthalpy), with the vapour side always the record's own gas enthalpy.
#pragma once

#include "gas/pure_gas_model.h"

// The reference value of the detailed vaporisation enthalpy at 273.15 K, J/kg.
inline constexpr double XTR_WATER_DHV_273 = 2500938.43222825;

// Installs the simple description: vapour pressure, latent heats, liquid
// density, condensationProperties_T.
void XTR_installSimpleWater(PureGasModel* model);
// The same saturation-pressure slots with the desublimation enthalpy and
// liquid density of simple water, for the liquid-model path, which installs
// its own vaporisation enthalpy.
void XTR_installSimpleWaterSaturation(PureGasModel* model);
// Installs the detailed description; XTR_fixDetailedWater then stores its
// constants, once the record's reference state is set.
void XTR_installDetailedWater(PureGasModel* model);
void XTR_fixDetailedWater(PureGasModel* model);
bool XTR_isDetailedWater(const PureGasModel* model);

// Detailed water's pieces, for tests and the humidity functions: the
// saturation pressure over liquid (IAPWS 1992) and over ice (IAPWS 2011) with
// first and second temperature derivatives (0 from Tc on), the saturated
// liquid's enthalpy and the ice enthalpy.
void XTR_water_liquidPressure(const PureGasModel* model, double T, double* p, double* dp, double* d2p);
void XTR_water_icePressure(const PureGasModel* model, double T, double* p, double* dp, double* d2p);
double XTR_water_liquidDensity(double T);
