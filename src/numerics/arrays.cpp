#include "numerics/arrays.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Pointer type of a D-dimensional array with elements T: T*, T**, ...
template <typename T, int D>
struct ArrayOf {
  using type = typename ArrayOf<T, D - 1>::type*;
};
template <typename T>
struct ArrayOf<T, 1> {
  using type = T*;
};
template <typename T, int D>
using ArrayPtr = typename ArrayOf<T, D>::type;

// Product of the counts, or false when a count is below 1 or the byte size of
// the product does not fit a size_t.
bool elementCount(const int* counts, int d, std::size_t elementSize, std::size_t* total) {
  std::size_t n = 1;
  for (int i = 0; i < d; ++i) {
    if (counts[i] < 1) return false;
    if (__builtin_mul_overflow(n, static_cast<std::size_t>(counts[i]), &n)) return false;
  }
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(n, elementSize, &bytes)) return false;
  *total = n;
  return true;
}

// The first innermost pointer: the start of the contiguous block of T.
template <typename T, int D>
T* blockOf(ArrayPtr<T, D> a) {
  if constexpr (D == 1) {
    return a;
  } else {
    return blockOf<T, D - 1>(a[0]);
  }
}

// A D-dimensional array of T is one zeroed block of T plus a (D-1)-dimensional
// array of T* over it, so every level is a single allocation reachable through
// its first entry, and releasing needs no counts.
template <typename T, int D>
ArrayPtr<T, D> newArray(const int* counts) {
  std::size_t total = 0;
  if (!elementCount(counts, D, sizeof(T), &total)) return nullptr;
  if constexpr (D == 1) {
    return static_cast<T*>(std::calloc(total, sizeof(T)));
  } else {
    T* block = static_cast<T*>(std::calloc(total, sizeof(T)));
    if (block == nullptr) return nullptr;
    ArrayPtr<T*, D - 1> rows = newArray<T*, D - 1>(counts);
    if (rows == nullptr) {
      std::free(block);
      return nullptr;
    }
    T** rowTable = blockOf<T*, D - 1>(rows);
    const std::size_t rowCount = total / static_cast<std::size_t>(counts[D - 1]);
    for (std::size_t r = 0; r < rowCount; ++r) rowTable[r] = block + r * counts[D - 1];
    return rows;
  }
}

template <typename T, int D>
void freeArray(ArrayPtr<T, D> a) {
  if (a == nullptr) return;
  if constexpr (D == 1) {
    std::free(a);
  } else {
    std::free(blockOf<T, D>(a));
    freeArray<T*, D - 1>(a);
  }
}

// Elements of an offset-indexed range [lo, hi] plus the unused leading one;
// false for a range ending more than one below its start or too large.
bool offsetBlockSize(long lo, long hi, std::size_t elementSize, std::size_t* count) {
  long n = 0;
  if (__builtin_sub_overflow(hi, lo, &n) || __builtin_add_overflow(n, 2L, &n) || n < 1) return false;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(n), elementSize, &bytes)) return false;
  *count = static_cast<std::size_t>(n);
  return true;
}

// Offset pointers are formed through integers: they may lie outside the block.
template <typename T>
T* shifted(T* base, long offset) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) +
                              static_cast<std::uintptr_t>(offset) * sizeof(T));
}

template <typename T>
T* newOffsetVector(long nl, long nh, const char* failure) {
  std::size_t count = 0;
  T* block = nullptr;
  if (offsetBlockSize(nl, nh, sizeof(T), &count)) block = static_cast<T*>(std::malloc(count * sizeof(T)));
  if (block == nullptr) {
    nrerror(failure);
    return nullptr;
  }
  return shifted(block, 1 - nl);
}

template <typename T>
void freeOffsetVector(T* v, long nl) {
  if (v != nullptr) std::free(shifted(v, nl - 1));
}

}  // namespace

double** NR_NewMatrix2D(int N1, int N2) {
  const int counts[] = {N1, N2};
  return newArray<double, 2>(counts);
}
double*** NR_NewMatrix3D(int N1, int N2, int N3) {
  const int counts[] = {N1, N2, N3};
  return newArray<double, 3>(counts);
}
double**** NR_NewMatrix4D(int N1, int N2, int N3, int N4) {
  const int counts[] = {N1, N2, N3, N4};
  return newArray<double, 4>(counts);
}
double***** NR_NewMatrix5D(int N1, int N2, int N3, int N4, int N5) {
  const int counts[] = {N1, N2, N3, N4, N5};
  return newArray<double, 5>(counts);
}

void NR_FreeMatrix2D(double*** m) {
  if (m == nullptr || *m == nullptr) return;
  freeArray<double, 2>(*m);
  *m = nullptr;
}
void NR_FreeMatrix3D(double*** m, int /*N1*/) { freeArray<double, 3>(m); }
void NR_FreeMatrix4D(double**** m, int /*N1*/, int /*N2*/) { freeArray<double, 4>(m); }
void NR_FreeMatrix5D(double***** m, int /*N1*/, int /*N2*/, int /*N3*/) { freeArray<double, 5>(m); }

void nrerror(const char* message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message != nullptr ? message : "");
}

double* vector(long nl, long nh) { return newOffsetVector<double>(nl, nh, "allocation failure in vector()"); }
int* ivector(long nl, long nh) { return newOffsetVector<int>(nl, nh, "allocation failure in ivector()"); }

double** matrix(long nrl, long nrh, long ncl, long nch) {
  // Rows are found through m[nrl], so a matrix needs at least one row.
  std::size_t rowSlots = 0;
  double** table = nullptr;
  if (nrh >= nrl && offsetBlockSize(nrl, nrh, sizeof(double*), &rowSlots))
    table = static_cast<double**>(std::malloc(rowSlots * sizeof(double*)));
  if (table == nullptr) {
    nrerror("allocation failure 1 in matrix()");
    return nullptr;
  }
  // rows x columns data elements plus the unused leading one
  std::size_t rowCount = rowSlots - 1;
  std::size_t columnSlots = 0;
  std::size_t elements = 0;
  double* block = nullptr;
  if (offsetBlockSize(ncl, nch, sizeof(double), &columnSlots) &&
      !__builtin_mul_overflow(rowCount, columnSlots - 1, &elements) &&
      !__builtin_add_overflow(elements, std::size_t{1}, &elements) &&
      elements <= SIZE_MAX / sizeof(double))
    block = static_cast<double*>(std::malloc(elements * sizeof(double)));
  if (block == nullptr) {
    nrerror("allocation failure 2 in matrix()");
    std::free(table);
    return nullptr;
  }
  const long columns = static_cast<long>(columnSlots - 1);
  double** m = shifted(table, 1 - nrl);
  for (std::size_t r = 0; r < rowCount; ++r)
    m[nrl + static_cast<long>(r)] = shifted(block, 1 - ncl + static_cast<long>(r) * columns);
  return m;
}

void free_vector(double* v, long nl, long /*nh*/) { freeOffsetVector(v, nl); }
void free_ivector(int* v, long nl, long /*nh*/) { freeOffsetVector(v, nl); }

void free_matrix(double** m, long nrl, long /*nrh*/, long ncl, long /*nch*/) {
  if (m == nullptr) return;
  std::free(shifted(m[nrl], ncl - 1));
  std::free(shifted(m, nrl - 1));
}
