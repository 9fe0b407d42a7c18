// Contiguous zero-based arrays and offset-indexed vectors and matrices.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "numerics/arrays.h"

namespace {

// Exercises two families of array helpers. The zero-based ones build pointer tables over a single
// block, so an element is reachable by its indices or by running on from the first row. The offset
// ones take inclusive lower and upper bounds for each index, and their release calls get the same
// bounds again. Impossible sizes give null in both families, and the offset one also reports them
// on stderr.
TEST(ZeroBasedArrays, NonPositiveOrOversizedCountsGiveNull) {
  EXPECT_EQ(NR_NewMatrix2D(3, 0), nullptr);
  EXPECT_EQ(NR_NewMatrix2D(-1, 4), nullptr);
  EXPECT_EQ(NR_NewMatrix3D(2, 0, 2), nullptr);
  EXPECT_EQ(NR_NewMatrix4D(2, 2, 0, 4), nullptr);
  EXPECT_EQ(NR_NewMatrix5D(1, 1, 1, 1, -3), nullptr);
  // The element count overflows the address space: refused, not wrapped.
  EXPECT_EQ(NR_NewMatrix5D(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX), nullptr);
  // About 4.6e18 elements still fit a 64-bit count, but at 8 bytes each the size passes 2^64, so
  // the byte product matters too.
  EXPECT_EQ(NR_NewMatrix2D(INT_MAX, INT_MAX), nullptr);
}

TEST(ZeroBasedArrays, TwoDimensionalIsZeroedRowMajorAndFreedOnce) {
  double** m = NR_NewMatrix2D(3, 4);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(m[i][j], 0.0);
      m[i][j] = 10 * i + j;
    }
  // Runs past the first row on purpose: k = 7 must land on row 1, column 3, which holds 13.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(m[0][k], 10 * (k / 4) + k % 4) << k;
  // Takes the address of the pointer so that it can null it, which is what makes the repeat below
  // harmless.
  NR_FreeMatrix2D(&m);
  EXPECT_EQ(m, nullptr);
  NR_FreeMatrix2D(&m);  // second release is a no-op
  NR_FreeMatrix2D(nullptr);
}

TEST(ZeroBasedArrays, HigherDimensionsShareOneRowMajorBlock) {
  const int n1 = 2, n2 = 3, n3 = 4, n4 = 5, n5 = 2;
  double*** a3 = NR_NewMatrix3D(n1, n2, n3);
  double**** a4 = NR_NewMatrix4D(n1, n2, n3, n4);
  double***** a5 = NR_NewMatrix5D(n1, n2, n3, n4, n5);
  ASSERT_TRUE(a3 && a4 && a5);
  int v = 0;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j)
      for (int k = 0; k < n3; ++k) {
        EXPECT_EQ(a3[i][j][k], 0.0);
        a3[i][j][k] = v++;
      }
  // v counted up in loop order, so the flat index equals the stored value: [1][2][3] is 12 + 8 + 3
  // = 23.
  for (int idx = 0; idx < n1 * n2 * n3; ++idx) EXPECT_EQ(a3[0][0][idx], idx);
  v = 0;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j)
      for (int k = 0; k < n3; ++k)
        for (int l = 0; l < n4; ++l) {
          EXPECT_EQ(a4[i][j][k][l], 0.0);
          a4[i][j][k][l] = v++;
        }
  for (int idx = 0; idx < n1 * n2 * n3 * n4; ++idx) EXPECT_EQ(a4[0][0][0][idx], idx);
  v = 0;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j)
      for (int k = 0; k < n3; ++k)
        for (int l = 0; l < n4; ++l)
          for (int m = 0; m < n5; ++m) a5[i][j][k][l][m] = v++;
  for (int idx = 0; idx < n1 * n2 * n3 * n4 * n5; ++idx) EXPECT_EQ(a5[0][0][0][0][idx], idx);
  // Each release call is given all but the last two dimensions, with the same counts the array was
  // made with.
  NR_FreeMatrix3D(a3, n1);
  NR_FreeMatrix4D(a4, n1, n2);
  NR_FreeMatrix5D(a5, n1, n2, n3);
  NR_FreeMatrix3D(nullptr, 3);
  NR_FreeMatrix4D(nullptr, 2, 2);
  NR_FreeMatrix5D(nullptr, 1, 1, 1);
}

TEST(OffsetArrays, VectorsAcceptTheirIndexRange) {
  double* v = vector(1, 5);
  int* iv = ivector(-3, 3);
  ASSERT_TRUE(v && iv);
  for (long i = 1; i <= 5; ++i) v[i] = static_cast<double>(i);
  for (long i = -3; i <= 3; ++i) iv[i] = static_cast<int>(i);
  EXPECT_EQ(v[1] + v[5], 6.0);
  EXPECT_EQ(iv[-3] + iv[3], 0);
  free_vector(v, 1, 5);
  free_ivector(iv, -3, 3);
  free_vector(nullptr, 1, 5);
}

TEST(OffsetArrays, MatrixRowsAreContiguous) {
  const long n = 4;
  double** m = matrix(1, n, 1, n);
  ASSERT_NE(m, nullptr);
  for (long i = 1; i <= n; ++i)
    for (long j = 1; j <= n; ++j) m[i][j] = static_cast<double>(i * 10 + j);
  EXPECT_EQ(&m[2][1], &m[1][n] + 1);
  EXPECT_EQ(m[n][n], 44.0);
  free_matrix(m, 1, n, 1, n);

  double** shiftedRows = matrix(0, 2, -1, 1);
  ASSERT_NE(shiftedRows, nullptr);
  shiftedRows[0][-1] = 1.0;
  shiftedRows[2][1] = 2.0;
  EXPECT_EQ(&shiftedRows[1][-1], &shiftedRows[0][1] + 1);
  free_matrix(shiftedRows, 0, 2, -1, 1);
}

TEST(OffsetArrays, ImpossibleRangesReportAndGiveNull) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(vector(5, 1), nullptr);
  // 0 to LONG_MAX is one element more than a long can count.
  EXPECT_EQ(ivector(0, LONG_MAX), nullptr);
  EXPECT_EQ(matrix(3, 1, 1, 2), nullptr);
  // The row range 1 to 2 is valid here, so the columns 4 to 1 are what fails; in the call above it
  // is the rows.
  EXPECT_EQ(matrix(1, 2, 4, 1), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Numerical Recipes run-time error...\nallocation failure in vector()\n"),
            std::string::npos);
  EXPECT_NE(err.find("allocation failure in ivector()\n"), std::string::npos);
  EXPECT_NE(err.find("allocation failure 1 in matrix()\n"), std::string::npos);
  EXPECT_NE(err.find("allocation failure 2 in matrix()\n"), std::string::npos);
}

}  // namespace
