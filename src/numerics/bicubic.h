/* Bicubic patches over a rectangular grid.
 *
 * Grid x1[0..N1-1] (rows) and x2[0..N2-1] (columns), strictly increasing.
 * Node tables y, y1 = dy/dx1, y2 = dy/dx2 and y12 = d2y/dx1dx2 are N1 x N2
 * zero-based arrays indexed [row][column]. Cell (r, c) spans
 * [x1[r], x1[r+1]] x [x2[c], x2[c+1]] with widths d1, d2 and local coordinates
 * t = (x1 - x1[r]) / d1, u = (x2 - x2[c]) / d2. Its patch is the 4 x 4 block
 * c[i][j] with y = sum c[i][j] t^i u^j (i the power of t); the 16 values are
 * contiguous in row order, so a patch is also one block of 16 doubles.
 *
 * A coefficient table is the (N1-1) x (N2-1) x 4 x 4 array table[r][c][i][j]
 * of NR_NewMatrix4D. A NULL table or a NULL cell table[r][c] has no patch:
 * evaluation gives BICUBIC_NO_PATCH and zero derivatives. A node value of
 * exactly -1 marks a node without data; the builders give every cell touching
 * it 16 zero coefficients.
 *
 * Evaluation, inversion and search allocate nothing and do not check that the
 * point lies in the given cell (outside it the cell's polynomial is
 * extrapolated). Only the builders allocate.
 *
 * Plain C interface: compiled table sources may call it. */
#ifndef KORVELLA_NUMERICS_BICUBIC_H
#define KORVELLA_NUMERICS_BICUBIC_H

#include "korvella/common.h"

#define BICUBIC_NO_PATCH (-1e20)

KORVELLA_EXTERN_C_BEGIN

/* ---- patches and tables ------------------------------------------------ */

/* Patch of cell (r, c) from the node tables, written as cl[i][j] (normally
 * cl = table[r][c]). The patch reproduces y, y1, y2 and y12 at the four
 * corners. */
void NR_bcucof_reordered(double** y, double** y1, double** y2, double** y12, int r, int c,
                         double d1, double d2, double** cl);

/* Allocates a fresh table into *table and fills every cell, except cells with a
 * corner value of exactly -1, which keep zeros. With N1 < 2 or N2 < 2, or when
 * memory runs out, *table becomes NULL. A table held in *table before is not
 * freed. */
void NR_generateCoefficients(const double* x1, const double* x2, double***** table, int N1, int N2,
                             double** y, double** y1, double** y2, double** y12);

/* Node derivatives from natural splines through the values (along rows for
 * y2, along columns for y1, along rows of y1 for y12), then
 * NR_generateCoefficients. */
void NR_GetCoefficientsForData(const double* x1, const double* x2, double***** table, int N1,
                               int N2, double** y);

/* Completes clamped node derivatives of a full grid. The caller presets the
 * end slopes: y2[r][0] and y2[r][N2-1] for every row, y1[0][c] and
 * y1[N1-1][c] for every column, y12 at the four corners (a value above 9.9e29
 * asks for a natural end). Every other derivative entry is overwritten. With
 * build == 1 the table is allocated when *table is NULL (and the grid has
 * cells) and every cell is filled as by NR_generateCoefficients. */
void NR_splin2_coefficients_simpleCase(const double* x1, const double* x2, double** y, int N1,
                                       int N2, double** y1, double** y2, double** y12, int build,
                                       double***** table);

/* Fills every cell as by NR_generateCoefficients from node values and
 * derivatives the caller holds (allocating the table when *table is NULL). */
void NR_splin2_fillTable(const double* x1, const double* x2, double** y, int N1, int N2,
                         double** y1, double** y2, double** y12, double***** table);

/* Writes y, y1, y2 and y12 at every node of an N1 x N2 grid into four existing
 * N1 x N2 arrays, from the patches: a node from the cell it opens, the last row
 * and column from the far edges of the last cells. A node whose cell has no
 * patch reads BICUBIC_NO_PATCH and zero derivatives; a NULL table or a grid
 * without cells writes nothing. */
void NR_getRelevantData(const double* x1, const double* x2, double**** table, int N1, int N2,
                        double** y, double** y1, double** y2, double** y12);

/* ---- evaluation in cell (r, c) ----------------------------------------- */

/* Value and first derivatives; tests table and cell for NULL. */
void NR_bcu_evaluate(const double* x1a, const double* x2a, double**** table, int r, int c,
                     double* y, double x1, double x2, double* dydx1, double* dydx2);
/* Value alone; tests table and cell for NULL. */
void NR_bcu_evaluate_simple(const double* x1a, const double* x2a, double**** table, int r, int c,
                            double* y, double x1, double x2);
/* Value, first and second derivatives; the table must exist, the cell may be
 * NULL. */
void NR_bcu_evaluate_full(const double* x1a, const double* x2a, double**** table, int r, int c,
                          double* y, double x1, double x2, double* dydx1, double* dydx2,
                          double* d2ydx1dx1, double* d2ydx2dx2, double* d2ydx1dx2);
/* A given 16-value patch at local coordinates t (along x1) and u (along x2),
 * the derivatives scaled by the cell widths d1 and d2. */
void NR_bcu_evaluate2(const double* patch, double* y, double* dydx1, double* dydx2, double d1,
                      double d2, double t, double u);
double NR_bcu_evaluate_simple2(const double* patch, double t, double u);
/* Along the grid line x2 = x2[0]: the edge u = 0 of cell (r, 0); the table must
 * exist, the cell may be NULL. */
void NR_bcu_evaluate_x1(const double* x1a, double**** table, int r, double* y, double* dydx1,
                        double x1);

/* ---- inversion and search ---------------------------------------------- */

/* Solves y(x1, x2) = target for x2 in cell (r, c) in closed form, each root
 * refined by one Newton step. Returns 1 with *x2 set when a root lies strictly
 * inside the cell or the cubic has a single real root (then possibly outside);
 * otherwise -1 with *x2 at the root nearest the cell's middle. A cell without
 * patch, or a cell constant along x2 at this x1, returns -1 and leaves *x2. */
int NR_bcu_invert(const double* x1a, const double* x2a, double**** table, int r, int c, double x1,
                  double target, double* x2);

/* Bisection over the columns start .. end of row r for the cell whose value on
 * its lower x2 grid line at x1 brackets target; a cell without patch counts as
 * BICUBIC_NO_PATCH. With increasing != 0 a value above target moves the upper
 * bound down, else the lower bound up. Writes the final lower bound to *column.
 * rows and columns are the grid's node counts; cells start+1 .. end-1 are read. */
void NR_getIndexAtX1(const double* x1a, const double* x2a, double**** table, int rows, int columns,
                     int start, double x1, double target, int end, int r, int* column,
                     int increasing);

KORVELLA_EXTERN_C_END

#endif
