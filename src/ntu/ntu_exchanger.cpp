// A sub-exchanger: its global limit (one stream reaches the other's inlet
// temperature, or the heat-flow target), the phase changes on each stream's
// path, the local limit at the first one, and its zones with their pinch.
#include "ntu/ntu_exchanger.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "ntu/ntu_model.h"

namespace {

// The floor in watts of the comparison tolerance below. It keeps that tolerance above zero when
// the enthalpy flows themselves are zero or tiny.
constexpr double kMinValueHDot = 1e-8;
// How far (K) a pinch may fall short of the required one through the
// tolerance of the search that found the pinch-limited heat flow.
constexpr double kPinchRoundingSlack = 1e-6;

// Two enthalpy-flow changes that differ by no more than the rounding of the
// enthalpy flows they are made of (or 1e-8 W) are the same change: a side
// whose energy balance lands on its own next path point has reached it.
double sameChangeTolerance(double a, double b, double scale) {
  // The relative term takes over from the floor once the largest magnitude passes 1e4 W: at 1e5 W
  // the tolerance is 1e-7 W, while at 1000 W the product would be 1e-9 and the floor of 1e-8
  // applies. The scale has to be an enthalpy flow and not a difference, because a small difference
  // of two large flows carries the rounding of the large ones.
  return std::max(kMinValueHDot, 1e-12 * std::max({std::fabs(a), std::fabs(b), std::fabs(scale)}));
}

// A temperature is in kelvin, so zero and below means failure. This also catches the -1.0 that
// portTemperature uses when a port has no medium object.
bool failedTemperature(double T) { return !std::isfinite(T) || T <= 0.0; }
// Negative enthalpies can be valid, so the sign is no test here. Exactly -1.0 and anything at or
// below NTU_NOT_COMPUTED count as failure, as do NaN and infinity.
bool failedEnthalpy(double h) { return !std::isfinite(h) || h == -1.0 || h <= NTU_NOT_COMPUTED; }

void* portObject(NTU_Cache* c, int side, int port) {
  if (port == NTU_PORT_INLET) return c->mediumObjectIO[side][0];
  return get_mPointer(c, side, port);
}

// T of a port from its p, h and composition.
void portTemperature(NTU_Cache* c, NTU_HeatExchangerRecord& hx, int side, int port) {
  void* object = portObject(c, side, port);
  hx.mediumObject[side][port] = object;
  const double T =
      object ? NTU_T_phxi(hx.xi[side][port], c->fluidTypeId[side], object, hx.p[side][port], hx.h[side][port]) : -1.0;
  if (failedTemperature(T)) c->propertyFailed = 1;
  hx.T[side][port] = T;
}

// h of a port from its p, T and composition.
void portEnthalpy(NTU_Cache* c, NTU_HeatExchangerRecord& hx, int side, int port) {
  void* object = portObject(c, side, port);
  hx.mediumObject[side][port] = object;
  const double h = object ? NTU_h_pTxi(hx.xi[side][port], c->fluidTypeId[side], object, hx.p[side][port],
                                       hx.T[side][port])
                          : NTU_NOT_COMPUTED;
  if (failedEnthalpy(h)) c->propertyFailed = 1;
  hx.h[side][port] = h;
}

// Differences are port minus inlet, so a stream that gives off heat has negative dh and dHDot.
// They are plain copies of the moment: any later change to p, h, T, HDot or mDot of the port
// leaves them stale until this runs again.
void differencesToInlet(NTU_HeatExchangerRecord& hx, int s, int port) {
  const int in = NTU_PORT_INLET;
  hx.dp_sIO[s][port] = hx.p[s][port] - hx.p[s][in];
  hx.dh_sIO[s][port] = hx.h[s][port] - hx.h[s][in];
  hx.dmDot_sIO[s][port] = hx.mDot[s][port] - hx.mDot[s][in];
  hx.dHDot_sIO[s][port] = hx.HDot[s][port] - hx.HDot[s][in];
  hx.dT_sIO[s][port] = hx.T[s][port] - hx.T[s][in];
}

void copyComposition(NTU_HeatExchangerRecord& hx, int s, int to, int from) {
  std::memcpy(hx.xi[s][to], hx.xi[s][from], sizeof hx.xi[s][to]);
}

// Copies the thermodynamic state but neither the mass flow nor the medium object, so the receiving
// port must already hold its own mDot. With copyKind false the point kind stays as the caller set
// it. Copying the kind matters elsewhere, because later steps recognise a path point by its kind
// and not by its port number.
void setPortFromAnotherOne_sP(NTU_HeatExchangerRecord& hx, int s, int to, int from, bool copyKind) {
  if (to == from) return;
  hx.portType_sP[s][to] = hx.portType_sP[s][from];
  hx.p[s][to] = hx.p[s][from];
  hx.h[s][to] = hx.h[s][from];
  hx.T[s][to] = hx.T[s][from];
  hx.HDot[s][to] = hx.HDot[s][from];
  copyComposition(hx, s, to, from);
  if (copyKind) hx.pointKind_sP[s][to] = hx.pointKind_sP[s][from];
  differencesToInlet(hx, s, to);
}

// The record's own inlet ports from the cache.
void setUpInlet(NTU_Cache* c, NTU_HeatExchangerRecord& hx) {
  hx.iHot = c->iHot;
  hx.iCold = c->iCold;
  for (int s = 0; s < 2; ++s) {
    const int in = NTU_PORT_INLET;
    hx.mediumObject[s][in] = c->mediumObjectIO[s][0];
    hx.portType_sP[s][in] = c->portTypeIn[s];
    hx.p[s][in] = c->pIO[s][0];
    hx.h[s][in] = c->hIO[s][0];
    hx.mDot[s][in] = c->mDotIO[s][0];
    hx.HDot[s][in] = c->HDotIO[s][0];
    hx.T[s][in] = c->TIO[s][0];
    std::memcpy(hx.xi[s][in], c->xi[s][0], sizeof hx.xi[s][in]);
    hx.pointKind_sP[s][in] = NTU_POINT_INLET;
    differencesToInlet(hx, s, in);
  }
}

// Records that start from the inlets rather than from an earlier record.
bool startsAtInlet(NTU_Cache* c, int iHX) {
  if (iHX == 0) return true;
  const int type = c->hx[iHX].hxCalcType;
  const int type0 = c->hx[0].hxCalcType;
  if (iHX == 1)
    return (type == NTU_hxCalcType_FindPinchPoint && type0 == NTU_hxCalcType_PinchViolated) ||
           type == NTU_hxCalcType_FindUA ||
           (type == NTU_hxCalcType_GivenQDot && type0 == NTU_hxCalcType_LocalLimit);
  if (iHX == 2)
    return (type == NTU_hxCalcType_FindUA || type == NTU_hxCalcType_GivenQDot) &&
           c->hx[1].hxCalcType == NTU_hxCalcType_GlobalLimit && type0 == NTU_hxCalcType_PinchViolated;
  return false;
}

void setPressureOfIndepentlyLimitedStates(NTU_Cache* c, int iHX) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  const NTU_HeatExchangerRecord* source = &hx;
  int port = NTU_PORT_INLET;
  // A record that starts at the inlet must not look at iHX_BeforeSolution, which may legitimately
  // be -1 then. If a continuing record finds it negative, the message is issued and the record's
  // own inlet serves as the source.
  if (!startsAtInlet(c, iHX)) {
    if (c->iHX_BeforeSolution >= 0) {
      source = &c->hx[c->iHX_BeforeSolution];
      port = NTU_PORT_TARGET;
    } else {
      KORVELLA_ERROR(c->context, "setPressureOfIndepentlyLimitedStates", c->instanceId,
                     "\nNTU-DEBUG: cache->iHX_BeforeSolution(=%i) must be equal or larger than zero!!!\n",
                     c->iHX_BeforeSolution);
    }
  }
  // The streams are isobaric: every source holds the inlet pressure.
  for (int s = 0; s < 2; ++s) {
    hx.p[s][NTU_PORT_TARGET] = source->p[s][port];
    std::memcpy(hx.xi[s][NTU_PORT_TARGET], source->xi[s][port], sizeof hx.xi[s][NTU_PORT_TARGET]);
  }
}

// Fills the target port of each side independently, as if the other stream put no limit on it. The
// two results need not balance, which is settled afterwards by setLimitFromIndependentLimits_HX.
void findGlobalLimit_HX(NTU_Cache* c, int iHX, double QDotTarget) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  const int in = NTU_PORT_INLET, t = NTU_PORT_TARGET;
  const int hot = c->iHot, cold = c->iCold;
  auto copyInlet = [&] {
    for (int s = 0; s < 2; ++s) {
      setPortFromAnotherOne_sP(hx, s, t, in, false);
      hx.dHDot_sIO[s][t] = 0.0;
    }
  };
  auto finish = [&](int s) {
    hx.HDot[s][t] = hx.mDot[s][t] * hx.h[s][t];
    differencesToInlet(hx, s, t);
    hx.portType_sP[s][t] = getThermodynamicState(c, s, hx.p[s][t], hx.h[s][t]);
  };
  auto badTarget = [&] {
    KORVELLA_ERROR(c->context, "findGlobalLimit_HX", c->instanceId,
                   "\nNTU-DEBUG: Value of QDot(=%e) must be equal to or greater than zero!!!\n", QDotTarget);
    c->chainFailed = 1;
  };
  // Set before the branches because copyInlet copies without the kind: the port must stay a target
  // point even when its state equals the inlet.
  hx.pointKind_sP[0][t] = hx.pointKind_sP[1][t] = NTU_POINT_TARGET;
  if (c->HeatTransferIsPossible == 0) return copyInlet();
  if (c->HeatTransferIsPossible != 1) {
    KORVELLA_ERROR(c->context, "findGlobalLimit_HX", c->instanceId,
                   "\nNTU-DEBUG: Value of HeatTransferIsPossible (=%i) could be 0 or 1!!!\n", c->HeatTransferIsPossible);
    return badTarget();
  }
  // -1.0 is the sentinel for no given heat flow. It has to be tested before the sign, since other
  // negative values, and NaN, end in badTarget.
  if (QDotTarget == -1.0) {
    // The furthest each stream could go is the inlet temperature of the other one. Here T is known
    // and h follows, the reverse of the branch for a given heat flow.
    hx.T[hot][t] = hx.T[cold][in];
    hx.T[cold][t] = hx.T[hot][in];
    for (int s = 0; s < 2; ++s) {
      portEnthalpy(c, hx, s, t);
      finish(s);
    }
  } else if (QDotTarget > 0.0) {
    for (int s = 0; s < 2; ++s) {
      // The hot stream loses what the cold one gains. With QDotTarget = 500 W, a hot flow of 2000
      // W becomes 1500 W and a cold flow of 300 W becomes 800 W; h then follows from dividing by
      // the mass flow, and T from h.
      const double dHDot = s == hot ? -QDotTarget : QDotTarget;
      hx.HDot[s][t] = hx.HDot[s][in] + dHDot;
      hx.h[s][t] = hx.HDot[s][t] / hx.mDot[s][t];
      portTemperature(c, hx, s, t);
      finish(s);
    }
  } else if (QDotTarget == 0.0) {
    copyInlet();
  } else {
    badTarget();
  }
}

// Chooses the side that limits between two candidate end points (the one
// whose enthalpy flow changes less from its start port) and closes the energy
// balance on the other side.
void setLimitFromIndependentLimits_HX(NTU_Cache* c, int iHX, const int in[2], const int target[2],
                                      const int limit[2], int kind, int isLimitingSide[2]) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  const double a = hx.HDot[0][limit[0]] - hx.HDot[0][in[0]];
  const double b = hx.HDot[1][limit[1]] - hx.HDot[1][in[1]];
  const double scale = std::max({std::fabs(hx.HDot[0][in[0]]), std::fabs(hx.HDot[1][in[1]]),
                                 std::fabs(hx.HDot[0][limit[0]]), std::fabs(hx.HDot[1][limit[1]])});
  // On a tie both sides keep their own end point, so each lands exactly on its path point instead
  // of a rounding error beside it. The two heat flows then agree within the tolerance, not bit for
  // bit.
  if (std::fabs(std::fabs(a) - std::fabs(b)) <= sameChangeTolerance(a, b, scale)) {
    isLimitingSide[0] = isLimitingSide[1] = 1;
  } else {
    // One side cannot change at all while the other can. The message does not stop the
    // calculation: the side with zero change becomes the limiting one.
    if (a * b == 0.0)
      KORVELLA_ERROR(c->context, "setLimitFromIndependentLimits_HX", c->instanceId,
                     "\nNTU-DEBUG: dHDot_Multiply01 == 0.0!!!\n");
    const bool first = std::fabs(a) <= std::fabs(b);
    isLimitingSide[0] = first ? 1 : 0;
    isLimitingSide[1] = first ? 0 : 1;
  }
  const int limiting = isLimitingSide[0] ? 0 : 1;
  const double dHDotLimiting = limiting == 0 ? a : b;
  for (int s = 0; s < 2; ++s) {
    if (isLimitingSide[s]) {
      // Copying the kind tells later steps which path point this side reached. The other side gets
      // the caller's `kind` instead, meaning that it stopped somewhere between its points.
      setPortFromAnotherOne_sP(hx, s, target[s], limit[s], true);
      continue;
    }
    const int to = target[s];
    hx.pointKind_sP[s][to] = kind;
    hx.p[s][to] = hx.p[s][limit[s]];
    copyComposition(hx, s, to, limit[s]);
    // Opposite signs mean that both changes run in flow direction from the inlets: with a = -800 W
    // and b = 500 W, side 1 limits and side 0 changes by -500 W. Equal signs occur for
    // counter-flow zones, where both sides are followed from the same end and rise together, so
    // the sign is kept.
    const double dHDot = a * b <= 0.0 ? -dHDotLimiting : dHDotLimiting;
    hx.HDot[s][to] = hx.HDot[s][in[s]] + dHDot;
    hx.h[s][to] = hx.HDot[s][to] / hx.mDot[s][to];
    portTemperature(c, hx, s, to);
    differencesToInlet(hx, s, to);
    hx.portType_sP[s][to] = getThermodynamicState(c, s, hx.p[s][to], hx.h[s][to]);
  }
}

// The split of one stream's way from inlet to global limit into `segments` stretches, with
// segments - 1 phase-change points between them in the order the stream meets them. Zero segments
// marks a pair of states without a path.
struct GlobalPath {
  int segments;
  int code;
  int points[2];
};

bool among(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Maps the inlet and end states of a cooling stream to its path; dew comes before bubble. From 33
// to 34, for example, there are three segments with both points between, and from 35 to 34 two
// segments with the bubble point only. A pair that is not listed yields zero segments.
GlobalPath hotPath(int in, int end) {
  if (in == 9 && among(end, {9, 11})) return {1, 111, {}};
  if (in == 9 && end == 10) return {2, 113, {NTU_POINT_CRITICAL}};
  if (among(in, {10, 11}) && among(end, {10, 11})) return {1, 133, {}};
  if (in == 33 && among(end, {33, 37})) return {1, 133, {}};
  if (in == 33 && among(end, {35, 38})) return {2, 134, {NTU_POINT_DEW}};
  if (in == 33 && end == 34) return {3, 135, {NTU_POINT_DEW, NTU_POINT_BUBBLE}};
  if (among(in, {35, 37}) && among(end, {35, 37, 38})) return {1, 144, {}};
  if (among(in, {35, 37}) && end == 34) return {2, 145, {NTU_POINT_BUBBLE}};
  if (among(in, {34, 38}) && among(end, {34, 38})) return {1, 155, {}};
  return {0, 0, {}};
}

// The counterpart for a heating stream, where bubble comes before dew. Its lists are not those of
// hotPath with the arguments swapped, so a change to one table has to be checked against the other
// by hand.
GlobalPath coldPath(int in, int end) {
  if (in == 10 && among(end, {10, 11})) return {1, 233, {}};
  if (in == 10 && end == 9) return {2, 231, {NTU_POINT_CRITICAL}};
  if (among(in, {9, 11}) && among(end, {9, 11})) return {1, 211, {}};
  if (in == 34 && among(end, {34, 38})) return {1, 255, {}};
  if (in == 34 && among(end, {35, 37})) return {2, 254, {NTU_POINT_BUBBLE}};
  if (in == 34 && end == 33) return {3, 253, {NTU_POINT_BUBBLE, NTU_POINT_DEW}};
  if (among(in, {35, 38}) && among(end, {35, 37, 38})) return {1, 244, {}};
  if (among(in, {35, 38}) && end == 33) return {2, 243, {NTU_POINT_DEW}};
  if (among(in, {33, 37}) && among(end, {33, 37})) return {1, 233, {}};
  return {0, 0, {}};
}

// Lays out the ports of the path with kind, p and composition only;
// computeStatesOnGloballyLimitedPath_s adds the rest. It reads the state at the global limit, so
// that port must be final. The port arithmetic relies on NTU_PORT_GLOBAL_PATH directly following
// NTU_PORT_INLET.
void setGlobalLimitPath_sHX(NTU_Cache* c, int iHX, int s, bool hotSide) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  const int in = hx.portType_sP[s][NTU_PORT_INLET];
  const int end = hx.portType_sP[s][NTU_PORT_GLOBAL_LIMIT];
  const GlobalPath path = hotSide ? hotPath(in, end) : coldPath(in, end);
  hx.globalPathCount[s] = path.segments;
  hx.globalPathCode[s] = path.code;
  // The count stays below 1 in this case, and the caller tests that to stop before it touches path
  // ports that were not laid out.
  if (path.segments < 1 || path.segments > 3) {
    c->chainFailed = 1;
    if (hotSide)
      KORVELLA_ERROR(c->context, "setGlobalLimitPath_HotSide_sHX", c->instanceId,
                     "\nNTU-DEBUG: The cooling case is still not implemented!!!\n Inlet state: Subcooled liquid "
                     "(pIn<=pCrit & hIn<=hCrit)\n");
    else
      KORVELLA_ERROR(c->context, "setGlobalLimitPath_ColdSide_sHX", c->instanceId,
                     "\nNTU-DEBUG: The heating case is still not implemented!!!\n Inlet state: Subcooled liquid "
                     "(pIn<=pCrit & hIn<=hCrit)\n");
    return;
  }
  for (int k = 0; k < path.segments - 1; ++k) {
    const int port = NTU_PORT_GLOBAL_PATH + k;
    hx.pointKind_sP[s][port] = path.points[k];
    hx.p[s][port] = hx.p[s][NTU_PORT_INLET];
    copyComposition(hx, s, port, NTU_PORT_INLET);
  }
  const int last = NTU_PORT_INLET + path.segments;
  // The kind is taken over from the global limit: a target kind on the side that limits, a
  // global-limit kind on the balanced side. The next step uses it to choose the port to copy from.
  hx.pointKind_sP[s][last] = hx.pointKind_sP[s][NTU_PORT_GLOBAL_LIMIT];
  hx.p[s][last] = hx.p[s][NTU_PORT_GLOBAL_LIMIT];
  copyComposition(hx, s, last, NTU_PORT_GLOBAL_LIMIT);
}

void computeStatesOnGloballyLimitedPath_s(NTU_Cache* c, int iHX, int s) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  for (int port = NTU_PORT_GLOBAL_PATH; port <= NTU_PORT_INLET + hx.globalPathCount[s]; ++port) {
    const double p = hx.p[s][port];
    switch (hx.pointKind_sP[s][port]) {
      case NTU_POINT_INLET:
        setPortFromAnotherOne_sP(hx, s, port, NTU_PORT_INLET, true);
        // The copying cases skip the rest of the loop body, because the source port already holds
        // its enthalpy flow and was checked when it was computed.
        continue;
      case NTU_POINT_DEW: {
        hx.portType_sP[s][port] = NTU_STATE_SATURATED_VAPOUR;
        void* object = portObject(c, s, port);
        hx.mediumObject[s][port] = object;
        calcSatProperties(p, c->pCrit[s], hx.xi[s][port], object, c->fluidTypeId[s], c->model->condensingIndex[s],
                          NTU_DEW_POINT, &hx.h[s][port], &hx.T[s][port]);
        break;
      }
      case NTU_POINT_BUBBLE: {
        hx.portType_sP[s][port] = NTU_STATE_SATURATED_LIQUID;
        void* object = portObject(c, s, port);
        hx.mediumObject[s][port] = object;
        calcSatProperties(p, c->pCrit[s], hx.xi[s][port], object, c->fluidTypeId[s], -1, NTU_BUBBLE_POINT,
                          &hx.h[s][port], &hx.T[s][port]);
        break;
      }
      case NTU_POINT_CRITICAL:
        // At the critical point the enthalpy is known and the temperature follows from it, whereas
        // the saturation cases receive both at once.
        hx.h[s][port] = c->hCrit[s];
        portTemperature(c, hx, s, port);
        hx.portType_sP[s][port] = getThermodynamicState(c, s, p, hx.h[s][port]);
        break;
      case NTU_POINT_GLOBAL_LIMIT:
        setPortFromAnotherOne_sP(hx, s, port, NTU_PORT_GLOBAL_LIMIT, true);
        continue;
      case NTU_POINT_TARGET:
        setPortFromAnotherOne_sP(hx, s, port, NTU_PORT_TARGET, true);
        continue;
      default:
        c->chainFailed = 1;
        KORVELLA_ERROR(c->context, "computeStatesOnGloballyLimitedPath_s", c->instanceId,
                       "\nNTU-DEBUG: portType_sP[%i][%i] is not defined!!!\n", s, port);
        continue;
    }
    if (failedEnthalpy(hx.h[s][port]) || failedTemperature(hx.T[s][port])) c->propertyFailed = 1;
    // The phase-change points get their enthalpy flow here. The local limit compares these flows,
    // so a point without one would distort the choice of the limiting side.
    hx.HDot[s][port] = hx.mDot[s][port] * hx.h[s][port];
    differencesToInlet(hx, s, port);
  }
}

// Sets how many path points each side may go: the local limit lies at or before that point.
// Results can exceed the length of the global path, so the caller clamps them.
void findLocalLimit_HX(NTU_Cache* c, int iHX) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  if (startsAtInlet(c, iHX)) {
    hx.localPathCount[0] = hx.localPathCount[1] = 1;
    return;
  }
  const int b = c->iHX_BeforeSolution;
  if (b < 0) {
    c->chainFailed = 1;
    KORVELLA_ERROR(c->context, "findLocalLimit_HX", c->instanceId,
                   "\nNTU-DEBUG: iHX(=%i) <= 0 && iHX_BeforeSolution(=%i) < 0!!!\n", iHX, b);
    hx.localPathCount[0] = hx.localPathCount[1] = 1;
    return;
  }
  const NTU_HeatExchangerRecord& before = c->hx[b];
  for (int s = 0; s < 2; ++s) {
    // The outlet is found through portIndex_IOs because in counter flow the hot outlet is boundary
    // 0 and not the last one.
    const int outlet = before.portIndex_IOs[1][s];
    const int kind = outlet >= 0 ? before.pointKind_sP[s][outlet] : -1;
    if (kind == NTU_POINT_CRITICAL || kind == NTU_POINT_DEW || kind == NTU_POINT_BUBBLE) {
      // This side stopped exactly on a phase change, so it may now go one point further; a side
      // that stopped short of its point keeps its count. With counts 1 and 1, side 0 ending at its
      // dew point and side 1 at a zone limit, the new counts are 2 and 1.
      hx.localPathCount[s] = before.localPathCount[s] + 1;
    } else if (kind == NTU_POINT_ZONE_LIMIT || kind == NTU_POINT_LOCAL_LIMIT) {
      hx.localPathCount[s] = before.localPathCount[s];
    } else {
      c->chainFailed = 1;
      KORVELLA_ERROR(c->context, "findLocalLimit_HX", c->instanceId,
                     "\nNTU-DEBUG: type(=%i) of outlet port from iHX_BeforeSolution is unknown!!!\n", kind);
      hx.localPathCount[s] = before.localPathCount[s];
    }
  }
}

// Copies each side's path up to the local limit to ports 6.., running from
// the cold-inlet end on both sides.
void setLocalLimitPath(NTU_Cache* c, int iHX) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  for (int s = 0; s < 2; ++s) {
    const int n = hx.localPathCount[s];
    int order[5];
    order[0] = NTU_PORT_INLET;
    for (int k = 1; k < n; ++k) order[k] = NTU_PORT_INLET + k;
    // The local limit stands in for path point n, because the balanced side may stop before
    // reaching it. The caller has clamped n to at most 3, so the array has room.
    order[n] = NTU_PORT_LOCAL_LIMIT;
    // In counter flow the hot outlet faces the cold inlet. For n = 2 the hot order becomes local
    // limit, first path point, inlet, and both enthalpy flows rise with the index. In other
    // arrangements the hot flow falls with the index.
    if (s == c->iHot && c->flowArrangement == NTU_COUNTER_FLOW) std::reverse(order, order + n + 1);
    for (int k = 0; k <= n; ++k) setPortFromAnotherOne_sP(hx, s, NTU_PORT_LOCAL_PATH + k, order[k], true);
  }
  const int end0 = NTU_PORT_LOCAL_PATH + hx.localPathCount[0];
  const int end1 = NTU_PORT_LOCAL_PATH + hx.localPathCount[1];
  const double a = hx.HDot[0][end0] - hx.HDot[0][NTU_PORT_LOCAL_PATH];
  const double b = hx.HDot[1][end1] - hx.HDot[1][NTU_PORT_LOCAL_PATH];
  const double d = std::fabs(std::fabs(a) - std::fabs(b));
  // The enthalpy flows at both ends of both paths, as the choice of the
  // limiting side weighed them: a tie it accepted is not a mismatch here.
  const double tolerance = sameChangeTolerance(
      a, b,
      std::max({std::fabs(hx.HDot[0][NTU_PORT_LOCAL_PATH]), std::fabs(hx.HDot[1][NTU_PORT_LOCAL_PATH]),
                std::fabs(hx.HDot[0][end0]), std::fabs(hx.HDot[1][end1])}));
  if (d > 0.0 && d <= tolerance) {
    // Rounding only: the limiting side takes the other side's magnitude.
    const int s = hx.isLimitingSide_local[0] ? 0 : 1;
    const int end = s == 0 ? end0 : end1;
    const double other = s == 0 ? std::fabs(b) : std::fabs(a);
    const double own = s == 0 ? a : b;
    // Only the enthalpy flow of this copied port moves; h, T and the original port stay. copysign
    // keeps the direction of the side's own change, which may be negative.
    hx.HDot[s][end] = hx.HDot[s][NTU_PORT_LOCAL_PATH] + std::copysign(other, own);
  } else if (d > tolerance) {
    KORVELLA_ERROR(c->context, "setLocalLimitPath", c->instanceId,
                   "\nNTU-DEBUG: Difference between last dHDot_sIO of both sides (=%e) is higher than minValue_HDot "
                   "(=%e)!!!\n",
                   d, tolerance);
  }
}

// Merges the path points of both sides into one list of zone boundaries, so that inside a zone
// neither stream passes a phase change. Example with changes from the common start in W: cold
// points at 300 and 900, hot points at 500 and 900. The boundaries fall at 300, 500 and 900, which
// makes three zones.
void buildZones(NTU_Cache* c, int iHX) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  for (int s = 0; s < 2; ++s) setPortFromAnotherOne_sP(hx, s, NTU_PORT_ZONE0, NTU_PORT_LOCAL_PATH, true);
  hx.nZones = 1;
  int boundary = 1;
  int next[2] = {NTU_PORT_LOCAL_PATH + 1, NTU_PORT_LOCAL_PATH + 1};
  const int last[2] = {NTU_PORT_LOCAL_PATH + hx.localPathCount[0], NTU_PORT_LOCAL_PATH + hx.localPathCount[1]};
  // Each boundary is measured from the common start and not from the boundary before it, so
  // rounding does not add up over the zones.
  const int in[2] = {NTU_PORT_ZONE0, NTU_PORT_ZONE0};
  while (hx.nZones <= NTU_MAX_ZONES) {
    const int target[2] = {boundary, boundary};
    int limiting[2] = {0, 0};
    setLimitFromIndependentLimits_HX(c, iHX, in, target, next, NTU_POINT_ZONE_LIMIT, limiting);
    // The end is recognised by kind: once either side has reached the kind of its last path point,
    // the list is complete.
    if (hx.pointKind_sP[0][boundary] == hx.pointKind_sP[0][last[0]] ||
        hx.pointKind_sP[1][boundary] == hx.pointKind_sP[1][last[1]])
      break;
    hx.nZones += 1;
    boundary += 1;
    for (int s = 0; s < 2; ++s)
      if (limiting[s]) next[s] = std::min(next[s] + 1, last[s]);
  }
  // The loop can leave nZones one above the maximum. The clamped value keeps the index loops below
  // on boundaries that were written.
  const int zones = std::min(hx.nZones, NTU_MAX_ZONES);
  const int hot = c->iHot, cold = c->iCold;
  hx.portIndex_IOs[0][cold] = 0;
  hx.portIndex_IOs[1][cold] = zones;
  const bool counter = c->flowArrangement == NTU_COUNTER_FLOW;
  hx.portIndex_IOs[0][hot] = counter ? zones : 0;
  hx.portIndex_IOs[1][hot] = counter ? 0 : zones;
  for (int s = 0; s < 2; ++s)
    for (int j = 1; j <= zones; ++j) {
      // Zone j lies between boundaries j - 1 and j, so zone indices start at 1 and boundary
      // indices at 0.
      hx.dp_zone[s][j] = hx.p[s][j] - hx.p[s][j - 1];
      hx.dh_zone[s][j] = hx.h[s][j] - hx.h[s][j - 1];
      hx.dmDot_zone[s][j] = hx.mDot[s][j] - hx.mDot[s][j - 1];
      hx.dHDot_zone[s][j] = hx.HDot[s][j] - hx.HDot[s][j - 1];
      hx.dT_zone[s][j] = hx.T[s][j] - hx.T[s][j - 1];
    }
  hx.dT_pp_HX = 1e300;
  for (int j = 0; j <= zones; ++j) {
    hx.dT_HC[j] = hx.T[hot][j] - hx.T[cold][j];
    // The pinch is the smallest hot-minus-cold difference over the boundaries: differences of 40,
    // 12 and 25 K give 12 K. It turns negative where the temperatures cross, which the pinch test
    // then rejects.
    hx.dT_pp_HX = std::min(hx.dT_pp_HX, hx.dT_HC[j]);
  }
}

const char* kReturnForGivenUA = "returnForGivenUA";

void pinchTooSmall(NTU_Cache* c, const char* function, int type, int iHX, double pinch, double required) {
  KORVELLA_ERROR(c->context, function, c->instanceId,
                 "\nNTU-DEBUG: For the current calculation type(=%i) of iHX=%i, pinch-point temperature difference "
                 "(=%f) cannot be less than minimum value of %f!!!\n",
                 type, iHX, pinch, required);
}

void setNextType(NTU_Cache* c, int iHX, int type) {
  // The last record has no successor, in which case the request is dropped.
  if (iHX + 1 < NTU_MAX_HEAT_EXCHANGERS) c->hx[iHX + 1].hxCalcType = type;
}

}  // namespace

// Saturation enthalpies are held once per side, which fits isobaric streams. A NaN enthalpy fails
// each comparison and falls through to the critical or two-phase state, so the result does not
// reveal a failed property; propertyFailed does.
int getThermodynamicState(NTU_Cache* c, int side, double p, double h) {
  switch (c->fluidTypeId[side]) {
    case NTU_FLUID_VLE:
      // A pressure equal to the critical one already counts as supercritical, so the dew and
      // bubble values are not consulted there.
      if (p >= c->pCrit[side]) {
        if (h > c->hCrit[side]) return NTU_STATE_SUPERCRITICAL_GAS;
        if (h < c->hCrit[side]) return NTU_STATE_SUPERCRITICAL_LIQUID;
        return NTU_STATE_CRITICAL;
      }
      if (h > c->hDew[side]) return NTU_STATE_SUPERHEATED;
      if (h < c->hBubble[side]) return NTU_STATE_SUBCOOLED;
      if (h == c->hDew[side]) return NTU_STATE_SATURATED_VAPOUR;
      if (h == c->hBubble[side]) return NTU_STATE_SATURATED_LIQUID;
      return NTU_STATE_TWO_PHASE;
    case NTU_FLUID_LIQUID:
      // A pure liquid medium has one state, whatever p and h are.
      return NTU_STATE_SUBCOOLED;
    case NTU_FLUID_GAS:
      if (h > c->hDew[side]) return NTU_STATE_SUPERHEATED;
      if (h == c->hDew[side]) return NTU_STATE_SATURATED_VAPOUR;
      // A gas has no bubble limit here: anything below the dew enthalpy is two-phase.
      return NTU_STATE_TWO_PHASE;
    default:
      KORVELLA_ERROR(c->context, "getThermodynamicState", c->instanceId,
                     "\nThe requested state cannot be identified!!!\n");
      return NTU_STATE_UNKNOWN;
  }
}

// Calculates one record in a fixed order: inlets, target, global limit, path states, local limit,
// zones, pinch. For the two search types it returns the residual that the root search drives to
// zero. For the others the return value is no residual; the outcome is in the record and in the
// cache, which names either the solution or the type and predecessor of the next record.
double calculateTargetHeatExchanger(double QDotTarget, int iHX, NTU_Cache* c) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  const int beforeOnEntry = c->iHX_BeforeSolution;
  // Repeated evaluations of a record during a search keep the inlets of the first pass.
  if (hx.passCount == 0) setUpInlet(c, hx);
  setPressureOfIndepentlyLimitedStates(c, iHX);
  findGlobalLimit_HX(c, iHX, QDotTarget);

  const int inlets[2] = {NTU_PORT_INLET, NTU_PORT_INLET};
  const int globalTargets[2] = {NTU_PORT_GLOBAL_LIMIT, NTU_PORT_GLOBAL_LIMIT};
  const int unrestricted[2] = {NTU_PORT_TARGET, NTU_PORT_TARGET};
  setLimitFromIndependentLimits_HX(c, iHX, inlets, globalTargets, unrestricted, NTU_POINT_GLOBAL_LIMIT,
                                   hx.isLimitingSide_global);
  setGlobalLimitPath_sHX(c, iHX, c->iHot, true);
  setGlobalLimitPath_sHX(c, iHX, c->iCold, false);
  // Besides avoiding unset ports, this guarantees the upper bound of at least 1 that std::clamp
  // needs below.
  if (hx.globalPathCount[0] < 1 || hx.globalPathCount[1] < 1) return -1.0;
  for (int s = 0; s < 2; ++s) computeStatesOnGloballyLimitedPath_s(c, iHX, s);

  findLocalLimit_HX(c, iHX);
  int limits[2];
  for (int s = 0; s < 2; ++s) {
    hx.localPathCount[s] = std::clamp(hx.localPathCount[s], 1, hx.globalPathCount[s]);
    limits[s] = NTU_PORT_INLET + hx.localPathCount[s];
  }
  const int localTargets[2] = {NTU_PORT_LOCAL_LIMIT, NTU_PORT_LOCAL_LIMIT};
  setLimitFromIndependentLimits_HX(c, iHX, inlets, localTargets, limits, NTU_POINT_LOCAL_LIMIT,
                                   hx.isLimitingSide_local);
  // Side 0 stands for both, since the balance makes the two changes equal in magnitude within the
  // tolerance.
  hx.QDot_HX = std::fabs(hx.dHDot_sIO[0][NTU_PORT_LOCAL_LIMIT]);
  if (hx.hxCalcType == NTU_hxCalcType_LocalLimit &&
      ((hx.isLimitingSide_local[0] && hx.isLimitingSide_local[1]) ||
       (hx.localPathCount[0] == hx.globalPathCount[0] && hx.localPathCount[1] == hx.globalPathCount[1])))
    hx.hxCalcType = NTU_hxCalcType_GlobalLimit;
  setLocalLimitPath(c, iHX);
  buildZones(c, iHX);

  const double required = c->dT_pp;
  switch (hx.hxCalcType) {
    case NTU_hxCalcType_FindPinchPoint:
      // A trial evaluation must leave the position in the chain as it found it, because the search
      // calls this many times for the same record.
      c->iHX_BeforeSolution = beforeOnEntry;
      return hx.dT_pp_HX - required;
    case NTU_hxCalcType_FindUA:
      if (required <= hx.dT_pp_HX) {
        caculateNeededLength_HX(iHX, c);
        c->iHX_BeforeSolution = beforeOnEntry;
        return hx.UA_HX - c->UA;
      }
      pinchTooSmall(c, kReturnForGivenUA, hx.hxCalcType, iHX, hx.dT_pp_HX, required);
      return -1.0;
    default:
      break;
  }
  // Without heat transfer this record closes the chain at once. The quantities that were not given
  // are set to zero or to dTmax, depending on the input type.
  if (c->HeatTransferIsPossible != 1) {
    c->iHX_Solution = iHX;
    switch (c->calculationInputType) {
      case NTU_Given_QDot:
        hx.UA_HX = 0.0;
        hx.dT_pp_HX = c->dTmax;
        break;
      case NTU_Given_PinchPointDeltaT:
        hx.QDot_HX = 0.0;
        hx.UA_HX = 0.0;
        break;
      case NTU_Given_UA:
        hx.QDot_HX = 0.0;
        hx.dT_pp_HX = c->dTmax;
        break;
      default:
        break;
    }
    return -1.0;
  }
  if (hx.dT_pp_HX < required) {
    if (hx.hxCalcType == NTU_hxCalcType_LocalLimit || hx.hxCalcType == NTU_hxCalcType_GlobalLimit) {
      // The limit asks for more heat than the pinch allows, so the next record searches the heat
      // flow at which the pinch is just met. It starts from the record before this one, whose
      // local limit still kept the pinch.
      hx.hxCalcType = NTU_hxCalcType_PinchViolated;
      setNextType(c, iHX, NTU_hxCalcType_FindPinchPoint);
      if (iHX > 0 && c->hx[iHX - 1].hxCalcType != NTU_hxCalcType_LocalLimit)
        KORVELLA_ERROR(c->context, "setIndexOfLastHeatExchanger", c->instanceId,
                       "\nNTU-DEBUG: hx[iHX - 1].hxCalcType != NTU_hxCalcType_LocalLimit!!!\n");
      c->iHX_BeforeSolution = iHX > 0 ? iHX - 1 : 0;
      return -1.0;
    }
    // A heat flow given just below the pinch-limited one lands on that
    // limit up to the rounding of the root search that found it: no fault.
    if (hx.dT_pp_HX < required - kPinchRoundingSlack)
      pinchTooSmall(c, "calculateTargetHeatExchanger", hx.hxCalcType, iHX, hx.dT_pp_HX, NTU_REQUIRED_PINCH);
  }
  // Has to come before the comparisons below, which read UA_HX of this record.
  caculateNeededLength_HX(iHX, c);
  if (hx.hxCalcType == NTU_hxCalcType_LocalLimit) {
    bool handled = true;
    switch (c->calculationInputType) {
      case NTU_Given_QDot:
        if (hx.QDot_HX == c->QDot) {
          c->iHX_Solution = iHX;
        } else if (hx.QDot_HX < c->QDot) {
          // The given heat flow is not reached yet, so the next record extends this one. With 1000
          // W given, a local limit at 600 W leads on to the next one; if that gives 1300 W, a
          // third record is calculated for exactly 1000 W, based on the first.
          setNextType(c, iHX, NTU_hxCalcType_LocalLimit);
          c->iHX_BeforeSolution = iHX;
        } else {
          setNextType(c, iHX, NTU_hxCalcType_GivenQDot);
          // For record 0 this is -1. That is allowed, because record 1 then starts at the inlet
          // and does not read it; the same holds for the UA case below.
          c->iHX_BeforeSolution = iHX - 1;
        }
        break;
      case NTU_Given_PinchPointDeltaT:
        if (hx.dT_pp_HX == required) {
          c->iHX_Solution = iHX;
        } else if (hx.dT_pp_HX > required) {
          setNextType(c, iHX, NTU_hxCalcType_LocalLimit);
          c->iHX_BeforeSolution = iHX;
        } else {
          // A pinch below the required one has already returned above, so this branch is not
          // reached with ordinary numbers.
          handled = false;
        }
        break;
      case NTU_Given_UA:
        if (hx.UA_HX == c->UA) {
          c->iHX_Solution = iHX;
        } else if (hx.UA_HX < c->UA) {
          setNextType(c, iHX, NTU_hxCalcType_LocalLimit);
          c->iHX_BeforeSolution = iHX;
        } else {
          setNextType(c, iHX, NTU_hxCalcType_FindUA);
          // Keeps the record whose UA was too large, in addition to the one before it, whose UA
          // was still too small.
          c->iHX_TargetExceeded = iHX;
          c->iHX_BeforeSolution = iHX - 1;
        }
        break;
      default:
        handled = false;
        break;
    }
    if (!handled) {
      c->chainFailed = 1;
      KORVELLA_ERROR(c->context, kReturnForGivenUA, c->instanceId, "\nNTU-DEBUG: This case is not expected here!!!\n");
    }
  } else if (hx.hxCalcType == NTU_hxCalcType_GivenQDot) {
    c->iHX_Solution = iHX;
  } else {
    // A global limit normally violates a positive required pinch, because one stream reaches the
    // other's inlet temperature. One that arrives here, or another leftover type, breaks the
    // chain.
    c->chainFailed = 1;
    KORVELLA_ERROR(c->context, "calculateTargetHeatExchanger", c->instanceId,
                   "\nNTU-DEBUG: This hx[iHX=%i].hxCalcType(=%i) is not expected here!!!\n", iHX, hx.hxCalcType);
  }
  return -1e30;
}

// Brent's root search over the heat flow of one record. It returns 0 when it converged, 1 when the
// ends do not bracket a root and neither meets the tolerance, and 2 after 300 iterations. Each
// evaluation overwrites the record.
int calculateTargetHeatExchanger_Brent(double QDotA, double QDotB, double fA, double fB, double fTolerance, int iHX,
                                        NTU_Cache* c) {
  NTU_HeatExchangerRecord& hx = c->hx[iHX];
  hx.brentIterations = 0;
  // An end that already meets the tolerance is the answer, bracket or not.
  const bool endMeetsTarget = std::fabs(fA) <= fTolerance || std::fabs(fB) <= fTolerance;
  if (((fA > 0.0 && fB > 0.0) || (fA < 0.0 && fB < 0.0)) && !endMeetsTarget) return 1;
  double a = QDotA, b = QDotB, cc = QDotB;
  double fa = fA, fb = fB, fc = fB;
  double d = b - a, e = d;
  // NaN compares unequal to everything, so settle evaluates the record when the search ends on a
  // starting point without having taken a step.
  double lastEvaluated = NAN;
  // The record holds the state of its last evaluation; the answer is the best
  // point, so it is evaluated there once more when the search ended elsewhere.
  auto settle = [&] {
    if (!(lastEvaluated == b)) calculateTargetHeatExchanger(b, iHX, c);
  };
  // The search ends on the residual, not on the heat flow: near the pinch the
  // target grows so steeply with the heat flow that a heat flow known to 1e-9
  // still leaves the target off by far more. Failing that, it ends where the
  // heat flow is narrowed to what the enthalpy flows it is the difference of
  // can resolve (a tiny heat flow cannot be known better than that).
  const double resolution = 8.0 * DBL_EPSILON * std::max(std::fabs(c->HDotIO[0][0]), std::fabs(c->HDotIO[1][0]));
  for (int iteration = 1; iteration <= 300; ++iteration) {
    hx.brentIterations = iteration;
    // Restores the bracket: the root must lie between b and cc, whose residuals have opposite
    // signs. The old point a takes over when the last step landed on the side of cc.
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      cc = a;
      fc = fa;
      e = d = b - a;
    }
    // b is kept as the point with the smaller residual, since it is the one returned.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = cc;
      cc = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 4.0 * DBL_EPSILON * std::fabs(b) + resolution + 5e-16;
    const double xm = 0.5 * (cc - b);
    if (std::fabs(fb) <= fTolerance || std::fabs(xm) <= tol1) {
      settle();
      return 0;
    }
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const double s = fb / fa;
      double p, q;
      // With two distinct points the step is a secant, with three an inverse quadratic
      // interpolation. For b = 10, fb = -1 and a = cc = 20, fa = 4: s = -0.25, xm = 5, p = -2.5, q
      // = 1.25, so the step is 2 and the next point is 12.
      if (a == cc) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qq = fa / fc, r = fb / fc;
        p = s * (2.0 * xm * qq * (qq - r) - (b - a) * (r - 1.0));
        q = (qq - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
      const double min2 = std::fabs(e * q);
      // The interpolated step is taken only if it stays within about three quarters of the way to
      // cc and is shorter than half the step before last. Otherwise bisection guarantees progress.
      if (2.0 * p < std::min(min1, min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    // A step below the tolerance could leave b unchanged, so it is widened to tol1 towards cc.
    b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
    fb = calculateTargetHeatExchanger(b, iHX, c);
    lastEvaluated = b;
  }
  return 2;
}
