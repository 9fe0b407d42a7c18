// Objects of every family created and used on 16 threads at once, each
// creation handing its own message functions to the library (which makes
// them the process-wide ones) while other threads report through them and a
// host thread redirects the process-wide functions. Every thread must get the
// values one thread gets alone. Run it under ThreadSanitizer to see races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "korvella/korvella.h"
#include "ntu/ntu_compute.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 3;

// Relaxed order is enough, as the total is read after the joins. A round gives three refused
// inputs, to the VLE fluid, the gas and the liquid, so 16 threads times 3 rounds must add at least
// 144; the serial round and further messages only raise the count.
std::atomic<int> g_messages{0};
// Serves as message and as error function. It returns even as the latter, so a refused call comes
// back to round(), which still destroys its object.
int countMessage(const char*, ...) {
  g_messages.fetch_add(1, std::memory_order_relaxed);
  return 0;
}
int countCustom(const char*, int, void*) {
  g_messages.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// A field stays 0 when its object could not be created. The serial values must be above 0, so such
// a failure cannot pass as agreement.
struct Values {
  double vle = 0, gas = 0, liquid = 0, realMixture = 0, ntu = 0;
};

// One round of a thread: create, compute, give a refused input (a message
// through the object's functions), destroy.
Values round(int thread) {
  Values v;
  const char* instance = thread % 2 ? "even" : "";
  void* vle = Korvella_VLEFluid_createExternalObject_errorInterface("Korvella.R134a", 0, nullptr, 1, instance,
                                                                    countMessage, countMessage, nullptr, nullptr);
  if (vle) {
    v.vle = Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, vle);
    Korvella_VLEFluidObjectFunctions_density_pTxi(-1e5, 300, nullptr, vle);
    Korvella_VLEFluid_destroyExternalObject(vle);
  }
  const double xi[1] = {0.01};
  void* gas = Korvella_Gas_createExternalObject_errorInterface("KORVELLA.MOISTAIR", 0, xi, 2, 1, instance,
                                                               countMessage, countMessage, nullptr, nullptr);
  if (gas) {
    v.gas = Korvella_GasObjectFunctions_density_pTxi(1e5, 300, xi, gas);
    Korvella_GasObjectFunctions_density_pTxi(1e5, -300, xi, gas);
    Korvella_Gas_destroyExternalObject(gas);
  }
  void* liquid = Korvella_Liquid_createExternalObject_errorInterface("Korvella.SimpleOil", 0, nullptr, 1, instance,
                                                                     countMessage, countMessage, nullptr, nullptr);
  if (liquid) {
    v.liquid = Korvella_LiquidObjectFunctions_density_Txi(320, nullptr, liquid);
    Korvella_LiquidObjectFunctions_density_Txi(-1, nullptr, liquid);
    Korvella_Liquid_destroyExternalObject(liquid);
  }
  const double xa[2] = {0.01, 0.99};
  // Gets a custom error function instead of the two formatted ones, and no refused input, so the
  // message bound does not count on it.
  void* air = Korvella_RealMixture_createExternalObject_errorInterface(
      "REALMOISTAIR.WATER|REALMOISTAIR.AIR", 2, 0, xa, 1, instance, 0, nullptr, nullptr, countCustom, nullptr);
  if (air) {
    const int ids[1] = {KORVELLA_REALMIXTURE_DENSITY};
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, air, 0, 1e5, 300, 1, ids, &v.realMixture);
    Korvella_RealMixture_destroyExternalObject(air);
  }
  void* ntu = Korvella_NTU_createExternalObject_errorInterface(
      "Gas", "Korvella.SimpleDryAir", 0, nullptr, 1, 0, 0, "Gas", "Korvella.SimpleDryAir", 0, nullptr, 1, 0, 0,
      KORVELLA_NTU_GIVEN_UA, instance, countMessage, countMessage, nullptr, nullptr);
  if (ntu) {
    // The inlets take enthalpies, so 400 K and 300 K are converted first, by functions that name
    // the medium and need no object.
    const double hHot = Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, 400, nullptr, "Korvella.SimpleDryAir", 1, 0);
    const double hCold = Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, 300, nullptr, "Korvella.SimpleDryAir", 1, 0);
    const korvella::test::NtuInlets inlets{1e5, hHot, 0.3, 1e5, hCold, -0.5};
    v.ntu = korvella::test::computeNtu(ntu, inlets, KORVELLA_NTU_UNUSED, KORVELLA_NTU_UNUSED, 250.0).QDot;
    Korvella_NTU_destroyExternalObject(ntu);
  }
  return v;
}

TEST(ConcurrentCreation, SixteenThreadsOfEveryFamily) {
  // The reference is computed before the test starts a thread. The fatal checks belong here too:
  // returning with a thread still joinable would end the process.
  const Values serial = round(0);
  ASSERT_GT(serial.vle, 0);
  ASSERT_GT(serial.gas, 0);
  ASSERT_GT(serial.liquid, 0);
  ASSERT_GT(serial.realMixture, 0);
  ASSERT_GT(serial.ntu, 0);

  // Sized up front, so each round writes an element of its own without a lock: thread 2 fills 6, 7
  // and 8.
  std::vector<Values> results(kThreads * kRounds);
  std::atomic<bool> done{false};
  // A host thread that redirects the process-wide functions meanwhile.
  std::thread redirecting([&] {
    while (!done.load()) {
      Korvella_redirectModelicaFormatMessage(countMessage);
      Korvella_redirectModelicaFormatError(countMessage);
      Korvella_redirectCustomUserErrorFunction(countCustom, &done);
      Korvella_redirectCustomUserErrorFunction(nullptr, nullptr);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) results[t * kRounds + r] = round(t);
    });
  for (std::thread& t : threads) t.join();
  // Set only after the workers are joined, so the redirecting goes on for as long as they run.
  done.store(true);
  redirecting.join();

  for (const Values& v : results) {
    // Exact equality, as the same inputs take the same arithmetic on each thread; a tolerance
    // could hide a small disturbance.
    EXPECT_EQ(v.vle, serial.vle);
    EXPECT_EQ(v.gas, serial.gas);
    EXPECT_EQ(v.liquid, serial.liquid);
    EXPECT_EQ(v.realMixture, serial.realMixture);
    EXPECT_EQ(v.ntu, serial.ntu);
  }
  // Every refused input reported.
  EXPECT_GE(g_messages.load(), 3 * kThreads * kRounds);
  // Both kinds of thread have ended by now, so none is inside the library while its memory is
  // freed.
  Korvella_redirectModelicaFormatMessage(nullptr);
  Korvella_redirectModelicaFormatError(nullptr);
  Korvella_freeAllMemory();
}

}  // namespace
