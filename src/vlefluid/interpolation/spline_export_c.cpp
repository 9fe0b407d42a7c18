// A spline table written as a C header: static arrays, a statically
// initialised table record, the constructor that builds its cell pointers and
// the chained registration macro. The text must compile against the table
// record and the registry of compiled-in tables, so its shape is fixed.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/message.h"
#include "foundation/table_file.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace Korvella {

namespace {

constexpr const char* kExport = "SplineInterpolationModel::export_code_C";

using Table = double**** SplineInterpolConfigStructure::*;

// The name serves twice in the generated text, as the suffix of the coefficient array and as the
// member name in the constructor, so it must be spelled exactly like the record's field.
struct NamedTable {
  const char* name;
  Table table;
};
// The position in this list is the index into `fresh` during the export, and the count 9 is
// repeated in that vector's size and in the loops that rebuild and write the tables.
const NamedTable kPropertyTables[9] = {
    {"TCMatrix", &SplineInterpolConfigStructure::TCMatrix},
    {"vCMatrix", &SplineInterpolConfigStructure::vCMatrix},
    {"sCMatrix", &SplineInterpolConfigStructure::sCMatrix},
    {"cpinvCMatrix", &SplineInterpolConfigStructure::cpinvCMatrix},
    {"betainvoffsetCMatrix", &SplineInterpolConfigStructure::betainvoffsetCMatrix},
    {"kappainvCMatrix", &SplineInterpolConfigStructure::kappainvCMatrix},
    {"wCMatrix", &SplineInterpolConfigStructure::wCMatrix},
    {"etaCMatrix", &SplineInterpolConfigStructure::etaCMatrix},
    {"lambdainvCMatrix", &SplineInterpolConfigStructure::lambdainvCMatrix},
};
// Same pairing by position, here with `freshFix`. A null member is allowed and gets an identity
// table instead.
const NamedTable kFixTables[4] = {
    {"qq2pCMatrix", &SplineInterpolConfigStructure::qq2pCMatrix},
    {"qT2pCMatrix", &SplineInterpolConfigStructure::qT2pCMatrix},
    {"qv2pCMatrix", &SplineInterpolConfigStructure::qv2pCMatrix},
    {"qs2pCMatrix", &SplineInterpolConfigStructure::qs2pCMatrix},
};

// Accepts both separators, so "a/b\c.x" gives "c.x". A path ending in a separator gives an empty
// string.
std::string baseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Host text inside a C string literal.
std::string cStringLiteral(const std::string& text) {
  std::string out = "\"";
  // The unsigned type matters: a byte such as 0xC3 must compare as 195 and print as \303, not as a
  // negative number.
  for (unsigned char ch : text) {
    // Quote and backslash would end the literal or start an escape, so they get a backslash of
    // their own.
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7f || ch == '?') {
      // Octal escapes keep control bytes and trigraph-like sequences inert.
      char buffer[8];
      // Three digits are always printed because an octal escape takes at most three: '?' followed
      // by '1' becomes \0771, which still reads back as two characters.
      std::snprintf(buffer, sizeof buffer, "\\%03o", ch);
      out += buffer;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// Host text inside the head comment: nothing may end the comment early.
std::string commentText(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // Line breaks become blanks first, so the name stays on its one comment line.
    if (ch == '\n' || ch == '\r') ch = ' ';
    if (ch == '/' && !out.empty() && out.back() == '*') out += ' ';
    out += ch;
  }
  return out;
}

// The coefficients a table-file reader would rebuild from the table's nodes.
// builtRows: rows the table covers; further rows repeat its last node row.
double**** rebuiltTable(double**** table, const double* x1, const double* x2, int rows,
                        int builtRows, int columns) {
  // Node values and derivatives are first extracted from the old coefficients, then a new table is
  // built from them. The result belongs to the caller; null means the node storage or the new
  // table could not be had. `builtRows` must be at least 1, since its last row is the one copied.
  SplineNodeData nodes(rows, columns);
  if (!nodes.ok()) return nullptr;
  // Only the covered rows are read. With `rows` 52 and `builtRows` 51, rows 0 to 50 come from the
  // table and row 51 is then a copy of row 50 in all four matrices.
  NR_getRelevantData(x1, x2, table, builtRows, columns, nodes.m[0], nodes.m[1], nodes.m[2],
                     nodes.m[3]);
  for (double** m : nodes.m)
    for (int i = builtRows; i < rows; ++i)
      for (int j = 0; j < columns; ++j) m[i][j] = m[builtRows - 1][j];
  return splineTableFromNodes(x1, x2, rows, columns, nodes.m[0], nodes.m[1], nodes.m[2],
                              nodes.m[3]);
}

// A two-phase fix table that an older file did not hold: the identity
// fraction over the enthalpy fraction knots.
double**** identityFixTable(const double* x1, const double* x2, int rows, int columns) {
  double** y = NR_NewMatrix2D(rows, columns);
  if (!y) return nullptr;
  // The value depends on the column alone, so every row maps a fraction onto itself.
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) y[i][j] = x2[j];
  // Starts as null because the caller takes a null result as lack of memory. The node matrix is
  // scratch and is freed here, while the coefficients pass to the caller.
  double**** fresh = nullptr;
  NR_GetCoefficientsForData(x1, x2, &fresh, rows, columns, y);
  NR_FreeMatrix2D(&y);
  return fresh;
}

}  // namespace

// Works in a fixed sequence: check the table, rebuild all coefficients in memory, then write
// arrays, record, constructor and registration macro. The arrays must precede the record and
// constructor that name them. Nothing is returned; failures after the first check are reported as
// messages.
void SplineInterpolationModel::export_code_C(const std::string& folder,
                                             const std::string& tableName, int kind) {
  CallbackFunctions* context = messageContext();
  const SplineInterpolConfigStructure& c = config;
  // A missing or too small table ends the export silently. Two knots per direction are the least
  // that form a cell, and they keep the later division by nP - 1 away from zero.
  if (!hasTable() || !c.Knotsp || !c.Knotsh || c.nStepp < 2 || c.nSteph < 2) return;
  if (c.sphFundamental) {
    KORVELLA_ERROR(context, kExport, messageId(),
                   "A table of the s(p,h) kind holds only its entropy table and is not "
                   "exported as C source.\n");
    return;
  }
  // When any of these conditions fails, no fix arrays are written and the generated constructor
  // sets `twoPhaseRegionFix` to 0.
  const bool fix = c.twoPhaseRegionFix && c.Knotsh2p && c.nSteph2p >= 3;
  const int nP = c.nStepp, nH = c.nSteph, nSat = c.nStepSat;
  char grid[64];
  std::snprintf(grid, sizeof grid, "%dx%d", nP, nH);
  // Every generated identifier carries this prefix, grid size included, so that headers of
  // different tables or grids can be included together.
  const std::string prefix = "KorvellaSpline_" + cIdentifier(tableName.c_str()) + "_" + grid;
  const std::string path = folder + "/" + prefix + "_SIDM.h";
  // The registered name is the save file's, else the load file's, else one built from the table
  // name and grid, such as "Water_100X200" with a capital X. Directories are stripped below.
  std::string registered = !saveFileName.empty() ? saveFileName : loadFileName;
  if (registered.empty()) {
    std::snprintf(grid, sizeof grid, "%dX%d", nP, nH);
    registered = tableName + "_" + grid;
  }
  registered = baseName(registered);

  // Coefficients as a reader would rebuild them, before anything is written.
  std::vector<double****> fresh(9, nullptr), freshFix(4, nullptr);
  // Must agree with the generated constructor, which allocates `_pcIndex + 2 - 1` rows of cells:
  // index 50 means 52 node rows and 51 cell rows.
  const int fixRows = c._pcIndex + 2;
  // Layout 5 kept one two-phase row fewer.
  const int fixBuiltRows = fileVersion == 4 ? fixRows - 1 : fixRows;
  bool memory = true;
  // Stops at the first null; entries not reached keep their initial null.
  for (int k = 0; k < 9 && memory; ++k) {
    fresh[k] = rebuiltTable(c.*kPropertyTables[k].table, c.Knotsp, c.Knotsh, nP, nP, nH);
    memory = fresh[k] != nullptr;
  }
  for (int q = 0; fix && q < 4 && memory; ++q) {
    double**** table = c.*kFixTables[q].table;
    freshFix[q] = table ? rebuiltTable(table, c.Knotsp, c.Knotsh2p, fixRows, fixBuiltRows, c.nSteph2p)
                        : identityFixTable(c.Knotsp, c.Knotsh2p, fixRows, c.nSteph2p);
    memory = freshFix[q] != nullptr;
  }
  // Takes the pointers by reference and nulls them after freeing. It has to run on each way out
  // once rebuilding has begun.
  auto release = [&] {
    for (double****& t : fresh) NR_FreeMatrix4D(t, 0, 0), t = nullptr;
    for (double****& t : freshFix) NR_FreeMatrix4D(t, 0, 0), t = nullptr;
  };
  if (!memory) {
    release();
    KORVELLA_ERROR(context, kExport, messageId(), "Out of memory while exporting %s.\n",
                   path.c_str());
    return;
  }

  // Opened only after all tables exist, so running out of memory there ends the export before any
  // output is started.
  AtomicFileWriter writer;
  FILE* f = writer.open(path);
  if (!f) {
    release();
    KORVELLA_ERROR(context, kExport, messageId(), "File %s could not be created.\n", path.c_str());
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const char* p = prefix.c_str();
  // `tm_mon` counts from 0 and `tm_year` from 1900, so a `tm_year` of 130 is printed as 30.
  std::fprintf(f,
               "/**\n *\n * @package Korvella Spline Interpolation\n *\n * This is a Spline "
               "Interpolation Data File. It was created on %d/%d/%d\n",
               local.tm_mon + 1, local.tm_mday, local.tm_year + 1900 - 2000);
  if (!originalMediumName.empty())
    std::fprintf(f, " * The source was the medium %s\n", commentText(originalMediumName).c_str());
  else
    std::fprintf(f, " * The source was the file %s\n", commentText(loadFileName).c_str());
  // %g rounds, which suffices for a reader; the exact bounds follow in the record.
  std::fprintf(f, " * p = [%g:%g:%d]\n * h = [%g:%g:%d]\n * data.nStepSat = %d\n */\n\n", c.p_min,
               c.p_max, nP, c.h_min, c.h_max, nH, nSat);
  std::fprintf(f, "\n//Bubble and dew line information\n");

  // Tables without surface tension carry the same stand-in as their files.
  std::vector<double> noSigma(nSat, 1e-20), noSigma2(nSat, 0.0);
  const double* sigma = c.sigmaBubble ? c.sigmaBubble : noSigma.data();
  const double* sigma2 = c.sigmaBubble_2 ? c.sigmaBubble_2 : noSigma2.data();
  // The chain stops at the first array that fails, and `ok` then also skips the coefficient
  // tables. The text after them is still printed, but the file is not committed.
  bool ok = writeDArray2File(f, "bubbleEnthalpy", p, c.bubbleEnthalpy, nSat) &&
            writeDArray2File(f, "dewEnthalpy", p, c.dewEnthalpy, nSat) &&
            writeIArray2File(f, "iBubble", p, c.iBubble, nP) &&
            writeIArray2File(f, "iDew", p, c.iDew, nP) &&
            writeDArray2File(f, "bubblePressure", p, c.bubblePressure, nSat) &&
            writeDArray2File(f, "dewPressure", p, c.dewPressure, nSat) &&
            writeDArray2File(f, "sigmaBubble", p, sigma, nSat) &&
            writeDArray2File(f, "Knotsp", p, c.Knotsp, nP) &&
            writeDArray2File(f, "Knotsh", p, c.Knotsh, nH) &&
            writeDArray2File(f, "KnotspSat", p, c.KnotspSat, nSat) &&
            writeDArray2File(f, "bubbleEnthalpy_2", p, c.bubbleEnthalpy_2, nSat) &&
            writeDArray2File(f, "dewEnthalpy_2", p, c.dewEnthalpy_2, nSat) &&
            writeDArray2File(f, "KnotsTSat", p, c.KnotsTSat, nSat) &&
            writeDArray2File(f, "sigmaBubble_2", p, sigma2, nSat) &&
            writeDArray2File(f, "bubblePressure_2", p, c.bubblePressure_2, nSat) &&
            writeDArray2File(f, "dewPressure_2", p, c.dewPressure_2, nSat);
  for (int k = 0; ok && k < 9; ++k)
    ok = writeDMatrixCoeff_2File(f, kPropertyTables[k].name, p, fresh[k], c.iBubble, c.iDew, nP,
                                 nH, 4, 4);
  if (ok && fix) {
    // Equal bubble and dew indices: every two-phase cell is written.
    const std::vector<int> middle(fixRows, c.nSteph2p / 2);
    // With 11 fraction knots both indices are 5, and a column j always satisfies j <= 5 or j >= 5.
    ok = writeDArray2File(f, "Knotsh2p", p, c.Knotsh2p, c.nSteph2p);
    for (int q = 0; ok && q < 4; ++q)
      ok = writeDMatrixCoeff_2File(f, kFixTables[q].name, p, freshFix[q], middle.data(),
                                   middle.data(), fixRows, c.nSteph2p, 4, 4);
  }
  // The coefficients are now text; the rest of the export needs only the model's configuration.
  release();

  // The initialiser is positional: each value lands in the member at its place, so the order and
  // types printed from here to the closing brace must follow the record's declaration.
  std::fprintf(f, "static struct SplineInterpolConfigStructure SIDM_%s = {\n\t%d,\n\t0,", p, kind);
  std::fprintf(f, "\n\t%i,\n\t%i,\n\t%i,\n\t%i,\n\t%i,", nP, nH, c._pcIndex,
               c.critical_enthalpy_index, nSat);
  // Seventeen significant digits are enough for a double to read back unchanged.
  for (double v : {c.betaOffset, c.molar_mass, c.p_min, c.h_min, c.p_max, c.h_max,
                   c.h_min_actualBounds, c.h_max_actualBounds, c.h_stepsize})
    std::fprintf(f, "\n\t%.17g,", v);
  // Logarithms to base 1.5, so a bound of 2.25 gives 2. The value derived from both is the step
  // between nP equally spaced points: from 2 to 12 with 11 points it is 1.
  const double lnMin = std::log(c.p_min_actualBounds) / std::log(1.5);
  const double lnMax = std::log(c.p_max_actualBounds) / std::log(1.5);
  for (double v : {c.p_min_actualBounds, c.p_max_actualBounds, TSatLow, lnMin, lnMax,
                   (lnMax - lnMin) / (nP - 1), reserved[0], reserved[1]})
    std::fprintf(f, "\n\t%.17g,", v);
  std::fprintf(f,
               "\n\t(int*) %s_iBubble,\n\t(int*) %s_iDew,\n\t(double*) %s_bubbleEnthalpy,\n\t"
               "(double*) %s_dewEnthalpy,\n\t(double*) %s_bubblePressure,\n\t(double*) "
               "%s_dewPressure,\n\t(double*) %s_Knotsp,\n\t(double*) %s_Knotsh,\n\t(double*) "
               "%s_sigmaBubble,\n",
               p, p, p, p, p, p, p, p, p);
  // The order here differs from that in which the arrays were written, and dew comes before bubble
  // in the enthalpy pair.
  std::fprintf(f,
               "\n\t(double*) %s_dewEnthalpy_2,\n\t(double*) %s_bubbleEnthalpy_2,\n\t(double*) "
               "%s_KnotspSat,\n\t(double*) %s_KnotsTSat,\n\t(double*) %s_sigmaBubble_2,\n\t"
               "(double*) %s_bubblePressure_2,\n\t(double*) %s_dewPressure_2\n};\n",
               p, p, p, p, p, p, p);

  // The constructor: cell pointers into the static coefficient arrays, built
  // once.
  std::fprintf(f, "\nstruct SplineInterpolConfigStructure* createSICS_%s(void) {\n", p);
  std::fprintf(f, "\tstruct SplineInterpolConfigStructure* obj = &SIDM_%s;\n", p);
  // The record is static, so a second call returns the one already built instead of allocating its
  // pointers again.
  std::fprintf(f, "\tint i, j, k;\n\tint cur_i = 0;\n\tif (obj->_flagInitialized)\n\t\treturn obj;\n");
  // Cells are one fewer than nodes in each direction: 100 by 200 nodes make 99 by 199 cells.
  for (const NamedTable& t : kPropertyTables)
    std::fprintf(f, "\tobj->%s = allocCMatrixPointer(obj->nStepp - 1, obj->nSteph - 1, 4);\n",
                 t.name);
  // The arrays are packed without the cells strictly between `iBubble` and `iDew`, so this test
  // and loop order must match the way they were written. With indices 3 and 6, cells 4 and 5 are
  // left out; at 16 coefficients a cell, cell 6 of the first row starts at offset 64. One offset
  // serves all nine tables because they skip the same cells.
  std::fprintf(f,
               "\tfor (i = 0; i < obj->nStepp - 1; i++){\n\t\tfor (j = 0; j < obj->nSteph - 1; "
               "j++){\n\t\t\tif (j <= obj->iBubble[i] || j >= obj->iDew[i]){\n\t\t\t\tfor (k = 0; "
               "k < 4; k++){\n");
  for (const NamedTable& t : kPropertyTables)
    std::fprintf(f, "\t\t\t\t\tobj->%s[i][j][k] = (double*) %s_%s + cur_i;\n", t.name, p, t.name);
  std::fprintf(f, "\t\t\t\t\tcur_i += 4;\n\t\t\t\t}\n\t\t\t} else {\n");
  // The pointer block of a skipped cell is freed before its entry is zeroed; a null entry marks a
  // cell without coefficients.
  for (const NamedTable& t : kPropertyTables)
    std::fprintf(f, "\t\t\t\tfree((void*)obj->%s[i][j]);\n", t.name);
  for (const NamedTable& t : kPropertyTables)
    std::fprintf(f, "\t\t\t\tobj->%-26s = 0;\n", (std::string(t.name) + "[i][j]").c_str());
  std::fprintf(f, "\t\t\t}\n\t\t}\n\t}\n");
  // The offset restarts because the fix tables have arrays of their own. No cell is skipped here,
  // so with 11 fraction knots cell (1, 2) starts at (10 + 2) * 16 = 192.
  if (fix) {
    std::fprintf(f, "\tcur_i = 0;\n\tobj->nSteph2p = %d;\n\tobj->Knotsh2p = (double*) %s_Knotsh2p;\n",
                 c.nSteph2p, p);
    for (const NamedTable& t : kFixTables)
      std::fprintf(f,
                   "\tobj->%s = allocCMatrixPointer(obj->_pcIndex + 2 - 1, obj->nSteph2p - 1, "
                   "4);\n",
                   t.name);
    std::fprintf(f,
                 "\tfor (i = 0; i < obj->_pcIndex + 2 - 1; i++){\n\t\tfor (j = 0; j < "
                 "obj->nSteph2p - 1; j++){\n\t\t\tfor (k = 0; k < 4; k++){\n");
    for (const NamedTable& t : kFixTables)
      std::fprintf(f, "\t\t\t\tobj->%s[i][j][k] = (double*) %s_%s + cur_i;\n", t.name, p, t.name);
    std::fprintf(f, "\t\t\t\tcur_i += 4;\n\t\t\t}\n\t\t}\n\t}\n");
  }
  // The flag is set last, once the pointers are in place. `sphFundamental` can be a constant 0
  // because such tables were refused at the start.
  std::fprintf(f,
               "\tobj->twoPhaseRegionFix = %d;\n\tobj->sphFundamental = 0;\n\tobj->_flagInitialized "
               "= 1;\n\treturn obj;\n}\n",
               fix ? 1 : 0);

  // Each header chains its registration to the macro the headers before it
  // left, so the last macro registers them all in the order of inclusion.
  std::fprintf(f, "\n///Korvella Spline Medium Initializer\n");
  // The function body expands the macro as it stands at this point, which keeps the earlier
  // registrations before the macro is redefined. The macro must therefore exist before the first
  // such header is included.
  std::fprintf(f, "void Korvella_SMI_%s() {\n\tKORVELLA_SMI_REGISTERMEDIUMS\n}\n", p);
  std::fprintf(f, "#undef KORVELLA_SMI_REGISTERMEDIUMS\n");
  // For headers A then B, the final macro calls B's function, which registers A, and then adds B.
  // Constructor and name share one counter value, so both go in before it is incremented.
  std::fprintf(f,
               "#define KORVELLA_SMI_REGISTERMEDIUMS \\\n\tKorvella_SMI_%s(); \\\n\t"
               "Korvella_SMI_ConstructorPointers[Korvella_SMI_MediumNameCounter] = &createSICS_%s; "
               "\\\n\tKorvella_SMI_MediumNames[Korvella_SMI_MediumNameCounter] = %s; \\\n\t"
               "Korvella_SMI_MediumNameCounter++;\n\n",
               p, p, cStringLiteral(registered).c_str());
  // The results of the single prints are not checked; `ferror` catches their failures here. The
  // commit is attempted only if nothing failed before it.
  if (!ok || std::ferror(f) || !writer.commit()) {
    writer.abandon();
    KORVELLA_ERROR(context, kExport, messageId(), "File %s not written!\n", path.c_str());
  }
}

}  // namespace Korvella
