// The state members of the cached family, each value with its time
// derivative, grouped by input pair, for tests that hold rates against
// difference quotients of the values.
#pragma once

#include "korvella/vlefluid.h"

namespace korvella::test {

using CachedValue = double (*)(double, double, const double*, void*);
using CachedRate = double (*)(double, double, const double*, double, double, const double*, void*);

struct CachedMember {
  const char* name;
  CachedValue value;
  CachedRate rate;
};

#define KORVELLA_MEMBER(word, pair)                                                      \
  CachedMember {                                                                         \
    #word "_" #pair, Korvella_VLEFluid_Cached_##word##_##pair,                           \
        Korvella_VLEFluid_Cached_der_##word##_##pair                                     \
  }
inline const CachedMember kPTxi[] = {KORVELLA_MEMBER(specificEnthalpy, pTxi),
                                     KORVELLA_MEMBER(density, pTxi), KORVELLA_MEMBER(specificEntropy, pTxi)};
inline const CachedMember kPhxi[] = {KORVELLA_MEMBER(density, phxi), KORVELLA_MEMBER(specificEntropy, phxi),
                                     KORVELLA_MEMBER(temperature, phxi)};
inline const CachedMember kPsxi[] = {KORVELLA_MEMBER(specificEnthalpy, psxi), KORVELLA_MEMBER(density, psxi),
                                     KORVELLA_MEMBER(temperature, psxi)};
inline const CachedMember kDTxi[] = {KORVELLA_MEMBER(pressure, dTxi), KORVELLA_MEMBER(specificEnthalpy, dTxi),
                                     KORVELLA_MEMBER(specificEntropy, dTxi)};
#undef KORVELLA_MEMBER

}  // namespace korvella::test
