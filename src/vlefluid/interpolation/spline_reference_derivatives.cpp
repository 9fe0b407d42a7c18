/*
 * Each holder owns one malloc block, and its other pointers are views into it, so storage alone is
 * freed. Both resize methods release the old block first: a failed call leaves null pointers, and
 * the old data is gone.
 */
#include "vlefluid/interpolation/spline_reference_derivatives.h"

#include <cstdlib>
#include <limits>

namespace Korvella {

namespace {

template <typename T>
T* allocate(size_t count) {
  if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  // One element at least, so that an empty request still owns a block.
  return static_cast<T*>(std::malloc((count > 0 ? count : 1) * sizeof(T)));
}

}  // namespace

SaturationReferenceDeriative::~SaturationReferenceDeriative() {
  for (double*& v : values) v = nullptr;
  std::free(storage);
}

bool SaturationReferenceDeriative::resize(size_t n) {
  std::free(storage);
  storage = nullptr;
  for (double*& v : values) v = nullptr;
  if (n > std::numeric_limits<size_t>::max() / 16) return false;
  storage = allocate<double>(16 * n);
  if (!storage) return false;
  // With n = 100, values[3] is storage + 300; with n = 0 all sixteen point at the same one-element
  // block.
  for (size_t k = 0; k < 16; ++k) values[k] = storage + k * n;
  return true;
}

ReferenceDerivative::~ReferenceDerivative() {
  rowStartSlopes = rowEndSlopes = columnStartSlopes = columnEndSlopes = nullptr;
  std::free(storage);
}

bool ReferenceDerivative::resize(size_t n, size_t m) {
  std::free(storage);
  storage = nullptr;
  rowStartSlopes = rowEndSlopes = columnStartSlopes = columnEndSlopes = nullptr;
  const size_t limit = std::numeric_limits<size_t>::max() / 4;
  // Testing n and m singly first keeps n + m from wrapping; allocate checks the byte count.
  if (n > limit || m > limit || n + m > limit) return false;
  const size_t records = 2 * (n + m);
  storage = allocate<SplineDataSet>(records);
  if (!storage) return false;
  for (size_t r = 0; r < records; ++r) storage[r] = {1e30, 1e30, 1e30, 1e30, 1e30,
                                                     1e30, 1e30, 1e30, 1e30};
  // For n = 3 and m = 2, the ten records split at offsets 0, 3, 6 and 8.
  rowStartSlopes = storage;
  rowEndSlopes = storage + n;
  columnStartSlopes = storage + 2 * n;
  columnEndSlopes = storage + 2 * n + m;
  return true;
}

}  // namespace Korvella
