// Helpers of the benchmarks that drive VLE fluid objects as a simulation step
// does: an object made without transport, and inputs swinging back and forth.
#pragma once

#include "korvella/vlefluid.h"

namespace korvella::bench {

struct Medium {
  void* object;
  explicit Medium(const char* name)
      : object(Korvella_VLEFluid_createExternalObject(name, 0, nullptr, 1, "bench")) {}
  ~Medium() { Korvella_VLEFluid_destroyExternalObject(object); }
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;
};

// A value swinging by +-25 steps around its centre, 100 calls per period.
struct Swing {
  double centre, step;
  int k = 0;
  double next() {
    const int phase = k++ % 100;
    return centre + step * (phase < 50 ? phase - 25 : 75 - phase);
  }
};

}  // namespace korvella::bench
