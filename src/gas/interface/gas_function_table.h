// The single-value gas functions: properties on objects (and, for the rows
// marked BOTH, by medium name) and their total time derivatives. The
// exported functions, the public header korvella/gas.h
// (tools/generate_gas_header.py) and the symbol and routing tests expand
// these rows.
#pragma once

// X(word, inputs, operation, value, index, transport, family, quantity)
//   inputs     phxi psxi pTxi: a state; with n: and a component index;
//              T, Tn: a temperature (and index); xi: a composition;
//              n: an index alone; none: nothing
//   operation  STATE (setState_<inputs>), SIMPLE (setSimpleCondensingProperties_<inputs>),
//              TEMPERATURE (setPureComponentProperties_T), COMPOSITION
//              (setMixtureProperties_xi), NONE (a datum of the model)
//   value      the cache field answered (model...: a datum of the model)
//   index      SCALAR, or the vector read at the index: ALL (nc entries) or
//              REDUCED (nc-1 entries)
//   transport  1: a transport value, switched on by the call
//   family     BOTH (object and by name) or OBJECT
//   quantity   what it returns, with its SI unit
#define KORVELLA_GAS_PROPERTIES(X)                                                                      \
  X(density, phxi, STATE, d, SCALAR, 0, BOTH, "density, kg/m3")                                         \
  X(density, psxi, STATE, d, SCALAR, 0, BOTH, "density, kg/m3")                                         \
  X(density, pTxi, STATE, d, SCALAR, 0, BOTH, "density, kg/m3")                                         \
  X(specificEntropy, phxi, STATE, s, SCALAR, 0, BOTH, "specific entropy, J/(kg K)")                     \
  X(specificEntropy, pTxi, STATE, s, SCALAR, 0, BOTH, "specific entropy, J/(kg K)")                     \
  X(specificEnthalpy, psxi, STATE, h, SCALAR, 0, BOTH, "specific enthalpy, J/kg")                       \
  X(specificEnthalpy, pTxi, SIMPLE, h, SCALAR, 0, BOTH, "specific enthalpy, J/kg")                      \
  X(temperature, phxi, SIMPLE, T, SCALAR, 0, BOTH, "temperature, K")                                    \
  X(temperature, psxi, STATE, T, SCALAR, 0, BOTH, "temperature, K")                                     \
  X(specificIsobaricHeatCapacity, phxi, SIMPLE, cp, SCALAR, 0, BOTH,                                    \
    "specific isobaric heat capacity, J/(kg K)")                                                        \
  X(specificIsobaricHeatCapacity, psxi, STATE, cp, SCALAR, 0, BOTH,                                     \
    "specific isobaric heat capacity, J/(kg K)")                                                        \
  X(specificIsobaricHeatCapacity, pTxi, SIMPLE, cp, SCALAR, 0, BOTH,                                    \
    "specific isobaric heat capacity, J/(kg K)")                                                        \
  X(specificIsochoricHeatCapacity, phxi, SIMPLE, cv, SCALAR, 0, BOTH,                                   \
    "specific isochoric heat capacity, J/(kg K)")                                                       \
  X(specificIsochoricHeatCapacity, psxi, STATE, cv, SCALAR, 0, BOTH,                                    \
    "specific isochoric heat capacity, J/(kg K)")                                                       \
  X(specificIsochoricHeatCapacity, pTxi, SIMPLE, cv, SCALAR, 0, BOTH,                                   \
    "specific isochoric heat capacity, J/(kg K)")                                                       \
  X(isobaricThermalExpansionCoefficient, phxi, SIMPLE, beta, SCALAR, 0, BOTH,                           \
    "isobaric thermal expansion coefficient, 1/K")                                                      \
  X(isobaricThermalExpansionCoefficient, psxi, STATE, beta, SCALAR, 0, BOTH,                            \
    "isobaric thermal expansion coefficient, 1/K")                                                      \
  X(isobaricThermalExpansionCoefficient, pTxi, SIMPLE, beta, SCALAR, 0, BOTH,                           \
    "isobaric thermal expansion coefficient, 1/K")                                                      \
  X(isothermalCompressibility, phxi, STATE, kappa, SCALAR, 0, BOTH, "isothermal compressibility, 1/Pa") \
  X(isothermalCompressibility, psxi, STATE, kappa, SCALAR, 0, BOTH, "isothermal compressibility, 1/Pa") \
  X(isothermalCompressibility, pTxi, STATE, kappa, SCALAR, 0, BOTH, "isothermal compressibility, 1/Pa") \
  X(speedOfSound, phxi, SIMPLE, w, SCALAR, 0, BOTH, "speed of sound, m/s")                              \
  X(speedOfSound, psxi, STATE, w, SCALAR, 0, BOTH, "speed of sound, m/s")                               \
  X(speedOfSound, pTxi, SIMPLE, w, SCALAR, 0, BOTH, "speed of sound, m/s")                              \
  X(densityDerivativeWRTspecificEnthalpy, phxi, STATE, dd_dh_pxi, SCALAR, 0, BOTH,                      \
    "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)")                         \
  X(densityDerivativeWRTspecificEnthalpy, psxi, STATE, dd_dh_pxi, SCALAR, 0, BOTH,                      \
    "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)")                         \
  X(densityDerivativeWRTspecificEnthalpy, pTxi, STATE, dd_dh_pxi, SCALAR, 0, BOTH,                      \
    "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)")                         \
  X(densityDerivativeWRTpressure, phxi, STATE, dd_dp_hxi, SCALAR, 0, BOTH,                              \
    "density derivative by pressure at constant h and xi, s2/m2")                                       \
  X(densityDerivativeWRTpressure, psxi, STATE, dd_dp_hxi, SCALAR, 0, BOTH,                              \
    "density derivative by pressure at constant h and xi, s2/m2")                                       \
  X(densityDerivativeWRTpressure, pTxi, STATE, dd_dp_hxi, SCALAR, 0, BOTH,                              \
    "density derivative by pressure at constant h and xi, s2/m2")                                       \
  X(densityDerivativeWRTmassFraction, phxin, STATE, dd_dxi_ph, REDUCED, 0, BOTH,                        \
    "density derivative by mass fraction n at constant p and h, kg/m3")                                 \
  X(densityDerivativeWRTmassFraction, psxin, STATE, dd_dxi_ph, REDUCED, 0, BOTH,                        \
    "density derivative by mass fraction n at constant p and h, kg/m3")                                 \
  X(densityDerivativeWRTmassFraction, pTxin, STATE, dd_dxi_ph, REDUCED, 0, BOTH,                        \
    "density derivative by mass fraction n at constant p and h, kg/m3")                                 \
  X(partialPressure, phxin, STATE, partialPressure, ALL, 0, BOTH, "partial pressure of component n, Pa") \
  X(partialPressure, psxin, STATE, partialPressure, ALL, 0, BOTH, "partial pressure of component n, Pa") \
  X(partialPressure, pTxin, STATE, partialPressure, ALL, 0, BOTH, "partial pressure of component n, Pa") \
  X(gaseousMassFraction, phxi, STATE, xiVapour, SCALAR, 0, BOTH,                                        \
    "vapour of the condensing component per total mass, 1")                                             \
  X(gaseousMassFraction, psxi, STATE, xiVapour, SCALAR, 0, BOTH,                                        \
    "vapour of the condensing component per total mass, 1")                                             \
  X(gaseousMassFraction, pTxi, STATE, xiVapour, SCALAR, 0, BOTH,                                        \
    "vapour of the condensing component per total mass, 1")                                             \
  X(relativeHumidity, phxi, STATE, phi, SCALAR, 0, BOTH, "relative humidity, %")                        \
  X(relativeHumidity, psxi, STATE, phi, SCALAR, 0, BOTH, "relative humidity, %")                        \
  X(relativeHumidity, pTxi, STATE, phi, SCALAR, 0, BOTH, "relative humidity, %")                        \
  X(saturationMassFraction, phxi, STATE, xiSat, SCALAR, 0, BOTH,                                        \
    "mass fraction of the condensing component at saturation, 1")                                       \
  X(saturationMassFraction, psxi, STATE, xiSat, SCALAR, 0, BOTH,                                        \
    "mass fraction of the condensing component at saturation, 1")                                       \
  X(saturationMassFraction, pTxi, STATE, xiSat, SCALAR, 0, BOTH,                                        \
    "mass fraction of the condensing component at saturation, 1")                                       \
  X(saturationHumidityRatio, phxi, STATE, humRatioSat, SCALAR, 0, BOTH,                                 \
    "humidity ratio at saturation, kg/kg dry gas (1e20: unbounded)")                                    \
  X(saturationHumidityRatio, psxi, STATE, humRatioSat, SCALAR, 0, BOTH,                                 \
    "humidity ratio at saturation, kg/kg dry gas (1e20: unbounded)")                                    \
  X(saturationHumidityRatio, pTxi, STATE, humRatioSat, SCALAR, 0, BOTH,                                 \
    "humidity ratio at saturation, kg/kg dry gas (1e20: unbounded)")                                    \
  X(specificEnthalpy1px, phxi, STATE, h1px, SCALAR, 0, BOTH, "specific enthalpy per kg dry gas, J/kg")  \
  X(specificEnthalpy1px, psxi, STATE, h1px, SCALAR, 0, BOTH, "specific enthalpy per kg dry gas, J/kg")  \
  X(specificEnthalpy1px, pTxi, STATE, h1px, SCALAR, 0, BOTH, "specific enthalpy per kg dry gas, J/kg")  \
  X(prandtlNumber, phxi, STATE, Pr, SCALAR, 1, BOTH, "Prandtl number, 1")                               \
  X(prandtlNumber, psxi, STATE, Pr, SCALAR, 1, BOTH, "Prandtl number, 1")                               \
  X(prandtlNumber, pTxi, STATE, Pr, SCALAR, 1, BOTH, "Prandtl number, 1")                               \
  X(thermalConductivity, phxi, STATE, lambda, SCALAR, 1, BOTH, "thermal conductivity, W/(m K)")         \
  X(thermalConductivity, psxi, STATE, lambda, SCALAR, 1, BOTH, "thermal conductivity, W/(m K)")         \
  X(thermalConductivity, pTxi, STATE, lambda, SCALAR, 1, BOTH, "thermal conductivity, W/(m K)")         \
  X(dynamicViscosity, phxi, STATE, eta, SCALAR, 1, BOTH, "dynamic viscosity, Pa s")                     \
  X(dynamicViscosity, psxi, STATE, eta, SCALAR, 1, BOTH, "dynamic viscosity, Pa s")                     \
  X(dynamicViscosity, pTxi, STATE, eta, SCALAR, 1, BOTH, "dynamic viscosity, Pa s")                     \
  X(specificEntropyOfPureGas, pTxin, STATE, sPure, ALL, 0, BOTH,                                        \
    "specific entropy of component compNo as a pure gas at the state's p and T, J/(kg K)")                   \
  X(fractionSolidWRTnonGaseousMass, phxi, STATE, fractionSolid, SCALAR, 0, OBJECT,                      \
    "solid share of the condensate, 1")                                                                 \
  X(saturationPartialPressure, T, TEMPERATURE, pSat, SCALAR, 0, BOTH,                                   \
    "saturation pressure of the condensing component, Pa")                                              \
  X(specificEnthalpyOfVaporisation, T, TEMPERATURE, deltaHv, SCALAR, 0, BOTH,                           \
    "specific enthalpy of vaporisation of the condensing component, J/kg")                              \
  X(specificEnthalpyOfDesublimation, T, TEMPERATURE, deltaHd, SCALAR, 0, BOTH,                          \
    "specific enthalpy of desublimation of the condensing component, J/kg")                             \
  X(specificEnthalpyOfPureGas, Tn, TEMPERATURE, hPure, ALL, 0, BOTH,                                    \
    "specific enthalpy of component compNo as a pure gas, J/kg")                                             \
  X(specificIsobaricHeatCapacityOfPureGas, Tn, TEMPERATURE, cpPure, ALL, 0, BOTH,                       \
    "specific isobaric heat capacity of component n, J/(kg K)")                                         \
  X(averageMolarMass, xi, COMPOSITION, M, SCALAR, 0, BOTH, "average molar mass, kg/mol")                \
  X(humidityRatio, xi, COMPOSITION, humRatio, SCALAR, 0, BOTH, "humidity ratio, kg/kg dry gas")         \
  X(molarMass, n, NONE, modelMolarMass, ALL, 0, BOTH, "molar mass of component n, kg/mol")            \
  X(specificEnthalpyOfFormation, n, NONE, modelFormation, ALL, 0, BOTH,                                \
    "specific enthalpy of formation of component n, J/kg (-1e300: not in its data set)")                \
  X(freezingPoint, none, NONE, modelFreezing, SCALAR, 0, BOTH,                                         \
    "temperature at which the condensate turns solid, K (-1: no condensing component)")

// Total time derivatives on objects, from the rates of the inputs.
// X(word, inputs, operation, rate, needs, quantity)
//   rate   the formula (gas_object_functions.cpp) on the cache c, the
//          rates r and the index n
//   needs  the derivatives the formula needs besides the first ones:
//          NONE, HEAT (cp's temperature derivative), TRANSPORT,
//          CONDENSING (a saturation value of the condensing component)
#define KORVELLA_GAS_DERIVATIVES(X)                                                                   \
  X(density, phxi, STATE, LIN(dd_dp_hxi, dd_dh_pxi, dd_dxi_ph), NONE, "density, kg/m3")               \
  X(specificEntropy, phxi, STATE, LIN(ds_dp_hxi, ds_dh_pxi, ds_dxi_ph), NONE, "specific entropy, J/(kg K)") \
  X(temperature, phxi, STATE, LIN(dT_dp_hxi, dT_dh_pxi, dT_dxi_ph), NONE, "temperature, K")           \
  X(specificIsobaricHeatCapacity, phxi, STATE, LIN(dcp_dp_hxi, dcp_dh_pxi, dcp_dxi_ph), HEAT,         \
    "specific isobaric heat capacity, J/(kg K)")                                                      \
  X(specificIsochoricHeatCapacity, phxi, STATE, LIN(dcv_dp_hxi, dcv_dh_pxi, dcv_dxi_ph), HEAT,        \
    "specific isochoric heat capacity, J/(kg K)")                                                     \
  X(isobaricThermalExpansionCoefficient, phxi, STATE, LIN(dbeta_dp_hxi, dbeta_dh_pxi, dbeta_dxi_ph),  \
    NONE, "isobaric thermal expansion coefficient, 1/K")                                              \
  X(isothermalCompressibility, phxi, STATE, COMPRESSIBILITY, NONE, "isothermal compressibility, 1/Pa") \
  X(speedOfSound, phxi, STATE, LIN(dw_dp_hxi, dw_dh_pxi, dw_dxi_ph), HEAT, "speed of sound, m/s")     \
  X(densityDerivativeWRTspecificEnthalpy, phxi, STATE, LIN(d2d_dhdp, d2d_dh2, d2d_dhdxi), HEAT,       \
    "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)")                       \
  X(densityDerivativeWRTpressure, phxi, STATE, LIN(d2d_dp2, d2d_dhdp, d2d_dpdxi), HEAT,               \
    "density derivative by pressure at constant h and xi, s2/m2")                                     \
  X(densityDerivativeWRTmassFraction, phxin, STATE, MASS_FRACTION_DENSITY, HEAT,                      \
    "density derivative by mass fraction n at constant p and h, kg/m3")                               \
  X(relativeHumidity, phxi, STATE, LIN(dphi_dp_hxi, dphi_dh_pxi, dphi_dxi_ph), NONE,                  \
    "relative humidity, %")                                                                           \
  X(saturationHumidityRatio, phxi, STATE, LIN(dhumRatioSat_dp_hxi, dhumRatioSat_dh_pxi,               \
    dhumRatioSat_dxi_ph), NONE, "humidity ratio at saturation, kg/kg dry gas")                        \
  X(specificEnthalpy, psxi, STATE, ENTHALPY_PS, NONE, "specific enthalpy, J/kg")                      \
  X(temperature, psxi, STATE, TEMPERATURE_PS, NONE, "temperature, K")                                 \
  X(specificEnthalpy, pTxi, SIMPLE, ENTHALPY_PT, NONE, "specific enthalpy, J/kg")                     \
  X(specificEntropy, pTxi, STATE, LIN(ds_dp_Txi, ds_dT_pxi, ds_dxi_pT), NONE, "specific entropy, J/(kg K)") \
  X(specificIsobaricHeatCapacity, pTxi, SIMPLE, LIN_NO_P(dcp_dT_pxi, dcp_dxi_pT), HEAT,              \
    "specific isobaric heat capacity, J/(kg K)")                                                      \
  X(specificIsochoricHeatCapacity, pTxi, STATE, LIN(dcv_dp_Txi, dcv_dT_pxi, dcv_dxi_pT), HEAT,        \
    "specific isochoric heat capacity, J/(kg K)")                                                     \
  X(isobaricThermalExpansionCoefficient, pTxi, STATE, ONLY_B(dbeta_dT_pxi), NONE,           \
    "isobaric thermal expansion coefficient, 1/K")                                                    \
  X(isothermalCompressibility, pTxi, STATE, COMPRESSIBILITY, NONE, "isothermal compressibility, 1/Pa") \
  X(speedOfSound, pTxi, STATE, LIN(dw_dp_Txi, dw_dT_pxi, dw_dxi_pT), HEAT, "speed of sound, m/s")     \
  X(partialPressure, pTxin, STATE, PARTIAL_PRESSURE, NONE, "partial pressure of component n, Pa")     \
  X(gaseousMassFraction, pTxi, STATE, GASEOUS_FRACTION, NONE,                                         \
    "vapour of the condensing component per total mass, 1")                                           \
  X(relativeHumidity, pTxi, STATE, LIN(dphi_dp_Txi, dphi_dT_pxi, dphi_dxi_pT), NONE,                  \
    "relative humidity, %")                                                                           \
  X(saturationHumidityRatio, pTxi, STATE, LIN(dhumRatioSat_dp_Txi, dhumRatioSat_dT_pxi,               \
    dhumRatioSat_dxi_pT), NONE, "humidity ratio at saturation, kg/kg dry gas")                        \
  X(prandtlNumber, pTxi, STATE, LIN(dPr_dp_Txi, dPr_dT_pxi, dPr_dxi_pT), TRANSPORT, "Prandtl number, 1") \
  X(thermalConductivity, pTxi, STATE, LIN(dlambda_dp_Txi, dlambda_dT_pxi, dlambda_dxi_pT), TRANSPORT, \
    "thermal conductivity, W/(m K)")                                                                  \
  X(dynamicViscosity, pTxi, STATE, LIN(deta_dp_Txi, deta_dT_pxi, deta_dxi_pT), TRANSPORT,             \
    "dynamic viscosity, Pa s")                                                                        \
  X(saturationPartialPressure, T, TEMPERATURE, ONLY_B(dpSat_dT), CONDENSING,                          \
    "saturation pressure of the condensing component, Pa")                                            \
  X(specificEnthalpyOfVaporisation, T, TEMPERATURE, ONLY_B(ddeltaHv_dT), CONDENSING,                  \
    "specific enthalpy of vaporisation of the condensing component, J/kg")                            \
  X(specificEnthalpyOfDesublimation, T, TEMPERATURE, ONLY_B(ddeltaHd_dT), CONDENSING,                 \
    "specific enthalpy of desublimation of the condensing component, J/kg")                           \
  X(specificIsobaricHeatCapacityOfPureGas, Tn, TEMPERATURE, PURE_HEAT_CAPACITY, HEAT,                 \
    "specific isobaric heat capacity of component n, J/(kg K)")                                       \
  X(humidityRatio, xi, COMPOSITION, HUMIDITY_RATIO, NONE, "humidity ratio, kg/kg dry gas")

// Moist air: media of two components, one condensing, with the composition
// stated as relative humidity (phi, %) or humidity ratio; each row gives the
// function by medium name and on an object.
// X(word, inputs, operation, value, index, transport, quantity)
//   inputs     pTphi, pThumRatio (with n: and a component index), humRatio, pT
//   operation  PHI (setState_pTphixidg), HUMRATIO (setState_pThumRatioxidg),
//              CONVERSION (the mass fractions of a humidity ratio),
//              SATURATION_FRACTION, SATURATION_RATIO (the saturation operations)
//   index      SCALAR, ALL, REDUCED as above; CONDENSING: the condensing
//              component's entry of the vector
#define KORVELLA_MOIST_AIR_PROPERTIES(X) \
  X(density, pTphi, PHI, d, SCALAR, 0, "density, kg/m3") \
  X(specificEnthalpy, pTphi, PHI, h, SCALAR, 0, "specific enthalpy, J/kg") \
  X(specificEntropy, pTphi, PHI, s, SCALAR, 0, "specific entropy, J/(kg K)") \
  X(waterMassFraction, pTphi, PHI, xi, CONDENSING, 0, "mass fraction of the condensing component, vapour and condensate, 1") \
  X(averageMolarMass, pTphi, PHI, M, SCALAR, 0, "average molar mass, kg/mol") \
  X(specificIsobaricHeatCapacity, pTphi, PHI, cp, SCALAR, 0, "specific isobaric heat capacity, J/(kg K)") \
  X(specificIsochoricHeatCapacity, pTphi, PHI, cv, SCALAR, 0, "specific isochoric heat capacity, J/(kg K)") \
  X(isobaricThermalExpansionCoefficient, pTphi, PHI, beta, SCALAR, 0, "isobaric thermal expansion coefficient, 1/K") \
  X(isothermalCompressibility, pTphi, PHI, kappa, SCALAR, 0, "isothermal compressibility, 1/Pa") \
  X(speedOfSound, pTphi, PHI, w, SCALAR, 0, "speed of sound, m/s") \
  X(densityDerivativeWRTspecificEnthalpy, pTphi, PHI, dd_dh_pxi, SCALAR, 0, "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)") \
  X(densityDerivativeWRTpressure, pTphi, PHI, dd_dp_hxi, SCALAR, 0, "density derivative by pressure at constant h and xi, s2/m2") \
  X(densityDerivativeWRTmassFraction, pTphin, PHI, dd_dxi_ph, REDUCED, 0, "density derivative by mass fraction n at constant p and h, kg/m3") \
  X(partialPressure, pTphin, PHI, partialPressure, ALL, 0, "partial pressure of component n, Pa") \
  X(gaseousMassFraction, pTphi, PHI, xiVapour, SCALAR, 0, "vapour of the condensing component per total mass, 1") \
  X(humidityRatio, pTphi, PHI, humRatio, SCALAR, 0, "humidity ratio, vapour and condensate, kg/kg dry gas") \
  X(specificEnthalpy1px, pTphi, PHI, h1px, SCALAR, 0, "specific enthalpy per kg dry gas, J/kg") \
  X(prandtlNumber, pTphi, PHI, Pr, SCALAR, 1, "Prandtl number, 1") \
  X(thermalConductivity, pTphi, PHI, lambda, SCALAR, 1, "thermal conductivity, W/(m K)") \
  X(dynamicViscosity, pTphi, PHI, eta, SCALAR, 1, "dynamic viscosity, Pa s") \
  X(density, pThumRatio, HUMRATIO, d, SCALAR, 0, "density, kg/m3") \
  X(specificEnthalpy, pThumRatio, HUMRATIO, h, SCALAR, 0, "specific enthalpy, J/kg") \
  X(specificEntropy, pThumRatio, HUMRATIO, s, SCALAR, 0, "specific entropy, J/(kg K)") \
  X(specificIsobaricHeatCapacity, pThumRatio, HUMRATIO, cp, SCALAR, 0, "specific isobaric heat capacity, J/(kg K)") \
  X(specificIsochoricHeatCapacity, pThumRatio, HUMRATIO, cv, SCALAR, 0, "specific isochoric heat capacity, J/(kg K)") \
  X(isobaricThermalExpansionCoefficient, pThumRatio, HUMRATIO, beta, SCALAR, 0, "isobaric thermal expansion coefficient, 1/K") \
  X(isothermalCompressibility, pThumRatio, HUMRATIO, kappa, SCALAR, 0, "isothermal compressibility, 1/Pa") \
  X(speedOfSound, pThumRatio, HUMRATIO, w, SCALAR, 0, "speed of sound, m/s") \
  X(densityDerivativeWRTspecificEnthalpy, pThumRatio, HUMRATIO, dd_dh_pxi, SCALAR, 0, "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)") \
  X(densityDerivativeWRTpressure, pThumRatio, HUMRATIO, dd_dp_hxi, SCALAR, 0, "density derivative by pressure at constant h and xi, s2/m2") \
  X(densityDerivativeWRTmassFraction, pThumRation, HUMRATIO, dd_dxi_ph, REDUCED, 0, "density derivative by mass fraction n at constant p and h, kg/m3") \
  X(partialPressure, pThumRation, HUMRATIO, partialPressure, ALL, 0, "partial pressure of component n, Pa") \
  X(gaseousMassFraction, pThumRatio, HUMRATIO, xiVapour, SCALAR, 0, "vapour of the condensing component per total mass, 1") \
  X(relativeHumidity, pThumRatio, HUMRATIO, phi, SCALAR, 0, "relative humidity of the gas phase, % (at most 100)") \
  X(specificEnthalpy1px, pThumRatio, HUMRATIO, h1px, SCALAR, 0, "specific enthalpy per kg dry gas, J/kg") \
  X(prandtlNumber, pThumRatio, HUMRATIO, Pr, SCALAR, 1, "Prandtl number, 1") \
  X(thermalConductivity, pThumRatio, HUMRATIO, lambda, SCALAR, 1, "thermal conductivity, W/(m K)") \
  X(dynamicViscosity, pThumRatio, HUMRATIO, eta, SCALAR, 1, "dynamic viscosity, Pa s") \
  X(waterMassFraction, humRatio, CONVERSION, xi, CONDENSING, 0, "mass fraction of the condensing component, humRatio/(1 + humRatio), 1") \
  X(averageMolarMass, humRatio, CONVERSION, M, SCALAR, 0, "average molar mass at the humidity ratio, kg/mol") \
  X(saturationMassFraction, pT, SATURATION_FRACTION, xiSat, SCALAR, 0, "mass fraction of the condensing component at saturation, 1 (1: saturation pressure reaches p)") \
  X(saturationHumidityRatio, pT, SATURATION_RATIO, humRatioSat, SCALAR, 0, "humidity ratio at saturation, kg/kg dry gas (1e20: unbounded)")

// Dew, wet-bulb and ice-bulb temperatures of a state, in K, on objects and by
// medium name; moistAir 1: also under the moist-air prefix by name.
// X(word, inputs, operation, moistAir): operation names the model's
// GM_GasMixtureModel_<operation>_<inputs>.
#define KORVELLA_GAS_BULB_TEMPERATURES(X) \
  X(dewTemperature, phxi, dewTemperature, 1) \
  X(dewTemperature, psxi, dewTemperature, 1) \
  X(dewTemperature, pTxi, dewTemperature, 1) \
  X(wetBulbTemperatureLiquid, phxi, wetBulbTemperatureLiq, 0) \
  X(wetBulbTemperature, phxi, wetBulbTemperatureLiq, 1) \
  X(wetBulbTemperatureSolid, phxi, wetBulbTemperatureSolid, 0) \
  X(iceBulbTemperature, phxi, wetBulbTemperatureSolid, 1) \
  X(wetBulbTemperatureLiquid, psxi, wetBulbTemperatureLiq, 0) \
  X(wetBulbTemperature, psxi, wetBulbTemperatureLiq, 1) \
  X(wetBulbTemperatureSolid, psxi, wetBulbTemperatureSolid, 0) \
  X(iceBulbTemperature, psxi, wetBulbTemperatureSolid, 1) \
  X(wetBulbTemperatureLiquid, pTxi, wetBulbTemperatureLiq, 0) \
  X(wetBulbTemperature, pTxi, wetBulbTemperatureLiq, 1) \
  X(wetBulbTemperatureSolid, pTxi, wetBulbTemperatureSolid, 0) \
  X(iceBulbTemperature, pTxi, wetBulbTemperatureSolid, 1)

// Enthalpies on the formation scale and absolute (third-law) entropies of
// one component of an object's medium, as gas, liquid and solid, whatever
// reference state the medium was built with; on objects only.
// X(word, inputs, rates, quantity)
//   inputs  Tn: T and the component index; pTn: p, T and the index
//   rates   1: a total time derivative, the rates of the inputs after them
#define KORVELLA_GAS_FORMATION_FUNCTIONS(X)                                                                    \
  X(specificGasEnthalpy_refStateHf, Tn, 0,                                                                    \
    "specific enthalpy of component compNo as ideal gas, formation enthalpy at 298.15 K included, J/kg")           \
  X(specificLiquidEnthalpy_refStateHf, Tn, 0,                                                                 \
    "specific enthalpy of component compNo as saturated liquid, formation enthalpy of the gas included, J/kg")     \
  X(specificSolidEnthalpy_refStateHf, Tn, 0,                                                                  \
    "specific enthalpy of component compNo as solid at saturation, formation enthalpy of the gas included, J/kg")  \
  X(specificAbsoluteGasEntropy, pTn, 0, "absolute specific entropy of component compNo as ideal gas, J/(kg K)")    \
  X(specificAbsoluteLiquidEntropy, pTn, 0,                                                                    \
    "absolute specific entropy of component compNo as saturated liquid, J/(kg K)")                                 \
  X(specificAbsoluteSolidEntropy, pTn, 0, "absolute specific entropy of component compNo as solid at saturation, J/(kg K)") \
  X(der_specificGasEnthalpy_refStateHf, Tn, 1, "time derivative of the formation-scale gas enthalpy, J/(kg s)") \
  X(der_specificLiquidEnthalpy_refStateHf, Tn, 1,                                                             \
    "time derivative of the formation-scale liquid enthalpy, J/(kg s)")                                       \
  X(der_specificAbsoluteGasEntropy, pTn, 1, "time derivative of the absolute gas entropy, J/(kg K s)")        \
  X(der_specificAbsoluteLiquidEntropy, pTn, 1, "time derivative of the absolute liquid entropy, J/(kg K s)")
