// Gas objects through the exported functions: creation at every level and
// by the generic creator, the information record, destruction into the
// quarantine, validity tests, failed and limited states, time derivatives
// against finite differences along trajectories, threads and the batch caller.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/callback_functions.h"
#include "gas/gas_cache.h"
#include "gas/interface/gas_function_table.h"
#include "gas/interface/gas_interface.h"
#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "gas/interface/gas_test_host.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Exercises gas objects from creation to destruction through the exported functions and, in
// places, looks into the cache behind the pointer. A typical test creates an object, calls
// functions on it, compares the values with a second object, a by-name call or a difference
// quotient, and destroys it. Tests that concern messages install a recording host first and clear
// its records before the call in question. Failed values are mostly -1, and a bad state must not
// spoil the next good one. The time-derivative tests take their members from the derivative table,
// so new rows are covered without further code. The last test runs in a child process because it
// ends the process itself.
const double kAir[] = {0.01};

TEST(GasObjects, CreationLevelsAndIdentifiers) {
  HostMessages host;
  void* a = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "first");
  void* b = Korvella_Gas_createExternalObject_errorInterface("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "",
                                                            recordFormatMessage, recordFormatError, nullptr, nullptr);
  // Receives the messages of the third object in place of a host callback. It is destroyed only
  // after that object, which was created with it.
  CallbackFunctions* context = newRecordingContext();
  void* c = Korvella_Gas_createExternalObject_callbackFunctions("KORVELLA.MOISTAIR", 0, nullptr, 1, 1, context);
  // The generic creator takes the kind of object as its first argument and must lead to the same
  // gas object. Its counterpart, the generic destroyer, is used for it below.
  void* d = Korvella_createExternalObject("Gas", "KORVELLA.MOISTAIR", 1, kAir, 2, 1, "generic");
  ASSERT_TRUE(a && b && c && d);
  auto id = [](void* o) { return static_cast<GasCache*>(o)->header.mediumPointerID; };
  // Consecutive objects of one model (its own caches were made before).
  EXPECT_EQ(id(b) - id(a), 2);
  EXPECT_EQ(static_cast<GasCache*>(c)->computeTransportProperties, 0);
  EXPECT_EQ(static_cast<GasCache*>(c)->nc, 1);
  EXPECT_EQ(static_cast<GasCache*>(a)->header.objectKind, 2);
  for (void* o : {a, b, c, d}) EXPECT_GT(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, kAir, o), 1.0);
  // An empty instance name shows as "Unnamed instance".
  clearRecordedMessages();
  // A pressure of 0 is refused, which is a simple way to obtain a message that shows the instance
  // name.
  EXPECT_EQ(Korvella_GasObjectFunctions_density_pTxi(0.0, 300.0, kAir, b), -1.0);
  EXPECT_TRUE(contains(recordedTexts(), "Korvella-Error(Unnamed instance, GM_GasMixtureModel_setState_pTxi"));
  // Transport is switched on by a transport function.
  const double eta = Korvella_GasObjectFunctions_dynamicViscosity_pTxi(1e5, 300.0, nullptr, c);
  EXPECT_NEAR(eta, 1.8e-5, 1e-6);
  Korvella_Gas_destroyExternalObject(a);
  Korvella_Gas_destroyExternalObject(b);
  Korvella_Gas_destroyExternalObject(c);
  Korvella_destroyExternalObject(d);
  context->destroy(context);
  // Refused names.
  clearRecordedMessages();
  // An unknown medium yields a null pointer together with a message, so a caller has to test the
  // result before using it.
  EXPECT_EQ(Korvella_Gas_createExternalObject("KORVELLA.NOSUCHGAS", 1, nullptr, 1, 0, "x"), nullptr);
  EXPECT_TRUE(contains(recordedTexts(), "Could not create model for \"KORVELLA.NOSUCHGAS\""));
}

TEST(GasObjects, DestroyedAndForeignPointers) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject("KORVELLA.DRYAIR", 1, nullptr, 1, 0, "air");
  ASSERT_TRUE(object);
  Korvella_Gas_destroyExternalObject(object);
  clearRecordedMessages();
  // The pointer is deliberately stale. The call has to recognise it, return -1 and report exactly
  // once, naming the exported function that received it.
  EXPECT_EQ(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, nullptr, object), -1.0);
  auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(contains(texts, "Korvella-Fatal-Error(CacheHeaderCheck): An INVALID POINTER"));
  EXPECT_TRUE(contains(texts, "passed to function Korvella_GasObjectFunctions_density_pTxi! Most likely the "
                              "instance was already deleted!"));
  // A second destroy is reported and changes nothing.
  clearRecordedMessages();
  Korvella_Gas_destroyExternalObject(object);
  EXPECT_TRUE(contains(recordedTexts(), "Korvella_Gas_destroyExternalObject! Most likely"));
  // A foreign pointer, and NULL.
  double notAnObject[8] = {};
  clearRecordedMessages();
  EXPECT_EQ(Korvella_GasObjectFunctions_freezingPoint(notAnObject), -1.0);
  EXPECT_TRUE(contains(recordedTexts(), "passed to function Korvella_GasObjectFunctions_freezingPoint!\n"));
  clearRecordedMessages();
  // Null is the quiet case: destroying it does nothing and a property returns -1, both without a
  // message.
  Korvella_Gas_destroyExternalObject(nullptr);
  EXPECT_EQ(Korvella_GasObjectFunctions_freezingPoint(nullptr), -1.0);
  EXPECT_TRUE(recordedTexts().empty());
}

TEST(GasObjects, InformationRecord) {
  // The record is passed by value, so its layout is part of the interface and is checked at
  // compile time. The texts take 256 + 256 + 2048 + 256 + 256 = 3072 bytes, and the four doubles
  // after them bring the size to 3104.
  static_assert(sizeof(KorvellaGasInformation) == 3104);
  static_assert(offsetof(KorvellaGasInformation, mediumName) == 0);
  static_assert(offsetof(KorvellaGasInformation, modelDescription) == 256);
  static_assert(offsetof(KorvellaGasInformation, literatureReference) == 512);
  static_assert(offsetof(KorvellaGasInformation, remark) == 2560);
  static_assert(offsetof(KorvellaGasInformation, dataSource) == 2816);
  static_assert(offsetof(KorvellaGasInformation, T_min) == 3072);
  static_assert(offsetof(KorvellaGasInformation, T_max) == 3080);
  static_assert(offsetof(KorvellaGasInformation, reserved1) == 3088);
  static_assert(offsetof(KorvellaGasInformation, reserved2) == 3096);
  // The name is given in mixed case and comes back in capitals without its library prefix.
  KorvellaGasInformation info = Korvella_getGasInformation_name("Korvella.DryAir");
  EXPECT_STREQ(info.mediumName, "DRYAIR");
  EXPECT_STREQ(info.modelDescription, "Korvella");
  EXPECT_STREQ(info.literatureReference, "unpublished");
  EXPECT_STREQ(info.remark, "");
  EXPECT_STREQ(info.dataSource, "unpublished");
  EXPECT_EQ(info.T_min, 213.15);
  EXPECT_EQ(info.T_max, 473.15);
  EXPECT_EQ(info.reserved1, -1.0);
  EXPECT_EQ(info.reserved2, -1.0);
  // A mixture, an unknown name and a null pointer all give the same blank record: empty texts and
  // -1 for the numbers.
  for (KorvellaGasInformation empty : {Korvella_getGasInformation_name("KORVELLA.MOISTAIR"),
                                       Korvella_getGasInformation_name("KORVELLA.NOSUCHGAS"),
                                       Korvella_getGasInformation_pointer(nullptr)}) {
    EXPECT_STREQ(empty.mediumName, "");
    EXPECT_STREQ(empty.literatureReference, "");
    EXPECT_EQ(empty.T_min, -1.0);
    EXPECT_EQ(empty.reserved2, -1.0);
  }
  void* object = Korvella_Gas_createExternalObject("KORVELLA.SIMPLEWATER2", 1, nullptr, 1, 0, "w");
  info = Korvella_getGasInformation_pointer(object);
  EXPECT_STREQ(info.remark, "Constant/linear model (cp = 1863 J/kg)");
  Korvella_Gas_destroyExternalObject(object);
}

TEST(GasObjects, ValidityTests) {
  // The odd start values show whether a refused name leaves the outputs untouched. Had the
  // function cleared or filled them, 77 and -5 would be gone.
  int nc = 77;
  double xi[2] = {-5, -5};
  EXPECT_EQ(Korvella_Gas_isValid("KORVELLA.NOSUCHGAS", 0, &nc), 0);
  EXPECT_EQ(Korvella_Gas_isValid_getInfo("KORVELLA.NOSUCHGAS", 0, &nc, xi), 0);
  EXPECT_EQ(nc, 77);
  EXPECT_EQ(xi[0], -5.0);
  EXPECT_EQ(Korvella_Gas_isValid_noError("KORVELLA.MOISTAIR", 1, &nc), 1);
  // The count is that of the medium itself, so moist air reports 2.
  EXPECT_EQ(nc, 2);
  // The composition an object made with nc 1 computes with, an equal split
  // included.
  const struct {
    const char* name;
    int condensingIndex;
  } defaults[] = {{"KORVELLA.MOISTAIR", 1}, {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", 2}};
  for (const auto& [name, condensingIndex] : defaults) {
    // Reset in each pass, so that results of the previous medium cannot pass for new ones.
    xi[0] = xi[1] = -5;
    nc = 77;
    EXPECT_EQ(Korvella_Gas_isValid_getInfo(name, condensingIndex, &nc, xi), 1) << name;
    EXPECT_EQ(nc, 2) << name;
    EXPECT_EQ(xi[0], 0.5) << name;
    // The vector holds all nc fractions, the last included, whereas the property functions take
    // only the first nc - 1. A caller therefore has to provide room for nc values here.
    EXPECT_EQ(xi[1], 0.5) << name;
  }
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, nullptr, 1, 1, "default");
  const double half[1] = {0.5};
  // Ties the reported default to the computation: an object without a given composition must give
  // exactly the density of a by-name call with 0.5 as its one independent fraction.
  EXPECT_EQ(Korvella_GasObjectFunctions_density_pTxi(1e5, 400, nullptr, object),
            Korvella_GasFunctions_density_pTxi(1e5, 400, half, "KORVELLA.MOISTAIR", 2, 1));
  Korvella_Gas_destroyExternalObject(object);
  HostMessages host;
  clearRecordedMessages();
  EXPECT_EQ(Korvella_Gas_isValid_getInfo_errorInterface("KORVELLA.MOISTAIR", 2, &nc, xi, 0, recordFormatMessage,
                                                        recordFormatError, nullptr, nullptr),
            0);
  EXPECT_TRUE(contains(recordedTexts(), "The condensing index of MoistAir must be set to '1'"));
}

// An empty component, last included, is a name the host got wrong (a
// dropped component), not the mixture of the components that remain.
TEST(GasObjects, NamesWithAnEmptyComponentAreRefused) {
  HostMessages host;
  const double xi[2] = {0.5, 0.5};
  // Covers an empty component at the end, after several components, in the middle and at the
  // front.
  for (const char* name : {"NASA.CO2|", "NASA.CO2|NASA.N2|", "NASA.CO2||NASA.N2", "|NASA.CO2"}) {
    SCOPED_TRACE(name);
    clearRecordedMessages();
    int nc = 77;
    EXPECT_EQ(Korvella_Gas_isValid_noError(name, -1, &nc), 0);
    EXPECT_EQ(nc, 77);
    EXPECT_EQ(Korvella_Gas_createExternalObject(name, 0, nullptr, 1, -1, "empty"), nullptr);
    // The by-name functions are tried with one and with two components, so that neither count lets
    // the remaining components pass as a valid medium.
    EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, nullptr, name, 1, -1), -1.0);
    EXPECT_EQ(Korvella_GasFunctions_density_pTxi(1e5, 300.0, xi, name, 2, -1), -1.0);
    EXPECT_TRUE(contains(recordedTexts(), "is not valid"));
  }
  Korvella_freeAllMemory();
}

TEST(GasObjects, FailedAndLimitedStates) {
  HostMessages host;
  // Warnings have to be enabled here, as the second half of the test counts them.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "limits");
  ASSERT_TRUE(object);
  const double nan = std::nan("");
  EXPECT_GT(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, kAir, object), 1.0);
  EXPECT_EQ(Korvella_GasObjectFunctions_density_pTxi(0.0, 300.0, kAir, object), -1.0);
  // Asks for another property at the same bad state. It must fail as well and not return an
  // entropy left from the good state before.
  EXPECT_EQ(Korvella_GasObjectFunctions_specificEntropy_pTxi(0.0, 300.0, kAir, object), -1.0);
  EXPECT_EQ(Korvella_GasObjectFunctions_temperature_phxi(1e5, nan, kAir, object), -1.0);
  EXPECT_EQ(Korvella_GasObjectFunctions_saturationPartialPressure_T(nan, object), -1.0);
  // After several failures the first state has to compute again, so a failure may not stick to the
  // object.
  EXPECT_GT(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, kAir, object), 1.0);
  // Outside the range: the state at 473.15 K, one warning per excursion.
  void* edge = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "edge");
  const double atEdge = Korvella_GasObjectFunctions_density_pTxi(1e5, 473.15, kAir, edge);
  const double hEdge = Korvella_GasObjectFunctions_specificEnthalpyOfPureGas_Tn(473.15, 0, edge);
  clearRecordedMessages();
  // Exact equality shows that the temperature is held at the limit and not extrapolated: 500 K and
  // 510 K both give the density at 473.15 K.
  EXPECT_EQ(Korvella_GasObjectFunctions_density_pTxi(1e5, 500.0, kAir, object), atEdge);
  EXPECT_EQ(Korvella_GasObjectFunctions_density_pTxi(1e5, 510.0, kAir, object), atEdge);
  EXPECT_EQ(Korvella_GasObjectFunctions_specificEnthalpyOfPureGas_Tn(520.0, 0, object), hEdge);
  auto texts = recordedTexts();
  // Three calls went beyond the limit but only the first one warns, as the 500 in the text shows.
  // The pure-component enthalpy at 520 K belongs to the same excursion.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(contains(texts, "Korvella-Warning(limits, GM_GasMixtureModel_computeState_pTxi"));
  EXPECT_TRUE(contains(texts, "T(=500) > Tmax(=473.15)"));
  Korvella_Gas_destroyExternalObject(object);
  Korvella_Gas_destroyExternalObject(edge);
}

// A host loop over states whose transport cannot be had (a NASA species
// without transport data), or asks for its time derivatives, hears of it
// once per object; one whose pure
// correlation falls below its floor (the Heat Atlas conductivity polynomial of
// hydrogen sulfide above 1100 K) or whose correlations end inside the
// medium's range (the guideline's dry air above 1500 K) once per excursion.
TEST(GasObjects, TransportMessagesComeOncePerObjectAndExcursion) {
  HostMessages host;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  // Counts the messages that contain the part, not its occurrences, because each comparison adds 0
  // or 1.
  auto count = [](const std::string& part) {
    int n = 0;
    for (const std::string& t : recordedTexts()) n += t.find(part) != std::string::npos;
    return n;
  };
  for (const char* instance : {"first", "second"}) {
    void* methane = Korvella_Gas_createExternalObject("NASA.CH4", 0, nullptr, 1, 0, instance);
    ASSERT_TRUE(methane);
    // The temperature changes in each round, so every round asks for a new state and a repeated
    // message could not be hidden by a reused one.
    for (int k = 0; k < 30; ++k) {
      EXPECT_EQ(Korvella_GasObjectFunctions_thermalConductivity_pTxi(1e5, 300.0 + k, nullptr, methane), -1.0);
      EXPECT_EQ(Korvella_GasObjectFunctions_dynamicViscosity_pTxi(1e5, 300.0 + k, nullptr, methane), -1.0);
      EXPECT_EQ(Korvella_GasObjectFunctions_der_dynamicViscosity_pTxi(1e5, 300.0 + k, nullptr, 0.0, 1.0, nullptr,
                                                                       methane),
                -1.0);
      double rates[4];
      Korvella_Gas_der_transportProperties_pTxi(1e5, 300.0 + k, nullptr, 0.0, 1.0, nullptr, methane, &rates[0],
                                                &rates[1], &rates[2], &rates[3]);
      // The block call reports the failure in its outputs, as it has no return value to carry it.
      EXPECT_EQ(rates[2], -1.0);
    }
    Korvella_Gas_destroyExternalObject(methane);
  }
  // Two objects with one message each make 2, although the loops ask 30 times per object. The
  // instance names below confirm the split: each object reports the missing data once and the
  // missing derivatives once.
  EXPECT_EQ(count("The transport properties of CH4 are not available."), 2);
  EXPECT_EQ(count("The transport properties of this medium have no derivatives."), 2);
  EXPECT_EQ(count("Korvella-Error(first, "), 2);
  EXPECT_EQ(count("Korvella-Error(second, "), 2);

  // Describes one way for transport properties to degrade while the state itself stays computable.
  // The message is expected once for each stay beyond the limit, not once for the whole life of
  // the object.
  struct Case {
    const char* medium;
    double T;              // start of the excursion
    double inside;         // a state where all is well
    const char* message;   // said once per excursion
    bool floor;            // the conductivity is the 1e-15 floor
  };
  const Case cases[] = {
      {"VDIWA2006.Hydrogen sulfide", 1300.0, 800.0, "Thermal conductivity lambda of HYDROGEN SULFIDE <1e-15", true},
      {"VDI4670.DRYAIR", 2800.0, 1000.0, "Viscosity and thermal conductivity of DRYAIR at", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    clearRecordedMessages();
    void* gas = Korvella_Gas_createExternalObject(c.medium, 0, nullptr, 1, 0, "hot gas");
    ASSERT_TRUE(gas);
    auto excursion = [&]() {
      // Twenty states, 1 K apart, all beyond the limit. For hydrogen sulfide they run from 1300 K
      // to 1319 K, and the first alone may cause the message.
      for (int k = 0; k < 20; ++k) {
        const double lambda = Korvella_GasObjectFunctions_thermalConductivity_pTxi(1e5, c.T + k, nullptr, gas);
        if (c.floor) EXPECT_EQ(lambda, 1e-15);
        else EXPECT_GT(lambda, 0.05);  // air near 1500 K, the end of its correlations
      }
    };
    excursion();
    EXPECT_EQ(count(c.message), 1);
    // The total is checked as well, so that a second message with a different wording would be
    // noticed.
    EXPECT_EQ(recordedTexts().size(), 1u);
    clearRecordedMessages();
    // A good state in between ends the excursion silently. Without this step the second run would
    // continue the first one and no new message would be due.
    EXPECT_GT(Korvella_GasObjectFunctions_thermalConductivity_pTxi(1e5, c.inside, nullptr, gas), 0.02);
    EXPECT_TRUE(recordedTexts().empty());
    excursion();
    EXPECT_EQ(count(c.message), 1);
    Korvella_Gas_destroyExternalObject(gas);
  }
}

// ---- time derivatives along trajectories ---------------------------------------------

enum class In { phxi, psxi, pTxi, phxin, pTxin, T, Tn, xi };

// Puts functions with different argument lists behind one signature. The arguments are the first
// and second input, the fractions, for the rate their time derivatives in the same order, then the
// component index and the object. A function ignores what it does not need.
struct Member {
  const char* name;
  In inputs;
  std::function<double(double, double, const double*, int, void*)> value;
  std::function<double(double, double, const double*, double, double, const double*, int, void*)> rate;
};

// One macro per set of inputs pastes the word into the exported name and adapts its arguments to
// the common signature. The lambdas capture nothing.
#define VALUE_phxi(w) [](double a, double b, const double* x, int, void* o) { return Korvella_GasObjectFunctions_##w##_phxi(a, b, x, o); }
#define VALUE_psxi(w) [](double a, double b, const double* x, int, void* o) { return Korvella_GasObjectFunctions_##w##_psxi(a, b, x, o); }
#define VALUE_pTxi(w) [](double a, double b, const double* x, int, void* o) { return Korvella_GasObjectFunctions_##w##_pTxi(a, b, x, o); }
#define VALUE_phxin(w) [](double a, double b, const double* x, int n, void* o) { return Korvella_GasObjectFunctions_##w##_phxin(a, b, x, n, o); }
#define VALUE_pTxin(w) [](double a, double b, const double* x, int n, void* o) { return Korvella_GasObjectFunctions_##w##_pTxin(a, b, x, n, o); }
// The temperature arrives in the second slot, where it also stands for the pTxi functions. Reading
// the first slot would pass the pressure as a temperature.
#define VALUE_T(w) [](double, double b, const double*, int, void* o) { return Korvella_GasObjectFunctions_##w##_T(b, o); }
#define VALUE_Tn(w) [](double, double b, const double*, int n, void* o) { return Korvella_GasObjectFunctions_##w##_Tn(b, n, o); }
#define VALUE_xi(w) [](double, double, const double* x, int, void* o) { return Korvella_GasObjectFunctions_##w##_xi(x, o); }
// The exported derivatives take all inputs first and then all their rates in the same order,
// followed by a component index where there is one and the object.
#define RATE_phxi(w) [](double a, double b, const double* x, double da, double db, const double* dx, int, void* o) { return Korvella_GasObjectFunctions_der_##w##_phxi(a, b, x, da, db, dx, o); }
#define RATE_psxi(w) [](double a, double b, const double* x, double da, double db, const double* dx, int, void* o) { return Korvella_GasObjectFunctions_der_##w##_psxi(a, b, x, da, db, dx, o); }
#define RATE_pTxi(w) [](double a, double b, const double* x, double da, double db, const double* dx, int, void* o) { return Korvella_GasObjectFunctions_der_##w##_pTxi(a, b, x, da, db, dx, o); }
#define RATE_phxin(w) [](double a, double b, const double* x, double da, double db, const double* dx, int n, void* o) { return Korvella_GasObjectFunctions_der_##w##_phxin(a, b, x, da, db, dx, n, o); }
#define RATE_pTxin(w) [](double a, double b, const double* x, double da, double db, const double* dx, int n, void* o) { return Korvella_GasObjectFunctions_der_##w##_pTxin(a, b, x, da, db, dx, n, o); }
#define RATE_T(w) [](double, double b, const double*, double, double db, const double*, int, void* o) { return Korvella_GasObjectFunctions_der_##w##_T(b, db, o); }
#define RATE_Tn(w) [](double, double b, const double*, double, double db, const double*, int n, void* o) { return Korvella_GasObjectFunctions_der_##w##_Tn(b, db, n, o); }
#define RATE_xi(w) [](double, double, const double* x, double, double, const double* dx, int, void* o) { return Korvella_GasObjectFunctions_der_##w##_xi(x, dx, o); }
// Builds one list entry from a table row. The row density with phxi becomes the name density_phxi,
// the value In::phxi and the calls VALUE_phxi(density) and RATE_phxi(density). A new set of inputs
// in the table thus needs an enumerator and both macros, or the code does not compile.
#define MEMBER(word, inputs, operation, rate, needs, quantity) \
  {#word "_" #inputs, In::inputs, VALUE_##inputs(word), RATE_##inputs(word)},

const std::vector<Member>& members() {
  // Filled once on first use by expanding the table, and kept for the rest of the run.
  static const std::vector<Member> list = {KORVELLA_GAS_DERIVATIVES(MEMBER)};
  return list;
}

// Starting point of a straight path in time. The fractions leave out the last component, so the
// object gets one component more than there are entries.
struct Trajectory {
  std::string medium;
  int condensing;
  double p, T;
  std::vector<double> xi;
};

void checkRates(const Trajectory& t) {
  SCOPED_TRACE(t.medium + " T=" + std::to_string(t.T));
  const int N = static_cast<int>(t.xi.size()) + 1;
  // The analytic rates come from one object and the shifted values from another, so the finite
  // differences do not disturb the state from which the rates are taken.
  void* base = Korvella_Gas_createExternalObject(t.medium.c_str(), 1, t.xi.data(), N, t.condensing, "base");
  void* probe = Korvella_Gas_createExternalObject(t.medium.c_str(), 1, t.xi.data(), N, t.condensing, "probe");
  ASSERT_TRUE(base && probe);
  // Starting enthalpy and entropy are computed from p and T, so that all sets of inputs begin at
  // the same physical state.
  const double h0 = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(t.p, t.T, t.xi.data(), base);
  const double s0 = Korvella_GasObjectFunctions_specificEntropy_pTxi(t.p, t.T, t.xi.data(), base);
  // Rates of p, h, s, T and the fractions along the trajectory.
  const double dp = 1000.0, dh = 300.0, ds = 1.5, dT = 0.4;
  std::vector<double> dxi(t.xi.size());
  // Alternating signs let the fractions move against each other. With two entries the rates are
  // 2e-4 and -2e-4 per second.
  for (size_t k = 0; k < dxi.size(); ++k) dxi[k] = (k % 2 ? -1.0 : 1.0) * 2e-4;
  // Moves the inputs to a given time on the path and returns the rate of the second input. The
  // choice between h, s and T is made here, so the loop below needs no cases of its own.
  auto at = [&](double time, In in, std::vector<double>& xi, double* a, double* b) {
    for (size_t k = 0; k < xi.size(); ++k) xi[k] = t.xi[k] + dxi[k] * time;
    *a = t.p + dp * time;
    switch (in) {
      case In::phxi:
      case In::phxin:
        *b = h0 + dh * time;
        return dh;
      case In::psxi:
        *b = s0 + ds * time;
        return ds;
      default:
        *b = t.T + dT * time;
        return dT;
    }
  };
  // In 0.01 s the pressure moves by 10 Pa, the enthalpy by 3 J/kg and the temperature by 0.004 K.
  const double step = 1e-2;
  for (const Member& m : members()) {
    // Functions of a component run over all N components, except that those on phxin stop one
    // earlier. Functions without a component index run once. With three components this gives 3, 2
    // and 1 passes.
    for (int n = 0; n < ((m.inputs == In::pTxin || m.inputs == In::Tn) ? N : (m.inputs == In::phxin ? N - 1 : 1));
         ++n) {
      std::vector<double> xi = t.xi;
      double a = 0, b = 0;
      const double db = at(0.0, m.inputs, xi, &a, &b);
      const double analytic = m.rate(a, b, xi.data(), dp, db, dxi.data(), n, base);
      at(step, m.inputs, xi, &a, &b);
      const double up = m.value(a, b, xi.data(), n, probe);
      at(-step, m.inputs, xi, &a, &b);
      const double down = m.value(a, b, xi.data(), n, probe);
      const double fd = (up - down) / (2 * step);
      // Allows for rounding in the difference, which grows as the step shrinks. For an enthalpy of
      // 3e5 J/kg this is 1e-11 * 3e5 / 0.01 = 3e-4, which matters where the true rate is close to
      // 0.
      const double noise = 1e-11 * std::max(std::fabs(up), 1.0) / step;
      EXPECT_LE(std::fabs(fd - analytic), 1e-5 * std::fabs(analytic) + noise)
          << m.name << " n=" << n << ": difference quotient " << fd << ", time derivative " << analytic;
    }
  }
  Korvella_Gas_destroyExternalObject(base);
  Korvella_Gas_destroyExternalObject(probe);
}

TEST(GasObjects, TimeDerivativesAlongTrajectories) {
  // Guards against a shortened table, with which the loop would simply test fewer functions. A new
  // row has to raise this number.
  EXPECT_EQ(members().size(), 34u);
  // Water vapour only: at 300 K and 1e5 Pa air can hold about 0.022 kg of vapour per kg of dry
  // air, far more than 0.005.
  checkRates({"KORVELLA.MOISTAIR", 1, 1e5, 300.0, {0.005}});
  // Here air can hold only about 0.03 kg per kg, so part of the 0.08 is condensed and the rates of
  // the two-phase state are tested.
  checkRates({"KORVELLA.MOISTAIR", 1, 1.3e5, 310.0, {0.08}});
  // Water is the second component here, and ash takes the remaining 1 - 0.7 - 0.05 = 0.25.
  checkRates({"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", 2, 1e5, 300.0, {0.7, 0.05}});
}

TEST(GasObjects, TimeDerivativeRequest) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "rates");
  auto* c = static_cast<GasCache*>(object);
  const double rates[] = {0.0};
  const double h = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(1e5, 300.0, kAir, object);
  // Brings the object to this state by p and h first, so that the counter afterwards shows only
  // what the derivative requests cost.
  Korvella_GasObjectFunctions_density_phxi(1e5, h, kAir, object);
  const long before = c->computeCount;
  // The expected value follows from an isothermal compressibility of 1 / p, whose rate is -dp /
  // p^2 = -1000 / 1e10 = -1e-7. The rate of h does not enter.
  EXPECT_NEAR(Korvella_GasObjectFunctions_der_isothermalCompressibility_phxi(1e5, h, kAir, 1000.0, 7.0, rates, object),
              -1e-7, 1e-22);
  // The state itself was known, but the first request for derivatives has to compute it once more.
  // The second request at the same state finds them ready and leaves the counter alone.
  EXPECT_EQ(c->computeCount, before + 1);
  Korvella_GasObjectFunctions_der_density_phxi(1e5, h, kAir, 1000.0, 7.0, rates, object);
  EXPECT_EQ(c->computeCount, before + 1);
  // Without condensing component the vapour fraction is the constant 0.
  void* dry = Korvella_Gas_createExternalObject("KORVELLA.DRYAIR", 1, nullptr, 1, 0, "dry");
  EXPECT_EQ(Korvella_GasObjectFunctions_der_gaseousMassFraction_pTxi(1e5, 300.0, nullptr, 1.0, 1.0, nullptr, dry),
            0.0);
  EXPECT_EQ(Korvella_GasObjectFunctions_gaseousMassFraction_pTxi(1e5, 300.0, nullptr, dry), 0.0);
  // NULL der_xi on a mixture is refused.
  EXPECT_EQ(Korvella_GasObjectFunctions_der_specificEntropy_pTxi(1e5, 300.0, kAir, 1.0, 1.0, nullptr, object), -1.0);
  Korvella_Gas_destroyExternalObject(object);
  Korvella_Gas_destroyExternalObject(dry);
}

// ---- threads, batch ---------------------------------------------------------------------

TEST(GasObjects, ObjectsOnSeveralThreadsGiveTheSerialResults) {
  auto run = [](std::vector<double>* out) {
    void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "thread");
    for (int i = 0; i < 400; ++i) {
      // Each step changes both p and h, so nearly every temperature needs a new state, and the
      // viscosity after it uses the same one.
      const double p = 0.9e5 + 100.0 * i;
      const double h = 2e4 + 97.0 * i;
      out->push_back(Korvella_GasObjectFunctions_temperature_phxi(p, h, kAir, object));
      out->push_back(Korvella_GasObjectFunctions_dynamicViscosity_phxi(p, h, kAir, object));
    }
    Korvella_Gas_destroyExternalObject(object);
  };
  std::vector<double> serial;
  run(&serial);
  // The vector keeps its size from here on, because the threads write through pointers to its
  // elements.
  std::vector<std::vector<double>> results(6);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back(run, &r);
  for (auto& t : threads) t.join();
  // Bitwise equal results are required, although six objects of the same medium are created, used
  // and destroyed at the same time.
  for (const auto& r : results) EXPECT_EQ(r, serial);
}

TEST(GasObjects, BatchCallerEqualsDirectCalls) {
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "batch");
  ASSERT_TRUE(object);
  const char* names[] = {
      "Korvella_GasObjectFunctions_temperature_psxi", "Korvella_GasObjectFunctions_temperature_phxi",
      "Korvella_GasObjectFunctions_specificEnthalpy_pTxi", "Korvella_GasObjectFunctions_specificEntropy_pTxi",
      "Korvella_GasObjectFunctions_saturationMassFraction_pTxi", "Korvella_GasObjectFunctions_relativeHumidity_pTxi",
      "Korvella_GasObjectFunctions_specificEnthalpy1px_pTxi", "Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi",
      "Korvella_GasObjectFunctions_der_specificEntropy_pTxi"};
  int uids[9];
  Korvella_batch_get_function_uids(9, names, uids);
  // The numbers themselves are fixed here, not just their order, so a table change that shifts
  // existing identifiers fails at this point.
  const int expected[] = {2053, 2054, 2059, 2060, 2061, 2062, 2063, 2068, 2069};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(uids[k], expected[k]);
  const int points = 10000;
  // Input columns: p, s, h, T, xi row, der_p, der_T, der_xi row.
  std::vector<double> p(points), s(points), h(points), T(points), x(points), dp(points, 50.0), dT(points, 0.2),
      dx(points, 1e-5);
  // Pressure runs from 0.8e5 to about 1.3e5 Pa and temperature from 270 K to about 330 K. The
  // columns for h and s vary on their own and need not belong to the same state as T.
  for (int i = 0; i < points; ++i) {
    p[i] = 0.8e5 + 5.0 * i;
    T[i] = 270.0 + 0.006 * i;
    x[i] = 0.002 + 1e-6 * i;
    h[i] = 1e4 + 5.0 * i;
    s[i] = 50.0 + 0.01 * i;
  }
  double* inputs[] = {p.data(), s.data(), h.data(), T.data(), x.data(), dp.data(), dT.data(), dx.data()};
  // The input columns of each function; its outputs go to the next output column.
  int ps[] = {0, 1, 4}, ph[] = {0, 2, 4}, pT[] = {0, 3, 4}, rates[] = {0, 3, 4, 5, 6, 7};
  // Each entry lists the column numbers in the order of that function's arguments. The set ph, for
  // example, is 0, 2, 4 and so reads p, h and the mass fraction. Five functions share the set for
  // p and T, and the two derivatives take all six of their arguments from columns.
  int* argumentColumns[] = {ps, ph, pT, pT, pT, pT, pT, rates, rates};
  std::vector<std::vector<double>> out(9, std::vector<double>(points));
  double* outputs[9];
  for (int k = 0; k < 9; ++k) outputs[k] = out[k].data();
  Korvella_batch_caller(object, inputs, nullptr, points, 9, uids, argumentColumns, outputs, nullptr);
  // The same calls in the same order on an object of its own.
  void* direct = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kAir, 2, 1, "direct");
  int mismatches = 0;
  for (int i = 0; i < points; ++i) {
    const double xi[] = {x[i]};
    const double rate[] = {dx[i]};
    // The elements of a braced list are evaluated from left to right, so the nine calls are made
    // in the order of the names above.
    const double expect[9] = {
        Korvella_GasObjectFunctions_temperature_psxi(p[i], s[i], xi, direct),
        Korvella_GasObjectFunctions_temperature_phxi(p[i], h[i], xi, direct),
        Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p[i], T[i], xi, direct),
        Korvella_GasObjectFunctions_specificEntropy_pTxi(p[i], T[i], xi, direct),
        Korvella_GasObjectFunctions_saturationMassFraction_pTxi(p[i], T[i], xi, direct),
        Korvella_GasObjectFunctions_relativeHumidity_pTxi(p[i], T[i], xi, direct),
        Korvella_GasObjectFunctions_specificEnthalpy1px_pTxi(p[i], T[i], xi, direct),
        Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi(p[i], T[i], xi, dp[i], dT[i], rate, direct),
        Korvella_GasObjectFunctions_der_specificEntropy_pTxi(p[i], T[i], xi, dp[i], dT[i], rate, direct)};
    // The negated comparison also counts a NaN as a mismatch. Only the first nine are reported one
    // by one, while the counter goes on to the end.
    for (int k = 0; k < 9; ++k)
      if (!(out[k][i] == expect[k]) && ++mismatches < 10) ADD_FAILURE() << names[k] << " at point " << i;
  }
  EXPECT_EQ(mismatches, 0);
  Korvella_Gas_destroyExternalObject(object);
  Korvella_Gas_destroyExternalObject(direct);
}

// ---- a host that long-jumps out of a fatal message ---------------------------------------

std::jmp_buf g_escape;
// Leaves the library by a jump, so control does not come back to the code that raised the message.
int longJumpingError(const char*, ...) { std::longjmp(g_escape, 1); }

// Ends by an exit code and never returns, so it has to run in a child process. Code 3 means that
// the creation returned, 4 that a lock was still held, 5 that the second thread failed, and 0
// success.
void longJumpOutOfAFailedCreation(void*) {
  Korvella_redirectModelicaFormatError(longJumpingError);
  // The first return of setjmp is 0 and starts the creation, which must fail for the unknown name.
  // The jump makes it return again with 1, and execution goes on below the block.
  if (setjmp(g_escape) == 0) {
    Korvella_Gas_createExternalObject("KORVELLA.NOSUCHGAS", 1, nullptr, 1, 0, "jumper");
    std::_Exit(3);  // the fatal message must not return
  }
  // Both the gas lock and the lock of the model map have to be back at 0 although the library was
  // left in the middle of a call.
  if (getRefCount_lock_gas() != 0 || Korvella_getRefCount(KORVELLA_MUTEX_lock_modelmap) != 0) std::_Exit(4);
  // Another thread creates an object and computes.
  bool ok = false;
  // A different thread is needed for a real test, since a lock that was still held would block it,
  // whereas its owner might be let in again.
  std::thread other([&ok] {
    void* o = Korvella_Gas_createExternalObject("KORVELLA.DRYAIR", 1, nullptr, 1, 0, "other");
    ok = o && Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, nullptr, o) > 1.0;
    Korvella_Gas_destroyExternalObject(o);
  });
  other.join();
  std::_Exit(ok ? 0 : 5);
}

TEST(GasObjects, HostLongJumpingOutOfAFatalMessageLeavesNothingLocked) {
  EXPECT_EQ(runInChildProcess(longJumpOutOfAFailedCreation, nullptr), 0);
}

}  // namespace
