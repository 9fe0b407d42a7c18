// The property vocabulary of VLE fluids, written once. The model's getter
// declarations and definitions come from these tables, and so do the exported
// property functions of the VLE interface.
#pragma once

#define KORVELLA_IF_0(...)
#define KORVELLA_IF_1(...) __VA_ARGS__

// State properties of the four state pairs.
// X(word, stem, source, member, indexed, dTxi, phxi, psxi, pTxi)
// source: STATE (main state), CACHE (a scalar of the cache beside the state),
// LIQ / VAP (liquid and vapour state of the equilibrium). Rows stand in getter
// order; a pair's getters are the rows whose column is 1.
#define KORVELLA_VLE_STATE_PROPERTIES(X)                                                     \
  X(density, d, STATE, d, 0, 0, 1, 1, 1)                                                     \
  X(specificEnthalpy, h, STATE, h, 0, 1, 0, 1, 1)                                            \
  X(pressure, p, STATE, p, 0, 1, 0, 0, 0)                                                    \
  X(specificEntropy, s, STATE, s, 0, 1, 1, 0, 1)                                             \
  X(temperature, T, STATE, T, 0, 0, 1, 1, 0)                                                 \
  X(moleFraction, x, STATE, x, 1, 1, 1, 1, 1)                                                \
  X(steamMassFraction, q, CACHE, q, 0, 1, 1, 1, 1)                                           \
  X(specificIsobaricHeatCapacity, cp, STATE, cp, 0, 1, 1, 1, 1)                              \
  X(specificIsochoricHeatCapacity, cv, STATE, cv, 0, 1, 1, 1, 1)                             \
  X(isobaricThermalExpansionCoefficient, beta, STATE, beta, 0, 1, 1, 1, 1)                   \
  X(isothermalCompressibility, kappa, STATE, kappa, 0, 1, 1, 1, 1)                           \
  X(speedOfSound, w, STATE, w, 0, 1, 1, 1, 1)                                                \
  X(densityDerivativeWRTspecificEnthalpy, drhodh_pxi, STATE, drhodh_pxi, 0, 1, 1, 1, 1)      \
  X(densityDerivativeWRTpressure, drhodp_hxi, STATE, drhodp_hxi, 0, 1, 1, 1, 1)              \
  X(densityDerivativeWRTmassFraction, drhodxi_ph, STATE, drhodxi_ph, 1, 1, 1, 1, 1)          \
  X(heatCapacityRatio, gamma, STATE, gamma, 0, 1, 1, 1, 1)                                   \
  X(prandtlNumber, Pr, CACHE, Pr, 0, 1, 1, 1, 1)                                             \
  X(thermalConductivity, lambda, STATE, lambda, 0, 1, 1, 1, 1)                               \
  X(dynamicViscosity, eta, STATE, eta, 0, 1, 1, 1, 1)                                        \
  X(surfaceTension, sigma, CACHE, sigma, 0, 1, 1, 1, 1)                                      \
  X(liquidDensity, d_l, LIQ, d, 0, 1, 1, 1, 1)                                               \
  X(vapourDensity, d_v, VAP, d, 0, 1, 1, 1, 1)                                               \
  X(liquidSpecificEnthalpy, h_l, LIQ, h, 0, 1, 1, 1, 1)                                      \
  X(vapourSpecificEnthalpy, h_v, VAP, h, 0, 1, 1, 1, 1)                                      \
  X(liquidPressure, p_l, LIQ, p, 0, 1, 0, 0, 0)                                              \
  X(vapourPressure, p_v, VAP, p, 0, 1, 0, 0, 0)                                              \
  X(liquidSpecificEntropy, s_l, LIQ, s, 0, 1, 1, 1, 1)                                       \
  X(vapourSpecificEntropy, s_v, VAP, s, 0, 1, 1, 1, 1)                                       \
  X(liquidTemperature, T_l, LIQ, T, 0, 0, 1, 1, 1)                                           \
  X(vapourTemperature, T_v, VAP, T, 0, 0, 1, 1, 1)                                           \
  X(liquidMassFraction, xi_l, LIQ, xi, 1, 1, 1, 1, 1)                                        \
  X(vapourMassFraction, xi_v, VAP, xi, 1, 1, 1, 1, 1)                                        \
  X(liquidSpecificHeatCapacity, cp_l, LIQ, cp, 0, 1, 1, 1, 1)                                \
  X(vapourSpecificHeatCapacity, cp_v, VAP, cp, 0, 1, 1, 1, 1)                                \
  X(liquidIsobaricThermalExpansionCoefficient, beta_l, LIQ, beta, 0, 1, 1, 1, 1)             \
  X(vapourIsobaricThermalExpansionCoefficient, beta_v, VAP, beta, 0, 1, 1, 1, 1)             \
  X(liquidIsothermalCompressibility, kappa_l, LIQ, kappa, 0, 1, 1, 1, 1)                     \
  X(vapourIsothermalCompressibility, kappa_v, VAP, kappa, 0, 1, 1, 1, 1)

// State getters whose value comes from an optional step: X(stem, step), step
// one of TRANSPORT, SURFACE_TENSION, VLE_ADDITIONAL. On an object whose cache
// does not plan that step the getter switches it on, as the block calls do.
#define KORVELLA_VLE_GETTER_STEPS(X)                                                     \
  X(Pr, TRANSPORT)                                                                       \
  X(lambda, TRANSPORT)                                                                   \
  X(eta, TRANSPORT)                                                                      \
  X(sigma, SURFACE_TENSION)                                                              \
  X(cp_l, VLE_ADDITIONAL)                                                                \
  X(cp_v, VLE_ADDITIONAL)                                                                \
  X(beta_l, VLE_ADDITIONAL)                                                              \
  X(beta_v, VLE_ADDITIONAL)                                                              \
  X(kappa_l, VLE_ADDITIONAL)                                                             \
  X(kappa_v, VLE_ADDITIONAL)

// Column pickers: expand X for the rows of one pair as X(pair, word, stem,
// source, member, indexed).
#define KORVELLA_PICK_dTxi(X, word, stem, src, member, idx, DT, PH, PS, PT) \
  KORVELLA_IF_##DT(X(dTxi, word, stem, src, member, idx))
#define KORVELLA_PICK_phxi(X, word, stem, src, member, idx, DT, PH, PS, PT) \
  KORVELLA_IF_##PH(X(phxi, word, stem, src, member, idx))
#define KORVELLA_PICK_psxi(X, word, stem, src, member, idx, DT, PH, PS, PT) \
  KORVELLA_IF_##PS(X(psxi, word, stem, src, member, idx))
#define KORVELLA_PICK_pTxi(X, word, stem, src, member, idx, DT, PH, PS, PT) \
  KORVELLA_IF_##PT(X(pTxi, word, stem, src, member, idx))

// Dew and bubble properties at a temperature (Txi) or a pressure (pxi).
// X(word, stem, side, member, indexed, Txi, pxi); side DEW reads the saturated
// vapour at the dew point, BUBBLE the saturated liquid at the bubble point;
// the indexed rows read the incipient phase's composition.
#define KORVELLA_VLE_SATURATION_PROPERTIES(X)                                              \
  X(dewDensity, d_dew, DEW, d, 0, 1, 1)                                                    \
  X(bubbleDensity, d_bubble, BUBBLE, d, 0, 1, 1)                                           \
  X(dewSpecificEnthalpy, h_dew, DEW, h, 0, 1, 1)                                           \
  X(bubbleSpecificEnthalpy, h_bubble, BUBBLE, h, 0, 1, 1)                                  \
  X(dewPressure, p_dew, DEW, p, 0, 1, 0)                                                   \
  X(bubblePressure, p_bubble, BUBBLE, p, 0, 1, 0)                                          \
  X(dewSpecificEntropy, s_dew, DEW, s, 0, 1, 1)                                            \
  X(bubbleSpecificEntropy, s_bubble, BUBBLE, s, 0, 1, 1)                                   \
  X(dewTemperature, T_dew, DEW, T, 0, 0, 1)                                                \
  X(bubbleTemperature, T_bubble, BUBBLE, T, 0, 0, 1)                                       \
  X(dewLiquidMassFraction, xi_ldew, DEW, xi_ldew, 1, 1, 1)                                 \
  X(bubbleVapourMassFraction, xi_vbubble, BUBBLE, xi_vbubble, 1, 1, 1)                     \
  X(dewSpecificIsobaricHeatCapacity, cp_dew, DEW, cp, 0, 1, 1)                             \
  X(bubbleSpecificIsobaricHeatCapacity, cp_bubble, BUBBLE, cp, 0, 1, 1)                    \
  X(dewIsobaricThermalExpansionCoefficient, beta_dew, DEW, beta, 0, 1, 1)                  \
  X(bubbleIsobaricThermalExpansionCoefficient, beta_bubble, BUBBLE, beta, 0, 1, 1)         \
  X(dewIsothermalCompressibility, kappa_dew, DEW, kappa, 0, 1, 1)                          \
  X(bubbleIsothermalCompressibility, kappa_bubble, BUBBLE, kappa, 0, 1, 1)

#define KORVELLA_PICK_Txi(X, word, stem, side, member, idx, TX, PX) \
  KORVELLA_IF_##TX(X(Txi, word, stem, side, member, idx))
#define KORVELLA_PICK_pxi(X, word, stem, side, member, idx, TX, PX) \
  KORVELLA_IF_##PX(X(pxi, word, stem, side, member, idx))

// Critical values of a composition: X(word, stem, source, member); CCB reads
// the cricondenbar record (the critical point of a pure fluid).
#define KORVELLA_VLE_CRITICAL_PROPERTIES(X)                                   \
  X(criticalDensity, dc, CCB, d)                                              \
  X(criticalSpecificEnthalpy, hc, CCB, h)                                     \
  X(criticalPressure, pc, CCB, p)                                             \
  X(criticalSpecificEntropy, sc, CCB, s)                                      \
  X(criticalTemperature, Tc, CCB, T)                                          \
  X(criticalSpecificIsobaricHeatCapacity, cpc, CCB, cp)                       \
  X(criticalIsobaricThermalExpansionCoefficient, betac, CCB, beta)            \
  X(criticalIsothermalCompressibility, kappac, CCB, kappa)                    \
  X(criticalThermalConductivity, lambdac, CCB, lambda)                        \
  X(criticalDynamicViscosity, etac, CCB, eta)                                 \
  X(criticalSurfaceTension, sigmac, CACHE, sigmac)

// Cricondenbar and cricondentherm values: X(word, stem, step, record, member).
#define KORVELLA_VLE_CRICONDEN_PROPERTIES(X)                                   \
  X(cricondenbarTemperature, T_ccb, setCricondenbar_xi, state_ccb, T)          \
  X(cricondenthermTemperature, T_cct, setCricondentherm_xi, state_cct, T)      \
  X(cricondenbarPressure, p_ccb, setCricondenbar_xi, state_ccb, p)             \
  X(cricondenthermPressure, p_cct, setCricondentherm_xi, state_cct, p)

// The seven two-variable input pairs in slot order.
#define KORVELLA_VLE_PAIRS(X) X(dTxi) X(phxi) X(psxi) X(pTxi) X(Thxi) X(Tsxi) X(pdxi)
