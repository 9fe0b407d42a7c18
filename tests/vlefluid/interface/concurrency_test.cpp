// By-name calls share one lock and the model's caches; object calls run on
// their own objects without a lock. Threads doing both at once get what one
// thread gets, and a host that long-jumps out of a failing call leaves the
// lock free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <thread>
#include <vector>

#include "foundation/callback_functions.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "recording_model.h"
#include "support/analytic_vle_fluid.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

constexpr const char* kFluid = "ANALYTIC.FLUID";

// A one-phase state by (p, T) or a two-phase state by (p, h).
struct Point {
  bool twoPhase;
  double p, second;
};

std::vector<Point> points() {
  std::vector<Point> out;
  for (double p : {0.5e5, 1e5, 2e5}) {
    const double T = AnalyticVLEFluid::saturationTemperature(p);
    for (double dT : {-40.0, -10.0, 15.0, 60.0}) out.push_back({false, p, T + dT});
    const double hl = AnalyticVLEFluid::liquid(p, T).h, hv = AnalyticVLEFluid::gas(p, T).h;
    for (double q : {0.2, 0.7}) out.push_back({true, p, hl + q * (hv - hl)});
  }
  return out;
}

struct Values {
  double a, b, c;
};

Values byObject(const Point& x, void* object) {
  if (x.twoPhase)
    return {Korvella_VLEFluidObjectFunctions_density_phxi(x.p, x.second, nullptr, object),
            Korvella_VLEFluidObjectFunctions_temperature_phxi(x.p, x.second, nullptr, object),
            Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(x.p, x.second, nullptr, object)};
  return {Korvella_VLEFluidObjectFunctions_density_pTxi(x.p, x.second, nullptr, object),
          Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(x.p, x.second, nullptr, object),
          Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(x.p, x.second, nullptr, object)};
}

Values byName(const Point& x) {
  if (x.twoPhase)
    return {Korvella_VLEFluidFunctions_density_phxi(x.p, x.second, nullptr, kFluid, 1),
            Korvella_VLEFluidFunctions_temperature_phxi(x.p, x.second, nullptr, kFluid, 1),
            Korvella_VLEFluidFunctions_specificEntropy_phxi(x.p, x.second, nullptr, kFluid, 1)};
  return {Korvella_VLEFluidFunctions_density_pTxi(x.p, x.second, nullptr, kFluid, 1),
          Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(x.p, x.second, nullptr, kFluid, 1),
          Korvella_VLEFluidFunctions_specificEntropy_pTxi(x.p, x.second, nullptr, kFluid, 1)};
}

bool same(const Values& x, const Values& y) { return x.a == y.a && x.b == y.b && x.c == y.c; }

TEST(VLEConcurrency, ThreadsByNameAndOnOwnObjectsAgreeWithOneThread) {
  MessageStateGuard guard;
  RecordingClasses classes;
  const std::vector<Point> states = points();
  std::vector<Values> expected;
  void* reference = Korvella_VLEFluid_createExternalObject(kFluid, 0, nullptr, 1, "reference");
  ASSERT_NE(reference, nullptr);
  for (const Point& x : states) {
    expected.push_back(byObject(x, reference));
    ASSERT_GT(expected.back().a, 0.0);
    ASSERT_TRUE(same(byName(x), expected.back()));
  }
  Korvella_VLEFluid_destroyExternalObject(reference);

  constexpr int kThreads = 6, kRounds = 100;
  std::atomic<int> mismatches{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      void* own = Korvella_VLEFluid_createExternalObject(kFluid, 0, nullptr, 1, "worker");
      if (!own) {
        ++failures;
        return;
      }
      const size_t n = states.size();
      for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < n; ++k) {
          // Each thread walks the states in its own order.
          const size_t i = (k * (2 * t + 1) + round) % n;
          if (!same(byObject(states[i], own), expected[i])) ++mismatches;
          if (!same(byName(states[i]), expected[i])) ++mismatches;
        }
      Korvella_VLEFluid_destroyExternalObject(own);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_vle), 0);
  Korvella_freeAllMemory();
}

std::jmp_buf g_escape;

// A simulation tool's error function: it never returns.
int longJumpingError(const char*, ...) { std::longjmp(g_escape, 1); }

void longJumpOutOfAFailingByNameCall(void*) {
  RecordingClasses classes;
  Korvella_redirectModelicaFormatError(longJumpingError);
  if (setjmp(g_escape) == 0) {
    // No model accepts the name: a fatal message while the call holds the
    // registry's lock inside lock_vle.
    Korvella_VLEFluidFunctions_density_phxi(1e5, 1e5, nullptr, "NOSUCHLIBRARY.NOTHING", 1);
    _exit(3);
  }
  std::atomic<bool> done{false};
  double molarMass = 0.0;
  std::thread other([&] {
    molarMass = Korvella_VLEFluidFunctions_molarMass_n(0, kFluid, 1);
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done) _exit(4);  // the other thread is stuck on the lock
  other.join();
  if (!(molarMass > 0.0)) _exit(5);
  if (Korvella_getRefCount(KORVELLA_MUTEX_lock_vle) != 0 ||
      Korvella_getRefCount(KORVELLA_MUTEX_lock_modelmap) != 0)
    _exit(6);
}

TEST(VLEConcurrency, LongJumpOutOfAFailingByNameCallLeavesTheLockFree) {
  EXPECT_EQ(runInChildProcess(longJumpOutOfAFailingByNameCall, nullptr), 0);
}

}  // namespace
