// The families of block calls with one row per member. The public header is
// generated from these rows too (tools/generate_vlefluid_header.py).
#pragma once

// properties_<pair>: X(pair, out1, out2, out3), the three of d, h, p, s, T
// that are not inputs, in that order.
#define KORVELLA_VLE_PROPERTIES_BLOCKS(X) \
  X(dTxi, h, p, s)                        \
  X(phxi, d, s, T)                        \
  X(psxi, d, h, T)                        \
  X(pTxi, d, h, s)                        \
  X(pdxi, h, s, T)                        \
  X(Thxi, d, p, s)                        \
  X(Tsxi, d, h, p)

// additionalProperties_<pair>: X(pair, writes the drhodxi_ph row).
#define KORVELLA_VLE_ADDITIONAL_BLOCKS(X) \
  X(dTxi, false)                          \
  X(phxi, true)                           \
  X(psxi, false)                          \
  X(pTxi, false)

// Cached state values: X(word, pair, field of the main state).
#define KORVELLA_VLE_CACHED_STATE_VALUES(X) \
  X(specificEnthalpy, pTxi, h)              \
  X(density, pTxi, d)                       \
  X(specificEntropy, pTxi, s)               \
  X(density, phxi, d)                       \
  X(specificEntropy, phxi, s)               \
  X(temperature, phxi, T)                   \
  X(specificEnthalpy, psxi, h)              \
  X(density, psxi, d)                       \
  X(temperature, psxi, T)                   \
  X(pressure, dTxi, p)                      \
  X(specificEnthalpy, dTxi, h)              \
  X(specificEntropy, dTxi, s)

// Cached saturation values: X(word, input suffix, record, field).
#define KORVELLA_VLE_CACHED_SATURATION_VALUES(X) \
  X(dewTemperature, pxi, state_v_dew, T)         \
  X(bubbleTemperature, pxi, state_l_bubble, T)   \
  X(dewPressure, Txi, state_v_dew, p)            \
  X(bubblePressure, Txi, state_l_bubble, p)
