// The exchanger computation: inlet analysis, the hot stream, condensate
// separated from a supersaturated hot gas, and the chain of sub-exchangers of
// growing extent that ends at the one meeting the target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "korvella/gas.h"
#include "korvella/vlefluid.h"
#include "ntu/ntu_cache.h"
#include "ntu/ntu_exchanger.h"
#include "ntu/ntu_model.h"

namespace {

// Computes one exchanger from the inputs held in an NTU_Cache, through which nearly all steps pass
// their results. computeNTUs copies the inputs into the port arrays, analyses both inlets, names
// the warmer side hot, takes surplus water out of a hot gas and only then fills the exchanger
// records, which copy the inlet flows and compositions. runChain walks the records in order; a
// step that finds the target still ahead writes the calculation type of the next record, and
// iHX_Solution >= 0 ends the walk. copySolution then moves the outlet port of that record into the
// cache. Failures are collected in chainFailed and propertyFailed, and resultValid becomes 1 only
// when both are still 0 at the end.
constexpr const char* kCompute = "computeNTUs";
// An absolute distance in specific enthalpy, not a relative one.
constexpr double kSnapDistance = 0.001;
constexpr int kMainLoopLimit = 500;
// Relative tolerance to which a searched exchanger meets the target it was
// searched for (UA, or the pinch).
constexpr double kTargetTolerance = 1e-9;
// A pinch is the difference of two temperatures that the media's property
// inversions resolve to about 1e-13 of themselves, so a very small pinch is
// met to that resolution (with a margin) rather than to 1e-9 of itself.
constexpr double kTemperatureResolution = 1e-11;

// Rejects NaN, infinities and the NTU_NOT_COMPUTED marker that the property helpers give for a
// state they do not have.
bool usable(double value) { return std::isfinite(value) && value > NTU_NOT_COMPUTED; }

// Both ports start with the inlet state, so until copySolution runs the outlet entries simply
// repeat the inlet. The outlet temperature is not set here.
void startFromInputs(NTU_Cache* c) {
  for (int s = 0; s < 2; ++s) {
    c->pIO[s][0] = c->pIO[s][1] = c->inputP[s];
    c->hIO[s][0] = c->hIO[s][1] = c->inputH[s];
    c->mDotIO[s][0] = c->mDotIO[s][1] = c->inputMDot[s];
    c->HDotIO[s][0] = c->HDotIO[s][1] = c->inputMDot[s] * c->inputH[s];
    std::memcpy(c->xi[s][0], c->inputXi[s], sizeof c->xi[s][0]);
    std::memcpy(c->xi[s][1], c->inputXi[s], sizeof c->xi[s][1]);
  }
}

// Inlet temperature, critical and saturation data and state code of a side;
// false when a property cannot be had.
bool analyseInlet(NTU_Cache* c, int s) {
  void* object = c->mediumObjectIO[s][0];
  const double p = c->pIO[s][0], h = c->hIO[s][0];
  const double* xi = c->xi[s][0];
  const int type = c->fluidTypeId[s];
  c->TIO[s][0] = NTU_T_phxi(xi, type, object, p, h);
  if (type == NTU_FLUID_VLE) {
    c->pCrit[s] = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(xi, object);
    c->hCrit[s] = Korvella_VLEFluidObjectFunctions_criticalSpecificEnthalpy_xi(xi, object);
    c->TCrit[s] = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(xi, object);
  } else {
    // A critical pressure of -1 makes the pressure tests below fail for gases and liquids, so they
    // get no bubble state and no critical values are asked of them.
    c->pCrit[s] = -1.0;
    c->hCrit[s] = NTU_NOT_COMPUTED;
    c->TCrit[s] = -1.0;
  }
  if (c->pCrit[s] > 0.0 && p <= c->pCrit[s]) {
    c->hBubble[s] = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, object);
    c->TBubble[s] = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, object);
  } else {
    c->hBubble[s] = NTU_NOT_COMPUTED;
    c->TBubble[s] = -1.0;
  }
  // The dew state also exists for a gas with a condensing index; separateCondensate later compares
  // this TDew with the inlet temperature. Other gases and liquids keep TDew = -1.
  calcSatProperties(p, c->pCrit[s], xi, object, type, c->model->condensingIndex[s], NTU_DEW_POINT, &c->hDew[s],
                    &c->TDew[s]);
  c->portTypeIn[s] = getThermodynamicState(c, s, p, h);
  bool ok = std::isfinite(c->TIO[s][0]) && c->TIO[s][0] > 0.0;
  if (type == NTU_FLUID_VLE) ok = ok && c->pCrit[s] > 0.0 && usable(c->hCrit[s]);
  // The comparison is strict here but not above: exactly at the critical pressure the saturation
  // values are asked for, yet the inlet is not refused when they are unusable.
  if (type == NTU_FLUID_VLE && c->pCrit[s] > 0.0 && p < c->pCrit[s])
    ok = ok && usable(c->hDew[s]) && usable(c->hBubble[s]);
  return ok;
}

// Moves a state code onto the boundary the stream is about to cross: the hot side is tested in the
// direction of cooling, the cold side in that of heating. A hot superheated vapour 0.0004 above
// hDew becomes saturated vapour, while one 0.002 above stays superheated. Only the code changes,
// not the enthalpy. A boundary that was not computed is too far away to match. iHot and iCold must
// be set before the call.
void snapInletTypes(NTU_Cache* c) {
  auto near = [](double a, double b) { return std::fabs(a - b) < kSnapDistance; };
  const int hot = c->iHot, cold = c->iCold;
  if (c->fluidTypeId[hot] == NTU_FLUID_VLE) {
    int& type = c->portTypeIn[hot];
    const double h = c->hIO[hot][0];
    if (type == NTU_STATE_SUPERHEATED && near(h, c->hDew[hot])) type = NTU_STATE_SATURATED_VAPOUR;
    else if (type == NTU_STATE_TWO_PHASE && near(h, c->hBubble[hot])) type = NTU_STATE_SATURATED_LIQUID;
    else if (type == NTU_STATE_SUPERCRITICAL_GAS && near(h, c->hCrit[hot])) type = NTU_STATE_CRITICAL;
  }
  if (c->fluidTypeId[cold] == NTU_FLUID_VLE) {
    int& type = c->portTypeIn[cold];
    const double h = c->hIO[cold][0];
    if (type == NTU_STATE_SUBCOOLED && near(h, c->hBubble[cold])) type = NTU_STATE_SATURATED_LIQUID;
    else if (type == NTU_STATE_TWO_PHASE && near(h, c->hDew[cold])) type = NTU_STATE_SATURATED_VAPOUR;
    else if (type == NTU_STATE_SUPERCRITICAL_LIQUID && near(h, c->hCrit[cold])) type = NTU_STATE_CRITICAL;
  }
}

// Water beyond saturation in a hot gas leaves as condensate before the
// exchanger; the stream enters saturated.
bool separateCondensate(NTU_Cache* c) {
  const int hot = c->iHot;
  c->condensingIndexHot = c->model->condensingIndex[hot];
  const int ci = c->condensingIndexHot;
  // No condensing component: the stream stays as it is and condensateSide keeps the -1 set by the
  // caller.
  if (ci < 0) return true;
  const int nc = c->nc[hot];
  const double mDot = c->mDotIO[hot][0];
  const double x = c->xi[hot][0][ci];
  // The dry gas flow is the same before and after condensation, which makes it the basis of the
  // balance below.
  c->mDotDry[hot] = (1.0 - x) * mDot;
  c->mDotCondensate = 0.0;
  c->condensateSide = hot;
  // An inlet at or above its dew temperature holds no surplus water. A dew point that could not be
  // had (TDew = -1) also ends here.
  if (!c->model->isCondensing[hot] || c->TDew[hot] <= c->TIO[hot][0]) return true;
  const double p = c->pIO[hot][0], h = c->hIO[hot][0];
  double m[NTU_MAX_COMPONENTS] = {};
  double sum = 0.0;
  // Only nc - 1 mass fractions are stored; the last component is the remainder, so the component
  // flows add up to mDot.
  for (int k = 0; k < nc - 1; ++k) {
    m[k] = c->xi[hot][0][k] * mDot;
    sum += m[k];
  }
  m[nc - 1] = mDot - sum;
  const double xs = Korvella_GasObjectFunctions_saturationMassFraction_phxi(p, h, c->xi[hot][0], c->mediumObjectIO[hot][0]);
  // A fraction of 1 would divide by zero in the loading Xs below.
  if (!std::isfinite(xs) || xs < 0.0 || xs >= 1.0) return false;
  // Loadings are per kg of dry gas, so they can be subtracted directly, unlike mass fractions.
  // With mDot = 1, x = 0.02 and xs = 0.01: X = 0.020408, Xs = 0.010101, dry flow 0.98, condensate
  // 0.010101. The remaining flow is 0.989899 with 0.009899 of water, which is a fraction of 0.01
  // again.
  const double X = x / (1.0 - x), Xs = xs / (1.0 - xs);
  if (!(X > Xs)) return true;
  const double condensate = (X - Xs) * c->mDotDry[hot];
  c->mDotCondensate = condensate;
  m[ci] -= condensate;
  const double mDotNew = mDot - condensate;
  c->mDotIO[hot][0] = c->mDotIO[hot][1] = mDotNew;
  // The total has shrunk, so the fractions of the dry components rise although their mass flows
  // are unchanged.
  for (int k = 0; k < nc - 1; ++k) c->xi[hot][0][k] = c->xi[hot][1][k] = m[k] / mDotNew;
  // The enthalpy is taken anew for the changed composition at the unchanged inlet temperature, so
  // TIO and the dTmax already formed from it stay valid.
  const double hNew = NTU_h_pTxi(c->xi[hot][0], c->fluidTypeId[hot], c->mediumObjectIO[hot][0], p, c->TIO[hot][0]);
  if (!std::isfinite(hNew) || hNew <= NTU_NOT_COMPUTED) return false;
  c->hIO[hot][0] = c->hIO[hot][1] = hNew;
  // The condensate takes its enthalpy along: what enters the exchanger is the
  // saturated stream.
  c->HDotIO[hot][0] = c->HDotIO[hot][1] = mDotNew * hNew;
  // The inlet now is the dew point, so the state code and dew values must follow the new
  // composition; the ones from analyseInlet belong to the wet stream.
  c->portTypeIn[hot] = NTU_STATE_SATURATED_VAPOUR;
  c->hDew[hot] = hNew;
  c->TDew[hot] = c->TIO[hot][0];
  return true;
}

// Must run after separateCondensate, because each port of each record is given the inlet flow and
// composition as they stand at that moment.
void resetRecords(NTU_Cache* c) {
  for (NTU_HeatExchangerRecord& hx : c->hx) {
    NTU_Cache_resetHX(&hx, 0);
    for (int s = 0; s < 2; ++s)
      for (int port = 0; port < NTU_PORTS; ++port) {
        hx.mDot[s][port] = c->mDotIO[s][0];
        std::memcpy(hx.xi[s][port], c->xi[s][0], sizeof hx.xi[s][port]);
      }
  }
}

// Result 0 is success, 1 a missing bracket, anything else too many iterations. A failure does not
// stop the chain, but chainFailed keeps the result from becoming valid.
void brentFailed(NTU_Cache* c, int result, const char* what, double value) {
  if (result == 0) return;
  c->chainFailed = 1;
  if (result == 1)
    KORVELLA_ERROR(c->context, "calculateTargetHeatExchanger_Brent", c->instanceId,
                   "\nBrent failed to find QDot for the defined %s(=%e)!!!\nError: root must be bracketed!", what,
                   value);
  else
    KORVELLA_ERROR(c->context, "calculateTargetHeatExchanger_Brent", c->instanceId,
                   "\nBrent failed to find QDot for the defined %s(=%e)!!!\nError: maximum number of iterations "
                   "exceeded!",
                   what, value);
}

double pinchTolerance(const NTU_Cache* c) {
  // With a hot inlet of 350 K the floor is 3.5e-9 K: a pinch of 5 K is met to 5e-9 K, one of 0.01
  // K to the floor instead of 1e-11 K.
  return std::max(kTargetTolerance * c->dT_pp, kTemperatureResolution * c->TIO[c->iHot][0]);
}

// Searches the heat flow at which the smallest temperature difference equals dT_pp. The upper end
// of the bracket is the record just before, the lower end the one before that; both function
// values are pinch minus required pinch.
void findPinchPoint(NTU_Cache* c, int iHX) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  const double required = c->dT_pp;
  double QA = -1.0, fA = -1.0;
  if (iHX == 1) {
    // With only one earlier record the lower end is an exchanger without heat flow, whose pinch is
    // the full inlet temperature difference.
    QA = 0.0;
    fA = c->dTmax - required;
  } else if (iHX >= 2) {
    QA = c->hx[iHX - 2].QDot_HX;
    fA = c->hx[iHX - 2].dT_pp_HX - required;
  } else {
    c->chainFailed = 1;
    KORVELLA_ERROR(c->context, kCompute, c->instanceId, "\nNTU-DEBUG: iHX(=%i) has no acceptable value!!!\n", iHX);
  }
  // The max keeps the index in range for iHX = 0, which has already been marked as failed.
  const NTU_HeatExchangerRecord& violated = c->hx[std::max(iHX - 1, 0)];
  const int result = calculateTargetHeatExchanger_Brent(QA, violated.QDot_HX, fA, violated.dT_pp_HX - required,
                                                       pinchTolerance(c), iHX, c);
  brentFailed(c, result, "dT_pp", required);
  // Fills UA_HX of this record, which the comparison with the given UA below needs.
  caculateNeededLength_HX(iHX, c);
  switch (c->calculationInputType) {
    case NTU_Given_PinchPointDeltaT:
      c->iHX_Solution = iHX;
      break;
    case NTU_Given_UA:
      hx.hxCalcType = NTU_hxCalcType_GlobalLimit;
      // This record is the largest exchanger the pinch allows. A smaller UA lies between records
      // iHX - 2 and iHX, so the next record searches there; for iHX = 1 the lower index becomes
      // -1, which findUA reads as zero heat flow. Otherwise the limit itself is the answer, as it
      // is when no further record is left.
      if (c->UA < hx.UA_HX && iHX + 1 < NTU_MAX_HEAT_EXCHANGERS) {
        c->hx[iHX + 1].hxCalcType = NTU_hxCalcType_FindUA;
        c->iHX_BeforeSolution = iHX - 2;
        c->iHX_TargetExceeded = iHX;
      } else {
        c->iHX_Solution = iHX;
      }
      break;
    case NTU_Given_QDot:
      hx.hxCalcType = NTU_hxCalcType_GlobalLimit;
      // A heat flow below the limit needs no search: the next record is calculated directly for
      // QDot.
      if (c->QDot < hx.QDot_HX && iHX + 1 < NTU_MAX_HEAT_EXCHANGERS) {
        c->hx[iHX + 1].hxCalcType = NTU_hxCalcType_GivenQDot;
        c->iHX_BeforeSolution = iHX - 2;
      } else {
        c->iHX_Solution = iHX;
      }
      break;
    default:
      break;
  }
}

// Searches the heat flow whose UA equals the given one, between the records iHX_BeforeSolution and
// iHX_TargetExceeded, which must have been set by an earlier step.
void findUA(NTU_Cache* c, int iHX) {
  const int b = c->iHX_BeforeSolution, e = c->iHX_TargetExceeded;
  double QA = -1.0, fA = -1.0;
  // No record lies below the target in two cases: the very first one already exceeds it, or the
  // first violated the pinch and the second is the limit found from it. The bracket then starts at
  // zero heat flow, where UA is 0 and the function is -UA.
  if (b == -1 && (e == 0 || (e == 1 && c->hx[1].hxCalcType == NTU_hxCalcType_GlobalLimit &&
                             c->hx[0].hxCalcType == NTU_hxCalcType_PinchViolated))) {
    QA = 0.0;
    fA = -c->UA;
  } else if (b == -1) {
    c->chainFailed = 1;
    KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                   "\nNTU-DEBUG: iHX_BeforeSolution == -1, but a proper case cannot be found!!!\n");
  } else if (iHX < 2 || b < 0) {
    c->chainFailed = 1;
    KORVELLA_ERROR(c->context, kCompute, c->instanceId, "\nNTU-DEBUG: iHX(=%i) has no acceptable value!!!\n", iHX);
  } else {
    QA = c->hx[b].QDot_HX;
    fA = c->hx[b].UA_HX - c->UA;
  }
  // Without an upper end there is nothing to search; iHX_Solution stays -1.
  if (e < 0) {
    c->chainFailed = 1;
    return;
  }
  const int result =
      calculateTargetHeatExchanger_Brent(QA, c->hx[e].QDot_HX, fA, c->hx[e].UA_HX - c->UA, kTargetTolerance * c->UA,
                                         iHX, c);
  brentFailed(c, result, "UA", c->UA);
  caculateNeededLength_HX(iHX, c);
  c->iHX_Solution = iHX;
}

// Each pass handles one record according to its hxCalcType. The first is set here; later ones must
// have been set by the pass before, otherwise the default branch marks the chain as failed.
void runChain(NTU_Cache* c) {
  c->iHX_Solution = -1;
  c->hx[0].hxCalcType = NTU_hxCalcType_LocalLimit;
  int loops = 0;
  for (int iHX = 0;; ++iHX) {
    NTU_HeatExchangerRecord& hx = c->hx[iHX];
    switch (hx.hxCalcType) {
      case NTU_hxCalcType_LocalLimit:
        calculateTargetHeatExchanger(-1.0, iHX, c);
        break;
      case NTU_hxCalcType_FindPinchPoint:
        findPinchPoint(c, iHX);
        break;
      case NTU_hxCalcType_FindUA:
        findUA(c, iHX);
        break;
      case NTU_hxCalcType_GivenQDot:
        calculateTargetHeatExchanger(c->QDot, iHX, c);
        break;
      default:
        c->chainFailed = 1;
        KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                       "\nNTU-DEBUG: hx[iHX=%i].hxCalcType (=%i) is not allowed here!!!\n", iHX, hx.hxCalcType);
        break;
    }
    if (hx.nZones > NTU_MAX_ZONES) {
      c->chainFailed = 1;
      KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                     "\nNTU-DEBUG: hx[iHX=%i].nZones (=%i) is higher than max possible number of zones (=%i)!!!\n", iHX,
                     hx.nZones, NTU_MAX_ZONES);
    } else if (hx.nZones < 1) {
      KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                     "\nNTU-DEBUG: hx[iHX=%i].nZones (=%i) cannot be less than 1!!!\n", iHX, hx.nZones);
    }
    // Tested after the zone checks, so that the solution record is checked too. Its passCount is
    // not raised.
    if (c->iHX_Solution >= 0) return;
    hx.passCount += 1;
    if (++loops > kMainLoopLimit) {
      KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                     "\nNTU-DEBUG: Maximum number of iterations in the main loop (=%i) has been reached!!!\n",
                     kMainLoopLimit);
      return;
    }
    // Leaves before the index runs past the last record. iHX_Solution is still -1, which
    // computeNTUs reports as no solution.
    if (iHX == NTU_MAX_HEAT_EXCHANGERS - 1) {
      KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                     "\nNTU-DEBUG: No solution has been found (iHX=maxNumOfNeededHeatExchangers=%i!!!\n",
                     NTU_MAX_HEAT_EXCHANGERS);
      KORVELLA_ERROR(c->context, kCompute, c->instanceId, "\nNTU-DEBUG: No solution has been found!!!\n");
      return;
    }
  }
}

// Needs iHX_Solution >= 0. The inlet and outlet ports are looked up for each side separately.
// Pressure and mass flow differences are stored as magnitudes, whereas dh, dHDot and dT are outlet
// minus inlet and so negative for a stream that cools.
void copySolution(NTU_Cache* c) {
  const NTU_HeatExchangerRecord& S = c->hx[c->iHX_Solution];
  for (int s = 0; s < 2; ++s) {
    const int i = S.portIndex_IOs[0][s], o = S.portIndex_IOs[1][s];
    // One side may already be copied when the other has no port; chainFailed then keeps the result
    // invalid.
    if (i < 0 || o < 0) {
      c->chainFailed = 1;
      return;
    }
    c->pIO[s][1] = S.p[s][o];
    c->hIO[s][1] = S.h[s][o];
    c->mDotIO[s][1] = S.mDot[s][o];
    c->HDotIO[s][1] = S.HDot[s][o];
    c->TIO[s][1] = S.T[s][o];
    std::memcpy(c->xi[s][1], S.xi[s][o], sizeof c->xi[s][1]);
    c->dp[s] = std::fabs(S.p[s][o] - S.p[s][i]);
    c->dh[s] = S.h[s][o] - S.h[s][i];
    c->dmDot[s] = std::fabs(S.mDot[s][o] - S.mDot[s][i]);
    c->dHDot[s] = S.HDot[s][o] - S.HDot[s][i];
    c->dT[s] = S.T[s][o] - S.T[s][i];
  }
}

// A target beyond what the streams allow gives the limiting exchanger (the
// largest heat flow, reached at the required pinch; or none at all for a
// pinch larger than the inlet temperature difference). The host is told once
// per excursion, so a host loop that runs at the limit is not flooded.
void reportCappedTarget(NTU_Cache* c) {
  const NTU_HeatExchangerRecord& S = c->hx[c->iHX_Solution];
  // The relative margin absorbs the tolerance of the searches, and the absolute one serves when
  // the reached value is zero. For 1000 W reached, a target counts as beyond from about 1e-6 W
  // more.
  auto beyond = [](double target, double reached) { return target > reached + 1e-9 * std::fabs(reached) + 1e-12; };
  bool missed = false;
  const char* what = nullptr;
  double target = 0.0, reached = 0.0;
  switch (c->calculationInputType) {
    case NTU_Given_QDot:
      what = "heat flow QDot";
      target = c->QDot;
      reached = S.QDot_HX;
      break;
    case NTU_Given_UA:
      what = "UA";
      target = c->UA;
      // Without heat transfer the target is compared with itself, so no UA is reported as missed,
      // for example a given UA of 0.
      reached = c->HeatTransferIsPossible ? S.UA_HX : target;
      break;
    case NTU_Given_PinchPointDeltaT:
      what = "pinch-point temperature difference";
      // Missed either way: larger than the inlet difference, or below the
      // smallest pinch the model allows.
      target = c->dT_ppGiven;
      // A given pinch of 30 K at an inlet difference of 20 K rules out heat transfer; 20 K then
      // counts as reached and the target as missed.
      reached = c->HeatTransferIsPossible ? c->dT_pp : c->dTmax;
      missed = beyond(reached, target);
      break;
    default:
      return;
  }
  // Meeting the target clears the flag, so the next excursion is reported again.
  if (!beyond(target, reached) && !missed) {
    c->targetCapped = 0;
    return;
  }
  if (c->targetCapped) return;
  c->targetCapped = 1;
  KORVELLA_WARNING(c->context, kCompute, c->instanceId,
                   "\n The given %s (=%e) cannot be reached between these inlet states: the exchanger at the limit "
                   "(%e) is returned (heat flow %e W, pinch %e K, UA %e W/K)!\n",
                   what, target, reached, S.QDot_HX, S.dT_pp_HX, S.UA_HX);
}

}  // namespace

void computeNTUs(NTU_Cache* c) {
  c->computationCount += 1;
  // Cleared first, so that every early return below leaves the result marked invalid.
  c->resultValid = 0;
  c->propertyFailed = 0;
  c->chainFailed = 0;
  c->iHX_Solution = c->iHX_BeforeSolution = c->iHX_TargetExceeded = -1;
  startFromInputs(c);
  // For a given heat flow or UA the pinch is only a limit and takes the fixed minimum; in pinch
  // mode dT_pp must already be set on entry.
  if (c->calculationInputType != NTU_Given_PinchPointDeltaT) c->dT_pp = NTU_REQUIRED_PINCH;
  for (int s = 0; s < 2; ++s) {
    if (!analyseInlet(c, s)) {
      KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                     "\n The inlet state of side %i (p=%e, h=%e) cannot be computed!\n", s, c->pIO[s][0],
                     c->hIO[s][0]);
      return;
    }
  }
  // At equal inlet temperatures side 1 counts as hot and dTmax is 0.
  c->iHot = c->TIO[0][0] > c->TIO[1][0] ? 0 : 1;
  c->iCold = 1 - c->iHot;
  c->dTmax = c->TIO[c->iHot][0] - c->TIO[c->iCold][0];
  c->HeatTransferIsPossible = c->dT_pp < c->dTmax ? 1 : 0;
  // A target of exactly zero is treated as an exchanger without heat transfer, whatever the
  // temperatures are.
  if ((c->calculationInputType == NTU_Given_QDot && c->QDot == 0.0) ||
      (c->calculationInputType == NTU_Given_UA && c->UA == 0.0))
    c->HeatTransferIsPossible = 0;
  snapInletTypes(c);
  c->condensateSide = -1;
  if (!separateCondensate(c)) {
    KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                   "\n The condensate of the hot inlet of side %i cannot be computed!\n", c->iHot);
    return;
  }
  resetRecords(c);
  runChain(c);
  if (c->iHX_Solution < 0) {
    KORVELLA_ERROR(c->context, kCompute, c->instanceId, "\n The heat exchanger has no solution for these inputs!\n");
    return;
  }
  copySolution(c);
  // Tested after copySolution because that can set chainFailed as well. On failure the outlet
  // values may therefore already be overwritten, and only resultValid tells whether they count.
  if (c->chainFailed || c->propertyFailed) {
    KORVELLA_ERROR(c->context, kCompute, c->instanceId,
                   "\n The heat exchanger could not be computed for these inputs (%s)!\n",
                   c->propertyFailed ? "a property of a stream could not be computed" : "see the messages above");
    return;
  }
  c->resultValid = 1;
  reportCappedTarget(c);
}
