/* The registry of compiled-in spline tables. An exported table source, once
 * compiled into the library, adds its constructor and medium name here through
 * the chained KORVELLA_SMI_REGISTERMEDIUMS macro; a LOADSPLINE_C medium finds
 * it again by name. Nothing here is exported.
 *
 * The registry is filled once, at the first lookup. Lookups run while models
 * are constructed, which the model registry serialises.
 *
 * Plain C. */
#ifndef KORVELLA_SPLINE_TABLE_REGISTRY_H
#define KORVELLA_SPLINE_TABLE_REGISTRY_H

#include "korvella/common.h"
#include "vlefluid/interpolation/spline_interpol_config.h"

KORVELLA_EXTERN_C_BEGIN

#define KORVELLA_SMI_MAX_TABLES 100

typedef SplineInterpolConfigStructure* (*Korvella_SMI_Constructor)(void);

extern Korvella_SMI_Constructor Korvella_SMI_ConstructorPointers[KORVELLA_SMI_MAX_TABLES];
extern const char* Korvella_SMI_MediumNames[KORVELLA_SMI_MAX_TABLES];
extern int Korvella_SMI_MediumNameCounter;

/* The table of the first registration whose name occurs in name, compared
 * without regard to case (medium-name values arrive upper-cased unless they
 * were quoted); its cell structure is built on demand. NULL when none. */
SplineInterpolConfigStructure* createSplineInterpolConfigStructure(const char* name);
/* Releases the cell structure of a compiled-in table (not its static data) and
 * marks it not initialised; the next lookup builds it again. */
void removeSplineInterpolConfigStructure(SplineInterpolConfigStructure* table);
/* rows x columns cells of slots zeroed pointer slots each, every level its
 * own allocation, so generated code may free a cell's slot array. */
double**** allocCMatrixPointer(int rows, int columns, int slots);
void release2DCMatrixPointer(void* pointer);

/* Live heap evaluator records per compiled-in table: a table's cell structure
 * is released with its own last record. The release answer is the number of
 * records left. */
void Korvella_SMI_countRecord(const SplineInterpolConfigStructure* table);
int Korvella_SMI_releaseRecord(const SplineInterpolConfigStructure* table);
int Korvella_SMI_recordCount(const SplineInterpolConfigStructure* table);

/* Live heap evaluator records over all compiled-in tables. */
extern int SplineCacheCounter;

/* Runs the registration of the compiled-in sources (once per process). */
void Korvella_SMI_registerCompiledTables(void);

KORVELLA_EXTERN_C_END

#endif
