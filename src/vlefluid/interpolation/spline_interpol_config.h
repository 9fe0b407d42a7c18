/* A spline table: bicubic cells of nine properties over a pressure-enthalpy
 * grid, splines of the saturation line, the critical point and an optional
 * grid that corrects the two-phase region of media with a temperature glide.
 *
 * One plain record, so that exported C sources can initialise it statically
 * (the order of the fields up to dewPressure_2 is that of their initialisers)
 * and the spline, bicubic and compiled-table models can share it.
 *
 * Cell tables are indexed [pressure cell][enthalpy cell][power of t][power of
 * u]: table[i][j] is a block of four row pointers, NULL for a cell inside the
 * two-phase gap. Cell (i, j) exists for j <= iBubble[i] and j >= iDew[i].
 *
 * Plain C. */
#ifndef KORVELLA_SPLINE_INTERPOL_CONFIG_H
#define KORVELLA_SPLINE_INTERPOL_CONFIG_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

struct SplineInterpolConfigStructure {
  int tableKind;        /* 5 compiled from exported source, 0 otherwise; read by nothing */
  int _flagInitialized; /* 1 when the coefficient tables are present */
  int nStepp;           /* pressure knots */
  int nSteph;           /* enthalpy knots */
  int _pcIndex;         /* the critical pressure is Knotsp[_pcIndex + 1] */
  int critical_enthalpy_index;
  int nStepSat; /* saturation knots */
  double betaOffset;
  double molar_mass; /* kg/mol */
  double p_min;      /* requested range */
  double h_min;
  double p_max;
  double h_max;
  double h_min_actualBounds; /* Knotsh[0] */
  double h_max_actualBounds; /* Knotsh[nSteph - 1] */
  double h_stepsize;
  double p_min_actualBounds; /* Knotsp[0] */
  double p_max_actualBounds; /* Knotsp[nStepp - 1] */
  double TSatLow;            /* floor of the soft limit of saturation temperatures */
  double logpMin;
  double logpMax;
  double logpStep;
  double reserved1;
  double reserved2;
  int* iBubble; /* per pressure knot: last liquid-side cell */
  int* iDew;    /* per pressure knot: first vapour-side cell */
  double* bubbleEnthalpy; /* over KnotspSat; the last entry is the critical enthalpy */
  double* dewEnthalpy;
  double* bubblePressure; /* over KnotsTSat */
  double* dewPressure;
  double* Knotsp;
  double* Knotsh;
  double* sigmaBubble; /* over KnotsTSat; NULL without surface tension */
  double* dewEnthalpy_2;
  double* bubbleEnthalpy_2;
  double* KnotspSat;
  double* KnotsTSat;
  double* sigmaBubble_2;
  double* bubblePressure_2;
  double* dewPressure_2;
  /* T, v = 1/d, s, 1/cp, 1/(beta + 0.1), 1/kappa, w, eta, 1/lambda */
  double**** TCMatrix;
  double**** vCMatrix;
  double**** sCMatrix;
  double**** cpinvCMatrix;
  double**** betainvoffsetCMatrix;
  double**** kappainvCMatrix;
  double**** wCMatrix;
  double**** etaCMatrix;
  double**** lambdainvCMatrix;
  int twoPhaseRegionFix;
  int nSteph2p;
  int sphFundamental; /* sCMatrix is s(p,h), from which the caloric properties follow */
  double* Knotsh2p;
  /* Over pressure rows 0 .. _pcIndex and the enthalpy fraction x: the vapour
   * quality, and the temperature, volume and entropy fractions of the mixture. */
  double**** qq2pCMatrix;
  double**** qT2pCMatrix;
  double**** qv2pCMatrix;
  double**** qs2pCMatrix;
};
typedef struct SplineInterpolConfigStructure SplineInterpolConfigStructure;

KORVELLA_EXTERN_C_END

#endif
