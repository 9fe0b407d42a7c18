#include "vlefluid/core/c_vlefluid_steps.h"

#include "foundation/message.h"

namespace {

// Until the record's own state machine exists its steps only report; the
// cache then holds nothing computed.
void stepMissing(VLEFluidMixtureCache* cache, const char* step) {
  if (!cache) return;
  KORVELLA_ERROR(cache->callbackFunctions, step, cache->mediumPointerID,
                 "%s is not implemented\n", step);
  VLEFluidMixtureCache_markFailed(cache);
}

#define KORVELLA_X(pair)                                                                       \
  void setState_##pair(Korvella_CVLEFluidModel*, double, double, const double*,                \
                       VLEFluidMixtureCache* cache) {                                          \
    stepMissing(cache, "Korvella_CVLEFluidModel_setState_" #pair);                             \
  }                                                                                            \
  void setVLE_##pair(Korvella_CVLEFluidModel*, double, double, const double*,                  \
                     VLEFluidMixtureCache* cache) {                                            \
    stepMissing(cache, "Korvella_CVLEFluidModel_setVLE_" #pair);                               \
  }                                                                                            \
  void computeProperties_##pair(Korvella_CVLEFluidModel*, double, double, const double*,       \
                                VLEFluidMixtureCache* cache) {                                 \
    stepMissing(cache, "Korvella_CVLEFluidModel_computeProperties_" #pair);                    \
  }                                                                                            \
  void compute2PProperties_##pair(Korvella_CVLEFluidModel*, double, double, const double*,     \
                                  VLEFluidMixtureCache* cache) {                               \
    stepMissing(cache, "Korvella_CVLEFluidModel_compute2PProperties_" #pair);                  \
  }                                                                                            \
  void computeVLEAdditionalProperties_##pair(double, double, const double*,                    \
                                             VLEFluidMixtureCache* cache) {                    \
    stepMissing(cache, "Korvella_CVLEFluidModel_computeVLEAdditionalProperties_" #pair);       \
  }                                                                                            \
  void computeVLEProperties_##pair(Korvella_CVLEFluidModel*, double, double, const double*,    \
                                   VLEFluidMixtureCache* cache) {                              \
    stepMissing(cache, "Korvella_CVLEFluidModel_computeVLEProperties");                        \
  }
KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

#define KORVELLA_X(suffix)                                                                     \
  void setSaturationProperties_##suffix(Korvella_CVLEFluidModel*, double, const double*,       \
                                        VLEFluidMixtureCache* cache) {                         \
    stepMissing(cache, "Korvella_CVLEFluidModel_setSaturationProperties_" #suffix);            \
  }
KORVELLA_X(Txi)
KORVELLA_X(pxi)
KORVELLA_X(dxi)
#undef KORVELLA_X

}  // namespace

void Korvella_CVLEFluidModel_setCricondenbar_xi(Korvella_CVLEFluidModel*, const double*,
                                                VLEFluidMixtureCache* cache) {
  stepMissing(cache, "Korvella_CVLEFluidModel_setCricondenbar_xi");
}

void Korvella_CVLEFluidModel_setCricondentherm_xi(Korvella_CVLEFluidModel*, const double*,
                                                  VLEFluidMixtureCache* cache) {
  stepMissing(cache, "Korvella_CVLEFluidModel_setCricondentherm_xi");
}

void Korvella_CVLEFluidModel_installDefaultSteps(Korvella_CVLEFluidModel* r) {
  r->setCricondentherm_xi = Korvella_CVLEFluidModel_setCricondentherm_xi;
  r->setCricondenbar_xi = Korvella_CVLEFluidModel_setCricondenbar_xi;
#define KORVELLA_X(pair)                                                    \
  r->setState_##pair = setState_##pair;                                     \
  r->setVLE_##pair = setVLE_##pair;                                         \
  r->computeProperties_##pair = computeProperties_##pair;                   \
  r->compute2PProperties_##pair = compute2PProperties_##pair;               \
  r->computeVLEAdditionalProperties_##pair = computeVLEAdditionalProperties_##pair; \
  r->computeVLEProperties_##pair = computeVLEProperties_##pair;
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  r->setSaturationProperties_Txi = setSaturationProperties_Txi;
  r->setSaturationProperties_pxi = setSaturationProperties_pxi;
  r->setSaturationProperties_dxi = setSaturationProperties_dxi;
}
