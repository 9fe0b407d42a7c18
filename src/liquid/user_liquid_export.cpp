// A user liquid written out as a C header with its prepared data, a setup
// function and a registration chain, and the registry of liquids a build
// compiled in from such headers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "foundation/table_file.h"
#include "liquid/user_liquid.h"

namespace {

constexpr const char* kCheck = "PLM_UserLiquid_checkForExport";
constexpr const char* kExport = "PLM_UserLiquid_exportSourceCode";

// The arrays of the header in their order: the record's field and the
// array's name in the header.
constexpr const char* kArrayFields[14] = {"Data_rho_T",    "Data_rho",      "Data_rho_2",    "Data_cp_T",
                                          "Data_cp",       "Data_cp_2",     "Data_h_offset", "Data_s_offset",
                                          "Data_eta_T",    "Data_eta",      "Data_eta_2",    "Data_lambda_T",
                                          "Data_lambda",   "Data_lambda_2"};

// Skips the five characters of "Data_" and puts the rest behind the header's prefix, so
// "Data_rho_T" becomes "Korvella_ULI_XX_data_rho_T". A field name must therefore begin with
// "Data_". The XX stays in the name until PLM_UserLiquid_sourceCode replaces it with the
// identifier.
std::string arrayName(const char* field) {
  std::string name = std::string("Korvella_ULI_XX_data_") + (field + 5);
  return name;
}

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Builds the header text with two kinds of marks: XXDATA_ followed by a field name stands for a
// value, and a bare XX stands for the liquid's identifier. A mark added here needs a matching
// replacement in PLM_UserLiquid_sourceCode, otherwise the final XX pass turns it into an undefined
// name in the header.
std::string buildTemplate() {
  std::string t = "\n";
  for (const char* field : kArrayFields)
    t += "static const double " + arrayName(field) + "[] = XXDATA_" + field + ";\n";
  t += "\n\n";
  t += "struct PLM_UserLiquid* setup_KorvellaUserLiquid_XX()\n{\n";
  t += "\tint i;\n";
  t += "\tstruct PLM_UserLiquid* self=  (struct PLM_UserLiquid*)calloc(sizeof(struct PLM_UserLiquid), 1);\n\n";
  t += "\tself->mode = XXDATA_mode;\n\tself->file_format = XXDATA_file_format;\n\n";
  t += "\tself->T_max = XXDATA_T_max;\n\tself->T_min = XXDATA_T_min;\n\tself->T_base = XXDATA_T_base;\n";
  t += "\tself->T_reference = XXDATA_T_reference;\n\tself->viscosityEquation = XXDATA_viscosityEquation;\n\n";
  t += "\tself->Data_rho_n = XXDATA_Data_rho_n;\n\tself->Data_cp_n = XXDATA_Data_cp_n;\n";
  t += "\tself->Data_eta_n = XXDATA_Data_eta_n;\n\tself->Data_lambda_n = XXDATA_Data_lambda_n;\n\n";
  t += "\t// interpolation\n";
  // The widths are those of the longest names, 13 for "Data_h_offset" and 29 for its array with XX
  // still in it, so the assignments line up in the template.
  for (const char* field : kArrayFields)
    t += "\tself->" + padded(field, 13) + " = (double*) " + padded(arrayName(field), 29) + ";\n";
  t += "\n";
  // The two offset arrays become heap copies that replace the pointers set by the loop above.
  // UserLiquidSourceCode_destroy frees these two, while the other array pointers keep referring to
  // static data.
  t += "\tself->Data_h_offset = (double*)calloc(sizeof(double), self->Data_cp_n);\n";
  t += "\tself->Data_s_offset = (double*)calloc(sizeof(double), self->Data_cp_n);\n";
  t += "\tfor (i = 0; i < self->Data_cp_n; ++i)\n\t{\n";
  t += "\t\tself->Data_h_offset[i] = Korvella_ULI_XX_data_h_offset[i];\n";
  t += "\t\tself->Data_s_offset[i] = Korvella_ULI_XX_data_s_offset[i];\n";
  t += "\t}\n\n\treturn self;\n}\n\n\n\n";
  t += "///Korvella User Liquid Initializer\n";
  // The macro in this body expands to what the headers included before have put into it. With
  // headers A and then B, the function of B calls that of A and registers A, and the macro
  // afterwards calls the function of B and registers B. The liquids so enter the registry in the
  // order of inclusion.
  t += "void Korvella_ULI_KorvellaUserLiquid_XX() {\n\tKORVELLA_ULI_REGISTERMEDIUMS\n}\n";
  t += "#undef KORVELLA_ULI_REGISTERMEDIUMS\n";
  // The redefinition has to follow the function above, which needs the previous value of the
  // macro. Each line of the macro but the last ends in a backslash so that the definition
  // continues.
  t += "#define KORVELLA_ULI_REGISTERMEDIUMS\\\n";
  t += "\tKorvella_ULI_KorvellaUserLiquid_XX();\\\n";
  // The registry has 100 places; a build with more headers keeps the first.
  t += "\tif (Korvella_ULI_MediumNameCounter < 100) {\\\n";
  t += "\tKorvella_ULI_constructPointers[Korvella_ULI_MediumNameCounter] = &setup_KorvellaUserLiquid_XX;\\\n";
  t += "\tKorvella_ULI_MediumNames[Korvella_ULI_MediumNameCounter] = \"{LiquidFilename}\";\\\n";
  t += "\tKorvella_ULI_MediumNameCounter++; }\n\n\n";
  return t;
}

// The template is built on the first call and shared afterwards, so callers have to work on a
// copy.
const std::string& sourceTemplate() {
  static const std::string text = buildTemplate();
  return text;
}

// Writes one digit before the point and 15 after it, so 0.5 becomes 5.000000000000000e-01. The
// longest finite value takes 23 characters, well within the buffer.
std::string formatReal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15e", value);
  return text;
}

// Gives a C initializer such as {1.000000000000000e+00, 2.000000000000000e+00}. A count of zero or
// less gives {}.
std::string formatArray(const double* values, int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += formatReal(values[i]);
  }
  return text + "}";
}

// The table name as the content of a C string literal.
std::string escaped(const char* name) {
  std::string out;
  // The bytes are taken as unsigned so that those from 0x80 up compare as large values and print
  // as three octal digits, not as negative numbers.
  for (const unsigned char c : std::string(name)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void registerCompiledInLiquids();

}  // namespace

void replaceAllStrings(std::string& text, const std::string& search, const std::string& replacement) {
  // An empty search text is found at every position, so without this return the loop would not
  // end.
  if (search.empty()) return;
  size_t at = 0;
  while ((at = text.find(search, at)) != std::string::npos) {
    text.replace(at, search.size(), replacement);
    // Continues behind the inserted text. A replacement that contains the search text is therefore
    // not replaced again, and the loop ends.
    at += replacement.size();
  }
}

void replaceAllStrings(std::string& text, const std::string& search, int value) {
  replaceAllStrings(text, search, std::to_string(value));
}

void replaceAllStrings(std::string& text, const std::string& search, double value) {
  replaceAllStrings(text, search, formatReal(value));
}

void replaceAllStrings(std::string& text, const std::string& search, const double* values, int count) {
  // A null array is written as {} whatever count comes with it.
  replaceAllStrings(text, search, formatArray(values, values ? count : 0));
}

// Fills a copy of the template and returns it, or an empty string when the name yields no
// identifier or there is no record. The order of the replacements matters, because some marks are
// the beginning of others and all of them begin with XX.
std::string PLM_UserLiquid_sourceCode(const char* tableName, const PLM_UserLiquid* r) {
  const std::string identifier = Korvella::cIdentifier(tableName);
  if (identifier.empty() || !r) return {};
  std::string text = sourceTemplate();
  // The counts go before the arrays: replacing XXDATA_Data_rho first would also hit
  // XXDATA_Data_rho_n and leave an initializer followed by _n.
  replaceAllStrings(text, "XXDATA_Data_rho_n", r->Data_rho_n);
  replaceAllStrings(text, "XXDATA_Data_cp_n", r->Data_cp_n);
  replaceAllStrings(text, "XXDATA_Data_eta_n", r->Data_eta_n);
  replaceAllStrings(text, "XXDATA_Data_lambda_n", r->Data_lambda_n);
  replaceAllStrings(text, "XXDATA_T_min", r->T_min);
  replaceAllStrings(text, "XXDATA_T_max", r->T_max);
  replaceAllStrings(text, "XXDATA_T_base", r->T_base);
  replaceAllStrings(text, "XXDATA_T_reference", r->T_reference);
  replaceAllStrings(text, "XXDATA_viscosityEquation", r->viscosityEquation);
  replaceAllStrings(text, "XXDATA_mode", r->mode);
  replaceAllStrings(text, "XXDATA_file_format", r->file_format);
  struct Own {
    const char* search;
    const double* values;
    int count;
  };
  // These are the arrays that a polynomial record writes as NULL. The value arrays and the two
  // offset arrays are written in both modes and follow further down.
  const Own own[8] = {{"XXDATA_Data_rho_T", r->Data_rho_T, r->Data_rho_n},
                      {"XXDATA_Data_rho_2", r->Data_rho_2, r->Data_rho_n},
                      {"XXDATA_Data_cp_T", r->Data_cp_T, r->Data_cp_n},
                      {"XXDATA_Data_cp_2", r->Data_cp_2, r->Data_cp_n},
                      {"XXDATA_Data_eta_T", r->Data_eta_T, r->Data_eta_n},
                      {"XXDATA_Data_eta_2", r->Data_eta_2, r->Data_eta_n},
                      {"XXDATA_Data_lambda_T", r->Data_lambda_T, r->Data_lambda_n},
                      {"XXDATA_Data_lambda_2", r->Data_lambda_2, r->Data_lambda_n}};
  if (r->mode == PLM_USERLIQUID_POLYNOMIAL) {
    // An array cannot be initialized with NULL, so its declaration is turned into a pointer first.
    // Skipping the 12 characters of "XXDATA_Data_" leaves "rho_T", and "double
    // Korvella_ULI_XX_data_rho_T[]" becomes "double *Korvella_ULI_XX_data_rho_T". The search
    // relies on XX still being in the text.
    for (const Own& o : own) {
      const std::string array = std::string("Korvella_ULI_XX_data_") + (o.search + 12);
      replaceAllStrings(text, "double " + array + "[]", "double *" + array);
    }
    for (const Own& o : own) replaceAllStrings(text, o.search, std::string("NULL"));
  } else {
    for (const Own& o : own) replaceAllStrings(text, o.search, o.values, o.count);
  }
  // These short marks are beginnings of the _T, _2 and _n marks, so they may be replaced only
  // after those are gone.
  replaceAllStrings(text, "XXDATA_Data_rho", r->Data_rho, r->Data_rho_n);
  replaceAllStrings(text, "XXDATA_Data_cp", r->Data_cp, r->Data_cp_n);
  replaceAllStrings(text, "XXDATA_Data_eta", r->Data_eta, r->Data_eta_n);
  replaceAllStrings(text, "XXDATA_Data_lambda", r->Data_lambda, r->Data_lambda_n);
  // Both offset arrays have one entry per heat capacity entry, the same count that the generated
  // setup function copies.
  replaceAllStrings(text, "XXDATA_Data_h_offset", r->Data_h_offset, r->Data_cp_n);
  replaceAllStrings(text, "XXDATA_Data_s_offset", r->Data_s_offset, r->Data_cp_n);
  replaceAllStrings(text, "{LiquidFilename}", escaped(tableName));
  // Has to come last: an earlier pass would break up the XXDATA_ marks, and their values would
  // find nothing to replace.
  replaceAllStrings(text, "XX", identifier);
  return text;
}

bool PLM_UserLiquid_exportSourceCode(const char* tableName, const PLM_UserLiquid* r, CallbackFunctions* context) {
  if (!r || !tableName) return false;
  // The template has no line for this field, so a generated record would hold it as zero and lose
  // the polynomial.
  if (r->kinematicPolynomial) {
    KORVELLA_FATAL(context, kExport, -2,
                   "A user liquid with a kinematic viscosity polynomial cannot be exported as source code.\n");
    return false;
  }
  const std::string identifier = Korvella::cIdentifier(tableName);
  if (identifier.empty()) {
    KORVELLA_FATAL(context, kExport, -2, "The table name \"%s\" gives no name for the source code.\n", tableName);
    return false;
  }
  const char* folder = Gb_getDataPath();
  if (!folder) {
    KORVELLA_FATAL(context, kExport, -2, "There is no data folder to write the source code of %s to.\n", tableName);
    return false;
  }
  const std::string path = std::string(folder) + "/KorvellaLiquid_" + identifier + ".h";
  const std::string text = PLM_UserLiquid_sourceCode(tableName, r);
  Korvella::AtomicFileWriter writer;
  FILE* file = writer.open(path);
  // The steps run in this order and stop at the first failure, so the file is committed only after
  // the whole text was written.
  const bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size() && writer.commit();
  if (!ok) KORVELLA_FATAL(context, kExport, -2, "The source code file %s could not be written.\n", path.c_str());
  return ok;
}

void PLM_UserLiquid_checkForExport(PLM_UserLiquid* record, Korvella_CMediumInformation* component,
                                   CallbackFunctions* context) {
  if (!record || !component) return;
  // Without the parameter EXPORT_CODE the default 0 applies and nothing is written.
  if (!component->getBooleanParameterValue(component, "EXPORT_CODE", 0)) return;
  const char* tableName = component->getStringParameter(component, "TABLENAME", 0, context);
  if (!tableName) {
    KORVELLA_FATAL(context, kCheck, -2,
                   "To export source code, a table name (TableName=...) has to be given as parameter.\n\n");
    return;
  }
  // The result can be dropped: neither argument is null here, and the remaining failures are
  // reported by the export function itself.
  PLM_UserLiquid_exportSourceCode(tableName, record, context);
}

// ---- registry ------------------------------------------------------------------------

const char* Korvella_ULI_MediumNames[KORVELLA_ULI_MAX_MEDIUMS];
Korvella_ULI_setupFunction Korvella_ULI_constructPointers[KORVELLA_ULI_MAX_MEDIUMS];
// Number of places in use, and the index at which the generated macro writes the name and the
// setup function before counting up. Both arrays must stay in step.
int Korvella_ULI_MediumNameCounter = 0;

// A build compiles exported headers in by naming a file that includes them
// (-DKORVELLA_USER_LIQUID_HEADERS="path"); each header extends the macro.
#define KORVELLA_ULI_REGISTERMEDIUMS
#ifdef KORVELLA_USER_LIQUID_HEADERS
#include KORVELLA_USER_LIQUID_HEADERS
#endif

namespace {
// Stands below the inclusion because the macro expands here to the call and registration of the
// last header, which reach back through the earlier ones. Without headers the body is empty.
void registerCompiledInLiquids() { KORVELLA_ULI_REGISTERMEDIUMS }
}  // namespace

PureLiquidModel* getSourceCodeUserLiquid(const char* name) {
  static std::once_flag registered;
  // Registration appends to the arrays, so a second run would enter the liquids twice. It comes
  // before the null check, so a call with a null name also fills the registry.
  std::call_once(registered, registerCompiledInLiquids);
  if (!name) return nullptr;
  // The first entry with the name decides: a later one of the same name is not reached, even if
  // the first cannot be constructed.
  for (int i = 0; i < Korvella_ULI_MediumNameCounter && i < KORVELLA_ULI_MAX_MEDIUMS; ++i) {
    if (!Korvella_ULI_MediumNames[i] || std::strcmp(Korvella_ULI_MediumNames[i], name) != 0) continue;
    // Each successful call makes a new record, which the holder releases through its destroy
    // function.
    PLM_UserLiquid* r = Korvella_ULI_constructPointers[i] ? Korvella_ULI_constructPointers[i]() : nullptr;
    if (!r) return nullptr;
    if (!r->Data_h_offset || !r->Data_s_offset) {
      std::free(r->Data_h_offset);
      std::free(r->Data_s_offset);
      std::free(r);
      return nullptr;
    }
    PureLiquidModel_initialize(&r->base);
    PLM_UserLiquid_installOperations(r);
    // Set after the two calls above so that neither can leave a different destroy function in
    // place. The record must end up with the one that spares the static arrays.
    r->base.destroy = UserLiquidSourceCode_destroy;
    return &r->base;
  }
  return nullptr;
}

void UserLiquidSourceCode_destroy(PureLiquidModel* model) {
  if (!model) return;
  // Valid only while base is the first member of PLM_UserLiquid, since the model pointer handed
  // out is the address of base.
  auto* r = reinterpret_cast<PLM_UserLiquid*>(model);
  // Frees just the offset arrays and the record. The other array pointers refer to static data of
  // the generated header or are null, and passing static data to free is undefined, so a record
  // with heap-allocated tables needs a different destroy function.
  std::free(r->Data_h_offset);
  std::free(r->Data_s_offset);
  std::free(r);
}
