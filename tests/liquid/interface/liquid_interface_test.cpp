// The exported liquid functions: each to its set-state and cache value, the
// switches of transport and derivatives, time derivatives against finite
// differences, the blocks, object life cycle and checks, by-name calls, the
// generic objects and the batch caller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "liquid/interface/liquid_function_table.h"
#include "liquid/interface/liquid_interface.h"
#include "support/analytic_pure_liquid.h"
#include "support/counting_liquid_kind.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The enumerators are spelled like the inputs column of the property table, because ROW pastes
// that column behind In:: and into the adapter names.
enum class In { phxi, pTxi, Txi, hxi };

// One table function with what the tests need to check it: the cache field its result must come
// from, whether it needs transport values, and its three callable forms. The derivative is null
// for a row without a rate.
struct Row {
  const char* name;
  In inputs;
  double LiquidBasePropertyCache::*field;
  bool transport;
  bool hasRate;
  double (*byName)(double, double, const double*, const char*, int);
  double (*onObject)(double, double, const double*, void*);
  double (*derivative)(double, const double*, double, const double*, void*);
};

// Every function of the table under one shape: (p, T or h, ...).
#define ADAPT_NAME_phxi(f) [](double p, double h, const double* xi, const char* n, int nc) { return f(p, h, xi, n, nc); }
// The lambdas capture nothing, so they convert to the plain function pointers of Row. The forms
// without pressure take it as an unnamed first argument and drop it, which lets a test call all
// rows with the same argument list.
#define ADAPT_NAME_pTxi(f) [](double p, double T, const double* xi, const char* n, int nc) { return f(p, T, xi, n, nc); }
#define ADAPT_NAME_Txi(f) [](double, double T, const double* xi, const char* n, int nc) { return f(T, xi, n, nc); }
#define ADAPT_NAME_hxi(f) [](double, double h, const double* xi, const char* n, int nc) { return f(h, xi, n, nc); }
#define ADAPT_OBJ_phxi(f) [](double p, double h, const double* xi, void* o) { return f(p, h, xi, o); }
#define ADAPT_OBJ_pTxi(f) [](double p, double T, const double* xi, void* o) { return f(p, T, xi, o); }
#define ADAPT_OBJ_Txi(f) [](double, double T, const double* xi, void* o) { return f(T, xi, o); }
#define ADAPT_OBJ_hxi(f) [](double, double h, const double* xi, void* o) { return f(h, xi, o); }
// ROW pastes the rate column behind DER_, so NONE becomes a null pointer and no derivative
// function is named that does not exist.
#define DER_NONE(word, inputs) nullptr
#define DER_ANY(word, inputs) &Korvella_LiquidObjectFunctions_der_##word##_##inputs
// Each rate word maps to DER_ANY without arguments; the argument list that follows in ROW is
// picked up when the result is scanned again. A new rate word in the table needs its own line
// here, or ROW does not compile.
#define DER_DENSITY DER_ANY
#define DER_ENTHALPY DER_ANY
#define DER_HEAT_CAPACITY DER_ANY
#define DER_EXPANSION DER_ANY
#define DER_PRANDTL DER_ANY
#define DER_CONDUCTIVITY DER_ANY
#define DER_VISCOSITY DER_ANY
#define DER_TEMPERATURE DER_ANY
#define ROW(word, inputs, field, transport, rate, quantity)                                     \
  {#word "_" #inputs, In::inputs, &LiquidBasePropertyCache::field, transport != 0,              \
   std::string(#rate) != "NONE", ADAPT_NAME_##inputs(Korvella_LiquidFunctions_##word##_##inputs), \
   ADAPT_OBJ_##inputs(Korvella_LiquidObjectFunctions_##word##_##inputs), DER_##rate(word, inputs)},

// Built once, on the first call, by expanding ROW over the whole property table. The tests that
// loop over it therefore take in a new table row without a change, apart from the row counts they
// assert.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {KORVELLA_LIQUID_PROPERTIES(ROW)};
  return table;
}

bool fromEnthalpy(In in) { return in == In::phxi || in == In::hxi; }
bool withPressure(In in) { return in == In::phxi || in == In::pTxi; }

bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Each row gets a fresh cache on one shared model, and the model's step counters tell which state
// calculation the call ran. The result is then compared with closed forms worked out here and with
// the cache field itself.
TEST(LiquidInterface, EveryObjectFunctionRunsItsStateAndReadsItsValue) {
  RecordingContext context;
  LiquidBaseModel* model = makeCountingLiquid(2, -1);
  const double xi[1] = {0.3};
  // Both the counting liquid's cp and its density depend on the first mass fraction; at 0.3 cp is
  // 4300, and the density below loses 30 for the same reason.
  const double cp = 4000 + 1000 * 0.3;
  // Without this count, an empty or shortened table would let the loop pass while checking less.
  ASSERT_EQ(rows().size(), 16u);
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    LiquidBasePropertyCache* cache = makeCountingLiquidCache(model, context);
    // Cleared by hand so that a 1 after the call can only come from the called function.
    cache->computeTransport = 0;
    // Taken as a copy, so the numbers from before the call stay fixed while the model goes on
    // counting across all rows.
    const LiquidStepCounts before = countingLiquidSteps(model);
    const double input = fromEnthalpy(row.inputs) ? 1.5e5 : 310;
    const double result = row.onObject(2e5, input, xi, cache);
    const LiquidStepCounts& after = countingLiquidSteps(model);
    // Exactly one state step of the right sort is allowed: a function of h must not also run the
    // step from T, nor the other way round.
    EXPECT_EQ(after.enthalpy - before.enthalpy, fromEnthalpy(row.inputs) ? 1 : 0);
    EXPECT_EQ(after.temperature - before.temperature, fromEnthalpy(row.inputs) ? 0 : 1);
    EXPECT_EQ(cache->computeTransport, row.transport ? 1 : 0);
    // The value of the fixture's closed forms at the state asked for.
    const double T = fromEnthalpy(row.inputs) ? 273.15 + 1.5e5 / cp : 310;
    // From h = 1.5e5 the temperature is 273.15 + 150000 / 4300 = 308.03, which gives a density of
    // about 961.97; from T = 310 it is 960.
    const double d = 1000 - (T - 300) - 30;
    const double eta = 1e-3 * std::exp(-(T - 300) / 100);
    const double sPref = cp * std::log(T / 273.15);
    // The entropy at reference pressure is corrected by (p - p_ref) * beta / d. The density falls
    // by 1 per kelvin, so beta is 1 / d.
    const double s = sPref - (2e5 - model->p_ref) * (1 / d) / d;
    const double expected = row.field == &LiquidBasePropertyCache::s ? s
                            : row.field == &LiquidBasePropertyCache::d ? d
                            : row.field == &LiquidBasePropertyCache::h ? cp * (T - 273.15)
                            : row.field == &LiquidBasePropertyCache::cp ? cp
                            : row.field == &LiquidBasePropertyCache::beta ? 1 / d
                            : row.field == &LiquidBasePropertyCache::Pr ? eta * cp / 0.6
                            : row.field == &LiquidBasePropertyCache::lambda ? 0.6
                            : row.field == &LiquidBasePropertyCache::eta ? eta
                                                                         : T;
    EXPECT_NEAR(result, expected, 1e-12 * std::fabs(expected));
    // Exact equality is meant: the function has to hand out the cached value, not a second
    // calculation of it.
    EXPECT_EQ(result, cache->*row.field);
    // Functions without a pressure input have no pressure to store, so p is checked for the others
    // alone.
    if (withPressure(row.inputs)) {
      EXPECT_EQ(cache->p, 2e5);
    }
    // The caches were made from the model, so each one goes before the model is destroyed after
    // the loop.
    cache->destroy(cache);
  }
  model->destroy(model);
  EXPECT_TRUE(context.take().empty());
}

// Each derivative function is compared with a central difference of its own object function,
// multiplied by the rate. The two liquids differ in density, heat capacity, viscosity,
// conductivity and molar mass, so that the composition has an effect on the slopes.
TEST(LiquidInterface, TimeDerivativesAgainstFiniteDifferences) {
  RecordingContext context;
  AnalyticLiquidParameters a, b;
  a.e1 = 400;
  b.r0 = 850;
  b.r2 = 2e-3;
  b.c1 = -3;
  b.e0 = 4e-4;
  b.e1 = 900;
  b.l0 = 0.12;
  a.molarMass = 0.018;
  b.molarMass = 0.09;
  AnalyticMixture m({a, b}, context);
  const double xi[1] = {0.4};
  m.T(320, xi);
  // Kept as a number because later calls overwrite the cache. It lets the functions of h be tested
  // around the same state as the functions of T.
  const double h320 = m.cache->h;
  int checked = 0;
  for (const Row& row : rows()) {
    if (!row.derivative) continue;
    SCOPED_TRACE(row.name);
    const double x = fromEnthalpy(row.inputs) ? h320 : 320;
    // A step in h moves the temperature by the step divided by cp, so it has to be much larger
    // than the step in T to give a difference above rounding.
    const double dx = fromEnthalpy(row.inputs) ? 5 : 1e-3;
    const double rate = 0.7;
    const double der = row.derivative(x, xi, rate, nullptr, m.cache);
    const double fd = (row.onObject(0, x + dx, xi, m.cache) - row.onObject(0, x - dx, xi, m.cache)) / (2 * dx);
    // The small absolute part keeps the tolerance from becoming zero for a property that does not
    // change with temperature.
    EXPECT_NEAR(der, rate * fd, 1e-6 * std::fabs(rate * fd) + 1e-15);
    ++checked;
  }
  // Rows without a derivative are skipped silently above, so the count is what notices a
  // derivative that drops out of the table.
  EXPECT_EQ(checked, 14);
  EXPECT_TRUE(context.take().empty());
}

TEST(LiquidInterface, DerivativeFormulasBoundsAndUnavailableValues) {
  // The cache is zeroed and filled by hand with no model behind it, so each result follows from
  // the stored values and the flags alone. The cases change one field after another, and their
  // order matters because earlier settings stay in force.
  LiquidBasePropertyCache c{};
  c.validityLevel = LIQUID_LEVEL_TEMPERATURE;
  c.d = 900;
  c.cp = 0;
  c.drhodT = -0.5;
  c.d2rhodT2 = 1e-3;
  c.dcpdT = 2;
  c.eta = 1e-3;
  c.detadT = -1e-5;
  c.lambda = 0;
  c.dlambdadT = 1e-4;
  // dh/dt divided by cp = 0, Pr's division by lambda = 0: the bound.
  EXPECT_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_DENSITY, LIQUID_REQUEST_hxi, 1), 1e30);
  EXPECT_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_PRANDTL, LIQUID_REQUEST_Txi, 1), 1e30);
  // With beta = -drhodT / d, the slope is (drhodT / d)^2 - d2rhodT2 / d. Here that is 3.086e-7 -
  // 1.1111e-6 = -8.025e-7, and the rate of 2 doubles it to about -1.605e-6.
  EXPECT_DOUBLE_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_EXPANSION, LIQUID_REQUEST_Txi, 2),
                   2 * (0.25 / (900.0 * 900) - 1e-3 / 900));
  // A slope the kind cannot give is -1, whatever value the field holds.
  c.unavailable = LIQUID_NO_DCPDT;
  EXPECT_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_HEAT_CAPACITY, LIQUID_REQUEST_Txi, 1), -1);
  // The flag for a missing dcp/dT does not touch the density, whose rate is still 3 * -0.5 = -1.5.
  EXPECT_DOUBLE_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_DENSITY, LIQUID_REQUEST_Txi, 3), -1.5);
  // A viscosity the kind has no data for has no slope either.
  c.unavailable = 0;
  // The slope detadT still holds -1e-5 here, so the -1 has to come from the value of eta.
  c.eta = -1;
  EXPECT_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_VISCOSITY, LIQUID_REQUEST_Txi, 1), -1);
  // The value -1e300 marks a field that was not computed. It must come out as -1 and not be
  // multiplied by the rate.
  c.dcpdT = -1e300;
  EXPECT_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_HEAT_CAPACITY, LIQUID_REQUEST_Txi, 1), -1);
  c.validityLevel = LIQUID_LEVEL_FAILED;
  EXPECT_EQ(Korvella_Liquid_timeDerivative(&c, LIQUID_RATE_TEMPERATURE, LIQUID_REQUEST_Txi, 1), -1);
}

TEST(LiquidInterface, ByNameEqualsOnObjectAndChecksTheCount) {
  RecordingContext context;
  // By-name calls receive no context, so their messages go through the global Modelica functions.
  // Redirecting these to the recorder makes them visible to context.take().
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  const char* name = "KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)";
  // One fraction is enough for two components, the second being the remainder, 0.7.
  const double xi[1] = {0.3};
  void* object = Korvella_Liquid_createExternalObject(name, 1, xi, 2, "oil");
  ASSERT_NE(object, nullptr);
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const double input = fromEnthalpy(row.inputs) ? 4.5e5 : 330;
    const double byName = row.byName(2e5, input, xi, name, 2);
    // Rules out that both forms agree on the failure value -1, and keeps the relative tolerance of
    // the next comparison positive.
    EXPECT_GT(byName, 0);
    // From h the two states may start their inversions at other temperatures.
    EXPECT_NEAR(byName, row.onObject(2e5, input, xi, object), 1e-9 * byName);
  }
  EXPECT_TRUE(context.take().empty());
  // A count that is not the medium's, and no name at all.
  EXPECT_EQ(Korvella_LiquidFunctions_density_Txi(300, xi, name, 3), -1);
  // Taking the messages also empties the list, so what is found further down belongs to the calls
  // that follow.
  EXPECT_TRUE(contains(context.take(), "does not match the 2 components"));
  EXPECT_EQ(Korvella_LiquidFunctions_density_Txi(300, xi, nullptr, 1), -1);
  // Several fractions and no vector.
  EXPECT_EQ(Korvella_LiquidFunctions_density_Txi(300, nullptr, name, 2), -1);
  EXPECT_FALSE(context.take().empty());
  Korvella_Liquid_destroyExternalObject(object);
}

TEST(LiquidInterface, TransportAndDerivativesAreSwitchedOnByTheFunctionsThatNeedThem) {
  RecordingContext context;
  void* object = Korvella_Liquid_createExternalObject("KORVELLA.SIMPLEOIL", 0, nullptr, 1, "oil");
  auto* cache = static_cast<LiquidBasePropertyCache*>(object);
  // The object was created with 0 as its second argument, which leaves transport off until a
  // function needs it.
  EXPECT_EQ(cache->computeTransport, 0);
  EXPECT_GT(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, object), 0);
  // The density call ran the state without transport, so the viscosity still holds the marker for
  // a value not computed.
  EXPECT_EQ(cache->eta, -1e300);
  // A transport value is never answered with the not-computed marker.
  const double Pr = Korvella_LiquidObjectFunctions_prandtlNumber_Txi(300, nullptr, object);
  EXPECT_GT(Pr, 1);
  // The switch stays on in the object after the call; later calls on it find transport enabled.
  EXPECT_EQ(cache->computeTransport, 1);
  // The fourth output starts at 5 so that the 0 expected below proves it was written.
  double out[4] = {0, 0, 0, 5};
  Korvella_Liquid_transportProperties_Txi(300, nullptr, object, &out[0], &out[1], &out[2], &out[3]);
  EXPECT_EQ(out[0], Pr);
  EXPECT_EQ(out[3], 0);
  // A NaN temperature fails the state, and all four outputs must then be overwritten with -1,
  // including those that held good values from the call before.
  Korvella_Liquid_transportProperties_Txi(NaN, nullptr, object, &out[0], &out[1], &out[2], &out[3]);
  for (double v : out) EXPECT_EQ(v, -1);
  // The simple oil has no dcp/dT: derivatives needing it are -1, the others
  // are given.
  double der[3];
  Korvella_Liquid_der_properties_Txi(300, 2, nullptr, object, nullptr, &der[0], &der[1], &der[2]);
  EXPECT_EQ(cache->computeDerivatives, 1);
  EXPECT_NEAR(der[0], 2 * cache->drhodT, 1e-15);
  EXPECT_EQ(der[1], -1);
  // The slope of enthalpy with temperature is cp itself, so this rate of 2 * cp is available
  // although dcp/dT is not.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_der_specificEnthalpy_Txi(300, nullptr, 2, nullptr, object),
            2 * cache->cp);
  EXPECT_EQ(Korvella_LiquidObjectFunctions_der_dynamicViscosity_Txi(300, nullptr, 2, nullptr, object), -1);
  // A rate that is not a number gives -1 even though the density slope at this state is known.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_der_density_Txi(300, nullptr, NaN, nullptr, object), -1);
  Korvella_Liquid_destroyExternalObject(object);
  context.take();
}

TEST(LiquidInterface, BlocksLimitsAndMolarMass) {
  RecordingContext context;
  AnalyticLiquidParameters a, b;
  a.Tmin = 250;
  b.Tmin = 300;
  b.Tmax = 500;
  a.molarMass = 0.02;
  b.molarMass = 0.1;
  AnalyticMixture m({a, b}, context);
  void* object = m.cache;
  const double xi[1] = {0.5};
  double d, cp, beta;
  Korvella_Liquid_properties_Txi(320, xi, object, &d, &cp, &beta);
  // After the block call the cache holds the state just computed, so the outputs can be compared
  // exactly with its fields.
  EXPECT_EQ(d, m.cache->d);
  EXPECT_EQ(cp, m.cache->cp);
  EXPECT_EQ(beta, m.cache->beta);
  // The enthalpy of the state at 320 K is fed back in, so the inversion has to return to 320 K.
  // Outputs the caller does not want may be null.
  Korvella_Liquid_properties_hxi(m.cache->h, xi, object, &d, nullptr, nullptr);
  EXPECT_NEAR(m.cache->T, 320, 1e-9);
  // The limit is the mean weighted by mass fraction, 0.5 * 250 + 0.5 * 300 = 275, not the stricter
  // 300 of the second component. The names with a trailing underscore differ in argument order and
  // give the same value.
  EXPECT_EQ(Korvella_Liquid_minimalTemperature_xi(object, xi), 275);
  EXPECT_EQ(Korvella_Liquid_minimalTemperature_xi_(xi, object), 275);
  EXPECT_EQ(Korvella_Liquid_maximalTemperature_xi(object, xi), 450);
  EXPECT_EQ(Korvella_Liquid_maximalTemperature_xi_(xi, object), 450);
  // Without a vector the composition the object holds is used: 1 / (0.5 / 0.02 + 0.5 / 0.1) = 1 /
  // 30. The sum runs over mass fraction divided by molar mass.
  EXPECT_DOUBLE_EQ(Korvella_Liquid_molarMass_xi(nullptr, object), 1 / (0.5 / 0.02 + 0.5 / 0.1));
  EXPECT_NEAR(Korvella_Liquid_specificEntropy_pTxi(5e5, 320, xi, object), m.cache->s_pref, 1e-12);
  // A failed state: -1 in every output.
  const double refused[1] = {2};
  Korvella_Liquid_properties_Txi(320, refused, object, &d, &cp, &beta);
  EXPECT_EQ(d, -1);
  EXPECT_EQ(cp, -1);
  EXPECT_EQ(beta, -1);
  EXPECT_EQ(Korvella_Liquid_minimalTemperature_xi_(refused, object), -1);
  // The call passes no composition, so it depends on what the object holds, and after the refused
  // one that is no longer usable.
  EXPECT_EQ(Korvella_Liquid_molarMass_xi(nullptr, object), -1);
  context.take();
}

TEST(LiquidInterface, ObjectChecksAndInstanceNames) {
  RecordingContext context;
  // Calls on an object that was destroyed, and creation without callbacks, have no context of
  // their own to report through. Their messages arrive at the recorder by way of these global
  // functions.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  // An empty instance name shows as "Unnamed instance".
  void* object = Korvella_Liquid_createExternalObject_errorInterface(
      "KORVELLA.SIMPLEOIL", 1, nullptr, 1, "", recordFormatMessage, recordFormatError, nullptr, nullptr);
  ASSERT_NE(object, nullptr);
  // The NaN is there to provoke a message, since the instance name can be seen nowhere else.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(NaN, nullptr, object), -1);
  EXPECT_TRUE(contains(context.take(), "Unnamed instance"));
  // NULL silently; another family's object and a destroyed one with their messages.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, nullptr), -1);
  EXPECT_TRUE(context.take().empty());
  // This object comes from the generic interface with another kind, so the liquid function must
  // recognise that it is not a liquid before it reads any liquid field.
  void* raw = Korvella_createExternalObject("calloc", "", 64, nullptr, 0, 0, "raw");
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, raw), -1);
  EXPECT_TRUE(contains(context.take(), "An INVALID POINTER"));
  Korvella_destroyExternalObject(raw);
  Korvella_Liquid_destroyExternalObject(object);
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, object), -1);
  EXPECT_TRUE(contains(context.take(),
                       "passed to function Korvella_LiquidObjectFunctions_density_Txi! Most likely the "
                       "instance was already deleted!"));
  // Destroying the same object again has to be reported under the name of the destroy function,
  // which shows that the message names the function actually called.
  Korvella_Liquid_destroyExternalObject(object);
  EXPECT_TRUE(contains(context.take(), "Korvella_Liquid_destroyExternalObject"));
  EXPECT_EQ(Korvella_Liquid_createExternalObject("KORVELLA.NOTALIQUID", 1, nullptr, 1, "x"), nullptr);
  EXPECT_TRUE(contains(context.take(), "Could not create model for \"KORVELLA.NOTALIQUID\"."));
}

TEST(LiquidInterface, ValidityAndInformation) {
  RecordingContext context;
  const char* two = "KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(RHO_MAN=800)";
  EXPECT_EQ(Korvella_Liquid_isValid("KORVELLA.SIMPLEOIL"), 1);
  EXPECT_EQ(Korvella_Liquid_isValid_noError("KORVELLA.NOTALIQUID"), 0);
  // Two components need mass fractions, which the plain test has not.
  EXPECT_EQ(Korvella_Liquid_isValid(two), 0);
  int nc = 0;
  double xi[2] = {-1, -1};
  // The same name that the plain test refuses is valid here, because this query can report the
  // component count without being given a composition.
  EXPECT_EQ(Korvella_Liquid_isValid_getInfo(two, &nc, xi, 0), 1);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(Korvella_Liquid_isValid_getInfo_errorInterface("KORVELLA.NOTALIQUID", &nc, xi, 0,
                                                           recordFormatMessage, recordFormatError,
                                                           nullptr, nullptr),
            0);
  // The first take must find the messages of the failed query and clears them. The second confirms
  // the empty list, so the check at the end of the test speaks for the information queries alone.
  EXPECT_FALSE(context.take().empty());
  EXPECT_TRUE(context.take().empty());
  // A failed query returns a whole record by value, with an empty name and -1 in the numbers. A
  // host has to test these, as no message is given.
  const KorvellaLiquidInformation none = Korvella_getLiquidInformation_name("KORVELLA.NOTALIQUID");
  EXPECT_EQ(none.name[0], 0);
  EXPECT_EQ(none.T_min, -1);
  EXPECT_EQ(none.xi_max, -1);
  EXPECT_EQ(Korvella_getLiquidInformation_name(two).T_max, -1);
  EXPECT_EQ(Korvella_getLiquidInformation_pointer(nullptr).T_min, -1);
  EXPECT_TRUE(context.take().empty());
}

// The composition a validity query hands out is mass fractions a host can
// pass on; a medium known only by volume leaves the host's array alone.
TEST(LiquidInterface, ValidityQueryHandsOutMassFractionsOrNothing) {
  const struct {
    const char* name;
    double first;  // expected first mass fraction; < 0: left unwritten
  } cases[] = {
      {"IIR_SWF.EthyleneGlycol-Water_30", 0.30},
      {"KORVELLA.PROPYLENEGLYCOL_50VOL", 0.520},  // the maker's volume-to-mass table
      {"KORVELLA.ANTIFROGEN_N_30VOL", -1},
      {"BAACK2020.ANTIFROGEN_N_30VOL", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int nc = 0;
    // The value -7 cannot be a mass fraction, so finding it afterwards proves that the entry was
    // not written.
    double xi[2] = {-7, -7};
    ASSERT_EQ(Korvella_Liquid_isValid_getInfo(c.name, &nc, xi, 0), 1);
    // The count is 1 although two fractions may be written, the second being the remainder. The
    // host's array therefore needs room for both.
    EXPECT_EQ(nc, 1);
    if (c.first < 0) {
      EXPECT_EQ(xi[0], -7);
      EXPECT_EQ(xi[1], -7);
    } else {
      EXPECT_NEAR(xi[0], c.first, 1e-3);
      EXPECT_NEAR(xi[0] + xi[1], 1, 1e-12);
    }
  }
}

TEST(LiquidInterface, GenericObjectsOfKindLiquid) {
  RecordingContext context;
  void* object = Korvella_createExternalObject("Liquid", "KORVELLA.SIMPLEOIL", 1, nullptr, 1, 0, "g");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<KorvellaExternalObjectHeader*>(object)->objectKind, KORVELLA_OBJECT_LIQUID);
  // The density of 994 at 288.15 K shows that the object made through the generic interface works
  // with the liquid functions directly.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(288.15, nullptr, object), 994);
  Korvella_destroyExternalObject(object);
  // Destroying through the generic function must also end the object for the liquid functions.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(288.15, nullptr, object), -1);
  void* viaContext = Korvella_createExternalObject_callbackFunctions(
      "Liquid", "KORVELLA.SIMPLEOIL", 1, nullptr, 1, 0, "g", context);
  ASSERT_NE(viaContext, nullptr);
  Korvella_destroyExternalObject(viaContext);
  context.take();
}

TEST(LiquidInterface, BatchCallerEqualsTheSingleCalls) {
  RecordingContext context;
  const char* name = "KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)";
  const double xi0[1] = {0.4};
  // Two equal objects keep the comparison independent: the single calls cannot disturb the state
  // the batch caller left behind, nor reuse it.
  void* object = Korvella_Liquid_createExternalObject(name, 1, xi0, 2, "batch");
  void* single = Korvella_Liquid_createExternalObject(name, 1, xi0, 2, "single");
  const int n = 10000;
  std::vector<double> T(n), xi(n), p(n), h(n);
  // The inputs spread over T from 250 to just under 450, xi from 0.1 to about 0.892, p up to
  // 199990 and h up to 399950. The fraction repeats every 97 rows, so neighbouring rows differ in
  // composition.
  for (int i = 0; i < n; ++i) {
    T[i] = 250 + 200.0 * i / n;
    xi[i] = 0.1 + 0.8 * (i % 97) / 97.0;
    p[i] = 1e5 + 10.0 * i;
    h[i] = -1e5 + 50.0 * i;
  }
  const char* names[] = {"Korvella_Liquid_minimalTemperature_xi_", "Korvella_Liquid_maximalTemperature_xi_",
                         "Korvella_Liquid_properties_hxi", "Korvella_Liquid_properties_Txi",
                         "Korvella_LiquidObjectFunctions_temperature_hxi",
                         "Korvella_LiquidObjectFunctions_specificEnthalpy_Txi",
                         "Korvella_Liquid_transportProperties_Txi", "Korvella_Liquid_specificEntropy_pTxi"};
  int ids[8];
  Korvella_batch_get_function_uids(8, names, ids);
  // The ids run from 3073 to 3080 in the order of the names above. They identify functions to the
  // batch caller, so a change of numbering breaks this test.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ids[k], 3073 + k);
  // Input columns: 0 T, 1 xi, 2 p, 3 h.
  double* inputs[] = {T.data(), xi.data(), p.data(), h.data()};
  // Each list gives the input columns in the argument order of its function, for example p, T, xi
  // for the entropy as 2, 0, 1.
  int c0[] = {1}, c1[] = {1}, c2[] = {3, 1}, c3[] = {0, 1}, c4[] = {3, 1}, c5[] = {0, 1},
      c6[] = {0, 1}, c7[] = {2, 0, 1};
  int* columns[] = {c0, c1, c2, c3, c4, c5, c6, c7};
  // The outputs of the functions lie one after another: the limits in 0 and 1, the block from h in
  // 2 to 4, the block from T in 5 to 7, T and h in 8 and 9, transport in 10 to 13, entropy in 14.
  const int outputs = 1 + 1 + 3 + 3 + 1 + 1 + 4 + 1;
  std::vector<std::vector<double>> out(outputs, std::vector<double>(n));
  std::vector<double*> outPointers;
  for (auto& column : out) outPointers.push_back(column.data());
  Korvella_batch_caller(object, inputs, nullptr, n, 8, ids, columns, outPointers.data(), nullptr);
  // Every 37th row is checked, 271 in all. As 37 and 97 share no factor, the sample runs through
  // many compositions.
  for (int i = 0; i < n; i += 37) {
    SCOPED_TRACE(i);
    const double x[1] = {xi[i]};
    double d, cp, beta, Pr, lambda, eta, fourth;
    EXPECT_EQ(out[0][i], Korvella_Liquid_minimalTemperature_xi_(x, single));
    EXPECT_EQ(out[1][i], Korvella_Liquid_maximalTemperature_xi_(x, single));
    // States from h: each object starts its inversion from its own last T.
    Korvella_Liquid_properties_hxi(h[i], x, single, &d, &cp, &beta);
    EXPECT_NEAR(out[2][i], d, 1e-9 * std::fabs(d));
    EXPECT_NEAR(out[4][i], beta, 1e-8 * std::fabs(beta));
    Korvella_Liquid_properties_Txi(T[i], x, single, &d, &cp, &beta);
    // From T no inversion is needed, so the batch result must equal the single call bit for bit.
    EXPECT_EQ(out[5][i], d);
    EXPECT_EQ(out[6][i], cp);
    const double Th = Korvella_LiquidObjectFunctions_temperature_hxi(h[i], x, single);
    EXPECT_NEAR(out[8][i], Th, 1e-9 * std::fabs(Th));
    EXPECT_EQ(out[9][i], Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T[i], x, single));
    Korvella_Liquid_transportProperties_Txi(T[i], x, single, &Pr, &lambda, &eta, &fourth);
    EXPECT_EQ(out[10][i], Pr);
    EXPECT_EQ(out[12][i], eta);
    EXPECT_EQ(out[13][i], 0);
    EXPECT_EQ(out[14][i], Korvella_Liquid_specificEntropy_pTxi(p[i], T[i], x, single));
    // Both ways could fail alike with -1, and this excludes it.
    EXPECT_GT(out[5][i], 0);
  }
  Korvella_Liquid_destroyExternalObject(object);
  Korvella_Liquid_destroyExternalObject(single);
  context.take();
}

}  // namespace
