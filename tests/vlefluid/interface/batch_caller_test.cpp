// The batch caller runs numbered functions over host columns: outputs keep
// their columns when entries are unknown or refused, rows of compositions
// do not overlap, an abort from another thread stops the call at the point it
// was computing, and a column table the host has not filled in is refused
// before anything is read from it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "interface_fixture.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

using BatchCallerTest = InterfaceTest;

int uidOf(const char* name) {
  int id = 0;
  Korvella_batch_get_function_uids(1, &name, &id);
  return id;
}

TEST(BatchFunctionNumbers, NamesGiveTheirFixedNumbers) {
  EXPECT_EQ(uidOf("Korvella_VLEFluid_properties_phxi"), 4102);
  EXPECT_EQ(uidOf("Korvella_VLEFluid_Cached_phase_phxi"), 4097);
  EXPECT_EQ(uidOf("Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi"), 4126);
  EXPECT_EQ(uidOf("Korvella_Liquid_minimalTemperature_xi_"), 3073);
  EXPECT_EQ(uidOf("Korvella_Liquid_specificEntropy_pTxi"), 3080);
  EXPECT_EQ(uidOf("Korvella_MoistAir_humRatio_pTphixidg"), 2049);
  EXPECT_EQ(uidOf("Korvella_Gas_der_transportProperties_pTxi"), 2071);
  EXPECT_EQ(uidOf("korvella_VLEFluid_properties_phxi"), -1);
  EXPECT_EQ(uidOf("Korvella_VLEFluid_properties_phx"), -1);
  const char* names[] = {"nothing", "Korvella_VLEFluid_properties_pTxi"};
  int ids[2] = {0, 0};
  Korvella_batch_get_function_uids(2, names, ids);
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(ids[1], 4103);
  Korvella_batch_get_function_uids(0, names, ids);  // nothing to do
}

TEST_F(BatchCallerTest, OutputsKeepTheirColumnsPastUnknownAndRefusedEntries) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  constexpr int n = 100000;
  std::vector<double> p(n), T(n);
  for (int i = 0; i < n; ++i) {
    p[i] = 1e5 + (i % 100) * 1e3;
    T[i] = 380 + (i % 37);  // gas throughout
  }
  double* realInputs[] = {p.data(), T.data(), nullptr};
  // properties_pTxi, an unknown number, a gas function refused on a VLE
  // object, specificEnthalpy_pTxi.
  const int ids[] = {4103, -1, 2056, 4126};
  int pT[] = {0, 1, 2};
  int* columns[] = {pT, pT, pT, pT};
  std::vector<std::vector<double>> out(8, std::vector<double>(n, 9.0));
  double* realOutputs[8];
  for (int c = 0; c < 8; ++c) realOutputs[c] = out[c].data();
  Korvella_batch_caller(object, realInputs, nullptr, n, 4, ids, columns, realOutputs, nullptr);
  EXPECT_EQ(Korvella_batch_caller_currentPoint(object), n - 1);
  for (int i : {0, 1, 4321, n - 1}) {
    SCOPED_TRACE(i);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(p[i], T[i], nullptr, object, &d, &h, &s);
    EXPECT_EQ(out[0][i], d);
    EXPECT_EQ(out[1][i], h);
    EXPECT_EQ(out[2][i], s);
    for (int c = 3; c < 7; ++c) EXPECT_EQ(out[c][i], -1) << c;
    EXPECT_EQ(out[7][i], h);
  }
  // The refused entry is reported once per call, not once per point.
  int refusals = 0;
  for (const std::string& text : recordedTexts())
    refusals += text.find("Korvella_Gas_simpleCondensingProperties_pTxi") != std::string::npos;
  EXPECT_EQ(refusals, 1);
}

TEST_F(BatchCallerTest, AbortFromAnotherThreadStopsAtThePointBeingComputed) {
  VLEFluidMixtureCache* object = make("FAKESPLINE.A");
  constexpr int n = 100000, stopAt = 54321;
  std::vector<double> p(n, 1e6), h(n);
  for (int i = 0; i < n; ++i) h[i] = 1e5 + i;
  double* realInputs[] = {p.data(), h.data(), nullptr};
  const int ids[] = {4102, 4102};
  int ph[] = {0, 1, 2};
  int* columns[] = {ph, ph};
  std::vector<std::vector<double>> out(6, std::vector<double>(n, 9.0));
  double* realOutputs[6];
  for (int c = 0; c < 6; ++c) realOutputs[c] = out[c].data();
  static void* running;
  static int calls;
  running = object;
  calls = 0;
  // The first function of point stopAt asks another thread to abort.
  FakeSplineModel::onState = [](VLEFluidMixtureCache*, double, double hh) {
    if (hh != 1e5 + stopAt || calls++ > 0) return;
    std::thread([] { Korvella_batch_caller_abort(running); }).join();
  };
  Korvella_batch_caller(object, realInputs, nullptr, n, 2, ids, columns, realOutputs, nullptr);
  EXPECT_EQ(Korvella_batch_caller_currentPoint(object), stopAt);
  EXPECT_NE(out[0][stopAt], 9.0) << "the entry running at the abort finishes";
  EXPECT_EQ(out[3][stopAt], 9.0) << "the next entry of that point is skipped";
  EXPECT_NE(out[3][stopAt - 1], 9.0);
  EXPECT_EQ(out[0][stopAt + 1], 9.0);
  EXPECT_EQ(out[0][n - 1], 9.0);

  // A new call clears the flag: the whole run completes.
  FakeSplineModel::onState = nullptr;
  Korvella_batch_caller(object, realInputs, nullptr, n, 2, ids, columns, realOutputs, nullptr);
  EXPECT_EQ(Korvella_batch_caller_currentPoint(object), n - 1);
  EXPECT_NE(out[3][n - 1], 9.0);
}

TEST_F(BatchCallerTest, CompositionRowsOfConsecutivePointsDoNotOverlap) {
  const double xi0[2] = {0.3, 0.3};
  VLEFluidMixtureCache* object = make("FAKESPLINE3.ABC", 3, xi0);
  constexpr int n = 3;
  double p[n] = {1e6, 2e6, 3e6}, h[n] = {1e5, 2e5, 3e5};
  double xi[2 * n] = {0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
  double* realInputs[] = {p, h, xi};
  const int ids[] = {4115};
  int args[] = {0, 1, 2};
  int* columns[] = {args};
  std::vector<std::vector<double>> out(10, std::vector<double>(2 * n, 9.0));
  double* realOutputs[10];
  for (int c = 0; c < 10; ++c) realOutputs[c] = out[c].data();
  Korvella_batch_caller(object, realInputs, nullptr, n, 1, ids, columns, realOutputs, nullptr);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(out[7][2 * i], 1e-6 * p[i]) << i;
    EXPECT_EQ(out[7][2 * i + 1], 1 + 1e-6 * p[i]) << i;
    EXPECT_EQ(out[8][i], FakeSplineModel::F(&KorvellaFullState::w, p[i], h[i])) << i;
  }
  EXPECT_EQ(out[8][n], 9.0) << "scalar columns hold one value per point";
}

TEST_F(BatchCallerTest, RefusedCallsAndEmptyRuns) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  Korvella_batch_caller(nullptr, nullptr, nullptr, 10, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Korvella_batch_caller_currentPoint(nullptr), -1);
  EXPECT_TRUE(recordedTexts().empty());

  Korvella_batch_caller_abort(object);
  EXPECT_EQ(object->batchAbort, 1);
  Korvella_batch_caller(object, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(object->batchAbort, 0) << "every call starts by clearing the flag";

  Korvella_batch_caller(object, nullptr, nullptr, 5, 2, nullptr, nullptr, nullptr, nullptr);
  ASSERT_FALSE(recordedTexts().empty());
  EXPECT_NE(recordedTexts().back().find("No list of function numbers"), std::string::npos);

  void* destroyed = Korvella_VLEFluid_createExternalObject("ANALYTICFULL.FLUID", 0, nullptr, 1, "x");
  Korvella_VLEFluid_destroyExternalObject(destroyed);
  clearRecordedMessages();
  Korvella_batch_caller(destroyed, nullptr, nullptr, 5, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_FALSE(recordedTexts().empty());
  EXPECT_NE(recordedTexts().back().find("Korvella_batch_caller! Most likely"), std::string::npos);
  EXPECT_EQ(Korvella_batch_caller_currentPoint(destroyed), -1);
}


// A host table with a hole in it: the call reports it once and computes
// nothing, rather than following a NULL or negative index into memory the
// host does not own.
struct HostTables {
  int** argumentColumns;
  int* secondRow;  // argument columns of the second list entry
  int* negativeRow;
  double** realInputs;
  int** intInputs;
  double** realOutputs;
  int** intOutputs;
};

TEST_F(BatchCallerTest, ColumnTablesWithHolesAreRefusedBeforeAnyPoint) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  constexpr int n = 4;
  double p[n] = {1e5, 2e5, 3e5, 4e5}, T[n] = {380, 390, 400, 410};
  int counter[n] = {1, 1, 1, 1};
  int pT[] = {0, 1, 2}, negative[] = {0, -1, 2}, first[] = {0};
  // The first entry is always sound; the second one's columns are broken.
  struct Case {
    const char* what;
    int id;
    void (*breakTables)(HostTables& t);
  };
  const Case cases[] = {
      {"no argument table", 4126, [](HostTables& t) { t.argumentColumns = nullptr; }},
      {"no argument row", 4126, [](HostTables& t) { t.secondRow = nullptr; }},
      {"a negative column index", 4126, [](HostTables& t) { t.secondRow = t.negativeRow; }},
      {"no input table", 4126, [](HostTables& t) { t.realInputs = nullptr; }},
      {"a NULL input column", 4126, [](HostTables& t) { t.realInputs[1] = nullptr; }},
      {"no output table", 4126, [](HostTables& t) { t.realOutputs = nullptr; }},
      {"a NULL output column", 4126, [](HostTables& t) { t.realOutputs[3] = nullptr; }},
      {"no int output table", 4097, [](HostTables& t) { t.intOutputs = nullptr; }},
      {"no int input table", 4123, [](HostTables& t) { t.intInputs = nullptr; }},
      {"a refused entry's NULL output column", 2049, [](HostTables& t) { t.realOutputs[3] = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRecordedMessages();
    double out[5][n];
    int intOut[n];
    for (auto& column : out)
      for (double& v : column) v = 9.0;
    for (int& v : intOut) v = 9;
    double* inputs[] = {p, T, nullptr};
    double* outputs[] = {out[0], out[1], out[2], out[3], out[4]};
    int* intInputs[] = {counter};
    int* intOutputs[] = {intOut};
    int* rows[] = {pT, nullptr};
    HostTables t{rows, c.id == 4123 ? first : pT, negative, inputs, intInputs, outputs, intOutputs};
    c.breakTables(t);
    rows[1] = t.secondRow;
    const int ids[] = {4103, c.id};
    Korvella_batch_caller(object, t.realInputs, t.intInputs, n, 2, ids, t.argumentColumns,
                          t.realOutputs, t.intOutputs);
    ASSERT_EQ(recordedTexts().size(), 1u);
    EXPECT_NE(recordedTexts()[0].find("nothing was computed"), std::string::npos)
        << recordedTexts()[0];
    for (auto& column : out)
      for (double v : column) EXPECT_EQ(v, 9.0) << "no point is computed";
    for (int v : intOut) EXPECT_EQ(v, 9);
  }
}

// A negative count computes nothing and says so; a number that names no
// function (-1 for a name the library lacks) is skipped without a word, as
// hosts that list such names rely on.
TEST_F(BatchCallerTest, NegativeCountsAreReported) {
  VLEFluidMixtureCache* object = make("ANALYTICFULL.FLUID");
  constexpr int n = 1000;
  std::vector<double> p(n, 2e5), T(n, 400.0);
  double* inputs[] = {p.data(), T.data(), nullptr};
  int pT[] = {0, 1, 2};
  int* rows[] = {pT, pT, pT};
  std::vector<std::vector<double>> out(4, std::vector<double>(n, 9.0));
  double* outputs[] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
  const int ids[] = {4103, -1, 4126};
  // The skipped number stays silent; the entry after it takes the next free column.
  Korvella_batch_caller(object, inputs, nullptr, n, 3, ids, rows, outputs, nullptr);
  EXPECT_TRUE(recordedTexts().empty());
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(2e5, 400.0, nullptr, object);
  EXPECT_EQ(out[3][n - 1], h);

  struct Count {
    int points, functions;
    const char* named;
  };
  for (const Count& c : {Count{-3, 1, "points"}, Count{n, -2, "functions"}}) {
    SCOPED_TRACE(c.named);
    clearRecordedMessages();
    Korvella_batch_caller(object, inputs, nullptr, c.points, c.functions, ids, rows, outputs, nullptr);
    ASSERT_EQ(recordedTexts().size(), 1u);
    EXPECT_NE(recordedTexts()[0].find(c.named), std::string::npos) << recordedTexts()[0];
  }
}

// A one-component fluid, and a liquid whose name fixes its composition
// (nc 1, whatever number of components its model has), read no fractions:
// their composition argument needs no column, and the host's tables are not
// read there at all.
TEST_F(BatchCallerTest, EmptyCompositionRowsNeedNoColumn) {
  VLEFluidMixtureCache* fluid = make("ANALYTICFULL.FLUID");
  void* liquid = Korvella_Liquid_createExternalObject("KORVELLA.ANTIFROGEN_N_30VOL", 0, nullptr, 1, "fixed");
  ASSERT_NE(liquid, nullptr);
  constexpr int n = 3;
  double p[n] = {1e5, 2e5, 3e5}, T[n] = {380, 300, 330};
  struct Case {
    const char* what;
    void* object;
    int id;
    void (*single)(double p, double T, void* object, double* out);
  };
  const Case cases[] = {
      {"one-component fluid", fluid, 4103,
       [](double p, double T, void* o, double* out) {
         Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, out, out + 1, out + 2);
       }},
      {"fixed-composition liquid", liquid, 3076,
       [](double, double T, void* o, double* out) {
         Korvella_Liquid_properties_Txi(T, nullptr, o, out, out + 1, out + 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRecordedMessages();
    double* inputs[] = {p, T};
    int pT[] = {0, 1, -1}, Tx[] = {1, -1};
    int* rows[] = {c.id == 3076 ? Tx : pT};
    double out[3][n];
    double* outputs[] = {out[0], out[1], out[2]};
    Korvella_batch_caller(c.object, inputs, nullptr, n, 1, &c.id, rows, outputs, nullptr);
    EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];
    for (int i = 0; i < n; ++i) {
      double expected[3];
      c.single(p[i], T[i], c.object, expected);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k][i], expected[k]) << i << " " << k;
    }
  }
  Korvella_Liquid_destroyExternalObject(liquid);
}

}  // namespace
