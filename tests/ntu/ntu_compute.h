// One call of the exported computation with every output collected.
#pragma once

#include <vector>

#include "korvella/korvella.h"

namespace korvella::test {

// Gathers the long argument list of the exported computation into plain structs: computeNtu passes
// an NtuInlets and the targets on, and returns what the call wrote as an NtuOutputs.
struct NtuInlets {
  double p0, h0, mDot0, p1, h1, mDot1;
  std::vector<double> xi0 = {};
  std::vector<double> xi1 = {};
};

struct NtuSideOutputs {
  double pOut, hOut, TOut, mDotCondensate, TIn, mDotCondensateInlet, dp, dh, dT;
  double xiOut[5];
};

struct NtuOutputs {
  NtuSideOutputs side[2];
  double QDot, dT_pp, UA;
  double QDotZone[5], UAZone[5];
  double nZones, localPathCount0, localPathCount1, callCount;
};

inline NtuOutputs computeNtu(void* object, const NtuInlets& in, double QDot, double dT_pp, double UA,
                             int nZoneArray = 5) {
  // Zeroed first, so an output the call leaves alone reads as 0. The zone arrays hold 5 entries,
  // so nZoneArray must not exceed 5.
  NtuOutputs o{};
  NtuSideOutputs& a = o.side[0];
  NtuSideOutputs& b = o.side[1];
  // An empty list is passed as null, the form for a medium of one component.
  Korvella_NTU_computeMainOutputs(in.xi0.empty() ? nullptr : in.xi0.data(), in.xi1.empty() ? nullptr : in.xi1.data(),
                                  object, in.p0, in.h0, in.mDot0, in.p1, in.h1, in.mDot1, QDot, dT_pp, UA, &a.pOut,
                                  &a.hOut, a.xiOut, &a.TOut, &a.mDotCondensate, &a.TIn, &a.mDotCondensateInlet, &a.dp,
                                  &a.dh, &a.dT, &b.pOut, &b.hOut, b.xiOut, &b.TOut, &b.mDotCondensate, &b.TIn,
                                  &b.mDotCondensateInlet, &b.dp, &b.dh, &b.dT, &o.QDot, &o.dT_pp, &o.UA, nZoneArray,
                                  o.QDotZone, o.UAZone, &o.nZones, &o.localPathCount0, &o.localPathCount1,
                                  &o.callCount);
  return o;
}

// Put in place of the targets that the object's input type does not use.
inline constexpr double kUnused = KORVELLA_NTU_UNUSED;

}  // namespace korvella::test
