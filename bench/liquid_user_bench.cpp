// User liquids: single operations of a table liquid (30 points, one
// bisection and one closed-form piece per call) and of a polynomial liquid,
// and a state at a new temperature on an object.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/callback_functions.h"
#include "korvella/korvella.h"
#include "liquid/user_liquid.h"

namespace {

// Builds user liquids from JSON text, a generated table and a fixed polynomial, and times their
// properties directly and through an exported object. The direct path loads and prepares the text,
// then calls the function pointers of the liquid's base. The object path passes the same table
// inside the medium name instead. The temperature sweeps stay between 260 and 390.37 K, within the
// table's 250 to 395 K.
std::string tableDocument() {
  std::string T, rho, cp, eta, lambda;
  auto add = [](std::string& list, double value) {
    char text[32];
    // The list is empty only before its first number, so each later one brings its own comma, as
    // in "250, 255". Seventeen significant digits let a double survive the trip through text
    // unchanged.
    std::snprintf(text, sizeof text, list.empty() ? "%.17g" : ", %.17g", value);
    list += text;
  };
  for (int i = 0; i < 30; ++i) {
    const double t = 250 + 5 * i;
    add(T, t);
    add(rho, 1000 - 0.6 * (t - 250));
    add(cp, 1800 + 3 * (t - 250));
    // Falls from exp(-2) = 0.135 at 250 K to exp(-6.35) = 0.0017 at 395 K, so its logarithm is
    // linear in T.
    add(eta, std::exp(-2 - 0.03 * (t - 250)));
    add(lambda, 0.14 - 1e-4 * (t - 250));
  }
  return "{\"T\": [" + T + "], \"rho\": [" + rho + "], \"cp\": [" + cp + "], \"eta\": [" + eta +
         "], \"lambda\": [" + lambda + "], \"FileFormatVersion\": 2, \"ViscosityEquation\": \"exp\"}";
}

const char* kPolynomial =
    R"({"Mode": "Polynomial", "T_base": 273.15, "rho": [1000, -0.5, 0.001], "cp": [1800, 3, 0.001],
        "eta": [-2, -0.03, 1e-5], "ViscosityEquation": "exp", "lambda": [0.14, -1e-4], "T_min": 250, "T_max": 400})";

// Returns a liquid that the caller must destroy, or null if loading or preparing fails. Preparing
// runs only after a successful load. A failed liquid is destroyed while the context still exists,
// and the context ends on both paths, before the caller uses the liquid.
PLM_UserLiquid* load(const std::string& json) {
  CallbackFunctions* context = CallbackFunctions_construct();
  PLM_UserLiquid* r = PLM_UserLiquid_create();
  if (!PLM_UserLiquid_loadJSONString(json.c_str(), r, context) || !PLM_UserLiquid_prepare(r, context)) {
    PLM_UserLiquid_destroy(&r->base);
    r = nullptr;
  }
  context->destroy(context);
  return r;
}

// Argument: 0 table, 1 polynomial. Operation: 0 h, 1 eta, 2 s, 3 rho.
void BM_UserLiquid_operation(benchmark::State& state) {
  PLM_UserLiquid* r = load(state.range(0) == 0 ? tableDocument() : kPolynomial);
  if (!r) {
    state.SkipWithError("liquid not built");
    return;
  }
  PureLiquidModel* m = &r->base;
  double T = 260;
  const int op = static_cast<int>(state.range(1));
  for (auto _ : state) {
    T = T < 390 ? T + 0.37 : 260;
    // The switch runs inside the timed loop, so its cost is part of each result.
    switch (op) {
      case 0: benchmark::DoNotOptimize(m->h(m, T)); break;
      case 1: benchmark::DoNotOptimize(m->eta(m, T, 900)); break;
      case 2: benchmark::DoNotOptimize(m->s(m, T)); break;
      default: benchmark::DoNotOptimize(m->rho(m, T)); break;
    }
  }
  PLM_UserLiquid_destroy(m);
}
BENCHMARK(BM_UserLiquid_operation)->ArgsProduct({{0, 1}, {0, 1, 2, 3}});

void BM_UserLiquid_objectNewTemperature(benchmark::State& state) {
  // The JSON holds double quotes, commas and brackets but no single quotes, so the triple quotes
  // cannot end early.
  const std::string name = "KORVELLAUSER.STRING(CONTENT='''" + tableDocument() + "''')";
  void* object = Korvella_Liquid_createExternalObject(name.c_str(), 0, nullptr, 1, "bench");
  double T = 260;
  for (auto _ : state) {
    T = T < 390 ? T + 0.37 : 260;
    benchmark::DoNotOptimize(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, nullptr, object));
  }
  Korvella_Liquid_destroyExternalObject(object);
}
BENCHMARK(BM_UserLiquid_objectNewTemperature);

}  // namespace
