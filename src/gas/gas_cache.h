// The gas object: the external-object head followed by the property cache of
// one state of a gas mixture model. Every field is written by the model's
// set-state operations and read by the getters. Fields come from the tables
// below, so that a getter, its exported function and the cache field are
// one line each.
#pragma once

#include <cstdint>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"

struct GM_GasMixtureModel;

// A value never computed.
inline constexpr double GAS_NOT_COMPUTED = -1e300;
// Saturation humidity ratio of a gas that cannot saturate, as the state
// computation stores it.
inline constexpr double GAS_UNBOUNDED_HUMIDITY_RATIO = 1e300;

// Scalar fields: X(name). Every one starts at -1e300 unless the constructor
// says otherwise.
#define KORVELLA_GAS_CACHE_SCALARS(X)                                                            \
  /* main state */                                                                               \
  X(R) X(M) X(d) X(h) X(p) X(s) X(T) X(cp) X(cv) X(beta) X(kappa) X(w) X(eta) X(lambda) X(Pr)    \
  /* first derivatives */                                                                        \
  X(dcp_dT_pxi) X(dcp_dh_pxi) X(dcp_dp_hxi)                                                      \
  X(dcv_dT_pxi) X(dcv_dp_Txi) X(dcv_dh_pxi) X(dcv_dp_hxi)                                        \
  X(dbeta_dT_pxi) X(dbeta_dp_hxi) X(dbeta_dh_pxi)                                                \
  X(dw_dT_pxi) X(dw_dp_Txi) X(dw_dh_pxi) X(dw_dp_hxi)                                            \
  X(deta_dT_pxi) X(deta_dp_Txi) X(dlambda_dT_pxi) X(dlambda_dp_Txi) X(dPr_dT_pxi) X(dPr_dp_Txi)  \
  X(dd_dT_pxi) X(dd_dp_Txi) X(dd_dh_pxi) X(dd_dp_hxi)                                            \
  X(dv_dT_pxi) X(dv_dp_Txi) X(dv_dh_pxi) X(dv_dp_hxi)                                            \
  X(ds_dT_pxi) X(ds_dp_Txi) X(ds_dh_pxi) X(ds_dp_hxi)                                            \
  X(dT_dh_pxi) X(dT_dp_hxi) X(dh_dp_Txi)                                                         \
  X(dR_dT_pxi) X(dR_dp_Txi) X(dR_dp_hxi)                                                         \
  X(dhumRatioSat_dT_pxi) X(dhumRatioSat_dp_Txi) X(dhumRatioSat_dh_pxi) X(dhumRatioSat_dp_hxi)    \
  X(dxiSat_dT_pxi) X(dxiSat_dp_Txi)                                                              \
  X(dphi_dT_pxi) X(dphi_dp_Txi) X(dphi_dh_pxi) X(dphi_dp_hxi)                                    \
  X(dxiCondensed_dT_pxi) X(dxiCondensed_dp_Txi)                                                  \
  /* second derivatives */                                                                       \
  X(d2d_dh2) X(d2d_dhdp) X(d2d_dp2)                                                              \
  X(d2v_dT2) X(d2v_dTdp) X(d2v_dp2_T) X(d2v_dh2) X(d2v_dhdp) X(d2v_dp2_h)                        \
  X(d2T_dh2) X(d2T_dhdp) X(d2T_dp2_h)                                                            \
  X(d2R_dT2) X(d2R_dTdp) X(d2R_dp2)                                                              \
  X(d2humRatioSat_dT2) X(d2humRatioSat_dTdp) X(d2humRatioSat_dp2) X(d2humRatioSat_dTdp_h)        \
  X(d2xiCondensed_dT2) X(d2xiCondensed_dTdp) X(d2xiCondensed_dp2)                                \
  /* humidity and condensate */                                                                  \
  X(phi) X(phiFromComposition) X(pSat) X(dpSat_dT) X(d2pSat_dT2) X(xiSat) X(xiGasSum) X(xiVapour) \
  X(xiNonAsh) X(humRatioSat) X(humRatio) X(ashRatio) X(h1px) X(YReference) X(wetBulbT)           \
  X(deltaHv) X(deltaHd) X(ddeltaHv_dT) X(ddeltaHd_dT) X(d2deltaHv_dT2) X(d2deltaHd_dT2)          \
  X(fractionSolid) X(vAsh) X(dvAsh_dT) X(d2vAsh_dT2) X(vLiq) X(dvLiq_dT) X(d2vLiq_dT2) X(RDry)   \
  X(xiCondensed)                                                                                 \
  X(dphi_dT_phumRatio) X(dphi_dp_ThumRatio) X(dphi_dhumRatio_pT)                                 \
  X(dhumRatio_dT_pphi) X(dhumRatio_dp_Tphi) X(dhumRatio_dphi_pT)                                 \
  X(YMollier)

// Array fields: X(name, length) with the lengths of GasCacheArrayLength,
// counted with the model's component count N.
#define KORVELLA_GAS_CACHE_ARRAYS(X)                                                             \
  /* [N] */                                                                                      \
  X(xi, NC) X(y, NC) X(yGas, NC) X(xiGas, NC) X(partialPressure, NC)                             \
  X(hPure, NC) X(cpPure, NC) X(dcpPure_dT, NC) X(sPure, NC) X(dsPure_dT, NC) X(dsPure_dp, NC)    \
  X(dRDry_dxi, NC) X(dhumRatio_dxi, NC) X(dashRatio_dxi, NC) X(dxi_dhumRatio, NC)                \
  X(etaPure, NC) X(lambdaPure, NC) X(detaPure_dT, NC) X(dlambdaPure_dT, NC) X(dxiGasSum_dxi, NC) \
  X(dcp_dxi_pT_all, NC) X(dcp_dxi_ph_all, NC) X(dcv_dxi_pT_all, NC) X(dcv_dxi_ph_all, NC)        \
  X(dw_dxi_pT_all, NC) X(deta_dxi_pT_all, NC) X(dlambda_dxi_pT_all, NC) X(dPr_dxi_pT_all, NC)    \
  X(dv_dxi_pT_all, NC) X(dv_dxi_ph_all, NC) X(ds_dxi_pT_all, NC) X(ds_dxi_ph_all, NC)            \
  X(dT_dxi_ph_all, NC) X(dh_dxi_pT_all, NC) X(dR_dxi_pT_all, NC) X(dhumRatioSat_dxi_pT_all, NC)  \
  X(dxiSat_dxi_pT_all, NC) X(dphi_dxi_pT_all, NC) X(dphi_dxi_ph_all, NC)                         \
  X(dxiCondensed_dxi_pT_all, NC) X(dxiGas_dT_pxi, NC) X(dxiGas_dp_Txi, NC)                       \
  X(dy_dT_pxi, NC) X(dy_dp_Txi, NC)                                                              \
  X(dpPartial_dT_pxi, NC) X(dpPartial_dp_Txi, NC) X(dpPartial_dh_pxi, NC) X(dpPartial_dp_hxi, NC) \
  X(d2v_dTdxi_all, NC) X(d2v_dpdxi_T_all, NC) X(d2v_dhdxi_all, NC) X(d2v_dpdxi_h_all, NC)        \
  X(d2T_dpdxi_h, NC) X(d2T_dhdxi, NC) X(d2h_dTdxi, NC) X(d2h_dpdxi, NC) X(d2h_dTdxi_dTdh, NC)        \
  X(d2h_dTdxi_dTdp, NC)                                                                          \
  X(d2R_dTdxi, NC) X(d2R_dpdxi, NC) X(d2humRatioSat_dTdxi, NC) X(d2humRatioSat_dpdxi, NC)        \
  X(d2xiCondensed_dTdxi, NC) X(d2xiCondensed_dpdxi, NC)                                          \
  X(transportWork1, NC) X(transportWork2, NC) X(dryGasWork, NC) X(inputWork, NC) X(humidityWork, NC) \
  X(wetBulbWork, NC)                                                                             \
  /* [N-1] */                                                                                    \
  X(dcp_dxi_pT, NC1) X(dcp_dxi_ph, NC1) X(dcv_dxi_pT, NC1) X(dcv_dxi_ph, NC1) X(dbeta_dxi_ph, NC1) \
  X(dw_dxi_pT, NC1) X(dw_dxi_ph, NC1) X(deta_dxi_pT, NC1) X(dlambda_dxi_pT, NC1) X(dPr_dxi_pT, NC1) \
  X(dd_dxi_pT, NC1) X(dd_dxi_ph, NC1) X(dv_dxi_pT, NC1) X(dv_dxi_ph, NC1) X(ds_dxi_pT, NC1)      \
  X(ds_dxi_ph, NC1) X(dT_dxi_ph, NC1) X(dh_dxi_pT, NC1) X(dR_dxi_pT, NC1)                        \
  X(dhumRatioSat_dxi_pT, NC1) X(dhumRatioSat_dxi_ph, NC1) X(dphi_dxi_pT, NC1) X(dphi_dxi_ph, NC1) \
  X(d2d_dhdxi, NC1) X(d2d_dpdxi, NC1) X(d2v_dTdxi, NC1) X(d2v_dpdxi_T, NC1) X(d2v_dhdxi, NC1)    \
  X(d2v_dpdxi_h, NC1) X(failedXi, NC1)                                                           \
  /* [N*N], row-major */                                                                         \
  X(dxiGas_dxi_pT, NCNC) X(dy_dxi_pT, NCNC) X(dpPartial_dxi_pT, NCNC) X(dpPartial_dxi_ph, NCNC)  \
  X(d2v_dxi2_pT_all, NCNC) X(d2v_dxi2_ph_all, NCNC) X(d2T_dxi2_ph, NCNC) X(d2h_dxi2, NCNC)       \
  X(d2R_dxi2, NCNC) X(d2humRatioSat_dxi2, NCNC) X(d2xiCondensed_dxi2, NCNC) X(d2RDry_dxi2, NCNC) \
  X(d2humRatio_dxi2, NCNC) X(d2ashRatio_dxi2, NCNC) X(transportPhi, NCNC)                        \
  X(transportMatrix1, NCNC) X(transportMatrix2, NCNC)                                            \
  /* [(N-1)^2] */                                                                                \
  X(d2d_dxi2, NC1NC1) X(d2v_dxi2_pT, NC1NC1) X(d2v_dxi2_ph, NC1NC1)                              \
  /* [max(0, N-2)] */                                                                            \
  X(dhumRatioSat_dxidg, NC2) X(dxiSat_dxidg, NC2) X(conversionWork1, NC2) X(conversionWork2, NC2) \
  X(dphi_dxidg, NC2) X(dhumRatio_dxidg, NC2)                                                     \
  /* [max(0, N-2) * N] */                                                                        \
  X(dxi_dxidg, NC2NC)

enum GasCacheArrayLength : int { NC, NC1, NCNC, NC1NC1, NC2, NC2NC };

// The transport messages a cache has given.
enum GasTransportReport : unsigned char {
  GAS_REPORTED_NO_TRANSPORT = 1u,
  GAS_REPORTED_VISCOSITY_LIMITED = 2u,
  GAS_REPORTED_CONDUCTIVITY_LIMITED = 4u,
  GAS_REPORTED_TRANSPORT_HELD = 8u,
  GAS_REPORTED_NO_TRANSPORT_RATES = 16u,
};

// Which set-state operation a failure belongs to; a repeat of the same
// operation with the same inputs answers the failure without computing.
enum GasStateKind : int {
  GAS_STATE_NONE = 0,
  GAS_STATE_pTxi,
  GAS_STATE_phxi,
  GAS_STATE_psxi,
  GAS_STATE_pdxi,
  GAS_STATE_hsxi,
  GAS_STATE_SIMPLE_pTxi,
  GAS_STATE_SIMPLE_phxi,
  GAS_STATE_pTphixidg,
  GAS_STATE_pThumRatioxidg,
  GAS_STATE_pTxiVaporxidg,
  GAS_STATE_phxiVaporxidg,
  GAS_STATE_pdhumRatioxidg,
  GAS_STATE_phumRatiophixidg,
  GAS_STATE_pYphixidg,
  GAS_STATE_pYhumRatioxidg,
  GAS_STATE_SATURATION_HUMRATIO,
  GAS_STATE_SATURATION_MASSFRACTION,
  GAS_STATE_COUNT_,
};

struct GasCache {
  KorvellaExternalObjectHeader header;
  char computeTransportProperties;
  char computeDerivatives;
  int nc;             // components the host passes fractions for; 1: the default composition
  int validityLevel;  // -1 new, 0 nothing, 1 temperature data, 2 simple step, 3 complete state
  GM_GasMixtureModel* model;
  const double* xiSolver;  // composition the humidity solvers read during a solve

  // A failed set-state: the operation, its two inputs and composition
  // (failedXi). Getters answer -1 while stateFailed is set.
  char stateFailed;
  // The input rule refused the inputs: the step asked for (complete or
  // simple) does not matter to a repeat of them.
  char failedByInputRule;
  int failedKind;
  double failedA;
  double failedB;
  double failedC;

  // Range limits are reported once per excursion: set while the state stays
  // at a limit, cleared by the next state inside the range.
  char rangeWarned;
  char rangeLimited;  // the current computation hit a limit
  // The limit a dew state was held at and warned of: the host state before
  // each dew point clears rangeWarned, and a host looping over a dew point
  // outside the range would otherwise be warned on every call.
  char dewRangeWarned;
  // The cached state was held at a range end: its T no longer pairs with the
  // h, s or d it was asked for, so a (p,T) call at that T computes afresh.
  char heldAtRangeEnd;
  char quiet;         // inner iterations of a solve report no limits

  // Transport messages already given (GasTransportReport bits): missing
  // data once per object, a pure value raised to its floor once per
  // excursion, so that a host loop is not flooded.
  unsigned char transportReported;

  // Complete states computed since construction (diagnostic).
  long computeCount;
  // Derivatives that cannot be had for this state: a component without the
  // temperature derivative of its cp, or a transport rule without
  // derivatives (or no transport data).
  char heatCapacityDerivativesAvailable;
  char transportDerivativesAvailable;

#define KORVELLA_GAS_CACHE_SCALAR_FIELD(name) double name;
  KORVELLA_GAS_CACHE_SCALARS(KORVELLA_GAS_CACHE_SCALAR_FIELD)
#undef KORVELLA_GAS_CACHE_SCALAR_FIELD
#define KORVELLA_GAS_CACHE_ARRAY_FIELD(name, length) double* name;
  KORVELLA_GAS_CACHE_ARRAYS(KORVELLA_GAS_CACHE_ARRAY_FIELD)
#undef KORVELLA_GAS_CACHE_ARRAY_FIELD
  double* arrayBlock;  // owns every array above
};

// A new cache for the model: nc is 1 (default composition) or the model's
// component count. The composition step runs for the default composition;
// the cache gets its own copy of the caller's message functions. NULL with a
// message when nc does not fit or memory is short.
GasCache* GasCache_construct(int nc, GM_GasMixtureModel* model, CallbackFunctions* context);
// Releases what the cache owns and the record; NULL does nothing.
void GasCache_destroy(GasCache* cache);
// Releases what the cache owns but not the record (objects kept in quarantine).
void GasCache_releaseContents(GasCache* cache);

// Entries of an array of the given length for a model of N components.
int GasCache_arrayLength(GasCacheArrayLength length, int N);

// Marks the state failed for the given operation and inputs (a composition
// of count entries); every state value reads -1 until a later state succeeds.
void GasCache_markFailed(GasCache* cache, GasStateKind kind, double a, double b, const double* xi);
void GasCache_markFailedInputs(GasCache* cache, GasStateKind kind, double a, double b, double c,
                               const double* composition, int count);
// Marks the cache failed for a call refused before its step: the cache then
// holds the last good state's values, which no getter may answer for the
// refused call.
void GasCache_markRefused(GasCache* cache);
// 1 when the last set-state failed for this operation with exactly these inputs.
int GasCache_isSameFailure(const GasCache* cache, GasStateKind kind, double a, double b, const double* xi);
int GasCache_isSameFailedInputs(const GasCache* cache, GasStateKind kind, double a, double b, double c,
                                const double* composition, int count);
// Switches the derivative blocks on for good; the first request makes the
// next state computation start from the beginning.
void GasCache_requestDerivatives(GasCache* cache);
void GasCache_clearFailure(GasCache* cache);

// The instance id shown in messages of this cache.
inline int GasCache_id(const GasCache* cache) { return cache ? cache->header.mediumPointerID : -2; }
inline CallbackFunctions* GasCache_context(const GasCache* cache) {
  return cache ? cache->header.callbackFunctions : nullptr;
}
