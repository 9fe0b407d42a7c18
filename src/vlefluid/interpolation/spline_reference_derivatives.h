// Boundary data from which the table models build their splines: sixteen
// arrays along the saturation lines per tabulated property (spline tables),
// the nine tabulated quantities of one state (bicubic tables), and the end
// slopes of one side of a bicubic grid. The value
// 1e30 in a slope slot means "none given": that line gets a natural end.
#pragma once

#include <cstddef>

namespace Korvella {

class SaturationReferenceDeriative {
 public:
  SaturationReferenceDeriative() = default;
  virtual ~SaturationReferenceDeriative();
  SaturationReferenceDeriative(const SaturationReferenceDeriative&) = delete;
  SaturationReferenceDeriative& operator=(const SaturationReferenceDeriative&) = delete;

  // Sixteen runs of n doubles in one new block (values not initialised); the
  // earlier block is released. False (and no block) when memory runs out or
  // the size overflows; the caller reports it.
  bool resize(size_t n);

  double* values[16] = {};
  double* storage = nullptr;
};

// The nine tabulated quantities of the bicubic tables, each in its stored form.
struct SplineDataSet {
  double v, s, T, cpinv, betainvoffset, kappainv, w, eta, lambdainv;
};

class ReferenceDerivative {
 public:
  ReferenceDerivative() = default;
  virtual ~ReferenceDerivative();
  ReferenceDerivative(const ReferenceDerivative&) = delete;
  ReferenceDerivative& operator=(const ReferenceDerivative&) = delete;

  // n pressure rows and m enthalpy columns; every double set to 1e30. False
  // (and no block) when memory runs out or the size overflows.
  bool resize(size_t n, size_t m);

  SplineDataSet* rowStartSlopes = nullptr;
  SplineDataSet* rowEndSlopes = nullptr;
  SplineDataSet* columnStartSlopes = nullptr;
  SplineDataSet* columnEndSlopes = nullptr;
  SplineDataSet* storage = nullptr;
};

}  // namespace Korvella
