// A (p, T) state asked back by (T, h) and (T, s) on an object that keeps
// whatever it computed before: the answer is to be that state.
#pragma once

namespace korvella::test {

struct TemperaturePairState {
  double p, T;
  bool enthalpy;         // (T, h) asked besides (T, s): false where it names another state too
  double pressureShare;  // relative tolerance of the answered pressure
  const char* why;
};

// The (p, T) state comes from a new object of the medium; the answers of
// `object` must give its pressure, density and the other of h and s.
void expectTemperaturePairsGiveBack(const char* name, int nc, double xi0, void* object,
                                    const TemperaturePairState& state);

}  // namespace korvella::test
