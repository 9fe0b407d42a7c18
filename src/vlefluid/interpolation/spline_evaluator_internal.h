// Pieces the parts of the spline evaluator share among themselves.
#pragma once

#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_row.h"

namespace Korvella::spline {

// The nine tables at (p, h): T, s, d, cp, beta, kappa and w into state; eta,
// lambda and the density derivatives into transport (the same record for a
// main state, the phase record for a saturated state); with derivatives their
// partials into the two records. Without withTransport eta and lambda are -1,
// without withSpeed w
// (a state computed so is computed again once transport is asked for).
void valuesInto(const CSplineInterpolationModel* r, double p, double h, KorvellaFullState* state,
                KorvellaFullState* transport, KorvellaFullState* byP, KorvellaFullState* byH,
                int* row, int* column, int derivatives, bool withTransport = true,
                bool withSpeed = true);
// valuesInto's T, s and d of a state without derivatives nor transport (its
// eta and lambda as valuesInto sets them then), and nothing else: the
// record of a state whose rest is left pending. Without temperature T is
// left as it was (a caller that has it).
void recordInto(const CSplineInterpolationModel* r, double p, double h, KorvellaFullState* state,
                KorvellaFullState* transport, int* row, int* column, bool temperature = true);
// recordInto at two enthalpies of one pressure, whose cell (row, a valid
// hint or not) is searched once: the same bits as two calls from that hint.
void recordPairInto(const CSplineInterpolationModel* r, double p, double h1, double h2,
                    KorvellaFullState* state1, KorvellaFullState* state2,
                    KorvellaFullState* transport, int* row, int* column1, int* column2);

// A one-phase (p,h) state without the saturation step (its saturated states
// left unset, the liquid's and vapour's enthalpies hLiquid and hVapour, where
// the quality looks for them), only its record for a record-only call; the
// transport step, when asked for, is the caller's. Without temperature a
// record leaves T as it was (for a caller that sets it and a quality that
// does not read it). With rowKnown p lies within the grid's unbent pressures
// and the cache's cell row holds it, so that no search places it again.
// False, with nothing said, where the table gives no physical state there:
// the general steps then say why.
bool clearOnePhase(const CSplineInterpolationModel* r, VLEFluidMixtureCache* cache, double p,
                   double h, double hLiquid, double hVapour, bool temperature = true,
                   bool rowKnown = false);

// The stretch of the temperature row of pressure cell row that a one-phase
// (p,T) state on the liquid's or the vapour's side searches, short of every
// enthalpy the saturation lines take in the cell (bounds, the cell's
// clearOfDome, NULL at and above the critical pressure): the grid's ends as
// the enthalpy search bends them with limit; jLo < 0 when it is empty.
RowStretch clearStretch(const CSplineInterpolationModel* r, bool limit, int row,
                        const double* bounds, bool vapour);

// The temperature table along one pressure row, from the record's cells and
// temperature edges (the record must have them); the found cell's v and s
// patches, which the state at the root reads, are fetched early.
typedef FlatRowAhead<16, 4> TemperatureRow;
TemperatureRow temperatureRow(const CSplineInterpolationModel* r, int row, double p);

// The enthalpy of the bubble or the dew line at p below the table's critical
// pressure as the saturation step finds it (the power law close to the
// critical point included), from the knot interval hint on.
double saturationLineEnthalpy(const CSplineInterpolationModel* r, double p, bool dew, int* hint);

// A (p,T) state of a pure medium below the critical pressure whose T lies
// within the saturation temperatures its pressure cell reaches, for a
// record-only call: the saturated enthalpies and temperatures at p into
// locals, the root on the state's side as the general steps find it, and the
// record of the one-phase state there, its saturated states left unset.
// False, with only cell hints changed, where the general steps must answer.
bool recordBesideLines_pTxi(const CSplineInterpolationModel* r, VLEFluidMixtureCache* cache,
                            double p, double T, int row);

}  // namespace Korvella::spline
