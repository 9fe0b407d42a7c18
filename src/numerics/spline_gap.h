/* Spline surfaces over a pressure-enthalpy grid that the two-phase region cuts:
 * where each row and column meets the bubble and dew lines, the filling of the
 * gap nodes by extrapolated one-phase splines, and the node derivatives and
 * patches of a filled table with its row and column splines split at the gap.
 *
 * Grid p[0..np-1] (rows) and h[0..nh-1] (columns), increasing; node tables
 * y, yp = dy/dp, yh = dy/dh, yph = d2y/dpdh are np x nh arrays [row][column].
 * Per row: hb, hd (bubble and dew enthalpy; equal when the row has no gap),
 * yb, yd (the property at the saturated liquid and vapour), sb, sd (its
 * h-slopes there). Per column: pb, pd (pressure where the column meets the
 * bubble and the dew line, <= 0 when it does not), ypb, ypd (the property
 * there, ypd = -1 when not available), spb, spd (its p-slopes there).
 *
 * Plain C interface. */
#ifndef KORVELLA_NUMERICS_SPLINE_GAP_H
#define KORVELLA_NUMERICS_SPLINE_GAP_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

struct _CallbackFunctions;

/* Allocates eight int arrays (max(np, nh) entries each; the caller frees them)
 * and fills them: per column upperStartRow, lowerEndRow, bubbleRowBelow,
 * dewRowAbove; per row liquidEndColumn, vapourStartColumn, bubbleColumn,
 * dewColumn. Returns 1, or 0 (nothing allocated, every pointer NULL) for a
 * grid it cannot index: fewer than 4 rows or columns, dewMaximumRow outside the
 * rows, or a row with a gap whose saturation enthalpies lie outside h. */
int NR_splin2_coefficients_getIndexInformation(const double* p, const double* h, int np, int nh,
                                               int dewMaximumRow, const double* hb,
                                               const double* hd, const double* pb,
                                               const double* pd, int** upperStartRow,
                                               int** lowerEndRow, int** liquidEndColumn,
                                               int** vapourStartColumn, int** bubbleRowBelow,
                                               int** dewRowAbove, int** bubbleColumn,
                                               int** dewColumn);

/* Fills the gap nodes of y by extrapolating the liquid-side and vapour-side
 * splines of rows and columns, derives yp, yh and yph, and with build 1
 * allocates a new coefficient table into *table (a table held there before is
 * not freed) with every cell from its corners. Warnings go through context.
 * Returns 1, or 0 after a warning (nothing changed, no table) for input it
 * cannot index, as for the index routine, or index arrays out of range. */
int NR_splin2_coefficients_extrapolateMissing(
    const double* p, const double* h, double** y, int np, int nh, int dewMaximumRow,
    const double* hb, const double* hd, const double* yb, const double* yd, const double* sb,
    const double* sd, const double* pb, const double* pd, const double* ypb, const double* ypd,
    const double* spb, const double* spd, int** upperStartRow, int** lowerEndRow,
    int** liquidEndColumn, int** vapourStartColumn, int** bubbleRowBelow, int** dewRowAbove,
    int** bubbleColumn, int** dewColumn, double** yp, double** yh, double** yph, int build,
    double***** table, struct _CallbackFunctions* context);

/* Node derivatives of a filled table from row splines split at the gap
 * (liquidEndColumn, vapourStartColumn) and column splines split by
 * upperStartRow and lowerEndRow, and mixed derivatives from row splines of
 * yp. The end values of yp, yh and yph (at the row and column segment ends)
 * are the end slopes and stay; one above 9.9e29 asks for a natural end and is
 * replaced by the slope that end gets. With build 1 every existing cell
 * of *table is refilled; nothing is allocated but three work arrays. Returns
 * 1, or 0 (nothing changed) for input it cannot index. */
int NR_splin2_coefficients(const double* p, const double* h, double** y, int np, int nh,
                           int dewMaximumRow, const double* pb, const double* pd,
                           const int* upperStartRow, const int* lowerEndRow,
                           const int* liquidEndColumn, const int* vapourStartColumn, double** yp,
                           double** yh, double** yph, int build, double***** table);

KORVELLA_EXTERN_C_END

#endif
