/*
 * Finds a compiled-in table by medium name through parallel arrays of names and constructors, and
 * counts heap records per table in a fixed array keyed by the table's address. A lookup runs the
 * registration first, then calls the constructor of the first matching entry. One helper frees the
 * nested cell allocations, both after a failed allocation and on removal. A count reaching zero
 * frees nothing here; the caller must act on the returned number.
 */
#include "vlefluid/interpolation/spline_table_registry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

Korvella_SMI_Constructor Korvella_SMI_ConstructorPointers[KORVELLA_SMI_MAX_TABLES];
const char* Korvella_SMI_MediumNames[KORVELLA_SMI_MAX_TABLES];
int Korvella_SMI_MediumNameCounter = 0;
int SplineCacheCounter = 0;

namespace {

struct RecordCount {
  const SplineInterpolConfigStructure* table;
  int records;
};
// One entry per table that ever had a heap record; at most one per
// registration.
RecordCount g_recordCounts[KORVELLA_SMI_MAX_TABLES];

// One pass seeks the table and remembers the first empty slot, so a slot is claimed only after the
// whole array shows no match. Creation returns null when the array is full.
RecordCount* countOf(const SplineInterpolConfigStructure* table, bool create) {
  RecordCount* free = nullptr;
  for (RecordCount& entry : g_recordCounts) {
    if (entry.table == table) return &entry;
    if (!free && !entry.table) free = &entry;
  }
  if (!create || !free) return nullptr;
  free->table = table;
  free->records = 0;
  return free;
}

bool containsIgnoringCase(const char* text, const char* part) {
  if (!text || !part) return false;
  const size_t n = std::strlen(part);
  for (const char* start = text; *start; ++start) {
    size_t i = 0;
    while (i < n && start[i] &&
           std::toupper(static_cast<unsigned char>(start[i])) ==
               std::toupper(static_cast<unsigned char>(part[i])))
      ++i;
    if (i == n) return true;
  }
  return n == 0;
}

// Frees the slot arrays but not what their slots point to. Null rows are skipped, so a partly
// built structure may be passed.
void releaseCells(double****& table, int rows, int columns) {
  if (!table) return;
  for (int i = 0; i < rows; ++i) {
    if (!table[i]) continue;
    for (int j = 0; j < columns; ++j) std::free(table[i][j]);
    std::free(table[i]);
  }
  std::free(table);
  table = nullptr;
}

}  // namespace

SplineInterpolConfigStructure* createSplineInterpolConfigStructure(const char* name) {
  Korvella_SMI_registerCompiledTables();
  if (!name) return nullptr;
  const int count = Korvella_SMI_MediumNameCounter < KORVELLA_SMI_MAX_TABLES
                        ? Korvella_SMI_MediumNameCounter
                        : KORVELLA_SMI_MAX_TABLES;
  // Registration order decides: with AB registered before ABC, the name xabc gets the table of AB.
  for (int i = 0; i < count; ++i) {
    if (Korvella_SMI_MediumNames[i] && Korvella_SMI_ConstructorPointers[i] &&
        containsIgnoringCase(name, Korvella_SMI_MediumNames[i]))
      return Korvella_SMI_ConstructorPointers[i]();
  }
  return nullptr;
}

void removeSplineInterpolConfigStructure(SplineInterpolConfigStructure* table) {
  if (!table) return;
  double***** tables[] = {&table->TCMatrix,         &table->vCMatrix,
                          &table->sCMatrix,         &table->cpinvCMatrix,
                          &table->betainvoffsetCMatrix, &table->kappainvCMatrix,
                          &table->wCMatrix,         &table->etaCMatrix,
                          &table->lambdainvCMatrix};
  for (double***** t : tables) releaseCells(*t, table->nStepp - 1, table->nSteph - 1);
  double***** fix[] = {&table->qq2pCMatrix, &table->qT2pCMatrix, &table->qv2pCMatrix,
                       &table->qs2pCMatrix};
  // Cells lie between nodes, so _pcIndex + 2 pressure rows give _pcIndex + 1 rows of cells.
  for (double***** t : fix) releaseCells(*t, table->_pcIndex + 1, table->nSteph2p - 1);
  table->_flagInitialized = 0;
}

double**** allocCMatrixPointer(int rows, int columns, int slots) {
  if (rows < 0 || columns < 0 || slots < 0) return nullptr;
  // A zero count still requests one element, so null means failure.
  auto** top = static_cast<double****>(std::calloc(rows > 0 ? rows : 1, sizeof(double***)));
  if (!top) return nullptr;
  for (int i = 0; i < rows; ++i) {
    top[i] = static_cast<double***>(std::calloc(columns > 0 ? columns : 1, sizeof(double**)));
    if (!top[i]) {
      // Row i itself failed, so only the i rows before it are freed.
      releaseCells(top, i, columns);
      return nullptr;
    }
    for (int j = 0; j < columns; ++j) {
      top[i][j] = static_cast<double**>(std::calloc(slots > 0 ? slots : 1, sizeof(double*)));
      if (!top[i][j]) {
        // Row i exists here, hence i + 1; its unfilled cells are still null from calloc, which
        // free ignores.
        releaseCells(top, i + 1, columns);
        return nullptr;
      }
    }
  }
  return top;
}

void release2DCMatrixPointer(void* pointer) { std::free(pointer); }

void Korvella_SMI_countRecord(const SplineInterpolConfigStructure* table) {
  if (RecordCount* entry = countOf(table, true)) ++entry->records;
}

// Two counted records give 1, then 0; a table never counted also gives 0.
int Korvella_SMI_releaseRecord(const SplineInterpolConfigStructure* table) {
  RecordCount* entry = countOf(table, false);
  if (!entry) return 0;
  if (entry->records > 0) --entry->records;
  return entry->records;
}

int Korvella_SMI_recordCount(const SplineInterpolConfigStructure* table) {
  const RecordCount* entry = countOf(table, false);
  return entry ? entry->records : 0;
}
