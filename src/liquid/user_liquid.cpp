// User liquids: where the data come from, the JSON and configuration readers
// with their checks, construction and the information record.
//
// Documents are outside input: every type, count and value is checked before
// it is used, and a document that fails any check builds no liquid.
#include "foundation/rapidjson_checked.h"
// (must stay first: RapidJSON's checks become exceptions)

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/config_reader.h"
#include "foundation/globals.h"
#include "foundation/message.h"
#include "liquid/liquid_kinds.h"
#include "liquid/user_liquid.h"
#include "numerics/splines.h"

namespace {

// Turns a JSON text, a JSON file or a configuration file into one PLM_UserLiquid record, holding
// its properties as point tables or, from JSON only, as polynomials. PLM_UserLiquid_construct
// drives the path: it loads the record, has PLM_UserLiquid_prepare work on it and hands out its
// base as the model. For tables the order is fixed: counts, unit conversion, order of the
// temperatures, and last the viscosity, which may need the finished density table. Arrays are
// stored in the record as they are made, so a refused record can be handed whole to
// PLM_UserLiquid_destroy.
constexpr const char* kConstruct = "PLM_UserLiquid_construct";
constexpr const char* kDocument = "PLM_UserLiquid_loadJSONDocument";
constexpr const char* kCFG = "PLM_UserLiquid_loadCFG";
constexpr double kCelsius = 273.15;
// Passed to NR_spline as the slope at both ends; by the Numerical Recipes convention so large a
// value asks for a natural spline, with no curvature at its ends.
constexpr double kNaturalEnd = 1e30;

char* copyText(const char* text) { return text ? Gb_strdup(text) : nullptr; }

// Gives zeroed memory that std::free releases. A count of 0 or less still asks for one element,
// because calloc may answer null for size 0 and the callers take null as memory running out.
double* allocate(int n) { return static_cast<double*>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(double))); }

// One property table of the record, seen through its fields.
struct Table {
  const char* name;  // "rho", "cp", "eta", "lambda" (the record's names)
  int* n;
  double** T;
  double** values;
  double** second;
};

// The fields are addresses inside r, so writing through a Table changes the record. The order rho,
// cp, eta, lambda is shared with the key arrays and loops below, some of which test for index 1 to
// find the heat capacity.
Table tableOf(PLM_UserLiquid* r, int which) {
  switch (which) {
    case 0:
      return {"rho", &r->Data_rho_n, &r->Data_rho_T, &r->Data_rho, &r->Data_rho_2};
    case 1:
      return {"cp", &r->Data_cp_n, &r->Data_cp_T, &r->Data_cp, &r->Data_cp_2};
    case 2:
      return {"eta", &r->Data_eta_n, &r->Data_eta_T, &r->Data_eta, &r->Data_eta_2};
    default:
      return {"lambda", &r->Data_lambda_n, &r->Data_lambda_T, &r->Data_lambda, &r->Data_lambda_2};
  }
}

// Takes a double so that a count from a configuration file can be tested before its cast to int.
// NaN fails the comparisons and is refused.
bool countAllowed(double n) { return n >= KORVELLA_USER_LIQUID_MIN_POINTS && n <= KORVELLA_USER_LIQUID_MAX_POINTS; }

// The answer is always false, so a caller can report and refuse in one return statement.
bool countRefused(const Table& t, const char* function, CallbackFunctions* context) {
  KORVELLA_FATAL(context, function, -2, "The table \"%s\" needs between %d and %d points, it has %d.\n", t.name,
                 KORVELLA_USER_LIQUID_MIN_POINTS, KORVELLA_USER_LIQUID_MAX_POINTS, *t.n);
  return false;
}

// Checks every table the evaluation relies on: enough points, finite
// positive values, strictly monotonic temperatures (falling ones reversed, so
// the density's second-derivative lookup finds them), heat-capacity
// temperatures above 0 K (ln T at the knots).
bool validateTables(PLM_UserLiquid* r, const char* function, CallbackFunctions* context) {
  for (int which = 0; which < 4; ++which) {
    Table t = tableOf(r, which);
    const int n = *t.n;
    // Must come before the loops and the look at T[1] below; the minimum number of points
    // therefore has to stay at 2 or more.
    if (!countAllowed(n)) return countRefused(t, function, context);
    double* T = *t.T;
    double* v = *t.values;
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(T[i]) || !std::isfinite(v[i])) {
        KORVELLA_FATAL(context, function, -2, "The point %d of the table \"%s\" is not finite.\n", i, t.name);
        return false;
      }
      if (!(v[i] > 0)) {
        KORVELLA_FATAL(context, function, -2, "The value of %s[%d] is not above 0.\n", t.name, i);
        return false;
      }
    }
    // The first pair sets the direction for the whole table. An equal first pair counts as falling
    // and then fails the strict test at i = 1.
    const bool rising = T[1] > T[0];
    for (int i = 1; i < n; ++i)
      if (rising ? !(T[i] > T[i - 1]) : !(T[i] < T[i - 1])) {
        KORVELLA_FATAL(context, function, -2, "The temperatures of the table \"%s\" are not strictly monotonic.\n",
                       t.name);
        return false;
      }
    // The values move with their temperatures: 300, 280, 260 K becomes 260, 280, 300 K, with the
    // values turned round in the same way.
    if (!rising) {
      std::reverse(T, T + n);
      std::reverse(v, v + n);
    }
    // T[0] is the lowest temperature once the table rises, so this one test covers all points.
    if (which == 1 && !(T[0] > 0)) {
      KORVELLA_FATAL(context, function, -2, "The heat capacity temperatures must lie above 0 K.\n");
      return false;
    }
  }
  return true;
}

// Kinematic tables: eta = nu rho, rho from the density spline at the
// viscosity point's own temperature; then the logarithm where the data
// describe it. Also the second arrays get their storage here.
bool finishViscosity(PLM_UserLiquid* r, bool kinematic, const char* function, CallbackFunctions* context) {
  if (kinematic) {
    // Writes the second derivatives into Data_rho_2, which must already have room for Data_rho_n
    // values.
    NR_spline(r->Data_rho_T, r->Data_rho, r->Data_rho_n, kNaturalEnd, kNaturalEnd, r->Data_rho_2);
    for (int i = 0; i < r->Data_eta_n; ++i) {
      // Starts at 0, so a lookup that left it untouched would make eta 0, which the loop below
      // refuses.
      double rho = 0;
      NR_splint(r->Data_rho_T, r->Data_rho, r->Data_rho_2, r->Data_rho_n, &rho, r->Data_eta_T[i]);
      // For example, 46 mm2/s read with the factor 1e-6, at a density of 860 kg/m3, gives 46e-6 *
      // 860 = 0.03956 Pa s.
      r->Data_eta[i] *= rho;
    }
  }
  for (int i = 0; i < r->Data_eta_n; ++i) {
    // Tested again after validateTables because the product is new: it can overflow, and a spline
    // between positive points can still dip to 0 or below. The logarithm needs a value above 0.
    if (!(r->Data_eta[i] > 0) || !std::isfinite(r->Data_eta[i])) {
      KORVELLA_FATAL(context, function, -2,
                     "The viscosity eta[%d] is not a finite value above 0 after its conversion.\n", i);
      return false;
    }
    // From here on the array holds ln eta, so unit factors have to be applied before this point,
    // as both table readers do.
    if (r->viscosityEquation == 1) r->Data_eta[i] = std::log(r->Data_eta[i]);
  }
  return true;
}

// ---- JSON documents --------------------------------------------------------------------

using rapidjson::Value;

// The checked readers of one document; each failure reports and answers false.
class DocumentReader {
 public:
  // Keeps a reference to root, so the document must outlive the reader.
  DocumentReader(const Value& root, CallbackFunctions* context) : root_(root), context_(context) {}

  bool has(const char* key) const { return root_.HasMember(key); }
  // The key must be present. RapidJSON asserts on a missing member, which here ends in an
  // exception, so test has() first.
  const Value& at(const char* key) const { return root_[key]; }

  // An absent key leaves *out NULL.
  bool string(const char* key, const char** out) const {
    *out = nullptr;
    if (!has(key)) return true;
    // On success the text still belongs to the document; copyInfoText copies what must outlive it.
    if (!at(key).IsString()) return fail("The value of \"%s\" is not a string", key);
    *out = at(key).GetString();
    return true;
  }
  // An absent key yields the default and counts as success; a value of another type refuses the
  // document.
  bool number(const char* key, double* out, double defaultValue) const {
    *out = defaultValue;
    if (!has(key)) return true;
    if (!at(key).IsNumber()) return fail("The value of \"%s\" is not a number", key);
    *out = at(key).GetDouble();
    return true;
  }
  // A missing factor means 1, for data already in SI units. A factor of 0 or below would wipe out
  // the data or turn their sign.
  bool factor(const char* key, double* out) const {
    if (!number(key, out, 1)) return false;
    if (!(*out > 0)) return fail("The value of \"%s\" must be above 0", key);
    return true;
  }
  // An array whose every element is a number.
  bool numbers(const char* key) const {
    const Value& v = at(key);
    // An empty array passes here; the count checks of the two readers refuse it.
    if (!v.IsArray()) return fail("The value of \"%s\" is not an array", key);
    for (const Value& e : v.GetArray())
      if (!e.IsNumber()) return fail("The array \"%s\" holds a value that is not a number", key);
    return true;
  }
  // The text is put together only when fatal messages are switched on, and is cut at 255
  // characters. It is passed on through "%s", so a percent sign quoted from the document is not
  // taken for a format.
  bool fail(const char* format, const char* key) const {
    if (Korvella_get_debug_level(KORVELLA_FATAL_ERROR_MESSAGE)) {
      char text[256];
      std::snprintf(text, sizeof text, format, key);
      KORVELLA_FATAL(context_, kDocument, -2, "%s", text);
    }
    return false;
  }
  bool fail(const char* text) const {
    KORVELLA_FATAL(context_, kDocument, -2, "%s", text);
    return false;
  }

 private:
  const Value& root_;
  CallbackFunctions* context_;
};

// Copies a JSON array of numbers (checked by the caller) into a new array.
double* copyFloatTypeArray(const Value& array) {
  const rapidjson::SizeType n = array.Size();
  // Ownership goes to the record field the result is stored in, and PLM_UserLiquid_destroy frees
  // it.
  double* out = allocate(static_cast<int>(n));
  if (!out) throw std::bad_alloc();
  for (rapidjson::SizeType i = 0; i < n; ++i) out[i] = array[i].GetDouble();
  return out;
}

bool allFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Tells how the document states viscosity. The key is "nu" only in format version 2 with kinematic
// data; kinematic values in the older form still stand under "eta".
struct ViscosityKind {
  bool kinematic = false;
  const char* key = "eta";  // the key the viscosity values are read from
};

// Relies on loadDocument having stored the counts and tested that the arrays hold numbers.
// Equation, factors, range and counts are checked first; memory is taken only after they pass.
bool readPolynomials(const DocumentReader& doc, PLM_UserLiquid* r, const ViscosityKind& kind) {
  const char* equation = nullptr;
  if (!doc.string("ViscosityEquation", &equation)) return false;
  if (equation) {
    // Both spellings say that the polynomial describes ln eta. Without the key the record keeps
    // its equation, which is 0 after PLM_UserLiquid_create.
    if (std::strcmp(equation, "exp") == 0 || std::strcmp(equation, "expPoly") == 0)
      r->viscosityEquation = 1;
    else if (std::strcmp(equation, "normal") == 0)
      r->viscosityEquation = 0;
    else
      return doc.fail("Unknown viscosity equation \"%s\". Valid values are \"exp\" and \"normal\".", equation);
  }
  double fEta, fCp, fLambda, fRho;
  if (!doc.factor("ViscosityFactorToSIUnit", &fEta) || !doc.factor("HeatCapacityFactorToSIUnit", &fCp) ||
      !doc.factor("ConductivityFactorToSIUnit", &fLambda) || !doc.factor("DensityFactorToSIUnit", &fRho))
    return false;
  if (!doc.number("T_min", &r->T_min, 1) || !doc.number("T_max", &r->T_max, 800) ||
      !doc.number("T_base", &r->T_base, 0))
    return false;
  // Written as a negation so that NaN is refused too.
  if (!(r->T_min >= 0)) return doc.fail("The value of \"%s\" is below 0 K", "T_min");
  if (!(r->T_min < r->T_max)) return doc.fail("The value of \"T_min\" must lie below the value of \"T_max\"");
  const char* keys[4] = {"rho", "cp", kind.key, "lambda"};
  const int counts[4] = {r->Data_rho_n, r->Data_cp_n, r->Data_eta_n, r->Data_lambda_n};
  for (int i = 0; i < 4; ++i)
    if (counts[i] < 1) return doc.fail("The array \"%s\" has no coefficients", keys[i]);
  if (r->Data_cp_n > KORVELLA_USER_LIQUID_MAX_CP_COEFFICIENTS)
    return doc.fail("The heat capacity polynomial \"cp\" has more than 20 coefficients");
  // Both offset arrays are as long as the heat-capacity data and are left at zero here.
  r->Data_h_offset = allocate(r->Data_cp_n);
  r->Data_s_offset = allocate(r->Data_cp_n);
  if (!r->Data_h_offset || !r->Data_s_offset) throw std::bad_alloc();
  r->Data_rho = copyFloatTypeArray(doc.at("rho"));
  for (int i = 0; i < r->Data_rho_n; ++i) r->Data_rho[i] *= fRho;
  r->Data_cp = copyFloatTypeArray(doc.at("cp"));
  for (int i = 0; i < r->Data_cp_n; ++i) r->Data_cp[i] *= fCp;
  r->Data_eta = copyFloatTypeArray(doc.at(kind.key));
  // When the polynomial gives ln eta, a factor f on eta becomes a summand on the constant term:
  // exp(a0 + ln f + ...) = f * exp(a0 + ...). A factor of 0.001 adds about -6.908. Multiplying all
  // coefficients would bend the curve instead of scaling it.
  if (r->viscosityEquation == 1)
    r->Data_eta[0] += std::log(fEta);
  else
    for (int i = 0; i < r->Data_eta_n; ++i) r->Data_eta[i] *= fEta;
  // Stored as a flag and not applied: unlike a table, a polynomial has no points that could be
  // multiplied by a density here.
  r->kinematicPolynomial = kind.kinematic ? 1 : 0;
  r->Data_lambda = copyFloatTypeArray(doc.at("lambda"));
  for (int i = 0; i < r->Data_lambda_n; ++i) r->Data_lambda[i] *= fLambda;
  // Finite numbers can overflow in the conversion, for example 1e300 times a factor of 1e10.
  if (!allFinite(r->Data_rho, r->Data_rho_n) || !allFinite(r->Data_cp, r->Data_cp_n) ||
      !allFinite(r->Data_eta, r->Data_eta_n) || !allFinite(r->Data_lambda, r->Data_lambda_n))
    return doc.fail("The coefficients of the user liquid are not finite after their conversion to SI units");
  return true;
}

// The temperatures of table key: its own "<key>_T" array when there is one,
// else "T"; checked like the values.
bool checkTableLength(const DocumentReader& doc, const char* key) {
  // Gives "rho_T" for "rho" and "nu_T" for "nu".
  const std::string own = std::string(key) + "_T";
  const rapidjson::SizeType n = doc.at(key).Size();
  // With an own temperature array this only selects the message; that array has to match its
  // table, whatever the length of "T".
  const bool sameAsT = n == doc.at("T").Size();
  if (!doc.has(own.c_str())) {
    if (sameAsT) return true;
    return doc.fail(
        "The length of the \"%s\" array must be equal to the length of the \"T\" array or a separate \"X_T\" "
        "array must be provided.",
        key);
  }
  const Value& T = doc.at(own.c_str());
  if (!T.IsArray()) {
    if (sameAsT) return doc.fail("The value of \"%s\" is not an array", own.c_str());
    char text[256];
    std::snprintf(text, sizeof text,
                  "The length of the \"%s\" array is not equal to the length of the \"T\" array and the \"%s\" is not "
                  "an array.",
                  key, own.c_str());
    return doc.fail(text);
  }
  if (T.Size() != n) {
    char text[256];
    std::snprintf(text, sizeof text, "The length of \"%s\" is not equal to the length of \"%s\"", own.c_str(), key);
    return doc.fail(text);
  }
  // The elements of the shared "T" were tested in loadDocument; those of an own array are tested
  // here.
  return doc.numbers(own.c_str());
}

// Stores values and temperatures in kelvin and SI units and makes room for the second derivatives.
// The length and count checks must have passed, because the loops run to *t.n over arrays sized by
// the document.
bool readTable(const DocumentReader& doc, PLM_UserLiquid* r, int which, const char* key, double offset,
               double factor) {
  Table t = tableOf(r, which);
  const std::string own = std::string(key) + "_T";
  *t.values = copyFloatTypeArray(doc.at(key));
  *t.T = copyFloatTypeArray(doc.has(own.c_str()) ? doc.at(own.c_str()) : doc.at("T"));
  *t.second = allocate(*t.n);
  if (!*t.second) throw std::bad_alloc();
  for (int i = 0; i < *t.n; ++i) {
    (*t.T)[i] += offset;
    // Tests the shifted temperature: with degC, -10 becomes 263.15 K and passes, while -300
    // becomes -26.85 K and is refused.
    if ((*t.T)[i] < 0) {
      char text[64];
      std::snprintf(text, sizeof text, "The value of %s[%d] is below 0 K", own.c_str(), i);
      return doc.fail(text);
    }
  }
  for (int i = 0; i < *t.n; ++i) (*t.values)[i] *= factor;
  return true;
}

// Settles lengths, factors and counts before it copies anything, so most wrong documents are
// refused without filling the record.
bool readTables(const DocumentReader& doc, PLM_UserLiquid* r, const ViscosityKind& kind,
                CallbackFunctions* context) {
  const char* keys[4] = {"rho", "cp", kind.key, "lambda"};
  for (const char* key : keys)
    if (!checkTableLength(doc, key)) return false;
  const char* unit = nullptr;
  if (!doc.string("TemperatureUnit", &unit)) return false;
  // Another unit text is treated like an absent key: the temperatures are taken as kelvin.
  const double offset = unit && std::strcmp(unit, "degC") == 0 ? kCelsius : 0;
  if (kind.kinematic && r->Data_eta_n != r->Data_rho_n)
    return doc.fail(
        "The viscosity and density must have the same vector length if kinematic viscosity is used.");
  double fEta, fCp, fLambda, fRho;
  if (!doc.factor("ViscosityFactorToSIUnit", &fEta) || !doc.factor("HeatCapacityFactorToSIUnit", &fCp) ||
      !doc.factor("ConductivityFactorToSIUnit", &fLambda) || !doc.factor("DensityFactorToSIUnit", &fRho))
    return false;
  // Once these limits hold, the stored counts equal the real array lengths, which the copying
  // below depends on.
  for (int which = 0; which < 4; ++which)
    if (!countAllowed(*tableOf(r, which).n)) return countRefused(tableOf(r, which), kDocument, context);
  if (!readTable(doc, r, 0, "rho", offset, fRho)) return false;
  if (!readTable(doc, r, 1, "cp", offset, fCp)) return false;
  r->Data_h_offset = allocate(r->Data_cp_n);
  r->Data_s_offset = allocate(r->Data_cp_n);
  if (!r->Data_h_offset || !r->Data_s_offset) throw std::bad_alloc();
  // In other formats the key is not looked at for tables. With "exp" the document still gives
  // plain viscosities and finishViscosity takes their logarithm, whereas polynomial coefficients
  // already describe ln eta.
  if (r->file_format == 2) {
    const char* equation = nullptr;
    if (!doc.string("ViscosityEquation", &equation)) return false;
    if (equation) {
      if (std::strcmp(equation, "exp") == 0)
        r->viscosityEquation = 1;
      else if (std::strcmp(equation, "normal") == 0)
        r->viscosityEquation = 0;
      else
        return doc.fail("Unknown viscosity equation \"%s\". Valid values are \"exp\" and \"normal\".", equation);
    }
  }
  if (!readTable(doc, r, 2, kind.key, offset, fEta)) return false;
  if (!readTable(doc, r, 3, "lambda", offset, fLambda)) return false;
  // Has to precede finishViscosity: it may reverse the density table, and the density spline needs
  // rising temperatures.
  if (!validateTables(r, kDocument, context)) return false;
  return finishViscosity(r, kind.kinematic, kDocument, context);
}

// An absent key leaves the field alone. The text has to be copied because the document is gone
// once the loader returns.
bool copyInfoText(const DocumentReader& doc, const char* key, char** field) {
  const char* text = nullptr;
  if (!doc.string(key, &text)) return false;
  if (text) {
    *field = copyText(text);
    if (!*field) throw std::bad_alloc();
  }
  return true;
}

// Mode and format version are settled first, since they decide which keys are required. Then come
// the presence of the keys, the element types and the counts. The two readers depend on this
// order, because they call at() and Size() on these keys without testing them.
bool loadDocument(const rapidjson::Document& document, PLM_UserLiquid* r, CallbackFunctions* context) {
  if (!document.IsObject()) {
    KORVELLA_FATAL(context, kDocument, -2, "The document is not a JSON object");
    return false;
  }
  DocumentReader doc(document, context);
  const char* mode = nullptr;
  if (!doc.string("Mode", &mode)) return false;
  // Another Mode text is not refused; it leaves the mode the record already has, which is the
  // table mode after creation.
  if (mode && std::strcmp(mode, "Polynomial") == 0) r->mode = PLM_USERLIQUID_POLYNOMIAL;
  if (!doc.number("T_reference", &r->T_reference, kCelsius)) return false;
  // Tables put the zero of h and s there, s through ln T.
  if (r->mode != PLM_USERLIQUID_POLYNOMIAL && !(r->T_reference > 0))
    return doc.fail("The value of \"%s\" must be above 0 K", "T_reference");
  // Without the key file_format stays as it was, 0 in a new record. Values other than 2 follow the
  // older rules.
  if (doc.has("FileFormatVersion")) {
    if (!doc.at("FileFormatVersion").IsInt()) return doc.fail("The value of \"%s\" is not an integer", "FileFormatVersion");
    r->file_format = doc.at("FileFormatVersion").GetInt();
  }
  const bool version2 = r->file_format == 2;
  ViscosityKind kind;
  if (version2) {
    // In version 2 the key itself tells the kind, "nu" for kinematic and "eta" for dynamic values.
    // A "Viscosity" key could contradict it and is refused.
    kind.kinematic = doc.has("nu");
    if (doc.has("Viscosity")) return doc.fail("The key \"Viscosity\" is not used in file format version 2.");
  } else {
    // An absent "Viscosity" means dynamic values.
    const char* viscosity = nullptr;
    if (!doc.string("Viscosity", &viscosity)) return false;
    if (viscosity && std::strcmp(viscosity, "Kinematic") == 0)
      kind.kinematic = true;
    else if (viscosity && std::strcmp(viscosity, "Dynamic") != 0)
      return doc.fail(
          "The the value \"%s\" for \"Viscosity\" unknown. Valid values are \"Dynamic\" and \"Kinematic\".",
          viscosity);
  }
  if (!doc.has("rho")) return doc.fail("The key \"rho\" is missing");
  const bool table = r->mode == PLM_USERLIQUID_TABLE;
  if (table && !doc.has("T")) return doc.fail("The key \"T\" is missing");
  if (!doc.has("cp")) return doc.fail("The key \"cp\" is missing");
  if (version2) {
    if (doc.has("eta") && doc.has("nu"))
      return doc.fail(
          "Both keys \"nu\" and \"eta\" were set, please provide only one of them to set dynamic or kinematic "
          "viscosity.");
    if (!doc.has("eta") && !doc.has("nu")) return doc.fail("Neither the key \"nu\" or \"eta\" is set");
    if (kind.kinematic) kind.key = "nu";
  } else if (!doc.has("eta")) {
    return doc.fail("The key \"eta\" is missing");
  }
  if (!doc.has("lambda")) return doc.fail("The key \"lambda\" is missing");
  if (table && !doc.numbers("T")) return false;
  for (const char* key : {"rho", "cp", kind.key, "lambda"})
    if (!doc.numbers(key)) return false;
  // The cap keeps the cast from an unsigned size within int, and one above the maximum is still
  // enough for countAllowed to refuse the table.
  auto count = [&](const char* key) {
    const rapidjson::SizeType n = doc.at(key).Size();
    return n > static_cast<rapidjson::SizeType>(KORVELLA_USER_LIQUID_MAX_POINTS) ? KORVELLA_USER_LIQUID_MAX_POINTS + 1
                                                                                 : static_cast<int>(n);
  };
  r->Data_rho_n = count("rho");
  r->Data_cp_n = count("cp");
  r->Data_eta_n = count(kind.key);
  r->Data_lambda_n = count("lambda");
  if (table ? !readTables(doc, r, kind, context) : !readPolynomials(doc, r, kind)) return false;
  return copyInfoText(doc, "LiteratureReference", &r->literatureReference) &&
         copyInfoText(doc, "Description", &r->description) && copyInfoText(doc, "MediumName", &r->mediumName);
}

bool parse(rapidjson::Document& document, const char* text, size_t length, const char* function,
           CallbackFunctions* context) {
  std::string why;
  if (korvella_json::parseDocument(document, text, length, &why)) return true;
  KORVELLA_FATAL(context, function, -2, "JSON parse error: %s", why.c_str());
  return false;
}

bool readFile(const char* path, std::string& text) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // fread answers 0 at the end of the file and on an error alike; ferror tells a complete text
  // from a broken-off one.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// ---- configuration files ---------------------------------------------------------------

std::string numbered(const char* name, int i) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d", name, i);
  return text;
}

// A present key must evaluate; a missing one takes the default.
bool cfgNumber(CBuilderStructure& reader, const std::string& key, double* out, double defaultValue,
               CallbackFunctions* context) {
  *out = defaultValue;
  if (!reader.CheckString(key.c_str())) return true;
  double v = 0;
  if (!reader.SetFloat(key.c_str(), v) || !std::isfinite(v)) {
    KORVELLA_FATAL(context, kCFG, -2, "The value of %s is not a number.\n", key.c_str());
    return false;
  }
  *out = v;
  return true;
}

// Sets mode, format and equation outright, because this format describes tables of plain
// viscosities only. The record ends in the same state as after readTables: SI units, rising
// temperatures and dynamic viscosity.
bool loadConfiguration(CBuilderStructure& reader, const char* fileName, PLM_UserLiquid* r,
                       CallbackFunctions* context) {
  r->mode = PLM_USERLIQUID_TABLE;
  r->file_format = 0;
  r->viscosityEquation = 0;
  char* viscosity = nullptr;
  reader.SetString("Viscosity", viscosity);
  // Takes over the string the reader allocated, so the returns below free it, while the plain
  // pointer stays usable for the message.
  std::unique_ptr<char, decltype(&std::free)> viscosityText(viscosity, &std::free);
  bool kinematic = false;
  if (viscosity) {
    if (std::strcmp(viscosity, "Kinematic") == 0) {
      kinematic = true;
    } else if (std::strcmp(viscosity, "Dynamic") != 0) {
      KORVELLA_FATAL(context, kCFG, -2,
                     "The the value \"%s\" for \"Viscosity\" unknown. Valid values are \"Dynamic\" and \"Kinematic\".",
                     viscosity);
      return false;
    }
  }
  char* unit = nullptr;
  reader.SetString("TemperatureUnit", unit);
  const double offset = unit && std::strcmp(unit, "degC") == 0 ? kCelsius : 0;
  std::free(unit);
  const char* countKeys[4] = {"NumberOfPointsForDensity", "NumberOfPointsForHeatCapacity",
                              "NumberOfPointsForViscosity", "NumberOfPointsForConductivity"};
  const char* factorKeys[4] = {"DensityFactorToSIUnit", "HeatCapacityFactorToSIUnit", "ViscosityFactorToSIUnit",
                               "ConductivityFactorToSIUnit"};
  for (int which = 0; which < 4; ++which) {
    Table t = tableOf(r, which);
    double count = 0, factor = 1;
    if (!cfgNumber(reader, countKeys[which], &count, 0, context)) return false;
    // The rounded count is what gets tested and used: 4.6 asks for 5 points. A missing key gives
    // the default 0, which lies below the minimum.
    if (!countAllowed(std::round(count))) {
      KORVELLA_FATAL(context, kCFG, -2, "The table \"%s\" needs between %d and %d points, %s is %g.\n", t.name,
                     KORVELLA_USER_LIQUID_MIN_POINTS, KORVELLA_USER_LIQUID_MAX_POINTS, countKeys[which], count);
      return false;
    }
    if (!cfgNumber(reader, factorKeys[which], &factor, 1, context)) return false;
    if (!(factor > 0)) {
      KORVELLA_FATAL(context, kCFG, -2, "The value of %s must be above 0.\n", factorKeys[which]);
      return false;
    }
    const int n = static_cast<int>(std::round(count));
    *t.n = n;
    *t.T = allocate(n);
    *t.values = allocate(n);
    *t.second = allocate(n);
    if (!*t.T || !*t.values || !*t.second) throw std::bad_alloc();
    const std::string ownKey = std::string(t.name) + "_T";
    // Keys in the file count from 1 and the arrays from 0. Messages that name a key therefore show
    // 1 for the first point, and those with brackets show 0.
    for (int i = 1; i <= n; ++i) {
      double v = 0, T = 0;
      // A point the count promises and the file does not give is named as
      // missing (read as 0 it would pass for a wrong value).
      const std::string valueKey = numbered(t.name, i), ownT = numbered(ownKey.c_str(), i), sharedT = numbered("T", i);
      if (!reader.CheckString(valueKey.c_str())) {
        KORVELLA_FATAL(context, kCFG, -2, "The key %s is missing: the table \"%s\" has %d points.\n",
                       valueKey.c_str(), t.name, n);
        return false;
      }
      // One source of temperature per point is enough, and a table may mix them: "cp_T2" for its
      // second point and the shared "T3" for its third.
      if (!reader.CheckString(ownT.c_str()) && !reader.CheckString(sharedT.c_str())) {
        KORVELLA_FATAL(context, kCFG, -2, "The temperature of %s is missing: neither %s nor %s is given.\n",
                       valueKey.c_str(), ownT.c_str(), sharedT.c_str());
        return false;
      }
      if (!cfgNumber(reader, valueKey, &v, 0, context)) return false;
      if (!cfgNumber(reader, ownT, &T, 0, context)) return false;
      if (T == 0 && !cfgNumber(reader, sharedT, &T, 0, context)) return false;
      (*t.values)[i - 1] = v * factor;
      (*t.T)[i - 1] = T + offset;
      // Tested after scaling, because the factor can make a finite value overflow or shrink to 0.
      if (!((*t.values)[i - 1] > 0) || !std::isfinite((*t.values)[i - 1])) {
        KORVELLA_FATAL(context, kCFG, -2, "The value of %s[%d] is not above 0.\n", t.name, i - 1);
        return false;
      }
      if ((*t.T)[i - 1] < 0) {
        KORVELLA_FATAL(context, kCFG, -2, "The value of %s[%d] is below 0 K", ownKey.c_str(), i - 1);
        return false;
      }
    }
    // The same pair of zeroed offset arrays that readTables makes, one entry per heat-capacity
    // point.
    if (which == 1) {
      r->Data_h_offset = allocate(n);
      r->Data_s_offset = allocate(n);
      if (!r->Data_h_offset || !r->Data_s_offset) throw std::bad_alloc();
    }
  }
  if (!validateTables(r, kCFG, context) || !finishViscosity(r, kinematic, kCFG, context)) return false;
  // No key for the reference temperature is read from this format, so it is fixed at 0 °C.
  r->T_reference = kCelsius;
  if (fileName) {
    r->fileName = copyText(fileName);
    if (!r->fileName) throw std::bad_alloc();
  }
  return true;
}

// ---- the data source -------------------------------------------------------------------

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The entries of folder equal to name without regard to case.
std::vector<std::string> matchingEntries(const char* folder, const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder);
  if (!dir) return found;
  const std::string wanted = upper(name);
  // Keeps the spelling found on disk, which is needed to open the file where the file system
  // distinguishes case.
  while (dirent* entry = readdir(dir))
    if (upper(entry->d_name) == wanted) found.emplace_back(entry->d_name);
  closedir(dir);
  // readdir promises no order; sorting makes the message about ambiguous files name the same two
  // each time.
  std::sort(found.begin(), found.end());
  return found;
}

bool opens(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

enum class Source { none, json, cfg };

// The data-folder file of a medium: Liquid_<NAME>.json before .cfg, the
// name matched without regard to case.
Source dataFolderFile(const char* medium, std::string& path, CallbackFunctions* context) {
  const char* folder = Gb_getDataPath();
  if (!folder) {
    KORVELLA_FATAL(context, kConstruct, -2, "There is no data folder to read the user liquid %s from.\n", medium);
    return Source::none;
  }
  // An empty result means that nothing of the medium's name can go into a file name.
  const std::string safe = Korvella::safeFileNamePart(medium);
  if (safe.empty()) {
    KORVELLA_FATAL(context, kConstruct, -2, "The medium \"%s\" cannot name a user liquid file.\n", medium);
    return Source::none;
  }
  const std::string base = "Liquid_" + safe;
  for (const char* extension : {".json", ".cfg"}) {
    const std::vector<std::string> found = matchingEntries(folder, base + extension);
    // Two spellings such as Liquid_Oil.json and Liquid_OIL.json stop the search instead of letting
    // one win, and the .cfg file is then not tried.
    if (found.size() > 1) {
      KORVELLA_FATAL(context, kConstruct, -2,
                     "The files %s and %s in %s differ only in case; the user liquid %s is ambiguous.\n",
                     found[0].c_str(), found[1].c_str(), folder, medium);
      return Source::none;
    }
    // A .json file that is there but cannot be opened does not end the search; the .cfg file is
    // tried next.
    if (found.size() == 1 && opens(std::string(folder) + "/" + found[0])) {
      path = std::string(folder) + "/" + found[0];
      // The character after the dot is enough to tell ".json" from ".cfg".
      return extension[1] == 'j' ? Source::json : Source::cfg;
    }
  }
  KORVELLA_FATAL(context, kConstruct, -2, "File %s cannot be opened\n", (std::string(folder) + "/" + base + ".json").c_str());
  return Source::none;
}

// The medium name selects the source: "PATH" reads the file given by FILENAME, "STRING" reads the
// text given by CONTENT, and other names are looked up in the data folder. The caller owns the
// record; a refused one is destroyed here and null returned.
PLM_UserLiquid* loadRecord(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  const char* medium = component->medium ? component->medium : "";
  PLM_UserLiquid* r = PLM_UserLiquid_create();
  if (!r) return nullptr;
  bool ok = false;
  if (std::strcmp(medium, "PATH") == 0) {
    const char* file = component->getStringParameter(component, "FILENAME", 1, context);
    if (!file) {
      ok = false;
    } else if (!opens(file)) {
      KORVELLA_FATAL(context, kConstruct, -2, "File %s cannot be opened\n", file);
    } else if (!(ok = PLM_UserLiquid_loadJSONFile(file, r, context))) {
      KORVELLA_FATAL(context, kConstruct, -2, "Failed to parse the json file %s.\n", file);
    }
  } else if (std::strcmp(medium, "STRING") == 0) {
    const char* content = component->getStringParameter(component, "CONTENT", 0, context);
    if (!content) {
      KORVELLA_FATAL(context, kConstruct, -2, "Please set the json content with the parameter \"content\"\n");
    } else if (!(ok = PLM_UserLiquid_loadJSONString(content, r, context))) {
      KORVELLA_FATAL(context, kConstruct, -2, "Failed to parse the json content.\n");
    }
  } else {
    std::string path;
    switch (dataFolderFile(medium, path, context)) {
      case Source::json:
        if (!(ok = PLM_UserLiquid_loadJSONFile(path.c_str(), r, context)))
          KORVELLA_FATAL(context, kConstruct, -2, "Failed to parse the json file %s.\n", path.c_str());
        break;
      case Source::cfg:
        ok = PLM_UserLiquid_loadCFG(path.c_str(), r, context);
        break;
      // Nothing to report here, since dataFolderFile has already given the reason.
      case Source::none:
        break;
    }
  }
  if (!ok) {
    PLM_UserLiquid_destroy(&r->base);
    return nullptr;
  }
  return r;
}

}  // namespace

// calloc leaves the array and text pointers null and the counts 0, which lets
// PLM_UserLiquid_destroy take a record at any stage of loading. It also makes std::free the
// matching release.
PLM_UserLiquid* PLM_UserLiquid_create() {
  auto* r = static_cast<PLM_UserLiquid*>(std::calloc(1, sizeof(PLM_UserLiquid)));
  if (!r) return nullptr;
  PureLiquidModel_initialize(&r->base);
  r->base.mediumIndex = -1;
  r->base.name = "UserLiquid";
  r->base.destroy = PLM_UserLiquid_destroy;
  r->mode = PLM_USERLIQUID_TABLE;
  r->viscosityEquation = 0;
  r->T_reference = kCelsius;
  return r;
}

// Exceptions such as std::bad_alloc can leave this function, so callers other than
// PLM_UserLiquid_load must be ready for them. The record should be new from PLM_UserLiquid_create,
// because the readers store arrays without freeing earlier ones.
bool PLM_UserLiquid_loadJSONString(const char* text, PLM_UserLiquid* record, CallbackFunctions* context) {
  if (!text || !record) return false;
  rapidjson::Document document;
  if (!parse(document, text, std::strlen(text), "PLM_UserLiquid_loadJSONString", context)) return false;
  return loadDocument(document, record, context);
}

bool PLM_UserLiquid_loadJSONFile(const char* path, PLM_UserLiquid* record, CallbackFunctions* context) {
  if (!path || !record) return false;
  std::string text;
  // An unreadable file is refused without a message of its own; loadRecord reports the failure
  // with the path.
  if (!readFile(path, text)) return false;
  rapidjson::Document document;
  if (!parse(document, text.c_str(), text.size(), "PLM_UserLiquid_loadJSONFile", context)) return false;
  std::free(record->fileName);
  // Kept even if the document is refused afterwards. PLM_UserLiquid_getInfoStruct shows this path
  // when the document gives no MediumName.
  record->fileName = copyText(path);
  if (!record->fileName) throw std::bad_alloc();
  return loadDocument(document, record, context);
}

bool PLM_UserLiquid_loadCFG(const char* path, PLM_UserLiquid* record, CallbackFunctions* context) {
  if (!path || !record) return false;
  CBuilderStructure reader(path, context);
  return loadConfiguration(reader, path, record, context);
}

// fileName is only copied into the record and may be null; no file is opened under that name.
bool PLM_UserLiquid_loadCFGText(const char* text, const char* fileName, PLM_UserLiquid* record,
                                CallbackFunctions* context) {
  if (!text || !record) return false;
  CBuilderStructure reader(context);
  reader.Initialize(text);
  return loadConfiguration(reader, fileName, record, context);
}

// Null stands for each kind of failure, whether a check refused the data or an exception was
// caught.
PLM_UserLiquid* PLM_UserLiquid_load(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  if (!component) return nullptr;
  // A wrong type that slipped past the checks, or memory running out: no
  // liquid, never an exception into the caller.
  try {
    return loadRecord(component, context);
  } catch (...) {
    return nullptr;
  }
}

// Tests the library name alone; whether the medium can be read shows only when it is constructed.
// A match is recorded by writing the identifier into customModelInfo.
int PLM_UserLiquid_thisModelMightBeApplicable(Korvella_CMediumInformation* component) {
  if (!component || !component->library || std::strcmp(component->library, "KORVELLAUSER") != 0) return 0;
  component->customModelInfo->setDouble(component->customModelInfo, kKeyPureLiquidModelIdentifier, PLM_ID_USER);
  return 1;
}

// The caller owns the returned model. Its destroy function frees the whole record, of which the
// model is a part.
PureLiquidModel* PLM_UserLiquid_construct(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  PLM_UserLiquid* r = PLM_UserLiquid_load(component, context);
  if (!r) return nullptr;
  // A liquid that loaded can still be refused here, and its record must then be released before
  // returning.
  if (!PLM_UserLiquid_prepare(r, context)) {
    PLM_UserLiquid_destroy(&r->base);
    return nullptr;
  }
  // Set again after the preparation, so that releasing the model surely frees the record's arrays
  // as well.
  r->base.destroy = PLM_UserLiquid_destroy;
  PLM_UserLiquid_checkForExport(r, component, context);
  return &r->base;
}

// model must be the base of a PLM_UserLiquid, because the cast below does not test it. A null
// model gives a cleared destination.
LiquidInfoStruct* PLM_UserLiquid_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* model) {
  if (!destination) return destination;
  LiquidInfoStruct_clear(destination);
  if (!model) return destination;
  const auto* r = reinterpret_cast<const PLM_UserLiquid*>(model);
  // Prefers the name given in the document, then the file path, and falls back to a fixed name, as
  // for a text without MediumName.
  const char* name = r->mediumName ? r->mediumName : r->fileName ? r->fileName : "UserLiquid";
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, name);
  LiquidInfoStruct_setText(destination->displayName, sizeof destination->displayName, "");
  LiquidInfoStruct_setText(destination->library, sizeof destination->library, "Korvella User Liquid");
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature, "unpublished");
  LiquidInfoStruct_setText(destination->description, sizeof destination->description,
                           r->description ? r->description : "");
  LiquidInfoStruct_setText(destination->source, sizeof destination->source,
                           r->literatureReference ? r->literatureReference : "");
  // The first pair comes from the model base, the data pair from the record's own fields.
  destination->T_min = model->T_min;
  destination->T_max = model->T_max;
  destination->T_min_data = r->T_min;
  destination->T_max_data = r->T_max;
  destination->xi_min = 0;
  destination->xi_max = 1;
  return destination;
}

// Takes null and half-filled records, since std::free ignores null. The cast requires base to be
// the first member of PLM_UserLiquid. A new array or text field in the record must be added to the
// lists below, or it is leaked.
void PLM_UserLiquid_destroy(PureLiquidModel* model) {
  if (!model) return;
  auto* r = reinterpret_cast<PLM_UserLiquid*>(model);
  for (double* array : {r->Data_rho_T, r->Data_rho, r->Data_rho_2, r->Data_cp_T, r->Data_cp, r->Data_cp_2,
                        r->Data_h_offset, r->Data_s_offset, r->Data_eta_T, r->Data_eta, r->Data_eta_2,
                        r->Data_lambda_T, r->Data_lambda, r->Data_lambda_2})
    std::free(array);
  for (char* text : {r->mediumName, r->description, r->literatureReference, r->fileName}) std::free(text);
  std::free(r);
}
