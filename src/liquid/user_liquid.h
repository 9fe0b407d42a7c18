// User liquids: a pure liquid whose data the user supplies at run time, as a
// JSON document (a file of the data folder, a named file or text in the
// medium name) or as an older configuration file, in table form (natural
// cubic splines over temperature) or as polynomials. Enthalpy and entropy
// always follow from the heat capacity. A loaded liquid can be written out
// as a C header that a build compiles in; such headers register their
// liquids in a small registry that records can be created from by name.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "liquid/liquid_models.h"

// Limits the loaders hold documents to: the table evaluation needs two points,
// and the entropy of a polynomial heat capacity is re-expanded into the
// record's coefficient area.
inline constexpr int KORVELLA_USER_LIQUID_MIN_POINTS = 2;
inline constexpr int KORVELLA_USER_LIQUID_MAX_POINTS = 100000;
inline constexpr int KORVELLA_USER_LIQUID_MAX_CP_COEFFICIENTS = KORVELLA_LIQUID_COEFFICIENT_LENGTH;

// The liquid record: a PureLiquidModel head (the record is handed out as that)
// followed by the data. Every value is SI, every temperature K. In table mode
// the _T arrays hold rising temperatures and the _2 arrays the spline second
// derivatives; in polynomial mode the _T and _2 arrays are NULL and
// coefficient k multiplies (T - T_base)^k.
struct PLM_UserLiquid {
  PureLiquidModel base;
  int Data_rho_n;
  double* Data_rho_T;
  double* Data_rho;
  double* Data_rho_2;
  int Data_cp_n;
  double* Data_cp_T;
  double* Data_cp;
  double* Data_cp_2;
  double* Data_h_offset;  // per-interval constants of h (table); [0] the constant (polynomial)
  double* Data_s_offset;
  int Data_eta_n;
  double* Data_eta_T;
  double* Data_eta;  // ln of the viscosity when viscosityEquation is 1
  double* Data_eta_2;
  int Data_lambda_n;
  double* Data_lambda_T;
  double* Data_lambda;
  double* Data_lambda_2;
  double T_reference;  // h = s = 0 there (table mode)
  char* mediumName;
  char* description;
  char* literatureReference;
  char* fileName;
  double T_base;
  int mode;         // 0 table, 1 polynomial
  int file_format;  // the document's format version, 0 when not given
  double T_min;     // limits of a polynomial document; 0 for tables
  double T_max;
  int viscosityEquation;  // 1: the viscosity data describe its logarithm
  // Polynomial documents with kinematic data: the viscosity polynomial gives
  // m2/s and eta is rho times it.
  int kinematicPolynomial;
};
static_assert(offsetof(PLM_UserLiquid, base) == 0);

enum PLM_UserLiquidMode : int { PLM_USERLIQUID_TABLE = 0, PLM_USERLIQUID_POLYNOMIAL = 1 };

int PLM_UserLiquid_thisModelMightBeApplicable(Korvella_CMediumInformation* component);
PureLiquidModel* PLM_UserLiquid_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);

// Loading steps, exposed for the tests and the fuzz target. The loaders fill
// a record PLM_UserLiquid_create made; false refuses the data with a message.
PLM_UserLiquid* PLM_UserLiquid_load(Korvella_CMediumInformation* component, CallbackFunctions* context);
PLM_UserLiquid* PLM_UserLiquid_create();
bool PLM_UserLiquid_loadJSONFile(const char* path, PLM_UserLiquid* record, CallbackFunctions* context);
bool PLM_UserLiquid_loadJSONString(const char* text, PLM_UserLiquid* record, CallbackFunctions* context);
bool PLM_UserLiquid_loadCFG(const char* path, PLM_UserLiquid* record, CallbackFunctions* context);
// The same as loadCFG on configuration text instead of a file.
bool PLM_UserLiquid_loadCFGText(const char* text, const char* fileName, PLM_UserLiquid* record,
                                CallbackFunctions* context);
// Splines, integration constants and operations of the record's mode; the
// head's limits. False (with a message) when the prepared data are not finite.
bool PLM_UserLiquid_prepare(PLM_UserLiquid* record, CallbackFunctions* context);
// The operations of the record's mode, its head's limits and identity, for
// data already prepared (splines and constants in place).
void PLM_UserLiquid_installOperations(PLM_UserLiquid* record);

LiquidInfoStruct* PLM_UserLiquid_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* model);
void PLM_UserLiquid_destroy(PureLiquidModel* model);

// Closed-form integrals of one interval k of a cubic spline of cp: the
// enthalpy and the entropy, each plus that interval's constant.
extern "C" double NR_splint_h_index(const double* x, const double* y, const double* y2, const double* constants,
                                    int k, double* result, double T);
extern "C" double NR_splint_s_index(const double* x, const double* y, const double* y2, const double* constants,
                                    int k, double* result, double T);

// The twelve operations of both modes.
double PLM_UserLiquid_rho(PureLiquidModel* model, double T);
double PLM_UserLiquid_cp(PureLiquidModel* model, double T);
double PLM_UserLiquid_h(PureLiquidModel* model, double T);
double PLM_UserLiquid_s(PureLiquidModel* model, double T);
double PLM_UserLiquid_eta(PureLiquidModel* model, double T, double rho);
double PLM_UserLiquid_detadT(PureLiquidModel* model, double T, double rho, double drhodT, double eta);
double PLM_UserLiquid_exp_eta(PureLiquidModel* model, double T, double rho);
double PLM_UserLiquid_exp_detadT(PureLiquidModel* model, double T, double rho, double drhodT, double eta);
double PLM_UserLiquid_lambda(PureLiquidModel* model, double T);
double PLM_UserLiquid_dlambdadT(PureLiquidModel* model, double T);
double PLM_UserLiquid_beta(PureLiquidModel* model, double T, double rho);
double PLM_UserLiquid_drhodT(PureLiquidModel* model, double T);
double PLM_UserLiquid_d2rhodT2(PureLiquidModel* model, double T);
double PLM_UserLiquid_dcpdT(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_rho(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_cp(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_h(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_s(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_eta(PureLiquidModel* model, double T, double rho);
double PLM_UserLiquid_poly_detadT(PureLiquidModel* model, double T, double rho, double drhodT, double eta);
double PLM_UserLiquid_expPoly_eta(PureLiquidModel* model, double T, double rho);
double PLM_UserLiquid_expPoly_detadT(PureLiquidModel* model, double T, double rho, double drhodT, double eta);
double PLM_UserLiquid_poly_lambda(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_dlambdadT(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_beta(PureLiquidModel* model, double T, double rho);
double PLM_UserLiquid_poly_drhodT(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_d2rhodT2(PureLiquidModel* model, double T);
double PLM_UserLiquid_poly_dcpdT(PureLiquidModel* model, double T);

// ---- source export and the registry of compiled-in liquids -------------------------

inline constexpr int KORVELLA_ULI_MAX_MEDIUMS = 100;
typedef PLM_UserLiquid* (*Korvella_ULI_setupFunction)();
extern const char* Korvella_ULI_MediumNames[KORVELLA_ULI_MAX_MEDIUMS];
extern Korvella_ULI_setupFunction Korvella_ULI_constructPointers[KORVELLA_ULI_MAX_MEDIUMS];
extern int Korvella_ULI_MediumNameCounter;

// Writes the header when the component asks for it (EXPORT_CODE, TABLENAME).
void PLM_UserLiquid_checkForExport(PLM_UserLiquid* record, Korvella_CMediumInformation* component,
                                   CallbackFunctions* context);
// The header text of a record (identifiers from tableName made C-safe); empty
// when the name has no character to build one from.
std::string PLM_UserLiquid_sourceCode(const char* tableName, const PLM_UserLiquid* record);
// Writes <data folder>/KorvellaLiquid_<identifier>.h; false with a message.
bool PLM_UserLiquid_exportSourceCode(const char* tableName, const PLM_UserLiquid* record,
                                     CallbackFunctions* context);
// Every occurrence of search in text replaced, left to right, never inside a
// replacement already made; an empty search changes nothing.
void replaceAllStrings(std::string& text, const std::string& search, const std::string& replacement);
void replaceAllStrings(std::string& text, const std::string& search, int value);
void replaceAllStrings(std::string& text, const std::string& search, double value);
void replaceAllStrings(std::string& text, const std::string& search, const double* values, int count);

// The record of a registered name (exact comparison), ready to evaluate like
// the liquid it was exported from; NULL when the name is not registered.
PureLiquidModel* getSourceCodeUserLiquid(const char* name);
// Frees what a registered setup function allocated (its offset arrays and
// the record); the other arrays are static data.
void UserLiquidSourceCode_destroy(PureLiquidModel* model);
