// A small coefficient file with every term kind the equation of state knows,
// in two equations: "FEQ" (cp0 form) and "FE1" (alpha0 given directly).
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/globals.h"
#include "korvella/library.h"

namespace korvella::test {

// Supplies what the Helmholtz tests run on: coefficient text, a way to alter one number in it, and
// scratch folders on disk. A test can pass a file's text through withNumber, store the result with
// TempFolder::write and load a model from it. OwnDataFolderSuite keeps one TempFolder for a whole
// suite and points the global data path at it, so its set-up must run before a model is created
// and its tear-down after the last test. In the text below, the real-part counts are running ends,
// not group sizes: in "FEQ", N1 = 2 and N2 = 4 go with four-entry arrays whose first two "e" are
// 0.
inline const char* kAllTermsFixture = R"json({
    "fluidName": "FIXTURE", "RefpropName": "FIXTURE.FLD", "ShortName": "FIX", "CASnumber": "0-00-0",
    "Fullname": "fixture fluid", "ChemicalFormula": "X", "Synonym": "",
    "MolarMass": 20.0, "TripleTemperature": 150.0, "NormalBoilingPoint": 220.0,
    "CriticalTemperatureCalc": 300.0, "CriticalPressureCalc": 5000.0, "CriticalDensityCalc": 10.0,
    "AcentricFactor": 0.2, "DipoleMoment": 1.0, "DefaultReferenceState": "NBP",
    "T_reference": 0.0, "p_reference": 0.0, "h_reference": 0.0, "s_reference": 0.0,
    "UNNumber": "", "Family": "test", "HeatingValue": -1.0, "GWP": -1.0, "ODP": -1.0, "RCL": -1.0,
    "SafetyGroup": "",
    "EOS": {
        "FEQ": {
            "IdealPart": {
                "ModelName": "", "LiteratureReference": "", "BaseModel": "CPP", "PrecisionComment": "",
                "TemperatureMin": 150.0, "TemperatureMax": 600.0, "PressureMax": 1e5, "DensityMax": 30.0,
                "CPP_ReducingParameterForTemperature": 250.0, "CPP_ReducingParameterForCP0": 8.0,
                "NPOLY": 3, "NLOG": 0, "NTAU": 0, "NEXP": 1, "NCOSH": 1, "NSINH": 1,
                "a": [1.5, -2.5, 3.5, 0.02, 0.7, 1.2, 0.3, 0.4],
                "n": [0.0, 0.0, 0.0, -1.0, 1.5, 900.0, 400.0, 700.0]
            },
            "RealPart": {
                "ModelName": "", "LiteratureReference": "", "BaseModel": "FEQ", "PrecisionComment": "",
                "TemperatureMin": 150.0, "TemperatureMax": 600.0, "PressureMax": 1e5, "DensityMax": 30.0,
                "MolarMass": 20.0, "TripleTemperature": 150.0, "TriplePressure": 1.0, "TripleDensity": 30.0,
                "NormalBoilingPoint": 220.0, "AcentricFactor": 0.2, "CriticalTemperature": 300.0,
                "CriticalPressure": 5000.0, "CriticalDensity": 10.0,
                "ReducingParameterForTemperature": 300.0, "ReducingParameterForDensity": 10.0,
                "GasConstant": 8.314462618,
                "N1": 2, "N2": 4,
                "a": [0.5, -1.2, 0.3, -0.05], "t": [0.25, 1.5, 2.0, 3.5], "d": [1, 2, 3, 2], "e": [0, 0, 1, 2],
                "g": [0.0, 0.0, 1.3, 0.0]
            },
            "CriticalPart": {
                "N1": 1, "N2": 2, "N3": 3,
                "n": [-0.3, -0.15, 0.01], "t": [1.0, 0.0, 1.0], "d": [3, 1, 2], "XA": [2, 0, 2], "XB": [2, 0, 2],
                "Alpha": [-20.0, 0.85, -5.0], "Beta": [-150.0, 0.3, 3.0], "Gamma": [1.21, 0.32, 1.0],
                "Epsilon": [1.0, 28.0, 1.0], "D": [0.0, 700.0, 0.5], "B": [0.0, 0.2, 0.0], "a": [0.0, 3.5, 0.0]
            },
            "SaftAssociating": {"a": 1.0, "epsilonbar": 4.0, "kappabar": 0.001, "m": 1.0, "vbarn": 0.3}
        },
        "FE1": {
            "IdealPart": {
                "ModelName": "", "LiteratureReference": "", "BaseModel": "PH0", "PrecisionComment": "",
                "TemperatureMin": 150.0, "TemperatureMax": 600.0, "PressureMax": 1e5, "DensityMax": 30.0,
                "CPP_ReducingParameterForTemperature": 0.0, "CPP_ReducingParameterForCP0": 0.0,
                "NPOLY": 0, "NLOG": 1, "NTAU": 2, "NEXP": 1, "NCOSH": 1, "NSINH": 1,
                "a": [2.5, -3.0, 4.0, 0.8, 0.6, 0.9], "n": [1.0, 0.0, 1.0, -2.0, 1.7, 2.2]
            },
            "RealPart": {
                "ModelName": "", "LiteratureReference": "", "BaseModel": "FE1", "PrecisionComment": "",
                "TemperatureMin": 150.0, "TemperatureMax": 600.0, "PressureMax": 1e5, "DensityMax": 30.0,
                "MolarMass": 20.0, "TripleTemperature": 150.0, "TriplePressure": 1.0, "TripleDensity": 30.0,
                "NormalBoilingPoint": 220.0, "AcentricFactor": 0.2, "CriticalTemperature": 300.0,
                "CriticalPressure": 5000.0, "CriticalDensity": 10.0,
                "ReducingParameterForTemperature": 300.0, "ReducingParameterForDensity": 10.0,
                "GasConstant": 8.314462618,
                "N1": 1, "N2": 2, "a": [0.5, 0.2], "t": [0.25, 1.0], "d": [1, 1], "e": [0, 1]
            },
            "CriticalPart": {"N1": 0, "N2": 0}
        }
    },
    "SelectedEOS": "FEQ",
    "Ancillaries": {},
    "numberOfSatTablePoints": 700
})json";

// A coefficient file's text with the number at one JSON pointer
// ("/EOS/FEQ/RealPart/MolarMass") replaced, as a damaged file would have it.
inline std::string withNumber(const std::string& text, const char* pointer, double value) {
  rapidjson::Document doc;
  // Full precision makes each decimal parse to the nearest double, so the numbers that are not
  // replaced keep their values when the document is written out again.
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
  rapidjson::Value* target = rapidjson::Pointer(pointer).Get(doc);
  // A pointer that matches nothing, or matches something other than a number, fails the test but
  // does not stop it: ASSERT_* needs a function returning void, and this one returns the text.
  EXPECT_TRUE(target != nullptr && target->IsNumber()) << pointer;
  // The null check is needed because execution goes on after the failed expectation; with no
  // target the text comes back with its values unchanged.
  if (target != nullptr) target->SetDouble(value);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  // The characters belong to the local buffer, so they are copied into the returned string before
  // it goes out of scope.
  return buffer.GetString();
}

// A temporary folder removed with its contents at the end of a test.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X in place with a unique suffix, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/korvella_helmholtz_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::string write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before the caller gets the path. A file already there under that
    // name is replaced, not appended to.
    std::ofstream(path_ / name) << text;
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

// Test suites whose models compute saturation tables: the tables are cached
// in a data folder of the suite's own, not in the source tree, and every
// model is freed when the suite ends.
class OwnDataFolderSuite : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the first test of a suite, so saturation tables cached by one
  // test are still in the folder for the next.
  static void SetUpTestSuite() {
    folder() = new TempFolder();
    static std::string path;
    // Assigned apart from the declaration because a static's initialiser runs only once: a second
    // suite in the same program would otherwise keep the first one's path. Being static also keeps
    // the characters alive after this function returns.
    path = folder()->path().string();
    const char* paths[] = {path.c_str()};
    Gb_setDataPaths(paths, 1);
  }
  // The order matters: models are freed while their folder still exists, then the data path set
  // above is changed, and only then does the delete remove the directory and the tables in it.
  static void TearDownTestSuite() {
    Korvella_freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
    delete folder();
    folder() = nullptr;
  }

 private:
  // Returns a reference to the pointer so that set-up and tear-down can assign through it. The
  // suites derived from this class share the one pointer, which works because GoogleTest finishes
  // one suite before it sets up the next.
  static TempFolder*& folder() {
    static TempFolder* current = nullptr;
    return current;
  }
};

}  // namespace korvella::test
