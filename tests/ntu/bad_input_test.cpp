// Inputs the input rule refuses in the NTU family: the compositions of the
// two media at creation and the numeric inputs of the main computation. A
// refused call leaves every output -1 with an error-level message; a valid
// call afterwards is computed again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ntu/ntu_compute.h"
#include "ntu/ntu_test_host.h"
#include "support/recording_context.h"

namespace {

using namespace korvella::test;

// NaN compares false with every number, so a plain check against a lower or upper limit doesn't
// catch it; the table below expects a message of its own for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two components have one independent mass fraction, the other being the rest to 1, so 1.5 and
// -0.5 each push both out of the range 0 to 1. The moist air is tried on the first side and the
// mixture on the second, and the message has to name the medium concerned.
TEST(NtuBadInput, CompositionsAtCreation) {
  NtuHost host;
  const NtuSide air{"Gas", "Korvella.SimpleDryAir"};
  for (double bad : {1.5, -0.5}) {
    const double xi[1] = {bad};
    const NtuSide moist{"Gas", "KORVELLA.MOISTAIR", 0, xi, 2, 1};
    EXPECT_EQ(host.create(moist, air, KORVELLA_NTU_GIVEN_UA), nullptr);
    // The messages are fetched before the second creation, so each medium is judged by its own.
    // The guard on texts[0] matters because the check can fail with no message at all.
    const std::vector<std::string> texts = host.take();
    EXPECT_TRUE(textsContain(texts, "Korvella-Error(ntu, ")) << (texts.empty() ? "" : texts[0]);
    EXPECT_TRUE(textsContain(texts, "mass fraction xi[0] of the medium \"KORVELLA.MOISTAIR\""));
    const NtuSide mixture{"VLEFluid", "Korvella.Water|Korvella.Ammonia", 0, xi, 2};
    EXPECT_EQ(host.create(air, mixture, KORVELLA_NTU_GIVEN_UA), nullptr);
    EXPECT_TRUE(textsContain(host.take(), "\"Korvella.Water|Korvella.Ammonia\""));
  }
}

// All rows run on one exchanger, so a refused call that spoiled its state would show in the rows
// after it.
TEST(NtuBadInput, InletInputs) {
  NtuHost host;
  const double created[1] = {0.01};
  const NtuSide moist{"Gas", "KORVELLA.MOISTAIR", 0, created, 2, 1};
  const NtuSide air{"Gas", "Korvella.SimpleDryAir"};
  void* exchanger = host.create(moist, air, KORVELLA_NTU_GIVEN_UA);
  ASSERT_NE(exchanger, nullptr);
  // Drops whatever the creation reported, as the first row expects no message.
  host.take();
  // The enthalpies come from the media themselves, at 400 K and 300 K, so heat flows from side 0
  // to side 1. A result of -1 marks a failed call and would make the rows meaningless.
  const double hHot = Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, 400, created, "KORVELLA.MOISTAIR", 2, 1);
  const double hCold = Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, 300, nullptr, "Korvella.SimpleDryAir", 1, 0);
  ASSERT_NE(hHot, -1.0);
  ASSERT_NE(hCold, -1.0);
  struct Case {
    NtuInlets in;
    const char* message;  // nullptr: computed
  };
  // The first and last rows are the same valid input. In between, each row spoils one kind of
  // input, and the last must give a real result again instead of the -1 values. The negative
  // second mass flow means counter flow.
  const Case cases[] = {
      {{1e5, hHot, 0.3, 1e5, hCold, -0.5, {0.01}}, nullptr},
      // Both pressures negative: their product is positive.
      {{-1e5, hHot, 0.3, -1e5, hCold, -0.5, {0.01}}, "inlet pressure pIn_0 of the medium \"KORVELLA.MOISTAIR\""},
      {{1e5, hHot, 0.3, 0.0, hCold, -0.5, {0.01}}, "inlet pressure pIn_1 of the medium \"Korvella.SimpleDryAir\""},
      {{1e5, hHot, 0.3, 1e5, hCold, -0.5, {-0.2}}, "mass fraction xi[0] of the medium \"KORVELLA.MOISTAIR\""},
      {{1e5, hHot, 0.3, 1e5, hCold, -0.5, {1.2}}, "mass fraction xi[0]"},
      {{1e5, kNaN, 0.3, 1e5, hCold, -0.5, {0.01}}, "must be finite"},
      {{1e5, hHot, 0.3, 1e5, hCold, -0.5, {0.01}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "valid");
    const NtuOutputs o = computeNtu(exchanger, c.in, kUnused, kUnused, 100.0);
    const std::vector<std::string> texts = host.take();
    if (c.message) {
      // A sample across the scalar results and both sides, including the composition at the
      // outlet.
      for (double v : {o.QDot, o.UA, o.side[0].pOut, o.side[0].hOut, o.side[1].TOut, o.side[0].xiOut[0]})
        EXPECT_EQ(v, -1.0);
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(ntu, ")) << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, c.message)) << (texts.empty() ? "" : texts[0]);
    } else {
      EXPECT_GT(o.QDot, 0);
      EXPECT_NEAR(o.UA, 100.0, 1e-6 * 100.0);
      // The hot side gives what the cold side takes.
      EXPECT_NEAR(-o.side[0].dh * 0.3, o.side[1].dh * 0.5, 1e-9 * o.QDot);
      // The text after the check is evaluated only when it fails, that is when there is at least
      // one message, so texts[0] exists.
      EXPECT_TRUE(texts.empty()) << texts[0];
    }
  }
  Korvella_NTU_destroyExternalObject(exchanger);
  Korvella_freeAllMemory();
}

}  // namespace
