// User-liquid documents: every refusal with its message, the defaults and
// conversions of accepted documents, configuration files, and where the data
// come from (data folder, named file, text in the medium name).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/medium_information.h"
#include "korvella/liquid.h"
#include "liquid/liquid_factory.h"
#include "liquid/user_liquid.h"
#include "support/recording_context.h"
#include "support/small_stack.h"
#include "support/temp_folder.h"
#include "user_liquid_support.h"

using namespace korvella::test;

namespace {

// Flattens the recorded messages into one line for a failure text. Each message is followed by " |
// ", so an empty list gives an empty string and the printout then shows that nothing was reported.
std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + " | ";
  return all;
}

// A document of base keys with some replaced or added: extra holds
// "key": value pairs separated by ", " at the top level (values without ", ").
std::string documentOf(std::vector<std::pair<std::string, std::string>> keys, const std::string& extra) {
  // Works on its own copy of the key list, since keys is passed by value. The loop cuts extra into
  // pairs from left to right, and at is the position of the opening quote of the next pair.
  size_t at = 0;
  while (at < extra.size()) {
    // A pair ends only where a comma, a space and a quote follow each other. Numbers may therefore
    // be listed with or without spaces, but a string inside an array must follow its comma
    // directly: [1000,"990",970] stays whole, while a space before "990" would start a new key
    // there.
    size_t end = extra.find(", \"", at);
    if (end == std::string::npos) end = extra.size();
    const std::string pair = extra.substr(at, end - at);
    const size_t colon = pair.find("\":");
    // The key lies between the first quote and the quote before the colon. The value starts right
    // after the colon and keeps its leading space, so "rho": DROP yields the value " DROP", the
    // form the filter below compares with.
    const std::string key = pair.substr(1, colon - 1), value = pair.substr(colon + 2);
    bool replaced = false;
    // An existing key is changed in place, so the order of the base document stays as it was. The
    // comma joins both assignments under the one condition.
    for (auto& k : keys)
      if (k.first == key) k.second = value, replaced = true;
    // Keys the base lacks go to the end, in the order in which extra lists them.
    if (!replaced) keys.emplace_back(key, value);
    // Skips the comma and the space. For "a": 1, "b": 2 the first pair ends at 6 and the next
    // starts at 8. After the last pair at passes the size of extra, which ends the loop.
    at = end + 2;
  }
  std::string doc = "{";
  // The separator depends on the text written so far and not on the index, so dropping the first
  // key leaves no stray comma behind the opening brace.
  for (const auto& k : keys)
    if (k.second != " DROP") doc += (doc.size() > 1 ? ", \"" : "\"") + k.first + "\":" + k.second;
  return doc + "}";
}

// A valid version-1 table document with keys replaced, added or (value DROP) dropped.
std::string tableWith(const std::string& extra) {
  // Three points that all quantities share through "T". Mode, version and units are left out on
  // purpose of the defaults, so a test that needs them has to add them. Replacing "T" moves every
  // quantity that has no temperature array of its own.
  return documentOf({{"T", " [280, 320, 360]"},
                     {"rho", " [1000, 990, 970]"},
                     {"cp", " [4200, 4180, 4200]"},
                     {"eta", " [0.0014, 0.0006, 0.0003]"},
                     {"lambda", " [0.58, 0.63, 0.67]"}},
                    extra);
}

// A valid polynomial document with keys replaced, added or dropped in the same way. Coefficients
// rise in power: [1000, -0.3] is 1000 - 0.3 T, which is 910 at 300 K. It sets no "T_min" or
// "T_max", so the default range applies unless extra gives one.
std::string polynomialWith(const std::string& extra) {
  return documentOf({{"Mode", " \"Polynomial\""},
                     {"rho", " [1000, -0.3]"},
                     {"cp", " [4180]"},
                     {"eta", " [0.001]"},
                     {"lambda", " [0.6]"}},
                    extra);
}

TEST(UserLiquidDocuments, RefusedDocumentsNameTheirFault) {
  struct Case {
    std::string document;
    std::string message;
  };
  const std::string T3 = R"("T": [280, 320, 360])";
  // The temperatures in the range messages fit steps of 1/64 of the range. With 1000 - 2.6 T on
  // [250 K, 400 K] the density reaches 0 at 384.6 K; a step is 2.34375 K, and 250 + 58 * 2.34375 =
  // 385.9375 K is the first point beyond. Likewise 203.125 K is 200 K plus 200/64. A different
  // step or order of the checks changes these expected texts.
  const Case cases[] = {
      {"[1, 2]", "The document is not a JSON object"},
      {"{\"rho\": [1,", "JSON parse error: "},
      {tableWith(R"("Mode": 1)"), "The value of \"Mode\" is not a string"},
      {tableWith(R"("FileFormatVersion": 2.5)"), "The value of \"FileFormatVersion\" is not an integer"},
      {tableWith(R"("FileFormatVersion": 2, "Viscosity": "Dynamic")"),
       "The key \"Viscosity\" is not used in file format version 2."},
      {tableWith(R"("Viscosity": "Thick")"),
       "The the value \"Thick\" for \"Viscosity\" unknown. Valid values are \"Dynamic\" and \"Kinematic\"."},
      {tableWith(R"("rho": DROP, "density": [1])"), "The key \"rho\" is missing"},
      {R"({"rho": [1], "cp": [1], "eta": [1], "lambda": [1]})", "The key \"T\" is missing"},
      {R"({"Mode": "Polynomial", "rho": [1], "eta": [1], "lambda": [1]})", "The key \"cp\" is missing"},
      {R"({"Mode": "Polynomial", "rho": [1], "cp": [1], "lambda": [1]})", "The key \"eta\" is missing"},
      {R"({"Mode": "Polynomial", "rho": [1], "cp": [1], "eta": [1]})", "The key \"lambda\" is missing"},
      {tableWith(R"("FileFormatVersion": 2, "nu": [1e-6,1e-6,1e-6])"),
       "Both keys \"nu\" and \"eta\" were set, please provide only one of them"},
      {R"({"FileFormatVersion": 2, "T": [1, 2], "rho": [1, 1], "cp": [1, 1], "lambda": [1, 1]})",
       "Neither the key \"nu\" or \"eta\" is set"},
      {tableWith(R"("rho": 1000)"), "The value of \"rho\" is not an array"},
      {tableWith(R"("rho": [1000,"990",970])"), "The array \"rho\" holds a value that is not a number"},
      {tableWith(R"("rho": [1000,990])"),
       "The length of the \"rho\" array must be equal to the length of the \"T\" array or a separate \"X_T\""},
      {tableWith(R"("rho_T": 3, "rho": [1000,990])"),
       "The length of the \"rho\" array is not equal to the length of the \"T\" array and the \"rho_T\" is not an "
       "array."},
      {tableWith(R"("rho_T": [280,300,320], "rho": [1000,990])"),
       "The length of \"rho_T\" is not equal to the length of \"rho\""},
      // An own temperature array beside values of the length of "T" is checked too.
      {tableWith(R"("lambda_T": [280,300])"), "The length of \"lambda_T\" is not equal to the length of \"lambda\""},
      {tableWith(R"("TemperatureUnit": "degC", "rho_T": [0,-300,20])"), "The value of rho_T[1] is below 0 K"},
      {tableWith(R"("Viscosity": "Kinematic", "eta_T": [280,360], "eta": [1e-6,1e-6])"),
       "The viscosity and density must have the same vector length if kinematic viscosity is used."},
      {tableWith(R"("FileFormatVersion": 2, "ViscosityEquation": "expPoly")"),
       "Unknown viscosity equation \"expPoly\". Valid values are \"exp\" and \"normal\"."},
      {polynomialWith(R"("ViscosityEquation": "log")"), "Unknown viscosity equation \"log\"."},
      {R"({"T": [300], "rho": [1], "cp": [1], "eta": [1], "lambda": [1]})",
       "The table \"rho\" needs between 2 and 100000 points, it has 1."},
      {tableWith(R"("cp_T": [280,280,300])"), "The temperatures of the table \"cp\" are not strictly monotonic."},
      {tableWith(R"("cp_T": [0,300,350])"), "The heat capacity temperatures must lie above 0 K."},
      {tableWith(R"("rho": [1000,0,970])"), "The value of rho[1] is not above 0."},
      {tableWith(R"("ViscosityFactorToSIUnit": 0)"), "The value of \"ViscosityFactorToSIUnit\" must be above 0"},
      {tableWith(R"("DensityFactorToSIUnit": "1")"), "The value of \"DensityFactorToSIUnit\" is not a number"},
      {tableWith(R"("MediumName": 7)"), "The value of \"MediumName\" is not a string"},
      {polynomialWith(R"("eta": [])"), "The array \"eta\" has no coefficients"},
      {polynomialWith(R"("cp": [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1])"),
       "The heat capacity polynomial \"cp\" has more than 20 coefficients"},
      {polynomialWith(R"("T_min": 400, "T_max": 300)"), "The value of \"T_min\" must lie below the value of \"T_max\""},
      {polynomialWith(R"("DensityFactorToSIUnit": 1e300, "rho": [1e10])"),
       "are not finite after their conversion to SI units"},
      // Finite coefficients whose values are not: refused at load, not at every call.
      {polynomialWith(R"("rho": [1e308, 1e308])"),
       "The density of the user liquid is not finite at 1 K, inside its range [1 K, 800 K]."},
      {polynomialWith(R"("T_min": 250, "T_max": 400, "lambda": [1e308, 1e308, 1e308])"),
       "The thermal conductivity of the user liquid is not finite at 250 K"},
      {polynomialWith(R"("eta": [-0.001])"), "The dynamic viscosity of the user liquid is not above 0 at 400.5 K"},
      // Positive at the middle, not near an end of the range.
      {polynomialWith(R"("T_min": 250, "T_max": 400, "rho": [1000, -2.6])"),
       "The density of the user liquid is not above 0 at 385.9375 K, inside its range [250 K, 400 K]. Its data "
       "are given by the key \"rho\"."},
      {polynomialWith(R"("T_min": 250, "T_max": 400, "eta": [0.0035, -1e-5])"),
       "The dynamic viscosity of the user liquid is not above 0 at 350.78125 K"},
      {polynomialWith(R"("T_min": 250, "T_max": 400, "lambda": [-0.7, 0.0025])"),
       "The thermal conductivity of the user liquid is not above 0 at 250 K"},
      // Temperatures below absolute zero, named by their key.
      {tableWith(R"("T_reference": 0)"), "The value of \"T_reference\" must be above 0 K"},
      {tableWith(R"("T_reference": -10)"), "The value of \"T_reference\" must be above 0 K"},
      {polynomialWith(R"("T_min": -50, "T_max": 400)"), "The value of \"T_min\" is below 0 K"},
      // A zero of h so far off that h(T) no longer tells temperatures apart.
      {polynomialWith(R"("T_min": 200, "T_max": 400, "T_base": 1e300, "rho": [1000])"),
       "The specific enthalpy of the user liquid does not rise from 200 K to 203.125 K"},
      {tableWith(R"("T_reference": 1e20)"), "The specific enthalpy of the user liquid does not rise from 280 K"},
  };
  // Every document gets a fresh context, so a message left by one case cannot satisfy the next.
  for (const Case& c : cases) {
    RecordingContext context;
    EXPECT_EQ(userLiquidFromJSON(c.document, context), nullptr) << c.document;
    const auto messages = context.take();
    // Several expected texts are only a part of the message, such as "JSON parse error: ", so the
    // check looks for a text that contains it. On a failure the document and all recorded messages
    // are printed.
    EXPECT_TRUE(textsContain(messages, c.message)) << c.document << "\n got: " << joined(messages);
  }
}

// All four documents share one context, and its messages are checked once, at the end.
TEST(UserLiquidDocuments, AcceptedDocumentsTakeTheirDefaultsAndConversions) {
  RecordingContext context;
  // No mode, version or unit: a version-1 kelvin table with dynamic viscosity,
  // T_reference 273.15; an own temperature of 0 K is allowed where it is not ln T.
  UserLiquid plain = userLiquidFromJSON(tableWith(R"("rho_T": [0,320,360], "ViscosityEquation": "exp")"), context);
  // The text after << is evaluated only when the assertion fails. On success take() does not run
  // here, so a message reported while loading stays recorded and is still seen by the final check
  // for an empty context.
  ASSERT_NE(plain, nullptr) << joined(context.take());
  EXPECT_EQ(plain->mode, 0);
  // A document that names no version is stored with file_format 0, not 1.
  EXPECT_EQ(plain->file_format, 0);
  EXPECT_EQ(plain->viscosityEquation, 0);  // ignored in version-1 tables
  EXPECT_EQ(plain->T_reference, 273.15);
  EXPECT_EQ(plain->Data_rho_T[0], 0);
  EXPECT_EQ(plain->Data_eta[1], 0.0006);
  // The density table reaches down to 0 K, yet the range starts at 280 K, where the tables of the
  // other quantities begin.
  EXPECT_EQ(plain->base.T_min, 280);
  EXPECT_EQ(plain->base.T_max, 360);

  // Celsius temperatures, unit factors, a falling table stored rising.
  UserLiquid celsius = userLiquidFromJSON(
      tableWith(R"("TemperatureUnit": "degC", "T": [80,40,0], "DensityFactorToSIUnit": 1000, )"
                R"("HeatCapacityFactorToSIUnit": 1000, "ConductivityFactorToSIUnit": 0.001, )"
                R"("ViscosityFactorToSIUnit": 0.001, "rho": [0.97,0.99,1.0])"),
      context);
  ASSERT_NE(celsius, nullptr) << joined(context.take());
  // Index 0 is now the last point of the document, 0 degC, and index 2 is its first, 80 degC.
  // Temperatures and values have to be turned round together.
  EXPECT_DOUBLE_EQ(celsius->Data_rho_T[0], 273.15);
  EXPECT_DOUBLE_EQ(celsius->Data_rho_T[2], 353.15);
  // The density given for 0 degC, 1.0, times its factor 1000. It stood last in the document, so
  // this also shows that the values followed their temperatures.
  EXPECT_DOUBLE_EQ(celsius->Data_rho[0], 1000);
  EXPECT_DOUBLE_EQ(celsius->Data_rho[2], 970);
  EXPECT_DOUBLE_EQ(celsius->Data_cp[0], 4200000);
  // The viscosities come from the base table and belong to the replaced temperatures: 0.0014 is
  // the value at 80 degC, so it ends at index 2, and 0.0014 * 0.001 = 1.4e-6.
  EXPECT_DOUBLE_EQ(celsius->Data_eta[2], 1.4e-6);
  EXPECT_DOUBLE_EQ(celsius->Data_lambda[1], 0.00063);

  // Version 2 with "nu": eta = nu rho, rho from the density spline at each
  // viscosity point's own temperature (the density point itself where they agree).
  UserLiquid nu = userLiquidFromJSON(
      R"({"FileFormatVersion": 2, "T": [280, 320, 360], "rho": [1000, 990, 970], "cp": [4200, 4180, 4200],
          "nu": [2e-6, 1e-6, 5e-7], "nu_T": [280, 300, 360], "lambda": [0.58, 0.63, 0.67],
          "ViscosityEquation": "exp"})",
      context);
  ASSERT_NE(nu, nullptr) << joined(context.take());
  EXPECT_EQ(nu->viscosityEquation, 1);
  // 280 K and 360 K are points of the density table too, so their densities, 1000 and 970, can be
  // written out as numbers.
  EXPECT_NEAR(nu->base.eta(&nu->base, 280, 0), 2e-6 * 1000, 1e-15);
  EXPECT_NEAR(nu->base.eta(&nu->base, 360, 0), 5e-7 * 970, 1e-15);
  // 300 K lies between the density points 280 K and 320 K, so the expected value takes the density
  // from the model itself. Pairing the arrays by index would use 990 instead, the density at 320
  // K.
  EXPECT_NEAR(nu->base.eta(&nu->base, 300, 0), 1e-6 * nu->base.rho(&nu->base, 300), 1e-15);

  // Polynomial defaults; "expPoly" is "exp" there; the density factor scales
  // every coefficient, the viscosity factor enters the logarithm's constant.
  UserLiquid poly = userLiquidFromJSON(
      polynomialWith(R"("ViscosityEquation": "expPoly", "DensityFactorToSIUnit": 1000, )"
                     R"("ViscosityFactorToSIUnit": 0.001, "rho": [1.0,-0.0003])"),
      context);
  ASSERT_NE(poly, nullptr) << joined(context.take());
  // Neither limit is in the document; 1 K and 800 K are the defaults of a polynomial.
  EXPECT_EQ(poly->base.T_min, 1);
  EXPECT_EQ(poly->base.T_max, 800);
  EXPECT_EQ(poly->viscosityEquation, 1);
  // The slope is scaled as well as the constant: -0.0003 * 1000 = -0.3.
  EXPECT_DOUBLE_EQ(poly->Data_rho[1], -0.3);
  // The coefficient 0.001 is the logarithm of the viscosity, so the unscaled value is exp(0.001).
  // The factor multiplies the result, which is the same as adding ln(0.001) to the constant, and
  // gives about 0.001001.
  EXPECT_NEAR(poly->base.eta(&poly->base, 300, 0), 0.001 * std::exp(0.001), 1e-15);
  // Covers all four documents above: none of them may have left a message, not even one that did
  // not stop the loading.
  EXPECT_TRUE(context.take().empty());
}

TEST(UserLiquidDocuments, KinematicPolynomialsGiveDensityTimesTheirValue) {
  RecordingContext context;
  // The same kinematic polynomial in both spellings: version 1 marks "eta" as kinematic, version 2
  // has the key "nu". Both must give the same results.
  for (const char* viscosity : {R"("Viscosity": "Kinematic", "eta": [1e-6, -2e-9])",
                                R"("FileFormatVersion": 2, "nu": [1e-6, -2e-9])"}) {
    // "T_max" is needed because the default range up to 800 K would include temperatures where nu
    // is negative, and such a viscosity is refused at load.
    UserLiquid r = userLiquidFromJSON(
        // (nu turns negative at 500 K)
        std::string(R"({"Mode": "Polynomial", "T_max": 450, "rho": [1000, -0.3], "cp": [4180], "lambda": [0.6], )") +
            viscosity + "}",
        context);
    ASSERT_NE(r, nullptr) << joined(context.take());
    PureLiquidModel* m = &r->base;
    // At 320 K rho is 1000 - 96 = 904 and nu is 1e-6 - 6.4e-7 = 3.6e-7, so eta is about 3.254e-4.
    const double T = 320, rho = m->rho(m, T), nu = 1e-6 - 2e-9 * T;
    EXPECT_NEAR(m->eta(m, T, rho), rho * nu, 1e-15);
    // The product rule: rho times the slope of nu plus nu times the slope of rho. Here that is
    // -1.808e-6 - 1.08e-7 = -1.916e-6, so leaving out the density term would be far outside the
    // tolerance.
    EXPECT_NEAR(m->detadT(m, T, rho, m->drhodT(m, T), 0), rho * -2e-9 + nu * -0.3, 1e-15);
  }
}

TEST(UserLiquidDocuments, ConfigurationFiles) {
  RecordingContext context;
  // No factors, no unit: kelvin, unscaled; own temperatures of 0 fall back to T<I>.
  UserLiquid plain = userLiquidFromCFG(
      "NumberOfPointsForDensity = 2\nNumberOfPointsForHeatCapacity = 2\nNumberOfPointsForViscosity = 2\n"
      "NumberOfPointsForConductivity = 2\nT1 = 280\nT2 = 360\nrho1 = 1000 ; comment\nrho2 = 960\n"
      "cp1 = 4200\ncp2 = 4100\ncp_T2 = 380\neta1 = 0.001\neta2 = 0.0003\nlambda1 = 0.6\nlambda2 = 0.65\n"
      "lambda_T1 = 0\n",
      context);
  ASSERT_NE(plain, nullptr) << joined(context.take());
  // cp_T2 is given and wins over the common T2 of 360, while the first point has no cp_T1 and
  // takes T1.
  EXPECT_EQ(plain->Data_cp_T[1], 380);
  // lambda_T1 is present but 0, which counts as not given in a configuration file. In a JSON table
  // an own temperature of 0 K is kept, as the density table of the test above shows.
  EXPECT_EQ(plain->Data_lambda_T[0], 280);
  EXPECT_EQ(plain->Data_rho[1], 960);
  EXPECT_EQ(plain->T_reference, 273.15);
  EXPECT_STREQ(plain->fileName, "fixture.cfg");

  // Kinematic data, Celsius, factors and formulas; the viscosity points have
  // their own temperatures and are converted with the density there.
  UserLiquid kinematic = userLiquidFromCFG(
      "Viscosity = Kinematic\nTemperatureUnit = degC\nDensityFactorToSIUnit = 1000\nViscosityFactorToSIUnit = 1e-6\n"
      "NumberOfPointsForDensity = 2\nNumberOfPointsForHeatCapacity = 2\nNumberOfPointsForViscosity = 3\n"
      "NumberOfPointsForConductivity = 2\nT1 = 0\nT2 = 100\nrho1 = 1.0\nrho2 = 0.9\ncp1 = 4200\ncp2 = 2*2100\n"
      "eta1 = 2\neta2 = 1\neta3 = 0.5\neta_T1 = 10\neta_T2 = 50\neta_T3 = 100\nlambda1 = 0.6\nlambda2 = 0.6\n",
      context);
  ASSERT_NE(kinematic, nullptr) << joined(context.take());
  EXPECT_DOUBLE_EQ(kinematic->Data_rho_T[1], 373.15);
  // The density runs straight from 1000 at 0 degC to 900 at 100 degC, so it is 990 at 10 degC, 950
  // at 50 degC and 900 at 100 degC. Each viscosity is its number times 1e-6 times that density;
  // the three viscosity points do not pair by index with the two density points.
  EXPECT_NEAR(kinematic->Data_eta[0], 2e-6 * 990, 1e-15);
  EXPECT_NEAR(kinematic->Data_eta[1], 1e-6 * 950, 1e-15);
  EXPECT_NEAR(kinematic->Data_eta[2], 0.5e-6 * 900, 1e-15);

  // Most texts stop soon after the fault they test and lack later keys as well. The expected
  // message must be reported all the same, so moving a check behind the reading of later keys can
  // break a row.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"Viscosity = Sticky\n", "The the value \"Sticky\" for \"Viscosity\" unknown."},
      {"NumberOfPointsForDensity = 1\n", "The table \"rho\" needs between 2 and 100000 points"},
      {"NumberOfPointsForDensity = 2\nDensityFactorToSIUnit = -1\n", "The value of DensityFactorToSIUnit must be above 0"},
      {"NumberOfPointsForDensity = 2\nrho1 = 1000\nrho2 = 990\nT1 = 300\nT2 = 290\nNumberOfPointsForHeatCapacity = 2\n"
       "NumberOfPointsForViscosity = 2\nNumberOfPointsForConductivity = 2\n",
       "The key cp1 is missing: the table \"cp\" has 2 points."},
      // A point the count promises and the file leaves out is named, not read as 0.
      {"NumberOfPointsForDensity = 2\nrho1 = 1000\nT1 = 300\nT2 = 290\n", "The key rho2 is missing"},
      {"NumberOfPointsForDensity = 2\nrho1 = 1000\nrho2 = 990\nT1 = 300\n",
       "The temperature of rho2 is missing: neither rho_T2 nor T2 is given."},
      {"NumberOfPointsForDensity = 2\nrho1 = 1000\nrho2 = 0\nT1 = 300\nT2 = 290\n", "The value of rho[1] is not above 0."},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(userLiquidFromCFG(c.text, context), nullptr) << c.text;
    // The context is shared by the rows, and take() also empties it, so each row sees only its own
    // messages.
    const auto messages = context.take();
    EXPECT_TRUE(textsContain(messages, c.message)) << c.text << "\n got: " << joined(messages);
  }
}

// ---- where the data come from ----------------------------------------------------------

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// An oil whose values differ clearly from the JSON table: its density falls by 0.5 per kelvin from
// 800 at 280 K, where the table has 1000. The density at 280 K thus tells which file was read.
const char* kCFGText =
    "NumberOfPointsForDensity = 2\nNumberOfPointsForHeatCapacity = 2\nNumberOfPointsForViscosity = 2\n"
    "NumberOfPointsForConductivity = 2\nT1 = 280\nT2 = 360\nrho1 = 800\nrho2 = 760\ncp1 = 2000\ncp2 = 2100\n"
    "eta1 = 0.01\neta2 = 0.002\nlambda1 = 0.13\nlambda2 = 0.12\n";

TEST(UserLiquidSources, DataFolderNamedFileAndText) {
  TempFolder folder;
  // Built from folder and declared after it, so it is destroyed first, while the folder still
  // exists.
  DataFolder data(folder);
  RecordingContext context;
  write(folder.file("Liquid_OIL.json"), tableWith(""));
  write(folder.file("Liquid_OIL.cfg"), kCFGText);
  write(folder.file("Liquid_Thin.cfg"), kCFGText);
  // Two files whose names differ only in case, which needs a file system that tells case apart.
  // The name TWIN is refused although one of them matches it exactly.
  write(folder.file("Liquid_twin.json"), tableWith(""));
  write(folder.file("Liquid_TWIN.json"), tableWith(""));

  struct Row {
    std::string name;
    double rho280;  // 0: refused
    std::string infoName;
    std::string message;
  };
  // The file is used twice, found through the data folder and named by its path. Its table has no
  // "MediumName", so the information record reports the path as the name; a document given as text
  // reports "UserLiquid".
  const std::string path = folder.file("Liquid_OIL.json");
  const Row rows[] = {
      {"KORVELLAUSER.OIL", 1000, path, ""},                           // JSON before .cfg
      {"KORVELLAUSER.thin", 800, folder.file("Liquid_Thin.cfg"), ""},  // case-blind, only .cfg
      {"KORVELLAUSER.PATH(FILENAME=\"" + path + "\")", 1000, path, ""},
      {"KORVELLAUSER.STRING(CONTENT='''" + tableWith("") + "''')", 1000, "UserLiquid", ""},
      {"KORVELLAUSER.TWIN", 0, "", "differ only in case"},
      {"KORVELLAUSER.NONE", 0, "", "File " + folder.file("Liquid_NONE.json") + " cannot be opened"},
      {"KORVELLAUSER.PATH(FILENAME=\"" + folder.file("missing.json") + "\")", 0, "",
       "File " + folder.file("missing.json") + " cannot be opened"},
      {"KORVELLAUSER.STRING", 0, "", "Please set the json content with the parameter \"content\""},
      {"KORVELLAUSER.STRING(CONTENT='''{\"rho\": 1}''')", 0, "", "Failed to parse the json content."},
      {"KORVELLAUSER.STRING(CONTENT='''''')", 0, "", "JSON parse error: The document is empty."},
  };
  for (const Row& row : rows) {
    PureLiquidModel* m = constructByName(row.name, context);
    // Taken before the two kinds of row part, so that refused and accepted names both leave an
    // empty context for the next row.
    const auto messages = context.take();
    if (row.rho280 == 0) {
      EXPECT_EQ(m, nullptr) << row.name;
      EXPECT_TRUE(textsContain(messages, row.message)) << row.name << "\n got: " << joined(messages);
      continue;
    }
    ASSERT_NE(m, nullptr) << row.name << ": " << joined(messages);
    // The identifier of a user liquid, the same for JSON files, .cfg files and text in the medium
    // name.
    EXPECT_EQ(m->identifier, 4);
    EXPECT_NEAR(m->rho(m, 280), row.rho280, 1e-9) << row.name;
    LiquidInfoStruct info;
    m->getInfoStruct(&info, m);
    EXPECT_EQ(std::string(info.name), row.infoName);
    EXPECT_STREQ(info.library, "Korvella User Liquid");
    EXPECT_STREQ(info.literature, "unpublished");
    // constructByName returns a plain pointer, so every accepted row has to release its model
    // here.
    PureLiquidModel_release(m);
  }
}

TEST(UserLiquidSources, DeeplyNestedFileIsRefusedOnAHostThread) {
  // The file of a hostile user: 100,000 nested arrays, read on a thread with
  // the stack of a host thread. No crash; no liquid; the reason is named.
  TempFolder folder;
  const std::string path = folder.file("deep.json");
  write(path, deeplyNestedDocument("T", 100000));
  const std::string name = "KORVELLAUSER.PATH(FILENAME=\"" + path + "\")";
  RecordingContext context;
  void* object = nullptr;
  // The stack is 1 MiB. The result of runOnStack is asserted because object starts as NULL: if the
  // call had not run, the check for a refused liquid below would pass without testing anything.
  ASSERT_TRUE(runOnStack(1 << 20, [&] {
    object = Korvella_Liquid_createExternalObject_callbackFunctions(name.c_str(), 0, nullptr, 1, context);
  }));
  EXPECT_EQ(object, nullptr);
  const auto messages = context.take();
  // The refusal must come from the nesting limit. Another error, such as a file that cannot be
  // opened, would also give NULL, so the message is what proves that the document was read.
  EXPECT_TRUE(textsContain(messages, "JSON parse error: Arrays and objects nest deeper than 64 levels."))
      << joined(messages);
}

TEST(UserLiquidSources, InformationRecordOfADocument) {
  RecordingContext context;
  UserLiquid r = userLiquidFromJSON(kTableLiquid, context);
  ASSERT_NE(r, nullptr);
  LiquidInfoStruct info;
  // info is not initialized, so getInfoStruct has to fill each field that is read below.
  r->base.getInfoStruct(&info, &r->base);
  EXPECT_STREQ(info.name, "Fixture oil");
  EXPECT_STREQ(info.displayName, "");
  EXPECT_STREQ(info.description, "test data");
  EXPECT_STREQ(info.source, "none");
  EXPECT_EQ(info.T_min, 250);
  EXPECT_EQ(info.T_max, 420);
  EXPECT_EQ(info.T_min_data, 0);
  EXPECT_EQ(info.xi_min, 0);
  EXPECT_EQ(info.xi_max, 1);
  // A description longer than its field is cut and terminated.
  UserLiquid longText = userLiquidFromJSON(tableWith("\"Description\": \"" + std::string(5000, 'd') + "\""), context);
  ASSERT_NE(longText, nullptr);
  longText->base.getInfoStruct(&info, &longText->base);
  // The length follows the size of the field, less one character for the terminating zero, so the
  // test stays valid if the field changes size, as long as it remains shorter than the 5000
  // characters given. The record is reused, so the earlier description must be overwritten too.
  EXPECT_EQ(std::string(info.description), std::string(sizeof info.description - 1, 'd'));
}

TEST(UserLiquidSources, ThroughTheLiquidInterfaceAloneAndMixed) {
  TempFolder folder;
  DataFolder data(folder);
  write(folder.file("Liquid_OIL.cfg"), kCFGText);
  const std::string path = folder.file("named.json");
  write(path, tableWith(""));
  const std::string names[] = {"KORVELLAUSER.OIL", "KORVELLAUSER.PATH(FILENAME=\"" + path + "\")",
                               "KORVELLAUSER.STRING(CONTENT='''" + tableWith("") + "''')"};
  // The same liquid is used through an object and through its name. Only the first has a density
  // that is known as a number; for the table documents the two ways are compared with each other.
  for (int i = 0; i < 3; ++i) {
    const std::string& name = names[i];
    void* object = Korvella_Liquid_createExternalObject(name.c_str(), 0, nullptr, 1, "user");
    ASSERT_NE(object, nullptr) << name;
    // A single liquid has no composition, so NULL is passed for the mass fractions.
    const double rho = Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, object);
    if (i == 0) {
      // 800 - 40 * (300 - 280) / 80 = 790.
      EXPECT_NEAR(rho, 790, 1e-9);  // a straight line through two points
    }
    EXPECT_NEAR(Korvella_LiquidFunctions_density_Txi(300, nullptr, name.c_str(), 1), rho, 1e-12);
    const double h = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(300, nullptr, object);
    // Going from T to h and back must return 300 K. This has one answer only if h rises with T
    // throughout the range, which is why documents without a rising enthalpy are refused at load.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_temperature_hxi(h, nullptr, object), 300, 1e-9);
    Korvella_Liquid_destroyExternalObject(object);
  }
  // A component of an ideal mixture: the mixture of two equal liquids is that liquid.
  const std::string mixture = "KORVELLAUSER.OIL|KORVELLAUSER.PATH(FILENAME=\"" + path + "\")";
  // One mass fraction for each component, in the order of the names in the mixture.
  const double xi[2] = {0.5, 0.5};
  void* object = Korvella_Liquid_createExternalObject(mixture.c_str(), 0, xi, 2, "mixture");
  ASSERT_NE(object, nullptr);
  const double rho = Korvella_LiquidObjectFunctions_density_Txi(300, xi, object);
  // The second component differs from the oil: it is the table document, and its density is taken
  // through the same file name as in the mixture.
  const double rhoOil = 790, rhoWater = Korvella_LiquidFunctions_density_Txi(300, nullptr, names[1].c_str(), 1);
  // In an ideal mixture the specific volumes add by mass fraction, not the densities. With 790
  // and, say, 1000 the result is about 882.7, while the mean of the densities would be 895.
  EXPECT_NEAR(1 / rho, 0.5 / rhoOil + 0.5 / rhoWater, 1e-12);
  Korvella_Liquid_destroyExternalObject(object);
}

}  // namespace
