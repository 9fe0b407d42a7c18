// The phase records of a mixture's state: what the liquid and vapour of a
// state show belongs to that state, whichever state the object held before.
// A one-phase state answers on an object that held a two-phase state (or any
// other) exactly what it answers on a fresh object, and a two-phase state
// still gives its own phases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "korvella/vlefluid.h"

namespace {

using Six = std::array<double, 6>;

const char* const kOilSolution = "KORVELLA.OIL_THOME|KORVELLA.R134A";
const char* const kCarbonDioxideNitrogen = "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN";

enum class Call { TransportByDT, TransportByPH, TransportByPS, StateByPH };

Six ask(Call call, double a, double b, const double* xi, void* object) {
  Six v{};
  switch (call) {
    case Call::TransportByDT:
      Korvella_VLEFluid_VLETransportProperties_dTxi(a, b, xi, object, &v[0], &v[1], &v[2], &v[3],
                                                    &v[4], &v[5]);
      break;
    case Call::TransportByPH:
      Korvella_VLEFluid_VLETransportProperties_phxi(a, b, xi, object, &v[0], &v[1], &v[2], &v[3],
                                                    &v[4], &v[5]);
      break;
    case Call::TransportByPS:
      Korvella_VLEFluid_VLETransportProperties_psxi(a, b, xi, object, &v[0], &v[1], &v[2], &v[3],
                                                    &v[4], &v[5]);
      break;
    case Call::StateByPH:
      Korvella_VLEFluid_properties_phxi(a, b, xi, object, &v[0], &v[1], &v[2]);
      break;
  }
  return v;
}

struct Object {
  void* handle;
  double xi[1];
  Object(const char* medium, double fraction) : xi{fraction} {
    handle = Korvella_VLEFluid_createExternalObject(medium, 0, xi, 2, "phase records");
  }
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

void expectSameAnswer(const Six& expected, const Six& actual, const std::string& where) {
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-9 * std::fabs(expected[i])) << where << ", output " << i;
}

// Before, the oil solution's (d, T) form had no phase values of its own for a
// one-phase state: a fresh object answered the 1e20 clamp, one that held a
// two-phase state that state's phases (liquid conductivity 0.0998 for the
// compressed liquid at 11.5 MPa). A state the cubic blend fails to place
// answered the placeholders of the vapour state before it, and the enthalpy
// -1 J/kg, equal to the missing bubble line's marker, was placed as a liquid
// after a vapour state while a fresh object refuses it.
TEST(MixturePhaseRecords, OneStateAnswersAsOnAFreshObjectWhateverCameBefore) {
  struct Case {
    const char* medium;
    double fraction;
    Call call;
    double a, b;            // the state asked for
    double aBefore, bBefore;  // the state the object held before
    bool hasPhases;         // whether the state's own steps give its phases
    const char* what;
  } cases[] = {
      {kOilSolution, 0.3, Call::TransportByDT, 1200, 280, 1000, 280, false,
       "compressed liquid after a two-phase state"},
      {kOilSolution, 0.3, Call::TransportByDT, 10, 350, 1000, 280, false,
       "superheated state after a two-phase state"},
      {kOilSolution, 0.05, Call::TransportByDT, 10, 350, 100, 280, false,
       "superheated state after a two-phase state, little oil"},
      {kOilSolution, 0.05, Call::TransportByDT, 10, 350, 1250, 280, false,
       "superheated state after a state right on the bubble line"},
      // The (p, h) form splits every state into the phases at the nearer line.
      {kOilSolution, 0.3, Call::TransportByPH, 5e5, 2.0e5, 5e5, 3.1e5, true,
       "liquid (p, h) state after a two-phase state"},
      {kCarbonDioxideNitrogen, 0.9, Call::TransportByPH, 3e6, 1e5, 3e6, 4.5e5, false,
       "state without a bubble point after a vapour state"},
      {kCarbonDioxideNitrogen, 0.9, Call::TransportByPS, 3e6, 500, 3e6, 2000, false,
       "(p, s) state without a bubble point after a vapour state"},
      {kCarbonDioxideNitrogen, 0.9, Call::StateByPH, 3e6, -1, 3e6, 4.5e5, false,
       "state at the missing bubble line's marker after a vapour state"},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.medium) + ": " + c.what;
    Object fresh(c.medium, c.fraction);
    ASSERT_NE(fresh.handle, nullptr) << where;
    const Six expected = ask(c.call, c.a, c.b, fresh.xi, fresh.handle);
    Object used(c.medium, c.fraction);
    const Six before = ask(c.call, c.aBefore, c.bBefore, used.xi, used.handle);
    expectSameAnswer(expected, ask(c.call, c.a, c.b, used.xi, used.handle), where);
    // Asked again, the state keeps its answer.
    expectSameAnswer(expected, ask(c.call, c.a, c.b, used.xi, used.handle), where + " (again)");
    if (c.call != Call::StateByPH) {
      EXPECT_NE(expected[2], before[2]) << where << ": the case cannot tell the states apart";
      if (c.hasPhases) {
        for (int i = 2; i < 6; ++i) EXPECT_GT(expected[i], 0.0) << where << ", output " << i;
      }
    }
  }
}

// The oil stays in the liquid: the vapour of a two-phase state is the
// refrigerant alone at the dew temperature, so its conductivity and viscosity
// are those of the pure refrigerant there. Between two such states the
// object holds one-phase states whose phases must not linger.
TEST(MixturePhaseRecords, TwoPhaseStatesGiveTheirOwnPhasesBetweenOnePhaseStates) {
  Object solution(kOilSolution, 0.3);
  void* refrigerant = Korvella_VLEFluid_createExternalObject("KORVELLA.R134A", 0, nullptr, 1, "R134a");
  ASSERT_NE(solution.handle, nullptr);
  ASSERT_NE(refrigerant, nullptr);
  Object fresh(kOilSolution, 0.3);
  const Six compressedLiquid = ask(Call::TransportByDT, 1200, 280, fresh.xi, fresh.handle);
  for (double p : {2e5, 4e5, 8e5}) {
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(p, solution.xi, solution.handle, &dl, &hl, &pl, &sl,
                                               &Tl, &dv, &hv, &pv, &sv, &Tv);
    double Pr, lambda, eta, sigma;
    Korvella_VLEFluid_transportProperties_pTxi(p, Tv, nullptr, refrigerant, &Pr, &lambda, &eta, &sigma);
    for (double q : {0.2, 0.8}) {
      const std::string where = "p = " + std::to_string(p) + " Pa, q = " + std::to_string(q);
      const Six twoPhase =
          ask(Call::TransportByPH, p, hl + q * (hv - hl), solution.xi, solution.handle);
      EXPECT_NEAR(twoPhase[3], lambda, 1e-9 * lambda) << where;
      EXPECT_NEAR(twoPhase[5], eta, 1e-9 * eta) << where;
      // The liquid holds the oil: more viscous than the refrigerant vapour.
      EXPECT_GT(twoPhase[4], eta) << where;
      expectSameAnswer(compressedLiquid,
                       ask(Call::TransportByDT, 1200, 280, solution.xi, solution.handle),
                       where + ", then the compressed liquid");
    }
  }
  Korvella_VLEFluid_destroyExternalObject(refrigerant);
}

}  // namespace
