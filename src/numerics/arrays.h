/* Arrays of doubles held as pointer tables over one contiguous data block.
 *
 * Two families:
 *  - zero-based 2- to 5-dimensional arrays (NR_NewMatrix*D), zero-filled and
 *    row-major, so the whole array can be read or written in one piece through
 *    its first innermost pointer (m[0], m[0][0], ...). Table files are read
 *    straight into that block; never re-point a table entry.
 *  - offset-indexed vectors and matrices whose index ranges start at any
 *    integer (usually 1), for the fitting code. Not zero-filled.
 *
 * Plain C interface: usable from C sources of the library as well. */
#ifndef KORVELLA_NUMERICS_ARRAYS_H
#define KORVELLA_NUMERICS_ARRAYS_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* NULL when any count is below 1, when the total size does not fit in memory,
 * or when memory runs out (whatever was obtained is released first). */
double** NR_NewMatrix2D(int N1, int N2);
double*** NR_NewMatrix3D(int N1, int N2, int N3);
double**** NR_NewMatrix4D(int N1, int N2, int N3, int N4);
double***** NR_NewMatrix5D(int N1, int N2, int N3, int N4, int N5);

/* Frees the array *m and sets *m to NULL; nothing happens for a NULL *m. */
void NR_FreeMatrix2D(double*** m);
/* The higher forms need the leading counts the array was made with; a NULL
 * array is ignored. The caller's pointer is left as it was. */
void NR_FreeMatrix3D(double*** m, int N1);
void NR_FreeMatrix4D(double**** m, int N1, int N2);
void NR_FreeMatrix5D(double***** m, int N1, int N2, int N3);

/* Offset-indexed family: v[nl..nh], m[nrl..nrh][ncl..nch]. On failure the
 * error reporter is called with the routine's message and NULL is returned;
 * the process is never ended from here. An empty range (nh = nl - 1) is
 * allowed for vectors and for matrix columns, a matrix needs at least one row;
 * a range that ends further below its start counts as a failure. */
double* vector(long nl, long nh);
int* ivector(long nl, long nh);
double** matrix(long nrl, long nrh, long ncl, long nch);
/* The release functions take the pointer and the bounds it was made with;
 * NULL is ignored. */
void free_vector(double* v, long nl, long nh);
void free_ivector(int* v, long nl, long nh);
void free_matrix(double** m, long nrl, long nrh, long ncl, long nch);

/* Writes the family's run-time error header and the message to stderr and
 * returns. */
void nrerror(const char* message);

KORVELLA_EXTERN_C_END

#endif
